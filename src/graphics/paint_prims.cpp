// Background painting commands of pages and panes: figures in absolute coordinates with the line pen,
// dots, fills, pictures put into and taken out of the background, the selection and the undo slot.
#include "graphics/paint_prims.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "graphics/drawlist_prims.h"
#include "objects/global_lock.h"
#include "primitives/keyboard.h"
#include "graphics/graphic_props.h"
#include "graphics/image/picture_files.h"
#include "graphics/image/png.h"
#include "graphics/paint/paint.h"
#include "primitives/control_support.h"
#include "graphics/logo_image.h"
#include "interp/name_codes.h"
#include "objects/object_text.h"
#include "graphics/page_input.h"
#include "graphics/screen_pointer.h"
#include "values/language.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// A picture file goes through the image loader as it is named (the first picture is all it needs).
tLogoPicture pictureFromFile(const std::string& name) {
    // The image loader is asked for the first frame only; any further frames in the file are never
    // read.
    const ImageData image = loadImageByName(name, false, LoadMode::FirstFrame);
    const tLogoPicture* p = image.firstPicture();
    // A file that loads with no picture, or whose first picture has no colour part, is reported as
    // an empty image, naming the file as a raw word.
    if (!p || !p->colour) throw eLogoException(erEmptyImage, makeRawWord(name));
    return *p;
}

} // namespace

// Accepts three forms: an image value (its first picture), a non-empty drawing list rendered
// through the drawing-list environment of this process, or a word that is not a number, taken as a
// file name. Anything else, including a number or the empty list, fails with erExpectImage.
tLogoPicture pictureInput(ProcessContext& cx, tlogoobject* v) {
    if (v->IsImage()) {
        const tLogoPicture* p = imageInput(v).firstPicture();
        if (!p || !p->colour) throw eLogoException(erEmptyImage, v);
        return *p;
    }
    if (v->IsList()) {
        // The empty list is rejected before the drawing list is tried, so it reports a wrong input
        // rather than an empty picture.
        if (v->IsEmpty()) throw eLogoException(erExpectImage, v);
        std::optional<DrawnPicture> d = drawingListPicture(v, logoDrawListEnv(&cx));
        if (!d) throw eLogoException(erEmptyImage, v);
        // The rendered hot spot is truncated to 32-bit integers; a drawing that makePicture cannot
        // turn into a picture is reported as empty.
        std::optional<tLogoPicture> p = makePicture(std::move(d->colour), std::move(d->mask),
                                                    static_cast<std::int32_t>(d->hotSpot.x),
                                                    static_cast<std::int32_t>(d->hotSpot.y), 0);
        if (!p) throw eLogoException(erEmptyImage, v);
        return *p;
    }
    // A number is excluded here so that it falls through to erExpectImage instead of being looked
    // up as a file.
    if (v->IsWord() && !v->IsNumber()) return pictureFromFile(v->PrintText(false));
    throw eLogoException(erExpectImage, v);
}

namespace {

// ---- the selection ----

// The one selection of the program: a cut-out picture in a frame on a surface's object layer.
class SelectionFrame final : public SurfaceObject {
public:
    // The frame reaches 7 pixels past the picture on every side. That is exactly the outer edge of
    // the handles, which start 7 pixels before the left/top edge and are 6 wide, and end 7 pixels
    // after the right/bottom edge.
    static constexpr std::int64_t kFrame = 7;

