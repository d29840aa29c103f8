// A project made in Logo, saved with save ids and loaded into a clean engine, is written again
// as the same text and shows the same page (its turtles: what turtles draw is kept with the
// page's picture, saved once images are); and the engine reads projects as they are written
// elsewhere: line mode, the procedure keyword of the project's language, byte 26.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "host/engine.h"
#include "host/file_open.h"
#include "objects/global_lock.h"
#include "graphics/graphic_objects.h"
#include "graphics/image/lgf.h"
#include "values/language.h"
#include "host/main_window.h"
#include "host/project_file.h"
#include "host/project_load.h"
#include "host/script.h"

namespace qm {
namespace {

struct Captured : TextOutput {
    std::string text;
    void write(const std::string& t) override { text += t; }
};

// Everything after the header line (whose date differs from save to save).
std::string withoutHeader(const std::string& text) {
    const size_t nl = text.find("\r\n");
    return nl == std::string::npos ? text : text.substr(nl);
}

std::string clipboardText() {
    ProjectContents c;
    ProjectFailure f;
    EXPECT_TRUE(readProjectBytes(clipboard().getBuffer(kClipImages).value_or(std::vector<std::uint8_t>{}), c, f))
        << f.message;
    return c.text;
}

std::optional<Bitmap> currentFrame() {
    LockedScope locked;
    tlogopage* page = currentPage();
    if (!page || !page->surface) return std::nullopt;
    return page->surface->frame();
}

// Every page of the main window, in its order: its name and what it shows.
std::vector<std::pair<std::string, Bitmap>> pageFrames() {
    LockedScope locked;
    std::vector<std::pair<std::string, Bitmap>> out;
    if (tSplitwindow* w = mainWindow())
        for (tlogopage* page : w->pages())
            if (page->surface) out.emplace_back(page->name, page->surface->frame());
    return out;
}

void loadInto(Engine& e, const std::string& path) {
    e.runInMain(
        [&e, path](ProcessContext& cx) {
            try {
                loadProject(cx, path);
            } catch (eLogoException& ex) {
                e.reportError(ex);
            }
        },
        true);
    e.waitForProcesses(nullptr);
}

const char* const kProject = R"(newclass [] "animal [sound squeak]
newclass "turtle "dog [legs 4]
new "dog [name rex]
ask "rex [haveown "speed 9 pu fd 20 rt 45]
ask "rex [setevent "onClick [print "clicked]]
new "animal [name bird]
ask "bird [addbehaviour "rex]
new "turtle [name t2]
ask "t2 [pu setpc 4 rt 90 fd 50]
new "turtle [name t3 heading 45]
reorder "t3
to greet :who
print se "hello :who
end
to startup
print "started
end
make "g [1 2 3]
)";

TEST(ProjectRoundTrip, SavedWithIdsAndLoadedIntoACleanEngine) {
    std::string first;
    std::optional<Bitmap> before;
    {
        Engine e;
        std::string error;
        ASSERT_TRUE(e.start("english", error)) << error;
        e.startEmptyProject();
        ASSERT_EQ(runScript(e, kProject), 0);
        ASSERT_EQ(runScript(e, "(save \"clipboard [:g])"), 0);
        first = clipboardText();
        before = currentFrame();
    }
    ASSERT_TRUE(before);
    EXPECT_NE(first.find("#1'"), std::string::npos) << first;  // written with ids
    EXPECT_NE(first.find("#1'reorder (list #"), std::string::npos) << first;  // the stacking order
    EXPECT_NE(first.find("make \"g [1 2 3]"), std::string::npos) << first;    // the global named
    Engine e;
    std::string error;
    ASSERT_TRUE(e.start("english", error)) << error;
    Captured out;
    e.context().output = &out;
    loadInto(e, "clipboard");
    EXPECT_EQ(e.errorCount, 0);
    EXPECT_NE(out.text.find("started"), std::string::npos);
    ASSERT_EQ(runScript(e, "(save \"clipboard [:g])"), 0);
    EXPECT_EQ(withoutHeader(clipboardText()), withoutHeader(first));
    std::optional<Bitmap> after = currentFrame();
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after == *before);
}

