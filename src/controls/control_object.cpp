// The Logo side every control shares: its native part, creation parameters, the settings and
// commands of every control, and raising its events.
#include "controls/control_object.h"

#include <algorithm>

#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "graphics/page_input.h"
#include "interp/name_codes.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "primitives/control_support.h"

namespace qm {

// ---- events ----

ProcessPtr ControlEvents::raise(tmultiobject* obj, EventId event, std::function<void()> onFinished, bool useWho) {
    // When the object has no handler for the event, or an empty one, onFinished runs at once,
    // before this returns, and no process is made. Callers' continuations therefore run in every
    // case.
    QM_ASSERT_LOCK_HELD();
    const int32_t code = eventCode(event);
    tlogoobject* handler = obj->findHandler(code);
    if (!handler || handler->IsEmpty()) {
        if (onFinished) onFinished();
        return nullptr;
    }
    ProcessSetup setup;
    // The process name joins "@", the object's name and the event's text, and the process table
    // makes that name unique.
    setup.name = processes().uniqueName("@" + obj->name + nameCodes().textOf(code));
    setup.kind = pkEvent;
    setup.eventCode = code;
    setup.object = obj;
    setup.instructions = handler;
    // Climbs the chain of places to the first page. Its who entries that are objects and are not
    // erased become the tell list, and hasTellList is set only if one remains. With no page on the
    // way, there is no tell list.
    if (useWho)
        for (tmultiobject* o = obj->place; o; o = o->place)
            if (auto* page = dynamic_cast<tlogopage*>(o)) {
                for (auto& w : page->who)
                    if (auto* t = asObject(w.get()); t && !t->erased) setup.tellList.emplace_back(t);
                setup.hasTellList = !setup.tellList.empty();
                break;
            }
    setup.onFinished = std::move(onFinished);
    setup.callbackObject = obj;
    // The callback is copied before setup is moved away, so it can still run here if the process
    // fails to start. The continuation is then not lost.
    auto callback = setup.onFinished;
    ProcessPtr p = processes().start(std::move(setup));
    if (!p && callback) callback();
    return p;
}

// Keeps the list free of duplicates and in the order of first arrival.
void ControlEvents::take(std::vector<EventId>& set, EventId e) {
    if (std::find(set.begin(), set.end(), e) == set.end()) set.push_back(e);
}

// While the control is not showing, the event is held in m_whenShown; while a handler runs, it
// waits in m_pending. Repeats merge, so three changes made during one run cause only one more run.
void ControlEvents::raiseCoalesced(tmultiobject* obj, EventId event, bool useWho) {
    QM_ASSERT_LOCK_HELD();
    LogoControl& c = controlOf(obj);
    bool takesEvents;
    {
        std::lock_guard guard(controlsLock());
        takesEvents = c.native->showing();
    }
    if (!takesEvents) {
        take(m_whenShown, event);
        return;
    }
    if (m_running) {
        take(m_pending, event);
        return;
    }
    start(obj, event, useWho);
}

// Events held while hidden join the pending ones; the next one starts only when nothing is
// running.
void ControlEvents::shown(tmultiobject* obj, bool useWho) {
    QM_ASSERT_LOCK_HELD();
    for (EventId e : m_whenShown) take(m_pending, e);
    m_whenShown.clear();
    if (!m_running) next(obj, useWho);
}

// m_running is set before raise because raise may call the continuation at once when there is no
// handler. That clears the flag and chains straight into the next pending event. keep holds the
// object alive until the continuation runs.
void ControlEvents::start(tmultiobject* obj, EventId event, bool useWho) {
    m_running = true;
    Ref<tmultiobject> keep(obj);
    raise(obj, event, [this, keep, useWho] {
        m_running = false;
        next(keep.get(), useWho);
    }, useWho);
}

// On an erased object the pending events are left unstarted.
void ControlEvents::next(tmultiobject* obj, bool useWho) {
    if (m_pending.empty() || obj->erased) return;
    // The first pending event in the order given; events not in the order come last.
    auto rank = [this](EventId e) {
        const auto at = std::find(m_order.begin(), m_order.end(), e);
        return static_cast<std::size_t>(at - m_order.begin());
    };
    auto first = std::min_element(m_pending.begin(), m_pending.end(),
                                  [&](EventId a, EventId b) { return rank(a) < rank(b); });
    const EventId e = *first;
    m_pending.erase(first);
    start(obj, e, useWho);
}

// ---- the native part ----

LogoControl::~LogoControl() {
    // Removes the native part from its layer, under the controls lock, only while both are still
    // held. detachNative resets both, so nothing is removed twice.
    if (!native || !layer) return;
    std::lock_guard guard(controlsLock());
    layer->remove(native.get());
}

// An object that is not a control fails with erInitGraphic. A control whose native part has not
// been made fails with that control's own notMadeError.
LogoControl& controlOf(tmultiobject* self) {
    auto* c = dynamic_cast<LogoControl*>(self);
    if (!c) throw eLogoException(erInitGraphic);
    if (!c->native) throw eLogoException(c->notMadeError());
    return *c;
}

// The back-pointers and the hint are set before the layer gets the control under the lock, so the
// layer sees it complete; it is then repainted.
void LogoControl::attachNative(Surface& surface, std::unique_ptr<NativeControl> n) {
    QM_ASSERT_LOCK_HELD();
    layer = ControlLayer::of(surface);
    native = std::move(n);
    native->object = &m_self;
    native->listener = this;
    native->hint = hint;
    {
        std::lock_guard guard(controlsLock());
        layer->add(native.get());
    }
    native->repaint();
}

// The surface rectangle is read before removal so that the area the control covered can be
// repainted afterwards. The back-pointers are cleared under the lock, so the layer no longer
// reaches this object through the native part.
void LogoControl::detachNative() {
    QM_ASSERT_LOCK_HELD();
    if (!native) return;
    Rect r;
    if (layer) layer->forget(native.get());
    {
        std::lock_guard guard(controlsLock());
        r = native->surfaceRect();
        if (layer) layer->remove(native.get());
        native->object = nullptr;
        native->listener = nullptr;
    }
    if (layer) layer->repaint(r);
    native.reset();
    layer.reset();
}

// Returns early when nothing changes, so visibilityChanged fires only on a real change. When
// hiding, the layer forgets the control before the change.
void LogoControl::setVisible(bool on) {
    if (native->visible == on) return;
    if (!on && layer) layer->forget(native.get());
    native->update([&] { native->visible = on; });
    visibilityChanged(on);
}

// Unlike setVisible, there is no early return here; when disabling, the layer forgets the control
// first.
void LogoControl::setEnabled(bool on) {
    if (!on && layer) layer->forget(native.get());
    native->update([&] { native->enabled = on; });
}

// Returns rect's top-left, which is counted from the parent toolbar's origin when the control has
// one.
Point LogoControl::mousePlace() {
    std::lock_guard guard(controlsLock());
    return {native->rect.left, native->rect.top};
}

void LogoControl::moveWithMouse(Point place) {
    if (!native) return;
    native->update([&] { native->rect = Rect::fromSize(place.x, place.y, native->rect.width(), native->rect.height()); });
    geometryChanged();
}

// A press is refused only while the object's mouse state says it is being moved or resized; with
// no mouse state, every press is taken.
bool LogoControl::allowPress(NativeControl&) {
    return !m_self.mouse || (!m_self.mouse->moving && !m_self.mouse->resizing);
}

// Only the page owner's own object is replaced, by the current page; doing so without a current
// page throws erNoPageCreateObj.
tmultiobject* controlPlaceFor(tmultiobject* proposed) {
    PageOwner* owner = pageOwner();
    if (!owner || proposed != owner->ownerObject()) return proposed;
    if (!currentPage()) throw eLogoException(erNoPageCreateObj);
    return currentPage();
}

// ---- creation parameters ----

bool truthOf(tlogoobject* v) {
    // A number counts as true when it is not zero, so 0.5 is true and 0 is false.
    if (v->IsNumber()) return v->ToReal() != 0;  // numbers: anything but 0 is true
    return v->ToBool();
}

// The bounds are narrowed to int32 before ToIntRange does the range check; every caller here
// passes bounds within int32.
std::int64_t numberIn(tlogoobject* v, std::int64_t lo, std::int64_t hi) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    return v->ToIntRange(static_cast<int32_t>(lo), static_cast<int32_t>(hi));
}

