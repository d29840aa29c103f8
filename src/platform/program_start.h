// Starting another program: the engine's fresh copy of itself when a project asks for another
// language. Always with an argument vector, never through a shell, so that no name given by a project
// is ever read as a command.
#pragma once

#include <string>
#include <vector>

namespace qm::platform {

// Starts `program` with `args` as its arguments after the program name (argv[0] is `program`), in
// the environment of this process, without waiting for it. False with `error` set when it cannot
// be started.
bool startProgram(const std::string& program, const std::vector<std::string>& args, std::string& error);

} // namespace qm::platform
