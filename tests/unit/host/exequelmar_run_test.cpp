// The exeQuelmar program as its starters use it: a standalone copy with a project packed by quelmar
// appended, one without, projects and packages it refuses before any window, and command lines it
// refuses; and projects whose pictures lie only in their exe stream (written byte for byte here),
// as a standalone engine and as a package run by quelmar. Runs headless; the window cases are under
// tests/x11.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/image/png.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `program` with `args` and no display, its output captured.
Outcome run(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder) {
    const fs::path out = folder / "out.txt", err = folder / "err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        setenv("QUELMAR_BACKEND", "headless", 1);
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

// The trailer a packer appends: the entries' data, their count, the directory, its length, "PIMA".
std::string trailer(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string b, dir;
    for (const auto& [name, data] : entries) {
        b += data;
        dir += name;
        dir.push_back('\0');
        put32(dir, static_cast<std::uint32_t>(data.size()));
    }
    put32(b, static_cast<std::uint32_t>(entries.size()));
    b += dir;
    put32(b, static_cast<std::uint32_t>(dir.size()));
    return b + "PIMA";
}

// A project container: "LGF04", one chunk, the "TX 1" chunk holding the text.
std::string projectContainer(const std::string& text) {
    std::string b = "LGF04";
    put32(b, 1);
    b += "TX 1";
    put32(b, static_cast<std::uint32_t>(text.size()));
    return b + text;
}

// A 4 x 4 picture as a 24-bit BMP file (rows bottom up, blue green red): its quadrants red (top
// left), green (top right), blue (bottom left) and yellow (bottom right).
constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;  // red low
std::uint32_t quadrantColour(int x, int y) { return y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kYellow); }
std::string quadrantsBmp() {
    std::string b = "BM";
    put32(b, 54 + 48);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, 4);
    put32(b, 4);
    b += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
    for (std::uint32_t v : {0u, 48u, 2835u, 2835u, 0u, 0u}) put32(b, v);
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t c = quadrantColour(x, y);
            b.push_back(static_cast<char>(c >> 16));
            b.push_back(static_cast<char>(c >> 8));
            b.push_back(static_cast<char>(c));
        }
    return b;
}

