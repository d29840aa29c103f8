// The text box's editor on a page: the keys it takes and those it passes on, what it asks of its
// owner, the clipboard in both formats, the mouse on its text and on its frame, and its picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/rich_text/rich_render.h"
#include "controls/rich_text/rtf.h"
#include "controls/text_box_control.h"
#include "objects/global_lock.h"
#include "primitives/clipboard.h"

namespace qm {
namespace {

using Kind = ControlMouse::Kind;

// An owner that writes down what the box asks of it.
class Owner final : public TextBoxOwner {
public:
    void keyPressed() override { ++presses; }
    void userChanged() override { ++changes; }
    bool leaveAsked() override {
        ++leaves;
        return leaving;
    }
    bool toolbarKey() override {
        ++toolbarKeys;
        return true;
    }
    bool resizable() override { return canResize; }
    void resizedByUser(const Rect& outer) override { resized.push_back(outer); }

    int presses = 0, changes = 0, leaves = 0, toolbarKeys = 0;
    bool leaving = true, canResize = true;
    std::vector<Rect> resized;
};

class TextBoxControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.owner = &owner;
        box.rect = Rect::fromSize(10, 10, 200, 100);
        box.visible = true;
        std::lock_guard guard(controlsLock());
        layer->add(&box);
        box.relayout();
    }
    void TearDown() override {
        setFocusedControl(nullptr);
        std::lock_guard guard(controlsLock());
        layer->remove(&box);
    }
    static KeyRecord ch(char c, std::uint8_t shifts = 0) {
        KeyRecord k;
        k.ch = static_cast<std::uint8_t>(c);
        k.shifts = shifts;
        return k;
    }
    static KeyRecord special(std::uint16_t s, std::uint8_t shifts = 0) {
        KeyRecord k;
        k.special = s;
        k.shifts = shifts;
        return k;
    }
    static KeyRecord released(KeyRecord k) {
        k.release = true;
        return k;
    }
    void type(const std::string& text) {
        for (char c : text) ASSERT_TRUE(box.key(ch(c)));
    }
    std::string text() {
        std::lock_guard guard(controlsLock());
        return box.editor.document().text();
    }
    bool mouse(Kind k, std::int64_t x, std::int64_t y, std::uint32_t modifiers = 0) {
        return layer->mouse(k, {x, y}, 0, modifiers);
    }
    std::int64_t xOf(std::size_t pos) {
        std::lock_guard guard(controlsLock());
        return box.rect.left + TextBoxControl::kBorder + rich::kMarginX + box.layout.xOf(pos);
    }

    LockedScope locked;  // keys and the mouse come with the global lock held
    std::shared_ptr<ControlLayer> layer = std::make_shared<ControlLayer>(nullptr);
    Owner owner;
    TextBoxControl box;
};

TEST_F(TextBoxControlTest, TypingTellsTheOwnerOfEveryPressAndChange) {
    type("ab");
    EXPECT_TRUE(box.key(special(skEnter)));
    type("c");
    EXPECT_EQ(text(), "ab\rc");
    EXPECT_EQ(owner.presses, 4);
    EXPECT_EQ(owner.changes, 4);
    // A move changes nothing.
    EXPECT_TRUE(box.key(special(skLeft, ksShift)));
    EXPECT_EQ(owner.changes, 4);
    // Releases of the keys it used are taken, so that no key menu sees them.
    EXPECT_TRUE(box.key(released(ch('a'))));
}

