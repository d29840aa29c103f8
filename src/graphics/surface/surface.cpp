// The drawing surface: background, object layer, coordinates, stacking order, panes and composition.
#include "graphics/surface/surface.h"

#include <algorithm>

#include "graphics/raster/canvas.h"
#include "graphics/text/text.h"
#include "values/logo_error.h"

namespace qm {

namespace {

// The repaint hook of surfaces without one of their own (see setFallbackRepaintHook).
std::atomic<void (*)()> g_fallbackRepaintHook{nullptr};
// Counts every call of paint() across all surfaces; paintCount reads it, and relaxed ordering is
// enough because it is only a measurement.
std::atomic<std::uint64_t> g_paints{0};

// Source of object serials; addObject pre-increments it, so the first object added in the program
// gets 1.
std::atomic<std::int64_t> g_nextSerial{0};

// True when the intersection is non-empty; used to skip objects, panes and hints that lie outside
// an update area.
bool intersects(const Rect& a, const Rect& b) { return !a.intersected(b).empty(); }

} // namespace

Surface::Surface(std::int64_t width, std::int64_t height, Rgb background) : m_bgColour(background & kRgbMask) {
    // The pixels are made when something first draws on or reads the picture: a program that never
    // draws does not pay for filling a whole page.
    auto bmp = Bitmap::deferred(width, height, background & kRgbMask);
    if (!bmp) throw eLogoException(erBadValue);
    m_background = std::move(*bmp);
    // The origin is the centre by integer halving: a 796 by 499 page gets origin (398, 249).
    m_originX = width / 2;
    m_originY = height / 2;
}

// Teardown first tells the layer and the parent. Children and objects are then taken out under the
// objects lock and told outside it, so their callbacks never run with this surface's list locked.
Surface::~Surface() {
    if (m_topLayer) m_topLayer->surfaceGone();
    if (m_parent) m_parent->removeChild(this);
    std::vector<Child> children;
    std::vector<SurfaceObject*> objects;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        children.swap(m_children);
        objects.swap(m_objects);
    }
    for (const Child& c : children) {
        // Each pane's parent link is cleared under the pane's dirty lock, because addDirty reads
        // m_parent there and would otherwise forward dirt to this departing surface.
        std::lock_guard dirtyGuard(c.surface->m_dirtyLock);
        c.surface->m_parent = nullptr;
    }
    for (SurfaceObject* o : objects) o->surfaceGone();
}

// ---- coordinates ----

void Surface::setOrigin(Point absolute) {
    m_originX = clampCoord(absolute.x);
    m_originY = clampCoord(absolute.y);
}

// Cartesian y grows upward and absolute y grows downward, so y is mirrored about the origin: with
// origin (398, 249), cartesian (10, 20) becomes absolute (408, 229).
RealPoint Surface::toAbsolute(RealPoint c) const {
    return {c.x + static_cast<LReal>(m_originX.load()), static_cast<LReal>(m_originY.load()) - c.y};
}

// The inverse of toAbsolute: absolute (408, 229) with origin (398, 249) gives back (10, 20).
RealPoint Surface::toCartesian(RealPoint a) const {
    return {a.x - static_cast<LReal>(m_originX.load()), static_cast<LReal>(m_originY.load()) - a.y};
}

Point Surface::toAbsolutePixel(RealPoint c) const {
    // Each coordinate is rounded before the origin is added, and the sum is clamped again so a
    // large real still yields a coordinate within limits.
    return {clampCoord(nearest(c.x) + m_originX.load()), clampCoord(m_originY.load() - nearest(c.y))};
}

// Absolute (0, 0) in cartesian terms: with origin (398, 249) this is (-398, 249).
RealPoint Surface::upperLeft() const { return toCartesian({0, 0}); }

RangeBox Surface::defaultRange() const {
    // The bounds are inclusive pixel indices, hence width minus one: a 796-pixel-wide page gives
    // 0..795.
    return {0, static_cast<LReal>(width() - 1), 0, static_cast<LReal>(height() - 1)};
}

// ---- background ----

