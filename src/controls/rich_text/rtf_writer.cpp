// Writing a document as RTF: one font table entry per face and character set, one colour table
// entry per colour, and for each run only the control words that change the format.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "controls/rich_text/rtf.h"
#include "values/language.h"

namespace qm::rich {

namespace {

// Character sets whose \'hh bytes a reader takes as they are: East European itself, "default"
// (the document's code page 1250) and symbols.
bool byteCharset(std::uint8_t charset) { return charset == kEastEuropeCharset || charset == 1 || charset == 2; }

void hexByte(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", c);
    out += buf;
}

// A face name in the font table: the characters that mean something in RTF, and every byte
// outside printable ASCII, escaped.
void faceText(std::string& out, const std::string& face) {
    for (unsigned char c : face) {
        if (c < 0x20 || c >= 0x7F || c == '\\' || c == '{' || c == '}' || c == ';') hexByte(out, c);
        else out.push_back(static_cast<char>(c));
    }
}

} // namespace

std::string writeRtf(const RichDocument& doc) {
    std::vector<std::pair<std::string, std::uint8_t>> fonts;
    std::vector<Rgb> colours;
    auto fontIndex = [&](const CharFormat& f) {
        const auto key = std::make_pair(f.face, f.charset);
        auto it = std::find(fonts.begin(), fonts.end(), key);
        if (it != fonts.end()) return static_cast<std::size_t>(it - fonts.begin());
        fonts.push_back(key);
        return fonts.size() - 1;
    };
    auto colourIndex = [&](Rgb c) {
        auto it = std::find(colours.begin(), colours.end(), c);
        if (it != colours.end()) return static_cast<std::size_t>(it - colours.begin()) + 1;
        colours.push_back(c);
        return colours.size();
    };
    // The tables first, so that the text can name their entries.
    for (const Run& r : doc.runs()) {
        fontIndex(r.format);
        colourIndex(r.format.colour);
    }
    if (fonts.empty()) fonts.emplace_back(CharFormat{}.face, kEastEuropeCharset);

    std::string out = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fonts[i].second) + " ";
        faceText(out, fonts[i].first);
        out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (Rgb c : colours)
        out += "\\red" + std::to_string(redOf(c)) + "\\green" + std::to_string(greenOf(c)) + "\\blue" +
               std::to_string(blueOf(c)) + ";";
    out += "}\r\n\\uc1\\pard";

    // The format in force, written as control words where a run differs from it. Nothing is in
    // force at first, so the first run writes everything.
    bool first = true;
    CharFormat now;
    std::size_t nowFont = 0;
    const std::string& text = doc.text();
    std::size_t pos = 0;
    for (const Run& r : doc.runs()) {
        const CharFormat& f = r.format;
        const std::size_t font = fontIndex(f);
        std::string words;
        if (first || font != nowFont) words += "\\f" + std::to_string(font);
        if (first || f.size != now.size) words += "\\fs" + std::to_string(std::clamp(f.size, kMinSize, kMaxSize) * 2);
        if (first || f.bold != now.bold) words += f.bold ? "\\b" : "\\b0";
        if (first || f.italic != now.italic) words += f.italic ? "\\i" : "\\i0";
        if (first || f.underline != now.underline) words += f.underline ? "\\ul" : "\\ulnone";
        if (first || f.strikeOut != now.strikeOut) words += f.strikeOut ? "\\strike" : "\\strike0";
        if (first || f.colour != now.colour) words += "\\cf" + std::to_string(colourIndex(f.colour));
        // Neighbouring runs differ, so there is always a word; the blank ends the last one.
        if (!words.empty()) out += words + ' ';
        first = false;
        now = f;
        nowFont = font;
        for (std::size_t i = 0; i < r.length && pos < text.size(); ++i, ++pos) {
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c == static_cast<unsigned char>(kBreak)) {
                out += "\\par\r\n";
            } else if (c == '\t') {
                out += "\\tab ";
            } else if (c == '\\' || c == '{' || c == '}') {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (c >= 0x20 && c < 0x7F) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x80 || byteCharset(f.charset)) {
                hexByte(out, c);
            } else {
                // Another character set would read the byte as another letter: the letter goes as
                // its Unicode number, with "?" for readers that do not know \u.
                const std::uint16_t u = kCp1250Unicode[c];
                out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?";
            }
        }
    }
    out += "}";
    return out;
}

} // namespace qm::rich