// Images everywhere a project keeps them: the page's picture (saved with pagebg), turtle shapes, an
// object's variables (whole and inside a list), globals and property lists; a second page with its
// own turtle and picture, the window's caption, border and shown page.
const char* const kProjectWithImages = R"(bgfilledrectangle [10 10 60 40]
make "pic takepicture [[-398 249] [-330 190]]
newclass [] "animal [sound squeak]
newclass "turtle "dog [legs 4]
new "dog [name rex]
ask "rex [haveown "speed 9 pu fd 20 rt 45 setshape :pic]
ask "rex [setevent "onClick [print "clicked]]
new "animal [name bird]
ask "bird [addbehaviour "rex]
ask "bird [haveown "portrait :pic haveown "album (list "a :pic [b c] loadimage "*turtle)]
new "turtle [name t2]
ask "t2 [pu setpc 4 rt 90 fd 50 pd fd 30]
new "turtle [name t3 heading 45]
reorder "t3
newpage "second
showpage "second
setbgcolour 14
bgfilledellipse [100 100 200 160]
maketurtle "t4
ask "t4 [pu setpos [-100 50] setshape :pic]
ask "second [setevent "onShowPage [print "shown]]
mainwindow'setcaption "|A saved project|
mainwindow'setborderColour 5
pprop "things "pic :pic
pprop "things "n 3
to greet :who
print se "hello :who
end
to startup
print "started
end
make "g (list 1 :pic [2 3])
make "single :pic
)";

TEST(ProjectRoundTrip, ImagesPagesAndTheWindowComeBackTheSame) {
    std::string first;
    std::vector<std::pair<std::string, Bitmap>> before;
    {
        Engine e;
        std::string error;
        ASSERT_TRUE(e.start("english", error)) << error;
        e.startEmptyProject();
        ASSERT_EQ(runScript(e, kProjectWithImages), 0);
        ASSERT_EQ(runScript(e, "(save [clipboard [pagebg]] [:g :single])"), 0);
        first = clipboardText();
        before = pageFrames();
    }
    ASSERT_EQ(before.size(), 2u);
    ProjectContents saved;
    ProjectFailure f;
    ASSERT_TRUE(readProjectBytes(clipboard().getBuffer(kClipImages).value_or(std::vector<std::uint8_t>{}), saved, f)) << f.message;
    // Two page pictures and the one picture every other value shares; the default turtle is 0.
    EXPECT_EQ(saved.images.size(), 3u) << first;
    EXPECT_NE(first.find("album [a [] [b c] []]"), std::string::npos) << first;
    EXPECT_NE(first.find("[0 5 4]"), std::string::npos) << first;
    // The window's own settings: not its parent window, not the rows it answers in a fixed way.
    EXPECT_NE(first.find("main'.setstate. [\r\n\t4 [0 0]\r\n\t5 [500 400]\r\n\t10 true\r\n\t19 second\r\n"
                         "\t20 |A saved project|\r\n\t62 []\r\n\t173 5\r\n\t175 true\r\n\t176 []\r\n\t177 false\r\n\r\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\r\n\r\nsetplist \"things deepreplace [2] [pic [] n 3] ( main'.loadimage 2 )\r\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("make \"single ( main'.loadimage "), std::string::npos) << first;

    Engine e;
    std::string error;
    ASSERT_TRUE(e.start("english", error)) << error;
    Captured out;
    e.context().output = &out;
    e.errorSink = [&](const eLogoException& ex) { out.text += "error " + std::to_string(ex.code) + "\r\n"; };
    loadInto(e, "clipboard");
    EXPECT_EQ(e.errorCount, 0) << out.text;
    EXPECT_NE(out.text.find("started"), std::string::npos);
    // The saved active page is shown while the project is read, and hears onShowPage once, at the end.
    const size_t shown = out.text.find("shown");
    ASSERT_NE(shown, std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("shown", shown + 1), std::string::npos) << out.text;
    ASSERT_EQ(runScript(e, "(save [clipboard [pagebg]] [:g :single])"), 0);
    EXPECT_EQ(withoutHeader(clipboardText()), withoutHeader(first));
    std::vector<std::pair<std::string, Bitmap>> after = pageFrames();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(before[i].first);
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_TRUE(after[i].second == before[i].second);
    }
    // The values hold the pictures again, and the window its settings.
    out.text.clear();
    const char* const queries = "print (list mainwindow'activePage mainwindow'caption mainwindow'borderColour)\n"
                                "print (item 2 :g) = :single\n"
                                "print (gprop \"things \"pic) = :single\n"
                                "print page1'bird'portrait = :single\n"
                                "print page1'rex'shape = :single\n"
                                "print imagesize :single\n"
                                "print (item 4 page1'bird'album) = loadimage \"*turtle\n";
    ASSERT_EQ(runScript(e, queries), 0) << out.text;
    EXPECT_EQ(out.text, "second A saved project 5\r\ntrue\r\ntrue\r\ntrue\r\ntrue\r\n68 59\r\ntrue\r\n");
}

