// Turtle primitives: moving, turning, the pen, figures drawn into the background, labels, stamps,
// ranges, overlaps and stacking, and the turtle's properties as pseudo-variables.
#include <algorithm>
#include <cmath>

#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "graphics/drawlist_prims.h"
#include "graphics/graphic_props.h"
#include "values/language.h"
#include "graphics/logo_image.h"
#include "interp/name_codes.h"
#include "interp/property_rows.h"
#include "primitives/registry.h"

namespace qm {

// ---- shared input readers ----

tlogoobject* anyVariable(const char* internalName) {
    // Yields null when no variable table exists yet; otherwise the name looked up is the first
    // word of the "name" synonyms for the internal name, interned to a code, and an unset variable
    // gives whatever GetOrNil returns.
    if (!globals().variables) return nullptr;
    return globals().variables->GetOrNil(nameCodes().intern(firstWord("name", internalName)));
}

// The range for a random angle comes from :anyangle, and kAnyAngle is used when that variable
// gives no usable range.
AnyRange anyAngleRange() { return anyRangeFrom(anyVariable("anyangle"), kAnyAngle); }

namespace {

// A number, or for "any" one drawn from the range in the variable of that internal name. The
// variable is looked up only for "any": moves and turns by a number are the usual case.
LReal numberOrAnyFrom(tlogoobject* v, const char* anyName, AnyRange fallback) {
    // When v is not "any", the fallback range is passed along only to satisfy the signature;
    // numberOrAny reads the number itself.
    return numberOrAny(v, isAny(v) ? anyRangeFrom(anyVariable(anyName), fallback) : fallback);
}

} // namespace

// One coordinate in cartesian terms: a plain number is taken as it stands, and a word or list
// other than "any" fails with erExpectNumber.
LReal cartesianCoordinate(tlogoobject* v, const Surface& s, bool xAxis, const AnyMargin& margin) {
    if (!isAny(v)) {
        if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
        return v->ToReal();
    }
    // For "any", a whole random point is drawn inside the margins of the surface, because
    // toCartesian converts points, not single axes; only the requested axis of the result is kept.
    const RealPoint abs{static_cast<LReal>(randomAxis(margin.x, s.width())),
                        static_cast<LReal>(randomAxis(margin.y, s.height()))};
    const RealPoint c = s.toCartesian(abs);
    return xAxis ? c.x : c.y;
}

namespace {

// Maps a word to the index (0 to 3) of the first table entry having a "param" synonym equal to it.
// One leading quote is dropped, so "\"up" is compared as "up". Numbers, lists, null and unknown
// words all fail with erBadValue.
int wordOfTable(tlogoobject* v, const std::string_view (&table)[4]) {
    if (v && v->IsWord() && !v->IsNumber()) {
        std::string text = v->GetText();
        if (!text.empty() && text[0] == '"') text.erase(0, 1);
        for (int i = 0; i < 4; ++i)
            for (const std::string& w : synonyms("param", table[i]))
                if (sameName(w, text)) return i;
    }
    throw eLogoException(erBadValue, v);
}

} // namespace

// The enums are cast straight from table indices, so the order of RangeStyle and PenMode must
// match the order of kRangeStyleWords and kPenModeWords.
RangeStyle rangeStyleOfValue(tlogoobject* v) { return static_cast<RangeStyle>(wordOfTable(v, kRangeStyleWords)); }
PenMode penModeOfValue(tlogoobject* v) { return static_cast<PenMode>(wordOfTable(v, kPenModeWords)); }
// The value reported back is always the first synonym of the entry, whatever synonym was used to
// set it.
tlogoobject* penModeWord(PenMode m) { return makeRawWord(firstWord("param", kPenModeWords[static_cast<int>(m)])); }
tlogoobject* rangeStyleWord(RangeStyle s) {
    return makeRawWord(firstWord("param", kRangeStyleWords[static_cast<int>(s)]));
}

// Rectangle overlap testing is on only when :overlapmode holds a nonzero whole number: 1 or -2
// give true; 0, 0.5, a word or an unset variable give false.
bool overlapModeIsRectangles() {
    tlogoobject* v = anyVariable("overlapmode");
    if (!v || !v->IsNumber()) return false;
    const LReal r = v->ToReal();
    return r == std::trunc(r) && r != 0;
}

// kRgbMask drops every bit of the colour number outside the RGB part before it reaches a turtle.
Rgb rgbOfValue(tlogoobject* v) { return static_cast<Rgb>(colourOfValue(v)) & kRgbMask; }

// Builds a list of the objects' names as words, in the order given; a duplicate object appears
// twice.
tLogoList* namesList(const std::vector<tmultiobject*>& objs) {
    ListBuilder b;
    for (tmultiobject* o : objs) {
        // The Ref keeps the new word alive until append has taken it.
        Ref<tlogoobject> w = makeRawWord(o->name);
        b.append(w.get());
    }
    return b.finish();
}

// A point as the two-element list [x y], the form every position reader in this file returns.
tLogoList* pointValue(LReal x, LReal y) {
    ListBuilder b;
    Ref<tlogoobject> a = makeReal(x), c = makeReal(y);
    b.append(a.get());
    b.append(c.get());
    return b.finish();
}

namespace {

// ---- turtle properties ----

Turtle& turtle(tmultiobject* self) {
    // A primitive run by an object that is not a turtle fails with erInitTurtle.
    tTurtle* t = turtleObjectOf(self);
    if (!t) throw eLogoException(erInitTurtle);
    return *t->turtle;
}

Surface& surfaceOfTurtle(Turtle& t) {
    // A turtle not placed on a surface fails with erInitPane wherever screen geometry is needed.
    if (!t.surface()) throw eLogoException(erInitPane);
    return *t.surface();
}

// Random positions stay inside the margins held in :anypos.
AnyMargin anyMargin() { return anyMarginFrom(anyVariable("anypos")); }

// A rectangle of the turtle's surface as [x y w h]: the cartesian top-left corner and the size.
tlogoobject* rectValue(const Surface& s, const Rect& r) {
    // Only the corner is converted to cartesian; width and height are pixel sizes that need no
    // conversion.
    const RealPoint c = s.toCartesian({static_cast<LReal>(r.left), static_cast<LReal>(r.top)});
    ListBuilder b;
    for (LReal v : {c.x, c.y, static_cast<LReal>(r.width()), static_cast<LReal>(r.height())}) {
        Ref<tlogoobject> n = makeReal(v);
        b.append(n.get());
    }
    return b.finish();
}

// A missing rectangle stays nullopt so the caller can clear its range; a given one is widened with
// fullRectangle against the surface.
std::optional<Rect> fullRectOrNone(tlogoobject* v, const Surface& s) {
    std::optional<Rect> r = readRectangle(v, s, true);
    if (!r) return std::nullopt;
    return fullRectangle(*r, s);
}

// A truth value (erNotBool otherwise).
bool truth(tlogoobject* v) { return v->ToBool(); }

tlogoobject* getHint(tmultiobject* self) { return makeRawWord(turtle(self).hint()); }
// Any value is accepted as a hint: its printed text is what gets stored.
void setHint(tmultiobject* self, tlogoobject* v) { turtle(self).setHint(v->PrintText(false)); }

tlogoobject* getHeading(tmultiobject* self) { return makeReal(turtle(self).heading()); }
void setHeading(tmultiobject* self, tlogoobject* v) {
    // "any" draws the heading from the range in :anyangle, as left and right draw from theirs.
    turtle(self).setHeading(numberOrAnyFrom(v, "anyangle", kAnyAngle));
}

// The home state is reported as [[x y] heading].
tlogoobject* getHomeState(tmultiobject* self) {
    const HomeState h = turtle(self).homeState();
    Ref<tlogoobject> p = pointValue(h.position.x, h.position.y), d = makeReal(h.heading);
    ListBuilder b;
    b.append(p.get());
    b.append(d.get());
    return b.finish();
}
void setHomeState(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // Both the margin and the angle range are read here so that "any" can stand for the position
    // or the heading of home.
    t.setHomeState(readHomeState(v, surfaceOfTurtle(t), anyMargin(), anyAngleRange()));
}

tlogoobject* getPos(tmultiobject* self) {
    const RealPoint p = turtle(self).position();
    return pointValue(p.x, p.y);
}
void setPos(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // readPosition with true reads cartesian coordinates (setAPos passes false); afterMove
    // receives the move result so that whatever follows a move also follows a setting.
    afterMove(self, t.setPosition(readPosition(v, surfaceOfTurtle(t), true, anyMargin())));
}

tlogoobject* getAPos(tmultiobject* self) {
    const RealPoint p = turtle(self).absolutePosition();
    return pointValue(p.x, p.y);
}
void setAPos(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // Same as setPos, but the position is read and set in absolute coordinates.
    afterMove(self, t.setAbsolutePosition(readPosition(v, surfaceOfTurtle(t), false, anyMargin())));
}

tlogoobject* getX(tmultiobject* self) { return makeReal(turtle(self).position().x); }
void setX(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // Only x changes; y is kept by setX.
    afterMove(self, t.setX(cartesianCoordinate(v, surfaceOfTurtle(t), true, anyMargin())));
}
tlogoobject* getY(tmultiobject* self) { return makeReal(turtle(self).position().y); }
void setY(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    afterMove(self, t.setY(cartesianCoordinate(v, surfaceOfTurtle(t), false, anyMargin())));
}

tlogoobject* getShown(tmultiobject* self) { return makeBool(turtle(self).shown()); }
void setShown(tmultiobject* self, tlogoobject* v) { turtle(self).setShown(truth(v)); }

tlogoobject* getFillColour(tmultiobject* self) { return colourValue(static_cast<int32_t>(turtle(self).fillColour())); }
void setFillColour(tmultiobject* self, tlogoobject* v) { turtle(self).setFillColour(rgbOfValue(v)); }

tlogoobject* getFillPattern(tmultiobject* self) { return makeInt(turtle(self).fillPattern()); }
void setFillPattern(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // "any" picks a pattern from 0 to 6; a number must lie from 0 to 7, and ToIntRange rejects
    // anything outside.
    t.setFillPattern(isAny(v) ? static_cast<int>(AnyRange{0, 6}.pick()) : v->ToIntRange(0, 7));
}

tlogoobject* getPen(tmultiobject* self) { return penModeWord(turtle(self).penMode()); }
void setPen(tmultiobject* self, tlogoobject* v) { turtle(self).setPenMode(penModeOfValue(v)); }

tlogoobject* getPenColour(tmultiobject* self) { return colourValue(static_cast<int32_t>(turtle(self).penColour())); }
void setPenColour(tmultiobject* self, tlogoobject* v) { turtle(self).setPenColour(rgbOfValue(v)); }

std::int64_t widthOf(tlogoobject* v) {
    // "any" draws from :anypenwidth; a given width runs from 1 to the largest 32-bit integer.
    if (isAny(v)) return anyRangeFrom(anyVariable("anypenwidth"), kAnyPenWidth).pick();
    return v->ToIntRange(1, 2147483647);
}
tlogoobject* getPenWidth(tmultiobject* self) { return makeNumber(turtle(self).penWidth()); }
void setPenWidth(tmultiobject* self, tlogoobject* v) { turtle(self).setPenWidth(widthOf(v)); }

int penPatternOf(tlogoobject* v) {
    // A number must name one of the kPenPatternCount patterns, counted from 0.
    if (isAny(v)) return static_cast<int>(AnyRange{0, 5}.pick());
    return v->ToIntRange(0, kPenPatternCount - 1);
}
tlogoobject* getPenPattern(tmultiobject* self) { return makeInt(turtle(self).penPattern()); }
void setPenPattern(tmultiobject* self, tlogoobject* v) { turtle(self).setPenPattern(penPatternOf(v)); }

tlogoobject* getFont(tmultiobject* self) { return fontValue(turtle(self).font()); }
void setFont(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // The new font is built from the turtle's current font and the value, so the same path serves
    // settt below.
    t.setFont(applyFontValue(t.font(), v));
}

tlogoobject* getFrameMode(tmultiobject* self) { return makeBool(turtle(self).frameMode()); }
void setFrameMode(tmultiobject* self, tlogoobject* v) { turtle(self).setFrameMode(truth(v)); }

tlogoobject* getRangeStyle(tmultiobject* self) { return rangeStyleWord(turtle(self).rangeStyle()); }
void setRangeStyle(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // The empty list is accepted alongside the style words and selects Wrap.
    const RangeStyle style = v->IsList() && v->IsEmpty() ? RangeStyle::Wrap : rangeStyleOfValue(v);
    t.setRangeStyle(style);
}

tlogoobject* getRange(tmultiobject* self) {
    Turtle& t = turtle(self);
    // With no range, or no surface to convert it against, the range reads as [].
    if (!t.range() || !t.surface()) return makeEmptyList();
    return rectValue(*t.surface(), t.range()->toRect());
}
void setRange(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // A missing rectangle passes through as nullopt and clears the range.
    t.setRange(fullRectOrNone(v, surfaceOfTurtle(t)));
}

tlogoobject* getShownRange(tmultiobject* self) {
    Turtle& t = turtle(self);
    // Same reporting rule as getRange, for the shown range.
    if (!t.shownRange() || !t.surface()) return makeEmptyList();
    return rectValue(*t.surface(), *t.shownRange());
}
void setShownRange(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    t.setShownRange(fullRectOrNone(v, surfaceOfTurtle(t)));
}

tlogoobject* getTransparentClick(tmultiobject* self) { return makeBool(turtle(self).transparentClick()); }
void setTransparentClick(tmultiobject* self, tlogoobject* v) { turtle(self).setTransparentClick(truth(v)); }

tlogoobject* getShapeScale(tmultiobject* self) {
    const RealPoint s = turtle(self).shapeScale();
    // Equal scales read back as one number, so setting 2 reads back as 2 and setting [2 3] reads
    // back as [2 3].
    if (s.x == s.y) return makeReal(s.x);
    return pointValue(s.x, s.y);
}
void setShapeScale(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    if (v->IsList()) {
        auto* l = static_cast<tLogoList*>(v);
        // Exactly two elements are required: [2 3] becomes {2, 3}, while [2] and [2 3 4] fail with
        // erExpectList2.
        if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
            throw eLogoException(erExpectList2, v);
        t.setShapeScale({l->element->ToReal(), l->rest->element->ToReal()});
        return;
    }
    // A single number scales both axes equally.
    const LReal f = v->ToReal();
    t.setShapeScale({f, f});
}

// ---- shape ----

// [] is the built-in turtle; a word names an image to load; any other list is a vector shape: one
// drawing list, or a list of them (one a step), built with the turtle's pen, fill and font.
void setShape(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // Images are tested before lists and words, and the empty list before other lists, because []
    // picks the built-in turtle rather than an empty vector shape.
    if (v->IsImage()) t.setShapeImage(static_cast<tLogoImage*>(v)->data);
    else if (v->IsList() && v->IsEmpty()) t.setShapeImage(defaultTurtleImage());
    else if (v->IsWord()) t.setShapeImage(loadImageByName(v->GetText(), false));
    else if (v->IsList()) t.setShapeVectors(vectorShapeFor(t, v));
    else throw eLogoException(erExpectImage, v);
}
// The image worn, or the list a vector shape was made from.
tlogoobject* shapeValue(const Turtle& t) {
    // A vector shape is reported as its source list; leakUnheld hands the reference to the caller,
    // as the raw pointer return needs.
    Ref<tlogoobject> vectors = t.shapeVectorSource();
    if (vectors) return vectors.leakUnheld();
    return makeImage(t.shapeImage());
}
tlogoobject* getShape(tmultiobject* self) { return shapeValue(turtle(self)); }

// A frame or step number from 1, or `any` for a random one of `count`.
std::int64_t numberFromOne(tlogoobject* v, std::size_t count) {
    // Returns a zero-based index. For "any", randomBelow already yields 0 to count-1, and a count
    // of 0 gives 0.
    if (isAny(v)) return count ? static_cast<std::int64_t>(randomBelow(static_cast<uint32_t>(count))) : 0;
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    const LReal r = v->ToReal();
    // Infinities and NaN are rejected before the cast, which they would make undefined.
    if (!std::isfinite(r)) throw eLogoException(erExpectNumber, v);
    // The clamp keeps the truncated value inside int64 before conversion; 3.9 truncates to 3 and
    // becomes index 2. Checking against the count is left to the setter.
    return static_cast<std::int64_t>(std::clamp<LReal>(std::trunc(r), -4e18L, 4e18L)) - 1;
}

// The stored zero-based frame is reported counted from 1.
tlogoobject* getFrame(tmultiobject* self) { return makeNumber(static_cast<std::int64_t>(turtle(self).frame()) + 1); }
void setFrame(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    t.setFrame(numberFromOne(v, t.frameCount()));
}

tlogoobject* getFrameItem(tmultiobject* self) {
    return makeNumber(static_cast<std::int64_t>(turtle(self).frameItem()) + 1);
}
void setFrameItem(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    t.setFrameItem(numberFromOne(v, t.frameItemCount()));
}

tlogoobject* getShapeColour(tmultiobject* self) {
    // A turtle with no shape colour reports [].
    const std::optional<Rgb> key = turtle(self).shapeColour();
    if (!key) return makeEmptyList();
    return colourValue(static_cast<int32_t>(*key));
}
void setShapeColour(tmultiobject* self, tlogoobject* v) {
    Turtle& t = turtle(self);
    // [] clears the shape colour; any other value is read as a colour.
    if (v->IsList() && v->IsEmpty()) t.setShapeColour(std::nullopt);
    else t.setShapeColour(rgbOfValue(v));
}

tlogoobject* getAnimation(tmultiobject* self) { return makeBool(turtle(self).animation()); }
void setAnimation(tmultiobject* self, tlogoobject* v) { turtle(self).setAnimation(truth(v)); }

tlogoobject* getDelayScale(tmultiobject* self) { return makeReal(turtle(self).delayScale()); }
void setDelayScale(tmultiobject* self, tlogoobject* v) {
    const LReal f = v->ToReal();
    // Infinite or NaN scales fail with erReal.
    if (!std::isfinite(f)) throw eLogoException(erReal, v);
    turtle(self).setDelayScale(f);
}

tlogoobject* getSensitive(tmultiobject* self) { return makeBool(turtle(self).sensitive()); }
void setSensitive(tmultiobject* self, tlogoobject* v) { turtle(self).setSensitive(truth(v)); }

// Each row links a property code to its getter and setter; declareTurtleProperties and
// registerTurtleProcedures both walk this same table.
const PropertyDef kTurtleProperties[] = {
    {prHint, getHint, setHint},
    {prHeading, getHeading, setHeading},
    {prHomeState, getHomeState, setHomeState},
    {prPos, getPos, setPos},
    {prAPos, getAPos, setAPos},
    {prTurtleXCor, getX, setX},
    {prTurtleYCor, getY, setY},
    {prShown, getShown, setShown},
    {prFillColour, getFillColour, setFillColour},
    {prFillPattern, getFillPattern, setFillPattern},
    {prPen, getPen, setPen},
    {prPenColour, getPenColour, setPenColour},
    {prPenWidth, getPenWidth, setPenWidth},
    {prPenPattern, getPenPattern, setPenPattern},
    {prFont, getFont, setFont},
    {prFrameMode, getFrameMode, setFrameMode},
    {prRangeStyle, getRangeStyle, setRangeStyle},
    {prRange, getRange, setRange},
    {prShownRange, getShownRange, setShownRange},
    {prTransparentClick, getTransparentClick, setTransparentClick},
    {prShapeScale, getShapeScale, setShapeScale},
    {prShape, getShape, setShape},
    {prFrame, getFrame, setFrame},
    {prFrameItem, getFrameItem, setFrameItem},
    {prShapeColour, getShapeColour, setShapeColour},
    {prAnimation, getAnimation, setAnimation},
    {prDelayScale, getDelayScale, setDelayScale},
    {prSensitive, getSensitive, setSensitive},
};

// ---- turtle commands ----

tmultiobject* me(ProcessContext& cx) { return currentObject(cx); }

// forward and back: the distance may be "any", drawn from the range in :anyforward.
void moveAlong(ProcessContext& cx, int32_t n, MoveResult (Turtle::*move)(LReal)) {
    // The distance is read and the move made before finish; afterMove runs only after the
    // primitive has finished.
    Turtle& t = turtleOf(cx);
    const LReal d = numberOrAnyFrom(input(cx, n, 0), "anyforward", kAnyForward);
    const MoveResult r = (t.*move)(d);
    finish(cx, n, nullptr);
    afterMove(me(cx), r);
}

void primForward(ProcessContext& cx, int32_t n) { moveAlong(cx, n, &Turtle::forward); }
void primBack(ProcessContext& cx, int32_t n) { moveAlong(cx, n, &Turtle::back); }

// left and right: the angle may be "any", drawn from the range in :anyleft or :anyright.
void turnBy(ProcessContext& cx, int32_t n, void (Turtle::*turn)(LReal), const char* anyName) {
    // Turns change only the heading, so no move result is passed to afterMove.
    Turtle& t = turtleOf(cx);
    (t.*turn)(numberOrAnyFrom(input(cx, n, 0), anyName, kAnyTurn));
    finish(cx, n, nullptr);
}

void primLeft(ProcessContext& cx, int32_t n) { turnBy(cx, n, &Turtle::left, "anyleft"); }
void primRight(ProcessContext& cx, int32_t n) { turnBy(cx, n, &Turtle::right, "anyright"); }

void primHome(ProcessContext& cx, int32_t n) {
    // The main object has no home to go to: there it does nothing.
    if (currentObject(cx) == mainObjectRecord()) {
        finish(cx, n, nullptr);
        return;
    }
    // Like a move, home reports its result to afterMove after finish.
    const MoveResult r = turtleOf(cx).home();
    finish(cx, n, nullptr);
    afterMove(me(cx), r);
}

void primSetxy(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    Surface& s = surfaceOfTurtle(t);
    const AnyMargin m = anyMargin();
    // Both coordinates share one margin; x is read before y, so an error in x leaves y unread.
    const RealPoint p{cartesianCoordinate(input(cx, n, 0), s, true, m), cartesianCoordinate(input(cx, n, 1), s, false, m)};
    const MoveResult r = t.setPosition(p);
    finish(cx, n, nullptr);
    afterMove(me(cx), r);
}

void primDotSetpos(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    // A variant of setpos using dotSetPosition; the position is read in cartesian coordinates.
    const MoveResult r = t.dotSetPosition(readPosition(input(cx, n, 0), surfaceOfTurtle(t), true, anyMargin()));
    finish(cx, n, nullptr);
    afterMove(me(cx), r);
}

void primDotSetapos(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    // The absolute-coordinate counterpart of .setpos.
    const MoveResult r = t.dotSetAbsolutePosition(readPosition(input(cx, n, 0), surfaceOfTurtle(t), false, anyMargin()));
    finish(cx, n, nullptr);
    afterMove(me(cx), r);
}

// A list target is a position; any other input names an object whose turtle is faced.
void primTowards(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    tlogoobject* target = input(cx, n, 0);
    LReal h;
    if (target->IsList()) {
        h = t.towards(readPosition(target, surfaceOfTurtle(t), true, anyMargin()));
    } else {
        tmultiobject* other = nullptr;
        try {
            // A failed lookup is swallowed so that every failure is reported the same way, as
            // erTurtleUnknown naming the target.
            other = findObject(me(cx), target);
        } catch (eLogoException&) {
        }
        tTurtle* o = turtleObjectOf(other);
        if (!o) throw eLogoException(erTurtleUnknown, target);
        h = t.towardsTurtle(*o->turtle);
    }
    // The heading is reported, not applied.
    Ref<tlogoobject> v = makeReal(h);
    finish(cx, n, v.get());
}

void penMode(ProcessContext& cx, int32_t n, PenMode m) {
    // Shared by the four pen commands; only the mode changes.
    turtleOf(cx).setPenMode(m);
    finish(cx, n, nullptr);
}
void primPenup(ProcessContext& cx, int32_t n) { penMode(cx, n, PenMode::Up); }
void primPendown(ProcessContext& cx, int32_t n) { penMode(cx, n, PenMode::Down); }
void primPenreverse(ProcessContext& cx, int32_t n) { penMode(cx, n, PenMode::Reverse); }
void primPenerase(ProcessContext& cx, int32_t n) { penMode(cx, n, PenMode::Erase); }

// Reports [mode colour width pattern], the same order setpenstate reads.
void primPenstate(ProcessContext& cx, int32_t n) {
    const PenState p = turtleOf(cx).penState();
    ListBuilder b;
    Ref<tlogoobject> items[] = {penModeWord(p.mode), colourValue(static_cast<int32_t>(p.colour)), makeNumber(p.width),
                                makeInt(p.pattern)};
    for (auto& i : items) b.append(i.get());
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

void primSetpenstate(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    tlogoobject* v = input(cx, n, 0);
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    // Exactly four elements are collected: a fifth fails inside the loop and fewer fail after it,
    // both with erBadStructure.
    tlogoobject* e[4] = {};
    int count = 0;
    for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) {
        if (count == 4) throw eLogoException(erBadStructure, v);
        e[count++] = c->element;
    }
    if (count != 4) throw eLogoException(erBadStructure, v);
    PenState p;
    // All four values are read before setPenState, so a bad one leaves the pen unchanged; the
    // width and pattern readers accept "any" as their properties do.
    p.mode = penModeOfValue(e[0]);
    p.colour = rgbOfValue(e[1]);
    p.width = widthOf(e[2]);
    p.pattern = penPatternOf(e[3]);
    t.setPenState(p);
    finish(cx, n, nullptr);
}

// Reports [x y heading pen st-or-ht shape], with the position in cartesian coordinates.
void primTurtlestate(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    const RealPoint p = t.position();
    ListBuilder b;
    Ref<tlogoobject> items[] = {makeReal(p.x), makeReal(p.y), makeReal(t.heading()), penModeWord(t.penMode()),
                                makeRawWord(t.shown() ? "st" : "ht"), shapeValue(t)};
    for (auto& i : items) b.append(i.get());
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

void primHideturtle(ProcessContext& cx, int32_t n) {
    turtleOf(cx).setShown(false);
    finish(cx, n, nullptr);
}
void primShowturtle(ProcessContext& cx, int32_t n) {
    turtleOf(cx).setShown(true);
    finish(cx, n, nullptr);
}
void primShownP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(turtleOf(cx).shown())); }

void primDot(ProcessContext& cx, int32_t n) {
    turtleOf(cx).dot();
    finish(cx, n, nullptr);
}

void primPoint(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    tlogoobject* v = input(cx, n, 0);
    // "any" picks a size from 1 to 100; a given size must be at least 1.
    t.point(isAny(v) ? AnyRange{1, 100}.pick() : v->ToIntRange(1, 2147483647));
    finish(cx, n, nullptr);
}

void primDotcolor(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> v = colourValue(static_cast<int32_t>(turtleOf(cx).dotColour()));
    finish(cx, n, v.get());
}

LReal diameterOf(tlogoobject* v) {
    // Only a number is accepted; a word or list fails with erExpectNumber.
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    return v->ToReal();
}
void primCircle(ProcessContext& cx, int32_t n) {
    turtleOf(cx).circle(diameterOf(input(cx, n, 0)));
    finish(cx, n, nullptr);
}
void primFilledcircle(ProcessContext& cx, int32_t n) {
    turtleOf(cx).filledCircle(diameterOf(input(cx, n, 0)));
    finish(cx, n, nullptr);
}

void primFill(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    tlogoobject* mode = anyVariable("fillmode");
    int m = 0;
    // Fill mode 1 is used only when :fillmode is exactly 1; any other value, or none, gives mode
    // 0.
    if (mode && mode->IsNumber() && mode->ToReal() == 1) m = 1;
    t.fill(m);
    finish(cx, n, nullptr);
}

void primLabel(ProcessContext& cx, int32_t n) {
    // Any value can be a label; its printed text is drawn.
    turtleOf(cx).label(input(cx, n, 0)->PrintText(false));
    finish(cx, n, nullptr);
}

void primLabel2(ProcessContext& cx, int32_t n) {
    // Unlike label, label2 returns a move result, so afterMove runs for it.
    const MoveResult r = turtleOf(cx).label2(input(cx, n, 0)->PrintText(false));
    finish(cx, n, nullptr);
    afterMove(me(cx), r);
}

void primTextsize(ProcessContext& cx, int32_t n) {
    const TextMetrics m = turtleOf(cx).textSize(input(cx, n, 0)->PrintText(false));
    ListBuilder b;
    // Reports [width height ascent leading] of the text in the turtle's font.
    for (int v : {m.width, m.height, m.ascent, m.leading}) {
        Ref<tlogoobject> i = makeInt(v);
        b.append(i.get());
    }
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// settt face details: the font from [face details].
void primSettt(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    // The two inputs are joined into [face details], so settt goes through the same font reader as
    // the font property.
    Ref<tLogoList> value = makeCell(input(cx, n, 0), makeCell(input(cx, n, 1), nullptr));
    t.setFont(applyFontValue(t.font(), value.get()));
    finish(cx, n, nullptr);
}

void primStamp(ProcessContext& cx, int32_t n) {
    turtleOf(cx).stamp();
    finish(cx, n, nullptr);
}

// stamppicture picture: an image (its first picture) or the name of one.
void primStamppicture(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    tlogoobject* v = input(cx, n, 0);
    // loaded lives in the outer scope so image still points at valid data when stampPicture runs.
    ImageData loaded;
    const ImageData* image = nullptr;
    if (v->IsImage()) {
        image = &static_cast<tLogoImage*>(v)->data;
    } else if (v->IsWord() && !v->IsEmpty()) {
        loaded = loadImageByName(v->GetText(), false, LoadMode::FirstFrame);
        image = &loaded;
    } else {
        throw eLogoException(erExpectImage, v);
    }
    const tLogoPicture* p = image->firstPicture();
    // An image holding no picture fails with erEmptyImage instead of stamping nothing.
    if (!p) throw eLogoException(erEmptyImage, v);
    t.stampPicture(*p);
    finish(cx, n, nullptr);
}

// getimage [l u r d]: the background about the turtle. Transparent where it has the background
// colour unless bit 0 of imode (0..3; anything else counts as 0) is set.
void primGetimage(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    tlogoobject* v = input(cx, n, 0);
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    // The four sides must be finite numbers, each rounded to the nearest integer; for example
    // [10.4 5 10 5.6] becomes 10 5 10 6.
    std::int64_t side[4];
    int count = 0;
    for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) {
        if (count == 4 || !c->element->IsNumber()) throw eLogoException(erBadStructure, v);
        const LReal r = c->element->ToReal();
        if (!std::isfinite(r)) throw eLogoException(erBadStructure, v);
        side[count++] = nearest(r);
    }
    if (count != 4) throw eLogoException(erBadStructure, v);
    bool transparent = true;
    if (tlogoobject* mode = anyVariable("imode"); mode && mode->IsNumber()) {
        const LReal m = mode->ToReal();
        // imode 1 or 3 keeps the background colour; 0 or 2 makes it transparent; 2.5, 7 or a
        // non-number keep the default of transparent.
        if (m == std::trunc(m) && m >= 0 && m <= 3) transparent = (static_cast<int>(m) & 1) == 0;
    }
    Ref<tlogoobject> image = makeImage(imageFromPicture(t.capture(side[0], side[1], side[2], side[3], transparent)));
    finish(cx, n, image.get());
}

void primShapeimage(ProcessContext& cx, int32_t n) {
    std::optional<tLogoPicture> p = turtleOf(cx).appearance();
    // A turtle with no appearance yields an image built from empty ImageData instead of an error.
    Ref<tlogoobject> image = makeImage(p ? imageFromPicture(std::move(*p)) : ImageData{});
    finish(cx, n, image.get());
}

void primShaperectangle(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    // The turtle's screen rectangle, reported in the same [x y w h] form as ranges.
    Ref<tlogoobject> v = rectValue(surfaceOfTurtle(t), t.screenRect());
    finish(cx, n, v.get());
}

// wrap [rectangle] and window [something] [rectangle]: the rectangle is the last input.
void rangeCommand(ProcessContext& cx, int32_t n, int32_t most, bool wrap) {
    // n is the number of inputs given: wrap accepts up to 1 and window up to 2. With none the
    // range is nullopt, and only the last input is read as the rectangle.
    if (n > most) throw eLogoException(erTooManyInputs);
    Turtle& t = turtleOf(cx);
    std::optional<Rect> r;
    if (n > 0) r = fullRectOrNone(input(cx, n, n - 1), surfaceOfTurtle(t));
    if (wrap) t.wrap(r);
    else t.window(r);
    finish(cx, n, nullptr);
}
void primWrap(ProcessContext& cx, int32_t n) { rangeCommand(cx, n, 1, true); }
void primWindow(ProcessContext& cx, int32_t n) { rangeCommand(cx, n, 2, false); }

// The turtles named by a word or a list of words.
std::vector<tTurtle*> namedTurtles(ProcessContext& cx, tlogoobject* v) {
    // Names are resolved in order, and duplicates are kept.
    std::vector<tTurtle*> out;
    auto one = [&](tlogoobject* name) {
        if (!name->IsWord()) throw eLogoException(erExpectWord, name);
        tmultiobject* o = nullptr;
        try {
            // As in towards, lookup errors become erTurtleUnknown naming the word that failed.
            o = findObject(me(cx), name);
        } catch (eLogoException&) {
        }
        tTurtle* t = turtleObjectOf(o);
        if (!t) throw eLogoException(erTurtleUnknown, name);
        out.push_back(t);
    };
    if (v->IsList()) {
        for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) one(c->element);
    } else {
        one(v);
    }
    return out;
}

