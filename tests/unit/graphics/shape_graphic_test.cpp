// The turtle's shape graphic: what its hit test finds is what its drawing shows, at every scale; its
// rectangle places the scaled hot spot on the position; frames follow the heading or a number.
#include <gtest/gtest.h>

#include "graphics/surface/shape_graphic.h"

namespace qm {
namespace {

// A 7 x 5 red picture with a checkerboard-and-ring mask and its hot spot off centre.
ImageData maskedPicture() {
    Bitmap colour = *Bitmap::create(7, 5, rgb(200, 10, 10));
    Bitmap mask = *Bitmap::create(7, 5, kBlack);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            if ((x + y) % 3 == 0 || x == 6) mask.setPixel(x, y, kWhite);
    return imageFromPicture(*makePicture(colour, mask, 2, 1, 0));
}

struct ScaleCase {
    LReal sx, sy;
};

class ShapeScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ShapeScales, HitExactlyWhereDrawn) {
    tLogoGraphic g;
    g.setImage(maskedPicture(), false, 0);
    g.setScale({GetParam().sx, GetParam().sy});
    const Rect r = g.rectAt({40, 30});
    ASSERT_FALSE(r.empty());
    Bitmap target = *Bitmap::create(100, 80, kWhite);
    Canvas canvas(target);
    g.draw(canvas, r, kBlack);
    int opaque = 0;
    for (std::int64_t y = r.top - 1; y <= r.bottom; ++y)
        for (std::int64_t x = r.left - 1; x <= r.right; ++x) {
            const bool drawn = target.pixel(x, y) != kWhite;
            opaque += drawn;
            EXPECT_EQ(g.hit(r, {x, y}), drawn) << "at " << x << " " << y;
        }
    EXPECT_GT(opaque, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ShapeScales,
                         ::testing::Values(ScaleCase{1, 1}, ScaleCase{2, 2}, ScaleCase{0.5L, 0.5L}, ScaleCase{3, 1.5L},
                                           ScaleCase{0.7L, 2.3L}));

TEST(ShapeGraphic, RectanglePutsTheScaledHotSpotOnThePosition) {
    tLogoGraphic g;
    g.setImage(maskedPicture(), false, 0);
    EXPECT_EQ(g.rectAt({10, 10}), (Rect{8, 9, 15, 14}));
    g.setScale({2, 3});
    EXPECT_EQ(g.rectAt({10, 10}), (Rect{6, 7, 20, 22}));
    g.setScale({1e30L, 1e30L});  // a huge scale still gives a rectangle within the coordinate limit
    const Rect huge = g.rectAt({10, 10});
    EXPECT_EQ(huge.width(), kMaxShapeSide);
}

TEST(ShapeGraphic, TheBuiltInTurtleFollowsTheHeadingUnlessFramesAreFree) {
    tLogoGraphic g;
    ASSERT_EQ(g.frameCount(), 24u);
    EXPECT_TRUE(g.wearsDefault());
    const struct {
        double heading;
        std::size_t frame;
    } cases[] = {{0, 0}, {7.4999, 0}, {7.5, 1}, {352, 23}, {352.5, 0}, {359.99, 0}, {180, 12}};
    for (const auto& c : cases) {
        g.headingChanged(c.heading);
        EXPECT_EQ(g.frame(), c.frame) << c.heading;
    }
    g.setFrame(5);  // ignored while the heading chooses
    EXPECT_EQ(g.frame(), 12u);
    g.setFreeFrames(true, 180);
    g.setFrame(-1);  // modulo the count
    EXPECT_EQ(g.frame(), 23u);
    g.headingChanged(0);
    EXPECT_EQ(g.frame(), 23u);
}

} // namespace
} // namespace qm
