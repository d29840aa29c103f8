// A dictionary file beside the project that lacks entries the engine needs: the engine
// starts with the built-in entries in their place, and the file's own words are used.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "interp/dictionary.h"
#include "host/engine.h"
#include "host/script.h"

namespace qm {
namespace {

class DictionaryFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of each test's own: the cases run as processes side by side, and under the
        // address sanitizer two of them may hold this fixture at the same address.
        m_folder = std::filesystem::temp_directory_path() /
                   ("qm-ldx-" + std::to_string(std::random_device{}()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        setStartFolder("");
    }
    void writeLdx(const std::string& language, const std::string& plain) {
        std::ofstream out(m_folder / (language + ".ldx"), std::ios::binary);
        const std::string coded = encodeCoded(plain, 77);
        out.write(coded.data(), static_cast<std::streamsize>(coded.size()));
    }
    std::filesystem::path m_folder;
};

TEST_F(DictionaryFile, MissingEntriesComeFromTheBuiltInDictionary) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"one group with one word", "[dict]\r\nprint=tiskni\r\n"},
        {"a group that is there but empty of what start-up needs", "[name]\r\nx=y\r\n[dict]\r\nprint=tiskni\r\n"},
        {"an entry without a key", "[dict]\r\nprint=tiskni\r\n=\r\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string language = "partial" + std::to_string(k++);
        writeLdx(language, c.text);
        setStartFolder(m_folder.string());
        Engine engine;
        std::string error;
        ASSERT_TRUE(engine.start(language, error)) << error;
        // The file's own word, and a start-up word it lacks.
        EXPECT_EQ(firstWord("dict", "print"), "tiskni");
        EXPECT_EQ(firstWord("name", "namePrefix"), "namePrefix");
        EXPECT_EQ(firstWord("dict", "forward"), "forward");
    }
}

TEST_F(DictionaryFile, TheFourByteFileThatOnceEndedThePlayer) {
    // "[]", a line break and "=": a group without a name holding an entry without a key. The
    // engine starts, every word it needs coming from the built-in dictionary.
    writeLdx("nothing", std::string("[]\n=", 4));
    setStartFolder(m_folder.string());
    Engine engine;
    std::string error;
    ASSERT_TRUE(engine.start("nothing", error)) << error;
    EXPECT_EQ(firstWord("dict", "print"), "print");
    EXPECT_EQ(runScript(engine, "print 1 + 2"), 0);
}

} // namespace
} // namespace qm
