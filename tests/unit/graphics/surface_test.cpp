// Surfaces: coordinates and rounding, rectangles in every form, "any", home states, stacking order,
// reorder, hit testing (through the panes too), composition, panes on a page and the repaint area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "graphics/surface/surface.h"
#include "graphics/surface/surface_args.h"
#include "graphics/surface/turtle.h"
#include "values/language.h"
#include "values/logo_error.h"
#include "surface_test_util.h"

namespace qm {
namespace {

using test::item;
using test::errorCode;
using test::list;

// A plain box in the object layer, filled with one colour.
class Box : public SurfaceObject {
public:
    // The kind is passed straight through to kind(); the stacking test gives a full-page box kind
    // 2 as a selection frame, and bringToFront then leaves that box above the one it raises.
    Box(Rect r, Rgb c, int kind = 0) : m_rect(r), m_colour(c), m_kind(kind) {}
    int kind() const override { return m_kind; }
    bool shown() const override { return m_shown; }
    Rect screenRect() const override { return m_rect; }
    // The box's own rectangle is moved by the offset the surface passes and then cut to the clip.
    // A box of {2, 2, 4, 4} on a pane placed at (30, 5) therefore fills page pixels 32 to 33
    // across and 7 to 8 down, as the pane test expects.
    void drawOn(Bitmap& target, Point offset, const Rect& clip) override {
        Rect r{m_rect.left + offset.x, m_rect.top + offset.y, m_rect.right + offset.x, m_rect.bottom + offset.y};
        target.fill(r.intersected(clip), m_colour);
    }
    // Tested in the box's own coordinates and without looking at m_shown; the hidden-object cases
    // pass only because the surface asks shown() before it calls hit().
    bool hit(Point p) const override { return m_rect.contains(p.x, p.y); }
    // Both counters are public so the lifetime and clear-screen tests can read what the surface
    // did to the box.
    void surfaceGone() override { gone = true; }
    void goHome() override { ++homes; }

    // Public so a test can hide the box without the surface knowing; nothing is invalidated when
    // it changes.
    bool m_shown = true;
    bool gone = false;
    int homes = 0;

private:
    Rect m_rect;
    Rgb m_colour;
    int m_kind;
};

// The origin is the integer half of each side, so the odd 7 x 5 surface gets (3, 2). The default
// range runs from 0 to the last pixel column and row, and the upper left corner in turtle terms is
// the origin negated in x only, since y grows upwards.
TEST(SurfaceCoordinates, DefaultPageHasItsOriginAtTheCentre) {
    Surface page(Surface::kPageWidth, Surface::kPageHeight);
    EXPECT_EQ(page.origin(), (Point{398, 249}));
    EXPECT_EQ(page.upperLeft(), (RealPoint{-398, 249}));
    EXPECT_EQ(page.defaultRange(), (RangeBox{0, 795, 0, 498}));
    Surface odd(7, 5);
    EXPECT_EQ(odd.origin(), (Point{3, 2}));
}

// On a 796 x 499 page the origin is (398, 249): x 10.25 becomes 398 + 10.25 = 408.25 and y 20
// becomes 249 - 20 = 229. With the origin at (0, 0), y still flips sign, so (5, 5) becomes (5,
// -5).
TEST(SurfaceCoordinates, ConversionsBothWays) {
    Surface page(796, 499);
    EXPECT_EQ(page.toAbsolute({10.25L, 20}), (RealPoint{408.25L, 229}));
    EXPECT_EQ(page.toCartesian({408.25L, 229}), (RealPoint{10.25L, 20}));
    page.setOrigin({0, 0});
    EXPECT_EQ(page.toAbsolute({5, 5}), (RealPoint{5, -5}));
    EXPECT_EQ(page.upperLeft(), (RealPoint{0, 0}));
}

// Positions are rounded half away from zero, before the origin is applied.
TEST(SurfaceCoordinates, PixelRoundingIsHalfAwayFromZero) {
    // Each case gives a long double input and the pixel coordinate nearest() must return for it.
    struct Case {
        LReal in;
        std::int64_t out;
    };
    // Values a little below one half must not round up, and inputs of any size are clamped to plus
    // or minus kCoordLimit rather than overflowing.
    const Case cases[] = {{0.5L, 1},         {-0.5L, -1},  {2.5L, 3},   {-2.5L, -3},        {3.5L, 4},
                          {1.4999999L, 1},   {-1.4999999L, -1},         {0.49999999999999999995L, 0},
                          {2.99999999999999999L, 3},       {1e30L, kCoordLimit},           {-1e30L, -kCoordLimit}};
    for (const Case& c : cases) EXPECT_EQ(nearest(c.in), c.out) << static_cast<double>(c.in);
    // A NaN position maps to pixel 0 instead of raising an error.
    EXPECT_EQ(nearest(std::numeric_limits<LReal>::quiet_NaN()), 0);
    Surface page(796, 499);
    // (-0.5, 0.5) rounds first to (-1, 1), and only then is the origin applied: 398 - 1 = 397 and
    // 249 - 1 = 248. Applying the origin before rounding would give different pixels.
    EXPECT_EQ(page.toAbsolutePixel({-0.5L, 0.5L}), (Point{397, 248}));
}

struct RectCase {
    const char* text;
    bool cartesian;
    Rect expected;
};

class RectangleForms : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectangleForms, ReadsEveryForm) {
    Surface page(796, 499);
    const RectCase& c = GetParam();
    // readRectangle returns an optional; these forms must all give a rectangle, and the cartesian
    // flag decides whether the corners are converted through the page origin.
    auto r = readRectangle(list(c.text).get(), page, c.cartesian);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.expected) << c.text;
}

