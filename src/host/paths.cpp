// Path resolution, shortening and search lists, and the mapping of Logo paths to files.
//
// Names from Logo keep "\" as the separator and may begin with a drive ("C:") or a share
// ("\\srv\share"): they are strings until a file is opened, when "\" becomes "/". Resolving
// never touches the file system and never fails for a missing file.
#include "host/paths.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "interp/dictionary.h"
#include "values/language.h"

namespace qm {

namespace {

struct PathState {
    bool initialised = false;
    std::string startFolder;
    std::string projectFolder;
    std::array<std::vector<std::string>, kPathKinds> lists;
};

PathState& state() {
    static PathState s;
    return s;
}

void requireInit() {
    if (!state().initialised) throw std::logic_error("Internal error - paths not initialised");
}

const char* const kExtensions[kPathKinds] = {"", ".IMP", ".IMP", ".HLP", ".LGF", ".WAV", ".TXT", ".IMP", ".LGF"};
// The internal names of each kind, tried in this order.
const std::vector<std::vector<const char*>> kKindNames = {
    {}, {"project", "screen"}, {"demo"}, {"help"}, {"image"}, {"media", "wave", "sound"}, {"text"}, {"web"}, {"button"},
};

std::string dir(const char* key) {
    std::string n = uiString("directories", key);
    return n.empty() ? n : n + "\\";
}

// The default search list of a kind; P, D, I... are the folder names of the interface
// dictionary at the moment the list is built.
std::vector<std::string> defaultList(int kind) {
    const std::string P = dir("project"), D = dir("demo"), H = dir("help"), I = dir("image"), M = dir("media"),
                      T = dir("text"), W = dir("web"), B = dir("button");
    switch (kind) {
    case pkProject: return {"$", "%" + P, "%"};
    case pkDemo: return {"%" + D};
    case pkHelp: return {"%" + H, "%"};
    case pkImage: return {"$" + I, "%" + I, "$", "%"};
    case pkMedia: return {"$" + M, "%" + M, "$", "%"};
    case pkText: return {"$" + T, "%" + T, "$", "%"};
    case pkWeb: return {"$" + W, "%" + P + W, "%" + W, "$", "%" + P, "%"};
    case pkButton: return {"$" + I + B, "$" + B, "%" + I + B, "%" + B, "$" + I, "%" + I, "$", "%"};
    default: return {"%"};
    }
}

bool isSeparator(char c) { return c == '\\' || c == ':'; }

std::string lowerAnsi(std::string s) {
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Lower case is the inverse of the upper-case table wherever that table changes a byte.
        for (int l = 0; l < 256; ++l)
            if (kUpperCp1250[l] == u && l != u) {
                c = static_cast<char>(l);
                break;
            }
    }
    return s;
}

bool beginsWith(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && lowerAnsi(path.substr(0, folder.size())) == lowerAnsi(folder);
}

bool isDirectory(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

bool exists(const std::string& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// The entry of `folder` whose name equals `name` ignoring case, or `name` itself.
std::string entryIgnoringCase(const std::string& folder, const std::string& name) {
    if (exists(folder + name)) return name;
    std::error_code ec;
    const std::string want = upperCp1250(utf8ToCp1250(name));
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string n = e.path().filename().string();
        if (upperCp1250(utf8ToCp1250(n)) == want) return n;
    }
    return name;
}

} // namespace

void initPaths(const std::string& hostStartFolder) {
    PathState& s = state();
    s.startFolder = hostStartFolder.empty() ? std::string() : logoPathOf(hostStartFolder);
    if (!s.startFolder.empty() && s.startFolder.back() != '\\') s.startFolder += '\\';
    s.projectFolder.clear();
    for (int k = 0; k < kPathKinds; ++k) s.lists[static_cast<size_t>(k)] = defaultList(k);
    s.initialised = true;
}

bool pathsInitialised() { return state().initialised; }

const std::string& startFolderPath() { return state().startFolder; }
const std::string& projectFolderPath() { return state().projectFolder; }

void setProjectFolderPath(const std::string& folder) {
    std::string f = folder;
    if (!f.empty() && f.back() != '\\') f += '\\';
    state().projectFolder = f;
}

std::string appDataFolderPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else base = "/tmp";
    if (base.back() == '/') base.pop_back();
    return logoPathOf(base + "/quelmar");
}

