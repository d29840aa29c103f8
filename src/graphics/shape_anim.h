// The shape animator: one thread that carries out the animated shapes' steps on a timetable. A shape
// plans its next step when it is painted; plans of shapes on pages not shown wait, frozen, until
// their page is shown again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/surface/animated_shape.h"

namespace qm {

// Times are 64-bit milliseconds of a monotonic clock, so they never wrap in practice.
std::int64_t monotonicMilliseconds();

class tShapeAnim final : public ShapeScheduler {
public:
    using Clock = std::function<std::int64_t()>;
    explicit tShapeAnim(Clock clock = monotonicMilliseconds);
    ~tShapeAnim() override;
    tShapeAnim(const tShapeAnim&) = delete;
    tShapeAnim& operator=(const tShapeAnim&) = delete;

    // The thread: started at engine start-up, stopped (and the timetable emptied) at its end. Each
    // step is carried out with the global lock held, as Logo code changes shapes and erases turtles.
    void start();
    void stop();

    // ---- ShapeScheduler ----
    void schedule(std::int64_t delayMs, AnimatedShape* shape, const Surface* page) override;
    void remove(AnimatedShape* shape) override;

    // `page` is shown now (nil: no page; then every plan is active). Active plans of other pages
    // park with the time they have left; parked plans of this page count that time from now.
    void pageShown(const Surface* page);

    // Plans of the page shown (`.planned`), and those waiting for other pages.
    std::size_t planned() const;
    std::size_t parked() const;
    // When the first active plan is due, or -1 when none is.
    std::int64_t nextDue() const;
    // Carries out the first active plan when it is due by the clock. Takes the objects lock of the
    // shape's surface before the timetable's lock (the painters' order) and checks that the plan is
    // still there once it has both. Call with the global lock held (or none, in tests of the
    // timetable alone). True when a plan was taken.
    bool stepDue();
    // Steps carried out since the program started (for measuring).
    std::uint64_t stepsTaken() const { return m_steps.load(std::memory_order_relaxed); }

private:
    struct Plan {
        std::int64_t due;  // active: the clock's time; parked: the milliseconds left
        AnimatedShape* shape;
        const Surface* page;
    };
    static void insertSorted(std::vector<Plan>& queue, const Plan& plan);
    bool dropPlan(AnimatedShape* shape);  // with m_lock held
    void run();

    Clock m_clock;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_woken = false;  // the wake event, auto-reset
    bool m_stop = false;
    std::vector<Plan> m_active;  // earliest first
    std::vector<Plan> m_parked;  // least time left first
    const Surface* m_current = nullptr;
    bool m_pageKnown = false;  // until a page is shown every plan is active
    std::thread m_thread;
    std::atomic<std::uint64_t> m_steps{0};
};

// The engine's animator (made on first use, lives as long as the program).
tShapeAnim& shapeAnimator();

} // namespace qm