// Two lists are two corners. Four numbers are a corner plus a width and a height: 1 2 30 40 gives
// right 1 + 30 = 31 and bottom 2 + 40 = 42. One point, or a zero width or height, gives an empty
// rectangle at the corner. 1.5 2.5 rounds half away from zero to (2, 3), and adding 3 and 4 gives
// (5, 7).
INSTANTIATE_TEST_SUITE_P(
    Forms, RectangleForms,
    ::testing::Values(RectCase{"[1 2] [30 40]", false, {1, 2, 30, 40}}, RectCase{"1 2 [30 40]", false, {1, 2, 30, 40}},
                      RectCase{"1 2 30 40", false, {1, 2, 31, 42}}, RectCase{"[1 2] 30 40", false, {1, 2, 31, 42}},
                      RectCase{"5 6", false, {5, 6, 5, 6}}, RectCase{"[5 6]", false, {5, 6, 5, 6}},
                      RectCase{"1 2 0 10", false, {1, 2, 1, 2}}, RectCase{"1 2 10 0", false, {1, 2, 1, 2}},
                      RectCase{"1.5 2.5 3 4", false, {2, 3, 5, 7}},
                      // cartesian: corners converted, sizes not
                      RectCase{"[-10 10] [10 -10]", true, {388, 239, 408, 259}},
                      RectCase{"-10 10 20 30", true, {388, 239, 408, 269}}));

// An empty list means no rectangle and raises nothing. A word, five numbers, a list pair followed
// by a number and three numbers are each errors, and a first position with three items fails as a
// bad two-item list.
TEST(Rectangles, EmptyListIsNoRectangleAndBadShapesFail) {
    Surface page(796, 499);
    EXPECT_FALSE(readRectangle(list("").get(), page, false));
    EXPECT_EQ(errorCode([&] { readRectangle(item("word").get(), page, false); }), erExpectList);
    EXPECT_EQ(errorCode([&] { readRectangle(list("1 2 3 4 5").get(), page, false); }), erBadStructure);
    EXPECT_EQ(errorCode([&] { readRectangle(list("[1 2] [3 4] 5").get(), page, false); }), erBadStructure);
    EXPECT_EQ(errorCode([&] { readRectangle(list("1 2 3").get(), page, false); }), erBadStructure);
    EXPECT_EQ(errorCode([&] { readRectangle(list("[1 2 3] 4 5").get(), page, false); }), erExpectList2);
}

TEST(Rectangles, FullRectangleReachesTheEdgesAndIsOrdered) {
    Surface page(796, 499);
    // [x y 0 10] is empty, and as a full rectangle it reaches the bottom-right corner.
    const Rect r = *readRectangle(list("100 50 0 10").get(), page, false);
    EXPECT_TRUE(r.empty());
    // An empty side stretches to the surface's edge: width 0 reaches x 796 and height 10 stays 10
    // past y 50, but the result is measured to the full 499 because the rectangle was empty.
    EXPECT_EQ(fullRectangle(r, page), (Rect{100, 50, 796, 499}));
    // Corners given in reverse are swapped into order.
    EXPECT_EQ(fullRectangle({30, 40, 10, 20}, page), (Rect{10, 20, 30, 40}));
    // Only the zero-height side is stretched; the width of 20 is kept.
    EXPECT_EQ(fullRectangle({10, 20, 30, 20}, page), (Rect{10, 20, 30, 499}));
}

