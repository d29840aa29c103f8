// Run-time loading in the web build: a WebAssembly program linked as this one is can load no
// library (Emscripten's dlopen would abort the whole program), so every library is missing and its
// users take their fallbacks (the synthesiser: the engine's own, sound/sf2/).
#include "platform/dynamic_library.h"

namespace qm::platform {

void* loadLibrary(const char*) { return nullptr; }

void* librarySymbol(void*, const char*) { return nullptr; }

} // namespace qm::platform
