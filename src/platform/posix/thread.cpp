// POSIX threads with an explicit stack size.
#include "platform/thread.h"

#include <pthread.h>

#include <future>
#include <stdexcept>

#include "platform/services.h"

namespace qm::platform {

namespace {
// `arg` points to a std::function that must stay alive until the thread ends.
void* trampoline(void* arg) {
    auto* fn = static_cast<const std::function<void()>*>(arg);
    (*fn)();
    return nullptr;
}

bool createThread(pthread_t& t, const std::function<void()>* fn, size_t stackSize) {
    // 0 means the stack size that services() gives for a Logo process.
    if (stackSize == 0) stackSize = services().processStackSize();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    int rc = pthread_create(&t, &attr, trampoline, const_cast<std::function<void()>*>(fn));
    pthread_attr_destroy(&attr);
    return rc == 0;
}
} // namespace

// Blocks until `fn` has finished, so `fn`, which is borrowed by reference, outlives the thread.
void runOnLargeStack(const std::function<void()>& fn, size_t stackSize) {
    pthread_t t;
    if (!createThread(t, &fn, stackSize)) {
        fn();  // no thread to be had: run here with the stack we have
        return;
    }
    pthread_join(t, nullptr);
}

// `body` needs a fixed address, because the thread is given a pointer to it.
struct LargeStackThread::Impl {
    pthread_t thread{};
    std::function<void()> body;  // lives here until the thread is joined
};

LargeStackThread::LargeStackThread() = default;
LargeStackThread::~LargeStackThread() { join(); }

// Any earlier thread is joined first, so each object runs at most one thread at a time.
bool LargeStackThread::start(std::function<void()> body, size_t stackSize) {
    join();
    m_impl = std::make_unique<Impl>();
    m_impl->body = std::move(body);
    m_started = createThread(m_impl->thread, &m_impl->body, stackSize);
    if (!m_started) m_impl.reset();
    return m_started;
}

void LargeStackThread::join() {
    // Does nothing when no thread is running, which lets the destructor call it unconditionally.
    if (!m_started) return;
    pthread_join(m_impl->thread, nullptr);
    m_started = false;
    m_impl.reset();
}

std::thread beginThread(std::function<void()> fn) {
    std::promise<void> begun;
    std::future<void> hasBegun = begun.get_future();
    std::thread t([&begun, fn = std::move(fn)] {
        begun.set_value();
        fn();
    });
    // Returns only after the new thread has called set_value; `fn` may not yet have run at that
    // point.
    hasBegun.wait();
    return t;
}

} // namespace qm::platform
