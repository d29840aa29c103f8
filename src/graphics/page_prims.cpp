// Page and pane primitives: the background and its colour, the origin and both coordinate
// systems, cleaning, the turtles on a surface, stacking, and the properties of pages and panes.
#include "interp/dictionary.h"
#include "primitives/keyboard.h"
#include "graphics/graphic_props.h"
#include "values/language.h"
#include "interp/name_codes.h"
#include "graphics/paint_prims.h"
#include "primitives/registry.h"

namespace qm {

// Accepts only a list of exactly two elements. An empty, one-element or longer list raises
// erExpectList2 with the whole value, and a non-number element raises erExpectNumber with that
// element; for example [3 x] fails on x and [1 2 3] fails on the list.
tLogoList* twoNumbers(tlogoobject* v) {
    if (!v->IsList()) throw eLogoException(erExpectList2, v);
    auto* l = static_cast<tLogoList*>(v);
    // The rest of a list may end as a null pointer or as an empty list, so both forms are checked
    // at the second and third positions.
    if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
        throw eLogoException(erExpectList2, v);
    if (!l->element->IsNumber()) throw eLogoException(erExpectNumber, l->element);
    if (!l->rest->element->IsNumber()) throw eLogoException(erExpectNumber, l->rest->element);
    return l;
}

namespace {

// Every page and pane property goes through this, so an object without a surface raises erInitPane
// before anything is read or changed.
Surface& screen(tmultiobject* self) {
    Surface* s = surfaceFrom(self);
    if (!s) throw eLogoException(erInitPane);
    return *s;
}

// Coordinates stay real here; callers that need pixels round them with nearestPoint or nearest.
RealPoint pointOf(tlogoobject* v) {
    tLogoList* l = twoNumbers(v);
    return {l->element->ToReal(), l->rest->element->ToReal()};
}

// ---- properties ----

tlogoobject* getBgColour(tmultiobject* self) { return colourValue(static_cast<int32_t>(screen(self).backgroundColour())); }
// Changing the background colour raises onClean on the page or pane that owns the surface, as
// cleaning does.
void setBgColour(tmultiobject* self, tlogoobject* v) {
    Surface& s = screen(self);
    const Rgb c = rgbOfValue(v);
    s.setBackgroundColour(c);
    raiseObjectEvent(screenObjectFrom(self), evOnClean);
}

tlogoobject* getLineColour(tmultiobject* self) { return colourValue(static_cast<int32_t>(screen(self).lineColour())); }
void setLineColour(tmultiobject* self, tlogoobject* v) { screen(self).setLineColour(rgbOfValue(v)); }

tlogoobject* getLineWidth(tmultiobject* self) { return makeNumber(screen(self).lineWidth()); }
void setLineWidth(tmultiobject* self, tlogoobject* v) {
    Surface& s = screen(self);
    // "any" draws a width from anyRangeFrom of the variable anypenwidth and kAnyPenWidth;
    // otherwise any non-negative integer is taken.
    s.setLineWidth(isAny(v) ? anyRangeFrom(anyVariable("anypenwidth"), kAnyPenWidth).pick() : v->ToIntRange(0, 2147483647));
}

tlogoobject* getLinePattern(tmultiobject* self) { return makeInt(screen(self).linePattern()); }
void setLinePattern(tmultiobject* self, tlogoobject* v) {
    Surface& s = screen(self);
    // "any" picks a pattern from 0 to 5, while a given number must lie in 0 to kPenPatternCount -
    // 1 for ToIntRange.
    s.setLinePattern(isAny(v) ? static_cast<int>(AnyRange{0, 5}.pick()) : v->ToIntRange(0, kPenPatternCount - 1));
}

tlogoobject* getOrigin(tmultiobject* self) {
    const Point o = screen(self).origin();
    return pointValue(static_cast<LReal>(o.x), static_cast<LReal>(o.y));
}
void setOrigin(tmultiobject* self, tlogoobject* v) {
    Surface& s = screen(self);
    // The origin is kept in whole pixels, so [10.6 -3.2] is stored as the nearest point (11, -3).
    s.setOrigin(nearestPoint(pointOf(v)));
}

tlogoobject* getSize(tmultiobject* self) {
    Surface& s = screen(self);
    return pointValue(s.width(), s.height());
}
void setSize(tmultiobject* self, tlogoobject* v) {
    Surface& s = screen(self);
    const RealPoint p = pointOf(v);
    // Each side is rounded on its own, so [100.4 49.7] asks for a 100 by 50 surface.
    s.resize(nearest(p.x), nearest(p.y));
}

// The page's who list: the turtles a process working on the page addresses.
tlogopage& page(tmultiobject* self) {
    // Only a page with a surface passes; a pane, or a page without a surface, raises erInitPage.
    auto* p = dynamic_cast<tlogopage*>(self);
    if (!p || !p->surface) throw eLogoException(erInitPage);
    return *p;
}
// Entries of who that are not objects or are erased are skipped. A single remaining object is
// output as a word; none or several are output as a list, which may be empty.
tlogoobject* getPageWho(tmultiobject* self) {
    tlogopage& p = page(self);
    std::vector<tmultiobject*> objs;
    for (auto& w : p.who)
        if (auto* o = dynamic_cast<tmultiobject*>(w.get()); o && !o->erased) objs.push_back(o);
    if (objs.size() == 1) return makeRawWord(objs[0]->name);
    return namesList(objs);
}
// A word names one object and a list names several. who is replaced only after every name has been
// looked up with findObject relative to self. An empty list gives an empty who, because the loop
// stops at the first cell without an element.
void setPageWho(tmultiobject* self, tlogoobject* v) {
    tlogopage& p = page(self);
    std::vector<Ref<tlogoobject>> who;
    auto one = [&](tlogoobject* name) { who.emplace_back(findObject(self, name)); };
    if (v->IsList()) {
        for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) one(c->element);
    } else {
        one(v);
    }
    p.who = std::move(who);
}

// A pane's place on its page: absolute pixels of the page, or the page's cartesian coordinates.
tlogopane& pane(tmultiobject* self) {
    // Only a pane with a surface passes; anything else raises erInitPane.
    auto* p = dynamic_cast<tlogopane*>(self);
    if (!p || !p->surface) throw eLogoException(erInitPane);
    return *p;
}
tlogoobject* getPaneAPos(tmultiobject* self) {
    const Point at = pane(self).surface->positionInParent();
    return pointValue(static_cast<LReal>(at.x), static_cast<LReal>(at.y));
}
void setPaneAPos(tmultiobject* self, tlogoobject* v) {
    tlogopane& p = pane(self);
    // A pane without a parent surface ignores the new position. Otherwise it is added again to the
    // same parent at the rounded point.
    if (Surface* onto = p.surface->parent()) onto->addChild(p.surface.get(), nearestPoint(pointOf(v)));
}
tlogoobject* getPanePos(tmultiobject* self) {
    tlogopane& p = pane(self);
    const Point at = p.surface->positionInParent();
    Surface* onto = p.surface->parent();
    // Without a parent there is no cartesian system to convert into, so the absolute pixel
    // position is output as it is.
    const RealPoint c = onto ? onto->toCartesian({static_cast<LReal>(at.x), static_cast<LReal>(at.y)})
                             : RealPoint{static_cast<LReal>(at.x), static_cast<LReal>(at.y)};
    return pointValue(c.x, c.y);
}
void setPanePos(tmultiobject* self, tlogoobject* v) {
    tlogopane& p = pane(self);
    // The parent converts the cartesian point into its own absolute pixels, so the parent's origin
    // decides where the pane lands.
    if (Surface* onto = p.surface->parent()) onto->addChild(p.surface.get(), onto->toAbsolutePixel(pointOf(v)));
}
tlogoobject* getPaneShown(tmultiobject* self) { return makeBool(pane(self).surface->visible()); }
void setPaneShown(tmultiobject* self, tlogoobject* v) { pane(self).surface->setVisible(v->ToBool()); }
tlogoobject* getPaneHint(tmultiobject* self) { return makeRawWord(pane(self).hint); }
void setPaneHint(tmultiobject* self, tlogoobject* v) { pane(self).hint = v->PrintText(false); }

const PropertyDef kScreenProperties[] = {
    {prBgColour, getBgColour, setBgColour},
    {prBgLineColour, getLineColour, setLineColour},
    {prBgLineWidth, getLineWidth, setLineWidth},
    {prBgLinePattern, getLinePattern, setLinePattern},
    {prOrigin, getOrigin, setOrigin},
    {prSize, getSize, setSize},
};
const PropertyDef kPageProperties[] = {
    {prPageWho, getPageWho, setPageWho},
    {prKeyMenu, getKeyMenu, setKeyMenu},
};
const PropertyDef kPaneProperties[] = {
    {prAPos, getPaneAPos, setPaneAPos},
    {prPos, getPanePos, setPanePos},
    {prShown, getPaneShown, setPaneShown},
    {prHint, getPaneHint, setPaneHint},
};

// ---- commands ----

Surface& screenOf(ProcessContext& cx) { return surfaceOf(cx); }

// The step is finished before cleanSurface runs, so the turtles' move events and onClean are
// raised after this primitive has given its result.
void primClearscreen(ProcessContext& cx, int32_t n) {
    Surface& s = screenOf(cx);
    tmultiobject* owner = screenObjectFrom(currentObject(cx));
    finish(cx, n, nullptr);
    cleanSurface(owner, s);
}

// Unlike clearscreen, the turtles stay where they are. Only the background is cleaned, and onClean
// is raised once the step has finished.
void primCleanbgpicture(ProcessContext& cx, int32_t n) {
    Surface& s = screenOf(cx);
    tmultiobject* owner = screenObjectFrom(currentObject(cx));
    s.clean();
    finish(cx, n, nullptr);
    raiseObjectEvent(owner, evOnClean);
}

void primDotcolourat(ProcessContext& cx, int32_t n) {
    Surface& s = screenOf(cx);
    Ref<tlogoobject> v = colourValue(static_cast<int32_t>(s.dotColourAt(pointOf(input(cx, n, 0)))));
    finish(cx, n, v.get());
}

void primUpperleft(ProcessContext& cx, int32_t n) {
    const RealPoint p = screenOf(cx).upperLeft();
    Ref<tLogoList> l = pointValue(p.x, p.y);
    finish(cx, n, l.get());
}

// The turtles of the surface (bottom to top) whose Logo object is still there.
std::vector<tTurtle*> turtlesOn(const Surface& s) {
    // The order of objects() is kept, so index k of the result is what "#k" addresses in
    // turtleNamed. Turtles whose Logo object is missing or erased are left out.
    std::vector<tTurtle*> out;
    for (SurfaceObject* o : s.objects())
        if (o->kind() == 0)
            if (tTurtle* t = ownerOf(o); t && !t->erased) out.push_back(t);
    return out;
}

void primOverlappedpos(ProcessContext& cx, int32_t n) {
    Surface& s = screenOf(cx);
    // The cartesian input becomes one absolute pixel, which is tested against each turtle's own
    // hit test, so the overlapping turtles are listed bottom to top.
    const Point p = s.toAbsolutePixel(pointOf(input(cx, n, 0)));
    std::vector<tmultiobject*> hits;
    for (tTurtle* t : turtlesOn(s))
        if (t->turtle->hit(p)) hits.push_back(t);
    Ref<tlogoobject> l = namesList(hits);
    finish(cx, n, l.get());
}

void primAllturtles(ProcessContext& cx, int32_t n) {
    std::vector<tmultiobject*> all;
    // Only turtles for which firstClass() holds are listed.
    for (tTurtle* t : turtlesOn(screenOf(cx)))
        if (t->firstClass()) all.push_back(t);
    Ref<tlogoobject> l = namesList(all);
    finish(cx, n, l.get());
}

// allof class: the objects placed on this page or pane that are instances of the class.
void primAllof(ProcessContext& cx, int32_t n) {
    tmultiobject* owner = screenObjectFrom(currentObject(cx));
    if (!owner) throw eLogoException(erInitPane);
    tmultiobject* cls = findObject(currentObject(cx), input(cx, n, 0));
    std::vector<tmultiobject*> out;
    // Walks every object of the program and keeps those placed directly on this page or pane that
    // are instances, are not erased and whose class chain reaches cls.
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (o->place == owner && o->isInstance && !o->erased && o->descendsThroughClasses(cls)) out.push_back(o);
    Ref<tlogoobject> l = namesList(out);
    finish(cx, n, l.get());
}

// One turtle of the surface by name, or by "#k", its number in the stacking order.
SurfaceObject* turtleNamed(ProcessContext& cx, Surface& s, tlogoobject* name) {
    if (!name->IsWord()) throw eLogoException(erTurtleUnknown, name);
    const std::string text = name->PrintText(false);
    std::vector<tTurtle*> turtles = turtlesOn(s);
    // With three turtles, "#2" gives the top one (index 2, counted from the bottom). "#3", "#-1",
    // "#1.5" and "#x" raise erTurtleUnknown, and a lone "#" is looked up as an ordinary name.
    if (text.size() > 1 && text[0] == '#') {
        Ref<tlogoobject> number = makeRawWord(text.substr(1));
        if (number->IsNumber()) {
            const LReal k = number->ToReal();
            // The round trip through size_t rejects fractions, so only whole numbers within the
            // list's size index it.
            if (k >= 0 && k < static_cast<LReal>(turtles.size()) && k == static_cast<LReal>(static_cast<size_t>(k)))
                return turtles[static_cast<size_t>(k)]->turtle.get();
        }
        throw eLogoException(erTurtleUnknown, name);
    }
    // Names are compared with sameName, and the first match from the bottom wins.
    for (tTurtle* t : turtles)
        if (sameName(t->name, text)) return t->turtle.get();
    throw eLogoException(erTurtleUnknown, name);
}

void primReorder(ProcessContext& cx, int32_t n) {
    Surface& s = screenOf(cx);
    tlogoobject* v = input(cx, n, 0);
    if (v->IsWord()) {
        // A single word sends that one turtle to the bottom of the stacking order.
        s.reorderToBottom(turtleNamed(cx, s, v));
    } else if (v->IsList()) {
        std::vector<ReorderItem> items;
        for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) {
            ReorderItem item;
            // A nested list becomes one block item holding its turtles in order, and a word
            // becomes a single item. An unknown name anywhere raises before the surface is
            // touched, because reorder runs only after every item is built.
            if (c->element->IsList()) {
                item.isBlock = true;
                for (auto* b = static_cast<tLogoList*>(c->element); b && b->element; b = b->rest)
                    item.block.push_back(turtleNamed(cx, s, b->element));
            } else {
                item.object = turtleNamed(cx, s, c->element);
            }
            items.push_back(std::move(item));
        }
        s.reorder(items);
    } else {
        throw eLogoException(erExpectList, v);
    }
    finish(cx, n, nullptr);
}

