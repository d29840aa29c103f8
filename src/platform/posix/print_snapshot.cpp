// The print snapshot in POSIX shared memory: writing a section and reading one back.
#include "platform/print_snapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/embed_protocol.h"

namespace qm::platform {

namespace {

// Writes `v` little-endian, lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The two-byte form of put32, also lowest byte first.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Rows of three-byte pixels are padded to whole 32-bit words.
std::uint64_t strideOf(std::uint64_t width) { return (width * 3 + 3) / 4 * 4; }

// Shared by every create call in this process, so each snapshot takes the next number; the pair
// (process id, number) names the section.
std::atomic<std::uint32_t> g_counter{0};

// Closes a descriptor and unmaps a mapping on every way out.
struct Mapping {
    // MAP_FAILED, 0 and -1 mean nothing is held, so the destructor releases only what was actually
    // obtained.
    void* at = MAP_FAILED;
    std::size_t size = 0;
    int fd = -1;
    ~Mapping() {
        if (at != MAP_FAILED) munmap(at, size);
        if (fd >= 0) close(fd);
    }
};

} // namespace

// Both the writer and openPrintSnapshot build names here, so they always agree on a name.
std::string printSnapshotName(std::uint32_t processId, std::uint32_t number) {
    return embed::snapshotName(processId, number);
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::unique_ptr<PrintSnapshot> PrintSnapshot::create(const Bitmap& picture, std::string& error) {
    if (picture.empty()) {
        error = "there is no picture to share";
        return nullptr;
    }
    // For a width of 5, a row has 15 bytes and is padded to a stride of 16, so the size is the
    // header plus 16 × height.
    const std::uint64_t stride = strideOf(static_cast<std::uint64_t>(picture.width()));
    const std::uint64_t size = kPrintSnapshotHeader + stride * static_cast<std::uint64_t>(picture.height());
    // The mapping and descriptor are dropped when create returns, even on success; the section
    // itself outlives them through its name.
    Mapping m;
    std::unique_ptr<PrintSnapshot> s(new PrintSnapshot);
    // A name taken already (by a section some crashed engine of the same id left behind) is
    // passed over for the next number; an existing section is never opened.
    for (int attempt = 0; attempt < 64 && m.fd < 0; ++attempt) {
        // Skips 0 when the counter wraps, so number() is never 0.
        std::uint32_t n = ++g_counter;
        if (n == 0) n = ++g_counter;
        s->m_number = n;
        s->m_name = printSnapshotName(currentProcessId(), n);
        m.fd = shm_open(s->m_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        // Only a name that is already taken moves on to the next number; any other error ends the
        // search.
        if (m.fd < 0 && errno != EEXIST) break;
    }
    if (m.fd < 0) {
        error = std::string("cannot make the snapshot's shared memory: ") + std::strerror(errno);
        return nullptr;
    }
    m.size = static_cast<std::size_t>(size);
    // The section starts with size 0 and is sized before it is mapped, so the mapping covers the
    // whole picture.
    if (ftruncate(m.fd, static_cast<off_t>(size)) != 0 ||
        (m.at = mmap(nullptr, m.size, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0)) == MAP_FAILED) {
        error = std::string("cannot fill the snapshot's shared memory: ") + std::strerror(errno);
        shm_unlink(s->m_name.c_str());
        return nullptr;
    }
    auto* bytes = static_cast<std::uint8_t*>(m.at);
    // Zeroing also clears the padding at each row's end and any header bytes the put calls do not
    // write.
    std::memset(bytes, 0, m.size);
    put32(bytes + 0, 0);
    // Width, height and stride are written little-endian, as put32 does, at byte offsets 4, 8 and
    // 12.
    put32(bytes + 4, static_cast<std::uint32_t>(picture.width()));
    put32(bytes + 8, static_cast<std::uint32_t>(picture.height()));
    put32(bytes + 12, static_cast<std::uint32_t>(stride));
    put16(bytes + 16, 1);
    put16(bytes + 18, 24);
    put32(bytes + 20, 0);
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        // Rows run from y = 0 at the top, each starting `stride` bytes after the previous one.
        std::uint8_t* row = bytes + kPrintSnapshotHeader + stride * static_cast<std::uint64_t>(y);
        const std::uint32_t* src = picture.row(y);
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const Rgb c = src[x];
            // Each pixel is stored as three bytes in blue, green, red order; readPrintSnapshot
            // reverses this order.
            row[3 * x] = blueOf(c);
            row[3 * x + 1] = greenOf(c);
            row[3 * x + 2] = redOf(c);
        }
    }
    // The name is stored in `s`, so the section lives on until ~PrintSnapshot unlinks it.
    return s;
}

PrintSnapshot::~PrintSnapshot() {
    // Unlinking removes only the name; a reader that already mapped the section keeps its bytes
    // until it unmaps them.
    if (!m_name.empty()) shm_unlink(m_name.c_str());
}

std::optional<Bitmap> readPrintSnapshot(std::span<const std::uint8_t> section, std::string& error) {
    embed::SnapshotHeader header;
    const char* why = "";
    // Only when readSnapshotHeader has checked the stride and height against section.size() does
    // the loop below index the bytes.
    if (!embed::readSnapshotHeader(section.data(), section.size(), header, why)) {
        error = why;
        return std::nullopt;
    }
    const std::uint8_t* h = section.data();
    const std::int64_t width = header.width, height = header.height;
    const std::uint64_t stride = header.stride;
    if (!Bitmap::sizeAllowed(width, height)) {
        error = "the snapshot's size is impossible";
        return std::nullopt;
    }
    // Starts out black, and every pixel is then overwritten by the loop.
    std::optional<Bitmap> b = Bitmap::create(width, height, kBlack);
    if (!b) {
        error = "no memory for the snapshot";
        return std::nullopt;
    }
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = h + kPrintSnapshotHeader + stride * static_cast<std::uint64_t>(y);
        std::uint32_t* dst = b->row(y);
        // The bytes at 3x + 2, 3x + 1 and 3x are red, green and blue.
        for (std::int64_t x = 0; x < width; ++x) dst[x] = rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    return b;
}

std::optional<Bitmap> openPrintSnapshot(std::uint32_t processId, std::uint32_t number, std::string& error) {
    Mapping m;
    // Read-only, and without O_CREAT, so a missing section is reported as an error and never
    // created.
    m.fd = shm_open(printSnapshotName(processId, number).c_str(), O_RDONLY, 0);
    struct stat st {};
    if (m.fd < 0 || fstat(m.fd, &st) != 0) {
        error = std::string("cannot open the snapshot: ") + std::strerror(errno);
        return std::nullopt;
    }
    m.size = static_cast<std::size_t>(st.st_size);
    // A zero-sized section is refused before mmap, which cannot map a length of 0.
    if (m.size == 0 || (m.at = mmap(nullptr, m.size, PROT_READ, MAP_SHARED, m.fd, 0)) == MAP_FAILED) {
        error = "cannot read the snapshot";
        return std::nullopt;
    }
    // The pixels are copied into a new Bitmap, so the Bitmap remains valid after Mapping unmaps
    // the section on return.
    return readPrintSnapshot({static_cast<const std::uint8_t*>(m.at), m.size}, error);
}

} // namespace qm::platform
