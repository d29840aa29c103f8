// The hooks and listeners by which a lower layer calls into a higher one. A lower layer offers the
// hook; nothing but this file (for the engine's lifetime) and the window run (for the time a window
// shows the pages) fills them in.
//
// For the engine's lifetime (wireLayers):
//   offered by          hook                            filled in with
//   ------------------  ------------------------------  --------------------------------------------
//   objects/process     setProcessEndHook               sound: a process's melody state let go
//   objects/events      setToolAction                   controls: the active tool's action
//   objects             setActiveToolSource             controls: the active tool button
//   graphics/page_input setControlMouseHook             controls: the page's mouse to the controls
//   graphics/page_input setControlWheelHook             controls: the page's wheel to the controls
//   graphics/page_input setStandInOwner                 controls: the text box a picture stands for
//   primitives/keyboard focusHook                       controls: the focused control's keys
//   primitives/keyboard escapeHook                      controls: Esc releases the active tool
//   primitives/keyboard selectionHook                   graphics: a selection's keys
//   primitives/keyboard ownerShown                      host: whose key menus run
//   primitives/file_reader setFileReader, setRealFileFinder, setDiskFileFinder
//                                                       host: the one file opening
//   controls            setToolbarRefit                 host: the main window fits its content
//   graphics/shape_anim setShapeScheduler               graphics: the shape animator
//   host/dialog_prims   setByeAction                    host: bye ends a standalone run
//   primitives/clipboard setHost (useSystemClipboard)   host: the window system's clipboard
//
// For the time a window shows the pages (host/window_run.cpp, WindowRun::followPages and letGo):
//   graphics/screen_pointer setPointerHost, graphics/mouse_cursor setMouseCursorListener,
//   graphics/graphic_objects setCurrentPageListener and setErasedSurfaceKeeper,
//   controls setControlTimers and setControlCursorListener, host/dialog DialogBoard::setPresenter.
// And each shown surface's repaint hook, set by the page window that shows it (host/page_window.cpp).
#include "host/wiring.h"

#include "controls/controls.h"
#include "controls/native_controls.h"
#include "graphics/graphic_objects.h"
#include "graphics/page_input.h"
#include "graphics/paint_prims.h"
#include "graphics/shape_anim.h"
#include "host/dialog_prims.h"
#include "host/engine.h"
#include "host/main_window.h"
#include "host/project_load.h"
#include "host/system_clipboard.h"
#include "objects/events.h"
#include "objects/process.h"
#include "primitives/file_reader.h"
#include "primitives/keyboard.h"
#include "sound/melody.h"

namespace qm {

void wireLayers(Engine& engine) {
    setProcessEndHook(releaseMelodyState);
    setToolAction(toolAction);
    setActiveToolSource(activeToolObject);
    setControlMouseHook(controlMouse);
    setControlWheelHook(controlWheel);
    setStandInOwner(textBoxOfPicture);
    Keyboard& keys = keyboard();
    keys.focusHook = focusKey;
    keys.escapeHook = releaseActiveToolButton;
    keys.selectionHook = selectionKeyRecord;
    keys.ownerShown = keyMenuOwnerShown;
    setFileReader(readNamedFile);
    setRealFileFinder(realNamedFile);
    setDiskFileFinder(diskNamedFile);
    // A toolbar shown or hidden: the main window fits itself to its content again.
    setToolbarRefit([] {
        if (tSplitwindow* w = mainWindow()) w->fitToContent();
    });
    // Shapes step as they are painted: by a window when one shows the page, else by the painter
    // that composes the current page as a window would.
    setShapeScheduler(&shapeAnimator());
    // Standalone, bye ends the run; embedded in a page, the page decides when the engine ends.
    setByeAction([&engine] {
        if (engine.windowParent != 0) return false;
        engine.endRun();
        return true;
    });
    // With a display the clipboard is the one other programs share, served while the engine runs.
    useSystemClipboard();
}

void unwireLayers() {
    setByeAction(nullptr);
    leaveSystemClipboard();
}

} // namespace qm
