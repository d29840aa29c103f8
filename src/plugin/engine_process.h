// The engine as a child process of the browser: started from an argument vector (never a command
// line), waited for with a process descriptor, ended with SIGKILL when it will not close.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qm::plugin {

class EngineProcess {
public:
    // Starts `program` with `args` (args[0] is the program's name) and the browser's environment.
    // Empty with `error` set to the system's error number when it cannot be started.
    static std::unique_ptr<EngineProcess> start(const std::string& program, const std::vector<std::string>& args,
                                                int& error);
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    // Collects the process when it has ended; a process still running is left to run.
    ~EngineProcess();

    pid_t pid() const { return m_pid; }

    enum class Wait { Ended, Signalled, TimedOut };
    // Waits up to `limit` for the process to end, or for `fd` (when not -1) to become readable.
    Wait wait(std::chrono::milliseconds limit, int fd = -1);
    bool ended() { return wait(std::chrono::milliseconds(0)) == Wait::Ended; }
    // Ends it at once (SIGKILL) and collects it.
    void kill();

private:
    EngineProcess(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    void collect();
    pid_t m_pid = -1;
    int m_pidfd = -1;
    bool m_collected = false;
};

// The folder this library was loaded from, links resolved (the engine lies beside the library, not
// beside a link to it).
std::string libraryFolder();

} // namespace qm::plugin
