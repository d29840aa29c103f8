// The window's input reaches Logo in the order it happened: a click on a button and the key pressed
// at once after it, handed to the window as a person's are (an input script on the headless
// backend), are seen by the Logo side click first, every time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/control_objects.h"
#include "graphics/graphic_objects.h"
#include "host/input_script.h"
#include "host/script.h"
#include "host/window_run.h"
#include "objects/global_lock.h"
#include "primitives/keyboard.h"
#include "test_engine.h"

namespace qm {
namespace {

class InputOrderTest : public testing::EngineFixture {
protected:
    // Calls `seen` for each key press as it reaches the keyboard, before the window's own handling.
    void watchKeyPresses(std::function<void()> seen) {
        LockedScope locked;
        auto focus = keyboard().focusHook;
        keyboard().focusHook = [seen = std::move(seen), focus](const KeyRecord& k) {
            if (!k.release) seen();
            return focus && focus(k);
        };
    }
    void TearDown() override {
        {
            LockedScope locked;
            keyboard().focusHook = focusKey;
        }
        testing::EngineFixture::TearDown();
    }
    // Runs the page in a headless window driven by `script` until the script and its events are done;
    // what the script could not do is a failure.
    void runHeadless(const std::string& script) {
        std::vector<InputCommand> commands;
        std::string why;
        ASSERT_TRUE(parseInputScript(script, commands, why)) << why;
        WindowRunOptions options;
        options.backend = "headless";
        options.input = commands;
        options.endWhenIdle = true;
        std::vector<std::string> reports;
        options.report = [&reports](const std::string& m) { reports.push_back(m); };
        ASSERT_TRUE(runInPageWindow(engine, options, why)) << why;
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
};

TEST_F(InputOrderTest, AClickAndTheKeyRightAfterItArriveInThatOrder) {
    constexpr int kRounds = 100;
    engine.startEmptyProject();
    ASSERT_EQ(runScript(engine, "new \"button [name b1 aPos [100 100] size [80 28]]\r"), 0);
    tlogobut* button = nullptr;
    {
        LockedScope locked;
        Ref<tlogoobject> name = makeWord("b1");
        button = dynamic_cast<tlogobut*>(findObject(currentPage(), name.get()));
    }
    ASSERT_NE(button, nullptr);

    // When each key press reaches the keyboard, how many clicks the button has had by then.
    std::vector<std::uint64_t> clicksBeforeKey;
    watchKeyPresses([&] { clicksBeforeKey.push_back(button->actionSerial); });
    std::string script;
    for (int i = 0; i < kRounds; ++i) script += "click b1\nkey a\n";
    runHeadless(script);

    std::vector<std::uint64_t> expected;
    for (int i = 1; i <= kRounds; ++i) expected.push_back(static_cast<std::uint64_t>(i));
    EXPECT_EQ(clicksBeforeKey, expected);
}

// A script waits for the project, not for a time: the key after `waitfor` comes only once the
// variable holds the value, however long the project takes to get there.
TEST_F(InputOrderTest, AKeyAfterWaitforComesOnceTheVariableHoldsTheValue) {
    engine.startEmptyProject();
    ASSERT_EQ(runScript(engine, "make \"ready 0\rlaunch [repeat 5 [wait 20 make \"ready :ready + 1]]\r"), 0);
    std::vector<std::string> readyAtKey;
    watchKeyPresses([&] { readyAtKey.push_back(globalVariableText("ready").value_or("none")); });
    runHeadless("waitfor ready 5\nkey a\n");
    EXPECT_EQ(readyAtKey, std::vector<std::string>{"5"});
}

} // namespace
} // namespace qm
