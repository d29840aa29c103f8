// The snapshot as PostScript: a colour image of 8-bit red, green and blue samples in hexadecimal,
// one row of the picture at a time.
#include "plugin/snapshot_print.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/embed_protocol.h"

namespace qm::plugin {

// The header is checked before anything is written, and before the stream is checked, so a section
// that is too short reports the header's problem and leaves the stream untouched.
bool writeSnapshotPostScript(std::FILE* out, const std::uint8_t* section, std::size_t size, const PrintArea& area,
                             std::string& why) {
    embed::SnapshotHeader h;
    const char* problem = "";
    if (!embed::readSnapshotHeader(section, size, h, problem)) {
        why = problem;
        return false;
    }
    if (!out) {
        why = "there is no print stream";
        return false;
    }
    // A zero side takes the picture's own size. For example, area 0 x 0 with a 640 x 480 picture
    // gives "640 480 scale", one point per pixel.
    const std::uint64_t width = area.width ? area.width : h.width;
    const std::uint64_t height = area.height ? area.height : h.height;
    // Three bytes per pixel, computed in 64 bits so that width * 3 cannot wrap. Width 640 gives a
    // 1920-byte string, which readhexstring fills from 3840 hex digits per row, and the matrix [w
    // 0 0 -h 0 h] puts the first row at the top of the scaled square.
    const std::uint64_t rowBytes = std::uint64_t{h.width} * 3;
    // save/restore keeps the row buffer's name and every change of state to this fragment.
    std::fprintf(out,
                 "%% npQuelmar: the embedded project's page, %u x %u pixels\n"
                 "save\n"
                 "1 dict begin\n"
                 "/npQuelmarRow %llu string def\n"
                 "%d %d translate %llu %llu scale\n"
                 "%u %u 8 [%u 0 0 -%u 0 %u]\n"
                 "{currentfile npQuelmarRow readhexstring pop} false 3 colorimage\n",
                 h.width, h.height, static_cast<unsigned long long>(rowBytes), area.x, area.y,
                 static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), h.width, h.height,
                 h.width, h.height, h.height);
    static const char kHex[] = "0123456789abcdef";
    std::vector<char> line;
    // Two digits per byte, plus a newline per 32 pixels (rowBytes / 32 is at least width / 32),
    // plus room for the closing newline.
    line.reserve(static_cast<std::size_t>(rowBytes * 2 + rowBytes / 32 + 2));
    for (std::uint32_t y = 0; y < h.height; ++y) {
        // Rows start stride bytes apart after the header, and only the first width * 3 bytes of
        // each row are read, so any bytes a row has beyond that are skipped.
        const std::uint8_t* row = section + embed::kSnapshotHeaderSize + std::uint64_t{h.stride} * y;
        line.clear();
        for (std::uint32_t x = 0; x < h.width; ++x) {
            // Blue, green, red in the section; red, green, blue on paper.
            for (int c = 2; c >= 0; --c) {
                const std::uint8_t v = row[3 * std::uint64_t{x} + static_cast<unsigned>(c)];
                // High nibble first: the byte 0xA7 becomes "a7".
                line.push_back(kHex[v >> 4]);
                line.push_back(kHex[v & 15]);
            }
            if (x % 32 == 31) line.push_back('\n');  // lines of 192 characters at most
        }
        // Every row ends with a newline. If the width is a multiple of 32, the break after the
        // last pixel already supplies it; a zero width gives a lone newline.
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out);
    }
    // Closes the dictionary opened by "1 dict begin", then restores the state saved by "save".
    std::fputs("end\nrestore\n", out);
    // Flushed so that the whole fragment has reached the stream when the function returns true.
    std::fflush(out);
    return true;
}

bool printSnapshotSection(std::FILE* out, const std::string& name, const PrintArea& area, std::string& why) {
    // A POSIX shared memory object opened by name, read-only. O_CLOEXEC keeps the descriptor out
    // of any child process.
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("cannot open the snapshot: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    void* at = MAP_FAILED;
    std::size_t size = 0;
    // A failed fstat or an empty section leaves at as MAP_FAILED, which is reported below like a
    // failed mmap.
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        size = static_cast<std::size_t>(st.st_size);
        at = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    }
    // The mapping stays valid after its descriptor is closed, so the descriptor is closed before
    // the mapping is checked or used.
    close(fd);
    if (at == MAP_FAILED) {
        why = "cannot read the snapshot";
        return false;
    }
    // The header is checked against size inside, so a truncated section is refused there with its
    // own reason.
    const bool ok = writeSnapshotPostScript(out, static_cast<const std::uint8_t*>(at), size, area, why);
    // Unmapped whether or not the writing succeeded.
    munmap(at, size);
    return ok;
}

} // namespace qm::plugin
