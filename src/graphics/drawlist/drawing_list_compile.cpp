// Compiling a drawing list into items: the walk over the list and its nested lists with an explicit
// stack, pending attributes, the point buffer, ellipses, splines, outlines and labels.
#include "graphics/drawlist/drawing_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/surface/surface_types.h"
#include "graphics/surface/surface_args.h"
#include "values/logo_error.h"
#include "values/spline.h"

namespace qm {

namespace {

// Converts degrees to radians; headings and ellipse angles are kept in degrees.
constexpr LReal kDeg = std::numbers::pi_v<LReal> / 180;
// Passes of a counted list or a repeat are clamped to this many.
constexpr long kMaxRepeat = 10000;

// Rounds to two decimals, e.g. 3.14159 becomes 3.14. Every stored point goes through it, so points
// that differ only past the second decimal compare equal.
LReal hundredths(LReal v) { return std::round(v * 100) / 100; }

// sin and cos of a heading, exact where one of them is exactly 1 in magnitude.
void sinCos(LReal degrees, LReal& s, LReal& c) {
    s = std::sin(degrees * kDeg);
    c = std::cos(degrees * kDeg);
    // Where one value reaches magnitude 1 the other is forced to 0, so right-angle headings give
    // exact unit vectors instead of a tiny leftover.
    if (std::fabs(s) >= 1) c = 0, s = s > 0 ? 1 : -1;
    if (std::fabs(c) >= 1) s = 0, c = c > 0 ? 1 : -1;
    // Multiples of 180 (0, 180, -180) would otherwise leave sin at a tiny nonzero value.
    if (std::fmod(degrees, 180) == 0) s = 0;
}

// A vector of the plane (y down) turned clockwise by `heading`.
DrawPoint turned(LReal x, LReal y, LReal heading) {
    LReal s, c;
    sinCos(heading, s, c);
    // Heading 90 (s 1, c 0) maps (0, -d), straight up, to (d, 0), to the right, so positive
    // headings turn clockwise on the y-down plane.
    return {x * c - y * s, x * s + y * c};
}

bool isList(tlogoobject* v) { return v && v->IsList(); }
tLogoList* asList(tlogoobject* v) { return static_cast<tLogoList*>(v); }

// Walks one drawing list and turns it into items. It holds the turtle state (position, heading,
// pen) and the attribute state. Points gather in m_buffer until something ends the figure, and
// then flush makes them one item. Attribute changes are only marked pending and become items just
// before the next figure that uses them.
class Compiler {
public:
    Compiler(const DrawSetup& setup, const DrawListEnv& env, std::size_t maxItems)
        : m_env(env), m_max(maxItems) {
        // Colours are masked to their RGB bits here and in colour(), so the change checks in
        // keyword compare like with like.
        m_penColour = setup.penColour & kRgbMask;
        m_penWidth = setup.penWidth;
        m_penPattern = setup.penPattern;
        m_fillColour = setup.fillColour & kRgbMask;
        m_fillPattern = setup.fillPattern;
        m_font = setup.font;
    }

    // The root list is a frame with no extra passes, and the final flush emits a line still open
    // at the end. m_items is moved out, so each Compiler runs once.
    std::vector<DrawItem> run(tLogoList* list) {
        push(list, 0, 0);
        while (tlogoobject* e = next()) element(e);
        flush();
        return std::move(m_items);
    }

private:
    // One list being read. head is kept so that a counted list can restart from its beginning.
    struct Frame {
        tLogoList* head;
        tLogoList* cur;
        int marker;      // 0: the list itself or a counted list's body; -1 polygon; -2 spline
        long remaining;  // passes still to run after this one
    };

    // ---- reading ----

    void push(tLogoList* l, int marker, long passes) {
        // The frame starts at its head; `passes` counts the extra runs after the first.
        m_stack.push_back({l, l, marker, passes});
    }

