// Our own synthesiser behind the synthesiser table, called as the mixer calls it: settings, a
// SoundFont loaded from a path (a damaged one refused with its reason in the log), notes rendered
// into interleaved and separate 16-bit buffers, and a MIDI file played by a player to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "sf2_fixture.h"
#include "sound/synth.h"

namespace qm::sound::fluid {
namespace {

using namespace qm::sf2test;

std::string writeFile(const std::string& name, const Bytes& bytes) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::string g_logged;
void logInto(int, const char* message, void*) { g_logged = message; }

// A builtin synthesiser at 44.1 kHz with the sine font loaded.
class BuiltinSynth : public ::testing::Test {
protected:
    void SetUp() override {
        settings = f->new_fluid_settings();
        f->fluid_settings_setnum(settings, "synth.sample-rate", 44100);
        f->fluid_settings_setnum(settings, "synth.gain", 0.5);
        f->fluid_settings_setstr(settings, "player.timing-source", "sample");
        f->fluid_settings_setint(settings, "synth.threadsafe-api", 1);
        synth = f->new_fluid_synth(settings);
        ASSERT_NE(synth, nullptr);
        ASSERT_GE(f->fluid_synth_sfload(synth, writeFile("table_sine.sf2", sineFont().bytes()).c_str(), 1), 1);
    }
    void TearDown() override {
        f->delete_fluid_synth(synth);
        f->delete_fluid_settings(settings);
    }
    // Frames as the mixer asks for them: left and right interleaved in one buffer.
    std::vector<std::int16_t> interleaved(int frames) {
        std::vector<std::int16_t> s(std::size_t(frames) * 2);
        EXPECT_EQ(f->fluid_synth_write_s16(synth, frames, s.data(), 0, 2, s.data(), 1, 2), kOk);
        return s;
    }
    const Api* f = builtinApi();
    Settings* settings = nullptr;
    Synth* synth = nullptr;
};

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST_F(BuiltinSynth, NoteRendersIntoInterleavedAndSeparateBuffers) {
    ASSERT_EQ(f->fluid_synth_noteon(synth, 0, 69, 127), kOk);
    const auto both = interleaved(4410);
    EXPECT_GT(rms(both, 2000, 8820), 3000);
    // The sine's period (100 frames) in both channels alike, since the note is in the middle.
    for (std::size_t i = 4000; i < 4100; ++i) {
        EXPECT_EQ(both[2 * i], both[2 * i + 1]) << i;
        EXPECT_NEAR(both[2 * i], both[2 * (i + 100)], 2) << i;
    }
    // Separate buffers with offsets: the other slots stay untouched.
    std::vector<std::int16_t> left(300, 7), right(300, 7);
    ASSERT_EQ(f->fluid_synth_write_s16(synth, 100, left.data(), 50, 2, right.data(), 1, 1), kOk);
    EXPECT_EQ(left[49], 7);
    EXPECT_EQ(left[51], 7);
    EXPECT_EQ(right[0], 7);
    EXPECT_EQ(right[101], 7);
    EXPECT_NEAR(left[50 + 2 * 10], right[1 + 10], 1);
    f->fluid_synth_cc(synth, 0, 120, 0);
    EXPECT_EQ(rms(interleaved(100), 0, 200), 0.0);
}

// Messages out of range are refused, as FluidSynth refuses them, and change nothing.
TEST_F(BuiltinSynth, MessagesOutOfRangeAreRefused) {
    EXPECT_EQ(f->fluid_synth_noteon(synth, 16, 60, 100), kFailed);
    EXPECT_EQ(f->fluid_synth_noteon(synth, 0, 128, 100), kFailed);
    EXPECT_EQ(f->fluid_synth_cc(synth, 0, 7, 200), kFailed);
    EXPECT_EQ(f->fluid_synth_pitch_bend(synth, 0, 20000), kFailed);
    EXPECT_EQ(f->fluid_synth_program_change(synth, -1, 0), kFailed);
    EXPECT_EQ(f->fluid_synth_write_s16(synth, -5, nullptr, 0, 2, nullptr, 1, 2), kFailed);
    EXPECT_EQ(rms(interleaved(441), 0, 882), 0.0);
}

TEST_F(BuiltinSynth, DamagedSoundFontIsRefusedWithItsReason) {
    Bytes bytes = sineFont().bytes();
    bytes.resize(bytes.size() - 100);
    void* previous = f->fluid_set_log_function(1, logInto, nullptr);
    g_logged.clear();
    EXPECT_EQ(f->fluid_synth_sfload(synth, writeFile("table_cut.sf2", bytes).c_str(), 1), kFailed);
    EXPECT_NE(g_logged.find("ends before its RIFF chunk"), std::string::npos) << g_logged;
    g_logged.clear();
    EXPECT_EQ(f->fluid_synth_sfload(synth, (::testing::TempDir() + "/no_such.sf2").c_str(), 1), kFailed);
    EXPECT_NE(g_logged.find("cannot be opened"), std::string::npos) << g_logged;
    f->fluid_set_log_function(1, reinterpret_cast<void (*)(int, const char*, void*)>(previous), nullptr);
}

// Two notes at 120 beats a minute (a beat of 96 ticks) and the end a beat after the second: the
// player is done once 1.5 s of frames are rendered, whatever the block size, and the notes sound.
TEST_F(BuiltinSynth, PlayerPlaysAFileToItsEnd) {
    const TrackEvents track = {{0, {0x90, 69, 100}}, {48, {0x80, 69, 0}}, {48, {0x90, 81, 100}},
                               {48, {0x80, 81, 0}}, {144, {0xFF, 0x2F, 0}}};
    const std::string path = writeFile("table_two_notes.mid", midiFile(0, 96, {track}));
    constexpr std::size_t kEnd = 44100 * 3 / 2;
    for (int block : {441, 1000, 4096}) {
        Player* p = f->new_fluid_player(synth);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(f->fluid_player_add(p, path.c_str()), kOk);
        EXPECT_NE(f->fluid_player_get_status(p), kPlayerDone);
        ASSERT_EQ(f->fluid_player_play(p), kOk);
        std::vector<std::int16_t> all;
        while (f->fluid_player_get_status(p) != kPlayerDone && all.size() < 2 * 10 * 44100) {
            const auto part = interleaved(block);
            all.insert(all.end(), part.begin(), part.end());
        }
        const std::size_t frames = all.size() / 2;
        EXPECT_GE(frames, kEnd) << block;
        EXPECT_LT(frames, kEnd + std::size_t(block)) << block;
        EXPECT_GT(rms(all, 2 * 2205, 2 * 8820), 1000) << block;               // 50 to 200 ms: the first note
        EXPECT_LT(rms(all, 2 * 13230, 2 * 21609), 1.0) << block;              // 300 to 490 ms: between
        EXPECT_GT(rms(all, 2 * 24255, 2 * 33075), 1000) << block;             // 550 to 750 ms: the second
        EXPECT_LT(rms(all, 2 * 35280, 2 * std::min(frames, kEnd)), 1.0) << block;  // after it
        f->delete_fluid_player(p);
        f->fluid_synth_system_reset(synth);
    }
}

TEST_F(BuiltinSynth, PlayerRefusesADamagedFileAndStops) {
    Player* p = f->new_fluid_player(synth);
    Bytes bytes = midiFile(0, 96, {{{0, {0x90, 69, 100}}, {960, {0x80, 69, 0}}}});
    bytes.resize(bytes.size() - 2);
    EXPECT_EQ(f->fluid_player_add(p, writeFile("table_cut.mid", bytes).c_str()), kFailed);
    bytes = midiFile(0, 96, {{{0, {0x90, 69, 100}}, {960, {0x80, 69, 0}}}});
    ASSERT_EQ(f->fluid_player_add(p, writeFile("table_long.mid", bytes).c_str()), kOk);
    ASSERT_EQ(f->fluid_player_play(p), kOk);
    EXPECT_GT(rms(interleaved(4410), 0, 8820), 1000);
    ASSERT_EQ(f->fluid_player_stop(p), kOk);
    EXPECT_EQ(f->fluid_player_get_status(p), kPlayerDone);
    interleaved(4410);  // the note ends through its release
    EXPECT_EQ(rms(interleaved(441), 0, 882), 0.0);
    f->delete_fluid_player(p);
}

// A player outliving its synthesiser does nothing rather than touch it.
TEST_F(BuiltinSynth, PlayerOutlivingItsSynthesiserIsHarmless) {
    Synth* other = f->new_fluid_synth(settings);
    Player* p = f->new_fluid_player(other);
    f->delete_fluid_synth(other);
    EXPECT_EQ(f->fluid_player_play(p), kFailed);
    EXPECT_EQ(f->fluid_player_get_status(p), int(0));
    f->delete_fluid_player(p);
}

} // namespace
} // namespace qm::sound::fluid
