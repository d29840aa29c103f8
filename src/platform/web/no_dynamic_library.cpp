// Libraries loaded at run time in the web build: there are none. The engine's WebAssembly module is
// linked whole, and asking Emscripten's dlopen for a library aborts the program instead of failing, so
// every library is missing here and its users take their own way (the synthesiser: our SoundFont one).
#include "platform/dynamic_library.h"

namespace qm::platform {

void* loadLibrary(const char*) { return nullptr; }

void* librarySymbol(void*, const char*) { return nullptr; }

} // namespace qm::platform