    // Returns the next element of the innermost list that still has one. On the way it restarts
    // counted lists and pops finished frames, and it returns nullptr when every frame is done.
    tlogoobject* next() {
        while (!m_stack.empty()) {
            Frame& f = m_stack.back();
            if (f.cur && f.cur->element) {
                tlogoobject* e = f.cur->element;
                f.cur = f.cur->rest;
                // Restarts count as steps as well, so the checkpoint is still reached during long
                // runs of repeats of short bodies.
                if (++m_steps % 4096 == 0 && m_env.checkpoint) m_env.checkpoint();
                return e;
            }
            if (f.remaining > 0) {
                --f.remaining;
                f.cur = f.head;
                if (++m_steps % 4096 == 0 && m_env.checkpoint) m_env.checkpoint();
                continue;
            }
            // The marker is copied first because f refers into the stack and pop_back ends its
            // life.
            const int marker = f.marker;
            m_stack.pop_back();
            // Only leaving the outermost polygon ends it. The flush runs while m_inPolygon is
            // still true, so the buffer becomes one closed Polygon item, and nested polygon lists
            // add their points to that same item.
            if (marker == -1 && --m_polygonDepth == 0) {
                flush();
                m_inPolygon = false;
            } else if (marker == -2) {
                // The flush happens while m_splineDepth still counts this spline, so the buffered
                // points come out as the sampled curve.
                flush();
                --m_splineDepth;
            }
        }
        return nullptr;
    }

    // The next element of the list being read, or nil at its end: arguments never come from an
    // enclosing list.
    tlogoobject* argument() {
        Frame& f = m_stack.back();
        if (!f.cur || !f.cur->element) return nullptr;
        tlogoobject* e = f.cur->element;
        f.cur = f.cur->rest;
        return e;
    }
    tlogoobject* peek() const {
        // Like argument, but the element stays in place; it is used to look for a count's list or
        // a turn after a bare number.
        const Frame& f = m_stack.back();
        return f.cur ? f.cur->element : nullptr;
    }

    // `missing` is the error raised when the current list ends before the argument.
    tlogoobject* need(errorConst missing) {
        tlogoobject* v = argument();
        if (!v) throw eLogoException(missing);
        return v;
    }
    LReal number(errorConst missing) {
        tlogoobject* v = need(missing);
        if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
        const LReal r = v->ToReal();
        if (!std::isfinite(r)) throw eLogoException(erReal, v);
        return r;
    }
    tLogoList* listArgument(errorConst missing) {
        tlogoobject* v = need(missing);
        if (!isList(v)) throw eLogoException(erExpectList, v);
        return asList(v);
    }

    // ---- output ----

    void count(std::size_t n) {
        // Items and points are counted together over the whole compile. With the default limit of
        // 1,000,000, the item or point that takes the total past it throws erNumTooBig, which
        // carries the limit.
        m_total += n;
        if (m_total > m_max) throw eLogoException(erNumTooBig, makeNumber(static_cast<std::int64_t>(m_max)));
    }
    // The item is counted before it is added. The returned reference lasts only until the next
    // push into m_items.
    DrawItem& emit(DrawItemKind kind) {
        count(1);
        m_items.push_back({});
        m_items.back().kind = kind;
        return m_items.back();
    }

    // The font is not among them; it matters only to labels, which emit it themselves.
    bool figurePending() const { return m_penColourPending || m_fillPending || m_widthPending || m_stylePending; }

