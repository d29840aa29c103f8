// The stand-in reader of the exe stream at the end of the engine: a table of well-formed and damaged
// trailers, each damaged one refused without reading outside the bytes given.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plain_project.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

struct Entry {
    std::string name;
    std::string data;
};

// Host bytes, then the entries' data, N, the directory, D and the magic.
Bytes stream(const std::vector<Entry>& entries, const std::string& host = "ELF....") {
    Bytes b(host.begin(), host.end());
    for (const Entry& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
    put32(b, static_cast<std::int64_t>(entries.size()));
    Bytes dir;
    for (const Entry& e : entries) {
        dir.insert(dir.end(), e.name.begin(), e.name.end());
        dir.push_back(0);
        put32(dir, static_cast<std::int64_t>(e.data.size()));
    }
    b.insert(b.end(), dir.begin(), dir.end());
    put32(b, static_cast<std::int64_t>(dir.size()));
    for (char c : std::string("PIMA")) b.push_back(static_cast<std::uint8_t>(c));
    return b;
}

std::optional<std::string> lookup(const Bytes& b, const std::string& name, std::string& error) {
    return exeStreamEntry({b.data(), b.size()}, name, error);
}

TEST(PlainProjectExeStream, FindsEntriesIgnoringCase) {
    const Bytes b = stream({{"*params.txt", std::string(15, static_cast<char>(0))}, {"?project.imp", "print 1"}, {"a.txt", ""}});
    std::string error;
    for (const char* name : {"?project.imp", "?PROJECT.IMP", "?Project.Imp"}) {
        auto v = lookup(b, name, error);
        ASSERT_TRUE(v) << name << ": " << error;
        EXPECT_EQ(*v, "print 1");
    }
    auto empty = lookup(b, "A.TXT", error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");
    EXPECT_FALSE(lookup(b, "b.txt", error));
    EXPECT_EQ(error, "exe stream not found");
}

TEST(PlainProjectExeStream, EmptyDirectory) {
    // N = 0 and D = 0: twelve bytes 0 0 "PIMA" and nothing in the directory.
    const Bytes b = stream({}, "");
    ASSERT_EQ(b.size(), 12u);
    std::string error;
    EXPECT_FALSE(lookup(b, "?project.imp", error));
    EXPECT_EQ(error, "exe stream not found");
}

// Every damaged trailer is the same clear refusal, never a read outside the file.
TEST(PlainProjectExeStream, DamagedTrailersAreRefused) {
    const Bytes good = stream({{"?project.imp", "print 1"}});
    const std::size_t s = good.size();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"no magic", [](Bytes& b) { b.back() = 'B'; }},
        {"shorter than a trailer", [](Bytes& b) { b.erase(b.begin(), b.end() - 11); }},
        {"negative directory length", [s](Bytes& b) { b[s - 5] = 0x80; }},
        {"directory longer than the file", [s](Bytes& b) { b[s - 6] = 0x7F; }},
        {"more entries than the directory holds", [s](Bytes& b) { b[s - 8 - 17 - 4] = 9; }},
        {"negative entry count", [s](Bytes& b) { b[s - 8 - 17 - 1] = 0x80; }},
        {"name not ended inside the directory", [s](Bytes& b) { b[s - 8 - 5] = 'x'; }},
        {"negative entry size", [s](Bytes& b) { b[s - 8 - 1] = 0x80; }},
        {"entries larger than the file", [s](Bytes& b) { b[s - 8 - 2] = 0x10; }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        std::string error;
        EXPECT_FALSE(lookup(b, "?project.imp", error)) << c.what;
        EXPECT_EQ(error, "FATAL: The file is corrupt ") << c.what;
    }
}

} // namespace
} // namespace qm
