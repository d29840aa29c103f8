// The Logo side of background painting: direct figures with the line pen, pictures put into and taken
// out of the background, the selection, and the undo slot.
#pragma once

#include "graphics/image/image_data.h"
#include "graphics/surface/surface.h"
#include "main_object.h"
#include "page_input.h"

namespace qm {

// A picture input: a file name, an image value (its current picture) or a drawing list. The empty
// list and other values: erExpectImage (7); a value that yields no picture: erEmptyImage (17).
tLogoPicture pictureInput(ProcessContext& cx, tlogoobject* v);

// The undo slot and the selection forget a surface that goes away.
void forgetPaintingOn(Surface* surface);

// The page's mouse goes here first: a running paint tool takes every event, and the selection takes
// presses on it and the drags that follow. True when the event was taken. With the global lock held.
bool paintTakesMouse(Surface& page, PageMouse what, Point p, int32_t button, std::uint32_t keys);

void declarePaintProperties(tmultiobject* screenObject);
void registerPaintProcedures(tMainLogoObject& main, tmultiobject& pageClass, tmultiobject& paneClass);

} // namespace qm
