// The exe stream's directory read from the end of a host file, entries read by offset, the
// stream written after a host, and the package header check.
#include "host/exe_stream.h"

#include <algorithm>
#include <fstream>

#include "values/language.h"

namespace qm {

namespace {

constexpr std::string_view kTrailerMagic = "PIMA";

// Reads four bytes little-endian and sign-extends them through int32_t, so a stored 0xFFFFFFFF
// comes back as -1; that is what lets the callers' negative checks reject sizes and lengths above
// INT32_MAX.
std::int64_t int32At(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint32_t u = static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
                            static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    return static_cast<std::int32_t>(u);
}

// Writes the low 32 bits of v least significant byte first, the inverse of int32At.
void putInt32(std::vector<std::uint8_t>& out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

ExeDirectory damaged(std::string why) {
    ExeDirectory d;
    d.status = ExeTail::Damaged;
    d.problem = std::move(why);
    return d;
}

} // namespace

// The size test comes first so that most names are ruled out without building two upper-cased
// copies.
const tExeFilerec* ExeDirectory::find(std::string_view name) const {
    for (const tExeFilerec& e : entries)
        if (e.name.size() == name.size() && upperCp1250(e.name) == upperCp1250(name)) return &e;
    return nullptr;
}

ExeDirectory parseExeDirectory(std::span<const std::uint8_t> tail, std::uint64_t fileSize) {
    // S is capped so that S - 12 - D and the running total of sizes below stay inside signed
    // 64-bit arithmetic.
    const auto S = static_cast<std::int64_t>(std::min<std::uint64_t>(fileSize, INT64_MAX / 4));
    // These early failures and the missing mark below keep the default status NoTrailer; only a
    // tail that carries the mark and breaks a number is Damaged.
    if (S < 12 || tail.size() < 8 || tail.size() > fileSize) {
        ExeDirectory d;
        d.problem = "the file is too short to hold a directory";
        return d;
    }
    const std::size_t T = tail.size();
    if (std::string_view(reinterpret_cast<const char*>(tail.data() + T - 4), 4) != kTrailerMagic) {
        ExeDirectory d;
        d.problem = "the file ends without the directory's mark";
        return d;
    }
    const std::int64_t D = int32At(tail, T - 8);
    if (D < 0 || D > S - 12) return damaged("the directory's length does not fit the file");
    // The records must lie inside the bytes the caller passed; loadExeDirectory reads D + 12 bytes
    // whenever D passes the previous check.
    if (static_cast<std::uint64_t>(D) + 12 > T) return damaged("the directory lies outside the bytes read");
    const std::size_t countAt = T - 12 - static_cast<std::size_t>(D);
    const std::int64_t N = int32At(tail, countAt);
    // Each record takes at least five bytes (a name's zero byte and its size), so more than D / 5
    // entries cannot fit the records.
    if (N < 0 || N > D / 5) return damaged("the number of entries does not fit the directory");

    ExeDirectory dir;
    dir.entries.reserve(static_cast<std::size_t>(N));
    // Example: entries "A" (3 bytes) and "BC" (2 bytes) give records of 6 and 7 bytes, so D = 13;
    // with a 25-byte tail countAt is 0, the names start at 4 and end is 17.
    std::size_t pos = countAt + 4;
    const std::size_t end = T - 8;
    std::int64_t total = 0;
    const std::int64_t room = S - 12 - D;  // the bytes before the count
    for (std::int64_t i = 0; i < N; ++i) {
        const auto* nameBegin = tail.data() + pos;
        const auto* zero = std::find(nameBegin, tail.data() + end, std::uint8_t{0});
        if (zero == tail.data() + end) return damaged("an entry's name does not end inside the directory");
        tExeFilerec e;
        e.name.assign(reinterpret_cast<const char*>(nameBegin), static_cast<std::size_t>(zero - nameBegin));
        pos = static_cast<std::size_t>(zero - tail.data()) + 1;
        if (end - pos < 4) return damaged("an entry's size does not fit the directory");
        e.size = int32At(tail, pos);
        pos += 4;
        if (e.size < 0) return damaged("an entry has a negative size");
        total += e.size;
        // Checking after every entry keeps total within the room, so the offsets computed below
        // are never negative.
        if (total > room) return damaged("the entries are larger than the file");
        dir.entries.push_back(std::move(e));
    }
    // The data sits back to back just before the count, so the first entry starts room - total
    // bytes into the file; in the example above, after a host of H bytes, room is H + 5, total is
    // 5 and "A" starts at H.
    std::int64_t offset = room - total;
    for (tExeFilerec& e : dir.entries) {
        e.offset = offset;
        offset += e.size;
    }
    dir.status = ExeTail::Ok;
    return dir;
}

ExeDirectory loadExeDirectory(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    if (!in) {
        ExeDirectory d;
        d.problem = "cannot open " + hostPath;
        return d;
    }
    const auto size = static_cast<std::uint64_t>(std::streamoff(in.tellg()));
    // With a file this short parseExeDirectory reports that it is too short to hold a directory.
    if (size < 12) return parseExeDirectory({}, size);
    // The trailer first; then as much of the end as the directory claims to need.
    std::uint8_t trailer[8];
    in.seekg(static_cast<std::streamoff>(size - 8));
    if (!in.read(reinterpret_cast<char*>(trailer), 8)) return parseExeDirectory({}, 0);
    const std::int64_t D = int32At(trailer, 0);
    std::uint64_t want = 8;
    // A length that cannot fit the file leaves want at 8, so only the trailer is passed on and
    // parseExeDirectory reports it Damaged.
    if (D >= 0 && static_cast<std::uint64_t>(D) <= size - 12) want = static_cast<std::uint64_t>(D) + 12;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(want));
    in.seekg(static_cast<std::streamoff>(size - want));
    if (!in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(want))) {
        ExeDirectory d;
        d.problem = "cannot read " + hostPath;
        return d;
    }
    return parseExeDirectory(tail, size);
}

