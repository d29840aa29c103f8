// Captures, picture placement, background replacement and the undo slot.
#include "graphics/paint/paint.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qm {

std::int64_t isqrt64(std::uint64_t v) {
    // The root of a 64-bit value is below 2^32, so (h + 1)² never overflows below that bound.
    constexpr std::uint64_t kMaxRoot = 0xFFFFFFFFu;
    // Starts from the floating-point root and then corrects it. For v = 15 the estimate is about
    // 3.87, cut to 3; 3² = 9 <= 15 and 4² = 16 > 15, so 3 stays. The clamp keeps the estimate no
    // higher than 2^32 - 1 when v is near 2^64.
    std::uint64_t h = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(v))), kMaxRoot);
    while (h > 0 && h * h > v) --h;
    while (h < kMaxRoot && (h + 1) * (h + 1) <= v) ++h;
    return static_cast<std::int64_t>(h);
}

std::optional<ImageData> capturePicture(Surface& surface, const Rect& rect, int bits) {
    // Any value outside 0 to 7 means mode 0: clipped, transparent, with the hot spot at the
    // centre.
    if (bits < 0 || bits > 7) bits = 0;
    std::lock_guard backgroundGuard(surface.backgroundLock());
    const Bitmap& bg = surface.background();
    const Rect whole{0, 0, bg.width(), bg.height()};
    Rect r = rect;
    if (!(bits & kCaptureUnclipped)) {
        // Normalising orders the corners, and a rectangle wholly outside the background falls back
        // to the whole background.
        r = rect.normalised().intersected(whole);
        if (r.empty()) r = whole;
    }
    if (r.empty()) return imageFromPicture(tLogoPicture{}, false);
    std::optional<Bitmap> colour = Bitmap::create(r.width(), r.height());
    if (!colour) return std::nullopt;
    const Rgb key = surface.backgroundColour();
    std::optional<Bitmap> mask;
    if (!(bits & kCaptureOpaque)) {
        // The mask starts black and turns white wherever the background colour shows; the colour
        // bitmap is set black at those pixels.
        mask = Bitmap::create(r.width(), r.height(), kBlack);
        if (!mask) return std::nullopt;
    }
    for (std::int64_t y = 0; y < r.height(); ++y)
        for (std::int64_t x = 0; x < r.width(); ++x) {
            // key is passed as the colour for points outside the bitmap, which only an unclipped
            // rectangle reaches, as the header states.
            const Rgb c = bg.pixel(r.left + x, r.top + y, key);
            if (mask && c == key) {
                colour->setPixel(x, y, kBlack);
                mask->setPixel(x, y, kWhite);
            } else {
                colour->setPixel(x, y, c);
            }
        }
    const std::int32_t w = colour->width(), h = colour->height();
    std::optional<tLogoPicture> picture = makePicture(std::move(*colour), std::move(mask), 0, 0, 0);
    if (!picture) return std::nullopt;
    if (!(bits & kCaptureHotSpotZero)) {
        // The centre rounds down, so a 5 by 4 capture gets its hot spot at (2, 2).
        picture->hotX = w / 2;
        picture->hotY = h / 2;
    }
    return imageFromPicture(std::move(*picture), false);
}

