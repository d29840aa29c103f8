// The test runners' own primitives (see the header).
#include "test_primitives.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "primitives/clipboard.h"
#include "controls/control_objects.h"
#include "primitives/control_support.h"
#include "host/dialog.h"
#include "host/dialog_answers.h"
#include "host/main_window.h"
#include "host/menus.h"
#include "objects/events.h"
#include "graphics/graphic_objects.h"
#include "host/key_input.h"
#include "primitives/keyboard.h"
#include "values/language.h"
#include "graphics/graphic_props.h"
#include "graphics/image/png.h"
#include "graphics/paint_prims.h"
#include "interp/name_codes.h"
#include "primitives/registry.h"
#include "graphics/screen_pointer.h"

namespace qm {

namespace {

void primTestMouse(ProcessContext& cx, int32_t n) {
    tmultiobject* obj = findObject(currentObject(cx), input(cx, n, 0));
    const std::string action = input(cx, n, 1)->GetText();
    const int32_t button = input(cx, n, 2)->ToInt();
    if (action == "down") MouseDriver::down(obj, button, 0, 0, false, false);
    else if (action == "shiftdown") MouseDriver::down(obj, button, 0, 0, true, false);
    else if (action == "double") MouseDriver::down(obj, button, 0, 0, false, true);
    else if (action == "up") MouseDriver::up(obj, button, 0, 0, false);
    else if (action == "click") MouseDriver::click(obj);
    else if (action == "move") MouseDriver::move(obj, 0, 0, button);
    else if (action == "enter") MouseDriver::enter(obj);
    else if (action == "leave") MouseDriver::leave(obj);
    else throw eLogoException(erBadValue, input(cx, n, 1));
    finish(cx, n, nullptr);
}

void primRaiseAndWait(ProcessContext& cx, int32_t n) {
    tmultiobject* obj = findObject(currentObject(cx), input(cx, n, 0));
    raiseEventAndWait(cx, obj, variableNameCode(input(cx, n, 1)));
    finish(cx, n, nullptr);
}

void primTestPageMouse(ProcessContext& cx, int32_t n) {
    auto* page = dynamic_cast<tlogopage*>(findObject(currentObject(cx), input(cx, n, 0)));
    if (!page) throw eLogoException(erInitPage, input(cx, n, 0));
    const std::string action = input(cx, n, 1)->GetText();
    const Point p{nearest(input(cx, n, 2)->ToReal()), nearest(input(cx, n, 3)->ToReal())};
    const int32_t button = n > 4 ? input(cx, n, 4)->ToIntRange(0, 2) : 0;
    const std::uint32_t shifts = n > 5 ? static_cast<std::uint32_t>(input(cx, n, 5)->ToIntRange(0, 3)) : 0;
    PageMouse what;
    if (action == "move") what = PageMouse::Move;
    else if (action == "press") what = PageMouse::Press;
    else if (action == "release") what = PageMouse::Release;
    else if (action == "double") what = PageMouse::DoubleClick;
    else if (action == "leave") what = PageMouse::Leave;
    else throw eLogoException(erBadValue, input(cx, n, 1));
    std::uint32_t buttons = pointerState().buttons;
    if (what == PageMouse::Press || what == PageMouse::DoubleClick) buttons |= 1u << button;
    else if (what == PageMouse::Release) buttons &= ~(1u << button);
    const Point origin = pageScreenOrigin();
    recordTestPointer({origin.x + p.x, origin.y + p.y}, buttons, shifts);
    // The window system's bits as a window would give them: the keys, and the buttons held after
    // the event.
    std::uint32_t modifiers = 0;
    if (shifts & kPointerShift) modifiers |= platform::kShift;
    if (shifts & kPointerCtrl) modifiers |= platform::kControl;
    if (buttons & kPointerLeft) modifiers |= platform::kLeftHeld;
    if (buttons & kPointerRight) modifiers |= platform::kRightHeld;
    if (buttons & kPointerMiddle) modifiers |= platform::kMiddleHeld;
    pageMouse(page, what, p, button, shifts, modifiers);
    finish(cx, n, nullptr);
}

// (%key NAME MODIFIER...): a key pressed and released as the window's keyboard gives it, NAME as
// input scripts name keys, modifiers "shift "ctrl "alt; "down or "up alone gives only that half.
void primTestKey(ProcessContext& cx, int32_t n) {
    std::uint32_t modifiers = 0;
    bool down = true, up = true;
    for (int32_t i = 1; i < n; ++i) {
        const std::string m = input(cx, n, i)->GetText();
        if (m == "shift") modifiers |= platform::kShift;
        else if (m == "ctrl") modifiers |= platform::kControl;
        else if (m == "alt") modifiers |= platform::kAlt;
        else if (m == "down") up = false;
        else if (m == "up") down = false;
        else throw eLogoException(erBadValue, input(cx, n, i));
    }
    platform::Event e;
    if (!keyPressEvent(cp1250ToUtf8(input(cx, n, 0)->GetText()), modifiers, e)) throw eLogoException(erBadValue, input(cx, n, 0));
    if (down)
        if (auto k = keyRecordOf(e)) keyboard().keyEvent(*k);
    e.type = platform::EventType::KeyUp;
    if (up)
        if (auto k = keyRecordOf(e)) keyboard().keyEvent(*k);
    finish(cx, n, nullptr);
}

// The records the key buffer holds, oldest first, each as readkey would give it.
void primTestKeyBuffer(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    for (const KeyRecord& k : keyboard().bufferedKeys()) {
        Ref<tlogoobject> code = makeInt(keyCode(k));
        b.append(code.get());
    }
    finish(cx, n, b.finish());
}

// (%answer button [text]): the next dialog's answer, as an input script gives it (UTF-8).
void primTestAnswer(ProcessContext& cx, int32_t n) {
    DialogAnswer a;
    a.button = cp1250ToUtf8(input(cx, n, 0)->PrintText(false));
    if (n > 1) a.text = cp1250ToUtf8(input(cx, n, 1)->PrintText(false));
    DialogAnswers::instance().push(std::move(a));
    finish(cx, n, nullptr);
}

// The captions a test names an item by: a word (one caption) or a list of them (UTF-8).
std::vector<std::string> testCaptions(tlogoobject* v) {
    std::vector<std::string> out;
    if (!v->IsList()) {
        out.push_back(cp1250ToUtf8(v->PrintText(false)));
        return out;
    }
    auto* l = static_cast<tLogoList*>(v);
    for (tLogoList* c = l->IsEmpty() ? nullptr : l; c && !c->IsEmpty(); c = c->rest)
        out.push_back(cp1250ToUtf8(c->element->PrintText(false)));
    return out;
}

// %menu captions: the next popup's choice, as an input script's menu line gives it.
void primTestMenu(ProcessContext& cx, int32_t n) {
    DialogAnswer a;
    a.menu = testCaptions(input(cx, n, 0));
    DialogAnswers::instance().push(std::move(a));
    finish(cx, n, nullptr);
}

// %choosemenubar captions: the main window's menu bar item of those captions chosen as the window
// hands a choice over (its action starts beside this process); whether the bar has such an item.
void primTestChooseMenuBar(ProcessContext& cx, int32_t n) {
    tSplitwindow* w = mainWindow();
    bool found = false;
    if (w && w->menuBar()) {
        const std::vector<MenuEntry> entries = menuEntries(*w->menuBar());
        if (const auto path = menuPathOf(entries, testCaptions(input(cx, n, 0)))) {
            found = true;
            menuBarItemChosen(w->menuGeneration(), *path);
        }
    }
    finish(cx, n, makeBool(found));
}

// %menubar: the captions of the main window's menu bar, each with its items' captions, greyed
// items after a "-" and checked ones after a "+" ([] without a bar).
tlogoobject* menuListOf(const std::vector<MenuEntry>& entries) {
    ListBuilder b;
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            Ref<tlogoobject> bar = makeRawWord("|");
            b.append(bar.get());
            continue;
        }
        Ref<tlogoobject> caption = makeRawWord((e.enabled ? "" : "-") + std::string(e.checked ? "+" : "") + e.caption);
        b.append(caption.get());
        if (!e.submenu.empty()) {
            Ref<tlogoobject> sub = menuListOf(e.submenu);
            b.append(sub.get());
        }
    }
    return b.finish();
}
void primTestMenuBar(ProcessContext& cx, int32_t n) {
    tSplitwindow* w = mainWindow();
    if (!w || !w->menuBar()) {
        Ref<tLogoList> empty = makeEmptyList();
        return finish(cx, n, empty.get());
    }
    Ref<tlogoobject> l = menuListOf(menuEntries(*w->menuBar()));
    finish(cx, n, l.get());
}

