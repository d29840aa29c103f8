// exeQuelmar's window, running projects packed by quelmar. Embedded in a window this test makes, as
// the plug-in embeds it: the engine's window is the parent's only child, fits itself and the parent
// to the pages, follows the parent's size, shows the project's page (of a project file or a
// package), switches pages from an event handler without waiting on itself, hands a project of
// another language to a fresh engine in the same window, and ends when the parent goes away.
// Standalone: a top-level window titled after the program, maximised, and at the size of its pages
// when first restored.
// Usage: exequelmar_window_test EXEQUELMAR QUELMAR [gtest flags].
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/print_snapshot.h"
#include "program_run.h"
#include "read_back.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qm::test::eventually;
using qm::test::kPatience;
using qm::test::readFile;

std::string g_engine;   // the program under test, from the command line
std::string g_quelmar;  // packs the projects it runs

class EngineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(qm::test::ignoreXError);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() / ("exequelmar_window_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The plug-in's helper window: a plain top-level window of the browser's choosing.
        m_parent = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 600, 400, 0, 0, 0);
        XMapWindow(m_display, m_parent);
        XSync(m_display, False);
    }
    void TearDown() override {
        m_run.reset();  // killed when it is still running
        if (m_display) XCloseDisplay(m_display);
        if (!HasFailure()) fs::remove_all(m_folder);
    }

    // The project text (UTF-8) packed by quelmar as `out` (.imp or .iip) in the test's folder.
    fs::path pack(const std::string& text, const std::string& out, const std::string& language = "english") {
        const fs::path source = m_folder / (out + ".lgo");
        std::ofstream(source, std::ios::binary) << text;
        qm::test::ProgramRun packer(g_quelmar, m_folder,
                                    {"pack", "--language", language, "-o", (m_folder / out).string(), source.string()});
        EXPECT_EQ(packer.exitStatus(), 0) << packer.err();
        return m_folder / out;
    }
    void start(const std::vector<std::string>& args, const std::string& program = g_engine) {
        m_run = std::make_unique<qm::test::ProgramRun>(program, m_folder, args);
    }
    std::optional<int> exitStatus() { return m_run->exitStatus(); }
    std::string out() const { return m_run->out(); }
    std::string err() const { return m_run->err(); }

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
    std::unique_ptr<qm::test::ProgramRun> m_run;
};

// Three pages of three colours, the first shown; "ready" once the project has started.
const char* const kPages = "new \"page [name page1]\n"
                           "ask \"page1 [setbgcolour [255 0 0]]\n"
                           "newpage \"second\n"
                           "ask \"second [setbgcolour [0 0 255]]\n"
                           "newpage \"third\n"
                           "ask \"third [setbgcolour [0 255 0]]\n"
                           "\n"
                           "to startup\n"
                           "print \"ready\n"
                           "end\n";

