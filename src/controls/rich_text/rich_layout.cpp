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

namespace {

// The widths of a font's characters: measured the first time, kept (a map's entries never move).
const std::array<std::int16_t, 256>& widthsOf(const Font& font) {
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
    return it->second;
}

} // namespace

int charWidth(const Font& font, unsigned char c) { return widthsOf(font)[c]; }

Layout layoutDocument(const RichDocument& doc, std::int64_t width, bool wrap, const CharFormat& endFormat,
                      const Layout* before, std::size_t changedFrom) {
    const std::string& text = doc.text();
    const std::size_t n = text.size();
    Layout L;
    std::size_t pos = 0;
    std::int64_t top = 0;
    // The lines of whole paragraphs before the change stay as they were.
    if (before && changedFrom > 0 && !before->lines.empty()) {
        const std::size_t from = std::min(changedFrom, n);
        const std::size_t brk = from == 0 ? std::string::npos : text.rfind(kBreak, from - 1);
        const std::size_t paragraph = brk == std::string::npos ? 0 : brk + 1;
        std::size_t keep = 0;
        while (keep < before->lines.size() && before->lines[keep].start < paragraph) ++keep;
        // They must end exactly where the paragraph starts, with its break.
        if (keep > 0 && before->lines[keep - 1].hardBreak && before->lines[keep - 1].next == paragraph) {
            L.lines.assign(before->lines.begin(), before->lines.begin() + static_cast<std::ptrdiff_t>(keep));
            for (const LayoutLine& l : L.lines) L.width = std::max(L.width, l.width());
            pos = paragraph;
            top = L.lines.back().top + L.lines.back().height;
        }
    }
    // Each run's font once; each character from `pos` on points at its run's.
    std::vector<std::shared_ptr<const Font>> fonts;
    std::vector<CharInfo> info(n - pos);
    std::vector<std::int64_t> widths(n - pos, 0);
    {
        std::size_t runStart = 0;
        std::size_t ri = doc.runIndexAt(pos, &runStart);
        std::size_t at = pos;
        for (; ri < doc.runs().size() && at < n; ++ri) {
            const Run& r = doc.runs()[ri];
            fonts.push_back(fontOf(r.format));
            const Font* f = fonts.back().get();
            const Metrics m = metricsOf(f);
            const std::array<std::int16_t, 256>* w = f ? &widthsOf(*f) : nullptr;
            const std::size_t end = std::min(runStart + r.length, n);
            for (; at < end; ++at) {
                info[at - pos] = {f, m};
                widths[at - pos] = w ? (*w)[static_cast<unsigned char>(text[at])] : 0;
            }
            runStart += r.length;
        }
    }
    const std::size_t base = pos;
    auto infoAt = [&](std::size_t i) -> const CharInfo& { return info[i - base]; };
    auto widthAt = [&](std::size_t i) { return widths[i - base]; };
    const std::shared_ptr<const Font> endFont = fontOf(endFormat);
    const Metrics endMetrics = metricsOf(endFont.get());

    if (pos == n && n > 0 && !L.lines.empty()) {
        // Only the empty line after a final break is left: in the break's format.
        const Metrics bm = metricsOf(fontOf(doc.formatAt(n - 1, endFormat)).get());
        LayoutLine empty;
        empty.start = empty.end = empty.next = n;
        empty.top = top;
        empty.ascent = bm.ascent;
        empty.height = bm.ascent + bm.descent;
        empty.x.push_back(0);
        L.lines.push_back(std::move(empty));
        L.height = top + L.lines.back().height;
        return L;
    }
    for (;;) {
        LayoutLine line;
        line.start = pos;
        std::int64_t x = 0;
        std::size_t i = pos, lastBreak = std::string::npos;
        bool wrapped = false;
        while (i < n && text[i] != kBreak) {
            const std::int64_t cw = text[i] == '\t' ? tabWidth(x) : widthAt(i);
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
            x += text[k] == '\t' ? tabWidth(x) : widthAt(k);
            m.ascent = std::max(m.ascent, infoAt(k).metrics.ascent);
            m.descent = std::max(m.descent, infoAt(k).metrics.descent);
        }
        line.x.push_back(x);
        if (line.end == line.start) {
            // An empty line is as tall as its break's format, or the end's.
            m = line.hardBreak ? infoAt(line.end).metrics : endMetrics;
        }
        line.top = top;
        line.ascent = m.ascent;
        line.height = m.ascent + m.descent;
        top += line.height;
        L.width = std::max(L.width, line.width());
        const bool last = !line.hardBreak && line.end == n;
        const bool breakAtEnd = line.hardBreak && line.next == n;
        const Metrics breakMetrics = line.hardBreak ? infoAt(line.end).metrics : Metrics{};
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
    // The last line that starts at or before the position: where a wrapped line ends, the next
    // line starts at that very position and takes it.
    const auto after = std::upper_bound(lines.begin(), lines.end(), pos,
                                        [](std::size_t p, const LayoutLine& l) { return p < l.start; });
    return after == lines.begin() ? 0 : static_cast<std::size_t>(after - lines.begin()) - 1;
}

std::int64_t Layout::xOf(std::size_t pos) const {
    if (lines.empty()) return 0;
    const LayoutLine& l = lines[lineOf(pos)];
    const std::size_t at = std::clamp(pos, l.start, l.end) - l.start;
    return l.x[at];
}

std::size_t Layout::positionAt(std::int64_t x, std::int64_t y) const {
    if (lines.empty()) return 0;
    // The line under y: the first whose bottom lies below it, else the last.
    const auto below = std::upper_bound(lines.begin(), lines.end(), y,
                                        [](std::int64_t yy, const LayoutLine& l) { return yy < l.top + l.height; });
    const std::size_t k = below == lines.end() ? lines.size() - 1 : static_cast<std::size_t>(below - lines.begin());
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
