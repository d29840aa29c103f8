// Starting a helper program with a socket pair (see helper_process.h).
#include "platform/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// The helper inherits this process's whole environment through posix_spawn.
extern char** environ;

namespace qm::platform {

namespace {
// One lock shared by every HelperProcess: send holds it for a whole write and release takes it
// before closing, so a descriptor is not closed in the middle of a write. receive does not take
// it.
std::mutex g_writeMutex;
}

// close comes first: it shuts the socket down and waits for or kills the helper. Only then does
// release close the descriptor under the lock.
HelperProcess::~HelperProcess() {
    close();
    release();
}

void HelperProcess::release() {
    std::lock_guard guard(g_writeMutex);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// The helper gets one end of a Unix stream pair as descriptor 3, and the caller keeps the other
// end. On failure, error holds the system's text, false is returned and m_fd and m_pid are left as
// they were.
bool HelperProcess::start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path. It returns an error number
    // rather than setting errno, hence strerror(rc).
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's copy of the helper's end is already closed at this point, so a helper that
    // exits gives end-of-file on fds[0].
    if (rc != 0) {
        ::close(fds[0]);
        error = std::strerror(rc);
        return false;
    }
    m_fd = fds[0];
    m_pid = pid;
    return true;
}

// Loops until every byte is out. For example, 10 bytes with a first send of 4 moves p on by 4 and
// leaves 6. MSG_NOSIGNAL turns a vanished helper into false instead of SIGPIPE.
bool HelperProcess::send(const std::string& bytes) {
    std::lock_guard guard(g_writeMutex);
    if (m_fd < 0) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::send(m_fd, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns 0 for end of stream, for an error, and for no descriptor alike.
std::size_t HelperProcess::receive(std::uint8_t* into, std::size_t size) {
    const int fd = m_fd;
    if (fd < 0) return 0;
    for (;;) {
        const ssize_t n = ::recv(fd, into, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

// Leaves the descriptor open for release. The helper gets about one second (100 checks, 10 ms
// apart) to exit before SIGKILL and a blocking reap. Clearing m_pid makes a second call do
// nothing.
void HelperProcess::close() {
    if (m_fd >= 0) {
        // Shutting down wakes a reader blocked in recv; the descriptor goes once nobody reads it.
        ::shutdown(m_fd, SHUT_RDWR);
    }
    if (m_pid > 0) {
        // It ends when its end of the socket closes; a helper that does not is ended.
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) gone = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
}

// A set environment variable decides alone: if it is not runnable, the result is empty and nothing
// else is searched. Otherwise the running program's folder is tried, then fallbackDir. An empty
// string means none was found.
std::string findHelper(const std::string& name, const std::string& fallbackDir) {
    auto runnable = [](const std::string& p) {
        struct stat st {};
        return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (const char* env = std::getenv("QUELMAR_WEB_HELPER")) return runnable(env) ? std::string(env) : std::string();
    char self[4096];
    // readlink writes no terminator, so n is used as the length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        // Keeps the trailing slash: "/opt/app/bin/prog" becomes "/opt/app/bin/".
        dir.erase(dir.rfind('/') + 1);
        if (runnable(dir + name)) return dir + name;
    }
    if (!fallbackDir.empty() && runnable(fallbackDir + "/" + name)) return fallbackDir + "/" + name;
    return {};
}

// Sums the kB figures of the VmRSS lines, recursing through the children listed for the main
// thread's task. For example, 1000 plus children of 200 and 300 gives 1500. A process that is gone
// adds 0.
std::size_t residentKilobytes(int pid, bool withChildren) {
    std::size_t total = 0;
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) total += std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    if (!withChildren) return total;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child;
    while (children >> child) total += residentKilobytes(child, true);
    return total;
}

} // namespace qm::platform
