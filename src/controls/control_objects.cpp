// Buttons, tool buttons and toolbars as Logo objects: creation from the initialisation list, their
// settings and commands, pushing and releasing, groups, tools, docking and turning toolbars, and the
// mouse of the controls over a page.
#include "controls/control_objects.h"

#include <algorithm>
#include <cmath>

#include "controls/controls.h"
#include "interp/dictionary.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "graphics/init_params.h"
#include "graphics/image/picture_files.h"
#include "primitives/file_reader.h"
#include "graphics/logo_image.h"
#include "interp/name_codes.h"
#include "primitives/primitives.h"
#include "interp/property_rows.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// ---- shared state (the global lock) ----

Ref<tlogotoolbut> g_activeTool;     // the active tool button
// Holds a reference for as long as the capture lasts, so the button outlives an erase until the
// next mouse event drops it; OnErased and controlMouse clear it.
Ref<tlogobut> g_captured;           // the button pressed with the mouse until its release
// Called after a toolbar is shown, hidden, turned, made or erased, and only when it has been set
// through setToolbarRefit.
ToolbarRefit g_refit = nullptr;


// A number counts by value, so 0.5 and -1 are true and only 0 is false; anything else goes to the
// object's own ToBool.
bool truthOf(tlogoobject* v) {
    if (v->IsNumber()) return v->ToReal() != 0;  // numbers: anything but 0 is true
    return v->ToBool();
}

// A non-number fails with erExpectNumber before any range check; the range itself is enforced by
// ToIntRange with both bounds narrowed to int32, so callers pass bounds that fit, as every call
// here does.
std::int64_t numberIn(tlogoobject* v, std::int64_t lo, std::int64_t hi) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    return v->ToIntRange(static_cast<int32_t>(lo), static_cast<int32_t>(hi));
}

// Changes a control's native state under the controls lock and repaints what it covered before
// and covers after.
template <class F>
void change(NativeControl* n, const std::shared_ptr<ControlLayer>& layer, F f) {
    // With no native control there is nothing to change or repaint, and f is not run at all.
    if (!n) return;
    Rect before, after;
    {
        // The rectangle is read before and after f under the controls lock, but the repaints
        // happen after the lock is released. For example, a move from left 10 to left 50 with
        // width 27 repaints 10..37 (the old place) and then 50..77 (the new one).
        std::lock_guard guard(controlsLock());
        before = n->surfaceRect();
        f();
        after = n->surfaceRect();
    }
    // With no layer the state still changes but nothing is repainted.
    if (!layer) return;
    layer->repaint(before);
    if (after != before) layer->repaint(after);
}

// ---- the initialisation list ----

// [w h] from `size`, then `width` and `height`, over the class's default.
void readSize(InitParams& params, tmultiobject* cls, std::int64_t& w, std::int64_t& h) {
    // The value may come from the parameters or from the class; `size` must be a list of exactly
    // two numbers, each in 0..32767.
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prSize)) {
        if (!v->IsList() || v->IsEmpty()) throw eLogoException(erExpectList2, v.get());
        auto* l = static_cast<tLogoList*>(v.get());
        // Refuses a one-element list (no rest, or an empty rest) and any list with a third
        // element.
        if (!l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
            throw eLogoException(erExpectList2, v.get());
        w = numberIn(l->element, 0, 32767);
        h = numberIn(l->rest->element, 0, 32767);
    }
    // Width and height are read after size and override it: size [40 20] with width 60 gives 60 x
    // 20.
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prWidth)) w = numberIn(v.get(), 0, 32767);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prHeight)) h = numberIn(v.get(), 0, 32767);
}

// ---- pictures ----

// An image as given; a list of images combined into one image of up to four frames (the first
// picture of each); a word a file name of the button kind ("*name" a built-in picture).
ImageData pictureOf(tlogoobject* v, Ref<tlogoobject>& asImage) {
    // An image is kept as the read-back value itself, and its data is used as it stands.
    if (v->IsImage()) {
        asImage = v;
        return static_cast<tLogoImage*>(v)->data;
    }
    ImageData data;
    if (v->IsList()) {
        // Stops once four frames are made; an image without a first picture adds no frame and does
        // not count toward the four, while every element reached must still be an image.
        for (tLogoList* c = static_cast<tLogoList*>(v); c && !c->IsEmpty() && data.frames.size() < 4; c = c->rest) {
            if (!c->element->IsImage()) throw eLogoException(erExpectImage, c->element);
            const tLogoPicture* p = static_cast<tLogoImage*>(c->element)->data.firstPicture();
            if (!p) continue;
            auto frame = std::make_shared<tLogoFrame>();
            frame->steps.push_back(*p);
            data.frames.push_back(frame);
        }
        // A list that gives no frames, including an empty one, clears the picture: no image is
        // kept and the data is empty.
        if (data.frames.empty()) {
            asImage = nullptr;
            return data;
        }
    } else if (v->IsWord()) {
        const std::string name = v->GetText();
        // An empty word clears the picture the same way.
        if (name.empty()) {
            asImage = nullptr;
            return data;
        }
        // A name starting with '*' is loaded as a built-in picture by loadImageByName.
        if (name[0] == '*') {
            data = loadImageByName(name, false);
        } else {
            // The extension is taken only from a dot after the last slash or backslash.
            // "dir\x.bmp" gives ".bmp", while "a.b/c" has its dot before the slash and so is read
            // as ".LGF".
            constexpr int kButtonPathKind = 8;
            const std::size_t slash = name.find_last_of("/\\");
            const std::size_t dot = name.rfind('.');
            const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
            std::string ext = hasExt ? name.substr(dot) : std::string(".LGF");
            std::vector<std::uint8_t> bytes = readFileByName(kButtonPathKind, name);
            auto read = loadImage(std::span<const std::uint8_t>(bytes.data(), bytes.size()), ext, 0);
            // A load failure is raised with the name as given.
            if (!read) throw imageLoadError(read.failure(), name);
            data = std::move(read).value();
        }
    } else {
        throw eLogoException(erExpectImage, v);
    }
    // A list or word is answered back as a new image built from the data, so getPicture returns an
    // image rather than the word or list that was set.
    Ref<tLogoImage> img = makeImage(data);
    asImage = img.get();
    return data;
}

// ---- buttons ----

tlogobut& buttonOf(tmultiobject* self) {
    // Fails with erInitToolButton both for an object that is not a button and for one whose native
    // control is not made yet or is gone after an erase.
    auto* b = dynamic_cast<tlogobut*>(self);
    if (!b || !b->native) throw eLogoException(erInitToolButton);
    return *b;
}

// Same check for toolbars, failing with erInitToolWindow.
ttoolwindow& toolbarOf(tmultiobject* self) {
    auto* t = dynamic_cast<ttoolwindow*>(self);
    if (!t || !t->native) throw eLogoException(erInitToolWindow);
    return *t;
}

