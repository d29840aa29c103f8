// Processes: a stop request ends every kind of wait at once, joining returns when the
// process has ended, pausing holds a process at its yield point, and the engine's
// shutdown stops what is still running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/engine.h"
#include "objects/global_lock.h"
#include "interp/name_codes.h"
#include "objects/process.h"
#include "process_fixture.h"
#include "host/script.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

using Processes = testing::ProcessFixture;

// A wait of a thousand seconds is over as soon as the process is asked to stop; the
// test would time out otherwise.
TEST_F(Processes, AStopRequestEndsAWaitAtOnce) {
    std::atomic<bool> waiting{false}, after{false};
    ProcessPtr p = startBody("sleeper", [&](ProcessContext& cx) {
        waiting = true;
        processWait(cx, 1000s);
        after = true;  // never reached: the stop ends the process inside the wait
    });
    ASSERT_TRUE(p);
    while (!waiting.load()) std::this_thread::yield();
    p->requestStop();
    processes().join(p, nullptr);
    EXPECT_TRUE(p->isDone());
    EXPECT_FALSE(after.load());
    EXPECT_EQ(processes().count(), 0u);
}

TEST_F(Processes, AStopRequestEndsAPauseAndAJoin) {
    std::atomic<bool> started{false};
    // One process waits for another that never ends by itself.
    ProcessPtr forever = startBody("forever", [&](ProcessContext& cx) {
        for (;;) processYieldPoint(cx);
    });
    ProcessPtr joiner = startBody("joiner", [&](ProcessContext& cx) {
        started = true;
        processes().join(forever, currentProcess(cx));
    });
    while (!started.load()) std::this_thread::yield();
    joiner->requestStop();
    processes().join(joiner, nullptr);
    EXPECT_TRUE(joiner->isDone());
    EXPECT_FALSE(forever->isDone());

    forever->setPaused(true);
    forever->requestStop();  // a paused process wakes and sees the request
    processes().join(forever, nullptr);
    EXPECT_TRUE(forever->isDone());
}

TEST_F(Processes, JoiningReturnsWhenTheProcessHasEnded) {
    std::atomic<int> steps{0};
    ProcessPtr p = startBody("worker", [&](ProcessContext& cx) {
        for (int i = 0; i < 100; ++i) {
            processYieldPoint(cx);
            ++steps;
        }
    });
    processes().join(p, nullptr);
    EXPECT_EQ(steps.load(), 100);
    EXPECT_TRUE(p->isDone());
    EXPECT_FALSE(processes().anyNamed("worker"));
}

TEST_F(Processes, APausedProcessStopsAtItsYieldPointUntilResumed) {
    std::atomic<int> steps{0};
    std::atomic<bool> stop{false};
    ProcessPtr p = startBody("stepper", [&](ProcessContext& cx) {
        while (!stop.load()) {
            processYieldPoint(cx);
            ++steps;
        }
    });
    while (steps.load() < 10) std::this_thread::yield();
    processes().pauseAll(true);
    // Once paused it makes at most one more step.
    std::this_thread::sleep_for(50ms);
    const int held = steps.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(steps.load(), held + 1);
    processes().pauseAll(false);
    while (steps.load() < held + 10) std::this_thread::yield();
    stop = true;
    processes().join(p, nullptr);
}

TEST_F(Processes, StopAllSparesProtectedNamesAndShutdownStopsEverything) {
    auto spin = [](ProcessContext& cx) {
        for (;;) processYieldPoint(cx);
    };
    ProcessPtr plain = startBody("plain", spin);
    ProcessPtr guarded = startBody("%P%guard", spin);
    processes().stopAll(nullptr, false);
    EXPECT_TRUE(plain->isDone());
    EXPECT_FALSE(guarded->isDone());
    processShutdown();
    EXPECT_TRUE(guarded->isDone());
    EXPECT_EQ(processes().count(), 0u);
}

TEST_F(Processes, UniqueNamesCountUp) {
    std::atomic<bool> stop{false};
    auto spin = [&](ProcessContext& cx) {
        while (!stop.load()) processYieldPoint(cx);
    };
    ProcessPtr a = startBody("@b1onClick", spin);
    EXPECT_EQ(processes().uniqueName("@b1onClick"), "@b1onClick1");
    EXPECT_EQ(processes().uniqueName("@B1ONCLICK"), "@B1ONCLICK1");
    EXPECT_EQ(processes().uniqueName("other"), "other");
    stop = true;
    processes().join(a, nullptr);
}

// The whole path through the engine: "@main" runs the text and the engine waits for
// the processes it launched.
TEST_F(Processes, MainRunsTheTextAndTheEngineWaitsForItsProcesses) {
    engine.runInMain([this](ProcessContext& cx) {
        engine.runInstructionsIn(cx, "make \"n 0 launch [repeat 50 [make \"n :n + 1]]");
    }, true);
    engine.waitForProcesses(nullptr);
    LockedScope locked;
    EXPECT_EQ(engine.mainObject().variables.Get(nameCodes().intern("n"))->ToInt(), 50);
}

