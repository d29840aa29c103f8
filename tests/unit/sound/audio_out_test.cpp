// The mixer: a sampled sound ends by itself or when stopped, its onEnd runs once either way,
// groups stop together, a source that streams is played whole and in order, and a MIDI file
// plays through FluidSynth to its end (skipped without FluidSynth or a SoundFont). Runs on the null
// sink, paced by the clock; the streaming case mixes into a WAV file of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>

#include "sound/audio.h"
#include "sound/mixer.h"
#include "sound/synth.h"
#include "platform/audio/sinks.h"
#include "platform/services.h"

namespace qm::sound {

using platform::openWavSink;
namespace {

using Clock = std::chrono::steady_clock;

void quiet() { ::setenv("QUELMAR_AUDIO", "null", 0); }

std::shared_ptr<const PcmSound> silence(int ms) {
    auto s = std::make_shared<PcmSound>();
    s->samples.assign(size_t(kAudioRate) * ms / 1000 * 2, 100);
    return s;
}

bool waitFor(const std::atomic<int>& v, int want, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (v.load() < want && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return v.load() >= want;
}

// The little-endian 32-bit value at `at` of a file's bytes.
std::uint32_t le32(const std::string& bytes, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A WAV file is whole at every moment, and one that is full keeps its sizes true instead of
// wrapping them round: the block that does not fit is dropped whole.
TEST(WavSink, SizesStayTrueWhileWrittenAndWhenFull) {
    const std::string path = ::testing::TempDir() + "/sink_full.wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<std::int16_t> block(441 * 2, 7);
    {
        auto sink = openWavSink(f, 4000);  // room for two blocks of 1,764 bytes, not three
        sink->write(block.data(), 441);
        const std::string early = fileBytes(path);
        ASSERT_GE(early.size(), 44u);
        EXPECT_EQ(early.compare(0, 4, "RIFF"), 0);
        sink->write(block.data(), 441);
        sink->write(block.data(), 441);
    }
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 2 * 1764);
    EXPECT_EQ(le32(bytes, 40), 2u * 1764);       // the data chunk's size
    EXPECT_EQ(le32(bytes, 4), 36u + 2 * 1764);   // the RIFF size
}

// The engine's mixer opens its sink through the program's services, so a system that brings its own
// output (a web page's) hears every sound.
TEST(AudioOut, TheMixerPlaysIntoTheSinkOfTheProgramsServices) {
    if (audioStarted()) GTEST_SKIP() << "an earlier test of this process made the mixer";
    struct Sink : platform::AudioSink {
        void write(const std::int16_t* frames, std::size_t count) override {
            for (std::size_t i = 0; i < count * 2; ++i)
                if (frames[i] != 0) heard.store(true);
        }
        bool pacedByDevice() const override { return false; }
        std::atomic<bool>& heard;
        explicit Sink(std::atomic<bool>& h) : heard(h) {}
    };
    struct Services : platform::SystemServices {
        std::unique_ptr<platform::AudioSink> openAudioSink() override { return std::make_unique<Sink>(heard); }
        std::atomic<bool> heard{false};
    } services;
    platform::setServicesForTest(&services);
    std::atomic<int> ended{0};
    audioOut().play(silence(50), SoundGroup::Wave, [&] { ++ended; });
    EXPECT_TRUE(waitFor(ended, 1, 5000));
    EXPECT_TRUE(services.heard.load());
    platform::setServicesForTest(nullptr);
}

TEST(AudioOut, SoundEndsAfterItsLength) {
    quiet();
    std::atomic<int> ended{0};
    const auto t0 = Clock::now();
    audioOut().play(silence(200), SoundGroup::Wave, [&] { ++ended; });
    ASSERT_TRUE(waitFor(ended, 1, 5000));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 180);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ended.load(), 1);
}

TEST(AudioOut, StoppedSoundsEndOnceByIdAndByGroup) {
    quiet();
    std::atomic<int> a{0}, b{0}, c{0};
    const std::uint64_t id = audioOut().play(silence(10000), SoundGroup::Wave, [&] { ++a; });
    audioOut().play(silence(10000), SoundGroup::Media, [&] { ++b; });
    audioOut().play(silence(10000), SoundGroup::Media, [&] { ++c; });
    audioOut().stop(id);
    ASSERT_TRUE(waitFor(a, 1, 2000));
    audioOut().stop(id);  // again: nothing more
    audioOut().stopGroup(SoundGroup::Media);
    ASSERT_TRUE(waitFor(b, 1, 2000));
    ASSERT_TRUE(waitFor(c, 1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(a.load() + b.load() + c.load(), 3);
}

TEST(AudioOut, ClockMovesAtRealPace) {
    quiet();
    const std::uint64_t m0 = audioOut().playedMillis();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GE(audioOut().playedMillis() - m0, 200u);
}

// A Standard MIDI File with one note of half a second.
void writeMidi(const std::string& path) {
    const unsigned char bytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,           // format 0, 96 ticks a beat
        'M', 'T', 'r', 'k', 0, 0, 0, 13,
        0x00, 0x90, 60, 100,                                          // note on
        0x60, 0x80, 60, 0,                                            // a beat (500 ms) later, off
        0x00, 0xFF, 0x2F, 0x00,                                       // end of track
        0x00};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes - 1);
}

TEST(AudioOut, MidiFilePlaysToItsEnd) {
    quiet();
    if (!fluid::api() || fluid::soundFontPath().empty()) GTEST_SKIP() << "no FluidSynth or SoundFont";
    const std::string path = ::testing::TempDir() + "/one_note.mid";
    writeMidi(path);
    std::atomic<int> ended{0};
    std::uint64_t id = 0;
    std::string error;
    const auto t0 = Clock::now();
    ASSERT_TRUE(audioOut().playMidiFile(path, [&] { ++ended; }, id, error)) << error;
    ASSERT_TRUE(waitFor(ended, 1, 10000));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 450);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ended.load(), 1);
}

