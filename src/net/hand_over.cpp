// The queue between the sockets' thread and Logo: a thread of its own takes each piece of work in
// turn, takes the global lock, runs it and gives the lock back before the next.
#include "net/hand_over.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "objects/global_lock.h"

namespace qm {

namespace {

class LogoHandOver {
public:
    void post(std::function<void()> work) {
        {
            std::lock_guard g(m_mutex);
            if (m_stopped) return;
            m_work.push_back(std::move(work));
            startLocked();
        }
        m_ready.notify_one();
    }

    void start() {
        std::lock_guard g(m_mutex);
        m_stopped = false;
        startLocked();
    }

    void stop() {
        std::thread t;
        {
            std::lock_guard g(m_mutex);
            m_stopped = true;
            m_work.clear();
            t = std::move(m_thread);
        }
        m_ready.notify_one();
        if (t.joinable()) t.join();
    }

private:
    // Under m_mutex.
    void startLocked() {
        if (m_thread.joinable() || m_stopped) return;
        m_thread = std::thread([this] { run(); });
    }

    void run() {
        std::unique_lock l(m_mutex);
        for (;;) {
            m_ready.wait(l, [this] { return m_stopped || !m_work.empty(); });
            if (m_stopped) return;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            l.unlock();
            {
                LockedScope locked;
                try {
                    work();
                } catch (...) {
                    // A piece of work reports its own failures; none may end this thread.
                }
                work = nullptr;
            }
            l.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_work;
    std::thread m_thread;
    bool m_stopped = false;
};

LogoHandOver& handOver() {
    // Never destroyed: the sockets' thread may still post while the program ends.
    static LogoHandOver* queue = new LogoHandOver();
    return *queue;
}

} // namespace

void postToLogo(std::function<void()> work) { handOver().post(std::move(work)); }
void startLogoHandOver() { handOver().start(); }
void stopLogoHandOver() { handOver().stop(); }

} // namespace qm
