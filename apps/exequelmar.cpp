// exeQuelmar: the engine. Embedded: exeQuelmar WINDOW-ID PROJECT [PARAMS], its window a child of the
// X11 window WINDOW-ID; standalone (fewer than two arguments): the project is appended to the
// executable and shows in a window of its own, titled after the executable.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "dictionary.h"
#include "engine.h"
#include "error_text.h"
#include "exe_stream.h"
#include "global_lock.h"
#include "language.h"
#include "main_window.h"
#include "plain_project.h"
#include "platform/program_start.h"
#include "platform/thread.h"
#include "script.h"
#include "startup.h"
#include "window_run.h"

namespace {

std::string executablePath() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The application title of a standalone engine: its file name without the extension.
std::string titleOf(const std::string& exe) {
    std::string name = exe.substr(exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/') + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The voice-control byte of the parameters record "*params.txt" (offset 13) of a standalone engine's
// stream; none when there is no record that long.
std::optional<bool> voiceControlOf(const std::string& exe) {
    std::ifstream in(exe, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::optional<std::string> record = qm::exeStreamEntry({data, bytes.size()}, "*params.txt", error);
    if (!record || record->size() < 14) return std::nullopt;
    return (*record)[13] != 0;
}

// A standalone engine without its stream ends before any window: there is nothing to run.
bool checkOwnStream(const std::string& exe) {
    if (!std::ifstream(exe, std::ios::binary)) {
        std::fprintf(stderr, "FATAL: Cannot access files (%s)\n", exe.c_str());
        return false;
    }
    // The directory is read from the end of the engine, which is never read whole.
    if (qm::loadExeDirectory(exe).status != qm::ExeTail::Ok) {
        std::fprintf(stderr, "FATAL: The file is corrupt \n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const qm::StartRequest req = qm::parseEngineCommandLine(argc, argv);
    if (req.mode == qm::StartRequest::Exit) {
        std::fprintf(stderr,
                     "exeQuelmar: %s\n"
                     "usage: exeQuelmar WINDOW-ID PROJECT [PARAMS]   (inside the X11 window WINDOW-ID)\n"
                     "       exeQuelmar                             (standalone: the project is appended)\n",
                     req.why.c_str());
        return 1;
    }
    const bool standalone = req.mode == qm::StartRequest::Standalone;
    const std::string exe = executablePath();
    if (standalone && !checkOwnStream(exe)) return 1;
    const std::string path = standalone ? std::string("?project.imp") : req.projectPath;
    qm::setStartFolder(standalone ? folderOf(exe) : folderOf(req.projectPath));
    qm::setMessageReporter([](const std::string& m) {
        std::string t = qm::terminalText(m) + "\n";
        std::fwrite(t.data(), 1, t.size(), stderr);
    });
    // What a project prints shows as it comes: the engine may run long after.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    int status = 0;
    std::optional<std::vector<std::string>> restart;
    qm::platform::runOnLargeStack([&] {
        qm::Engine engine;
        engine.windowParent = standalone ? 0 : req.parentWindow;
        if (standalone) engine.windowCaption = qm::utf8ToCp1250(titleOf(exe));
        std::string error;
        // FIXME: the project's own language is read with the project files; English until then.
        if (!engine.start("english", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = 1;
            return;
        }
        qm::TerminalOutput out(stdout);
        engine.context().output = &out;
        engine.errorSink = [](const qm::eLogoException& e) {
            std::fflush(stdout);
            std::string t = qm::terminalText(qm::errorReport(e)) + "\n";
            std::fwrite(t.data(), 1, t.size(), stderr);
        };
        engine.otherErrorSink = [](const std::string& m) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", m.c_str());
        };
        // Voice commands are on in a standalone engine unless its parameters record says otherwise.
        const bool voice = standalone && voiceControlOf(exe).value_or(true);
        {
            qm::LockedScope locked;
            if (qm::tSplitwindow* w = qm::mainWindow()) w->acceptVoiceMenu = voice;
        }
        engine.projectLoader = qm::plainProjectLoader(engine, exe);
        engine.startEmptyProject();
        std::string title;
        {
            qm::LockedScope locked;
            if (qm::tSplitwindow* w = qm::mainWindow()) title = qm::cp1250ToUtf8(w->caption);
        }
        std::string why;
        const bool shown = qm::runInPageWindow(
            engine, {.title = title, .parent = engine.windowParent, .start = [&] { engine.startProject(path); }}, why);
        if (!shown) {
            if (!standalone) {
                // Embedded, the window is all there is: without it the engine has nothing to do.
                std::fprintf(stderr, "exeQuelmar: cannot show the project in window %lu: %s\n", req.parentWindow,
                             why.c_str());
                status = 1;
                return;
            }
            std::fprintf(stderr, "exeQuelmar: cannot show a window: %s; running without one\n", why.c_str());
            engine.startProject(path);
            engine.waitForProcesses(nullptr);
        }
        engine.stopProcesses();
        std::fflush(stdout);
        status = engine.errorCount ? 1 : 0;
        restart = engine.restartArguments();
    });
    // The fresh copy starts once this engine has closed: window gone, processes ended.
    if (restart) {
        std::string why;
        if (!qm::platform::startProgram(exe, *restart, why)) {
            std::fprintf(stderr, "exeQuelmar: %s\n", why.c_str());
            return 1;
        }
    }
    return status;
}
