// The melody notation element by element: which note sounds and for how long, what each
// letter changes, and which elements are errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/logo_error.h"
#include "sound/melody.h"
#include "test_engine.h"

namespace qm {
namespace {

struct NoteCase {
    std::vector<std::string> elements;  // the last one sounds
    int32_t note;                       // 0: a rest
    int32_t ms;
};

class MelodyNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(MelodyNotes, LastElementSounds) {
    MelodySettings s;
    MelodyStep step;
    for (const std::string& e : GetParam().elements) step = applyMelodyElement(s, e, true);
    if (GetParam().note == 0) {
        EXPECT_EQ(step.kind, MelodyStep::Rest);
    } else {
        EXPECT_EQ(step.kind, MelodyStep::Note);
        EXPECT_EQ(step.note, GetParam().note);
    }
    EXPECT_EQ(step.ms, GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Table, MelodyNotes, ::testing::Values(
    NoteCase{{"C"}, 73, 500},                  // built-in settings: octave 3, quarter, tempo 120
    NoteCase{{"c"}, 73, 500},                  // letters are case-insensitive
    NoteCase{{"8C#."}, 74, 375},               // eighth, sharp, dotted
    NoteCase{{"O6", "H#"}, 120, 500},          // the sharp of the highest B stays there
    NoteCase{{"O6", "B"}, 120, 500},
    NoteCase{{"O0", "Cb"}, 37, 500},           // the flat of the lowest C stays there
    NoteCase{{"O0", "C"}, 37, 500},            // C of octave 0 is 37, not 36
    NoteCase{{"Cb"}, 72, 500},                 // a flat C is the B of the octave below
    NoteCase{{"B#"}, 85, 500},                 // a sharp B is the C of the octave above
    NoteCase{{"H"}, 84, 500},
    NoteCase{{"O#", "C"}, 85, 500},
    NoteCase{{"Ob", "C"}, 61, 500},
    NoteCase{{"O", "C"}, 37, 500},             // O alone: octave 0
    NoteCase{{"1C"}, 73, 2000},
    NoteCase{{"64C"}, 73, 31},                 // (3750 + 60) div 120
    NoteCase{{"0C"}, 73, 500},                 // 0: the default length
    NoteCase{{"L8", "C"}, 73, 250},
    NoteCase{{"T60", "C"}, 73, 1000},
    NoteCase{{"T7", "C"}, 73, 8571},           // (60000 + 3) div 7
    NoteCase{{"T+10", "C", "C"}, 73, 462},     // tempo 130 after the first note
    NoteCase{{"T-", "C", "C"}, 73, 504},       // T- alone: minus one; tempo 119
    NoteCase{{"T3", "T-2", "C", "C"}, 73, 20000},  // 3 - 2 is below 2: the tempo stays
    NoteCase{{"P"}, 0, 500},
    NoteCase{{"16P."}, 0, 187},                // 125 + 62
    NoteCase{{"T60", "R", "C"}, 73, 500},      // R: the built-in settings again
    NoteCase{{"S", "C"}, 73, 500}));

struct ErrorCase {
    std::string element;
    errorConst code;
};

class MelodyErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MelodyErrors, AreErrors) {
    MelodySettings s;
    try {
        applyMelodyElement(s, GetParam().element, true);
        ADD_FAILURE() << GetParam().element << " is no error";
    } catch (eLogoException& e) {
        EXPECT_EQ(e.code, GetParam().code) << GetParam().element;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MelodyErrors, ::testing::Values(
    ErrorCase{"3C", erBadValue},     // 3 is not a power of two
    ErrorCase{"128C", erBadValue},   // longer than a sixty-fourth
    ErrorCase{"X", erBadValue},
    ErrorCase{"8", erBadValue},      // a length with no letter
    ErrorCase{"", erBadValue},
    ErrorCase{"C#x", erBadValue},    // left over after the letter's part
    ErrorCase{"C.#", erBadValue},
    ErrorCase{"P#", erBadValue},
    ErrorCase{"Rx", erBadValue},
    ErrorCase{"O7", erBadValue},
    ErrorCase{"Ox", erBadValue},
    ErrorCase{"T", erBadValue},
    ErrorCase{"T0", erBadValue},
    ErrorCase{"T70000", erBadValue},
    ErrorCase{"T+x", erBadValue},
    ErrorCase{"L3", erBadValue},
    ErrorCase{"L", erBadValue},
    ErrorCase{"Sx", erBadValue},
    ErrorCase{"V128", erBadValue},
    ErrorCase{"V", erBadValue},
    ErrorCase{"I", erBadValue},
    ErrorCase{"I129", erMinMax}));   // I allows 128, the silent instrument

TEST(Melody, OctaveSharpAtTheTopIsAnError) {
    MelodySettings s;
    applyMelodyElement(s, "O6", true);
    EXPECT_THROW(applyMelodyElement(s, "O#", true), eLogoException);
    applyMelodyElement(s, "O0", true);
    EXPECT_THROW(applyMelodyElement(s, "Ob", true), eLogoException);  // below octave 0
}

TEST(Melody, InstrumentAndVolumeAreIgnoredWithoutASynthesiser) {
    MelodySettings s;
    EXPECT_EQ(applyMelodyElement(s, "I20", false).kind, MelodyStep::None);
    applyMelodyElement(s, "V10", false);
    EXPECT_EQ(s.instrument, 0);
    EXPECT_EQ(s.volume, 127);
    EXPECT_EQ(applyMelodyElement(s, "I128", true).instrument, 128);
    applyMelodyElement(s, "V10", true);
    EXPECT_EQ(s.volume, 10);
}

TEST(Melody, TempoDigitsClearTheTempoChange) {
    MelodySettings s;
    applyMelodyElement(s, "T-3", true);
    EXPECT_EQ(s.tempoChange, -3);
    applyMelodyElement(s, "T+", true);
    EXPECT_EQ(s.tempoChange, 1);
    applyMelodyElement(s, "T90", true);
    EXPECT_EQ(s.tempoChange, 0);
    EXPECT_EQ(s.tempo, 90);
}

TEST(Melody, WaveElementNamesAFile) {
    MelodySettings s;
    const MelodyStep step = applyMelodyElement(s, "Wbell.wav", true);
    EXPECT_EQ(step.kind, MelodyStep::Wave);
    EXPECT_EQ(step.wave, "bell.wav");
    EXPECT_EQ(applyMelodyElement(s, "W", true).kind, MelodyStep::None);  // no name: nothing
}

using InstrumentNames = testing::EngineFixture;

TEST_F(InstrumentNames, BuiltInDictionaryAndNumbers) {
    EXPECT_EQ(instrumentNumber("piano", 127), 0);
    EXPECT_EQ(instrumentNumber("ORGAN", 127), 16);
    EXPECT_EQ(instrumentNumber("Guitar", 127), 25);
    EXPECT_EQ(instrumentNumber("grandpiano", 127), 0);             // a one-word dictionary name
    EXPECT_EQ(instrumentNumber("bright acoustic piano", 127), 1);  // a bracketed one
    EXPECT_EQ(instrumentNumber("honkytonk", 127), 3);
    EXPECT_EQ(instrumentNumber("127", 127), 127);
    EXPECT_EQ(instrumentNumber("128", 128), 128);
    try {
        instrumentNumber("128", 127);
        ADD_FAILURE();
    } catch (eLogoException& e) {
        EXPECT_EQ(e.code, erMinMax);
        EXPECT_EQ(e.high, 127);
    }
    try {
        instrumentNumber("kazoo", 127);
        ADD_FAILURE();
    } catch (eLogoException& e) {
        EXPECT_EQ(e.code, erBadValue);
    }
}

} // namespace
} // namespace qm
