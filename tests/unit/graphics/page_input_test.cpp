// The page's mouse state machine, row by row where the golden tests do not go: what each event
// raises, on which object, and which state follows (the table in page_input.h).
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <future>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "objects/global_lock.h"
#include "objects/input_queue.h"
#include "graphics/page_input.h"
#include "graphics/graphic_objects.h"
#include "host/script.h"
#include "test_engine.h"

namespace qm {
namespace {

class Recorder : public TextOutput {
public:
    void write(const std::string& text) override { m_text += text; }
    std::string take() {
        std::string t;
        t.swap(m_text);
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }

private:
    std::string m_text;
};

// A new project's page (796x499, turtle1 at its centre, 398 249) with a pane p (200x100 at 100 100)
// holding a turtle t at its centre (200 150). The mouse events of turtle1, p, t and the page are
// recorded as event.object in :said; the button-up events only when a test asks for them, as a click
// that comes while the up's handler runs is dropped.
class PageInputTest : public testing::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine.context().output = &m_out;
        engine.startEmptyProject();
        ASSERT_EQ(runScript(engine, "make \"said []\r"
                                    "to heard :w\rmake \"said lput :w :said\rend\r"
                                    "new \"pane [name p aPos [100 100] size [200 100]]\r"
                                    "new \"turtle [name t myPlace p]\r"),
                  0);
        record({"onMouseEnter", "onMouseLeave", "onLeftDown", "onRightDown", "onClick", "onDoubleClick", "onDrag"});
        m_page = currentPage();
        ASSERT_NE(m_page, nullptr);
    }
    void record(std::initializer_list<const char*> eventNames) {
        for (const char* o : {"turtle1", "p", "t", "page1"}) {
            std::string events;
            for (const char* e : eventNames) events += std::string("setevent \"") + e + " [heard \"" + e + "." + o + "]\r";
            ASSERT_EQ(runScript(engine, std::string("ask \"") + o + " [\r" + events + "]"), 0);
        }
    }
    void TearDown() override { engine.stopProcesses(); }

    // One event of the window, then every process it started runs to its end, as a person's next
    // event would usually find them.
    void event(PageMouse what, std::int64_t x, std::int64_t y, int32_t button = 0, std::uint32_t keys = 0) {
        pageMouse(m_page, what, {x, y}, button, keys);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ASSERT_TRUE(engine.waitForProcesses(&deadline));
    }
    // What was raised since the last call, in order.
    std::string said() {
        EXPECT_EQ(runScript(engine, "print :said\rmake \"said []"), 0);
        return m_out.take();
    }
    std::string run(const std::string& text) {
        EXPECT_EQ(runScript(engine, text), 0);
        return m_out.take();
    }

    Recorder m_out;
    tlogopage* m_page = nullptr;
};

using S = PageInputState;
constexpr auto Move = PageMouse::Move, Press = PageMouse::Press, Release = PageMouse::Release,
               Double = PageMouse::DoubleClick, Leave = PageMouse::Leave;

struct Step {
    PageMouse what;
    std::int64_t x, y;
    int32_t button;
    std::uint32_t keys;
    const char* raised;  // :said afterwards
    PageInputState next;
};

// The words of a text in alphabetical order: one event may raise handlers of several objects, each
// in a process of its own, so the order they record in is not the order they were raised in.
std::string sorted(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    std::sort(words.begin(), words.end());
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Runs the steps in order from the outside state.
void runSteps(tlogopage* page, const std::vector<Step>& steps,
              const std::function<void(const Step&)>& event, const std::function<std::string()>& said) {
    ASSERT_EQ(pageInputState(page), S::Outside);
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(++i) + " at " + std::to_string(s.x) + " " + std::to_string(s.y));
        event(s);
        EXPECT_EQ(sorted(said()), sorted(s.raised));
        EXPECT_EQ(pageInputState(page), s.next);
    }
}

#define QM_STEPS(...)                                                                                    \
    runSteps(m_page, __VA_ARGS__, [this](const Step& s) { event(s.what, s.x, s.y, s.button, s.keys); }, \
             [this] { return said(); })

