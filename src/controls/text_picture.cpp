// A text box's picture among the turtles of its surface.
#include "controls/text_picture.h"

#include <mutex>

#include "graphics/raster/canvas.h"

namespace qm {

TextPicture::TextPicture(Surface& surface) : m_surface(&surface) {
    // The graphic starts with an empty image until the first setPicture.
    m_graphic.setImage(ImageData{}, true, 0);
    surface.addObject(this);
}

TextPicture::~TextPicture() {
    if (m_surface) m_surface->removeObject(this);
}

template <class F>
void TextPicture::change(F&& f) {
    // Without a surface there is nothing to redraw, so f simply runs.
    if (!m_surface) {
        f();
        return;
    }
    Rect before, after;
    {
        // f runs under the background lock, between two readings of the screen rectangle, so the
        // old and new areas both get redrawn.
        std::lock_guard backgroundGuard(m_surface->backgroundLock());
        before = screenRect();
        f();
        after = screenRect();
    }
    // The old area is invalidated if the picture was shown or had any size; the new area only if
    // it differs from the old.
    if (m_shown || !before.empty()) m_surface->invalidate(before, 0);
    if (after != before) m_surface->invalidate(after, 0);
    m_surface->objectMoved(this, after);
}

void TextPicture::setPicture(const tLogoPicture& picture) {
    change([&] {
        m_picture = picture;
        tLogoPicture placed = picture;
        // The hot spot is zeroed, so the image's top-left sits at m_at.
        placed.hotX = placed.hotY = 0;
        m_graphic.setImage(imageFromPicture(placed), true, 0);
    });
}

void TextPicture::moveTo(Point topLeft) {
    change([&] { m_at = topLeft; });
}

void TextPicture::setShown(bool on) {
    if (on == m_shown) return;
    change([&] { m_shown = on; });
}

void TextPicture::setHint(std::string text) {
    if (!m_surface) {
        m_hint = std::move(text);
        return;
    }
    std::lock_guard backgroundGuard(m_surface->backgroundLock());
    m_hint = std::move(text);
}

Rect TextPicture::screenRect() const { return Rect::fromSize(m_at.x, m_at.y, m_picture.width(), m_picture.height()); }

void TextPicture::drawOn(Bitmap& target, Point offset, const Rect& clip) {
    const Rect r = screenRect();
    // The screen rectangle is shifted by offset before it is tested against the clip and target
    // bounds.
    const Rect area{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
    const Rect visible = clip.intersected(target.bounds());
    if (visible.empty() || area.intersected(visible).empty()) return;
    Canvas canvas(target);
    canvas.setClip(visible);
    m_graphic.draw(canvas, area, kBlack);
}

bool TextPicture::hit(Point p) const {
    const Rect r = screenRect();
    // The bounding rectangle is checked first, then the graphic decides the exact hit.
    return r.contains(p.x, p.y) && m_graphic.hit(r, p);
}

void TextPicture::stamp() {
    if (!m_surface) return;
    Rect r;
    {
        std::lock_guard backgroundGuard(m_surface->backgroundLock());
        r = screenRect();
        // Stamping draws onto the surface's background under its lock, then invalidates that area.
        Canvas canvas(m_surface->background());
        m_graphic.draw(canvas, r, kBlack);
    }
    m_surface->invalidate(r, 0);
}

void TextPicture::toFront() {
    if (m_surface) m_surface->bringToFront(this);
}

void TextPicture::toBack() {
    if (m_surface) m_surface->sendToBack(this);
}

} // namespace qm