// Every name is resolved before any test, so one unknown name fails the whole call even when
// another turtle overlaps.
void primOverlapP(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    const bool rects = overlapModeIsRectangles();
    bool any = false;
    for (tTurtle* o : namedTurtles(cx, input(cx, n, 0)))
        if (o->turtle.get() != &t && o->turtle->shown() && t.shown() && t.overlaps(*o->turtle, rects)) any = true;
    finish(cx, n, makeBool(any));
}

void primOverlaplist(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    const bool rects = overlapModeIsRectangles();
    std::vector<tmultiobject*> hits;
    for (tTurtle* o : namedTurtles(cx, input(cx, n, 0)))
        if (o->turtle.get() != &t && o->turtle->shown() && t.shown() && t.overlaps(*o->turtle, rects)) hits.push_back(o);
    Ref<tLogoList> l = namesList(hits);
    finish(cx, n, l.get());
}

void primOverlapped(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    std::vector<tmultiobject*> hits;
    // Overlapping turtles with no owning object are left out of the list.
    for (Turtle* o : t.overlapped(overlapModeIsRectangles()))
        if (tTurtle* owner = ownerOf(o)) hits.push_back(owner);
    Ref<tLogoList> l = namesList(hits);
    finish(cx, n, l.get());
}

// Where readRectangle gives no rectangle, an empty Rect is widened by fullRectangle, so inside?
// and outside? always have a rectangle to test.
Rect fullRectInput(tlogoobject* v, const Surface& s) {
    std::optional<Rect> r = readRectangle(v, s, true);
    return fullRectangle(r ? *r : Rect{}, s);
}

