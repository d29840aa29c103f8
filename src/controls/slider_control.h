// The slider: a thumb dragged along a groove to choose an integer between a minimum and a maximum.
//
// The range is kept as low <= high with a `reversed` flag for a minimum larger than the maximum, and
// the thumb's place as `position` in [low, high]. What Logo reads: minimum = reversed ? high : low,
// maximum = reversed ? low : high, value = reversed ? high + low - position : position; so a reversed
// slider counts down from its minimum end.
//
// Geometry along the groove (S the length along it, t the thumb length across it):
//   h = t div 2, m = h div 2 + 2, L = S - 2m - h
//   the thumb's leading edge: round((position - low) * L / (high - low)) + m, or m when high = low;
//   the thumb: h + 1 pixels along, from 2 to t + 2 across; the groove: a sunken channel four
//   pixels deep at h from the leading side, from m to S - m along.
//
// Mouse (left button only; nothing while the object is moved with the mouse or the range is one
// value):
//   event               state                        what happens
//   ------------------  ---------------------------  -------------------------------------------
//   press               no Shift, Ctrl or Alt, not   dragging: on the thumb it keeps its grab
//                       a double click, enabled      point, elsewhere it is grabbed at its middle
//                                                    and jumps to the pointer; the value at the
//                                                    press is remembered
//   move                dragging                     position = round((p - e - 2) * (high - low + 1)
//                                                    / (S - 2e - 4 - h)) + low, clamped, where p is
//                                                    the pointer along the groove less the grab
//                                                    offset and e = h div 2; Changed when it moved
//   release             dragging                     the drag ends; ChangeEnded when the position
//                                                    differs from the one at the press
//   move over it        only the left button held,   off the thumb: the position steps by
//                       no drag (pressed elsewhere)  (high - low + 1) div 10 towards the pointer
// Ranges are worked in 64 bits, and a divisor that is zero or negative (a slider too short for its
// thumb) counts as 1, so no range or size makes the arithmetic fail.
#pragma once

#include <cstdint>

#include "controls/control_look.h"
#include "controls/native_controls.h"

namespace qm {

class SliderControl : public NativeControl {
public:
    static constexpr int kDefaultThumbLength = 18;
    static constexpr int kDefaultLength = 150;

    // With the controls lock held (drawing reads them):
    std::int32_t low() const { return m_low; }
    std::int32_t high() const { return m_high; }
    bool reversed() const { return m_reversed; }
    std::int32_t position() const { return m_position; }
    std::int32_t minimum() const { return m_reversed ? m_high : m_low; }
    std::int32_t maximum() const { return m_reversed ? m_low : m_high; }
    std::int32_t value() const;
    bool vertical = false;
    int thumbLength = kDefaultThumbLength;
    Rgb colour = look::kFace;
    bool transparent = false;

    // The range from the bounds a and b with the wanted value v (b < a: swapped, and v mirrored);
    // v clamped into it. False when nothing changed. Takes the controls lock; repaints.
    bool setRange(std::int64_t a, std::int64_t b, std::int64_t v);
    // Sets the settings read by drawing and repaints. Not with the controls lock held.
    void setLook(bool isVertical, int thumb, Rgb background, bool isTransparent);

    // The thumb's rectangle in the slider's own pixels. Controls lock held.
    Rect thumbRect() const;
    bool dragging() const { return m_dragging; }

    void draw(Bitmap& target, Point at, const Rect& clip) override;
    bool mousePress(const ControlMouse& m) override;
    void mouseMove(const ControlMouse& m) override;
    void mouseRelease(const ControlMouse& m) override;

private:
    std::int64_t along(Point p) const { return vertical ? p.y : p.x; }
    std::int64_t lengthAlong() const { return vertical ? rect.height() : rect.width(); }
    // Moves the thumb to a position (clamped); Changed when it moved.
    void moveTo(std::int64_t position);

    std::int32_t m_low = 0;
    std::int32_t m_high = 100;
    bool m_reversed = false;
    std::int32_t m_position = 0;
    bool m_dragging = false;      // global lock
    std::int64_t m_grab = 0;      // global lock: where in the thumb it was grabbed
    std::int32_t m_atPress = 0;   // global lock
};

} // namespace qm