TEST_F(EngineWindow, LivesInTheGivenWindowAndFollowsIt) {
    const fs::path project = pack(kPages, "my project.imp");  // a space: the path arrives whole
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

// A package holds its project in its stream: the same pages show.
TEST_F(EngineWindow, APackageShowsItsProject) {
    start({std::to_string(m_parent), pack(kPages, "game.iip").string()});
    ASSERT_TRUE(eventually([&] { return out() == "ready\n"; })) << out() << err();
    ASSERT_TRUE(eventually([&] { return children().size() == 1; }));
    EXPECT_TRUE(eventually([&] { return pixel(children().front(), 20, 20) == qm::rgb(255, 0, 0); }))
        << std::hex << pixel(children().front(), 20, 20);
}

TEST_F(EngineWindow, PageSwitchFromAHandlerWhileTheWindowIsUp) {
    const fs::path project = pack(std::string(kPages, std::string(kPages).find("to startup")) +
                                      "to startup\n"
                                      "ask \"second [setevent \"onShowPage [showpage \"third print \"handled]]\n"
                                      "ask \"page1 [setevent \"onHidePage [print \"hidden]]\n"
                                      "wait 300\n"
                                      "showpage \"second\n"
                                      "print \"switched\n"
                                      "end\n",
                                  "switch.imp");
    start({std::to_string(m_parent), project.string()});
    ASSERT_TRUE(eventually([&] { return out().find("switched") != std::string::npos; })) << out() << err();
    EXPECT_EQ(out(), "hidden\nhandled\nswitched\n");
    ASSERT_EQ(children().size(), 1u);
    const ::Window child = children().front();
    EXPECT_TRUE(eventually([&] { return pixel(child, 20, 20) == qm::rgb(0, 255, 0); }))
        << std::hex << pixel(child, 20, 20);
}

TEST_F(EngineWindow, AWindowIdThatIsNoWindowEndsTheEngine) {
    start({"4000000000", pack(kPages, "p.imp").string()});
    const std::optional<int> status = exitStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(err().find("cannot show the project in window 4000000000"), std::string::npos) << err();
    EXPECT_EQ(out(), "");
}

// An English engine loads a Czech project: it closes, and a fresh engine started in Czech takes its
// place in the same window and runs the project (its Czech words, its page); its startup procedure
// only when loadproject asked for one.
TEST_F(EngineWindow, AProjectInAnotherLanguageRunsInAFreshEngine) {
    struct Case {
        const char* loadproject;
        const char* printed;
    };
    const Case cases[] = {
        {"loadproject \"pozdrav", "english\nahoj\n"},
        {"loadproject [pozdrav [erased]]", "english\n"},
    };
    pack("nový \"stránka [jméno strana1]\n"
         "strana1'změňbarvupozadí [0 128 0]\n"
         "\n"
         "nauč start\n"
         "piš \"ahoj\n"
         "konec\n",
         "pozdrav.imp", "czech");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadproject);
        if (!m_parent) {
            m_parent = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 600, 400, 0, 0, 0);
            XMapWindow(m_display, m_parent);
            XSync(m_display, False);
        }
        const fs::path english = pack(std::string("new \"page [name page1]\n"
                                                  "\n"
                                                  "to startup\n"
                                                  "print \"english\n") +
                                          c.loadproject + "\nprint \"not\nend\n",
                                      "start.imp");
        start({std::to_string(m_parent), english.string()});
        // The first engine ends by itself once the fresh one is on its way; both print to the same output.
        const std::optional<int> status = exitStatus();
        ASSERT_TRUE(status) << "the English engine did not close";
        EXPECT_EQ(*status, 0) << err();
        ASSERT_TRUE(eventually([&] { return children().size() == 1; }));
        EXPECT_TRUE(eventually([&] { return pixel(children().front(), 20, 20) == qm::rgb(0, 128, 0); }))
            << std::hex << pixel(children().front(), 20, 20);
        EXPECT_TRUE(eventually([&] { return out() == c.printed; })) << out() << err();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // and nothing after it
        EXPECT_EQ(out(), c.printed);
        // The fresh engine ends with its window, as the first one would have.
        XDestroyWindow(m_display, m_parent);
        XSync(m_display, False);
        m_parent = 0;
    }
}

// A standalone engine: the engine with a package's stream after it, named `name`.
fs::path standaloneEngine(const fs::path& package, const fs::path& name) {
    fs::copy_file(g_engine, name);
    std::ofstream(name, std::ios::binary | std::ios::app) << readFile(package).substr(5);
    fs::permissions(name, fs::perms::owner_all);
    return name;
}