void Surface::setBackgroundColour(Rgb colour) {
    // The colour is applied through clean, so a colour change always wipes the drawings and
    // repaints the whole surface.
    m_bgColour = colour & kRgbMask;
    clean();
}

// The fill runs under the background lock so a paint never composes a half-cleared picture;
// invalidation follows once the fill is complete.
void Surface::clean() {
    {
        std::lock_guard backgroundGuard(m_backgroundLock);
        m_background.fill(m_bgColour.load());
    }
    invalidateAll();
}

void Surface::clearScreen() {
    // Homes are taken from a copy: going home moves the object, which must not find the list locked
    // against the order of locks (a move takes the background lock).
    for (SurfaceObject* o : objects()) o->goHome();
    clean();
}

// The third argument is the colour reported for points outside the bitmap, so out-of-range reads
// give the current background colour.
Rgb Surface::pixelAt(std::int64_t x, std::int64_t y) const {
    std::lock_guard backgroundGuard(m_backgroundLock);
    return m_background.pixel(x, y, m_bgColour.load());
}

Rgb Surface::dotColourAt(RealPoint cartesian) const {
    const Point p = toAbsolutePixel(cartesian);
    return pixelAt(p.x, p.y);
}

// On failure erBadValue is thrown and the guard releases the lock. On success, objects are told
// from a copy of the list, outside both locks.
void Surface::resize(std::int64_t width, std::int64_t height) {
    {
        std::lock_guard backgroundGuard(m_backgroundLock);
        if (!m_background.resize(width, height, m_bgColour.load())) throw eLogoException(erBadValue);
    }
    for (SurfaceObject* o : objects()) o->surfaceResized();
    invalidateAll();
}

void Surface::setLineWidth(std::int64_t w) {
    // The upper bound is the largest 32-bit signed value; the error carries the bounds and the
    // rejected width.
    if (w < 0 || w > 2147483647) throw eLogoException(erMinMax, 0, 2147483647, makeNumber(w));
    m_lineWidth = w;
}

void Surface::setLinePattern(int p) {
    if (p < 0 || p >= kPenPatternCount) throw eLogoException(erMinMax, 0, kPenPatternCount - 1, makeInt(p));
    m_linePattern = p;
}

// ---- object layer ----

std::ptrdiff_t Surface::indexOf(SurfaceObject* object) const {
    // Linear search for the first match, returning -1 when absent; callers hold the objects lock.
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    return it == m_objects.end() ? -1 : it - m_objects.begin();
}

void Surface::addObject(SurfaceObject* object) {
    // The atomic counter keeps serials distinct even when objects are added from several threads.
    object->m_serial = ++g_nextSerial;
    std::lock_guard objectsGuard(m_objectsLock);
    m_objects.push_back(object);
}

void Surface::removeObject(SurfaceObject* object) {
    Rect last;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        const std::ptrdiff_t i = indexOf(object);
        if (i < 0) return;
        m_objects.erase(m_objects.begin() + i);
        // The removed object is dropped from pressed and hovered so that neither points to an
        // object no longer in the list.
        if (m_pressed == object) m_pressed = nullptr;
        if (m_hovered == object) m_hovered = nullptr;
        last = object->screenRect();
    }
    invalidate(last);
}

void Surface::bringToFront(SurfaceObject* object) {
    Rect r;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        const std::ptrdiff_t i = indexOf(object);
        if (i < 0) return;
        m_objects.erase(m_objects.begin() + i);
        // A selection frame stays on top of everything.
        auto at = m_objects.end();
        // Only the top slot is checked: if it holds a non-turtle such as the selection frame, the
        // object goes just below it; otherwise it goes to the very top.
        if (!m_objects.empty() && m_objects.back()->kind() != 0) --at;
        m_objects.insert(at, object);
        r = object->screenRect();
    }
    invalidate(r);
}

void Surface::sendToBack(SurfaceObject* object) {
    Rect r;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        const std::ptrdiff_t i = indexOf(object);
        if (i < 0) return;
        m_objects.erase(m_objects.begin() + i);
        // There is no exception here: any object, including a selection frame, can be put at index
        // 0.
        m_objects.insert(m_objects.begin(), object);
        r = object->screenRect();
    }
    invalidate(r);
}

