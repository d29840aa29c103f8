// What an embed's attributes say, and the texts the plug-in shows in its helper window and its
// message windows. Pure functions: the attributes come from a web page and are read as untrusted.
#pragma once

#include <cstdint>
#include <string>

namespace qm::plugin {

struct Attributes {
    std::string url;       // "src" or "data", the later one in the list
    std::string fileName;  // the URL's part after its last "/" or "\" (the whole URL without either)
    std::string params;    // "params", handed to the engine unchanged
};

// Reads `count` name and value pairs; names are compared without regard to case, null names and
// values are passed over, and attributes other than "src", "data" and "params" are ignored.
Attributes readAttributes(long count, const char* const* names, const char* const* values);

std::string fileNameOf(const std::string& url);

// The helper window's text while the page has not sent the file yet.
std::string seekingText(const std::string& fileName);
// ... while it arrives: a dot for each full 10,000 bytes received, the text kept within the 260
// characters the window shows.
std::string downloadingText(const std::string& fileName, std::uint64_t received);

inline constexpr std::size_t kShownTextLimit = 260;
inline constexpr char kErrorCaption[] = "Quelmar Logo Plug-in error";
inline constexpr char kTemporaryFileFailure[] = "Unable to create a temporary file";
std::string downloadTimeoutText(const std::string& url);
// The caption of the message that the engine cannot be started, with the system's error number.
std::string engineStartCaption(int error);

// The suffix the temporary copy keeps: "." and the extension of `name` (letters, digits, "_" and
// "-", at most 16 of them), or nothing when it has none.
std::string extensionOf(const std::string& name);

} // namespace qm::plugin
