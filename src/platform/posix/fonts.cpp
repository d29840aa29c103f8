// Font files through fontconfig.
#include "platform/system/fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

#include "platform/system/system.h"

#ifdef QM_SANITIZED
// fontconfig drops pieces of the system configuration it parses (the patterns of its rejectfont
// rules) once per process; LeakSanitizer is told so here, where fontconfig enters every program.
// Only one such hook may exist in a program: add further libraries to this list.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The list of suppressions used is not printed at exit: a program's standard error holds only
// what the program says.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace qm::platform {

namespace {

// fontconfig's configuration is not safe to share between threads: every use holds this lock.
std::mutex g_mutex;
FcConfig* g_config = nullptr;
bool g_tried = false;

FcConfig* configLocked() {
    if (g_tried) return g_config;
    g_tried = true;
    g_config = FcInitLoadConfigAndFonts();
    // Folders of fonts that projects name but that the system's index leaves out (Wine's).
    if (g_config)
        for (const std::string& dir : extraFontFolders())
            FcConfigAppFontAddDir(g_config, reinterpret_cast<const FcChar8*>(dir.c_str()));
    return g_config;
}

} // namespace

std::optional<FontMatch> matchFont(const FontQuery& query) {
    std::lock_guard lock(g_mutex);
    FcConfig* config = configLocked();
    if (!config) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!query.family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(query.family.c_str()));
    // Behind the requested family and the aliases fontconfig puts right behind it (such as Liberation
    // Sans behind Arial).
    if (!query.fallbackFamily.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(query.fallbackFamily.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, query.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, query.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;

    FontMatch out;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // fontconfig's own synthesis rule (embolden a face lighter than asked) when the configuration
    // has one; the weight comparison below otherwise.
    FcBool emboldenByConfig = FcFalse;
    const bool configSaysEmbolden = FcPatternGetBool(match, FC_EMBOLDEN, 0, &emboldenByConfig) == FcResultMatch;
    // Likewise a slant: fontconfig shears an upright face through its matrix.
    FcMatrix* shear = nullptr;
    const bool configSaysShear = FcPatternGetMatrix(match, FC_MATRIX, 0, &shear) == FcResultMatch && shear;
    const bool sheared = configSaysShear && shear->xy != 0;
    out.file = file ? reinterpret_cast<const char*>(file) : "";
    out.family = family ? reinterpret_cast<const char*>(family) : "";
    FcPatternDestroy(match);
    // Styles the face lacks are made up, as a bold or italic request for a one-style family must
    // still look bold or slanted.
    out.embolden = query.bold && (configSaysEmbolden ? emboldenByConfig : weight < FC_WEIGHT_DEMIBOLD);
    out.oblique = query.italic && (configSaysShear ? sheared : slant == FC_SLANT_ROMAN);
    if (out.file.empty()) return std::nullopt;
    return out;
}

} // namespace qm::platform