void primTocartesian(ProcessContext& cx, int32_t n) {
    // The lambdas capture nothing, so they convert to the plain function pointer that
    // outputConvertedPoint takes.
    outputConvertedPoint(cx, n, [](const Surface& s, tlogoobject* v) { return s.toCartesian(pointOf(v)); });
}
void primToabsolute(ProcessContext& cx, int32_t n) {
    outputConvertedPoint(cx, n, [](const Surface& s, tlogoobject* v) { return s.toAbsolute(pointOf(v)); });
}

// A pane's .setpos and .setapos: as setting pos and aPos.
void primPaneDotSetpos(ProcessContext& cx, int32_t n) {
    setPanePos(currentObject(cx), input(cx, n, 0));
    finish(cx, n, nullptr);
}
void primPaneDotSetapos(ProcessContext& cx, int32_t n) {
    setPaneAPos(currentObject(cx), input(cx, n, 0));
    finish(cx, n, nullptr);
}

void primPrintme(ProcessContext& cx, int32_t n) {
    // printme always raises: erInitPage when the current object is not a page, erNoPrint
    // otherwise.
    if (!dynamic_cast<tlogopage*>(currentObject(cx))) throw eLogoException(erInitPage);
    throw eLogoException(erNoPrint);
}

const PrimitiveRow kScreenPrimitives[] = {
    {"clearscreen", DescKind::Main, 0, false, etFun, primClearscreen},
    {"cleanbgpicture", DescKind::Main, 0, false, etFun, primCleanbgpicture},
    {"dotcolourat", DescKind::Main, 1, false, etFun, primDotcolourat},
    {"upperleft", DescKind::Main, 0, false, etFun, primUpperleft},
    {"overlappedpos", DescKind::Main, 1, false, etFun, primOverlappedpos},
    {"allturtles", DescKind::Main, 0, false, etFun, primAllturtles},
    {"reorder", DescKind::Main, 1, false, etFun, primReorder},
    {"tocartesian", DescKind::Main, 1, false, etFun, primTocartesian},
    {"toabsolute", DescKind::Main, 1, false, etFun, primToabsolute},
};