    void emitPenColour() {
        if (!m_penColourPending) return;
        // Flushing first gives the points already buffered their own item before the change, so
        // they keep the old colour.
        flush();
        emit(DrawItemKind::PenColour).colour = m_penColour;
        m_penColourPending = false;
    }
    void emitFill() {
        if (!m_fillPending) return;
        flush();
        DrawItem& i = emit(DrawItemKind::Fill);
        i.colour = m_fillColour;
        i.pattern = m_fillPattern;
        m_fillPending = false;
    }
    // A flush comes before each attribute item, so no figure straddles an attribute change. The
    // order is pen colour, fill, width, then pen pattern.
    void emitFigureAttributes() {
        emitPenColour();
        emitFill();
        if (m_widthPending) {
            flush();
            emit(DrawItemKind::PenWidth).size = m_penWidth;
            m_widthPending = false;
        }
        if (m_stylePending) {
            flush();
            emit(DrawItemKind::PenStyle).pattern = m_penPattern;
            m_stylePending = false;
        }
    }

    // The buffer becomes one item: a closed filled polygon inside a polygon, else a polyline; inside
    // a spline the points are the curve through them.
    void flush() {
        if (m_buffer.empty()) return;
        // clear() after the move leaves the buffer in a known empty state for the next figure.
        std::vector<DrawPoint> pts = std::move(m_buffer);
        m_buffer.clear();
        // A lone point is not sampled and stays a one-point item.
        if (m_splineDepth > 0 && pts.size() > 1) {
            std::vector<SplinePoint> in, out;
            in.reserve(pts.size());
            for (const DrawPoint& p : pts) in.push_back({p.x, p.y});
            sampleSpline(in.data(), in.size(), out);
            // The buffered points were counted when they were added, so only the extra samples
            // count now: 4 points sampled into 40 add 36.
            count(out.size() > pts.size() ? out.size() - pts.size() : 0);
            pts.clear();
            for (const SplinePoint& p : out) pts.push_back({p.x, p.y});
        }
        DrawItem& i = emit(m_inPolygon ? DrawItemKind::Polygon : DrawItemKind::Polyline);
        // A polygon is closed by repeating its first point unless it already ends there. For
        // example, (0,0) (10,0) (10,10) gets a fourth point (0,0).
        if (m_inPolygon && !(pts.front() == pts.back())) {
            count(1);
            pts.push_back(pts.front());
        }
        i.points = std::move(pts);
    }

    void appendPoint(DrawPoint q) {
        // Points are compared after rounding, so revisiting the same place adds nothing; walk's
        // leading moveTo relies on this.
        const DrawPoint r{hundredths(q.x), hundredths(q.y)};
        if (!m_buffer.empty() && m_buffer.back() == r) return;
        count(1);
        m_buffer.push_back(r);
    }

    // Pending attributes are emitted before the first point of a figure; outside a polygon an
    // attribute changed in the middle of a line ends it there and starts a new one.
    void moveTo(DrawPoint q) {
        m_p = q;
        // With the pen up the turtle only moves. Inside a polygon, points are gathered whatever
        // the pen state.
        if (!m_penDown && !m_inPolygon) return;
        // Inside a polygon, attributes are emitted only before its first point, so a change in
        // mid-polygon does not split it. Outside a polygon, the line so far is ended and a new one
        // starts at q with the new attributes.
        if (figurePending() && (!m_inPolygon || m_buffer.empty())) {
            if (!m_inPolygon) flush();
            emitFigureAttributes();
        }
        appendPoint(q);
    }

    // Moves along the heading; the current point is added first when a figure starts here.
    void walk(LReal d) {
        moveTo(m_p);
        // (0, -d) points up before turning, so forward 10 at heading 0 moves from (0, 0) to (0,
        // -10).
        const DrawPoint v = turned(0, -d, m_h);
        moveTo({m_p.x + v.x, m_p.y + v.y});
    }

    // ---- figures ----

