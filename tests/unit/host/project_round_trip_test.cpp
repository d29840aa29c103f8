// A project made in Logo, saved with save ids and loaded into a clean engine, is written again
// as the same text and shows the same page (its turtles: what turtles draw is kept with the
// page's picture, saved once images are); and the engine reads projects as they are written
// elsewhere: line mode, the procedure keyword of the project's language, byte 26.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clipboard.h"
#include "engine.h"
#include "file_open.h"
#include "global_lock.h"
#include "graphic_objects.h"
#include "language.h"
#include "project_file.h"
#include "project_load.h"
#include "script.h"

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
