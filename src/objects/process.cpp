// Processes: the thread body, the registry, stop requests, pausing and joining.
#include "objects/process.h"

#include <algorithm>
#include <thread>

#include "interp/dictionary.h"
#include "interp/evaluator.h"
#include "objects/global_lock.h"
#include "values/language.h"
#include "objects/multiobject.h"
#include "interp/name_codes.h"

namespace qm {

namespace {
ProcessReporter* g_standardReporter = nullptr;
std::atomic<void (*)(tLogoprocess*)> g_endHook{nullptr};
}

// The hook is called once per process, after its context has been taken down and its scope
// released. Anything the hook throws is swallowed.
void setProcessEndHook(void (*hook)(tLogoprocess* p)) { g_endHook.store(hook); }

// The registry is a function-local static, so it exists from its first use. initProcessSystem and
// processShutdown reach its mutex and its acceptance flag through this call.
ProcessRegistry& processes() {
    static ProcessRegistry r;
    return r;
}

ProcessReporter* standardReporter() { return g_standardReporter; }

tLogoprocess* currentProcess(ProcessContext& cx) { return cx.process; }

// The global lock is offered to other processes first, then the process checks its attention flag.
// A pause or stop therefore takes effect at this point and not in the middle of an instruction.
void processYieldPoint(ProcessContext& cx) {
    globalLock().yield();
    if (cx.process) cx.process->checkAttention();
}

// Inside a process the wait can be cut short by a stop, which then throws eTerminateException.
// Outside any process it is a plain sleep, with the global lock released so other processes can
// run meanwhile.
void processWait(ProcessContext& cx, std::chrono::milliseconds time) {
    if (tLogoprocess* p = currentProcess(cx)) {
        p->sleepFor(time);
        return;
    }
    UnlockedScope unlocked;
    std::this_thread::sleep_for(time);
}

// ---- the process ----

tLogoprocess::tLogoprocess(ProcessSetup s)
    : name(std::move(s.name)), kind(s.kind), eventCode(s.eventCode), setup(std::move(s)) {}

tLogoprocess::~tLogoprocess() = default;

// A name beginning with "%p%" (compared with sameName) marks a protected process. stopAll passes
// such processes over unless protectedToo is set.
bool tLogoprocess::isProtected() const { return name.size() >= 3 && sameName(name.substr(0, 3), "%p%"); }

// One flag stands for both stop and pause, so checkAttention can test a single value. Both callers
// update it while holding m_signalMutex.
void tLogoprocess::updateAttention() { m_attention.store(m_stop.load() || m_paused, std::memory_order_relaxed); }

// The stop flag is set under m_signalMutex, so a waiter that is between checking its predicate and
// blocking cannot miss it. The notify comes after the mutex is released.
void tLogoprocess::requestStop() {
    {
        std::lock_guard<std::mutex> g(m_signalMutex);
        m_stop.store(true, std::memory_order_release);
        updateAttention();
    }
    m_signal.notify_all();
    // It may itself be waiting for another process to end.
    processes().wakeJoiners();
}

void tLogoprocess::setPaused(bool paused) {
    {
        std::lock_guard<std::mutex> g(m_signalMutex);
        m_paused = paused;
        updateAttention();
    }
    m_signal.notify_all();
}

// A pause holds the process here, without the global lock, until it is resumed or
// stopped; a stop ends it.
void tLogoprocess::attend() {
    // A pause is waited out without the global lock, so other processes keep running. The stop
    // check after the wait covers both the case where a stop was already pending and the case
    // where a stop ended the pause.
    if (!stopRequested()) {
        UnlockedScope unlocked;
        std::unique_lock<std::mutex> l(m_signalMutex);
        m_signal.wait(l, [this] { return !m_paused || m_stop.load(); });
    }
    if (stopRequested()) throw eTerminateException();
}

// Only a stop wakes the sleep early; pausing or resuming does not. When the full time passes
// without a stop, the function simply returns.
void tLogoprocess::sleepFor(std::chrono::milliseconds time) {
    {
        UnlockedScope unlocked;
        std::unique_lock<std::mutex> l(m_signalMutex);
        m_signal.wait_for(l, time, [this] { return m_stop.load(); });
    }
    if (stopRequested()) throw eTerminateException();
}

namespace {

// The value stack is cut back to its starting height on both the normal path and the throwing
// path. This keeps values left behind by an aborted list from building up across runs.
void runTopLevelList(ProcessContext& cx, tlogoobject* code) {
    cx.stopPending = 0;
    const int32_t height = cx.valueStack.count();
    try {
        runList(cx, code, TailState::TopLevel);
    } catch (...) {
        cx.valueStack.truncate(height);
        throw;
    }
    cx.valueStack.truncate(height);
    // A pending stop that carries an output value means output was used at top level, outside any
    // procedure. The value is released and erWrongPlace is raised, naming the "output" word.
    if (cx.stopPending && cx.outputValue) {
        release(cx.outputValue);
        cx.outputValue = nullptr;
        cx.stopPending = 0;
        throw eLogoException::withName(erWrongPlace, firstWord("dict", "output"));
    }
    cx.stopPending = 0;
}

} // namespace

// With no reporter every exception propagates to the caller. With a reporter, errors are reported
// and false is returned. A terminate is absorbed unless this process itself was asked to stop, in
// which case it is rethrown so the thread ends.
bool runTopLevel(ProcessContext& cx, tlogoobject* code, ProcessReporter* reporter) {
    if (!reporter) {
        runTopLevelList(cx, code);
        return true;
    }
    try {
        runTopLevelList(cx, code);
        return true;
    } catch (eLogoException& e) {
        cx.stopPending = 0;
        cx.pendingTail = PendingTail();
        reporter->reportError(e);
    } catch (eOutputException&) {
        // output or stop reached through a descriptor, outside any procedure.
        cx.stopPending = 0;
        reporter->reportOther("output");
    } catch (eTerminateException&) {
        cx.stopPending = 0;
        // stopme, throw "toplevel and stopall end only these instructions; a process that
        // was told to stop ends.
        if (tLogoprocess* p = currentProcess(cx); p && p->stopRequested()) throw;
    } catch (std::exception& e) {
        reporter->reportOther(e.what());
    }
    return false;
}

// A body function takes precedence over the instruction list. The forever and every cases never
// return normally; only an exception ends them, for example the eTerminateException that sleepFor
// throws after a stop. The after case waits its interval before its single run.
void tLogoprocess::runBody(ProcessContext& cx) {
    if (setup.body) {
        setup.body(cx);
        return;
    }
    tlogoobject* list = setup.instructions.get();
    // Every run of a process's list may change what a save would write: the project counts as
    // changed from then on.
    auto once = [&] {
        markProjectChanged();
        runTopLevel(cx, list);
    };
    switch (kind) {
    case pkForever:
        for (;;) once();
    case pkEvery:
        for (;;) {
            once();
            sleepFor(setup.interval);
        }
    case pkAfter:
        sleepFor(setup.interval);
        once();
        return;
    default:
        once();
        return;
    }
}

// The thread runs these steps in order: take the global lock, set up the context, run the body,
// clear the context, drop the scope, call the hooks, move off the live list, release the lock, and
// finally mark itself finished. Joiners are woken only at that last step.
void tLogoprocess::threadMain() {
    setLogoThread(true);
    // Passing m_queued lets start() see when this thread has taken its place in the lock's queue.
    globalLock().lock(&m_queued);
    ProcessReporter* reporter = setup.reporter ? setup.reporter : g_standardReporter;
    {
        std::unique_ptr<ProcessContext> fresh;
        // A fresh context is owned by this frame and dies with it. An adopted context belongs to
        // the setup and outlives the process.
        if (!setup.context) fresh = std::make_unique<ProcessContext>();
        ProcessContext& context = setup.context ? *setup.context : *fresh;
        setCurrentContext(&context);
        if (setup.scope) context.localScope = setup.scope.get();
        context.me = setup.object ? setup.object.get() : globals().mainObject;
        // An adopted context keeps the who list its earlier runs told.
        if (!setup.context) {
            context.askTable = setup.askTable;
            context.askTableOwner = setup.askTableOwner;
            context.whoList = setup.tellList;
            context.hasWhoList = setup.hasTellList;
        }
        context.askFrames.clear();
        context.output = reporter ? reporter->output() : nullptr;
        context.yieldPoint = processYieldPoint;
        context.process = this;
        cx = &context;
        try {
            if (!stopRequested()) runBody(context);
            // A process flagged endAfterErase is ended as if it had been stopped.
            if (endAfterErase) throw eTerminateException();
        } catch (eTerminateException&) {
        } catch (eLogoException& e) {
            // An error not yet tied to a procedure is recorded against the event code or process
            // name, with a marker for the event, drag or key-menu kind. Errors from other kinds
            // are reported as they stand.
            if (kind == pkEvent && !e.located) {
                e.recordProcedure(nameCodes().textOf(eventCode), setup.object.get(), -1, ipEvent);
            } else if (kind == pkDrag && !e.located) {
                e.recordProcedure(name, setup.object.get(), -1, ipAutoDrag);
            } else if (kind == pkKeyMenu && !e.located) {
                e.recordProcedure(name, setup.object.get(), -1, ipKeyMenu);
            }
            if (reporter) reporter->reportError(e);
        } catch (eOutputException&) {
            if (reporter) reporter->reportOther("output");
        } catch (std::exception& e) {
            if (reporter) reporter->reportOther(e.what());
        } catch (...) {
            if (reporter) reporter->reportOther("unknown failure");
        }
        // The context is reset so that an adopted context can be run again by a later process
        // without stale stack entries, tails or ask frames.
        cx = nullptr;
        context.pendingTail = PendingTail();
        context.stopPending = 0;
        context.valueStack.truncate(0);
        context.process = nullptr;
        context.askFrames.clear();
        if (!setup.context) {
            context.whoList.clear();
            context.hasWhoList = false;
            context.askTable = nullptr;
            context.askTableOwner.reset();
        }
        // An adopted context that was given a scope gets its own localScopeTable back. The given
        // scope is released just below.
        if (setup.context && setup.scope) context.localScope = &context.localScopeTable;
        setCurrentContext(nullptr);
    }
    setup.scope.reset();
    if (auto hook = g_endHook.load()) {
        try {
            hook(this);
        } catch (...) {
        }
    }
    if (setup.onFinished) {
        try {
            setup.onFinished();
        } catch (...) {
        }
    }
    setup.onFinished = nullptr;
    setup.object = nullptr;
    setup.instructions = nullptr;
    setup.callbackObject = nullptr;
    setup.tellList.clear();
    setup.askTableOwner.reset();
    // removeLive moves the process into m_ended while the global lock is still held. finished then
    // sets m_done only after the lock is released, so a joiner never joins a thread that still
    // holds the lock.
    processes().removeLive(this);
    globalLock().unlock();
    setLogoThread(false);
    processes().finished(this);
}

// ---- the registry ----

ProcessPtr ProcessRegistry::start(ProcessSetup setup) {
    // Threads of processes that have already ended are joined here, so finished threads do not
    // pile up.
    reap();
    auto p = std::make_shared<tLogoprocess>(std::move(setup));
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // While shutting down no process is registered, and the caller gets nil.
        if (!m_acceptNew) return nullptr;
        m_live.push_back(p);
    }
    tLogoprocess* raw = p.get();
    // When the thread cannot be started, the process is taken off both lists and marked done, so
    // no one waits for it or joins it.
    if (!p->m_thread.start([raw] { raw->threadMain(); })) {
        removeLive(raw);
        std::lock_guard<std::mutex> g(m_mutex);
        m_ended.erase(std::remove(m_ended.begin(), m_ended.end(), p), m_ended.end());
        p->m_done = true;
        return nullptr;
    }
    // Processes started one after another by a holder of the global lock run in that order: the
    // new one takes its place in the lock's queue before the next can be started.
    if (GlobalLock::heldByMe())
        while (!p->m_queued.load(std::memory_order_acquire)) std::this_thread::yield();
    return p;
}

