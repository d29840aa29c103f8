// The operating system's services of platform/system/system.h, for POSIX (Linux).
#include "platform/system/system.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace qm::platform {

void* allocatePages(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void releasePages(void* p, std::size_t bytes) { munmap(p, bytes); }

void* allocateHugePages(std::size_t bytes) {
    // Twice the size, then the parts before and after the aligned piece go back.
    void* m = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(m);
    char* p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(base) + bytes - 1) & ~(bytes - 1));
    if (p > base) munmap(base, static_cast<std::size_t>(p - base));
    if (p + bytes < base + 2 * bytes) munmap(p + bytes, static_cast<std::size_t>(base + 2 * bytes - (p + bytes)));
    madvise(p, bytes, MADV_HUGEPAGE);  // only advice: ordinary pages when none are granted
    return p;
}

void adviseWriteSoon(void* p, std::size_t bytes) {
    madvise(p, bytes, MADV_POPULATE_WRITE);  // only a hint: what it leaves is faulted in by the writes
}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executablePath() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

} // namespace qm::platform
