// The font folders the system's index leaves out, the same on every system the engine is built for
// (a web build bundles them at these paths).
#include "platform/system/system.h"

namespace qm::platform {

std::vector<std::string> extraFontFolders() {
    static const char* const kFolders[] = {"/usr/share/wine/fonts"};
    std::vector<std::string> found;
    for (const char* dir : kFolders)
        if (isFolder(dir)) found.emplace_back(dir);
    return found;
}

} // namespace qm::platform
