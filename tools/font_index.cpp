// Writes the web build's font index (see src/platform/web/fonts.cpp): for each family named on the
// command line, and for a family nobody knows, the face this machine's font system gives for each of
// regular, bold, italic and bold italic, asked exactly as the text library asks. Built and run
// natively by tools/build-web, which then bundles every file the index names.
#include <cstdio>
#include <string>

#include "platform/system/fonts.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: font_index FALLBACK-FAMILY [FAMILY...]\n");
        return 2;
    }
    const std::string fallback = argv[1];
    for (int i = 1; i <= argc; ++i) {
        // The last round asks for no family at all: the answer for families the index lacks.
        const std::string family = i < argc ? argv[i] : "";
        for (int style = 0; style < 4; ++style) {
            const bool bold = style & 1, italic = style & 2;
            const auto m = qm::platform::matchFont({.family = family, .fallbackFamily = fallback, .bold = bold, .italic = italic});
            if (!m) continue;
            std::printf("%s\t%d\t%d\t%s\t%d\t%s\t%d\t%d\n", family.c_str(), bold, italic, m->file.c_str(), m->index,
                        m->family.c_str(), m->embolden, m->oblique);
        }
    }
    return 0;
}
