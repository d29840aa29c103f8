// One run of the player, as both programs make it: an engine started on a large stack, its text
// output on the terminal and its errors on standard error, the program begun once the pages show in
// a window (or at once without one), the end when the window closes, the time is up or nothing runs
// any more, every process stopped, and a snapshot of the page written when asked.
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

struct PlayerOptions {
    std::string program = "quelmar";  // names the messages
    std::string language;              // the engine's language; empty: English
    // Embedded: the pages show in a child of this window, or the run fails (the window is all an
    // embedded engine has).
    std::uint64_t parent = 0;
    std::string caption;  // the main window's caption (code page 1250); empty: the default
    std::string title;    // the window's title (UTF-8); empty: the main window's caption
    bool window = true;   // show the pages in a window when there is a display
    bool maximised = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // An input script, run once the program has begun; without a window it drives the pages in
    // memory, and the run ends once it has run and nothing runs any more.
    std::vector<InputCommand> input;
    std::string snapshot;  // a PNG of the current page when the run ends
    // After the engine has started, before the empty project is made: loaders, handlers, settings.
    std::function<void(Engine&)> configure;
    // Begins the program (in "@main"); called once, on a thread that is not the window's.
    std::function<void(Engine&)> begin;
    // Before the engine goes, however the run ended: what `configure` set that refers to it.
    std::function<void(Engine&)> finish;
};

struct PlayerEnd {
    int status = 0;  // 0, or 1 when an error was reported or the run could not go on
    // A project of another language asked for a fresh engine with these arguments.
    std::optional<std::vector<std::string>> restart;
};

PlayerEnd runPlayer(const PlayerOptions& options);

} // namespace qm
