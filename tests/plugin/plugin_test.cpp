// npQuelmar through a host of ours that plays the browser, under a virtual X server: the library's
// entry points and tables, the helper window's texts, the download time-out, the reports, the
// engine's start and stop (a stand-in engine that refuses to close, timed), printing through
// PostScript turned into a picture by Ghostscript, and the real engine running a project inside
// the host's window: its pixels, a click, its print, its end, two of them in one host.
// Usage: plugin_test LIBRARY EXEQUELMAR STUB QUELMAR NPQUELMAR-HOST [gtest flags].
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/embed_protocol.h"
#include "plugin_host.h"
#include "program_run.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qm::plughost::AttributeList;
using qm::plughost::PluginInstance;
using qm::plughost::PluginLibrary;
using qm::test::eventually;
using qm::test::readFile;

std::string g_library, g_engine, g_stub, g_quelmar, g_host;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A picture as 0xRRGGBB pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The PostScript file as Ghostscript draws it at 72 dots an inch: one pixel a point.
std::optional<Picture> renderPostScript(const fs::path& ps) {
    const fs::path ppm = ps.string() + ".ppm";
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dGraphicsAlphaBits=1 "
                                "-dTextAlphaBits=1 -sOutputFile='" + ppm.string() + "' '" + ps.string() + "' 2>&1";
    const std::string said = run(command);
    std::ifstream in(ppm, std::ios::binary);
    // "P6", the width, the height and 255, each after blanks or "#" comment lines.
    auto number = [&in]() {
        for (int c; (c = in.peek()) != EOF;) {
            if (c == '#') {
                std::string comment;
                std::getline(in, comment);
            } else if (std::isspace(c)) {
                in.get();
            } else {
                break;
            }
        }
        int v = -1;
        in >> v;
        return v;
    };
    std::string magic;
    in >> magic;
    const int w = number(), h = number(), max = number();
    if (!in || magic != "P6" || max != 255 || w <= 0 || h <= 0) {
        ADD_FAILURE() << "Ghostscript made no picture: " << said;
        return std::nullopt;
    }
    in.get();
    Picture p{w, h, {}};
    std::vector<unsigned char> raw(static_cast<std::size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
        p.pixels.push_back(std::uint32_t{raw[i]} << 16 | std::uint32_t{raw[i + 1]} << 8 | raw[i + 2]);
    return p;
}

// Pixels of a window as the server holds them.
Picture windowPicture(Display* d, ::Window w, int width, int height) {
    XSync(d, False);
    Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels[static_cast<std::size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// The picture of a snapshot section, read with the header the engine and the plug-in share.
std::optional<Picture> readSection(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    fstat(fd, &st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* at = size ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (at == MAP_FAILED) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(at);
    qm::embed::SnapshotHeader h;
    const char* why = "";
    std::optional<Picture> p;
    if (qm::embed::readSnapshotHeader(bytes, size, h, why)) {
        p = Picture{static_cast<int>(h.width), static_cast<int>(h.height), {}};
        for (std::uint32_t y = 0; y < h.height; ++y)
            for (std::uint32_t x = 0; x < h.width; ++x) {
                const std::uint8_t* px = bytes + qm::embed::kSnapshotHeaderSize + std::size_t{h.stride} * y + 3 * x;
                p->pixels.push_back(std::uint32_t{px[2]} << 16 | std::uint32_t{px[1]} << 8 | px[0]);
            }
    }
    munmap(at, size);
    return p;
}

// How far two pictures of one size differ: the pixels whose channels differ by more than `slack`.
int pixelsApart(const Picture& a, const Picture& b, int slack) {
    int apart = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF);
            if (std::abs(d) > slack) {
                ++apart;
                break;
            }
        }
    return apart;
}

// What the stand-in engine logged: its time in ms and what happened.
struct LogLine {
    long long ms;
    std::string what;
};
std::vector<LogLine> readLog(const fs::path& file) {
    std::vector<LogLine> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank != std::string::npos) lines.push_back({std::atoll(line.substr(0, blank).c_str()), line.substr(blank + 1)});
    }
    return lines;
}

class Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The library is loaded from a folder of this run, where exeQuelmar.imd is whichever engine
        // a test wants.
        s_folder = fs::temp_directory_path() / ("npquelmar_" + std::to_string(getpid()));
        fs::remove_all(s_folder);
        fs::create_directories(s_folder / "lib");
        fs::copy_file(g_library, s_folder / "lib" / "libnpQuelmar.so");
        std::string why;
        s_library = PluginLibrary::load((s_folder / "lib" / "libnpQuelmar.so").string(), why).release();
        ASSERT_NE(s_library, nullptr) << why;
    }
    static void TearDownTestSuite() {
        delete s_library;
        s_library = nullptr;
        if (!::testing::UnitTest::GetInstance()->Failed()) fs::remove_all(s_folder);
    }
    void SetUp() override {
        ASSERT_NE(s_library, nullptr);
        XSetErrorHandler(qm::test::ignoreXError);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = s_folder / info->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "tmp");
        setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
        useEngine(g_stub);
    }
    void TearDown() override {
        m_instances.clear();
        for (::Window w : m_pages) XDestroyWindow(m_display, w);
        XCloseDisplay(m_display);
        unsetenv("TMPDIR");
        if (!HasFailure()) fs::remove_all(m_folder);
    }

    static void useEngine(const std::string& program) {
        const fs::path link = s_folder / "lib" / "exeQuelmar.imd";
        fs::remove(link);
        if (!program.empty()) fs::create_symlink(program, link);
    }
    static fs::path enginePath() { return s_folder / "lib" / "exeQuelmar.imd"; }

    // A window of the page, as the browser gives one to each embedded object.
    ::Window page(int width, int height, int x = 0, int y = 0) {
        const ::Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                                               static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        m_pages.push_back(w);
        return w;
    }
    PluginInstance& instance(const AttributeList& attributes, std::uint16_t mode = NP_EMBED) {
        m_instances.push_back(std::make_unique<PluginInstance>(*s_library, attributes, mode));
        EXPECT_EQ(m_instances.back()->created(), NPERR_NO_ERROR);
        return *m_instances.back();
    }
    PluginInstance& shown(const AttributeList& attributes, ::Window w, int width, int height) {
        PluginInstance& i = instance(attributes);
        EXPECT_EQ(i.setWindow(m_display, w, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                  NPERR_NO_ERROR);
        return i;
    }

    std::vector<::Window> children(::Window w) {
        ::Window root, up, *kids = nullptr;
        unsigned int n = 0;
        std::vector<::Window> found;
        if (XQueryTree(m_display, w, &root, &up, &kids, &n))
            for (unsigned int i = 0; i < n; ++i) found.push_back(kids[i]);
        if (kids) XFree(kids);
        return found;
    }
    ::Window helperOf(::Window page) {
        ::Window found = 0;
        eventually([&] {
            const auto kids = children(page);
            found = kids.empty() ? 0 : kids.front();
            return found != 0;
        });
        return found;
    }
    ::Window engineWindowOf(::Window page) {
        const ::Window helper = helperOf(page);
        ::Window found = 0;
        eventually([&] {
            const auto kids = children(helper);
            found = kids.empty() ? 0 : kids.back();
            return found != 0;
        });
        return found;
    }
    std::string text(::Window w) { return qm::test::windowTitle(m_display, w); }
    std::pair<int, int> sizeOf(::Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, w, &a)) return {0, 0};
        return {a.width, a.height};
    }
    // The plug-in's message windows now on the screen, by title.
    std::vector<std::pair<::Window, std::string>> messageWindows() {
        std::vector<std::pair<::Window, std::string>> found;
        for (::Window w : children(DefaultRootWindow(m_display))) {
            XClassHint cls{};
            if (XGetClassHint(m_display, w, &cls)) {
                if (std::string(cls.res_class) == "QuelmarPluginMessage") found.push_back({w, text(w)});
                XFree(cls.res_name);
                XFree(cls.res_class);
            }
        }
        return found;
    }
    fs::path stubProject(const std::string& name, const std::string& settings) {
        const fs::path p = m_folder / name;
        std::ofstream(p) << "log " << (m_folder / "stub.log").string() << "\n" << settings;
        return p;
    }
    std::vector<LogLine> stubLog() { return readLog(m_folder / "stub.log"); }
    bool stubLogged(const std::string& what) {
        const auto log = stubLog();
        return std::any_of(log.begin(), log.end(), [&](const LogLine& l) { return l.what == what; });
    }
    void streamFile(PluginInstance& i, const fs::path& file, const std::string& url, std::size_t block = 4096) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(i.streamFile(url, bytes, block, (m_folder / ("cache-" + file.filename().string())).string()));
    }
    // The project text packed by quelmar as a project file.
    fs::path pack(const std::string& text, const std::string& name) {
        const fs::path source = m_folder / (name + ".lgo");
        std::ofstream(source, std::ios::binary) << text;
        qm::test::ProgramRun packer(g_quelmar, m_folder, {"pack", "-o", (m_folder / name).string(), source.string()});
        EXPECT_EQ(packer.exitStatus(), 0) << packer.err();
        return m_folder / name;
    }
    // A request of our own to an engine's window, as the plug-in sends it.
    std::optional<std::pair<long, std::uint32_t>> request(::Window engine, long message, long param) {
        static long serial = 1000;
        const ::Window replyTo = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const Atom requestAtom = XInternAtom(m_display, qm::embed::kRequestAtom, False);
        const Atom replyAtom = XInternAtom(m_display, qm::embed::kReplyAtom, False);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = engine;
        e.xclient.message_type = requestAtom;
        e.xclient.format = 32;
        e.xclient.data.l[qm::embed::rqMessage] = message;
        e.xclient.data.l[qm::embed::rqParam] = param;
        e.xclient.data.l[qm::embed::rqSerial] = ++serial;
        e.xclient.data.l[qm::embed::rqSender] = static_cast<long>(replyTo);
        XSendEvent(m_display, engine, False, NoEventMask, &e);
        XFlush(m_display);
        std::optional<std::pair<long, std::uint32_t>> reply;
        eventually([&] {
            XEvent got;
            while (XCheckTypedWindowEvent(m_display, replyTo, ClientMessage, &got))
                if (got.xclient.message_type == replyAtom && got.xclient.data.l[qm::embed::rpSerial] == serial)
                    reply = {got.xclient.data.l[qm::embed::rpAnswer],
                             static_cast<std::uint32_t>(got.xclient.data.l[qm::embed::rpProcess])};
            return reply.has_value();
        });
        XDestroyWindow(m_display, replyTo);
        return reply;
    }
    // What an instance prints into a page of `width` x `height` points, as Ghostscript draws it,
    // and the PostScript's length.
    std::optional<Picture> printed(PluginInstance& i, const qm::plughost::PrintBox& box, std::uint32_t width,
                                   std::uint32_t height, long* fragment = nullptr) {
        const fs::path ps = m_folder / ("print" + std::to_string(++m_prints) + ".ps");
        std::FILE* out = std::fopen(ps.c_str(), "w");
        long before = 0, after = 0;
        qm::plughost::writePostScriptPage(out, width, height, [&](std::FILE* fp) {
            before = std::ftell(fp);
            i.print(fp, box);
            after = std::ftell(fp);
        });
        std::fclose(out);
        if (fragment) *fragment = after - before;
        return renderPostScript(ps);
    }

    static inline fs::path s_folder;
    static inline PluginLibrary* s_library = nullptr;
    Display* m_display = nullptr;
    fs::path m_folder;
    std::vector<::Window> m_pages;
    std::vector<std::unique_ptr<PluginInstance>> m_instances;
    int m_prints = 0;
};