// %framepixel x y: [r g b] of the current page as a person sees it (controls too) at absolute (x, y).
void primTestFramePixel(ProcessContext& cx, int32_t n) {
    tlogopage* page = currentPage();
    if (!page || !page->surface) throw eLogoException(erInitPage);
    const Bitmap frame = page->surface->frame();
    const Rgb c = frame.pixel(input(cx, n, 0)->ToInt(), input(cx, n, 1)->ToInt(), kBlack);
    ListBuilder b;
    for (int v : {redOf(c), greenOf(c), blueOf(c)}) {
        Ref<tlogoobject> w = makeInt(v);
        b.append(w.get());
    }
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// %buttonlook name: [paint-state hot picture-frame] of a button (paint states 0 up, 1 disabled,
// 2 pressed, 3 latched; frames from 1, 0 without a picture).
void primTestButtonLook(ProcessContext& cx, int32_t n) {
    auto* b = dynamic_cast<tlogobut*>(findObject(currentObject(cx), input(cx, n, 0)));
    if (!b || !b->native) throw eLogoException(erInitToolButton, input(cx, n, 0));
    int paint, frame;
    bool hot;
    {
        std::lock_guard guard(controlsLock());
        paint = static_cast<int>(b->button().paintState());
        hot = b->button().hot;
        frame = b->button().pictureFrame() + 1;
    }
    ListBuilder l;
    Ref<tlogoobject> a = makeInt(paint), h = makeBool(hot), f = makeInt(frame);
    l.append(a.get());
    l.append(h.get());
    l.append(f.get());
    Ref<tLogoList> out = l.finish();
    finish(cx, n, out.get());
}

// How often the keyboard's Esc hook ran (where tool buttons will hook in).
int g_escapes = 0;
void primTestEscapes(ProcessContext& cx, int32_t n) { finish(cx, n, makeInt(g_escapes)); }

void primProjectChanged(ProcessContext& cx, int32_t n) {
    finish(cx, n, makeBool(projectChanged().load()));
}

void primSelectionKey(ProcessContext& cx, int32_t n) {
    static const std::pair<const char*, SelectionKey> kKeys[] = {
        {"enter", SelectionKey::Enter}, {"esc", SelectionKey::Escape}, {"delete", SelectionKey::Delete},
        {"insert", SelectionKey::Insert}, {"c", SelectionKey::C},       {"x", SelectionKey::X},
        {"left", SelectionKey::Left},   {"right", SelectionKey::Right}, {"up", SelectionKey::Up},
        {"down", SelectionKey::Down}};
    const std::string name = input(cx, n, 0)->GetText();
    const auto* k = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& e) { return name == e.first; });
    if (k == std::end(kKeys)) throw eLogoException(erBadValue, input(cx, n, 0));
    const auto shifts = static_cast<std::uint32_t>(input(cx, n, 1)->ToIntRange(0, 7));
    finish(cx, n, makeBool(selectionTakesKey(k->second, shifts)));
}

