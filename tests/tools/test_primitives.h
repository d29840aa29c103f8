// Primitives that only the test runners register: a mouse for tests that have no window, and
// raising an event while waiting for its handler. The shipped programs never have them.
#pragma once

#include "primitives/main_object.h"

namespace qm {

// %testmouse object action button: a mouse notification delivered to one object as the window
// system would deliver it. Actions: down, shiftdown, double, up, click, move, enter, leave;
// button 0 left, 1 right, 2 middle, -1 none (move).
// %pagemouse page action x y [button [shifts]]: the window system's mouse on a page at the absolute
// point (x, y). Actions: move, press, release, double, leave; button 0 left (the default), 1 right,
// 2 middle; shifts as mousestate gives them (bit 0 Ctrl, bit 1 Shift), none by default. On the
// imaginary screen of a run without a window the pointer goes there first, holding what is held.
// %raiseandwait object event: raises the event and returns when its handler has ended.
// (%answer button [text]): answers the next dialog as an input script's answer line does.
// %framepixel x y: [r g b] of the current page as a snapshot shows it (controls too).
// %buttonlook name: [paint-state hot picture-frame] of a button or tool button.
// %projectchanged: the project's changed flag, which .changed? never tells.
// %selectionkey key shifts: a key pressed while a selection exists, as the window's keyboard hands it
// over (key: enter, esc, delete, insert, c, x, left, right, up, down; shifts: bit 0 Ctrl, bit 1 Shift,
// bit 2 Alt); whether the selection took it. %clipboardpicturesize: [w h] of the bitmap on the
// clipboard ([0 0] when there is none). %toolrunning: whether an interactive paint tool waits for
// the mouse. %dialogs: how many dialogs wait for their answers.
// %menu captions: the next popup menu's choice (a caption, or a list of them along the submenus), as
// an input script's menu line gives it. %choosemenubar captions: the main window's bar item chosen
// as the window hands a choice over; whether there is such an item. %menubar: the bar's captions
// with their items' lists ([] without a bar; "-" before a greyed caption, "+" before a checked one).
// A raw peer for the net tests (test_net_peer.cpp): %rawconnect port (a peer connected to
// 127.0.0.1 at the port; its number), %rawsend peer word (its bytes as they are), %rawreceived peer
// (all it received, one word), %rawclosed? peer, %rawclose peer; %rawlisten (the port of a
// listener of the test's own: a port in use, whose connections are never answered), %rawdrop port
// (closes the connections that listener took); %netframe kind names payload (a
// frame as a word) and %wordsplit word count ([the first count characters, the rest]).
void registerTestPrimitives(tMainLogoObject& main);
void registerNetTestPrimitives(tMainLogoObject& main);

} // namespace qm
