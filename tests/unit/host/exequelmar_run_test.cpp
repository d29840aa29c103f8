// The exeQuelmar program as its starters use it: a standalone copy with a project packed by quelmar
// appended, one without, projects and packages it refuses before any window, and command lines it
// refuses. Runs headless; the window cases are under tests/x11.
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

} // namespace
