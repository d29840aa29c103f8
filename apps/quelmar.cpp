// quelmar: the player's front end for people, scripts and tests (usage() lists the commands;
// options may stand before or after the command).
// A run starts as a new, empty project does: one page with one turtle. The instructions
// run in the process "@main"; quelmar returns when no process is left, or after N
// seconds, when every process still running is stopped. With --snapshot the page, as a
// person would see it then, is written as a PNG file.
// With --window the page is shown in a window while the program runs, and stays there
// after it has ended until the window is closed (or N seconds have passed); closing the
// window stops every process. Without a display the run goes on without a window.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "interp/dictionary.h"
#include "host/engine.h"
#include "values/language.h"
#include "host/file_open.h"
#include "objects/global_lock.h"
#include "graphics/graphic_objects.h"
#include "host/paths.h"
#include "host/project_file.h"
#include "host/project_load.h"
#include "host/project_tool.h"
#include "host/script.h"
#include "host/player_run.h"

namespace {

const char* const kUsage =
    "usage: quelmar [OPTIONS] run FILE\n"
    "       quelmar [OPTIONS] eval TEXT...\n"
    "       quelmar pack [--language NAME] [--file F]... [--standalone] -o OUT SOURCE\n"
    "       quelmar info FILE\n"
    "       quelmar unpack FILE DIR\n"
    "       quelmar --help | --version\n";

const char* const kHelp =
    "\n"
    "Commands:\n"
    "  run FILE       run a project (.imp), a package (.iip) or a plain Logo text (UTF-8). Projects\n"
    "                 and packages load as the engine loads them (a clean engine, then the startup\n"
    "                 procedure); a plain text runs line by line and stops at the first error that\n"
    "                 nothing catches\n"
    "  eval TEXT...   run instructions given on the command line (the arguments joined with\n"
    "                 blanks; a definition spreads over them as over a file's lines: 'to sq :x'\n"
    "                 'output :x * :x' 'end'); an error is reported and the next instruction runs\n"
    "  pack SOURCE    make a project from a project text (UTF-8, stored as code page 1250) or a\n"
    "                 folder holding one; -o OUT names the result, whose extension (.imp, .iip)\n"
    "                 picks the shape, or --standalone makes an engine that runs it by itself;\n"
    "                 --file F adds F to a package or standalone engine; --language NAME is the\n"
    "                 project's language\n"
    "  info FILE      what a project, package or standalone engine holds: version, language,\n"
    "                 chunks, entries, images\n"
    "  unpack FILE DIR  the project text as DIR/project.lgo (UTF-8) and every image frame as PNG\n"
    "Options (before or after the command, after eval's lines too; \"--\" ends them):\n"
    "  --language NAME  the language the engine starts in (a project's own language otherwise)\n"
    "  --seconds N      stop every process after N seconds\n"
    "  --snapshot PNG   write the current page as a PNG file when the run ends\n"
    "  --window         show the page in a window while the program runs\n"
    "  --input SCRIPT   drive the run as a person would, once it has started: one command a\n"
    "                   line, # starts a comment. WHERE is X Y in pixels of the page from its\n"
    "                   top-left corner, or the name of a visible turtle or pane (its centre):\n"
    "                     wait MS                   let MS milliseconds pass\n"
    "                     click WHERE [left|right|middle] [shift] [ctrl] [alt]\n"
    "                                               press and release a button; press, release\n"
    "                                               and doubleclick take the same words\n"
    "                     move WHERE                move the pointer (entering and leaving follow)\n"
    "                     drag WHERE WHERE          press, move there in steps, release\n"
    "                     key NAME [shift] [ctrl] [alt]  press and release a key: a character,\n"
    "                                               f1..f12, enter, esc, tab, backspace, left,\n"
    "                                               right, up, down, home, end, pageup, pagedown,\n"
    "                                               insert, delete, space, pause\n"
    "                     type TEXT                 press and release each character of TEXT\n"
    "                     answer BUTTON [TEXT]      answer the next dialog (Yes, No, OK, Cancel,\n"
    "                                               ...), with TEXT for an input dialog\n"
    "                     snapshot PNG              write the current page now\n"
    "                   Without --window (or without a display) the run is headless and ends\n"
    "                   once the script has run and no process is left.\n"
    "  --help, --version\n"
    "Exit status: 0 without errors, 1 when a Logo error was reported, 2 for a usage error or a\n"
    "file that cannot be read.\n";

void usage() { std::fputs(kUsage, stderr); }

std::string fileNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// A positive number of seconds, or a negative answer when the text is none.
double secondsOf(const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !(v > 0)) return -1;
    return v;
}

