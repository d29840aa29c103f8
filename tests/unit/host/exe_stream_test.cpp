// The exe stream's directory (well-formed and hostile tails), the package header, the coded
// stream and the project container.
#include "host/exe_stream.h"
#include "host/project_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/error_codes.h"

namespace qm {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Writes the low 32 bits of v little-endian, so a negative value lands as its two's complement: -1
// becomes FF FF FF FF and 0x7FFFFFFF becomes FF FF FF 7F.
void putInt(std::vector<std::uint8_t>& out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Passes the vector's own size as the second argument, so every test reads the whole vector as the
// file.
ExeDirectory parse(const std::vector<std::uint8_t>& file) { return parseExeDirectory(file, file.size()); }

TEST(ExeStream, EntriesWrittenAfterAHostReadBack) {
    std::vector<std::uint8_t> host = bytesOf("#!host bytes that are never read");
    // Three entries, the last with no data, appended after host bytes that no entry covers.
    ASSERT_TRUE(appendExeStream(host, {{"?project.imp", bytesOf("LGF04...")}, {"house.lgf", bytesOf("pic")}, {"e", {}}}));
    ExeDirectory d = parse(host);
    ASSERT_EQ(d.status, ExeTail::Ok);
    ASSERT_EQ(d.entries.size(), 3u);
    EXPECT_EQ(d.entries[1].name, "house.lgf");
    // Offsets count from the start of the whole vector, so offset plus size slices the entry's
    // data straight out of host.
    EXPECT_EQ(std::string(host.begin() + d.entries[1].offset, host.begin() + d.entries[1].offset + d.entries[1].size),
              "pic");
    // An entry with no data still keeps its place in the directory.
    EXPECT_EQ(d.entries[2].size, 0);
    // Lookup ignores case, and takes the first of equal names.
    ASSERT_NE(d.find("?PROJECT.IMP"), nullptr);
    EXPECT_EQ(d.find("?PROJECT.IMP")->name, "?project.imp");
    // find hands back a pointer into entries itself.
    EXPECT_EQ(d.find("HOUSE.LGF"), &d.entries[1]);
    // A name matches only whole: "house" does not find "house.lgf".
    EXPECT_EQ(d.find("house"), nullptr);
}

TEST(ExeStream, EmptyDirectoryFromTwelveByteTail) {
    // The smallest tail: a count of 0, a directory length of 0 and the four signature bytes, 4 + 4
    // + 4 bytes.
    std::vector<std::uint8_t> tail = {0, 0, 0, 0, 0, 0, 0, 0, 'P', 'I', 'M', 'A'};
    ExeDirectory d = parse(tail);
    EXPECT_EQ(d.status, ExeTail::Ok);
    EXPECT_TRUE(d.entries.empty());
}

TEST(ExeStream, NoTrailerIsNoDirectory) {
    ExeDirectory d = parse(bytesOf("an ordinary executable without anything appended"));
    EXPECT_EQ(d.status, ExeTail::NoTrailer);
    EXPECT_TRUE(d.entries.empty());
    // An empty file has no room for a signature and reads the same way.
    EXPECT_EQ(parse({}).status, ExeTail::NoTrailer);
}

// Tails whose numbers do not fit the file: each is refused, quickly, with no entries.
struct HostileTail {
    const char* what;
    std::vector<std::uint8_t> file;
};

// Lays out dataBefore filler bytes, the count n, the raw records, the directory length d and
// "PIMA"; the filler is the only data the records' sizes can claim.
std::vector<std::uint8_t> tailWith(std::int64_t n, const std::vector<std::uint8_t>& records, std::int64_t d,
                                   std::size_t dataBefore = 0) {
    std::vector<std::uint8_t> f(dataBefore, 'x');
    putInt(f, n);
    f.insert(f.end(), records.begin(), records.end());
    putInt(f, d);
    for (char c : std::string("PIMA")) f.push_back(static_cast<std::uint8_t>(c));
    return f;
}

// One record: the name, a zero byte and a 32-bit size, so record("a", 0) is 6 bytes, which is why
// D = 6 goes with it below.
std::vector<std::uint8_t> record(std::string_view name, std::int64_t size) {
    std::vector<std::uint8_t> r(name.begin(), name.end());
    r.push_back(0);
    putInt(r, size);
    return r;
}

std::vector<HostileTail> hostileTails() {
    std::vector<HostileTail> t;
    t.push_back({"negative D", tailWith(0, {}, -1)});
    t.push_back({"D past the start of the file", tailWith(0, {}, 1000)});
    t.push_back({"D of 2^31 - 1", tailWith(0, {}, 0x7FFFFFFF)});
    t.push_back({"negative N", tailWith(-5, record("a", 0), 6)});
    // A record takes at least 5 bytes, a zero byte and a size, so D = 6 holds one record at most
    // and N = 3 cannot fit.
    t.push_back({"N larger than D / 5", tailWith(3, record("a", 0), 6)});
    t.push_back({"N of 2^31 - 1", tailWith(0x7FFFFFFF, record("a", 0), 6)});
    // "abcdef" with its zero and size is 11 bytes; cutting at 6 drops the zero, so the name runs
    // to the end of D.
    auto unterminated = record("abcdef", 0);
    unterminated.erase(unterminated.begin() + 6, unterminated.end());
    t.push_back({"name not ended inside D", tailWith(1, unterminated, static_cast<std::int64_t>(unterminated.size()))});
    // Dropping the last byte leaves 5 bytes, the size's fourth byte lying beyond D.
    auto cut = record("a", 0);
    cut.pop_back();
    t.push_back({"size cut off by D", tailWith(1, cut, static_cast<std::int64_t>(cut.size()))});
    // The 10 filler bytes stand for the entry data; a size of -1 or of 11 claims what those 10
    // bytes cannot give.
    t.push_back({"negative size", tailWith(1, record("a", -1), 6, 10)});
    t.push_back({"size past the start of the file", tailWith(1, record("a", 11), 6, 10)});
    // 0x7FFFFFFF + 0x7FFFFFFF is 0xFFFFFFFE, which is -2 as a signed 32-bit number; D = 12 is the
    // two 6-byte records.
    auto two = record("a", 0x7FFFFFFF);
    auto b = record("b", 0x7FFFFFFF);
    two.insert(two.end(), b.begin(), b.end());
    t.push_back({"sizes whose 32-bit sum wraps", tailWith(2, two, 12, 10)});
    return t;
}

TEST(ExeStream, HostileTailsAreRefused) {
    for (const HostileTail& h : hostileTails()) {
        SCOPED_TRACE(h.what);
        // Each tail must come back Damaged with no entries and a problem text, never as a partial
        // directory.
        ExeDirectory d = parse(h.file);
        EXPECT_EQ(d.status, ExeTail::Damaged);
        EXPECT_TRUE(d.entries.empty());
        EXPECT_FALSE(d.problem.empty());
    }
    // The largest well-formed entry that fits exactly still reads.
    ExeDirectory d = parse(tailWith(1, record("a", 10), 6, 10));
    ASSERT_EQ(d.status, ExeTail::Ok);
    // The 10-byte entry fills the 10 filler bytes exactly, so its data starts at the file's first
    // byte.
    EXPECT_EQ(d.entries[0].offset, 0);
}

TEST(ExeStream, PackageHeader) {
    struct Case {
        const char* bytes;
        PackageHeader want;
    } cases[] = {
        {"IIP01rest", PackageHeader::Package},  {"IIP02", PackageHeader::NewerVersion},
        {"IIP1", PackageHeader::NotPackage},    {"LGF04", PackageHeader::NotPackage},
        {"iip01", PackageHeader::NotPackage},   {"", PackageHeader::NotPackage},
    };
    // Only "IIP01" in upper case is a package; "IIP02" is a newer version, while a short "IIP1",
    // lower case or no bytes are not packages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(checkPackageHeader(bytesOf(c.bytes)), c.want);
    }
}

TEST(CodedStream, RunningSumAndRoundTrip) {
    const std::uint8_t r = 0x5A;
    // The writer emits its seed, then each byte plus the sum of all bytes emitted so far, mod 256:
    // with r = 0x5A = 90 it writes 90, then 1 + 90 = 91, the sum becoming 181, then 2 + 181 = 183.
    CodedWriter w(r);
    for (std::uint8_t b : {1, 2, 3}) w.put(b);
    // r, then 1 + r (the sum becomes 2r + 1), then 2 + 2r + 1, ...
    const std::uint8_t s1 = static_cast<std::uint8_t>(1 + r);
    const std::uint8_t s2 = static_cast<std::uint8_t>(2 + 2 * r + 1);
    // Three puts give four bytes: the seed plus one per byte.
    ASSERT_EQ(w.bytes().size(), 4u);
    EXPECT_EQ(w.bytes()[0], r);
    EXPECT_EQ(w.bytes()[1], s1);
    EXPECT_EQ(w.bytes()[2], s2);
    CodedReader rd(w.bytes());
    EXPECT_EQ(rd.get(), 1);
    EXPECT_EQ(rd.get(), 2);
    EXPECT_EQ(rd.get(), 3);
    // Past the last coded byte, get returns -1 rather than a byte value.
    EXPECT_EQ(rd.get(), -1);

    // Every byte value under every seed comes back.
    for (int seed = 0; seed < 256; seed += 37) {
        CodedWriter all(static_cast<std::uint8_t>(seed));
        for (int b = 0; b < 256; ++b) all.put(static_cast<std::uint8_t>(b));
        CodedReader back(all.bytes());
        for (int b = 0; b < 256; ++b) ASSERT_EQ(back.get(), b);
    }
}

TEST(ProjectContainer, ChunkCountsOfAWrittenProject) {
    for (const char* lang : {"english", "czech"}) {
        SCOPED_TRACE(lang);
        std::vector<std::uint8_t> bytes = writeProjectBytes(lang, "print 1\r\n", {});
        const bool english = std::string(lang) == "english";
        ASSERT_GE(bytes.size(), 9u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), english ? "LGF04" : "LGF05");
        // The chunk count is a 32-bit little-endian number after the five-byte signature: 1 for
        // English, 2 for Czech, its upper three bytes zero.
        EXPECT_EQ(bytes[5], english ? 1 : 2);
        EXPECT_EQ(bytes[6] | bytes[7] | bytes[8], 0);
        ProjectContents c;
        ProjectFailure f;
        ASSERT_TRUE(readProjectBytes(bytes, c, f));
        EXPECT_TRUE(c.container);
        EXPECT_EQ(c.text, "print 1\r\n");
        // English comes back as an empty language, Czech by its name.
        EXPECT_EQ(c.language, english ? "" : "czech");
    }
}

