// The page's mouse as the controls see it first: the page's own layer of controls and the layer of
// the pane under the pointer each route what reaches them (see ControlLayer); this only decides
// which layer an event goes to.
//
//   event                 what happens
//   --------------------  -----------------------------------------------------------------------
//   any, a layer has      that layer has it, wherever the pointer is
//   captured the mouse
//   a control is hit      its layer has it; the layer hovered before, when another, is told the
//                         pointer left it. A right press with Shift starts moving the control with
//                         the mouse instead (unless it is frozen).
//   nothing is hit        the hovered layer is told the pointer left; a press takes the keyboard
//                         focus from any control; the page has the event
//   leave                 the hovered layer is told the pointer left; the page has the event too
#include <memory>

#include "controls/control_objects.h"
#include "graphics/graphic_objects.h"
#include "graphics/page_input.h"
#include "objects/global_lock.h"

namespace qm {

namespace {

struct LayerAt {
    std::shared_ptr<ControlLayer> layer;
    Point offset;  // the layer's surface's top-left pixel in the page's pixels
};

// The global lock guards these.
std::weak_ptr<ControlLayer> g_captureLayer;
Point g_captureOffset;
std::weak_ptr<ControlLayer> g_hoverLayer;

struct Found {
    NativeControl* control = nullptr;
    LayerAt at;
};

// The control at a point of the page: those over the page first, then those over the pane there.
Found controlAt(tlogopage* page, Point p) {
    Surface* ps = page->surface.get();
    if (auto l = ControlLayer::find(ps)) {
        std::lock_guard guard(controlsLock());
        if (NativeControl* c = l->hit(p)) return {c, {l, {0, 0}}};
    }
    SurfaceHit h = ps->hitTree(p);
    if (!h.surface || h.surface == ps) return {};
    if (auto l = ControlLayer::find(h.surface)) {
        const Point a = screenOriginOf(*h.surface), b = screenOriginOf(*ps);
        const Point off{a.x - b.x, a.y - b.y};
        std::lock_guard guard(controlsLock());
        if (NativeControl* c = l->hit({p.x - off.x, p.y - off.y})) return {c, {l, off}};
    }
    return {};
}

ControlMouse::Kind kindOf(PageMouse what) {
    switch (what) {
    case PageMouse::Press: return ControlMouse::Kind::Press;
    case PageMouse::DoubleClick: return ControlMouse::Kind::DoubleClick;
    case PageMouse::Release: return ControlMouse::Kind::Release;
    default: return ControlMouse::Kind::Move;
    }
}

void leaveHovered(const ControlLayer* except = nullptr) {
    if (auto h = g_hoverLayer.lock(); h && h.get() != except) h->pointerLeft();
    if (!except) g_hoverLayer.reset();
}

} // namespace

void controlWheel(tlogopage* page, Point p, int32_t notches, std::uint32_t modifiers) {
    QM_ASSERT_LOCK_HELD();
    Found f = controlAt(page, p);
    if (!f.control) return;
    f.at.layer->mouse(ControlMouse::Kind::Wheel, {p.x - f.at.offset.x, p.y - f.at.offset.y}, 0, modifiers, notches);
}

bool controlMouse(tlogopage* page, PageMouse what, Point p, int32_t button, std::uint32_t modifiers) {
    QM_ASSERT_LOCK_HELD();
    if (what == PageMouse::Leave) {
        leaveHovered();
        return false;
    }
    const ControlMouse::Kind kind = kindOf(what);
    if (auto l = g_captureLayer.lock()) {
        if (l->captured()) {
            l->mouse(kind, {p.x - g_captureOffset.x, p.y - g_captureOffset.y}, button, modifiers);
            if (!l->captured()) g_captureLayer.reset();
            return true;
        }
        g_captureLayer.reset();
    }
    Found f = controlAt(page, p);
    if (!f.control) {
        leaveHovered();
        if (what == PageMouse::Press || what == PageMouse::DoubleClick) setFocusedControl(nullptr);
        return false;
    }
    leaveHovered(f.at.layer.get());
    g_hoverLayer = f.at.layer;
    const Point local{p.x - f.at.offset.x, p.y - f.at.offset.y};
    if (what == PageMouse::Press && button == 1 && (modifiers & platform::kShift) && f.control->object) {
        Ref<tmultiobject> obj(f.control->object);
        startMouseMoveAt(obj.get(), p);
        return true;
    }
    f.at.layer->mouse(kind, local, button, modifiers);
    if (f.at.layer->captured()) {
        g_captureLayer = f.at.layer;
        g_captureOffset = f.at.offset;
    }
    return true;
}

} // namespace qm
