// Pages, panes and turtles as objects: their records and classes, creation from the initialisation
// list, erasing, the current page and its owner, and events after moves.
#include "graphics/graphic_objects.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "graphics/drawlist_prims.h"
#include "graphics/paint_prims.h"
#include "graphics/mouse_cursor.h"
#include "graphics/shape_anim.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "graphics/graphic_props.h"
#include "graphics/init_params.h"
#include "values/language.h"
#include "graphics/logo_image.h"
#include "interp/name_codes.h"
#include "primitives/primitives.h"
#include "interp/property_rows.h"
#include "primitives/registry.h"

namespace qm {

namespace {

tlogopage* g_currentPage = nullptr;  // not held: a page clears it when it is erased
ErasedSurfaceKeeper g_surfaceKeeper;   // the global lock
CurrentPageListener g_pageListener;    // the global lock
PageOwner* g_pageOwner = nullptr;      // the global lock

// Every change of the current page goes through here, so that whatever shows it follows.
void makeCurrent(tlogopage* page) {
    if (page == g_currentPage) return;
    g_currentPage = page;
    // The animated shapes of the page shown step on; those of other pages wait for theirs.
    shapeAnimator().pageShown(page ? page->surface.get() : nullptr);
    if (page && g_pageListener) g_pageListener(page);
}

// ---- native classes ----

template <class T>
class NativeOf : public NativeClass {
public:
    tmultiobject* newInstance() const override { return new T(true); }
    tmultiobject* newClass() const override { return new T(false); }
};

// Turtles and panes proposed the window that owns the pages go to the page it shows.
template <class T>
class OnPageNative : public NativeOf<T> {
public:
    tmultiobject* placeFor(tmultiobject* proposed) const override {
        if (!g_pageOwner || proposed != g_pageOwner->ownerObject()) return proposed;
        if (!g_currentPage) throw eLogoException(erNoPageCreateObj);
        return g_currentPage;
    }
};

// Pages sit in no place: they are registered with the main object, whoever makes them.
class PageNative : public NativeOf<tlogopage> {
public:
    tmultiobject* placeFor(tmultiobject*) const override { return nullptr; }
};

const OnPageNative<tTurtle> kTurtleNative;
const PageNative kPageNative;
const OnPageNative<tlogopane> kPaneNative;


std::int64_t sizeNumber(tlogoobject* v) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    return nearest(v->ToReal());
}

// [w h] from `size`, then `width` and `height`, over the class's default.
void readSize(InitParams& params, tmultiobject* cls, std::int64_t& w, std::int64_t& h) {
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prSize)) {
        if (!v->IsList()) throw eLogoException(erExpectList2, v.get());
        auto* l = static_cast<tLogoList*>(v.get());
        if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
            throw eLogoException(erExpectList2, v.get());
        w = sizeNumber(l->element);
        h = sizeNumber(l->rest->element);
    }
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prWidth)) w = sizeNumber(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prHeight)) h = sizeNumber(v.get());
}

} // namespace

// ---- turtles ----

tTurtle::tTurtle(bool instance) : tControlObject(instance) { needsPlace = true; }
tTurtle::~tTurtle() = default;

void tTurtle::OnCreate(ProcessContext& cx) {
    if (!isInstance || turtle || erased) return;
    Surface* surface = surfaceFrom(place);
    if (!surface) throw eLogoException(erInvalidPlace, this);
    InitParams params(cx);
    tmultiobject* cls = firstClass();
    const AnyMargin margin = anyMarginFrom(anyVariable("anypos"));

    TurtleSetup setup;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prHomeState)) setup.homeState = readHomeState(v.get(), *surface, margin, anyAngleRange());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prHeading)) setup.heading = numberOrAny(v.get(), anyAngleRange());
    Ref<tlogoobject> apos = params.take(prAPos);
    Ref<tlogoobject> pos = params.take(prPos);
    if (apos) setup.absolutePosition = readPosition(apos.get(), *surface, false, margin);
    else if (pos) setup.position = readPosition(pos.get(), *surface, true, margin);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prTurtleXCor)) setup.x = cartesianCoordinate(v.get(), *surface, true, margin);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prTurtleYCor)) setup.y = cartesianCoordinate(v.get(), *surface, false, margin);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prRangeStyle)) setup.rangeStyle = rangeStyleOfValue(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prRange)) {
        if (std::optional<Rect> r = readRectangle(v.get(), *surface, true)) setup.range = fullRectangle(*r, *surface);
    }
    const bool shownGiven = params.has(prShown);
    turtle = std::make_unique<Turtle>(*surface, setup);
    turtle->setOwner(this);
    declareTurtleProperties(this);
    // Shown unless the initialisation list says otherwise (it is applied after this).
    if (!shownGiven) turtle->setShown(true);
}

void tTurtle::OnErased() { turtle.reset(); }

