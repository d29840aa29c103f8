// The program's mixer and synthesiser: one thread renders 10 ms blocks, pulling the playing
// sources (sampled sounds, MIDI-file players, the melodies' synthesiser, whatever streams), and
// pushes them into the chosen sink.
#include "sound/mixer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/synth.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qm::sound {

namespace {

constexpr int kBlockFrames = kAudioRate / 100;  // 10 ms

// A Standard MIDI File starts "MThd"; an RMID file wraps one in RIFF.
bool looksLikeMidiFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n >= 4 && std::memcmp(head, "MThd", 4) == 0) return true;
    return n == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0;
}

// A decoded sound, from its first frame to its last.
class PcmSource : public StreamSource {
public:
    explicit PcmSource(std::shared_ptr<const PcmSound> sound) : m_sound(std::move(sound)) {}
    Rendered render(float* stereo, std::size_t frames) override {
        if (!m_sound) return {0, true};
        const std::size_t total = m_sound->frameCount();
        const std::size_t n = std::min(frames, total - std::min(m_pos, total));
        const std::int16_t* src = m_sound->samples.data() + m_pos * 2;
        for (std::size_t i = 0; i < n * 2; ++i) stereo[i] = src[i];
        m_pos += n;
        return {n, m_pos >= total};
    }

private:
    std::shared_ptr<const PcmSound> m_sound;
    std::size_t m_pos = 0;
};

// A FluidSynth synthesiser's output; it ends when its MIDI-file player (if any) is done.
class SynthSource : public StreamSource {
public:
    Rendered render(float* stereo, std::size_t frames) override {
        m_s16.assign(frames * 2, 0);
        fluid::api()->fluid_synth_write_s16(synth, static_cast<int>(frames), m_s16.data(), 0, 2, m_s16.data(), 1, 2);
        for (std::size_t i = 0; i < frames * 2; ++i) stereo[i] = m_s16[i];
        return {frames, player && fluid::api()->fluid_player_get_status(player) == fluid::kPlayerDone};
    }
    fluid::Synth* synth = nullptr;
    fluid::Player* player = nullptr;

private:
    std::vector<std::int16_t> m_s16;
};

// The synthesisers MIDI files play through. The first is made on a thread of its own when a file
// first needs one, so that neither the caller of playMidiFile (which may hold the global lock) nor
// the mixer waits while the SoundFont loads; a file done with its synthesiser gives it back, reset,
// for the next file. Another is made only when every one is busy with a file that still plays.
class FileSynths {
public:
    ~FileSynths() {
        if (m_loader.joinable()) m_loader.join();
        for (auto& [synth, settings] : m_all) fluid::freeSynth(synth, settings);
    }

    // Starts making the first synthesiser unless there is one already or it is being made.
    void prepare() {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_all.empty()) startLoadLocked();
    }

    // An idle synthesiser, or nil when none is idle yet (one more is then being made, unless a
    // load failed: `failed` is set then).
    fluid::Synth* take(bool& failed) {
        std::lock_guard<std::mutex> g(m_mutex);
        failed = !m_failure.empty();
        if (!m_idle.empty()) {
            fluid::Synth* s = m_idle.back();
            m_idle.pop_back();
            return s;
        }
        if (!failed) startLoadLocked();
        return nullptr;
    }

    void giveBack(fluid::Synth* synth) {
        fluid::api()->fluid_synth_system_reset(synth);
        std::lock_guard<std::mutex> g(m_mutex);
        m_idle.push_back(synth);
    }

    // Why the synthesiser could not be made; empty while none failed.
    std::string failure() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_failure;
    }

private:
    void startLoadLocked() {
        if (m_loading) return;
        m_loading = true;
        if (m_loader.joinable()) m_loader.join();  // the last load is over: it cleared m_loading
        m_loader = std::thread([this] {
            fluid::Settings* settings = nullptr;
            std::string error;
            fluid::Synth* synth = fluid::newSynth(settings, error);
            std::lock_guard<std::mutex> g(m_mutex);
            m_loading = false;
            if (!synth) {
                m_failure = error.empty() ? "the synthesiser could not be made" : error;
                return;
            }
            m_all.emplace_back(synth, settings);
            m_idle.push_back(synth);
        });
    }

    std::mutex m_mutex;
    std::vector<std::pair<fluid::Synth*, fluid::Settings*>> m_all;
    std::vector<fluid::Synth*> m_idle;
    bool m_loading = false;
    std::string m_failure;
    std::thread m_loader;
};

