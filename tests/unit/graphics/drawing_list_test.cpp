// Drawing lists: compiling (items, modes, caps and errors), laying out, and hit tests just inside and
// just outside each figure's tolerance.
#include <gtest/gtest.h>

#include <chrono>

#include "graphics/drawlist_prims.h"
#include "graphics/drawlist/vector_shape.h"
#include "values/logo_error.h"
#include "values/reader.h"
#include "test_engine.h"

namespace qm {
namespace {

using DrawingListTest = testing::EngineFixture;

// The drawing list written in a text as the single element of a list: "[[forward 10]]" is the
// list [forward 10].
Ref<tlogoobject> listOf(std::string_view text) {
    Ref<tLogoList> l = parse(text);
    return Ref<tlogoobject>(static_cast<tLogoList*>(l->element)->element);
}

std::vector<DrawItemKind> kinds(const std::vector<DrawItem>& items) {
    std::vector<DrawItemKind> out;
    for (const DrawItem& i : items) out.push_back(i.kind);
    return out;
}

errorConst compileError(std::string_view text, const DrawListEnv& env) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf(text);
    try {
        d.compile(l.get(), DrawSetup{}, env);
    } catch (const eLogoException& e) {
        return e.code;
    }
    return erUnexpected;
}

TEST_F(DrawingListTest, VectorSquareGoesUpFirstAndEmitsTheAttributesOnce) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf("[[10 90 10 90 10 90 10 90]]");
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    const auto items = d.items();
    using K = DrawItemKind;
    ASSERT_EQ(kinds(items), (std::vector<K>{K::PenColour, K::Fill, K::PenWidth, K::PenStyle, K::Polyline}));
    const std::vector<DrawPoint> square{{0, 0}, {0, -10}, {10, -10}, {10, 0}, {0, 0}};
    EXPECT_EQ(items.back().points, square);
}

TEST_F(DrawingListTest, AnAttributeSetTwiceToTheSameValueEmitsOneItem) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf("[[penColour 4 penColour 4 forward 10 penColour 4 forward 10]]");
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    int colours = 0, lines = 0;
    for (const DrawItem& i : d.items()) {
        colours += i.kind == DrawItemKind::PenColour;
        lines += i.kind == DrawItemKind::Polyline;
    }
    EXPECT_EQ(colours, 1);
    EXPECT_EQ(lines, 1);  // the line goes on: nothing became pending
}

TEST_F(DrawingListTest, PolygonIsClosedAndFilled) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf("[[polygon [forward 20 right 120 forward 20 right 120 forward 20]]]");
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    const auto items = d.items();
    ASSERT_EQ(items.back().kind, DrawItemKind::Polygon);
    EXPECT_EQ(items.back().points.front(), items.back().points.back());
    EXPECT_EQ(items.back().points.size(), 4u);
}

TEST_F(DrawingListTest, FullEllipsesStayEllipsesUnlessTurnedOffTheAxes) {
    tDrawingList circle;
    Ref<tlogoobject> c = listOf("[[circle 10]]");
    circle.compile(c.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    circle.layout(50, 50, 1, 1, 0);
    EXPECT_EQ(circle.deviceItems().back().kind, DrawItemKind::Ellipse);

    tDrawingList e;
    Ref<tlogoobject> l = listOf("[[ellipse [20 10]]]");
    e.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    e.layout(50, 50, 1, 1, 45);
    EXPECT_EQ(e.deviceItems().back().kind, DrawItemKind::Polyline);
    e.layout(50, 50, 1, 1, 90);
    const DeviceItem swapped = e.deviceItems().back();
    EXPECT_EQ(swapped.kind, DrawItemKind::Ellipse);
    EXPECT_EQ(swapped.halfW, 5);
    EXPECT_EQ(swapped.halfH, 10);
}

TEST_F(DrawingListTest, RepeatsAreCappedAtTenThousand) {
    const auto figures = drawingListFigures(listOf("[[repeat 20000 [penup forward 1 pendown forward 1]]]").get(),
                                            logoDrawListEnv(nullptr));
    EXPECT_EQ(figures.size(), 10000u);
}

// The point buffer grows: a line of 15000 points stays one line with every point.
TEST_F(DrawingListTest, LongPolylinesKeepEveryPoint) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf("[[repeat 3 [repeat 5000 [forward 1 right 0.01]]]]");
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    const auto items = d.items();
    ASSERT_EQ(items.back().kind, DrawItemKind::Polyline);
    EXPECT_EQ(items.back().points.size(), 15001u);
}

