// The Logo side of background painting: direct figures with the line pen, pictures put into and taken
// out of the background, the selection, and the undo slot.
#pragma once

#include "graphics/image/image_data.h"
#include "graphics/surface/surface.h"
#include "primitives/keyboard.h"
#include "primitives/main_object.h"
#include "graphics/page_input.h"

namespace qm {

// A picture input: a file name, an image value (its current picture) or a drawing list. The empty
// list and other values: erExpectImage (7); a value that yields no picture: erEmptyImage (17).
tLogoPicture pictureInput(ProcessContext& cx, tlogoobject* v);

// The undo slot and the selection forget a surface that goes away.
void forgetPaintingOn(Surface* surface);

// The page's mouse goes here first: a running paint tool takes every event, and the selection takes
// presses on it and the drags that follow. True when the event was taken. With the global lock held.
bool paintTakesMouse(Surface& page, PageMouse what, Point p, int32_t button, std::uint32_t keys);
// Whether an interactive tool (a flexible figure, freehand, spray) is waiting for the mouse. With
// the global lock held.
bool paintToolRunning();

// The keys a selection answers while it exists.
enum class SelectionKey { Enter, Escape, Delete, Insert, C, X, Left, Right, Up, Down };
// Alt with a key, beside kPointerCtrl and kPointerShift: no key of a selection takes it.
constexpr std::uint32_t kSelectionAlt = 1u << 2;
// A key pressed while a selection exists; the shifts held (kPointerCtrl, kPointerShift, kSelectionAlt)
// must be exactly those of its row:
//
//   key                     shifts   action
//   ----------------------  -------  ------------------------------------------------------------
//   Enter, Esc              none     finish: stamp it into the background and remove it
//   Ctrl+C, Ctrl+Insert     Ctrl     copy its picture, as it is shown, to the clipboard
//   Ctrl+X, Shift+Delete    Ctrl /   cut: copy, then remove it without stamping
//                           Shift
//   Delete                  none     discard: remove it without stamping (its area stays cleared)
//   arrows                  none     move it one pixel that way
//
// True when the key was taken (false without a selection). With the global lock held. The window's
// keyboard hands its key presses here first.
bool selectionTakesKey(SelectionKey key, std::uint32_t shifts);
// A key of the window, as the keyboard hands it on while a selection exists: true when the
// selection took it.
bool selectionKeyRecord(const KeyRecord& k);

void declarePaintProperties(tmultiobject* screenObject);
void registerPaintProcedures(tMainLogoObject& main, tmultiobject& pageClass, tmultiobject& paneClass);

} // namespace qm
