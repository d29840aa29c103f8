// The text boxes' editor as pure code: documents and their runs, positions counted with CR LF,
// layout (wrap, breaks, line heights), editing with undo, drawing, and RTF in and out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "controls/rich_text/rich_document.h"
#include "controls/rich_text/rich_editor.h"
#include "controls/rich_text/rich_layout.h"
#include "controls/rich_text/rich_render.h"
#include "controls/rich_text/rtf.h"
#include "values/language.h"

namespace qm::rich {
namespace {

// Texts are written here in UTF-8; documents hold code page 1250.
std::string cp(const char* utf8) { return utf8ToCp1250(utf8); }

CharFormat plain() { return CharFormat{}; }
CharFormat bold() {
    CharFormat f;
    f.bold = true;
    return f;
}
CharFormat sized(int points) {
    CharFormat f;
    f.size = points;
    return f;
}

// ---- documents ----

TEST(RichDocument, RunsStayMergedAndCoverTheText) {
    RichDocument d("hello world", plain());
    EXPECT_EQ(d.runs().size(), 1u);
    d.setFormat(0, 5, bold(), ffBold);
    ASSERT_EQ(d.runs().size(), 2u);
    EXPECT_TRUE(d.runs()[0].format.bold);
    EXPECT_EQ(d.runs()[0].length, 5u);
    // Typing bold text right after the bold run joins it.
    d.insert(5, "!", bold());
    EXPECT_EQ(d.runs().size(), 2u);
    EXPECT_EQ(d.runs()[0].length, 6u);
    // Taking the bold out again leaves one run.
    d.setFormat(0, 6, plain(), ffBold);
    EXPECT_EQ(d.runs().size(), 1u);
    d.erase(2, 100);
    EXPECT_EQ(d.text(), "he");
    EXPECT_TRUE(d.valid());
    d.erase(0, 2);
    EXPECT_TRUE(d.runs().empty());
    EXPECT_TRUE(d.valid());
}

TEST(RichDocument, SliceAndInsertKeepFormats) {
    RichDocument d("abcdef", plain());
    d.setFormat(2, 4, bold(), ffBold);
    RichDocument part = d.slice(1, 5);  // b [cd] e
    EXPECT_EQ(part.text(), "bcde");
    ASSERT_EQ(part.runs().size(), 3u);
    EXPECT_TRUE(part.runs()[1].format.bold);
    RichDocument e("XY", sized(20));
    e.insert(1, part);
    EXPECT_EQ(e.text(), "XbcdeY");
    EXPECT_EQ(e.formatAt(0, plain()).size, 20);
    EXPECT_TRUE(e.formatAt(2, plain()).bold);
    EXPECT_EQ(e.formatAt(5, plain()).size, 20);
    EXPECT_TRUE(e.valid());
}

TEST(RichDocument, FromRunsRepairsWhatAReaderGives) {
    RichDocument d = RichDocument::fromRuns("abcd", {{1, plain()}, {0, bold()}, {1, plain()}, {9, bold()}});
    EXPECT_TRUE(d.valid());
    ASSERT_EQ(d.runs().size(), 2u);
    EXPECT_EQ(d.runs()[0].length, 2u);
    EXPECT_EQ(d.runs()[1].length, 2u);
    RichDocument short_ = RichDocument::fromRuns("abcd", {{1, bold()}});
    EXPECT_TRUE(short_.valid());
}

struct BreakCase {
    const char* in;
    const char* normalised;
};
class Breaks : public ::testing::TestWithParam<BreakCase> {};
TEST_P(Breaks, EveryLineEndIsOneCr) {
    EXPECT_EQ(normaliseBreaks(GetParam().in), GetParam().normalised);
}
INSTANTIATE_TEST_SUITE_P(LineEnds, Breaks,
                         ::testing::Values(BreakCase{"a\r\nb", "a\rb"}, BreakCase{"a\nb", "a\rb"}, BreakCase{"a\rb", "a\rb"},
                                           BreakCase{"a\r\n\r\nb", "a\r\rb"}, BreakCase{"a\n\rb", "a\r\rb"},
                                           BreakCase{"\r\n", "\r"}));

TEST(Positions, EveryBreakCountsTwice) {
    const std::string t = "ab\rcd\r\ref";
    // Model positions and where Logo sees them.
    const std::vector<std::pair<std::size_t, std::size_t>> pairs = {{0, 0}, {2, 2}, {3, 4}, {5, 6}, {6, 8}, {7, 10}, {9, 12}};
    for (auto [model, logo] : pairs) {
        EXPECT_EQ(toLogoPosition(t, model), logo) << model;
        EXPECT_EQ(fromLogoPosition(t, logo), model) << logo;
    }
    // Between the CR and the LF of a break: after the break.
    EXPECT_EQ(fromLogoPosition(t, 3), 3u);
    EXPECT_EQ(fromLogoPosition(t, 100), t.size());
    EXPECT_EQ(withCrLf(t), "ab\r\ncd\r\n\r\nef");
}

// ---- fonts and layout ----

TEST(Fonts, AdvancesAreWholePixelsSoPiecesLineUp) {
    // Pieces of a line are drawn one after the other at the widths the layout adds up: that holds
    // only while a text is exactly as wide as its characters.
    const std::string sample = cp("Příliš žluťoučký kůň úpěl ďábelské ódy. WAVE fi ffl 0123");
    for (CharFormat f : {plain(), bold(), sized(8), sized(24)}) {
        for (bool italic : {false, true}) {
            f.italic = italic;
            auto font = fontOf(f);
            ASSERT_TRUE(font);
            int sum = 0;
            for (unsigned char c : sample) sum += charWidth(*font, c);
            EXPECT_EQ(font->measure(sample).width, sum) << f.size << (f.bold ? " bold" : "") << (italic ? " italic" : "");
        }
    }
}

std::int64_t widthOf(const std::string& s, const CharFormat& f = {}) {
    auto font = fontOf(f);
    std::int64_t w = 0;
    for (unsigned char c : s) w += charWidth(*font, c);
    return w;
}

TEST(Layout, WrapsAtBlanksAndKeepsThemOnTheLine) {
    RichDocument d("one two three", plain());
    const Layout l = layoutDocument(d, widthOf("one two th"), true, plain());
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(d.text().substr(l.lines[0].start, l.lines[0].end - l.lines[0].start), "one two ");
    EXPECT_EQ(l.lines[1].start, 8u);
    EXPECT_FALSE(l.lines[0].hardBreak);
    // The caret where a wrapped line ends shows at the start of the next one.
    EXPECT_EQ(l.lineOf(8), 1u);
    EXPECT_EQ(l.xOf(8), 0);
    // Without wrapping one line holds it all.
    EXPECT_EQ(layoutDocument(d, 5, false, plain()).lines.size(), 1u);
}

TEST(Layout, AWordWiderThanTheLineBreaksWhereItReachesIt) {
    RichDocument d("abcdefgh", plain());
    const Layout l = layoutDocument(d, widthOf("abc"), true, plain());
    ASSERT_GE(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].end, 3u);
    // However narrow, every line holds a character, so the layout ends.
    const Layout narrow = layoutDocument(d, 0, true, plain());
    EXPECT_EQ(narrow.lines.size(), 8u);
}

TEST(Layout, HardBreaksAndTheTallestRun) {
    RichDocument d("small\rBIG and small\r", plain());
    d.setFormat(6, 9, sized(24), ffSize);
    const Layout l = layoutDocument(d, 1000, true, plain());
    // Three lines: the break at the end leaves an empty last line.
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_TRUE(l.lines[0].hardBreak);
    EXPECT_EQ(l.lines[2].start, d.size());
    const TextMetrics small = fontOf(plain())->metrics(), big = fontOf(sized(24))->metrics();
    EXPECT_EQ(l.lines[0].height, small.height);
    EXPECT_EQ(l.lines[1].height, big.height);
    EXPECT_EQ(l.lines[1].ascent, big.ascent);
    EXPECT_EQ(l.lines[1].top, small.height);
    EXPECT_EQ(l.height, small.height * 2 + big.height);
    // An empty document is one line of its format.
    const Layout empty = layoutDocument(RichDocument(), 100, true, sized(24));
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(empty.height, big.height);
}

void expectSameLayout(const Layout& a, const Layout& b, const std::string& what) {
    ASSERT_EQ(a.lines.size(), b.lines.size()) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_EQ(a.width, b.width) << what;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const LayoutLine &x = a.lines[i], &y = b.lines[i];
        EXPECT_TRUE(x.start == y.start && x.end == y.end && x.next == y.next && x.hardBreak == y.hardBreak &&
                    x.top == y.top && x.height == y.height && x.ascent == y.ascent && x.x == y.x)
            << what << ", line " << i;
    }
}

