// Opening files by name in the engine's decision order, and the media cache.
#include "host/file_open.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "values/logo_error.h"
#include "host/paths.h"

namespace qm {

// A function-local static: one RunMode for the whole process, made on first use, which every
// opening function below decides by.
RunMode& runMode() {
    static RunMode m;
    return m;
}

// Only the first call reads; a later call with another path still answers the first directory,
// including one that checkStartBytes parsed.
const ExeDirectory& loadDirectoryOnce(const std::string& hostPath) {
    RunMode& m = runMode();
    if (!m.directoryLoaded) {
        m.hostPath = hostPath;
        m.directory = loadExeDirectory(hostPath);
        m.directoryLoaded = true;
    }
    return m.directory;
}

namespace {

// A file that cannot be read says so; one without a usable directory is corrupt (a directory whose
// numbers do not fit the file counts as none).
StartCheck corruptStart(const ExeDirectory& d) {
    StartCheck r;
    r.ok = false;
    r.caption = "Quelmar";
    // A prefix test: problems that start with "cannot" come from loadExeDirectory failing to open
    // or read the file; a missing mark or damaged numbers count as a corrupt file.
    if (d.problem.rfind("cannot", 0) == 0) r.message = "FATAL: Cannot access files (" + d.problem + ")";
    else r.message = "FATAL: The file is corrupt ";
    return r;
}

StartCheck newerPackage() {
    StartCheck r;
    r.ok = false;
    r.caption = "Plugin error";
    r.message = "The file seems to need a newer version of Quelmar Logo Plugin than you already have";
    return r;
}

std::string commandLineProjectOf(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    // When the absolute path cannot be made the path is used as given; the Logo form is what
    // openForReading compares names against.
    return logoPathOf(ec ? path : full.lexically_normal().string());
}

} // namespace

StartCheck checkStartFile(bool standalone, const std::string& path) {
    RunMode& m = runMode();
    m.standalone = standalone;
    // Standalone skips the header check: the engine's own file must carry a directory. A file
    // without a package header becomes the command-line project and no directory is read.
    if (!standalone) {
        switch (checkPackageFile(path)) {
        case PackageHeader::NewerVersion: return newerPackage();
        // The package flag is set before the directory is checked, so it stays set when the start
        // then fails as corrupt.
        case PackageHeader::Package: m.package = true; break;
        case PackageHeader::NotPackage: m.commandLineProject = commandLineProjectOf(path); return {};
        }
    }
    const ExeDirectory& d = loadDirectoryOnce(path);
    if (d.status != ExeTail::Ok) return corruptStart(d);
    return {};
}

StartCheck checkStartBytes(const std::string& path, std::vector<std::uint8_t> bytes) {
    RunMode& m = runMode();
    m.standalone = false;
    const PackageHeader header = checkPackageHeader(bytes);
    // A newer package returns before the bytes are kept, leaving hostBytes empty.
    if (header == PackageHeader::NewerVersion) return newerPackage();
    m.hostBytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    if (header == PackageHeader::NotPackage) {
        m.commandLineProject = commandLineProjectOf(path);
        return {};
    }
    m.package = true;
    if (!m.directoryLoaded) {
        m.hostPath = path;
        // The whole file is passed as the tail, so tail.size() equals fileSize and every check
        // runs on bytes already in memory.
        m.directory = parseExeDirectory(*m.hostBytes, m.hostBytes->size());
        m.directoryLoaded = true;
    }
    if (m.directory.status != ExeTail::Ok) return corruptStart(m.directory);
    return {};
}

std::optional<std::vector<std::uint8_t>> readStartEntry(const tExeFilerec& e) {
    const RunMode& m = runMode();
    if (!m.hostBytes) return readExeEntry(m.hostPath, e);
    const std::vector<std::uint8_t>& b = *m.hostBytes;
    // The size is compared with the room left after the offset, so offset + size is never computed
    // and cannot overflow.
    if (e.offset < 0 || e.size < 0 || static_cast<std::uint64_t>(e.offset) > b.size() ||
        static_cast<std::uint64_t>(e.size) > b.size() - static_cast<std::uint64_t>(e.offset))
        return std::nullopt;
    return std::vector<std::uint8_t>(b.begin() + e.offset, b.begin() + e.offset + e.size);
}

bool readWholeFile(const std::string& hostPath, std::vector<std::uint8_t>& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(hostPath, ec)) return false;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return false;
    out.clear();
    // A regular file is read at the size it has; whatever it gains meanwhile is read on.
    const std::uintmax_t size = std::filesystem::is_regular_file(hostPath, ec) ? std::filesystem::file_size(hostPath, ec) : 0;
    // A file whose size cannot be known (a pipe or a device reports none here) goes straight to
    // the chunk loop.
    if (!ec && size > 0) {
        out.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
        out.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) return false;
        // A stream still good after the full read may have grown meanwhile, so it falls through to
        // the chunk loop.
        if (!in) return true;  // shorter than it said: what there was
    }
    char chunk[65536];
    // The last short chunk fails the read but leaves gcount above zero, so it is still appended;
    // the next read takes nothing and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        out.insert(out.end(), chunk, chunk + in.gcount());
    return !in.bad();
}