namespace {

// Needs a list of exactly two elements, each from 0 to 32767. [10 20] gives a=10 and b=20, while
// [10] or [10 20 30] throws erExpectList2.
void readTwo(tlogoobject* v, std::int64_t& a, std::int64_t& b) {
    if (!v->IsList() || v->IsEmpty()) throw eLogoException(erExpectList2, v);
    auto* l = static_cast<tLogoList*>(v);
    if (!l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
        throw eLogoException(erExpectList2, v);
    a = numberIn(l->element, 0, 32767);
    b = numberIn(l->rest->element, 0, 32767);
}

} // namespace

// size is read first, and then width and height override it: size [100 30] with width 50 gives 50
// by 30. When none is given, the caller's defaults stay.
void readControlSize(InitParams& params, tmultiobject* cls, std::int64_t& w, std::int64_t& h) {
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prSize)) readTwo(v.get(), w, h);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prWidth)) w = numberIn(v.get(), 0, 32767);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prHeight)) h = numberIn(v.get(), 0, 32767);
}

// Both apos and pos are taken from params even when apos wins, so neither is left over. apos is
// used as is. pos is turned into an absolute pixel and then counted from the toolbar's top-left:
// pos at (120,40) in a toolbar at (100,10) gives (20,30).
Point readControlPlace(InitParams& params, const Surface& surface, const NativeControl* parent) {
    Ref<tlogoobject> apos = params.take(prAPos), pos = params.take(prPos);
    if (apos) return nearestPoint(readPosition(apos.get(), surface, false));
    if (!pos) return {0, 0};
    const Point abs = surface.toAbsolutePixel(readPosition(pos.get(), surface, true));
    const Point origin = parent ? Point{parent->surfaceRect().left, parent->surfaceRect().top} : Point{0, 0};
    return {abs.x - origin.x, abs.y - origin.y};
}