bool Surface::reorderToBottom(SurfaceObject* object) {
    ReorderItem item;
    item.object = object;
    // A word puts that turtle at the bottom and keeps the others in their order: the list [w] does
    // exactly that.
    return reorder({item});
}

// Only turtles (kind 0) are permuted, and only among the turtle slots. Example: with turtles A, B,
// C, D numbered 0 to 3, the request [[B C] A] works as follows. The block spans 1..2, so A, which
// lies below that range, is first inserted at the front, then B and C are appended and rangeEnd
// becomes 3. A, named next, moves to the end and frontInsert drops to 0. Finally D is appended,
// giving B, C, A, D bottom up.
bool Surface::reorder(const std::vector<ReorderItem>& items) {
    bool changed = false;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        std::vector<SurfaceObject*> turtles;  // kind 0, numbered by their current order
        for (SurfaceObject* o : m_objects)
            if (o->kind() == 0) turtles.push_back(o);
        const std::size_t n = turtles.size();
        auto number = [&](SurfaceObject* o) -> std::size_t {
            auto it = std::find(turtles.begin(), turtles.end(), o);
            // A null entry fails with erTurtleUnknown, just like a turtle that is not on this
            // surface.
            if (it == turtles.end() || o == nullptr) throw eLogoException(erTurtleUnknown);
            return static_cast<std::size_t>(it - turtles.begin());
        };
        // Check everything first, so a bad request changes nothing.
        bool seenBlock = false;
        for (const ReorderItem& item : items) {
            if (item.isBlock) {
                if (seenBlock) throw eLogoException(erBadStructure);
                seenBlock = true;
                for (SurfaceObject* o : item.block) number(o);
            } else {
                number(item.object);
            }
        }

        std::vector<std::size_t> order;  // S, bottom up
        std::vector<bool> placed(n, false);
        std::size_t frontInsert = 0;  // where the next object "inserted at the front" goes
        std::size_t rangeEnd = 0;     // objects above this number are appended at the end
        bool hadBlock = false;
        // Appending a number already placed moves it to the top. If it sat among the
        // front-inserted items, frontInsert shrinks so the next front insertion still lands right
        // after the remaining ones.
        auto appendNumber = [&](std::size_t k) {
            auto it = std::find(order.begin(), order.end(), k);
            if (it != order.end()) {
                if (static_cast<std::size_t>(it - order.begin()) < frontInsert) --frontInsert;
                order.erase(it);
            }
            order.push_back(k);
            placed[k] = true;
        };
        for (const ReorderItem& item : items) {
            if (!item.isBlock) {
                appendNumber(number(item.object));
                continue;
            }
            hadBlock = true;
            // An empty block stands for every turtle, so its range is 0..n-1; with no turtles the
            // loops below do nothing because they also test k < n.
            std::size_t lo = 0, hi = n == 0 ? 0 : n - 1;
            if (!item.block.empty()) {
                lo = n;
                hi = 0;
                for (SurfaceObject* o : item.block) {
                    const std::size_t k = number(o);
                    lo = std::min(lo, k);
                    hi = std::max(hi, k);
                }
            }
            // Unplaced turtles numbered below the block's range go to the front in their current
            // order, beneath everything appended so far.
            for (std::size_t k = 0; k < lo && k < n; ++k) {
                if (placed[k]) continue;
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(frontInsert++), k);
                placed[k] = true;
            }
            for (std::size_t k = lo; k <= hi && k < n; ++k)
                if (!placed[k]) appendNumber(k);
            // Turtles above the range that nobody named are left for the final loop, which appends
            // them after everything else.
            rangeEnd = hi + 1;
        }
        // Without a block, every unnamed turtle follows the named ones: the request [D] on A, B,
        // C, D gives D, A, B, C.
        for (std::size_t k = hadBlock ? rangeEnd : 0; k < n; ++k)
            if (!placed[k]) appendNumber(k);

        // The order is a permutation of 0..n-1, so it changed exactly when some position holds a
        // different number.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] != i) changed = true;
        if (changed) {
            std::size_t next = 0;
            // Turtle slots are rewritten in place, so objects of any other kind keep their index.
            for (SurfaceObject*& o : m_objects)
                if (o->kind() == 0) o = turtles[order[next++]];
        }
    }
    if (changed) invalidateAll();
    return changed;
}