// Nested counts multiply: 10000 x 10000 x 10000 steps would never end. The total of items and points
// is capped and the compile ends with an error long before.
TEST_F(DrawingListTest, NestedRepeatsEndWithAnErrorAtTheCap) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(compileError("[[10000 [10000 [10000 [1 1]]]]]", logoDrawListEnv(nullptr)), erNumTooBig);
    EXPECT_EQ(compileError("[[repeat 10000 [repeat 10000 [penup forward 1 pendown dot]]]]", logoDrawListEnv(nullptr)),
              erNumTooBig);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Steps that make nothing (pen up, turns) are not capped; the checkpoint ends them on a stop request.
TEST_F(DrawingListTest, ACheckpointCanEndALongCompile) {
    DrawListEnv env = logoDrawListEnv(nullptr);
    int calls = 0;
    env.checkpoint = [&] {
        if (++calls == 3) throw eLogoException(erUser);
    };
    EXPECT_EQ(compileError("[[penup 10000 [10000 [10000 [0 1]]]]]", env), erUser);
    EXPECT_EQ(calls, 3);
}

struct ErrorCase {
    const char* list;
    errorConst code;
};

class DrawingListErrorTest : public testing::EngineFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DrawingListErrorTest, RaisesItsCode) {
    EXPECT_EQ(compileError(GetParam().list, logoDrawListEnv(nullptr)), GetParam().code) << GetParam().list;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DrawingListErrorTest,
    ::testing::Values(ErrorCase{"[[forward 10 20]]", erDrawingMissingComm}, ErrorCase{"[[10 forward 10]]", erDrawingComm},
                      ErrorCase{"[[bogus]]", erDrawingComm}, ErrorCase{"[[polygon]]", erDrawingMissingList},
                      ErrorCase{"[[polygon 5]]", erExpectList}, ErrorCase{"[[drawspline]]", erDrawingMissingList},
                      ErrorCase{"[[repeat 2]]", erDrawingMissingList}, ErrorCase{"[[repeat 2 3]]", erExpectList},
                      ErrorCase{"[[outline]]", erDrawingMissingPoints}, ErrorCase{"[[drawvectors]]", erDrawingMissingPoints},
                      ErrorCase{"[[outline [[1]]]]", erDrawingWrongPoints}, ErrorCase{"[[outline [5]]]", erDrawingWrongPoints},
                      ErrorCase{"[[font]]", erDrawingMissingFont}, ErrorCase{"[[label]]", erDrawingMissingText},
                      ErrorCase{"[[penColour]]", erDrawingMissingColor}, ErrorCase{"[[fillColour]]", erDrawingMissingColor},
                      ErrorCase{"[[fillPattern]]", erDrawingMissingFP}, ErrorCase{"[[penPattern]]", erDrawingMissingPP},
                      ErrorCase{"[[forward]]", erDrawingMissingNumber}, ErrorCase{"[[circle]]", erDrawingMissingNumber},
                      ErrorCase{"[[ellipse]]", erDrawingMissingNumber2}, ErrorCase{"[[pos]]", erDrawingMissingNumber2},
                      ErrorCase{"[[ellipse [1 2 3]]]", erBadStructure}, ErrorCase{"[[pos 5]]", erExpectList2},
                      ErrorCase{"[[[a]]]", erExpectWord}, ErrorCase{"[[fillPattern 8]]", erMinMax},
                      ErrorCase{"[[penPattern 7]]", erMinMax}));

// Hit tests at (100, 100) with scale 1 and heading 0: a point just inside a figure's tolerance hits,
// one pixel further out misses.
struct HitCase {
    const char* list;
    Point inside;
    Point outside;
};

class DrawingListHitTest : public testing::EngineFixture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(DrawingListHitTest, InsideHitsOutsideMisses) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf(GetParam().list);
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    d.layout(100, 100, 1, 1, 0);
    EXPECT_TRUE(d.hit(GetParam().inside)) << GetParam().list;
    EXPECT_FALSE(d.hit(GetParam().outside)) << GetParam().list;
}

INSTANTIATE_TEST_SUITE_P(
    Figures, DrawingListHitTest,
    ::testing::Values(
        // a thin line: tolerance 4 plus half the pen
        HitCase{"[[forward 40]]", {104, 80}, {105, 80}},
        // a wide line: tolerance 1 once the pen is wider than 3
        HitCase{"[[penWidth 6 forward 40]]", {104, 80}, {105, 80}},
        // a square: inside by the crossing rule, and its edges with tolerance 1 plus half the pen
        HitCase{"[[polygon [40 90 40 90 40 90 40]]]", {141, 80}, {142, 80}},
        HitCase{"[[polygon [40 90 40 90 40 90 40]]]", {120, 80}, {142, 50}},
        // dots: a small one gets tolerance 4, a larger one 1, plus half the size
        HitCase{"[[point 2]]", {105, 100}, {106, 100}},
        HitCase{"[[point 10]]", {106, 100}, {107, 100}},
        // a circle's outline: within 4 of the sum of the focal distances, not its centre
        HitCase{"[[circle 40]]", {122, 100}, {100, 100}},
        HitCase{"[[circle 40]]", {118, 100}, {123, 100}},
        // a filled circle: the whole disc and half a pixel more
        HitCase{"[[filledcircle 40]]", {120, 100}, {121, 100}},
        HitCase{"[[filledcircle 40]]", {100, 100}, {100, 121}}));

