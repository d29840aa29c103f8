// The one look of everything the engine draws as a control: buttons, toolbars, sliders, edit
// fields and the engine's own dialogs. The classic three-dimensional desktop: a grey face lit from
// the top left, raised and sunken bevels of two lines each, a checkered face for a switch latched
// down, captions in one small sans-serif face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/raster/bitmap.h"
#include "graphics/text/text.h"

namespace qm::look {

// The palette.
constexpr Rgb kFace = rgb(212, 208, 200);       // the button face, the system's button colour
constexpr Rgb kHotFace = rgb(232, 230, 224);    // a framed button under the pointer lights up
constexpr Rgb kHighlight = rgb(255, 255, 255);  // the lit outer edge
constexpr Rgb kLight = rgb(230, 228, 222);      // the lit inner edge
constexpr Rgb kShadow = rgb(128, 128, 128);     // the shaded inner edge
constexpr Rgb kDarkShadow = rgb(64, 64, 64);    // the shaded outer edge
constexpr Rgb kText = rgb(0, 0, 0);
constexpr Rgb kGreyText = rgb(128, 128, 128);  // disabled text, drawn over a white relief
constexpr Rgb kField = rgb(255, 255, 255);     // the inside of an edit field or a list
constexpr Rgb kSelection = rgb(10, 36, 106);   // selected text, the focused choice, a title bar
constexpr Rgb kSelectionText = rgb(255, 255, 255);
constexpr Rgb kSilver = rgb(192, 192, 192);

// Fills `r` within `clip` (and the bitmap).
void fill(Bitmap& b, const Rect& r, const Rect& clip, Rgb colour);
// One-pixel lines along the top and left (tl) and along the bottom and right (br) of r.
void edge(Bitmap& b, const Rect& r, const Rect& clip, Rgb tl, Rgb br);
Rect shrink(const Rect& r, std::int64_t by);

// The frames of a push button and of the things set into the face (fields, grooves, pressed
// buttons): two lines each, the outer one darker. The inside is left alone.
void raisedBevel(Bitmap& b, const Rect& r, const Rect& clip);
void sunkenBevel(Bitmap& b, const Rect& r, const Rect& clip);
// One line each: a flat button under the pointer (raised) or pressed (sunken).
void thinRaised(Bitmap& b, const Rect& r, const Rect& clip);
void thinSunken(Bitmap& b, const Rect& r, const Rect& clip);
// The face of a switch latched down: face and highlight pixels alternating.
void latchedFace(Bitmap& b, const Rect& r, const Rect& clip);
// The dotted rectangle around a focused control's content.
void focusRect(Bitmap& b, const Rect& r, const Rect& clip);

// The face of captions, and the larger one of the engine's messages (bold for title bars).
std::shared_ptr<const Font> captionFont();
std::shared_ptr<const Font> messageFont(bool bold = false);
// A caption (code page 1250) with its top-left at `at`: black, or when disabled grey over a white
// relief one pixel down and right.
void drawCaption(Bitmap& b, const Font& font, Point at, const std::string& text, bool enabled, const Rect& clip);

// The frame of a control that is a small window on the page (a web window, a media player): a style
// (0 none, 1 a thin line, 2 a sizing frame; a title bar wants at least the thin line) and an optional
// title bar holding the caption. `box` is the whole control; its client area lies inside the frame.
struct WindowFrame {
    static constexpr int kTitleHeight = 18;
    int style = 0;
    bool titleBar = false;

    int shownStyle() const { return style == 2 ? 2 : (style == 1 || titleBar) ? 1 : 0; }
    int borderWidth() const { return shownStyle() == 2 ? 4 : shownStyle() == 1 ? 1 : 0; }
    // The client area of a control of this size, in the control's own pixels.
    Rect clientArea(std::int64_t width, std::int64_t height) const;
    // The frame and the title bar; the client area is left alone.
    void draw(Bitmap& b, const Rect& box, const Rect& clip, const std::string& caption) const;
};

// A one-line edit field: a sunken frame around a white inside holding the text, the selection
// inverted and, when focused, the caret. The text scrolls so that the caret stays in sight.
struct EditFieldState {
    std::string text;   // code page 1250
    std::size_t caret = 0;
    std::size_t anchor = 0;  // the other end of the selection (anchor == caret: none)
    bool focused = false;
    bool enabled = true;
};
void drawEditField(Bitmap& b, const Rect& r, const EditFieldState& field, const Font& font, const Rect& clip);

} // namespace qm::look
