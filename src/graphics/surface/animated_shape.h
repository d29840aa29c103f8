// What the shape animator needs of an animated shape, and where a shape finds the animator: the
// drawing models know only this narrow seam, the animator itself lives with the Logo side.
#pragma once

#include <cstdint>
#include <optional>

#include "graphics/surface/surface_types.h"

namespace qm {

class Surface;

// A shape that steps on its own (a turtle's shape graphic). The animator calls both operations with
// the global lock held; animationStep() also with the objects lock of the shape's surface and the
// animator's own lock held, so a paint never sees half a step.
class AnimatedShape {
public:
    virtual ~AnimatedShape() = default;
    // The surface the shape is drawn on, or nil once it has gone.
    virtual Surface* animationSurface() const = 0;
    // Advances one step. Answers the area of the surface to repaint, or none when nothing changed
    // (fewer than two steps, or a shape that does not loop standing on its last step).
    virtual std::optional<Rect> animationStep() = 0;
};

// The timetable shapes put their next steps on. Lock order: a surface's objects lock, then the
// timetable's lock, then a shape's own lock; so a shape schedules after letting its own lock go.
class ShapeScheduler {
public:
    virtual ~ShapeScheduler() = default;
    // The shape's next step is due `delayMs` milliseconds from now; `page` is the page surface the
    // shape is shown on (its plan waits while another page is shown). Replaces an earlier plan.
    virtual void schedule(std::int64_t delayMs, AnimatedShape* shape, const Surface* page) = 0;
    // Drops the shape's plan; once this returns the shape is never stepped for that plan.
    virtual void remove(AnimatedShape* shape) = 0;
};

// The engine's animator, or nil (nothing animates then). Set once at start-up.
void setShapeScheduler(ShapeScheduler* scheduler);
ShapeScheduler* shapeScheduler();

} // namespace qm