void primInsideP(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    finish(cx, n, makeBool(t.inside(fullRectInput(input(cx, n, 0), surfaceOfTurtle(t)))));
}
void primOutsideP(ProcessContext& cx, int32_t n) {
    Turtle& t = turtleOf(cx);
    finish(cx, n, makeBool(t.outside(fullRectInput(input(cx, n, 0), surfaceOfTurtle(t)))));
}

void primClickedpos(ProcessContext& cx, int32_t n) {
    const Point c = turtleOf(cx).lastClick();
    // The click's y is negated before reporting: a click with y 40 reads as -40.
    Ref<tLogoList> l = pointValue(static_cast<LReal>(c.x), static_cast<LReal>(-c.y));
    finish(cx, n, l.get());
}

// ---- glide ----

// What glide does between two steps: run `todo`, or wait like `wait`, or only let others run.
struct GlideParams {
    // Defaults used when the parameter list leaves them out: steps of 5 and a wait of 30.
    LReal step = 5;
    std::int64_t wait = 30;
    Ref<tlogoobject> todo;  // nil when none was given
};

// One element of a glide path: a vector of the turtle's own frame, or a gap (pen up for the next).
struct GlideLeg {
    // own is in the turtle's own frame and is converted to the world only when the leg is walked.
    bool gap = false;
    RealPoint own;
};

