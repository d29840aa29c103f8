// The engine's ordered input queue and its thread.
#include "objects/input_queue.h"

#include <cstdio>
#include <exception>

#include "objects/global_lock.h"

namespace qm {

// The thread starts here and runs serve() at once; the header declares m_thread last, so every
// member it touches is already built.
InputQueue::InputQueue() : m_thread([this] { serve(); }) {}

InputQueue::~InputQueue() {
    {
        std::lock_guard lock(m_mutex);
        // m_ending makes serve() return at its next wake-up. Queued items are counted as done, so
        // a drain() waiting on them is released instead of hanging.
        m_ending = true;
        m_stopped = true;
        m_done += m_queue.size();
        m_queue.clear();
    }
    m_wake.notify_all();
    m_idle.notify_all();
    m_thread.join();
}

void InputQueue::post(Work work, std::uint32_t mergeTag) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        // Merging replaces only the last queued item and does not raise m_posted. A move posted
        // behind a move therefore counts once, and drain() never waits for work that no longer
        // exists.
        if (mergeTag != 0 && !m_queue.empty() && m_queue.back().tag == mergeTag) {
            m_queue.back().work = std::move(work);
            return;
        }
        m_queue.push_back({std::move(work), mergeTag});
        ++m_posted;
    }
    m_wake.notify_one();
}

void InputQueue::drain() {
    std::unique_lock lock(m_mutex);
    // The target is fixed when drain() is called: with 5 posted and 3 done, it returns once m_done
    // reaches 5, whatever is posted after.
    const std::uint64_t target = m_posted;
    m_idle.wait(lock, [&] { return m_done >= target; });
}

void InputQueue::stop() {
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    m_done += m_queue.size();
    m_queue.clear();
    m_idle.notify_all();
    // Work that stops the queue from its own thread would wait on itself forever, since m_running
    // stays true until it returns.
    if (onQueueThread()) return;  // work stopping the queue: it is the work under way
    m_idle.wait(lock, [this] { return !m_running; });
}

void InputQueue::restart() {
    std::lock_guard lock(m_mutex);
    m_stopped = false;
}

bool InputQueue::stopped() {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void InputQueue::serve() {
    std::unique_lock lock(m_mutex);
    m_threadId = std::this_thread::get_id();
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_ending) return;
        Work work = std::move(m_queue.front().work);
        m_queue.pop_front();
        m_running = true;
        // m_mutex is given up before the global lock is taken, so post() and stop() go on while
        // work runs.
        lock.unlock();
        {
            LockedScope locked;
            try {
                work();
            } catch (const std::exception& e) {
                // Work reports Logo's failures itself; anything else must not end the queue.
                std::fprintf(stderr, "input: %s\n", e.what());
            } catch (...) {
                std::fputs("input: an unexpected failure\n", stderr);
            }
            work = nullptr;  // what it holds goes with the lock held (counts change under it)
        }
        lock.lock();
        m_running = false;
        // Counted even when the work threw, so drain() still finishes.
        ++m_done;
        m_idle.notify_all();
    }
}

InputQueue& inputQueue() {
    static InputQueue queue;
    return queue;
}

} // namespace qm
