// The page's mouse state machine (its table is in page_input.h), moving and resizing with the mouse,
// what of a page takes the mouse, and the relay from a window's thread.
#include "graphics/page_input.h"
#include "graphics/paint_prims.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "objects/events.h"
#include "objects/global_lock.h"
#include "graphics/graphic_objects.h"
#include "graphics/screen_pointer.h"

namespace qm {

// ---- what takes the mouse ----

// A pane being erased keeps its surface until the turtles on it are gone; meanwhile the mouse passes
// through it.
bool ScreenHolder::takesMouse() const {
    const auto* o = dynamic_cast<const tmultiobject*>(this);
    return o && !o->erased;
}

namespace {
StandInOwner g_standIn = nullptr;

// The Logo object a surface object belongs to: a turtle's, or the one a stand-in is for.
tmultiobject* logoObjectOf(const SurfaceObject* o) {
    if (tTurtle* t = ownerOf(const_cast<SurfaceObject*>(o))) return t;
    return g_standIn ? g_standIn(o) : nullptr;
}
} // namespace

void setStandInOwner(StandInOwner hook) { g_standIn = hook; }

// Only the turtles of live turtle objects (and what stands for a live object) take the mouse; a
// selection frame and an erased turtle leave the point to what lies beneath.
bool ScreenHolder::objectTakesMouse(const SurfaceObject& object) const {
    const tmultiobject* t = logoObjectOf(&object);
    return t && !t->erased;
}

namespace {

// What of a page takes the mouse at a point: a turtle, a pane or the page itself.
struct Target {
    tmultiobject* object = nullptr;
    Point relative;  // from the object's top-left corner
    Turtle* turtle = nullptr;
};

Target targetAt(tlogopage* page, Point p) {
    const SurfaceHit h = page->surface->hitTree(p);
    if (h.object) {
        if (tTurtle* t = ownerOf(h.object)) return {t, h.relative, t->turtle.get()};
        if (tmultiobject* o = logoObjectOf(h.object)) return {o, h.relative, nullptr};
    }
    if (h.surface != page->surface.get())
        if (auto* pane = dynamic_cast<tlogopane*>(h.surface->owner())) return {pane, h.relative, nullptr};
    return {page, h.relative, nullptr};
}

// One page's state: what the table calls E and P.
struct PageInput {
    tlogopage* page = nullptr;  // not held; compared only
    Ref<tmultiobject> entered;  // E: told of the mouse entering and not yet of it leaving
    Ref<tmultiobject> pressed;  // P: a button went down on it and has not come up
    int32_t heldButton = -1;    // the button held on P
};
std::vector<PageInput> g_inputs;

PageInput& inputOf(tlogopage* page) {
    for (auto& s : g_inputs)
        if (s.page == page) return s;
    g_inputs.push_back({page, {}, {}, -1});
    return g_inputs.back();
}

// ---- moving and resizing with the mouse ----

// C, the object moving or resized with the mouse (there is one mouse, so at most one): where the
// pointer was when that began, in absolute pixels of the page shown, and where the object was then
// (a turtle's absolute position, or a pane's place in its parent) or, when resizing, the pane's size.
// It has the mouse to itself until a button goes up, wherever the pointer goes.
struct MouseMoveCapture {
    Ref<tmultiobject> object;
    Point anchor;
    RealPoint start;
    bool resize = false;
};
std::optional<MouseMoveCapture> g_moving;

// Ends the capture; its object, unless it is `keep`, is no longer moving or resized.
void dropCapture(tmultiobject* keep = nullptr) {
    if (g_moving && g_moving->object.get() != keep) {
        MouseState& m = mouseStateOf(g_moving->object.get());
        m.moving = m.resizing = false;
    }
    g_moving.reset();
}

// Whether the capture still holds: its object may have been erased, or its move ended by a release
// that went to it on another page.
bool captureHolds() {
    if (!g_moving) return false;
    const MouseState& m = mouseStateOf(g_moving->object.get());
    if (!g_moving->object->erased && (g_moving->resize ? m.resizing : m.moving)) return true;
    g_moving.reset();
    return false;
}

// The object follows the pointer from `anchor`; a page does not move. An object that was moving
// stops: the mouse has one capture.
void beginFollowing(tmultiobject* obj, Point anchor) {
    dropCapture(obj);
    RealPoint start;
    if (tTurtle* t = turtleObjectOf(obj)) {
        start = t->turtle->absolutePosition();
    } else if (auto* pane = dynamic_cast<tlogopane*>(obj); pane && pane->surface && pane->surface->parent()) {
        const Point at = pane->surface->positionInParent();
        start = {static_cast<LReal>(at.x), static_cast<LReal>(at.y)};
    } else if (auto* movable = dynamic_cast<MovableWithMouse*>(obj)) {
        const Point at = movable->mousePlace();
        start = {static_cast<LReal>(at.x), static_cast<LReal>(at.y)};
    } else {
        mouseStateOf(obj).moving = false;
        return;
    }
    g_moving = MouseMoveCapture{obj, anchor, start};
}

// A pane's size follows the pointer from `anchor`.
void beginResizing(tlogopane* pane, Point anchor) {
    dropCapture(pane);
    g_moving = MouseMoveCapture{pane, anchor,
                                {static_cast<LReal>(pane->surface->width()), static_cast<LReal>(pane->surface->height())},
                                true};
}

// The resizing grip of a pane: a rectangle in its bottom-right corner, a tenth of its width and
// height, each at least 8 and at most 24 pixels.
bool inResizeGrip(const Surface& pane, Point relative) {
    const std::int64_t w = pane.width(), h = pane.height();
    const std::int64_t gw = std::clamp<std::int64_t>(w / 10, 8, 24), gh = std::clamp<std::int64_t>(h / 10, 8, 24);
    return relative.x >= w - gw && relative.y >= h - gh;
}

void followMouse(Point p) {
    const MouseMoveCapture& m = *g_moving;
    if (m.resize) {
        // At least 4 pixels each way, however far back the pointer goes.
        auto* pane = static_cast<tlogopane*>(m.object.get());
        if (!pane->surface) return;
        const std::int64_t w = std::max<std::int64_t>(4, static_cast<std::int64_t>(m.start.x) + (p.x - m.anchor.x));
        const std::int64_t h = std::max<std::int64_t>(4, static_cast<std::int64_t>(m.start.y) + (p.y - m.anchor.y));
        pane->surface->resize(w, h);
        return;
    }
    const RealPoint to{m.start.x + static_cast<LReal>(p.x - m.anchor.x), m.start.y + static_cast<LReal>(p.y - m.anchor.y)};
    if (tTurtle* t = turtleObjectOf(m.object.get())) {
        Turtle& turtle = *t->turtle;
        if (!turtle.surface()) return;
        // Nothing is drawn on the way and no event comes of it.
        struct PenBack {
            Turtle& turtle;
            PenMode pen;
            ~PenBack() { turtle.setPenMode(pen); }
        } penBack{turtle, turtle.penMode()};
        turtle.setPenMode(PenMode::Up);
        try {
            turtle.dotSetPosition(turtle.surface()->toCartesian(to));
        } catch (const eLogoException&) {
        }
    } else if (auto* pane = dynamic_cast<tlogopane*>(m.object.get()); pane && pane->surface) {
        if (Surface* onto = pane->surface->parent()) onto->addChild(pane->surface.get(), nearestPoint(to));
    } else if (auto* movable = dynamic_cast<MovableWithMouse*>(m.object.get())) {
        movable->moveWithMouse(nearestPoint(to));
    }
}

// ---- the rows of the table ----

// any state, leave.
void onLeave(PageInput& in, tlogopage* page) {
    if (in.entered && in.entered.get() != page) MouseDriver::leave(in.entered.get());
    in.entered = nullptr;
    MouseDriver::leave(page);
    page->surface->mouseAt(std::nullopt);
}

// moving C: the capture has the mouse, whatever is under the pointer.
void whileMoving(PageInput& in, PageMouse what, Point p, int32_t button, bool shift) {
    if (what == PageMouse::Move) {
        followMouse(p);
    } else if (what == PageMouse::Release) {
        Ref<tmultiobject> moved = g_moving->object;
        g_moving.reset();
        in.pressed = nullptr;
        in.heldButton = -1;
        MouseDriver::up(moved.get(), button, 0, 0, shift);  // ends the move; nothing is raised
    }
}

// press or double click at X, in every state but moving.
void onPress(PageInput& in, const Target& x, Point p, int32_t button, std::uint32_t keys, bool doubleClick) {
    const auto rx = static_cast<int32_t>(x.relative.x), ry = static_cast<int32_t>(x.relative.y);
    in.pressed = x.object;
    in.heldButton = button;
    if (x.turtle && button == 0) {
        const Rect r = x.turtle->screenRect();
        const Point c = nearestPoint(x.turtle->absolutePosition());
        x.turtle->setLastClick({r.left + x.relative.x - c.x, r.top + x.relative.y - c.y});
    }
    auto* pane = dynamic_cast<tlogopane*>(x.object);
    const bool inGrip = (keys & kPointerCtrl) && pane && pane->surface && inResizeGrip(*pane->surface, {rx, ry});
    MouseDriver::down(x.object, button, rx, ry, (keys & kPointerShift) != 0, doubleClick, inGrip);
    if (x.object->mouse && x.object->mouse->moving) beginFollowing(x.object, p);
    else if (inGrip && x.object->mouse->resizing) beginResizing(pane, p);
}

// release at X, in every state but moving: the button goes up on P (on X when none is held).
void onRelease(PageInput& in, const Target& x, int32_t button, bool shift) {
    Ref<tmultiobject> pressed = in.pressed;
    in.pressed = nullptr;
    in.heldButton = -1;
    tmultiobject* target = pressed ? pressed.get() : x.object;
    MouseDriver::up(target, button, static_cast<int32_t>(x.relative.x), static_cast<int32_t>(x.relative.y), shift);
    // A click is a press and a release of the left button on the same object.
    if (button == 0 && pressed && pressed.get() == x.object) MouseDriver::click(target);
}

// move at X: held P goes on getting it; otherwise the hover follows X.
void onMove(PageInput& in, const Target& x) {
    const auto rx = static_cast<int32_t>(x.relative.x), ry = static_cast<int32_t>(x.relative.y);
    if (in.pressed && in.heldButton >= 0) {
        MouseDriver::move(in.pressed.get(), rx, ry, in.heldButton);
        return;
    }
    if (in.entered.get() != x.object) {
        if (in.entered) MouseDriver::leave(in.entered.get());
        in.entered = x.object;
        MouseDriver::enter(x.object);
    }
    MouseDriver::move(x.object, rx, ry, -1);
}

} // namespace

namespace {
ControlMouseHook g_controlMouse = nullptr;
ControlWheelHook g_controlWheel = nullptr;
} // namespace

void setControlMouseHook(ControlMouseHook hook) { g_controlMouse = hook; }
void setControlWheelHook(ControlWheelHook hook) { g_controlWheel = hook; }

void pageWheel(tlogopage* page, Point p, int32_t notches, std::uint32_t modifiers) {
    LockedScope locked;
    if (!page || page->erased || !page->surface || notches == 0 || captureHolds()) return;
    if (g_controlWheel) g_controlWheel(page, p, notches, modifiers);
}

void pageMouse(tlogopage* page, PageMouse what, Point p, int32_t button, std::uint32_t keys, std::uint32_t modifiers) {
    const bool shift = (keys & kPointerShift) != 0;
    LockedScope locked;
    if (!page || page->erased || !page->surface) return;
    PageInput& in = inputOf(page);
    if (what == PageMouse::Leave) {
        if (g_controlMouse) g_controlMouse(page, what, p, button, modifiers);
        onLeave(in, page);
        return;
    }
    page->surface->mouseAt(p);
    if (paintTakesMouse(*page->surface, what, p, button, keys)) return;
    // Something moved with the mouse has it to itself, over controls too.
    if (captureHolds()) {
        whileMoving(in, what, p, button, shift);
        return;
    }
    if (g_controlMouse && g_controlMouse(page, what, p, button, modifiers)) return;
    const Target x = targetAt(page, p);
    switch (what) {
    case PageMouse::Press:
    case PageMouse::DoubleClick: onPress(in, x, p, button, keys, what == PageMouse::DoubleClick); break;
    case PageMouse::Release: onRelease(in, x, button, shift); break;
    case PageMouse::Move: onMove(in, x); break;
    case PageMouse::Leave: break;
    }
}

#ifdef QM_TESTING
PageInputState pageInputState(tlogopage* page) {
    LockedScope locked;
    if (captureHolds()) return PageInputState::Moving;
    for (const PageInput& in : g_inputs) {
        if (in.page != page) continue;
        if (in.pressed && in.heldButton >= 0) return PageInputState::Held;
        if (in.entered) return PageInputState::Hovering;
    }
    return PageInputState::Outside;
}
#endif

void forgetPageInput(tlogopage* page) {
    dropCapture();
    g_inputs.erase(std::remove_if(g_inputs.begin(), g_inputs.end(), [page](const PageInput& s) { return s.page == page; }),
                   g_inputs.end());
}

bool startMouseMove(tmultiobject* obj) {
    QM_ASSERT_LOCK_HELD();
    const Point pointer = pointerState().position, origin = pageScreenOrigin();
    return startMouseMoveAt(obj, {pointer.x - origin.x, pointer.y - origin.y});
}

bool startMouseMoveAt(tmultiobject* obj, Point absolute) {
    QM_ASSERT_LOCK_HELD();
    if (!MouseDriver::startMove(obj)) return false;
    beginFollowing(obj, absolute);
    return true;
}

Point screenOriginOf(const Surface& s) {
    Point at = pageScreenOrigin();
    for (const Surface* c = &s; c->parent(); c = c->parent()) {
        const Point p = c->positionInParent();
        at.x += p.x;
        at.y += p.y;
    }
    return at;
}

} // namespace qm