std::vector<SurfaceObject*> Surface::objects() const {
    std::lock_guard objectsGuard(m_objectsLock);
    return m_objects;
}

std::optional<HitResult> Surface::hitTest(Point p) const {
    std::lock_guard objectsGuard(m_objectsLock);
    // The scan runs from top to bottom so the first match is the one seen on screen; hidden
    // objects never hit.
    for (std::size_t i = m_objects.size(); i-- > 0;) {
        SurfaceObject* o = m_objects[i];
        if (!o->shown()) continue;
        const Rect r = o->screenRect();
        const bool accepted = o->kind() != 0 ? r.contains(p.x, p.y) : o->hit(p);
        // The relative point is taken from the rectangle's top-left corner even for turtles hit by
        // shape.
        if (accepted) return HitResult{o, i, {p.x - r.left, p.y - r.top}};
    }
    return std::nullopt;
}

SurfaceHit Surface::hitTree(Point p) {
    std::lock_guard objectsGuard(m_objectsLock);
    // hitTest re-enters the recursive objects lock. If the owner refuses the topmost hit object,
    // lower objects are not tried and the panes come next.
    if (auto h = hitTest(p); h && (!m_owner || m_owner->objectTakesMouse(*h->object)))
        return {this, h->object, h->relative};
    // A page's locks come before its panes': each pane is asked with this surface's objects lock held.
    for (auto c = m_children.rbegin(); c != m_children.rend(); ++c) {
        Surface* pane = c->surface;
        if (!pane->visible() || (pane->m_owner && !pane->m_owner->takesMouse())) continue;
        if (Rect::fromSize(c->position.x, c->position.y, pane->width(), pane->height()).contains(p.x, p.y))
            return pane->hitTree({p.x - c->position.x, p.y - c->position.y});
    }
    return {this, nullptr, p};
}

void Surface::mouseAt(std::optional<Point> absolute) {
    std::lock_guard objectsGuard(m_objectsLock);
    m_mouse = absolute;
    // A cleared position (nullopt) also switches off the checks in objectMoved, and recomputeHover
    // then empties the hovered object.
    m_watchHover = absolute.has_value();
    recomputeHover();
}

void Surface::recomputeHover() {
    if (!m_mouse) {
        m_hovered = nullptr;
        return;
    }
    auto hit = hitTest(*m_mouse);
    m_hovered = hit ? hit->object : nullptr;
}

void Surface::objectMoved(SurfaceObject* object, const Rect& newRect) {
    // The relaxed read avoids taking the objects lock on every turtle move while no pointer is
    // over the surface.
    if (!m_watchHover.load(std::memory_order_relaxed)) return;  // no mouse over the surface: nothing to do
    std::lock_guard objectsGuard(m_objectsLock);
    // The hover is recomputed when the hovered object moved (it may have left the pointer) or when
    // the new rectangle covers the pointer (another object may now be on top).
    if (m_hovered == object || (m_mouse && newRect.contains(m_mouse->x, m_mouse->y))) recomputeHover();
}

// ---- the hint of a resting pointer ----

namespace {

constexpr Rgb kHintFill = rgb(255, 255, 225);
constexpr std::int64_t kHintPadding = 3;
constexpr std::int64_t kHintGap = 4;  // between the object and the box

// The default font is opened on each call; a null result means no hint is shown or drawn.
std::shared_ptr<const Font> hintFont() { return Font::open(FontRequest{}); }

} // namespace

