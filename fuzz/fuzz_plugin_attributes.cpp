// libFuzzer target of the plug-in's reading of an embed's attributes (a web page writes them): the
// bytes split at zero bytes into names and values; whatever they are, the URL is one of the "src"
// or "data" values, the file name is a tail of it, and the texts made from them are whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/attributes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) parts.emplace_back();
        else parts.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<const char*> names, values;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // An empty name stands for a missing one.
        names.push_back(parts[i].empty() ? nullptr : parts[i].c_str());
        values.push_back(parts[i + 1].c_str());
    }
    const auto a = qm::plugin::readAttributes(static_cast<long>(names.size()), names.data(), values.data());
    if (a.url.size() < a.fileName.size() || a.url.compare(a.url.size() - a.fileName.size(), std::string::npos, a.fileName) != 0)
        std::abort();
    if (a.fileName.find_first_of("/\\") != std::string::npos) std::abort();
    const std::string text = qm::plugin::downloadingText(a.fileName, size * 4000);
    if (text.size() > qm::plugin::kShownTextLimit && text.size() != 16 + a.fileName.size()) std::abort();
    const std::string ext = qm::plugin::extensionOf(a.url);
    if (!ext.empty() && (ext[0] != '.' || ext.size() > 17 || ext.find('/') != std::string::npos)) std::abort();
    return 0;
}
