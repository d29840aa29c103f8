// A helper program of ours started per object and spoken to over a socket pair (the web window's
// browser). The helper's end is its file descriptor 3; it ends when our end is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::platform {

class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts `program` (an absolute path) with `args`; false with `error` set when it cannot.
    bool start(const std::string& program, const std::vector<std::string>& args, std::string& error);
    // Sends all of it; false when the helper has gone. Any thread (writes are serialised).
    bool send(const std::string& bytes);
    // Waits for bytes (up to `size`); 0 at the end of the stream or after close(). One reader thread.
    std::size_t receive(std::uint8_t* into, std::size_t size);
    // Closes our end (the helper ends) and waits a little for it; the blocked reader wakes.
    void close();
    // Frees our end once nobody reads it any more (after close() and the reader's end).
    void release();
    int pid() const { return m_pid; }

private:
    int m_fd = -1;
    int m_pid = 0;
    int m_writeLock = 0;
};

// The helper program `name` next to the running executable, else in `fallbackDir`; empty when there
// is none. The environment variable QUELMAR_WEB_HELPER names it instead when set (empty: none).
std::string findHelper(const std::string& name, const std::string& fallbackDir);

// The resident memory of a process (kB, from /proc), 0 when unknown; with its children.
std::size_t residentKilobytes(int pid, bool withChildren);

} // namespace qm::platform
