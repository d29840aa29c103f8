// The synthesisers for real: quelmar plays the element C into a WAV file (QUELMAR_AUDIO=wav:FILE) and
// the file is loud while the note sounds and nearly silent well after it, and so is a MIDI file
// played with playfile, through FluidSynth and through our own synthesiser (QUELMAR_SYNTH). Skipped
// without the library or a SoundFont.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sound/synth.h"

namespace {

std::vector<int16_t> wavSamples(const std::string& path, uint32_t& rate) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return {};
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    rate = u32(24);
    const uint32_t dataBytes = u32(40);
    EXPECT_EQ(u32(4), 36 + dataBytes);  // the RIFF size agrees with the data
    EXPECT_LE(44 + size_t(dataBytes), bytes.size());
    std::vector<int16_t> s(dataBytes / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(uint16_t(uint8_t(bytes[44 + 2 * i])) | uint16_t(uint8_t(bytes[45 + 2 * i])) << 8);
    return s;
}

// Root mean square of both channels from `fromMs` to `toMs`.
double rms(const std::vector<int16_t>& s, uint32_t rate, int64_t fromMs, int64_t toMs) {
    const size_t a = size_t(fromMs * rate / 1000) * 2, b = std::min(s.size(), size_t(toMs * rate / 1000) * 2);
    if (b <= a) return -1;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(b - a));
}

struct SynthCase {
    const char* name;
    const char* synth;  // QUELMAR_SYNTH
    bool needsFluidSynth;
};

class SynthSmoke : public ::testing::TestWithParam<SynthCase> {};

TEST_P(SynthSmoke, NoteIsLoudThenSilent) {
    const SynthCase& c = GetParam();
    if (c.needsFluidSynth && !qm::sound::fluid::fluidSynthApi()) GTEST_SKIP() << "libfluidsynth.so.3 is not installed";
    if (qm::sound::fluid::soundFontPath().empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    const std::string dir = ::testing::TempDir(), stem = dir + "/smoke_" + c.name;
    const std::string script = stem + ".lgo", wav = stem + ".wav", log = stem + ".midi";
    std::ofstream(script) << "play \"C\nwait 1500\n";
    const std::string cmd = std::string("QUELMAR_SYNTH=") + c.synth + " QUELMAR_AUDIO=wav:" + wav +
                            " QUELMAR_MIDI_LOG=" + log + " " + QM_QUELMAR + " run " + script;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    // When the note started and ended, in the sound's own time.
    std::ifstream l(log);
    int64_t on = -1, off = -1, ms;
    int status, d1, d2;
    while (l >> ms >> status >> d1 >> d2) {
        if (status == 0x90 && d1 == 73) on = ms;
        if (status == 0x80 && d1 == 73) off = ms;
    }
    ASSERT_GE(on, 0);
    ASSERT_GT(off, on);
    EXPECT_GE(off - on, 490);

    uint32_t rate = 0;
    const std::vector<int16_t> s = wavSamples(wav, rate);
    ASSERT_EQ(rate, 44100u);
    const double during = rms(s, rate, on + 50, off - 50);
    const double after = rms(s, rate, off + 800, off + 1100);
    std::printf("RMS during the note %.1f, from 800 to 1100 ms after it %.1f\n", during, after);
    EXPECT_GT(during, 300.0);
    EXPECT_GE(after, 0.0);
    EXPECT_LT(after, 30.0);
}

// A MIDI file of one note of half a second, played by playfile (which waits for its end): the sound
// starts once, lasts about as long as the note, and is followed by silence.
TEST_P(SynthSmoke, MidiFileIsLoudThenSilent) {
    const SynthCase& c = GetParam();
    if (c.needsFluidSynth && !qm::sound::fluid::fluidSynthApi()) GTEST_SKIP() << "libfluidsynth.so.3 is not installed";
    if (qm::sound::fluid::soundFontPath().empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    const std::string stem = ::testing::TempDir() + "/smoke_file_" + c.name;
    const std::string script = stem + ".lgo", wav = stem + ".wav", mid = stem + ".mid";
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,  // 96 ticks a beat
                                   'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                   0x00, 0x90, 69, 100, 0x60, 0x80, 69, 0,                // a beat: 500 ms
                                   0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    std::ofstream(script) << "playfile \"smoke_file_" << c.name << ".mid\nwait 1000\n";  // beside the script
    const std::string cmd = std::string("QUELMAR_SYNTH=") + c.synth + " QUELMAR_AUDIO=wav:" + wav + " " + QM_QUELMAR +
                            " run " + script;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    uint32_t rate = 0;
    const std::vector<int16_t> s = wavSamples(wav, rate);
    ASSERT_EQ(rate, 44100u);
    int64_t start = -1;
    for (int64_t ms = 0; start < 0 && rms(s, rate, ms, ms + 10) >= 0; ms += 10)
        if (rms(s, rate, ms, ms + 10) > 100) start = ms;
    ASSERT_GE(start, 0) << "never loud";
    const double during = rms(s, rate, start + 50, start + 400);
    const double after = rms(s, rate, start + 900, start + 1200);
    std::printf("the file's note starts at %lld ms; RMS during it %.1f, 900 to 1200 ms after its start %.1f\n",
                static_cast<long long>(start), during, after);
    EXPECT_GT(during, 300.0);
    EXPECT_GE(after, 0.0);
    EXPECT_LT(after, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Synthesizers, SynthSmoke,
                         ::testing::Values(SynthCase{"fluidsynth", "fluidsynth", true}, SynthCase{"builtin", "builtin", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
