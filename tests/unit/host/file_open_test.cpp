// The engine's start with its file (standalone, package, project), the decision order of
// opening a file by name, the media cache and the restart command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "host/engine.h"
#include "host/file_open.h"
#include "primitives/file_reader.h"
#include "values/logo_error.h"
#include "host/paths.h"
#include "host/project_load.h"

namespace qm {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

class FileOpen : public ::testing::Test {
protected:
    void SetUp() override {
        runMode() = RunMode();
        m_folder = std::filesystem::temp_directory_path() /
                   ("qm-open-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        setStartFolder(m_folder.string());
        std::string error;
        ASSERT_TRUE(m_engine.start("english", error)) << error;
    }
    void TearDown() override {
        clearMediaCache();
        runMode() = RunMode();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        setStartFolder("");
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (m_folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string package(const std::string& name) {
        std::vector<std::uint8_t> host = bytesOf("IIP01");
        EXPECT_TRUE(appendExeStream(host, {{"?project.imp", bytesOf("print 1")},
                                           {"House.LGF", bytesOf("house bytes")},
                                           {"tune.wav", bytesOf("RIFF....WAVE")}}));
        return write(name, host);
    }
    // The error code opening `name` raises, or -1 when it opens.
    int openError(const std::string& name) {
        try {
            (void)openForReading(name);
            return -1;
        } catch (eLogoException& e) {
            return e.code;
        }
    }
    std::filesystem::path m_folder;
    Engine m_engine;
};

TEST_F(FileOpen, StartWithEachKindOfFile) {
    // A newer package stops before any window, with the plug-in's message.
    StartCheck newer = checkStartFile(false, write("new.iip", bytesOf("IIP02 and more")));
    EXPECT_FALSE(newer.ok);
    EXPECT_EQ(newer.caption, "Plugin error");
    EXPECT_EQ(newer.message, "The file seems to need a newer version of Quelmar Logo Plugin than you already have");

    // A standalone engine without a trailer, and one whose directory does not fit it.
    runMode() = RunMode();
    StartCheck bare = checkStartFile(true, write("engine", bytesOf("\x7f" "ELF and code, nothing appended")));
    EXPECT_FALSE(bare.ok);
    EXPECT_EQ(bare.message, "FATAL: The file is corrupt ");
    runMode() = RunMode();
    StartCheck hostile = checkStartFile(true, write("engine2", bytesOf(std::string("code\xff\xff\xff\x7f\0\0\0\0PIMA", 16))));
    EXPECT_EQ(hostile.message, "FATAL: The file is corrupt ");
    runMode() = RunMode();
    StartCheck missing = checkStartFile(true, (m_folder / "no-such-engine").string());
    EXPECT_EQ(missing.message.rfind("FATAL: Cannot access files (", 0), 0u) << missing.message;

    // A package: its directory is read; a project: its path is the command-line project.
    runMode() = RunMode();
    EXPECT_TRUE(checkStartFile(false, package("p.iip")).ok);
    EXPECT_TRUE(runMode().package);
    EXPECT_EQ(runMode().directory.entries.size(), 3u);
    runMode() = RunMode();
    const std::string imp = write("p.imp", bytesOf("print 2"));
    EXPECT_TRUE(checkStartFile(false, imp).ok);
    EXPECT_FALSE(runMode().package);
    EXPECT_EQ(runMode().commandLineProject, logoPathOf(imp));
    // The command-line project resolves to itself and is read from where it is.
    EXPECT_EQ(resolvePath(pkProject, runMode().commandLineProject, false), runMode().commandLineProject);
    EXPECT_EQ(openForReading(runMode().commandLineProject), bytesOf("print 2"));
}

TEST_F(FileOpen, DecisionOrder) {
    ASSERT_TRUE(checkStartFile(false, package("p.iip")).ok);
    write("beside.txt", bytesOf("in the start folder"));
    // Entries by their file part, ignoring case and folders.
    EXPECT_EQ(openForReading("?PROJECT.IMP"), bytesOf("print 1"));
    EXPECT_EQ(openForReading(resolvePath(pkImage, "pics\\house", false)), bytesOf("house bytes"));
    EXPECT_EQ(openForReading("C:\\elsewhere\\HOUSE.lgf"), bytesOf("house bytes"));
    // Not in the stream: the start folder; neither: error 187 (a package is no standalone engine).
    EXPECT_EQ(openForReading(resolvePath(pkText, "$beside", false)), bytesOf("in the start folder"));
    EXPECT_EQ(openForReading(resolvePath(pkText, "BESIDE.TXT", false)), bytesOf("in the start folder"));
    EXPECT_EQ(openError("nothing.txt"), erNoEmbeddedFilePlugin);
    runMode().standalone = true;
    EXPECT_EQ(openError("nothing.txt"), erNoEmbeddedFileEXE);
    // What the subsystems below the host read by name comes the same way.
    EXPECT_EQ(readFileByName(pkImage, "house"), bytesOf("house bytes"));
    // Built-in resources, and the clipboard without project data.
    EXPECT_EQ(openError("*nosuch.txt"), erFileName);
    EXPECT_FALSE(openForReading("*english.LDI").empty());
    clipboard().clear();
    EXPECT_EQ(openError("clipboard"), erClipboard);
}

TEST_F(FileOpen, OneTemporaryFileForTwoPlaybacks) {
    ASSERT_TRUE(checkStartFile(false, package("p.iip")).ok);
    const std::string first = copyToTemporaryFile("tune.wav", true);
    const std::string second = copyToTemporaryFile("sounds\\TUNE.WAV", true);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(mediaCacheSize(), 1u);
    EXPECT_NE(first.find("Imm"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 4), ".wav");
    std::ifstream in(first, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data, "RIFF....WAVE");
    // A name neither in the stream nor in the start folder.
    EXPECT_TRUE(copyToTemporaryFile("none.wav", false).empty());
    EXPECT_THROW(copyToTemporaryFile("none.wav", true), eLogoException);
    clearMediaCache();
    EXPECT_FALSE(std::filesystem::exists(first));
}

TEST_F(FileOpen, ResolvingAddsTheKindsExtension) {
    const std::string start = startFolderPath();
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.back(), '\\');
    struct Case {
        int kind;
        const char* name;
        bool keep;
        std::string want;
    } cases[] = {
        {pkImage, "house", false, start + "house.LGF"},
        {pkImage, "house.bmp", false, start + "house.bmp"},
        {pkImage, "house", true, start + "house"},
        {pkImage, "pics\\house", false, start + "pics\\house.LGF"},
        {pkProject, "$house", false, start + "house.IMP"},
        {pkMedia, "%tune", false, start + "tune.WAV"},
        {pkText, "\xa7notes.txt", false, appDataFolderPath() + "\\notes.txt"},
        {pkImage, "C:\\x\\y", false, "C:\\x\\y.LGF"},
        {pkImage, "\\\\srv\\share\\y", false, "\\\\srv\\share\\y.LGF"},
        {pkImage, "Clipboard", false, "Clipboard"},
        {pkProject, "\\tmp\\p\\demo", false, "\\tmp\\p\\demo.IMP"},  // from the root of this system
        {pkGeneral, "house", false, start + "house"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvePath(c.kind, c.name, c.keep), c.want);
    }
    // The application-data folder follows XDG_DATA_HOME.
    EXPECT_NE(appDataFolderPath().find("quelmar"), std::string::npos);
    // $ follows the project folder once a project was read from a file.
    setProjectFolderPath("\\projects\\zoo");
    EXPECT_EQ(resolvePath(pkProject, "$house", false), "\\projects\\zoo\\house.IMP");
    EXPECT_EQ(reducePath("\\projects\\zoo\\a\\b.lgf", "C:\\x"), "$a\\b.lgf");
    setProjectFolderPath("");
}

// A fresh engine in another language is given the project as a file: only names that openForReading
// reads from a file of this system have one.
TEST_F(FileOpen, FileOnDiskIsTheFileOpeningReads) {
    ASSERT_TRUE(checkStartFile(false, package("p.iip")).ok);
    const std::string beside = write("Beside.imp", bytesOf("print 3"));
    EXPECT_EQ(fileOnDisk(resolvePath(pkProject, "beside", false)), beside);  // found ignoring case
    EXPECT_EQ(fileOnDisk("?project.imp"), "");   // inside the package
    EXPECT_EQ(fileOnDisk(resolvePath(pkImage, "house", false)), "");
    EXPECT_EQ(fileOnDisk(resolvePath(pkProject, "nothing", false)), "");
    EXPECT_EQ(fileOnDisk("*english.LDI"), "");
    EXPECT_EQ(fileOnDisk("clipboard"), "");
    // The command-line project is the file it names.
    runMode() = RunMode();
    const std::string imp = write("p.imp", bytesOf("print 2"));
    ASSERT_TRUE(checkStartFile(false, imp).ok);
    EXPECT_EQ(std::filesystem::path(fileOnDisk(runMode().commandLineProject)), std::filesystem::path(imp).lexically_normal());
}

TEST(Restart, ArgumentsAreNeverJoinedIntoACommandString) {
    // A project name with quotes, blanks and a semicolon stays one argument as it was given.
    const std::string hostile = "my \"project\"; rm -rf ~.imp";
    std::vector<std::string> args = restartArguments("/opt/q/exeQuelmar", "12345", hostile, false);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "/opt/q/exeQuelmar");
    EXPECT_EQ(args[1], "12345");
    EXPECT_EQ(args[2], hostile);
    EXPECT_EQ(args[3], "/L");
    EXPECT_EQ(restartArguments("/e", "", hostile, true), (std::vector<std::string>{"/e", hostile}));
}

} // namespace
} // namespace qm