// Only in the classes: the main object's own `allof` is another primitive.
const PrimitiveRow kScreenClassPrimitives[] = {
    {"allof_page", DescKind::Main, 1, false, etFun, primAllof},
};
const PrimitiveRow kPagePrimitives[] = {
    {"printme", DescKind::Main, 0, false, etFun, primPrintme},
};
const PrimitiveRow kPanePrimitives[] = {
    {".setpos", DescKind::Main, 1, false, etFun, primPaneDotSetpos},
    {".setapos", DescKind::Main, 1, false, etFun, primPaneDotSetapos},
};

} // namespace

// Every turtle goes home as `home` sends it, with the events of its move, which start only
// after all have gone home and the background is clean; then the owner hears onClean.
void cleanSurface(tmultiobject* screenObject, Surface& s) {
    // Ref keeps each turtle's owner alive until its move events are raised after the clean.
    struct Moved {
        Ref<tmultiobject> turtle;
        MoveResult result;
    };
    std::vector<Moved> moved;
    for (SurfaceObject* o : s.objects()) {
        auto* t = dynamic_cast<Turtle*>(o);
        if (!t) {
            // Objects that are not Turtle only go home and raise nothing here.
            o->goHome();
            continue;
        }
        const MoveResult r = t->home();
        // A move is kept for its events only when it bounced or collided and the turtle still has
        // a Logo owner.
        if (tTurtle* owner = ownerOf(t); owner && (r.bounced || r.collidedWith)) moved.push_back({owner, r});
    }
    // Cleaning comes between the homes and the events, so handlers of the move events already see
    // the clean background.
    s.clean();
    for (const Moved& m : moved) afterMove(m.turtle.get(), m.result);
    raiseObjectEvent(screenObject, evOnClean);
}