// ---- The library and its tables.

TEST_F(Plugin, TheLibraryExportsTheFiveEntryPointsOnly) {
    const std::string out = run("nm -D --defined-only '" + g_library + "'");
    std::set<std::string> exported;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, kind, name;
        if (words >> address >> kind >> name && (kind == "T" || kind == "D" || kind == "B" || kind == "R" || kind == "W"))
            exported.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(exported, (std::set<std::string>{"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown",
                                                "NP_GetMIMEDescription", "NP_GetValue"}))
        << out;
    // Nothing of the engine: the library needs the C++ runtime, Xlib and the C library only.
    const std::string needed = run("objdump -p '" + g_library + "' | grep NEEDED");
    EXPECT_EQ(needed.find("qm_"), std::string::npos) << needed;
}

TEST_F(Plugin, ItNamesTheEightKindsOfFileItShowsAndWantsXEmbed) {
    EXPECT_STREQ(s_library->mimeDescription(),
                 "application/x-QuelmarLogo:imp:Quelmar Web Project;application/x-quelmarLogo:imp:Quelmar Web Project;"
                 "application/x-quelmarlogo:imp:Quelmar Web Project;application/x-Quelmarlogo:imp:Quelmar Web Project;"
                 "application/x-QuelmarLogo-package:iip:Quelmar Web Package;"
                 "application/x-quelmarLogo-package:iip:Quelmar Web Package;"
                 "application/x-quelmarlogo-package:iip:Quelmar Web Package;"
                 "application/x-Quelmarlogo-package:iip:Quelmar Web Package");
    const char* name = nullptr;
    const char* description = nullptr;
    EXPECT_EQ(s_library->getValue(nullptr, NPPVpluginNameString, &name), NPERR_NO_ERROR);
    EXPECT_EQ(s_library->getValue(nullptr, NPPVpluginDescriptionString, &description), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "Quelmar Logo Plug-in");
    EXPECT_NE(std::string(description).find(".imp"), std::string::npos);
    NPBool xembed = 0;
    NPP_t npp{};
    EXPECT_EQ(s_library->functions().getvalue(&npp, NPPVpluginNeedsXEmbed, &xembed), NPERR_NO_ERROR);
    EXPECT_EQ(xembed, 1);
    EXPECT_EQ(s_library->getValue(nullptr, static_cast<NPPVariable>(6), &name), NPERR_INVALID_PARAM);
}

TEST_F(Plugin, TheEntryPointsCheckTheTablesTheyAreGiven) {
    EXPECT_EQ(s_library->getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    NPPluginFuncs table{};
    table.size = sizeof table;
    ASSERT_EQ(s_library->getEntryPoints(&table), NPERR_NO_ERROR);
    EXPECT_EQ(table.version, 11);
    for (const void* f : {(const void*)table.newp, (const void*)table.destroy, (const void*)table.setwindow,
                          (const void*)table.newstream, (const void*)table.destroystream, (const void*)table.asfile,
                          (const void*)table.writeready, (const void*)table.write, (const void*)table.print})
        EXPECT_NE(f, nullptr);
    EXPECT_EQ(table.event, nullptr);
    EXPECT_EQ(table.writeready(nullptr, nullptr), 2147483647);
    EXPECT_EQ(table.destroystream(nullptr, nullptr, NPRES_NETWORK_ERR), NPERR_NO_ERROR);
    // A table the host says is short gets only the fields it has.
    NPPluginFuncs shortTable{};
    shortTable.size = offsetof(NPPluginFuncs, write);
    ASSERT_EQ(s_library->getEntryPoints(&shortTable), NPERR_NO_ERROR);
    EXPECT_NE(shortTable.writeready, nullptr);
    EXPECT_EQ(shortTable.write, nullptr);
    EXPECT_EQ(shortTable.print, nullptr);

    EXPECT_EQ(s_library->initialize(nullptr, &table), NPERR_INVALID_FUNCTABLE_ERROR);
    struct Case {
        std::uint16_t version;
        NPError expected;
        bool urlNotify;
    };
    for (const Case& c : {Case{0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR, false}, Case{8, NPERR_NO_ERROR, false},
                          Case{9, NPERR_NO_ERROR, true}, Case{27, NPERR_NO_ERROR, true}}) {
        NPNetscapeFuncs browser{};
        browser.size = sizeof browser;
        browser.version = c.version;
        NPPluginFuncs filled{};
        filled.size = sizeof filled;
        EXPECT_EQ(s_library->initialize(&browser, &filled), c.expected) << c.version;
        EXPECT_EQ(filled.urlnotify != nullptr, c.urlNotify) << c.version;
    }
    // Back as the suite's host set it up.
    EXPECT_EQ(s_library->initialize(&s_library->browser(), const_cast<NPPluginFuncs*>(&s_library->functions())),
              NPERR_NO_ERROR);
}

TEST_F(Plugin, AStreamIsTakenAsAFileOnceTheHelperWindowExists) {
    PluginInstance& i = instance({{"src", "p.imp"}});
    std::uint16_t type = NP_NORMAL;
    EXPECT_EQ(i.newStream(&type), NPERR_GENERIC_ERROR);
    const ::Window w = page(300, 200);
    ASSERT_EQ(i.setWindow(m_display, w, 300, 200), NPERR_NO_ERROR);
    EXPECT_EQ(i.newStream(&type), NPERR_NO_ERROR);
    EXPECT_EQ(type, NP_ASFILEONLY);
    // Later windows change nothing: still one helper, of the first size.
    ASSERT_EQ(i.setWindow(m_display, w, 100, 50), NPERR_NO_ERROR);
    EXPECT_EQ(children(w).size(), 1u);
    EXPECT_EQ(sizeOf(helperOf(w)), std::make_pair(300, 200));
}

// ---- The helper window's texts.

TEST_F(Plugin, TheSeekingTextNamesTheLaterOfSrcAndData) {
    struct Case {
        AttributeList attributes;
        std::string text;
    };
    const Case cases[] = {
        {{{"src", "http://example.org/a/first.imp"}, {"data", "http://example.org/b/second.imp"}}, "Seeking second.imp ..."},
        {{{"DATA", "http://example.org/b/second.imp"}, {"Src", "http://example.org/a/first.imp"}}, "Seeking first.imp ..."},
        {{{"src", "projects\\windows.imp"}, {"width", "300"}}, "Seeking windows.imp ..."},
        {{{"src", "plain.imp"}}, "Seeking plain.imp ..."},
        {{{"src", "http://example.org/folder/"}}, "Seeking  ..."},
        {{{"params", "x"}}, "Seeking  ..."},
    };
    for (const Case& c : cases) {
        const ::Window w = page(320, 240);
        shown(c.attributes, w, 320, 240);
        const ::Window helper = helperOf(w);
        ASSERT_NE(helper, 0u);
        EXPECT_EQ(text(helper), c.text);
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, helper, &a);
        EXPECT_EQ(std::make_tuple(a.x, a.y, a.width, a.height, a.map_state), std::make_tuple(0, 0, 320, 240, IsViewable));
        XClassHint cls{};
        ASSERT_TRUE(XGetClassHint(m_display, helper, &cls));
        EXPECT_STREQ(cls.res_class, "QuelmarPluginHelperWindowClass");
        XFree(cls.res_name);
        XFree(cls.res_class);
    }
    // The text is painted on white in the window (the last one, above the others).
    EXPECT_TRUE(eventually([&] {
        const Picture shown = windowPicture(m_display, helperOf(m_pages.back()), 320, 240);
        return shown.at(300, 220) == 0xFFFFFFu && std::count(shown.pixels.begin(), shown.pixels.end(), 0u) > 20;
    })) << "no text drawn on white";
}