// A Standard MIDI File played through one of the file synthesisers, from the block in which it
// gets one; the synthesiser goes back when the source ends.
class MidiFileSource : public SynthSource {
public:
    MidiFileSource(FileSynths& synths, std::string path) : m_synths(synths), m_path(std::move(path)) {}
    ~MidiFileSource() override {
        if (player) {
            const fluid::Api* f = fluid::api();
            f->fluid_player_stop(player);
            f->delete_fluid_player(player);
        }
        if (synth) m_synths.giveBack(synth);
    }
    Rendered render(float* stereo, std::size_t frames) override {
        if (!synth) {
            bool failed = false;
            synth = m_synths.take(failed);
            if (!synth) return {0, failed};
            const fluid::Api* f = fluid::api();
            player = f->new_fluid_player(synth);
            if (!player || f->fluid_player_add(player, m_path.c_str()) != fluid::kOk ||
                f->fluid_player_play(player) != fluid::kOk)
                return {0, true};
        }
        return SynthSource::render(stereo, frames);
    }

private:
    FileSynths& m_synths;
    std::string m_path;
};

class Mixer : public AudioOut {
public:
    explicit Mixer(std::unique_ptr<platform::AudioSink> sink) : m_sink(std::move(sink)) {
        m_thread = platform::beginThread([this] { run(); });
    }
    ~Mixer() override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_quit = true;
        }
        m_thread.join();
        std::vector<std::function<void()>> ends;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            for (Playing& p : m_playing) ends.push_back(std::move(p.onEnd));
            m_playing.clear();
        }
        for (auto& e : ends)
            if (e) e();
        m_sink.reset();
    }

    std::uint64_t play(std::shared_ptr<const PcmSound> sound, SoundGroup group,
                       std::function<void()> onEnd) override {
        return playStream(std::make_shared<PcmSource>(std::move(sound)), group, std::move(onEnd));
    }

    std::uint64_t playStream(std::shared_ptr<StreamSource> source, SoundGroup group,
                             std::function<void()> onEnd) override {
        std::lock_guard<std::mutex> g(m_mutex);
        const std::uint64_t id = ++m_nextId;
        m_playing.push_back({id, std::move(source), group, std::move(onEnd), false});
        return id;
    }

    bool playMidiFile(const std::string& path, std::function<void()> onEnd, std::uint64_t& id,
                      std::string& error) override {
        // FluidSynth reads the file only once it plays; what is no MIDI file is refused here.
        if (!looksLikeMidiFile(path)) {
            error = "the file " + path + " is no Standard MIDI File";
            return false;
        }
        if (!fluid::api() || fluid::soundFontPath().empty()) {
            fluid::Settings* none = nullptr;
            fluid::newSynth(none, error);  // makes nothing: it says which of the two is missing
            return false;
        }
        if (std::string failure = m_fileSynths.failure(); !failure.empty()) {
            error = failure;
            return false;
        }
        m_fileSynths.prepare();
        auto p = std::make_shared<MidiFileSource>(m_fileSynths, path);
        id = playStream(std::move(p), SoundGroup::MidiFile, std::move(onEnd));
        return true;
    }

    // A stopped sound ends at the next block, on the mixer's thread, like one that ran out.
    void stop(std::uint64_t id) override {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Playing& p : m_playing)
            if (p.id == id) p.stopped = true;
    }
    void stopGroup(SoundGroup group) override {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Playing& p : m_playing)
            if (p.group == group) p.stopped = true;
    }
    std::uint64_t playedMillis() const override {
        return m_framesPlayed.load(std::memory_order_relaxed) * 1000 / kAudioRate;
    }

    // The synthesiser of midiOut() while it is open (nil: closed): it plays all the time, never ends
    // and no group stops it.
    void setMelodySynth(fluid::Synth* s) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_melody.synth = s;
    }

private:
    struct Playing {
        std::uint64_t id;
        std::shared_ptr<StreamSource> source;
        SoundGroup group;
        std::function<void()> onEnd;
        bool stopped;
    };

    // Adds what `source` gives of one block to the mix; true when it has ended.
    bool pull(StreamSource& source, std::vector<float>& mix, std::vector<float>& tmp) {
        std::fill(tmp.begin(), tmp.end(), 0.0f);
        const StreamSource::Rendered r = source.render(tmp.data(), kBlockFrames);
        const std::size_t n = std::min<std::size_t>(r.frames, kBlockFrames);
        for (std::size_t i = 0; i < n * 2; ++i) mix[i] += tmp[i];
        return r.ended;
    }

    // Mixes one block; collects the onEnd of what ended. A source that has nothing ready yet is
    // silent for this block and is asked again for the next.
    void render(std::vector<float>& mix, std::vector<float>& tmp, std::vector<std::function<void()>>& ends) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (auto it = m_playing.begin(); it != m_playing.end();) {
            const bool ended = it->stopped || !it->source || pull(*it->source, mix, tmp);
            if (ended) {
                ends.push_back(std::move(it->onEnd));
                it = m_playing.erase(it);
            } else {
                ++it;
            }
        }
        if (m_melody.synth) pull(m_melody, mix, tmp);
    }

    void run() {
        std::vector<float> mix(kBlockFrames * 2), tmp(kBlockFrames * 2);
        std::vector<std::int16_t> out(kBlockFrames * 2);
        std::vector<std::function<void()>> ends;
        const bool byDevice = m_sink->pacedByDevice();
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t blocks = 0;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_mutex);
                if (m_quit) return;
                render(mix, tmp, ends);
            }
            for (std::size_t i = 0; i < mix.size(); ++i)
                out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(mix[i], -32768.0f, 32767.0f)));
            m_sink->write(out.data(), kBlockFrames);
            m_framesPlayed.fetch_add(kBlockFrames, std::memory_order_relaxed);
            for (auto& e : ends)
                if (e) e();
            ends.clear();
            ++blocks;
            // A file or nothing takes the sound as fast as it comes: wait for the block's time.
            // Behind time (a busy machine), the next blocks follow at once to catch up. A sound
            // card holds the mixer back itself; the clock then only stops a device that takes
            // everything at once (ALSA's null or file plugins) from running far ahead.
            const auto due = start + std::chrono::milliseconds(10 * blocks);
            std::this_thread::sleep_until(byDevice ? due - std::chrono::milliseconds(250) : due);
        }
    }

    FileSynths m_fileSynths;  // outlives the sources that use its synthesisers
    std::mutex m_mutex;
    std::vector<Playing> m_playing;
    SynthSource m_melody;
    std::uint64_t m_nextId = 0;
    bool m_quit = false;
    std::atomic<std::uint64_t> m_framesPlayed{0};
    std::unique_ptr<platform::AudioSink> m_sink;
    std::thread m_thread;
};

