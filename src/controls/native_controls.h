// The native side of buttons and toolbars: the glyph button's state and look, the toolbar panel,
// and the layer that draws them over a surface, hit-tests them and keeps the one hover timer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/image/image_data.h"
#include "graphics/raster/bitmap.h"
#include "graphics/surface/surface.h"

namespace qm {

class tmultiobject;
class ControlLayer;

// Locks. The layer of a surface is drawn by whatever paints that surface, with the surface's own
// locks held and without the global lock; Logo processes change the controls with the global lock
// held. The controls lock guards every field below that drawing or the hover timer reads; it is a
// leaf: nothing else is taken while it is held (repaints are asked for after it is let go).
std::mutex& controlsLock();

// A control drawn over a surface: a glyph button or a toolbar panel.
class NativeControl {
public:
    virtual ~NativeControl() = default;

    Rect rect;                        // in its parent's pixels: the toolbar's, else the surface's
    bool visible = false;
    bool enabled = true;
    NativeControl* parent = nullptr;  // the toolbar it sits on, or nil
    std::vector<NativeControl*> children;  // a toolbar's, bottom to top
    tmultiobject* object = nullptr;   // the Logo object; nil once it is erased (not held)
    std::string hint;                 // shown while the pointer rests on it (code page 1250)

    // Where it is in its surface's pixels, and whether it and its toolbar show.
    Rect surfaceRect() const;
    bool showing() const;
    // Draws itself with its top-left pixel at `at`, changing nothing outside `clip`.
    virtual void draw(Bitmap& target, Point at, const Rect& clip) = 0;
    virtual bool isButton() const { return false; }
};

// Paint states of a glyph button.
enum class ButtonPaint { Up = 0, Disabled = 1, Pressed = 2, Latched = 3 };

// The glyph button: a push button, switch or tool button with a picture and a caption.
//
//   event (left button)         state before             what happens
//   --------------------------  -----------------------  -------------------------------------------
//   press inside                enabled, and userCanStop  pressed look (mouseDown), the pointer is
//                               or no action running      captured until the release
//   move while captured         -                        pressed look only while inside
//   release inside              captured                 `down` toggles and the button clicks
//   release outside             captured                 the look before the press comes back
//   pointer enters              enabled, nothing captured hot (the shared hover timer watches it)
//   timer tick, pointer outside hot                      not hot; the timer stops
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
    bool isButton() const override { return true; }
};

// A toolbar: a panel in the face colour with a lowered line along its top.
class ToolbarPanel : public NativeControl {
public:
    int align = 1;  // 1 top, 2 bottom, 3 left, 4 right
    long double order = 0;
    void draw(Bitmap& target, Point at, const Rect& clip) override;
};

// The controls of one surface, bottom to top, drawn over it. Made when the first control is put on
// the surface, kept by the surface (and by its controls) from then on.
class ControlLayer : public SurfaceLayer {
public:
    explicit ControlLayer(Surface* surface) : m_surface(surface) {}
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override;

    // The layer of a surface, made when it has none. With the global lock held.
    static std::shared_ptr<ControlLayer> of(Surface& surface);

    // With the controls lock held:
    void add(NativeControl* c);       // on top (of its toolbar's controls, when it has a parent)
    void remove(NativeControl* c);
    void toFront(NativeControl* c);
    void toBack(NativeControl* c);
    const std::vector<NativeControl*>& controls() const { return m_controls; }
    // The topmost showing control at a point of the surface (a button on a toolbar before the
    // toolbar), or nil.
    NativeControl* hit(Point p) const;
    // The hint of the topmost showing control at a point of the surface and its rectangle there.
    // Takes the controls lock.
    std::optional<std::pair<std::string, Rect>> hintAt(Point p) const override;

    // Asks for a repaint of a rectangle of the surface. Call without the controls lock.
    void repaint(const Rect& r);
    Surface* surface() const { return m_surface; }
    // The surface went away first: its controls draw nowhere from now on.
    void surfaceGone() override;

private:
    Surface* m_surface;  // the controls lock
    std::vector<NativeControl*> m_controls;  // those without a parent, bottom to top
};

// ---- the hover ----

// The pointer over a page, in its pixels (none: it left). With the controls lock held.
void setPointer(const void* page, std::optional<Point> at);
// Makes a button hot; the shared timer then checks every 200 ms whether the pointer is still
// within `onPage` (the button's rectangle in the page's pixels) and ends the hot state when not.
// Any other hot button drops its state first. Call without the controls lock.
void makeHot(GlyphButton* b, std::shared_ptr<ControlLayer> layer, const void* page, const Rect& onPage);
// The button is going away, or may no longer be hot (disabled, pressed, hidden).
void dropHot(GlyphButton* b);
GlyphButton* hotButton();

} // namespace qm
