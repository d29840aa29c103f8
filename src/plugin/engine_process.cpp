// Starting, waiting for and ending the engine's process.
#include "plugin/engine_process.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace qm::plugin {

std::unique_ptr<EngineProcess> EngineProcess::start(const std::string& program, const std::vector<std::string>& args,
                                                    int& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The engine starts with no signal blocked and every signal handled by default, whatever the
    // browser's thread had set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    error = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) return nullptr;
    // Without a process descriptor (an old kernel) the waits look at the process now and then.
    // (By system call: the C library's own declaration is not usable from C++ in Debian 12.)
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return std::unique_ptr<EngineProcess>(new EngineProcess(pid, pidfd));
}

EngineProcess::~EngineProcess() {
    if (m_pid > 0 && !m_collected) ended();
    if (m_pidfd >= 0) close(m_pidfd);
}

void EngineProcess::collect() {
    if (m_collected || m_pid <= 0) return;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    // ECHILD: a browser that ignores SIGCHLD has its children collected for it.
    if (r == m_pid || (r < 0 && errno == ECHILD)) m_collected = true;
}

EngineProcess::Wait EngineProcess::wait(std::chrono::milliseconds limit, int fd) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    for (;;) {
        collect();
        if (m_collected) return Wait::Ended;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd fds[2] = {{m_pidfd, POLLIN, 0}, {fd, POLLIN, 0}};
        int timeout = static_cast<int>(std::max<long long>(left, 0));
        if (m_pidfd < 0) timeout = std::min(timeout, 10);
        const int n = poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) return Wait::TimedOut;
        if (fds[1].revents & POLLIN) {
            collect();
            return m_collected ? Wait::Ended : Wait::Signalled;
        }
        if (fds[0].revents & POLLIN) {
            // Ended: collected now, or already by someone else.
            collect();
            m_collected = true;
            return Wait::Ended;
        }
        if (Clock::now() >= end) {
            collect();
            return m_collected ? Wait::Ended : Wait::TimedOut;
        }
    }
}

void EngineProcess::kill() {
    if (m_collected || m_pid <= 0) return;
    if (m_pidfd >= 0) syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    else ::kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_collected = true;
}

std::string libraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&libraryFolder), &info) || !info.dli_fname) return ".";
    char resolved[PATH_MAX];
    std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace qm::plugin
