// The speech thread owns the synthesiser: every use of it (starting, listing, choosing voices,
// speaking) runs there, one request after another. A text is spoken into a SpeechStream that the
// mixer plays while the thread still fills it; a newer text supersedes it, which ends both the
// synthesis (at its next piece) and the playing.
#include "sound/speech.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/services.h"
#include "sound/audio.h"

namespace qm::sound {

namespace {

static_assert(kAudioRate == 2 * platform::kSpeechRate, "speech is doubled to the mixer's rate");

// At most this much sound (two minutes, 5 MB) is made ahead of what plays; a longer text is made
// as it is heard.
constexpr std::size_t kMostAhead = std::size_t(platform::kSpeechRate) * 120;

// Synthesised speech on its way to the mixer: the speech thread pushes mono samples at the
// synthesiser's rate, the mixer takes them as stereo at twice that rate, every second frame
// halfway between its neighbours.
class SpeechStream : public StreamSource {
public:
    // False when the stream is no longer played (stopped or superseded): stop making its sound.
    bool push(const std::int16_t* samples, std::size_t count, const std::atomic<bool>& superseded) {
        std::unique_lock<std::mutex> g(m_mutex);
        while (m_queue.size() > kMostAhead && !m_gone && !superseded.load())
            m_taken.wait_for(g, std::chrono::milliseconds(50));
        if (m_gone || superseded.load()) return false;
        m_queue.insert(m_queue.end(), samples, samples + count);
        return true;
    }
    void finish() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_done = true;
    }
    // The mixer is done with it.
    void gone() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_gone = true;
        }
        m_taken.notify_all();
    }

    Rendered render(float* stereo, std::size_t frames) override {
        std::size_t n = 0;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            while (n < frames) {
                float v;
                if (m_between) {
                    if (m_queue.empty() && !m_done) break;  // its right neighbour has not come yet
                    v = (m_last + (m_queue.empty() ? m_last : float(m_queue.front()))) / 2;
                    m_between = false;
                } else {
                    if (m_queue.empty()) break;
                    m_last = m_queue.front();
                    m_queue.pop_front();
                    v = m_last;
                    m_between = true;
                }
                stereo[2 * n] = stereo[2 * n + 1] = v;
                ++n;
            }
        }
        m_taken.notify_all();
        std::lock_guard<std::mutex> g(m_mutex);
        return {n, m_done && m_queue.empty() && !m_between};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_taken;
    std::deque<std::int16_t> m_queue;
    float m_last = 0;
    bool m_between = false;  // the next frame lies between m_last and the next sample
    bool m_done = false;
    bool m_gone = false;
};

// One text being spoken: its stream and whether a newer text (or a stop) has replaced it.
struct Utterance {
    std::shared_ptr<SpeechStream> stream;
    std::atomic<bool> superseded{false};
    std::uint64_t soundId = 0;  // set before others see the utterance
};

bool sameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

class ThreadedSpeech : public Speech {
public:
    ThreadedSpeech() {
        audioOut();  // the mixer is made first, so that it outlives us
        m_thread = std::thread([this] { run(); });
    }
    ~ThreadedSpeech() override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_quit = true;
            if (m_current) m_current->superseded.store(true);
        }
        m_wake.notify_all();
        m_thread.join();
    }

    bool available() override {
        waitStarted();
        return m_hasSynth;
    }
    std::vector<platform::SpeechVoice> voices() override {
        waitStarted();
        return m_voices;
    }

    void say(const std::string& utf8) override {
        auto u = std::make_shared<Utterance>();
        u->stream = std::make_shared<SpeechStream>();
        std::shared_ptr<SpeechStream> stream = u->stream;
        // Playing before it is the current one, so that whoever silences it knows its sound.
        u->soundId = audioOut().playStream(stream, SoundGroup::Speech, [stream] { stream->gone(); });
        std::shared_ptr<Utterance> old;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            old = std::exchange(m_current, u);
        }
        if (old) silence(*old);
        post([this, u, utf8] {
            if (!m_synth || u->superseded.load()) {
                u->stream->finish();
                return;
            }
            m_synth->speak(utf8, [&u](const std::int16_t* s, std::size_t count) {
                return u->stream->push(s, count, u->superseded);
            });
            u->stream->finish();
        });
    }

    void stop() override {
        std::shared_ptr<Utterance> old;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            old = std::exchange(m_current, nullptr);
        }
        if (old) silence(*old);
    }

    bool chooseListedVoice(const std::string& name) override {
        waitStarted();
        for (const platform::SpeechVoice& v : m_voices)
            if (v.name == name) return choose(name, v.name);
        return false;
    }

    bool chooseVoiceByDescription(const std::string& wanted) override {
        waitStarted();
        const std::string listed = listedNameFor(wanted);
        if (!m_hasSynth || listed.empty()) return false;
        return choose(wanted, listed);
    }

    std::string voiceName() override {
        waitStarted();
        std::lock_guard<std::mutex> g(m_mutex);
        return m_voiceName;
    }

    void settle() override {
        waitStarted();
        runAndWait([] {});
    }

