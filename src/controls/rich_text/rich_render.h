// Drawing laid-out formatted text into a bitmap: every run in its font and colour, the selection
// highlighted, the caret, and the mask form (all text black) that makes a transparent picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "controls/rich_text/rich_document.h"
#include "controls/rich_text/rich_layout.h"
#include "graphics/raster/bitmap.h"

namespace qm::rich {

// The text sits this far inside the area it is drawn in, and wraps at the area's width less both
// margins.
constexpr std::int64_t kMarginX = 1;
constexpr std::int64_t kMarginY = 1;
inline std::int64_t wrapWidthFor(std::int64_t areaWidth) { return areaWidth - 2 * kMarginX; }

struct RenderOptions {
    // The area's fill; none leaves what is there.
    std::optional<Rgb> background;
    // Every character drawn in this colour instead of its own (a mask is drawn in black).
    std::optional<Rgb> textColour;
    // [start, end) shown selected: a highlight behind it, its text in the highlight's text colour.
    std::size_t selectionStart = 0;
    std::size_t selectionEnd = 0;
    Rgb selectionBack = 0x6A240A;  // rgb(10, 36, 106)
    Rgb selectionText = kWhite;
    // The caret's position, when it is shown: a line of one pixel as tall as its line, the pixels
    // under it inverted, so that it shows on any colour (the selection's too).
    std::optional<std::size_t> caret;
    // Pixels the text is scrolled up and left by.
    std::int64_t scrollY = 0;
    std::int64_t scrollX = 0;
};

// Draws `doc`, laid out as `layout`, into the area `area` of `target`, changing nothing outside
// `area` and `clip`.
void renderText(Bitmap& target, const Rect& area, const Rect& clip, const RichDocument& doc, const Layout& layout,
                const RenderOptions& options);

} // namespace qm::rich