// The synthesiser of melodies: FluidSynth rendered by the mixer. Mode messages (controllers
// 124-127) are logged but not given to FluidSynth, which would take omni-on as joining the
// channels into one group; its channels already are polyphonic and independent.
class FluidMidiOut : public MidiOut {
public:
    explicit FluidMidiOut(Mixer& mixer) : m_mixer(mixer) {
        if (const char* log = std::getenv("QUELMAR_MIDI_LOG"); log && *log) m_log = std::fopen(log, "w");
    }
    ~FluidMidiOut() override {
        close();
        if (m_log) std::fclose(m_log);
    }
    bool open() override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_synth) return true;
        std::string error;
        m_synth = fluid::newSynth(m_settings, error);
        if (!m_synth) return false;
        m_mixer.setMelodySynth(m_synth);
        return true;
    }
    void close() override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_synth) return;
        m_mixer.setMelodySynth(nullptr);
        fluid::freeSynth(m_synth, m_settings);
        m_synth = nullptr;
        m_settings = nullptr;
    }
    bool isOpen() const override {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_synth != nullptr;
    }
    void shortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_log) {
            std::fprintf(m_log, "%llu %u %u %u\n", static_cast<unsigned long long>(m_mixer.playedMillis()),
                         status, data1, data2);
            std::fflush(m_log);
        }
        if (!m_synth) return;
        const fluid::Api* f = fluid::api();
        const int ch = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80: f->fluid_synth_noteoff(m_synth, ch, data1); break;
        case 0x90:
            if (data2 == 0) f->fluid_synth_noteoff(m_synth, ch, data1);
            else f->fluid_synth_noteon(m_synth, ch, data1, data2);
            break;
        case 0xB0:
            if (data1 < 124) f->fluid_synth_cc(m_synth, ch, data1, data2);
            break;
        case 0xC0: f->fluid_synth_program_change(m_synth, ch, data1); break;
        case 0xD0: f->fluid_synth_channel_pressure(m_synth, ch, data1); break;
        case 0xE0: f->fluid_synth_pitch_bend(m_synth, ch, data1 | (data2 << 7)); break;
        default: break;
        }
    }
    void reset() override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_synth) fluid::api()->fluid_synth_system_reset(m_synth);
    }

private:
    Mixer& m_mixer;
    mutable std::mutex m_mutex;
    fluid::Settings* m_settings = nullptr;
    fluid::Synth* m_synth = nullptr;
    std::FILE* m_log = nullptr;
};

// Both made on first use; the synthesiser goes before the mixer at exit.
struct AudioSystem {
    Mixer mixer{platform::services().openAudioSink()};
    FluidMidiOut midi{mixer};
};

std::atomic<bool> g_started{false};

AudioSystem& audioSystem() {
    static AudioSystem s;
    g_started.store(true);
    return s;
}

std::atomic<MidiOut*> g_testMidi{nullptr};
std::atomic<AudioOut*> g_testAudio{nullptr};

} // namespace

std::unique_ptr<AudioOut> makeMixer(std::unique_ptr<platform::AudioSink> sink) {
    return std::make_unique<Mixer>(std::move(sink));
}

MidiOut& midiOut() {
    if (MidiOut* m = g_testMidi.load()) return *m;
    return audioSystem().midi;
}

AudioOut& audioOut() {
    if (AudioOut* a = g_testAudio.load()) return *a;
    return audioSystem().mixer;
}

bool audioStarted() { return g_started.load() || g_testAudio.load() != nullptr; }

void setMidiOutForTest(MidiOut* midi) { g_testMidi.store(midi); }
void setAudioOutForTest(AudioOut* audio) { g_testAudio.store(audio); }

} // namespace qm::sound
