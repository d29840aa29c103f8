// Formatted text as a text box holds it: code page 1250 characters, each with its character format
// (face, size, bold, italic, underline, strike-out, colour, character set), kept as runs of equal
// formats. A hard line break is one character, CR, inside the document; what the box reports to
// Logo counts it as the two characters CR LF (the position conversions below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/raster/colour.h"

namespace qm::rich {

constexpr char kBreak = '\r';

// East European, the character set of code page 1250.
constexpr std::uint8_t kEastEuropeCharset = 238;
// Faces are named by at most this many characters, as font records keep them.
constexpr std::size_t kMaxFaceLength = 31;
// Sizes in points.
constexpr int kMinSize = 1;
constexpr int kMaxSize = 1638;

struct CharFormat {
    std::string face = "Tahoma";  // code page 1250
    int size = 10;                // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    Rgb colour = kBlack;
    std::uint8_t charset = kEastEuropeCharset;

    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// The fields a format change touches; the others keep what each character has.
enum FormatField : std::uint32_t {
    ffFace = 1, ffSize = 2, ffBold = 4, ffItalic = 8, ffUnderline = 16, ffStrikeOut = 32, ffColour = 64,
    ffCharset = 128, ffAll = 255,
};
// `to` with the fields of `mask` taken from `from`.
CharFormat mergeFormat(const CharFormat& to, const CharFormat& from, std::uint32_t mask);

struct Run {
    std::size_t length = 0;
    CharFormat format;
    friend bool operator==(const Run&, const Run&) = default;
};

// The text and its runs: the runs cover the text exactly, none is empty, and no two neighbours
// have the same format. Positions count characters from 0; a position past the end is clamped.
class RichDocument {
public:
    RichDocument() = default;
    // Plain text in one format; CR LF, CR and LF each become one hard break.
    RichDocument(std::string_view plain, const CharFormat& format);
    // Text and runs made elsewhere (a reader): empty runs go, equal neighbours merge, and runs that
    // do not cover the text exactly are cut, or the last one stretched, until they do.
    static RichDocument fromRuns(std::string text, std::vector<Run> runs);

    const std::string& text() const { return m_text; }
    std::size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    const std::vector<Run>& runs() const { return m_runs; }

    // The format of the character at `pos` (the last character's past the end); `fallback` for an
    // empty document.
    CharFormat formatAt(std::size_t pos, const CharFormat& fallback) const;
    // The run holding `pos` and where it starts; runs().size() past the end.
    std::size_t runIndexAt(std::size_t pos, std::size_t* runStart = nullptr) const;

    // Inserts text (line ends already single CRs, see normaliseBreaks) in one format.
    void insert(std::size_t pos, std::string_view text, const CharFormat& format);
    // Inserts another document's text and formats.
    void insert(std::size_t pos, const RichDocument& other);
    void erase(std::size_t pos, std::size_t count);
    // The fields of `mask` from `format` given to every character in [from, to).
    void setFormat(std::size_t from, std::size_t to, const CharFormat& format, std::uint32_t mask);
    // The characters [from, to) with their formats.
    RichDocument slice(std::size_t from, std::size_t to) const;
    // Appends in one format (the way a stream writes into a box).
    void append(std::string_view text, const CharFormat& format) { insert(size(), text, format); }
    void clear();

    // Whether every run rule holds (tests and the readers check what they build).
    bool valid() const;

    friend bool operator==(const RichDocument&, const RichDocument&) = default;

private:
    // Splits the run holding `pos` so that a run starts there; answers its index.
    std::size_t splitAt(std::size_t pos);
    void mergeNeighbours();

    std::string m_text;
    std::vector<Run> m_runs;
};

// CR LF, lone CR and lone LF each become one CR.
std::string normaliseBreaks(std::string_view text);
// Every CR written as CR LF: the text as the box reports it.
std::string withCrLf(std::string_view text);

// Positions as Logo counts them, where every hard break is two characters, and back. A Logo
// position that falls between the CR and the LF of a break counts as the position after the break.
std::size_t toLogoPosition(std::string_view text, std::size_t pos);
std::size_t fromLogoPosition(std::string_view text, std::size_t logoPos);

// The text up to its first hard break.
std::string_view firstLine(std::string_view text);

} // namespace qm::rich
