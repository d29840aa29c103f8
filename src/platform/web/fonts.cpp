// Font files in the web build: the fonts are bundled with the engine at the paths they have on the
// machine that built it, together with an index that the build wrote by asking that machine's font
// system the same questions (tools/font_index.cpp). Looking a face up here gives the file the native
// build would draw the same text with, so the pictures agree pixel for pixel.
//
// The index holds one line per question: FAMILY, BOLD, ITALIC, FILE, INDEX, FOUND-FAMILY, EMBOLDEN,
// OBLIQUE, separated by tabs (flags 0 or 1). A FAMILY left empty is the answer for a family the index
// does not know.
#include "platform/system/fonts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

namespace qm::platform {

namespace {

constexpr const char* kIndexPath = "/usr/share/quelmar/font-index.txt";

struct Entry {
    std::string family;  // folded to lower case (ASCII)
    bool bold = false;
    bool italic = false;
    FontMatch match;
};

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

const std::vector<Entry>& index() {
    static std::vector<Entry> entries;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* chosen = std::getenv("QUELMAR_FONT_INDEX");
        const std::string path = chosen && *chosen ? chosen : kIndexPath;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = fieldsOf(line);
            if (f.size() != 8 || f[3].empty()) continue;
            Entry e;
            e.family = folded(f[0]);
            e.bold = f[1] == "1";
            e.italic = f[2] == "1";
            e.match.file = f[3];
            e.match.index = std::atoi(f[4].c_str());
            e.match.family = f[5];
            e.match.embolden = f[6] == "1";
            e.match.oblique = f[7] == "1";
            entries.push_back(std::move(e));
        }
        if (entries.empty())
            std::fprintf(stderr, "quelmar: the font index %s is missing or empty: no text can be drawn\n", path.c_str());
    });
    return entries;
}

const Entry* find(const std::string& family, bool bold, bool italic) {
    const std::string key = folded(family);
    for (const Entry& e : index())
        if (e.family == key && e.bold == bold && e.italic == italic) return &e;
    return nullptr;
}

} // namespace

std::optional<FontMatch> matchFont(const FontQuery& query) {
    for (const std::string* family : {&query.family, &query.fallbackFamily, static_cast<const std::string*>(nullptr)}) {
        static const std::string none;
        if (const Entry* e = find(family ? *family : none, query.bold, query.italic)) return e->match;
    }
    if (!index().empty()) return index().front().match;
    return std::nullopt;
}

} // namespace qm::platform