std::optional<std::pair<std::string, Rect>> Surface::hoveredHint() const {
    std::shared_ptr<SurfaceLayer> layer;
    std::optional<Point> mouse;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        // Layer and mouse are copied under the lock so that hintAt runs without this surface's
        // lock held.
        layer = m_topLayer;
        mouse = m_mouse;
    }
    // The layer's controls lie over the objects: one there is what the pointer rests on.
    if (layer && mouse) {
        // A control under the pointer decides alone: if it has no hint text, the hovered object
        // beneath is not consulted.
        if (auto hint = layer->hintAt(*mouse)) return hint->first.empty() ? std::nullopt : hint;
    }
    // The lock is taken again because m_hovered may have changed since the copy.
    std::lock_guard objectsGuard(m_objectsLock);
    if (!m_hovered) return std::nullopt;
    std::string text = m_hovered->hintText();
    if (text.empty()) return std::nullopt;
    return std::make_pair(std::move(text), m_hovered->screenRect());
}

void Surface::showHint(const std::string& text, const Rect& beside) {
    std::shared_ptr<const Font> font = hintFont();
    if (!font || text.empty()) {
        clearHint();
        return;
    }
    const TextMetrics m = font->measure(text);
    // Two paddings plus one frame pixel on each side: text 40 by 13 gives a box 48 by 21.
    const std::int64_t w = m.width + 2 * kHintPadding + 2, h = m.height + 2 * kHintPadding + 2;
    Rect old, box;
    {
        std::lock_guard backgroundGuard(m_backgroundLock);
        const std::int64_t sw = width(), sh = height();
        // To the right of the object, its tops level; to its left when the right has no room; kept
        // on the surface where it fits.
        std::int64_t x = beside.right + kHintGap;
        // Example: on a surface 796 wide, an object from 760 to 780 with a box 48 wide gives a
        // right-hand x of 784, which overflows (832 > 796). Since 760 - 4 - 48 = 708 fits, the box
        // goes to the left.
        if (x + w > sw && beside.left - kHintGap - w >= 0) x = beside.left - kHintGap - w;
        // When the box is wider than the surface, the outer max puts it at 0.
        x = std::max<std::int64_t>(0, std::min(x, sw - w));
        const std::int64_t y = std::max<std::int64_t>(0, std::min(beside.top, sh - h));
        box = Rect::fromSize(x, y, w, h);
        old = m_hintBox;
        m_hintText = text;
        m_hintBox = box;
    }
    // With pen width 0, each area grows by 0 div 2 + 3 = 3 pixels.
    if (!old.empty()) invalidate(old, 0);
    invalidate(box, 0);
}

void Surface::clearHint() {
    Rect old;
    {
        std::lock_guard backgroundGuard(m_backgroundLock);
        // The exchange reads and empties the box in one step under the background lock, which
        // guards the hint fields.
        old = std::exchange(m_hintBox, Rect{});
        m_hintText.clear();
    }
    if (!old.empty()) invalidate(old, 0);
}

Rect Surface::hintRect() const {
    std::lock_guard backgroundGuard(m_backgroundLock);
    return m_hintBox;
}

// A pale box with a dark frame and the text inside it, over whatever was composed there.
void Surface::drawHint(Bitmap& target, const Rect& clip) const {
    // Callers (paint, frame) hold the background lock, which guards the hint fields read here.
    if (m_hintBox.empty() || !intersects(m_hintBox, clip)) return;
    std::shared_ptr<const Font> font = hintFont();
    if (!font) return;
    const Rect area = clip.intersected(target.bounds());
    Canvas canvas(target);
    canvas.setClip(area);
    canvas.setPen(Pen{});
    canvas.setBrush(Brush::solid(kHintFill));
    canvas.drawRectangle(m_hintBox);
    TextStyle style;
    style.clip = &area;
    // The text starts past the frame pixel and the padding, matching the size computed in
    // showHint.
    font->draw(target, {m_hintBox.left + 1 + kHintPadding, m_hintBox.top + 1 + kHintPadding}, m_hintText, style);
}

// ---- panes ----