private:
    // The listed voice a description names: by name in any case, identifier or language, its "+variant"
    // left out; empty when it names none. espeak-ng falls back to a voice of its own for a name it
    // does not know, so a name is tried only when it names a listed voice.
    std::string listedNameFor(const std::string& wanted) const {
        const std::string bare = wanted.substr(0, wanted.find('+'));
        for (const platform::SpeechVoice& v : m_voices)
            if (sameLetters(v.name, bare) || v.identifier == bare) return v.name;
        // A language: the voice file of that name ("gmw/en" for "en"), else the first voice that
        // speaks it first, else any that speaks it.
        for (const platform::SpeechVoice& v : m_voices)
            if (sameLetters(v.identifier.substr(v.identifier.rfind('/') + 1), bare)) return v.name;
        for (const platform::SpeechVoice& v : m_voices)
            if (!v.languages.empty() && sameLetters(v.languages.front(), bare)) return v.name;
        for (const platform::SpeechVoice& v : m_voices)
            for (const std::string& l : v.languages)
                if (sameLetters(l, bare)) return v.name;
        return {};
    }

    // Ends an utterance: its synthesis stops at its next piece, its sound at the mixer's next block.
    void silence(Utterance& u) {
        u.superseded.store(true);
        if (u.soundId) audioOut().stop(u.soundId);
    }

    // The voice changes between texts: what was said before is made with the voice it was said
    // with. The wait is for the speech thread's queue, which is short unless a long text is being
    // made as it is heard (kMostAhead).
    bool choose(const std::string& wanted, const std::string& listedName) {
        if (!m_hasSynth) return false;
        bool ok = false;
        runAndWait([&] { ok = m_synth->selectVoice(wanted); });
        if (ok) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_voiceName = listedName;
        }
        return ok;
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    void runAndWait(const std::function<void()>& job) {
        auto done = std::make_shared<bool>(false);
        post([this, &job, done] {
            job();
            std::lock_guard<std::mutex> g(m_mutex);
            *done = true;
            m_wake.notify_all();
        });
        std::unique_lock<std::mutex> g(m_mutex);
        m_wake.wait(g, [&] { return *done; });
    }

    void waitStarted() {
        std::unique_lock<std::mutex> g(m_mutex);
        m_wake.wait(g, [&] { return m_started; });
    }

    void run() {
        std::unique_ptr<platform::SpeechSynthesiser> synth = platform::services().openSpeechSynthesiser();
        if (synth) {
            m_voices = synth->voices();
            // The synthesiser's own default voice: British English, else its first.
            std::string first;
            for (const char* wanted : {"en", ""}) {
                const std::string s = *wanted ? wanted : (m_voices.empty() ? "" : m_voices.front().name);
                if (synth->selectVoice(s)) {
                    first = s;
                    break;
                }
            }
            m_voiceName = listedNameFor(first);
        }
        m_synth = synth.get();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_hasSynth = synth != nullptr;
            m_started = true;
        }
        m_wake.notify_all();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> g(m_mutex);
                m_wake.wait(g, [&] { return m_quit || !m_jobs.empty(); });
                if (m_quit) break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        m_synth = nullptr;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // jobs, the start, a job done, quitting
    std::deque<std::function<void()>> m_jobs;
    bool m_started = false, m_hasSynth = false, m_quit = false;
    std::vector<platform::SpeechVoice> m_voices;  // set before m_started, then only read
    std::string m_voiceName;
    std::shared_ptr<Utterance> m_current;
    platform::SpeechSynthesiser* m_synth = nullptr;  // the speech thread's only
    std::thread m_thread;
};

} // namespace

Speech& Speech::instance() {
    static ThreadedSpeech speech;
    return speech;
}

} // namespace qm::sound
