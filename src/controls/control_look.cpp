// Drawing the controls' look.
#include "controls/control_look.h"

#include <algorithm>

namespace qm::look {

// Only the part of r that lies inside clip is passed to the bitmap, so an r wholly outside clip
// gives an empty rectangle.
void fill(Bitmap& b, const Rect& r, const Rect& clip, Rgb colour) { b.fill(r.intersected(clip), colour); }

// The top and left lines are drawn first and the bottom and right lines after them, so the two
// shared corner pixels (top-right and bottom-left) end up in br. For r = {0,0,4,3}, row 0 and
// column 0 are tl, while row 2 and column 3, including (3,0) and (0,2), are br.
void edge(Bitmap& b, const Rect& r, const Rect& clip, Rgb tl, Rgb br) {
    if (r.empty()) return;
    fill(b, {r.left, r.top, r.right, r.top + 1}, clip, tl);
    fill(b, {r.left, r.top, r.left + 1, r.bottom}, clip, tl);
    fill(b, {r.left, r.bottom - 1, r.right, r.bottom}, clip, br);
    fill(b, {r.right - 1, r.top, r.right, r.bottom}, clip, br);
}

// Moves every side inward by the same amount, with no check: shrink({0,0,10,6}, 2) gives
// {2,2,8,4}.
Rect shrink(const Rect& r, std::int64_t by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Draws two nested one-pixel rings, so the frame is two pixels wide: the outer ring is lit white
// at the top left and darkest at the bottom right, and the inner ring is one step softer on each
// side. sunkenBevel uses the same rings with the colours swapped.
void raisedBevel(Bitmap& b, const Rect& r, const Rect& clip) {
    edge(b, r, clip, kHighlight, kDarkShadow);
    edge(b, shrink(r, 1), clip, kLight, kShadow);
}

void sunkenBevel(Bitmap& b, const Rect& r, const Rect& clip) {
    edge(b, r, clip, kDarkShadow, kHighlight);
    edge(b, shrink(r, 1), clip, kShadow, kLight);
}

void thinRaised(Bitmap& b, const Rect& r, const Rect& clip) { edge(b, r, clip, kHighlight, kShadow); }
void thinSunken(Bitmap& b, const Rect& r, const Rect& clip) { edge(b, r, clip, kShadow, kHighlight); }

// The clip is also cut to the bitmap's bounds because setPixel writes each pixel directly. Pixels
// with even x+y get the face colour and odd ones the highlight, so (0,0) is face and (1,0) is
// highlight.
void latchedFace(Bitmap& b, const Rect& r, const Rect& clip) {
    const Rect area = r.intersected(clip).intersected(b.bounds());
    for (std::int64_t y = area.top; y < area.bottom; ++y)
        for (std::int64_t x = area.left; x < area.right; ++x) b.setPixel(x, y, ((x + y) & 1) ? kHighlight : kFace);
}

// The bitmap's bounds are added to the clip for the same reason as in latchedFace. Only pixels
// with even x+y are set, so the dots of adjoining sides stay in step at the corners.
void focusRect(Bitmap& b, const Rect& r, const Rect& clipIn) {
    const Rect clip = clipIn.intersected(b.bounds());
    auto dot = [&](std::int64_t x, std::int64_t y) {
        if (((x + y) & 1) == 0 && clip.contains(x, y)) b.setPixel(x, y, kText);
    };
    // Each top and bottom pixel, then each left and right pixel; the corners are visited twice,
    // which sets them to the same colour again.
    for (std::int64_t x = r.left; x < r.right; ++x) dot(x, r.top), dot(x, r.bottom - 1);
    for (std::int64_t y = r.top; y < r.bottom; ++y) dot(r.left, y), dot(r.right - 1, y);
}

// The function-local static opens the font on the first call only; every later call returns that
// same shared font.
std::shared_ptr<const Font> captionFont() {
    static std::shared_ptr<const Font> font = Font::open(FontRequest{"DejaVu Sans", -11});
    return font;
}

// Both faces are opened once, each on first use, and are kept for the life of the program.
std::shared_ptr<const Font> messageFont(bool bold) {
    static std::shared_ptr<const Font> regular = Font::open(FontRequest{"DejaVu Sans", -12});
    static std::shared_ptr<const Font> heavy = [] {
        FontRequest r{"DejaVu Sans", -12};
        r.bold = true;
        return Font::open(r);
    }();
    return bold ? heavy : regular;
}

void drawCaption(Bitmap& b, const Font& font, Point at, const std::string& text, bool enabled, const Rect& clip) {
    TextStyle style;
    style.clip = &clip;
    // A disabled caption is drawn twice: first in white one pixel down and right, then in grey at
    // `at` over it.
    if (!enabled) {
        style.colour = kHighlight;
        font.draw(b, {at.x + 1, at.y + 1}, text, style);
        style.colour = kGreyText;
    } else {
        style.colour = kText;
    }
    font.draw(b, at, text, style);
}

void drawEditField(Bitmap& b, const Rect& r, const EditFieldState& f, const Font& font, const Rect& clipIn) {
    const Rect clip = clipIn.intersected(r);
    if (clip.empty()) return;
    fill(b, shrink(r, 2), clip, f.enabled ? kField : kFace);
    sunkenBevel(b, r, clip);
    const Rect inside = shrink(r, 3).intersected(clip);
    const std::size_t caret = std::min(f.caret, f.text.size());
    const std::size_t anchor = std::min(f.anchor, f.text.size());
    auto widthTo = [&](std::size_t n) { return static_cast<std::int64_t>(font.measure(std::string_view(f.text).substr(0, n)).width); };
    // The text scrolls left just enough for the caret to be seen at the right edge.
    const std::int64_t caretX = widthTo(caret);
    const std::int64_t room = std::max<std::int64_t>(r.width() - 8, 1);
    const std::int64_t scroll = std::max<std::int64_t>(0, caretX - room);
    const std::int64_t left = r.left + 4 - scroll;
    const std::int64_t top = r.top + (r.height() - font.metrics().height) / 2;
    TextStyle s;
    s.clip = &inside;
    s.colour = f.enabled ? kText : kGreyText;
    font.draw(b, {left, top}, f.text, s);
    if (anchor != caret) {
        const std::size_t from = std::min(anchor, caret), to = std::max(anchor, caret);
        const std::int64_t x0 = left + widthTo(from), x1 = left + widthTo(to);
        const Rect sel = Rect{x0, top, x1, top + font.metrics().height}.intersected(inside);
        fill(b, sel, inside, kSelection);
        TextStyle inverted = s;
        inverted.colour = kSelectionText;
        inverted.clip = &sel;
        font.draw(b, {x0, top}, std::string_view(f.text).substr(from, to - from), inverted);
    }
    if (f.focused && f.enabled) fill(b, Rect::fromSize(left + caretX, top, 1, font.metrics().height), inside, kText);
}

Rect WindowFrame::clientArea(std::int64_t width, std::int64_t height) const {
    const int b = borderWidth();
    Rect r{b, b + (titleBar ? kTitleHeight : 0), width - b, height - b};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void WindowFrame::draw(Bitmap& b, const Rect& box, const Rect& clip, const std::string& caption) const {
    if (shownStyle() == 1) {
        edge(b, box, clip, kDarkShadow, kDarkShadow);
    } else if (shownStyle() == 2) {
        fill(b, box, clip, kFace);
        raisedBevel(b, box, clip);
    }
    if (!titleBar) return;
    const int w = borderWidth();
    const Rect title{box.left + w, box.top + w, box.right - w, box.top + w + kTitleHeight};
    fill(b, title, clip, kSelection);
    TextStyle s;
    s.colour = kSelectionText;
    s.clip = &clip;
    const auto font = messageFont(true);
    font->draw(b, {title.left + 3, title.top + (title.height() - font->metrics().height) / 2}, caption, s);
}

} // namespace qm::look
