// Input scripts: each command becomes the window events a person's mouse and keyboard give, in
// order, with the buttons held and the texts typed as a real keyboard types them; answers go to
// the dialogs' queue.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "host/dialog_answers.h"
#include "host/input_script.h"
#include "host/key_input.h"
#include "values/language.h"

namespace qm {
namespace {

using platform::EventType;

// Stands in for the window: records each delivered event and snapshot path, and knows one object,
// t1, centred at (100, 50).
class RecordingTarget : public ScriptTarget {
public:
    void deliver(const platform::Event& e) override {
        // The lock guards the list against deliveries made while the run is going; run reads the
        // events only after the run object is gone.
        std::lock_guard g(m_mutex);
        events.push_back(e);
    }
    std::optional<Point> centreOf(const std::string& name) override {
        if (name == "t1") return Point{100, 50};
        // Any other name has no centre, which the run reports as a missing object.
        return std::nullopt;
    }
    bool snapshot(const std::string& path, std::string& error) override {
        snapshots.push_back(path);
        return true;
    }
    std::vector<platform::Event> events;
    std::vector<std::string> snapshots;

private:
    std::mutex m_mutex;
};

// Parses and runs a script to its end and answers the events it delivered; reports, when given,
// collects the run's messages, otherwise they are dropped. A parse failure is only an expectation,
// so the run still goes ahead.
std::vector<platform::Event> run(const std::string& script, RecordingTarget& target, std::vector<std::string>* reports = nullptr) {
    std::vector<InputCommand> commands;
    std::string error;
    EXPECT_TRUE(parseInputScript(script, commands, error)) << error;
    {
        // Scoped so that InputScriptRun is destroyed before the events are read.
        InputScriptRun r(commands, target, [reports](const std::string& m) {
            if (reports) reports->push_back(m);
        });
        r.waitUntilDone(nullptr);
    }
    return target.events;
}

struct Seen {
    EventType type;
    int x, y;
    platform::MouseButton button;
    std::uint32_t modifiers;
};

// Sizes are asserted first so the loop never indexes past either list; a move's button is not
// compared.
void expectEvents(const std::vector<platform::Event>& got, const std::vector<Seen>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        if (want[i].type != EventType::MouseMove) {
            EXPECT_EQ(got[i].button, want[i].button);
        }
        EXPECT_EQ(got[i].modifiers, want[i].modifiers);
    }
}

constexpr auto L = platform::MouseButton::Left;
constexpr auto R = platform::MouseButton::Right;

// Each click is a move to the place, then down and up there; t1 resolves to its centre (100, 50),
// and shift rides on all three events, the move included.
TEST(InputScript, ClicksPressAndReleaseWhereThePointerWasMoved) {
    RecordingTarget t;
    expectEvents(run("click 10 20\nclick t1 right shift\n", t),
                 {{EventType::MouseMove, 10, 20, L, 0},
                  {EventType::MouseDown, 10, 20, L, 0},
                  {EventType::MouseUp, 10, 20, L, 0},
                  {EventType::MouseMove, 100, 50, R, platform::kShift},
                  {EventType::MouseDown, 100, 50, R, platform::kShift},
                  {EventType::MouseUp, 100, 50, R, platform::kShift}});
}

TEST(InputScript, APressIsHeldUntilItsRelease) {
    RecordingTarget t;
    // Moves between press and release carry kLeftHeld; the release moves to its own place first,
    // and its up event carries no held flag.
    expectEvents(run("press 5 5\nmove 6 7\nrelease 8 9\n", t),
                 {{EventType::MouseMove, 5, 5, L, 0},
                  {EventType::MouseDown, 5, 5, L, 0},
                  {EventType::MouseMove, 6, 7, L, platform::kLeftHeld},
                  {EventType::MouseMove, 8, 9, L, platform::kLeftHeld},
                  {EventType::MouseUp, 8, 9, L, 0}});
}

TEST(InputScript, ADoubleClickIsTheSecondPressOfTwo) {
    RecordingTarget t;
    // The second press of a double click is delivered as MouseDoubleClick instead of MouseDown,
    // and each press is followed by its up.
    expectEvents(run("doubleclick 3 4\n", t),
                 {{EventType::MouseMove, 3, 4, L, 0},
                  {EventType::MouseDown, 3, 4, L, 0},
                  {EventType::MouseUp, 3, 4, L, 0},
                  {EventType::MouseDoubleClick, 3, 4, L, 0},
                  {EventType::MouseUp, 3, 4, L, 0}});
}

TEST(InputScript, ADragMovesInStepsWithTheButtonHeld) {
    RecordingTarget t;
    const std::vector<platform::Event> e = run("drag 0 0 40 20\n", t);
    ASSERT_GE(e.size(), 6u);
    EXPECT_EQ(e[1].type, EventType::MouseDown);
    // Every event but the opening move, the down and the final up is a step: 40 pixels in steps of
    // 8 give moves at x = 8, 16, 24, 32, 40.
    const size_t moves = e.size() - 3;
    EXPECT_EQ(moves, 5u);  // 40 pixels in steps of 8
    for (size_t i = 2; i < e.size() - 1; ++i) {
        EXPECT_EQ(e[i].type, EventType::MouseMove);
        EXPECT_EQ(e[i].modifiers, platform::kLeftHeld);
        // The first step is compared with the down at x = 0, so every step must advance.
        EXPECT_GT(e[i].x, e[i - 1].x);
    }
    EXPECT_EQ(e.back().type, EventType::MouseUp);
    EXPECT_EQ(e.back().x, 40);
    EXPECT_EQ(e.back().y, 20);
}

// What each key gives, as a record, after the window's keyboard has read it.
struct KeyCase {
    const char* line;
    std::uint16_t special;
    int ch;
    std::uint8_t shifts;
};

class ScriptKeys : public ::testing::TestWithParam<KeyCase> {};

// Each key line gives exactly one down and one up; only the down is normalised, as the window's
// keyboard would read it.
TEST_P(ScriptKeys, PressAndReleaseAsAKeyboardDoes) {
    RecordingTarget t;
    const std::vector<platform::Event> e = run(GetParam().line, t);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, EventType::KeyDown);
    EXPECT_EQ(e[1].type, EventType::KeyUp);
    std::optional<KeyRecord> down = keyRecordOf(e[0]), up = keyRecordOf(e[1]);
    ASSERT_TRUE(down && up);
    const KeyRecord k = normaliseKey(*down);
    EXPECT_FALSE(k.release);
    EXPECT_TRUE(up->release);
    EXPECT_EQ(k.special, GetParam().special);
    EXPECT_EQ(k.ch, GetParam().ch);
    EXPECT_EQ(k.shifts, GetParam().shifts);
}

