// browseDocument hands only web addresses to the desktop's opener, as one argument of its
// own, with no shell between: a fake xdg-open first on PATH records the arguments it got.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_engine.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class BrowseDocument : public testing::EngineFixture {
protected:
    void SetUp() override {
        testing::EngineFixture::SetUp();
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the folder
        // it created.
        char pattern[] = "/tmp/qm_browse_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_record = m_dir / "argv.txt";
        const fs::path opener = m_dir / "xdg-open";
        // The fake opener writes the argument count and then each argument on its own line to a
        // .tmp file, then renames it. recorded therefore never reads a half-written record.
        std::ofstream(opener) << "#!/bin/sh\n"
                                 "out=\"" << m_record.string() << "\"\n"
                                 "echo \"$#\" > \"$out.tmp\"\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                                 "mv \"$out.tmp\" \"$out\"\n";
        chmod(opener.c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        // Putting the folder first makes the fake xdg-open win over any real one later on PATH.
        setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);
        // Collects the error codes the engine reports instead of letting them surface as failures.
        engine.errorSink = [this](const eLogoException& e) { errors.push_back(e.code); };
    }
    void TearDown() override {
        // Restores PATH before the folder holding the fake opener is removed.
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
    }
    // The lines the fake opener wrote: the argument count, then each argument.
    std::vector<std::string> recorded(std::chrono::milliseconds patience) {
        // Polls every 10 ms until the record exists or patience runs out. An empty vector means
        // nothing was started within that time.
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!fs::exists(m_record) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(m_record);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path m_dir, m_record;
    std::string m_oldPath;
    std::vector<errorConst> errors;
};

TEST_F(BrowseDocument, AWebAddressIsOneArgumentWithoutAShell) {
    // The address holds a space, "&", "$(...)" and ";", which a shell would split or act on. It
    // must arrive as one unchanged argument.
    const std::string address = "https://example.org/a b?x=1&y=$(touch pwned);z";
    engine.runInstructions("browseDocument \"|" + address + "|");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(recorded(std::chrono::seconds(10)), (std::vector<std::string>{"1", address}));
    // No file named pwned in the working directory shows that the "$(...)" part was never run.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(BrowseDocument, OtherSchemesAndFilesAreRefusedWithoutStartingAnything) {
    // Written between bars: the reader ends a bare word at "/" and ":".
    for (const char* address : {"|file:///etc/passwd|", "|/etc/passwd|", "|mailto:a@b.c|", "|javascript:x|", "-h",
                                "|httpx://example.org|", "|ftp://example.org|"}) {
        errors.clear();
        engine.runInstructions(std::string("browseDocument \"") + address);
        // Each refused address reports only erOpenDoc.
        EXPECT_EQ(errors, std::vector<errorConst>{erOpenDoc}) << address;
    }
    // A control character in the address would reach the opener's own parsing.
    errors.clear();
    // Appends a newline character to an otherwise accepted address.
    engine.runInstructions("browseDocument word \"|http://example.org/| char 10");
    EXPECT_EQ(errors, std::vector<errorConst>{erOpenDoc});
    // A short wait is enough here, because none of the refused cases should have started the
    // opener at all.
    EXPECT_TRUE(recorded(std::chrono::milliseconds(300)).empty());
}

TEST_F(BrowseDocument, TheShowModeIsChecked) {
    // A show mode of 5 is refused as out of range, while 2 is accepted.
    engine.runInstructions("(browseDocument \"|http://example.org/| 5)");
    EXPECT_EQ(errors, std::vector<errorConst>{erMinMax});
    errors.clear();
    engine.runInstructions("(browseDocument \"|HTTP://EXAMPLE.ORG/| 2)");
    EXPECT_TRUE(errors.empty());
    // An uppercase scheme is accepted and passed on unchanged.
    EXPECT_EQ(recorded(std::chrono::seconds(10)), (std::vector<std::string>{"1", "HTTP://EXAMPLE.ORG/"}));
}

TEST_F(BrowseDocument, NoOpenerIsErrorFiftySeven) {
    // With no opener anywhere on PATH, starting it fails and reports erOpenDoc.
    setenv("PATH", "/nonexistent", 1);
    engine.runInstructions("browseDocument \"|https://example.org/|");
    EXPECT_EQ(errors, std::vector<errorConst>{erOpenDoc});
}

} // namespace
} // namespace qm
