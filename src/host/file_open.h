// The one file-opening operation of the engine and the state it decides by: how the engine was
// started (standalone, package, exe stream directory), the command-line project path, the
// in-process clipboard, and the media cache of temporary copies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/exe_stream.h"

namespace qm {

struct RunMode {
    bool standalone = false;
    bool package = false;
    bool directoryLoaded = false;
    std::string hostPath;              // the file the directory was read from (this system's path)
    std::string commandLineProject;    // Logo form; empty when standalone or a package
    ExeDirectory directory;
    // The bytes of the file given on the command line when its reader read it whole before the
    // engine started: the command-line project and the package's entries come from them, so that
    // the file is read once (a pipe can be read only once).
    std::shared_ptr<const std::vector<std::uint8_t>> hostBytes;
};
RunMode& runMode();

// The bytes of an entry of the directory the engine started with; nothing when they cannot be read.
std::optional<std::vector<std::uint8_t>> readStartEntry(const tExeFilerec& entry);

// Reads the exe stream directory of `hostPath` once (later calls change nothing); the result
// says why it is empty when it is.
const ExeDirectory& loadDirectoryOnce(const std::string& hostPath);

// How the engine's start goes with the file it was given, before any window exists. Standalone,
// `path` is the engine itself and must carry an exe stream; otherwise a file that begins with
// a package header must be of version "01" and carry one. Sets the run mode on success.
struct StartCheck {
    bool ok = true;
    std::string caption;  // of the message box that says why the engine stops
    std::string message;
};
StartCheck checkStartFile(bool standalone, const std::string& path);
// The same for a file given on the command line (not standalone) whose bytes were read already:
// they are kept, and nothing reads the file again.
StartCheck checkStartBytes(const std::string& path, std::vector<std::uint8_t> bytes);

// Opens a resolved name for reading and gives all its bytes:
// 1. a file part beginning with "*": a built-in resource (error 58 when missing);
// 2. the clipboard word: the clipboard's project data (error 59 when none);
// 3. the command-line project path: that file;
// 4. standalone, package or a directory read: the exe stream entry named by the file part,
//    else that file in the start folder; error 186 (standalone) or 187 when neither is there;
// 5. otherwise the file named by the file part in the start folder; error 187 when missing.
// Folders in names are ignored in 4 and 5: a project's files lie flat beside it. Any other
// failure is error 42 naming the whole name.
std::vector<std::uint8_t> openForReading(const std::string& name);

// The bytes of a file of this machine, read in one piece (a pipe or a device in pieces); false
// when it is a folder or cannot be read.
bool readWholeFile(const std::string& hostPath, std::vector<std::uint8_t>& out);

// The file of this system whose bytes openForReading gives for `name`, or empty when they come
// from anywhere else (a built-in resource, the clipboard, an exe stream entry) or there is none.
std::string fileOnDisk(const std::string& name);

// A real file holding the bytes of the exe stream entry `name` (for players that need one):
// one temporary copy per name, reused; without such an entry the file in the start folder.
// Empty when there is none (with `raise`, errors 186/187/188 instead).
std::string copyToTemporaryFile(const std::string& name, bool raise);
// Removes every temporary copy (at exit; also installed for SIGINT, SIGTERM and SIGHUP).
void clearMediaCache();
std::size_t mediaCacheSize();

} // namespace qm
