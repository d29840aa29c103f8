// The mixer: a sampled sound ends by itself or when stopped, its onEnd runs once either way,
// groups stop together, and a MIDI file plays through FluidSynth to its end (skipped without
// FluidSynth or a SoundFont). Runs on the null sink, paced by the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "sound/audio.h"
#include "sound/synth.h"
#include "platform/audio/sinks.h"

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

} // namespace
} // namespace qm::sound