namespace {

std::string inStartFolder(const std::string& filePart) { return hostPathOf(startFolderPath() + filePart); }

[[noreturn]] void notFound(const std::string& filePart) {
    // The error code depends on how the engine started, erNoEmbeddedFileEXE when standalone.
    throw eLogoException(runMode().standalone ? erNoEmbeddedFileEXE : erNoEmbeddedFilePlugin, filePart, true);
}

} // namespace

std::vector<std::uint8_t> openForReading(const std::string& name) {
    const std::string file = filePartOf(name);
    std::vector<std::uint8_t> out;
    try {
        if (!file.empty() && file[0] == '*') {
            // Example: "*logo.bmp" becomes resource "logo" of type "BMP"; a name without a dot
            // keeps type IMP, and "*project.imp" in any case is resource "project".
            std::string resource = file.substr(1), type = "IMP";
            if (upperCp1250(file) != "*PROJECT.IMP") {
                const size_t dot = resource.find('.');
                if (dot != std::string::npos) {
                    type = upperCp1250(resource.substr(dot + 1));
                    resource.erase(dot);
                }
            } else {
                resource = "project";
            }
            std::string text;
            if (!builtinResource(type, resource, text)) throw eLogoException(erFileName, file.substr(1), true);
            return {text.begin(), text.end()};
        }
        if (isClipboardName(name)) {
            // A project is the image stream alone on the clipboard (beside a bitmap it is an image).
            ClipboardOpen open;
            std::optional<std::vector<std::uint8_t>> bytes;
            if (clipboard().holdsProject()) bytes = clipboard().getBuffer(kClipImages);
            if (!bytes) throw eLogoException(erClipboard);
            return std::move(*bytes);
        }
        const RunMode& m = runMode();
        // An exact string match against the Logo form stored at start; bytes read before the start
        // are handed out again instead of reading the file twice.
        if (!m.commandLineProject.empty() && name == m.commandLineProject) {
            if (m.hostBytes) return *m.hostBytes;
            if (readWholeFile(hostPathOf(name), out)) return out;
            throw eLogoException(erFileProblem, name, true);
        }
        // An embedded entry wins over a file of the same name beside the engine; notFound never
        // returns, so the lines below run only when no directory is in use.
        if (m.standalone || m.package || m.directoryLoaded) {
            if (const tExeFilerec* e = m.directory.find(file)) {
                auto bytes = readStartEntry(*e);
                if (!bytes) throw eLogoException(erFileProblem, name, true);
                return std::move(*bytes);
            }
            if (readWholeFile(inStartFolder(file), out)) return out;
            notFound(file);
        }
        if (readWholeFile(inStartFolder(file), out)) return out;
        throw eLogoException(erNoEmbeddedFilePlugin, file, true);
    } catch (eLogoException&) {
        throw;
    } catch (std::exception&) {
        throw eLogoException(erFileProblem, name, true);
    }
}

