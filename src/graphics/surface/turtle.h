// The graphic side of a turtle: position, heading, pen, fill, font, range and shape on one surface,
// with every command a Logo turtle has for moving and drawing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/raster/bitmap.h"
#include "graphics/surface/animated_shape.h"
#include "graphics/surface/font_record.h"
#include "graphics/surface/shape_graphic.h"
#include "graphics/surface/surface.h"
#include "graphics/surface/surface_args.h"

namespace qm {

class Turtle;
class tTurtle;  // the Logo object that owns a turtle

// What a move did that the owner must answer with an event, after the move has finished: onBounce
// when it bounced, onCollide when it met another sensitive turtle (reported only to the mover).
struct MoveResult {
    bool bounced = false;
    Turtle* collidedWith = nullptr;
};

struct PenState {
    PenMode mode = PenMode::Down;
    Rgb colour = kBlack;
    std::int64_t width = 1;
    int pattern = 0;
};

// The creation parameters of a turtle, already read from the object's parameters and class.
struct TurtleSetup {
    std::optional<HomeState> homeState;
    std::optional<LReal> heading;
    std::optional<RealPoint> absolutePosition;  // aPos
    std::optional<RealPoint> position;          // pos, cartesian
    std::optional<LReal> x, y;                  // xCor, yCor, cartesian
    RangeStyle rangeStyle = RangeStyle::Wrap;
    std::optional<Rect> range;                  // a full rectangle, absolute
};

// Figures a turtle walks with its pen. Cartesian coordinates unless a name says absolute. Errors are
// raised before anything is drawn. Every drawing holds the surface's background lock for the whole
// figure; a turtle whose surface has gone draws and moves nothing visible.
class Turtle final : public SurfaceObject, public AnimatedShape {
public:
    static constexpr std::int64_t kMaxSize = 2147483647;

    // Added to the surface hidden (the creation shows it afterwards when asked to).
    explicit Turtle(Surface& surface, const TurtleSetup& setup = {});
    ~Turtle() override;
    Turtle(const Turtle&) = delete;
    Turtle& operator=(const Turtle&) = delete;

    Surface* surface() const { return m_surface; }
    // The Logo object this turtle belongs to (the drawing model only carries it).
    tTurtle* owner() const { return m_owner; }
    void setOwner(tTurtle* owner) { m_owner = owner; }

    // ---- heading ----
    LReal heading() const { return m_heading; }
    void setHeading(LReal degrees);  // normalised into [0, 360); inf/NaN: erReal (44)
    void left(LReal degrees) { setHeading(m_heading - checkedReal(degrees)); }
    void right(LReal degrees) { setHeading(m_heading + checkedReal(degrees)); }
    LReal towards(RealPoint cartesian) const;
    LReal towardsTurtle(const Turtle& other) const;
    // The rule of `towards` from one absolute point to another.
    static LReal headingBetween(RealPoint fromAbsolute, RealPoint toAbsolute);
    // A vector of the turtle's own frame (x to its right, y ahead) in the surface's cartesian frame
    // (x right, y up), turned by the heading; exact at the right angles.
    RealPoint ownToWorld(RealPoint own) const;

    // ---- moving ----
    RealPoint position() const;  // cartesian, unrounded
    RealPoint absolutePosition() const { return m_pos; }
    MoveResult forward(LReal distance);
    MoveResult back(LReal distance) { return forward(-checkedReal(distance)); }
    MoveResult setPosition(RealPoint cartesian);           // pos, setxy
    MoveResult setAbsolutePosition(RealPoint absolute);    // aPos
    MoveResult setX(LReal x);
    MoveResult setY(LReal y);
    MoveResult dotSetPosition(RealPoint cartesian);        // .setpos: window or fence, pen as usual
    MoveResult dotSetAbsolutePosition(RealPoint absolute); // .setapos: a jump, nothing drawn
    MoveResult home();
    HomeState homeState() const;  // cartesian
    void setHomeState(const HomeState& state);  // the turtle does not move