void Surface::addChild(Surface* child, Point position) {
    if (child == this || child == nullptr) return;
    // The child is detached from another page before this page's lock is taken, so two pages'
    // objects locks are not held together here.
    if (child->parent() && child->parent() != this) child->parent()->removeChild(child);
    {
        std::lock_guard objectsGuard(m_objectsLock);
        auto it = std::find_if(m_children.begin(), m_children.end(), [&](const Child& c) { return c.surface == child; });
        // Placing a pane that is already on this surface only updates its position.
        if (it == m_children.end()) m_children.push_back({child, position});
        else it->position = position;
        // The child's dirty lock is a leaf taken inside this objects lock; it guards the child's
        // m_parent and m_position, which addDirty reads.
        std::lock_guard dirtyGuard(child->m_dirtyLock);
        child->m_parent = this;
        child->m_position = position;
    }
    invalidateAll();
}

void Surface::removeChild(Surface* child) {
    Rect area;
    {
        std::lock_guard objectsGuard(m_objectsLock);
        auto it = std::find_if(m_children.begin(), m_children.end(), [&](const Child& c) { return c.surface == child; });
        if (it == m_children.end()) return;
        // The area the pane covered, in this surface's pixels, is repainted after the lock is
        // released.
        area = Rect::fromSize(it->position.x, it->position.y, child->width(), child->height());
        m_children.erase(it);
        std::lock_guard dirtyGuard(child->m_dirtyLock);
        child->m_parent = nullptr;
    }
    invalidate(area);
}

Point Surface::positionInParent() const {
    std::lock_guard dirtyGuard(m_dirtyLock);
    return m_position;
}

void Surface::setVisible(bool visible) {
    m_visible = visible;
    invalidateAll();
}

// ---- painting ----

void Surface::addDirty(const Rect& r) {
    if (r.empty()) return;
    Surface* parent;
    Point position;
    void (*hook)(void*);
    void* context;
    {
        std::lock_guard dirtyGuard(m_dirtyLock);
        m_dirty = unite(m_dirty, r);
        // Parent, position and hook are copied under the dirty lock, so the hook and the parent
        // are reached with no lock of this surface held.
        parent = m_parent;
        position = m_position;
        hook = m_repaintHook;
        context = m_repaintContext;
    }
    if (hook) hook(context);
    else if (void (*fallback)() = g_fallbackRepaintHook.load(std::memory_order_acquire)) fallback();
    // What changes on a pane changes the page it sits on.
    if (parent && m_visible.load()) {
        // The part outside this pane is cut off, then shifted by the pane's position: a pane at
        // (100, 50) that dirties (0, 0, 10, 10) dirties (100, 50, 110, 60) on its page, which may
        // pass it further up.
        const Rect mine = r.intersected(m_background.bounds());
        parent->addDirty({mine.left + position.x, mine.top + position.y, mine.right + position.x, mine.bottom + position.y});
    }
}

