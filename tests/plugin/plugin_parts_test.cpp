// The plug-in's pure parts: what an embed's attributes say, its texts, the temporary copy's suffix,
// and the snapshot's PostScript, against damaged headers too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/embed_protocol.h"
#include "plugin/attributes.h"
#include "plugin/snapshot_print.h"

namespace {

using qm::plugin::readAttributes;

TEST(PluginAttributes, SrcAndDataSetTheUrlTheLaterWinningAndParamsPassUnchanged) {
    struct Case {
        std::vector<const char*> names, values;
        std::string url, fileName, params;
    };
    const Case cases[] = {
        {{"src", "data"}, {"a/one.imp", "b\\two.iip"}, "b\\two.iip", "two.iip", ""},
        {{"DATA", "SrC", "PARAMS"}, {"b/two.iip", "one.imp", "  /L \"x\" "}, "one.imp", "one.imp", "  /L \"x\" "},
        {{"width", "src", nullptr, "type"}, {"300", "http://h/x/", "ignored", "application/x-quelmarlogo"},
         "http://h/x/", "", ""},
        {{"srcx", "dat"}, {"a", "b"}, "", "", ""},
        {{"src", "src"}, {nullptr, "kept.imp"}, "kept.imp", "kept.imp", ""},
    };
    for (const Case& c : cases) {
        const auto a = readAttributes(static_cast<long>(c.names.size()), c.names.data(), c.values.data());
        EXPECT_EQ(a.url, c.url);
        EXPECT_EQ(a.fileName, c.fileName);
        EXPECT_EQ(a.params, c.params);
    }
    // Missing lists or a negative count read as no attributes.
    EXPECT_EQ(readAttributes(3, nullptr, nullptr).url, "");
    const char* n[] = {"src"};
    const char* v[] = {"x.imp"};
    EXPECT_EQ(readAttributes(-1, n, v).url, "");
}

TEST(PluginTexts, TheDownloadTextGrowsADotPerTenThousandBytesAndStaysShowable) {
    using qm::plugin::downloadingText;
    EXPECT_EQ(downloadingText("p.imp", 9999), "Downloading p.imp ...");
    EXPECT_EQ(downloadingText("p.imp", 10000), "Downloading p.imp ....");
    EXPECT_EQ(downloadingText("p.imp", 25000), "Downloading p.imp .....");
    // Four gigabytes would be 400,000 dots: the text stops at what the window shows.
    EXPECT_EQ(downloadingText("p.imp", 4000000000ull).size(), qm::plugin::kShownTextLimit);
    EXPECT_EQ(qm::plugin::seekingText("a.imp"), "Seeking a.imp ...");
    EXPECT_EQ(qm::plugin::engineStartCaption(13), "Find file (error = 13)");
}

TEST(PluginTexts, TheCopyKeepsAPlainExtensionOnly) {
    using qm::plugin::extensionOf;
    EXPECT_EQ(extensionOf("/var/cache/game.imp"), ".imp");
    EXPECT_EQ(extensionOf("http://h/kit.IIP"), ".IIP");
    EXPECT_EQ(extensionOf("noextension"), "");
    EXPECT_EQ(extensionOf("trailing."), "");
    EXPECT_EQ(extensionOf(".hidden"), "");
    EXPECT_EQ(extensionOf("dir.d/file"), "");
    EXPECT_EQ(extensionOf("a.b c"), "");
    EXPECT_EQ(extensionOf("x.imp?session=1"), "");
    EXPECT_EQ(extensionOf("x.abcdefghijklmnopq"), "");
}

// A section of a w x h picture, every pixel blue 1, green 2, red 3; `cut` bytes short.
std::vector<std::uint8_t> section(std::uint32_t w, std::uint32_t h, std::uint32_t stride, std::size_t cut = 0) {
    std::vector<std::uint8_t> s(qm::embed::kSnapshotHeaderSize + std::size_t{stride} * h);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(4, w);
    put32(8, h);
    put32(12, stride);
    s[16] = 1;
    s[18] = 24;
    // (A row shorter than the width holds what fits.)
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < 3 && 3 * x + c < stride; ++c)
                s[qm::embed::kSnapshotHeaderSize + std::size_t{stride} * y + 3 * x + c] = static_cast<std::uint8_t>(c + 1);
    s.resize(s.size() - cut);
    return s;
}

std::string postScriptOf(const std::vector<std::uint8_t>& s, bool& ok, std::string& why) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ok = qm::plugin::writeSnapshotPostScript(out, s.data(), s.size(), {5, 6, 0, 0}, why);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(PluginPrint, TheSnapshotBecomesAColourImageOfItsSamples) {
    bool ok = false;
    std::string why;
    const std::string ps = postScriptOf(section(2, 2, 8), ok, why);
    ASSERT_TRUE(ok) << why;
    // At its own size, rows top down, red green blue, in a fragment that restores what it changes.
    EXPECT_NE(ps.find("5 6 translate 2 2 scale\n2 2 8 [2 0 0 -2 0 2]"), std::string::npos) << ps;
    EXPECT_NE(ps.find("false 3 colorimage\n030201030201\n030201030201\nend\nrestore\n"), std::string::npos) << ps;
    EXPECT_EQ(ps.rfind("save", 0), std::string::npos);
    EXPECT_NE(ps.find("\nsave\n"), std::string::npos);
}

TEST(PluginPrint, ADamagedHeaderPrintsNothing) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> wrongDepth = section(2, 2, 8);
    wrongDepth[18] = 32;
    std::vector<std::uint8_t> huge = section(2, 2, 8);
    huge[11] = 0x7F;  // a height near 2^31 in a section of a few bytes
    const Case cases[] = {
        {"shorter than the header", std::vector<std::uint8_t>(10)},
        {"rows cut off", section(4, 4, 12, 1)},
        {"stride below the width", section(4, 1, 11)},
        {"no pixels", section(0, 4, 12)},
        {"not 24-bit", wrongDepth},
        {"height beyond the section", huge},
    };
    for (const Case& c : cases) {
        bool ok = true;
        std::string why;
        EXPECT_EQ(postScriptOf(c.bytes, ok, why), "") << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

} // namespace
