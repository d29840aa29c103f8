// Controls over a surface: their layer (drawing, hit testing, stacking), the router of the mouse
// over them, the window's keyboard focus and the controls' timers.
#include "controls/native_controls.h"

#include <algorithm>

#include "objects/global_lock.h"

namespace qm {

namespace {

// Taken around the reads of the controls' rectangles, visibility and trees in this code, and
// around the change made in NativeControl::update.
std::mutex g_controlsLock;

// The hot state of a control ends when the pointer is found outside it at a check every 200 ms,
// so a control that moves away from under a resting pointer, or whose page stops getting the
// mouse, does not stay lit.
constexpr std::chrono::milliseconds kHoverCheck{200};

NativeControl* g_focused = nullptr;  // global lock
ControlTimers* g_timers = nullptr;   // global lock
ControlCursorListener g_cursorListener;  // global lock
// The last shape reported to the listener, so the listener hears only changes; it is forgotten
// when the listener is replaced.
std::optional<platform::CursorShape> g_cursorShown;  // global lock

void drawTree(NativeControl* c, Bitmap& target, Point offset, const Rect& clip) {
    // A hidden control hides its whole subtree.
    if (!c->visible) return;
    const Rect r = c->surfaceRect();
    // The clip is shifted back by `offset` to test against the control's surface rectangle. For
    // example, with offset (10, 20) a control at (0, 0, 50, 50) is drawn at (10, 20).
    if (r.intersected(Rect{clip.left - offset.x, clip.top - offset.y, clip.right - offset.x, clip.bottom - offset.y})
            .empty())
        return;
    c->draw(target, {r.left + offset.x, r.top + offset.y}, clip);
    const Rect inner{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
    const Rect childClip = clip.intersected(inner);
    // Children are drawn after their parent, in list order, so later ones lie on top. Each is
    // clipped to the parent's rectangle.
    for (NativeControl* k : c->children) drawTree(k, target, offset, childClip);
}

NativeControl* hitTree(NativeControl* c, Point p) {
    // A child is found only inside its parent's rectangle, topmost (last) child first; otherwise
    // the parent itself is the hit. Enabled state is not looked at.
    if (!c->visible) return nullptr;
    const Rect r = c->surfaceRect();
    if (!r.contains(p.x, p.y)) return nullptr;
    for (auto k = c->children.rbegin(); k != c->children.rend(); ++k)
        if (NativeControl* h = hitTree(*k, p)) return h;
    return c;
}

std::vector<NativeControl*>& siblingsOf(std::vector<NativeControl*>& top, NativeControl* c) {
    // A control without a parent is one of the layer's top-level controls.
    return c->parent ? c->parent->children : top;
}

// Every control of a layer in the order the focus goes round: bottom to top, a toolbar before the
// controls on it.
void inFocusOrder(const std::vector<NativeControl*>& controls, std::vector<NativeControl*>& out) {
    // Depth first: each control comes before its own children.
    for (NativeControl* c : controls) {
        out.push_back(c);
        inFocusOrder(c->children, out);
    }
}

void showCursorOf(NativeControl* c) {
    // No control means no shape, and the listener is called only when the shape differs from the
    // one last reported.
    std::optional<platform::CursorShape> shape = c ? c->cursor() : std::nullopt;
    if (shape == g_cursorShown) return;
    g_cursorShown = shape;
    if (g_cursorListener) g_cursorListener(shape);
}

} // namespace

// The same mutex the functions below take, for code that reads or changes controls elsewhere.
std::mutex& controlsLock() { return g_controlsLock; }

// ---- controls ----

Rect NativeControl::surfaceRect() const {
    // `rect` is relative to the parent, so each ancestor's left and top are added. A child at (5,
    // 5, 15, 15) in a parent at (100, 40, ...) ends up at (105, 45, 115, 55).
    Rect r = rect;
    for (const NativeControl* p = parent; p; p = p->parent) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    return r;
}

// A control is shown only when it and every ancestor are visible.
bool NativeControl::showing() const {
    for (const NativeControl* c = this; c; c = c->parent)
        if (!c->visible) return false;
    return true;
}

// The rectangles and the layer are read under the lock around `change`, and the repaints happen
// after the lock is released. ControlLayer::repaint takes the same std::mutex itself. Both the old
// and the new area are repainted, so a moved control leaves no picture behind.
void NativeControl::update(const std::function<void()>& change) {
    Rect before, after;
    ControlLayer* l;
    {
        std::lock_guard guard(g_controlsLock);
        before = surfaceRect();
        change();
        after = surfaceRect();
        l = layer;
    }
    if (!l) return;
    l->repaint(before);
    if (after != before) l->repaint(after);
}

void NativeControl::repaint() {
    Rect r;
    ControlLayer* l;
    {
        std::lock_guard guard(g_controlsLock);
        r = surfaceRect();
        l = layer;
    }
    if (l) l->repaint(r);
}

// ---- the layer ----

ControlLayer::~ControlLayer() {
    // Each top-level control forgets the layer, so its later update or repaint repaints nothing.
    for (NativeControl* c : m_controls) c->layer = nullptr;
}

void ControlLayer::drawOn(Bitmap& target, Point offset, const Rect& clip) {
    // The whole tree is drawn under the lock, top-level controls from bottom to top.
    std::lock_guard guard(g_controlsLock);
    for (NativeControl* c : m_controls) drawTree(c, target, offset, clip);
}

std::shared_ptr<ControlLayer> ControlLayer::of(Surface& surface) {
    // A surface whose top layer is already a ControlLayer keeps that layer; otherwise a new one is
    // made and set as the top layer.
    if (auto layer = find(&surface)) return layer;
    auto layer = std::make_shared<ControlLayer>(&surface);
    surface.setTopLayer(layer);
    return layer;
}

std::shared_ptr<ControlLayer> ControlLayer::find(Surface* surface) {
    // A null surface, or a top layer of another kind, gives null.
    return surface ? std::dynamic_pointer_cast<ControlLayer>(surface->topLayer()) : nullptr;
}

void ControlLayer::add(NativeControl* c) {
    // The control goes last among its siblings (its parent's children, or the top level), so it is
    // drawn last and hit first. Its parent must already be set.
    siblingsOf(m_controls, c).push_back(c);
    c->layer = this;
}

void ControlLayer::remove(NativeControl* c) {
    auto& v = siblingsOf(m_controls, c);
    // Every occurrence of the control among its siblings is removed.
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    c->layer = nullptr;
}

void ControlLayer::toFront(NativeControl* c) {
    // Removing and adding again puts the control last, on top of its siblings.
    remove(c);
    add(c);
}

void ControlLayer::toBack(NativeControl* c) {
    // The control stays in the layer and moves first among its siblings, under all of them.
    auto& v = siblingsOf(m_controls, c);
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    v.insert(v.begin(), c);
}

// Takes no lock itself; hintAt and mouse call it with the lock held. Top-level controls are
// searched topmost first.
NativeControl* ControlLayer::hit(Point p) const {
    for (auto c = m_controls.rbegin(); c != m_controls.rend(); ++c)
        if (NativeControl* h = hitTree(*c, p)) return h;
    return nullptr;
}

std::optional<std::pair<std::string, Rect>> ControlLayer::hintAt(Point p) const {
    std::lock_guard guard(g_controlsLock);
    const NativeControl* c = hit(p);
    if (!c) return std::nullopt;
    return std::make_pair(c->hint, c->surfaceRect());
}

// The surface is read under the lock and invalidated after it is released. Once surfaceGone has
// run, nothing is invalidated.
void ControlLayer::repaint(const Rect& r) {
    Surface* s;
    {
        std::lock_guard guard(g_controlsLock);
        s = m_surface;
    }
    // Callers hold the global lock, under which surfaces go.
    if (s) s->invalidate(r, 0);
}

void ControlLayer::surfaceGone() {
    std::lock_guard guard(g_controlsLock);
    m_surface = nullptr;
}

// ---- the router ----

ControlMouse ControlLayer::toControl(const NativeControl& c, ControlMouse::Kind kind, Point p, int button,
                                     std::uint32_t modifiers, int wheel) const {
    // Turns a surface point into the control's own coordinates: (110, 50) over a control at (105,
    // 45) becomes (5, 5).
    Rect r;
    {
        std::lock_guard guard(g_controlsLock);
        r = c.surfaceRect();
    }
    ControlMouse m;
    m.kind = kind;
    m.at = {p.x - r.left, p.y - r.top};
    m.button = button;
    m.modifiers = modifiers;
    m.wheel = wheel;
    return m;
}

void ControlLayer::setHovered(NativeControl* c) {
    QM_ASSERT_LOCK_HELD();
    // The old control hears it lost the hover before the new one hears it gained it, and then the
    // cursor follows the new control.
    if (c == m_hovered) return;
    NativeControl* before = m_hovered;
    m_hovered = c;
    if (before) before->hoverChanged(false);
    if (c) c->hoverChanged(true);
    showCursorOf(c);
    // One repeating check is started when a control becomes hot and none is running. It holds the
    // layer weakly, so a destroyed layer turns the check into a no-op. While the mouse is
    // captured, the hover is kept.
    if (c && !m_hoverTimer && g_timers) {
        std::weak_ptr<ControlLayer> self = weak_from_this();
        m_hoverTimer = g_timers->start(kHoverCheck, true, [self] {
            std::shared_ptr<ControlLayer> layer = self.lock();
            if (!layer || !layer->m_hovered) return;
            NativeControl* h = layer->m_hovered;
            bool inside;
            {
                std::lock_guard guard(g_controlsLock);
                inside = layer->m_pointer && h->showing() && h->surfaceRect().contains(layer->m_pointer->x, layer->m_pointer->y);
            }
            if (!inside && !layer->m_captured) layer->setHovered(nullptr);
        });
    }
    // The check stops once no control is hot.
    if (!c && m_hoverTimer) {
        cancelControlTimer(m_hoverTimer);
        m_hoverTimer = 0;
    }
}

bool ControlLayer::mouse(ControlMouse::Kind kind, Point p, int button, std::uint32_t modifiers, int wheel) {
    QM_ASSERT_LOCK_HELD();
    // The pointer's last place is kept for the hover check.
    m_pointer = p;
    // A captured control gets every event and the layer consumes it.
    if (NativeControl* c = m_captured) {
        const ControlMouse m = toControl(*c, kind, p, button, modifiers, wheel);
        switch (kind) {
        case ControlMouse::Kind::Move:
            c->mouseMove(m);
            // While the mouse is captured no control becomes hot, but the hot one stops being hot
            // once the pointer is off it.
            if (m_hovered) {
                bool inside;
                {
                    std::lock_guard guard(g_controlsLock);
                    inside = m_hovered->surfaceRect().contains(p.x, p.y);
                }
                if (!inside) setHovered(nullptr);
            }
            break;
        case ControlMouse::Kind::Release:
            c->mouseRelease(m);
            // Capture ends only on the release of the button that started it, and only if the
            // control is still the captured one after its own handler.
            if (m_captured == c && button == m_captureButton) m_captured = nullptr;
            break;
        case ControlMouse::Kind::Wheel: c->mouseWheel(m); break;
        default: break;  // another button goes down meanwhile: the captured control keeps the mouse
        }
        return true;
    }
    NativeControl* c;
    {
        std::lock_guard guard(g_controlsLock);
        c = hit(p);
    }
    // The pointer comes onto a control by moving; a press or a release only tells where it is.
    if (kind == ControlMouse::Kind::Move) setHovered(c);
    if (kind == ControlMouse::Kind::Press || kind == ControlMouse::Kind::DoubleClick) {
        // A press gives the focus to a control that takes keys, and takes it from any other.
        if (c && c->acceptsFocus() && c->enabled) setFocusedControl(c);
        else setFocusedControl(nullptr);
    }
    // An event over no control is not consumed.
    if (!c) return false;
    const ControlMouse m = toControl(*c, kind, p, button, modifiers, wheel);
    switch (kind) {
    case ControlMouse::Kind::Press:
    case ControlMouse::Kind::DoubleClick:
        // A control that accepts the press captures the mouse until that button is released.
        if (c->mousePress(m)) {
            m_captured = c;
            m_captureButton = button;
        }
        break;
    case ControlMouse::Kind::Move: c->mouseMove(m); break;
    case ControlMouse::Kind::Release: c->mouseRelease(m); break;
    case ControlMouse::Kind::Wheel: c->mouseWheel(m); break;
    }
    return true;
}

void ControlLayer::pointerLeft() {
    QM_ASSERT_LOCK_HELD();
    // With the pointer unknown, the hover check finds it outside. A captured control stays hot
    // until the capture ends.
    m_pointer.reset();
    if (!m_captured) setHovered(nullptr);
}

void ControlLayer::forget(NativeControl* c) {
    // Children first; this clears every reference the router and the focus hold to `c` and its
    // descendants.
    QM_ASSERT_LOCK_HELD();
    if (!c) return;
    for (NativeControl* k : c->children) forget(k);
    if (m_captured == c) m_captured = nullptr;
    if (m_hovered == c) setHovered(nullptr);
    if (g_focused == c) setFocusedControl(nullptr);
}

// ---- focus ----

NativeControl* focusedControl() {
    QM_ASSERT_LOCK_HELD();
    return g_focused;
}

// The old control hears it lost the focus before the new one hears it gained it; the same control
// changes nothing.
void setFocusedControl(NativeControl* c) {
    QM_ASSERT_LOCK_HELD();
    if (c == g_focused) return;
    NativeControl* before = g_focused;
    g_focused = c;
    if (before) before->focusChanged(false);
    if (c) c->focusChanged(true);
}

// The focused control gets the key first. Releases it does not take are not consumed.
bool focusKey(const KeyRecord& k) {
    QM_ASSERT_LOCK_HELD();
    NativeControl* c = g_focused;
    if (!c) return false;
    if (c->key(k)) return true;
    if (k.release) return false;
    // Tab goes round the layer's controls in focus order, and Shift+Tab goes backwards. Controls
    // that are not shown, are disabled or take no focus are skipped. For example, with 5 controls
    // going back from index 1, step 1 reaches index 0 and step 2 reaches index 4.
    if (k.special == skTab && c->layer) {
        std::vector<NativeControl*> order;
        {
            std::lock_guard guard(g_controlsLock);
            inFocusOrder(c->layer->controls(), order);
        }
        const auto at = std::find(order.begin(), order.end(), c);
        // A focused control that is not in its layer's tree lets the Tab go.
        if (at == order.end()) return false;
        const std::size_t n = order.size(), from = static_cast<std::size_t>(at - order.begin());
        const bool back = (k.shifts & ksShift) != 0;
        for (std::size_t step = 1; step < n; ++step) {
            NativeControl* next = order[(from + (back ? n - step : step)) % n];
            bool takes;
            {
                std::lock_guard guard(g_controlsLock);
                takes = next->showing() && next->enabled;
            }
            if (takes && next->acceptsFocus()) {
                setFocusedControl(next);
                return true;
            }
        }
        return true;  // the only control that takes keys keeps them
    }
    // Esc drops the focus, but the key is still reported as not consumed.
    if (k.special == skEsc) setFocusedControl(nullptr);
    return false;
}

// ---- timers and the pointer's shape ----

void setControlTimers(ControlTimers* timers) {
    QM_ASSERT_LOCK_HELD();
    // Without timers no hover check starts, and startControlTimer returns 0.
    g_timers = timers;
}

std::uint64_t startControlTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> work) {
    QM_ASSERT_LOCK_HELD();
    // 0 means no timer was started; cancelControlTimer ignores it.
    return g_timers ? g_timers->start(interval, repeat, std::move(work)) : 0;
}

void cancelControlTimer(std::uint64_t id) {
    QM_ASSERT_LOCK_HELD();
    if (g_timers && id) g_timers->cancel(id);
}

void setControlCursorListener(ControlCursorListener listener) {
    QM_ASSERT_LOCK_HELD();
    g_cursorListener = std::move(listener);
    // With the last shape forgotten, the next shape that is not none is reported to the new
    // listener.
    g_cursorShown.reset();
}

} // namespace qm
