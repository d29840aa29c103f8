// The painter of runs without a window: a thread woken by the surfaces' fallback repaint hook. It
// finds the current page with the global lock held (pages are erased under it) and composes what is
// dirty there with the page's own locks, at most once every 10 ms, as a page window does.
#include "host/headless_painter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "objects/global_lock.h"
#include "graphics/graphic_objects.h"
#include "graphics/surface/surface.h"

namespace qm {

struct HeadlessPainter::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool due = false;
    bool stopAsked = false;
    bool paused = false;
    std::thread thread;
};

namespace {

constexpr std::chrono::milliseconds kMinInterval{10};

HeadlessPainter::State* g_state = nullptr;

void repaintDue() {
    HeadlessPainter::State* s = g_state;
    if (!s) return;
    {
        std::lock_guard guard(s->mutex);
        if (s->due) return;
        s->due = true;
    }
    s->wake.notify_one();
}

} // namespace

HeadlessPainter& HeadlessPainter::instance() {
    static HeadlessPainter* painter = new HeadlessPainter();  // the hook may run as the program ends
    return *painter;
}

HeadlessPainter::State& HeadlessPainter::state() {
    static State* s = new State();
    return *s;
}

void HeadlessPainter::start() {
    State& s = state();
    std::lock_guard guard(s.mutex);
    if (s.thread.joinable()) return;
    s.stopAsked = false;
    s.due = true;  // the first page is painted whole
    g_state = &s;
    Surface::setFallbackRepaintHook(&repaintDue);
    s.thread = std::thread([&s] {
        const Surface* last = nullptr;
        Bitmap offscreen;
        auto lastPaint = std::chrono::steady_clock::now() - kMinInterval;
        for (;;) {
            {
                std::unique_lock guard(s.mutex);
                s.wake.wait(guard, [&s] { return s.stopAsked || (s.due && !s.paused); });
                if (s.stopAsked) return;
                // Changes gather until the interval since the last paint is over.
                const auto next = lastPaint + kMinInterval;
                if (std::chrono::steady_clock::now() < next) {
                    s.wake.wait_until(guard, next, [&s] { return s.stopAsked; });
                    if (s.stopAsked) return;
                }
                if (s.paused) continue;
                s.due = false;
            }
            LockedScope locked;
            tlogopage* page = currentPage();
            Surface* surface = page && !page->erased ? page->surface.get() : nullptr;
            if (!surface) {
                last = nullptr;
                continue;
            }
            std::lock_guard backgroundGuard(surface->backgroundLock());
            Rect area = surface->takeDirty();
            if (surface != last) area = Rect{0, 0, surface->width(), surface->height()};
            last = surface;
            if (!area.empty()) surface->paint(offscreen, area);
            lastPaint = std::chrono::steady_clock::now();
        }
    });
}

void HeadlessPainter::stop() {
    State& s = state();
    std::thread thread;
    {
        std::lock_guard guard(s.mutex);
        s.stopAsked = true;
        thread = std::move(s.thread);
    }
    s.wake.notify_all();
    if (thread.joinable()) thread.join();
}

void HeadlessPainter::setPaused(bool paused) {
    State& s = state();
    {
        std::lock_guard guard(s.mutex);
        s.paused = paused;
        if (!paused) s.due = true;
    }
    s.wake.notify_all();
}

} // namespace qm
