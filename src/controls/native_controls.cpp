// Drawing, hit testing and hovering of the controls over a surface.
#include "controls/native_controls.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "graphics/raster/canvas.h"
#include "graphics/text/text.h"

namespace qm {

namespace {

// The classic desktop colours of a three-dimensional control.
constexpr Rgb kFace = rgb(212, 208, 200);
constexpr Rgb kHotFace = rgb(232, 230, 224);  // a framed button under the pointer lights up
constexpr Rgb kHighlight = rgb(255, 255, 255);
constexpr Rgb kLight = rgb(230, 228, 222);
constexpr Rgb kShadow = rgb(128, 128, 128);
constexpr Rgb kDarkShadow = rgb(64, 64, 64);
constexpr Rgb kText = rgb(0, 0, 0);
constexpr Rgb kGreyText = rgb(128, 128, 128);

std::mutex g_controlsLock;

void fill(Bitmap& b, const Rect& r, const Rect& clip, Rgb c) { b.fill(r.intersected(clip), c); }

// One-pixel lines along the top and left (tl) and the bottom and right (br) of r.
void edge(Bitmap& b, const Rect& r, const Rect& clip, Rgb tl, Rgb br) {
    if (r.empty()) return;
    fill(b, {r.left, r.top, r.right, r.top + 1}, clip, tl);
    fill(b, {r.left, r.top, r.left + 1, r.bottom}, clip, tl);
    fill(b, {r.left, r.bottom - 1, r.right, r.bottom}, clip, br);
    fill(b, {r.right - 1, r.top, r.right, r.bottom}, clip, br);
}

Rect shrink(const Rect& r, std::int64_t by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The checkered face of a latched button: face and highlight pixels alternating.
void latchedFace(Bitmap& b, const Rect& r, const Rect& clip) {
    const Rect area = r.intersected(clip).intersected(b.bounds());
    for (std::int64_t y = area.top; y < area.bottom; ++y)
        for (std::int64_t x = area.left; x < area.right; ++x)
            b.setPixel(x, y, ((x + y) & 1) ? kHighlight : kFace);
}

std::shared_ptr<const Font> captionFont() {
    static std::shared_ptr<const Font> font = Font::open(FontRequest{"DejaVu Sans", -11});
    return font;
}

} // namespace

std::mutex& controlsLock() { return g_controlsLock; }

// ---- controls ----

Rect NativeControl::surfaceRect() const {
    Rect r = rect;
    for (const NativeControl* p = parent; p; p = p->parent) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    return r;
}

bool NativeControl::showing() const {
    for (const NativeControl* c = this; c; c = c->parent)
        if (!c->visible) return false;
    return true;
}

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
        if (!p) continue;
        size.x = std::max<std::int64_t>(size.x, p->width());
        size.y = std::max<std::int64_t>(size.y, p->height());
    }
    return size;
}

