// A run of the player with its page on screen: the current page shown in a window while the
// processes run and after they have ended, the window's mouse handed to the page's objects, the
// real pointer for Logo's mouse commands, and the end of the run when the window is closed or the
// time is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/engine.h"
#include "host/input_script.h"

namespace qm {

struct WindowRunOptions {
    std::string title = "Quelmar";  // UTF-8
    // Embedded mode: the window is a child of this window, takes its size and follows it.
    std::uint64_t parent = 0;
    // A standalone engine's top-level window: maximised at first, then, once the user restores it,
    // as large as the project's pages want (not with a parent).
    bool maximised = false;
    // When the run ends although the window is still open; none: only closing the window ends it.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Starts the processes of the run once the window is up (without the global lock, on a thread
    // that is not the user-interface thread), so that nothing they do with the pointer or the
    // window comes before the window. Not called when no window can be shown.
    std::function<void()> start;
    // The backend by name ("headless": in memory, nothing on screen); empty: the start-up choice,
    // which must show the window on screen.
    std::string backend;
    // An input script, started once `start` has returned; what fails in it is told to `report`.
    std::vector<InputCommand> input;
    std::function<void(const std::string&)> report;
    // The run ends once the script has run and no process is left (or at the deadline), not when
    // the window is closed.
    bool endWhenIdle = false;
};

// Call on the thread that started the engine, without the global lock. Shows the current page,
// and whichever page becomes current later, until the user closes the window or the deadline
// passes, then stops every process and returns true. Meanwhile Logo's mouse pointer is the real
// one and pages show where the window shows them. Answers false with `why` when no window can be
// shown (no display, or the page or window cannot be had); nothing has started, waited or been
// stopped then, so the caller may start and run on without a window.
bool runInPageWindow(Engine& engine, const WindowRunOptions& options, std::string& why);

} // namespace qm
