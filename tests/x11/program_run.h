// What the real-window tests of the programs share: a program run in a child process with its output
// going to files, bounded waits, and finding a window by its title on the X server.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm::test {

// Every wait is bounded: a lost event fails the test, never hangs it.
inline constexpr std::chrono::milliseconds kPatience{15000};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The programs resize their windows as pages change; a read-back that races a resize asks for more
// than the window has and gets BadMatch, and a window may go while a test asks about it. Neither may
// end the test (Xlib's default handler exits): the request gives nothing and is tried again.
inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The window's title as a window manager reads it (UTF-8).
inline std::string windowTitle(Display* d, ::Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// A mapped window of that title anywhere under `parent`.
inline std::optional<::Window> findWindowTitled(Display* d, ::Window parent, const std::string& title) {
    ::Window root, up, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (windowTitle(d, children[i]) == title && XGetWindowAttributes(d, children[i], &a) &&
            a.map_state == IsViewable)
            found = children[i];
        else
            found = findWindowTitled(d, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

// A program running in a child process, its standard output and error going to files of `folder`.
// Killed when the run goes out of scope before it has ended.
class ProgramRun {
public:
    // `environment`: names set (or, with an empty value, removed) on top of ours.
    ProgramRun(const std::string& program, const std::filesystem::path& folder, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment = {})
        : m_out(folder / "stdout.txt"), m_err(folder / "stderr.txt") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (!environment.count(name)) env.push_back(entry);
        }
        for (const auto& [name, value] : environment)
            if (!value.empty()) env.push_back(name + "=" + value);
        std::string programCopy = program;
        std::vector<char*> argv{programCopy.data()}, envp;
        std::vector<std::string> argCopy = args;
        for (auto& a : argCopy) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~ProgramRun() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The exit status once the program has ended by itself within the patience; empty (and the
    // program killed) when it did not, or when it died of a signal.
    std::optional<int> exitStatus(std::chrono::milliseconds patience = kPatience) {
        if (m_status) return m_status;
        const auto end = std::chrono::steady_clock::now() + patience;
        for (;;) {
            int st = 0;
            const pid_t r = waitpid(m_pid, &st, WNOHANG);
            if (r == m_pid) {
                m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
                if (!WIFEXITED(st)) return std::nullopt;
                return m_status;
            }
            if (std::chrono::steady_clock::now() >= end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_status = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool running() {
        if (m_status) return false;
        int st = 0;
        if (waitpid(m_pid, &st, WNOHANG) != m_pid) return true;
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        return false;
    }
    std::string out() const { return readFile(m_out); }
    std::string err() const { return readFile(m_err); }

private:
    std::filesystem::path m_out, m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

} // namespace qm::test
