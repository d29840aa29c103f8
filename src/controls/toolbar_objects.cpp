// Toolbars as Logo objects: docking along an edge in order, turning between horizontal and
// vertical edges, and their settings.
#include <algorithm>

#include "controls/control_objects.h"
#include "controls/controls.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "interp/dictionary.h"
#include "interp/name_codes.h"
#include "objects/events.h"
#include "primitives/control_support.h"

namespace qm {

namespace {

ToolbarRefit g_refit = nullptr;  // global lock

ttoolwindow& toolbarOf(tmultiobject* self) {
    auto* t = dynamic_cast<ttoolwindow*>(self);
    if (!t || !t->native) throw eLogoException(erInitToolWindow);
    return *t;
}

// ---- docking ----

std::vector<ToolbarPanel*> toolbarsOf(const ControlLayer& layer) {
    std::vector<ToolbarPanel*> out;
    for (NativeControl* c : layer.controls())
        if (auto* t = dynamic_cast<ToolbarPanel*>(c)) out.push_back(t);
    return out;
}

// Where a toolbar goes along its edge: from the edge outward past every other shown toolbar of the
// same edge whose order is lower and that lies at or beyond the place reached; a toolbar of equal
// order is given the next free order (+0.0001 steps) and placed again. With the controls lock held.
void dock(ToolbarPanel* t, const std::vector<ToolbarPanel*>& all, std::int64_t W, std::int64_t H,
          std::vector<ToolbarPanel*>& bumped) {
    const std::int64_t w = t->rect.width(), h = t->rect.height();
    std::int64_t x = 0, y = 0;
    switch (t->align) {
    case 2: y = H - h; break;
    case 3: x = 0; break;
    // The right edge: flush with the surface's last column.
    case 4: x = W - w; break;
    default: y = 0; break;
    }
    // The others nearest the edge first, so each push sees those it stacks on.
    std::vector<ToolbarPanel*> others;
    for (ToolbarPanel* o : all)
        if (o != t && o->visible && o->align == t->align && o->rect.width() > 0 && o->rect.height() > 0)
            others.push_back(o);
    auto distance = [&](ToolbarPanel* o) {
        switch (t->align) {
        case 2: return H - o->rect.bottom;
        case 3: return o->rect.left;
        case 4: return W - o->rect.right;
        default: return o->rect.top;
        }
    };
    std::stable_sort(others.begin(), others.end(), [&](ToolbarPanel* a, ToolbarPanel* b) { return distance(a) < distance(b); });
    std::vector<long double> met;
    for (ToolbarPanel* o : others) met.push_back(o->order);
    for (ToolbarPanel* o : others) {
        if (o->order > t->order) continue;
        if (o->order == t->order) {
            long double next = t->order + 0.0001L;
            while (std::find(met.begin(), met.end(), next) != met.end()) next += 0.0001L;
            o->order = next;
            met.push_back(next);
            bumped.push_back(o);
            continue;
        }
        switch (t->align) {
        case 2: if (o->rect.bottom <= y + h) y = std::min(y, o->rect.top - h); break;
        case 3: if (o->rect.left >= x) x = std::max(x, o->rect.right); break;
        case 4: if (o->rect.right <= x + w) x = std::min(x, o->rect.left - w); break;
        default: if (o->rect.top >= y) y = std::max(y, o->rect.bottom); break;
        }
    }
    t->rect = Rect::fromSize(x, y, w, h);
}

// Every toolbar of a layer placed again, lowest order first.
void realignAll(const std::shared_ptr<ControlLayer>& layer) {
    if (!layer || !layer->surface()) return;
    {
        std::lock_guard guard(controlsLock());
        Surface* s = layer->surface();
        std::vector<ToolbarPanel*> all = toolbarsOf(*layer);
        std::stable_sort(all.begin(), all.end(), [](ToolbarPanel* a, ToolbarPanel* b) { return a->order < b->order; });
        // Start each from its edge, so that none stays where a hidden or turned one pushed it.
        for (ToolbarPanel* t : all) t->rect = Rect::fromSize(-100000, -100000, t->rect.width(), t->rect.height());
        std::vector<ToolbarPanel*> bumped;
        for (ToolbarPanel* t : all) dock(t, all, s->width(), s->height(), bumped);
    }
    // The toolbars and everything on them move: the whole surface is repainted.
    if (Surface* s = layer->surface()) s->invalidateAll();
}

// ---- settings ----

const char* const kAlignKeys[] = {"top_align", "bottom_align", "left_align", "right_align"};

tlogoobject* getAlign(tmultiobject* s) {
    const int a = toolbarOf(s).panel().align;
    return makeWord(firstWord("param", kAlignKeys[a >= 1 && a <= 4 ? a - 1 : 0]));
}

int alignOfValue(tlogoobject* v) {
    if (v->IsWord()) {
        const int32_t code = nameCodes().intern(v->TextView());
        for (int i = 0; i < 4; ++i)
            for (const std::string& w : synonyms("param", kAlignKeys[i]))
                if (nameCodes().intern(w) == code) return i + 1;
    }
    throw eLogoException(erBadValue, v);
}

bool horizontal(int align) { return align == 1 || align == 2; }

void setAlign(tmultiobject* s, tlogoobject* v) {
    ttoolwindow& t = toolbarOf(s);
    const int align = alignOfValue(v);
    ToolbarPanel& n = t.panel();
    if (align == n.align) return;
    if (horizontal(align) == horizontal(n.align) || !t.finished) {
        n.update([&] { n.align = align; });
        realignAll(t.layer);
        return;
    }
    // Turning: hidden while its handler lays it out again, its width and height exchanged.
    const bool wasVisible = n.visible;
    if (t.layer) t.layer->forget(&n);
    n.update([&] {
        n.visible = false;
        n.align = align;
        n.rect = Rect::fromSize(n.rect.left, n.rect.top, n.rect.height(), n.rect.width());
    });
    realignAll(t.layer);
    Ref<ttoolwindow> keep(&t);
    if (ProcessContext* cx = currentContext()) raiseEventAndWait(*cx, &t, eventCode(evOnTurnToolBar));
    if (wasVisible && t.native) {
        t.native->update([&] { t.native->visible = true; });
        realignAll(t.layer);
    }
    refitToolbars();
}

tlogoobject* getOrder(tmultiobject* s) {
    // The order rounded half away from zero.
    return makeReal(std::round(toolbarOf(s).panel().order));
}

void setOrder(tmultiobject* s, tlogoobject* v) {
    ttoolwindow& t = toolbarOf(s);
    const std::int64_t order = numberIn(v, -2147483647 - 1, 2147483647);
    {
        std::lock_guard guard(controlsLock());
        t.panel().order = static_cast<long double>(order);
        // Equal orders: this one keeps its order, the others move on past it.
        std::vector<ToolbarPanel*> all = toolbarsOf(*t.layer), bumped;
        if (Surface* surface = t.layer->surface()) dock(&t.panel(), all, surface->width(), surface->height(), bumped);
    }
    realignAll(t.layer);
}

const PropertyDef kToolbarProperties[] = {
    {prAlign, getAlign, setAlign},
    {prOrder, getOrder, setOrder},
};

// allof class: the names of the toolbar's children that are instances of the class, in the order
// they were made.
void primAllof(ProcessContext& cx, int32_t n) {
    ttoolwindow& t = toolbarOf(currentObject(cx));
    tmultiobject* cls = findObject(&t, input(cx, n, 0));
    std::vector<tmultiobject*> found;
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (o->owner == &t && o->isInstance && !o->erased && o->hasAncestor(cls)) found.push_back(o);
    Ref<tLogoList> names = namesList(found);
    finish(cx, n, names.get());
}

const PrimitiveRow kToolbarPrimitives[] = {
    {"allof", DescKind::Main, 1, false, etFun, primAllof},
};

const ControlNative<ttoolwindow> kToolWindowNative;

} // namespace

ttoolwindow::ttoolwindow(bool instance)
    : tcontainerobject(instance), LogoControl(static_cast<tmultiobject&>(*this), erInitToolWindow) {
    needsPlace = true;
}

void ttoolwindow::OnCreate(ProcessContext& cx) {
    if (!isInstance || native || erased) return;
    ControlCreation made(cx, *this);
    Surface* surface = &made.surface;
    InitParams& params = made.params;
    tmultiobject* cls = made.cls;
    std::int64_t w = 100, h = 34;
    readControlSize(params, cls, w, h);
    auto n = std::make_unique<ToolbarPanel>();
    n->rect = Rect::fromSize(0, 0, w, h);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prOrder)) n->order = static_cast<long double>(numberIn(v.get(), -2147483647 - 1, 2147483647));
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prAlign)) n->align = alignOfValue(v.get());
    params.take(prAPos);  // docked: always where its edge puts it
    params.take(prPos);
    n->visible = readShown(params);
    attachNative(*surface, std::move(n));
    {
        std::lock_guard guard(controlsLock());
        std::vector<ToolbarPanel*> all = toolbarsOf(*layer), bumped;
        dock(&panel(), all, surface->width(), surface->height(), bumped);
    }
    declareProperties(this, kDockedControlProperties, std::size(kDockedControlProperties));
    declareProperties(this, kToolbarProperties, std::size(kToolbarProperties));
    realignAll(layer);
    if (native->visible) refitToolbars();
}