// Finds the surface from the control's place; a null object gives surfaceFrom a null place.
Surface* surfaceOfControl(tmultiobject* o) { return surfaceFrom(o ? o->place : nullptr); }

// The top-left pixel of where a control's position counts from: its toolbar's, else the surface's.
Point parentOrigin(const NativeControl& n) {
    // A button on a toolbar counts its rect from the toolbar's top-left on the surface; any other
    // control counts from 0 0.
    return n.parent ? Point{n.parent->surfaceRect().left, n.parent->surfaceRect().top} : Point{0, 0};
}

// The process pointer may outlive its process, so a button counts as running only while that
// process has not finished.
bool actionRunning(const tlogobut& b) { return b.running && !b.running->isDone(); }

// Raises a button's event in a process of its own, named uniquely; with useWho the process works
// on the page's who list, as processes on that page do.
ProcessPtr raiseControlEvent(tlogobut* b, EventId event, std::function<void()> onFinished) {
    // With no handler, or an empty one, onFinished still runs at once and no process is started,
    // so callers that chain on it (clickTool's onClick, the reset of `running`) still go ahead.
    QM_ASSERT_LOCK_HELD();
    const int32_t code = eventCode(event);
    tlogoobject* handler = b->findHandler(code);
    if (!handler || handler->IsEmpty()) {
        if (onFinished) onFinished();
        return nullptr;
    }
    ProcessSetup setup;
    // The process is named "@", then the button's name, then the event's text, made unique among
    // the running processes.
    setup.name = processes().uniqueName("@" + b->name + nameCodes().textOf(code));
    setup.kind = pkEvent;
    setup.eventCode = code;
    setup.object = b;
    setup.instructions = handler;
    // Walks out through the places to the nearest page; only its objects that are not erased go
    // into the tell list, and the list is marked as given only when one is left.
    if (b->useWho)
        for (tmultiobject* o = b->place; o; o = o->place)
            if (auto* page = dynamic_cast<tlogopage*>(o)) {
                for (auto& w : page->who)
                    if (auto* t = asObject(w.get()); t && !t->erased) setup.tellList.emplace_back(t);
                setup.hasTellList = !setup.tellList.empty();
                break;
            }
    setup.onFinished = std::move(onFinished);
    setup.callbackObject = b;
    // The callback is copied before the setup is moved into start, so it can still be run when
    // start makes no process.
    auto callback = setup.onFinished;
    ProcessPtr p = processes().start(std::move(setup));
    if (!p && callback) callback();
    return p;
}

void setNativeDown(tlogobut* b, bool down) {
    // Goes through change, so the button is repainted after its down state changes.
    change(b->native.get(), b->layer, [&] { b->native->down = down; });
}

// A push or release of a Button: the running action stops when the button is up now, onPush runs
// when it is down (a plain button goes up again when it ends), onRelease when a switch is up.
void clickButton(tlogobut* b) {
    // Each push or release bumps actionSerial, so only the newest one's completion may touch
    // `running` or the down state. For example, a push gets serial 5 and a release comes before
    // its handler ends, giving serial 6; the push's callback then sees 6 and does nothing.
    if (!b->native) return;
    const bool down = b->native->down;
    // Going up stops a running action, and `running` is then dropped whether or not one was
    // running.
    if (!down && actionRunning(*b)) b->running->requestStop();
    if (!down) b->running.reset();
    const std::uint64_t serial = ++b->actionSerial;
    // The reference keeps the button alive until the callbacks have run, even if it is erased
    // meanwhile.
    Ref<tlogobut> keep = b;
    if (down) {
        b->running = raiseControlEvent(b, evOnPush, [keep, serial] {
            if (keep->actionSerial != serial) return;  // a later push or release took over
            keep->running.reset();
            // A plain button springs back up when its onPush ends, unless it is gone, erased or
            // has become a switch.
            if (keep->native && !keep->native->isSwitch && !keep->erased) setNativeDown(keep.get(), false);
        });
    } else if (b->native->isSwitch) {
        b->running = raiseControlEvent(b, evOnRelease, [keep, serial] {
            if (keep->actionSerial == serial) keep->running.reset();
        });
    }
}

// Declared here because toggleDown hands tool buttons to it.
void clickTool(tlogobut* b);

// `down` changes as a click makes it change. A button of a group that goes down releases the other
// down members of the group (of the same place), which take its allow-all-up and click too; a down
// member of a group whose allow-all-up is false cannot be released.
void toggleDown(tlogobut* b, bool down) {
    // Does nothing when the state is already the one asked for, so repeated sets raise no events.
    GlyphButton& n = *b->native;
    if (n.down == down) return;
    // Refuses the release outright: no repaint and no event.
    if (!down && n.isSwitch && n.group != 0 && !n.allowAllUp) return;
    setNativeDown(b, down);
    if (down && n.isSwitch && n.group != 0) {
        std::vector<Ref<tlogobut>> released;
        // Searches every object, keeping the switches of the same group and place that are down.
        // All of them are set up first and clicked afterwards, so each of their handlers starts
        // only once the whole group shows its new state.
        for (tmultiobject* o = firstObject(); o; o = o->next) {
            auto* other = dynamic_cast<tlogobut*>(o);
            if (!other || other == b || !other->native || other->erased || other->place != b->place) continue;
            if (!other->native->isSwitch || other->native->group != n.group || !other->native->down) continue;
            // A released member takes this button's allow-all-up before going up.
            other->native->allowAllUp = n.allowAllUp;
            setNativeDown(other, false);
            released.emplace_back(other);
        }
        // Each released member goes through clickButton as up, which stops its running action and
        // raises its onRelease.
        for (auto& r : released) clickButton(r.get());
    }
    // Tool buttons go through clickTool, all others through clickButton.
    if (b->tool) clickTool(b);
    else clickButton(b);
}

// ---- tools ----

void releaseActiveQuietly() {
    // Lets go of the active tool without raising any event; the button is only redrawn up, and
    // only while its native control exists.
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
    // onClick runs only after the push or release handler has finished, because it is passed as
    // that handler's completion.
    auto thenClick = [keep] { raiseControlEvent(keep.get(), evOnClick, {}); };
    if (b->native->down) {
        // A tool that is already active is not released before it is pushed again.
        if (g_activeTool.get() != b) releaseActiveQuietly();
        raiseControlEvent(b, evOnPush, [keep, thenClick] {
            // The button becomes active only if, once onPush ends, it is still down, not erased
            // and still has its native control.
            if (keep->native && keep->native->down && !keep->erased)
                g_activeTool = static_cast<tlogotoolbut*>(keep.get());
            thenClick();
        });
    } else {
        // Going up clears the active tool only when it is this button.
        if (g_activeTool.get() == b) g_activeTool = nullptr;
        raiseControlEvent(b, evOnRelease, thenClick);
    }
}

