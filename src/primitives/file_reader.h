// Reading a file by the name a Logo program gave, for the subsystems below the host (images,
// sounds): the host installs the reader at start-up; it resolves the name with the kind's
// default extension and opens it in the engine's one decision order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "primitives/path_kind.h"

namespace qm {

// kind: the path kind (pkImage, pkMedia, pkText, ...). Failures are Logo errors.
using FileReader = std::function<std::vector<std::uint8_t>(int kind, const std::string& name)>;
void setFileReader(FileReader reader);
// The installed reader; reading before one is installed is error 42 naming the file.
std::vector<std::uint8_t> readFileByName(int kind, const std::string& name);

// For players that need a real file (a MIDI file for the synthesiser): the name resolved with
// the kind's rules and copied out of the engine's files to a temporary file when it lies in
// its exe stream, else the file in the start folder. Failures are Logo errors (186, 187, 188).
using RealFileFinder = std::function<std::string(int kind, const std::string& name)>;
void setRealFileFinder(RealFileFinder finder);
std::string realFileByName(int kind, const std::string& name);

// For players that can read a file themselves or take its bytes (media decoders): the file of
// this system that the engine's file opening would read for the name, or empty when its bytes
// come from elsewhere (a package's or an exe stream's entry, a built-in resource) or there is
// none. Nothing installed: empty.
using DiskFileFinder = std::function<std::string(int kind, const std::string& name)>;
void setDiskFileFinder(DiskFileFinder finder);
std::string diskFileByName(int kind, const std::string& name);

} // namespace qm
