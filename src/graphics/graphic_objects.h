// Pages, panes and turtles as Logo objects: the object records that own a drawing surface or a
// turtle, their classes, the current page and the window that owns the pages. The mouse of a page
// is page_input.h's, included here for those who hand it on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "interp/event_names.h"
#include "graphics/surface/surface.h"
#include "graphics/surface/turtle.h"
#include "primitives/main_object.h"
#include "objects/multiobject.h"
#include "graphics/page_input.h"

namespace qm {

// A turtle object; its instances own the turtle that draws on the surface of their place.
class tTurtle : public tControlObject {
public:
    explicit tTurtle(bool instance);
    ~tTurtle() override;
    std::unique_ptr<Turtle> turtle;  // instances, once created
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
};

// What pages and panes share: the drawing surface they own, whose owner they are.
class ScreenHolder : public SurfaceOwner {
public:
    std::unique_ptr<Surface> surface;  // instances, once created
    bool takesMouse() const override;
    bool objectTakesMouse(const SurfaceObject& object) const override;
};

// A page: a container of the objects that live on it.
class tlogopage : public tcontainerobject, public ScreenHolder {
public:
    explicit tlogopage(bool instance);
    ~tlogopage() override;
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    std::vector<Ref<tlogoobject>> who;  // the turtles a process on this page addresses
};

// A pane: a small surface placed on a page like a control.
class tlogopane : public tcontainingcontrol, public ScreenHolder {
public:
    explicit tlogopane(bool instance);
    ~tlogopane() override;
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    std::string hint;  // shown beside the pane when the pointer rests on it
};

// The turtle of the current object; erInitTurtle (78) when it has none.
Turtle& turtleOf(ProcessContext& cx);
tTurtle* turtleObjectOf(tmultiobject* obj);  // nil when obj is no turtle with a turtle
// The surface of the nearest page or pane from obj up its place chain, or nil.
Surface* surfaceFrom(tmultiobject* obj);
// The same for the current object; erInitPane (86) when there is none.
Surface& surfaceOf(ProcessContext& cx);
// The page or pane object owning a surface found that way.
tmultiobject* screenObjectFrom(tmultiobject* obj);

// A window showing a page's surface uses it on its own thread. While a keeper is set, a page being
// erased offers it its surface first: the keeper may take it (moving it out) to free it once the
// window has let go; what it leaves is freed at once. The keeper runs with the global lock held,
// after the next page to show has become the current page. Set and cleared with the lock held.
using ErasedSurfaceKeeper = std::function<void(std::unique_ptr<Surface>& surface)>;
void setErasedSurfaceKeeper(ErasedSurfaceKeeper keeper);

// The Logo object a turtle of a surface belongs to (nil for other surface objects).
tTurtle* ownerOf(SurfaceObject* o);

// The page shown now, or nil.
tlogopage* currentPage();
void setCurrentPage(tlogopage* page);
// Told, with the global lock held, whenever another page becomes the current page (never nil:
// when the current page is hidden and none follows, whatever shows it keeps its last picture).
// A window uses it to show the page. Set and cleared with the lock held.
using CurrentPageListener = std::function<void(tlogopage* page)>;
void setCurrentPageListener(CurrentPageListener listener);

// The window that owns the pages: it keeps their table in creation order and decides which page is
// shown (with the events that go with it), telling setCurrentPage what it chose. While an owner is
// set, turtles and panes whose place would be the owner's object go to its current page instead.
// Everything is called with the global lock held.
class PageOwner {
public:
    virtual ~PageOwner() = default;
    virtual tmultiobject* ownerObject() = 0;
    // A page has its surface now; the first page becomes the current page.
    virtual void pageCreated(tlogopage* page) = 0;
    // A page is being erased: out of the table, and another page shown when it was the current one.
    virtual void pageErased(tlogopage* page) = 0;
    // A page shows itself (`showme`), or hides itself (`hideme`, then `page` is the page hiding).
    virtual void pageShowAsked(tlogopage* page, bool show) = 0;
};
// Set and cleared with the global lock held; the owner outlives the pages it was told of.
void setPageOwner(PageOwner* owner);
PageOwner* pageOwner();
// showme and hideme of a page: through the owner when there is one.
void showPageItself(tlogopage* page, bool show);

// Raises an event of an object in a new process (nothing when it has no handler).
void raiseObjectEvent(tmultiobject* obj, EventId event);
// Answers what a move did with the events it asks for: onBounce, then onCollide.
void afterMove(tmultiobject* mover, const MoveResult& result);

// Makes the classes Turtle, Page and Pane with their procedures; at start-up.
void registerGraphicClasses(tMainLogoObject& main);
// `.planned` (anim_prims.cpp).
void registerAnimationPrimitives(tMainLogoObject& main);
// The graphics' own primitives and classes, registered in the start-up order.
void registerGraphicsPrimitives(tMainLogoObject& main);
// Makes `cx` work on the page as a process does while the page is shown: the page is its current
// object and the page's turtles its who list.
void enterPage(ProcessContext& cx, tlogopage* page);

} // namespace qm
