// Background painting on a surface that needs pictures: capturing a rectangle as an image, putting a
// picture into the background in every placement style, replacing the background by a picture, and
// the one undo slot of the program.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "graphics/image/image_data.h"
#include "graphics/surface/surface.h"

namespace qm {

// Capture mode bits (the global variable imode): 1 opaque, 2 hot spot at (0, 0) instead of the
// centre, 4 the rectangle as given, not clipped to the background.
constexpr int kCaptureOpaque = 1;
constexpr int kCaptureHotSpotZero = 2;
constexpr int kCaptureUnclipped = 4;

// A one-frame image of a background rectangle (absolute, right and bottom exclusive). Without bit 4
// the rectangle is clipped to the background and its corners ordered, and an empty result means the
// whole background; with it, an empty rectangle gives an image without pixels, and the part outside
// the background reads as the background colour. Without bit 1, pixels of the background colour are
// transparent. Sizes beyond what a bitmap may have give nothing.
std::optional<ImageData> capturePicture(Surface& surface, const Rect& rect, int bits);

enum class PutStyle : std::uint8_t { UpperLeft = 0, Center = 1, Tile = 2, Stretch = 3 };

// Draws a picture into the background: a zero target width reaches the right edge, a zero height the
// bottom edge, and drawing stays inside the target (one pixel wider and taller) and the background.
void putPicture(Surface& surface, const tLogoPicture& picture, Rect target, PutStyle style);

// The whole background replaced by the picture: the surface takes the picture's size, is cleared to
// white, and the picture is drawn stretched over it.
void replaceBackground(Surface& surface, const tLogoPicture& picture);

// Scatters `count` points uniformly over the disc of integer offsets (dx, dy) with dx² + dy² <= r²
// about `centre`, as drawing each point by chance until it lands in the disc would. Only points that
// can touch `area` grown by `margin` are made: how many land there is drawn once from the binomial
// law, and each is placed by choosing a row of the disc by its width. All arithmetic is 64-bit, so
// radii and counts up to the largest integers cost only the visible part. When more than four points
// would land on each visible pixel, the disc is simply filled: `span` gets its visible rows instead.
template <class Rng>
void scatterOnDisc(Point centre, std::int64_t r, std::int64_t count, const Rect& area, std::int64_t margin, Rng& rng,
                   const std::function<void(Point)>& plot,
                   const std::function<void(std::int64_t y, std::int64_t x0, std::int64_t x1)>& span);

// The undo slot: one copy of one surface's background for the whole program.
void saveForUndo(Surface& surface);
// Swaps the background and the saved copy, so a second undo restores the undone state. False when
// nothing was saved for this surface.
bool undoDrawing(Surface& surface);
// Forgets the saved copy when it belongs to `surface` (the surface is going away).
void clearUndo(const Surface* surface);
const Surface* undoSurface();

// ---- scatterOnDisc ----

// The largest h with h² <= v (v >= 0).
std::int64_t isqrt64(std::uint64_t v);

template <class Rng>
void scatterOnDisc(Point c, std::int64_t r, std::int64_t count, const Rect& area, std::int64_t margin, Rng& rng,
                   const std::function<void(Point)>& plot,
                   const std::function<void(std::int64_t y, std::int64_t x0, std::int64_t x1)>& span) {
    if (r < 0 || count <= 0) return;
    // Radii beyond the largest Logo integer change nothing that can show and would overflow r².
    r = std::min<std::int64_t>(r, 2147483647);
    const Rect box{area.left - margin, area.top - margin, area.right + margin, area.bottom + margin};
    struct Row {
        std::int64_t y, x0, x1;
        std::uint64_t upto;  // visible points in this row and the rows before it
    };
    std::vector<Row> rows;
    std::uint64_t inside = 0;
    const std::uint64_t r2 = static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(r);
    const std::int64_t y0 = std::max(c.y - r, box.top), y1 = std::min(c.y + r, box.bottom - 1);
    for (std::int64_t y = y0; y <= y1; ++y) {
        const std::uint64_t dy = static_cast<std::uint64_t>(y > c.y ? y - c.y : c.y - y);
        const std::int64_t half = isqrt64(r2 - dy * dy);
        const std::int64_t x0 = std::max(c.x - half, box.left), x1 = std::min(c.x + half, box.right - 1);
        if (x0 > x1) continue;
        inside += static_cast<std::uint64_t>(x1 - x0 + 1);
        rows.push_back({y, x0, x1, inside});
    }
    if (inside == 0) return;
    // Every point of the whole disc, exactly for radii a loop can count, else by its area.
    long double total = 0;
    if (r <= (std::int64_t{1} << 20)) {
        for (std::int64_t dy = -r; dy <= r; ++dy)
            total += 2 * isqrt64(r2 - static_cast<std::uint64_t>(dy * dy)) + 1;
    } else {
        total = 3.14159265358979323846L * static_cast<long double>(r) * static_cast<long double>(r);
    }
    const long double p = std::min(1.0L, static_cast<long double>(inside) / total);
    std::int64_t k = count;
    if (p < 1) {
        // How many of the points land where they can show. The library's binomial draw overflows for
        // counts near the 64-bit limit; past 2^40 points the normal law it tends to is as good.
        constexpr std::int64_t kExactDraws = std::int64_t{1} << 40;
        if (count <= kExactDraws) {
            k = std::binomial_distribution<std::int64_t>(count, static_cast<double>(p))(rng);
        } else {
            const long double mean = static_cast<long double>(count) * p;
            const long double spread = std::sqrt(mean * (1 - p));
            const long double drawn = std::normal_distribution<double>(0.0, 1.0)(rng) * spread + mean;
            k = static_cast<std::int64_t>(std::clamp<long double>(std::round(drawn), 0, static_cast<long double>(count)));
        }
    }
    if (static_cast<std::uint64_t>(k) / 4 >= inside) {
        for (const Row& row : rows) span(row.y, row.x0, row.x1);
        return;
    }
    std::uniform_int_distribution<std::uint64_t> pick(0, inside - 1);
    for (std::int64_t i = 0; i < k; ++i) {
        const std::uint64_t n = pick(rng);
        const auto it = std::upper_bound(rows.begin(), rows.end(), n, [](std::uint64_t v, const Row& row) { return v < row.upto; });
        const std::uint64_t before = it == rows.begin() ? 0 : (it - 1)->upto;
        plot({it->x0 + static_cast<std::int64_t>(n - before), it->y});
    }
}

} // namespace qm
