// Background painting with pictures: captures with each mode bit, every placement style of a put
// picture, and the undo slot.
#include <gtest/gtest.h>

#include "graphics/paint/paint.h"

namespace qm {
namespace {

constexpr Rgb kRed = 0x0000FF;
constexpr Rgb kBlue = 0xFF0000;

// A 40 x 30 surface on white with a red 4 x 4 block at (10, 10).
struct PaintFixture : ::testing::Test {
    Surface surface{40, 30, kWhite};
    void SetUp() override { surface.background().fill(Rect{10, 10, 14, 14}, kRed); }
};

// A 3 x 2 picture: blue, with its middle top pixel transparent.
tLogoPicture bluePicture() {
    Bitmap colour = *Bitmap::create(3, 2, kBlue);
    Bitmap mask = *Bitmap::create(3, 2, kBlack);
    mask.setPixel(1, 0, kWhite);
    return *makePicture(std::move(colour), std::move(mask), 0, 0, 0);
}

using CaptureTest = PaintFixture;

TEST_F(CaptureTest, TransparentWhereBackgroundColouredWithHotSpotInTheCentre) {
    std::optional<ImageData> image = capturePicture(surface, Rect{8, 8, 16, 14}, 0);
    ASSERT_TRUE(image);
    const tLogoPicture* p = image->firstPicture();
    ASSERT_TRUE(p && p->mask);
    EXPECT_EQ(p->width(), 8);
    EXPECT_EQ(p->height(), 6);
    EXPECT_TRUE(p->transparentAt(0, 0));
    EXPECT_FALSE(p->transparentAt(2, 2));
    EXPECT_EQ(p->colour->pixel(2, 2), kRed);
    EXPECT_EQ(p->colour->pixel(0, 0), kBlack);  // transparent pixels are black in the colour bitmap
    EXPECT_EQ(p->hotX, 4);
    EXPECT_EQ(p->hotY, 3);
}

TEST_F(CaptureTest, BitOneIsOpaqueAndBitTwoPutsTheHotSpotAtTheCorner) {
    std::optional<ImageData> image = capturePicture(surface, Rect{8, 8, 16, 14}, kCaptureOpaque | kCaptureHotSpotZero);
    ASSERT_TRUE(image);
    const tLogoPicture* p = image->firstPicture();
    EXPECT_FALSE(p->mask);
    EXPECT_EQ(p->colour->pixel(0, 0), kWhite);
    EXPECT_EQ(p->hotX, 0);
    EXPECT_EQ(p->hotY, 0);
}

TEST_F(CaptureTest, AllBackgroundIsFullyTransparent) {
    const std::optional<ImageData> image = capturePicture(surface, Rect{20, 20, 30, 25}, 0);
    const tLogoPicture* p = image->firstPicture();
    for (int y = 0; y < p->height(); ++y)
        for (int x = 0; x < p->width(); ++x) EXPECT_TRUE(p->transparentAt(x, y));
}

TEST_F(CaptureTest, ARectangleOutsideTheBackgroundCapturesAllOfItUnlessBitFourIsSet) {
    const std::optional<ImageData> whole = capturePicture(surface, Rect{100, 100, 120, 120}, kCaptureOpaque);
    const tLogoPicture* p = whole->firstPicture();
    EXPECT_EQ(p->width(), 40);
    EXPECT_EQ(p->height(), 30);
    // With bit 4 the rectangle stands as given: outside reads as the background colour.
    const std::optional<ImageData> corner = capturePicture(surface, Rect{36, 26, 44, 34}, kCaptureOpaque | kCaptureUnclipped);
    const tLogoPicture* q = corner->firstPicture();
    EXPECT_EQ(q->width(), 8);
    EXPECT_EQ(q->colour->pixel(6, 6), kWhite);
    // ... and an empty one gives an image without pixels.
    std::optional<ImageData> empty = capturePicture(surface, Rect{5, 5, 5, 9}, kCaptureUnclipped);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->firstPicture()->width(), 0);
}

TEST_F(CaptureTest, HugeUnclippedRectanglesFailInsteadOfAllocating) {
    EXPECT_FALSE(capturePicture(surface, Rect{0, 0, 1 << 20, 1 << 20}, kCaptureUnclipped));
}

struct PutCase {
    const char* name;
    PutStyle style;
    Rect target;
    std::vector<Point> blue;   // pixels that must be blue afterwards
    std::vector<Point> white;  // pixels that must stay white
};

class PutPictureTest : public ::testing::TestWithParam<PutCase> {};

TEST_P(PutPictureTest, PlacesThePicture) {
    Surface s{40, 30, kWhite};
    putPicture(s, bluePicture(), GetParam().target, GetParam().style);
    for (Point p : GetParam().blue) EXPECT_EQ(s.pixelAt(p.x, p.y), kBlue) << GetParam().name << " " << p.x << "," << p.y;
    for (Point p : GetParam().white) EXPECT_EQ(s.pixelAt(p.x, p.y), kWhite) << GetParam().name << " " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, PutPictureTest,
    ::testing::Values(
        // natural size with its top-left corner at the target's; the transparent pixel stays white
        PutCase{"upperleft", PutStyle::UpperLeft, Rect{5, 6, 5, 6}, {{5, 6}, {7, 7}}, {{6, 6}, {8, 6}, {5, 8}}},
        // centred in the target, offsets rounded toward zero: (40 - 3) / 2 = 18, (30 - 2) / 2 = 14
        PutCase{"center", PutStyle::Center, Rect{}, {{18, 14}, {20, 15}}, {{17, 14}, {21, 14}, {19, 14}}},
        PutCase{"center in a box", PutStyle::Center, Rect{0, 0, 10, 10}, {{3, 4}, {5, 5}}, {{2, 4}, {6, 4}}},
        // stretched over the target
        PutCase{"stretch", PutStyle::Stretch, Rect{0, 0, 9, 4}, {{0, 0}, {8, 3}, {3, 2}}, {{9, 0}, {4, 0}}},
        // copies from the target's top-left until it is covered, clipped one pixel past it
        PutCase{"tile", PutStyle::Tile, Rect{0, 0, 7, 3}, {{0, 0}, {3, 0}, {6, 0}, {0, 2}, {7, 3}}, {{1, 0}, {4, 0}, {8, 0}, {0, 4}}},
        // a huge tiled target costs only its visible part and stays inside the background
        PutCase{"tile huge", PutStyle::Tile, Rect{-2000000000, -2000000000, 2000000000, 2000000000}, {}, {}}));

// Every point lies on the disc and in the area; a count too large for the area fills the disc.
TEST(ScatterTest, PointsStayOnTheVisibleDisc) {
    std::mt19937_64 rng(7);
    std::int64_t plotted = 0;
    const Rect area{0, 0, 50, 50};
    scatterOnDisc(
        Point{45, 45}, 10, 200, area, 0, rng,
        [&](Point p) {
            ++plotted;
            EXPECT_TRUE(area.contains(p.x, p.y));
            EXPECT_LE((p.x - 45) * (p.x - 45) + (p.y - 45) * (p.y - 45), 100);
        },
        [&](std::int64_t, std::int64_t, std::int64_t) { ADD_FAILURE() << "not dense enough to fill"; });
    // A little over half of the disc is visible, so a little over half of the points land there.
    EXPECT_GT(plotted, 70);
    EXPECT_LT(plotted, 160);

    // Far more points than the visible part can take: it is filled, row by row.
    std::int64_t rows = 0, pixels = 0;
    scatterOnDisc(
        Point{25, 25}, 1000, std::int64_t{1} << 40, area, 0, rng, [&](Point) { ADD_FAILURE(); },
        [&](std::int64_t, std::int64_t x0, std::int64_t x1) {
            ++rows;
            pixels += x1 - x0 + 1;
        });
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(pixels, 2500);

    // A radius beyond any integer and the largest count: only the few points that land are made.
    std::int64_t landed = 0;
    scatterOnDisc(
        Point{25, 25}, std::int64_t{1} << 40, INT64_MAX, area, 0, rng,
        [&](Point p) {
            ++landed;
            EXPECT_TRUE(area.contains(p.x, p.y));
        },
        [&](std::int64_t, std::int64_t, std::int64_t) {});
    EXPECT_LT(landed, 100000);
}

TEST(UndoTest, TwoUndosInARowRestoreTheDrawing) {
    Surface s{10, 10, kWhite};
    EXPECT_FALSE(undoDrawing(s));  // nothing saved
    saveForUndo(s);
    s.background().setPixel(3, 3, kRed);
    EXPECT_TRUE(undoDrawing(s));
    EXPECT_EQ(s.pixelAt(3, 3), kWhite);
    EXPECT_TRUE(undoDrawing(s));
    EXPECT_EQ(s.pixelAt(3, 3), kRed);
    // Another surface has nothing to undo, and a surface going away takes its copy along.
    Surface other{10, 10, kWhite};
    EXPECT_FALSE(undoDrawing(other));
    clearUndo(&s);
    EXPECT_FALSE(undoDrawing(s));
}

} // namespace
} // namespace qm