TEST(Positions, ListsAnyAndErrors) {
    Surface page(796, 499);
    // With the cartesian flag the list is returned as given, in turtle coordinates.
    EXPECT_EQ(readPosition(list("3 -4").get(), page, true), (RealPoint{3, -4}));
    EXPECT_EQ(errorCode([&] { readPosition(list("1 2 3").get(), page, true); }), erExpectList2);
    EXPECT_EQ(errorCode([&] { readPosition(item("word").get(), page, true); }), erExpectList2);
    EXPECT_EQ(errorCode([&] { readPosition(list("a 2").get(), page, true); }), erExpectNumber);
    // Run many times because "any" is random; each pick must stay 10 pixels inside every edge of
    // the 796 x 499 page.
    for (int i = 0; i < 200; ++i) {
        const RealPoint a = readPosition(item("any").get(), page, false);
        EXPECT_GE(a.x, 10);
        EXPECT_LT(a.x, 786);
        EXPECT_GE(a.y, 10);
        EXPECT_LT(a.y, 489);
        // One random coordinate; the other stays as given, in cartesian terms.
        const RealPoint c = readPosition(list("any 50").get(), page, true);
        EXPECT_EQ(c.y, 50);
        EXPECT_GE(c.x, 10 - 398);
        // The random x is in cartesian terms, so the pixel bounds 10 and 786 are shifted by the
        // origin's 398.
        EXPECT_LT(c.x, 786 - 398);
    }
}

TEST(Any, RangesMarginsAndTheEmptyInterval) {
    // With no argument the forward range tops out at 100; a single number n gives the range 1 to
    // n.
    EXPECT_EQ(anyRangeFrom(nullptr, kAnyForward).high, 100);
    EXPECT_EQ(anyRangeFrom(item("30").get(), kAnyForward).high, 30);
    EXPECT_EQ(anyRangeFrom(item("30").get(), kAnyForward).low, 1);
    // For turns, a list of two negative bounds is taken as absolute values and put in order, so
    // [-8 -3] picks from 3 to 8.
    const AnyRange r = anyRangeFrom(list("[-8 -3]")->element, kAnyTurn);
    for (int i = 0; i < 100; ++i) {
        const std::int64_t v = r.pick();  // absolute values, ordered: 3..8
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 8);
    }
    // The margin list gives x then y, so [4 6] has a y margin of 6.
    EXPECT_EQ((anyMarginFrom(list("[4 6]")->element).y), 6);
    // A margin of half the extent or more leaves no room: the middle is used.
    EXPECT_EQ(randomAxis(50, 100), 50);
    EXPECT_EQ(randomAxis(80, 100), 50);
    EXPECT_EQ(randomAxis(0, 1), 0);
    // A range with equal bounds always picks that bound.
    EXPECT_EQ((AnyRange{5, 5}.pick()), 5);
}

TEST(HomeStates, FormsAndErrors) {
    Surface page(796, 499);
    // The heading is normalised, so 450 comes back as 90.
    HomeState h = readHomeState(list("[1 2] 450").get(), page);
    EXPECT_EQ(h.position, (RealPoint{1, 2}));
    EXPECT_EQ(h.heading, 90);
    h = readHomeState(item("any").get(), page);
    EXPECT_GE(h.heading, 0);
    EXPECT_LT(h.heading, 360);
    // A position without a heading is a bad structure, while a word other than "any" is rejected
    // as not a list.
    EXPECT_EQ(errorCode([&] { readHomeState(list("[1 2]").get(), page); }), erBadStructure);
    EXPECT_EQ(errorCode([&] { readHomeState(item("word").get(), page); }), erExpectList);
}