TEST_F(Plugin, TheDownloadGetsADotForEveryFullTenThousandBytes) {
    // 25,000 bytes in blocks of several sizes: the text after each block, and two dots at the end.
    for (std::size_t block : {std::size_t{25000}, std::size_t{7000}, std::size_t{999}}) {
        const ::Window w = page(320, 240);
        PluginInstance& i = shown({{"src", "http://example.org/p.imp"}}, w, 320, 240);
        const ::Window helper = helperOf(w);
        std::uint16_t type = 0;
        ASSERT_EQ(i.newStream(&type), NPERR_NO_ERROR);
        const std::vector<std::uint8_t> bytes(25000, 'x');
        for (std::size_t at = 0; at < bytes.size(); at += block) {
            const std::size_t n = std::min(block, bytes.size() - at);
            EXPECT_EQ(i.write(static_cast<std::int32_t>(at), bytes.data() + at, static_cast<std::int32_t>(n)),
                      static_cast<std::int32_t>(n));
            const std::string expected = "Downloading p.imp ..." + std::string((at + n) / 10000, '.');
            EXPECT_TRUE(eventually([&] { return text(helper) == expected; })) << block << ": " << text(helper);
        }
        EXPECT_EQ(text(helper), "Downloading p.imp .....");
    }
}

TEST_F(Plugin, ASilentDownloadIsReportedAfterTenSeconds) {
    // Two objects at once: one whose page sends nothing, one whose first block has come.
    const ::Window silentPage = page(320, 240);
    const ::Window busyPage = page(320, 240, 400, 0);
    const long long start = nowMs();
    shown({{"src", "http://example.org/never/silent.imp"}}, silentPage, 320, 240);
    PluginInstance& busy = shown({{"src", "http://example.org/busy.imp"}}, busyPage, 320, 240);
    std::uint16_t type = 0;
    ASSERT_EQ(busy.newStream(&type), NPERR_NO_ERROR);
    const std::uint8_t block[100] = {};
    busy.write(0, block, 100);
    const ::Window silent = helperOf(silentPage);
    const std::string report = "File download timeout\r\nFile cannot be downloaded\r\nhttp://example.org/never/silent.imp";
    ASSERT_TRUE(eventually([&] { return text(silent) == report; }, 20000ms)) << text(silent);
    const long long took = nowMs() - start;
    // The timer runs from the helper window's making, which comes after `start`; 1.5 s of slack for
    // a loaded machine.
    EXPECT_GE(took, 10000);
    EXPECT_LE(took, 11500);
    std::printf("the time-out report came %lld ms after the window was handed over\n", took);
    std::vector<std::pair<::Window, std::string>> boxes;
    ASSERT_TRUE(eventually([&] { return !(boxes = messageWindows()).empty(); }));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().second, "Quelmar Logo Plug-in error");
    EXPECT_EQ(text(helperOf(busyPage)), "Downloading busy.imp ...");
    // Its OK button closes the message window; the page keeps the text.
    const auto [bw, bh] = sizeOf(boxes.front().first);
    run("xdotool mousemove --window " + std::to_string(boxes.front().first) + " " + std::to_string(bw / 2) + " " +
        std::to_string(bh - 25) + " click 1");
    EXPECT_TRUE(eventually([&] { return messageWindows().empty(); }));
    EXPECT_EQ(text(silent), report);
}

