// One run of the player for both programs.
#include "host/player_run.h"

#include <cstdio>

#include "host/main_window.h"
#include "host/script.h"
#include "host/window_run.h"
#include "objects/global_lock.h"
#include "platform/thread.h"
#include "values/language.h"

namespace qm {

PlayerEnd runPlayer(const PlayerOptions& options) {
    PlayerEnd end;
    const char* program = options.program.c_str();
    // Everything runs inside this lambda on the large stack, and `end` is captured by reference. A
    // `return` inside it leaves only the lambda, so `end` keeps whatever status was set before,
    // and the outer function returns it.
    platform::runOnLargeStack([&] {
        Engine engine;
        engine.windowParent = options.parent;
        if (!options.caption.empty()) engine.windowCaption = options.caption;
        std::string error;
        if (!engine.start(options.language, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            end.status = 1;
            return;
        }
        TerminalOutput out(stdout);
        engine.context().output = &out;
        reportErrorsOnStderr(engine);
        // The destructor calls `options.finish` on every way out of the lambda after this point,
        // including the early returns and exceptions. Because it is declared after `engine`, it is
        // destroyed first, so `finish` still sees a live engine.
        struct Finish {
            const PlayerOptions& o;
            Engine& e;
            ~Finish() {
                if (o.finish) o.finish(e);
            }
        } finish{options, engine};
        if (options.configure) options.configure(engine);
        engine.startEmptyProject();
        std::string title = options.title;
        // With no title given, the main window's caption is read under the global lock and
        // converted from code page 1250 to UTF-8.
        if (title.empty()) {
            LockedScope locked;
            if (tSplitwindow* w = mainWindow()) title = cp1250ToUtf8(w->caption);
        }
        auto begin = [&] {
            if (options.begin) options.begin(engine);
        };
        auto report = [program](const std::string& m) { std::fprintf(stderr, "%s: input: %s\n", program, m.c_str()); };
        bool shown = false;
        if (options.window) {
            // The program begins once its window is up, so that it finds the window and the pointer.
            std::string why;
            WindowRunOptions w;
            w.title = title;
            w.parent = options.parent;
            w.maximised = options.maximised;
            w.deadline = options.deadline;
            w.start = begin;
            w.input = options.input;
            w.report = report;
            shown = runInPageWindow(engine, w, why);
            // A failed window is fatal only when embedded (parent not 0); otherwise the run falls
            // back to the input script or to running without a window.
            if (!shown && options.parent != 0) {
                // Embedded, the window is all there is: without it the engine has nothing to do.
                std::fprintf(stderr, "%s: cannot show the project in window %llu: %s\n", program,
                             static_cast<unsigned long long>(options.parent), why.c_str());
                end.status = 1;
                return;
            }
            if (!shown) std::fprintf(stderr, "%s: cannot show the page in a window: %s; running without one\n", program, why.c_str());
        }
        if (!shown && !options.input.empty()) {
            // A script drives the page in memory through the same window events.
            std::string why;
            // The headless backend with `endWhenIdle` lets an input script drive the pages without
            // a display. It is tried only when no window was shown.
            shown = runInPageWindow(engine,
                                    {.title = title, .deadline = options.deadline, .start = begin, .backend = "headless",
                                     .input = options.input, .report = report, .endWhenIdle = true},
                                    why);
            if (!shown) std::fprintf(stderr, "%s: cannot run the input script: %s\n", program, why.c_str());
        }
        if (!shown) {
            // With neither kind of window, the program begins at once and the wait passes null
            // when no deadline is set.
            begin();
            engine.waitForProcesses(options.deadline ? &*options.deadline : nullptr);
        }
        // Processes are stopped before the status is read and the snapshot is taken, so that
        // nothing changes the page while it is written.
        engine.stopProcesses();
        std::fflush(stdout);
        end.status = engine.errorCount ? 1 : 0;
        if (!options.snapshot.empty()) {
            std::string why;
            // A snapshot that cannot be written turns the status to 1 even after an error-free
            // run.
            if (!engine.writeSnapshot(options.snapshot, why)) {
                std::fprintf(stderr, "%s: cannot write the snapshot %s: %s\n", program, options.snapshot.c_str(),
                             why.c_str());
                end.status = 1;
            }
        }
        end.restart = engine.restartArguments();
    });
    return end;
}

} // namespace qm