// pagebg and panebg decide whether pages and panes keep their pictures in a saved project: each
// picture is then one image of the container, put back as the background when read.
TEST(ProjectRoundTrip, PicturesOfPagesAndPanesGoOnlyWhenAsked) {
    struct Case {
        const char* options;
        size_t images;
        bool pageTable, paneTable;
    } cases[] = {
        {"[]", 0, false, false},
        {"[pagebg]", 1, true, false},
        {"[panebg]", 1, false, true},
        {"[pagebg panebg]", 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ProjectContents saved;
        std::vector<std::pair<std::string, Bitmap>> before;
        std::string error;
        {
            Engine e;
            ASSERT_TRUE(e.start("english", error)) << error;
            e.startEmptyProject();
            ASSERT_EQ(runScript(e, "eraseobject \"turtle1\nbgfilledrectangle [5 5 40 30]\n"
                                   "new \"pane [name p1 aPos [100 50] size [80 60]]\n"
                                   "ask \"p1 [setbgcolour 3 bgfilledellipse [10 10 50 40]]\n"
                                   "save [clipboard " + std::string(c.options) + "]"),
                      0);
            ProjectFailure f;
            ASSERT_TRUE(readProjectBytes(clipboard().getBuffer(kClipImages).value_or(std::vector<std::uint8_t>{}), saved, f)) << f.message;
            before = pageFrames();
        }
        EXPECT_EQ(saved.images.size(), c.images) << saved.text;
        const size_t page = saved.text.find(".new. \"page"), pane = saved.text.find(".new. \"pane");
        ASSERT_NE(pane, std::string::npos);
        EXPECT_EQ(saved.text.find("\t[[", page) < pane, c.pageTable) << saved.text;
        EXPECT_EQ(saved.text.find("\t[[", pane) != std::string::npos, c.paneTable) << saved.text;
        if (c.images != 2) continue;
        Engine again;
        ASSERT_TRUE(again.start("english", error)) << error;
        std::string errors;
        again.errorSink = [&](const eLogoException& ex) { errors += "error " + std::to_string(ex.code) + "\r\n"; };
        loadInto(again, "clipboard");
        EXPECT_EQ(again.errorCount, 0) << errors << saved.text;
        std::vector<std::pair<std::string, Bitmap>> after = pageFrames();
        ASSERT_EQ(after.size(), 1u);
        ASSERT_EQ(before.size(), 1u);
        EXPECT_TRUE(after[0].second == before[0].second);
    }
}

ImageData imageOfSize(int w, int h) {
    std::optional<ImageData> d = imageFromBitmap(*Bitmap::create(w, h, 0x0000FF));
    return *d;
}

// The loaded-image list: the last image chunk is image 1, 0 is the built-in turtle, and
// .setloadimage replaces the list with a file's images (none when the file is missing) only while
// a project is read; a damaged file is an error rather than images silently lost.
TEST(ProjectText, LoadedImagesAndSetloadimage) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qm-loadimage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setStartFolder(folder.string());
    {
        std::vector<std::uint8_t> lgf;
        ASSERT_TRUE(appendLgfImage(lgf, imageOfSize(7, 3)).ok());
        ASSERT_TRUE(appendLgfImage(lgf, imageOfSize(9, 4)).ok());
        std::ofstream(folder / "more.lgf", std::ios::binary).write(reinterpret_cast<const char*>(lgf.data()),
                                                                   static_cast<std::streamsize>(lgf.size()));
        std::ofstream(folder / "broken.lgf", std::ios::binary) << "LGF04\x01\x00\x00\x00IM 1\xff\x00\x00\x00";
    }
    struct Case {
        const char* what;
        const char* text;
        const char* printed;
    } cases[] = {
        {"the last chunk is image 1", "print imagesize .loadimage 1\r\n\r\nprint imagesize .loadimage 2\r\n",
         "1 6\r\n2 5\r\n"},
        {"0 is the built-in turtle", "print (.loadimage 0) = loadimage \"*turtle\r\n", "true\r\n"},
        {"beyond the list", "print .loadimage 3\r\n", "error 26\r\n"},
        {"a file's images replace the list", ".setloadimage \"more.lgf\r\n\r\nprint imagesize .loadimage 1\r\n\r\n"
                                              "print imagesize .loadimage 2\r\n\r\nprint .loadimage 3\r\n",
         "9 4\r\n7 3\r\nerror 26\r\n"},
        {"a missing file empties it", ".setloadimage \"nothing.lgf\r\n\r\nprint .loadimage 1\r\n", "error 26\r\n"},
        {"a damaged file is an error", ".setloadimage \"broken.lgf\r\n", "error 70\r\n"},
        {"image numbers of a state list", "newclass [] \"holder []\r\n\r\n.new. \"holder [132 h pic [] pics [a []] [[1 1] [2 2 2]]\r\n\r\n"
                                          "print imagesize h'pic\r\n\r\nprint imagesize item 2 h'pics\r\n",
         "1 6\r\n2 5\r\n"},
        {"a number the list lacks is the built-in turtle", "newclass [] \"holder []\r\n\r\n"
                                                          ".new. \"holder [132 h pic [] [[9 1]]\r\n\r\n"
                                                          "print h'pic = loadimage \"*turtle\r\n",
         "true\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written as images 1 and 2: the container holds image 2 first, and reading numbers the
        // chunks from the last.
        clipboard().putBuffer(kClipImages, writeProjectBytes("english", c.text, {imageOfSize(1, 6), imageOfSize(2, 5)}));
        Engine e;
        std::string error;
        ASSERT_TRUE(e.start("english", error)) << error;
        Captured out;
        e.context().output = &out;
        e.errorSink = [&](const eLogoException& ex) { out.text += "error " + std::to_string(ex.code) + "\r\n"; };
        loadInto(e, "clipboard");
        EXPECT_EQ(out.text, c.printed);
        // Once the reading is over there is no list.
        out.text.clear();
        runScript(e, ".setloadimage \"more.lgf\nprint .loadimage 1");
        EXPECT_EQ(out.text, "error 35\r\nerror 26\r\n");
    }
    setStartFolder("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A project container written byte for byte: "LGF04", one chunk, the "TX 1" chunk of the text.
std::vector<std::uint8_t> containerOf(const std::string& text) {
    std::string b = "LGF04";
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(1);
    b += "TX 1";
    put32(static_cast<std::uint32_t>(text.size()));
    b += text;
    return {b.begin(), b.end()};
}

// The main window's block as projects are saved: a state block run on the main object, bare (names)
// or after the main word (ids), holding the shown page, the window's procedures (startup among them)
// and its events. The project opens on the saved page, that page hears onShowPage, the startup
// procedure found in the window runs in it, and the window's event is the window's.
TEST(ProjectText, TheMainWindowsBlockGoesToTheWindow) {
    const std::string pages = "; language: \"english\" name: \"w.imp\"  version: \"1.5\"  date: 01.02.2024 10:00:00\r\n\r\n"
                              ".new. \"page [.name first\r\n\r\n"
                              ".new. \"page [.name second\r\n\tevent'onShowPage [print se \"shown myname]\r\n\r\n";
    const std::string pagesWithIds = "; language: \"english\" name: \"w.imp\"  version: \"1.5\"  date: 01.02.2024 10:00:00\r\n\r\n"
                                     "main'.new. \"page [132 first\r\n\r\n"
                                     "main'.new. \"page [132 second\r\n\tevent'onShowPage [print se \"shown myname]\r\n\r\n";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a bare block, written with names", pages + ".setstate. [\r\n\tactivePage second\r\n"
                                                     "\tdefine'startup [[] [print se \"started myname]]\r\n"
                                                     "\tevent'onPagelistChanged [make \"heard \"pages]\r\n\r\n"},
        {"after the main word, written with ids", pagesWithIds + "main'.setstate. [\r\n\t19 second\r\n"
                                                                 "\tdefine'startup |to startup\xB6print se \"started myname\xB6" "end|\r\n"
                                                                 "\tevent'onPagelistChanged [make \"heard \"pages]\r\n\r\n"},
        {"named by the window's name", pages + "mainwindow'.setstate. [\r\n\tactivePage second\r\n"
                                               "\tdefine'startup [[] [print se \"started myname]]\r\n"
                                               "\tevent'onPagelistChanged [make \"heard \"pages]\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard().putBuffer(kClipImages, containerOf(c.text));
        Engine e;
        std::string error;
        ASSERT_TRUE(e.start("english", error)) << error;
        Captured out;
        e.context().output = &out;
        e.errorSink = [&](const eLogoException& ex) { out.text += "error " + std::to_string(ex.code) + "\r\n"; };
        loadInto(e, "clipboard");
        EXPECT_EQ(out.text, "shown second\r\nstarted second\r\n");
        out.text.clear();
        ASSERT_EQ(runScript(e, "print mainwindow'activePage\nprint namep \"activePage\nnewpage \"third\n"
                                 "waituntil [namep \"heard]\nprint :heard"),
                  0)
            << out.text;
        EXPECT_EQ(out.text, "second\r\nfalse\r\npages\r\n");
        // Saved again, the block is written as it was read.
        ASSERT_EQ(runScript(e, "save \"clipboard"), 0);
        EXPECT_NE(clipboardText().find("\r\nmain'.setstate. [\r\n"), std::string::npos) << clipboardText();
    }
}

// A startup procedure defined at the top of a text (outside the window's block) still runs.
TEST(ProjectText, AStartupAtTheTopRunsToo) {
    clipboard().putBuffer(kClipImages, containerOf("to startup\r\nprint \"top\r\nend\r\n"));
    Engine e;
    std::string error;
    ASSERT_TRUE(e.start("english", error)) << error;
    Captured out;
    e.context().output = &out;
    loadInto(e, "clipboard");
    EXPECT_EQ(out.text, "top\r\n");
}

TEST(ProjectText, RulesOfTheReader) {
    struct Case {
        const char* what;
        std::string language;
        std::string text;
        std::string printed;
        int errors;
    } cases[] = {
        {"lines join up to an empty line", "english", "print\r\n\"a\r\n\r\nprint \"b\r\n", "a\r\nb\r\n", 0},
        {"line mode: one instruction a line", "english", ";!\r\nprint \"a\r\nprint \"b\r\n", "a\r\nb\r\n", 0},
        {"a tab is a blank", "english", "print\t\"a\r\n", "a\r\n", 0},
        {"byte 26 is a control byte like the others", "english", "print \"a\r\n\r\n\x1a\r\nprint \"b\r\n", "", 1},
        {"the procedure keyword of the project's language", "czech",
         "nauč pozdrav\r\npiš \"ahoj\r\nkonec\r\n\r\npozdrav\r\n", "ahoj\r\n", 0},
        {"marked internal names in the current language's words", "czech", "·print \"ahoj\r\n", "ahoj\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard().putBuffer(kClipImages, writeProjectBytes(c.language, utf8ToCp1250(c.text), {}));
        Engine e;
        std::string error;
        ASSERT_TRUE(e.start(c.language, error)) << error;
        Captured out;
        e.context().output = &out;
        e.errorSink = [&](const eLogoException& ex) { out.text += "error " + std::to_string(ex.code) + "\r\n"; };
        loadInto(e, "clipboard");
        if (c.errors) EXPECT_NE(out.text.find("error 60"), std::string::npos) << out.text;
        else EXPECT_EQ(out.text, c.printed);
        EXPECT_EQ(e.errorCount, c.errors);
    }
}

TEST(ProjectText, LoadtextCutsTheClipboardTextIntoLines) {
    struct Case {
        std::string data;
        bool container;
        const char* shown;
    } cases[] = {
        {"a\r\n\nb\r\n", true, "[a b]"},       // CR LF LF: one line end, the LF line vanishes
        {"a\rb\r\rc", false, "[a b || c]"},     // CR CR: an empty line between
        {"\n\nx", false, "[|| x]"},
        {"", true, "[]"},
    };
    Engine e;
    std::string error;
    ASSERT_TRUE(e.start("english", error)) << error;
    Captured out;
    e.context().output = &out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        clipboard().putBuffer(kClipImages, c.container ? writeProjectBytes("english", c.data, {})
                                                       : std::vector<std::uint8_t>(c.data.begin(), c.data.end()));
        out.text.clear();
        ASSERT_EQ(runScript(e, "show loadtext \"clipboard"), 0);
        EXPECT_EQ(out.text, std::string(c.shown) + "\r\n");
    }
}

} // namespace
} // namespace qm