TEST_F(Plugin, FailuresAreReportedInTheHelperAndAMessageWindow) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool download;  // a file arrives (else the download fails)
        std::string caption;
        std::string text;
    };
    const std::string engine = "\"" + (s_folder / "lib" / "exeQuelmar.imd").string() + "\"";
    const std::vector<Case> cases = {
        {"download failed", [] {}, false, "Quelmar Logo Plug-in error",
         "File download timeout\r\nFile cannot be downloaded\r\nhttp://example.org/gone.imp"},
        {"no temporary folder", [this] { setenv("TMPDIR", (m_folder / "missing").c_str(), 1); }, true,
         "Quelmar Logo Plug-in error", "Unable to create a temporary file"},
        {"no engine", [] { useEngine(""); }, true, "Find file (error = 2)", engine},
    };
    for (const Case& c : cases) {
        c.arrange();
        const ::Window w = page(320, 240);
        PluginInstance& i = shown({{"src", "http://example.org/gone.imp"}}, w, 320, 240);
        if (c.download) streamFile(i, stubProject("gone.imp", ""), "http://example.org/gone.imp");
        else i.streamAsFile(nullptr);
        EXPECT_TRUE(eventually([&] { return text(helperOf(w)) == c.text; })) << c.what << ": " << text(helperOf(w));
        std::vector<std::pair<::Window, std::string>> boxes;
        EXPECT_TRUE(eventually([&] { return (boxes = messageWindows()).size() == 1; })) << c.what;
        if (!boxes.empty()) {
            EXPECT_EQ(boxes.front().second, c.caption) << c.what;
            run("xdotool key --window " + std::to_string(boxes.front().first) + " Return");
            EXPECT_TRUE(eventually([&] { return messageWindows().empty(); })) << c.what;
        }
        setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
        useEngine(g_stub);
    }
    // The copy made for the engine that could not start lives as long as its instance.
    EXPECT_FALSE(fs::is_empty(m_folder / "tmp"));
    m_instances.clear();
    EXPECT_TRUE(fs::is_empty(m_folder / "tmp"));
}

// ---- The engine's start and stop, with the stand-in engine.

TEST_F(Plugin, TheEngineGetsTheHelperWindowTheCopyAndTheParams) {
    struct Case {
        std::string url, params, suffix;
    };
    const Case cases[] = {
        {"http://example.org/p/game.imp", "fast  \"x y\" /L", ".imp"},
        {"http://example.org/p/kit.iip", "", ".iip"},
        {"no-extension", "", ""},
    };
    for (const Case& c : cases) {
        fs::remove(m_folder / "stub.log");
        const ::Window w = page(320, 240);
        AttributeList attributes = {{"src", c.url}};
        if (!c.params.empty()) attributes.push_back({"params", c.params});
        PluginInstance& i = shown(attributes, w, 320, 240);
        const fs::path project = stubProject("download", "close accept\n");
        const std::string content = readFile(project);
        streamFile(i, project, c.url);
        // Started, and its window announced: the helper's text is cleared.
        const ::Window helper = helperOf(w);
        EXPECT_EQ(text(helper), "");
        ASSERT_TRUE(eventually([&] { return stubLogged("arg 1 " + std::to_string(helper)); })) << c.url;
        std::vector<std::string> args;
        for (const LogLine& l : stubLog())
            if (l.what.rfind("arg ", 0) == 0) args.push_back(l.what.substr(l.what.find(' ', 4) + 1));
        ASSERT_EQ(args.size(), c.params.empty() ? 3u : 4u) << c.url;
        EXPECT_EQ(args[0], enginePath().string());
        const fs::path copy = args[2];
        EXPECT_EQ(copy.parent_path(), m_folder / "tmp");
        EXPECT_EQ(copy.filename().string().substr(0, 3), "IMP");
        EXPECT_EQ(copy.extension().string(), c.suffix) << copy;
        EXPECT_EQ(copy.filename().string().size(), 9 + c.suffix.size()) << copy;
        EXPECT_EQ(readFile(copy), content);
        if (!c.params.empty()) {
            EXPECT_EQ(args[3], c.params);
        }
        // Destroyed: one polite request closes it, and the copy goes.
        const long long start = nowMs();
        i.destroy();
        EXPECT_LT(nowMs() - start, 1500);
        EXPECT_TRUE(stubLogged("request 1125 1"));
        EXPECT_TRUE(stubLogged("exit"));
        EXPECT_FALSE(fs::exists(copy));
    }
}