// A control is shown unless the parameters say otherwise.
bool readShown(InitParams& params) {
    Ref<tlogoobject> v = params.take(prShown);
    return v ? truthOf(v.get()) : true;
}

Surface& ControlCreation::surfaceOf(tmultiobject& self) {
    Surface* s = surfaceFrom(self.place);
    if (!s) throw eLogoException(erInvalidPlace, &self);
    return *s;
}

// When the place is a control that has a native part, that part becomes the parent of the new one;
// otherwise there is none.
ControlCreation::ControlCreation(ProcessContext& cx, tmultiobject& self)
    : surface(surfaceOf(self)),
      toolbar([&]() -> NativeControl* {
          auto* bar = dynamic_cast<LogoControl*>(self.place);
          return bar && bar->native ? bar->native.get() : nullptr;
      }()),
      params(cx),
      cls(self.firstClass()) {}

// The parent is set on the native part before its rectangle is built from the place read against
// the same toolbar, and only then is it attached. The w and h passed in are the defaults that the
// parameters may override.
void ControlCreation::place(LogoControl& control, std::unique_ptr<NativeControl> n, std::int64_t w, std::int64_t h) {
    readControlSize(params, cls, w, h);
    n->parent = toolbar;
    const Point at = readControlPlace(params, surface, toolbar);
    n->rect = Rect::fromSize(at.x, at.y, w, h);
    n->visible = readShown(params);
    control.attachNative(surface, std::move(n));
}

// ---- the settings of every control ----

