// Our own SoundFont synthesiser: a font written here is read right and damaged ones are refused; a
// looped sine plays at the pitch of its key, tuning and bend, through its envelope, pedal, volume,
// velocity and pan; MIDI files written here play their notes at their times and end where they
// should. Two cases play Debian's General MIDI font when it is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sf2_fixture.h"
#include "sound/sf2/midi_file.h"
#include "sound/sf2/soundfont.h"
#include "sound/sf2/synthesizer.h"

namespace qm::sf2 {
namespace {

using namespace qm::sf2test;

constexpr int kRate = 44100;

std::shared_ptr<const SoundFont> read(const Bytes& b, std::string& error) {
    return readSoundFont(b.data(), b.size(), error);
}

std::shared_ptr<const SoundFont> font(const FontPlan& plan) {
    std::string error;
    auto f = read(plan.bytes(), error);
    EXPECT_TRUE(f) << error;
    return f;
}

// Interleaved stereo frames rendered by `s`.
std::vector<float> render(Synthesizer& s, std::size_t frames) {
    std::vector<float> out(frames * 2);
    s.render(out.data(), frames);
    return out;
}

// Root mean square of channel `ch` (0 left, 1 right, 2 both) over frames [from, to).
double rms(const std::vector<float>& b, std::size_t from, std::size_t to, int ch = 2) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < to && 2 * i + 1 < b.size(); ++i)
        for (int c = 0; c < 2; ++c)
            if (ch == 2 || ch == c) {
                sum += double(b[2 * i + c]) * b[2 * i + c];
                ++n;
            }
    return n ? std::sqrt(sum / double(n)) : 0;
}

// The frequency of the left channel from its rising zero crossings over frames [from, to).
double frequency(const std::vector<float>& b, std::size_t from, std::size_t to) {
    int first = -1, last = -1, crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (b[2 * (i - 1)] < 0 && b[2 * i] >= 0) {
            if (first < 0) first = int(i);
            else ++crossings;
            last = int(i);
        }
    return crossings ? crossings * double(kRate) / (last - first) : 0;
}

// The strongest frequency of the left channel between lo and hi Hz, in steps of 1 Hz.
double strongestFrequency(const std::vector<float>& b, std::size_t from, std::size_t n, double lo, double hi) {
    double best = 0, bestHz = 0;
    for (double hz = lo; hz <= hi; hz += 1) {
        std::complex<double> acc = 0;
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI * hz / kRate);
        std::complex<double> w = 1;
        for (std::size_t i = 0; i < n; ++i, w *= turn) acc += double(b[2 * (from + i)]) * w;
        if (std::abs(acc) > best) best = std::abs(acc), bestHz = hz;
    }
    return bestHz;
}

// --- Reading -------------------------------------------------------------------------------------