TEST(Layout, LayingOutAfterAChangeGivesWhatLayingOutAllGives) {
    RichEditor e;
    e.setDocument(RichDocument("first paragraph of words\rsecond one, longer than a line is wide\rthird", plain()));
    const std::int64_t width = widthOf("second one, longer");
    Layout l = layoutDocument(e.document(), width, true, plain());
    e.takeChangedFrom();
    struct Step {
        const char* what;
        void (*change)(RichEditor&);
    };
    const Step steps[] = {
        {"appended", [](RichEditor& x) { x.appendText(" and more text\rand a line"); }},
        {"typed in the middle", [](RichEditor& x) { x.moveTo(30, false); x.typeText("WIDE WORDS ", false); }},
        {"a break taken out", [](RichEditor& x) { x.select(24, 25); x.deleteSelection(); }},
        {"a break put in", [](RichEditor& x) { x.moveTo(5, false); x.typeText("\r", false); }},
        {"a format changed", [](RichEditor& x) { x.select(40, 50); x.applyFormat(sized(20), ffSize); }},
        {"a break at the end", [](RichEditor& x) { x.appendText("\r"); }},
        {"undone", [](RichEditor& x) { x.undo(); }},
    };
    for (const Step& s : steps) {
        s.change(e);
        const std::size_t from = e.takeChangedFrom();
        ASSERT_NE(from, RichEditor::kUnchanged) << s.what;
        const Layout part = layoutDocument(e.document(), width, true, plain(), &l, from);
        expectSameLayout(part, layoutDocument(e.document(), width, true, plain()), s.what);
        l = part;
    }
}