    // ---- pen and fill ----
    PenMode penMode() const { return m_penMode; }
    void setPenMode(PenMode mode) { m_penMode = mode; }
    Rgb penColour() const { return m_pen.colour; }
    void setPenColour(Rgb colour);  // also the fill colour
    std::int64_t penWidth() const { return m_pen.width; }
    void setPenWidth(std::int64_t width);  // 1..2147483647, else erMinMax (26)
    int penPattern() const { return m_penPattern; }
    void setPenPattern(int pattern);       // 0..6, else erMinMax (26)
    Rgb fillColour() const { return m_fillColour; }
    void setFillColour(Rgb colour) { m_fillColour = colour & kRgbMask; }
    int fillPattern() const { return m_fillPattern; }
    void setFillPattern(int pattern);      // 0..7, else erMinMax (26)
    PenState penState() const;
    void setPenState(const PenState& state);  // checks everything before changing anything
    const FontRecord& font() const { return m_font; }
    void setFont(const FontRecord& font) { m_font = font; }

    // ---- range ----
    RangeStyle rangeStyle() const { return m_rangeStyle; }
    // Changing the style re-applies the range (below). A range too small for the style: erBadValue (9).
    void setRangeStyle(RangeStyle style);
    std::optional<RangeBox> range() const { return m_range; }
    // A full rectangle (absolute) or none; re-applies the range. Too small for the style: erBadValue.
    void setRange(std::optional<Rect> fullRect);
    std::optional<Rect> shownRange() const { return m_shownRange; }
    void setShownRange(std::optional<Rect> fullRect);
    // `wrap` and `window`: range and shown range, then the style.
    void wrap(std::optional<Rect> fullRect);
    void window(std::optional<Rect> fullRect);
    // The range in force: the turtle's own or the surface's default.
    RangeBox effectiveRange() const;

    // ---- figures into the background ----
    void dot();                     // a dot of the pen width
    void point(std::int64_t size);  // 1..2147483647, else erMinMax (26)
    Rgb dotColour() const;          // the background under the rounded position
    void circle(LReal diameter);
    void filledCircle(LReal diameter);
    // fillmode 1 fills up to the pen colour; any other value fills the area of the start pixel's colour.
    void fill(int fillMode);
    void label(std::string_view text);             // code page 1250; lines split at CR
    MoveResult label2(std::string_view text);      // then moves, pen up, to where the text ended
    // [width height ascent leading] of the text in the turtle's font, unrotated.
    TextMetrics textSize(std::string_view text) const;
    void stamp();
    // Draws a picture into the background with its hot spot on the rounded position; when the shape
    // is scaled, the picture's size and hot spot are scaled by the shape scale and rounded.
    void stampPicture(const tLogoPicture& picture);
    // The background from (X - l, Y - u) to (X + r, Y + d) inclusive about the rounded position (X, Y),
    // corners ordered; a zero width or height reaches to the right or bottom edge. The capture is not
    // clipped to the background (pixels beyond it are the background colour); with `transparent`,
    // background-coloured pixels become transparent. Hot spot (l, u). Sides beyond the largest picture
    // side are erMinMax (26), checked before anything is allocated.
    tLogoPicture capture(std::int64_t l, std::int64_t u, std::int64_t r, std::int64_t d, bool transparent) const;

    // ---- look ----
    bool shown() const override { return m_shown.load(std::memory_order_relaxed); }
    void setShown(bool shown);
    bool sensitive() const { return m_sensitive; }
    void setSensitive(bool s) { m_sensitive = s; }
    // Read by the window's thread for the hint of a resting pointer, so kept under the shape lock.
    std::string hint() const {
        std::lock_guard shapeGuard(m_shapeLock);
        return m_hint;
    }
    void setHint(std::string text) {
        std::lock_guard shapeGuard(m_shapeLock);
        m_hint = std::move(text);
    }
    bool frameMode() const { return m_frameMode; }
    void setFrameMode(bool free);
    bool transparentClick() const { return m_transparentClick; }
    void setTransparentClick(bool on) { m_transparentClick = on; }
    // Animation on (the default) lets a shape of several steps step on its own while it is painted:
    // turning it on asks for a paint, turning it off drops the next step. A step waits the picture's
    // delay times the delay scale (rounded half away from zero; a negative scale counts as 0); a new
    // scale takes effect from the next paint.
    bool animation() const;
    void setAnimation(bool on);
    LReal delayScale() const;
    void setDelayScale(LReal f);
    RealPoint shapeScale() const;
    void setShapeScale(RealPoint scale);  // absolute values; the turtle stays where it is

