// exeQuelmar's window. Embedded in a window this test makes, as the plug-in embeds it: the engine's
// window is the parent's only child, fits itself and the parent to the pages, follows the parent's
// size, shows the project's page,
// switches pages from an event handler without waiting on itself, and ends when the parent goes
// away. Standalone: a top-level window titled after the program.
// Usage: exequelmar_window_test EXEQUELMAR [gtest flags].
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/print_snapshot.h"
#include "read_back.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_engine;  // the program under test, from the command line

constexpr auto kPatience = 15s;  // every wait is bounded: a lost event fails the test, never hangs it

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool eventually(const std::function<bool()>& done) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

class EngineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(ignoreXError);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        m_folder = fs::temp_directory_path() / ("exequelmar_window_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        // The plug-in's helper window: a plain top-level window of the browser's choosing.
        m_parent = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 600, 400, 0, 0, 0);
        XMapWindow(m_display, m_parent);
        XSync(m_display, False);
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_display) XCloseDisplay(m_display);
        if (!HasFailure()) fs::remove_all(m_folder);
    }

    void start(const std::vector<std::string>& args, const std::string& program = g_engine) {
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open((m_folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((m_folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<std::string> copy = args;
            std::string name = program;
            std::vector<char*> argv{name.data()};
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    std::optional<int> exitStatus() {
        const auto end = Clock::now() + kPatience;
        while (Clock::now() < end) {
            int st = 0;
            if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    std::string out() const { return readFile(m_folder / "out.txt"); }
    std::string err() const { return readFile(m_folder / "err.txt"); }

    std::vector<::Window> children() {
        ::Window root, up, *kids = nullptr;
        unsigned int n = 0;
        std::vector<::Window> found;
        if (XQueryTree(m_display, m_parent, &root, &up, &kids, &n))
            for (unsigned int i = 0; i < n; ++i) found.push_back(kids[i]);
        if (kids) XFree(kids);
        return found;
    }
    std::pair<int, int> sizeOf(::Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, w, &a)) return {0, 0};
        return {a.width, a.height};
    }
    qm::Rgb pixel(::Window w, int x, int y) {
        const qm::Bitmap b = qm::test::readWindowPixels(m_display, w, x + 1, y + 1);
        return b.pixel(x, y);
    }

    Display* m_display = nullptr;
    ::Window m_parent = 0;
    fs::path m_folder;
    pid_t m_pid = -1;
};

TEST_F(EngineWindow, LivesInTheGivenWindowAndFollowsIt) {
    const fs::path project = m_folder / "my project.logo";  // a space: the path arrives whole
    std::ofstream(project) << "setbgcolour [255 0 0]\n"
                              "newpage \"second\n"
                              "ask \"second [setbgcolour [0 0 255]]\n"
                              "newpage \"third\n"
                              "ask \"third [setbgcolour [0 255 0]]\n"
                              "print \"ready\n";
    start({std::to_string(m_parent), project.string()});

    ASSERT_TRUE(eventually([&] { return out().find("ready") != std::string::npos; })) << err();
    ASSERT_TRUE(eventually([&] { return children().size() == 1; }));
    const ::Window child = children().front();
    // Once the project is loaded, the window and its parent are fitted to the pages (796 x 499 and
    // a margin of 2 pixels all round), the page in the middle.
    EXPECT_TRUE(eventually([&] { return sizeOf(child) == std::make_pair(800, 503); })) << sizeOf(child).first;
    EXPECT_EQ(sizeOf(m_parent), std::make_pair(800, 503));
    EXPECT_TRUE(eventually([&] { return pixel(child, 20, 20) == qm::rgb(255, 0, 0); }))
        << std::hex << pixel(child, 20, 20);

    // The parent is resized: the child takes the new size.
    XResizeWindow(m_display, m_parent, 700, 450);
    XSync(m_display, False);
    EXPECT_TRUE(eventually([&] { return sizeOf(child) == std::make_pair(700, 450); }));

    // The parent goes away (the page holding the plug-in was closed): the engine ends.
    XDestroyWindow(m_display, m_parent);
    XSync(m_display, False);
    m_parent = 0;
    const std::optional<int> status = exitStatus();
    ASSERT_TRUE(status) << "the engine did not end with its window";
    EXPECT_EQ(*status, 0) << err();
}

TEST_F(EngineWindow, PageSwitchFromAHandlerWhileTheWindowIsUp) {
    const fs::path project = m_folder / "switch.logo";
    std::ofstream(project) << "setbgcolour [255 0 0]\n"
                              "newpage \"second\n"
                              "ask \"second [setbgcolour [0 0 255]]\n"
                              "newpage \"third\n"
                              "ask \"third [setbgcolour [0 255 0]]\n"
                              "ask \"second [setevent \"onShowPage [showpage \"third print \"handled]]\n"
                              "ask \"page1 [setevent \"onHidePage [print \"hidden]]\n"
                              "wait 300\n"
                              "showpage \"second\n"
                              "print \"switched\n";
    start({std::to_string(m_parent), project.string()});
    ASSERT_TRUE(eventually([&] { return out().find("switched") != std::string::npos; })) << out() << err();
    EXPECT_EQ(out(), "hidden\nhandled\nswitched\n");
    ASSERT_EQ(children().size(), 1u);
    const ::Window child = children().front();
    EXPECT_TRUE(eventually([&] { return pixel(child, 20, 20) == qm::rgb(0, 255, 0); }))
        << std::hex << pixel(child, 20, 20);
}

TEST_F(EngineWindow, AWindowIdThatIsNoWindowEndsTheEngine) {
    const fs::path project = m_folder / "p.logo";
    std::ofstream(project) << "print 1\n";
    start({"4000000000", project.string()});
    const std::optional<int> status = exitStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(err().find("cannot show the project in window 4000000000"), std::string::npos) << err();
    EXPECT_EQ(out(), "");
}

void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

std::string titleOf(Display* d, ::Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// Standalone: a top-level window of its own, titled after the executable (until the project sets a
// caption), showing the project.
TEST_F(EngineWindow, StandaloneIsATopLevelWindowNamedAfterTheProgram) {
    const fs::path engine = m_folder / "Space Game.bin";
    fs::copy_file(g_engine, engine);
    const std::string project =
        "setbgcolour [0 0 255]\nprint \"ready\nwait 300\nask \"mainwindow [setcaption [Level 2]]\n";
    std::string tail = project;
    std::string dir = "?project.imp";
    dir.push_back('\0');
    put32(dir, static_cast<std::uint32_t>(project.size()));
    put32(tail, 1);
    tail += dir;
    put32(tail, static_cast<std::uint32_t>(dir.size()));
    tail += "PIMA";
    std::ofstream(engine, std::ios::binary | std::ios::app) << tail;
    fs::permissions(engine, fs::perms::owner_all);
    start({}, engine.string());
    ASSERT_TRUE(eventually([&] { return out().find("ready") != std::string::npos; })) << err();
    std::optional<::Window> found;
    ASSERT_TRUE(eventually([&] {
        ::Window root, up, *kids = nullptr;
        unsigned int n = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &up, &kids, &n))
            for (unsigned int i = 0; i < n; ++i)
                if (titleOf(m_display, kids[i]) == "Space Game") found = kids[i];
        if (kids) XFree(kids);
        return found.has_value();
    })) << "no top-level window titled after the program";
    EXPECT_TRUE(eventually([&] { return pixel(*found, 20, 20) == qm::rgb(0, 0, 255); }));
    // The main window's caption is the window's title.
    EXPECT_TRUE(eventually([&] { return titleOf(m_display, *found) == "Level 2"; })) << titleOf(m_display, *found);
    XDestroyWindow(m_display, *found);
    XSync(m_display, False);
    const std::optional<int> status = exitStatus();
    ASSERT_TRUE(status) << "the engine did not end with its window";
}

// The plug-in's side of a request: a client message to the engine's window, and the reply it waits
// for on a window of its own, matched by serial. Empty when no reply comes in time.
struct Reply {
    long answer = 0;
    std::uint32_t processId = 0;
};
std::optional<Reply> request(Display* d, ::Window engine, long message, long param) {
    static long serial = 100;
    const ::Window replyTo = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom requestAtom = XInternAtom(d, "_QUELMAR_REQUEST", False);
    const Atom replyAtom = XInternAtom(d, "_QUELMAR_REPLY", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = engine;
    e.xclient.message_type = requestAtom;
    e.xclient.format = 32;
    e.xclient.data.l[0] = message;
    e.xclient.data.l[1] = param;
    e.xclient.data.l[2] = ++serial;
    e.xclient.data.l[3] = static_cast<long>(replyTo);
    XSendEvent(d, engine, False, NoEventMask, &e);
    XFlush(d);
    std::optional<Reply> reply;
    const auto end = Clock::now() + kPatience;
    while (!reply && Clock::now() < end) {
        XEvent got;
        if (XCheckTypedWindowEvent(d, replyTo, ClientMessage, &got) && got.xclient.message_type == replyAtom &&
            got.xclient.data.l[0] == message && got.xclient.data.l[1] == serial)
            reply = Reply{got.xclient.data.l[2], static_cast<std::uint32_t>(got.xclient.data.l[3])};
        else
            std::this_thread::sleep_for(10ms);
    }
    XDestroyWindow(d, replyTo);
    return reply;
}

TEST_F(EngineWindow, ACloseRequestEndsTheEngine) {
    std::ofstream(m_folder / "ready.logo") << "launch [forever [wait 10]]\nprint \"ready\n";
    start({std::to_string(m_parent), (m_folder / "ready.logo").string()});
    ASSERT_TRUE(eventually([&] { return out() == "ready\n"; })) << err();
    ASSERT_EQ(children().size(), 1u);
    // Polite, with the project loaded: the engine answers 0 and ends, processes and all.
    const std::optional<Reply> reply = request(m_display, children().front(), 1125, 1);
    ASSERT_TRUE(reply) << "no reply";
    EXPECT_EQ(reply->answer, 0);
    const std::optional<int> status = exitStatus();
    ASSERT_TRUE(status) << "the engine did not end";
    EXPECT_EQ(*status, 0) << err();
}

TEST_F(EngineWindow, APoliteCloseWhileAProjectLoadsAnswersOneAndTheEngineRunsOn) {
    const fs::path project = m_folder / "slow.logo";
    std::ofstream(project) << "print \"loading\nwait 5000\nprint \"loaded\n";
    start({std::to_string(m_parent), project.string()});
    ASSERT_TRUE(eventually([&] { return out() == "loading\n"; })) << err();
    ASSERT_EQ(children().size(), 1u);
    const ::Window engine = children().front();
    const std::optional<Reply> polite = request(m_display, engine, 1125, 1);
    ASSERT_TRUE(polite) << "no reply";
    EXPECT_EQ(polite->answer, 1);
    // The load was stopped; the engine still answers.
    std::this_thread::sleep_for(500ms);
    int st = 0;
    EXPECT_EQ(waitpid(m_pid, &st, WNOHANG), 0) << "the engine ended";
    EXPECT_EQ(out(), "loading\n");
    // Forced: it ends.
    const std::optional<Reply> forced = request(m_display, engine, 1125, 0);
    ASSERT_TRUE(forced) << "no reply";
    EXPECT_EQ(forced->answer, 0);
    ASSERT_TRUE(exitStatus()) << "the engine did not end";
}

TEST_F(EngineWindow, APrintSnapshotHoldsTheWindowsPixels) {
    const fs::path project = m_folder / "drawing.logo";
    std::ofstream(project) << "setbgcolour [255 255 224]\nsetpenwidth 5\nsetpencolour [200 0 40]\n"
                              "repeat 5 [forward 150 right 144]\nprint \"ready\n";
    start({std::to_string(m_parent), project.string()});
    ASSERT_TRUE(eventually([&] { return out() == "ready\n"; })) << err();
    ASSERT_EQ(children().size(), 1u);
    const ::Window engine = children().front();
    // Once the window is fitted to the project's page and shows it.
    EXPECT_TRUE(eventually([&] { return sizeOf(engine) == std::make_pair(800, 503); }));
    EXPECT_TRUE(eventually([&] { return pixel(engine, 20, 20) == qm::rgb(255, 255, 224); }));
    std::this_thread::sleep_for(300ms);
    const auto [width, height] = sizeOf(engine);
    const qm::Bitmap shown = qm::test::readWindowPixels(m_display, engine, width, height);

    const std::optional<Reply> first = request(m_display, engine, 1126, 0);
    ASSERT_TRUE(first) << "no reply";
    ASSERT_NE(first->answer, 0);
    std::string error;
    const auto shared = qm::platform::openPrintSnapshot(first->processId, static_cast<std::uint32_t>(first->answer), error);
    ASSERT_TRUE(shared) << error;
    EXPECT_TRUE(*shared == shown) << shared->width() << "x" << shared->height() << " against " << width << "x" << height;
    // A second one before the release: 0. Released, the section is gone, and a new one can be made.
    const std::optional<Reply> second = request(m_display, engine, 1126, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->answer, 0);
    const std::optional<Reply> released = request(m_display, engine, 1127, 0);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->answer, 0);
    EXPECT_FALSE(qm::platform::openPrintSnapshot(first->processId, static_cast<std::uint32_t>(first->answer), error));
    const std::optional<Reply> third = request(m_display, engine, 1126, 0);
    ASSERT_TRUE(third);
    EXPECT_NE(third->answer, 0);
    request(m_display, engine, 1127, 0);
}

// The engine takes the keyboard back every 3 seconds, but only while the window that holds it is
// the desktop's active window: another program's active window keeps its focus.
TEST_F(EngineWindow, TheFocusComesBackOnlyWhileTheHoldingWindowIsActive) {
    const fs::path project = m_folder / "focus.logo";
    std::ofstream(project) << "print \"ready\n";
    start({std::to_string(m_parent), project.string()});
    ASSERT_TRUE(eventually([&] { return out() == "ready\n"; })) << err();
    ASSERT_EQ(children().size(), 1u);
    const ::Window engine = children().front();
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    auto setActive = [&](::Window w) {
        const long id = static_cast<long>(w);
        XChangeProperty(m_display, DefaultRootWindow(m_display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&id), 1);
        XSetInputFocus(m_display, w, RevertToParent, CurrentTime);
        XSync(m_display, False);
    };
    auto focus = [&] {
        ::Window f = 0;
        int revert = 0;
        XGetInputFocus(m_display, &f, &revert);
        return f;
    };
    // Another program's window is active and has the focus: it keeps it.
    const ::Window other = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 700, 0, 50, 50, 0, 0, 0);
    XMapWindow(m_display, other);
    XSync(m_display, False);
    std::this_thread::sleep_for(200ms);
    setActive(other);
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(focus(), other);
    // The page holding the engine becomes active: within 3 seconds the engine's window has the focus.
    setActive(m_parent);
    EXPECT_TRUE(eventually([&] { return focus() == engine; })) << "focus on " << focus();
    XDeleteProperty(m_display, DefaultRootWindow(m_display), active);
    XDestroyWindow(m_display, other);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: exequelmar_window_test EXEQUELMAR [gtest flags]\n");
        return 2;
    }
    g_engine = argv[1];
    return RUN_ALL_TESTS();
}
