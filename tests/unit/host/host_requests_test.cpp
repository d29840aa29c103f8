// The embedding program's requests: the close request while a project loads and after, the print
// snapshot (one at a time, its pixels read back through shared memory) and the reader's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_requests.h"

namespace qm {
namespace {

// Stands in for the engine: the HostRequests callbacks read the loading flag, count stops and
// closes, and hand out the 5 by 3 white picture, so each test can steer a request and see what it
// did.
struct Fake {
    bool loading = false;
    int stops = 0, closes = 0;
    Bitmap picture = *Bitmap::create(5, 3, kWhite);
    HostRequests requests{{
        .loading = [this] { return loading; },
        .stopProcesses = [this] { ++stops; },
        .close = [this] { ++closes; },
        .picture = [this]() -> const Bitmap* { return &picture; },
    }};
};

TEST(HostRequests, APoliteCloseWhileAProjectLoadsStopsItAndTheEngineRunsOn) {
    Fake f;
    f.loading = true;
    // While loading, a close request with 1 answers 1 and only stops the processes; the engine is
    // not closed.
    EXPECT_EQ(f.requests.handle(hmCloseRequest, 1), 1);
    EXPECT_EQ(f.stops, 1);
    EXPECT_EQ(f.closes, 0);
    // Forced, or once loaded: the engine ends.
    EXPECT_EQ(f.requests.handle(hmCloseRequest, 0), 0);
    EXPECT_EQ(f.closes, 1);
    // Once loading has ended, the same request with 1 closes and answers 0 without a further stop,
    // so stops stays at 1.
    f.loading = false;
    EXPECT_EQ(f.requests.handle(hmCloseRequest, 1), 0);
    EXPECT_EQ(f.closes, 2);
    EXPECT_EQ(f.stops, 1);
}

TEST(HostRequests, ASecondSnapshotWithoutAReleaseAnswersZero) {
    Fake f;
    // Pixels at opposite corners, (0, 0) and the last one at (4, 2), show that the whole picture
    // reaches the section.
    f.picture.setPixel(0, 0, rgb(1, 2, 3));
    f.picture.setPixel(4, 2, rgb(250, 128, 7));
    // The answer is the section's number, which openPrintSnapshot combines with the process id to
    // open it; 0 means refused.
    const std::int64_t first = f.requests.handle(hmPrintSnapshot, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(f.requests.handle(hmPrintSnapshot, 0), 0);
    std::string error;
    const auto shared = platform::openPrintSnapshot(platform::currentProcessId(), static_cast<std::uint32_t>(first), error);
    ASSERT_TRUE(shared) << error;
    EXPECT_TRUE(*shared == f.picture);
    // Released, the section is gone; the next snapshot has a name of its own.
    EXPECT_EQ(f.requests.handle(hmReleaseSnapshot, 0), 0);
    EXPECT_FALSE(platform::openPrintSnapshot(platform::currentProcessId(), static_cast<std::uint32_t>(first), error));
    const std::int64_t second = f.requests.handle(hmPrintSnapshot, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(f.requests.handle(hmReleaseSnapshot, 0), 0);
    EXPECT_EQ(f.requests.handle(4242, 0), 0);
}

// Two engines (here: two snapshot sections at once) never share a section.
TEST(PrintSnapshot, SectionsAreMadeExclusivelyUnderNamesOfTheirOwn) {
    std::string error;
    const Bitmap b = *Bitmap::create(2, 2, kBlack);
    auto one = platform::PrintSnapshot::create(b, error);
    auto two = platform::PrintSnapshot::create(b, error);
    ASSERT_TRUE(one && two) << error;
    EXPECT_NE(one->name(), two->name());
    // The name can be rebuilt from the process id and the section's number, which is how a reader
    // finds it.
    EXPECT_EQ(one->name(), platform::printSnapshotName(platform::currentProcessId(), one->number()));
}

// Builds a section: a 24-byte header whose first four 32-bit fields (0, width, height, stride) are
// written least significant byte first, then pixelBytes bytes of 0x55.
std::vector<std::uint8_t> section(std::int32_t width, std::int32_t height, std::uint32_t stride, std::size_t pixelBytes) {
    std::vector<std::uint8_t> s(24 + pixelBytes, 0x55);
    const std::uint32_t fields[] = {0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), stride};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) s[4 * i + b] = static_cast<std::uint8_t>(fields[i] >> (8 * b));
    s[16] = 1, s[17] = 0, s[18] = 24, s[19] = 0, s[20] = s[21] = s[22] = s[23] = 0;
    return s;
}

TEST(PrintSnapshot, TheReaderChecksTheHeaderAgainstTheSectionsSize) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool readable;
    };
    // A 3 by 2 picture with a 12-byte stride needs 2 × 12 = 24 pixel bytes, so 23 is one short;
    // 0x7FFFFFFF rows of 12 bytes, or a stride of 0xFFFFFFFF, cannot fit in 24 bytes; 23 bytes
    // cannot hold the header.
    const Case cases[] = {
        {"exact", section(3, 2, 12, 24), true},
        {"larger than needed", section(3, 2, 12, 100), true},
        {"one byte short", section(3, 2, 12, 23), false},
        {"stride shorter than a row", section(3, 2, 8, 24), false},
        {"negative width", section(-3, 2, 12, 24), false},
        {"zero height", section(3, 0, 12, 24), false},
        {"huge height", section(3, 0x7FFFFFFF, 12, 24), false},
        {"huge stride", section(1, 2, 0xFFFFFFFF, 24), false},
        {"no header", std::vector<std::uint8_t>(23, 0), false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto b = platform::readPrintSnapshot(c.bytes, error);
        EXPECT_EQ(b.has_value(), c.readable) << c.what;
        // A failed read always leaves a message, and a good one leaves none.
        EXPECT_EQ(error.empty(), c.readable) << c.what;
        if (b) {
            EXPECT_EQ(b->width(), 3);
            // Every pixel byte is 0x55, so the first pixel reads as 0x55 in each channel.
            EXPECT_EQ(b->pixel(0, 0), rgb(0x55, 0x55, 0x55));
        }
    }
}

} // namespace
} // namespace qm
