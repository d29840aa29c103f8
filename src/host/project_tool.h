// What the front end does with project files without running them: packing a project text
// into a project, a package or a standalone engine; telling what one holds; unpacking it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/image/image_data.h"

namespace qm {

struct PackRequest {
    std::string source;               // a project text (UTF-8) or a folder holding one
    std::string output;               // .imp, .iip, or the standalone engine's path
    std::string language = "english";
    // Without a language given, a text whose first line says `; language: NAME` (as saved
    // projects begin, the name between quotes or not) is in that language.
    bool languageGiven = true;
    std::vector<std::string> files;   // further files for the package's exe stream
    bool standalone = false;
    std::string engineBinary;         // the engine a standalone copy is made of
};

// False with a message (a character outside code page 1250 names its line).
bool packProject(const PackRequest& request, std::string& error);

// A project's bytes, from a project file, a package or a standalone engine; false with a
// message when there is none. `kind` says which of the three it was.
bool projectBytesOf(const std::string& path, std::vector<std::uint8_t>& out, std::string& kind, std::string& error);
// The same for the whole bytes of a file already read (`path` only names it in messages).
bool projectBytesIn(std::span<const std::uint8_t> file, const std::string& path, std::vector<std::uint8_t>& out,
                    std::string& kind, std::string& error);

// The lines `quelmar info` prints.
bool projectInfo(const std::string& path, std::string& report, std::string& error);
// The text as DIR/project.lgo (UTF-8) and each image frame as DIR/imageN-K.png.
bool unpackProject(const std::string& path, const std::string& folder, std::string& error);

} // namespace qm