void outputConvertedPoint(ProcessContext& cx, int32_t n, RealPoint (*convert)(const Surface&, tlogoobject*)) {
    tlogoobject* v = input(cx, n, 0);
    Surface* s = surfaceFrom(currentObject(cx));
    // Without a surface the input is output unchanged, and it is not even checked to be two
    // numbers.
    if (!s) {
        finish(cx, n, v);
        return;
    }
    const RealPoint p = convert(*s, v);
    Ref<tLogoList> l = pointValue(p.x, p.y);
    finish(cx, n, l.get());
}

void declareScreenProperties(tmultiobject* obj, bool isPage) {
    declareProperties(obj, kScreenProperties, std::size(kScreenProperties));
    // applyClassDefaults is given only size and background colour of the screen properties.
    applyClassDefaults(obj, kScreenProperties, std::size(kScreenProperties), {prSize, prBgColour});
    declarePaintProperties(obj);
    // Pages add who and keymenu; panes add aPos, pos, shown, hint and the movable properties.
    if (isPage) {
        declareProperties(obj, kPageProperties, std::size(kPageProperties));
    } else {
        declareProperties(obj, kPaneProperties, std::size(kPaneProperties));
        declareMovableProperties(obj);
    }
}

void registerScreenProcedures(tMainLogoObject& main, tmultiobject& pageClass, tmultiobject& paneClass) {
    // The main object gets the screen primitives. Both classes get allof_page and the screen
    // property procedures. The page class alone gets printme and the page properties, and the pane
    // class the pane properties with .setpos and .setapos.
    addPrimitives(main.procedures, kScreenPrimitives);
    for (tmultiobject* c : {&pageClass, &paneClass}) {
        addPrimitives(c->procedures, kScreenClassPrimitives);
        addPropertyProcedures(c->procedures, kScreenProperties);
    }
    addPrimitives(pageClass.procedures, kPagePrimitives);
    addPropertyProcedures(pageClass.procedures, kPageProperties);
    addPropertyProcedures(paneClass.procedures, kPaneProperties);
    addPrimitives(paneClass.procedures, kPanePrimitives);
}

} // namespace qm
