// The embed's attributes and the plug-in's texts.
#include "plugin/attributes.h"

#include <algorithm>

namespace qm::plugin {

namespace {

// ASCII only: the browser's locale must not decide what an attribute's name is.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The characters an extension may contain are ASCII letters, digits, "_" and "-". Any other byte,
// including every non-ASCII byte, makes extensionOf return nothing.
bool plainAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// `wanted` must already be lower case, because only `name` is lowered. "SRC" matches "src", while
// "srcx" and "sr" both fail, since the two strings must end at the same step.
bool sameName(const char* name, const char* wanted) {
    for (; *name && *wanted; ++name, ++wanted)
        if (lowerAscii(*name) != *wanted) return false;
    return *name == 0 && *wanted == 0;
}

} // namespace

Attributes readAttributes(long count, const char* const* names, const char* const* values) {
    Attributes a;
    // Missing arrays give empty attributes. A `count` of zero or below reads nothing.
    if (!names || !values) return a;
    for (long i = 0; i < count; ++i) {
        const char* name = names[i];
        const char* value = values[i];
        if (!name || !value) continue;
        // Each "src" or "data" overwrites the one before it, so the last in the list wins, and the
        // file name is recomputed from it.
        if (sameName(name, "src") || sameName(name, "data")) {
            a.url = value;
            a.fileName = fileNameOf(a.url);
        } else if (sameName(name, "params")) {
            a.params = value;
        }
    }
    return a;
}

std::string fileNameOf(const std::string& url) {
    const auto cut = url.find_last_of("/\\");
    return cut == std::string::npos ? url : url.substr(cut + 1);
}

std::string seekingText(const std::string& fileName) { return "Seeking " + fileName + " ..."; }

std::string downloadingText(const std::string& fileName, std::uint64_t received) {
    std::string text = "Downloading " + fileName + " ...";
    // `room` is how many dots still fit under the limit. For "b.imp" the text is 21 characters, so
    // room is 239, and 35,000 bytes received adds 3 dots.
    const std::uint64_t room = text.size() < kShownTextLimit ? kShownTextLimit - text.size() : 0;
    text.append(static_cast<std::size_t>(std::min<std::uint64_t>(received / 10000, room)), '.');
    return text;
}

std::string downloadTimeoutText(const std::string& url) {
    return "File download timeout\r\nFile cannot be downloaded\r\n" + url;
}

std::string engineStartCaption(int error) { return "Find file (error = " + std::to_string(error) + ")"; }

std::string extensionOf(const std::string& name) {
    const std::string file = fileNameOf(name);
    const auto dot = file.rfind('.');
    // The file name is taken first, so a dot in a folder name never counts. This rejects "x" (no
    // dot), ".profile" (leading dot), "x." (trailing dot) and more than 16 characters after the
    // dot. "x.tar.gz" gives ".gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == file.size() || file.size() - dot - 1 > 16) return {};
    for (std::size_t i = dot + 1; i < file.size(); ++i)
        if (!plainAscii(file[i])) return {};
    return file.substr(dot);
}

} // namespace qm::plugin