// A stand-in engine that refuses every close request: the requests every 500 ms, the waits, and the
// end. Silent, it is ended after one wait of 4.5 s; talking to the plug-in all along, the waits go on
// up to 8 s; talking until 7.7 s, the last wait runs its full 4.5 s after that, time enough for the
// forced request after the twentieth polite one (about 10 s in). Every timing has its slack stated;
// the counts follow from the intervals' slack.
TEST_F(Plugin, AnEngineThatRefusesToCloseIsAskedEveryHalfSecondThenEnded) {
    struct Case {
        const char* what;
        long long chatMs;
        int politeLow, politeHigh;
        bool forced;
        long long endLow, endHigh;  // ms from the destroy call to its return
    };
    // Waits end as the stated limits say; then 200 ms before the SIGKILL. Up to 1 s later than the
    // limits on a loaded machine; a talking engine's messages are 250 ms apart, so its last one
    // (which starts the last wait) or the one after 8 s (which ends it) may come up to 250 ms
    // either side.
    const Case cases[] = {
        {"silent", 0, 8, 10, false, 4500 + 200, 4500 + 200 + 1000},
        {"talking all along", 20000, 14, 18, false, 8000 + 200, 8000 + 250 + 200 + 1000},
        {"talking for 7.7 s", 7700, 20, 20, true, 7700 - 250 + 4500 + 200, 7700 + 250 + 4500 + 200 + 1000},
    };
    for (const Case& c : cases) {
        fs::remove(m_folder / "stub.log");
        const ::Window w = page(320, 240);
        PluginInstance& i = shown({{"src", "stubborn.imp"}}, w, 320, 240);
        streamFile(i, stubProject("stubborn.imp", "close refuse\nchat " + std::to_string(c.chatMs) + "\n"), "stubborn.imp");
        ASSERT_TRUE(eventually([&] { return stubLogged("start 2"); }));
        engineWindowOf(w);
        const long long start = nowMs();
        i.destroy();
        const long long took = nowMs() - start;
        EXPECT_GE(took, c.endLow) << c.what;
        EXPECT_LE(took, c.endHigh) << c.what;
        std::vector<long long> polite;
        std::optional<long long> forced;
        for (const LogLine& l : stubLog()) {
            if (l.what == "request 1125 1") {
                EXPECT_FALSE(forced) << c.what << ": a polite request after the forced one";
                polite.push_back(l.ms);
            }
            if (l.what == "request 1125 0") forced = l.ms;
            EXPECT_NE(l.what, "exit") << c.what;
        }
        EXPECT_GE(static_cast<int>(polite.size()), c.politeLow) << c.what;
        EXPECT_LE(static_cast<int>(polite.size()), c.politeHigh) << c.what;
        EXPECT_EQ(forced.has_value(), c.forced) << c.what;
        ASSERT_FALSE(polite.empty());
        EXPECT_LE(polite.front() - start, 200) << c.what;
        // 500 ms apart, plus the time the answer takes: never less, and on the whole at most 200 ms
        // more. A single gap is not bounded above: a loaded machine has been seen to stall one wait
        // for two seconds, which the counts and the mean still tell from a plug-in that stops asking.
        for (std::size_t k = 1; k < polite.size(); ++k)
            EXPECT_GE(polite[k] - polite[k - 1], 500) << c.what << " request " << k;
        if (polite.size() > 1) {
            EXPECT_LE((polite.back() - polite.front()) / static_cast<long long>(polite.size() - 1), 700) << c.what;
        }
        if (forced) {
            EXPECT_GE(*forced - polite.back(), 500) << c.what;
            EXPECT_LE(*forced - polite.back(), 1000) << c.what;
        }
        std::printf("%s: %zu polite requests%s, ended after %lld ms\n", c.what, polite.size(),
                    forced ? (", the forced one " + std::to_string(*forced - start) + " ms after the destroy").c_str() : "",
                    took);
        // Ended (by SIGKILL: it never ends by itself) and collected by the plug-in.
        const auto log = stubLog();
        const std::string startLine = std::find_if(log.begin(), log.end(), [](const LogLine& l) {
                                          return l.what.rfind("pid ", 0) == 0;
                                      })->what;
        const pid_t pid = std::atoi(startLine.substr(4).c_str());
        EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << c.what << ": process " << pid << " is still there";
    }
}

// ---- Printing, with the stand-in engine's pictures.

