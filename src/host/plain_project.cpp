// Plain Logo texts as exeQuelmar's projects: from a file, or from the engine's own exe stream.
#include "plain_project.h"

#include "exe_stream.h"

#include <fstream>
#include <iterator>

#include "language.h"
#include "script.h"

namespace qm {

namespace {

std::int32_t int32At(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint32_t v = std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
                            std::uint32_t{b[at + 3]} << 24;
    return static_cast<std::int32_t>(v);
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The stream ends in: N, the directory (D bytes of name, zero byte, 32-bit size), D, "PIMA"; the
// entries' data lies back to back just before N. Nothing read from the file is trusted: D must fit
// before the trailer, every name must end inside the directory, sizes must not be negative and
// their sum must fit before the directory.
std::optional<std::string> exeStreamEntry(std::span<const std::uint8_t> host, const std::string& name,
                                          std::string& error) {
    const std::size_t s = host.size();
    if (s < 12 || host[s - 4] != 'P' || host[s - 3] != 'I' || host[s - 2] != 'M' || host[s - 1] != 'A') {
        error = "FATAL: The file is corrupt ";
        return std::nullopt;
    }
    const std::int64_t d = int32At(host, s - 8);
    if (d < 0 || d > static_cast<std::int64_t>(s) - 12) {
        error = "FATAL: The file is corrupt ";
        return std::nullopt;
    }
    const std::size_t dirStart = s - 8 - static_cast<std::size_t>(d);
    const std::int64_t n = int32At(host, dirStart - 4);
    if (n < 0 || n > d / 5) {
        error = "FATAL: The file is corrupt ";
        return std::nullopt;
    }
    struct Entry {
        std::string name;
        std::int64_t size;
    };
    std::vector<Entry> entries;
    std::size_t at = dirStart;
    const std::size_t dirEnd = s - 8;
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        std::size_t end = at;
        while (end < dirEnd && host[end] != 0) ++end;
        if (end >= dirEnd || dirEnd - end - 1 < 4) {
            error = "FATAL: The file is corrupt ";
            return std::nullopt;
        }
        Entry e{std::string(reinterpret_cast<const char*>(host.data()) + at, end - at), int32At(host, end + 1)};
        if (e.size < 0) {
            error = "FATAL: The file is corrupt ";
            return std::nullopt;
        }
        total += e.size;
        entries.push_back(std::move(e));
        at = end + 5;
    }
    if (total > static_cast<std::int64_t>(s) - 12 - d) {
        error = "FATAL: The file is corrupt ";
        return std::nullopt;
    }
    std::size_t offset = dirStart - 4 - static_cast<std::size_t>(total);
    for (const Entry& e : entries) {
        if (sameName(e.name, name))
            return std::string(reinterpret_cast<const char*>(host.data()) + offset, static_cast<std::size_t>(e.size));
        offset += static_cast<std::size_t>(e.size);
    }
    error = "exe stream not found";
    return std::nullopt;
}

Engine::ProjectLoader plainProjectLoader(Engine& engine, std::string selfPath) {
    return [&engine, selfPath](ProcessContext& cx, const std::string& path) {
        std::optional<std::string> text;
        if (path == "?project.imp") {
            // Found from the end of the engine, which is never read whole.
            const ExeDirectory dir = loadExeDirectory(selfPath);
            if (const tExeFilerec* entry = dir.find("?project.imp"))
                if (auto bytes = readExeEntry(selfPath, *entry)) text = std::string(bytes->begin(), bytes->end());
            if (!text) throw eLogoException(erNoEmbeddedFileEXE, makeRawWord("project.imp"));
        } else {
            text = readWhole(path);
            if (!text) throw eLogoException(erFileProblem, makeRawWord(utf8ToCp1250(path)));
        }
        runUnits(engine, cx, utf8ToCp1250(*text));
    };
}

} // namespace qm
