// The shape animator's timetable and thread.
#include "graphics/shape_anim.h"

#include <algorithm>
#include <chrono>

#include "objects/global_lock.h"
#include "graphics/surface/surface.h"

namespace qm {

// steady_clock never goes backwards, so due times stay ordered even when the wall clock is set.
std::int64_t monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

tShapeAnim::tShapeAnim(Clock clock) : m_clock(std::move(clock)) {}

tShapeAnim::~tShapeAnim() { stop(); }

void tShapeAnim::start() {
    std::lock_guard guard(m_lock);
    // A second start while the thread runs does nothing.
    if (m_thread.joinable()) return;
    // Cleared so that a start after stop() runs again.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void tShapeAnim::stop() {
    // The thread is moved out under m_lock but joined outside it, because run() takes m_lock
    // itself and joining with it held would deadlock.
    std::thread thread;
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        // Makes a waiting run() leave wait_for at once and see m_stop, not sleep out its timeout.
        m_woken = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) thread.join();
    // After the join nothing steps, so the timetable and the page are forgotten; after a restart
    // every plan is active until a page is shown.
    std::lock_guard guard(m_lock);
    m_active.clear();
    m_parked.clear();
    m_current = nullptr;
    m_pageKnown = false;
}

// Before the first plan due no earlier, so among equal times the newest comes first.
void tShapeAnim::insertSorted(std::vector<Plan>& queue, const Plan& plan) {
    // Example: with dues 10, 20, 20, 30 a new plan due 20 goes in at index 1, ahead of both 20s.
    auto at = std::find_if(queue.begin(), queue.end(), [&](const Plan& p) { return p.due >= plan.due; });
    queue.insert(at, plan);
}

bool tShapeAnim::dropPlan(AnimatedShape* shape) {
    auto same = [shape](const Plan& p) { return p.shape == shape; };
    if (auto it = std::find_if(m_active.begin(), m_active.end(), same); it != m_active.end()) {
        m_active.erase(it);
        return true;
    }
    if (auto it = std::find_if(m_parked.begin(), m_parked.end(), same); it != m_parked.end()) {
        m_parked.erase(it);
        return true;
    }
    return false;
}

void tShapeAnim::schedule(std::int64_t delayMs, AnimatedShape* shape, const Surface* page) {
    if (!shape) return;
    // A negative delay means due now.
    delayMs = std::max<std::int64_t>(delayMs, 0);
    bool front = false;
    {
        std::lock_guard guard(m_lock);
        // Dropping first keeps at most one plan per shape across both queues.
        dropPlan(shape);
        // Before any page is shown every plan goes active; afterwards a plan for another page
        // parks with its delay as the time left, not a clock time.
        if (m_pageKnown && page != m_current) {
            insertSorted(m_parked, {delayMs, shape, page});
        } else {
            const Plan plan{m_clock() + delayMs, shape, page};
            insertSorted(m_active, plan);
            // The thread is woken only when this plan is now the earliest; otherwise its current
            // wait already ends no later than needed.
            front = m_active.front().shape == shape;
            if (front) m_woken = true;
        }
    }
    if (front) m_wake.notify_all();
}

void tShapeAnim::remove(AnimatedShape* shape) {
    {
        std::lock_guard guard(m_lock);
        // Wakes the thread only when a plan went, so it works out its wait again.
        if (!dropPlan(shape)) return;
        m_woken = true;
    }
    m_wake.notify_all();
}