TEST(Headings, NormalisedWithARemainder) {
    EXPECT_EQ(normaliseHeading(-90), 270);
    EXPECT_EQ(normaliseHeading(720), 0);
    // The check that folds 360 back to 0 runs after the remainder is taken, so a result that
    // rounds up to 360 never escapes the range [0, 360).
    EXPECT_EQ(normaliseHeading(-1e-30L), 0);  // 360 - tiny rounds to 360: folded to 0
    const LReal huge = normaliseHeading(1e30L);
    EXPECT_GE(huge, 0);
    EXPECT_LT(huge, 360);
    // Infinity and NaN have no remainder and raise erReal instead of returning a heading.
    EXPECT_EQ(errorCode([] { normaliseHeading(std::numeric_limits<LReal>::infinity()); }), erReal);
    EXPECT_EQ(errorCode([] { normaliseHeading(std::numeric_limits<LReal>::quiet_NaN()); }), erReal);
}

TEST(SurfaceBackground, ColourPixelsAndClearing) {
    Surface page(40, 30);
    page.background().setPixel(5, 5, kBlack);
    EXPECT_EQ(page.pixelAt(5, 5), kBlack);
    // Outside the bitmap: the background colour.
    EXPECT_EQ(page.pixelAt(-1, 3), kWhite);
    EXPECT_EQ(page.dotColourAt({1000, 0}), kWhite);
    // A new background colour repaints the whole bitmap, so the black pixel drawn earlier is gone.
    page.setBackgroundColour(rgb(0, 0, 255));
    EXPECT_EQ(page.pixelAt(5, 5), rgb(0, 0, 255));  // trails are lost
    EXPECT_EQ(page.pixelAt(100, 100), rgb(0, 0, 255));
    // A negative line width and a pattern number of 7 are both out of range, while the largest int
    // is accepted as a width.
    EXPECT_EQ(errorCode([&] { page.setLineWidth(-1); }), erMinMax);
    EXPECT_EQ(errorCode([&] { page.setLinePattern(7); }), erMinMax);
    page.setLineWidth(2147483647);
    // A negative size fails in the constructor itself.
    EXPECT_EQ(errorCode([] { Surface bad(-1, 10); }), erBadValue);
}

TEST(SurfaceBackground, ClearScreenSendsEveryObjectHome) {
    Surface page(40, 30);
    Box a({0, 0, 4, 4}, kBlack), b({0, 0, 4, 4}, kBlack);
    // Both boxes must be removed before the test ends, because they are declared after the page
    // and so are destroyed before it.
    page.addObject(&a);
    page.addObject(&b);
    page.background().setPixel(1, 1, kBlack);
    // clearScreen calls goHome once on each object and wipes the background to its colour.
    page.clearScreen();
    EXPECT_EQ(a.homes, 1);
    EXPECT_EQ(b.homes, 1);
    EXPECT_EQ(page.pixelAt(1, 1), kWhite);
    page.removeObject(&a);
    page.removeObject(&b);
}

// A page that nothing draws on never writes its pixels, yet reads, composes and resizes exactly as
// if it had: a program that only prints pays nothing for its page.
TEST(SurfaceBackground, PixelsAreMadeOnlyWhenDrawnOn) {
    // deferredFill holds a pending fill colour in place of written pixels; while it is set, the
    // background has not been made.
    Surface page(Surface::kPageWidth, Surface::kPageHeight, rgb(1, 2, 3));
    Surface pane(20, 10, rgb(255, 255, 0));
    page.addChild(&pane, {30, 5});
    Turtle t{page};
    auto unmade = [&] { return page.background().deferredFill().has_value(); };
    EXPECT_TRUE(unmade());
    EXPECT_EQ(page.pixelAt(10, 10), rgb(1, 2, 3));
    // With the pen up, moving and reading the colour under the turtle must not make the pixels.
    t.setPenMode(PenMode::Up);
    t.forward(100);
    t.right(45);
    t.forward(1000);
    EXPECT_EQ(t.dotColour(), rgb(1, 2, 3));
    // A colour change, a resize, a whole frame and a partial paint all keep the background unmade,
    // on the page and on its pane alike.
    page.setBackgroundColour(rgb(0, 0, 255));
    page.resize(900, 600);
    Bitmap f = page.frame();
    Bitmap off;
    page.paint(off, {0, 0, 50, 50});
    EXPECT_TRUE(unmade());
    EXPECT_TRUE(pane.background().deferredFill().has_value());
    EXPECT_EQ(f.pixel(899, 599), rgb(0, 0, 255));
    // The pane is placed at (30, 5), so column 29 still shows the page's new colour and column 30
    // the pane.
    EXPECT_EQ(f.pixel(29, 5), rgb(0, 0, 255));
    EXPECT_EQ(f.pixel(30, 5), rgb(255, 255, 0));
    // The pane is 10 rows tall from row 5, so row 14 is its last row and row 15 is the page again.
    EXPECT_EQ(off.pixel(31, 14), rgb(255, 255, 0));
    EXPECT_EQ(off.pixel(31, 15), rgb(0, 0, 255));

    // The first line makes them, and the rest of the page keeps its colour.
    t.setPenMode(PenMode::Down);
    t.setHeading(90);
    t.forward(10);
    // Drawing with the pen down is what forces the deferred fill into real pixels.
    EXPECT_FALSE(unmade());
    const Point at = nearestPoint(t.absolutePosition());
    EXPECT_EQ(page.pixelAt(at.x, at.y), kBlack);
    EXPECT_EQ(page.pixelAt(899, 599), rgb(0, 0, 255));
    EXPECT_EQ(page.frame().pixel(at.x, at.y), kBlack);
    // The pane is declared after the page and is destroyed first, so it is taken off the page
    // here.
    page.removeChild(&pane);
}

