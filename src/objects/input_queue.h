// The one ordered way into Logo for everything that happens outside it: the window's mouse and
// keys, the controls' timers, the media devices' and the network's notifications. Each is handed
// over as a piece of work and run, in the order it was posted, on the queue's own thread with the
// global lock held; so a click on a control and the key pressed after it reach Logo in that order,
// and no thread that posts (the window's, a mixer's, a socket poller's) ever waits for the lock,
// which a busy process may hold until its next yield point.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

class InputQueue {
public:
    using Work = std::function<void()>;

    InputQueue();
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    // Any thread; never waits for the global lock. Work with a non-zero `mergeTag` replaces the
    // work queued last when that has the same tag (a mouse move behind another move: only where
    // the pointer is now matters). Dropped while the queue is stopped.
    void post(Work work, std::uint32_t mergeTag = 0);
    // Waits until everything posted so far has run (or was dropped by stop()). Not on the queue's
    // own thread.
    void drain();
    // Drops what is queued and waits for the work under way; later posts are dropped until
    // restart(), so that nothing starts a process while the processes are being stopped.
    void stop();
    // Takes work again (a new run of the engine).
    void restart();
    bool stopped();
    // Whether the calling thread is the queue's (work running now).
    bool onQueueThread() const { return std::this_thread::get_id() == m_threadId.load(); }

private:
    struct Item {
        Work work;
        std::uint32_t tag = 0;
    };
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;   // m_mutex
    bool m_stopped = false;     // m_mutex: posts are dropped
    bool m_ending = false;      // m_mutex: the thread ends
    bool m_running = false;     // m_mutex: work under way
    std::uint64_t m_posted = 0;  // m_mutex: counts the items posted
    std::uint64_t m_done = 0;    // m_mutex: and those run or dropped
    std::atomic<std::thread::id> m_threadId{};
    std::thread m_thread;  // last: starts once the members above exist
};

// The engine's queue, made on first use.
InputQueue& inputQueue();

} // namespace qm