namespace {

Surface* surfaceOfControl(tmultiobject* o) { return surfaceFrom(o ? o->place : nullptr); }

// The top-left pixel of where a control's position counts from: its toolbar's, else the surface's.
Point parentOrigin(const NativeControl& n) {
    return n.parent ? Point{n.parent->surfaceRect().left, n.parent->surfaceRect().top} : Point{0, 0};
}

// Reads rect as stored, which is counted from the toolbar when there is one. getPos instead uses
// the surface rectangle, turned into the surface's Cartesian values.
tlogoobject* getAPos(tmultiobject* s) {
    const Rect r = controlOf(s).native->rect;
    return pointValue(static_cast<LReal>(r.left), static_cast<LReal>(r.top));
}
void moveTo(tmultiobject* s, Point at) {
    LogoControl& c = controlOf(s);
    c.native->update([&] { c.native->rect = Rect::fromSize(at.x, at.y, c.native->rect.width(), c.native->rect.height()); });
    c.geometryChanged();
}
void setAPos(tmultiobject* s, tlogoobject* v) {
    // Called for its check alone: a control with no native part throws before the surface is
    // looked up.
    controlOf(s);
    Surface* surface = surfaceOfControl(s);
    if (!surface) throw eLogoException(erInvalidPlace, s);
    moveTo(s, nearestPoint(readPosition(v, *surface, false)));
}
tlogoobject* getPos(tmultiobject* s) {
    LogoControl& c = controlOf(s);
    Surface* surface = surfaceOfControl(s);
    const Rect r = c.native->surfaceRect();
    // With no surface, the raw pixel values are returned.
    if (!surface) return pointValue(static_cast<LReal>(r.left), static_cast<LReal>(r.top));
    const RealPoint p = surface->toCartesian({static_cast<LReal>(r.left), static_cast<LReal>(r.top)});
    return pointValue(p.x, p.y);
}
void setPos(tmultiobject* s, tlogoobject* v) {
    LogoControl& c = controlOf(s);
    Surface* surface = surfaceOfControl(s);
    if (!surface) throw eLogoException(erInvalidPlace, s);
    const Point abs = surface->toAbsolutePixel(readPosition(v, *surface, true));
    const Point origin = parentOrigin(*c.native);
    moveTo(s, {abs.x - origin.x, abs.y - origin.y});
}
tlogoobject* getSize(tmultiobject* s) {
    const Rect r = controlOf(s).native->rect;
    return pointValue(static_cast<LReal>(r.width()), static_cast<LReal>(r.height()));
}
void setSize(tmultiobject* s, tlogoobject* v) {
    std::int64_t w = 0, h = 0;
    readTwo(v, w, h);
    resizeControl(s, w, h);
}
tlogoobject* getWidth(tmultiobject* s) { return makeInt(static_cast<int32_t>(controlOf(s).native->rect.width())); }
void setWidth(tmultiobject* s, tlogoobject* v) { resizeControl(s, numberIn(v, 0, 32767), controlOf(s).native->rect.height()); }
tlogoobject* getHeight(tmultiobject* s) { return makeInt(static_cast<int32_t>(controlOf(s).native->rect.height())); }
void setHeight(tmultiobject* s, tlogoobject* v) { resizeControl(s, controlOf(s).native->rect.width(), numberIn(v, 0, 32767)); }
tlogoobject* getHint(tmultiobject* s) { return makeRawWord(controlOf(s).hint); }
// One trailing NUL is dropped. The text is kept both on the control, where attachNative takes it
// from, and on the native part under the controls lock.
void setHint(tmultiobject* s, tlogoobject* v) {
    LogoControl& c = controlOf(s);
    std::string text = v->PrintText(false);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    c.hint = text;
    std::lock_guard guard(controlsLock());
    c.native->hint = std::move(text);
}
tlogoobject* getEnabled(tmultiobject* s) { return makeBool(controlOf(s).native->enabled); }
void setEnabled(tmultiobject* s, tlogoobject* v) { controlOf(s).setEnabled(truthOf(v)); }
tlogoobject* getShown(tmultiobject* s) { return makeBool(controlOf(s).native->visible); }

// frozen: the user may not move the control with the mouse (startMove, Shift with the right button).
tlogoobject* getFrozen(tmultiobject* s) { return makeBool(mouseStateOf(s).frozen); }
void setFrozen(tmultiobject* s, tlogoobject* v) { mouseStateOf(s).frozen = truthOf(v); }

} // namespace