TEST_F(PageInputTest, LeaveWhileAButtonIsHeld) {
    record({"onLeftUp"});
    QM_STEPS({
        {Move, 398, 250, 0, 0, "onMouseEnter.turtle1", S::Hovering},
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        // Leaving tells the object entered and the page, but the button stays held on turtle1 ...
        {Leave, 0, 0, 0, 0, "onMouseLeave.turtle1 onMouseLeave.page1", S::Held},
        // ... so moves go on going to it, with no enter anywhere ...
        {Move, 500, 400, 0, 0, "onDrag.turtle1", S::Held},
        // ... until the button goes up, away from it: no click.
        {Release, 500, 400, 0, 0, "onLeftUp.turtle1", S::Outside},
        {Move, 500, 400, 0, 0, "onMouseEnter.page1", S::Hovering},
    });
}

TEST_F(PageInputTest, ClickOnlyWhenTheButtonGoesUpOverThePressedObject) {
    QM_STEPS({
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        {Release, 398, 250, 0, 0, "onClick.turtle1", S::Outside},
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        {Release, 600, 50, 0, 0, "", S::Outside},
        {Press, 600, 50, 0, 0, "onLeftDown.page1", S::Held},
        {Release, 398, 250, 0, 0, "", S::Outside},
        // The right button never clicks; a release with nothing pressed is no click either.
        {Press, 398, 250, 1, 0, "onRightDown.turtle1", S::Held},
        {Release, 398, 250, 1, 0, "", S::Outside},
        {Release, 398, 250, 0, 0, "", S::Outside},
    });
}

TEST_F(PageInputTest, TheButtonGoesUpOnThePressedObject) {
    record({"onLeftUp", "onRightUp"});
    QM_STEPS({
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        {Release, 600, 50, 0, 0, "onLeftUp.turtle1", S::Outside},
        // Pressed on the page, released over a turtle: the page has it.
        {Press, 600, 50, 0, 0, "onLeftDown.page1", S::Held},
        {Release, 398, 250, 0, 0, "onLeftUp.page1", S::Outside},
        {Press, 600, 50, 1, 0, "onRightDown.page1", S::Held},
        {Release, 398, 250, 1, 0, "onRightUp.page1", S::Outside},
        // With nothing pressed, what is under the pointer has it.
        {Release, 398, 250, 0, 0, "onLeftUp.turtle1", S::Outside},
        // A click that comes while the up's handler runs is dropped.
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        {Release, 398, 250, 0, 0, "onLeftUp.turtle1", S::Outside},
    });
}

TEST_F(PageInputTest, APaneAndTheTurtlesOnIt) {
    QM_STEPS({
        // The turtle on the pane comes before the pane, the pane before the page.
        {Move, 200, 151, 0, 0, "onMouseEnter.t", S::Hovering},
        {Move, 110, 110, 0, 0, "onMouseLeave.t onMouseEnter.p", S::Hovering},
        {Move, 50, 50, 0, 0, "onMouseLeave.p onMouseEnter.page1", S::Hovering},
        {Press, 200, 151, 0, 0, "onLeftDown.t", S::Held},
        {Release, 200, 151, 0, 0, "onClick.t", S::Hovering},
        {Press, 110, 110, 0, 0, "onLeftDown.p", S::Held},
        {Release, 110, 110, 0, 0, "onClick.p", S::Hovering},
        // A pane's own turtle is another object than the pane: no click either way.
        {Press, 110, 110, 0, 0, "onLeftDown.p", S::Held},
        {Release, 200, 151, 0, 0, "", S::Hovering},
        {Press, 200, 151, 0, 0, "onLeftDown.t", S::Held},
        {Release, 110, 110, 0, 0, "", S::Hovering},
        // The last pixel of the pane is the pane's; the next is the page's.
        {Move, 299, 199, 0, 0, "onMouseLeave.page1 onMouseEnter.p", S::Hovering},
        {Move, 300, 199, 0, 0, "onMouseLeave.p onMouseEnter.page1", S::Hovering},
        {Leave, 0, 0, 0, 0, "onMouseLeave.page1", S::Outside},
    });
    // The point the pane was pressed at is its own (from its top-left corner, y up), not the page's.
    event(Press, 110, 110);
    event(Release, 110, 110);
    EXPECT_EQ(run("print ask \"p [clickedpos]"), "10 -10");
}

TEST_F(PageInputTest, WherePanesOverlapTheOnePlacedLastTakesTheMouse) {
    run("new \"pane [name q aPos [250 150] size [100 100]]\rask \"q [setevent \"onLeftDown [heard \"onLeftDown.q]]");
    QM_STEPS({
        {Press, 260, 160, 0, 0, "onLeftDown.q", S::Held},
        {Release, 260, 160, 0, 0, "", S::Outside},
        {Press, 240, 160, 0, 0, "onLeftDown.p", S::Held},
        {Release, 240, 160, 0, 0, "onClick.p", S::Outside},
    });
}

