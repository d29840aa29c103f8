// The test runners' own primitives (see the header).
#include "test_primitives.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "control_support.h"
#include "events.h"
#include "graphic_objects.h"
#include "graphic_props.h"
#include "paint_prims.h"
#include "name_codes.h"
#include "registry.h"
#include "screen_pointer.h"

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
    pageMouse(page, what, p, button, shifts);
    finish(cx, n, nullptr);
}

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

void primClipboardPictureSize(ProcessContext& cx, int32_t n) {
    const Bitmap& b = paintClipboardPicture();
    Ref<tlogoobject> v = pointValue(b.width(), b.height());
    finish(cx, n, v.get());
}

const PrimitiveRow kTestPrimitives[] = {
    {"%testmouse", DescKind::Main, 3, false, etFun, primTestMouse, 0, true},
    {"%raiseandwait", DescKind::Main, 2, false, etFun, primRaiseAndWait, 0, true},
    {"%pagemouse", DescKind::Main, 4, true, etFun, primTestPageMouse, 0, true},
    {"%projectchanged", DescKind::Main, 0, false, etFun, primProjectChanged, 0, true},
    {"%selectionkey", DescKind::Main, 2, false, etFun, primSelectionKey, 0, true},
    {"%clipboardpicturesize", DescKind::Main, 0, false, etFun, primClipboardPictureSize, 0, true},
};

} // namespace

void registerTestPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kTestPrimitives); }

} // namespace qm
