// The engine's dialog: which buttons Enter and Esc press, the wrapped text, what mouse and keys do
// to the drawn dialog, scripted answers on a thread that is no process, and bye.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/dialog.h"
#include "host/dialog_answers.h"
#include "host/dialog_view.h"
#include "interp/dictionary.h"
#include "host/engine.h"
#include "graphics/image/png.h"
#include "graphics/text/text.h"

namespace qm {
namespace {

using platform::Event;
using platform::EventType;
using platform::Key;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(setLanguage("english"));
        DialogAnswers::instance().clear();
    }
};

// Each case lists the buttons, then the button Enter presses and the one Esc presses, with -1
// where no button answers that key; with Abort and Ignore alone neither key answers, and Abort,
// Retry, Ignore has no Esc button.
TEST_F(DialogTest, DefaultAndEscapeButtons) {
    struct Case {
        std::vector<DialogButton> buttons;
        int32_t enter, esc;
    };
    const Case cases[] = {
        {{dbOK}, dbOK, dbOK},
        {{dbOK, dbCancel}, dbOK, dbCancel},
        {{dbAbort, dbRetry, dbIgnore}, dbRetry, -1},
        {{dbYes, dbNo, dbCancel}, dbYes, dbCancel},
        {{dbYes, dbNo}, dbYes, dbNo},
        {{dbRetry, dbCancel}, dbRetry, dbCancel},
        {{dbAbort, dbIgnore}, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultButtonOf(c.buttons), c.enter);
        EXPECT_EQ(escapeButtonOf(c.buttons), c.esc);
    }
}

// resultOfAnswer matches a scripted answer against the request's buttons only: "yes" and "7" pick
// Yes and No, while "OK" is absent from this dialog and "" names nothing, so both give no result.
TEST_F(DialogTest, ScriptedAnswersNameAButtonByNameCaptionOrNumber) {
    DialogRequest r;
    r.buttons = {dbYes, dbNo};
    r.field = "start";
    EXPECT_EQ(resultOfAnswer(r, {"yes", ""})->button, dbYes);
    EXPECT_EQ(resultOfAnswer(r, {"7", ""})->button, dbNo);
    EXPECT_FALSE(resultOfAnswer(r, {"OK", ""}));
    EXPECT_FALSE(resultOfAnswer(r, {"", ""}));
    // An empty answer field leaves the request's own field, "start", in the result.
    EXPECT_EQ(resultOfAnswer(r, {"No", ""})->field, "start");
    // The script's UTF-8 text reaches the engine in its own code page.
    EXPECT_EQ(resultOfAnswer(r, {"No", "\xC5\xBEluv"})->field, "\x9Eluv");
}

TEST_F(DialogTest, TextWrapsWithinTheWidth) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve\r\nnext\nlast";
    auto font = Font::open(FontRequest{"DejaVu Sans", -12});
    ASSERT_TRUE(font);
    // Lines are measured with the font opened just above; the text has both a CRLF and a lone LF
    // break, so "next" and "last" must come out as the final two lines.
    const std::vector<std::string> lines = wrapDialogText(text, 120);
    ASSERT_GE(lines.size(), 4u);
    for (const std::string& l : lines) EXPECT_LE(font->measure(l).width, 120) << l;
    EXPECT_EQ(lines[lines.size() - 2], "next");
    EXPECT_EQ(lines.back(), "last");
    // A word wider than a line is broken, never lost.
    const std::vector<std::string> broken = wrapDialogText(std::string(60, 'W'), 100);
    std::string joined;
    for (const std::string& l : broken) joined += l;
    EXPECT_EQ(joined, std::string(60, 'W'));
    EXPECT_GT(broken.size(), 1u);
}

// Builds a KeyDown event; text carries the typed characters only for Key::Character.
Event key(Key k, std::string text = {}) {
    Event e;
    e.type = EventType::KeyDown;
    e.key = k;
    e.text = std::move(text);
    return e;
}
// Builds a left-button event at the middle of r, found by integer halving: a rect from 10 to 21
// gives 15.
Event mouse(EventType type, const Rect& r) {
    Event e;
    e.type = type;
    e.button = platform::MouseButton::Left;
    e.x = static_cast<std::int32_t>((r.left + r.right) / 2);
    e.y = static_cast<std::int32_t>((r.top + r.bottom) / 2);
    return e;
}

