// Starting a program: every argument arrives as it was given, however a shell would have read it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/program_start.h"

namespace fs = std::filesystem;

namespace qm::platform {
namespace {

TEST(StartProgram, ArgumentsArriveWhole) {
    const fs::path folder = fs::temp_directory_path() / ("program_start_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A stand-in engine that writes each argument it was given on a line of its own.
    const fs::path fake = folder / "fake engine";
    const fs::path out = folder / "argv.txt";
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string()
                        << ".part\" && mv \"" << out.string() << ".part\" \"" << out.string() << "\"\n";
    fs::permissions(fake, fs::perms::owner_all);
    const std::vector<std::string> args = {"4194311", "/tmp/my \"odd\" project; rm -rf x $(true).imp", "*"};
    std::string error;
    ASSERT_TRUE(startProgram(fake.string(), args, error)) << error;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(out);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "4194311\n/tmp/my \"odd\" project; rm -rf x $(true).imp\n*\n");
    fs::remove_all(folder);
}

TEST(StartProgram, AMissingProgramIsAnError) {
    std::string error;
    EXPECT_FALSE(startProgram("/nonexistent/exeQuelmar", {"1", "p.imp"}, error));
    EXPECT_NE(error.find("/nonexistent/exeQuelmar"), std::string::npos) << error;
}

} // namespace
} // namespace qm::platform