    void ellipse(LReal w, LReal h, LReal start, LReal end, bool full, bool filled) {
        // The semi-axes shrink by the pen width, so the stroke stays within w by h: w 100 with pen
        // 5 gives a = 48.
        const LReal pw = static_cast<LReal>(std::max<std::int64_t>(m_penWidth, 1));
        const LReal a = std::fabs((w - pw + 1) / 2), b = std::fabs((h - pw + 1) / 2);
        LReal step = 1;
        // 1.5(a + b) - sqrt(ab) is close to the perimeter divided by pi, so a step of 1200/den
        // degrees makes each segment about 10.5 units long. For example, a = b = 200 gives den 400
        // and a 3-degree step, while a = b = 48 gives 12.5, which is clamped to 12. A zero-size
        // ellipse keeps step 1.
        const LReal den = 1.5L * (a + b) - std::sqrt(a * b);
        if (den > 0) step = std::clamp(1200 / den, LReal{1}, LReal{12});
        // start is brought into [0, 360) and end becomes the sweep in (0, 360], and then start
        // plus the sweep. For example, start -90 and end 90 give start 270 and end 450. A sweep of
        // a whole turn counts as full.
        if (!full) {
            start = std::fmod(start, 360);
            if (start < 0) start += 360;
            end = std::fmod(end - start, 360);
            if (end <= 0) end += 360;
            full = end == 360;
            end += start;
        } else {
            start = 0;
            end = 360;
        }
        std::vector<DrawPoint> pts;
        auto add = [&](LReal theta) {
            // Angle 0 is the top of the ellipse and angles grow clockwise: theta 0 gives (0, -b)
            // and theta 90 gives (a, 0), before the heading turns the result.
            const LReal t = (theta - 90) * kDeg;
            const DrawPoint v = turned(a * std::cos(t), b * std::sin(t), m_h);
            const DrawPoint r{hundredths(m_p.x + v.x), hundredths(m_p.y + v.y)};
            if (pts.empty() || !(pts.back() == r)) {
                count(1);
                pts.push_back(r);
            }
        };
        // Samples fall on every whole step from start, plus the end itself when the last sample
        // falls short. A 360 sweep with step 12 ends exactly on 360; with step 5.5 the last sample
        // is 357.5, so 360 is added.
        const long steps = static_cast<long>(std::floor((end - start) / step));
        for (long k = 0; k <= steps; ++k) add(start + k * step);
        if (start + steps * step < end) add(end);
        if (!m_inPolygon) flush();
        emitFigureAttributes();
        if (full) {
            // A full ellipse keeps its centre, its unshrunk half sizes and the heading, besides
            // the sampled outline.
            DrawItem& i = emit(filled ? DrawItemKind::FilledEllipse : DrawItemKind::Ellipse);
            i.at = {hundredths(m_p.x), hundredths(m_p.y)};
            i.halfW = std::fabs(w / 2);
            i.halfH = std::fabs(h / 2);
            i.angle = m_h;
            i.points = std::move(pts);
            return;
        }
        // A filled arc becomes a pie slice: the centre at both ends closes the arc through it.
        if (filled) {
            const DrawPoint c{hundredths(m_p.x), hundredths(m_p.y)};
            count(2);
            pts.insert(pts.begin(), c);
            pts.push_back(c);
        }
        emit(filled ? DrawItemKind::Polygon : DrawItemKind::Polyline).points = std::move(pts);
    }

    void ellipseKeyword(bool filled) {
        // The argument is [w h] for a full ellipse or [w h start end] for an arc. Any other count,
        // including three numbers, is erBadStructure.
        tlogoobject* v = need(erDrawingMissingNumber2);
        if (!isList(v)) throw eLogoException(erBadStructure, v);
        LReal n[4] = {0, 0, 0, 360};
        int k = 0;
        for (tLogoList* c = asList(v); c && c->element; c = c->rest) {
            if (k == 4) throw eLogoException(erBadStructure, v);
            if (!c->element->IsNumber()) throw eLogoException(erExpectNumber, c->element);
            n[k] = c->element->ToReal();
            if (!std::isfinite(n[k])) throw eLogoException(erReal, c->element);
            ++k;
        }
        if (k != 2 && k != 4) throw eLogoException(erBadStructure, v);
        ellipse(n[0], n[1], n[2], n[3], k == 2, filled);
    }