void Surface::invalidate(const Rect& area, std::int64_t penWidth) {
    // Growth is half the pen width plus 3: pen 1 grows the area by 3 and pen 5 by 5; a negative
    // width counts as 0.
    const std::int64_t grow = std::clamp<std::int64_t>(penWidth, 0, kCoordLimit) / 2 + 3;
    // Clamping and normalising first means a rectangle given with swapped corners still covers the
    // right area.
    Rect r = area.clamped().normalised();
    r = {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
    addDirty(r.intersected(m_background.bounds()));
}

void Surface::invalidateAll() { addDirty(m_background.bounds()); }

// Reading and clearing happen together under the lock, so a rectangle added concurrently lands in
// this result or in the next one.
Rect Surface::takeDirty() {
    std::lock_guard dirtyGuard(m_dirtyLock);
    return std::exchange(m_dirty, Rect{});
}

void Surface::setFallbackRepaintHook(void (*hook)()) { g_fallbackRepaintHook.store(hook, std::memory_order_release); }

void Surface::setRepaintHook(void (*hook)(void*), void* context) {
    std::lock_guard dirtyGuard(m_dirtyLock);
    m_repaintHook = hook;
    m_repaintContext = context;
}

std::uint64_t Surface::paintCount() { return g_paints.load(std::memory_order_relaxed); }

void Surface::paint(Bitmap& offscreen, const Rect& update) {
    g_paints.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard backgroundGuard(m_backgroundLock);
    const Rect area = update.normalised().intersected(m_background.bounds());
    if (area.empty()) return;
    // The offscreen bitmap only grows, to at least the area's right and bottom edges; if it cannot
    // grow, nothing is composed.
    if (offscreen.width() < area.right || offscreen.height() < area.bottom) {
        if (!offscreen.resize(std::max<std::int64_t>(offscreen.width(), area.right),
                              std::max<std::int64_t>(offscreen.height(), area.bottom), kBlack))
            return;
    }
    composeInto(offscreen, {0, 0}, area);
    drawHint(offscreen, area);
}

Bitmap Surface::frame() {
    std::lock_guard backgroundGuard(m_backgroundLock);
    Bitmap out = *Bitmap::create(width(), height(), kBlack);
    composeInto(out, {0, 0}, m_background.bounds());
    drawHint(out, m_background.bounds());
    return out;
}

// Background, then the shown objects bottom to top (each clipped to the update area), then the
// visible panes, each composed the same way at its place.
void Surface::composeInto(Bitmap& target, Point offset, const Rect& updateLocal) {
    // The lock is recursive because paint and frame already hold it. This lock is taken before the
    // objects lock below, following the lock order.
    std::lock_guard backgroundGuard(m_backgroundLock);
    const Rect local = updateLocal.intersected(m_background.bounds());
    if (local.empty()) return;
    const Rect dest{local.left + offset.x, local.top + offset.y, local.right + offset.x, local.bottom + offset.y};
    const Rect clip = dest.intersected(target.bounds());
    if (clip.empty()) return;
    // A background that was never drawn on reports its fill colour, and that colour is filled
    // directly.
    if (const std::optional<Rgb> colour = m_background.deferredFill()) {
        target.fill(clip, *colour);  // never drawn on: composing it need not make its pixels
    } else {
        for (std::int64_t y = clip.top; y < clip.bottom; ++y) {
            // Subtracting the offset turns target coordinates back into this surface's pixels.
            const std::uint32_t* src = m_background.row(y - offset.y) + (clip.left - offset.x);
            std::copy(src, src + clip.width(), target.row(y) + clip.left);
        }
    }
    std::lock_guard objectsGuard(m_objectsLock);
    for (SurfaceObject* o : m_objects) {
        // Objects are skipped by their rectangle in local pixels, while drawing is clipped in
        // target pixels.
        if (!o->shown() || !intersects(o->screenRect(), local)) continue;
        o->drawOn(target, offset, clip);
        o->painted();
    }
    for (const Child& c : m_children) {
        if (!c.surface->visible()) continue;
        // The pane's rectangle in this surface's pixels; only its part inside the update area is
        // composed.
        const Rect childArea = Rect::fromSize(c.position.x, c.position.y, c.surface->width(), c.surface->height());
        const Rect hitArea = childArea.intersected(local);
        if (hitArea.empty()) continue;
        const Rect childLocal{hitArea.left - c.position.x, hitArea.top - c.position.y, hitArea.right - c.position.x,
                              hitArea.bottom - c.position.y};
        // Offsets add up, so a pane on a pane is drawn at the sum of both positions.
        c.surface->composeInto(target, {offset.x + c.position.x, offset.y + c.position.y}, childLocal);
    }
    // The layer of controls comes last, over the panes too, clipped to the same area.
    if (m_topLayer) m_topLayer->drawOn(target, offset, clip);
}

void Surface::setTopLayer(std::shared_ptr<SurfaceLayer> layer) {
    {
        std::lock_guard objectsGuard(m_objectsLock);
        m_topLayer = std::move(layer);
    }
    invalidateAll();
}

std::shared_ptr<SurfaceLayer> Surface::topLayer() const {
    std::lock_guard objectsGuard(m_objectsLock);
    return m_topLayer;
}

} // namespace qm
