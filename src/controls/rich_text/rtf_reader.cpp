// Reading RTF: one pass over the bytes with a stack of group states. The destinations a document
// needs (its text, the font table, the colour table, a field's result) are read; every other
// destination, and every group marked ignorable whose keyword is unknown, is skipped to its end.
// Binary data (\bin) is stepped over by its length, never past the end of the input.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "controls/rich_text/rtf.h"
#include "values/language.h"

namespace qm::rich {

namespace {

// Code page 1252 at 0x80..0x9F (0 where it defines no character); 0xA0..0xFF are Latin-1 itself.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::uint32_t cp1252ToUnicode(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
    return c;
}

// Destinations that hold no text of the document: skipped whether or not they are marked "\*".
bool skippedDestination(std::string_view w) {
    static const std::string_view kSkipped[] = {
        "info", "stylesheet", "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "annotation", "fldinst", "listtable", "listoverridetable", "revtbl",
        "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore",
        "pntext", "pntxta", "pntxtb", "bkmkstart", "bkmkend", "nonshppict", "shp", "shpinst", "author",
        "operator", "title", "subject", "comment", "keywords", "doccomm", "company", "template", "userprops",
        "filetbl", "listtext", "atnid", "atnauthor", "private", "mmathPr", "falt", "panose", "fontemb",
        "fontfile",
    };
    return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

enum class Dest : std::uint8_t { Text, FontTable, ColourTable, Skip };

struct State {
    Dest dest = Dest::Text;
    int font = -1;        // the font number in force; -1: the default font
    int halfPoints = 0;   // 0: the base size
    bool bold = false, italic = false, underline = false, strikeOut = false;
    int colour = 0;       // colour table index
    int unicodeSkip = 1;  // characters after \u that stand in for it
};

struct FontEntry {
    std::string name;
    int charset = 1;
};

class Reader {
public:
    Reader(std::string_view in, const CharFormat& base, const RtfLimits& limits)
        : m_in(in), m_base(base), m_limits(limits) {}

    RtfResult run();

private:
    void groupOpen();
    void groupClose();
    void controlWord(std::string_view word, bool hasParam, std::int64_t param);
    void controlSymbol(char c);
    // A character of the current destination: as it is in the input, or given by \'hh (which
    // stands for itself: a control character then counts, and a ";" does not end a font's name).
    void textByte(unsigned char c, bool escaped = false);
    void emit(unsigned char c);      // a character of the document
    unsigned char decodeByte(unsigned char c) const;
    CharFormat currentFormat() const;
    void finishFont();
    void finishColour();
    bool skipping() const { return m_state.dest == Dest::Skip; }
    void stop() {
        m_complete = false;
        m_done = true;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    const CharFormat& m_base;
    const RtfLimits& m_limits;

    State m_state;
    std::vector<State> m_stack;
    bool m_groupStart = false;   // the token before was "{"
    bool m_ignorable = false;    // "\*" opened this group: an unknown keyword skips it
    std::size_t m_unicodeLeft = 0;  // stand-in characters still to drop after \u

    std::map<int, FontEntry> m_fonts;
    int m_fontNumber = 0;      // the font table entry being read
    FontEntry m_font;
    bool m_fontStarted = false;
    int m_defaultFont = 0;
    int m_codePage = 1250;
    std::vector<std::optional<Rgb>> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourGiven = false;

    std::string m_text;
    std::vector<Run> m_runs;
    std::set<std::tuple<std::string, int, bool, bool, bool, bool>> m_fontsUsed;
    bool m_formatDirty = true;
    CharFormat m_format;
    bool m_complete = true;
    bool m_done = false;
};

RtfResult Reader::run() {
    while (!m_done && m_pos < m_in.size()) {
        const char c = m_in[m_pos++];
        if (c == '{') {
            groupOpen();
        } else if (c == '}') {
            groupClose();
        } else if (c == '\\') {
            if (m_pos >= m_in.size()) break;
            const char d = m_in[m_pos];
            const bool letter = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z');
            if (!letter) {
                ++m_pos;
                controlSymbol(d);
                continue;
            }
            // A keyword of letters (longer ones are cut, not trusted), an optional signed number
            // of digits (more than ten are read and dropped), and one blank that ends it.
            const std::size_t start = m_pos;
            while (m_pos < m_in.size() && ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z')))
                ++m_pos;
            const std::string_view word = m_in.substr(start, std::min<std::size_t>(m_pos - start, 32));
            bool negative = false, hasParam = false;
            std::int64_t param = 0;
            if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && m_in[m_pos + 1] >= '0' &&
                m_in[m_pos + 1] <= '9') {
                negative = true;
                ++m_pos;
            }
            int digits = 0;
            while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
                if (digits++ < 10) param = param * 10 + (m_in[m_pos] - '0');
                hasParam = true;
                ++m_pos;
            }
            if (negative) param = -param;
            param = std::clamp<std::int64_t>(param, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
            controlWord(word, hasParam, param);
        } else if (c == '\r' || c == '\n') {
            // Line ends of the file are not text.
        } else {
            m_groupStart = false;
            textByte(static_cast<unsigned char>(c));
        }
    }
    // Groups left open at the end: what was read stands.
    RtfResult r;
    r.doc = RichDocument::fromRuns(std::move(m_text), std::move(m_runs));
    r.complete = m_complete;
    return r;
}

void Reader::groupOpen() {
    if (m_stack.size() >= m_limits.maxDepth) {
        stop();
        return;
    }
    m_stack.push_back(m_state);
    m_groupStart = true;
    m_ignorable = false;
    m_unicodeLeft = 0;
}

void Reader::groupClose() {
    if (m_stack.empty()) {
        // A closing brace with no group open: the document is over.
        m_done = true;
        return;
    }
    if (m_state.dest == Dest::FontTable && m_fontStarted) finishFont();
    m_state = m_stack.back();
    m_stack.pop_back();
    // The outermost group has ended: so has the document, whatever follows.
    if (m_stack.empty()) m_done = true;
    m_groupStart = false;
    m_ignorable = false;
    m_unicodeLeft = 0;
    m_formatDirty = true;
}

void Reader::finishFont() {
    // Blanks around the name are no part of it, also where cutting it to its length leaves one.
    std::string name = m_font.name;
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (name.size() > kMaxFaceLength) name.resize(kMaxFaceLength);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (m_fonts.size() < m_limits.maxFonts || m_fonts.count(m_fontNumber)) m_fonts[m_fontNumber] = {name, m_font.charset};
    m_font = {};
    m_fontStarted = false;
    m_formatDirty = true;
}

void Reader::finishColour() {
    if (m_colours.size() < m_limits.maxColours) {
        if (m_colourGiven)
            m_colours.push_back(rgb(static_cast<std::uint8_t>(m_red), static_cast<std::uint8_t>(m_green),
                                    static_cast<std::uint8_t>(m_blue)));
        else
            m_colours.push_back(std::nullopt);  // "auto"
    }
    m_red = m_green = m_blue = 0;
    m_colourGiven = false;
}

void Reader::controlWord(std::string_view w, bool hasParam, std::int64_t param) {
    const bool atStart = m_groupStart;
    m_groupStart = false;
    const int n = static_cast<int>(param);
    if (w == "bin") {
        // Binary data of the given length, whatever the destination; never past the end.
        const std::size_t len = param > 0 ? static_cast<std::size_t>(param) : 0;
        m_pos += std::min(len, m_in.size() - m_pos);
        return;
    }
    if (skipping()) return;
    if (atStart) {
        if (w == "fonttbl") {
            m_state.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            m_state.dest = Dest::ColourTable;
            return;
        }
        if (w == "fldrslt") return;  // a field's result is text as it shows
        if (skippedDestination(w) || m_ignorable) {
            m_state.dest = Dest::Skip;
            return;
        }
    }
    // A control word stands for one of the characters that follow \u.
    if (m_unicodeLeft > 0 && m_state.dest == Dest::Text) {
        --m_unicodeLeft;
        return;
    }
    switch (m_state.dest) {
    case Dest::FontTable:
        if (w == "f") {
            if (m_fontStarted) finishFont();
            m_fontNumber = hasParam ? n : 0;
            m_fontStarted = true;
        } else if (w == "fcharset") {
            m_font.charset = std::clamp(n, 0, 255);
            m_fontStarted = true;
        }
        return;
    case Dest::ColourTable:
        if (w == "red") m_red = std::clamp(n, 0, 255), m_colourGiven = true;
        else if (w == "green") m_green = std::clamp(n, 0, 255), m_colourGiven = true;
        else if (w == "blue") m_blue = std::clamp(n, 0, 255), m_colourGiven = true;
        return;
    case Dest::Skip: return;
    case Dest::Text: break;
    }
    m_formatDirty = true;
    State& s = m_state;
    const bool on = !hasParam || param != 0;
    if (w == "par" || w == "line") emit(static_cast<unsigned char>(kBreak));
    else if (w == "tab") emit('\t');
    else if (w == "b") s.bold = on;
    else if (w == "i") s.italic = on;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave") s.underline = on;
    else if (w == "ulnone") s.underline = false;
    else if (w == "strike" || w == "striked") s.strikeOut = on;
    else if (w == "f") s.font = hasParam ? n : 0;
    else if (w == "fs") s.halfPoints = std::max(n, 0);
    else if (w == "cf") s.colour = std::max(n, 0);
    else if (w == "plain") {
        s.font = -1;
        s.halfPoints = 0;
        s.bold = s.italic = s.underline = s.strikeOut = false;
        s.colour = 0;
    } else if (w == "deff") m_defaultFont = n;
    else if (w == "ansicpg") m_codePage = n;
    else if (w == "uc") s.unicodeSkip = std::clamp(n, 0, 16);
    else if (w == "u") {
        const std::uint32_t code = static_cast<std::uint32_t>(n < 0 ? n + 65536 : n) & 0xFFFFF;
        const unsigned char c = cp1250FromUnicode(code);
        emit(c ? c : '?');
        m_unicodeLeft = static_cast<std::size_t>(s.unicodeSkip);
    } else if (w == "emdash") emit(0x97);
    else if (w == "endash") emit(0x96);
    else if (w == "bullet") emit(0x95);
    else if (w == "lquote") emit(0x91);
    else if (w == "rquote") emit(0x92);
    else if (w == "ldblquote") emit(0x93);
    else if (w == "rdblquote") emit(0x94);
}

void Reader::controlSymbol(char c) {
    const bool atStart = m_groupStart;
    m_groupStart = false;
    if (c == '*') {
        // Marks the group's keyword as one that readers which do not know it skip.
        if (atStart) {
            m_groupStart = true;
            m_ignorable = true;
        }
        return;
    }
    if (skipping()) {
        if (c == '\'') m_pos = std::min(m_pos + 2, m_in.size());
        return;
    }
    switch (c) {
    case '\'': {
        auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        if (m_pos + 2 > m_in.size()) {
            m_pos = m_in.size();
            return;
        }
        const int hi = hex(m_in[m_pos]), lo = hex(m_in[m_pos + 1]);
        m_pos += 2;
        if (hi < 0 || lo < 0) return;
        textByte(static_cast<unsigned char>(hi * 16 + lo), true);
        return;
    }
    case '\\':
    case '{':
    case '}': textByte(static_cast<unsigned char>(c)); return;
    case '~': textByte(0xA0); return;
    case '_': textByte('-'); return;
    case '\r':
    case '\n':
        if (m_state.dest == Dest::Text) emit(static_cast<unsigned char>(kBreak));
        return;
    default: return;  // \- (optional hyphen), \| and the like show nothing
    }
}

void Reader::textByte(unsigned char c, bool escaped) {
    switch (m_state.dest) {
    case Dest::Skip: return;
    case Dest::FontTable:
        if (c == ';' && !escaped) {
            finishFont();
        } else if (c >= 0x20 || c == '\t' || escaped) {
            if (m_font.name.size() < 256) m_font.name.push_back(static_cast<char>(c));
            m_fontStarted = true;
        }
        return;
    case Dest::ColourTable:
        if (c == ';') finishColour();
        return;
    case Dest::Text: break;
    }
    if (m_unicodeLeft > 0) {
        --m_unicodeLeft;
        return;
    }
    // Line ends and other control bytes of the file are not text, unless escaped.
    if (c < 0x20 && c != '\t' && !escaped) return;
    emit(decodeByte(c));
}

unsigned char Reader::decodeByte(unsigned char c) const {
    if (c < 0x80) return c;
    int charset = 1;
    const int number = m_state.font >= 0 ? m_state.font : m_defaultFont;
    if (auto it = m_fonts.find(number); it != m_fonts.end()) charset = it->second.charset;
    if (charset == 1) charset = m_codePage == 1250 ? kEastEuropeCharset : m_codePage == 1252 ? 0 : kEastEuropeCharset;
    switch (charset) {
    case kEastEuropeCharset:
    case 2: return c;  // code page 1250 itself; symbols keep their bytes
    case 0: {
        const unsigned char m = cp1250FromUnicode(cp1252ToUnicode(c));
        return m ? m : '?';
    }
    default: return '?';  // a script code page 1250 cannot show
    }
}

CharFormat Reader::currentFormat() const {
    CharFormat f = m_base;
    const int number = m_state.font >= 0 ? m_state.font : m_defaultFont;
    if (auto it = m_fonts.find(number); it != m_fonts.end()) {
        if (!it->second.name.empty()) f.face = it->second.name;
        f.charset = static_cast<std::uint8_t>(it->second.charset);
    }
    if (m_state.halfPoints > 0) f.size = std::clamp(m_state.halfPoints / 2, kMinSize, kMaxSize);
    f.bold = m_state.bold;
    f.italic = m_state.italic;
    f.underline = m_state.underline;
    f.strikeOut = m_state.strikeOut;
    // An entry of the table by its index (the first, usually empty, is 0); an empty entry is the
    // automatic colour.
    const auto index = static_cast<std::size_t>(m_state.colour);
    if (index < m_colours.size() && m_colours[index]) f.colour = *m_colours[index];
    return f;
}

void Reader::emit(unsigned char c) {
    if (m_text.size() >= m_limits.maxText) {
        stop();
        return;
    }
    bool same = !m_runs.empty();
    if (m_formatDirty) {
        const CharFormat f = currentFormat();
        auto key = std::make_tuple(f.face, f.size, f.bold, f.italic, f.underline, f.strikeOut);
        if (!m_fontsUsed.count(key)) {
            if (m_fontsUsed.size() >= m_limits.maxFontsUsed) {
                stop();
                return;
            }
            m_fontsUsed.insert(std::move(key));
        }
        m_format = f;
        m_formatDirty = false;
        same = same && m_runs.back().format == m_format;
    }
    m_text.push_back(static_cast<char>(c));
    if (same) ++m_runs.back().length;
    else m_runs.push_back({1, m_format});
}

} // namespace

unsigned char cp1250FromUnicode(std::uint32_t code) {
    if (code < 0x80) return static_cast<unsigned char>(code);
    static const std::unordered_map<std::uint32_t, unsigned char> table = [] {
        std::unordered_map<std::uint32_t, unsigned char> t;
        for (int b = 0x80; b < 256; ++b)
            if (kCp1250Unicode[b] != 0xFFFD) t.emplace(kCp1250Unicode[b], static_cast<unsigned char>(b));
        return t;
    }();
    const auto it = table.find(code);
    return it == table.end() ? 0 : it->second;
}

bool isRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

RtfResult readRtf(std::string_view bytes, const CharFormat& base, const RtfLimits& limits) {
    Reader r(bytes, base, limits);
    return r.run();
}

} // namespace qm::rich
