// The Logo side of drawing lists: the language's words for the compiler, and the registration of the
// turtle commands that draw drawing lists and of topoints and tovectors.
#pragma once

#include "context.h"
#include "graphics/drawlist/drawing_list.h"
#include "main_object.h"

namespace qm {

// Keywords and `any` in the current language, colours as Logo reads them, and a checkpoint at the
// process's yield point (so a stop request ends a long compile). `cx` may be nil (no checkpoint).
DrawListEnv logoDrawListEnv(ProcessContext* cx);

void registerDrawListProcedures(tMainLogoObject& main, tmultiobject& turtleClass);

} // namespace qm
