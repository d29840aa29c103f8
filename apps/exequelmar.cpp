// exeQuelmar: the engine. Embedded: exeQuelmar WINDOW-ID PROJECT [PARAMS], its window a child of the
// X11 window WINDOW-ID; standalone (fewer than two arguments): the project is appended to the
// executable and shows in a maximised window of its own, titled after the executable. The engine
// starts in the project's language; a project of another language loaded later is run by a fresh
// copy in the same window, given PARAMS "/L" when its startup procedure must not run.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "interp/dictionary.h"
#include "host/engine.h"
#include "host/exe_stream.h"
#include "host/file_open.h"
#include "objects/global_lock.h"
#include "values/language.h"
#include "host/main_window.h"
#include "host/player_run.h"
#include "platform/program_start.h"
#include "platform/system/system.h"
#include "host/project_file.h"
#include "host/project_load.h"
#include "host/project_tool.h"
#include "host/script.h"
#include "host/startup.h"

namespace {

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

// The voice-control byte of the parameters record "*params.txt" (offset 13) in the exe stream the
// engine started with; none when there is no record that long.
std::optional<bool> voiceControlOf(const qm::RunMode& mode) {
    const qm::tExeFilerec* entry = mode.directory.find("*params.txt");
    const auto record = entry ? qm::readStartEntry(*entry) : std::nullopt;
    if (!record || record->size() < 14) return std::nullopt;
    return (*record)[13] != 0;
}

// The language of the project the engine starts with, in `file` (a project, a package or the
// engine itself); English when it names none or cannot be read.
std::string languageOf(const std::string& file) {
    std::vector<std::uint8_t> bytes;
    std::string kind, error;
    qm::ProjectContents c;
    qm::ProjectFailure f;
    if (!qm::projectBytesOf(file, bytes, kind, error) || !qm::readProjectBytes(bytes, c, f, false)) return "english";
    return c.language.empty() || c.language == "*" ? "english" : c.language;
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
    const std::string exe = qm::platform::executablePath();
    // Before any window: the engine's own stream (standalone) or the package header and stream.
    const std::string startFile = standalone ? exe : req.projectPath;
    if (const qm::StartCheck check = qm::checkStartFile(standalone, startFile); !check.ok) {
        // The message box's text, after its caption where that says more than the program's name.
        const std::string text = check.caption == "Quelmar" ? check.message : check.caption + ": " + check.message;
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    const qm::RunMode& mode = qm::runMode();
    const std::string path = standalone || mode.package ? std::string("?project.imp") : mode.commandLineProject;
    qm::setStartFolder(folderOf(startFile));
    qm::setMessageReporter([](const std::string& m) {
        std::string t = qm::terminalText(m) + "\n";
        std::fwrite(t.data(), 1, t.size(), stderr);
    });
    // What a project prints shows as it comes: the engine may run long after.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    qm::PlayerOptions run;
    run.program = "exeQuelmar";
    run.parent = standalone ? 0 : req.parentWindow;
    if (standalone) run.caption = qm::utf8ToCp1250(titleOf(exe));
    // The project's language is the engine's from the start.
    run.language = languageOf(startFile);
    run.maximised = standalone;
    run.configure = [&](qm::Engine& engine) {
        // Voice commands are on in a standalone engine unless its parameters record says otherwise.
        const bool voice = standalone && voiceControlOf(mode).value_or(true);
        {
            qm::LockedScope locked;
            if (qm::tSplitwindow* w = qm::mainWindow()) w->acceptVoiceMenu = voice;
        }
        engine.projectLoader = [startup = req.params != "/L"](qm::ProcessContext& cx, const std::string& project) {
            qm::loadProject(cx, project, startup);
        };
        // A project of another language: a fresh engine in the same window, once this one has closed.
        // A standalone engine has no window to give it.
        if (!standalone)
            qm::setRestartHandler([&engine, &exe, &req](const std::string& file, bool startup) {
                std::error_code ec;
                const std::filesystem::path full = std::filesystem::absolute(file, ec);
                std::vector<std::string> args = qm::restartArguments(
                    exe, std::to_string(req.parentWindow), ec ? file : full.string(), startup);
                args.erase(args.begin());
                engine.restartWhenClosed(std::move(args));
                return true;
            });
    };
    run.begin = [&path](qm::Engine& engine) { engine.startProject(path); };
    run.finish = [](qm::Engine&) { qm::setRestartHandler(nullptr); };
    const qm::PlayerEnd end = qm::runPlayer(run);
    const int status = end.status;
    const std::optional<std::vector<std::string>>& restart = end.restart;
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
