// Positions, rectangles, home states and "any" read from Logo values for surfaces and turtles.
#include "graphics/surface/surface_args.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "graphics/surface/surface.h"
#include "values/language.h"
#include "values/logo_error.h"

namespace qm {

namespace {

// The elements of a list, at most `max` + 1 of them (so callers can tell "too many").
struct Elements {
    tlogoobject* item[6] = {};
    int count = 0;
};

// Stops at the first cell without an element, so an empty list gives a count of 0. A count of max
// + 1 means the list had more than max elements.
Elements elementsOf(tLogoList* list, int max) {
    Elements e;
    for (tLogoList* c = list; c && c->element && e.count <= max; c = c->rest) e.item[e.count++] = c->element;
    return e;
}

// NaN gives 0, and values beyond about ±9.2e18 saturate at a quarter of INT64_MAX so the cast
// stays in range. Otherwise the cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
std::int64_t clampToInt64(LReal v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18L) return INT64_MAX / 4;
    if (v <= -9.2e18L) return -(INT64_MAX / 4);
    return static_cast<std::int64_t>(v);
}

LReal numberOf(tlogoobject* v) { return v->ToReal(); }

} // namespace

// ---- any ----

std::int64_t AnyRange::pick() const {
    // Both ends are taken as absolute values and ordered, so {-5, 3} picks from 3..5 and {10, 2}
    // from 2..10.
    std::int64_t a = std::llabs(low), b = std::llabs(high);
    if (b < a) std::swap(a, b);
    // span counts the integers in [a, b]: {1, 100} gives 100. A span of 1 (a equal to b) returns a
    // without drawing.
    const std::int64_t span = b - a + 1;
    if (span <= 1) return a;
    // Spans that fit in 32 bits draw an exact integer below span; wider spans scale randomUnit()
    // by the span instead.
    if (span <= static_cast<std::int64_t>(UINT32_MAX)) return a + randomBelow(static_cast<std::uint32_t>(span));
    return a + static_cast<std::int64_t>(randomUnit() * static_cast<double>(span));
}

// Null, lists and numbers are never "any"; only a non-numeric word that IsAnyWord accepts.
bool isAny(tlogoobject* v) { return v && v->IsWord() && !v->IsNumber() && v->IsAnyWord(); }

AnyRange anyRangeFrom(tlogoobject* value, AnyRange fallback) {
    if (!value) return fallback;
    // A single number n keeps the fallback's low end: with kAnyForward {1, 100}, a value of 50
    // gives {1, 50}.
    if (value->IsNumber()) return {fallback.low, clampToInt64(value->ToReal())};
    if (value->IsList()) {
        Elements e = elementsOf(static_cast<tLogoList*>(value), 2);
        // Only a list of exactly two numbers replaces both ends; [1 2 3], a list with a
        // non-number, or the empty list keep the fallback.
        if (e.count == 2 && e.item[0]->IsNumber() && e.item[1]->IsNumber())
            return {clampToInt64(e.item[0]->ToReal()), clampToInt64(e.item[1]->ToReal())};
    }
    return fallback;
}

AnyMargin anyMarginFrom(tlogoobject* value) {
    if (!value) return {};
    if (value->IsNumber()) {
        // One number applies to both axes: 20 gives {20, 20}. Every other form falls back to the
        // default margin of 10 on each axis.
        const std::int64_t m = clampToInt64(value->ToReal());
        return {m, m};
    }
    if (value->IsList()) {
        Elements e = elementsOf(static_cast<tLogoList*>(value), 2);
        if (e.count == 2 && e.item[0]->IsNumber() && e.item[1]->IsNumber())
            return {clampToInt64(e.item[0]->ToReal()), clampToInt64(e.item[1]->ToReal())};
    }
    return {};
}

std::int64_t randomAxis(std::int64_t margin, std::int64_t extent) {
    // room is the number of pixel positions left after a margin on each side: an extent of 400
    // with a margin of 10 leaves 380.
    const std::int64_t room = extent - 2 * margin;  // both are far below 2^62 here
    // When the margins leave no room, the centre is used: an extent of 20 with a margin of 10
    // gives 10.
    if (room <= 0) return extent / 2;
    // Picking from {0, room - 1} puts the result in margin..extent - margin - 1, which is 10..389
    // for the example above.
    return margin + AnyRange{0, room - 1}.pick();
}

LReal numberOrAny(tlogoobject* v, AnyRange range) {
    // The random integer is returned as a real; anything other than "any" goes through ToReal.
    if (isAny(v)) return static_cast<LReal>(range.pick());
    return v->ToReal();
}

// ---- positions and rectangles ----

namespace {

// One coordinate of a position; "any" gives a random absolute coordinate along that axis.
struct Coordinate {
    LReal value = 0;
    // Marks a coordinate chosen in absolute pixels, so that readPosition converts only that one
    // for a cartesian command.
    bool random = false;
};

Coordinate coordinateOf(tlogoobject* v, std::int64_t margin, std::int64_t extent) {
    if (isAny(v)) return {static_cast<LReal>(randomAxis(margin, extent)), true};
    return {numberOf(v), false};
}

} // namespace

