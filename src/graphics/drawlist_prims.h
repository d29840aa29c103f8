// The Logo side of drawing lists: the language's words for the compiler, and the registration of the
// turtle commands that draw drawing lists and of topoints and tovectors.
#pragma once

#include "interp/context.h"
#include <memory>

#include "graphics/drawlist/drawing_list.h"
#include "graphics/surface/turtle.h"
#include "primitives/main_object.h"

namespace qm {

// Keywords and `any` in the current language, colours as Logo reads them, and a checkpoint at the
// process's yield point (so a stop request ends a long compile). `cx` may be nil (no checkpoint).
DrawListEnv logoDrawListEnv(ProcessContext* cx);

// The pen, fill and font a turtle draws drawing lists with.
DrawSetup turtleDrawSetup(const Turtle& t);
// A vector shape for a turtle made from one drawing list or a list of them, with the turtle's pen, fill
// and font; a stop request ends a long compile of the running process.
std::unique_ptr<VectorLook> vectorShapeFor(const Turtle& t, tlogoobject* shape);

void registerDrawListProcedures(tMainLogoObject& main, tmultiobject& turtleClass);

} // namespace qm