// Ctrl with a gives character 1, and shift with a gives 'A' with no shifts left, while alt stays
// in shifts beside the capital. In the # line the first # is the key and the second starts a
// comment. Names use the index because the lines hold spaces.
INSTANTIATE_TEST_SUITE_P(Keys, ScriptKeys,
                         ::testing::Values(KeyCase{"key f1", skF1, 0, 0}, KeyCase{"key f12 alt", 70, 0, ksAlt},
                                           KeyCase{"key a ctrl", 0, 1, 0}, KeyCase{"key a shift", 0, 'A', 0},
                                           KeyCase{"key b alt", 0, 'B', ksAlt}, KeyCase{"key esc", skEsc, 0, 0},
                                           KeyCase{"key enter", skEnter, 0, 0}, KeyCase{"key pagedown", skPageDown, 0, 0},
                                           KeyCase{"key # # the key is #, the rest a comment", 0, '#', 0},
                                           KeyCase{"key \xC4\x8D", 0, 0xE8, 0} /* c with caron in code page 1250 */),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return "line" + std::to_string(info.index); });

TEST(InputScript, TypePressesEachCharacterCapitalsWithShift) {
    RecordingTarget t;
    // Four characters give a down and an up each, eight events; the downs at even places carry the
    // text, and only the capital carries kShift.
    const std::vector<platform::Event> e = run("type Ab c\n", t);
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].text, "A");
    EXPECT_EQ(e[0].modifiers, platform::kShift);
    EXPECT_EQ(e[2].text, "b");
    EXPECT_EQ(e[4].text, " ");
    EXPECT_EQ(e[6].text, "c");
    EXPECT_EQ(e[6].modifiers, 0u);
}

TEST(InputScript, AnswersGoToTheDialogsInOrder) {
    // The queue is a single instance kept between tests, so it is emptied first.
    DialogAnswers::instance().clear();
    RecordingTarget t;
    // The first word is the button; the rest of the line, inner spacing kept, is the text.
    run("answer Yes\nanswer OK some text  here\n", t);
    std::optional<DialogAnswer> a = DialogAnswers::instance().take(), b = DialogAnswers::instance().take();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->button, "Yes");
    EXPECT_EQ(a->text, "");
    EXPECT_EQ(b->button, "OK");
    EXPECT_EQ(b->text, "some text  here");
    EXPECT_FALSE(DialogAnswers::instance().take());
}

TEST(InputScript, AnObjectThatIsNotThereIsReportedAndTheScriptGoesOn) {
    RecordingTarget t;
    std::vector<std::string> reports;
    // The comment line still counts in the numbering; the failed click delivers nothing, so the
    // two events are the key's down and up.
    const std::vector<platform::Event> e = run("click nobody\n# comment\nsnapshot a.png\nkey x\n", t, &reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "line 1: no visible object is named nobody");
    EXPECT_EQ(t.snapshots, std::vector<std::string>{"a.png"});
    EXPECT_EQ(e.size(), 2u);
}

TEST(InputScript, BadLinesNameTheirLine) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait 10\n\nfly 1 2\n", "line 3: unknown command fly"},
        {"click 1\n", "line 1: click needs a place: X Y in pixels of the page, or an object's name"},
        {"key nosuch\n", "line 1: no key is named nosuch"},
        {"drag a\n", "line 1: drag needs two places, each X Y or an object's name"},
        {"waitfor done\n", "line 1: waitfor needs a variable's name and a value"},
    };
    for (const auto& c : cases) {
        std::vector<InputCommand> commands;
        std::string error;
        EXPECT_FALSE(parseInputScript(c.script, commands, error)) << c.script;
        EXPECT_EQ(error, c.error);
    }
}

TEST(InputScript, StoppingEndsAWaitAtOnce) {
    for (const char* script : {"wait 100000\nkey a\n", "waitfor nosuch 1\nkey a\n"}) {
        SCOPED_TRACE(script);
        RecordingTarget t;
        std::vector<InputCommand> commands;
        std::string error;
        ASSERT_TRUE(parseInputScript(script, commands, error));
        // Stop before waitUntilDone ends a timed wait, or a wait for a variable that never
        // appears, at once, so the key after it is never delivered.
        InputScriptRun r(commands, t, {});
        r.stop();
        r.waitUntilDone(nullptr);
        EXPECT_TRUE(t.events.empty());
    }
}

} // namespace
} // namespace qm