// Compares the text with every "param" synonym of the key, as wordOfTable does.
bool isParamName(const std::string& text, std::string_view key) {
    for (const std::string& w : synonyms("param", key))
        if (sameName(w, text)) return true;
    return false;
}

// A non-number fails with erExpectNumber, and an infinity or NaN with erReal.
LReal finiteNumber(tlogoobject* v) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    const LReal r = v->ToReal();
    if (!std::isfinite(r)) throw eLogoException(erReal, v);
    return r;
}

// Reads name-value pairs. A name with no value, or an unknown name, fails with erBadStructure, and
// a later pair overrides an earlier one: [step -3 wait 10 step 4] gives step 4 and wait 10.
GlideParams readGlideParams(tlogoobject* v) {
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    GlideParams p;
    for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) {
        tlogoobject* name = c->element;
        if (!name->IsWord()) throw eLogoException(erExpectWord, name);
        if (!c->rest || !c->rest->element) throw eLogoException(erBadStructure, v);
        c = c->rest;
        tlogoobject* value = c->element;
        std::string text = name->GetText();
        if (!text.empty() && text[0] == '"') text.erase(0, 1);
        if (isParamName(text, "step")) {
            // The sign is dropped and a step of 0 becomes 1, so the walk below always advances.
            p.step = std::fabs(finiteNumber(value));
            if (p.step == 0) p.step = 1;
        } else if (isParamName(text, "wait")) {
            if (!value->IsNumber()) throw eLogoException(erExpectNumber, value);
            // The wait is made non-negative; 0 turns the pause off.
            p.wait = std::llabs(static_cast<long long>(value->ToInt()));
        } else if (isParamName(text, "todo")) {
            if (!value->IsList()) throw eLogoException(erExpectList, value);
            p.todo = value;
        } else {
            throw eLogoException(erBadStructure, name);
        }
    }
    return p;
}