// Setting `down` of a tool button from Logo: the handler runs and is waited for.
void setToolDown(tlogobut* b, bool down) {
    // Does nothing when the state is unchanged.
    if (b->native->down == down) return;
    ProcessContext* cx = currentContext();
    // With a current process the handler is awaited before the active tool is chosen; without one
    // it is only started, and the button then becomes active at once if it is still down.
    if (down) {
        releaseActiveQuietly();
        setNativeDown(b, true);
        if (cx) raiseEventAndWait(*cx, b, eventCode(evOnPush));
        else raiseControlEvent(b, evOnPush, {});
        if (b->native && b->native->down && !b->erased) g_activeTool = static_cast<tlogotoolbut*>(b);
    } else {
        if (g_activeTool.get() == b) g_activeTool = nullptr;
        setNativeDown(b, false);
        if (cx) raiseEventAndWait(*cx, b, eventCode(evOnRelease));
        else raiseControlEvent(b, evOnRelease, {});
    }
}

// A left press on an object that accepts tools: the active tool's onTool runs on that object in a
// "@toolaction" process; a one-shot tool is released when it ends.
bool toolAction(tmultiobject* target, std::function<void()> finished) {
    // Answers false only when there is no active tool; otherwise the press is taken, even when the
    // tool has no onTool handler.
    if (!g_activeTool || !g_activeTool->native) return false;
    Ref<tlogotoolbut> tool = g_activeTool;
    tlogoobject* handler = tool->findHandler(eventCode(evOnTool));
    // The caller's completion runs first. After that, a one-shot tool that is still the active one
    // is released: it is redrawn up and its onRelease is raised.
    auto done = [tool, finished] {
        if (finished) finished();
        if (tool->oneShot && g_activeTool.get() == tool.get()) {
            g_activeTool = nullptr;
            setNativeDown(tool.get(), false);
            raiseControlEvent(tool.get(), evOnRelease, {});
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
    // The handler runs with the pressed object as its object, not the tool button, and it is that
    // object the process keeps.
    setup.object = target;
    setup.instructions = handler;
    setup.onFinished = done;
    setup.callbackObject = target;
    // When no process starts, completion and the one-shot release still happen.
    if (!processes().start(std::move(setup))) done();
    return true;
}

tmultiobject* activeToolObject() { return g_activeTool.get(); }

// ---- button settings ----

tlogoobject* getCaption(tmultiobject* s) { return makeRawWord(buttonOf(s).native->caption); }
// Stores the value's printed text, taken without its outer brackets.
void setCaption(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    std::string text = v->PrintText(false);
    change(b.native.get(), b.layer, [&] { b.native->caption = std::move(text); });
}
tlogoobject* getFlat(tmultiobject* s) { return makeBool(buttonOf(s).native->flat); }
void setFlat(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool f = truthOf(v);
    change(b.native.get(), b.layer, [&] { b.native->flat = f; });
}
// Turning it on makes the button flat and sizes it to its picture, keeping its top-left. When the
// picture has no size, or when turning it off, flat and size stay as they are.
void applyFullPicture(tlogobut& b, bool on) {
    change(b.native.get(), b.layer, [&] {
        GlyphButton& n = *b.native;
        n.fullPicture = on;
        if (!on) return;
        n.flat = true;
        const Point size = n.pictureSize();
        if (size.x > 0 && size.y > 0) n.rect = Rect::fromSize(n.rect.left, n.rect.top, size.x, size.y);
    });
}
tlogoobject* getFullPicture(tmultiobject* s) { return makeBool(buttonOf(s).native->fullPicture); }
void setFullPicture(tmultiobject* s, tlogoobject* v) { applyFullPicture(buttonOf(s), truthOf(v)); }
tlogoobject* getAllUp(tmultiobject* s) { return makeBool(buttonOf(s).native->allowAllUp); }
// Only a switch keeps the setting, although the value is still read for every button.
void setAllUp(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool on = truthOf(v);
    if (b.native->isSwitch) b.native->allowAllUp = on;  // others always allow all up
}
tlogoobject* getDown(tmultiobject* s) { return makeBool(buttonOf(s).native->down); }
// Once the button is finished, a set behaves as a click would: tools go through setToolDown and
// other buttons through toggleDown.
void setDown(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool down = truthOf(v);
    // A button being made (or read back) only takes the state; nothing is pushed.
    if (!b.finished) {
        setNativeDown(&b, down);
        // While the button is being made, a tool set down becomes the active tool and the one
        // before it lets go; no handler runs.
        if (b.tool && down) {
            releaseActiveQuietly();
            g_activeTool = static_cast<tlogotoolbut*>(&b);
        }
        return;
    }
    if (b.tool) setToolDown(&b, down);
    else toggleDown(&b, down);
}
tlogoobject* getStyle(tmultiobject* s) { return makeInt(buttonOf(s).native->layout); }
// The layout must be 0..3.
void setStyle(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const int layout = static_cast<int>(numberIn(v, 0, 3));
    change(b.native.get(), b.layer, [&] { b.native->layout = layout; });
}
tlogoobject* getGroup(tmultiobject* s) { return makeInt(buttonOf(s).native->group); }
// The group may be any int32; only switches keep it.
void setGroup(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const int g = static_cast<int>(numberIn(v, -2147483647 - 1, 2147483647));
    if (b.native->isSwitch) b.native->group = g;  // others use 0
}
// No picture reads back as the empty list.
tlogoobject* getPicture(tmultiobject* s) {
    tlogobut& b = buttonOf(s);
    if (!b.pictureValue) return makeEmptyList();
    return b.pictureValue.get();
}
// The read-back value is replaced before the native picture. With full picture on, the button is
// resized to the new picture when that picture has a size.
void setPicture(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    Ref<tlogoobject> image;
    ImageData data = pictureOf(v, image);
    b.pictureValue = image;
    change(b.native.get(), b.layer, [&] {
        b.native->picture = std::move(data);
        if (b.native->fullPicture) {
            const Point size = b.native->pictureSize();
            if (size.x > 0 && size.y > 0)
                b.native->rect = Rect::fromSize(b.native->rect.left, b.native->rect.top, size.x, size.y);
        }
    });
}
tlogoobject* getUserCanStop(tmultiobject* s) { return makeBool(buttonOf(s).userCanStop); }
void setUserCanStop(tmultiobject* s, tlogoobject* v) { buttonOf(s).userCanStop = truthOf(v); }
tlogoobject* getSwitch(tmultiobject* s) { return makeBool(buttonOf(s).native->isSwitch); }
// Turning the switch off also resets group to 0 and allow-all-up to true, the values setGroup and
// setAllUp leave on buttons that are not switches. Turning it on leaves `down` as it is.
void setSwitch(tmultiobject* s, tlogoobject* v) {
    tlogobut& b = buttonOf(s);
    const bool on = truthOf(v);
    b.native->isSwitch = on;
    if (!on) {
        b.native->group = 0;
        b.native->allowAllUp = true;
    }
}
tlogoobject* getUseWho(tmultiobject* s) { return makeBool(buttonOf(s).useWho); }
void setUseWho(tmultiobject* s, tlogoobject* v) { buttonOf(s).useWho = truthOf(v); }
tlogoobject* getOneShot(tmultiobject* s) { return makeBool(buttonOf(s).oneShot); }
void setOneShot(tmultiobject* s, tlogoobject* v) { buttonOf(s).oneShot = truthOf(v); }

// ---- settings every control has ----

struct ControlParts {
    NativeControl* native;
    std::shared_ptr<ControlLayer>* layer;
    std::string* hint;
};
// Anything that is neither a made button nor a made toolbar fails with erInitToolButton, toolbars
// included.
ControlParts partsOf(tmultiobject* s) {
    if (auto* b = dynamic_cast<tlogobut*>(s); b && b->native) return {b->native.get(), &b->layer, &b->hint};
    if (auto* t = dynamic_cast<ttoolwindow*>(s); t && t->native) return {t->native.get(), &t->layer, &t->hint};
    throw eLogoException(erInitToolButton);
}

void realignAll(const std::shared_ptr<ControlLayer>& layer);
void toolbarVisibilityChanged(ttoolwindow& t);

// Answers the rect's top-left exactly as stored, with no conversion.
tlogoobject* getAPos(tmultiobject* s) {
    const Rect r = partsOf(s).native->rect;
    return pointValue(static_cast<LReal>(r.left), static_cast<LReal>(r.top));
}
// Keeps the width and height and moves the top-left to `at`.
void moveTo(tmultiobject* s, Point at) {
    ControlParts p = partsOf(s);
    change(p.native, *p.layer, [&] {
        p.native->rect = Rect::fromSize(at.x, at.y, p.native->rect.width(), p.native->rect.height());
    });
}
// The position is read as absolute and rounded to the nearest pixel, then stored as the rect's
// top-left without subtracting the toolbar's origin.
void setAPos(tmultiobject* s, tlogoobject* v) {
    Surface* surface = surfaceOfControl(s);
    if (!surface) throw eLogoException(erInvalidPlace, s);
    moveTo(s, nearestPoint(readPosition(v, *surface, false)));
}
tlogoobject* getPos(tmultiobject* s) {
    ControlParts p = partsOf(s);
    Surface* surface = surfaceOfControl(s);
    const Rect r = p.native->surfaceRect();
    // Without a surface the pixel values are answered unconverted.
    if (!surface) return pointValue(static_cast<LReal>(r.left), static_cast<LReal>(r.top));
    const RealPoint c = surface->toCartesian({static_cast<LReal>(r.left), static_cast<LReal>(r.top)});
    return pointValue(c.x, c.y);
}
// A cartesian point is turned into an absolute pixel, and the toolbar's origin is then subtracted.
// For example, with a toolbar whose top-left is at 10 0, the pixel 50 20 gives a rect top-left of
// 40 20.
void setPos(tmultiobject* s, tlogoobject* v) {
    ControlParts p = partsOf(s);
    Surface* surface = surfaceOfControl(s);
    if (!surface) throw eLogoException(erInvalidPlace, s);
    const Point abs = surface->toAbsolutePixel(readPosition(v, *surface, true));
    const Point origin = parentOrigin(*p.native);
    moveTo(s, {abs.x - origin.x, abs.y - origin.y});
}
// Keeps the top-left; resizing a toolbar places every toolbar on its layer again, since its
// neighbours may move.
void resizeTo(tmultiobject* s, std::int64_t w, std::int64_t h) {
    ControlParts p = partsOf(s);
    change(p.native, *p.layer, [&] { p.native->rect = Rect::fromSize(p.native->rect.left, p.native->rect.top, w, h); });
    if (auto* t = dynamic_cast<ttoolwindow*>(s)) realignAll(t->layer);
}
tlogoobject* getSize(tmultiobject* s) {
    const Rect r = partsOf(s).native->rect;
    return pointValue(static_cast<LReal>(r.width()), static_cast<LReal>(r.height()));
}
// Takes the same two-number list, in 0..32767, as creation does.
void setSize(tmultiobject* s, tlogoobject* v) {
    if (!v->IsList() || v->IsEmpty()) throw eLogoException(erExpectList2, v);
    auto* l = static_cast<tLogoList*>(v);
    if (!l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
        throw eLogoException(erExpectList2, v);
    resizeTo(s, numberIn(l->element, 0, 32767), numberIn(l->rest->element, 0, 32767));
}
tlogoobject* getWidth(tmultiobject* s) { return makeInt(static_cast<int32_t>(partsOf(s).native->rect.width())); }
void setWidth(tmultiobject* s, tlogoobject* v) { resizeTo(s, numberIn(v, 0, 32767), partsOf(s).native->rect.height()); }
tlogoobject* getHeight(tmultiobject* s) { return makeInt(static_cast<int32_t>(partsOf(s).native->rect.height())); }
void setHeight(tmultiobject* s, tlogoobject* v) { resizeTo(s, partsOf(s).native->rect.width(), numberIn(v, 0, 32767)); }
tlogoobject* getHint(tmultiobject* s) { return makeRawWord(*partsOf(s).hint); }
// One trailing NUL character is dropped. The hint is kept on both the Logo side and the native
// control, the native copy under the controls lock, and nothing is repainted.
void setHint(tmultiobject* s, tlogoobject* v) {
    std::string text = v->PrintText(false);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    ControlParts p = partsOf(s);
    *p.hint = text;
    std::lock_guard guard(controlsLock());
    p.native->hint = std::move(text);
}
tlogoobject* getEnabled(tmultiobject* s) { return makeBool(partsOf(s).native->enabled); }
// A disabled button also loses its hover highlight.
void setEnabled(tmultiobject* s, tlogoobject* v) {
    ControlParts p = partsOf(s);
    const bool on = truthOf(v);
    change(p.native, *p.layer, [&] { p.native->enabled = on; });
    if (!on && p.native->isButton()) dropHot(static_cast<GlyphButton*>(p.native));
}
tlogoobject* getShown(tmultiobject* s) { return makeBool(partsOf(s).native->visible); }
// Setting the value it already has returns before anything happens, so a toolbar is not placed
// again or refitted in that case.
void setShown(tmultiobject* s, tlogoobject* v) {
    ControlParts p = partsOf(s);
    const bool on = truthOf(v);
    if (p.native->visible == on) return;
    change(p.native, *p.layer, [&] { p.native->visible = on; });
    if (!on && p.native->isButton()) dropHot(static_cast<GlyphButton*>(p.native));
    // Showing or hiding a toolbar changes where the others dock.
    if (auto* t = dynamic_cast<ttoolwindow*>(s)) toolbarVisibilityChanged(*t);
}

// frozen: the user may not move the control with the mouse (startMove, Shift with the right button).
tlogoobject* getFrozen(tmultiobject* s) { return makeBool(mouseStateOf(s).frozen); }
// Stored with the object's mouse state, the state startMove and the Shift-right-button move read.
void setFrozen(tmultiobject* s, tlogoobject* v) { mouseStateOf(s).frozen = truthOf(v); }

// The nine rows shared by buttons and tool buttons.
const PropertyDef kControlProperties[] = {
    {prAPos, getAPos, setAPos},   {prPos, getPos, setPos},       {prSize, getSize, setSize},
    {prWidth, getWidth, setWidth}, {prHeight, getHeight, setHeight}, {prHint, getHint, setHint},
    {prEnabled, getEnabled, setEnabled}, {prShown, getShown, setShown}, {prFrozen, getFrozen, setFrozen},
};
// Tool buttons have no switch, group, allow-all-up, useWho or userCanStop settings.
const PropertyDef kToolButtonProperties[] = {
    {prFullPicture, getFullPicture, setFullPicture}, {prFlat, getFlat, setFlat}, {prDown, getDown, setDown},
    {prStyle, getStyle, setStyle}, {prCaption, getCaption, setCaption}, {prOneShot, getOneShot, setOneShot},
    {prPicture, getPicture, setPicture},
};
// Buttons add switch, group, allow-all-up, userCanStop and useWho to the shared rows.
const PropertyDef kButtonProperties[] = {
    {prFullPicture, getFullPicture, setFullPicture}, {prFlat, getFlat, setFlat}, {prAllUp, getAllUp, setAllUp},
    {prDown, getDown, setDown}, {prStyle, getStyle, setStyle}, {prCaption, getCaption, setCaption},
    {prGroup, getGroup, setGroup}, {prPicture, getPicture, setPicture}, {prUserCanStop, getUserCanStop, setUserCanStop},
    {prSwitch, getSwitch, setSwitch}, {prUseWho, getUseWho, setUseWho},
};

// ---- toolbar settings ----

const char* const kAlignKeys[] = {"top_align", "bottom_align", "left_align", "right_align"};

// Alignments 1..4 stand for top, bottom, left and right; any other stored value reads back as top.
tlogoobject* getAlign(tmultiobject* s) {
    const int a = toolbarOf(s).native->align;
    return makeWord(firstWord("param", kAlignKeys[a >= 1 && a <= 4 ? a - 1 : 0]));
}

// The word is interned and compared against every synonym of the four keys; a non-word or an
// unknown word fails with erBadValue.
int alignOfValue(tlogoobject* v) {
    if (v->IsWord()) {
        const int32_t code = nameCodes().intern(v->TextView());
        for (int i = 0; i < 4; ++i)
            for (const std::string& w : synonyms("param", kAlignKeys[i]))
                if (nameCodes().intern(w) == code) return i + 1;
    }
    throw eLogoException(erBadValue, v);
}

// Top and bottom (1 and 2) lie along a horizontal edge.
bool horizontal(int align) { return align == 1 || align == 2; }

// An alignment equal to the current one does nothing.
void setAlign(tmultiobject* s, tlogoobject* v) {
    ttoolwindow& t = toolbarOf(s);
    const int align = alignOfValue(v);
    ToolbarPanel& n = *t.native;
    if (align == n.align) return;
    // A move to the opposite edge, or any change while the toolbar is being made, only re-docks
    // it. Only a change between a horizontal and a vertical edge on a finished toolbar turns it.
    if (horizontal(align) == horizontal(n.align) || !t.finished) {
        change(&n, t.layer, [&] { n.align = align; });
        realignAll(t.layer);
        return;
    }
    // Turning: hidden while its handler lays it out again, its width and height exchanged.
    const bool wasVisible = n.visible;
    change(&n, t.layer, [&] {
        n.visible = false;
        n.align = align;
        // Width and height are swapped: 100 x 34 along the top becomes 34 x 100 along the left.
        n.rect = Rect::fromSize(n.rect.left, n.rect.top, n.rect.height(), n.rect.width());
    });
    realignAll(t.layer);
    // The reference keeps the toolbar alive while its handler runs. The handler is awaited only
    // when there is a current process.
    Ref<ttoolwindow> keep(&t);
    if (ProcessContext* cx = currentContext()) raiseEventAndWait(*cx, &t, eventCode(evOnTurnToolBar));
    // It is shown again only if it was shown before and was not erased during the handler.
    if (wasVisible && t.native) {
        change(t.native.get(), t.layer, [&] { t.native->visible = true; });
        realignAll(t.layer);
    }
    if (g_refit) g_refit();
}

// Bumped orders are an integer plus steps of 0.0001, so this answers the integer. For example,
// 3.0002 reads back as 3.
tlogoobject* getOrder(tmultiobject* s) {
    // The order rounded half away from zero.
    return makeReal(std::round(toolbarOf(s).native->order));
}
void setOrder(tmultiobject* s, tlogoobject* v);

const PropertyDef kToolbarProperties[] = {
    {prSize, getSize, setSize},       {prWidth, getWidth, setWidth},       {prHeight, getHeight, setHeight},
    {prHint, getHint, setHint},       {prEnabled, getEnabled, setEnabled}, {prShown, getShown, setShown},
    {prAlign, getAlign, setAlign},    {prOrder, getOrder, setOrder},
};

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
    // Starts flush with its edge: bottom puts y at H - h, left puts x at 0, right puts x at W - w,
    // and top or any other value puts y at 0. The other coordinate stays at 0.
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
    // Only shown toolbars on the same edge that have a non-zero area can push it.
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
    // Every order already met, so that a bumped order never lands on one in use.
    std::vector<long double> met;
    for (ToolbarPanel* o : others) met.push_back(o->order);
    for (ToolbarPanel* o : others) {
        if (o->order > t->order) continue;
        // A toolbar with an equal order is not stacked against. It gets the first free order above
        // this one's (for example, 2 becomes 2.0001, or 2.0002 if 2.0001 is taken) and is placed
        // later.
        if (o->order == t->order) {
            long double next = t->order + 0.0001L;
            while (std::find(met.begin(), met.end(), next) != met.end()) next += 0.0001L;
            o->order = next;
            met.push_back(next);
            bumped.push_back(o);
            continue;
        }
        switch (t->align) {
        // On the bottom edge, a lower-order toolbar whose bottom is at or above this one's bottom
        // pushes it up to sit just above it.
        case 2: if (o->rect.bottom <= y + h) y = std::min(y, o->rect.top - h); break;
        // On the left edge, one whose left is at or past x pushes x to its right side.
        case 3: if (o->rect.left >= x) x = std::max(x, o->rect.right); break;
        // On the right edge, for example with W 800 and a 34-wide toolbar at 766..800, a 30-wide
        // one starting at x = 770 moves to x = 736.
        case 4: if (o->rect.right <= x + w) x = std::min(x, o->rect.left - w); break;
        // On the top edge, for example with A at 0..34 and B at 34..60 (both lower in order), y
        // goes 0, then 34, then 60.
        default: if (o->rect.top >= y) y = std::max(y, o->rect.bottom); break;
        }
    }
    t->rect = Rect::fromSize(x, y, w, h);
}

// Every toolbar of a layer placed again, lowest order first.
void realignAll(const std::shared_ptr<ControlLayer>& layer) {
    // Without a layer, or a layer not on a surface, nothing is placed.
    if (!layer || !layer->surface()) return;
    {
        std::lock_guard guard(controlsLock());
        Surface* s = layer->surface();
        std::vector<ToolbarPanel*> all = toolbarsOf(*layer);
        // Lowest order first, so every lower-order toolbar is already at its new place when a
        // higher one is docked; equal orders keep their list order.
        std::stable_sort(all.begin(), all.end(), [](ToolbarPanel* a, ToolbarPanel* b) { return a->order < b->order; });
        // Start each from its edge, so that none stays where a hidden or turned one pushed it.
        for (ToolbarPanel* t : all) t->rect = Rect::fromSize(-100000, -100000, t->rect.width(), t->rect.height());
        std::vector<ToolbarPanel*> bumped;
        // The surface's current width and height are the bounds for every toolbar.
        for (ToolbarPanel* t : all) dock(t, all, s->width(), s->height(), bumped);
    }
    // The toolbars and everything on them move: the whole surface is repainted.
    if (Surface* s = layer->surface()) s->invalidateAll();
}

// The order must be an int32. Docking it here first gives this toolbar its place in the order,
// bumping any others of equal order past it, before every toolbar is placed again.
void setOrder(tmultiobject* s, tlogoobject* v) {
    ttoolwindow& t = toolbarOf(s);
    const std::int64_t order = numberIn(v, -2147483647 - 1, 2147483647);
    {
        std::lock_guard guard(controlsLock());
        t.native->order = static_cast<long double>(order);
        // Equal orders: this one keeps its order, the others move on past it.
        std::vector<ToolbarPanel*> all = toolbarsOf(*t.layer), bumped;
        if (Surface* surface = t.layer->surface()) dock(t.native.get(), all, surface->width(), surface->height(), bumped);
    }
    realignAll(t.layer);
}

// Called after a toolbar is shown or hidden: the others are placed again and the window refitted.
void toolbarVisibilityChanged(ttoolwindow& t) {
    realignAll(t.layer);
    if (g_refit) g_refit();
}

// ---- native classes ----

template <class T>
class ControlNative : public NativeClass {
public:
    tmultiobject* newInstance() const override { return new T(true); }
    tmultiobject* newClass() const override { return new T(false); }
    // Proposed the window that owns the pages, a control goes onto the page it shows.
    tmultiobject* placeFor(tmultiobject* proposed) const override {
        // A proposed place other than the page owner's object is kept. A control proposed onto the
        // owner goes onto the current page, failing with erNoPageCreateObj when there is none.
        PageOwner* owner = pageOwner();
        if (!owner || proposed != owner->ownerObject()) return proposed;
        if (!currentPage()) throw eLogoException(erNoPageCreateObj);
        return currentPage();
    }
};

// The three native classes hand out tlogoswitch, tlogotoolbut and ttoolwindow objects, for
// instances and classes alike.
const ControlNative<tlogoswitch> kButtonNative;
const ControlNative<tlogotoolbut> kToolButtonNative;
const ControlNative<ttoolwindow> kToolWindowNative;

// Takes a control's drawing out of the layer it is shown in, if it was ever shown.
void detachFromLayer(ControlLayer* layer, NativeControl* native) {
    if (!native || !layer) return;
    std::lock_guard guard(controlsLock());
    layer->remove(native);
}

} // namespace

// ---- buttons: records ----

tlogobut::tlogobut(bool instance, bool isTool) : tControlObject(instance), tool(isTool) { needsPlace = true; }

// Runs after OnErased too; by then native and layer are null, so nothing is removed twice.
tlogobut::~tlogobut() { detachFromLayer(layer.get(), native.get()); }

// Classes, buttons already made and erased buttons are skipped. The place must lead to a surface,
// and a button placed on a toolbar is positioned relative to it.
void tlogobut::OnCreate(ProcessContext& cx) {
    if (!isInstance || native || erased) return;
    Surface* surface = surfaceFrom(place);
    if (!surface) throw eLogoException(erInvalidPlace, this);
    auto* bar = dynamic_cast<ttoolwindow*>(place);
    InitParams params(cx);
    tmultiobject* cls = firstClass();
    auto n = std::make_unique<GlyphButton>();
    n->parent = bar ? bar->native.get() : nullptr;
    n->object = this;
    n->latches = tool;
    // The default size when neither the parameters nor the class give one.
    std::int64_t w = 27, h = 28;
    readSize(params, cls, w, h);
    // Both may be given (saved text writes both): aPos wins.
    Point at{0, 0};
    // Both are taken out of the parameters, not read from the class, so a class gives no default
    // place.
    Ref<tlogoobject> apos = params.take(prAPos), pos = params.take(prPos);
    if (Ref<tlogoobject> v = apos) {
        at = nearestPoint(readPosition(v.get(), *surface, false));
    } else if (Ref<tlogoobject> v = pos) {
        const Point abs = surface->toAbsolutePixel(readPosition(v.get(), *surface, true));
        // The same conversion as setPos: the absolute pixel minus the toolbar's top-left.
        const Point origin = n->parent ? Point{n->parent->surfaceRect().left, n->parent->surfaceRect().top} : Point{0, 0};
        at = {abs.x - origin.x, abs.y - origin.y};
    }
    n->rect = Rect::fromSize(at.x, at.y, w, h);
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prFlat)) n->flat = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prStyle)) n->layout = static_cast<int>(numberIn(v.get(), 0, 3));
    bool pictureGiven = false;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prPicture)) {
        n->picture = pictureOf(v.get(), pictureValue);
        // A picture counts as given only when it yields a frame.
        pictureGiven = !n->picture.frames.empty();
    }
    bool full = false;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prFullPicture)) full = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prCaption)) n->caption = v->PrintText(false);
    else n->caption = pictureGiven || full ? std::string() : name;
    // Tool buttons never read switch, group or allow-all-up; group and allow-all-up are read only
    // for a switch.
    if (!tool) {
        if (Ref<tlogoobject> v = paramOrClass(params, cls, prSwitch)) n->isSwitch = truthOf(v.get());
        if (n->isSwitch) {
            if (Ref<tlogoobject> v = paramOrClass(params, cls, prGroup)) n->group = static_cast<int>(numberIn(v.get(), -2147483647 - 1, 2147483647));
            if (Ref<tlogoobject> v = paramOrClass(params, cls, prAllUp)) n->allowAllUp = truthOf(v.get());
        }
    }
    // `shown` also comes from the parameters only, and defaults to true.
    Ref<tlogoobject> shownValue = params.take(prShown);
    n->visible = shownValue ? truthOf(shownValue.get()) : true;
    layer = ControlLayer::of(*surface);
    native = std::move(n);
    {
        std::lock_guard guard(controlsLock());
        // The native control must be in the layer before the full-picture resize, so that its
        // change repaints the right place.
        layer->add(native.get());
    }
    if (full) applyFullPicture(*this, true);
    // The shared properties are declared first, then the ones of its own kind.
    declareProperties(this, kControlProperties, std::size(kControlProperties));
    if (tool) declareProperties(this, kToolButtonProperties, std::size(kToolButtonProperties));
    else declareProperties(this, kButtonProperties, std::size(kButtonProperties));
    layer->repaint(native->surfaceRect());
}