TEST_F(Plugin, PrintingWritesTheEnginesSnapshotAsPostScript) {
    const ::Window w = page(320, 240);
    PluginInstance& i = shown({{"src", "quarters.imp"}}, w, 320, 240);
    streamFile(i, stubProject("quarters.imp", "snapshot 40 30\n"), "quarters.imp");
    engineWindowOf(w);
    // At its own size, pixel for pixel: red, green over blue, white.
    const auto exact = printed(i, {0, 0, 40, 30}, 40, 30);
    ASSERT_TRUE(exact);
    ASSERT_EQ(std::make_pair(exact->width, exact->height), std::make_pair(40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint32_t expected = y < 15 ? (x < 20 ? 0xFF0000 : 0x00FF00) : (x < 20 ? 0x0000FF : 0xFFFFFF);
            ASSERT_EQ(exact->at(x, y), expected) << x << ", " << y;
        }
    // Stretched into a rectangle elsewhere on a larger page: the quarters fill it, the rest is blank.
    const auto stretched = printed(i, {20, 10, 80, 60}, 120, 90);
    ASSERT_TRUE(stretched);
    // PostScript's y grows upwards: the rectangle's top is 90 - 10 - 60 = 20 pixels down.
    EXPECT_EQ(stretched->at(40, 35), 0xFF0000u);
    EXPECT_EQ(stretched->at(80, 35), 0x00FF00u);
    EXPECT_EQ(stretched->at(40, 65), 0x0000FFu);
    EXPECT_EQ(stretched->at(80, 65), 0xFFFFFFu);
    EXPECT_EQ(stretched->at(10, 5), 0xFFFFFFu);
    EXPECT_EQ(stretched->at(110, 85), 0xFFFFFFu);
    // Each snapshot was released.
    int made = 0, released = 0;
    for (const LogLine& l : stubLog()) {
        made += l.what == "request 1126 0";
        released += l.what == "request 1127 0";
    }
    EXPECT_EQ(made, 2);
    EXPECT_EQ(released, 2);
}

TEST_F(Plugin, WithoutASoundSnapshotNothingIsPrinted) {
    struct Case {
        const char* setting;
        bool released;  // 1127 is sent after a snapshot was made, even one that could not be read
    };
    for (const Case& c : {Case{"snapshot none\n", false}, Case{"snapshot short\n", true}}) {
        fs::remove(m_folder / "stub.log");
        const ::Window w = page(320, 240);
        PluginInstance& i = shown({{"src", "nothing.imp"}}, w, 320, 240);
        streamFile(i, stubProject("nothing.imp", c.setting), "nothing.imp");
        engineWindowOf(w);
        long fragment = -1;
        const auto picture = printed(i, {0, 0, 40, 30}, 40, 30, &fragment);
        EXPECT_EQ(fragment, 0) << c.setting;
        ASSERT_TRUE(picture);
        EXPECT_EQ(std::count(picture->pixels.begin(), picture->pixels.end(), 0xFFFFFFu), 40 * 30) << c.setting;
        EXPECT_EQ(stubLogged("request 1127 0"), c.released) << c.setting;
    }
    // A full-page object leaves the printing to the browser.
    PluginInstance& full = instance({{"src", "whole.imp"}}, NP_FULL);
    EXPECT_FALSE(full.printFullPage());
}


// ---- The real engine, running projects packed by quelmar.

// A page of a light colour with a star drawn by its turtle, whose click paints the page blue.
std::string starProject(const std::string& colour) {
    return "new \"page [name page1]\nask \"page1 [setbgcolour [" + colour +
           "]]\n\n"
           "to startup\nask \"page1 [new \"turtle [name t1]]\n"
           "ask \"t1 [setpenwidth 5 setpencolour [200 0 40] repeat 5 [forward 150 right 144]]\n"
           "ask \"t1 [setevent \"onClick [ask \"page1 [setbgcolour [0 0 255]]]]\n"
           "end\n";
}

class RealEngine : public Plugin {
protected:
    void SetUp() override {
        Plugin::SetUp();
        useEngine(g_engine);
    }
    // The project shown through the plug-in in `w`, once the engine's window shows its page (the
    // pixel at 20, 20 of the page's colour).
    PluginInstance& showProject(::Window w, const fs::path& project, std::uint32_t colour, int width = 820,
                                int height = 520) {
        PluginInstance& i = shown({{"src", "http://example.org/projects/" + project.filename().string()}}, w, width, height);
        streamFile(i, project, "http://example.org/projects/" + project.filename().string());
        const ::Window engine = engineWindowOf(w);
        EXPECT_NE(engine, 0u);
        EXPECT_TRUE(eventually([&] { return sizeOf(engine) == std::make_pair(800, 503); })) << sizeOf(engine).first;
        EXPECT_TRUE(eventually([&] { return windowPicture(m_display, engine, 21, 21).at(20, 20) == colour; }));
        return i;
    }
    // The engine's snapshot, asked for and released as the plug-in does, and the engine's process.
    std::optional<Picture> snapshot(::Window engine, pid_t* pid = nullptr) {
        const auto made = request(engine, qm::embed::kPrintSnapshot, 0);
        if (!made || made->first == 0) return std::nullopt;
        if (pid) *pid = static_cast<pid_t>(made->second);
        auto p = readSection(qm::embed::snapshotName(made->second, static_cast<std::uint32_t>(made->first)));
        request(engine, qm::embed::kReleaseSnapshot, 0);
        return p;
    }
};

TEST_F(RealEngine, AProjectRunsInTheHostsWindowAndAClickReachesItsTurtle) {
    const ::Window w = page(820, 520);
    showProject(w, pack(starProject("255 255 224"), "star.imp"), 0xFFFFE0);
    const ::Window engine = engineWindowOf(w);
    // Once the picture has settled: what the host's window shows is the engine's snapshot.
    std::optional<Picture> shot;
    ASSERT_TRUE(eventually([&] {
        shot = snapshot(engine);
        return shot && pixelsApart(windowPicture(m_display, w, shot->width, shot->height), *shot, 0) == 0;
    })) << "the host's window never showed the snapshot";
    EXPECT_EQ(std::make_pair(shot->width, shot->height), std::make_pair(800, 503));
    // The star's red is there, not only the page's colour.
    EXPECT_GT(std::count(shot->pixels.begin(), shot->pixels.end(), 0xC80028u), 1000);

    // A click on the turtle, at the page's middle (its origin), runs its onClick in the engine.
    run("xdotool mousemove --window " + std::to_string(w) + " 400 251 click 1");
    EXPECT_TRUE(eventually([&] { return windowPicture(m_display, w, 21, 21).at(20, 20) == 0x0000FFu; }))
        << std::hex << windowPicture(m_display, w, 21, 21).at(20, 20);
}

TEST_F(RealEngine, ThePrintedPageIsTheSnapshotAndABusySnapshotPrintsNothing) {
    const ::Window w = page(820, 520);
    PluginInstance& i = showProject(w, pack(starProject("224 255 224"), "print.imp"), 0xE0FFE0);
    const ::Window engine = engineWindowOf(w);
    std::optional<Picture> shot;
    ASSERT_TRUE(eventually([&] {
        shot = snapshot(engine);
        return shot && pixelsApart(windowPicture(m_display, w, shot->width, shot->height), *shot, 0) == 0;
    }));
    // Printed at the snapshot's size and turned into a picture by Ghostscript: the same pixels, but
    // for at most 0.1 % of them off by more than 8 in a channel.
    const auto paper = printed(i, {0, 0, 800, 503}, 800, 503);
    ASSERT_TRUE(paper);
    ASSERT_EQ(std::make_pair(paper->width, paper->height), std::make_pair(800, 503));
    const int apart = pixelsApart(*paper, *shot, 8);
    EXPECT_LE(apart, 800 * 503 / 1000) << apart << " pixels differ";
    std::printf("printed page against the snapshot: %d of %d pixels differ by more than 8\n", apart, 800 * 503);

    // While someone else holds a snapshot the engine answers 0: nothing is printed, and that
    // snapshot is left alone.
    const auto held = request(engine, qm::embed::kPrintSnapshot, 0);
    ASSERT_TRUE(held && held->first != 0);
    long fragment = -1;
    printed(i, {0, 0, 800, 503}, 800, 503, &fragment);
    EXPECT_EQ(fragment, 0);
    EXPECT_TRUE(readSection(qm::embed::snapshotName(held->second, static_cast<std::uint32_t>(held->first))));
    request(engine, qm::embed::kReleaseSnapshot, 0);
    printed(i, {0, 0, 800, 503}, 800, 503, &fragment);
    EXPECT_GT(fragment, 800 * 503 * 6);
}

TEST_F(RealEngine, DestroyingTheInstanceEndsTheEngineAndDeletesTheCopy) {
    const ::Window w = page(820, 520);
    PluginInstance& i = showProject(w, pack(starProject("255 224 224"), "end.imp"), 0xFFE0E0);
    pid_t pid = 0;
    ASSERT_TRUE(snapshot(engineWindowOf(w), &pid));
    // The engine's second argument is the temporary copy.
    const std::string cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (std::size_t at = 0; at < cmdline.size(); at = cmdline.find('\0', at) + 1) args.push_back(cmdline.c_str() + at);
    ASSERT_EQ(args.size(), 3u);
    const fs::path copy = args[2];
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(copy.extension(), ".imp");
    const long long start = nowMs();
    i.destroy();
    // The first polite request closes a loaded project: it ends by itself within the first wait
    // (4.5 s), never killed.
    EXPECT_LT(nowMs() - start, 4500);
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "the engine " << pid << " is still there";
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(children(w).empty());
}

TEST_F(RealEngine, TwoInstancesRunTwoEnginesThatPrintTheirOwnPages) {
    const ::Window left = page(500, 300, 0, 0);
    const ::Window right = page(500, 300, 520, 300);
    PluginInstance& first = showProject(left, pack(starProject("255 0 0"), "red.imp"), 0xFF0000, 500, 300);
    PluginInstance& second = showProject(right, pack(starProject("0 160 0"), "green.imp"), 0x00A000, 500, 300);
    pid_t a = 0, b = 0;
    ASSERT_TRUE(snapshot(engineWindowOf(left), &a));
    ASSERT_TRUE(snapshot(engineWindowOf(right), &b));
    EXPECT_NE(a, b);
    const auto one = printed(first, {0, 0, 800, 503}, 800, 503);
    const auto two = printed(second, {0, 0, 800, 503}, 800, 503);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->at(20, 20), 0xFF0000u);
    EXPECT_EQ(two->at(20, 20), 0x00A000u);
    first.destroy();
    // The other goes on.
    EXPECT_EQ(windowPicture(m_display, engineWindowOf(right), 21, 21).at(20, 20), 0x00A000u);
    EXPECT_EQ(printed(second, {0, 0, 800, 503}, 800, 503)->at(20, 20), 0x00A000u);
}