    SelectionFrame(Surface& s, tLogoPicture picture, Rect inner) : m_surface(&s), m_picture(std::move(picture)), m_inner(inner) {}
    int kind() const override { return 2; }
    bool shown() const override { return true; }
    Rect screenRect() const override {
        return {m_inner.left - kFrame, m_inner.top - kFrame, m_inner.right + kFrame, m_inner.bottom + kFrame};
    }
    // The inner rectangle is absolute on the surface; offset shifts it into the target bitmap's
    // coordinates before anything is drawn.
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override {
        Canvas c(target);
        c.setClip(clip);
        const Rect r{m_inner.left + offset.x, m_inner.top + offset.y, m_inner.right + offset.x, m_inner.bottom + offset.y};
        drawPicture(c, m_picture, r);
        // A dotted black rectangle on the picture's border and eight 6 x 6 handles just outside it.
        c.setPen({kBlack, 1, PenStyle::Dot});
        c.setBrush(Brush::none());
        c.drawRectangle({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
        // Handle columns are at left-7..left-1, centred on the middle (mid-3..mid+3), and at
        // right+1..right+7. The rows are placed the same way.
        const std::int64_t xs[3] = {r.left - 7, (r.left + r.right) / 2 - 3, r.right + 1};
        const std::int64_t ys[3] = {r.top - 7, (r.top + r.bottom) / 2 - 3, r.bottom + 1};
        // Of the nine grid positions, the centre one is skipped, leaving the eight handles around
        // the picture.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != 1 || j != 1) c.fillRect(Rect::fromSize(xs[i], ys[j], 6, 6), Brush::solid(kBlack));
    }
    // The hit area is the whole frame, handles included; selectionMouse then tells an inside press
    // (a move) from a press on the border (a resize).
    bool hit(Point p) const override { return screenRect().contains(p.x, p.y); }
    void surfaceGone() override { m_surface = nullptr; }

    Surface* surface() const { return m_surface; }
    const Rect& inner() const { return m_inner; }
    const tLogoPicture& picture() const { return m_picture; }
    // Moved or resized: the picture is stretched to the new inner rectangle.
    void place(const Rect& inner) {
        // Once the surface is gone, the frame is neither moved nor repainted.
        if (!m_surface) return;
        Rect old;
        {
            // The window's thread paints the frame with the objects lock held.
            std::lock_guard objectsGuard(m_surface->objectsLock());
            // The old frame rectangle is read inside the same lock as the change, so the area
            // repainted below is exactly the one the window last drew.
            old = screenRect();
            m_inner = inner;
        }
        // Invalidation happens after the lock is released. Both the old and the new frame areas
        // are repainted, so the frame's previous position is cleared.
        m_surface->invalidate(old, 1);
        m_surface->invalidate(screenRect(), 1);
    }
    // Draws the picture, stretched to the inner rectangle, into the background. The frame stays on
    // the object layer; removing it is up to the caller.
    void stampInto() {
        if (!m_surface) return;
        {
            std::lock_guard backgroundGuard(m_surface->backgroundLock());
            Canvas c(m_surface->background());
            drawPicture(c, m_picture, m_inner);
        }
        m_surface->invalidate(m_inner, 1);
    }

private:
    // Null after surfaceGone; place and stampInto then return at once, and dropSelection skips the
    // removal.
    Surface* m_surface;
    tLogoPicture m_picture;
    Rect m_inner;
};

// At most one selection exists. This pointer owns it, while the surface only receives the raw
// pointer through addObject.
std::unique_ptr<SelectionFrame> g_selection;  // the global lock

void dropSelection(bool stamp) {
    if (!g_selection) return;
    // The global is emptied before stamping and removal, so nothing reached from here sees a
    // half-dropped selection. The frame is destroyed at the end of this function, after it has
    // left its surface.
    std::unique_ptr<SelectionFrame> s = std::move(g_selection);
    if (stamp) s->stampInto();
    if (Surface* surface = s->surface()) surface->removeObject(s.get());
}

void showSelection(Surface& s, tLogoPicture picture, Rect inner) {
    // Replaces g_selection outright. The callers in this file drop any previous selection first,
    // so that one is stamped and removed from its surface before it is destroyed.
    g_selection = std::make_unique<SelectionFrame>(s, std::move(picture), inner);
    s.addObject(g_selection.get());
    s.invalidate(g_selection->screenRect(), 1);
}

} // namespace


namespace {

// ---- inputs ----

// An absolute rectangle; nothing for the empty list.
std::optional<Rect> absRect(tlogoobject* v, const Surface& s) {
    // The empty list means no figure: the drawing commands then draw nothing but still finish
    // normally. Any other input is read as absolute pixel coordinates and may come back unordered.
    if (v->IsList() && v->IsEmpty()) return std::nullopt;
    return readRectangle(v, s, false);
}

// A full cartesian rectangle (a zero side reaches the edge), ordered.
Rect fullCartesianRect(tlogoobject* v, const Surface& s) {
    // Input that reads as no rectangle is passed on as an empty Rect, which fullRectangle then
    // widens.
    std::optional<Rect> r = readRectangle(v, s, true);
    return fullRectangle(r ? *r : Rect{}, s);
}

int imodeBits() {
    // Only a whole number from 0 to 3 is used; a missing variable, a word, 2.5, -1 or 4 all give
    // 0.
    tlogoobject* v = anyVariable("imode");
    if (!v || !v->IsNumber()) return 0;
    const LReal r = v->ToReal();
    if (r != std::trunc(r) || r < 0 || r > 3) return 0;
    return static_cast<int>(r);
}

// ---- direct figures ----

// Runs a figure with the line pen under the background lock; the figure's box grown by the pen
// is repainted.
template <class F>
void withLinePen(Surface& s, const Rect& box, bool filled, F&& draw) {
    {
        std::lock_guard backgroundGuard(s.backgroundLock());
        Canvas c(s.background());
        // CopyPen makes the pen colour replace the background pixels rather than combine with
        // them.
        c.setRop2(Rop2::CopyPen);
        // A pen width of 0 or less is drawn as 1. The same minimum grows the repainted box below,
        // so thick strokes that spill over the box are repainted too.
        c.setPen({s.lineColour(), std::max<std::int64_t>(1, s.lineWidth()), penStyleOfPattern(s.linePattern())});
        c.setBrush(filled ? Brush::solid(s.lineColour()) : Brush::none());
        draw(c);
    }
    s.invalidate(box, std::max<std::int64_t>(1, s.lineWidth()));
}

// The rectangle's two corners are the line's ends, used unordered so the direction is kept; only
// the repaint box is normalised.
void primBgline(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    if (std::optional<Rect> r = absRect(input(cx, n, 0), s)) {
        const Point a{r->left, r->top}, b{r->right, r->bottom};
        withLinePen(s, r->normalised(), false, [&](Canvas& c) {
            // A pen of width 1 or less uses drawLineWithEnd; wider pens use drawLine.
            if (s.lineWidth() <= 1) c.drawLineWithEnd(a, b);
            else c.drawLine(a, b);
        });
    }
    finish(cx, n, nullptr);
}

// One body serves the four rectangle and ellipse commands; Ellipse picks the shape and Filled
// decides whether the line colour brush fills it.
template <bool Ellipse, bool Filled>
void primBgFigure(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    if (std::optional<Rect> r = absRect(input(cx, n, 0), s)) {
        // The figure box is ordered and clamped before drawing, so a rectangle given right-to-left
        // draws the same as left-to-right.
        const Rect box = r->normalised().clamped();
        withLinePen(s, box, Filled, [&](Canvas& c) {
            if (Ellipse) c.drawEllipse(box);
            else c.drawRectangle(box);
        });
    }
    finish(cx, n, nullptr);
}

// The first input is the ellipse's box; the second gives the two ray points. Because the second
// rectangle is normalised too, the ray points are its ordered top-left and bottom-right corners.
void primBgellipsearc(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    std::optional<Rect> r = absRect(input(cx, n, 0), s);
    std::optional<Rect> rays = absRect(input(cx, n, 1), s);
    // If either input is the empty list, no arc is drawn.
    if (r && rays) {
        const Rect box = r->normalised().clamped();
        const Rect k = rays->normalised().clamped();
        withLinePen(s, box, false, [&](Canvas& c) { c.drawArc(box, {k.left, k.top}, {k.right, k.bottom}); });
    }
    finish(cx, n, nullptr);
}

std::mt19937_64& paintRandom() {
    // The generator is per thread and seeded once from random_device; bgdots and the spray tool on
    // the same thread share it.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

// A dot of the line pen at p: one pixel for a thin pen, else a disc of the pen's width.
void lineDot(Canvas& canvas, Point p, std::int64_t width, Rgb colour, Rect& dirty) {
    if (width <= 1) {
        canvas.setPixel(p, colour);
        dirty = unite(dirty, {p.x, p.y, p.x + 1, p.y + 1});
        return;
    }
    // The disc's box is centred on p. For width 4 at x=10 it spans 8..12; for width 5 it spans
    // 8..13.
    const Rect box = Rect{p.x - width / 2, p.y - width / 2, p.x - width / 2 + width, p.y - width / 2 + width}.clamped();
    canvas.drawEllipse(box);
    dirty = unite(dirty, box);
}

// `count` dots of the line pen at random offsets within radius r of `centre`, under the background
// lock. Only what can show is drawn (see scatterOnDisc), so huge radii and counts end at once.
Rect scatterDots(Surface& s, Point centre, std::int64_t r, std::int64_t count, std::int64_t width) {
    Rect dirty;
    std::lock_guard backgroundGuard(s.backgroundLock());
    Bitmap& bg = s.background();
    Canvas canvas(bg);
    const Rgb colour = s.lineColour();
    // A one-pixel InsideFrame pen with a solid brush of the same colour makes each ellipse in
    // lineDot a filled disc.
    canvas.setPen({colour, 1, PenStyle::InsideFrame});
    canvas.setBrush(Brush::solid(colour));
    // The margin is half the pen plus one pixel, capped at Bitmap::kMaxSide. This is how far a dot
    // centre may lie beyond the bitmap while its disc, reaching width/2 from the centre, can still
    // touch it.
    const std::int64_t margin = std::min<std::int64_t>(width / 2 + 1, Bitmap::kMaxSide);
    scatterOnDisc(
        centre, r, count, Rect{0, 0, bg.width(), bg.height()}, margin, paintRandom(),
        [&](Point p) { lineDot(canvas, p, width, colour, dirty); },
        [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
            // A whole row from x0 to x1 inclusive is filled at once. A thin pen sets pixels
            // directly; a thick pen widens the row by half the pen on every side. The dirty area
            // is cut to the bitmap either way.
            if (width <= 1) {
                bg.fill(Rect{x0, y, x1 + 1, y + 1}, colour);
                dirty = unite(dirty, Rect{x0, y, x1 + 1, y + 1}.intersected(Rect{0, 0, bg.width(), bg.height()}));
            } else {
                const Rect row = Rect{x0 - width / 2, y - width / 2, x1 + 1 + width / 2, y + 1 + width / 2}.clamped();
                canvas.fillRect(row, Brush::solid(colour));
                dirty = unite(dirty, row.intersected(Rect{0, 0, bg.width(), bg.height()}));
            }
        });
    return dirty;
}

void primBgdots(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    const RealPoint c = readPosition(input(cx, n, 0), s, false);
    tlogoobject* rv = input(cx, n, 1);
    tlogoobject* cv = input(cx, n, 2);
    if (!rv->IsNumber()) throw eLogoException(erExpectNumber, rv);
    if (!cv->IsNumber()) throw eLogoException(erExpectNumber, cv);
    // The radius's sign is ignored, and NaN or infinite inputs are errors before any cast.
    const LReal rr = std::fabs(rv->ToReal());
    const LReal countReal = cv->ToReal();
    if (!std::isfinite(rr)) throw eLogoException(erReal, rv);
    if (!std::isfinite(countReal)) throw eLogoException(erReal, cv);
    // The radius is truncated and capped at 2147483647, so -3.7 gives 3.
    const std::int64_t r = static_cast<std::int64_t>(std::min<LReal>(std::trunc(rr), 2147483647));
    // A count of zero or less draws nothing. A fractional count is truncated by the cast, so 2.9
    // gives 2, and huge counts stop at 1e18.
    const std::int64_t count = countReal > 0 ? static_cast<std::int64_t>(std::min<LReal>(countReal, 1e18L)) : 0;
    const std::int64_t width = std::max<std::int64_t>(1, s.lineWidth());
    const Rect dirty = scatterDots(s, nearestPoint(c), r, count, width);
    // Repainting is skipped when no dot landed on the bitmap.
    if (!dirty.empty()) s.invalidate(dirty, width);
    finish(cx, n, nullptr);
}

void primBgfill(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    const Point p = nearestPoint(readPosition(input(cx, n, 0), s, false));
    {
        std::lock_guard backgroundGuard(s.backgroundLock());
        Bitmap& bg = s.background();
        // A start point outside the bitmap fills nothing, though the whole surface is still
        // repainted.
        if (Rect{0, 0, bg.width(), bg.height()}.contains(p.x, p.y)) {
            Canvas canvas(bg);
            canvas.setBrush(Brush::solid(s.lineColour()));
            // The fill spreads from p over the connected area having the start pixel's colour,
            // painting it with the line colour.
            canvas.floodFill(p, bg.pixel(p.x, p.y), FloodMode::Surface);
        }
    }
    // The filled area's extent is not known here, so the whole surface is repainted.
    s.invalidateAll();
    finish(cx, n, nullptr);
}

// ---- pictures ----

void primTakepicture(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    const Rect r = fullCartesianRect(input(cx, n, 0), s);
    // The imode variable's value selects the capture mode; a capture that yields nothing is an
    // empty-image error naming the input.
    std::optional<ImageData> image = capturePicture(s, r, imodeBits());
    if (!image) throw eLogoException(erEmptyImage, input(cx, n, 0));
    Ref<tlogoobject> v = makeImage(std::move(*image));
    finish(cx, n, v.get());
}

bool isParamName(const std::string& text, std::string_view key) {
    // A name matches when it equals, by sameName, any synonym listed for key in the param group.
    for (const std::string& w : synonyms("param", key))
        if (sameName(w, text)) return true;
    return false;
}

std::string plainText(tlogoobject* v) {
    std::string t = v->PrintText(false);
    // One leading quote is dropped, so a quoted word and a bare word give the same text.
    if (!t.empty() && t[0] == '"') t.erase(0, 1);
    return t;
}

// Without parameters the target is an empty Rect and the picture is centred.
struct PutParams {
    Rect target;
    PutStyle style = PutStyle::Center;
};

// Reads a list of name–value pairs. A name that is not a word, or a last name with no value after
// it, fails with erExpectWord. An unknown name fails the same way. Later pairs override earlier
// ones.
PutParams readPutParams(tlogoobject* v, const Surface& s) {
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    PutParams p;
    bool anyName = false, styleGiven = false;
    for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) {
        tlogoobject* name = c->element;
        if (!name->IsWord() || !c->rest || !c->rest->element) throw eLogoException(erExpectWord, name);
        c = c->rest;
        tlogoobject* value = c->element;
        const std::string text = plainText(name);
        anyName = true;
        if (isParamName(text, "style_putpicture")) {
            // The index found is cast to PutStyle, so this list must follow PutStyle's order.
            static constexpr std::string_view kStyles[] = {"upperleft_putpicture", "center_putpicture", "tile_putpicture",
                                                           "stretch_putpicture"};
            int found = -1;
            if (value->IsWord())
                for (int i = 0; i < 4 && found < 0; ++i)
                    if (isParamName(plainText(value), kStyles[i])) found = i;
            if (found < 0) throw eLogoException(erExpectWord, value);
            p.style = static_cast<PutStyle>(found);
            styleGiven = true;
        } else if (isParamName(text, "rect_putpicture") || isParamName(text, "arect_putpicture")) {
            // rect takes cartesian coordinates and arect absolute ones; a value that reads as no
            // rectangle leaves an empty target.
            const bool cartesian = isParamName(text, "rect_putpicture");
            std::optional<Rect> r = readRectangle(value, s, cartesian);
            p.target = r ? *r : Rect{};
        } else if (isParamName(text, "pos_putpicture") || isParamName(text, "apos_putpicture")) {
            // pos keeps the size set so far and moves the corner; size keeps the corner. So [size
            // [100 50] pos [10 20]] gives the rectangle 10,20 to 110,70, and the reverse order
            // gives the same.
            tLogoList* l = twoNumbers(value);
            RealPoint at{l->element->ToReal(), l->rest->element->ToReal()};
            // Only pos is converted from cartesian coordinates; apos is already absolute.
            if (isParamName(text, "pos_putpicture")) at = s.toAbsolute(at);
            const Point q = nearestPoint(at);
            p.target = Rect::fromSize(q.x, q.y, p.target.width(), p.target.height());
        } else if (isParamName(text, "size_putpicture")) {
            tLogoList* l = twoNumbers(value);
            p.target.right = p.target.left + nearest(l->element->ToReal());
            p.target.bottom = p.target.top + nearest(l->rest->element->ToReal());
        } else if (isParamName(text, "scale_putpicture")) {
            // Read and checked; a scale does not change how the picture is put.
            if (value->IsList()) twoNumbers(value);
            else if (!value->IsNumber()) throw eLogoException(erExpectNumber, value);
        } else {
            throw eLogoException(erExpectWord, name);
        }
    }
    // Any parameter at all switches the default from centred to upper-left; only an empty list
    // keeps Center.
    if (anyName && !styleGiven) p.style = PutStyle::UpperLeft;
    return p;
}

void primPutpicture(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    // Parameters are read before the picture, so a bad parameter list is reported before any file
    // is loaded.
    const PutParams params = readPutParams(input(cx, n, 1), s);
    const tLogoPicture picture = pictureInput(cx, input(cx, n, 0));
    putPicture(s, picture, params.target, params.style);
    finish(cx, n, nullptr);
}

void primLoadbgpicture(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    tlogoobject* v = input(cx, n, 0);
    // The empty list leaves the background unchanged.
    if (!(v->IsList() && v->IsEmpty())) replaceBackground(s, pictureInput(cx, v));
    finish(cx, n, nullptr);
}

// Puts a picture on the clipboard as a bitmap, replacing what was there: other programs paste
// it, and loading the clipboard word reads it back.
void putPictureOnClipboard(const Bitmap& picture) {
    // The picture is encoded as PNG in memory. The clipboard is then held open, through the scoped
    // ClipboardOpen, while the buffer is put.
    std::vector<std::uint8_t> png = writePngMemory(picture);
    ClipboardOpen open;
    clipboard().putBuffer(kClipBitmap, std::move(png));
}

void primSavebgpicture(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    tlogoobject* v = input(cx, n, 0);
    // The clipboard word is the only destination accepted; any other input, including a non-word,
    // fails with erNoSave.
    if (!v->IsWord() || !isClipboardWord(plainText(v))) throw eLogoException(erNoSave, v);
    // The background lock stays held while the picture is encoded, so no drawing changes it
    // half-way.
    std::lock_guard backgroundGuard(s.backgroundLock());
    putPictureOnClipboard(s.background());
    finish(cx, n, nullptr);
}

void primSaveforundo(ProcessContext& cx, int32_t n) {
    saveForUndo(surfaceOf(cx));
    finish(cx, n, nullptr);
}

// The window's undo: the surface saved last gets its saved background back (swapped, so a second
// undo redoes). Nothing happens when nothing was saved.
void primUndodrawing(ProcessContext& cx, int32_t n) {
    // When the current object has no surface, no undo is done and the command still finishes
    // normally.
    if (Surface* s = surfaceFrom(currentObject(cx))) undoDrawing(*s);
    finish(cx, n, nullptr);
}

// ---- the selection ----

void primCreateselection(ProcessContext& cx, int32_t n) {
    // Dropping the old selection first stamps it into the background, so the new capture includes
    // it.
    Surface& s = surfaceOf(cx);
    const Rect r = fullCartesianRect(input(cx, n, 0), s);
    dropSelection(true);
    std::optional<ImageData> image = capturePicture(s, r, kCaptureHotSpotZero);
    const tLogoPicture* p = image ? image->firstPicture() : nullptr;
    if (!p || !p->colour) throw eLogoException(erEmptyImage, input(cx, n, 0));
    // The cut-out keeps the captured picture's size and sits at the rectangle's corner, pushed to
    // 0 when it starts off the surface: a left edge of -20 becomes 0.
    const Rect inner = Rect::fromSize(std::max<std::int64_t>(0, r.left), std::max<std::int64_t>(0, r.top), p->width(), p->height());
    {
        std::lock_guard backgroundGuard(s.backgroundLock());
        // The cut area is filled with the background colour, so the picture now lives only in the
        // frame.
        s.background().fill(inner, s.backgroundColour());
    }
    s.invalidate(inner, 1);
    showSelection(s, *p, inner);
    finish(cx, n, nullptr);
}

void primCreatefileselection(ProcessContext& cx, int32_t n) {
    Surface& s = surfaceOf(cx);
    tLogoPicture p = pictureInput(cx, input(cx, n, 0));
    // The hot spot is zeroed so the picture is placed by its top-left corner, at the surface's
    // origin and its own size.
    p.hotX = p.hotY = 0;
    dropSelection(true);
    showSelection(s, p, Rect::fromSize(0, 0, p.width(), p.height()));
    finish(cx, n, nullptr);
}

// Stamps the selection where it is and removes it.
// `finishselection flag`: true stamps the selection into the background first, false drops it;
// with no selection nothing happens (the flag is still checked).
void primFinishselection(ProcessContext& cx, int32_t n) {
    tlogoobject* flag = input(cx, n, 0);
    // A non-bool flag fails before anything is dropped, leaving the selection in place.
    if (!flag->IsBool()) throw eLogoException(erNotBool, flag);
    const bool stamp = flag->ToBool();
    dropSelection(stamp);
    finish(cx, n, nullptr);
}

// ---- interactive tools ----

// The paint tools, numbered as the surface's tool field is.
enum PaintTool : int { kToolNone = 0, kToolFreehand = 1, kToolLine = 2, kToolFilledRect = 3, kToolFilledEllipse = 4,
                       kToolRect = 5, kToolEllipse = 6, kToolSpray = 8 };

// The figure a tool shows while the mouse drags it, drawn over the background in the composition
// (never into the background) until the tool ends.
class ToolPreview final : public SurfaceObject {
public:
    int kind() const override { return 2; }
    bool shown() const override { return true; }
    Rect screenRect() const override { return m_rect; }
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override;
    bool hit(Point) const override { return false; }
    void surfaceGone() override {}