    void dot(std::int64_t size) {
        // Dots are skipped inside polygons. A dot needs only the pen colour, so a pending width or
        // fill stays pending.
        if (m_inPolygon) return;
        emitPenColour();
        DrawItem& i = emit(DrawItemKind::Dot);
        i.at = {hundredths(m_p.x), hundredths(m_p.y)};
        i.size = size;
    }

    void label(tlogoobject* text, bool second) {
        if (m_inPolygon) return;
        emitPenColour();
        emitFill();
        // A pending font is emitted only here. m_fontPending starts true, so the first label of a
        // compile always emits the font.
        if (m_fontPending) {
            flush();
            emit(DrawItemKind::Font).font = m_font;
            m_fontPending = false;
        }
        DrawItem& i = emit(second ? DrawItemKind::Label2 : DrawItemKind::Label);
        i.at = {hundredths(m_p.x), hundredths(m_p.y)};
        i.angle = m_h;
        i.font = m_font;
        i.text = text->PrintText(false);
    }

    // outline (offsets from where it starts) and drawvectors (steps from the previous point).
    void vectors(bool steps) {
        tlogoobject* v = need(erDrawingMissingPoints);
        if (!isList(v)) throw eLogoException(erDrawingWrongPoints, v);
        // Every entry is checked before anything is drawn, so a bad entry leaves no half-drawn
        // figure. An empty entry is kept as a gap.
        std::vector<std::optional<DrawPoint>> parsed;
        for (tLogoList* c = asList(v); c && c->element; c = c->rest) {
            tlogoobject* e = c->element;
            if (!isList(e)) throw eLogoException(erDrawingWrongPoints, e);
            tLogoList* l = asList(e);
            if (l->IsEmpty()) {
                parsed.push_back(std::nullopt);
                continue;
            }
            // Each non-empty entry must hold exactly two numbers.
            if (!l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()) ||
                !l->element->IsNumber() || !l->rest->element->IsNumber())
                throw eLogoException(erDrawingWrongPoints, e);
            const LReal dx = l->element->ToReal(), dy = l->rest->element->ToReal();
            if (!std::isfinite(dx) || !std::isfinite(dy)) throw eLogoException(erReal, e);
            parsed.push_back(DrawPoint{dx, dy});
        }
        if (!m_inPolygon) flush();
        // The pen is forced down while drawing, and position, heading and pen are restored
        // afterwards, so outline and drawvectors never move the turtle.
        const DrawPoint p0 = m_p;
        const LReal h0 = m_h;
        const bool pen0 = m_penDown;
        m_penDown = true;
        DrawPoint prev = p0;
        for (const auto& e : parsed) {
            if (!e) {
                // Outside a polygon a gap ends the line; the next point then starts a new one, so
                // the stretch across the gap is not drawn.
                if (!m_inPolygon) flush();
                continue;
            }
            // Entries are y up and turned by the starting heading: [10 0] at heading 90 lands 10
            // below p0.
            const DrawPoint d = turned(e->x, -e->y, h0);
            // Outline offsets are all taken from p0, while drawvectors steps chain from the
            // previous point. p0 itself is drawn only if an entry places a point there.
            const DrawPoint base = steps ? prev : p0;
            prev = {base.x + d.x, base.y + d.y};
            moveTo(prev);
        }
        if (!m_inPolygon) flush();
        m_p = p0;
        m_h = h0;
        m_penDown = pen0;
    }

    // ---- elements ----

