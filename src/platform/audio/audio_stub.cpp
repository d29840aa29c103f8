// FIXME: a stand-in for the platform's audio until the real mixer and synthesiser arrive (drop
// this file then): no synthesiser, and a silent mixer that ends each sound after its length.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio.h"

namespace qm::platform {

namespace {

// Every call does nothing and open() answers false, so callers find the MIDI output never open.
class NoMidi final : public MidiOut {
public:
    bool open() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    void shortMessage(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void reset() override {}
};

// Each played sound is kept with the moment it would end, and a background thread calls its onEnd
// when that moment comes; no sample reaches any device.
class SilentMixer final : public AudioOut {
    using Clock = std::chrono::steady_clock;
    struct Sound {
        Clock::time_point end;
        SoundGroup group;
        std::function<void()> onEnd;
    };

public:
    std::uint64_t play(std::shared_ptr<const PcmSound> sound, SoundGroup group, std::function<void()> onEnd) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_started) {
            m_started = true;
            // The thread keeps `this`; audioOut creates the mixer with new and never deletes it.
            std::thread([this] { run(); }).detach();  // the mixer is never destroyed
        }
        // The multiplication comes before the division so short sounds keep their length: 22050
        // frames give 22050 x 1000000 / 44100 = 500000 µs, half a second.
        const auto length = std::chrono::microseconds(sound->frameCount() * 1000000 / kAudioRate);
        // Ids start at 1 because of the pre-increment.
        m_sounds[++m_next] = {Clock::now() + length, group, std::move(onEnd)};
        // Wakes run(), so a new sound that ends sooner than the one being waited for is handled on
        // time.
        m_changed.notify_all();
        return m_next;
    }
    bool playMidiFile(const std::string&, std::function<void()>, std::uint64_t&, std::string& error) override {
        error = "no synthesiser";
        return false;
    }
    void stop(std::uint64_t id) override {
        std::function<void()> onEnd;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            auto it = m_sounds.find(id);
            if (it == m_sounds.end()) return;
            // Whichever of stop and run erases the sound first takes its onEnd, so it runs at most
            // once; it is called after the lock is released, so it may call play or stop itself.
            onEnd = std::move(it->second.onEnd);
            m_sounds.erase(it);
        }
        if (onEnd) onEnd();
    }
    void stopGroup(SoundGroup group) override {
        std::vector<std::uint64_t> ids;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            for (auto& [id, s] : m_sounds)
                if (s.group == group) ids.push_back(id);
        }
        // A sound that ended since the ids were taken is skipped by stop's lookup.
        for (std::uint64_t id : ids) stop(id);
    }
    std::uint64_t playedMillis() const override {
        // Milliseconds since the mixer was created.
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
    }

private:
    void run() {
        std::unique_lock<std::mutex> l(m_mutex);
        for (;;) {
            if (m_sounds.empty()) {
                m_changed.wait(l);
                continue;
            }
            auto first = m_sounds.begin();
            // The map is ordered by id, not by end time, so the earliest end needs a full scan.
            for (auto it = m_sounds.begin(); it != m_sounds.end(); ++it)
                if (it->second.end < first->second.end) first = it;
            if (Clock::now() < first->second.end) {
                m_changed.wait_until(l, first->second.end);
                continue;
            }
            std::function<void()> onEnd = std::move(first->second.onEnd);
            m_sounds.erase(first);
            // The lock is released during onEnd for the same reason as in stop.
            l.unlock();
            if (onEnd) onEnd();
            l.lock();
        }
    }

    const Clock::time_point m_start = Clock::now();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, Sound> m_sounds;
    std::uint64_t m_next = 0;
    bool m_started = false;
};

MidiOut* g_midiForTest = nullptr;
AudioOut* g_audioForTest = nullptr;

} // namespace

MidiOut& midiOut() {
    static NoMidi* none = new NoMidi;
    // A test output, once set, replaces the default.
    return g_midiForTest ? *g_midiForTest : *none;
}
AudioOut& audioOut() {
    static SilentMixer* mixer = new SilentMixer;
    return g_audioForTest ? *g_audioForTest : *mixer;
}
void setMidiOutForTest(MidiOut* midi) { g_midiForTest = midi; }
void setAudioOutForTest(AudioOut* audio) { g_audioForTest = audio; }

} // namespace qm::platform
