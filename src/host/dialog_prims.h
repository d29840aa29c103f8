// The main object's dialog primitives (messagebox, dialogbox, the input dialogs, the choosers,
// editimage, bye), registered by the engine at start-up.
#pragma once

#include <functional>

#include "primitives/main_object.h"

namespace qm {

void registerDialogPrimitives(tMainLogoObject& main);
// What bye does, answering whether it ended the run: set by the engine (standalone: it ends the
// run; embedded: nothing).
void setByeAction(std::function<bool()> action);

} // namespace qm