void putPicture(Surface& surface, const tLogoPicture& picture, Rect target, PutStyle style) {
    if (!picture.colour) return;
    Rect dirty;
    {
        std::lock_guard backgroundGuard(surface.backgroundLock());
        Bitmap& bg = surface.background();
        if (target.width() == 0) target.right = bg.width();
        if (target.height() == 0) target.bottom = bg.height();
        target = target.normalised().clamped();
        // The clip is one pixel wider and taller than the target, so a target with right 10 lets
        // column 10 be drawn, and it is then cut to the background.
        const Rect clip = Rect{target.left, target.top, target.right + 1, target.bottom + 1}.intersected(
            Rect{0, 0, bg.width(), bg.height()});
        if (clip.empty()) return;
        Canvas canvas(bg);
        canvas.setClip(clip);
        const std::int64_t w = picture.width(), h = picture.height();
        switch (style) {
        case PutStyle::UpperLeft: drawPicture(canvas, picture, Rect::fromSize(target.left, target.top, w, h)); break;
        case PutStyle::Center:
            // Offsets are rounded toward zero, as integer division does.
            drawPicture(canvas, picture,
                        Rect::fromSize(target.left + (target.width() - w) / 2, target.top + (target.height() - h) / 2, w, h));
            break;
        case PutStyle::Stretch: drawPicture(canvas, picture, target); break;
        case PutStyle::Tile:
            if (w <= 0 || h <= 0) break;
            // Only the copies that meet the clip are drawn, so a tiny picture over a huge target costs
            // no more than the visible part.
            for (std::int64_t y = target.top; y < std::min(target.bottom, clip.bottom); y += h) {
                // Rows of copies that end above the clip are skipped, and columns that end left of
                // it are skipped just below.
                if (y + h <= clip.top) continue;
                for (std::int64_t x = target.left; x < std::min(target.right, clip.right); x += w) {
                    if (x + w <= clip.left) continue;
                    drawPicture(canvas, picture, Rect::fromSize(x, y, w, h));
                }
            }
            break;
        }
        dirty = clip;
    }
    // Only the clipped area is invalidated, after the background lock is released.
    surface.invalidate(dirty, 1);
}

void replaceBackground(Surface& surface, const tLogoPicture& picture) {
    if (!picture.colour) return;
    // A picture of a different size resizes the surface first, before the background lock is
    // taken.
    if (picture.width() != surface.width() || picture.height() != surface.height())
        surface.resize(picture.width(), picture.height());
    {
        std::lock_guard backgroundGuard(surface.backgroundLock());
        Bitmap& bg = surface.background();
        // The white fill shows wherever the picture leaves pixels undrawn.
        bg.fill(kWhite);
        Canvas canvas(bg);
        drawPicture(canvas, picture, Rect{0, 0, bg.width(), bg.height()});
    }
    surface.invalidateAll();
}

namespace {

struct UndoSlot {
    std::mutex lock;  // taken after the surface's background lock
    const Surface* surface = nullptr;
    Bitmap bitmap;
};

UndoSlot& undoSlot() {
    static UndoSlot slot;
    return slot;
}

} // namespace

void saveForUndo(Surface& surface) {
    // The background lock is taken before the undo lock, the same order as undoDrawing, so the two
    // never wait on each other in opposite orders.
    std::lock_guard backgroundGuard(surface.backgroundLock());
    UndoSlot& u = undoSlot();
    std::lock_guard undoGuard(u.lock);
    u.surface = &surface;
    u.bitmap = surface.background();
}

bool undoDrawing(Surface& surface) {
    UndoSlot& u = undoSlot();
    {
        std::lock_guard undoGuard(u.lock);
        // A quick check that fails at once for another surface, or when nothing is saved.
        if (u.surface != &surface) return false;
    }
    Bitmap saved;
    {
        std::lock_guard undoGuard(u.lock);
        saved = u.bitmap;
    }
    // The resize runs with no lock held.
    if (saved.width() != surface.width() || saved.height() != surface.height())
        surface.resize(saved.width(), saved.height());
    {
        std::lock_guard backgroundGuard(surface.backgroundLock());
        std::lock_guard undoGuard(u.lock);
        // Checked again because clearUndo or a save for another surface may have run while no lock
        // was held; in that case nothing is swapped.
        if (u.surface != &surface) return false;
        Bitmap current = surface.background();
        surface.background() = std::move(saved);
        // The current background becomes the saved copy, so a second undo brings it back.
        u.bitmap = std::move(current);
    }
    surface.invalidateAll();
    return true;
}

void clearUndo(const Surface* surface) {
    UndoSlot& u = undoSlot();
    std::lock_guard undoGuard(u.lock);
    // A copy that belongs to another surface is kept.
    if (u.surface != surface) return;
    u.surface = nullptr;
    u.bitmap = Bitmap();
}

const Surface* undoSurface() {
    UndoSlot& u = undoSlot();
    std::lock_guard undoGuard(u.lock);
    return u.surface;
}

} // namespace qm
