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
    if (fw < kCursorSide) {
        EXPECT_EQ(c.colour.row(0)[fw], kBlack);
    }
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

// A cursor file's image: one step is a still cursor; several are an animated one whose steps keep
// their own hot spots and delays, each fitted as a picture is.
TEST(CursorFiles, StepsOfAnAnimatedCursor) {
    auto step = [](int w, Rgb colour, std::int32_t hx, std::int32_t delay) {
        return *makePicture(*Bitmap::create(w, w, colour), std::nullopt, hx, hx, delay);
    };
    auto frame = std::make_shared<tLogoFrame>();
    frame->steps = {step(8, rgb(200, 0, 0), 2, 50), step(64, rgb(0, 200, 0), 40, 120)};
    ImageData image;
    image.frames.push_back(frame);
    const MouseCursor c = cursorFromFile(image);
    ASSERT_EQ(c.kind, MouseCursor::Kind::Picture);
    ASSERT_EQ(c.steps.size(), 2u);
    EXPECT_EQ(c.colour.row(0)[0], rgb(200, 0, 0));  // the first step shows first
    EXPECT_EQ(c.steps[0].hot.x, 2);
    EXPECT_EQ(c.steps[0].delay, 50);
    EXPECT_EQ(c.steps[1].hot.x, 20);  // 64 pixels fitted into 32: halved
    EXPECT_EQ(c.steps[1].delay, 120);
    EXPECT_EQ(c.steps[1].colour.row(31)[31], rgb(0, 200, 0));

    frame->steps.resize(1);
    EXPECT_TRUE(cursorFromFile(image).steps.empty());
    EXPECT_EQ(cursorFromFile(ImageData{}).kind, MouseCursor::Kind::Default);
}

// The engine's own cursors, 16 to 39, are all pictures with their hot spots inside the square.
TEST(OwnCursors, EveryOneIsAPicture) {
    for (int n = 16; n <= 39; ++n) {
        const MouseCursor c = builtInCursor(n);
        EXPECT_EQ(c.kind, MouseCursor::Kind::Picture) << n;
        EXPECT_TRUE(c.hot.x >= 0 && c.hot.x < kCursorSide && c.hot.y >= 0 && c.hot.y < kCursorSide) << n;
    }
    EXPECT_EQ(builtInCursor(40).kind, MouseCursor::Kind::Default);
}

} // namespace
} // namespace qm