std::string logoPathOf(const std::string& hostPath) {
    std::string s = utf8ToCp1250(hostPath);
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string hostPathOf(const std::string& logoPath) {
    std::string p = cp1250ToUtf8(logoPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || exists(p)) return p;
    // Look each part up ignoring case, below the start folder when the path lies inside it
    // (folders above it are taken as written).
    const std::string start = hostPathOf(startFolderPath());
    size_t from = 0;
    std::string built;
    if (!start.empty() && p.compare(0, start.size(), start) == 0) {
        built = start;
        from = start.size();
    } else if (p[0] == '/') {
        return p;
    }
    while (from <= p.size()) {
        size_t slash = p.find('/', from);
        const std::string part = p.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty()) built += entryIgnoringCase(built, part);
        if (slash == std::string::npos) break;
        built += '/';
        from = slash + 1;
        if (!isDirectory(built)) {
            built += p.substr(from);
            break;
        }
    }
    return built;
}

bool isClipboardName(const std::string& name) { return isClipboardWord(name); }

std::string filePartOf(const std::string& name) {
    const size_t at = name.find_last_of("\\/:");
    return at == std::string::npos ? name : name.substr(at + 1);
}

std::string defaultExtension(int kind) {
    return kind >= 0 && kind < kPathKinds ? kExtensions[kind] : "";
}

// 1. The clipboard word comes back as it is.
// 2. A first "$", "%" or "§" is the folder prefix.
// 3. The folder part runs to the last "\" or ":"; the file part is the rest.
// 4. Unless the name is kept, a file part without extension gets the kind's default one.
// 5. "$": the project folder (the start folder while there is none); "%": the start folder;
//    "§": the application-data folder and "\"; a drive, a share or a path from the root of
//    this system ("\tmp\x", the Logo form of "/tmp/x"): the folder part as it is;
//    otherwise the start folder (the general kind's one entry "%"): the kind chooses only
//    the extension.
std::string resolvePath(int kind, const std::string& name, bool keepName) {
    requireInit();
    if (isClipboardName(name)) return name;
    std::string rest = name;
    char prefix = 0;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == '%' || static_cast<unsigned char>(rest[0]) == 0xA7)) {
        prefix = rest[0];
        rest.erase(0, 1);
    }
    size_t cut = rest.size();
    while (cut > 0 && !isSeparator(rest[cut - 1])) --cut;
    std::string folder = rest.substr(0, cut);
    std::string file = rest.substr(cut);
    if (!keepName && !file.empty() && file.find('.') == std::string::npos) file += defaultExtension(kind);
    const PathState& s = state();
    std::string base;
    if (prefix == '$') base = s.projectFolder.empty() ? s.startFolder : s.projectFolder;
    else if (prefix == '%') base = s.startFolder;
    else if (prefix) base = appDataFolderPath() + "\\";
    else if ((folder.size() >= 2 && folder[1] == ':') || (!folder.empty() && folder[0] == '\\')) base.clear();
    else base = s.startFolder;
    return base + folder + file;
}

std::string reducePath(const std::string& path, std::string folder) {
    requireInit();
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    if (beginsWith(path, folder)) return path.substr(folder.size());
    const PathState& s = state();
    if (!s.startFolder.empty() && beginsWith(path, s.startFolder)) return "%" + path.substr(s.startFolder.size());
    if (!s.projectFolder.empty() && beginsWith(path, s.projectFolder)) return "$" + path.substr(s.projectFolder.size());
    return path;
}

int pathKindOf(const std::string& word) {
    requireInit();
    std::string w = word;
    if (!w.empty() && static_cast<unsigned char>(w[0]) == 0xB7 && language().translateInternal)
        w = language().translateInternal(w);
    for (int k = 1; k < kPathKinds; ++k)
        for (const char* internal : kKindNames[static_cast<size_t>(k)])
            for (const std::string& spelling : synonyms("pathnames", internal))
                if (sameName(spelling, w)) return k;
    return 0;
}

std::vector<std::string> searchList(int kind) {
    requireInit();
    return state().lists.at(static_cast<size_t>(kind));
}

void setSearchList(int kind, const std::optional<std::vector<std::string>>& entries) {
    requireInit();
    auto& list = state().lists.at(static_cast<size_t>(kind));
    if (!entries || entries->empty()) {
        list = defaultList(kind);
        return;
    }
    list.clear();
    for (std::string e : *entries) {
        if (e.empty()) e = "%";
        if (e != "%" && e != "$" && e.back() != '\\') e += '\\';
        list.push_back(e);
    }
}

} // namespace qm