bool ProcessRegistry::acceptingNew() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_acceptNew;
}

std::vector<ProcessPtr> ProcessRegistry::live() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_live;
}

size_t ProcessRegistry::count() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_live.size();
}

ProcessPtr ProcessRegistry::find(const std::string& name, const tLogoprocess* except) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (const ProcessPtr& p : m_live)
        if (p.get() != except && sameName(p->name, name)) return p;
    return nullptr;
}

bool ProcessRegistry::anyNamed(const std::string& name) { return find(name, nullptr) != nullptr; }

// Counting suffixes are tried in order. For example, with "spin" and "spin1" both live, the answer
// is "spin2". Starting a process under that name is a separate step.
std::string ProcessRegistry::uniqueName(const std::string& name) {
    if (!anyNamed(name)) return name;
    for (int i = 1;; ++i) {
        std::string n = name + std::to_string(i);
        if (!anyNamed(n)) return n;
    }
}

void ProcessRegistry::removeLive(tLogoprocess* p) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = std::find_if(m_live.begin(), m_live.end(), [p](const ProcessPtr& q) { return q.get() == p; });
    if (it == m_live.end()) return;
    m_ended.push_back(*it);
    m_live.erase(it);
}

void ProcessRegistry::finished(tLogoprocess* p) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        p->m_done.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

