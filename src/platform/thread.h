// Threads with a stack of a chosen size: Logo processes recurse deeply.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace qm::platform {

// Stack of a Logo process on this machine: enough for the deepest nesting the evaluator allows.
constexpr size_t kProcessStackSize = size_t(512) << 20;

// Runs fn on a new thread with the given stack (0: a Logo process's, as services() says) and waits for
// it to end.
void runOnLargeStack(const std::function<void()>& fn, size_t stackSize = 0);

// A std::thread running `fn` that has begun before this returns. A thread its owner joins when the
// program ends must have begun by then: where threads are made by the program's main thread (a
// browser's workers), one made just before the end would begin only after that thread's ending had
// waited for it, which is never.
std::thread beginThread(std::function<void()> fn);

// A joinable thread with a large stack. The body must not throw. Whoever owns the
// handle joins it; a handle destroyed while still joinable joins first, so that no
// thread outlives what it runs on.
class LargeStackThread {
public:
    LargeStackThread();
    LargeStackThread(const LargeStackThread&) = delete;
    LargeStackThread& operator=(const LargeStackThread&) = delete;
    ~LargeStackThread();

    // False when the system refused the thread (the body then never runs). A stack size of 0 is a
    // Logo process's (services().processStackSize()).
    bool start(std::function<void()> body, size_t stackSize = 0);
    void join();
    bool joinable() const { return m_started; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_started = false;
};

} // namespace qm::platform
