// The run-time options that setoption changes, read by the primitives they steer.
#pragma once

#include <cstdint>
#include <string>

#include "values/value.h"

namespace qm {

struct EngineOptions {
    Ref<tlogoobject> picker;        // the colour picker's palette (a list; nil: empty)
    bool colourCursor = true;
    bool sound = true;              // 0 silences speech and sounds
    int32_t functionKeyMode = 0;    // the main window's function-key mode: 0, 1 or 2
    int32_t thresholdY2k = 10;      // two-digit years above it are 19xx, the others 20xx
    int32_t timeUnitsPerSecond = 1000;  // the fraction of `time` and `timeWord`
    int32_t octaves = 1;
    std::string homePage = "https://quelmar.example/";
    std::string pluginPage = "https://quelmar.example/player/";
    std::string htmlCharset;        // empty until set: the language's default
    std::string htmlBottomLine;     // empty until set: the language's default
    bool htmlCharsetSet = false, htmlBottomLineSet = false;
};
EngineOptions& engineOptions();

// What clearing the workspace resets: the palette, the cursor and sound switches, the
// two-digit year threshold and both time units.
void resetOptionsForClearedWorkspace();

// The engine's version as `option "version` gives it.
extern const char* const kEngineVersion;

} // namespace qm
