// The file reader installed by the host.
#include "primitives/file_reader.h"

#include "values/logo_error.h"

namespace qm {

namespace {
// A function-local static, built empty on first use and set only through setFileReader.
FileReader& installed() {
    static FileReader reader;
    return reader;
}
} // namespace

void setFileReader(FileReader reader) { installed() = std::move(reader); }

std::vector<std::uint8_t> readFileByName(int kind, const std::string& name) {
    // With no reader installed, every read is error erFileProblem naming the file.
    if (!installed()) throw eLogoException(erFileProblem, name, true);
    return installed()(kind, name);
}

namespace {
RealFileFinder& installedFinder() {
    static RealFileFinder finder;
    return finder;
}
} // namespace

void setRealFileFinder(RealFileFinder finder) { installedFinder() = std::move(finder); }

std::string realFileByName(int kind, const std::string& name) {
    // Like reading, finding a file needs an installed finder; without one it is error
    // erFileProblem.
    if (!installedFinder()) throw eLogoException(erFileProblem, name, true);
    return installedFinder()(kind, name);
}

namespace {
DiskFileFinder& installedDiskFinder() {
    static DiskFileFinder finder;
    return finder;
}
} // namespace

void setDiskFileFinder(DiskFileFinder finder) { installedDiskFinder() = std::move(finder); }

std::string diskFileByName(int kind, const std::string& name) {
    // Unlike the other two, a missing disk finder gives an empty string rather than an error.
    return installedDiskFinder() ? installedDiskFinder()(kind, name) : std::string();
}

} // namespace qm
