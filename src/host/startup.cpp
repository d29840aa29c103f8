// The engine's command line.
#include "host/startup.h"

#include <cerrno>
#include <cstdlib>

namespace qm {

// Fewer than two arguments (argc < 3) means standalone. Otherwise `mode` stays Exit unless both
// checks pass. The end pointer rejects an empty or part-numeric id such as "12x", errno rejects
// overflow, and the range check keeps 1 to 0xFFFFFFFF.
StartRequest parseEngineCommandLine(int argc, char** argv) {
    StartRequest r;
    if (argc < 3) {
        r.mode = StartRequest::Standalone;
        return r;
    }
    const char* handle = argv[1];
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(handle, &end, 10);
    if (!*handle || *end || errno || v <= 0 || v > 0xFFFFFFFFLL) {
        r.why = std::string("the window id \"") + handle + "\" is not a decimal window number";
        return r;
    }
    if (!argv[2][0]) {
        r.why = "the project path is empty";
        return r;
    }
    r.mode = StartRequest::Embedded;
    r.parentWindow = static_cast<unsigned long>(v);
    r.projectPath = argv[2];
    if (argc > 3) r.params = argv[3];
    return r;
}

} // namespace qm