tTurtle* turtleObjectOf(tmultiobject* obj) {
    auto* t = dynamic_cast<tTurtle*>(obj);
    return t && t->turtle ? t : nullptr;
}

Turtle& turtleOf(ProcessContext& cx) {
    tTurtle* t = turtleObjectOf(currentObject(cx));
    if (!t) throw eLogoException(erInitTurtle);
    return *t->turtle;
}

tTurtle* ownerOf(SurfaceObject* o) {
    auto* t = dynamic_cast<Turtle*>(o);
    return t ? t->owner() : nullptr;
}

// ---- pages and panes ----

tlogopage::tlogopage(bool instance) : tcontainerobject(instance) {}
tlogopage::~tlogopage() = default;

void tlogopage::OnCreate(ProcessContext& cx) {
    if (!isInstance || surface || erased) return;
    InitParams params(cx);
    tmultiobject* cls = firstClass();
    std::int64_t w = Surface::kPageWidth, h = Surface::kPageHeight;
    readSize(params, cls, w, h);
    Rgb bg = kWhite;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prBgColour)) bg = colourOfValue(v.get()) & kRgbMask;
    params.take(prAPos);
    params.take(prPos);
    surface = std::make_unique<Surface>(w, h, bg);
    declareScreenProperties(this, true);
    surface->setOwner(this);
    if (g_pageOwner) g_pageOwner->pageCreated(this);
    else if (!g_currentPage) makeCurrent(this);
}

void tlogopage::OnErased() {
    who.clear();
    forgetPageInput(this);
    if (g_pageOwner) {
        g_pageOwner->pageErased(this);
        if (g_currentPage == this) g_currentPage = nullptr;  // no other page was left to show
    } else if (g_currentPage == this) {
        g_currentPage = nullptr;
        // The next page to show is the first other page still there.
        for (tmultiobject* o = firstObject(); o; o = o->next)
            if (auto* p = dynamic_cast<tlogopage*>(o); p && p != this && p->surface && !p->erased) {
                makeCurrent(p);
                break;
            }
    }
    if (surface) surface->setOwner(nullptr);  // a keeper may keep it longer than this record
    forgetPaintingOn(surface.get());
    if (g_surfaceKeeper && surface) g_surfaceKeeper(surface);
    surface.reset();
}

void setErasedSurfaceKeeper(ErasedSurfaceKeeper keeper) {
    QM_ASSERT_LOCK_HELD();
    g_surfaceKeeper = std::move(keeper);
}

tlogopane::tlogopane(bool instance) : tcontainingcontrol(instance) { needsPlace = true; }
tlogopane::~tlogopane() = default;

void tlogopane::OnCreate(ProcessContext& cx) {
    if (!isInstance || surface || erased) return;
    Surface* onto = surfaceFrom(place);
    if (!onto) throw eLogoException(erInvalidPlace, this);
    InitParams params(cx);
    tmultiobject* cls = firstClass();
    std::int64_t w = Surface::kPaneWidth, h = Surface::kPaneHeight;
    readSize(params, cls, w, h);
    // The background: the parameter, else the class's bgcolour1 unless the page already has that
    // colour, then its bgcolour2.
    Rgb bg = kWhite;
    if (Ref<tlogoobject> v = params.take(prBgColour)) {
        bg = colourOfValue(v.get()) & kRgbMask;
    } else if (cls) {
        try {
            if (tLogoVarDesc* d = cls->findVariable(dictCode("name", "bgcolour1")); d && d->Value()) {
                bg = colourOfValue(d->Value()) & kRgbMask;
                if (bg == onto->backgroundColour())
                    if (tLogoVarDesc* d2 = cls->findVariable(dictCode("name", "bgcolour2")); d2 && d2->Value())
                        bg = colourOfValue(d2->Value()) & kRgbMask;
            }
        } catch (eLogoException&) {
        }
    }
    Point at{0, 0};
    if (Ref<tlogoobject> v = params.take(prAPos)) at = nearestPoint(readPosition(v.get(), *onto, false));
    else if (Ref<tlogoobject> v = params.take(prPos)) at = onto->toAbsolutePixel(readPosition(v.get(), *onto, true));
    surface = std::make_unique<Surface>(w, h, bg);
    onto->addChild(surface.get(), at);
    declareScreenProperties(this, false);
    surface->setOwner(this);
}

