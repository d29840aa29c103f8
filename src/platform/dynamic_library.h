// Shared libraries loaded while the program runs, for optional parts that the build does not link
// (the synthesiser): a missing library only switches its part off.
#pragma once

namespace qm::platform {

// The library of that file name, looked up as the system looks up libraries; nil when it is not
// installed or cannot be loaded. Loaded libraries stay loaded until the program ends.
void* loadLibrary(const char* fileName);

// The address of the function or object `name` in a library of loadLibrary; nil when it lacks it.
void* librarySymbol(void* library, const char* name);

} // namespace qm::platform