RealPoint readPosition(tlogoobject* v, const Surface& s, bool cartesian, const AnyMargin& margin) {
    const std::int64_t w = s.width(), h = s.height();
    // A bare "any" picks both axes in absolute pixels and converts the whole point when the
    // command is cartesian.
    if (isAny(v)) {
        RealPoint a{static_cast<LReal>(randomAxis(margin.x, w)), static_cast<LReal>(randomAxis(margin.y, h))};
        return cartesian ? s.toCartesian(a) : a;
    }
    if (!v || !v->IsList()) throw eLogoException(erExpectList2, v);
    // Asking for at most 2 elements gives a count of 3 for longer lists, so [1 2 3] is rejected
    // just like [1].
    Elements e = elementsOf(static_cast<tLogoList*>(v), 2);
    if (e.count != 2) throw eLogoException(erExpectList2, v);
    const Coordinate x = coordinateOf(e.item[0], margin.x, w);
    const Coordinate y = coordinateOf(e.item[1], margin.y, h);
    RealPoint p{x.value, y.value};
    // Given coordinates stay in the command's own system. Only a random one is replaced by its
    // cartesian counterpart, so [any 50] keeps y at 50 as given.
    if (cartesian) {
        // A random coordinate was chosen in absolute pixels: turn it into a cartesian one.
        const RealPoint asCartesian = s.toCartesian({x.value, y.value});
        if (x.random) p.x = asCartesian.x;
        if (y.random) p.y = asCartesian.y;
    }
    return p;
}

std::optional<Rect> readRectangle(tlogoobject* v, const Surface& s, bool cartesian) {
    if (!v || !v->IsList()) throw eLogoException(erExpectList, v);
    // Up to 4 elements are read, so a fifth one makes the count 5 and fails the leftover check at
    // the end.
    Elements e = elementsOf(static_cast<tLogoList*>(v), 4);
    if (e.count == 0) return std::nullopt;

    auto corner = [&](RealPoint p) -> Point {
        // Cartesian corners go through the surface's conversion to absolute pixels; absolute ones
        // are only rounded.
        return cartesian ? s.toAbsolutePixel(p) : nearestPoint(p);
    };
    auto pointAt = [&](tlogoobject* item) { return corner(readPosition(item, s, cartesian)); };
    auto fromSize = [&](Point c, tlogoobject* wv, tlogoobject* hv) {
        const std::int64_t w = nearest(numberOf(wv)), h = nearest(numberOf(hv));
        // A zero width or height collapses both extents to the corner point. Otherwise the sizes
        // are added in absolute pixels, so a negative size extends left or up, and the far edges
        // go through clampCoord.
        if (w == 0 || h == 0) return Rect{c.x, c.y, c.x, c.y};
        return Rect{c.x, c.y, clampCoord(c.x + w), clampCoord(c.y + h)};
    };

    // The first corner: a position list, or two numbers (both through the position reader, so
    // "any" works here as in a position). What follows it: nothing, the other corner, or a size.
    Point c;
    int next;
    if (e.item[0]->IsList()) {
        c = pointAt(e.item[0]);
        next = 1;
    } else {
        // Two leading numbers are needed, so [5] or [5 [1 2]] is a structure error.
        if (e.count < 2 || e.item[1]->IsList()) throw eLogoException(erBadStructure, v);
        // The two numbers are wrapped in a temporary two-element list so that readPosition handles
        // "any" in them too. The Ref holds the cells for the call.
        Ref<tLogoList> pair(makeCell(e.item[0], makeCell(e.item[1], nullptr)));
        c = pointAt(pair.get());
        next = 2;
    }
    int used;
    Rect r;
    // next is where the first corner's elements end, so [[x y]] or [x y] alone give an empty
    // rectangle at that point.
    if (e.count == next) {
        r = {c.x, c.y, c.x, c.y};
        used = next;
    } else if (e.item[next]->IsList()) {
        const Point d = pointAt(e.item[next]);
        r = {c.x, c.y, d.x, d.y};
        used = next + 1;
    } else {
        // A size needs both a width and a height, so [x y 10] fails here.
        if (e.count < next + 2) throw eLogoException(erBadStructure, v);
        r = fromSize(c, e.item[next], e.item[next + 1]);
        used = next + 2;
    }
    // Anything after the consumed elements is an error: [[1 2] [3 4] 5] uses only 2 of its 3
    // elements.
    if (e.count > used) throw eLogoException(erBadStructure, v);
    return r;
}

Rect fullRectangle(const Rect& in, const Surface& s) {
    Rect r = in;
    // A zero width or height stretches to the surface's right or bottom edge while the left and
    // top stay. On a 640 by 480 surface, [10 20 10 20] becomes 10..640 by 20..480 before ordering.
    if (r.right == r.left) r.right = s.width();
    if (r.bottom == r.top) r.bottom = s.height();
    return r.normalised();
}

// ---- headings and home states ----

LReal normaliseHeading(LReal degrees) {
    if (!std::isfinite(degrees)) throw eLogoException(erReal, makeReal(degrees));
    // fmod keeps the sign of its input, so -90 gives -90, which then becomes 270.
    LReal h = std::fmod(degrees, 360.0L);
    if (h < 0) h += 360.0L;
    // A tiny negative remainder plus 360 rounds to 360 itself.
    if (h >= 360.0L) h = 0;
    return h;
}

HomeState readHomeState(tlogoobject* v, const Surface& s, const AnyMargin& margin, AnyRange angle) {
    // "any" gives a random cartesian position within the margin and a heading picked from angle.
    if (isAny(v)) return {readPosition(v, s, true, margin), normaliseHeading(static_cast<LReal>(angle.pick()))};
    if (!v || !v->IsList()) throw eLogoException(erExpectList, v);
    Elements e = elementsOf(static_cast<tLogoList*>(v), 2);
    // Unlike readPosition, a list of the wrong length here is erBadStructure rather than
    // erExpectList2.
    if (e.count != 2) throw eLogoException(erBadStructure, v);
    HomeState st;
    st.position = readPosition(e.item[0], s, true, margin);
    // The heading may be a number or "any".
    st.heading = normaliseHeading(numberOrAny(e.item[1], angle));
    return st;
}

} // namespace qm