// Stacking: later objects are drawn on top and are the ones the mouse hits.
TEST(SurfaceStacking, LaterObjectsCoverAndWinHits) {
    Surface page(20, 20);
    Box red({2, 2, 10, 10}, rgb(255, 0, 0)), blue({6, 6, 14, 14}, rgb(0, 0, 255));
    page.addObject(&red);
    page.addObject(&blue);
    // Serials grow with each addition, and that gives the stacking order.
    EXPECT_GT(blue.serial(), red.serial());
    Bitmap f = page.frame();
    EXPECT_EQ(f.pixel(7, 7), rgb(0, 0, 255));
    EXPECT_EQ(f.pixel(3, 3), rgb(255, 0, 0));
    EXPECT_EQ(f.pixel(15, 15), kWhite);
    auto hit = page.hitTest({7, 7});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &blue);
    // The relative point is measured from the hit box's top left corner: (7 - 6, 7 - 6) gives (1,
    // 1).
    EXPECT_EQ(hit->relative, (Point{1, 1}));

    // Changing the stacking order changes the drawing and the hit test together.
    page.sendToBack(&blue);
    EXPECT_EQ(page.frame().pixel(7, 7), rgb(255, 0, 0));
    EXPECT_EQ(page.hitTest({7, 7})->object, &red);
    page.bringToFront(&blue);
    EXPECT_EQ(page.hitTest({7, 7})->object, &blue);

    // Hidden objects are neither drawn nor hit.
    blue.m_shown = false;
    // Hiding blue lets the point through to red beneath it, and where blue was alone nothing is
    // hit.
    EXPECT_EQ(page.hitTest({7, 7})->object, &red);
    EXPECT_EQ(page.frame().pixel(12, 12), kWhite);
    EXPECT_FALSE(page.hitTest({12, 12}));
    page.removeObject(&red);
    page.removeObject(&blue);
}

TEST(SurfaceStacking, BringToFrontLeavesTheSelectionFrameOnTop) {
    Surface page(20, 20);
    Box a({0, 0, 5, 5}, kBlack), b({0, 0, 5, 5}, kBlack), frame({0, 0, 20, 20}, kBlack, 2);
    page.addObject(&a);
    page.addObject(&b);
    page.addObject(&frame);
    page.bringToFront(&a);
    // a moves to the top of the ordinary objects but stays below the kind-2 frame.
    EXPECT_EQ(page.objects(), (std::vector<SurfaceObject*>{&b, &a, &frame}));
    page.removeObject(&a);
    page.removeObject(&b);
    page.removeObject(&frame);
}

class Reorder : public ::testing::Test {
protected:
    // The dirty area left by the additions is taken here, so a test can check that a reorder marks
    // nothing for repaint.
    void SetUp() override {
        for (Box* b : {&a, &b, &c, &d}) page.addObject(b);
        page.takeDirty();
    }
    void TearDown() override {
        for (Box* b : {&a, &b, &c, &d}) page.removeObject(b);
    }
    // A ReorderItem is either one object or, with the flag set, a block given as a list of
    // objects.
    static ReorderItem one(SurfaceObject* o) { return {o, false, {}}; }
    static ReorderItem block(std::vector<SurfaceObject*> v) { return {nullptr, true, std::move(v)}; }
    std::vector<SurfaceObject*> order() { return page.objects(); }

