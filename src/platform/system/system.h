// The operating system's services that the lowest layers need: page memory, folders, the running
// program's path and the font folders the system's font index leaves out. Declared here for every
// platform, implemented for POSIX in platform/posix/system.cpp (a web build brings its own).
// A library of its own (qm_system) at the bottom of the one-way order, below the values, so that the
// values and the raster reach the system through it and see nothing else of the platform.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qm::platform {

// `bytes` of zeroed, readable and writable memory straight from the system (whole pages, mapped
// lazily); nil when the system has none. Given back with releasePages and the same `bytes`.
void* allocatePages(std::size_t bytes);
void releasePages(void* p, std::size_t bytes);

// `bytes` (a power of two, a multiple of the page size) of zeroed memory on a boundary of `bytes`,
// with the advice that the system back it with huge pages (only advice: ordinary pages when none are
// granted); nil when the system has no memory for it. Never given back (the cell heap keeps its slabs).
void* allocateHugePages(std::size_t bytes);

// Advice that [p, p + bytes), memory of allocatePages, is about to be written whole: its pages are
// made present in one call rather than one fault at a time. Only a hint; nothing when it cannot.
void adviseWriteSoon(void* p, std::size_t bytes);

// Whether `path` names a folder (following links).
bool isFolder(const std::string& path);

// The full path of the running program's executable file; empty when the system does not say.
std::string executablePath();

// Folders holding fonts that projects name but that the system's font index does not cover (on
// Debian, Wine's fonts: Tahoma, MS Sans Serif, System, Fixedsys, Small Fonts); only those that exist.
std::vector<std::string> extraFontFolders();

} // namespace qm::platform