// Instrument values replace those of its global zone; a preset's are kept apart (they are added
// when a note plays), and one that only an instrument may set is dropped from the preset.
TEST(SoundFontReader, ReadsPresetsZonesAndGenerators) {
    FontPlan plan = sineFont({range(gnVelRange, 10, 100), {gnFineTune, 20}},
                             {range(gnKeyRange, 40, 80), {gnInitialAttenuation, 30}, {gnSampleModes, 1}});
    plan.instruments[0].zones.insert(plan.instruments[0].zones.begin(), ZonePlan{{{gnInitialAttenuation, 100}, {gnFineTune, 10}}, -1});
    plan.presets[0].zones.insert(plan.presets[0].zones.begin(), ZonePlan{{{gnPan, 100}, {gnCoarseTune, 1}}, -1});
    plan.presets[0].bank = 3;
    plan.presets[0].program = 17;
    auto f = font(plan);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "Test");
    ASSERT_EQ(f->presets.size(), 1u);
    const Preset* p = f->findPreset(3, 17);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(f->findPreset(0, 17), nullptr);
    EXPECT_EQ(p->name, "Sine");
    ASSERT_EQ(p->zones.size(), 1u);  // the global zone is no zone of its own
    const PresetZone& pz = p->zones[0];
    EXPECT_EQ(pz.range.keyLo, 40);
    EXPECT_EQ(pz.range.keyHi, 80);
    EXPECT_EQ(pz.range.velLo, 0);
    EXPECT_EQ(pz.gens[gnPan], 100);
    EXPECT_EQ(pz.gens[gnCoarseTune], 1);
    EXPECT_EQ(pz.gens[gnInitialAttenuation], 30);
    EXPECT_EQ(pz.gens[gnSampleModes], 0);
    ASSERT_EQ(f->instruments.size(), 1u);
    ASSERT_EQ(f->instruments[pz.instrument].zones.size(), 1u);
    const InstrumentZone& iz = f->instruments[pz.instrument].zones[0];
    EXPECT_EQ(iz.range.velLo, 10);
    EXPECT_EQ(iz.range.velHi, 100);
    EXPECT_EQ(iz.range.keyHi, 127);
    EXPECT_EQ(iz.gens[gnInitialAttenuation], 100);  // from the global zone
    EXPECT_EQ(iz.gens[gnFineTune], 20);             // the zone's own replaces the global one
    EXPECT_EQ(iz.gens[gnScaleTuning], 100);         // defaults
    EXPECT_EQ(iz.gens[gnAttackVolEnv], -12000);
    EXPECT_EQ(iz.gens[gnOverridingRootKey], -1);
    ASSERT_EQ(f->sampleHeaders.size(), 1u);
    const Sample& s = f->sampleHeaders[iz.sample];
    EXPECT_EQ(s.end, 40u * kSinePeriod);
    EXPECT_EQ(s.loopStart, std::uint32_t(kSinePeriod));
    EXPECT_EQ(s.originalKey, 69);
    EXPECT_EQ(f->samples.size(), 40u * kSinePeriod + 46);
    EXPECT_EQ(f->samples[25], 30000);
}

// A loop that lies in the file's samples but not within its own sample is not played as a loop.
TEST(SoundFontReader, LoopOutsideItsOwnSampleIsDropped) {
    FontPlan plan = sineFont();
    plan.samples[0].loopEnd = plan.samples[0].end + 20;
    auto f = font(plan);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->sampleHeaders[0].loopStart, f->sampleHeaders[0].loopEnd);
}

struct DamagedFont {
    const char* name;
    std::function<void(FontPlan&, Bytes&)> damage;  // on the description, then on the bytes
    const char* says;
};

class DamagedFontTest : public ::testing::TestWithParam<DamagedFont> {};

