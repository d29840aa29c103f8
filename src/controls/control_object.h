// What every control object shares on the Logo side: its native control and the layer it is drawn
// in, its hint, its place and size read from the creation parameters, the settings and commands
// every control has, attaching to and detaching from a surface, and raising its events.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "controls/native_controls.h"
#include "graphics/init_params.h"
#include "graphics/page_input.h"
#include "interp/event_names.h"
#include "objects/multiobject.h"
#include "objects/process.h"
#include "primitives/properties.h"
#include "primitives/registry.h"

namespace qm {

// How a control's events start their processes. Each raise runs the handler in a process of its
// own, named uniquely after the object and the event, with the page's procedure table and who list
// when the control works in its page's context (useWho).
//
// Events that come in bursts (a slider's onChange while its thumb is dragged) are raised through
// raiseCoalesced, so that at most one handler of the control runs at a time:
//   when                                   what happens
//   -------------------------------------  --------------------------------------------------------
//   the object does not take events yet    the event is remembered; when the object is shown the
//   (not shown)                            remembered ones are raised, in the order of `order`
//   a handler of the control is running    the event is marked pending (once per event)
//   a handler of the control ends          the first pending event in the order of `order` is
//                                          raised, and the others stay pending
//   otherwise                              the event is raised now
class ControlEvents {
public:
    explicit ControlEvents(std::initializer_list<EventId> order = {}) : m_order(order) {}

    // Raises now. With the global lock held; answers the process started, if any.
    ProcessPtr raise(tmultiobject* obj, EventId event, std::function<void()> onFinished = {}, bool useWho = false);
    void raiseCoalesced(tmultiobject* obj, EventId event, bool useWho = false);
    // The object is shown: what was remembered while it was not is raised now.
    void shown(tmultiobject* obj, bool useWho = false);
    bool handlerRunning() const { return m_running; }

private:
    void start(tmultiobject* obj, EventId event, bool useWho);
    void next(tmultiobject* obj, bool useWho);
    static void take(std::vector<EventId>& set, EventId e);

    std::vector<EventId> m_order;
    std::vector<EventId> m_pending;    // global lock
    std::vector<EventId> m_whenShown;  // global lock
    bool m_running = false;            // global lock
};

// The Logo side of a control, beside the object class it is (a button is a tControlObject, a
// toolbar a container): it owns the native control, listens to it, and keeps its hint.
class LogoControl : public ControlListener, public MovableWithMouse {
public:
    explicit LogoControl(tmultiobject& self, errorConst notMade) : m_self(self), m_notMade(notMade) {}
    ~LogoControl() override;

    std::unique_ptr<NativeControl> native;  // instances, once created
    std::shared_ptr<ControlLayer> layer;    // the layer of the surface it is drawn on
    std::string hint;                       // as Logo reads it back

    tmultiobject& self() { return m_self; }
    errorConst notMadeError() const { return m_notMade; }

    // Puts a new native control into the layer of `surface`, shown or not, and repaints it. With
    // the global lock held.
    void attachNative(Surface& surface, std::unique_ptr<NativeControl> n);
    // Takes it out of its layer and frees it (erasing): its capture, hover and focus go, and what
    // it covered is repainted.
    void detachNative();
    // Shows or hides it (the `shown` setting); hiding drops its capture, hover and focus.
    void setVisible(bool on);
    void setEnabled(bool on);

    // The control's own answers to its native control's notices; none by default.
    void controlNotice(NativeControl& control, ControlNotice notice) override {}
    // Whether the object is being moved with the mouse (a press on its native control then does
    // nothing).
    bool allowPress(NativeControl& control) override;
    // Moved with the mouse (startMove, Shift with the right button): its place in its parent.
    Point mousePlace() override;
    void moveWithMouse(Point place) override;

