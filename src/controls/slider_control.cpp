// The slider's range, geometry, look and mouse.
#include "controls/slider_control.h"

#include <algorithm>

#include "controls/control_look.h"

namespace qm {

namespace {

// num / den rounded to the nearest integer, halves away from zero; den > 0.
std::int64_t roundedDiv(std::int64_t num, std::int64_t den) {
    if (num >= 0) return (2 * num + den) / (2 * den);
    return -((-2 * num + den) / (2 * den));
}

bool onlyLeftHeld(std::uint32_t modifiers) {
    return (modifiers & platform::kLeftHeld) && !(modifiers & (platform::kRightHeld | platform::kMiddleHeld));
}

} // namespace

std::int32_t SliderControl::value() const {
    return m_reversed ? static_cast<std::int32_t>(std::int64_t{m_high} + m_low - m_position) : m_position;
}

bool SliderControl::setRange(std::int64_t a, std::int64_t b, std::int64_t v) {
    // The minimum given larger than the maximum: the slider counts down from its minimum end.
    const bool rev = b < a;
    if (rev) {
        std::swap(a, b);
        v = a + b - v;
    }
    v = std::clamp(v, a, b);
    bool changed = false;
    update([&] {
        changed = m_low != a || m_high != b || m_reversed != rev || m_position != v;
        m_low = static_cast<std::int32_t>(a);
        m_high = static_cast<std::int32_t>(b);
        m_reversed = rev;
        m_position = static_cast<std::int32_t>(v);
    });
    return changed;
}

void SliderControl::setLook(bool isVertical, int thumb, Rgb background, bool isTransparent) {
    update([&] {
        vertical = isVertical;
        thumbLength = thumb;
        colour = background;
        transparent = isTransparent;
    });
}

Rect SliderControl::thumbRect() const {
    const std::int64_t h = thumbLength / 2, m = h / 2 + 2;
    const std::int64_t length = lengthAlong() - 2 * m - h;
    const std::int64_t range = std::int64_t{m_high} - m_low;
    const std::int64_t edge = range == 0 ? m : roundedDiv((std::int64_t{m_position} - m_low) * length, range) + m;
    const std::int64_t across0 = 2, across1 = std::int64_t{thumbLength} + 2;
    return vertical ? Rect{across0, edge, across1, edge + h + 1} : Rect{edge, across0, edge + h + 1, across1};
}

void SliderControl::draw(Bitmap& target, Point at, const Rect& clipIn) {
    using namespace look;
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    if (!transparent) fill(target, box, clip, colour);
    // The groove: a channel four pixels deep, grey and white outside, black and silver inside.
    const std::int64_t h = thumbLength / 2, m = h / 2 + 2, size = lengthAlong();
    const Rect groove = vertical ? Rect::fromSize(at.x + h, at.y + m, 4, size - 2 * m)
                                 : Rect::fromSize(at.x + m, at.y + h, size - 2 * m, 4);
    if (!groove.empty()) {
        edge(target, groove, clip, kShadow, kHighlight);
        edge(target, shrink(groove, 1), clip, kText, kSilver);
    }
    // The thumb: a raised block in the face colour; disabled, its face is checkered.
    Rect t = thumbRect();
    t = {t.left + at.x, t.top + at.y, t.right + at.x, t.bottom + at.y};
    if (enabled) fill(target, shrink(t, 2), clip, kFace);
    else latchedFace(target, shrink(t, 2), clip);
    raisedBevel(target, t, clip);
}

void SliderControl::moveTo(std::int64_t position) {
    bool moved = false;
    update([&] {
        const std::int32_t p = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, m_low, m_high));
        moved = p != m_position;
        m_position = p;
    });
    if (moved) notify(ControlNotice::Changed);
}

bool SliderControl::mousePress(const ControlMouse& m) {
    if (m.button != 0 || m_low == m_high || !mayPress()) return false;
    m_atPress = m_position;
    const bool plain = !(m.modifiers & (platform::kShift | platform::kControl | platform::kAlt));
    if (!plain || !enabled || m.kind == ControlMouse::Kind::DoubleClick) return false;
    Rect thumb;
    {
        std::lock_guard guard(controlsLock());
        thumb = thumbRect();
    }
    const std::int64_t edge = vertical ? thumb.top : thumb.left;
    const std::int64_t h = thumbLength / 2;
    const bool onThumb = thumb.contains(m.at.x, m.at.y);
    m_grab = onThumb ? along(m.at) - edge : h / 2;
    m_dragging = true;
    if (!onThumb) mouseMove(m);
    return true;
}

void SliderControl::mouseMove(const ControlMouse& m) {
    if (m_low == m_high || !mayPress()) return;
    const std::int64_t h = thumbLength / 2, e = h / 2;
    if (m_dragging) {
        const std::int64_t p = along(m.at) - m_grab;
        // A slider too short for its thumb has no room to drag in: it counts as one pixel.
        const std::int64_t divisor = std::max<std::int64_t>(lengthAlong() - 2 * e - 4 - h, 1);
        moveTo(roundedDiv((p - e - 2) * (std::int64_t{m_high} - m_low + 1), divisor) + m_low);
        return;
    }
    // The left button went down elsewhere and is held over the slider: off the thumb, each move
    // steps a tenth of the range towards the pointer.
    if (!enabled || !onlyLeftHeld(m.modifiers)) return;
    if (layer && layer->captured()) return;
    Rect thumb;
    {
        std::lock_guard guard(controlsLock());
        thumb = thumbRect();
    }
    if (thumb.contains(m.at.x, m.at.y)) return;
    const std::int64_t step = (std::int64_t{m_high} - m_low + 1) / 10;
    const std::int64_t edge = vertical ? thumb.top : thumb.left;
    moveTo(along(m.at) < edge ? std::int64_t{m_position} - step : std::int64_t{m_position} + step);
}

void SliderControl::mouseRelease(const ControlMouse& m) {
    if (m.button != 0 || !m_dragging) return;
    m_dragging = false;
    if (m_position != m_atPress) notify(ControlNotice::ChangeEnded);
}

} // namespace qm
