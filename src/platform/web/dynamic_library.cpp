// A page loads no shared libraries: the engine's WebAssembly is linked whole, and the dynamic
// linker Emscripten would need for dlopen (a main module of its own kind) is not built in, where
// dlopen ends the program. Every optional library is missing here, which switches its part off.
#include "platform/dynamic_library.h"

namespace qm::platform {

void* loadLibrary(const char*) { return nullptr; }

void* librarySymbol(void*, const char*) { return nullptr; }

} // namespace qm::platform
