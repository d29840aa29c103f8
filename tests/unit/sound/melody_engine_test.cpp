// play, note, rest and setinstrument run by the engine on a recording synthesiser: the MIDI
// messages, how long each note lasts (loosely: two busy cores), channels per process, the last-
// used settings, stopping all sound and the sound option.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/melody.h"
#include "sound/recording_midi_out.h"
#include "test_engine.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using Message = sound::RecordingMidiOut::Message;

class Capture : public TextOutput {
public:
    void write(const std::string& text) override { out += text; }
    std::string out;
};

class MelodyEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QUELMAR_AUDIO", "null", 0);
        sound::setMidiOutForTest(&midi);
        std::string error;
        ASSERT_TRUE(engine.start("english", error)) << error;
        engine.context().output = &capture;
        engine.errorSink = [this](const eLogoException& e) { errors.push_back(e.code); };
    }
    void TearDown() override {
        engine.stopProcesses();
        sound::setMidiOutForTest(nullptr);
    }
    // Runs a line in the host's context; answers the milliseconds it took.
    int64_t run(const std::string& text) {
        capture.out.clear();
        errors.clear();
        const auto t0 = Clock::now();
        engine.runInstructions(text);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    }
    bool waitForProcesses(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        return engine.waitForProcesses(&deadline);
    }
    // The note-on messages and, for each, the milliseconds until its note-off.
    struct Sounded {
        int channel, note, velocity;
        int64_t ms;
    };
    std::vector<Sounded> sounded() const {
        std::vector<Sounded> out;
        const std::vector<Message> m = midi.messages();
        for (size_t i = 0; i < m.size(); ++i) {
            if ((m[i].status & 0xF0) != 0x90) continue;
            for (size_t j = i + 1; j < m.size(); ++j) {
                if (m[j].status == (0x80 | (m[i].status & 0x0F)) && m[j].data1 == m[i].data1) {
                    out.push_back({m[i].status & 0x0F, m[i].data1, m[i].data2,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(m[j].at - m[i].at).count()});
                    break;
                }
            }
        }
        return out;
    }
    std::vector<Message> programChanges() const {
        std::vector<Message> out;
        for (const Message& m : midi.messages())
            if ((m.status & 0xF0) == 0xC0) out.push_back(m);
        return out;
    }

    sound::RecordingMidiOut midi;
    Engine engine;
    Capture capture;
    std::vector<errorConst> errors;
};

// The Part's examples, each from the built-in settings.
struct PlayCase {
    const char* melody;
    int note;
    int ms;
};

TEST_F(MelodyEngine, ElementsSoundTheirNotesForTheirTime) {
    const PlayCase cases[] = {{"[C]", 73, 500}, {"[R 8C#.]", 74, 375}, {"[R O6 H#]", 120, 500}, {"[R O0 Cb]", 37, 500}};
    for (const PlayCase& c : cases) {
        midi.clear();
        run(std::string("play ") + c.melody);
        EXPECT_TRUE(errors.empty()) << c.melody;
        const std::vector<Sounded> s = sounded();
        ASSERT_EQ(s.size(), 1u) << c.melody;
        EXPECT_EQ(s[0].note, c.note) << c.melody;
        EXPECT_EQ(s[0].velocity, 127) << c.melody;
        EXPECT_GE(s[0].ms, c.ms - 5) << c.melody;
        EXPECT_LT(s[0].ms, c.ms + 1000) << c.melody;
    }
}

TEST_F(MelodyEngine, ANewStateTakesAChannelInOmniAndPolyMode) {
    run("play \"P");  // a 500 ms rest is enough to make the state
    const std::vector<Message> m = midi.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0].status, 0xB0);
    EXPECT_EQ(m[0].data1, 125);
    EXPECT_EQ(m[1].status, 0xB0);
    EXPECT_EQ(m[1].data1, 127);
    run("print .paintrc");
    EXPECT_EQ(capture.out, "15\r\n");
}

TEST_F(MelodyEngine, TempoChangeCarriesToANewProcess) {
    // Tempo 1000 and a change of -950 become the last-used settings; the new process's first
    // quarter note lasts 60 ms and its second, at tempo 50, 1200 ms.
    run("play [T1000 |T-950|]");  // the reader splits T-950 at the minus sign
    EXPECT_TRUE(errors.empty());
    midi.clear();
    run("launch [play [C C]]");
    ASSERT_TRUE(waitForProcesses(10000));
    const std::vector<Sounded> s = sounded();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].channel, 1);  // the host's melody holds channel 0
    EXPECT_GE(s[0].ms, 55);
    EXPECT_GE(s[1].ms, 1150);
}

TEST_F(MelodyEngine, ChannelGoesBackWhenTheProcessEnds) {
    run("launch [rest 10]");
    ASSERT_TRUE(waitForProcesses(5000));
    run("print .paintrc");
    EXPECT_EQ(capture.out, "16\r\n");
}

