// The glyph button (push buttons, switches and tool buttons: a picture and a caption) and the
// toolbar panel they sit on.
#pragma once

#include <string>

#include "controls/native_controls.h"
#include "graphics/image/image_data.h"

namespace qm {

// Paint states of a glyph button.
enum class ButtonPaint { Up = 0, Disabled = 1, Pressed = 2, Latched = 3 };

// The glyph button. Its mouse, left button only:
//
//   event                       state before                what happens
//   --------------------------  --------------------------  ----------------------------------------
//   press                       enabled, and the listener   pressed look (mouseDown); the pointer is
//                               allows it (userCanStop, or  captured until the release
//                               no action running)
//   move while captured         -                           pressed look only while inside
//   release inside              captured                    Clicked: `down` toggles and it clicks
//   release outside             captured                    the look before the press comes back
//   pointer comes onto it       enabled, nothing captured   hot (lit), until the pointer leaves
class GlyphButton : public NativeControl {
public:
    bool down = false;
    int group = 0;
    bool allowAllUp = true;
    bool isSwitch = false;
    bool latches = false;  // tool buttons: down looks latched as a switch's does
    bool flat = false;
    bool fullPicture = false;
    int layout = 0;  // the picture 0 left of, 1 right of, 2 above, 3 below the caption
    std::string caption;  // code page 1250
    ImageData picture;
    bool transparent = true;
    bool hot = false;
    bool mouseDown = false;  // pressed with the mouse and the pointer inside
    bool focused = false;    // drawn with the focus rectangle (the engine's dialogs)
    int spacing = 4;
    int margin = -1;

    // The state the look follows: disabled buttons are drawn up.
    ButtonPaint paintState() const;
    // The frame of the picture shown in a paint state (from 0): the first when up or disabled,
    // the second when pressed or hot, the third when latched; a missing third falls back to the
    // second, a missing second to the first. -1: no picture.
    int pictureFrame() const;
    // The largest width and height among the first three frames' first pictures.
    Point pictureSize() const;

    void draw(Bitmap& target, Point at, const Rect& clip) override;

    bool mousePress(const ControlMouse& m) override;
    void mouseMove(const ControlMouse& m) override;
    void mouseRelease(const ControlMouse& m) override;
    void hoverChanged(bool inside) override;

private:
    bool inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x < rect.width() && p.y < rect.height(); }
};

// A toolbar: a panel in the face colour with a lowered line along its top. It takes the mouse over
// it, so that nothing beneath it sees the press.
class ToolbarPanel : public NativeControl {
public:
    int align = 1;  // 1 top, 2 bottom, 3 left, 4 right
    long double order = 0;
    void draw(Bitmap& target, Point at, const Rect& clip) override;
};

} // namespace qm
