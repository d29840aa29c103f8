// Buttons and tool buttons as Logo objects: creation from the initialisation list, their settings,
// pushing and releasing, groups of switches, and tools.
#include <algorithm>

#include "controls/control_objects.h"
#include "controls/controls.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "primitives/control_support.h"

namespace qm {

namespace {

// ---- shared state (the global lock) ----

Ref<tlogotoolbut> g_activeTool;  // the active tool button

tlogobut& buttonOf(tmultiobject* self) {
    auto* b = dynamic_cast<tlogobut*>(self);
    if (!b || !b->native) throw eLogoException(erInitToolButton);
    return *b;
}

bool actionRunning(const tlogobut& b) { return b.running && !b.running->isDone(); }

void setNativeDown(tlogobut* b, bool down) {
    if (b->native) b->native->update([&] { b->button().down = down; });
}

// A push or release of a Button: the running action stops when the button is up now, onPush runs
// when it is down (a plain button goes up again when it ends), onRelease when a switch is up.
void clickButton(tlogobut* b) {
    if (!b->native) return;
    const bool down = b->button().down;
    if (!down && actionRunning(*b)) b->running->requestStop();
    if (!down) b->running.reset();
    const std::uint64_t serial = ++b->actionSerial;
    Ref<tlogobut> keep = b;
    if (down) {
        b->running = b->events.raise(b, evOnPush, [keep, serial] {
            if (keep->actionSerial != serial) return;  // a later push or release took over
            keep->running.reset();
            if (keep->native && !keep->button().isSwitch && !keep->erased) setNativeDown(keep.get(), false);
        }, b->useWho);
    } else if (b->button().isSwitch) {
        b->running = b->events.raise(b, evOnRelease, [keep, serial] {
            if (keep->actionSerial == serial) keep->running.reset();
        }, b->useWho);
    }
}

void clickTool(tlogobut* b);

// `down` changes as a click makes it change. A button of a group that goes down releases the other
// down members of the group (of the same place), which take its allow-all-up and click too; a down
// member of a group whose allow-all-up is false cannot be released.
void toggleDown(tlogobut* b, bool down) {
    GlyphButton& n = b->button();
    if (n.down == down) return;
    if (!down && n.isSwitch && n.group != 0 && !n.allowAllUp) return;
    setNativeDown(b, down);
    if (down && n.isSwitch && n.group != 0) {
        std::vector<Ref<tlogobut>> released;
        for (tmultiobject* o = firstObject(); o; o = o->next) {
            auto* other = dynamic_cast<tlogobut*>(o);
            if (!other || other == b || !other->native || other->erased || other->place != b->place) continue;
            GlyphButton& on = other->button();
            if (!on.isSwitch || on.group != n.group || !on.down) continue;
            on.allowAllUp = n.allowAllUp;
            setNativeDown(other, false);
            released.emplace_back(other);
        }
        for (auto& r : released) clickButton(r.get());
    }
    if (b->tool) clickTool(b);
    else clickButton(b);
}

// ---- tools ----

void releaseActiveQuietly() {
    if (!g_activeTool) return;
    Ref<tlogotoolbut> old = g_activeTool;
    g_activeTool = nullptr;
    if (old->native) setNativeDown(old.get(), false);
}

// A tool button's click. Down: the active tool is released and onPush runs (always in a process of
// its own); when it ends and the button is still down it becomes the active tool, then onClick runs.
// Up: it is no longer the active tool, onRelease runs, then onClick.
void clickTool(tlogobut* b) {
    Ref<tlogobut> keep = b;
    auto thenClick = [keep] { keep->events.raise(keep.get(), evOnClick, {}, keep->useWho); };
    if (b->button().down) {
        if (g_activeTool.get() != b) releaseActiveQuietly();
        b->events.raise(b, evOnPush, [keep, thenClick] {
            if (keep->native && keep->button().down && !keep->erased)
                g_activeTool = static_cast<tlogotoolbut*>(keep.get());
            thenClick();
        }, b->useWho);
    } else {
        if (g_activeTool.get() == b) g_activeTool = nullptr;
        b->events.raise(b, evOnRelease, thenClick, b->useWho);
    }
}

// Setting `down` of a tool button from Logo: the handler runs and is waited for.
void setToolDown(tlogobut* b, bool down) {
    if (b->button().down == down) return;
    ProcessContext* cx = currentContext();
    if (down) {
        releaseActiveQuietly();
        setNativeDown(b, true);
        if (cx) raiseEventAndWait(*cx, b, eventCode(evOnPush));
        else b->events.raise(b, evOnPush, {}, b->useWho);
        if (b->native && b->button().down && !b->erased) g_activeTool = static_cast<tlogotoolbut*>(b);
    } else {
        if (g_activeTool.get() == b) g_activeTool = nullptr;
        setNativeDown(b, false);
        if (cx) raiseEventAndWait(*cx, b, eventCode(evOnRelease));
        else b->events.raise(b, evOnRelease, {}, b->useWho);
    }
}

} // namespace

// A left press on an object that accepts tools: the active tool's onTool runs on that object in a
// "@toolaction" process; a one-shot tool is released when it ends.
bool toolAction(tmultiobject* target, std::function<void()> finished) {
    if (!g_activeTool || !g_activeTool->native) return false;
    Ref<tlogotoolbut> tool = g_activeTool;
    tlogoobject* handler = tool->findHandler(eventCode(evOnTool));
    auto done = [tool, finished] {
        if (finished) finished();
        if (tool->oneShot && g_activeTool.get() == tool.get()) {
            g_activeTool = nullptr;
            setNativeDown(tool.get(), false);
            tool->events.raise(tool.get(), evOnRelease, {}, tool->useWho);
        }
    };
    if (!handler || handler->IsEmpty()) {
        done();
        return true;
    }
    ProcessSetup setup;
    setup.name = processes().uniqueName("@toolaction");
    setup.kind = pkEvent;
    setup.eventCode = eventCode(evOnTool);
    setup.object = target;
    setup.instructions = handler;
    setup.onFinished = done;
    setup.callbackObject = target;
    if (!processes().start(std::move(setup))) done();
    return true;
}

tmultiobject* activeToolObject() { return g_activeTool.get(); }

namespace {


// ---- button settings ----

tlogoobject* getCaption(tmultiobject* s) { return makeRawWord(buttonOf(s).button().caption); }
void setCaption(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    std::string text = v->PrintText(false);
    b.native->update([&] { b.button().caption = std::move(text); });
}
tlogoobject* getFlat(tmultiobject* s) { return makeBool(buttonOf(s).button().flat); }
void setFlat(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool f = truthOf(v);
    b.native->update([&] { b.button().flat = f; });
}
// The button takes the size of its picture (the largest of its first three frames).
void fitToPicture(GlyphButton& n) {
    const Point size = n.pictureSize();
    if (size.x > 0 && size.y > 0) n.rect = Rect::fromSize(n.rect.left, n.rect.top, size.x, size.y);
}
void applyFullPicture(tlogobut& b, bool on) {
    b.native->update([&] {
        GlyphButton& n = b.button();
        n.fullPicture = on;
        if (!on) return;
        n.flat = true;
        fitToPicture(n);
    });
}
tlogoobject* getFullPicture(tmultiobject* s) { return makeBool(buttonOf(s).button().fullPicture); }
void setFullPicture(tmultiobject* s, tlogoobject* v) { applyFullPicture(buttonOf(s), truthOf(v)); }
tlogoobject* getAllUp(tmultiobject* s) { return makeBool(buttonOf(s).button().allowAllUp); }
void setAllUp(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool on = truthOf(v);
    if (b.button().isSwitch) b.button().allowAllUp = on;  // others always allow all up
}
tlogoobject* getDown(tmultiobject* s) { return makeBool(buttonOf(s).button().down); }
void setDown(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool down = truthOf(v);
    // A button being made (or read back) only takes the state; nothing is pushed.
    if (!b.finished) {
        setNativeDown(&b, down);
        if (b.tool && down) {
            releaseActiveQuietly();
            g_activeTool = static_cast<tlogotoolbut*>(&b);
        }
        return;
    }
    if (b.tool) setToolDown(&b, down);
    else toggleDown(&b, down);
}
tlogoobject* getStyle(tmultiobject* s) { return makeInt(buttonOf(s).button().layout); }
void setStyle(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const int layout = static_cast<int>(numberIn(v, 0, 3));
    b.native->update([&] { b.button().layout = layout; });
}
tlogoobject* getGroup(tmultiobject* s) { return makeInt(buttonOf(s).button().group); }
void setGroup(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const int g = static_cast<int>(numberIn(v, -2147483647 - 1, 2147483647));
    if (b.button().isSwitch) b.button().group = g;  // others use 0
}
tlogoobject* getPicture(tmultiobject* s) {
    tlogobut& b = buttonOf(s);
    if (!b.pictureValue) return makeEmptyList();
    return b.pictureValue.get();
}
void setPicture(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    Ref<tlogoobject> image;
    ImageData data = controlPictureOf(v, image);
    b.pictureValue = image;
    b.native->update([&] {
        b.button().picture = std::move(data);
        if (b.button().fullPicture) fitToPicture(b.button());
    });
}
tlogoobject* getUserCanStop(tmultiobject* s) { return makeBool(buttonOf(s).userCanStop); }
void setUserCanStop(tmultiobject* s, tlogoobject* v) { buttonOf(s).userCanStop = truthOf(v); }
tlogoobject* getSwitch(tmultiobject* s) { return makeBool(buttonOf(s).button().isSwitch); }
void setSwitch(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool on = truthOf(v);
    b.button().isSwitch = on;
    if (!on) {
        b.button().group = 0;
        b.button().allowAllUp = true;
    }
}
tlogoobject* getUseWho(tmultiobject* s) { return makeBool(buttonOf(s).useWho); }
void setUseWho(tmultiobject* s, tlogoobject* v) { buttonOf(s).useWho = truthOf(v); }
tlogoobject* getOneShot(tmultiobject* s) { return makeBool(buttonOf(s).oneShot); }
void setOneShot(tmultiobject* s, tlogoobject* v) { buttonOf(s).oneShot = truthOf(v); }

const PropertyDef kToolButtonProperties[] = {
    {prFullPicture, getFullPicture, setFullPicture}, {prFlat, getFlat, setFlat}, {prDown, getDown, setDown},
    {prStyle, getStyle, setStyle}, {prCaption, getCaption, setCaption}, {prOneShot, getOneShot, setOneShot},
    {prPicture, getPicture, setPicture},
};
const PropertyDef kButtonProperties[] = {
    {prFullPicture, getFullPicture, setFullPicture}, {prFlat, getFlat, setFlat}, {prAllUp, getAllUp, setAllUp},
    {prDown, getDown, setDown}, {prStyle, getStyle, setStyle}, {prCaption, getCaption, setCaption},
    {prGroup, getGroup, setGroup}, {prPicture, getPicture, setPicture}, {prUserCanStop, getUserCanStop, setUserCanStop},
    {prSwitch, getSwitch, setSwitch}, {prUseWho, getUseWho, setUseWho},
};

const ControlNative<tlogoswitch> kButtonNative;
const ControlNative<tlogotoolbut> kToolButtonNative;

void primActiveToolButtonP(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> v = makeBool(g_activeTool.get() != nullptr);
    finish(cx, n, v.get());
}

const PrimitiveRow kMainPrimitives[] = {
    {"activetoolbutton?", DescKind::Main, 0, false, etFun, primActiveToolButtonP},
};

} // namespace

// ---- the records ----

tlogobut::tlogobut(bool instance, bool isTool)
    : tControlObject(instance), LogoControl(static_cast<tmultiobject&>(*this), erInitToolButton), tool(isTool) {
    needsPlace = true;
}

void tlogobut::OnCreate(ProcessContext& cx) {
    if (!isInstance || native || erased) return;
    ControlCreation made(cx, *this);
    InitParams& params = made.params;
    tmultiobject* cls = made.cls;
    auto n = std::make_unique<GlyphButton>();
    n->latches = tool;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prFlat)) n->flat = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prStyle)) n->layout = static_cast<int>(numberIn(v.get(), 0, 3));
    bool pictureGiven = false;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prPicture)) {
        n->picture = controlPictureOf(v.get(), pictureValue);
        pictureGiven = !n->picture.frames.empty();
    }
    bool full = false;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prFullPicture)) full = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prCaption)) n->caption = v->PrintText(false);
    else n->caption = pictureGiven || full ? std::string() : name;
    if (!tool) {
        if (Ref<tlogoobject> v = paramOrClass(params, cls, prSwitch)) n->isSwitch = truthOf(v.get());
        if (n->isSwitch) {
            if (Ref<tlogoobject> v = paramOrClass(params, cls, prGroup)) n->group = static_cast<int>(numberIn(v.get(), -2147483647 - 1, 2147483647));
            if (Ref<tlogoobject> v = paramOrClass(params, cls, prAllUp)) n->allowAllUp = truthOf(v.get());
        }
    }
    made.place(*this, std::move(n), 27, 28);
    if (full) applyFullPicture(*this, true);
    declareProperties(this, kControlProperties, std::size(kControlProperties));
    if (tool) declareProperties(this, kToolButtonProperties, std::size(kToolButtonProperties));
    else declareProperties(this, kButtonProperties, std::size(kButtonProperties));
}