    // These fields are copies of the tool state, refreshed by updatePreview under the surface's
    // objects lock.
    int tool = kToolNone;
    Pen pen;
    Rgb colour = kBlack;
    Point start, end;
    std::vector<Point> trail;
    Rect m_rect;  // what the figure covers (absolute), grown by the pen
};

// The one tool running in the program and where the mouse was last seen on each page. Both under
// the global lock: the waiting process and the page's input take it.
struct ToolState {
    // Only one tool runs at a time; runTool refuses a second one with erWrongPlace.
    Surface* surface = nullptr;
    int tool = kToolNone;
    Point start, end;
    std::vector<Point> trail;
    Point mouse;  // the latest position on the tool's surface, for the spray
    std::unique_ptr<ToolPreview> preview;
};
ToolState g_tool;
// One entry per surface the pointer has crossed, found by linear search. paintTakesMouse updates
// it and forgetPaintingOn removes entries.
std::vector<std::pair<const Surface*, Point>> g_lastMouse;

Point lastMouseOn(const Surface& s) {
    for (const auto& [surface, at] : g_lastMouse)
        if (surface == &s) return at;
    // A surface never seen with the mouse anchors the tool at 0,0.
    return {0, 0};
}

Rect figureBox(Point a, Point b) { return Rect{a.x, a.y, b.x, b.y}.normalised(); }

// Shared by the preview and the commands. Freehand needs at least two trail points, and the filled
// kinds differ from the plain ones only by the brush the caller set.
void drawToolFigure(Canvas& c, int tool, Point a, Point b, const std::vector<Point>& trail) {
    switch (tool) {
    case kToolFreehand:
        if (trail.size() > 1) c.drawPolyline(trail);
        break;
    case kToolLine:
        if (c.pen().width <= 1) c.drawLineWithEnd(a, b);
        else c.drawLine(a, b);
        break;
    case kToolRect:
    case kToolFilledRect: c.drawRectangle(figureBox(a, b)); break;
    case kToolEllipse:
    case kToolFilledEllipse: c.drawEllipse(figureBox(a, b)); break;
    default: break;
    }
}

void ToolPreview::drawOn(Bitmap& target, Point offset, const Rect& clip) {
    Canvas c(target);
    c.setClip(clip);
    c.setPen(pen);
    const bool filled = tool == kToolFilledRect || tool == kToolFilledEllipse || tool == kToolFreehand;
    c.setBrush(filled ? Brush::solid(colour) : Brush::none());
    // The trail is copied before it is shifted into the target's coordinates, so the preview's own
    // points stay absolute.
    std::vector<Point> moved(trail);
    for (Point& p : moved) p = {p.x + offset.x, p.y + offset.y};
    drawToolFigure(c, tool, {start.x + offset.x, start.y + offset.y}, {end.x + offset.x, end.y + offset.y}, moved);
}

void updatePreview() {
    ToolPreview* pv = g_tool.preview.get();
    if (!pv || !g_tool.surface) return;
    Rect r = figureBox(g_tool.start, g_tool.end);
    // One pixel is added to the right and bottom so the end point itself is covered.
    r = {r.left, r.top, r.right + 1, r.bottom + 1};
    for (const Point& p : g_tool.trail) r = unite(r, Rect{p.x, p.y, p.x + 1, p.y + 1});
    // The box grows by half the pen plus 3, capped at Bitmap::kMaxSide, then is clamped. A pen of
    // width 10 grows it by 8.
    const std::int64_t grow = std::min<std::int64_t>(pv->pen.width / 2 + 3, Bitmap::kMaxSide);
    const Rect now = Rect{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow}.clamped();
    Rect old;
    {
        // The window's thread paints the preview with the objects lock held.
        std::lock_guard objectsGuard(g_tool.surface->objectsLock());
        old = pv->m_rect;
        pv->start = g_tool.start;
        pv->end = g_tool.end;
        pv->trail = g_tool.trail;
        pv->m_rect = now;
    }
    // Both the old and the new areas are repainted after the lock is released, so the figure's
    // previous extent is cleared.
    g_tool.surface->invalidate(old, 1);
    g_tool.surface->invalidate(now, 1);
}

// Shift with the line tool: a move that is neither level nor upright snaps to the nearest of level,
// diagonal (both offsets the rounded length over the square root of two) and upright.
Point snapLine(Point start, Point end) {
    const std::int64_t dx = end.x - start.x, dy = end.y - start.y;
    if (dx == 0 || dy == 0) return end;
    // Worked: dx=10, dy=4 gives atan 0.38, under pi/8 (0.39), so the line snaps level. dx=10,
    // dy=-7 gives atan 0.61, so it snaps diagonal: sqrt(149/2)=8.63 rounds to 9, and the end is at
    // start plus (9, -9).
    const double a = std::fabs(std::atan(static_cast<double>(dy) / static_cast<double>(dx)));
    const double pi = std::numbers::pi;
    if (a <= pi / 8) return {end.x, start.y};
    if (a <= 3 * pi / 8) {
        const std::int64_t d = nearest(std::sqrt((static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy) / 2));
        return {start.x + (dx < 0 ? -d : d), start.y + (dy < 0 ? -d : d)};
    }
    return {start.x, end.y};
}

// Shift with the rectangle and ellipse tools: a square or a circle.
Point snapSquare(Point start, Point end) {
    const std::int64_t dx = end.x - start.x, dy = end.y - start.y;
    // The shorter side wins while each direction keeps its sign: dx=30, dy=-12 gives start plus
    // (12, -12).
    const std::int64_t m = std::min(std::llabs(dx), std::llabs(dy));
    return {start.x + (dx < 0 ? -m : m), start.y + (dy < 0 ? -m : m)};
}

void sprayTick() {
    Surface* s = g_tool.surface;
    if (!s) return;
    const std::int64_t w = std::max<std::int64_t>(1, s->lineWidth());
    // Computed in 64 bits: a width of 2147483647 squares to about 2^62.
    const std::int64_t n = w > 2 ? (w * w) / 4 : w * w;
    Rect dirty;
    {
        std::lock_guard backgroundGuard(s->backgroundLock());
        Bitmap& bg = s->background();
        const Rgb colour = s->lineColour();
        // The margin is 0 here because single pixels are set directly, so only points on the
        // bitmap matter.
        scatterOnDisc(
            g_tool.mouse, w, n, Rect{0, 0, bg.width(), bg.height()}, 0, paintRandom(),
            [&](Point p) {
                bg.setPixel(p.x, p.y, colour);
                dirty = unite(dirty, {p.x, p.y, p.x + 1, p.y + 1});
            },
            [&](std::int64_t y, std::int64_t x0, std::int64_t x1) {
                bg.fill(Rect{x0, y, x1 + 1, y + 1}, colour);
                dirty = unite(dirty, Rect{x0, y, x1 + 1, y + 1});
            });
    }
    if (!dirty.empty()) s->invalidate(dirty, 1);
}

// Only the tool number is cleared; runTool's loop notices and its Done guard does the cleanup.
void endTool() { g_tool.tool = kToolNone; }

} // namespace

bool paintToolRunning() { return g_tool.tool != kToolNone; }

namespace {

// Runs a tool: anchored where the pointer is now, the process waits (letting others run) until the
// mouse ends it, then answers the drag's start and end.
void runTool(ProcessContext& cx, int tool) {
    Surface& s = surfaceOf(cx);
    if (g_tool.tool != kToolNone) throw eLogoException(erWrongPlace);
    g_tool.surface = &s;
    g_tool.tool = tool;
    g_tool.start = g_tool.end = g_tool.mouse = lastMouseOn(s);
    g_tool.trail.clear();
    // Freehand starts its trail at the anchor, so a single move already gives two points.
    if (tool == kToolFreehand) g_tool.trail.push_back(g_tool.start);
    g_tool.preview = std::make_unique<ToolPreview>();
    g_tool.preview->tool = tool;
    g_tool.preview->pen = {s.lineColour(), std::max<std::int64_t>(1, s.lineWidth()), penStyleOfPattern(s.linePattern())};
    g_tool.preview->colour = s.lineColour();
    // The spray has no figure to show, so its preview is never added to the surface.
    if (tool != kToolSpray) s.addObject(g_tool.preview.get());
    updatePreview();
    struct Done {
        Surface* s;
        // Runs when the loop ends and also if waitFor throws. It removes the preview, frees the
        // tool slot and repaints the whole surface.
        ~Done() {
            if (g_tool.preview) {
                s->removeObject(g_tool.preview.get());
                g_tool.preview.reset();
            }
            g_tool.tool = kToolNone;
            g_tool.surface = nullptr;
            s->invalidateAll();
        }
    } done{&s};
    auto nextTick = std::chrono::steady_clock::now();
    while (g_tool.tool != kToolNone) {
        // nextTick advances by fixed 55 ms steps, so ticks missed during a long wait are made up
        // on later 5 ms turns rather than skipped.
        if (tool == kToolSpray && std::chrono::steady_clock::now() >= nextTick) {
            sprayTick();
            nextTick += std::chrono::milliseconds(55);
        }
        waitFor(cx, std::chrono::milliseconds(5));
    }
}

// What the page's mouse does to a running tool. Points are made relative to the tool's surface.
bool toolMouse(PageMouse what, Point p, int32_t button, std::uint32_t keys) {
    // Returns true when the event was used by the tool; the caller then passes it on no further.
    if (g_tool.tool == kToolNone || !g_tool.surface) return false;
    const int tool = g_tool.tool;
    const bool shift = (keys & kPointerShift) != 0;
    switch (what) {
    case PageMouse::Move:
        g_tool.mouse = p;
        if (tool == kToolSpray) return true;
        if (tool == kToolFreehand) {
            g_tool.end = p;
            // Only points that differ from the last one are added to the trail.
            if (g_tool.trail.empty() || !(g_tool.trail.back() == p)) g_tool.trail.push_back(p);
        } else if (tool == kToolLine) {
            g_tool.end = shift ? snapLine(g_tool.start, p) : p;
        } else {
            g_tool.end = shift ? snapSquare(g_tool.start, p) : p;
        }
        updatePreview();
        return true;
    case PageMouse::Press:
    case PageMouse::DoubleClick:
        // A press of button 1 cancels the figure tools by setting end to start, so the flexible
        // commands answer the empty list. Freehand ignores it.
        if (button == 1 && tool != kToolFreehand) {
            g_tool.end = g_tool.start;
            endTool();
        }
        return true;
    case PageMouse::Release:
        // Releases of other buttons are swallowed without ending the tool.
        if (button != 0) return true;
        // Only freehand draws into the background here, and only with two or more points; the
        // other tools end without drawing and just report their points.
        if (tool == kToolFreehand && g_tool.trail.size() >= 2) {
            Surface& s = *g_tool.surface;
            Rect box;
            for (const Point& q : g_tool.trail) box = unite(box, Rect{q.x, q.y, q.x + 1, q.y + 1});
            withLinePen(s, box, false, [&](Canvas& c) { c.drawPolyline(g_tool.trail); });
        }
        endTool();
        return true;
    case PageMouse::Leave: return false;
    }
    return false;
}

tlogoobject* pointsResult(bool rectangle) {
    const Point a = g_tool.start, b = g_tool.end;
    // A drag that ends where it began gives the empty list.
    if (a == b) return makeEmptyList();
    if (rectangle) {
        // Worked: start (30,40) and end (10,15) give [10 15 20 25], the left, top, width and
        // height in absolute pixels.
        const Rect r = figureBox(a, b);
        ListBuilder l;
        for (std::int64_t v : {r.left, r.top, r.width(), r.height()}) {
            Ref<tlogoobject> x = makeNumber(v);
            l.append(x.get());
        }
        return l.finish();
    }
    // Otherwise the answer is the two points in drag order, as absolute coordinates.
    Ref<tlogoobject> p1 = pointValue(static_cast<LReal>(a.x), static_cast<LReal>(a.y));
    Ref<tlogoobject> p2 = pointValue(static_cast<LReal>(b.x), static_cast<LReal>(b.y));
    ListBuilder l;
    l.append(p1.get());
    l.append(p2.get());
    return l.finish();
}

template <int Tool>
void primToolCommand(ProcessContext& cx, int32_t n) {
    runTool(cx, Tool);
    finish(cx, n, nullptr);
}

template <int Tool, bool Rectangle>
void primFlexible(ProcessContext& cx, int32_t n) {
    runTool(cx, Tool);
    Ref<tlogoobject> v = pointsResult(Rectangle);
    finish(cx, n, v.get());
}

// ---- the selection with the mouse ----

// Pressing on a handle resizes from it, inside moves, inside with Ctrl stamps a copy first.
struct SelectionDrag {
    // Set only by a press on the selection's frame; moves and releases are ignored while it is
    // false.
    bool active = false;
    int handleX = 0, handleY = 0;  // -1 left/top edge, 1 right/bottom, 0 none; both 0: a move
    Point from;
    Rect startRect;
};
SelectionDrag g_drag;

bool selectionMouse(Surface& page, PageMouse what, Point p, int32_t button, std::uint32_t keys) {
    // Only events on the surface holding the selection are handled.
    if (!g_selection || g_selection->surface() != &page) return false;
    SelectionFrame& sel = *g_selection;
    const Rect in = sel.inner();
    if (what == PageMouse::Press || what == PageMouse::DoubleClick) {
        if (button != 0 || !sel.hit(p)) return false;
        // The press point and the starting rectangle are kept, so each move is measured from them
        // and rounding does not accumulate.
        g_drag = {true, 0, 0, p, in};
        if (in.contains(p.x, p.y)) {
            if (keys & kPointerCtrl) sel.stampInto();
        } else {
            // A press left of the inner rectangle gives handleX -1 and a press at or past its
            // right gives 1. A press beside the left edge, level with the picture's middle, thus
            // resizes the left edge only.
            g_drag.handleX = p.x < in.left ? -1 : p.x >= in.right ? 1 : 0;
            g_drag.handleY = p.y < in.top ? -1 : p.y >= in.bottom ? 1 : 0;
        }
        return true;
    }
    if (!g_drag.active) return false;
    if (what == PageMouse::Move) {
        const std::int64_t dx = p.x - g_drag.from.x, dy = p.y - g_drag.from.y;
        Rect r = g_drag.startRect;
        if (g_drag.handleX == 0 && g_drag.handleY == 0) {
            r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        } else {
            // Each edge stops one pixel short of the opposite one, so the picture never shrinks
            // below 1 pixel.
            if (g_drag.handleX < 0) r.left = std::min(r.left + dx, r.right - 1);
            if (g_drag.handleX > 0) r.right = std::max(r.right + dx, r.left + 1);
            if (g_drag.handleY < 0) r.top = std::min(r.top + dy, r.bottom - 1);
            if (g_drag.handleY > 0) r.bottom = std::max(r.bottom + dy, r.top + 1);
        }
        sel.place(r);
        return true;
    }
    if (what == PageMouse::Release) {
        g_drag.active = false;
        return true;
    }
    return false;
}

// ---- the selection's keys ----

// The selection's picture as it is shown (stretched to its frame) over the background colour.
Bitmap selectionAsShown(const SelectionFrame& sel) {
    const Rect in = sel.inner();
    Surface* s = sel.surface();
    // Each side is capped at kMaxImageSide, and the bitmap is filled with the surface's background
    // colour, or white once the surface is gone. A failed create gives an empty bitmap.
    auto b = Bitmap::create(std::min<std::int64_t>(in.width(), kMaxImageSide),
                            std::min<std::int64_t>(in.height(), kMaxImageSide), s ? s->backgroundColour() : kWhite);
    if (!b) return {};
    Canvas c(*b);
    drawPicture(c, sel.picture(), Rect{0, 0, in.width(), in.height()});
    return std::move(*b);
}

} // namespace

bool selectionTakesKey(SelectionKey key, std::uint32_t shifts) {
    // The caller must hold the global lock, since g_selection is shared with the mouse and the
    // commands.
    QM_ASSERT_LOCK_HELD();
    if (!g_selection) return false;
    const std::uint32_t none = 0, ctrl = kPointerCtrl, shift = kPointerShift;
    // The held shifts must match exactly, so Ctrl+Shift+C, or any combination with Alt, is not
    // taken.
    auto is = [&](SelectionKey k, std::uint32_t held) { return key == k && shifts == held; };
    // Enter and Escape stamp the selection and end it; Delete alone discards it.
    if (is(SelectionKey::Enter, none) || is(SelectionKey::Escape, none)) {
        dropSelection(true);
    } else if (is(SelectionKey::C, ctrl) || is(SelectionKey::Insert, ctrl)) {
        putPictureOnClipboard(selectionAsShown(*g_selection));
    } else if (is(SelectionKey::X, ctrl) || is(SelectionKey::Delete, shift)) {
        putPictureOnClipboard(selectionAsShown(*g_selection));
        dropSelection(false);
    } else if (is(SelectionKey::Delete, none)) {
        dropSelection(false);
    } else if (shifts == none && (key == SelectionKey::Left || key == SelectionKey::Right || key == SelectionKey::Up ||
                                  key == SelectionKey::Down)) {
        // The arrow keys move the frame one pixel; the stretched picture moves with it.
        const std::int64_t dx = key == SelectionKey::Left ? -1 : key == SelectionKey::Right ? 1 : 0;
        const std::int64_t dy = key == SelectionKey::Up ? -1 : key == SelectionKey::Down ? 1 : 0;
        const Rect in = g_selection->inner();
        g_selection->place({in.left + dx, in.top + dy, in.right + dx, in.bottom + dy});
    } else {
        // Returning false leaves the key to whatever else handles it.
        return false;
    }
    return true;
}

namespace {

// ---- bgPicture ----

// While a project is written, a page or pane keeps its picture only when its savePicture (a common
// variable of its class, set from the save options) is true.
tlogoobject* getBgPicture(tmultiobject* self) {
    Surface* s = surfaceFrom(self);
    if (!s) throw eLogoException(erInitPane);
    if (ProjectWriting::active()) {
        // Outside project writing, the picture is always captured.
        tLogoVarDesc* keep = self->findVariable(nameCodes().intern(firstWord("name", "savePicture")));
        tlogoobject* v = keep ? keep->Value() : nullptr;
        // A missing, non-boolean or false savePicture gives the empty list, so no picture is
        // written.
        if (!v || !v->IsBool() || !v->ToBool()) return makeEmptyList();
    }
    // The whole surface is captured opaque.
    std::optional<ImageData> image = capturePicture(*s, Rect{}, kCaptureOpaque);
    if (!image) throw eLogoException(erEmptyImage);
    Ref<tlogoobject> v = makeImage(std::move(*image));
    hold(v.get());
    tlogoobject* out = v.get();
    v = nullptr;
    unhold(out);
    return out;
}

void setBgPicture(tmultiobject* self, tlogoobject* v) {
    Surface* s = surfaceFrom(self);
    if (!s) throw eLogoException(erInitPane);
    // The empty list leaves the background unchanged.
    if (v->IsList() && v->IsEmpty()) return;
    ProcessContext* cx = currentContext();
    // Without a current process there is no context for pictureInput, so the value is ignored.
    if (!cx) return;
    replaceBackground(*s, pictureInput(*cx, v));
}

const PropertyDef kPaintProperties[] = {
    {prBgPicture, getBgPicture, setBgPicture},
};

// The columns are each command's name, kind, input count and procedure. The flexible rectangle
// commands answer four numbers; the line and ellipse commands answer two points.
const PrimitiveRow kPaintPrimitives[] = {
    {"bgline", DescKind::Main, 1, false, etFun, primBgline},
    {"bgrectangle", DescKind::Main, 1, false, etFun, primBgFigure<false, false>},
    {"bgfilledrectangle", DescKind::Main, 1, false, etFun, primBgFigure<false, true>},
    {"bgellipse", DescKind::Main, 1, false, etFun, primBgFigure<true, false>},
    {"bgfilledellipse", DescKind::Main, 1, false, etFun, primBgFigure<true, true>},
    {"bgellipsearc", DescKind::Main, 2, false, etFun, primBgellipsearc},
    {"bgdots", DescKind::Main, 3, false, etFun, primBgdots},
    {"bgfill", DescKind::Main, 1, false, etFun, primBgfill},
    {"takepicture", DescKind::Main, 1, false, etFun, primTakepicture},
    {"putpicture", DescKind::Main, 2, false, etFun, primPutpicture},
    {"loadbgpicture", DescKind::Main, 1, false, etFun, primLoadbgpicture},
    {"savebgpicture", DescKind::Main, 1, false, etFun, primSavebgpicture},
    {"saveforundo", DescKind::Main, 0, false, etFun, primSaveforundo},
    {"undodrawing", DescKind::Main, 0, false, etFun, primUndodrawing},
    {"createselection", DescKind::Main, 1, false, etFun, primCreateselection},
    {"createfileselection", DescKind::Main, 1, false, etFun, primCreatefileselection},
    {"finishselection", DescKind::Main, 1, false, etFun, primFinishselection},
    {"bgfreehand", DescKind::Main, 0, false, etFun, primToolCommand<kToolFreehand>},
    {"bgspray", DescKind::Main, 0, false, etFun, primToolCommand<kToolSpray>},
    {"bgflexibleline", DescKind::Main, 0, false, etFun, primFlexible<kToolLine, false>},
    {"bgflexiblerectangle", DescKind::Main, 0, false, etFun, primFlexible<kToolRect, true>},
    {"bgflexiblefilledrectangle", DescKind::Main, 0, false, etFun, primFlexible<kToolFilledRect, true>},
    {"bgflexibleellipse", DescKind::Main, 0, false, etFun, primFlexible<kToolEllipse, false>},
    {"bgflexiblefilledellipse", DescKind::Main, 0, false, etFun, primFlexible<kToolFilledEllipse, false>},
};

} // namespace

void forgetPaintingOn(Surface* surface) {
    // A null surface is ignored. Otherwise the surface's mouse record, running tool, undo slot and
    // selection are all released.
    if (!surface) return;
    std::erase_if(g_lastMouse, [&](const auto& e) { return e.first == surface; });
    // Setting the tool number to 0 makes a waiting runTool leave its loop and clean up through its
    // guard.
    if (g_tool.surface == surface) g_tool.tool = 0;
    clearUndo(surface);
    // A selection on the surface is dropped without being stamped, since its background is going
    // away.
    if (g_selection && g_selection->surface() == surface) dropSelection(false);
}

bool paintTakesMouse(Surface& page, PageMouse what, Point p, int32_t button, std::uint32_t keys) {
    bool known = false;
    // The pointer position is recorded for the page under the mouse, whether or not a tool is
    // running.
    for (auto& [surface, at] : g_lastMouse)
        if (surface == &page) at = p, known = true;
    if (!known) g_lastMouse.emplace_back(&page, p);
    if (g_tool.tool != kToolNone && g_tool.surface) {
        // A tool on a pane sees the pointer in the pane's own pixels.
        const Point o = screenOriginOf(*g_tool.surface), po = screenOriginOf(page);
        // Worked: with the pane's origin at (100,50) and the page's at (0,0), a pointer at
        // (130,70) reaches the tool as (30,20).
        const Point q{p.x - (o.x - po.x), p.y - (o.y - po.y)};
        for (auto& [surface, at] : g_lastMouse)
            if (surface == g_tool.surface) at = q;
        // A running tool gets the event first; only what it leaves reaches the selection, in page
        // coordinates.
        if (toolMouse(what, q, button, keys)) return true;
    }
    return selectionMouse(page, what, p, button, keys);
}

void declarePaintProperties(tmultiobject* screenObject) {
    declareProperties(screenObject, kPaintProperties, std::size(kPaintProperties));
}

namespace {

// A key record as a selection's key: the special keys by name, C and X by their letter or by the
// control character Ctrl makes of it; the shifts as the selection reads them.
} // namespace

bool selectionKeyRecord(const KeyRecord& k) {
    std::optional<SelectionKey> key;
    std::uint32_t shifts = 0;
    switch (k.special) {
    case skEnter: key = SelectionKey::Enter; break;
    case skEsc: key = SelectionKey::Escape; break;
    case skDelete: key = SelectionKey::Delete; break;
    case skInsert: key = SelectionKey::Insert; break;
    case skLeft: key = SelectionKey::Left; break;
    case skRight: key = SelectionKey::Right; break;
    case skUp: key = SelectionKey::Up; break;
    case skDown: key = SelectionKey::Down; break;
    case skNone:
        // Plain c or x with no Ctrl yields shifts of none, which matches no combination in
        // selectionTakesKey, so the key is not taken.
        if (k.ch == 3 || k.ch == 'c' || k.ch == 'C') key = SelectionKey::C;
        if (k.ch == 24 || k.ch == 'x' || k.ch == 'X') key = SelectionKey::X;
        if (k.ch == 3 || k.ch == 24) shifts |= kPointerCtrl;  // the character says Ctrl already
        break;
    default: break;
    }
    if (!key) return false;
    // The shift bits are added on top of any Ctrl already implied by a control character.
    if (k.shifts & ksCtrl) shifts |= kPointerCtrl;
    if (k.shifts & ksShift) shifts |= kPointerShift;
    // An Alt bit is never part of a match, so any key with Alt is left alone.
    if (k.shifts & ksAlt) shifts |= kSelectionAlt;
    return selectionTakesKey(*key, shifts);
}

namespace {

} // namespace

void registerPaintProcedures(tMainLogoObject& main, tmultiobject& pageClass, tmultiobject& paneClass) {
    addPrimitives(main.procedures, kPaintPrimitives);
    // The commands go to the main object, while the bgPicture property procedures are added to
    // both the page and pane classes.
    for (tmultiobject* c : {&pageClass, &paneClass}) addPropertyProcedures(c->procedures, kPaintProperties);
}

} // namespace qm
