// The router of a layer of controls and the window's keyboard focus: capture, hover, focus by a
// press, Tab and Shift+Tab, Esc, keys taken or passed on, and a control that goes away.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/native_controls.h"
#include "objects/global_lock.h"

namespace qm {
namespace {

using Kind = ControlMouse::Kind;

// A control that writes down what reaches it: "A press 5 5", "A hover 1", "A focus 0", "A key 120".
class Probe final : public NativeControl {
public:
    Probe(std::string name, std::vector<std::string>& log, Rect r, bool focusable, bool captures = true)
        : m_name(std::move(name)), m_log(log), m_focusable(focusable), m_captures(captures) {
        rect = r;
        visible = true;
    }
    void draw(Bitmap&, Point, const Rect&) override {}
    bool mousePress(const ControlMouse& m) override {
        note("press " + std::to_string(m.at.x) + " " + std::to_string(m.at.y));
        return m_captures;
    }
    void mouseMove(const ControlMouse& m) override { note("move " + std::to_string(m.at.x) + " " + std::to_string(m.at.y)); }
    void mouseRelease(const ControlMouse& m) override { note("release"); }
    void hoverChanged(bool in) override { note(std::string("hover ") + (in ? "1" : "0")); }
    bool acceptsFocus() const override { return m_focusable; }
    void focusChanged(bool f) override { note(std::string("focus ") + (f ? "1" : "0")); }
    // It takes the letter x and nothing else.
    bool key(const KeyRecord& k) override {
        if (k.release) return false;
        note("key " + std::to_string(k.ch));
        return k.ch == 'x';
    }

private:
    void note(const std::string& what) { m_log.push_back(m_name + " " + what); }
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_focusable, m_captures;
};

class ControlRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard guard(controlsLock());
        for (Probe* p : {&a, &b, &c}) layer->add(p);
    }
    void TearDown() override {
        setFocusedControl(nullptr);
        std::lock_guard guard(controlsLock());
        for (Probe* p : {&a, &b, &c}) layer->remove(p);
    }
    bool mouse(Kind k, std::int64_t x, std::int64_t y, int button = 0) { return layer->mouse(k, {x, y}, button, 0); }
    std::vector<std::string> take() {
        std::vector<std::string> t;
        t.swap(log);
        return t;
    }
    static KeyRecord key(std::uint8_t ch, std::uint16_t special = skNone, std::uint8_t shifts = 0) {
        KeyRecord k;
        k.ch = ch;
        k.special = special;
        k.shifts = shifts;
        return k;
    }

    LockedScope locked;  // the router works with the global lock held
    std::vector<std::string> log;
    std::shared_ptr<ControlLayer> layer = std::make_shared<ControlLayer>(nullptr);
    Probe a{"A", log, Rect::fromSize(0, 0, 10, 10), true};
    Probe b{"B", log, Rect::fromSize(20, 0, 10, 10), true};
    Probe c{"C", log, Rect::fromSize(40, 0, 10, 10), false, false};
};

TEST_F(ControlRouterTest, APressCapturesTheMouseUntilItsRelease) {
    EXPECT_TRUE(mouse(Kind::Press, 5, 5));
    // Moves anywhere, over another control too, go to the one pressed; nothing else becomes hot.
    EXPECT_TRUE(mouse(Kind::Move, 25, 5));
    EXPECT_TRUE(mouse(Kind::Move, 100, 100));
    EXPECT_TRUE(mouse(Kind::Release, 100, 100));
    EXPECT_EQ(layer->captured(), nullptr);
    // Free again: the pointer over nothing is the page's.
    EXPECT_FALSE(mouse(Kind::Move, 100, 100));
    EXPECT_EQ(take(), (std::vector<std::string>{"A focus 1", "A press 5 5", "A move 25 5", "A move 100 100",
                                                "A release"}));
}

TEST_F(ControlRouterTest, ThePointerMakesOneControlHotAtATime) {
    mouse(Kind::Move, 5, 5);
    mouse(Kind::Move, 25, 5);
    layer->pointerLeft();
    EXPECT_EQ(take(), (std::vector<std::string>{"A hover 1", "A move 5 5", "A hover 0", "B hover 1", "B move 5 5",
                                                "B hover 0"}));
    // While the mouse is captured the hot control loses its state once the pointer is off it, and
    // none gains it.
    mouse(Kind::Move, 5, 5);
    mouse(Kind::Press, 5, 5);
    mouse(Kind::Move, 25, 5);
    EXPECT_EQ(layer->hovered(), nullptr);
    mouse(Kind::Release, 25, 5);
    EXPECT_EQ(layer->hovered(), nullptr);
}

TEST_F(ControlRouterTest, APressGivesTheFocusAndTabMovesItAlong) {
    mouse(Kind::Press, 5, 5);
    mouse(Kind::Release, 5, 5);
    EXPECT_EQ(focusedControl(), &a);
    // Tab goes to the next control that takes keys (C does not), Shift+Tab back.
    EXPECT_TRUE(focusKey(key(0, skTab)));
    EXPECT_EQ(focusedControl(), &b);
    EXPECT_TRUE(focusKey(key(0, skTab)));
    EXPECT_EQ(focusedControl(), &a);
    EXPECT_TRUE(focusKey(key(0, skTab, ksShift)));
    EXPECT_EQ(focusedControl(), &b);
    // A hidden or disabled control is passed over.
    {
        std::lock_guard guard(controlsLock());
        a.visible = false;
    }
    EXPECT_TRUE(focusKey(key(0, skTab)));
    EXPECT_EQ(focusedControl(), &b);
    // A press on a control that takes no keys, or on nothing, takes the focus away.
    {
        std::lock_guard guard(controlsLock());
        a.visible = true;
    }
    mouse(Kind::Press, 45, 5);
    EXPECT_EQ(focusedControl(), nullptr);
    mouse(Kind::Press, 5, 5);
    mouse(Kind::Release, 5, 5);
    EXPECT_FALSE(mouse(Kind::Press, 200, 200));
    EXPECT_EQ(focusedControl(), nullptr);
}

TEST_F(ControlRouterTest, TheFocusedControlHasTheKeysFirst) {
    // Without a focused control every key goes on to the keyboard.
    EXPECT_FALSE(focusKey(key('x')));
    mouse(Kind::Press, 25, 5);
    mouse(Kind::Release, 25, 5);
    take();
    EXPECT_TRUE(focusKey(key('x')));   // taken: it goes no further
    EXPECT_FALSE(focusKey(key('y')));  // not taken: the keyboard has it
    EXPECT_EQ(focusedControl(), &b);
    // Esc that the control does not take ends the focus and goes on (to release a tool, say).
    EXPECT_FALSE(focusKey(key(27, skEsc)));
    EXPECT_EQ(focusedControl(), nullptr);
    EXPECT_EQ(take(), (std::vector<std::string>{"B key 120", "B key 121", "B key 27", "B focus 0"}));
}

TEST_F(ControlRouterTest, AControlThatGoesAwayLosesCaptureHoverAndFocus) {
    mouse(Kind::Move, 5, 5);
    mouse(Kind::Press, 5, 5);
    ASSERT_EQ(layer->captured(), &a);
    ASSERT_EQ(layer->hovered(), &a);
    ASSERT_EQ(focusedControl(), &a);
    layer->forget(&a);
    EXPECT_EQ(layer->captured(), nullptr);
    EXPECT_EQ(layer->hovered(), nullptr);
    EXPECT_EQ(focusedControl(), nullptr);
    // The release that follows is no control's.
    EXPECT_FALSE(mouse(Kind::Release, 100, 100));
}

} // namespace
} // namespace qm