// Everything that refers to the button is dropped first (capture, active tool, running action,
// hover), then its native control leaves the layer.
void tlogobut::OnErased() {
    if (g_captured.get() == this) g_captured = nullptr;
    if (g_activeTool.get() == this) g_activeTool = nullptr;
    if (actionRunning(*this)) running->requestStop();
    running.reset();
    if (!native) return;
    dropHot(native.get());
    Rect r;
    {
        std::lock_guard guard(controlsLock());
        r = native->surfaceRect();
        if (layer) layer->remove(native.get());
        // Cleared under the lock, so a mouse lookup that still reaches the native control finds no
        // object.
        native->object = nullptr;
    }
    if (layer) layer->repaint(r);
    native.reset();
    layer.reset();
    // The read-back picture goes with the control.
    pictureValue = nullptr;
}

// ---- toolbars: records ----

ttoolwindow::ttoolwindow(bool instance) : tcontainerobject(instance) { needsPlace = true; }

ttoolwindow::~ttoolwindow() { detachFromLayer(layer.get(), native.get()); }

void ttoolwindow::OnCreate(ProcessContext& cx) {
    // Default 100 x 34 at 0 0; where it really goes is set by docking.
    if (!isInstance || native || erased) return;
    Surface* surface = surfaceFrom(place);
    if (!surface) throw eLogoException(erInvalidPlace, this);
    InitParams params(cx);
    tmultiobject* cls = firstClass();
    std::int64_t w = 100, h = 34;
    readSize(params, cls, w, h);
    auto n = std::make_unique<ToolbarPanel>();
    n->object = this;
    n->rect = Rect::fromSize(0, 0, w, h);
    // The order is an integer in int32, from the parameters or the class.
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prOrder)) n->order = static_cast<long double>(numberIn(v.get(), -2147483647 - 1, 2147483647));
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prAlign)) n->align = alignOfValue(v.get());
    // Place parameters are taken and ignored.
    params.take(prAPos);  // docked: always where its edge puts it
    params.take(prPos);
    Ref<tlogoobject> shownValue = params.take(prShown);
    n->visible = shownValue ? truthOf(shownValue.get()) : true;
    layer = ControlLayer::of(*surface);
    native = std::move(n);
    {
        std::lock_guard guard(controlsLock());
        layer->add(native.get());
        std::vector<ToolbarPanel*> all = toolbarsOf(*layer), bumped;
        // Docked once so that an equal order it meets is bumped past it, then every toolbar is
        // placed again.
        dock(native.get(), all, surface->width(), surface->height(), bumped);
    }
    declareProperties(this, kToolbarProperties, std::size(kToolbarProperties));
    realignAll(layer);
    // A toolbar made hidden does not refit the window.
    if (native->visible && g_refit) g_refit();
}