// Taking and dropping the mutex orders this wake-up after any joiner's predicate check. The joiner
// then either sees the stop or receives the notify.
void ProcessRegistry::wakeJoiners() {
    {
        std::lock_guard<std::mutex> g(m_mutex);  // a joiner checks its predicate under it
    }
    m_changed.notify_all();
}

// Only the caller that removes the process from m_ended joins its thread, so each thread is joined
// once.
void ProcessRegistry::joinThread(tLogoprocess* p) {
    ProcessPtr owned;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = std::find_if(m_ended.begin(), m_ended.end(), [p](const ProcessPtr& q) { return q.get() == p; });
        if (it == m_ended.end()) return;  // somebody else joins it
        owned = *it;
        m_ended.erase(it);
    }
    owned->m_thread.join();
}

// Done processes are collected under the mutex but joined outside it. A thread that is still
// finishing therefore never blocks other registry calls.
void ProcessRegistry::reap() {
    std::vector<ProcessPtr> done;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto it = m_ended.begin(); it != m_ended.end();) {
            if ((*it)->isDone()) {
                done.push_back(*it);
                it = m_ended.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& p : done) p->m_thread.join();
}

// Waiting on oneself or on nil returns at once. The wait drops the global lock so the awaited
// process can finish. A stop of the waiter ends the wait and throws eTerminateException.
void ProcessRegistry::join(const ProcessPtr& p, tLogoprocess* waiter) {
    if (!p || p.get() == waiter) return;
    {
        UnlockedScope unlocked;
        std::unique_lock<std::mutex> l(m_mutex);
        m_changed.wait(l, [&] { return p->isDone() || (waiter && waiter->stopRequested()); });
    }
    if (p->isDone()) joinThread(p.get());
    if (waiter && waiter->stopRequested()) throw eTerminateException();
}

