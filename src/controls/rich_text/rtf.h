// The rich text format (RTF) of text boxes: a writer of what a document holds (font table, colour
// table, bold, italic, underline, strike-out, size, colour, paragraphs, code page 1250 text) and a
// reader of that and of what other programs write. The reader takes untrusted bytes: nesting, the
// text it makes and its tables are limited, unknown groups are skipped, and whatever the input it
// ends after one pass over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "controls/rich_text/rich_document.h"

namespace qm::rich {

// The RTF of a document: plain ASCII, every other byte escaped.
std::string writeRtf(const RichDocument& doc);

struct RtfLimits {
    std::size_t maxDepth = 100;              // groups inside groups
    std::size_t maxText = 16 * 1024 * 1024;  // characters of the document made
    std::size_t maxFonts = 4096;             // entries of the font table
    std::size_t maxColours = 4096;           // entries of the colour table
    // Different fonts (face, size and styles) the text may use: each is a font the box opens and
    // keeps, so a document may not ask for thousands.
    std::size_t maxFontsUsed = 256;
};

struct RtfResult {
    RichDocument doc;
    // False when the reader stopped early (a limit was reached); `doc` then holds the text before
    // that point.
    bool complete = true;
};

// Whether a text is RTF (it opens with "{\rtf").
bool isRtf(std::string_view bytes);
// Reads RTF. Text without a font or size takes them from `base`; the colour "auto" is base's too.
RtfResult readRtf(std::string_view bytes, const CharFormat& base, const RtfLimits& limits = {});

// The character of code page 1250 for a Unicode code point, or none (0).
unsigned char cp1250FromUnicode(std::uint32_t code);

} // namespace qm::rich
