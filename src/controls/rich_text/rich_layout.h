// Laying formatted text out in lines: the font of each format, the width of each character, word
// wrap at a width, hard breaks, and a line as tall as its largest run. Positions and pixels of the
// layout, and the point of the text that a pixel falls on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/rich_text/rich_document.h"
#include "graphics/text/text.h"

namespace qm::rich {

// The font a format is drawn in: its face at -(size x 96 / 72) pixels with its styles. Shared: the
// same format gives the same font. Never nil while any font is installed.
std::shared_ptr<const Font> fontOf(const CharFormat& format);
// The advance of one character in a font, in whole pixels.
int charWidth(const Font& font, unsigned char c);
// Tabs stop every this many pixels.
constexpr int kTabStop = 48;

// One line of the layout. Characters [start, end) show on it; `next` is where the following line
// starts (after the hard break or the wrapping blanks, which belong to this line).
struct LayoutLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    bool hardBreak = false;   // ends with a CR
    std::int64_t top = 0;     // from the top of the text
    std::int64_t height = 0;  // the tallest run's cell, or the format's at an empty line
    std::int64_t ascent = 0;  // the baseline lies this far below `top`
    // x[i] is the left edge of character start + i, from the left of the text; x[end - start] is the
    // right edge of the last one (the line's width).
    std::vector<std::int64_t> x;

    std::int64_t width() const { return x.empty() ? 0 : x.back(); }
};

struct Layout {
    std::vector<LayoutLine> lines;  // at least one
    std::int64_t height = 0;        // of all the lines
    std::int64_t width = 0;         // of the widest line

    // The line that shows a caret at `pos`: a position where a wrapped line ends belongs to the
    // next line.
    std::size_t lineOf(std::size_t pos) const;
    // The left edge of the caret at `pos`, from the left of the text.
    std::int64_t xOf(std::size_t pos) const;
    // The position nearest a point (from the top-left of the text): the line under y (the first or
    // last beyond the text), the character boundary nearest x on it.
    std::size_t positionAt(std::int64_t x, std::int64_t y) const;
};

// Lays the document out. With `wrap`, lines break at blanks (a word longer than the width breaks
// where it reaches it) so that they fit `width` pixels; blanks at a wrap stay on the line that
// ends there. `endFormat` gives an empty document, and an empty last line, its height.
//
// Given the layout of the same document before a change at `changedFrom` (with the same width and
// wrap), the lines of the paragraphs wholly before that position are kept and only the rest is
// laid out again: text appended to a long box costs its last paragraph.
Layout layoutDocument(const RichDocument& doc, std::int64_t width, bool wrap, const CharFormat& endFormat,
                      const Layout* before = nullptr, std::size_t changedFrom = 0);

} // namespace qm::rich
