// Laying out a compiled drawing list for a position, heading and scale, drawing it (also as a colour
// and a mask), hit testing it, and pictures made from drawing lists.
#include "graphics/drawlist/drawing_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/surface/surface_types.h"
#include "graphics/text/text.h"

namespace qm {

namespace {

constexpr double kRad = std::numbers::pi / 180;

// sin and cos of an angle in degrees; where one has magnitude exactly 1 the other is exactly 0.
void sinCosDeg(double degrees, double& s, double& c) {
    // Rounding leaves tiny residues at whole quarter turns, for example a cosine of about 6e-17 at
    // 90 degrees, so the lines below force exact zeros. Any multiple of 180 gets a sine of 0, and
    // any odd multiple of 90, negative ones included, gets a cosine of 0.
    s = std::sin(degrees * kRad);
    c = std::cos(degrees * kRad);
    if (std::fabs(s) == 1) c = 0;
    if (std::fabs(c) == 1) s = 0;
    if (std::fmod(degrees, 180) == 0) s = 0;
    if (std::fmod(degrees - 90, 180) == 0) c = 0;
}

// Holds the origin, the scales, and the sine and cosine of the heading; `scaled` skips the
// multiply when both scales are 1.
struct Transform {
    double ox, oy, sx, sy, s, c;
    bool scaled;
    // Scales, then turns clockwise with y down, then moves to the origin and rounds. Example:
    // heading 90 (s=1, c=0), origin (100,50), point (10,0) gives (100,60).
    Point apply(const DrawPoint& p) const {
        double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
        if (scaled) x *= sx, y *= sy;
        return {nearest(static_cast<LReal>(x * c - y * s + ox)), nearest(static_cast<LReal>(x * s + y * c + oy))};
    }
};

// Source points that round to the same device point as the one before them are kept once, so no
// zero-length segments reach drawing or hit testing.
std::vector<Point> devicePoints(const std::vector<DrawPoint>& pts, const Transform& t) {
    std::vector<Point> out;
    out.reserve(pts.size());
    for (const DrawPoint& p : pts) {
        const Point d = t.apply(p);
        if (out.empty() || !(out.back() == d)) out.push_back(d);
    }
    return out;
}

// Labels that turn use a scalable face; the system face and bitmap faces always write level.
bool labelTurns(const Font& font, const FontRecord& record) { return font.scalable() && !isSystemFace(record); }

// A point turned clockwise (y down) by `degrees` about the origin.
void turnPoint(double x, double y, double degrees, double& ox, double& oy) {
    double s, c;
    sinCosDeg(degrees, s, c);
    ox = x * c - y * s;
    oy = x * s + y * c;
}

// Hit slack in pixels: 4 for things of size 3 or less, 1 for anything larger, so small figures are
// easier to catch. Example: tol(2) is 4 and tol(10) is 1.
double tol(double n) { return n > 3 ? 1 : 4; }

double dist(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// Near an edge: close to its line and between its ends, with the ends' slack.
bool nearEdge(Point p, Point a, Point b, double k, double pw) {
    // `cross` is the distance from p to the edge's infinite line. The second test keeps p inside
    // an ellipse with foci at the ends, so points off the line's extension miss. Example: a=(0,0),
    // b=(10,0), slack 2; p=(5,1) hits with excess 0.2, but p=(14,0) misses with excess 8.
    const double L = dist(a.x, a.y, b.x, b.y);
    if (L <= 0) return false;
    const double px = p.x, py = p.y;
    const double cross = std::fabs((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / L;
    const double slack = k + pw / 2;
    return cross <= slack && std::fabs(dist(px, py, a.x, a.y) + dist(px, py, b.x, b.y) - L) <= 2 * slack;
}

// Casts a ray to the right of p and flips `in` at each edge it crosses. The half-open comparison
// of y counts a vertex on the ray once. An empty list gives false.
bool insideEvenOdd(Point p, const std::vector<Point>& pts) {
    bool in = false;
    const std::size_t n = pts.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = pts[i];
        const Point& b = pts[j];
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = static_cast<double>(b.x - a.x) * static_cast<double>(p.y - a.y) /
                                 static_cast<double>(b.y - a.y) + static_cast<double>(a.x);
            if (static_cast<double>(p.x) < x) in = !in;
        }
    }
    return in;
}

// The sum of the distances to an axis-aligned ellipse's foci, and its major axis.
void fociSums(Point p, const DeviceItem& e, double& sum, double& major) {
    const double a = static_cast<double>(e.halfW), b = static_cast<double>(e.halfH);
    const double cx = e.at.x, cy = e.at.y;
    if (a >= b) {
        const double f = std::sqrt(a * a - b * b);
        sum = dist(p.x, p.y, cx - f, cy) + dist(p.x, p.y, cx + f, cy);
        major = 2 * a;
    } else {
        const double f = std::sqrt(b * b - a * a);
        sum = dist(p.x, p.y, cx, cy - f) + dist(p.x, p.y, cx, cy + f);
        major = 2 * b;
    }
}

} // namespace

// Works under m_lock the whole time. The five inputs are compared exactly with the last ones, and
// an identical repeat keeps the cached device items.
void tDrawingList::layout(double ox, double oy, double sx, double sy, double heading) {
    std::lock_guard guard(m_lock);
    const double in[5] = {ox, oy, sx, sy, heading};
    if (m_layoutValid && std::equal(in, in + 5, m_lastO)) return;
    std::copy(in, in + 5, m_lastO);
    Transform t{ox, oy, sx, sy, 0, 1, sx != 1 || sy != 1};
    sinCosDeg(heading, t.s, t.c);

    std::vector<DeviceItem> out;
    out.reserve(m_items.size());
    // `b` grows to cover every point. `margin` starts at 1 and changes at each PenWidth item, so
    // it affects only points laid out after that item.
    Rect b{};  // inclusive edges
    bool any = false;
    std::int64_t margin = 1;
    // Grows the bounds by a square of half-size m around p.
    auto addPoint = [&](Point p, std::int64_t m) {
        const Rect r{p.x - m, p.y - m, p.x + m, p.y + m};
        if (!any) b = r, any = true;
        else b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
    };
    for (const DrawItem& i : m_items) {
        DeviceItem d;
        d.kind = i.kind;
        d.colour = i.colour;
        d.pattern = i.pattern;
        d.size = i.size;
        switch (i.kind) {
        case DrawItemKind::PenWidth: {
            // Pen widths scale by the smaller scale and stay at least 1. Example: size 5 with
            // sx=2, sy=3 gives width 10 and margin 6.
            const double w = static_cast<double>(i.size) * std::min(sx, sy);
            d.size = std::max<std::int64_t>(1, nearest(static_cast<LReal>(w)));
            margin = d.size / 2 + 1;
            break;
        }
        case DrawItemKind::Polygon:
        case DrawItemKind::Polyline:
            d.points = devicePoints(i.points, t);
            for (const Point& p : d.points) addPoint(p, margin);
            break;
        case DrawItemKind::Ellipse:
        case DrawItemKind::FilledEllipse: {
            d.at = t.apply(i.at);
            d.halfW = nearest(i.halfW * static_cast<LReal>(sx));
            d.halfH = nearest(i.halfH * static_cast<LReal>(sy));
            // The total turn of an ellipse decides its form. A non-circle not at a whole quarter
            // turn cannot stay axis-aligned, so it falls back to its stored outline points. An
            // outline is closed by repeating its first point. Example: 30 degrees gives quarter
            // 0.33, so the outline is used.
            const double angle = static_cast<double>(i.angle) + heading;
            const double quarter = angle / 90;
            if (d.halfW != d.halfH && quarter != std::floor(quarter)) {
                d.kind = i.kind == DrawItemKind::Ellipse ? DrawItemKind::Polyline : DrawItemKind::Polygon;
                d.points = devicePoints(i.points, t);
                if (d.kind == DrawItemKind::Polyline && !d.points.empty()) d.points.push_back(d.points.front());
                for (const Point& p : d.points) addPoint(p, margin);
                break;
            }
            // Odd quarter turns swap the half-axes; fabs makes -90 count like 90. Example: halfW
            // 20, halfH 10 at heading 90 become 10 and 20.
            if (d.halfW != d.halfH && static_cast<long long>(std::fabs(quarter)) % 2 == 1) std::swap(d.halfW, d.halfH);
            addPoint({d.at.x - d.halfW, d.at.y - d.halfH}, margin);
            addPoint({d.at.x + d.halfW, d.at.y + d.halfH}, margin);
            break;
        }
        case DrawItemKind::Dot:
            d.at = t.apply(i.at);
            // Dots scale by sx only, and their margin is half the size rounded up. Example: size 5
            // gives margin 3.
            d.size = std::max<std::int64_t>(0, nearest(static_cast<LReal>(i.size) * static_cast<LReal>(sx)));
            addPoint(d.at, (d.size + 1) / 2);
            break;
        case DrawItemKind::Font: d.font = i.font; break;
        case DrawItemKind::Label:
        case DrawItemKind::Label2: {
            // Label2 is stored as Label, so later code sees one kind.
            d.kind = DrawItemKind::Label;
            d.at = t.apply(i.at);
            d.font = i.font;
            d.text = i.text;
            auto font = Font::open(fontRequestOf(i.font));
            // The angle is rounded to a tenth of a degree. Fonts that do not turn, and fonts that
            // fail to open, get 0. A failed font also gets no line rectangles, so it adds nothing
            // to the bounds.
            const double a = std::round((static_cast<double>(i.angle) + heading) * 10) / 10;
            d.angle = font && labelTurns(*font, i.font) ? a : 0;
            if (!font) break;
            const TextMetrics fm = font->metrics();
            // With the baseline flag, rows move up by the ascent, so `at` marks the first
            // baseline.
            const int top = (i.font.flags & FontRecord::kBaseline) ? -fm.ascent : 0;
            std::size_t start = 0;
            int row = 0;
            // Splits the text at CR, skipping one LF that follows. Each row's top is
            // row*(height+leading). Example: height 12 and leading 2 put row 2 at 28, or at
            // 28-ascent with the baseline flag.
            for (;;) {
                const std::size_t cr = d.text.find('\r', start);
                const std::string_view line = std::string_view(d.text).substr(start, cr == std::string::npos ? std::string::npos : cr - start);
                const std::int64_t y = top + static_cast<std::int64_t>(row) * (fm.height + fm.leading);
                d.lineRects.push_back({0, y, font->measure(line).width, y + fm.height});
                ++row;
                if (cr == std::string::npos) break;
                start = cr + 1;
                if (start < d.text.size() && d.text[start] == '\n') ++start;
            }
            // The bounds take all four turned corners of every line rectangle, with no margin.
            for (const Rect& r : d.lineRects)
                for (const Point& c : {Point{r.left, r.top}, Point{r.right, r.top}, Point{r.left, r.bottom}, Point{r.right, r.bottom}}) {
                    double x, y;
                    turnPoint(static_cast<double>(c.x), static_cast<double>(c.y), d.angle, x, y);
                    addPoint({d.at.x + nearest(x), d.at.y + nearest(y)}, 0);
                }
            break;
        }
        default: break;
        }
        out.push_back(std::move(d));
    }
    m_device = std::move(out);
    m_hasPoints = any;
    m_bounds = b;
    // The hot spot is the origin measured from the bounds' top-left. Example: ox=0 with
    // bounds.left=-10 gives hot.x=10. Without points it is (0,0).
    m_hot = any ? Point{nearest(static_cast<LReal>(ox)) - b.left, nearest(static_cast<LReal>(oy)) - b.top} : Point{};
    m_layoutValid = true;
}

bool tDrawingList::empty() const {
    std::lock_guard guard(m_lock);
    return m_empty;
}
// These accessors return copies taken under m_lock, so callers never work on shared state.
std::vector<DrawItem> tDrawingList::items() const {
    std::lock_guard guard(m_lock);
    return m_items;
}
std::vector<DeviceItem> tDrawingList::deviceItems() const {
    std::lock_guard guard(m_lock);
    return m_device;
}
// The bounds are inclusive, hence the +1.
Point tDrawingList::size() const {
    std::lock_guard guard(m_lock);
    if (!m_hasPoints) return {};
    return {m_bounds.right - m_bounds.left + 1, m_bounds.bottom - m_bounds.top + 1};
}
Point tDrawingList::hotSpot() const {
    std::lock_guard guard(m_lock);
    return m_hot;
}
// Reaches 4 pixels past every edge, with exclusive right and bottom.
Rect tDrawingList::repaintRect() const {
    std::lock_guard guard(m_lock);
    if (!m_hasPoints) return {};
    return {m_bounds.left - 4, m_bounds.top - 4, m_bounds.right + 5, m_bounds.bottom + 5};
}
Rect tDrawingList::boundingRect() const {
    std::lock_guard guard(m_lock);
    if (!m_hasPoints) return {};
    return {m_bounds.left, m_bounds.top, m_bounds.right + 1, m_bounds.bottom + 1};
}

namespace {

// Draws device items onto one canvas; `mask` draws every figure in black.
void drawItems(Canvas& canvas, const std::vector<DeviceItem>& items, Point shift, const Rect& clip, bool mask) {
    // Items replay in order, each setting item changing the canvas pen or brush for the figures
    // after it. Drawing starts with a black 1-pixel inside-frame pen and a white solid brush. In
    // mask mode every colour becomes black.
    canvas.setClip(clip);
    canvas.setRop2(Rop2::CopyPen);
    Pen pen{kBlack, 1, PenStyle::InsideFrame};
    Rgb fillColour = kWhite;
    int fillPattern = 0;
    FontRecord font;
    auto colourOf = [&](Rgb c) { return mask ? kBlack : c; };
    auto shifted = [&](const std::vector<Point>& pts) {
        std::vector<Point> out(pts);
        for (Point& p : out) p = {p.x + shift.x, p.y + shift.y};
        return out;
    };
    canvas.setPen(pen);
    canvas.setBrush(Brush::solid(colourOf(fillColour)));
    for (const DeviceItem& i : items) {
        switch (i.kind) {
        case DrawItemKind::PenColour:
            pen.colour = i.colour;
            canvas.setPen({colourOf(pen.colour), pen.width, pen.style});
            break;
        case DrawItemKind::Fill:
            fillColour = i.colour;
            fillPattern = i.pattern;
            canvas.setBrush(brushOfPattern(fillPattern, colourOf(fillColour)));
            break;
        case DrawItemKind::PenWidth:
            pen.width = i.size;
            canvas.setPen({colourOf(pen.colour), pen.width, pen.style});
            break;
        case DrawItemKind::PenStyle:
            pen.style = penStyleOfPattern(i.pattern);
            canvas.setPen({colourOf(pen.colour), pen.width, pen.style});
            break;
        case DrawItemKind::Polygon:
            // The Alternate fill matches the even-odd test used by hit.
            if (i.points.size() > 1) canvas.drawPolygon(shifted(i.points), FillRule::Alternate);
            break;
        case DrawItemKind::Polyline:
            if (i.points.size() > 1) canvas.drawPolyline(shifted(i.points));
            break;
        case DrawItemKind::Ellipse:
        case DrawItemKind::FilledEllipse: {
            // An outline ellipse drops the brush for its own draw, and the saved brush comes back
            // afterwards.
            const Brush saved = canvas.brush();
            if (i.kind == DrawItemKind::Ellipse) canvas.setBrush(Brush::none());
            const Point c{i.at.x + shift.x, i.at.y + shift.y};
            canvas.drawEllipse(Rect{c.x - i.halfW, c.y - i.halfH, c.x + i.halfW, c.y + i.halfH}.clamped());
            canvas.setBrush(saved);
            break;
        }
        case DrawItemKind::Dot: {
            const Point c{i.at.x + shift.x, i.at.y + shift.y};
            // Size 0 draws nothing and size 1 one pixel. Larger dots are filled circles in the pen
            // colour, after which the pen and brush are restored. Example: size 5 spans c-2 to
            // c+3.
            if (i.size <= 1) {
                if (i.size == 1) canvas.setPixel(c, colourOf(pen.colour));
                break;
            }
            const Brush savedBrush = canvas.brush();
            canvas.setPen({colourOf(pen.colour), 1, PenStyle::InsideFrame});
            canvas.setBrush(Brush::solid(colourOf(pen.colour)));
            const std::int64_t h = i.size / 2;
            canvas.drawEllipse(Rect{c.x - h, c.y - h, c.x - h + i.size, c.y - h + i.size}.clamped());
            canvas.setPen({colourOf(pen.colour), pen.width, pen.style});
            canvas.setBrush(savedBrush);
            break;
        }
        case DrawItemKind::Font: font = i.font; break;
        case DrawItemKind::Label:
        case DrawItemKind::Label2: {
            auto f = Font::open(fontRequestOf(i.font));
            if (!f) break;
            TextStyle style;
            style.colour = colourOf(pen.colour);
            style.opaque = (i.font.flags & FontRecord::kOpaque) != 0;
            style.background = colourOf(fillColour);
            style.angle = -i.angle;
            style.anchor = TextAnchor::Top;
            // `clipCopy` outlives the loop, so `style.clip` stays valid for every line.
            const Rect clipCopy = canvas.clipRect();
            style.clip = &clipCopy;
            // Splits lines the same way as layout, so line k matches lineRects[k]. Each line
            // starts at its rectangle's top-left corner, turned by the label angle.
            for (std::size_t k = 0, start = 0; k < i.lineRects.size(); ++k) {
                const std::size_t cr = i.text.find('\r', start);
                const std::string_view line =
                    std::string_view(i.text).substr(start, cr == std::string::npos ? std::string::npos : cr - start);
                double x, y;
                turnPoint(static_cast<double>(i.lineRects[k].left), static_cast<double>(i.lineRects[k].top), i.angle, x, y);
                f->draw(canvas.target(), {i.at.x + shift.x + nearest(x), i.at.y + shift.y + nearest(y)}, line, style);
                if (cr == std::string::npos) break;
                start = cr + 1;
                if (start < i.text.size() && i.text[start] == '\n') ++start;
            }
            break;
        }
        }
    }
    // Leaves the canvas with a solid brush of the current brush colour and with no clip.
    canvas.setBrush(Brush::solid(canvas.brush().colour));
    canvas.resetClip();
}

} // namespace

// Copies the items under the lock and draws without holding it. The shift moves the bounds'
// top-left onto dest's. Example: bounds.left=-10 and dest.left=100 give shift.x=110.
void tDrawingList::draw(Canvas& canvas, const Rect& dest) const {
    std::vector<DeviceItem> items;
    Rect bounding;
    {
        std::lock_guard guard(m_lock);
        if (!m_hasPoints) return;
        items = m_device;
        bounding = {m_bounds.left, m_bounds.top, m_bounds.right + 1, m_bounds.bottom + 1};
    }
    const Point shift{dest.left - bounding.left, dest.top - bounding.top};
    Rect clip{dest.left, dest.top, dest.left + bounding.width(), dest.top + bounding.height()};
    clip = clip.intersected(canvas.clipRect());
    if (clip.empty()) return;
    drawItems(canvas, items, shift, clip, false);
}

// Colour and mask get the same items and shift, each clipped by its own canvas; the mask draws
// everything black.
void tDrawingList::drawColourAndMask(Canvas& colour, Canvas& mask, const Rect& dest) const {
    std::vector<DeviceItem> items;
    Rect bounding;
    {
        std::lock_guard guard(m_lock);
        if (!m_hasPoints) return;
        items = m_device;
        bounding = {m_bounds.left, m_bounds.top, m_bounds.right + 1, m_bounds.bottom + 1};
    }
    const Point shift{dest.left - bounding.left, dest.top - bounding.top};
    const Rect placed{dest.left, dest.top, dest.left + bounding.width(), dest.top + bounding.height()};
    const Rect c1 = placed.intersected(colour.clipRect());
    if (!c1.empty()) drawItems(colour, items, shift, c1, false);
    const Rect c2 = placed.intersected(mask.clipRect());
    if (!c2.empty()) drawItems(mask, items, shift, c2, true);
}

bool tDrawingList::hit(Point p) const {
    std::vector<DeviceItem> items;
    {
        std::lock_guard guard(m_lock);
        if (!m_hasPoints) return false;
        // Quick reject against the repaint rectangle, computed inline because repaintRect would
        // take m_lock again.
        const Rect repaint{m_bounds.left - 4, m_bounds.top - 4, m_bounds.right + 5, m_bounds.bottom + 5};
        if (!repaint.contains(p.x, p.y)) return false;
        items = m_device;
    }
    // Figures before the first PenWidth item are tested with that item's width. After that the
    // replay updates `pw` in order.
    double pw = 1;
    for (const DeviceItem& i : items)
        if (i.kind == DrawItemKind::PenWidth) {
            pw = static_cast<double>(i.size);
            break;
        }
    for (const DeviceItem& i : items) {
        switch (i.kind) {
        case DrawItemKind::PenWidth: pw = static_cast<double>(i.size); break;
        case DrawItemKind::Polygon: {
            if (i.points.empty()) break;
            for (std::size_t k = 0; k + 1 < i.points.size(); ++k) {
                const Point a = i.points[k], b = i.points[k + 1];
                const double L = dist(a.x, a.y, b.x, b.y);
                // The slack depends on edge length: tol(trunc(L)+pw-1). Example: L=2 with pw=1
                // gets 4, while L=10 gets 1. The even-odd test then covers the interior.
                if (L > 0 && nearEdge(p, a, b, tol(std::trunc(L) + pw - 1), pw)) return true;
            }
            if (insideEvenOdd(p, i.points)) return true;
            break;
        }
        case DrawItemKind::Polyline:
            for (std::size_t k = 0; k + 1 < i.points.size(); ++k)
                if (nearEdge(p, i.points[k], i.points[k + 1], tol(pw), pw)) return true;
            break;
        case DrawItemKind::Ellipse: {
            double sum, major;
            fociSums(p, i, sum, major);
            // An outline ellipse hits within 4 of its outline on either side.
            if (std::fabs(sum - major) <= 4) return true;
            break;
        }
        case DrawItemKind::FilledEllipse: {
            double sum, major;
            fociSums(p, i, sum, major);
            // A negative excess, meaning the point is inside, always hits. Outside, the slack is
            // tol(major). Example: major 10 allows 1.
            if (sum - major <= tol(std::trunc(major))) return true;
            break;
        }
        case DrawItemKind::Dot: {
            const double s = static_cast<double>(i.size);
            // Example: a dot of size 2 hits within 1+4=5 of its centre.
            if (dist(p.x, p.y, i.at.x, i.at.y) <= tol(s) + s / 2) return true;
            break;
        }
        case DrawItemKind::Label:
        case DrawItemKind::Label2: {
            double x, y;
            // Turns p back into the label's own frame, then tests the half-open line rectangles.
            turnPoint(static_cast<double>(p.x - i.at.x), static_cast<double>(p.y - i.at.y), -i.angle, x, y);
            for (const Rect& r : i.lineRects)
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
            break;
        }
        default: break;
        }
    }
    return false;
}

// Compiles with default setup and lays out at the origin with no scale or heading. `shrink` trims
// one pixel from every side by drawing at (-cut,-cut). The colour starts black and the mask white.
// Example: 12x8 bounds with shrink give 10x6, and hot (5,4) becomes (4,3).
std::optional<DrawnPicture> drawingListPicture(tlogoobject* list, const DrawListEnv& env, bool shrink) {
    tDrawingList d;
    d.compile(list, DrawSetup{}, env);
    d.layout(0, 0, 1, 1, 0);
    const Rect b = d.boundingRect();
    if (b.empty()) return std::nullopt;
    const std::int64_t cut = shrink ? 1 : 0;
    const std::int64_t w = b.width() - 2 * cut, h = b.height() - 2 * cut;
    // Sizes beyond what a bitmap may have draw nothing rather than fail to allocate.
    std::optional<Bitmap> colourBits = Bitmap::create(w, h, kBlack);
    std::optional<Bitmap> maskBits = Bitmap::create(w, h, kWhite);
    if (w <= 0 || h <= 0 || !colourBits || !maskBits) return std::nullopt;
    DrawnPicture out{std::move(*colourBits), std::move(*maskBits), {}};
    Canvas colour(out.colour), mask(out.mask);
    d.drawColourAndMask(colour, mask, Rect::fromSize(-cut, -cut, b.width(), b.height()));
    const Point hot = d.hotSpot();
    out.hotSpot = {hot.x - cut, hot.y - cut};
    return out;
}

} // namespace qm