void GlyphButton::draw(Bitmap& target, Point at, const Rect& clipIn) {
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    const ButtonPaint state = paintState();
    const bool sunken = state == ButtonPaint::Pressed || state == ButtonPaint::Latched;

    // The frame and the face.
    if (!fullPicture) {
        if (flat) {
            if (sunken || (hot && enabled)) {
                if (state == ButtonPaint::Latched) latchedFace(target, shrink(box, 1), clip);
                else fill(target, shrink(box, 1), clip, kFace);
                edge(target, box, clip, sunken ? kShadow : kHighlight, sunken ? kHighlight : kShadow);
            } else if (!transparent) {
                fill(target, box, clip, kFace);
            }
        } else {
            if (state == ButtonPaint::Latched) latchedFace(target, shrink(box, 2), clip);
            else fill(target, shrink(box, 2), clip, hot && state == ButtonPaint::Up ? kHotFace : kFace);
            if (sunken) {
                edge(target, box, clip, kDarkShadow, kHighlight);
                edge(target, shrink(box, 1), clip, kShadow, kLight);
            } else {
                edge(target, box, clip, kHighlight, kDarkShadow);
                edge(target, shrink(box, 1), clip, kLight, kShadow);
            }
        }
    }

    // The picture and the caption, laid out together in the middle; pressed content moves one
    // pixel down and right, as a pushed-in face does.
    const int frameIndex = pictureFrame();
    const tLogoPicture* pic = frameIndex >= 0 ? picture.frame(static_cast<std::size_t>(frameIndex))->step(0) : nullptr;
    const Point picSize = pic ? Point{pic->width(), pic->height()} : Point{0, 0};
    std::shared_ptr<const Font> font = caption.empty() || fullPicture ? nullptr : captionFont();
    const TextMetrics tm = font ? font->measure(caption) : TextMetrics{};
    const Point textSize{tm.width, font ? tm.height : 0};
    const bool both = pic && font;
    const std::int64_t gap = both ? spacing : 0;
    const bool horizontal = layout == 0 || layout == 1;
    const std::int64_t totalW = horizontal ? picSize.x + gap + textSize.x : std::max(picSize.x, textSize.x);
    const std::int64_t totalH = horizontal ? std::max(picSize.y, textSize.y) : picSize.y + gap + textSize.y;
    const std::int64_t shift = sunken && !fullPicture ? 1 : 0;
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
    if (pic && pic->colour) {
        Canvas canvas(target);
        canvas.setClip(clip);
        canvas.drawMasked(Rect::fromSize(picAt.x, picAt.y, picSize.x, picSize.y), *pic->colour, pic->mask.get());
    }
    if (font) {
        TextStyle style;
        style.clip = &clip;
        if (!enabled) {
            // Disabled text: grey with a white relief below and to the right.
            style.colour = kHighlight;
            font->draw(target, {textAt.x + 1, textAt.y + 1}, caption, style);
            style.colour = kGreyText;
        } else {
            style.colour = kText;
        }
        font->draw(target, textAt, caption, style);
    }
}

void ToolbarPanel::draw(Bitmap& target, Point at, const Rect& clipIn) {
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    fill(target, box, clip, kFace);
    // The lowered line along its top: shadow over highlight.
    fill(target, {box.left, box.top, box.right, box.top + 1}, clip, kShadow);
    fill(target, {box.left, box.top + 1, box.right, box.top + 2}, clip, kHighlight);
}

// ---- the layer ----

