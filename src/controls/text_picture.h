// The picture graphic of a text box: while the box does not edit, its content rendered into a
// picture stands in the surface's object layer at the box's client area, among the turtles, so
// that it overlaps them in their stacking order, is hit where it is opaque, and can be stamped into
// the background. It stays where the box puts it: `clearscreen` sends turtles home, not this.
#pragma once

#include <string>

#include "graphics/image/image_data.h"
#include "graphics/surface/shape_graphic.h"
#include "graphics/surface/surface.h"

namespace qm {

// What drawing reads (the picture, the place, shown, the hint) changes under the surface's
// background lock, which a paint holds for the whole composition. Changed with the global lock held.
class TextPicture final : public SurfaceObject {
public:
    // Added to the surface, hidden.
    explicit TextPicture(Surface& surface);
    ~TextPicture() override;
    TextPicture(const TextPicture&) = delete;
    TextPicture& operator=(const TextPicture&) = delete;

    Surface* surface() const { return m_surface; }
    // The picture, its hot spot ignored: its top-left pixel goes to the place.
    void setPicture(const tLogoPicture& picture);
    const tLogoPicture& picture() const { return m_picture; }
    void moveTo(Point topLeft);
    void setShown(bool on);
    void setHint(std::string text);
    // Draws the picture into the surface's background where it stands (shown or not).
    void stamp();
    void toFront();
    void toBack();

    // ---- SurfaceObject ----
    bool shown() const override { return m_shown; }
    Rect screenRect() const override;
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override;
    bool hit(Point p) const override;
    void surfaceGone() override { m_surface = nullptr; }
    std::string hintText() const override { return m_hint; }

private:
    // Changes what drawing reads and repaints what it covered before and after.
    template <class F>
    void change(F&& f);

    Surface* m_surface;
    tLogoPicture m_picture;
    tLogoGraphic m_graphic;
    Point m_at;
    bool m_shown = false;
    std::string m_hint;
};

} // namespace qm