TEST(Layout, PointsFindTheNearestBoundary) {
    RichDocument d("ab\rcd", plain());
    const Layout l = layoutDocument(d, 1000, true, plain());
    const std::int64_t a = widthOf("a");
    EXPECT_EQ(l.positionAt(0, 0), 0u);
    EXPECT_EQ(l.positionAt(a - 1, 0), 1u);
    EXPECT_EQ(l.positionAt(1000, 0), 2u);               // past the end of line 1: before its break
    EXPECT_EQ(l.positionAt(0, l.lines[1].top), 3u);     // line 2
    EXPECT_EQ(l.positionAt(1000, 10000), d.size());     // below the text: the last line
    EXPECT_EQ(l.positionAt(-50, -50), 0u);
}

// ---- editing ----

TEST(Editor, TypingIsOneStepOfUndoUntilTheCaretMoves) {
    RichEditor e;
    for (char c : std::string("hello")) e.typeText(std::string(1, c), true);
    e.typeText(" ", true);
    for (char c : std::string("you")) e.typeText(std::string(1, c), true);
    EXPECT_EQ(e.document().text(), "hello you");
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.document().text(), "hello ");
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.document().text(), "");
    EXPECT_FALSE(e.undo());
    EXPECT_TRUE(e.redo());
    EXPECT_TRUE(e.redo());
    EXPECT_EQ(e.document().text(), "hello you");
    EXPECT_EQ(e.caret(), 9u);
    // A move ends the typing step; a change after an undo drops what redo had.
    e.left(false, false);
    e.typeText("r", true);
    EXPECT_EQ(e.document().text(), "hello yoru");
    e.undo();
    EXPECT_EQ(e.document().text(), "hello you");
    e.typeText("!", true);
    EXPECT_FALSE(e.redo());
}

struct WordMove {
    std::string text;
    std::size_t from;
    bool right;
    std::size_t to;
};
class WordMoves : public ::testing::TestWithParam<WordMove> {};
TEST_P(WordMoves, CtrlArrowsGoByWords) {
    RichEditor e;
    e.setDocument(RichDocument(GetParam().text, plain()));
    e.moveTo(GetParam().from, false);
    if (GetParam().right) e.right(true, false);
    else e.left(true, false);
    EXPECT_EQ(e.caret(), GetParam().to);
}
INSTANTIATE_TEST_SUITE_P(Words, WordMoves,
                         ::testing::Values(WordMove{"one two  three", 0, true, 4}, WordMove{"one two  three", 4, true, 9},
                                           WordMove{"one two  three", 14, false, 9}, WordMove{"one two  three", 9, false, 4},
                                           WordMove{"one two  three", 5, false, 4}, WordMove{"a, b", 1, true, 3},
                                           WordMove{cp("žluťoučký kůň"), 0, true, 10}, WordMove{"x", 1, true, 1},
                                           WordMove{"x", 0, false, 0}));