struct CommandCase {
    const char* name;
    KeyRecord key;
};
class CtrlLetters : public TextBoxControlTest, public ::testing::WithParamInterface<CommandCase> {};
TEST_P(CtrlLetters, ComeAsControlCharactersOrAsLettersWithCtrl) {
    type("word");
    ASSERT_TRUE(box.key(special(skHome, ksShift)));
    ASSERT_TRUE(box.key(GetParam().key));
    std::lock_guard guard(controlsLock());
    EXPECT_TRUE(box.editor.document().formatAt(0, {}).bold) << GetParam().name;
    EXPECT_EQ(box.editor.document().text(), "word") << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(Bold, CtrlLetters,
                         ::testing::Values(CommandCase{"control character", KeyRecord{false, skNone, ksCtrl, 2}},
                                           CommandCase{"control character alone", KeyRecord{false, skNone, 0, 2}},
                                           CommandCase{"letter with Ctrl", KeyRecord{false, skNone, ksCtrl, 'b'}},
                                           CommandCase{"capital with Ctrl", KeyRecord{false, skNone, ksCtrl | ksShift, 'B'}}));

TEST_F(TextBoxControlTest, KeysItLeavesToTheWindow) {
    // Alt with a letter is a menu's; the other function keys are the project's.
    EXPECT_FALSE(box.key(ch('f', ksAlt)));
    EXPECT_FALSE(box.key(special(skF1 + 4)));
    EXPECT_FALSE(box.key(released(special(skF1 + 4))));
    EXPECT_EQ(text(), "");
    // Ctrl with Alt types the third level of a key, as AltGr does.
    EXPECT_TRUE(box.key(ch('@', ksCtrl | ksAlt)));
    EXPECT_EQ(text(), "@");
}

TEST_F(TextBoxControlTest, EscF12AndF9AskTheOwner) {
    EXPECT_TRUE(box.key(special(skEsc)));
    EXPECT_TRUE(box.key(special(skF1 + 11)));
    EXPECT_EQ(owner.leaves, 2);
    // A box that stays editing lets Esc go on (the window's focus then ends).
    owner.leaving = false;
    EXPECT_FALSE(box.key(special(skEsc)));
    EXPECT_FALSE(box.key(released(special(skEsc))));
    EXPECT_TRUE(box.key(special(skF1 + 8)));
    EXPECT_EQ(owner.toolbarKeys, 1);
}

TEST_F(TextBoxControlTest, OneLineBoxesSwallowEnterAndPassTab) {
    {
        std::lock_guard guard(controlsLock());
        box.oneLine = true;
    }
    type("a");
    EXPECT_TRUE(box.key(special(skEnter)));
    EXPECT_FALSE(box.key(special(skTab)));
    EXPECT_EQ(text(), "a");
    {
        std::lock_guard guard(controlsLock());
        box.oneLine = false;
    }
    EXPECT_TRUE(box.key(special(skTab)));
    EXPECT_EQ(text(), "a\t");
}

TEST_F(TextBoxControlTest, CopyCutAndPasteGoThroughTheClipboardInTextAndRtf) {
    type("one");
    box.key(special(skEnter));
    type("two");
    box.key(ch(1, ksCtrl));             // Ctrl+A
    box.key(ch(2, ksCtrl));             // bold
    box.key(special(skInsert, ksCtrl));  // copy
    {
        ClipboardOpen open;
        EXPECT_EQ(clipboard().getText(), "one\r\ntwo");
        const auto rtf = clipboard().getBuffer(TextBoxControl::kClipRtf);
        ASSERT_TRUE(rtf);
        EXPECT_TRUE(rich::isRtf(std::string(rtf->begin(), rtf->end())));
    }
    box.key(ch(24, ksCtrl));  // cut
    EXPECT_EQ(text(), "");
    box.key(special(skInsert, ksShift));  // paste: the RTF, bold and all
    EXPECT_EQ(text(), "one\rtwo");
    {
        std::lock_guard guard(controlsLock());
        EXPECT_TRUE(box.editor.document().formatAt(5, {}).bold);
    }
    // Plain text from another program, into a one-line box: its first line.
    clipboard().open();
    clipboard().clear();
    clipboard().putText("first\r\nsecond");
    clipboard().close();
    {
        std::lock_guard guard(controlsLock());
        box.oneLine = true;
        box.editor.setDocument({});
    }
    box.key(ch(22, ksCtrl));
    EXPECT_EQ(text(), "first");
}

TEST_F(TextBoxControlTest, ClicksPlaceTheCaretAndDoubleClicksSelectAWord) {
    type("hello world");
    const std::int64_t y = 20;
    mouse(Kind::Press, xOf(3), y);
    mouse(Kind::Release, xOf(3), y);
    {
        std::lock_guard guard(controlsLock());
        EXPECT_EQ(box.editor.caret(), 3u);
        EXPECT_FALSE(box.editor.hasSelection());
    }
    // A press and a move select; Shift with a press extends from the caret.
    mouse(Kind::Press, xOf(0), y);
    mouse(Kind::Move, xOf(5), y);
    mouse(Kind::Release, xOf(5), y);
    {
        std::lock_guard guard(controlsLock());
        EXPECT_EQ(box.editor.selectedText(), "hello");
    }
    mouse(Kind::Press, xOf(8), y, platform::kShift);
    mouse(Kind::Release, xOf(8), y, platform::kShift);
    {
        std::lock_guard guard(controlsLock());
        EXPECT_EQ(box.editor.selectedText(), "hello wo");
    }
    mouse(Kind::DoubleClick, xOf(8), y);
    mouse(Kind::Release, xOf(8), y);
    std::lock_guard guard(controlsLock());
    EXPECT_EQ(box.editor.selectedText(), "world");
}

TEST_F(TextBoxControlTest, TheWheelScrollsWithinTheText) {
    for (int i = 0; i < 20; ++i) box.key(special(skEnter));
    std::int64_t bottom;
    {
        std::lock_guard guard(controlsLock());
        bottom = box.scrollY;  // the caret's line is in sight: the text is scrolled to its end
    }
    EXPECT_GT(bottom, 0);
    layer->mouse(Kind::Wheel, {50, 50}, 0, 0, 1);  // away from the user: up
    std::lock_guard guard(controlsLock());
    EXPECT_EQ(box.scrollY, std::max<std::int64_t>(bottom - 3 * box.layout.lines.front().height, 0));
}

TEST_F(TextBoxControlTest, TheFrameResizesFromItsSidesAndCorners) {
    // The bottom-right corner (15 x 15) drags both sides; the right side alone its edge.
    mouse(Kind::Press, 208, 108);
    mouse(Kind::Move, 228, 118);
    mouse(Kind::Release, 228, 118);
    ASSERT_FALSE(owner.resized.empty());
    EXPECT_EQ(owner.resized.back(), Rect::fromSize(10, 10, 220, 110));
    owner.resized.clear();
    mouse(Kind::Press, 209, 50);
    mouse(Kind::Move, 199, 70);
    mouse(Kind::Release, 199, 70);
    ASSERT_FALSE(owner.resized.empty());
    EXPECT_EQ(owner.resized.back(), Rect::fromSize(10, 10, 190, 100));
    // Never smaller than the frame and a little room.
    owner.resized.clear();
    mouse(Kind::Press, 10, 10);
    mouse(Kind::Move, 500, 500);
    mouse(Kind::Release, 500, 500);
    ASSERT_FALSE(owner.resized.empty());
    EXPECT_EQ(owner.resized.back().width(), 2 * TextBoxControl::kBorder + 4);
    // A box that may not be resized takes a press on its frame as a press on its text.
    owner.resized.clear();
    owner.canResize = false;
    type("abc");
    mouse(Kind::Press, 10, 20);
    mouse(Kind::Move, 60, 20);
    mouse(Kind::Release, 60, 20);
    EXPECT_TRUE(owner.resized.empty());
    std::lock_guard guard(controlsLock());
    EXPECT_EQ(box.editor.anchor(), 0u);
    EXPECT_EQ(box.editor.caret(), 3u);
}

TEST_F(TextBoxControlTest, APictureWithAMaskLetsOnlyTheInkThrough) {
    type("W");
    tLogoPicture opaque, seeThrough;
    {
        std::lock_guard guard(controlsLock());
        box.background = rgb(255, 255, 0);
        opaque = box.renderPicture(false);
        seeThrough = box.renderPicture(true);
    }
    const Rect client = box.clientRect();
    EXPECT_EQ(opaque.width(), client.width());
    EXPECT_EQ(opaque.height(), client.height());
    EXPECT_FALSE(opaque.mask);
    EXPECT_EQ(opaque.colour->pixel(client.width() - 1, client.height() - 1), rgb(255, 255, 0));
    ASSERT_TRUE(seeThrough.mask);
    int ink = 0;
    for (std::int64_t y = 0; y < seeThrough.height(); ++y)
        for (std::int64_t x = 0; x < seeThrough.width(); ++x)
            if (!seeThrough.transparentAt(x, y)) {
                ++ink;
                EXPECT_EQ(seeThrough.colour->pixel(x, y), kBlack);  // the text's own colour
            }
    EXPECT_GT(ink, 10);
    EXPECT_TRUE(seeThrough.transparentAt(client.width() - 1, client.height() - 1));
}

} // namespace
} // namespace qm
