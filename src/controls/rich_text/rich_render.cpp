// Drawing laid-out formatted text.
#include "controls/rich_text/rich_render.h"

#include <algorithm>
#include <string_view>

namespace qm::rich {

void renderText(Bitmap& target, const Rect& area, const Rect& clipIn, const RichDocument& doc, const Layout& layout,
                const RenderOptions& o) {
    // The clip is narrowed to the area and the bitmap as well, so an empty overlap returns before
    // anything, the background included, is drawn.
    const Rect clip = clipIn.intersected(area).intersected(target.bounds());
    if (clip.empty()) return;
    if (o.background) target.fill(clip, *o.background);
    const std::string& text = doc.text();
    // Layout pixels become bitmap pixels: the margin moves the text in and the scroll moves it
    // back, e.g. area.left 10 and scrollX 5 put layout x 0 at 6.
    const std::int64_t left = area.left + kMarginX - o.scrollX;
    const std::int64_t top = area.top + kMarginY - o.scrollY;
    // The selection's ends may come in either order; [selA, selB) is the selected range.
    const std::size_t selA = std::min(o.selectionStart, o.selectionEnd), selB = std::max(o.selectionStart, o.selectionEnd);

    for (const LayoutLine& line : layout.lines) {
        const std::int64_t y = top + line.top;
        // Lines come in top order, so the first one starting below the clip ends the loop, while
        // those wholly above it are skipped.
        if (y >= clip.bottom) break;
        if (y + line.height <= clip.top) continue;
        // The selection's highlight behind the line's selected characters, and behind its break.
        if (selA < selB && !o.textColour) {
            const std::size_t a = std::max(selA, line.start), b = std::min(selB, line.end);
            if (a < b) {
                // a and b lie within [start, end], so their offsets index x, which has one entry
                // more than the line has characters.
                const Rect r{left + line.x[a - line.start], y, left + line.x[b - line.start], y + line.height};
                target.fill(r.intersected(clip), o.selectionBack);
            }
            // The break sits at line.end and counts as selected when that position lies in [selA,
            // selB).
            if (line.hardBreak && selA <= line.end && line.end < selB) {
                // A selected break shows as a blank's width of highlight after the line.
                const Rect r{left + line.width(), y, left + line.width() + 4, y + line.height};
                target.fill(r.intersected(clip), o.selectionBack);
            }
        }
        // The runs of the line, piece by piece; each piece's baseline on the line's.
        std::size_t runStart = 0;
        // The walk starts inside the run that holds line.start, with runStart set to where that
        // run begins.
        std::size_t ri = doc.runIndexAt(line.start, &runStart);
        std::size_t pos = line.start;
        while (pos < line.end && ri < doc.runs().size()) {
            const Run& run = doc.runs()[ri];
            const std::size_t runEnd = runStart + run.length;
            std::size_t pieceEnd = std::min(runEnd, line.end);
            // The selection splits pieces, as its text has another colour.
            if (selA < selB && !o.textColour) {
                // E.g. a piece 0..10 with selection 4..8 is drawn as 0..4, then 4..8, then 8..10,
                // each in its own colour.
                if (pos < selA && selA < pieceEnd) pieceEnd = selA;
                else if (pos < selB && selB < pieceEnd && pos >= selA) pieceEnd = selB;
            }
            const bool selected = !o.textColour && pos >= selA && pos < selB;
            // A run whose format gives no font draws nothing, but its characters are still stepped
            // over.
            if (auto font = fontOf(run.format)) {
                TextStyle style;
                style.colour = o.textColour ? *o.textColour : selected ? o.selectionText : run.format.colour;
                style.anchor = TextAnchor::Baseline;
                style.clip = &clip;
                // Tabs draw nothing: the piece is cut at them and goes on after them.
                std::size_t a = pos;
                while (a < pieceEnd) {
                    std::size_t b = a;
                    while (b < pieceEnd && text[b] != '\t') ++b;
                    if (b > a)
                        font->draw(target, {left + line.x[a - line.start], y + line.ascent},
                                   std::string_view(text).substr(a, b - a), style);
                    // The tab itself is skipped; the next piece starts at x of its first
                    // character, which the layout already placed at the tab stop.
                    a = b < pieceEnd ? b + 1 : b;
                }
            }
            pos = pieceEnd;
            // Only a piece that reaches the run's end moves on to the next run; a piece cut by the
            // selection continues in the same run.
            if (pos >= runEnd) {
                runStart = runEnd;
                ++ri;
            }
        }
    }
    if (o.caret && !layout.lines.empty()) {
        const std::size_t k = layout.lineOf(*o.caret);
        const LayoutLine& line = layout.lines[k];
        const std::int64_t x = left + layout.xOf(*o.caret);
        // The caret is at least one pixel tall even on a line of zero height, and only its rows
        // inside the clip are touched.
        const Rect r = Rect::fromSize(x, top + line.top, 1, std::max<std::int64_t>(line.height, 1)).intersected(clip);
        for (std::int64_t yy = r.top; yy < r.bottom; ++yy) target.setPixel(x, yy, target.pixel(x, yy) ^ kRgbMask);
    }
}

} // namespace qm::rich