    void element(tlogoobject* e) {
        if (e->IsNumber()) {
            numberElement(e);
            return;
        }
        if (!e->IsWord()) throw eLogoException(erExpectWord, e);
        // Without a keyword callback every word is unknown.
        const DrawKeyword k = m_env.keyword ? m_env.keyword(e->TextView()) : DrawKeyword::None;
        const int code = static_cast<int>(k);
        // A compile uses either bare numbers or command words, never both. Once a number has been
        // read, command words raise erDrawingComm; once a command word has been read, numbers
        // raise erDrawingMissingComm. Both modes hold for the whole compile, nested lists
        // included.
        if (k == DrawKeyword::None || (code > 22 && m_vectorMode)) throw eLogoException(erDrawingComm, e);
        if (code > 22) m_commandMode = true;
        try {
            keyword(k);
        } catch (eLogoException& x) {
            // The word is recorded with the error, so the error names the keyword whose arguments
            // failed.
            x.recordCalledProcedure(e->PrintText(false));
            throw;
        }
    }

    void numberElement(tlogoobject* e) {
        if (m_commandMode) throw eLogoException(erDrawingMissingComm, e);
        m_vectorMode = true;
        const LReal n = e->ToReal();
        if (!std::isfinite(n)) throw eLogoException(erReal, e);
        // A number followed by a list repeats the list: 4 [10 90] walks and turns four times.
        if (tlogoobject* after = peek(); after && isList(after)) {
            argument();
            repeatList(n, asList(after));
            return;
        }
        // Otherwise the number is a walk, and a second number right after it turns clockwise: 10
        // 90 walks 10 and then turns 90.
        walk(n);
        if (tlogoobject* turn = peek(); turn && turn->IsNumber()) {
            argument();
            const LReal a = turn->ToReal();
            if (!std::isfinite(a)) throw eLogoException(erReal, turn);
            m_h += a;
        }
    }

    void repeatList(LReal times, tLogoList* body) {
        // Counts are truncated and clamped: 2.7 runs twice, -3 never runs, and 1e9 runs kMaxRepeat
        // times.
        const long n = static_cast<long>(std::clamp<LReal>(std::trunc(times), 0, kMaxRepeat));
        if (n == 0 || body->IsEmpty()) return;
        // The first pass starts now, so n - 1 passes remain.
        push(body, 0, n - 1);
    }