namespace {

void drawTree(NativeControl* c, Bitmap& target, Point offset, const Rect& clip) {
    if (!c->visible) return;
    const Rect r = c->surfaceRect();
    if (r.intersected(Rect{clip.left - offset.x, clip.top - offset.y, clip.right - offset.x, clip.bottom - offset.y})
            .empty())
        return;
    c->draw(target, {r.left + offset.x, r.top + offset.y}, clip);
    const Rect inner{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
    const Rect childClip = clip.intersected(inner);
    for (NativeControl* k : c->children) drawTree(k, target, offset, childClip);
}

NativeControl* hitTree(NativeControl* c, Point p) {
    if (!c->visible) return nullptr;
    const Rect r = c->surfaceRect();
    if (!r.contains(p.x, p.y)) return nullptr;
    for (auto k = c->children.rbegin(); k != c->children.rend(); ++k)
        if (NativeControl* h = hitTree(*k, p)) return h;
    return c;
}

std::vector<NativeControl*>& siblingsOf(std::vector<NativeControl*>& top, NativeControl* c) {
    return c->parent ? c->parent->children : top;
}

} // namespace

void ControlLayer::drawOn(Bitmap& target, Point offset, const Rect& clip) {
    std::lock_guard guard(g_controlsLock);
    for (NativeControl* c : m_controls) drawTree(c, target, offset, clip);
}

std::shared_ptr<ControlLayer> ControlLayer::of(Surface& surface) {
    std::shared_ptr<SurfaceLayer> existing = surface.topLayer();
    if (auto layer = std::dynamic_pointer_cast<ControlLayer>(existing)) return layer;
    auto layer = std::make_shared<ControlLayer>(&surface);
    surface.setTopLayer(layer);
    return layer;
}

void ControlLayer::add(NativeControl* c) { siblingsOf(m_controls, c).push_back(c); }

void ControlLayer::remove(NativeControl* c) {
    auto& v = siblingsOf(m_controls, c);
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

void ControlLayer::toFront(NativeControl* c) {
    remove(c);
    add(c);
}

void ControlLayer::toBack(NativeControl* c) {
    auto& v = siblingsOf(m_controls, c);
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    v.insert(v.begin(), c);
}

NativeControl* ControlLayer::hit(Point p) const {
    for (auto c = m_controls.rbegin(); c != m_controls.rend(); ++c)
        if (NativeControl* h = hitTree(*c, p)) return h;
    return nullptr;
}

std::optional<std::pair<std::string, Rect>> ControlLayer::hintAt(Point p) const {
    std::lock_guard guard(g_controlsLock);
    const NativeControl* c = hit(p);
    if (!c) return std::nullopt;
    return std::make_pair(c->hint, c->surfaceRect());
}

void ControlLayer::repaint(const Rect& r) {
    Surface* s;
    {
        std::lock_guard guard(g_controlsLock);
        s = m_surface;
    }
    // Logo callers hold the global lock, under which surfaces go. FIXME: the hover timer asks without
    // it, so a surface freed just after it was read here would be invalidated after its end.
    if (s) s->invalidate(r, 0);
}

void ControlLayer::surfaceGone() {
    std::lock_guard guard(g_controlsLock);
    m_surface = nullptr;
}

// ---- the hover timer ----

namespace {

struct Hover {
    std::mutex mutex;  // taken before the controls lock; guards the fields below
    std::condition_variable wake;
    GlyphButton* button = nullptr;
    std::shared_ptr<ControlLayer> layer;
    const void* page = nullptr;
    Rect onPage;
    const void* pointerPage = nullptr;
    std::optional<Point> pointer;
    bool threadRunning = false;
};

Hover& hover() {
    static Hover* h = new Hover;  // lives for the program: its thread may outlast every engine
    return *h;
}

// Ends the hot state of the hover's button; with the hover's mutex held.
void endHot(Hover& h) {
    if (!h.button) return;
    Rect r;
    {
        std::lock_guard guard(g_controlsLock);
        h.button->hot = false;
        r = h.button->surfaceRect();
    }
    h.button = nullptr;
    if (h.layer) h.layer->repaint(r);
    h.layer.reset();
}

void timerThread() {
    Hover& h = hover();
    std::unique_lock lock(h.mutex);
    for (;;) {
        h.wake.wait_for(lock, std::chrono::milliseconds(200));
        if (!h.button) continue;
        const bool inside = h.pointer && h.pointerPage == h.page && h.onPage.contains(h.pointer->x, h.pointer->y);
        if (!inside) endHot(h);
    }
}

} // namespace

void setPointer(const void* page, std::optional<Point> at) {
    Hover& h = hover();
    std::lock_guard lock(h.mutex);
    h.pointerPage = page;
    h.pointer = at;
}

void makeHot(GlyphButton* b, std::shared_ptr<ControlLayer> layer, const void* page, const Rect& onPage) {
    Hover& h = hover();
    std::lock_guard lock(h.mutex);
    if (h.button == b) {
        h.onPage = onPage;
        return;
    }
    endHot(h);
    Rect r;
    {
        std::lock_guard guard(g_controlsLock);
        b->hot = true;
        r = b->surfaceRect();
    }
    h.button = b;
    h.layer = std::move(layer);
    h.page = page;
    h.onPage = onPage;
    if (h.layer) h.layer->repaint(r);
    if (!h.threadRunning) {
        h.threadRunning = true;
        std::thread(timerThread).detach();
    }
}

void dropHot(GlyphButton* b) {
    Hover& h = hover();
    std::lock_guard lock(h.mutex);
    if (h.button == b) endHot(h);
}

GlyphButton* hotButton() {
    Hover& h = hover();
    std::lock_guard lock(h.mutex);
    return h.button;
}

} // namespace qm