void tShapeAnim::pageShown(const Surface* page) {
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        // The same page again, or an empty timetable, moves nothing; only the page is noted.
        if ((m_pageKnown && page == m_current) || (m_active.empty() && m_parked.empty())) {
            m_current = page;
            m_pageKnown = true;
            return;
        }
        const std::int64_t now = m_clock();
        // Every plan with the time it has left, in that order (a stable merge of the two queues).
        std::vector<Plan> all;
        all.reserve(m_active.size() + m_parked.size());
        for (Plan p : m_active) {
            // Active dues become time left, clamped at 0 so an overdue plan is due at once when it
            // returns. Example: now 1000, due 1300 gives 300.
            p.due = std::max<std::int64_t>(p.due - now, 0);
            all.push_back(p);
        }
        std::vector<Plan> merged;
        merged.reserve(all.size() + m_parked.size());
        // std::merge is stable: on equal times the active plan stays ahead of the parked one.
        std::merge(all.begin(), all.end(), m_parked.begin(), m_parked.end(), std::back_inserter(merged),
                   [](const Plan& a, const Plan& b) { return a.due < b.due; });
        m_active.clear();
        m_parked.clear();
        m_current = page;
        m_pageKnown = true;
        for (Plan p : merged) {
            if (!page || p.page == page) {
                // Time left becomes a clock time again. Example: parked 200 at now 1000 becomes
                // due 1200; the merged order keeps both queues sorted.
                p.due += now;
                m_active.push_back(p);
            } else {
                m_parked.push_back(p);
            }
        }
        wake = !m_active.empty();
        if (wake) m_woken = true;
    }
    if (wake) m_wake.notify_all();
}

std::size_t tShapeAnim::planned() const {
    std::lock_guard guard(m_lock);
    return m_active.size();
}

std::size_t tShapeAnim::parked() const {
    std::lock_guard guard(m_lock);
    return m_parked.size();
}

std::int64_t tShapeAnim::nextDue() const {
    std::lock_guard guard(m_lock);
    return m_active.empty() ? -1 : m_active.front().due;
}

bool tShapeAnim::stepDue() {
    AnimatedShape* shape = nullptr;
    Surface* surface = nullptr;
    {
        std::lock_guard guard(m_lock);
        // A first look only learns the shape's surface; m_lock is let go before the objects lock
        // is taken, to keep the painters' lock order.
        if (m_active.empty() || m_active.front().due > m_clock()) return false;
        shape = m_active.front().shape;
        surface = shape->animationSurface();
    }
    // The painters take a surface's objects lock before this one: so does the step. Meanwhile the
    // plan may have gone (animation off, a new delay scale) or moved (painted again): look again.
    std::unique_lock<std::recursive_mutex> objectsGuard;
    if (surface) objectsGuard = std::unique_lock(surface->objectsLock());
    std::optional<Rect> changed;
    {
        std::lock_guard guard(m_lock);
        // The plan may have been removed, replaced or moved later while no lock was held.
        if (m_active.empty() || m_active.front().shape != shape || m_active.front().due > m_clock()) return false;
        m_active.erase(m_active.begin());
        // The plan is taken even so: a shape whose surface changed is dropped without a step.
        if (shape->animationSurface() != surface) return true;  // its surface went meanwhile
        changed = shape->animationStep();
        m_steps.fetch_add(1, std::memory_order_relaxed);
    }
    // The repaint request is made with neither lock held; an empty result repaints nothing.
    if (objectsGuard) objectsGuard.unlock();
    if (changed && surface) surface->invalidate(*changed);
    return true;
}

void tShapeAnim::run() {
    for (;;) {
        {
            std::unique_lock guard(m_lock);
            if (m_stop) return;
            const std::int64_t now = m_clock();
            // With nothing planned it sleeps at most 60000 ms; schedule, remove, pageShown and
            // stop end the wait sooner through m_woken.
            const std::int64_t wakeAt = m_active.empty() ? now + 60000 : m_active.front().due;
            // A plan already due, or a wake already set, skips the wait.
            if (wakeAt > now && !m_woken)
                m_wake.wait_for(guard, std::chrono::milliseconds(wakeAt - now), [this] { return m_woken; });
            // The wake event resets itself here, whether it was set or the wait timed out.
            m_woken = false;
            if (m_stop) return;
            // A wake or timeout does not mean the first plan is due; the loop works out the wait
            // again.
            if (m_active.empty() || m_active.front().due > m_clock()) continue;
        }
        // The global lock is taken only after m_lock is released, so the thread never holds m_lock
        // while it waits for the global lock. stepDue may still find nothing to do.
        LockedScope locked;
        stepDue();
    }
}

tShapeAnim& shapeAnimator() {
    // Initialisation of a function-local static happens once, even when first use comes from
    // several threads.
    static tShapeAnim* animator = new tShapeAnim();  // never destroyed: the engine stops its thread
    return *animator;
}

} // namespace qm
