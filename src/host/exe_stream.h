// The exe stream: named byte blobs appended to a host file (a standalone engine or a package),
// found from the end of the file; the package header; the coded stream filter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One entry of the directory: its name (code page 1250) and where its bytes lie in the host file.
struct tExeFilerec {
    std::string name;
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

// Why a tail could not be read; the directory is empty in every case but Ok.
enum class ExeTail { Ok, NoTrailer, Damaged };

struct ExeDirectory {
    ExeTail status = ExeTail::NoTrailer;
    std::vector<tExeFilerec> entries;
    std::string problem;  // what was wrong with a damaged tail, for messages

    // The first entry whose name equals `name` ignoring case (code page 1250 letters too).
    const tExeFilerec* find(std::string_view name) const;
};

// Reads the directory from the tail of a host file of `fileSize` bytes, of which `tail` holds
// the last tail.size() bytes (all of them, or at least the trailer, count and records). Every
// number of the tail is checked against the file before it is used: the records length D and
// the count N must fit the file (0 <= D <= S - 12, 0 <= N <= D / 5), each name must end inside
// the records, and the sizes (none negative) must add up, in 64 bits, to no more than the
// bytes before the count. A tail that breaks any of these is Damaged and yields no entries.
ExeDirectory parseExeDirectory(std::span<const std::uint8_t> tail, std::uint64_t fileSize);

// The directory of a file on disk; NoTrailer with a problem text when it cannot be read.
ExeDirectory loadExeDirectory(const std::string& hostPath);

// The bytes of one entry of a file on disk; nothing when they cannot be read.
std::optional<std::vector<std::uint8_t>> readExeEntry(const std::string& hostPath, const tExeFilerec& entry);

// Appends entries (data back to back, the count, the records, their length, "PIMA") to `host`.
// False when a name holds a zero byte or a size does not fit the 32-bit fields.
struct ExeEntryData {
    std::string name;
    std::vector<std::uint8_t> data;
};
bool appendExeStream(std::vector<std::uint8_t>& host, const std::vector<ExeEntryData>& entries);

// ---- packages ----

enum class PackageHeader { NotPackage, Package, NewerVersion };
// "IIP" and the version "01" is a package; "IIP" and any other two bytes a package of a newer
// version; anything else (including fewer than five bytes) no package.
PackageHeader checkPackageHeader(std::span<const std::uint8_t> firstBytes);
PackageHeader checkPackageFile(const std::string& path);
inline constexpr std::string_view kPackageMagic = "IIP01";

// ---- the coded stream ----

// Each byte written goes out added to a running sum of what went out before; the first byte
// out is the seed. Reading takes the first byte as the sum and each further byte against it.
class CodedWriter {
public:
    explicit CodedWriter(std::uint8_t seed) : m_sum(seed) { m_out.push_back(seed); }
    void put(std::uint8_t b) {
        const auto o = static_cast<std::uint8_t>(b + m_sum);
        m_sum = static_cast<std::uint8_t>(m_sum + o);
        m_out.push_back(o);
    }
    const std::vector<std::uint8_t>& bytes() const { return m_out; }

private:
    std::uint8_t m_sum;
    std::vector<std::uint8_t> m_out;
};

class CodedReader {
public:
    explicit CodedReader(std::span<const std::uint8_t> in) : m_in(in) {
        if (!m_in.empty()) m_sum = m_in[0], m_pos = 1;
    }
    // The next plain byte, or -1 at the end.
    int get() {
        if (m_pos >= m_in.size()) return -1;
        const std::uint8_t c = m_in[m_pos++];
        const auto b = static_cast<std::uint8_t>(c - m_sum);
        m_sum = static_cast<std::uint8_t>(m_sum + c);
        return b;
    }

private:
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    std::uint8_t m_sum = 0;
};

} // namespace qm