    Surface page{20, 20};
    Box a{{0, 0, 1, 1}, kBlack}, b{{0, 0, 1, 1}, kBlack}, c{{0, 0, 1, 1}, kBlack}, d{{0, 0, 1, 1}, kBlack};
};

TEST_F(Reorder, AWordGoesToTheBottom) {
    // Returns true because the order changed.
    EXPECT_TRUE(page.reorderToBottom(&c));
    EXPECT_EQ(order(), (std::vector<SurfaceObject*>{&c, &a, &b, &d}));
}

TEST_F(Reorder, EmptyBlockThenANamePutsItOnTop) {
    // An empty block leaves every unnamed object underneath, so a, named after it, ends on top.
    EXPECT_TRUE(page.reorder({block({}), one(&a)}));
    EXPECT_EQ(order(), (std::vector<SurfaceObject*>{&b, &c, &d, &a}));
}

TEST_F(Reorder, NamesFirstThenTheRestInOrder) {
    // The named objects go first in the order given, and the rest follow in their old order.
    EXPECT_TRUE(page.reorder({one(&c), one(&a)}));
    EXPECT_EQ(order(), (std::vector<SurfaceObject*>{&c, &a, &b, &d}));
}

TEST_F(Reorder, BlockKeepsObjectsBelowItUnderneath) {
    // [d [b c]]: d first, then a (below the block) goes in front, then b c, nothing above.
    EXPECT_TRUE(page.reorder({one(&d), block({&c, &b})}));
    EXPECT_EQ(order(), (std::vector<SurfaceObject*>{&a, &d, &b, &c}));
}

TEST_F(Reorder, TheCurrentOrderChangesNothingAndRepaintsNothing) {
    // Both calls return false when the requested order is the one already there, and nothing is
    // marked dirty.
    EXPECT_FALSE(page.reorder({one(&a), one(&b)}));
    EXPECT_FALSE(page.reorderToBottom(&a));
    EXPECT_TRUE(page.takeDirty().empty());
}

TEST_F(Reorder, ErrorsChangeNothing) {
    Box stranger({0, 0, 1, 1}, kBlack);
    // An object not on the page fails the whole request, and so do two blocks in one request; in
    // both cases the order checked afterwards is the original one.
    EXPECT_EQ(errorCode([&] { page.reorder({one(&b), one(&stranger)}); }), erTurtleUnknown);
    EXPECT_EQ(errorCode([&] { page.reorder({block({}), block({&a})}); }), erBadStructure);
    EXPECT_EQ(order(), (std::vector<SurfaceObject*>{&a, &b, &c, &d}));
}

TEST(SurfaceLifetime, ObjectsAreToldWhenTheSurfaceGoes) {
    Box a({0, 0, 1, 1}, kBlack);
    {
        Surface page(10, 10);
        // When the page's scope ends, its destructor calls surfaceGone on a, which is still on it.
        page.addObject(&a);
    }
    EXPECT_TRUE(a.gone);
    // A turtle whose surface went draws and moves nothing visible, and does not crash.
    auto page = std::make_unique<Surface>(50, 50);
    Turtle t(*page);
    // After the surface is destroyed the turtle's surface pointer is null, and every call after it
    // must not touch the old page.
    page.reset();
    EXPECT_EQ(t.surface(), nullptr);
    t.forward(10);
    t.dot();
    t.label("x");
    t.setShown(true);
}

TEST(SurfaceRepaint, InvalidateGrowsByHalfThePenAndThree) {
    Surface page(100, 100);
    page.takeDirty();
    // The rectangle is given with its corners reversed and is put in order first, to 10..20. It
    // then grows by 8 / 2 + 3 = 7 on each side, which gives 3..27.
    page.invalidate({20, 20, 10, 10}, 8);
    EXPECT_EQ(page.takeDirty(), (Rect{3, 3, 27, 27}));
    // takeDirty clears the area it returns, so a second call is empty.
    EXPECT_TRUE(page.takeDirty().empty());
    // A pen of 1 adds 1 / 2 + 3 = 3 in integer arithmetic, giving -53..8, which is clipped to the
    // surface at 0..8.
    page.invalidate({-50, -50, 5, 5}, 1);
    EXPECT_EQ(page.takeDirty(), (Rect{0, 0, 8, 8}));  // never beyond the surface
}