TEST_F(MelodyEngine, SeventeenthProcessFindsNoChannel) {
    run("repeat 16 [launch [rest 3000]]");
    for (int i = 0; i < 100; ++i) {
        run("print .paintrc");
        if (capture.out == "0\r\n") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(capture.out, "0\r\n");
    run("rest 10");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], erFreeChannel);
}

TEST_F(MelodyEngine, EmptyChordRestsItsTime) {
    const int64_t ms = run("note [] 200");
    EXPECT_GE(ms, 195);
    EXPECT_TRUE(sounded().empty());
    run("note [128 60] 10");
    EXPECT_TRUE(sounded().empty());
}

TEST_F(MelodyEngine, ChordSoundsEveryNote) {
    run("note [60 64 67] 100");
    const std::vector<Sounded> s = sounded();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].note, 60);
    EXPECT_EQ(s[2].note, 67);
    EXPECT_GE(s[0].ms, 95);
    run("note 129 10");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], erMinMax);
}

TEST_F(MelodyEngine, NoteCountsInTheElapseUnit) {
    run("setoption [ellapseunit 10] note 60 5");
    const std::vector<Sounded> s = sounded();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].note, 60);
    EXPECT_GE(s[0].ms, 495);
    run("note 60 656");  // 65.6 seconds is more than a note can last
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], erMinMax);
    // rest counts in milliseconds whatever the unit.
    const int64_t ms = run("rest 5");
    EXPECT_LT(ms, 400);
}

TEST_F(MelodyEngine, InstrumentsByNameAndNumber) {
    run("setinstrument \"organ setinstrument \"Guitar setinstrument [acoustic grand piano] setinstrument 40");
    EXPECT_TRUE(errors.empty());
    std::vector<Message> pc = programChanges();
    ASSERT_EQ(pc.size(), 4u);
    EXPECT_EQ(pc[0].data1, 16);
    EXPECT_EQ(pc[1].data1, 25);
    EXPECT_EQ(pc[2].data1, 0);
    EXPECT_EQ(pc[3].data1, 40);
    run("setinstrument 128");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], erMinMax);
    run("setinstrument \"kazoo");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], erBadValue);
    run("play \"I129");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], erMinMax);
    // The silent instrument: a melody note takes no time and sends nothing.
    midi.clear();
    const int64_t ms = run("play [I128 1C 1C]");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(sounded().empty());
    EXPECT_LT(ms, 2000);
}

TEST_F(MelodyEngine, SoundOptionOffDiscardsPlayAndNote) {
    const int64_t ms = run("setoption [sound 0] play [1C 1D] note 60 2000");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(midi.messages().empty());
    EXPECT_LT(ms, 2000);
    run("setoption [sound 1] play \"32C");
    EXPECT_EQ(sounded().size(), 1u);
}

TEST_F(MelodyEngine, WithoutASynthesiserNotesAreSkipped) {
    midi.canOpen = false;
    const int64_t ms = run("play [1C 1C 1C]");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(sounded().empty());
    EXPECT_LT(ms, 3000);  // three whole notes would take 6 s
    // Rests still take their time.
    EXPECT_GE(run("play \"8P"), 245);
}

TEST_F(MelodyEngine, OutputClosesHalfASecondAfterTheLastUser) {
    run("play \"32C");
    EXPECT_TRUE(midi.isOpen());
    EXPECT_EQ(midi.resets, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_FALSE(midi.isOpen());
    EXPECT_EQ(midi.closes, 1);
    // Opened again, every channel in use gets its instrument back.
    run("setinstrument 30 play \"32C");
    EXPECT_TRUE(midi.isOpen());
    EXPECT_EQ(midi.opens, 2);
}

TEST_F(MelodyEngine, StoppingAllSoundEndsPlayingMelodies) {
    run("launch [play [1C 1C 1C] print \"after]");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = Clock::now();
    stopAllSound();
    ASSERT_TRUE(waitForProcesses(3000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 3000);
    EXPECT_FALSE(midi.isOpen());
    // The note that sounded was ended.
    EXPECT_EQ(sounded().size(), 1u);
}

TEST_F(MelodyEngine, StoppingTheProcessEndsItsNote) {
    run("launch [note 60 20000]");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run("stopall");
    ASSERT_TRUE(waitForProcesses(5000));
    EXPECT_EQ(sounded().size(), 1u);
}

TEST_F(MelodyEngine, BadElementsAreErrorNine) {
    for (const char* line : {"play \"3C", "play \"128C", "play \"X", "play 8", "play [[C]]"}) {
        run(line);
        ASSERT_EQ(errors.size(), 1u) << line;
        EXPECT_EQ(errors[0], erBadValue) << line;
    }
}

} // namespace
} // namespace qm
