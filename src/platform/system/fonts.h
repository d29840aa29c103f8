// Finding font files: the system's font index (fontconfig here; a web build brings its own list of
// the fonts it bundles), with the folders of extraFontFolders() added to it. The text library reads
// the files it is given with FreeType; nothing else of the system's fonts reaches it.
#pragma once

#include <optional>
#include <string>

namespace qm::platform {

struct FontQuery {
    std::string family;          // UTF-8; empty for none
    std::string fallbackFamily;  // a weak second choice, so that unknown names all land on one face
    bool bold = false;
    bool italic = false;
};

struct FontMatch {
    std::string file;
    int index = 0;       // of the face in the file
    std::string family;  // the family found
    bool embolden = false;  // bold was asked for and the face is lighter: the drawing makes it bold
    bool oblique = false;   // italic was asked for and the face is upright: the drawing slants it
};

// The closest face the system has; none only when no font at all is installed. Any thread.
std::optional<FontMatch> matchFont(const FontQuery& query);

} // namespace qm::platform