std::optional<std::vector<std::uint8_t>> readExeEntry(const std::string& hostPath, const tExeFilerec& entry) {
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    // The size is taken again here, not from the directory, so a file that shrank since then gives
    // nothing rather than a short read.
    if (!in || entry.offset < 0 || entry.size < 0) return std::nullopt;
    const auto size = static_cast<std::int64_t>(std::streamoff(in.tellg()));
    // The file may have changed since its directory was read.
    if (entry.offset > size || entry.size > size - entry.offset) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(entry.size));
    in.seekg(entry.offset);
    if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) return std::nullopt;
    return out;
}

bool appendExeStream(std::vector<std::uint8_t>& host, const std::vector<ExeEntryData>& entries) {
    std::vector<std::uint8_t> records;
    for (const ExeEntryData& e : entries) {
        // Every entry is checked before host is touched, so a false answer leaves host as it was.
        if (e.name.find('\0') != std::string::npos || e.data.size() > INT32_MAX) return false;
        records.insert(records.end(), e.name.begin(), e.name.end());
        records.push_back(0);
        putInt32(records, static_cast<std::int64_t>(e.data.size()));
    }
    if (records.size() > INT32_MAX) return false;
    // The layout written here (data, count, records, records length, mark) is the one
    // parseExeDirectory reads from the end.
    for (const ExeEntryData& e : entries) host.insert(host.end(), e.data.begin(), e.data.end());
    putInt32(host, static_cast<std::int64_t>(entries.size()));
    host.insert(host.end(), records.begin(), records.end());
    putInt32(host, static_cast<std::int64_t>(records.size()));
    host.insert(host.end(), kTrailerMagic.begin(), kTrailerMagic.end());
    return true;
}

PackageHeader checkPackageHeader(std::span<const std::uint8_t> b) {
    // Example: "IIP01" is Package, "IIP02" NewerVersion, and "IIP0" (four bytes) NotPackage.
    if (b.size() < 5 || b[0] != 'I' || b[1] != 'I' || b[2] != 'P') return PackageHeader::NotPackage;
    return b[3] == '0' && b[4] == '1' ? PackageHeader::Package : PackageHeader::NewerVersion;
}

PackageHeader checkPackageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[5] = {};
    if (!in || !in.read(reinterpret_cast<char*>(head), 5)) return PackageHeader::NotPackage;
    return checkPackageHeader(head);
}

} // namespace qm
