// Laying formatted text out: fonts and character widths, word wrap, line heights, hit testing.
#include "controls/rich_text/rich_layout.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace qm::rich {

namespace {

// Widths of the 256 characters of a font, measured once; fonts live as long as the program.
std::mutex g_widthsLock;
std::map<const Font*, std::array<std::int16_t, 256>> g_widths;

constexpr int kNoFontHeight = 16;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

struct Metrics {
    std::int64_t ascent = kNoFontHeight;
    std::int64_t descent = 0;
};

Metrics metricsOf(const Font* f) {
    if (!f) return {};
    const TextMetrics m = f->metrics();
    return {m.ascent, m.descent};
}

// What the layout needs of each character: its run's font and metrics.
struct CharInfo {
    const Font* font;
    Metrics metrics;
};

std::int64_t tabWidth(std::int64_t x) { return kTabStop - (x % kTabStop); }

} // namespace

std::shared_ptr<const Font> fontOf(const CharFormat& f) {
    FontRequest r;
    r.family = f.face;
    const std::int64_t size = std::clamp(f.size, kMinSize, kMaxSize);
    r.height = -static_cast<int>((size * 96 + 36) / 72);
    r.bold = f.bold;
    r.italic = f.italic;
    r.underline = f.underline;
    r.strikeOut = f.strikeOut;
    return Font::open(r);
}

int charWidth(const Font& font, unsigned char c) {
    std::lock_guard guard(g_widthsLock);
    auto it = g_widths.find(&font);
    if (it == g_widths.end()) {
        std::array<std::int16_t, 256> w{};
        for (int i = 0; i < 256; ++i) {
            const char ch = static_cast<char>(i);
            w[i] = static_cast<std::int16_t>(std::clamp(font.measure(std::string_view(&ch, 1)).width, 0, 32767));
        }
        it = g_widths.emplace(&font, w).first;
    }
    return it->second[c];
}

Layout layoutDocument(const RichDocument& doc, std::int64_t width, bool wrap, const CharFormat& endFormat) {
    const std::string& text = doc.text();
    const std::size_t n = text.size();
    // Each run's font once; each character points at its run's.
    std::vector<std::shared_ptr<const Font>> fonts;
    std::vector<CharInfo> info(n);
    std::vector<std::int64_t> widths(n, 0);
    {
        std::size_t at = 0;
        for (const Run& r : doc.runs()) {
            fonts.push_back(fontOf(r.format));
            const Font* f = fonts.back().get();
            const Metrics m = metricsOf(f);
            for (std::size_t i = 0; i < r.length && at < n; ++i, ++at) {
                info[at] = {f, m};
                widths[at] = f ? charWidth(*f, static_cast<unsigned char>(text[at])) : 0;
            }
        }
    }
    const std::shared_ptr<const Font> endFont = fontOf(endFormat);
    const Metrics endMetrics = metricsOf(endFont.get());

    Layout L;
    std::size_t pos = 0;
    std::int64_t top = 0;
    for (;;) {
        LayoutLine line;
        line.start = pos;
        std::int64_t x = 0;
        std::size_t i = pos, lastBreak = std::string::npos;
        bool wrapped = false;
        while (i < n && text[i] != kBreak) {
            const std::int64_t cw = text[i] == '\t' ? tabWidth(x) : widths[i];
            if (wrap && i > line.start && x + cw > width && !isBlank(text[i])) {
                line.end = lastBreak != std::string::npos ? lastBreak : i;
                wrapped = true;
                break;
            }
            x += cw;
            if (isBlank(text[i])) lastBreak = i + 1;
            ++i;
        }
        if (wrapped) {
            line.next = line.end;
        } else if (i < n) {
            line.end = i;
            line.next = i + 1;
            line.hardBreak = true;
        } else {
            line.end = line.next = n;
        }
        // The pixels of the characters on the line (tabs depend on where they start).
        line.x.reserve(line.end - line.start + 1);
        x = 0;
        Metrics m{0, 0};
        for (std::size_t k = line.start; k < line.end; ++k) {
            line.x.push_back(x);
            x += text[k] == '\t' ? tabWidth(x) : widths[k];
            m.ascent = std::max(m.ascent, info[k].metrics.ascent);
            m.descent = std::max(m.descent, info[k].metrics.descent);
        }
        line.x.push_back(x);
        if (line.end == line.start) {
            // An empty line is as tall as its break's format, or the end's.
            m = line.hardBreak ? info[line.end].metrics : endMetrics;
        }
        line.top = top;
        line.ascent = m.ascent;
        line.height = m.ascent + m.descent;
        top += line.height;
        L.width = std::max(L.width, line.width());
        const bool last = !line.hardBreak && line.end == n;
        const bool breakAtEnd = line.hardBreak && line.next == n;
        const Metrics breakMetrics = line.hardBreak ? info[line.end].metrics : Metrics{};
        L.lines.push_back(std::move(line));
        if (last) break;
        if (breakAtEnd) {
            // The text ends with a break: an empty line follows it, in the break's format.
            LayoutLine empty;
            empty.start = empty.end = empty.next = n;
            empty.top = top;
            empty.ascent = breakMetrics.ascent;
            empty.height = breakMetrics.ascent + breakMetrics.descent;
            empty.x.push_back(0);
            top += empty.height;
            L.lines.push_back(std::move(empty));
            break;
        }
        pos = L.lines.back().next;
    }
    L.height = top;
    return L;
}

std::size_t Layout::lineOf(std::size_t pos) const {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const LayoutLine& l = lines[k];
        if (pos < l.end) return k;
        if (pos == l.end && (l.hardBreak || k + 1 == lines.size())) return k;
        if (pos < l.next) return k;  // a blank of a wrap
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

std::int64_t Layout::xOf(std::size_t pos) const {
    if (lines.empty()) return 0;
    const LayoutLine& l = lines[lineOf(pos)];
    const std::size_t at = std::clamp(pos, l.start, l.end) - l.start;
    return l.x[at];
}

std::size_t Layout::positionAt(std::int64_t x, std::int64_t y) const {
    if (lines.empty()) return 0;
    std::size_t k = 0;
    while (k + 1 < lines.size() && y >= lines[k].top + lines[k].height) ++k;
    const LayoutLine& l = lines[k];
    // The nearer edge of the character under x.
    for (std::size_t i = 0; i + 1 < l.x.size(); ++i) {
        const std::int64_t mid = (l.x[i] + l.x[i + 1]) / 2;
        if (x < mid) return l.start + i;
    }
    // Past the end of a wrapped line: before its last character, so that the caret stays on it.
    if (!l.hardBreak && k + 1 < lines.size() && l.end > l.start) return l.end - 1;
    return l.end;
}

} // namespace qm::rich
