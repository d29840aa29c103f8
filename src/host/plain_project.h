// exeQuelmar's reader of plain Logo texts as projects, used until project files can be read: the text
// of a file, or of the entry "?project.imp" in the exe stream appended to the engine itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine.h"

namespace qm {

// The bytes of the named entry of an exe stream found at the end of `host` (names compared without
// regard to case), or none with `error` set: no trailer ("The file is corrupt"), a damaged
// directory, or no such entry. Every length and offset is checked against the host's size first.
std::optional<std::string> exeStreamEntry(std::span<const std::uint8_t> host, const std::string& name,
                                          std::string& error);

// Loads the project at `path` as a plain Logo text (UTF-8): "?project.imp" names the entry in the
// exe stream of `selfPath`. The text runs as `quelmar run` runs one, on the calling process.
// A text that cannot be had throws erFileNotFound naming the path.
Engine::ProjectLoader plainProjectLoader(Engine& engine, std::string selfPath);

} // namespace qm
