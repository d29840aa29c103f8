// Run-time loading with the POSIX dynamic linker.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace qm::platform {

void* loadLibrary(const char* fileName) { return ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }

void* librarySymbol(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

} // namespace qm::platform
