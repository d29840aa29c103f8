// The glyph button's look and mouse, and the toolbar panel's look.
#include "controls/glyph_button.h"

#include <algorithm>

#include "controls/control_look.h"
#include "graphics/raster/canvas.h"

namespace qm {

// Disabled takes precedence over a mouse press, which takes precedence over `down`; a disabled
// switch that is down still paints Disabled.
ButtonPaint GlyphButton::paintState() const {
    if (!enabled) return ButtonPaint::Disabled;
    if (mouseDown) return ButtonPaint::Pressed;
    // A push button held down while its action runs looks pressed; switches and tools latch.
    if (down) return isSwitch || latches ? ButtonPaint::Latched : ButtonPaint::Pressed;
    return ButtonPaint::Up;
}

int GlyphButton::pictureFrame() const {
    const int count = static_cast<int>(std::min<std::size_t>(picture.count(), 3));
    if (count == 0 || !picture.firstPicture()) return -1;
    int wanted = 0;
    switch (paintState()) {
    case ButtonPaint::Up: wanted = hot ? 1 : 0; break;
    case ButtonPaint::Disabled: wanted = 0; break;
    case ButtonPaint::Pressed: wanted = 1; break;
    case ButtonPaint::Latched: wanted = 2; break;
    }
    // Index 0 is returned without its own check once a first picture exists. Latched with two
    // frames wants 2, which is not below count 2, so it falls to 1; if frame 1 has no first
    // picture, it falls on to 0.
    while (wanted > 0 && (wanted >= count || !picture.frame(static_cast<std::size_t>(wanted)) ||
                          !picture.frame(static_cast<std::size_t>(wanted))->step(0)))
        --wanted;
    return wanted;
}

Point GlyphButton::pictureSize() const {
    Point size{0, 0};
    for (std::size_t i = 0; i < std::min<std::size_t>(picture.count(), 3); ++i) {
        const tLogoFrame* f = picture.frame(i);
        const tLogoPicture* p = f ? f->step(0) : nullptr;
        // Frames without a first picture are skipped; with none, the size stays 0 by 0.
        if (!p) continue;
        size.x = std::max<std::int64_t>(size.x, p->width());
        size.y = std::max<std::int64_t>(size.y, p->height());
    }
    return size;
}

// A fullPicture button gets no frame, face or focus rectangle, and its content does not shift when
// pressed.
void GlyphButton::draw(Bitmap& target, Point at, const Rect& clipIn) {
    using namespace look;
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    const ButtonPaint state = paintState();
    const bool sunken = state == ButtonPaint::Pressed || state == ButtonPaint::Latched;

    // The frame and the face.
    if (!fullPicture) {
        // A flat button shows a thin frame only when sunken, or lit and enabled. At rest it fills
        // the face unless transparent, and then nothing is painted there.
        if (flat) {
            if (sunken || (hot && enabled)) {
                if (state == ButtonPaint::Latched) latchedFace(target, shrink(box, 1), clip);
                else fill(target, shrink(box, 1), clip, kFace);
                if (sunken) thinSunken(target, box, clip);
                else thinRaised(target, box, clip);
            } else if (!transparent) {
                fill(target, box, clip, kFace);
            }
        } else {
            // A normal button has a two-pixel bevel around a face shrunk by 2; only an up, hot
            // button gets the hot face colour.
            if (state == ButtonPaint::Latched) latchedFace(target, shrink(box, 2), clip);
            else fill(target, shrink(box, 2), clip, hot && state == ButtonPaint::Up ? kHotFace : kFace);
            if (sunken) sunkenBevel(target, box, clip);
            else raisedBevel(target, box, clip);
        }
    }

    // The picture and the caption, laid out together in the middle; pressed content moves one
    // pixel down and right, as a pushed-in face does.
    const int frameIndex = pictureFrame();
    const tLogoPicture* pic = frameIndex >= 0 ? picture.frame(static_cast<std::size_t>(frameIndex))->step(0) : nullptr;
    const Point picSize = pic ? Point{pic->width(), pic->height()} : Point{0, 0};
    // An empty caption or a fullPicture button uses no font, so the caption takes no space.
    std::shared_ptr<const Font> font = caption.empty() || fullPicture ? nullptr : captionFont();
    const TextMetrics tm = font ? font->measure(caption) : TextMetrics{};
    const Point textSize{tm.width, font ? tm.height : 0};
    const bool both = pic && font;
    const std::int64_t gap = both ? spacing : 0;
    // Layouts 0 and 1 put picture and caption side by side (the widths add and the height is the
    // larger); 2 and 3 stack them.
    const bool horizontal = layout == 0 || layout == 1;
    const std::int64_t totalW = horizontal ? picSize.x + gap + textSize.x : std::max(picSize.x, textSize.x);
    const std::int64_t totalH = horizontal ? std::max(picSize.y, textSize.y) : picSize.y + gap + textSize.y;
    const std::int64_t shift = sunken && !fullPicture ? 1 : 0;
    // Example, layout 0: a box of 80×30, a picture of 16×16, a caption of 40×13 and spacing 4 give
    // totalW 60 and totalH 16. So left = box.left + 10 and top = box.top + 7, the picture is at
    // (left, top) and the caption at (left + 20, top + 1).
    const std::int64_t left = box.left + (box.width() - totalW) / 2 + shift;
    const std::int64_t top = box.top + (box.height() - totalH) / 2 + shift;
    Point picAt{left, top}, textAt{left, top};
    switch (layout) {
    case 1:  // picture right of the caption
        textAt = {left, top + (totalH - textSize.y) / 2};
        picAt = {left + textSize.x + gap, top + (totalH - picSize.y) / 2};
        break;
    case 2:  // picture above
        picAt = {left + (totalW - picSize.x) / 2, top};
        textAt = {left + (totalW - textSize.x) / 2, top + picSize.y + gap};
        break;
    case 3:  // picture below
        textAt = {left + (totalW - textSize.x) / 2, top};
        picAt = {left + (totalW - picSize.x) / 2, top + textSize.y + gap};
        break;
    default:  // picture left
        picAt = {left, top + (totalH - picSize.y) / 2};
        textAt = {left + picSize.x + gap, top + (totalH - textSize.y) / 2};
        break;
    }
    // The picture is drawn only when it has colour pixels; its mask may be absent.
    if (pic && pic->colour) {
        Canvas canvas(target);
        canvas.setClip(clip);
        canvas.drawMasked(Rect::fromSize(picAt.x, picAt.y, picSize.x, picSize.y), *pic->colour, pic->mask.get());
    }
    if (font) drawCaption(target, *font, textAt, caption, enabled, clip);
    if (focused && !fullPicture) focusRect(target, shrink(box, 4), clip);
}

bool GlyphButton::mousePress(const ControlMouse& m) {
    // Other buttons, a disabled button or a refusal from mayPress leave the press untaken.
    if (m.button != 0 || !enabled || !mayPress()) return false;
    update([&] { mouseDown = true; });
    return true;
}

void GlyphButton::mouseMove(const ControlMouse& m) {
    // Only the press it captured counts; a move over it while nothing is captured changes nothing
    // (hovering is told by hoverChanged).
    if (!layer || layer->captured() != this) return;
    const bool in = inside(m.at);
    // Sliding off while captured lifts the look, and sliding back presses it again.
    if (in != mouseDown) update([&] { mouseDown = in; });
}

void GlyphButton::mouseRelease(const ControlMouse& m) {
    if (m.button != 0) return;
    const bool wasDown = mouseDown;
    if (mouseDown) update([&] { mouseDown = false; });
    // Clicked is sent only when mouseDown held at release, the release is inside, and the button
    // is still enabled.
    if (wasDown && inside(m.at) && enabled) notify(ControlNotice::Clicked);
}

void GlyphButton::hoverChanged(bool in) {
    const bool lit = in && enabled;
    // A disabled button never becomes hot; the update runs only when the lit state changes.
    if (lit != hot) update([&] { hot = lit; });
}

void ToolbarPanel::draw(Bitmap& target, Point at, const Rect& clipIn) {
    using namespace look;
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    // The face colour fills the whole panel before the two one-pixel rows along the top.
    fill(target, box, clip, kFace);
    // The lowered line along its top: shadow over highlight.
    fill(target, {box.left, box.top, box.right, box.top + 1}, clip, kShadow);
    fill(target, {box.left, box.top + 1, box.right, box.top + 2}, clip, kHighlight);
}

} // namespace qm