void ttoolwindow::OnErased() {
    if (!native) return;
    {
        std::lock_guard guard(controlsLock());
        // Buttons still on it are erased with it; until then they draw nowhere.
        for (NativeControl* c : native->children) c->parent = nullptr, c->visible = false;
        native->children.clear();
        if (layer) layer->remove(native.get());
        native->object = nullptr;
    }
    // The layer is copied first because the member is reset before the others are placed again
    // without this toolbar.
    std::shared_ptr<ControlLayer> l = layer;
    native.reset();
    layer.reset();
    realignAll(l);
    if (g_refit) g_refit();
}

namespace {

// ---- commands ----

tmultiobject* self(ProcessContext& cx) { return currentObject(cx); }

// showme, hideme, enable and disable: a truth setting of the control itself set to one value.
template <void (*Set)(tmultiobject*, tlogoobject*), bool Value>
void primSetOwnFlag(ProcessContext& cx, int32_t n) {
    // The same setter the property uses, so showme behaves as setting `shown` to true.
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
// Restacking leaves the rect as it is, so only that area is repainted.
void restack(ProcessContext& cx, bool front) {
    ControlParts p = partsOf(self(cx));
    change(p.native, *p.layer, [&] {
        if (front) (*p.layer)->toFront(p.native);
        else (*p.layer)->toBack(p.native);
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
    // Called only so that an object that is not a made control fails with erInitToolButton before
    // the move starts.
    partsOf(self(cx));
    MouseDriver::startMove(self(cx));
    finish(cx, n, nullptr);
}

// allof class: the names of the toolbar's children that are instances of the class, in the order
// they were made.
void primAllof(ProcessContext& cx, int32_t n) {
    ttoolwindow& t = toolbarOf(self(cx));
    tmultiobject* cls = findObject(&t, input(cx, n, 0));
    std::vector<tmultiobject*> found;
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (o->owner == &t && o->isInstance && !o->erased && o->hasAncestor(cls)) found.push_back(o);
    Ref<tLogoList> names = namesList(found);
    finish(cx, n, names.get());
}

void primActiveToolButtonP(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> v = makeBool(g_activeTool.get() != nullptr);
    finish(cx, n, v.get());
}

// The same nine commands for buttons and tool buttons.
const PrimitiveRow kButtonPrimitives[] = {
    {"showme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setShown, true>},
    {"hideme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setShown, false>},
    {"enable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, true>},
    {"disable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, false>},
    {".setpos", DescKind::Main, 1, false, etFun, primDotSetpos},
    {".setapos", DescKind::Main, 1, false, etFun, primDotSetapos},
    {"startMove", DescKind::Main, 0, false, etFun, primStartMove},
    {"toFront", DescKind::Main, 0, false, etFun, primToFront},
    {"toBack", DescKind::Main, 0, false, etFun, primToBack},
};
// Toolbars have no place commands, since docking decides where they go.
const PrimitiveRow kToolbarPrimitives[] = {
    {"showme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setShown, true>},
    {"hideme", DescKind::Main, 0, false, etFun, primSetOwnFlag<setShown, false>},
    {"enable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, true>},
    {"disable", DescKind::Main, 0, false, etFun, primSetOwnFlag<setEnabled, false>},
    {"allof", DescKind::Main, 1, false, etFun, primAllof},
};
const PrimitiveRow kMainPrimitives[] = {
    {"activetoolbutton?", DescKind::Main, 0, false, etFun, primActiveToolButtonP},
};

// ---- the mouse over a page ----

std::shared_ptr<ControlLayer> layerOf(Surface* s) {
    return s ? std::dynamic_pointer_cast<ControlLayer>(s->topLayer()) : nullptr;
}

struct Found {
    NativeControl* control = nullptr;
    std::shared_ptr<ControlLayer> layer;
    // Zero for controls over the page itself.
    Point offset;  // the surface's top-left pixel in the page's pixels
};

// The control at a point of the page: those over the page first, then those over the pane there.
Found controlAt(tlogopage* page, Point p) {
    Found f;
    Surface* ps = page->surface.get();
    if (auto l = layerOf(ps)) {
        std::lock_guard guard(controlsLock());
        if (NativeControl* c = l->hit(p)) return {c, l, {0, 0}};
    }
    SurfaceHit h = ps->hitTree(p);
    if (!h.surface || h.surface == ps) return f;
    if (auto l = layerOf(h.surface)) {
        const Point a = screenOriginOf(*h.surface), b = screenOriginOf(*ps);
        // The offset between the pane's and the page's screen origins turns a page point into the
        // pane's pixels.
        const Point off{a.x - b.x, a.y - b.y};
        std::lock_guard guard(controlsLock());
        if (NativeControl* c = l->hit({p.x - off.x, p.y - off.y})) return {c, l, off};
    }
    return f;
}

// The control's surface rect shifted into page pixels, for the hover highlight.
Rect onPage(const NativeControl& c, Point offset) {
    Rect r = c.surfaceRect();
    return {r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
}

// The page's mouse as the controls see it first (see ControlMouseHook): a pressed button keeps the
// mouse until its release; a button or toolbar under the pointer takes the event.
bool controlMouse(tlogopage* page, PageMouse what, Point p, int32_t button) {
    // The pointer is recorded for every event; a leave clears it and is never taken.
    setPointer(page, what == PageMouse::Leave ? std::nullopt : std::optional<Point>(p));
    if (what == PageMouse::Leave) return false;
    // While a button is captured, every event except leave goes to it and is taken. A captured
    // button that was erased just ends the capture.
    if (g_captured) {
        Ref<tlogobut> b = g_captured;
        if (!b->native || b->erased) {
            g_captured = nullptr;
            return true;
        }
        Found f = controlAt(page, p);
        const bool inside = f.control == b->native.get();
        if (what == PageMouse::Move) {
            // Dragging off the button shows it unpressed, and dragging back shows it pressed
            // again.
            change(b->native.get(), b->layer, [&] { b->native->mouseDown = inside; });
        } else if (what == PageMouse::Release && button == 0) {
            g_captured = nullptr;
            change(b->native.get(), b->layer, [&] { b->native->mouseDown = false; });
            // Only a left release inside an enabled button clicks it, flipping `down`. Pressing a
            // plain button whose action is running (with userCanStop) thus sends it up, which
            // stops the action.
            if (inside && b->native->enabled) toggleDown(b.get(), !b->native->down);
        }
        return true;
    }
    Found f = controlAt(page, p);
    // Nothing under the point: the page handles the event.
    if (!f.control) return false;
    auto* b = f.control->object ? dynamic_cast<tlogobut*>(f.control->object) : nullptr;
    // A toolbar, or a control without an object, takes the event and does nothing with it.
    if (!b || !b->native) return true;  // a toolbar takes the mouse over it
    switch (what) {
    case PageMouse::Move:
        if (b->native->enabled) makeHot(b->native.get(), f.layer, page, onPage(*f.control, f.offset));
        break;
    case PageMouse::Press:
    case PageMouse::DoubleClick:
        // Only the left button (0) of an enabled button captures; other presses are still taken.
        if (button != 0 || !b->native->enabled) break;
        if (!b->userCanStop && actionRunning(*b)) break;  // pressing does not stop this action
        g_captured = b;
        change(b->native.get(), b->layer, [&] { b->native->mouseDown = true; });
        break;
    default: break;
    }
    return true;
}

} // namespace

void registerControlClasses(tMainLogoObject& main) {
    // Each class gets its primitives and property procedures; the hooks let the page's mouse, tool
    // presses and active-tool queries reach this code.
    auto* toolButtonClass = makeVisibleClass<tlogotoolbut>(main, clToolButton, "toolbutton", kToolButtonNative);
    auto* buttonClass = makeVisibleClass<tlogoswitch>(main, clButton, "button", kButtonNative);
    auto* toolWindowClass = makeVisibleClass<ttoolwindow>(main, clToolWindow, "toolwindow", kToolWindowNative);
    for (tmultiobject* c : {static_cast<tmultiobject*>(toolButtonClass), static_cast<tmultiobject*>(buttonClass)}) {
        addPrimitives(c->procedures, kButtonPrimitives);
        addPropertyProcedures(c->procedures, kControlProperties);
    }
    addPropertyProcedures(toolButtonClass->procedures, kToolButtonProperties);
    addPropertyProcedures(buttonClass->procedures, kButtonProperties);
    addPrimitives(toolWindowClass->procedures, kToolbarPrimitives);
    addPropertyProcedures(toolWindowClass->procedures, kToolbarProperties);
    addPrimitives(main.procedures, kMainPrimitives);
    setControlMouseHook(controlMouse);
    setToolAction(toolAction);
    setActiveToolSource(activeToolObject);
}

void releaseActiveToolButton() {
    // Takes the global lock itself. The tool is set up first, so clickTool takes the up path: it
    // stops being the active tool, then onRelease runs, then onClick.
    LockedScope locked;
    if (!g_activeTool || !g_activeTool->native) return;
    Ref<tlogotoolbut> tool = g_activeTool;
    setNativeDown(tool.get(), false);
    clickTool(tool.get());
}

// A null refit turns refitting off.
void setToolbarRefit(ToolbarRefit refit) { g_refit = refit; }

} // namespace qm
