// The controls toolkit: a control drawn by us over a surface (its rectangle, look and input), the
// layer that draws a surface's controls and routes the mouse to them (capture, hover), the one
// control of the window that has the keyboard focus, and the timers controls may ask for.
//
// Threads and locks. A layer is drawn by whatever paints its surface, with the surface's locks held
// and without the global lock. Input reaches controls on the engine's input queue, with the global
// lock held; Logo processes change controls with the global lock held too. The controls lock guards
// every field that drawing reads; it is a leaf (nothing else is taken while it is held: repaints and
// listeners are called after it is let go). The router's state (capture, hover, focus) is guarded by
// the global lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/raster/bitmap.h"
#include "graphics/surface/surface.h"
#include "platform/platform.h"
#include "primitives/keyboard.h"

namespace qm {

class tmultiobject;
class ControlLayer;
class NativeControl;

std::mutex& controlsLock();

// A mouse event as a control sees it.
struct ControlMouse {
    enum class Kind : std::uint8_t { Press, DoubleClick, Move, Release, Wheel };
    Kind kind = Kind::Move;
    Point at;                     // in the control's own pixels: its top-left pixel is 0 0
    int button = 0;               // Press, DoubleClick, Release: 0 left, 1 right, 2 middle
    std::uint32_t modifiers = 0;  // platform::Modifier bits: Shift, Control, Alt, and the buttons held
    int wheel = 0;                // Wheel: notches, positive away from the user
};

// What a control tells the object behind it. Called with the global lock held, the controls lock not.
enum class ControlNotice : std::uint8_t {
    Clicked,      // a button was clicked with the mouse: its `down` is to toggle
    Changed,      // the value changed (a slider's thumb moved)
    ChangeEnded,  // a change by the mouse ended with another value than it began with
};
class ControlListener {
public:
    virtual ~ControlListener() = default;
    virtual void controlNotice(NativeControl& control, ControlNotice notice) = 0;
    // Whether a press may begin now (a button whose running action the user may not stop says no).
    virtual bool allowPress(NativeControl& control) { return true; }
};

// A control drawn over a surface. Its input methods are called by the layer's router with the
// global lock held and the controls lock not held; they take the controls lock around what they
// change that drawing reads (update()), and tell their listener afterwards.
class NativeControl {
public:
    virtual ~NativeControl() = default;

    Rect rect;                        // in its parent's pixels: the toolbar's, else the surface's
    bool visible = false;
    bool enabled = true;
    NativeControl* parent = nullptr;  // the toolbar it sits on, or nil
    std::vector<NativeControl*> children;  // a toolbar's, bottom to top
    tmultiobject* object = nullptr;   // the Logo object; nil once it is erased (not held)
    ControlListener* listener = nullptr;
    std::string hint;                 // shown while the pointer rests on it (code page 1250)
    ControlLayer* layer = nullptr;    // the layer it is drawn in, while it is in one

    // Where it is in its surface's pixels, and whether it and its toolbar show.
    Rect surfaceRect() const;
    bool showing() const;
    // Draws itself with its top-left pixel at `at`, changing nothing outside `clip`. Controls lock held.
    virtual void draw(Bitmap& target, Point at, const Rect& clip) = 0;

    // ---- input (see the comment above) ----
    // A press on the control: true takes the mouse until the release (the capture): every move
    // and the release then come here wherever the pointer is.
    virtual bool mousePress(const ControlMouse& m) { return false; }
    // Moves while captured, and moves over the control while nothing is captured.
    virtual void mouseMove(const ControlMouse& m) {}
    virtual void mouseRelease(const ControlMouse& m) {}
    virtual void mouseWheel(const ControlMouse& m) {}
    // The pointer came onto the control or left it (while nothing is captured).
    virtual void hoverChanged(bool inside) {}
    // Controls that take keys: a press on them gives them the window's keyboard focus.
    virtual bool acceptsFocus() const { return false; }
    virtual void focusChanged(bool focused) {}
    // A key of the window while focused; true when the control took it (it goes no further).
    virtual bool key(const KeyRecord& k) { return false; }
    // The pointer's shape over the control; none: the page's.
    virtual std::optional<platform::CursorShape> cursor() const { return std::nullopt; }