    // Called when the object is shown (after the native control shows) and after it is moved or
    // resized; nothing by default.
    virtual void visibilityChanged(bool shown) {}
    virtual void geometryChanged() {}
    // Whether the object takes events now: its native control shows, unless the control shows
    // itself otherwise (a text box that does not edit shows as a picture). Global lock held.
    virtual bool takesEvents();
    // Where the object shows on its surface (that surface's pixels), when it shows: its native
    // control's rectangle unless it shows itself otherwise. Global lock held.
    virtual std::optional<std::pair<Surface*, Rect>> shownArea();
    // Where a named part of the control shows (a media player's bar buttons and sliders), for
    // input scripts that address it as NAME.PART; none by default. Global lock held.
    virtual std::optional<std::pair<Surface*, Rect>> partArea(const std::string& part) { return std::nullopt; }

private:
    tmultiobject& m_self;
    errorConst m_notMade;
};

// The control of an object that has one (the native part made), else the error of its class.
LogoControl& controlOf(tmultiobject* self);
// Its native control, cast to the kind its class makes.
template <class N>
N& nativeOf(tmultiobject* self) {
    return static_cast<N&>(*controlOf(self).native);
}

// ---- creation ----

// The start of every control's creation: the surface it goes on (its place must have one), the
// toolbar it sits on when its place is a toolbar, its creation parameters and its class.
struct ControlCreation {
    ControlCreation(ProcessContext& cx, tmultiobject& self);
    Surface& surface;
    NativeControl* toolbar;
    InitParams params;
    tmultiobject* cls;

    // The size (over the class's default w x h) and the place, read from the parameters, and
    // `shown`: a native control placed, sized and put into the surface's layer.
    void place(LogoControl& control, std::unique_ptr<NativeControl> n, std::int64_t w, std::int64_t h);

private:
    static Surface& surfaceOf(tmultiobject& self);
};

// ---- creation parameters ----

// [w h] from `size`, then `width` and `height`, over the class's default.
void readControlSize(InitParams& params, tmultiobject* cls, std::int64_t& w, std::int64_t& h);
// The place from `aPos` (absolute, which wins when both are given, as saved text writes both) or
// `pos` (cartesian), relative to `parent` when the control sits on a toolbar; else 0 0.
Point readControlPlace(InitParams& params, const Surface& surface, const NativeControl* parent);
// `shown` (else true).
bool readShown(InitParams& params);
// A truth value as settings take it: a number is true unless 0.
bool truthOf(tlogoobject* v);
// An integer of a setting, refused outside [lo, hi] by the number conversion.
std::int64_t numberIn(tlogoobject* v, std::int64_t lo, std::int64_t hi);

// ---- the settings and commands of every control ----

// aPos, pos, size, width, height, hint, enabled, shown, frozen.
extern const PropertyDef kControlProperties[9];
// size, width, height, hint, enabled, shown: a docked control has no place of its own.
extern const PropertyDef kDockedControlProperties[6];
// showme, hideme, enable, disable, .setpos, .setapos, startMove, toFront, toBack.
extern const PrimitiveRow kControlCommands[9];
// showme, hideme, enable, disable.
extern const PrimitiveRow kDockedControlCommands[4];
// The getters and setters of those rows, for classes that add their own around them.
void setControlShown(tmultiobject* s, tlogoobject* v);
void resizeControl(tmultiobject* s, std::int64_t w, std::int64_t h);

// A native class whose instances are T; proposed the window that owns the pages, a control goes
// onto the page it shows.
template <class T>
class ControlNative : public NativeClass {
public:
    tmultiobject* newInstance() const override { return new T(true); }
    tmultiobject* newClass() const override { return new T(false); }
    tmultiobject* placeFor(tmultiobject* proposed) const override;
};
tmultiobject* controlPlaceFor(tmultiobject* proposed);
template <class T>
tmultiobject* ControlNative<T>::placeFor(tmultiobject* proposed) const {
    return controlPlaceFor(proposed);
}

} // namespace qm