TEST(Editor, DeletingAndSelecting) {
    RichEditor e;
    e.setDocument(RichDocument("one two three", plain()));
    e.moveTo(7, false);
    EXPECT_TRUE(e.backspace(true));  // the word before the caret
    EXPECT_EQ(e.document().text(), "one  three");
    e.moveTo(4, false);
    EXPECT_TRUE(e.deleteForward(false));
    EXPECT_EQ(e.document().text(), "one three");
    e.moveTo(0, false);
    EXPECT_FALSE(e.backspace(false));
    e.select(4, 9);
    EXPECT_EQ(e.selectedText(), "three");
    e.typeText("3", false);
    EXPECT_EQ(e.document().text(), "one 3");
    e.selectAll();
    EXPECT_EQ(e.selectionStart(), 0u);
    EXPECT_EQ(e.selectionEnd(), 5u);
    EXPECT_EQ(e.wordAt(1), std::make_pair(std::size_t{0}, std::size_t{4}));  // the word and its blank
}

TEST(Editor, TogglesChangeTheSelectionOrWhatIsTypedNext) {
    RichEditor e;
    e.typeText("plain ", false);
    e.toggle(ffBold);
    e.typeText("bold", false);
    e.toggle(ffBold);
    e.typeText(" again", false);
    const RichDocument& d = e.document();
    EXPECT_EQ(d.text(), "plain bold again");
    ASSERT_EQ(d.runs().size(), 3u);
    EXPECT_TRUE(d.runs()[1].format.bold);
    EXPECT_EQ(d.runs()[1].length, 4u);
    // On a selection: italic where its start has none, then off again.
    e.select(0, 5);
    e.toggle(ffItalic);
    EXPECT_TRUE(e.document().formatAt(4, plain()).italic);
    EXPECT_FALSE(e.document().formatAt(5, plain()).italic);
    e.toggle(ffItalic);
    EXPECT_FALSE(e.document().formatAt(0, plain()).italic);
    // Format changes are undone like text changes.
    e.undo();
    EXPECT_TRUE(e.document().formatAt(0, plain()).italic);
}

TEST(Editor, MovesByLinesKeepTheColumn) {
    RichEditor e;
    e.setDocument(RichDocument("abcdef\rab\rabcdef", plain()));
    const Layout l = layoutDocument(e.document(), 1000, true, plain());
    e.moveTo(5, false);
    e.down(l, false);
    EXPECT_EQ(e.caret(), 9u);   // the end of the short line
    e.down(l, false);
    EXPECT_EQ(e.caret(), 15u);  // back in column 5
    e.up(l, true);
    EXPECT_EQ(e.anchor(), 15u);
    EXPECT_EQ(e.caret(), 9u);
    e.lineStart(l, false);
    EXPECT_EQ(e.caret(), 7u);
    e.lineEnd(l, false);
    EXPECT_EQ(e.caret(), 9u);
    e.up(l, false);
    e.up(l, false);
    EXPECT_EQ(e.caret(), 0u);  // up from the first line: its start
}

TEST(Editor, KeepFirstLine) {
    RichEditor e;
    e.setDocument(RichDocument("first\rsecond\rthird", plain()));
    e.moveTo(e.document().size(), false);
    EXPECT_TRUE(e.keepFirstLine());
    EXPECT_EQ(e.document().text(), "first");
    EXPECT_EQ(e.caret(), 5u);
    EXPECT_FALSE(e.keepFirstLine());
}

// ---- drawing ----