void setControlShown(tmultiobject* s, tlogoobject* v) { controlOf(s).setVisible(truthOf(v)); }

// The top-left stays where it is; the setters that call this limit each side to 0..32767 through
// numberIn.
void resizeControl(tmultiobject* s, std::int64_t w, std::int64_t h) {
    LogoControl& c = controlOf(s);
    c.native->update([&] { c.native->rect = Rect::fromSize(c.native->rect.left, c.native->rect.top, w, h); });
    c.geometryChanged();
}

// Docked controls get the same settings minus apos, pos and frozen, so they cannot be placed or
// frozen from Logo.
const PropertyDef kControlProperties[9] = {
    {prAPos, getAPos, setAPos},   {prPos, getPos, setPos},       {prSize, getSize, setSize},
    {prWidth, getWidth, setWidth}, {prHeight, getHeight, setHeight}, {prHint, getHint, setHint},
    {prEnabled, getEnabled, setEnabled}, {prShown, getShown, setControlShown}, {prFrozen, getFrozen, setFrozen},
};

const PropertyDef kDockedControlProperties[6] = {
    {prSize, getSize, setSize},   {prWidth, getWidth, setWidth},       {prHeight, getHeight, setHeight},
    {prHint, getHint, setHint},   {prEnabled, getEnabled, setEnabled}, {prShown, getShown, setControlShown},
};

// ---- the commands of every control ----

namespace {

tmultiobject* self(ProcessContext& cx) { return currentObject(cx); }

// showme, hideme, enable and disable: a truth setting of the control itself set to one value.
template <void (*Set)(tmultiobject*, tlogoobject*), bool Value>
void primSetOwnFlag(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> v = makeBool(Value);
    Set(self(cx), v.get());
    finish(cx, n, nullptr);
}
void primDotSetpos(ProcessContext& cx, int32_t n) {
    setPos(self(cx), input(cx, n, 0));
    finish(cx, n, nullptr);
}
void primDotSetapos(ProcessContext& cx, int32_t n) {
    setAPos(self(cx), input(cx, n, 0));
    finish(cx, n, nullptr);
}
// A control with no layer is left where it is.
void restack(ProcessContext& cx, bool front) {
    LogoControl& c = controlOf(self(cx));
    if (!c.layer) return;
    c.native->update([&] {
        if (front) c.layer->toFront(c.native.get());
        else c.layer->toBack(c.native.get());
    });
}
void primToFront(ProcessContext& cx, int32_t n) {
    restack(cx, true);
    finish(cx, n, nullptr);
}
void primToBack(ProcessContext& cx, int32_t n) {
    restack(cx, false);
    finish(cx, n, nullptr);
}
void primStartMove(ProcessContext& cx, int32_t n) {
    // Checked first, so startMove on a control whose native part is not made throws before any
    // move starts.
    controlOf(self(cx));
    startMouseMove(self(cx));
    finish(cx, n, nullptr);
}

} // namespace

const PrimitiveRow kControlCommands[9] = {
    {"showme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setControlShown, true>},
    {"hideme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setControlShown, false>},
    {"enable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, true>},
    {"disable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, false>},
    {".setpos", DescKind::Main, 1, false, etFun, primDotSetpos},
    {".setapos", DescKind::Main, 1, false, etFun, primDotSetapos},
    {"startMove", DescKind::Main, 0, false, etFun, primStartMove},
    {"toFront", DescKind::Main, 0, false, etFun, primToFront},
    {"toBack", DescKind::Main, 0, false, etFun, primToBack},
};

// Docked controls lack the moving and stacking commands and keep only showing and enabling.
const PrimitiveRow kDockedControlCommands[4] = {
    {"showme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setControlShown, true>},
    {"hideme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setControlShown, false>},
    {"enable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, true>},
    {"disable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, false>},
};

} // namespace qm