class ExeQuelmar : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("exequelmar_test_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // A copy of the engine named `name`, with `appended` after it.
    fs::path copyOfEngine(const std::string& name, const std::string& appended) {
        const fs::path p = m_folder / name;
        fs::copy_file(QM_EXEQUELMAR, p, fs::copy_options::overwrite_existing);
        std::ofstream(p, std::ios::binary | std::ios::app) << appended;
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    // The project text (UTF-8) packed by quelmar into `out` (.imp or .iip), in `language` when given.
    fs::path pack(const std::string& text, const std::string& out, const std::string& language = "") {
        const fs::path source = m_folder / (out + ".lgo");
        std::ofstream(source, std::ios::binary) << text;
        std::vector<std::string> args = {"pack", "-o", (m_folder / out).string(), source.string()};
        if (!language.empty()) args.insert(args.begin() + 1, {"--language", language});
        const Outcome r = run(QM_QUELMAR, args, m_folder);
        EXPECT_EQ(r.status, 0) << r.err;
        return m_folder / out;
    }
    // A standalone engine: the engine with a packed project as "?project.imp" of its stream, and
    // more entries before it.
    fs::path standalone(const std::string& name, const fs::path& imp,
                        std::vector<std::pair<std::string, std::string>> more = {}) {
        more.push_back({"?project.imp", readFile(imp)});
        return copyOfEngine(name, trailer(more));
    }
    fs::path m_folder;
};

// A project with a page of its own, a turtle on it, lines run as the project is read and a startup
// procedure run after.
const char* const kProject =
    "new \"page [name court]\n"
    "court'new \"turtle [name t1]\n"
    "print \"reading\n\n"
    "to startup\n"
    "print \"standalone\n"
    "ask \"t1 [forward 10 print pos]\n"
    "print pagelist\n"
    "end\n";

TEST_F(ExeQuelmar, StandaloneRunsTheProjectAppendedToIt) {
    const fs::path engine =
        standalone("My Game", pack(kProject, "game.imp"), {{"*params.txt", std::string(15, '\1')}});
    const Outcome r = run(engine, {}, m_folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "reading\nstandalone\n0 10\ncourt\n");
    // One argument is standalone too.
    EXPECT_EQ(run(engine, {"only-one"}, m_folder).out, "reading\nstandalone\n0 10\ncourt\n");
}

// A package's stream appended to the engine is a standalone engine as well: what quelmar packs as
// a package runs standalone unchanged.
TEST_F(ExeQuelmar, APackagesStreamAppendedRunsStandalone) {
    const std::string package = readFile(pack(kProject, "game.iip"));
    ASSERT_EQ(package.substr(0, 5), "IIP01");
    const Outcome r = run(copyOfEngine("from package", package.substr(5)), {}, m_folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "reading\nstandalone\n0 10\ncourt\n");
}

// The parameters record's byte 13 turns voice commands on or off; without a record they are on.
TEST_F(ExeQuelmar, StandaloneReadsVoiceControlFromItsParameters) {
    const fs::path project = pack("print ask \"mainwindow [acceptVoiceMenu]\n", "voice.imp");
    struct Case {
        std::string params;
        bool withRecord;
        const char* printed;
    };
    const Case cases[] = {
        {std::string(13, '\1') + '\0' + '\1', true, "false\n"},
        {std::string(13, '\0') + '\2' + '\0', true, "true\n"},
        {"", false, "true\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> entries;
        if (c.withRecord) entries.push_back({"*params.txt", c.params});
        const Outcome r = run(standalone("voice", project, entries), {}, m_folder);
        EXPECT_EQ(r.out, c.printed) << r.err;
    }
}

// The project's language is the engine's from the start: Czech words run although nothing asked for
// Czech, and a language without a dictionary ends the engine before anything runs.
TEST_F(ExeQuelmar, StandaloneStartsInItsProjectsLanguage) {
    const std::string czech = "nový \"stránka [jméno strana1]\n"
                              "strana1'nový \"želva [jméno ž1]\n\n"
                              "nauč start\npiš \"ahoj\nž1'dopředu 40\npiš ž1'poloha\nkonec\n";
    Outcome r = run(standalone("czech", pack(czech, "cz.imp", "czech")), {}, m_folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ahoj\n0 40\n");

    r = run(standalone("klingon", pack(kProject, "k.imp", "klingon")), {}, m_folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Language klingon not available\n");
    EXPECT_EQ(r.out, "");
}

// A fresh engine in another language takes the window of the one it replaces: a standalone engine
// has none to give, so loading a project of another language is an error there, not a loop of
// restarts or a project read in the wrong words.
TEST_F(ExeQuelmar, StandaloneCannotSwitchToAnotherLanguage) {
    pack("nauč start\npiš \"ahoj\nkonec\n", "pozdrav.imp", "czech");  // beside the engine
    const fs::path engine = standalone(
        "switcher", pack("to startup\nprint \"english\nloadproject \"pozdrav\nprint \"not\nend\n", "start.imp"));
    const Outcome r = run(engine, {}, m_folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "english\n");
    EXPECT_NE(r.err.find("Could not switch to the language czech"), std::string::npos) << r.err;
}

TEST_F(ExeQuelmar, StandaloneWithoutItsStreamStopsBeforeAnyWindow) {
    const Outcome r = run(copyOfEngine("bare", ""), {}, m_folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "FATAL: The file is corrupt \n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ExeQuelmar, StandaloneWithoutAProjectSaysSo) {
    const Outcome r = run(copyOfEngine("empty", trailer({})), {}, m_folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("project.imp"), std::string::npos) << r.err;
}

// Files the engine refuses before it makes a window (the window id names none here: no display).
TEST_F(ExeQuelmar, PackagesItCannotReadStopBeforeAnyWindow) {
    struct Case {
        const char* bytes;
        const char* says;
    };
    const Case cases[] = {
        {"IIP02rest", "Plugin error: The file seems to need a newer version of Quelmar Logo Plugin than you already have\n"},
        {"IIP01 no stream", "FATAL: The file is corrupt \n"},
    };
    for (const Case& c : cases) {
        const fs::path package = m_folder / "p.iip";
        std::ofstream(package, std::ios::binary) << c.bytes;
        const Outcome r = run(QM_EXEQUELMAR, {"4194311", package.string()}, m_folder);
        EXPECT_EQ(r.status, 1) << c.bytes;
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ExeQuelmar, RefusedCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"abc", "/tmp/p.imp"}, "\"abc\" is not a decimal window number"},
        {{"12x", "/tmp/p.imp"}, "\"12x\" is not a decimal window number"},
        {{"0", "/tmp/p.imp"}, "\"0\" is not a decimal window number"},
        {{"4194311", ""}, "the project path is empty"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(QM_EXEQUELMAR, c.args, m_folder);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A window id that is a number but no window it can live in (here: no display at all).
    const Outcome r = run(QM_EXEQUELMAR, {"4194311", pack(kProject, "p.imp").string()}, m_folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot show the project in window 4194311"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Pictures named by a project that lie only inside its stream (nothing beside the engine or the
// package): loaded in any case of their name's letters, worn as a shape and stamped; a picture that is
// nowhere is error 186 when the engine runs standalone and 187 in a package.
const char* const kStampingProject =
    "new \"page [name yard]\r\n\r\n"
    "yard'new \"turtle [name t1]\r\n\r\n"
    "to startup\r\n"
    "ask \"t1 [pu setpos [0 0] setshape \"Quarters.BMP stamp ht]\r\n"
    "print (list dotcolourat [-1 1] dotcolourat [0 1] dotcolourat [-1 0] dotcolourat [0 0])\r\n"
    "print imagesize loadimage \"QUARTERS.bmp\r\n"
    "catch \"error [loadimage \"nowhere.bmp] print first error\r\n"
    "end\r\n";

// The quadrants as dotcolourat reports them (the colours of the palette by their numbers): red
// top left, green top right, blue bottom left, yellow bottom right of the turtle's position.
const char* const kQuadrantColours = "12 10 9 14";

TEST_F(ExeQuelmar, AStandaloneEngineFindsItsPicturesInItsStream) {
    const fs::path engine = copyOfEngine(
        "stamper", trailer({{"quarters.bmp", quadrantsBmp()}, {"?project.imp", projectContainer(kStampingProject)}}));
    const Outcome r = run(engine, {}, m_folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kQuadrantColours) + "\n4 4\n186\n");
}

TEST_F(ExeQuelmar, APackageFindsItsPicturesInItsStream) {
    const fs::path package = m_folder / "stamper.iip";
    std::ofstream(package, std::ios::binary)
        << "IIP01" << trailer({{"?project.imp", projectContainer(kStampingProject)}, {"quarters.bmp", quadrantsBmp()}});
    const fs::path snapshot = m_folder / "stamped.png";
    const Outcome r = run(QM_QUELMAR, {"run", package.string(), "--snapshot", snapshot.string()}, m_folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kQuadrantColours) + "\n4 4\n187\n");
    // The stamp on the page, pixel for pixel: the picture's 4 x 4 block where its red corner is.
    std::string error;
    const std::optional<qm::Bitmap> page = qm::readPng(snapshot.string(), error);
    ASSERT_TRUE(page) << error;
    std::optional<std::pair<int, int>> corner;
    for (int y = 0; y < page->height() && !corner; ++y)
        for (int x = 0; x < page->width() && !corner; ++x)
            if ((page->row(y)[x] & 0xFFFFFF) == kRed) corner = {x, y};
    ASSERT_TRUE(corner);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(page->row(corner->second + y)[corner->first + x] & 0xFFFFFF, quadrantColour(x, y)) << x << " " << y;
}

} // namespace