namespace {

// The turtles that live on a surface, erased as `erasecomplete` erases them: their destroy
// procedures run and their processes end. A process that belonged to one of them ends once the
// whole erase is over (the erase primitive sees to that); any other error is passed on after the
// rest are gone. Turtles whose page is being erased with them are left to the page.
void eraseTurtlesOn(Surface* surface) {
    ProcessContext* cx = currentContext();
    if (!surface || !cx || !cx->process) return;
    std::vector<Ref<tTurtle>> doomed;
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (auto* t = dynamic_cast<tTurtle*>(o); t && t->isInstance && !t->erased && t->turtle &&
                                                 t->turtle->surface() == surface && t->owner && !t->owner->erased)
            doomed.emplace_back(t);
    if (doomed.empty()) return;
    const std::string eraseWord = firstWord("dict", "erasecomplete");
    std::exception_ptr firstError;
    for (const Ref<tTurtle>& t : doomed) {
        if (t->erased || !t->owner) continue;
        tlogoobject* savedMe = cx->me;
        struct RestoreMe {
            ProcessContext* cx;
            tlogoobject* me;
            ~RestoreMe() { cx->me = me; }
        } restore{cx, savedMe};
        cx->me = t->owner;
        ListBuilder b;
        Ref<tlogoobject> command = makeRawWord(eraseWord), name = makeRawWord("\"" + t->name);
        b.append(command.get());
        b.append(name.get());
        Ref<tLogoList> line = b.finish();
        try {
            runInstructionList(*cx, line.get());
        } catch (const eTerminateException&) {
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

} // namespace

// A pane takes the turtles on it along; its surface goes last, whatever their erasing raised.
void tlogopane::OnErased() {
    struct DropSurface {
        tlogopane* pane;
        ~DropSurface() {
            forgetPaintingOn(pane->surface.get());
            pane->surface.reset();
        }
    } drop{this};
    eraseTurtlesOn(surface.get());
}

Surface* surfaceFrom(tmultiobject* obj) {
    tmultiobject* o = screenObjectFrom(obj);
    return o ? dynamic_cast<ScreenHolder*>(o)->surface.get() : nullptr;
}

tmultiobject* screenObjectFrom(tmultiobject* obj) {
    for (tmultiobject* o = obj; o; o = o->place)
        if (auto* s = dynamic_cast<ScreenHolder*>(o); s && s->surface) return o;
    return nullptr;
}

Surface& surfaceOf(ProcessContext& cx) {
    Surface* s = surfaceFrom(currentObject(cx));
    if (!s) throw eLogoException(erInitPane);
    return *s;
}

tlogopage* currentPage() { return g_currentPage; }
void setCurrentPage(tlogopage* page) { makeCurrent(page); }

void setPageOwner(PageOwner* owner) {
    QM_ASSERT_LOCK_HELD();
    g_pageOwner = owner;
}

PageOwner* pageOwner() { return g_pageOwner; }

void showPageItself(tlogopage* page, bool show) {
    if (g_pageOwner) g_pageOwner->pageShowAsked(page, show);
    else if (show) makeCurrent(page);
    else if (g_currentPage == page) makeCurrent(nullptr);
}

void setCurrentPageListener(CurrentPageListener listener) {
    QM_ASSERT_LOCK_HELD();
    g_pageListener = std::move(listener);
}

// ---- events ----

void raiseObjectEvent(tmultiobject* obj, EventId event) {
    if (!obj || obj->erased) return;
    raiseEvent(obj, eventCode(event));
}

void afterMove(tmultiobject* mover, const MoveResult& result) {
    if (result.bounced) raiseObjectEvent(mover, evOnBounce);
    if (result.collidedWith) raiseObjectEvent(mover, evOnCollide);
}

// ---- classes ----

namespace {

} // namespace

void registerGraphicClasses(tMainLogoObject& main) {
    tTurtle* turtleClass = makeVisibleClass<tTurtle>(main, clTurtle, "turtle", kTurtleNative);
    tlogopage* pageClass = makeVisibleClass<tlogopage>(main, clPage, "page", kPageNative);
    tlogopane* paneClass = makeVisibleClass<tlogopane>(main, clPane, "pane", kPaneNative);
    for (tmultiobject* c : {static_cast<tmultiobject*>(pageClass), static_cast<tmultiobject*>(paneClass)})
        c->declareCommon(dictCode("name", "savePicture"), makeBool(true));
    registerTurtleProcedures(main, *turtleClass);
    registerScreenProcedures(main, *pageClass, *paneClass);
    registerPointerProcedures(main, *turtleClass, *pageClass, *paneClass);
    registerDrawListProcedures(main, *turtleClass);
    registerPaintProcedures(main, *pageClass, *paneClass);
    Turtle::setOverlapModeReader(overlapModeIsRectangles);
}

// ---- processes on pages ----

void enterPage(ProcessContext& cx, tlogopage* page) {
    cx.me = page;
    std::vector<Ref<tmultiobject>> objs;
    for (auto& w : page->who)
        if (auto* o = dynamic_cast<tmultiobject*>(w.get()); o && !o->erased) objs.emplace_back(o);
    if (!objs.empty()) tellObjects(cx, objs);
}

// ---- registration ----

void registerGraphicsPrimitives(tMainLogoObject& main) {
    registerImagePrimitives(main);
    registerAnimationPrimitives(main);
    registerCursorPrimitives(main);
    registerGraphicClasses(main);
}

} // namespace qm