TEST(SurfaceResize, KeepsThePictureAndMovesTheDefaultRange) {
    Surface page(20, 20);
    page.background().setPixel(3, 3, kBlack);
    // The kept pixels stay where they were, new area takes the background colour, and the default
    // range follows the new size.
    page.resize(30, 10);
    EXPECT_EQ(page.width(), 30);
    EXPECT_EQ(page.pixelAt(3, 3), kBlack);
    EXPECT_EQ(page.pixelAt(25, 5), kWhite);
    EXPECT_EQ(page.defaultRange(), (RangeBox{0, 29, 0, 9}));
}

// A pane is a surface placed on a page: its own picture and objects show at its place, over the
// page's objects, and what changes on it is repainted on the page too.
TEST(Panes, ComposedAtTheirPlaceOnThePage) {
    Surface page(60, 40);
    // The pane is 20 x 10 and placed at (30, 5), so it covers columns 30 to 49 and rows 5 to 14 of
    // the page.
    Surface pane(20, 10, rgb(255, 255, 0));
    Box pageBox({0, 0, 60, 40}, rgb(0, 255, 0));
    page.addObject(&pageBox);
    page.addChild(&pane, {30, 5});
    Box paneBox({2, 2, 4, 4}, rgb(255, 0, 0));
    pane.addObject(&paneBox);
    Bitmap f = page.frame();
    EXPECT_EQ(f.pixel(29, 5), rgb(0, 255, 0));
    EXPECT_EQ(f.pixel(30, 5), rgb(255, 255, 0));
    EXPECT_EQ(f.pixel(49, 14), rgb(255, 255, 0));
    EXPECT_EQ(f.pixel(50, 14), rgb(0, 255, 0));
    EXPECT_EQ(f.pixel(32, 7), rgb(255, 0, 0));
    EXPECT_EQ(f.pixel(34, 7), rgb(255, 255, 0));

    page.takeDirty();
    // A change on the pane marks the same area of the page, shifted by the pane's place, so page
    // pixel (30, 5) is dirty and (29, 5) is not.
    pane.invalidate({0, 0, 1, 1}, 0);
    const Rect d = page.takeDirty();
    EXPECT_TRUE(d.contains(30, 5));
    EXPECT_FALSE(d.contains(29, 5));

    // A paint of part of the page only composes that part, into an off-screen bitmap that grows.
    Bitmap off;
    // The off-screen bitmap starts empty and is grown to reach the painted area's right edge of
    // 35.
    page.paint(off, {25, 0, 35, 10});
    EXPECT_EQ(off.width(), 35);
    EXPECT_EQ(off.pixel(31, 6), rgb(255, 255, 0));
    EXPECT_EQ(off.pixel(20, 5), kBlack);  // outside the update: untouched

    // Hiding the pane uncovers the page box beneath it; taking the pane off the page does the
    // same.
    pane.setVisible(false);
    EXPECT_EQ(page.frame().pixel(32, 7), rgb(0, 255, 0));
    pane.setVisible(true);
    pane.removeObject(&paneBox);
    page.removeChild(&pane);
    EXPECT_EQ(page.frame().pixel(32, 7), rgb(0, 255, 0));
    page.removeObject(&pageBox);
}

// The hit test of the mouse through a page and the panes on it. The page (60x40) has a box at its
// top-left and one over where its two panes overlap; the lower pane (20x20 at 20,5) has a box; the
// upper pane (20x20 at 30,10, placed last, so composed on top) holds a nested pane (4x4 at 8,8).
class SurfaceTree : public ::testing::Test {
protected:
    // An owner that can refuse the mouse, for the surface or for one of its objects.
    struct Owner : SurfaceOwner {
        // takes refuses the mouse for the whole surface, and refused names one object that may not
        // take it.
        bool takes = true;
        const SurfaceObject* refused = nullptr;
        bool takesMouse() const override { return takes; }
        bool objectTakesMouse(const SurfaceObject& o) const override { return &o != refused; }
    };

    // upper is added after lower, so it is composed on top of lower where they overlap.
    void SetUp() override {
        page.addObject(&corner);
        page.addObject(&overPanes);
        page.addChild(&lower, {20, 5});
        page.addChild(&upper, {30, 10});
        upper.addChild(&nested, {8, 8});
        lower.addObject(&onLower);
        page.setOwner(&pageOwner);
        lower.setOwner(&lowerOwner);
        upper.setOwner(&upperOwner);
    }
    void TearDown() override {
        lower.removeObject(&onLower);
        page.removeObject(&corner);
        page.removeObject(&overPanes);
    }

