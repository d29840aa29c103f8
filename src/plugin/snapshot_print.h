// Printing the engine's snapshot: the picture of a shared memory section, read with its header
// checked against the section's size, written as a PostScript image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qm::plugin {

// The plug-in's rectangle on the printed page, in the PostScript user space the host has set up:
// lower-left corner (x, y), y growing upwards. The picture is stretched to fill it, its top row at
// the top; a width or height of 0 takes the picture's own.
struct PrintArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Writes the picture held by a section's bytes as a self-contained PostScript fragment (it leaves
// the graphics state and the dictionaries as it found them). False, with nothing written and `why`
// set, when the header does not fit the bytes.
bool writeSnapshotPostScript(std::FILE* out, const std::uint8_t* section, std::size_t size, const PrintArea& area,
                             std::string& why);

// Opens the section of that name read-only and writes its picture as above.
bool printSnapshotSection(std::FILE* out, const std::string& name, const PrintArea& area, std::string& why);

} // namespace qm::plugin