TEST_P(DamagedFontTest, IsRefusedWithAReason) {
    FontPlan plan = sineFont();
    Bytes none;
    GetParam().damage(plan, none);
    Bytes bytes = plan.bytes();
    GetParam().damage(plan, bytes);
    std::string error;
    EXPECT_FALSE(read(bytes, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// The offset of a chunk's size field in a file's bytes.
std::size_t sizeFieldOf(const Bytes& b, const char* id) {
    for (std::size_t i = 0; i + 8 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, id, 4) == 0) return i + 4;
    return 0;
}
void setSize(Bytes& b, const char* id, std::uint32_t v) {
    if (b.empty()) return;
    const std::size_t at = sizeFieldOf(b, id);
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

const DamagedFont kDamagedFonts[] = {
    {"NoSoundFont", [](FontPlan&, Bytes& b) { if (!b.empty()) b[8] = 'X'; }, "no SoundFont"},
    {"Truncated", [](FontPlan&, Bytes& b) { b.resize(b.size() / 2); }, "ends before its RIFF chunk"},
    {"TruncatedChunk",
     [](FontPlan&, Bytes& b) {
         if (b.empty()) return;
         b.resize(b.size() - 30);
         setSize(b, "RIFF", std::uint32_t(b.size() - 8));
     },
     "claims"},
    {"GiantRiffSize", [](FontPlan&, Bytes& b) { setSize(b, "RIFF", 0xFFFFFFF0u); }, "ends before its RIFF chunk"},
    {"GiantSampleChunk", [](FontPlan&, Bytes& b) { setSize(b, "smpl", 0x7FFFFFF0u); }, "smpl of the sdta list claims"},
    {"SampleIndexOutOfRange", [](FontPlan& f, Bytes&) { f.instruments[0].zones[0].target = 5; }, "names the sample 5"},
    {"InstrumentIndexOutOfRange", [](FontPlan& f, Bytes&) { f.presets[0].zones[0].target = 2; }, "names the instrument 2"},
    {"SampleBeyondTheData", [](FontPlan& f, Bytes&) { f.samples[0].end = 100000; }, "outside the"},
    {"LoopBeyondTheData", [](FontPlan& f, Bytes&) { f.samples[0].loopEnd = 100000; }, "loops at"},
    {"SampleWithoutRate", [](FontPlan& f, Bytes&) { f.samples[0].rate = 0; }, "rate of 0"},
    {"EmptyPresetList", [](FontPlan& f, Bytes&) { f.emptyChunk = "phdr"; }, "phdr chunk has 0 records"},
    {"EmptySampleList", [](FontPlan& f, Bytes&) { f.emptyChunk = "shdr"; }, "shdr chunk has 0 records"},
    {"EmptyBagList", [](FontPlan& f, Bytes&) { f.emptyChunk = "ibag"; }, "ibag chunk has 0 records"},
    {"EmptyModulatorList", [](FontPlan& f, Bytes&) { f.emptyChunk = "pmod"; }, "pmod chunk has 0 records"},
    {"RecordsCutShort", [](FontPlan&, Bytes& b) { setSize(b, "pgen", 7); }, ""},
    {"ZonesBeyondTheBags",
     [](FontPlan&, Bytes& b) {
         if (b.empty()) return;
         const std::size_t phdr = sizeFieldOf(b, "phdr") + 4;
         b[phdr + 24] = 40;  // the first preset's first zone
     },
     "out of order or beyond"},
};

INSTANTIATE_TEST_SUITE_P(SoundFontReader, DamagedFontTest, ::testing::ValuesIn(kDamagedFonts),
                         [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a good file is refused (its RIFF chunk claims more than there is), none read past.
TEST(SoundFontReader, EveryTruncationIsRefused) {
    const Bytes whole = sineFont().bytes();
    for (std::size_t n = 0; n < whole.size(); n += 7) {
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        std::string error;
        EXPECT_FALSE(read(part, error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

// --- Synthesis -----------------------------------------------------------------------------------

struct PitchCase {
    const char* name;
    std::vector<Gen> gens;
    int key;
    int bend;
    double hz;
};

class PitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchTest, SineSoundsAtItsPitch) {
    const PitchCase& c = GetParam();
    Synthesizer s;
    s.addFont(font(sineFont(c.gens)));
    s.pitchBend(0, c.bend);
    s.noteOn(0, c.key, 127);
    const auto out = render(s, kRate / 2);
    const double hz = frequency(out, kRate / 10, kRate / 2);
    EXPECT_NEAR(hz, c.hz, c.hz * 0.01) << c.name;
}

const PitchCase kPitchCases[] = {
    {"RootKey", {}, 69, 8192, kSineHz},
    {"OctaveUp", {}, 81, 8192, 2 * kSineHz},
    {"OctaveDown", {}, 57, 8192, kSineHz / 2},
    {"FifthUp", {}, 76, 8192, kSineHz * std::exp2(7 / 12.0)},
    {"CoarseTune", {{gnCoarseTune, 12}}, 69, 8192, 2 * kSineHz},
    {"FineTune", {{gnFineTune, -100}}, 69, 8192, kSineHz * std::exp2(-1 / 12.0)},
    {"NoScaleTuning", {{gnScaleTuning, 0}}, 81, 8192, kSineHz},
    {"OverridingRootKey", {{gnOverridingRootKey, 57}}, 69, 8192, 2 * kSineHz},
    {"BendUp", {}, 69, 16383, kSineHz * std::exp2(2 * 8191.0 / 8192 / 12)},
    {"BendDown", {}, 69, 0, kSineHz * std::exp2(-2 / 12.0)},
};

INSTANTIATE_TEST_SUITE_P(Synthesizer, PitchTest, ::testing::ValuesIn(kPitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Synthesizer, BendRangeIsSetByRegisteredParameterZero) {
    Synthesizer s;
    s.addFont(font(sineFont()));
    for (auto [cc, v] : {std::pair{101, 0}, {100, 0}, {6, 12}, {38, 0}}) s.controlChange(0, cc, v);
    s.pitchBend(0, 0);
    s.noteOn(0, 69, 127);
    const auto out = render(s, kRate / 2);
    EXPECT_NEAR(frequency(out, kRate / 10, kRate / 2), kSineHz / 2, kSineHz * 0.005);
}

// Release of 100 dB in a second: the note fades, and is gone a little after.
TEST(Synthesizer, NoteOffFadesThroughItsReleaseToSilence) {
    Synthesizer s;
    s.addFont(font(sineFont({{gnReleaseVolEnv, 0}})));
    s.noteOn(0, 69, 127);
    const auto held = render(s, kRate / 5);
    const double level = rms(held, kRate / 10, kRate / 5);
    EXPECT_GT(level, 1000);
    s.noteOff(0, 69);
    const auto fading = render(s, kRate * 3 / 2);
    const double early = rms(fading, 0, kRate / 100), mid = rms(fading, kRate / 4, kRate / 4 + kRate / 100);
    EXPECT_GT(early, level * 0.7);   // not cut off
    EXPECT_LT(mid, early * 0.2);     // 25 dB down after a quarter of a second
    EXPECT_GT(mid, 0.0);
    EXPECT_EQ(s.activeVoices(), 0);
    EXPECT_EQ(rms(fading, kRate * 11 / 10, kRate * 3 / 2), 0.0);
}

TEST(Synthesizer, SustainPedalHoldsNotesUntilReleased) {
    Synthesizer s;
    s.addFont(font(sineFont()));
    s.controlChange(0, 64, 127);
    s.noteOn(0, 69, 127);
    render(s, kRate / 10);
    s.noteOff(0, 69);
    const auto held = render(s, kRate / 2);
    EXPECT_GT(rms(held, kRate * 2 / 5, kRate / 2), 1000);
    s.controlChange(0, 64, 0);
    const auto after = render(s, kRate / 10);
    EXPECT_EQ(s.activeVoices(), 0);
    EXPECT_EQ(rms(after, kRate / 20, kRate / 10), 0.0);
}

// Velocity, volume and expression each lower the level the lower they are.
TEST(Synthesizer, VelocityVolumeAndExpressionLowerTheLevel) {
    for (int what : {0, 7, 11}) {
        double last = 1e9;
        for (int v : {127, 100, 64, 32, 8}) {
            Synthesizer s;
            s.addFont(font(sineFont()));
            if (what) s.controlChange(0, what, v);
            s.noteOn(0, 69, what ? 127 : v);
            const double level = rms(render(s, kRate / 10), kRate / 20, kRate / 10);
            EXPECT_LT(level, last) << "controller " << what << " value " << v;
            EXPECT_GT(level, 0.0);
            last = level;
        }
    }
}

TEST(Synthesizer, PanMovesTheSoundBetweenTheSides) {
    for (auto [pan, leftLouder] : {std::pair{0, true}, {127, false}}) {
        Synthesizer s;
        s.addFont(font(sineFont()));
        s.controlChange(0, 10, pan);
        s.noteOn(0, 69, 127);
        const auto out = render(s, kRate / 10);
        const double l = rms(out, 0, kRate / 10, 0), r = rms(out, 0, kRate / 10, 1);
        EXPECT_GT(leftLouder ? l : r, 20 * (leftLouder ? r : l)) << pan;
    }
    Synthesizer s;
    s.addFont(font(sineFont()));
    s.noteOn(0, 69, 127);
    const auto out = render(s, kRate / 10);
    EXPECT_NEAR(rms(out, 0, kRate / 10, 0), rms(out, 0, kRate / 10, 1), 1.0);
}

// Channel 10 plays bank 128 (here tuned an octave up); the others bank 0.
TEST(Synthesizer, PercussionChannelPlaysBank128) {
    FontPlan plan = sineFont();
    plan.presets.push_back({"Kit", 128, 0, {{{{gnCoarseTune, 12}}, 0}}});
    Synthesizer s;
    s.addFont(font(plan));
    s.noteOn(9, 69, 127);
    EXPECT_NEAR(frequency(render(s, kRate / 5), kRate / 20, kRate / 5), 2 * kSineHz, kSineHz * 0.02);
    s.systemReset();
    s.noteOn(0, 69, 127);
    EXPECT_NEAR(frequency(render(s, kRate / 5), kRate / 20, kRate / 5), kSineHz, kSineHz * 0.01);
}

// A note of an exclusive class ends the one of the same class before it on its channel.
TEST(Synthesizer, ExclusiveClassChokesTheNoteBefore) {
    Synthesizer s;
    s.addFont(font(sineFont({{gnExclusiveClass, 1}, {gnReleaseVolEnv, 1200}})));
    s.noteOn(0, 60, 127);
    render(s, kRate / 10);
    s.noteOn(0, 62, 127);
    s.noteOn(1, 64, 127);  // another channel is not affected
    render(s, kRate / 20);
    EXPECT_EQ(s.activeVoices(), 2);
}

TEST(Synthesizer, VoiceLimitStealsTheOldest) {
    Synthesizer s(kRate, 4);
    s.addFont(font(sineFont()));
    for (int key = 60; key < 70; ++key) {
        s.noteOn(0, key, 127);
        render(s, 100);
    }
    EXPECT_EQ(s.activeVoices(), 4);
    s.noteOff(0, 69);  // the newest still sounds and is released
    s.noteOff(0, 68);
    s.noteOff(0, 67);
    s.noteOff(0, 66);
    render(s, kRate / 10);
    EXPECT_EQ(s.activeVoices(), 0);
}

TEST(Synthesizer, AllSoundOffIsImmediateAndAllNotesOffReleases) {
    Synthesizer s;
    s.addFont(font(sineFont({{gnReleaseVolEnv, 1200}})));
    s.noteOn(0, 69, 127);
    render(s, 1000);
    s.controlChange(0, 123, 0);
    render(s, 100);
    EXPECT_EQ(s.activeVoices(), 1);  // releasing for two seconds
    s.controlChange(0, 120, 0);
    EXPECT_EQ(s.activeVoices(), 0);
    EXPECT_EQ(rms(render(s, 1000), 0, 1000), 0.0);
}

TEST(Synthesizer, MissingPresetPlaysNothing) {
    Synthesizer s;
    s.addFont(font(sineFont()));
    s.programChange(0, 5);
    s.noteOn(0, 69, 127);
    EXPECT_EQ(s.activeVoices(), 0);
}

// --- Debian's General MIDI font ------------------------------------------------------------------

std::shared_ptr<const SoundFont> generalMidiFont() {
    const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(path)) return nullptr;
    std::string error;
    auto f = loadSoundFont(path, error);
    EXPECT_TRUE(f) << error;
    return f;
}

TEST(GeneralMidiFont, PianoA4SoundsAt440Hz) {
    auto f = generalMidiFont();
    if (!f) GTEST_SKIP() << "TimGM6mb.sf2 (timgm6mb-soundfont) is not installed";
    Synthesizer s;
    s.addFont(f);
    s.setGain(0.5f);
    s.programChange(0, 0);
    s.noteOn(0, 69, 100);
    const auto out = render(s, kRate / 2);
    EXPECT_NEAR(strongestFrequency(out, kRate / 10, 8192, 100, 2000), 440.0, 4.4);
    EXPECT_GT(rms(out, 0, kRate / 2), 100.0);
}

TEST(GeneralMidiFont, BassDrumOnChannel10IsShort) {
    auto f = generalMidiFont();
    if (!f) GTEST_SKIP() << "TimGM6mb.sf2 (timgm6mb-soundfont) is not installed";
    Synthesizer s;
    s.addFont(f);
    s.setGain(0.5f);
    s.noteOn(9, 36, 100);
    const auto out = render(s, kRate * 2);
    EXPECT_GT(rms(out, 0, kRate / 10), 100.0);
    EXPECT_EQ(s.activeVoices(), 0);
    EXPECT_LT(rms(out, kRate, kRate * 2), 1.0);
}

// --- MIDI files ----------------------------------------------------------------------------------

Bytes event(std::initializer_list<int> b) {
    Bytes e;
    for (int v : b) e.push_back(std::uint8_t(v));
    return e;
}

// A conductor track (half a second a beat, then a quarter from the second beat on) and a track of
// two notes with running status: A4 from 0 to 0.5 s, A5 from 0.75 s to 1 s; the end at 1.25 s.
Bytes twoNotesWithTempoChange() {
    const TrackEvents conductor = {{0, event({0xFF, 0x51, 3, 0x07, 0xA1, 0x20})},
                                   {96, event({0xFF, 0x51, 3, 0x03, 0xD0, 0x90})},
                                   {0, event({0xF0, 3, 1, 2, 0xF7})},
                                   {288, event({0xFF, 0x2F, 0})}};
    const TrackEvents notes = {{0, event({0xC0, 0})},
                               {0, event({0x90, 69, 100})},
                               {96, event({69, 0})},   // running status: velocity 0 ends the note
                               {96, event({81, 100})},
                               {96, event({0x80, 81, 0})},
                               {0, event({0xFF, 0x2F, 0})}};
    return midiFile(1, 96, {conductor, notes});
}

TEST(MidiFileReader, TimesEventsByTheirTempo) {
    const Bytes file = twoNotesWithTempoChange();
    MidiSong song;
    std::string error;
    ASSERT_TRUE(readMidiFile(file.data(), file.size(), kRate, song, error)) << error;
    ASSERT_EQ(song.events.size(), 5u);
    EXPECT_EQ(song.events[1].frame, 0u);
    EXPECT_EQ(song.events[1].status, 0x90);
    EXPECT_EQ(song.events[2].frame, std::uint64_t(kRate / 2));
    EXPECT_EQ(song.events[2].data2, 0);
    EXPECT_EQ(song.events[3].frame, std::uint64_t(kRate * 3 / 4));
    EXPECT_EQ(song.events[3].data1, 81);
    EXPECT_EQ(song.events[4].frame, std::uint64_t(kRate));
    EXPECT_EQ(song.endFrame, std::uint64_t(kRate * 5 / 4));
}

TEST(MidiFileReader, TimeCodeDivisionAndRmidWrapping) {
    // 25 frames a second of 40 ticks: a millisecond a tick.
    const Bytes smpte = midiFile(0, std::uint16_t((0x100 - 25) << 8 | 40),
                                 {{{0, event({0x90, 60, 100})}, {500, event({0x80, 60, 0})}, {250, event({0xFF, 0x2F, 0})}}});
    MidiSong song;
    std::string error;
    ASSERT_TRUE(readMidiFile(smpte.data(), smpte.size(), kRate, song, error)) << error;
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.events[1].frame, std::uint64_t(kRate / 2));
    EXPECT_EQ(song.endFrame, std::uint64_t(kRate * 3 / 4));

    const Bytes inner = twoNotesWithTempoChange();
    Bytes rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
    const Bytes data = chunk("data", inner);
    rmid.insert(rmid.end(), data.begin(), data.end());
    ASSERT_TRUE(readMidiFile(rmid.data(), rmid.size(), kRate, song, error)) << error;
    EXPECT_EQ(song.events.size(), 5u);
}

struct DamagedMidi {
    const char* name;
    Bytes bytes;
    const char* says;
};

class DamagedMidiTest : public ::testing::TestWithParam<DamagedMidi> {};

TEST_P(DamagedMidiTest, IsRefusedWithAReason) {
    MidiSong song;
    std::string error;
    EXPECT_FALSE(readMidiFile(GetParam().bytes.data(), GetParam().bytes.size(), kRate, song, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

Bytes withTrackSize(Bytes b, std::uint32_t size) {
    const std::size_t at = 14 + 4;
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(size >> (24 - 8 * i));
    return b;
}
Bytes oneTrack(std::initializer_list<int> body) { return midiFile(0, 96, {{{0, event(body)}}}); }

const DamagedMidi kDamagedMidis[] = {
    {"NoHeader", event({'R', 'I', 'F', 'F', 0, 0, 0, 0}), "no Standard MIDI File"},
    {"TrackBeyondTheFile", withTrackSize(twoNotesWithTempoChange(), 0x7FFFFFF0), "has 1 of its 2 tracks"},
    {"TrackCutAfterADeltaTime", [] { Bytes b = twoNotesWithTempoChange(); b.resize(b.size() - 3); return b; }(),
     "ends after a delta time"},
    {"TrackCutInsideAnEvent", [] { Bytes b = twoNotesWithTempoChange(); b.resize(b.size() - 5); return b; }(),
     "ends inside a message"},
    {"ChunkBeyondTheFile", [] { Bytes b = oneTrack({0x90, 60, 100}); b.insert(b.end(), {'X', 'Y', 'Z', 'W', 0, 0, 1, 0}); b[11] = 2; return b; }(),
     "the chunk after the track 1 claims"},
    {"FewerTracksThanSaid", [] { Bytes b = oneTrack({0x90, 60, 100}); b[11] = 3; return b; }(), "has 1 of its 3 tracks"},
    {"DataWithoutStatus", oneTrack({60, 100}), "data byte where a status byte belongs"},
    {"StatusInsideMessage", oneTrack({0x90, 60, 0x90}), "status byte inside a message"},
    {"MessageCutShort", oneTrack({0x90, 60}), "ends inside a message"},
    {"LongNumber", oneTrack({0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01}), "longer than four bytes"},
    {"SysexBeyondTrack", oneTrack({0xF0, 0x8F, 0x7F, 1, 2}), "bytes where only"},
    {"MetaBeyondTrack", oneTrack({0xFF, 0x51, 0x7F, 1, 2}), "bytes where only"},
    {"ForbiddenStatus", oneTrack({0xF4}), "status byte 244"},
    {"NoTicksABeat", midiFile(0, 0, {{{0, event({0x90, 60, 100})}}}), "0 ticks a beat"},
    {"FormatThree", midiFile(3, 96, {{{0, event({0x90, 60, 100})}}}), "format 3"},
    {"NoTracks", midiFile(1, 96, {}), "no tracks"},
    {"RmidWithoutData", event({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'x', 'x', 'x', 'x', 9, 0, 0, 0}),
     "no whole data chunk"},
};

INSTANTIATE_TEST_SUITE_P(MidiFileReader, DamagedMidiTest, ::testing::ValuesIn(kDamagedMidis),
                         [](const auto& info) { return std::string(info.param.name); });

// A last track that claims more than the file holds is read as far as it goes, when it ends
// between two events; so every prefix of a file is either refused with a reason or read as the
// first of its events.
TEST(MidiFileReader, EveryTruncationIsRefusedOrReadAsFarAsItGoes) {
    const Bytes whole = twoNotesWithTempoChange();
    MidiSong all;
    std::string error;
    ASSERT_TRUE(readMidiFile(whole.data(), whole.size(), kRate, all, error)) << error;
    int read = 0;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        MidiSong song;
        error.clear();
        if (!readMidiFile(part.data(), part.size(), kRate, song, error)) {
            EXPECT_FALSE(error.empty()) << n;
            continue;
        }
        ++read;
        ASSERT_LE(song.events.size(), all.events.size()) << n;
        for (std::size_t i = 0; i < song.events.size(); ++i) {
            EXPECT_EQ(song.events[i].frame, all.events[i].frame) << n;
            EXPECT_EQ(song.events[i].status, all.events[i].status) << n;
        }
    }
    EXPECT_GE(read, 4);  // cut after each of the second track's events
    // A track one byte longer than the file, as some files are: played.
    Bytes cut = midiFile(0, 96, {{{0, event({0x90, 60, 100})}, {96, event({0x80, 60, 0})}, {0, event({0xFF, 0x2F, 0})}}});
    cut[21] += 1;
    ASSERT_TRUE(readMidiFile(cut.data(), cut.size(), kRate, all, error)) << error;
    EXPECT_EQ(all.events.size(), 2u);
    EXPECT_EQ(all.endFrame, std::uint64_t(kRate / 2));
}

// The file's notes sound in their time windows (RMS of 10 ms blocks) and the player is done at the
// frame the file ends, not a frame before.
TEST(MidiFilePlayer, PlaysNotesInTheirWindowsAndEndsOnTime) {
    Synthesizer s;
    s.addFont(font(sineFont()));
    const Bytes file = twoNotesWithTempoChange();
    MidiSong song;
    std::string error;
    ASSERT_TRUE(readMidiFile(file.data(), file.size(), kRate, song, error)) << error;
    const std::uint64_t end = song.endFrame;
    MidiFilePlayer player;
    player.add(std::move(song));
    s.attach(&player);
    player.play();
    std::vector<float> out;
    for (std::size_t rendered = 0; rendered + 1000 <= end; rendered += 1000) {
        const auto part = render(s, 1000);
        out.insert(out.end(), part.begin(), part.end());
    }
    const auto rest = render(s, std::size_t(end - out.size() / 2 - 1));
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(player.status(), MidiFilePlayer::Status::Playing);  // a frame before the end
    render(s, 1);
    EXPECT_EQ(player.status(), MidiFilePlayer::Status::Done);

    const std::size_t block = kRate / 100;
    for (std::size_t b = 0; b + 1 < out.size() / 2 / block; ++b) {
        const double ms = double(b * 10);
        const double level = rms(out, b * block, (b + 1) * block);
        const bool a4 = ms >= 0 && ms + 10 <= 500, a5 = ms >= 750 && ms + 10 <= 1000;
        const bool quiet = (ms >= 510 && ms + 10 <= 750) || ms >= 1010;
        if (a4 || a5) {
            EXPECT_GT(level, 1000) << "block at " << ms << " ms";
        } else if (quiet) {
            EXPECT_LT(level, 1.0) << "block at " << ms << " ms";
        }
    }
    EXPECT_NEAR(frequency(out, kRate / 10, kRate * 4 / 10), kSineHz, kSineHz * 0.01);
    EXPECT_NEAR(frequency(out, kRate * 8 / 10, kRate * 95 / 100), 2 * kSineHz, kSineHz * 0.02);
}

TEST(MidiFilePlayer, StoppedOrEmptyPlayerIsDone) {
    Synthesizer s;
    MidiFilePlayer empty;
    empty.play();
    EXPECT_EQ(empty.status(), MidiFilePlayer::Status::Done);
    MidiFilePlayer player;
    MidiSong song;
    song.endFrame = 1000;
    player.add(song);
    s.attach(&player);
    player.play();
    render(s, 10);
    EXPECT_EQ(player.status(), MidiFilePlayer::Status::Playing);
    player.stop();
    EXPECT_EQ(player.status(), MidiFilePlayer::Status::Done);
    s.detach(&player);
}

} // namespace
} // namespace qm::sf2
