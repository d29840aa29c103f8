// The controls as Logo objects: their classes, registered at start-up, and what the main window
// asks of them.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/page_input.h"
#include "primitives/main_object.h"

namespace qm {

// Makes the classes Button, ToolButton, ToolWindow, Slider and TextBox with their procedures and
// the main object's `activetoolbutton?` and `printtotextbox`.
void registerControlClasses(tMainLogoObject& main);

// The page's mouse as the controls see it first (a ControlMouseHook of the page's input).
bool controlMouse(tlogopage* page, PageMouse what, Point p, int32_t button, std::uint32_t modifiers);
// The wheel over a page: to the control under the pointer (graphics/page_input's wheel hook).
void controlWheel(tlogopage* page, Point p, int32_t notches, std::uint32_t modifiers);
// The active tool button's action on an object that accepts tools (a ToolAction of the events),
// and the active tool button itself, or nil.
bool toolAction(tmultiobject* target, std::function<void()> finished);
tmultiobject* activeToolObject();

// Esc in the main window: the active tool button, if any, is released as clicking it up would
// release it (onRelease, then onClick). Takes the global lock unless the caller holds it.
void releaseActiveToolButton();

// The text box a picture among the turtles stands for (a StandInOwner of the page's mouse), or nil.
tmultiobject* textBoxOfPicture(const SurfaceObject* object);

// Told whenever a toolbar shows or hides, so that the main window fits itself to its content
// again. With the global lock held; nil: nothing is told.
using ToolbarRefit = void (*)();
void setToolbarRefit(ToolbarRefit refit);

} // namespace qm