TEST(AudioOut, MidiFileCanBeStopped) {
    quiet();
    if (!fluid::api() || fluid::soundFontPath().empty()) GTEST_SKIP() << "no FluidSynth or SoundFont";
    const std::string path = ::testing::TempDir() + "/one_note_stop.mid";
    writeMidi(path);
    std::atomic<int> ended{0};
    std::uint64_t id = 0;
    std::string error;
    ASSERT_TRUE(audioOut().playMidiFile(path, [&] { ++ended; }, id, error)) << error;
    audioOut().stopGroup(SoundGroup::MidiFile);
    ASSERT_TRUE(waitFor(ended, 1, 2000));
}

// MIDI files share their synthesiser: once made for the first file, it plays every later one,
// whether the one before played to its end or was stopped at once, and the SoundFont is not
// loaded again.
TEST(AudioOut, MidiFilesLoadTheSoundFontOnce) {
    quiet();
    if (!fluid::api() || fluid::soundFontPath().empty()) GTEST_SKIP() << "no FluidSynth or SoundFont";
    const std::string path = ::testing::TempDir() + "/one_note_again.mid";
    writeMidi(path);
    auto play = [&](bool stopAtOnce) {
        std::atomic<int> ended{0};
        std::uint64_t id = 0;
        std::string error;
        ASSERT_TRUE(audioOut().playMidiFile(path, [&] { ++ended; }, id, error)) << error;
        if (stopAtOnce) audioOut().stop(id);
        ASSERT_TRUE(waitFor(ended, 1, 10000));
    };
    play(false);
    const int loads = fluid::soundFontLoads();
    EXPECT_GE(loads, 1);
    for (bool stopAtOnce : {false, true, true, false}) play(stopAtOnce);
    EXPECT_EQ(fluid::soundFontLoads(), loads);
}

TEST(AudioOut, BadMidiFileIsRefused) {
    quiet();
    if (!fluid::api() || fluid::soundFontPath().empty()) GTEST_SKIP() << "no FluidSynth or SoundFont";
    const std::string path = ::testing::TempDir() + "/not.mid";
    std::ofstream(path) << "not a MIDI file";
    bool called = false;
    std::uint64_t id = 0;
    std::string error;
    EXPECT_FALSE(audioOut().playMidiFile(path, [&] { called = true; }, id, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(called);
}

// A source given its frames in pieces by another thread, as a decoder or a speech engine would:
// render() takes what has come, and the source ends once it was told so and has given everything.
class FedSource : public StreamSource {
public:
    void feed(const std::vector<std::int16_t>& piece) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_queue.insert(m_queue.end(), piece.begin(), piece.end());
    }
    void finish() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_finished = true;
    }
    bool drained() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_queue.empty();
    }
    Rendered render(float* stereo, std::size_t frames) override {
        std::lock_guard<std::mutex> g(m_mutex);
        const std::size_t n = std::min(frames, m_queue.size() / 2);
        for (std::size_t i = 0; i < n * 2; ++i) stereo[i] = m_queue[i];
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n * 2));
        return {n, m_finished && m_queue.empty()};
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::int16_t> m_queue;
    bool m_finished = false;
};

template <class Cond>
bool waitUntil(Cond cond, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!cond() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
}

// Pieces shorter and longer than the mixer's block, each fed only once the mixer has taken all
// before it (so blocks come where the source has nothing): every frame reaches the WAV file once,
// in the order fed, and the sound ends only after its last frame.
TEST(Mixer, StreamFedInPiecesIsMixedWholeAndInOrder) {
    const std::string path = ::testing::TempDir() + "/stream_in_pieces.wav";
    auto source = std::make_shared<FedSource>();
    std::atomic<int> ended{0};
    int fed = 0;
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::unique_ptr<AudioOut> mixer = makeMixer(openWavSink(f));
        mixer->playStream(source, SoundGroup::Media, [&] { ++ended; });
        for (int len : {100, 441, 1000, 7, 2000, 441, 1, 3000}) {
            ASSERT_TRUE(waitUntil([&] { return source->drained(); }, 5000));
            std::vector<std::int16_t> piece;
            for (int i = 0; i < len; ++i) {
                ++fed;
                piece.push_back(static_cast<std::int16_t>(fed));
                piece.push_back(static_cast<std::int16_t>(-fed));
            }
            source->feed(piece);
        }
        EXPECT_EQ(ended.load(), 0);
        source->finish();
        ASSERT_TRUE(waitFor(ended, 1, 5000));
    }
    const std::string bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 44u);
    ASSERT_EQ(bytes.size(), 44u + le32(bytes, 40));
    int heard = 0;
    for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        const auto left = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
        const auto right = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at + 2]) |
                                                     static_cast<unsigned char>(bytes[at + 3]) << 8);
        if (left == 0 && right == 0) continue;  // a block the source had nothing for
        ++heard;
        ASSERT_EQ(left, heard) << "frame " << heard << " out of order or lost";
        ASSERT_EQ(right, -heard);
    }
    EXPECT_EQ(heard, fed);
}

} // namespace
} // namespace qm::sound
