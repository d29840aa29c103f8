// Reading a file by the name a Logo program gave, for the subsystems below the host (images,
// sounds): the host installs the reader at start-up; it resolves the name with the kind's
// default extension and opens it in the engine's one decision order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

// kind: the path kind (4 image, 5 media, 6 text, ...). Failures are Logo errors.
using FileReader = std::function<std::vector<std::uint8_t>(int kind, const std::string& name)>;
void setFileReader(FileReader reader);
// The installed reader; reading before one is installed is error 42 naming the file.
std::vector<std::uint8_t> readFileByName(int kind, const std::string& name);

} // namespace qm