TEST(Render, SelectionCaretAndMask) {
    RichDocument d("ab", plain());
    const Layout l = layoutDocument(d, 100, true, plain());
    const Rect area{0, 0, 40, 20};
    Bitmap b = *Bitmap::create(40, 20, kWhite);
    RenderOptions o;
    o.background = rgb(255, 255, 0);
    o.selectionStart = 1;
    o.selectionEnd = 2;
    o.caret = 2;
    renderText(b, area, area, d, l, o);
    const std::int64_t a = kMarginX + l.xOf(1), end = kMarginX + l.xOf(2);
    // The background where nothing is drawn, the highlight behind the selected letter's top pixel
    // row, and the caret after it, as tall as the line, inverting what it covers.
    EXPECT_EQ(b.pixel(39, 19), rgb(255, 255, 0));
    EXPECT_EQ(b.pixel(a, kMarginY), o.selectionBack);
    EXPECT_EQ(b.pixel(end, kMarginY), rgb(0, 0, 255));
    EXPECT_EQ(b.pixel(end, kMarginY + l.lines[0].height - 1), rgb(0, 0, 255));
    EXPECT_EQ(b.pixel(end, kMarginY + l.lines[0].height), rgb(255, 255, 0));
    // Drawn as a mask: only black on white, and ink where the letters are.
    Bitmap m = *Bitmap::create(40, 20, kBlack);
    RenderOptions mo;
    mo.background = kWhite;
    mo.textColour = kBlack;
    renderText(m, area, area, d, l, mo);
    int ink = 0;
    for (std::int64_t y = 0; y < 20; ++y)
        for (std::int64_t x = 0; x < 40; ++x) {
            const Rgb p = m.pixel(x, y);
            ASSERT_TRUE(p == kBlack || p == kWhite);
            ink += p == kBlack;
        }
    EXPECT_GT(ink, 10);
}

// ---- RTF ----

RichDocument sampleDocument() {
    RichDocument d(cp("Příliš žluťoučký kůň\rúpěl {ódy} \\ tab\there\r"), plain());
    CharFormat f = bold();
    f.colour = rgb(200, 0, 0);
    d.setFormat(0, 6, f, ffBold | ffColour);
    CharFormat g;
    g.italic = true;
    g.underline = true;
    g.face = "Times New Roman";
    g.size = 14;
    d.setFormat(7, 16, g, ffItalic | ffUnderline | ffFace | ffSize);
    CharFormat h;
    h.strikeOut = true;
    h.charset = 0;  // another character set: its letters go as Unicode numbers
    d.setFormat(21, 26, h, ffStrikeOut | ffCharset);
    return d;
}

TEST(Rtf, WhatIsWrittenReadsBackEqual) {
    const std::vector<RichDocument> docs = {RichDocument(), RichDocument("plain", plain()), sampleDocument(),
                                            RichDocument("\r\r\r", sized(30)), RichDocument("a;b{c}\\d", bold())};
    for (const RichDocument& d : docs) {
        const std::string rtf = writeRtf(d);
        ASSERT_TRUE(isRtf(rtf));
        for (unsigned char c : rtf) ASSERT_LT(c, 0x80) << rtf;
        const RtfResult back = readRtf(rtf, plain());
        EXPECT_TRUE(back.complete);
        EXPECT_EQ(back.doc, d) << rtf;
        EXPECT_EQ(writeRtf(back.doc), rtf);
    }
}