// The tool for people, from an installed tree: through the link in lib/mozilla/plugins/ the plug-in
// finds exeQuelmar.imd beside the library itself, runs the project, and prints it when the window
// is closed.
TEST_F(RealEngine, TheHostToolRunsAProjectThroughTheInstalledLinkAndPrintsIt) {
    const fs::path prefix = m_folder / "installed";
    const std::string said = run("cmake --install '" + std::string(QM_BUILD_DIR) + "' --prefix '" + prefix.string() +
                                 "' --component plugin 2>&1");
    const fs::path link = prefix / "lib/mozilla/plugins/libnpQuelmar.so";
    ASSERT_TRUE(fs::is_symlink(link)) << said;
    EXPECT_EQ(fs::read_symlink(link), "../../quelmar/libnpQuelmar.so");
    EXPECT_TRUE(fs::exists(prefix / "lib/quelmar/libnpQuelmar.so"));
    ASSERT_TRUE(fs::exists(prefix / "lib/quelmar/exeQuelmar.imd"));
    EXPECT_NE(fs::status(prefix / "lib/quelmar/exeQuelmar.imd").permissions() & fs::perms::owner_exec, fs::perms::none);

    const fs::path project = pack(starProject("224 224 255"), "tool.imp");
    const fs::path ps = m_folder / "tool.ps";
    qm::test::ProgramRun host(g_host, m_folder, {"--plugin", link.string(), "--print", ps.string(), project.string()});
    std::optional<::Window> window;
    ASSERT_TRUE(eventually([&] { return (window = qm::test::findWindowTitled(m_display, DefaultRootWindow(m_display),
                                                                             "npquelmar-host: tool.imp")).has_value(); }))
        << host.err();
    ASSERT_TRUE(eventually([&] { return windowPicture(m_display, *window, 21, 21).at(20, 20) == 0xE0E0FFu; }))
        << host.err();
    // The engine came from the installed folder.
    const ::Window engine = engineWindowOf(*window);
    pid_t pid = 0;
    ASSERT_TRUE(snapshot(engine, &pid));
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), fs::canonical(prefix / "lib/quelmar/exeQuelmar.imd"));
    // Closed as a window manager closes it.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = *window;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    XSendEvent(m_display, *window, False, NoEventMask, &e);
    XFlush(m_display);
    EXPECT_EQ(host.exitStatus(), 0) << host.err();
    const auto paper = renderPostScript(ps);
    ASSERT_TRUE(paper);
    EXPECT_EQ(std::make_pair(paper->width, paper->height), std::make_pair(800, 503));
    EXPECT_EQ(paper->at(20, 20), 0xE0E0FFu);
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: plugin_test LIBRARY EXEQUELMAR STUB QUELMAR NPQUELMAR-HOST [gtest flags]\n");
        return 2;
    }
    g_library = fs::absolute(argv[1]).string();
    g_engine = fs::absolute(argv[2]).string();
    g_stub = fs::absolute(argv[3]).string();
    g_quelmar = fs::absolute(argv[4]).string();
    g_host = fs::absolute(argv[5]).string();
    return RUN_ALL_TESTS();
}
