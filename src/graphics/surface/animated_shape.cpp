// Where shapes find the engine's animator.
#include "graphics/surface/animated_shape.h"

#include <atomic>

namespace qm {

namespace {
std::atomic<ShapeScheduler*> g_scheduler{nullptr};
}

void setShapeScheduler(ShapeScheduler* scheduler) { g_scheduler.store(scheduler, std::memory_order_release); }
ShapeScheduler* shapeScheduler() { return g_scheduler.load(std::memory_order_acquire); }

} // namespace qm