void primToolRunning(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(paintToolRunning())); }

void primDialogs(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> v = makeInt(static_cast<int32_t>(DialogBoard::instance().waiting()));
    finish(cx, n, v.get());
}

void primClipboardPictureSize(ProcessContext& cx, int32_t n) {
    std::int64_t w = 0, h = 0;
    ClipboardOpen open;
    if (std::optional<std::vector<std::uint8_t>> png = clipboard().getBuffer(kClipBitmap)) {
        std::string error;
        if (std::optional<PngPicture> p = readPngMemory(*png, error)) {
            w = p->colour.width();
            h = p->colour.height();
        }
    }
    Ref<tlogoobject> v = pointValue(w, h);
    finish(cx, n, v.get());
}

const PrimitiveRow kTestPrimitives[] = {
    {"%escapes", DescKind::Main, 0, false, etFun, primTestEscapes, 0, true},
    {"%key", DescKind::Main, 1, true, etFun, primTestKey, 0, true},
    {"%keybuffer", DescKind::Main, 0, false, etFun, primTestKeyBuffer, 0, true},
    {"%framepixel", DescKind::Main, 2, false, etFun, primTestFramePixel, 0, true},
    {"%buttonlook", DescKind::Main, 1, false, etFun, primTestButtonLook, 0, true},
    {"%testmouse", DescKind::Main, 3, false, etFun, primTestMouse, 0, true},
    {"%raiseandwait", DescKind::Main, 2, false, etFun, primRaiseAndWait, 0, true},
    {"%pagemouse", DescKind::Main, 4, true, etFun, primTestPageMouse, 0, true},
    {"%answer", DescKind::Main, 1, true, etFun, primTestAnswer, 0, true},
    {"%projectchanged", DescKind::Main, 0, false, etFun, primProjectChanged, 0, true},
    {"%selectionkey", DescKind::Main, 2, false, etFun, primSelectionKey, 0, true},
    {"%clipboardpicturesize", DescKind::Main, 0, false, etFun, primClipboardPictureSize, 0, true},
    {"%toolrunning", DescKind::Main, 0, false, etFun, primToolRunning, 0, true},
    {"%dialogs", DescKind::Main, 0, false, etFun, primDialogs, 0, true},
    {"%menu", DescKind::Main, 1, false, etFun, primTestMenu, 0, true},
    {"%choosemenubar", DescKind::Main, 1, false, etFun, primTestChooseMenuBar, 0, true},
    {"%menubar", DescKind::Main, 0, false, etFun, primTestMenuBar, 0, true},
};

} // namespace

void registerTestPrimitives(tMainLogoObject& main) {
    registerNetTestPrimitives(main);
    addPrimitives(main.procedures, kTestPrimitives);
    g_escapes = 0;
    // Counted, and still passed on to the engine's own hook (the active tool button).
    keyboard().escapeHook = [engineHook = keyboard().escapeHook] {
        ++g_escapes;
        if (engineHook) engineHook();
    };
}

} // namespace qm