// Standalone: a top-level window of its own, titled after the executable (until the project sets a
// caption), maximised, showing the project.
TEST_F(EngineWindow, StandaloneIsATopLevelWindowNamedAfterTheProgram) {
    const fs::path engine = standaloneEngine(pack("new \"page [name page1]\n"
                                                  "ask \"page1 [setbgcolour [0 0 255]]\n"
                                                  "\n"
                                                  "to startup\n"
                                                  "print \"ready\n"
                                                  "wait 300\n"
                                                  "ask \"mainwindow [setcaption [Level 2]]\n"
                                                  "end\n",
                                                  "space.iip"),
                                             m_folder / "Space Game.bin");
    start({}, engine.string());
    ASSERT_TRUE(eventually([&] { return out().find("ready") != std::string::npos; })) << err();
    std::optional<::Window> found;
    ASSERT_TRUE(eventually([&] {
        found = qm::test::findWindowTitled(m_display, DefaultRootWindow(m_display), "Space Game");
        return found.has_value();
    })) << "no top-level window titled after the program";
    // Maximised: the whole screen (there is no window manager to take a part of it), the page in
    // the middle.
    const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
    EXPECT_EQ(sizeOf(*found), std::make_pair(screenWidth, screenHeight));
    EXPECT_TRUE(eventually([&] { return pixel(*found, screenWidth / 2, screenHeight / 2) == qm::rgb(0, 0, 255); }));
    // The main window's caption is the window's title.
    EXPECT_TRUE(eventually([&] { return qm::test::windowTitle(m_display, *found) == "Level 2"; }))
        << qm::test::windowTitle(m_display, *found);
    XDestroyWindow(m_display, *found);
    XSync(m_display, False);
    const std::optional<int> status = exitStatus();
    ASSERT_TRUE(status) << "the engine did not end with its window";
}

// What a window manager does when the user restores a maximised window: the maximised states leave
// the window's _NET_WM_STATE. Maximising puts them back.
void setMaximised(Display* d, ::Window w, bool maximised) {
    const Atom state[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                           XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), maximised ? 2 : 0);
    XSync(d, False);
}

bool isMaximised(Display* d, ::Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type, &format, &count,
                       &after, &data);
    if (data) XFree(data);
    return count == 2;
}