    struct Case {
        const char* what;
        Point at;
        Surface* surface;
        SurfaceObject* object;
        Point relative;
    };
    void expectHits(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // hitTree reports the surface that took the point, the object on it or null for its
            // background, and the point relative to that object or surface.
            const SurfaceHit h = page.hitTree(c.at);
            EXPECT_EQ(h.surface, c.surface);
            EXPECT_EQ(h.object, c.object);
            EXPECT_EQ(h.relative, c.relative);
        }
    }

    // nested sits at (8, 8) on upper, so on the page it covers (38, 18) to (41, 21).
    Surface page{60, 40}, lower{20, 20}, upper{20, 20}, nested{4, 4};
    Box corner{{0, 0, 10, 10}, kBlack}, overPanes{{36, 20, 40, 24}, kBlack}, onLower{{1, 1, 5, 5}, kBlack};
    Owner pageOwner, lowerOwner, upperOwner;
};

TEST_F(SurfaceTree, TurtlesThenTopmostPaneThenTheSurface) {
    // Points on the panes are made relative to each pane: (25, 20) on lower at (20, 5) is (5, 15),
    // and (39, 19) on nested at page (38, 18) is (1, 1).
    expectHits({
        {"a box of the page", {5, 5}, &page, &corner, {5, 5}},
        {"the page's background", {2, 30}, &page, nullptr, {2, 30}},
        {"a box of the page over both panes comes first", {37, 21}, &page, &overPanes, {1, 1}},
        {"a box on the lower pane", {22, 7}, &lower, &onLower, {1, 1}},
        {"the lower pane's background", {25, 20}, &lower, nullptr, {5, 15}},
        {"where the panes overlap, the one placed last", {32, 12}, &upper, nullptr, {2, 2}},
        {"a pane on a pane", {39, 19}, &nested, nullptr, {1, 1}},
        {"the last pixel of the upper pane", {49, 29}, &upper, nullptr, {19, 19}},
        {"just past it", {50, 30}, &page, nullptr, {50, 30}},
    });
}

TEST_F(SurfaceTree, RefusedOrHiddenPartsLetThePointThrough) {
    // With overPanes refused, the point falls to the lower pane, since upper is refused too: (37,
    // 21) becomes (17, 16) on lower.
    pageOwner.refused = &overPanes;
    // When upper refuses the mouse, its nested pane is passed over with it.
    upperOwner.takes = false;
    expectHits({
        {"a refused box: the pane beneath", {37, 21}, &lower, nullptr, {17, 16}},
        {"a pane that refuses: the one beneath", {32, 12}, &lower, nullptr, {12, 7}},
        {"and what lies on it with it", {39, 19}, &lower, nullptr, {19, 14}},
        {"no pane beneath: the page", {45, 28}, &page, nullptr, {45, 28}},
    });
    upperOwner.takes = true;
    // A hidden pane is skipped in the same way as one that refuses.
    upper.setVisible(false);
    // A refused box with no pane beneath it leaves the page's background to take the point.
    pageOwner.refused = &corner;
    expectHits({
        {"a hidden pane is not there", {32, 12}, &lower, nullptr, {12, 7}},
        {"a refused box on no pane: the page", {5, 5}, &page, nullptr, {5, 5}},
    });
    // A surface without an owner lets every shown object take the mouse.
    page.setOwner(nullptr);
    expectHits({{"no owner", {5, 5}, &page, &corner, {5, 5}}});
}

TEST(Words, PenModesAndRangeStylesByInternalWord) {
    // The words given are matched to pen modes and range styles, and a word that names none, such
    // as "penup" used as a range style, raises erBadValue.
    EXPECT_EQ(penModeFromWord("PenReverse"), PenMode::Reverse);
    EXPECT_EQ(rangeStyleFromWord("bounce"), RangeStyle::Bounce);
    EXPECT_EQ(errorCode([] { penModeFromWord("sideways"); }), erBadValue);
    EXPECT_EQ(errorCode([] { rangeStyleFromWord("penup"); }), erBadValue);
}

} // namespace
} // namespace qm