// Trace of the field: "ab" plus "c" is "abc", two Backspaces leave "a", and the typed character is
// appended in the engine's code page, giving "a\xE9". Typing returns no result; only keys that
// press a button do.
TEST_F(DialogTest, KeysTypeIntoTheFieldAndPressButtons) {
    DialogRequest r;
    r.kind = DialogKind::Input;
    r.buttons = {dbOK, dbCancel};
    r.field = "ab";
    DialogView v(r, 300);
    EXPECT_FALSE(v.handle(key(Key::Character, "c")));
    EXPECT_FALSE(v.handle(key(Key::Backspace)));
    EXPECT_FALSE(v.handle(key(Key::Backspace)));
    EXPECT_FALSE(v.handle(key(Key::Character, "\xC3\xA9")));  // é, typed as UTF-8
    EXPECT_EQ(v.field(), "a\xE9");
    // Enter presses OK, the default, and returns the field as edited.
    const std::optional<DialogResult> ok = v.handle(key(Key::Enter));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->button, dbOK);
    EXPECT_EQ(ok->field, "a\xE9");
    // The same view still answers after returning a result, so Escape can be tried on it next.
    EXPECT_EQ(v.handle(key(Key::Escape))->button, dbCancel);
    // Tab moves the focus: Enter then presses Cancel.
    v.handle(key(Key::Tab));
    EXPECT_EQ(v.handle(key(Key::Enter))->button, dbCancel);
}

TEST_F(DialogTest, AButtonAnswersWhenPressedAndReleasedOnIt) {
    DialogRequest r;
    r.text = "Go on?";
    r.icon = DialogIcon::Question;
    r.buttons = {dbYes, dbNo};
    DialogView v(r, 300);
    ASSERT_EQ(v.buttonRects().size(), 2u);
    // The buttons lie in a row inside the dialog, the row centred.
    const Rect yes = v.buttonRects()[0], no = v.buttonRects()[1];
    EXPECT_LT(yes.right, no.left);
    // The left margin of Yes equals the right margin of No, which is what centring the row means
    // here.
    EXPECT_EQ(yes.left, v.picture().width() - no.right);
    // Pressing alone answers nothing but redraws the button pressed, which changed() reports.
    EXPECT_FALSE(v.handle(mouse(EventType::MouseDown, no)));
    EXPECT_TRUE(v.changed());  // shown pressed
    EXPECT_EQ(v.handle(mouse(EventType::MouseUp, no))->button, dbNo);
    // Pressed on one and let go on the other: nothing.
    v.handle(mouse(EventType::MouseDown, yes));
    EXPECT_FALSE(v.handle(mouse(EventType::MouseUp, no)));
}

TEST_F(DialogTest, AChoosersSampleWritesItsValueIntoTheField) {
    struct Case {
        DialogKind kind;
        size_t samples;
        int index;
        std::string value;
    };
    // Each case gives a chooser's number of samples, the sample clicked and the text it writes;
    // for colours the text is only checked to be non-empty.
    const Case cases[] = {
        {DialogKind::LineWidths, 10, 4, "5"},
        {DialogKind::FillPatterns, 7, 6, "6"},
        {DialogKind::LinePatterns, 5, 2, "2"},
        {DialogKind::Colours, 192, 0, ""},
    };
    for (const Case& c : cases) {
        DialogRequest r;
        r.kind = c.kind;
        r.buttons = {dbOK, dbCancel};
        DialogView v(r, 300);
        ASSERT_EQ(v.sampleRects().size(), c.samples);
        v.handle(mouse(EventType::MouseDown, v.sampleRects()[c.index]));
        if (!c.value.empty()) EXPECT_EQ(v.field(), c.value);
        else EXPECT_FALSE(v.field().empty());
        // Enter hands back whatever the sample wrote into the field.
        EXPECT_EQ(v.handle(key(Key::Enter))->field, v.field());
    }
}