TEST_F(DrawingListTest, LabelsHitInsideTheirTurnedText) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf("[[font [[DejaVu Sans] [12]] heading 90 label \"abc]]");
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    d.layout(100, 100, 1, 1, 0);
    // Turned a quarter clockwise the text runs downward, its cells to the left of the position.
    EXPECT_TRUE(d.hit({98, 105}));
    EXPECT_FALSE(d.hit({98, 95}));
    EXPECT_FALSE(d.hit({103, 105}));
}

TEST_F(DrawingListTest, LayoutGivesBoundsHotSpotAndRepaintRectangle) {
    tDrawingList d;
    Ref<tlogoobject> l = listOf("[[10 90 20]]");
    d.compile(l.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    d.layout(100, 100, 1, 1, 0);
    // Points (100,100) (100,90) (120,90) with a margin of 1 for the thin pen.
    EXPECT_EQ(d.boundingRect(), (Rect{99, 89, 122, 102}));
    EXPECT_EQ(d.size(), (Point{23, 13}));
    EXPECT_EQ(d.hotSpot(), (Point{1, 11}));
    EXPECT_EQ(d.repaintRect(), (Rect{95, 85, 126, 106}));
    // Scaled by two and turned a quarter: twice as large, going right first, and the pen (now two
    // pixels wide) widens the margin to 2.
    d.layout(100, 100, 2, 2, 90);
    EXPECT_EQ(d.boundingRect(), (Rect{98, 98, 123, 143}));
}

TEST_F(DrawingListTest, PictureHasAMaskExactlyWhereFiguresCover) {
    std::optional<DrawnPicture> p = drawingListPicture(listOf("[[fillColour 4 polygon [10 90 10 90 10 90 10]]]").get(),
                                                       logoDrawListEnv(nullptr));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->colour.width(), 13);
    EXPECT_EQ(p->mask.pixel(0, 0), kWhite);   // the margin around the square
    EXPECT_EQ(p->colour.pixel(0, 0), kBlack);
    EXPECT_EQ(p->mask.pixel(6, 6), kBlack);   // inside
    EXPECT_EQ(p->hotSpot, (Point{1, 11}));
    EXPECT_FALSE(drawingListPicture(listOf("[[penup forward 10]]").get(), logoDrawListEnv(nullptr)));
}

// A shape of one list turns with the heading; a shape of several lists shows the frame it is set to,
// unturned.
TEST_F(DrawingListTest, VectorShapesTurnOrChooseFrames) {
    VectorShape one;
    Ref<tlogoobject> arrow = listOf("[[forward 20]]");
    one.set(arrow.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    ASSERT_EQ(one.frameCount(), 1u);
    one.layout(100, 100, 0, 1, 1);
    EXPECT_EQ(one.rect(), (Rect{99, 79, 102, 102}));  // upward
    EXPECT_TRUE(one.hit({100, 85}));
    one.layout(100, 100, 90, 1, 1);
    EXPECT_EQ(one.rect(), (Rect{99, 99, 122, 102}));  // to the right
    EXPECT_TRUE(one.hit({115, 100}));
    EXPECT_FALSE(one.hit({100, 85}));
    one.setFollowsHeading(false);
    one.layout(100, 100, 90, 1, 1);
    EXPECT_EQ(one.rect(), (Rect{99, 79, 102, 102}));

    VectorShape frames;
    Ref<tlogoobject> two = listOf("[[[forward 20] [right 90 forward 30]]]");
    frames.set(two.get(), DrawSetup{}, logoDrawListEnv(nullptr));
    ASSERT_EQ(frames.frameCount(), 2u);
    frames.layout(100, 100, 90, 1, 1);
    EXPECT_EQ(frames.rect(), (Rect{99, 79, 102, 102}));  // frame 1, never turned
    frames.setFrame(1);
    frames.layout(100, 100, 90, 1, 1);
    EXPECT_EQ(frames.rect(), (Rect{99, 99, 132, 102}));
    frames.setFrame(2);  // wraps around
    EXPECT_EQ(frames.frame(), 0u);
}

} // namespace
} // namespace qm
