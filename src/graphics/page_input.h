// A page's input from the mouse: the one state machine that turns a window's mouse events into the
// Logo events of the turtles, panes and page under the pointer, moving and resizing with the mouse,
// and the relay that hands a window's events to it without the window's thread ever waiting.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry.h"
#include "objects/multiobject.h"

namespace qm {

class Surface;
class SurfaceObject;
class tlogopage;

// What comes from the window, in absolute pixels of the page shown (y down, from its top-left pixel).
enum class PageMouse { Move, Press, Release, DoubleClick, Leave };

// The state machine of one page. E is the object last told that the mouse entered it (a turtle, a
// pane or the page), P the object a button went down on, C the object moving or resized with the
// mouse, X what takes the mouse at the event's point (Surface::hitTree: a turtle, else the topmost
// pane there, looked into the same way, else the page). Every event first tells the page's surface
// where the pointer is (a leave: that it is gone). The mouse rules of one object (busy objects,
// double clicks, the right button with Shift, the grip, autoDrag) are MouseDriver's, in events.cpp;
// "down", "up", "move", "enter", "leave" and "click" below are its notifications.
//
//   state            event            what is raised                                   next state
//   ---------------  ---------------  -----------------------------------------------  -------------------
//   outside          move at X        enter X; move on X (onMouseMove)                  hovering X
//   hovering E       move at X        X = E: move on E; else leave E, enter X, move X   hovering X
//   outside,         press at X       down on X (onLeftDown, onRightDown, ...); a left   held X, b;
//     hovering E     (button b)       press on a turtle sets its clicked point; a        moving X when the
//                                     right press with Ctrl in a pane's grip resizes     down started a
//                                                                                        move or resize
//                    double at X      down on X as a double click (onDoubleClick when    as press
//                                     handled, else onClick)
//                    release at X     up on X; no click                                  unchanged
//   held P, b        move at X        move on P with b: onDrag for the left button, or   held P, b
//   (dragging when                    for an autoDrag object a "@drag" process that
//    P has autoDrag)                  puts it under the pointer; no enter or leave
//                    press / double   down on X; the earlier button is forgotten         held X, new button
//                    release at X     up on P; click on P when the left button went up   hovering E, or
//                                     over P itself                                      outside
//   moving C         move at X        C follows the pointer: a turtle with its pen up    moving C
//   (one for all                      and no events, a pane within its page; resizing,
//    pages)                           the pane's size, at least 4 pixels each way
//                    press / double   nothing                                            moving C
//                    release          up on C ends the move; nothing is raised           hovering E, or
//                                                                                        outside
//   any              leave            leave E unless E is the page, then leave the page  outside; a held
//                                                                                        button and a move
//                                                                                        stay
//   moving C         any but leave,   the move is dropped and the event handled as in    as there
//                    C erased or no   held P or hovering E
//                    longer moving
//
// startMove (startMouseMove) enters "moving" from any state, anchored where the pointer is then;
// erasing a page forgets its state and ends any move.
//
// Runs the machine for one event. Takes the global lock unless the calling thread holds it. `button`:
// 0 left, 1 right, 2 middle; `keys`: kPointerCtrl and kPointerShift (screen_pointer.h) as they were
// at the event; `modifiers`: the window system's bits (platform::Modifier: Shift, Control, Alt and
// the buttons held) for those who look closer, the controls. A page that is erased or has no
// surface ignores the mouse.
void pageMouse(tlogopage* page, PageMouse what, Point absolute, int32_t button = 0, std::uint32_t keys = 0,
               std::uint32_t modifiers = 0);

// The controls drawn over a page (buttons, toolbars, sliders) see each event first, with the global
// lock held, unless something is being moved with the mouse: a hook that answers true took the event
// and the page's machine never sees it. A leave is told to the hook and then handled as always. Set
// once at start-up.
using ControlMouseHook = bool (*)(tlogopage* page, PageMouse what, Point absolute, int32_t button,
                                  std::uint32_t modifiers);
void setControlMouseHook(ControlMouseHook hook);

// The wheel turned over the page (`notches`, positive away from the user): it is the controls' alone
// (a text box scrolls), told through this hook, set once at start-up; Logo's objects have no wheel.
// Nothing is told while something is being moved with the mouse.
void pageWheel(tlogopage* page, Point absolute, int32_t notches, std::uint32_t modifiers);
using ControlWheelHook = void (*)(tlogopage* page, Point absolute, int32_t notches, std::uint32_t modifiers);
void setControlWheelHook(ControlWheelHook hook);

#ifdef QM_TESTING
// The state a page's machine is in, as the table above names them (the moving state is checked as
// the next event would check it).
enum class PageInputState { Outside, Hovering, Held, Moving };
PageInputState pageInputState(tlogopage* page);
#endif

// Surface objects that are not turtles but stand for a Logo object (a text box that does not edit
// shows as a picture among the turtles): the object, or nil. The page's mouse treats such an object
// as it treats a turtle, raising the events of the object it stands for. Set once at start-up;
// called with the global lock held.
using StandInOwner = tmultiobject* (*)(const SurfaceObject* object);
void setStandInOwner(StandInOwner hook);

// Erasing a page: its state is forgotten and a move with the mouse ends, so nothing is held once the
// pages have gone. With the global lock held.
void forgetPageInput(tlogopage* page);

// Starts moving a turtle, pane or control with the mouse from where the pointer is now (startMove);
// false when it is frozen. Until a button goes up it follows the pointer: a turtle with nothing drawn
// and no events (range style window when its style is window, else fence), a pane within its page,
// a control within its parent.
bool startMouseMove(tmultiobject* obj);
// The same from a point of the page shown (a right press with Shift on a control).
bool startMouseMoveAt(tmultiobject* obj, Point absolute);

// Objects other than turtles and panes that follow the mouse when they are moved with it (controls):
// their place in their parent's pixels, and moving them there. Global lock held.
class MovableWithMouse {
public:
    virtual ~MovableWithMouse() = default;
    virtual Point mousePlace() = 0;
    virtual void moveWithMouse(Point place) = 0;
};
// The screen pixel of a surface's top-left pixel: where its page shows, plus the places of the
// panes on the way down to it.
Point screenOriginOf(const Surface& s);

} // namespace qm