    void keyword(DrawKeyword k) {
        switch (k) {
        case DrawKeyword::PenUp:
        case DrawKeyword::PenDown:
            m_penDown = k == DrawKeyword::PenDown;
            // Outside a polygon, lifting or dropping the pen ends the line; inside one, it does
            // not split the polygon.
            if (!m_inPolygon) flush();
            break;
        case DrawKeyword::Polygon: {
            tLogoList* l = listArgument(erDrawingMissingList);
            // Only the outermost polygon flushes and sets m_inPolygon; next clears it when that
            // frame ends.
            if (m_polygonDepth == 0) {
                flush();
                m_inPolygon = true;
            }
            ++m_polygonDepth;
            push(l, -1, 0);
            break;
        }
        case DrawKeyword::DrawSpline: {
            tLogoList* l = listArgument(erDrawingMissingList);
            // Inside a polygon nothing is flushed here, so the polygon points buffered so far are
            // sampled together with the spline's points when the spline ends.
            if (!m_inPolygon) flush();
            ++m_splineDepth;
            push(l, -2, 0);
            break;
        }
        case DrawKeyword::PenColour: {
            const Rgb c = colour(need(erDrawingMissingColor));
            // A colour equal to the current one emits nothing; the other attributes below follow
            // the same rule.
            if (c != m_penColour) m_penColour = c, m_penColourPending = true;
            break;
        }
        case DrawKeyword::FillColour: {
            const Rgb c = colour(need(erDrawingMissingColor));
            if (c != m_fillColour) m_fillColour = c, m_fillPending = true;
            break;
        }
        case DrawKeyword::FillPattern: {
            const int p = need(erDrawingMissingFP)->ToIntRange(0, kFillPatternCount - 1);
            if (p != m_fillPattern) m_fillPattern = p, m_fillPending = true;
            break;
        }
        case DrawKeyword::PenWidth: {
            tlogoobject* v = need(erDrawingMissingNumber);
            std::int64_t w;
            if (m_env.isAny && m_env.isAny(v)) w = AnyRange{1, 20}.pick();
            else w = v->ToIntRange(0, 2147483647);
            if (w != m_penWidth) m_penWidth = w, m_widthPending = true;
            break;
        }
        case DrawKeyword::PenPattern: {
            const int p = need(erDrawingMissingPP)->ToIntRange(0, kPenPatternCount - 1);
            if (p != m_penPattern) m_penPattern = p, m_stylePending = true;
            break;
        }
        case DrawKeyword::Font: {
            // The value is folded into the current font, and a change waits until the next label.
            const FontRecord f = applyFontValue(m_font, need(erDrawingMissingFont));
            if (!(f == m_font)) m_font = f, m_fontPending = true;
            break;
        }
        case DrawKeyword::Circle:
        case DrawKeyword::FilledCircle: {
            const LReal d = number(erDrawingMissingNumber);
            // The number is the diameter.
            ellipse(d, d, 0, 360, true, k == DrawKeyword::FilledCircle);
            break;
        }
        case DrawKeyword::Ellipse: ellipseKeyword(false); break;
        case DrawKeyword::FilledEllipse: ellipseKeyword(true); break;
        // dot uses the pen width as its size, while point takes its own size, truncated and
        // clamped to 0..2147483647.
        case DrawKeyword::Dot: dot(m_penWidth); break;
        case DrawKeyword::Point: {
            const LReal n = number(erDrawingMissingNumber);
            dot(static_cast<std::int64_t>(std::clamp<LReal>(std::trunc(n), 0, 2147483647)));
            break;
        }
        case DrawKeyword::Pos: {
            tlogoobject* v = need(erDrawingMissingNumber2);
            if (!isList(v)) throw eLogoException(erExpectList2, v);
            tLogoList* l = asList(v);
            if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()) ||
                !l->element->IsNumber() || !l->rest->element->IsNumber())
                throw eLogoException(erExpectList2, v);
            const LReal x = l->element->ToReal(), y = l->rest->element->ToReal();
            if (!std::isfinite(x) || !std::isfinite(y)) throw eLogoException(erReal, v);
            // As in walk, the first moveTo lets a figure that starts here begin at the current
            // point. y is negated because pos takes y up.
            moveTo(m_p);
            moveTo({x, -y});
            break;
        }
        // heading sets the heading outright; right and left add to it or subtract from it, in
        // degrees.
        case DrawKeyword::Heading: m_h = number(erDrawingMissingNumber); break;
        case DrawKeyword::Outline: vectors(false); break;
        case DrawKeyword::DrawVectors: vectors(true); break;
        case DrawKeyword::Label:
        case DrawKeyword::Label2: label(need(erDrawingMissingText), k == DrawKeyword::Label2); break;
        case DrawKeyword::Forward: walk(number(erDrawingMissingNumber)); break;
        case DrawKeyword::Back: walk(-number(erDrawingMissingNumber)); break;
        case DrawKeyword::Right: m_h += number(erDrawingMissingNumber); break;
        case DrawKeyword::Left: m_h -= number(erDrawingMissingNumber); break;
        case DrawKeyword::Repeat: {
            const LReal n = number(erDrawingMissingNumber);
            repeatList(n, listArgument(erDrawingMissingList));
            break;
        }
        case DrawKeyword::None: break;
        }
    }

    Rgb colour(tlogoobject* v) {
        if (m_env.colour) return m_env.colour(v) & kRgbMask;
        return static_cast<Rgb>(v->ToInt()) & kRgbMask;
    }

    const DrawListEnv& m_env;
    std::size_t m_max;
    // Items and points emitted so far, checked against m_max.
    std::size_t m_total = 0;
    std::size_t m_steps = 0;
    std::vector<Frame> m_stack;
    std::vector<DrawItem> m_items;
    std::vector<DrawPoint> m_buffer;

    DrawPoint m_p;
    // Degrees clockwise from straight up.
    LReal m_h = 0;
    bool m_penDown = true;
    bool m_inPolygon = false;
    int m_polygonDepth = 0;
    int m_splineDepth = 0;
    bool m_vectorMode = false;
    bool m_commandMode = false;

    Rgb m_penColour = kBlack;
    std::int64_t m_penWidth = 1;
    int m_penPattern = 0;
    Rgb m_fillColour = kBlack;
    int m_fillPattern = 0;
    FontRecord m_font;
    // All start pending, so the first figure emits every attribute, even those equal to the setup.
    bool m_penColourPending = true, m_fillPending = true, m_widthPending = true, m_stylePending = true,
         m_fontPending = true;
};

} // namespace

