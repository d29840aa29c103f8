// The system's services of platform/system/system.h in the web build. Memory comes from the
// engine's own heap (the browser gives a WebAssembly program one growing block: there are no pages
// to map or return piecewise), files from the in-memory file system the page fills.
#include "platform/system/system.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// Logo's errors are caught by type on every thread only when the landing pads use each thread's own
// unwinding context, which clang writes from version 15 on (tools/build-web chooses it).
#if __clang_major__ < 15
#error "the web build needs clang 15 or newer: build it with tools/build-web"
#endif

namespace qm::platform {

void* allocatePages(std::size_t bytes) { return std::calloc(1, bytes); }

void releasePages(void* p, std::size_t) { std::free(p); }

void* allocateHugePages(std::size_t bytes) {
    void* p = std::aligned_alloc(bytes, bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}

void adviseWriteSoon(void*, std::size_t) {}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The engine is a script of the page, not a file.
std::string executablePath() { return std::string(); }

} // namespace qm::platform