    // Changes what drawing reads under the controls lock and repaints what the control covered
    // before and covers after. Not with the controls lock held.
    void update(const std::function<void()>& change);
    void repaint();
    void notify(ControlNotice n) {
        if (listener) listener->controlNotice(*this, n);
    }
    bool mayPress() { return !listener || listener->allowPress(*this); }
};

// The controls of one surface, bottom to top, drawn over it; and the router of the mouse over
// them. Made when the first control is put on the surface, kept by the surface (and by its
// controls) from then on.
//
// The router, for the events the page hands it (points in the surface's pixels):
//   event         state                what happens
//   ------------  -------------------  -----------------------------------------------------------
//   press         a control is hit     the control has it; when it answers true it captures the
//                                      mouse. A control that takes focus gets the window's focus;
//                                      a press anywhere else takes the focus away.
//   move          captured by C        C has the move, wherever the pointer is; the hovered control
//                                      stops being hovered once the pointer is off it
//   move          nothing captured     the control under the pointer becomes the hovered one (the
//                                      one before is told it was left) and has the move
//   release       captured by C        C has it and the capture ends; the next move looks at
//                                      hovering again
//   leave         -                    the hovered control is told it was left
// A control taken out of its layer (erased, hidden) loses capture, hover and focus at once.
class ControlLayer : public SurfaceLayer, public std::enable_shared_from_this<ControlLayer> {
public:
    explicit ControlLayer(Surface* surface) : m_surface(surface) {}
    ~ControlLayer() override;
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override;

    // The layer of a surface, made when it has none. With the global lock held.
    static std::shared_ptr<ControlLayer> of(Surface& surface);
    // The layer of a surface, when it has one.
    static std::shared_ptr<ControlLayer> find(Surface* surface);

    // With the controls lock held:
    void add(NativeControl* c);  // on top (of its toolbar's controls, when it has a parent)
    void remove(NativeControl* c);
    void toFront(NativeControl* c);
    void toBack(NativeControl* c);
    const std::vector<NativeControl*>& controls() const { return m_controls; }
    // The topmost showing control at a point of the surface (a button on a toolbar before the
    // toolbar), or nil.
    NativeControl* hit(Point p) const;
    // Takes the controls lock.
    std::optional<std::pair<std::string, Rect>> hintAt(Point p) const override;

    // ---- the router (global lock held, controls lock not) ----
    // An event at a point of the surface; true when a control took it (the page does not see it).
    bool mouse(ControlMouse::Kind kind, Point p, int button, std::uint32_t modifiers, int wheel = 0);
    // The pointer left the layer's controls (left the window, or went to another layer's).
    void pointerLeft();
    NativeControl* captured() const { return m_captured; }
    NativeControl* hovered() const { return m_hovered; }
    // Drops capture, hover and focus of a control that goes away or stops showing.
    void forget(NativeControl* c);

    // Asks for a repaint of a rectangle of the surface. Call without the controls lock.
    void repaint(const Rect& r);
    Surface* surface() const { return m_surface; }
    // The surface went away first: its controls draw nowhere from now on.
    void surfaceGone() override;

private:
    ControlMouse toControl(const NativeControl& c, ControlMouse::Kind kind, Point p, int button,
                           std::uint32_t modifiers, int wheel) const;
    void setHovered(NativeControl* c);

    Surface* m_surface;  // the controls lock
    std::vector<NativeControl*> m_controls;  // those without a parent, bottom to top
    NativeControl* m_captured = nullptr;     // global lock
    int m_captureButton = 0;                 // global lock: the button whose release ends it
    NativeControl* m_hovered = nullptr;      // global lock
    std::optional<Point> m_pointer;          // global lock: where the pointer was last seen
    std::uint64_t m_hoverTimer = 0;          // global lock
};

// ---- the keyboard focus: one control of the window ----

// The control that has the window's keys, or nil. Global lock held.
NativeControl* focusedControl();
// Gives it the focus (nil: nobody); the one before is told it lost it.
void setFocusedControl(NativeControl* c);
// A key of the window, before the keyboard sees it (selections, key menus, the key buffer): the
// focused control has it first. Tab (Shift+Tab) moves the focus to the next (previous) control of
// the focused one's layer that takes it; Esc that the control does not take ends the focus and
// goes on. True when the key was taken. Global lock held.
bool focusKey(const KeyRecord& k);

// ---- timers ----

// Timers of the window's event loop whose work runs on the engine's input queue (global lock held).
// Set by whoever runs the window; without one (no window) no timer runs.
class ControlTimers {
public:
    virtual ~ControlTimers() = default;
    virtual std::uint64_t start(std::chrono::milliseconds interval, bool repeat, std::function<void()> work) = 0;
    virtual void cancel(std::uint64_t id) = 0;
};
void setControlTimers(ControlTimers* timers);
std::uint64_t startControlTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> work);
void cancelControlTimer(std::uint64_t id);

// The shape the pointer takes over a control changed (none: back to the page's). Set by whoever runs
// the window; global lock held.
using ControlCursorListener = std::function<void(std::optional<platform::CursorShape>)>;
void setControlCursorListener(ControlCursorListener listener);

} // namespace qm
