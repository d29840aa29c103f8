// Starting another program with posix_spawn.
#include "platform/program_start.h"

#include <spawn.h>
#include <unistd.h>  // environ (declared there with the GNU extensions g++ turns on)

#include <cerrno>
#include <cstring>

namespace qm::platform {

bool startProgram(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    std::vector<std::string> copy;
    copy.reserve(args.size() + 1);
    copy.push_back(program);
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

} // namespace qm::platform