TEST(ProjectContainer, WhatIsNotAContainerAndWhatIsRefused) {
    // "TXZ1" is a single chunk of size 0 with no text chunk; the 28-byte case holds a one-byte "IC
    // 1" chunk before a "TX 1" chunk of "hi"; a "TX 1" size of 0x7FFFFFFF runs past the 17-byte
    // input.
    struct Case {
        std::string bytes;
        bool ok;
        bool container;
        int code;
    } cases[] = {
        {"print 1", true, false, 0},
        {std::string("LGF03\0\0\0\0", 9), true, false, 0},  // an old version reads as text
        {std::string("LGF06\0\0\0\0", 9), false, false, erImageFileVersionPlugin},
        {"IIP01", false, false, erPackage},
        {std::string("LGF04\0\0\0\0", 9), false, true, erQuelmarProject},  // no text chunk
        {std::string("LGF04\1\0\0\0TXZ1\0\0\0\0", 17), false, true, erQuelmarProject},
        {std::string("LGF04\2\0\0\0IC 1\1\0\0\0xTX 1\2\0\0\0hi", 28), true, true, 0},
        {std::string("LGF04\1\0\0\0TX 1\xff\xff\xff\x7f", 17), false, true, erQuelmarProject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ProjectContents out;
        ProjectFailure f;
        const bool ok = readProjectBytes(bytesOf(c.bytes), out, f);
        EXPECT_EQ(ok, c.ok);
        // container is checked only when the read succeeds, the error code only when it fails.
        if (ok) EXPECT_EQ(out.container, c.container);
        else EXPECT_EQ(f.code, c.code);
    }
}

} // namespace
} // namespace qm