void ttoolwindow::OnErased() {
    if (!native) return;
    if (layer) layer->forget(native.get());
    {
        std::lock_guard guard(controlsLock());
        // Buttons still on it are erased with it; until then they draw nowhere.
        for (NativeControl* c : native->children) c->parent = nullptr, c->visible = false;
        native->children.clear();
    }
    std::shared_ptr<ControlLayer> l = layer;
    detachNative();
    realignAll(l);
    refitToolbars();
}

void ttoolwindow::visibilityChanged(bool) {
    realignAll(layer);
    refitToolbars();
}

void ttoolwindow::geometryChanged() { realignAll(layer); }

void refitToolbars() {
    if (g_refit) g_refit();
}

void setToolbarRefit(ToolbarRefit refit) { g_refit = refit; }

void registerToolbarClass(tMainLogoObject& main) {
    auto* toolWindowClass = makeVisibleClass<ttoolwindow>(main, clToolWindow, "toolwindow", kToolWindowNative);
    addPrimitives(toolWindowClass->procedures, kDockedControlCommands);
    addPrimitives(toolWindowClass->procedures, kToolbarPrimitives);
    addPropertyProcedures(toolWindowClass->procedures, kDockedControlProperties);
    addPropertyProcedures(toolWindowClass->procedures, kToolbarProperties);
}

} // namespace qm
