// The controls as Logo objects: their classes, registered at start-up, and what the main window
// asks of them.
#pragma once

#include "primitives/main_object.h"

namespace qm {

// Makes the classes Button, ToolButton, ToolWindow and Slider with their procedures, the main
// object's `activetoolbutton?`, and hooks the controls into the pages' mouse and the tools' press.
void registerControlClasses(tMainLogoObject& main);

// Esc in the main window: the active tool button, if any, is released as clicking it up would
// release it (onRelease, then onClick). Takes the global lock unless the caller holds it.
void releaseActiveToolButton();

// Told whenever a toolbar shows or hides, so that the main window fits itself to its content
// again. With the global lock held; nil: nothing is told.
using ToolbarRefit = void (*)();
void setToolbarRefit(ToolbarRefit refit);

} // namespace qm