// The whole path is read before the turtle moves, so a bad element further on draws nothing.
std::vector<GlideLeg> readGlidePath(tlogoobject* v) {
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    std::vector<GlideLeg> legs;
    for (auto* c = static_cast<tLogoList*>(v); c && c->element; c = c->rest) {
        tlogoobject* e = c->element;
        if (!e->IsList()) throw eLogoException(erExpectList2, e);
        auto* l = static_cast<tLogoList*>(e);
        // An empty list is a gap, recorded with no vector.
        if (l->IsEmpty()) {
            legs.push_back({true, {}});
            continue;
        }
        // Anything but exactly two numbers, such as [3] or [1 2 3], fails with erExpectList2.
        if (!l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
            throw eLogoException(erExpectList2, e);
        legs.push_back({false, {finiteNumber(l->element), finiteNumber(l->rest->element)}});
    }
    return legs;
}

// glide path parameters: walks each vector of the path in steps of `step`, pausing after every
// completed step. The turtle is found anew after every pause: the pause lets other processes run,
// and one of them may have erased it.
void primGlide(ProcessContext& cx, int32_t n) {
    // The Ref keeps the object alive across the pauses, though its turtle can still be erased.
    Ref<tmultiobject> self = me(cx);
    Turtle& first = turtleOf(cx);
    const std::vector<GlideLeg> path = readGlidePath(input(cx, n, 0));
    const GlideParams params = readGlideParams(input(cx, n, 1));
    const bool runTodo = params.todo && !params.todo->IsEmpty();
    const bool pause = !params.todo && params.wait != 0;

    auto current = [&]() -> Turtle& {
        tTurtle* t = turtleObjectOf(self.get());
        // An erased or missing turtle ends the glide with erInitTurtle; PenGuard then skips
        // restoring the pen.
        if (!t || t->erased) throw eLogoException(erInitTurtle);
        return *t->turtle;
    };
    // A glide that does not run to its end (a stop, an error, the process ended) leaves the pen
    // as it found it, not up in the middle of a vector.
    struct PenGuard {
        Ref<tmultiobject> self;
        PenMode saved;
        bool done = false;
        ~PenGuard() {
            if (done) return;
            if (tTurtle* t = turtleObjectOf(self.get()); t && !t->erased) t->turtle->setPenMode(saved);
        }
    } guard{self, first.penMode()};
    // The pen is raised before the first vector, so the first vector moves without drawing; after
    // each vector the saved mode is restored.
    first.setPenMode(PenMode::Up);

    auto betweenSteps = [&] {
        // The wait is in elapse units: with 60 units per second, a wait of 30 pauses 500
        // milliseconds.
        if (runTodo) runInstructionList(cx, params.todo.get());
        else if (pause) waitFor(cx, std::chrono::milliseconds(params.wait * 1000 / ellapseUnitsPerSecond()));
        else if (cx.yieldPoint) cx.yieldPoint(cx);
    };

    LReal open = 0;  // what is left of a step that the previous vector began
    for (const GlideLeg& leg : path) {
        if (leg.gap) {
            // A gap raises the pen for the vector after it; that vector then restores the saved
            // mode when it ends.
            current().setPenMode(PenMode::Up);
            continue;
        }
        {
            Turtle& t = current();
            // The heading points along the vector in world terms; y is negated as headingBetween
            // is given it.
            const RealPoint w = t.ownToWorld(leg.own);
            t.setHeading(Turtle::headingBetween({0, 0}, {w.x, -w.y}));
        }
        // The vector's length is walked in pieces along that heading.
        LReal remaining = std::hypot(leg.own.x, leg.own.y);
        while (remaining > 0) {
            // A step left open by the previous vector is completed first, before full steps
            // resume.
            const LReal piece = open > 0 ? open : params.step;
            // A remainder within rounding of the piece completes the step rather than leaving a
            // sliver of a step open for the next vector.
            const bool completes = remaining >= piece * (1 - 1e-12L);
            const LReal walk = completes ? std::min(piece, remaining) : remaining;
            const MoveResult r = current().forward(walk);
            afterMove(self.get(), r);
            if (!completes) {
                // With step 5 and a vector of length 12: walk 5, pause, walk 5, pause, walk 2,
                // leaving open = 3, so the next vector first walks 3 and then pauses.
                open = piece - remaining;
                break;
            }
            remaining = remaining - piece;
            // Rounding leftovers below the threshold are dropped so no zero-length walk follows.
            if (remaining < piece * 1e-12L) remaining = 0;
            open = 0;
            betweenSteps();
            // A stop requested during the pause ends the glide there; guard.done is still false,
            // so the pen goes back to the mode it had when the glide began.
            if (cx.stopPending) {
                finish(cx, n, nullptr);
                return;
            }
        }
        // The saved mode comes back at the end of every vector, not only at the end of the glide.
        current().setPenMode(guard.saved);
    }
    // Marking done stops the guard from restoring the pen a second time.
    guard.done = true;
    finish(cx, n, nullptr);
}

// ---- names a turtle shares with pages and panes ----

void primShowme(ProcessContext& cx, int32_t n);
// These four are declared ahead because the table below refers to them before their definitions.
void primHideme(ProcessContext& cx, int32_t n);
void primToFront(ProcessContext& cx, int32_t n);
void primToBack(ProcessContext& cx, int32_t n);

// Each row gives a primitive's name and input count; wrap and window, listed with 0 inputs and
// true in the next field, have their input count checked by rangeCommand itself.
const PrimitiveRow kTurtlePrimitives[] = {
    {"forward", DescKind::Main, 1, false, etFun, primForward},
    {"back", DescKind::Main, 1, false, etFun, primBack},
    {"left", DescKind::Main, 1, false, etFun, primLeft},
    {"right", DescKind::Main, 1, false, etFun, primRight},
    {"home", DescKind::Main, 0, false, etFun, primHome},
    {"setxy", DescKind::Main, 2, false, etFun, primSetxy},
    {".setpos", DescKind::Main, 1, false, etFun, primDotSetpos},
    {".setapos", DescKind::Main, 1, false, etFun, primDotSetapos},
    {"towards", DescKind::Main, 1, false, etFun, primTowards},
    {"penup", DescKind::Main, 0, false, etFun, primPenup},
    {"pendown", DescKind::Main, 0, false, etFun, primPendown},
    {"penreverse", DescKind::Main, 0, false, etFun, primPenreverse},
    {"penerase", DescKind::Main, 0, false, etFun, primPenerase},
    {"penstate", DescKind::Main, 0, false, etFun, primPenstate},
    {"setpenstate", DescKind::Main, 1, false, etFun, primSetpenstate},
    {"turtlestate", DescKind::Main, 0, false, etFun, primTurtlestate},
    {"hideturtle", DescKind::Main, 0, false, etFun, primHideturtle},
    {"showturtle", DescKind::Main, 0, false, etFun, primShowturtle},
    {"shown?", DescKind::Main, 0, false, etFun, primShownP},
    {"dot", DescKind::Main, 0, false, etFun, primDot},
    {"point", DescKind::Main, 1, false, etFun, primPoint},
    {"dotcolor", DescKind::Main, 0, false, etFun, primDotcolor},
    {"circle", DescKind::Main, 1, false, etFun, primCircle},
    {"filledcircle", DescKind::Main, 1, false, etFun, primFilledcircle},
    {"fill", DescKind::Main, 0, false, etFun, primFill},
    {"label", DescKind::Main, 1, false, etFun, primLabel},
    {"label2", DescKind::Main, 1, false, etFun, primLabel2},
    {"textsize", DescKind::Main, 1, false, etFun, primTextsize},
    {"settt", DescKind::Main, 2, false, etFun, primSettt},
    {"stamp", DescKind::Main, 0, false, etFun, primStamp},
    {"stamppicture", DescKind::Main, 1, false, etFun, primStamppicture},
    {"getimage", DescKind::Main, 1, false, etFun, primGetimage},
    {"shapeimage", DescKind::Main, 0, false, etFun, primShapeimage},
    {"shaperectangle", DescKind::Main, 0, false, etFun, primShaperectangle},
    {"wrap", DescKind::Main, 0, true, etFun, primWrap},
    {"window", DescKind::Main, 0, true, etFun, primWindow},
    {"overlap?", DescKind::Main, 1, false, etFun, primOverlapP},
    {"overlaplist", DescKind::Main, 1, false, etFun, primOverlaplist},
    {"overlapped", DescKind::Main, 0, false, etFun, primOverlapped},
    {"inside?", DescKind::Main, 1, false, etFun, primInsideP},
    {"outside?", DescKind::Main, 1, false, etFun, primOutsideP},
    {"clickedpos", DescKind::Main, 0, false, etFun, primClickedpos},
    {"glide", DescKind::Main, 2, false, etFun, primGlide},
    {"showme", DescKind::Main, 0, false, etFun, primShowme},
    {"hideme", DescKind::Main, 0, false, etFun, primHideme},
    {"toFront", DescKind::Main, 0, false, etFun, primToFront},
    {"toBack", DescKind::Main, 0, false, etFun, primToBack},
};

// showme, hideme, toFront and toBack: a turtle shows, hides or restacks itself; a pane does the
// same on its page; a page shown becomes the current page.
void primShowme(ProcessContext& cx, int32_t n) {
    // A turtle is tried first, then a pane with a surface, then a page with a surface; any other
    // object fails with erInitTurtle.
    tmultiobject* self = me(cx);
    if (tTurtle* t = turtleObjectOf(self)) t->turtle->setShown(true);
    else if (auto* pane = dynamic_cast<tlogopane*>(self); pane && pane->surface) pane->surface->setVisible(true);
    else if (auto* page = dynamic_cast<tlogopage*>(self); page && page->surface) showPageItself(page, true);
    else throw eLogoException(erInitTurtle);
    finish(cx, n, nullptr);
}

void primHideme(ProcessContext& cx, int32_t n) {
    tmultiobject* self = me(cx);
    // The same order of tests as showme, hiding instead.
    if (tTurtle* t = turtleObjectOf(self)) t->turtle->setShown(false);
    else if (auto* pane = dynamic_cast<tlogopane*>(self); pane && pane->surface) pane->surface->setVisible(false);
    else if (auto* page = dynamic_cast<tlogopage*>(self); page && page->surface) {
        showPageItself(page, false);
    } else {
        throw eLogoException(erInitTurtle);
    }
    finish(cx, n, nullptr);
}

// A pane goes to the top or the bottom of the panes on its page by being placed again.
void restackPane(tlogopane* pane, bool front) {
    // A pane with no parent surface is left where it is.
    Surface* page = pane->surface->parent();
    if (!page) return;
    // Removing a pane and adding it back at the same position puts it on top of its page.
    const Point at = pane->surface->positionInParent();
    if (front) {
        page->removeChild(pane->surface.get());
        page->addChild(pane->surface.get(), at);
        return;
    }
    // To send a pane to the back, every other pane on the same page is placed again at its own
    // position, in object-list order, so all of them end up above it. They are collected before
    // any is moved.
    std::vector<std::pair<Surface*, Point>> others;
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (auto* p = dynamic_cast<tlogopane*>(o); p && p != pane && p->surface && p->surface->parent() == page)
            others.push_back({p->surface.get(), p->surface->positionInParent()});
    for (auto& [s, pos] : others) {
        page->removeChild(s);
        page->addChild(s, pos);
    }
}

void primToFront(ProcessContext& cx, int32_t n) {
    tmultiobject* self = me(cx);
    // Pages are not handled here: for a page, toFront and toBack fail with erInitTurtle.
    if (tTurtle* t = turtleObjectOf(self)) t->turtle->toFront();
    else if (auto* pane = dynamic_cast<tlogopane*>(self); pane && pane->surface) restackPane(pane, true);
    else throw eLogoException(erInitTurtle);
    finish(cx, n, nullptr);
}

void primToBack(ProcessContext& cx, int32_t n) {
    tmultiobject* self = me(cx);
    if (tTurtle* t = turtleObjectOf(self)) t->turtle->toBack();
    else if (auto* pane = dynamic_cast<tlogopane*>(self); pane && pane->surface) restackPane(pane, false);
    else throw eLogoException(erInitTurtle);
    finish(cx, n, nullptr);
}

} // namespace

// Declares the table's properties on the turtle object, applies class defaults with the position,
// heading, home, coordinate and range properties passed as a separate list, then adds the
// properties that movable objects share.
void declareTurtleProperties(tmultiobject* turtleObject) {
    declareProperties(turtleObject, kTurtleProperties, std::size(kTurtleProperties));
    applyClassDefaults(turtleObject, kTurtleProperties, std::size(kTurtleProperties),
                       {prAPos, prPos, prHeading, prHomeState, prTurtleXCor, prTurtleYCor, prRangeStyle, prRange});
    declareMovableProperties(turtleObject);
}

void registerTurtleProcedures(tMainLogoObject& main, tmultiobject& turtleClass) {
    // The same primitives and property procedures go into both the main object's table and the
    // turtle class's, so both can call them; home does nothing when run by the main object.
    addPrimitives(main.procedures, kTurtlePrimitives);
    addPrimitives(turtleClass.procedures, kTurtlePrimitives);
    addPropertyProcedures(main.procedures, kTurtleProperties);
    addPropertyProcedures(turtleClass.procedures, kTurtleProperties);
}

} // namespace qm