// The first restoring of the maximised window gives it the size of the project's pages and a margin
// of 2 pixels all round, limited to the screen, moved left and up until it is wholly on the screen.
// Later restorings leave the size to the user.
TEST_F(EngineWindow, StandaloneTakesThePagesSizeWhenFirstRestored) {
    const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
    struct Case {
        const char* name;
        const char* pageSize;
        std::pair<int, int> movedTo;  // by the user, before restoring
        std::pair<int, int> size, at;
    };
    const Case cases[] = {
        {"Default Page", "796 499", {600, 400}, {800, 503}, {screenWidth - 800, screenHeight - 503}},
        {"Small Page", "300 200", {10, 20}, {304, 204}, {10, 20}},
        {"Huge Page", "3000 2000", {50, 50}, {screenWidth, screenHeight}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path engine = standaloneEngine(pack(std::string("new \"page [name page1 size [") + c.pageSize +
                                                          "]]\nask \"page1 [setbgcolour [0 0 255]]\n\n"
                                                          "to startup\nprint \"ready\nend\n",
                                                      std::string(c.name) + ".iip"),
                                                 m_folder / c.name);
        start({}, engine.string());
        ASSERT_TRUE(eventually([&] { return out() == "ready\n"; })) << err();
        std::optional<::Window> window;
        ASSERT_TRUE(eventually([&] {
            window = qm::test::findWindowTitled(m_display, DefaultRootWindow(m_display), c.name);
            return window.has_value();
        }));
        EXPECT_TRUE(isMaximised(m_display, *window));
        // Loaded and shown: the loading panel has gone from the middle of the screen.
        EXPECT_TRUE(eventually([&] { return pixel(*window, screenWidth / 2, screenHeight / 2) == qm::rgb(0, 0, 255); }));
        XMoveWindow(m_display, *window, c.movedTo.first, c.movedTo.second);
        setMaximised(m_display, *window, false);
        const auto placed = [&] {
            XWindowAttributes a{};
            XGetWindowAttributes(m_display, *window, &a);
            return std::make_pair(std::make_pair(a.width, a.height), std::make_pair(a.x, a.y));
        };
        EXPECT_TRUE(eventually([&] { return placed() == std::make_pair(c.size, c.at); }))
            << placed().first.first << " x " << placed().first.second << " at " << placed().second.first << ", "
            << placed().second.second;
        // The page is in the window's top-left corner but for the margin.
        EXPECT_TRUE(eventually([&] { return pixel(*window, 2, 2) == qm::rgb(0, 0, 255); }))
            << std::hex << pixel(*window, 2, 2);

        // The user gives it another size and maximises and restores it again: it is left alone.
        XResizeWindow(m_display, *window, 250, 150);
        XSync(m_display, False);
        setMaximised(m_display, *window, true);
        setMaximised(m_display, *window, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(sizeOf(*window), std::make_pair(250, 150));

        XDestroyWindow(m_display, *window);
        XSync(m_display, False);
        ASSERT_TRUE(exitStatus()) << "the engine did not end with its window";
    }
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

// The engine's window tells its parent that it exists (message 1128, carrying its id), as the
// plug-in waits for it to.
TEST_F(EngineWindow, ItsWindowAnnouncesItselfToTheParent) {
    const fs::path project = pack(kPages, "announce.imp");
    start({std::to_string(m_parent), project.string()});
    const Atom requestAtom = XInternAtom(m_display, "_QUELMAR_REQUEST", False);
    std::optional<XClientMessageEvent> announced;
    ASSERT_TRUE(eventually([&] {
        XEvent e;
        while (XCheckTypedWindowEvent(m_display, m_parent, ClientMessage, &e))
            if (e.xclient.message_type == requestAtom && e.xclient.data.l[0] == 1128) announced = e.xclient;
        return announced.has_value();
    })) << err();
    ASSERT_EQ(children().size(), 1u);
    EXPECT_EQ(static_cast<::Window>(announced->data.l[1]), children().front());
    EXPECT_EQ(static_cast<::Window>(announced->data.l[3]), children().front());
    EXPECT_GT(announced->data.l[4], 0);
}

TEST_F(EngineWindow, ACloseRequestEndsTheEngine) {
    const fs::path project = pack("new \"page [name page1]\n\nto startup\nlaunch [forever [wait 10]]\nprint \"ready\nend\n",
                                  "ready.imp");
    start({std::to_string(m_parent), project.string()});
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
    // The project's text itself takes its time: the load is still running when the request comes.
    const fs::path project = pack("new \"page [name page1]\nprint \"loading\nwait 5000\nprint \"loaded\n", "slow.imp");
    start({std::to_string(m_parent), project.string()});
    ASSERT_TRUE(eventually([&] { return out() == "loading\n"; })) << err();
    ASSERT_EQ(children().size(), 1u);
    const ::Window engine = children().front();
    const std::optional<Reply> polite = request(m_display, engine, 1125, 1);
    ASSERT_TRUE(polite) << "no reply";
    EXPECT_EQ(polite->answer, 1);
    // The load was stopped; the engine still answers.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(m_run->running()) << "the engine ended";
    EXPECT_EQ(out(), "loading\n");
    // Forced: it ends.
    const std::optional<Reply> forced = request(m_display, engine, 1125, 0);
    ASSERT_TRUE(forced) << "no reply";
    EXPECT_EQ(forced->answer, 0);
    ASSERT_TRUE(exitStatus()) << "the engine did not end";
}

TEST_F(EngineWindow, APrintSnapshotHoldsTheWindowsPixels) {
    const fs::path project = pack("new \"page [name page1]\nask \"page1 [setbgcolour [255 255 224]]\n\n"
                                  "to startup\nask \"page1 [new \"turtle [name t1]]\n"
                                  "ask \"t1 [setpenwidth 5 setpencolour [200 0 40] repeat 5 [forward 150 right 144]]\n"
                                  "print \"ready\nend\n",
                                  "drawing.imp");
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
    const fs::path project = pack("new \"page [name page1]\n\nto startup\nprint \"ready\nend\n", "focus.imp");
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: exequelmar_window_test EXEQUELMAR QUELMAR [gtest flags]\n");
        return 2;
    }
    g_engine = fs::absolute(argv[1]).string();
    g_quelmar = fs::absolute(argv[2]).string();
    return RUN_ALL_TESTS();
}