    // ---- shape ----
    // The image the turtle wears (the built-in turtle at first).
    ImageData shapeImage() const;
    bool wearsDefaultShape() const;
    void setShapeImage(ImageData image);
    // A vector shape; it follows the heading unless frames are chosen freely (`frameMode`).
    void setShapeVectors(std::unique_ptr<VectorLook> vectors);
    // The value a vector shape was made from, or nil while the turtle wears an image.
    Ref<tlogoobject> shapeVectorSource() const;
    // Frames from 0 (modulo their count; ignored while the heading chooses frames) and steps from 0
    // within the frame.
    std::size_t frame() const;
    void setFrame(std::int64_t k);
    std::size_t frameItem() const;
    void setFrameItem(std::int64_t k);
    std::size_t frameCount() const;
    std::size_t frameItemCount() const;  // the steps of the current frame (a vector shape's lists)
    // The key colour whose pixels are drawn in the pen colour, or none.
    std::optional<Rgb> shapeColour() const;
    void setShapeColour(std::optional<Rgb> key);
    // The turtle as it looks now (frame, scale, key colour) as a picture; none without a picture.
    std::optional<tLogoPicture> appearance() const;
    Point lastClick() const { return m_lastClick; }
    void setLastClick(Point p) { m_lastClick = p; }

    // ---- rectangles, overlaps and stacking ----
    Rect screenRect() const override;  // absolute, right and bottom exclusive
    // A 2-rectangle overlap test: with `rectanglesOnly` (overlapmode non-zero) touching boxes are
    // enough; otherwise the lenses inscribed in the boxes must meet. This turtle must be shown.
    bool overlaps(const Turtle& other, bool rectanglesOnly) const;
    // Shown turtles on the surface this one overlaps, bottom to top.
    std::vector<Turtle*> overlapped(bool rectanglesOnly) const;
    bool inside(const Rect& fullRect) const;   // the shape's box touches the rectangle
    bool outside(const Rect& fullRect) const;  // the shape's box is not within the rectangle
    void toFront();
    void toBack();

    // Collisions use the global overlap mode; the binding installs a reader of the variable
    // `overlapmode` (non-zero integer: rectangles are enough). Without one the lens test is used.
    static void setOverlapModeReader(bool (*reader)());

    // ---- SurfaceObject ----
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override;
    bool hit(Point p) const override;
    void surfaceGone() override;
    std::string hintText() const override { return hint(); }
    void goHome() override { home(); }
    void surfaceResized() override { reapplyRange(); }
    void painted() override;

    // ---- AnimatedShape ----
    Surface* animationSurface() const override { return m_surface; }
    std::optional<Rect> animationStep() override;

private:
    friend struct TurtleWalk;

    static LReal checkedReal(LReal v);
    MoveResult move(RealPoint targetAbsolute, RangeStyle style, bool collisions, bool events, PenMode mode);
    void reapplyRange();
    void checkRangeFor(RangeStyle style, const std::optional<RangeBox>& range) const;
    Rect rectAt(Point rounded) const;
    void updateRect();                      // after the position or the look changed
    void drawDot(std::int64_t size);
    void drawCircle(LReal diameter, bool filled);
    MoveResult drawLabel(std::string_view text, bool moveAfter);
    void lookChanged();
    // Changes the shape graphic under the shape lock, then recomputes the rectangle and repaints.
    template <class F>
    void changeShape(F&& change);

    Surface* m_surface;
    tTurtle* m_owner = nullptr;

    LReal m_heading = 0;
    LReal m_cos = 0, m_sin = 1;  // of the direction (90 - heading), counter-clockwise from the x axis
    RealPoint m_pos;              // absolute
    RealPoint m_homePos;          // absolute
    LReal m_homeHeading = 0;

    Pen m_pen;
    int m_penPattern = 0;
    PenMode m_penMode = PenMode::Down;
    Rgb m_fillColour = kBlack;
    int m_fillPattern = 0;
    FontRecord m_font;

    RangeStyle m_rangeStyle = RangeStyle::Wrap;
    std::optional<RangeBox> m_range;
    std::optional<Rect> m_shownRange;

    std::string m_hint;  // m_shapeLock
    std::atomic<bool> m_shown{false};
    bool m_sensitive = false;
    bool m_frameMode = false;
    bool m_transparentClick = false;
    Point m_lastClick;

    // The shape and its rectangle: read by painting and hit testing on the interface thread, so they
    // live under their own leaf lock (taken after the surface's locks).
    mutable std::mutex m_shapeLock;
    Rect m_rect;
    tLogoGraphic m_shape;
    // Animation settings, also under the shape lock: the painting thread reads them. A step or a
    // change of the shape sets `m_redrawPending`; the next paint schedules a step and clears it.
    bool m_animation = true;
    LReal m_delayScale = 1;
    bool m_redrawPending = true;
};

} // namespace qm
