// The program's mixer and synthesiser: one thread renders 10 ms blocks, mixing the playing
// sampled sounds, the FluidSynth synthesiser that takes the melodies' MIDI messages and the
// MIDI-file players, and writes them to the chosen sink.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/sinks.h"
#include "sound/audio.h"
#include "sound/synth.h"

namespace qm::sound {

using platform::AudioSink;
using platform::openAudioSink;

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

class Mixer : public AudioOut {
public:
    Mixer() {
        m_sink = openAudioSink();
        m_thread = std::thread([this] { run(); });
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
            for (Playing& p : m_sounds) ends.push_back(std::move(p.onEnd));
            for (MidiPlay& p : m_midis) {
                ends.push_back(std::move(p.onEnd));
                freeMidi(p);
            }
            m_sounds.clear();
            m_midis.clear();
        }
        for (auto& e : ends)
            if (e) e();
        m_sink.reset();
    }

    std::uint64_t play(std::shared_ptr<const PcmSound> sound, SoundGroup group,
                       std::function<void()> onEnd) override {
        std::lock_guard<std::mutex> g(m_mutex);
        const std::uint64_t id = ++m_nextId;
        m_sounds.push_back({id, std::move(sound), 0, group, std::move(onEnd), false});
        return id;
    }

    bool playMidiFile(const std::string& path, std::function<void()> onEnd, std::uint64_t& id,
                      std::string& error) override {
        // FluidSynth reads the file only once it plays; what is no MIDI file is refused here.
        if (!looksLikeMidiFile(path)) {
            error = "the file " + path + " is no Standard MIDI File";
            return false;
        }
        MidiPlay p;
        p.synth = fluid::newSynth(p.settings, error);
        if (!p.synth) return false;
        const fluid::Api* f = fluid::api();
        p.player = f->new_fluid_player(p.synth);
        if (!p.player || f->fluid_player_add(p.player, path.c_str()) != fluid::kOk ||
            f->fluid_player_play(p.player) != fluid::kOk) {
            error = "the MIDI file " + path + " could not be read";
            freeMidi(p);
            return false;
        }
        p.onEnd = std::move(onEnd);
        std::lock_guard<std::mutex> g(m_mutex);
        p.id = id = ++m_nextId;
        m_midis.push_back(std::move(p));
        return true;
    }

    // A stopped sound ends at the next block, on the mixer's thread, like one that ran out.
    void stop(std::uint64_t id) override {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Playing& p : m_sounds)
            if (p.id == id) p.stopped = true;
        for (MidiPlay& p : m_midis)
            if (p.id == id) p.stopped = true;
    }
    void stopGroup(SoundGroup group) override {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Playing& p : m_sounds)
            if (p.group == group) p.stopped = true;
        if (group == SoundGroup::MidiFile)
            for (MidiPlay& p : m_midis) p.stopped = true;
    }
    std::uint64_t playedMillis() const override {
        return m_framesPlayed.load(std::memory_order_relaxed) * 1000 / kAudioRate;
    }

    // The synthesiser of midiOut() while it is open (nil: closed).
    void setMelodySynth(fluid::Synth* s) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_melodySynth = s;
    }

private:
    struct Playing {
        std::uint64_t id;
        std::shared_ptr<const PcmSound> sound;
        std::size_t pos;
        SoundGroup group;
        std::function<void()> onEnd;
        bool stopped;
    };
    struct MidiPlay {
        std::uint64_t id = 0;
        fluid::Settings* settings = nullptr;
        fluid::Synth* synth = nullptr;
        fluid::Player* player = nullptr;
        std::function<void()> onEnd;
        bool stopped = false;
    };

    static void freeMidi(MidiPlay& p) {
        const fluid::Api* f = fluid::api();
        if (p.player) {
            f->fluid_player_stop(p.player);
            f->delete_fluid_player(p.player);
        }
        fluid::freeSynth(p.synth, p.settings);
        p.player = nullptr;
        p.synth = nullptr;
        p.settings = nullptr;
    }

    static void addSynth(fluid::Synth* s, std::vector<std::int32_t>& mix, std::vector<std::int16_t>& tmp) {
        std::fill(tmp.begin(), tmp.end(), 0);
        fluid::api()->fluid_synth_write_s16(s, kBlockFrames, tmp.data(), 0, 2, tmp.data(), 1, 2);
        for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += tmp[i];
    }

    // Mixes one block; collects the onEnd of what ended.
    void render(std::vector<std::int32_t>& mix, std::vector<std::int16_t>& tmp,
                std::vector<std::function<void()>>& ends) {
        std::fill(mix.begin(), mix.end(), 0);
        for (Playing& p : m_sounds) {
            if (p.stopped || !p.sound) continue;
            const std::size_t frames = p.sound->frameCount();
            const std::size_t n = std::min<std::size_t>(kBlockFrames, frames - std::min(p.pos, frames));
            const std::int16_t* src = p.sound->samples.data() + p.pos * 2;
            for (std::size_t i = 0; i < n * 2; ++i) mix[i] += src[i];
            p.pos += n;
        }
        for (auto it = m_sounds.begin(); it != m_sounds.end();) {
            if (it->stopped || !it->sound || it->pos >= it->sound->frameCount()) {
                ends.push_back(std::move(it->onEnd));
                it = m_sounds.erase(it);
            } else {
                ++it;
            }
        }
        if (m_melodySynth) addSynth(m_melodySynth, mix, tmp);
        for (auto it = m_midis.begin(); it != m_midis.end();) {
            if (!it->stopped) addSynth(it->synth, mix, tmp);
            if (it->stopped || fluid::api()->fluid_player_get_status(it->player) == fluid::kPlayerDone) {
                ends.push_back(std::move(it->onEnd));
                freeMidi(*it);
                it = m_midis.erase(it);
            } else {
                ++it;
            }
        }
    }

    void run() {
        std::vector<std::int32_t> mix(kBlockFrames * 2);
        std::vector<std::int16_t> tmp(kBlockFrames * 2), out(kBlockFrames * 2);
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
                out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(mix[i], -32768, 32767));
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

    std::mutex m_mutex;
    std::vector<Playing> m_sounds;
    std::vector<MidiPlay> m_midis;
    fluid::Synth* m_melodySynth = nullptr;
    std::uint64_t m_nextId = 0;
    bool m_quit = false;
    std::atomic<std::uint64_t> m_framesPlayed{0};
    std::unique_ptr<AudioSink> m_sink;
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
    Mixer mixer;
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
