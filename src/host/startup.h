// The engine's command line: embedded in a browser's window, or standalone with the
// project appended to the executable.
#pragma once

#include <string>

namespace qm {

struct StartRequest {
    enum Mode { Standalone, Embedded, Exit } mode = Exit;
    unsigned long parentWindow = 0;
    std::string projectPath;
    std::string params;  // the third argument when there is one ("/L": the project's startup procedure is not run)
    std::string why;  // Exit: what was wrong with the arguments, for the user
};

// Fewer than two arguments: standalone. Otherwise the first must be a non-zero window
// number and the second a non-empty path, or the engine exits.
StartRequest parseEngineCommandLine(int argc, char** argv);

} // namespace qm
