// The clipboard access object: formats put within one opening go out together, a new opening that
// puts replaces them, nested openings publish once, and openings on different threads never mix
// their formats.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "primitives/clipboard.h"

namespace qm {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Counts what is published and keeps it like the in-process clipboard.
class CountingHost : public ClipboardHost {
public:
    std::vector<std::string> formats() override { return m_inner.formats(); }
    std::optional<std::vector<std::uint8_t>> read(const std::string& f) override { return m_inner.read(f); }
    void publish(std::vector<ClipItem> items) override {
        ++published;
        m_inner.publish(std::move(items));
    }
    std::atomic<int> published{0};

private:
    InProcessClipboard m_inner;
};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { clipboard().setHost(host); }
    void TearDown() override { clipboard().setHost(nullptr); }
    std::shared_ptr<CountingHost> host = std::make_shared<CountingHost>();
};

TEST_F(ClipboardTest, OneOpeningPublishesItsFormatsTogetherOnce) {
    {
        ClipboardOpen outer;
        clipboard().putBuffer(kClipBitmap, bytes("png"));
        {
            ClipboardOpen inner;
            clipboard().putBuffer(kClipImages, bytes("lgf"));
        }
        EXPECT_EQ(host->published, 0);
        // Within the opening, what it put is what reads see.
        EXPECT_TRUE(clipboard().holdsImage());
    }
    EXPECT_EQ(host->published, 1);
    EXPECT_EQ(clipboard().formats(), (std::vector<std::string>{kClipBitmap, kClipImages}));
    clipboard().putText("ahoj");
    EXPECT_EQ(clipboard().formats(), (std::vector<std::string>{kClipText}));
    EXPECT_EQ(clipboard().getText(), "ahoj");
    EXPECT_FALSE(clipboard().holdsImage());
    EXPECT_FALSE(clipboard().holdsProject());
    clipboard().putBuffer(kClipImages, bytes("project"));
    EXPECT_TRUE(clipboard().holdsProject());
    clipboard().close();  // a close without an open does nothing
    clipboard().clear();
    EXPECT_TRUE(clipboard().formats().empty());
}

TEST_F(ClipboardTest, TextEndsAtAZeroByteFromAnotherProgram) {
    host->publish({{kClipText, bytes(std::string("abc\0def", 7))}});
    EXPECT_EQ(clipboard().getText(), "abc");
    textClipboard().appendText("!");
    EXPECT_EQ(textClipboard().text(), "abc!");
}

TEST_F(ClipboardTest, OpeningsOnTwoThreadsNeverMixTheirFormats) {
    auto writer = [](const std::string& tag) {
        for (int i = 0; i < 300; ++i) {
            ClipboardOpen open;
            clipboard().putBuffer(kClipBitmap, bytes(tag));
            std::this_thread::yield();
            clipboard().putBuffer(kClipImages, bytes(tag));
        }
    };
    std::atomic<bool> mixed{false};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            ClipboardOpen open;
            auto a = clipboard().getBuffer(kClipBitmap), b = clipboard().getBuffer(kClipImages);
            if (a && b && *a != *b) mixed = true;
        }
    });
    std::thread one(writer, "one"), two(writer, "two");
    one.join();
    two.join();
    done = true;
    reader.join();
    EXPECT_FALSE(mixed);
    EXPECT_EQ(host->published, 600);
}

} // namespace
} // namespace qm
