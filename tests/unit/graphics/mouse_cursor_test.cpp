// A picture made into a cursor: a small picture is copied to the square's top-left corner, a large
// one stretched into the square with its hot spot scaled, and the mask decides what is transparent.
#include <gtest/gtest.h>

#include "graphics/mouse_cursor.h"

namespace qm {
namespace {

struct Fit {
    std::int32_t w, h, hotX, hotY;
    bool masked;
    Point hot;
};

class CursorFit : public ::testing::TestWithParam<Fit> {};

TEST_P(CursorFit, PictureFitsTheSquare) {
    const Fit f = GetParam();
    Bitmap colour = *Bitmap::create(f.w, f.h, rgb(200, 0, 0));
    std::optional<Bitmap> mask;
    if (f.masked) {
        mask = *Bitmap::create(f.w, f.h, kBlack);
        mask->row(0)[0] = kWhite;  // the top-left pixel is transparent
    }
    const MouseCursor c = cursorFromPicture(*makePicture(colour, mask, f.hotX, f.hotY, 0));
    ASSERT_EQ(c.kind, MouseCursor::Kind::Picture);
    EXPECT_EQ(c.colour.width(), kCursorSide);
    EXPECT_EQ(c.colour.height(), kCursorSide);
    EXPECT_EQ(c.hot.x, f.hot.x);
    EXPECT_EQ(c.hot.y, f.hot.y);
    const std::int32_t fw = std::min(f.w, kCursorSide), fh = std::min(f.h, kCursorSide);
    EXPECT_EQ(c.colour.row(fh - 1)[fw - 1], rgb(200, 0, 0));
    if (fw < kCursorSide) EXPECT_EQ(c.colour.row(0)[fw], kBlack);
    // Without a mask the whole square is opaque; with one, outside the picture is transparent.
    EXPECT_EQ(c.mask.row(kCursorSide - 1)[kCursorSide - 1], f.masked && (fw < kCursorSide || fh < kCursorSide) ? kWhite : kBlack);
    EXPECT_EQ(c.mask.row(0)[0], f.masked ? kWhite : kBlack);
    EXPECT_EQ(c.mask.row(fh - 1)[fw - 1], kBlack);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CursorFit,
                         ::testing::Values(Fit{6, 4, 3, 2, false, {3, 2}}, Fit{6, 4, 3, 2, true, {3, 2}},
                                           Fit{64, 64, 10, 21, false, {5, 10}},  // halved, rounded down
                                           Fit{100, 8, 99, 7, true, {31, 7}},   // each side on its own
                                           Fit{32, 32, 31, 31, false, {31, 31}}));

} // namespace
} // namespace qm