void tlogobut::OnErased() {
    if (g_activeTool.get() == this) g_activeTool = nullptr;
    if (actionRunning(*this)) running->requestStop();
    running.reset();
    detachNative();
    pictureValue = nullptr;
}

void tlogobut::controlNotice(NativeControl&, ControlNotice notice) {
    if (notice != ControlNotice::Clicked || !native) return;
    Ref<tlogobut> keep(this);
    toggleDown(this, !button().down);
}

// A press is taken when the user may stop the running action, or none runs (and the button is not
// being moved with the mouse).
bool tlogobut::allowPress(NativeControl& control) {
    if (!LogoControl::allowPress(control)) return false;
    return userCanStop || !actionRunning(*this);
}

void registerButtonClasses(tMainLogoObject& main) {
    auto* toolButtonClass = makeVisibleClass<tlogotoolbut>(main, clToolButton, "toolbutton", kToolButtonNative);
    auto* buttonClass = makeVisibleClass<tlogoswitch>(main, clButton, "button", kButtonNative);
    for (tmultiobject* c : {static_cast<tmultiobject*>(toolButtonClass), static_cast<tmultiobject*>(buttonClass)}) {
        addPrimitives(c->procedures, kControlCommands);
        addPropertyProcedures(c->procedures, kControlProperties);
    }
    addPropertyProcedures(toolButtonClass->procedures, kToolButtonProperties);
    addPropertyProcedures(buttonClass->procedures, kButtonProperties);
    addPrimitives(main.procedures, kMainPrimitives);
}

void releaseActiveToolButton() {
    LockedScope locked;
    if (!g_activeTool || !g_activeTool->native) return;
    Ref<tlogotoolbut> tool = g_activeTool;
    setNativeDown(tool.get(), false);
    clickTool(tool.get());
}

} // namespace qm