std::string_view drawKeywordName(DrawKeyword k) {
    switch (k) {
    case DrawKeyword::PenUp: return "penup";
    case DrawKeyword::PenDown: return "pendown";
    case DrawKeyword::Polygon: return "polygon";
    case DrawKeyword::PenColour: return "penColour";
    case DrawKeyword::FillColour: return "fillColour";
    case DrawKeyword::FillPattern: return "fillPattern";
    case DrawKeyword::PenWidth: return "penWidth";
    case DrawKeyword::PenPattern: return "penPattern";
    case DrawKeyword::Circle: return "circle";
    case DrawKeyword::Ellipse: return "ellipse";
    case DrawKeyword::FilledCircle: return "filledcircle";
    case DrawKeyword::FilledEllipse: return "filledellipse";
    case DrawKeyword::Dot: return "dot";
    case DrawKeyword::Point: return "point";
    case DrawKeyword::Pos: return "pos";
    case DrawKeyword::Heading: return "heading";
    case DrawKeyword::Outline: return "outline";
    case DrawKeyword::DrawSpline: return "drawspline";
    case DrawKeyword::DrawVectors: return "drawvectors";
    case DrawKeyword::Font: return "font";
    case DrawKeyword::Label: return "label";
    case DrawKeyword::Label2: return "label2";
    case DrawKeyword::Forward: return "forward";
    case DrawKeyword::Back: return "back";
    case DrawKeyword::Right: return "right";
    case DrawKeyword::Left: return "left";
    case DrawKeyword::Repeat: return "repeat";
    case DrawKeyword::None: break;
    }
    // Empty for None.
    return {};
}

void tDrawingList::compile(tlogoobject* list, const DrawSetup& setup, const DrawListEnv& env, std::size_t maxItems) {
    // Compilation runs into a local vector before the lock is taken, so an error leaves the
    // previous items and layout untouched.
    if (!isList(list)) throw eLogoException(erExpectList, list);
    std::vector<DrawItem> items;
    if (!list->IsEmpty()) items = Compiler(setup, env, maxItems).run(asList(list));
    std::lock_guard guard(m_lock);
    m_items = std::move(items);
    // An empty list compiles to nothing and is marked empty; every compile invalidates the layout.
    m_empty = list->IsEmpty();
    m_layoutValid = false;
    m_device.clear();
    m_hasPoints = false;
}

std::vector<std::vector<DrawPoint>> drawingListFigures(tlogoobject* list, const DrawListEnv& env) {
    tDrawingList d;
    d.compile(list, DrawSetup{}, env);
    std::vector<std::vector<DrawPoint>> out;
    for (const DrawItem& i : d.items()) {
        if (i.kind != DrawItemKind::Polygon && i.kind != DrawItemKind::Polyline) continue;
        std::vector<DrawPoint> f;
        f.reserve(i.points.size());
        // y is flipped back to Logo's y-up convention; a zero stays 0 rather than becoming -0.
        for (const DrawPoint& p : i.points) f.push_back({p.x, p.y == 0 ? LReal{0} : -p.y});
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace qm