std::string fileOnDisk(const std::string& name) {
    const std::string file = filePartOf(name);
    if (file.empty() || file[0] == '*' || isClipboardName(name)) return {};
    const RunMode& m = runMode();
    std::string path;
    // The same decision order as openForReading: bytes from an exe stream entry have no file of
    // their own, so the answer is empty.
    if (!m.commandLineProject.empty() && name == m.commandLineProject) path = hostPathOf(name);
    else if ((m.standalone || m.package || m.directoryLoaded) && m.directory.find(file)) return {};
    else path = inStartFolder(file);
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

// ---- the media cache ----

namespace {

// name is the file part as asked for, compared ignoring case; path is the temporary copy on disk.
struct CacheElement {
    std::string name;
    std::string path;
};

std::mutex g_cacheLock;
std::vector<CacheElement> g_cache;
bool g_cleanupInstalled = false;

void removeCachedFiles() {
    // Called from a signal handler too: only remove(), no allocation.
    for (const CacheElement& c : g_cache) std::remove(c.path.c_str());
}

// After removing the copies the default action is restored and the signal raised again, so the
// process still ends the way that signal ends it.
extern "C" void onTerminatingSignal(int sig) {
    removeCachedFiles();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Runs with g_cacheLock held by copyToTemporaryFile, so the flag is set once and the handlers are
// installed once.
void installCleanup() {
    if (g_cleanupInstalled) return;
    g_cleanupInstalled = true;
    std::atexit(clearMediaCache);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onTerminatingSignal);
}

} // namespace

std::string copyToTemporaryFile(const std::string& name, bool raise) {
    const std::string file = filePartOf(name);
    // The lock is held through the lookup, the write and the cache update, so two callers asking
    // for one name get the same copy.
    std::lock_guard<std::mutex> g(g_cacheLock);
    for (const CacheElement& c : g_cache)
        if (upperCp1250(c.name) == upperCp1250(file)) return c.path;
    const RunMode& m = runMode();
    if (const tExeFilerec* e = m.directory.find(file)) {
        auto bytes = readStartEntry(*e);
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        const size_t dot = file.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : cp1250ToUtf8(file.substr(dot));
        std::string path;
        if (bytes && !ec) {
            unsigned number = static_cast<unsigned>(std::rand());
            for (int attempt = 0; attempt < 1001 && path.empty(); ++attempt) {
                // Each try moves the number up from a random start; up to 1001 names are tried
                // before giving up.
                number += 1 + static_cast<unsigned>(randomBelow(10));
                const std::string candidate = (folder / ("Imm" + std::to_string(number) + ext)).string();
                // "x": created only when no file of that name exists.
                if (std::FILE* f = std::fopen(candidate.c_str(), "wbx")) {
                    const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
                    if (std::fclose(f) == 0 && ok) path = candidate;
                    else std::remove(candidate.c_str());
                    // The first file created ends the search: a failed write removes it and leaves
                    // path empty, which becomes erTempDirPlugin when raise is set.
                    break;
                }
            }
        }
        if (path.empty()) {
            if (raise) throw eLogoException(erTempDirPlugin, file, true);
            return {};
        }
        installCleanup();
        g_cache.push_back({file, path});
        return path;
    }
    // A file in the start folder is its own real file: it is returned as it is and never cached.
    const std::string real = inStartFolder(file);
    std::error_code ec;
    if (std::filesystem::is_regular_file(real, ec)) return real;
    if (raise) notFound(file);
    return {};
}

void clearMediaCache() {
    std::lock_guard<std::mutex> g(g_cacheLock);
    removeCachedFiles();
    // Forgetting the entries means a later request writes a fresh copy.
    g_cache.clear();
}

std::size_t mediaCacheSize() {
    std::lock_guard<std::mutex> g(g_cacheLock);
    return g_cache.size();
}

} // namespace qm