// The dialog as drawn, against pictures looked at: a question with its icon and a chooser's samples.
TEST_F(DialogTest, PicturesAsLookedAt) {
    DialogRequest warning;
    warning.caption = "Stop";
    warning.text = "Something went wrong.\nSecond line here.";
    warning.icon = DialogIcon::Exclamation;
    warning.buttons = {dbAbort, dbRetry, dbIgnore};
    DialogRequest patterns;
    patterns.kind = DialogKind::FillPatterns;
    patterns.caption = "Caption";
    patterns.text = "Choose something here, please.";
    patterns.buttons = {dbOK, dbCancel};
    patterns.field = "12";
    // A width of 512 is given to both views; the references were drawn at that width, so changing
    // it changes every pixel compared.
    const DialogView question(warning, 512);
    DialogView chooser(patterns, 512);
    // Clicking sample 3 replaces the preset field "12" before the picture is compared.
    chooser.handle(mouse(EventType::MouseDown, chooser.sampleRects()[3]));
    const std::pair<const char*, const Bitmap*> cases[] = {
        {"dialog_abort_retry_ignore.png", &question.picture()},
        {"dialog_fill_patterns.png", &chooser.picture()},
    };
    for (const auto& [name, picture] : cases) {
        std::string error;
        const auto reference = readPng(std::string(QM_DIALOG_REFERENCES) + "/" + name, error);
        ASSERT_TRUE(reference) << error;
        // On a mismatch the drawn picture is written to the temporary directory under the
        // reference's name, for comparing by eye.
        if (!(*reference == *picture)) {
            writePng(*picture, testing::TempDir() + name, error);
            ADD_FAILURE() << name << " differs; the picture drawn is in " << testing::TempDir();
        }
    }
}

// A thread that is no process waits too, and an answer given after the dialog came answers it.
TEST_F(DialogTest, AnAnswerGivenLaterAnswersTheDialogWaiting) {
    std::vector<std::string> notices;
    // Notices are collected locally; the sink is cleared at the end because notices dies with this
    // test.
    DialogBoard::instance().setNoticeSink([&](const std::string& s) { notices.push_back(s); });
    ProcessContext cx;
    // The answer arrives 50 ms after ask starts blocking, so it must be taken from the queue while
    // the dialog waits rather than found there beforehand.
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        DialogAnswers::instance().push({"Retry", ""});
    });
    DialogRequest r;
    r.caption = "Disk";
    r.text = "Not ready";
    r.buttons = {dbRetry, dbCancel};
    const DialogResult answer = DialogBoard::instance().ask(cx, r);
    later.join();
    EXPECT_EQ(answer.button, dbRetry);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "dialog \"Disk\": Not ready [Cancel Retry]");
    DialogBoard::instance().setNoticeSink(nullptr);
}

// bye: standalone it ends the run (every process and the instructions that called it); embedded
// it does nothing.
TEST(Bye, StandaloneEndsTheRunEmbeddedDoesNothing) {
    for (const bool embedded : {false, true}) {
        Engine engine;
        // A non-zero windowParent makes the engine embedded.
        engine.windowParent = embedded ? 77 : 0;
        std::string error;
        ASSERT_TRUE(engine.start("english", error)) << error;
        // after is set to 0, a process loops forever, bye runs, then after would become 1;
        // standalone, bye must end the looping process and skip the last make.
        engine.runInstructions("make \"after 0 launch [forever [wait 10]] bye make \"after 1");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        if (!embedded) {
            // waitForProcesses returns true only if every process ended before the 5-second
            // deadline, which shows bye stopped the forever loop.
            EXPECT_TRUE(engine.waitForProcesses(&deadline));
            EXPECT_EQ(engine.errorCount.load(), 0);
        }
        // Standalone, the instructions after bye did not run.
        EXPECT_TRUE(engine.runInstructions(embedded ? "if not :after = 1 [throw \"wrong]"
                                                    : "if not :after = 0 [throw \"wrong]"))
            << (embedded ? "embedded" : "standalone");
    }
}

} // namespace
} // namespace qm