// Two processes call the same procedures through map, apply and filter at once, handing
// the global lock to each other at every block they run. How a procedure was reached
// (where it was found, whether a template called it) belongs to each call, not to the
// descriptor both share, so each process gets every answer right. tally is called through
// apply as a command: its last line would be a tail call were tally called by name, and
// a template's caller runs no trampoline, so the bump must happen inside the call.
TEST_F(Processes, TwoProcessesCallTheSameProceduresThroughTemplates) {
    const char* const program =
        "to twice :x\routput :x * 2\rend\r"
        "to bump :who\rmake :who (thing :who) + 1\rend\r"
        "to tally :who\rbump :who\rend\r"
        "to even? :x\routput equal? :x (2 * int :x / 2)\rend\r"
        "to work :who\r"
        "make :who 0\r"
        "repeat 100 [if equal? map \"twice [1 2 3] [2 4 6] [bump :who] "
        "if equal? apply \"twice [21] 42 [bump :who] "
        "if equal? filter \"even? [1 2 3 4] [2 4] [bump :who] "
        "apply \"tally (list :who)]\r"
        "end\r"
        "launch [work \"a]\r"
        "launch [work \"b]\r";
    std::vector<std::string> errors;
    engine.errorSink = [&](const eLogoException& e) { errors.push_back(std::to_string(e.code)); };
    engine.otherErrorSink = [&](const std::string& what) { errors.push_back(what); };
    runScript(engine, program);
    engine.waitForProcesses(nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    LockedScope locked;
    for (const char* who : {"a", "b"})
        EXPECT_EQ(engine.mainObject().variables.Get(nameCodes().intern(who))->ToInt(), 400) << who;
}

// Instructions at the top level end the same way whether the engine runs them or a
// launched process does: stop ends them quietly, output (written as an instruction or
// left pending by a list a primitive runs) is out of place, output reached through
// apply is reported as such, and an error ends them where it happens.
struct TopLevelCase {
    const char* name;
    const char* instructions;
    const char* report;  // what was reported: "" nothing, "34" an error code, or a text
    int x;               // the value of x afterwards (it is 0 before)
};

const TopLevelCase kTopLevelCases[] = {
    {"StopEndsQuietly", "make \"x 1 stop make \"x 2", "", 1},
    {"OutputIsOutOfPlace", "make \"x 1 output 5 make \"x 2", "34", 1},
    {"OutputFromAListIsOutOfPlace", "run [make \"x 3 output 5] make \"x 2", "34", 3},
    {"StopFromAListEndsQuietly", "repeat 3 [make \"x repcount if repcount = 2 [stop]] make \"x 9", "", 2},
    {"OutputThroughApply", "make \"x 4 apply \"output [5] make \"x 2", "output", 4},
    {"AnErrorEndsTheInstructions", "make \"x 5 make \"y 1 / 0 make \"x 2", "error", 5},
    {"ACaughtErrorDoesNot", "catch \"error [make \"y 1 / 0] make \"x 6", "", 6},
};

class TopLevelRuns : public testing::EngineFixture, public ::testing::WithParamInterface<TopLevelCase> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine.errorSink = [this](const eLogoException& e) {
            reports.push_back(e.code == erWrongPlace ? std::to_string(e.code) : std::string("error"));
        };
        engine.otherErrorSink = [this](const std::string& what) { reports.push_back(what); };
    }
    void TearDown() override { processShutdown(); }

    // Runs text on "@main" and waits for what it launched; x afterwards.
    int run(const std::string& text) {
        engine.runInMain([&](ProcessContext& cx) { engine.runInstructionsIn(cx, "make \"x 0"); }, true);
        reports.clear();
        engine.runInMain([&](ProcessContext& cx) { engine.runInstructionsIn(cx, text); }, true);
        engine.waitForProcesses(nullptr);
        LockedScope locked;
        return engine.mainObject().variables.Get(nameCodes().intern("x"))->ToInt();
    }
    std::string reported() const { return reports.empty() ? std::string() : reports.front(); }
    std::vector<std::string> reports;
};

TEST_P(TopLevelRuns, InTheEngineAndInAProcess) {
    const TopLevelCase& c = GetParam();
    EXPECT_EQ(run(c.instructions), c.x);
    EXPECT_EQ(reported(), c.report);
    EXPECT_LE(reports.size(), 1u);
    EXPECT_EQ(run(std::string("launch [") + c.instructions + "]"), c.x);
    EXPECT_EQ(reported(), c.report);
    EXPECT_LE(reports.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TopLevelRuns, ::testing::ValuesIn(kTopLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm
