// Unit tests of the image data model: frame choice by heading, rotation, tint, thumbnails, combining
// images, drawing pictures and hit tests.
#include "graphics/image/image_data.h"

#include "image_test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

// A w x h picture of distinct colours; pixels listed in `clear` are transparent.
tLogoPicture picture(int w, int h, int hx, int hy, std::vector<Point> clear = {}, int seed = 1) {
    // The seed changes the pattern, so two pictures of the same size can still be told apart by
    // their colours, as the combining tests below rely on.
    Bitmap colour = test::patternBitmap(w, h, seed);
    std::optional<Bitmap> mask;
    if (!clear.empty()) {
        // A mask exists only when some pixel is to be clear: black marks opaque and white
        // transparent, so an empty `clear` gives a picture with no mask at all, which draws fully
        // opaque.
        mask = *Bitmap::create(w, h, kBlack);
        for (Point p : clear) mask->setPixel(p.x, p.y, kWhite);
    }
    // The mask is always the colour's size here, so makePicture succeeds and the result can be
    // dereferenced; the hot spot is taken as given and the delay is 40.
    return *makePicture(std::move(colour), std::move(mask), hx, hy, 40);
}

// Each inner vector becomes the steps of one frame, in order; frames are held through shared
// pointers, so tests can check whether an operation reuses a frame or builds a new one.
ImageData imageOf(std::vector<std::vector<tLogoPicture>> frames, ImageInfo info = {}) {
    ImageData image;
    image.info = info;
    for (auto& steps : frames) {
        auto f = std::make_shared<tLogoFrame>();
        f->steps = std::move(steps);
        image.frames.push_back(std::move(f));
    }
    return image;
}

TEST(ImageFrames, FrameFromHeadingTable) {
    struct Case {
        std::size_t n;
        double zero, heading;
        std::size_t frame;
    } cases[] = {
        {24, 0, 0, 0},      {24, 0, 7.5, 1},   {24, 0, 352, 23},   {24, 0, 352.5, 0},  {24, 0, 7.4, 0},
        {24, 0, -7.5, 0},   {24, 0, -7.6, 23}, {24, 0, 359.9, 0},  {24, 0, 720 + 15, 1},
        {4, 90, 90, 0},     {4, 90, 0, 3},     {4, 90, 180, 1},    {0, 0, 100, 0},     {1, 0, 100, 0},
        {24, 0, std::numeric_limits<double>::quiet_NaN(), 0},     {24, 0, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameFromHeading(c.n, c.zero, c.heading), c.frame) << c.n << " frames, zero " << c.zero << ", heading " << c.heading;
    // Huge headings are reduced in one step and still land on a frame.
    EXPECT_LT(frameFromHeading(24, 0, 1e300), 24u);
}

// An index past the end falls back to the first frame or step rather than failing; only an empty
// frame or image gives null.
TEST(ImageFrames, StepsAndFramesFallBackToTheFirst) {
    const ImageData image = imageOf({{picture(2, 2, 0, 0, {}, 1), picture(2, 2, 0, 0, {}, 2)}, {picture(3, 3, 0, 0)}});
    EXPECT_EQ(image.frame(1), image.frames[1].get());
    EXPECT_EQ(image.frame(7), image.frames[0].get());
    EXPECT_EQ(image.frame(0)->step(1), &image.frames[0]->steps[1]);
    EXPECT_EQ(image.frame(0)->step(5), &image.frames[0]->steps[0]);
    EXPECT_EQ(tLogoFrame{}.step(0), nullptr);
    EXPECT_EQ(ImageData{}.frame(0), nullptr);
    EXPECT_EQ(ImageData{}.firstPicture(), nullptr);
}

// Checks that transparent pixels get black colour, that any non-white mask pixel becomes black,
// that a negative delay becomes 0, and that a mask of another size is refused.
TEST(ImagePictures, MakePictureKeepsTheMaskRules) {
    Bitmap colour = *Bitmap::create(3, 1, rgb(10, 20, 30));
    Bitmap mask = *Bitmap::create(3, 1, kBlack);
    mask.setPixel(1, 0, kWhite);
    mask.setPixel(2, 0, rgb(200, 0, 0));  // anything but white is opaque
    auto p = makePicture(colour, mask, 1, 0, -5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->colour->pixel(1, 0), kBlack);
    EXPECT_EQ(p->colour->pixel(0, 0), rgb(10, 20, 30));
    EXPECT_EQ(p->mask->pixel(2, 0), kBlack);
    EXPECT_EQ(p->delay, 0);
    EXPECT_FALSE(makePicture(colour, *Bitmap::create(3, 2, kBlack), 0, 0, 0));
}

// Angles that reduce to no turn give back the very same frame pointers, not rotated copies.
TEST(ImageRotate, ZeroAndFullTurnsReturnTheSameFrames) {
    const ImageData image = imageOf({{picture(5, 4, 2, 2)}});
    for (double a : {0.0, 360.0, -720.0}) {
        const ImageData r = rotateImage(image, a);
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0], image.frames[0]) << a;
    }
}

TEST(ImageRotate, QuarterTurnOfACentredPictureTurnsClockwiseInPlace) {
    // Pixel (x, y) of the turned picture comes from (y, 3 - x): the top row becomes the right column.
    const tLogoPicture p = picture(4, 4, 2, 2, {{0, 0}});
    // The hot spot sits at the centre of a 4 x 4 picture, so a quarter turn keeps both the size
    // and the hot spot.
    const tLogoPicture r = rotatePicture(p, 90);
    ASSERT_EQ(r.width(), 4);
    EXPECT_EQ(r.hotX, 2);
    EXPECT_EQ(r.hotY, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(r.colour->pixel(x, y), p.colour->pixel(y, 3 - x)) << x << "," << y;
            EXPECT_EQ(r.mask->pixel(x, y), p.mask->pixel(y, 3 - x)) << x << "," << y;
        }
    EXPECT_EQ(r.mask->pixel(3, 0), kWhite);  // the transparent top-left corner is now top-right
    // Four quarter turns give the picture back.
    tLogoPicture back = r;
    // Together with the first turn this makes four quarter turns, a full circle.
    for (int i = 0; i < 3; ++i) back = rotatePicture(back, 90);
    EXPECT_EQ(*back.colour, *p.colour);
}

// Turning a 6 x 2 picture about (3, 1) sweeps into places the original never covered; those get a
// mask that was not there before, marked white with black colour, while (3, 0) still falls on the
// original.
TEST(ImageRotate, PixelsTurnedInFromOutsideAreTransparent) {
    const tLogoPicture p = picture(6, 2, 3, 1);  // no mask: all opaque
    const tLogoPicture r = rotatePicture(p, 90);
    ASSERT_TRUE(r.mask);
    EXPECT_EQ(r.mask->pixel(0, 0), kWhite);
    EXPECT_EQ(r.colour->pixel(0, 0), kBlack);
    EXPECT_EQ(r.mask->pixel(3, 0), kBlack);
}

TEST(ImageTint, BlackMakesEveryPixelBlack) {
    // A black target leaves nothing to scale toward, so every pixel, whatever its level, comes out
    // black.
    const tLogoPicture t = tintPicture(picture(5, 3, 0, 0), kBlack);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(t.colour->pixel(x, y), kBlack);
}

// A pixel whose channel mean is 128 maps exactly onto the target, whatever mix of channels gives
// that mean.
TEST(ImageTint, MidGreyTakesTheTargetColourExactly) {
    Bitmap grey = *Bitmap::create(2, 1, rgb(128, 128, 128));
    grey.setPixel(1, 0, rgb(100, 150, 134));  // grey level (100 + 150 + 134) / 3 = 128
    const tLogoPicture p = *makePicture(grey, std::nullopt, 0, 0, 0);
    for (Rgb target : {rgb(200, 100, 100), rgb(255, 255, 0), rgb(128, 128, 128), kWhite, rgb(60, 90, 30)}) {
        const tLogoPicture t = tintPicture(p, target);
        EXPECT_EQ(t.colour->pixel(0, 0), target) << std::hex << target;
        EXPECT_EQ(t.colour->pixel(1, 0), target) << std::hex << target;
    }
}

TEST(ImageTint, DarkerGoesTowardBlackLighterTowardWhiteTransparentStaysBlack) {
    Bitmap b = *Bitmap::create(3, 1, kBlack);
    b.setPixel(1, 0, kWhite);
    b.setPixel(2, 0, kWhite);
    Bitmap mask = *Bitmap::create(3, 1, kBlack);
    mask.setPixel(2, 0, kWhite);
    const tLogoPicture p = *makePicture(b, mask, 3, 4, 0);
    // Black stays black and the opaque white pixel moves between the target and white; the
    // transparent pixel stays black even though its colour was white, and the mask and hot spot
    // carry over.
    const tLogoPicture t = tintPicture(p, rgb(200, 60, 40));
    EXPECT_EQ(t.colour->pixel(0, 0), kBlack);
    const Rgb light = t.colour->pixel(1, 0);  // between the target and white
    EXPECT_EQ(light, rgb(236, 185, 178));
    EXPECT_EQ(t.colour->pixel(2, 0), kBlack);
    EXPECT_EQ(t.mask, p.mask);
    EXPECT_EQ(t.hotX, 3);
    EXPECT_EQ(t.hotY, 4);
}

TEST(ImageThumbnail, SmallThumbnailsFitIn64) {
    struct Case {
        int w, h;
        bool small;
        int tw, th;
    } cases[] = {{200, 100, true, 64, 32}, {100, 30, true, 64, 19}, {30, 100, true, 19, 64},
                 {50, 40, true, 50, 40},   {200, 100, false, 200, 100}, {64, 65, true, 63, 64}};
    for (const Case& c : cases) {
        auto t = thumbnail(imageOf({{picture(c.w, c.h, 0, 0)}}), c.small);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->width(), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(t->height(), c.th) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(thumbnail(ImageData{}, true));
}

// Transparent pixels are shown as white instead of their stored colour.
TEST(ImageThumbnail, TransparentPixelsShowWhite) {
    const tLogoPicture p = picture(2, 1, 0, 0, {{1, 0}});
    auto t = thumbnail(imageOf({{p}}), false);
    EXPECT_EQ(t->pixel(0, 0), p.colour->pixel(0, 0));
    EXPECT_EQ(t->pixel(1, 0), kWhite);
}

// The cases show the combined info's first field true only when both images have it, its number
// taken from the first image, and its last field true when either image has it.
TEST(ImageCombine, InfoOfACombination) {
    const ImageInfo headingLoop{true, 30, true}, headingNoLoop{true, 90, false}, frameNoLoop{false, 45, false};
    struct Case {
        ImageInfo a, b, combined;
    } cases[] = {
        {headingLoop, headingNoLoop, {true, 30, true}},
        {headingNoLoop, headingLoop, {true, 90, true}},
        {headingNoLoop, frameNoLoop, {false, 90, false}},
        {frameNoLoop, headingLoop, {false, 45, true}},
    };
    for (const Case& c : cases) {
        const ImageData a = imageOf({{picture(1, 1, 0, 0)}}, c.a), b = imageOf({{picture(1, 1, 0, 0)}}, c.b);
        const ImageData* both[] = {&a, &b};
        EXPECT_EQ(combinedInfo(both), c.combined);
        EXPECT_EQ(joinImages(both).info, c.combined);
    }
}

// joinImages appends the frames in order (2 + 1 = 3); toAnimFilm makes one frame per image holding
// all that image's pictures as steps (1 + 2 = 3 for `a`); toFrames gives each picture a frame of
// its own (1 + 2 + 1 = 4).
TEST(ImageCombine, JoinFilmAndFrames) {
    const ImageData a = imageOf({{picture(1, 1, 0, 0, {}, 1)}, {picture(1, 1, 0, 0, {}, 2), picture(1, 1, 0, 0, {}, 3)}});
    const ImageData b = imageOf({{picture(1, 1, 0, 0, {}, 4)}});
    const ImageData* both[] = {&a, &b};

    const ImageData joined = joinImages(both);
    ASSERT_EQ(joined.count(), 3u);
    EXPECT_EQ(joined.frames[0], a.frames[0]);  // frames are shared, not copied
    EXPECT_EQ(joined.frames[2], b.frames[0]);

    const ImageData film = toAnimFilm(both);
    ASSERT_EQ(film.count(), 2u);
    ASSERT_EQ(film.frames[0]->count(), 3u);
    EXPECT_EQ(film.frames[0]->steps[2].colour, a.frames[1]->steps[1].colour);
    EXPECT_EQ(film.frames[1]->count(), 1u);

    const ImageData frames = toFrames(both);
    ASSERT_EQ(frames.count(), 4u);
    for (const FramePtr& f : frames.frames) EXPECT_EQ(f->count(), 1u);
    EXPECT_EQ(frames.frames[2]->steps[0].colour, a.frames[1]->steps[1].colour);
}

class ImageDrawing : public ::testing::Test {
protected:
    // An unusual fill colour makes every pixel that drawing leaves alone easy to recognise.
    Bitmap canvasBitmap = *Bitmap::create(8, 4, rgb(1, 2, 3));
    Canvas canvas{canvasBitmap};
    // Two columns: the left opaque, the right transparent.
    tLogoPicture p = picture(2, 1, 0, 0, {{1, 0}});
};

TEST_F(ImageDrawing, MaskedPictureLeavesTheCanvasWhereTransparent) {
    // Each source pixel covers a 2 x 2 block: columns 0 and 1 take the opaque pixel, columns 2 and
    // 3 are the transparent one, and column 4 lies outside the target.
    drawPicture(canvas, p, Rect::fromSize(0, 0, 4, 2));  // stretched twice
    EXPECT_EQ(canvasBitmap.pixel(0, 0), p.colour->pixel(0, 0));
    EXPECT_EQ(canvasBitmap.pixel(1, 1), p.colour->pixel(0, 0));
    EXPECT_EQ(canvasBitmap.pixel(2, 0), rgb(1, 2, 3));
    EXPECT_EQ(canvasBitmap.pixel(3, 1), rgb(1, 2, 3));
    EXPECT_EQ(canvasBitmap.pixel(4, 0), rgb(1, 2, 3));
}

TEST_F(ImageDrawing, PictureWithoutMaskIsOpaque) {
    const tLogoPicture plain = picture(2, 1, 0, 0);
    // The target starts at (1, 1), so canvas pixel (2, 1) shows the picture's second column.
    drawPicture(canvas, plain, Rect::fromSize(1, 1, 2, 1));
    EXPECT_EQ(canvasBitmap.pixel(2, 1), plain.colour->pixel(1, 0));
}

TEST_F(ImageDrawing, KeyColourIsReplacedOnOpaquePixelsOnly) {
    // The key is black: transparent pixels are black too but must not take the replacement.
    Bitmap b = *Bitmap::create(3, 1, kBlack);
    b.setPixel(2, 0, rgb(9, 9, 9));
    Bitmap mask = *Bitmap::create(3, 1, kBlack);
    mask.setPixel(1, 0, kWhite);
    const tLogoPicture k = *makePicture(b, mask, 0, 0, 0);
    // Only pixel 0 is both opaque and the key colour, so only it turns red; pixel 2 is opaque but
    // not the key and keeps its colour.
    drawPictureKeyed(canvas, k, Rect::fromSize(0, 0, 3, 1), kBlack, rgb(255, 0, 0));
    EXPECT_EQ(canvasBitmap.pixel(0, 0), rgb(255, 0, 0));
    EXPECT_EQ(canvasBitmap.pixel(1, 0), rgb(1, 2, 3));
    EXPECT_EQ(canvasBitmap.pixel(2, 0), rgb(9, 9, 9));
    EXPECT_EQ(*k.colour, b);  // the picture itself is unchanged
}

TEST_F(ImageDrawing, HitTestGoesThroughTheMask) {
    // Coordinates are relative to the picture; positions outside its bounds miss, a picture
    // without a mask hits everywhere inside them, and an empty picture never hits.
    EXPECT_TRUE(hitPicture(p, 0, 0));
    EXPECT_FALSE(hitPicture(p, 1, 0));
    EXPECT_FALSE(hitPicture(p, 2, 0));
    EXPECT_FALSE(hitPicture(p, -1, 0));
    EXPECT_TRUE(hitPicture(picture(2, 1, 0, 0), 1, 0));
    EXPECT_FALSE(hitPicture(tLogoPicture{}, 0, 0));
}

TEST(ImageFromBitmap, OnePictureCentredFrameStyle) {
    // The hot spot is the centre by integer halves (7 / 2 = 3, 4 / 2 = 2), and a mask of a
    // different size makes the whole conversion fail.
    auto image = imageFromBitmap(*Bitmap::create(7, 4, kWhite));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->count(), 1u);
    EXPECT_FALSE(image->info.headingStyle);
    EXPECT_EQ(image->firstPicture()->hotX, 3);
    EXPECT_EQ(image->firstPicture()->hotY, 2);
    EXPECT_FALSE(image->firstPicture()->mask);
    EXPECT_FALSE(imageFromBitmap(*Bitmap::create(7, 4, kWhite), *Bitmap::create(4, 7, kWhite)));
}

} // namespace
} // namespace qm