// For the loading benchmark (bench/load/run), when QUELMAR_TIME_FIRST_PAGE is set: once a project
// has loaded and its start-up procedure has run, the current page is composed as a window shows
// it, and then the wall-clock time goes to standard error ("quelmar: first page at SECONDS").
void timeFirstPage() {
    {
        qm::LockedScope locked;
        if (qm::tlogopage* page = qm::currentPage(); page && page->surface) (void)page->surface->frame();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "quelmar: first page at %lld.%06ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}

} // namespace

int main(int argc, char** argv) {
    std::string languageName = "english";
    double seconds = 0;  // 0: no limit
    std::string snapshot;
    bool window = false;
    std::string inputPath;  // an input script
    bool languageGiven = false;
    // Options may stand anywhere, before the command or after it (after eval's text too); "--"
    // ends them. What is no option is the command and its operands.
    std::vector<std::string> operands;
    std::vector<std::string> packFiles;
    std::string packOut;
    bool standaloneOut = false;
    std::string ownProject;  // a standalone engine: the project appended to this executable
    {
        std::vector<std::uint8_t> own;
        std::string kind, why;
        qm::ExeDirectory self = qm::loadExeDirectory("/proc/self/exe");
        if (self.status == qm::ExeTail::Ok && self.find("?project.imp")) ownProject = "/proc/self/exe";
    }
    int i = 1;
    auto takeValue = [&](const std::string& opt, std::string& out) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "quelmar: %s needs a value\n", opt.c_str());
            std::exit(2);
        }
        out = argv[i + 1];
        i += 2;
    };
    bool optionsEnded = false;
    while (i < argc) {
        std::string opt = argv[i];
        if (optionsEnded) {
            operands.push_back(opt);
            ++i;
            continue;
        }
        if (opt == "--") {
            optionsEnded = true;
            ++i;
            continue;
        }
        std::string value;
        if (opt == "--language") {
            takeValue(opt, languageName);
            languageGiven = true;
        } else if (opt.rfind("--language=", 0) == 0) {
            languageName = opt.substr(11);
            languageGiven = true;
            ++i;
        } else if ((opt == "--seconds" && i + 1 < argc) || opt.rfind("--seconds=", 0) == 0) {
            const bool joined = opt != "--seconds";
            seconds = secondsOf(joined ? opt.substr(10) : argv[i + 1]);
            if (seconds < 0) {
                std::fprintf(stderr, "quelmar: --seconds needs a positive number\n");
                return 2;
            }
            i += joined ? 1 : 2;
        } else if ((opt == "--snapshot" && i + 1 < argc) || opt.rfind("--snapshot=", 0) == 0) {
            const bool joined = opt != "--snapshot";
            snapshot = joined ? opt.substr(11) : argv[i + 1];
            if (snapshot.empty()) {
                std::fprintf(stderr, "quelmar: --snapshot needs a file name\n");
                return 2;
            }
            i += joined ? 1 : 2;
        } else if (opt == "--input") {
            takeValue(opt, inputPath);
        } else if (opt == "--window") {
            window = true;
            ++i;
        } else if (opt == "--file") {
            takeValue(opt, value);
            packFiles.push_back(value);
        } else if (opt == "-o") {
            takeValue(opt, packOut);
        } else if (opt == "--standalone") {
            standaloneOut = true;
            ++i;
        } else if (opt == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (opt == "--version") {
            std::printf("quelmar 1.5\n");
            return 0;
        } else if (opt.size() > 1 && opt[0] == '-' && !(!operands.empty() && operands[0] == "eval")) {
            // eval's text may begin with a minus sign ("-3 ..."): there it is text.
            std::fprintf(stderr, "quelmar: unknown option %s\n", opt.c_str());
            usage();
            return 2;
        } else {
            operands.push_back(opt);
            ++i;
        }
    }
    if (operands.empty() && !ownProject.empty()) operands = {"run", ownProject};
    if (operands.empty()) {
        usage();
        return 2;
    }
    if (operands[0] == "pack") {
        if (operands.size() != 2 || packOut.empty()) {
            usage();
            return 2;
        }
        qm::PackRequest req;
        req.source = operands[1];
        req.output = packOut;
        req.language = languageName;
        req.languageGiven = languageGiven;
        req.files = packFiles;
        req.standalone = standaloneOut;
        req.engineBinary = "/proc/self/exe";
        std::string error;
        if (!qm::packProject(req, error)) {
            std::fprintf(stderr, "quelmar: %s\n", error.c_str());
            return 2;
        }
        return 0;
    }
    if (operands[0] == "info" || operands[0] == "unpack") {
        const bool info = operands[0] == "info";
        if (operands.size() != (info ? 2u : 3u)) {
            usage();
            return 2;
        }
        std::string report, error;
        if (info ? !qm::projectInfo(operands[1], report, error) : !qm::unpackProject(operands[1], operands[2], error)) {
            std::fprintf(stderr, "quelmar: %s\n", error.c_str());
            return 2;
        }
        std::fputs(report.c_str(), stdout);
        return 0;
    }
    i = 0;
    std::vector<char*> rest;
    for (std::string& o : operands) rest.push_back(o.data());
    argc = static_cast<int>(rest.size());
    argv = rest.data();
    std::string command = argv[i++];
    std::string text;
    std::string projectPath;  // a project or package to load instead of a plain text
    std::vector<std::string> evalArguments;  // eval's instructions (code page 1250)
    std::string title = "Quelmar";
    if (command == "eval") {
        if (i >= argc) {
            usage();
            return 2;
        }
        // Joined once the engine knows its language's procedure keyword (argumentText).
        for (; i < argc; ++i) evalArguments.push_back(qm::utf8ToCp1250(argv[i]));
        qm::setStartFolder(".");
    } else if (command == "run") {
        if (i + 1 != argc) {
            usage();
            return 2;
        }
        // The file is read once, whole (it may be a pipe): a plain text runs from these bytes, and a
        // project or package is handed them. An engine's own project is found from its end: the
        // engine itself is not read as text.
        const bool own = std::string(argv[i]) == ownProject;
        std::vector<std::uint8_t> fileBytes;
        if (!own && !qm::readWholeFile(argv[i], fileBytes)) {
            std::fprintf(stderr, "quelmar: cannot read %s\n", argv[i]);
            return 2;
        }
        qm::setStartFolder(folderOf(argv[i]));
        title += " - " + fileNameOf(argv[i]);
        auto startsWith = [&](const char* magic) {
            return fileBytes.size() >= 3 && std::equal(magic, magic + 3, fileBytes.begin());
        };
        if (startsWith("LGF") || startsWith("IIP") || own) {
            // Projects, packages and standalone engines load as the engine loads them.
            std::vector<std::uint8_t> projectBytes;
            std::string kind, error;
            const bool found = own ? qm::projectBytesOf(argv[i], projectBytes, kind, error)
                                   : qm::projectBytesIn(fileBytes, argv[i], projectBytes, kind, error);
            if (!found) {
                std::fprintf(stderr, "quelmar: %s\n", error.c_str());
                return 2;
            }
            // (A project file that carries an exe stream of its own runs as a standalone engine does.)
            const qm::StartCheck check = own || kind == "standalone engine"
                                             ? qm::checkStartFile(true, argv[i])
                                             : qm::checkStartBytes(argv[i], std::move(fileBytes));
            if (!check.ok) {
                std::fprintf(stderr, "quelmar: %s: %s\n", check.caption.c_str(), check.message.c_str());
                return 2;
            }
            projectPath = kind == "project" ? qm::runMode().commandLineProject : "?project.imp";
            if (own) qm::setStartFolder(".");
            if (!languageGiven) {
                // The project's language is the engine's from the start.
                qm::ProjectContents c;
                qm::ProjectFailure f;
                if (qm::readProjectBytes(projectBytes, c, f, false) && !c.language.empty()) languageName = c.language;
            }
        } else {
            text.assign(fileBytes.begin(), fileBytes.end());
        }
    } else {
        std::fprintf(stderr, "quelmar: unknown command %s\n", command.c_str());
        usage();
        return 2;
    }

    std::vector<qm::InputCommand> input;
    if (!inputPath.empty()) {
        std::ifstream in(inputPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quelmar: cannot read %s\n", inputPath.c_str());
            return 2;
        }
        const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string why;
        if (!qm::parseInputScript(script, input, why)) {
            std::fprintf(stderr, "quelmar: %s: %s\n", inputPath.c_str(), why.c_str());
            return 2;
        }
    }

    // A windowed run may last long after its last line: what it prints shows as it comes.
    if (window) std::setvbuf(stdout, nullptr, _IOLBF, 0);

    qm::setMessageReporter([](const std::string& m) {
        std::string t = qm::terminalText(m) + "\n";
        std::fwrite(t.data(), 1, t.size(), stderr);
    });

    const auto started = std::chrono::steady_clock::now();
    qm::PlayerOptions run;
    run.language = languageName;
    run.title = title;
    run.window = window;
    run.input = input;
    run.snapshot = snapshot;
    if (seconds > 0)
        run.deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(seconds));
    const std::string fileText = qm::utf8ToCp1250(text);
    run.begin = [&](qm::Engine& engine) {
        if (projectPath.empty()) {
            // A file stops at the first error that nothing catches; eval's text runs on. eval's
            // arguments are joined once the engine knows its language's procedure keyword.
            const std::string script = command == "eval" ? qm::argumentText(evalArguments) : fileText;
            qm::startScript(engine, script, command == "run");
            return;
        }
        const char* timed = std::getenv("QUELMAR_TIME_FIRST_PAGE");
        engine.runInMain([&engine, projectPath, timed = timed && *timed](qm::ProcessContext& cx) {
            try {
                qm::loadProject(cx, projectPath);
            } catch (qm::eLogoException& e) {
                engine.reportError(e);
            }
            if (timed) timeFirstPage();
        }, false);
    };
    const int status = qm::runPlayer(run).status;
    return status;
}