TEST(Rtf, ReadsWhatOtherProgramsWrite) {
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1029{\\fonttbl{\\f0\\fswiss\\fcharset238{\\*\\panose 0}Arial;}"
        "{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator An editor 1.0;}{\\info{\\title t}}\\viewkind4\\uc1\\pard\\f0\\fs20 \\'9eluv\\cf1\\b "
        "\\'e8\\b0\\cf0 \\par {\\*\\unknown skipped}{\\pict\\wmetafile8 0102}"
        "\\f1 caf\\'e9 \\u8364\\'80 \\u-3913?{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}\\line end}";
    const RtfResult r = readRtf(rtf, plain());
    EXPECT_TRUE(r.complete);
    // ž and č in code page 1250; é through code page 1252; the euro sign by its number (its
    // stand-in skipped), a character outside code page 1250 as "?", a link's text as it shows.
    EXPECT_EQ(r.doc.text(), "\x9eluv\xe8\rcaf\xe9 \x80 ?link\rend");
    const CharFormat c = r.doc.formatAt(4, plain());
    EXPECT_TRUE(c.bold);
    EXPECT_EQ(c.colour, rgb(255, 0, 0));
    EXPECT_EQ(c.face, "Arial");
    EXPECT_EQ(c.size, 10);
    EXPECT_EQ(r.doc.formatAt(7, plain()).face, "Times New Roman");
    EXPECT_EQ(r.doc.formatAt(7, plain()).charset, 0);
    EXPECT_TRUE(r.doc.valid());
}

struct Hostile {
    const char* what;
    std::string bytes;
    bool complete;
};

std::vector<Hostile> hostileInputs() {
    std::string nested = "{\\rtf1 before";
    for (int i = 0; i < 10000; ++i) nested += "{";
    nested += "inside";
    std::string hugeWord = "{\\rtf1 a\\" + std::string(1 << 20, 'x') + " b}";
    std::string hugeNumber = "{\\rtf1 a\\fs" + std::string(1 << 20, '9') + " b}";
    return {
        {"10,000 nested groups", nested, false},
        {"a 2 GB binary length", "{\\rtf1 before\\bin2000000000 xyz", true},
        {"a negative binary length", "{\\rtf1 before\\bin-5 after}", true},
        {"unterminated groups", "{\\rtf1 {\\b bold {\\i both", true},
        {"a keyword of a megabyte", hugeWord, true},
        {"a number of a megabyte", hugeNumber, true},
        {"a cut escape", "{\\rtf1 a\\'4", true},
        {"a backslash at the end", "{\\rtf1 a\\", true},
        {"a colour table without end", "{\\rtf1{\\colortbl;\\red300\\green-5", true},
        {"a font table with a huge name", "{\\rtf1{\\fonttbl{\\f0 " + std::string(100000, 'n') + ";}}\\f0 x}", true},
        {"unicode beyond the plane", "{\\rtf1 \\u2147483647 \\uc99999 \\u-2147483648 ab}", true},
    };
}

TEST(Rtf, HostileInputEndsAtOnceWithWhatItRead) {
    for (const Hostile& h : hostileInputs()) {
        const auto t0 = std::chrono::steady_clock::now();
        const RtfResult r = readRtf(h.bytes, plain());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.complete, h.complete) << h.what;
        EXPECT_TRUE(r.doc.valid()) << h.what;
        EXPECT_LT(ms, 2000) << h.what;
        for (const rich::Run& run : r.doc.runs()) {
            EXPECT_LE(run.format.face.size(), kMaxFaceLength) << h.what;
            EXPECT_GE(run.format.size, kMinSize) << h.what;
            EXPECT_LE(run.format.size, kMaxSize) << h.what;
        }
    }
    EXPECT_EQ(readRtf(hostileInputs()[0].bytes, plain()).doc.text(), "before");
    EXPECT_EQ(readRtf("{\\rtf1 before\\bin2000000000 xyz", plain()).doc.text(), "before");
    EXPECT_EQ(readRtf("{\\rtf1 {\\b bold {\\i both", plain()).doc.text(), "bold both");
}

TEST(Rtf, AFaceCutToItsLengthLosesTheBlankItEndsWith) {
    // 30 characters, a blank, then more: the name is cut after the blank, which then goes too, so
    // that the face reads back as it was written.
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 " + std::string(30, 'a') + " bcd;}}\\f0 x}";
    const RtfResult r = readRtf(rtf, plain());
    EXPECT_EQ(r.doc.formatAt(0, plain()).face, std::string(30, 'a'));
    EXPECT_EQ(readRtf(writeRtf(r.doc), plain()).doc, r.doc);
}

TEST(Rtf, TheTextItMakesIsLimited) {
    RtfLimits limits;
    limits.maxText = 10;
    const RtfResult r = readRtf("{\\rtf1 0123456789abcdef}", plain(), limits);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.doc.text(), "0123456789");
}

TEST(Rtf, SoAreTheFontsItsTextUses) {
    // Every size a font of its own: the text stops where one more would be needed, while colours
    // change nothing.
    std::string rtf = "{\\rtf1{\\colortbl;\\red9\\green0\\blue0;}";
    for (int i = 1; i <= 300; ++i) rtf += "\\fs" + std::to_string(2 * i) + " x\\cf" + std::to_string(i % 2) + " y";
    rtf += "}";
    const RtfResult r = readRtf(rtf, plain());
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.doc.size(), 2 * 256u);
    EXPECT_TRUE(r.doc.valid());
}

} // namespace
} // namespace qm::rich