// The except process is neither stopped nor waited on. Because join throws when except is asked to
// stop, the loop of joins can end early.
void ProcessRegistry::stopAll(tLogoprocess* except, bool protectedToo) {
    std::vector<ProcessPtr> targets;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (const ProcessPtr& p : m_live)
            if (p.get() != except && (protectedToo || !p->isProtected())) targets.push_back(p);
    }
    // Ask them all first, so that they wind down together, then wait for each.
    for (auto& p : targets) p->requestStop();
    for (auto& p : targets) join(p, except);
}

void ProcessRegistry::pauseAll(bool paused) {
    for (auto& p : live()) p->setPaused(paused);
}

// With a deadline, false means processes were still live when it passed. Done threads are joined
// in either case.
bool ProcessRegistry::waitUntilEmpty(const std::chrono::steady_clock::time_point* deadline) {
    bool empty;
    {
        UnlockedScope unlocked;
        std::unique_lock<std::mutex> l(m_mutex);
        auto none = [this] { return m_live.empty(); };
        if (deadline) empty = m_changed.wait_until(l, *deadline, none);
        else {
            m_changed.wait(l, none);
            empty = true;
        }
    }
    reap();
    return empty;
}

// The standard reporter is set before new processes are accepted. It is used for every process
// whose setup names no reporter.
void initProcessSystem(ProcessReporter* standard) {
    g_standardReporter = standard;
    std::lock_guard<std::mutex> g(processes().m_mutex);
    processes().m_acceptNew = true;
}

// New processes are refused while everything is stopped, so a stopping process cannot start
// replacements. Afterwards starting is allowed again.
void processShutdown() {
    ProcessRegistry& r = processes();
    {
        std::lock_guard<std::mutex> g(r.m_mutex);
        r.m_acceptNew = false;
    }
    r.stopAll(nullptr, true);
    r.waitUntilEmpty(nullptr);
    {
        std::lock_guard<std::mutex> g(r.m_mutex);
        r.m_acceptNew = true;
    }
}

} // namespace qm