TEST_F(PageInputTest, MovingWithTheMouseHasItUntilAButtonGoesUp) {
    const std::uint32_t shift = 2;  // kPointerShift
    QM_STEPS({
        {Move, 398, 250, 0, 0, "onMouseEnter.turtle1", S::Hovering},
        {Press, 398, 250, 1, shift, "", S::Moving},
        // Whatever is under the pointer, and even when it has left, the turtle has the mouse.
        {Move, 200, 151, 1, shift, "", S::Moving},
        {Leave, 0, 0, 0, 0, "onMouseLeave.turtle1 onMouseLeave.page1", S::Moving},
        {Press, 600, 50, 0, 0, "", S::Moving},
        {Double, 600, 50, 0, 0, "", S::Moving},
        {Move, 428, 230, 1, shift, "", S::Moving},
        {Release, 428, 230, 1, shift, "", S::Outside},
        {Move, 428, 230, 0, 0, "onMouseEnter.turtle1", S::Hovering},
    });
    EXPECT_EQ(run("print ask \"turtle1 [pos]"), "30 20");
}

TEST_F(PageInputTest, APressWhileAButtonIsHeldTakesOver) {
    QM_STEPS({
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        {Press, 110, 110, 1, 0, "onRightDown.p", S::Held},
        // The earlier object hears nothing more: the release goes to the pane.
        {Release, 398, 250, 0, 0, "", S::Outside},
    });
    record({"onLeftUp", "onRightUp"});
    QM_STEPS({
        {Press, 398, 250, 0, 0, "onLeftDown.turtle1", S::Held},
        {Press, 110, 110, 1, 0, "onRightDown.p", S::Held},
        {Release, 398, 250, 0, 0, "onLeftUp.p", S::Outside},
    });
}

TEST_F(PageInputTest, AnErasedPageForgetsItsState) {
    event(Move, 398, 250);
    event(Press, 398, 250);
    EXPECT_EQ(pageInputState(m_page), S::Held);
    run("new \"page [name other]\rask \"main [eraseobject \"page1]");
    EXPECT_EQ(pageInputState(m_page), S::Outside);
}

// The input queue's reason to be: a window's thread hands it events while a process holds the global
// lock and goes on at once; the events reach the page in order once the lock is free.
TEST_F(PageInputTest, TheInputQueueNeverWaitsForTheGlobalLock) {
    // Only the press is recorded on the turtle: an entering's handler would keep it busy and the
    // press would be dropped, depending on when it comes.
    run("ask \"turtle1 [setevent \"onMouseEnter [] setevent \"onClick []]");
    InputQueue queue;
    tlogopage* page = m_page;
    auto post = [&queue, page](PageMouse what, Point at) {
        queue.post([page, what, at] { pageMouse(page, what, at); }, what == Move ? 1 : 0);
    };
    std::future<void> pushed;
    {
        LockedScope locked;  // as a busy process holds it
        pushed = std::async(std::launch::async, [&post] {
            for (int i = 0; i < 50; ++i) post(Move, {600 - i, 50});
            post(Move, {398, 250});
            post(Press, {398, 250});
            post(Release, {398, 250});
        });
        ASSERT_EQ(pushed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    queue.drain();
    // Handled through: the press raised its event and the release brought the state back.
    EXPECT_EQ(pageInputState(m_page), S::Hovering);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_TRUE(engine.waitForProcesses(&deadline));
    // Moves waiting behind moves may have been dropped, so the page may or may not have been
    // entered on the way; the turtle has the press after the moves.
    std::istringstream words(said());
    std::string w, turtle;
    while (words >> w)
        if (w.size() > 8 && w.compare(w.size() - 8, 8, ".turtle1") == 0) turtle += (turtle.empty() ? "" : " ") + w;
    EXPECT_EQ(turtle, "onLeftDown.turtle1");

    // Once stopped, whatever comes is dropped: no process may start while the processes stop.
    queue.stop();
    post(Press, {398, 250});
    queue.drain();
    EXPECT_EQ(pageInputState(m_page), S::Hovering);
    EXPECT_EQ(said(), "");
}

} // namespace
} // namespace qm
