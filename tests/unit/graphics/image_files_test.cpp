// Unit tests of the picture file readers: every format loads what an independent encoder wrote,
// and damaged files end in errors.
#include "graphics/image/bmp.h"
#include "graphics/image/picture_files.h"

#include "image_test_util.h"

#include <gtest/gtest.h>


namespace qm {
namespace {

using test::Bytes;
using test::BmpKind;
using test::put16;
using test::put32;

// A picture of `colours` colours in horizontal runs, so run-length coding has runs to find.
Bitmap fewColours(int w, int h, int colours) {
    // Starts from an all-black bitmap and paints every pixel, so no black is left over unless an
    // index maps to it.
    Bitmap b = *Bitmap::create(w, h, kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each run of three pixels in a row shares an index, and each row shifts the pattern
            // by five, so rows differ; for colours = 2, x = 4 and y = 1 give (1 + 5) % 2 = 0.
            const int i = ((x / 3) + y * 5) % colours;
            // The casts keep the low eight bits of each product, so index 5 gives red 265 → 9; the
            // same index always gives the same colour, which keeps the count of distinct colours
            // within what the palette layouts can hold.
            b.setPixel(x, y, rgb(static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(255 - i * 17), static_cast<std::uint8_t>(i * 101)));
        }
    return b;
}

// Each case writes a 13 x 7 picture through the independent encoder in one BMP layout, loads it by
// extension, and compares every pixel after cutting the original down to the bits that layout
// stores.
TEST(BmpFiles, EveryDepthAndCompressionReadsBack) {
    struct Case {
        const char* name;
        test::BmpOptions options;
        int colours;  // 0: any colour
        // Bits kept per channel by the layout; the expected pixel is the original quantised to
        // these, so the 555 and 565 cases compare against 5- or 6-bit channels rather than the
        // exact colour.
        int rBits, gBits, bBits;
    } cases[] = {
        {"1 bit", {BmpKind::Pal1}, 2, 8, 8, 8},
        {"1 bit, core header", {BmpKind::Pal1, false, true}, 2, 8, 8, 8},
        {"4 bits", {BmpKind::Pal4}, 16, 8, 8, 8},
        {"4 bits, top-down", {BmpKind::Pal4, true}, 11, 8, 8, 8},
        {"8 bits", {BmpKind::Pal8}, 200, 8, 8, 8},
        {"8 bits, core header", {BmpKind::Pal8, false, true}, 40, 8, 8, 8},
        {"RLE4", {BmpKind::Rle4}, 16, 8, 8, 8},
        {"RLE8", {BmpKind::Rle8}, 100, 8, 8, 8},
        {"16 bits 555", {BmpKind::Rgb555}, 0, 5, 5, 5},
        {"16 bits 565 fields", {BmpKind::Bits565}, 0, 5, 6, 5},
        {"24 bits", {BmpKind::Rgb24}, 0, 8, 8, 8},
        {"24 bits, top-down", {BmpKind::Rgb24, true}, 0, 8, 8, 8},
        {"24 bits, core header", {BmpKind::Rgb24, false, true}, 0, 8, 8, 8},
        {"32 bits", {BmpKind::Rgb32}, 0, 8, 8, 8},
        {"32 bits fields", {BmpKind::Bits32, true}, 0, 8, 8, 8},
    };
    for (const Case& c : cases) {
        // Palette layouts get a picture limited to their colour count (2 for 1 bit, at most 16 for
        // 4 bits), while direct-colour layouts use the fuller pattern.
        const Bitmap pixels = c.colours ? fewColours(13, 7, c.colours) : test::patternBitmap(13, 7, 3);
        const Bytes file = test::encodeBmp(pixels, c.options);
        // The extension is passed with a dot and in capitals; other tests use lower case and no
        // dot, so the reader choice must not hang on that spelling.
        auto image = loadImage(file, ".BMP");
        ASSERT_TRUE(image) << c.name << ": " << image.message();
        const tLogoPicture* p = image->firstPicture();
        ASSERT_EQ(p->width(), 13) << c.name;
        ASSERT_EQ(p->height(), 7) << c.name;
        EXPECT_FALSE(p->mask) << c.name;
        // The expected 6, 3 is the middle of 13 x 7 by integer halving.
        EXPECT_EQ(p->hotX, 6);
        EXPECT_EQ(p->hotY, 3);
        EXPECT_FALSE(image->info.headingStyle);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(p->colour->pixel(x, y), test::quantise(pixels.pixel(x, y), c.rBits, c.gBits, c.bBits))
                    << c.name << " at " << x << "," << y;
    }
}

// Builds the file by hand so the run-length escapes are exactly these, not whatever an encoder
// would choose.
TEST(BmpFiles, RunLengthDeltaAndEarlyEndLeaveBlack) {
    // 4 x 3, RLE8: row 0 (the bottom) gets two pixels, a delta moves up one row and right two,
    // two more pixels, then the picture ends: everything else stays black.
    Bytes file = {'B', 'M'};
    // File size and the two reserved words stay zero, and the read must still succeed.
    put32(file, 0);
    put32(file, 0);
    // Pixel data offset: 14-byte file header, 40-byte info header, then two 4-byte palette
    // entries.
    put32(file, 14 + 40 + 8);
    put32(file, 40);
    put32(file, 4);
    // A positive height means rows are stored bottom-up, so the first stored row becomes y = 2 of
    // the loaded picture.
    put32(file, 3);
    put16(file, 1);
    put16(file, 8);
    // Compression 1 is RLE8; the three zeros after it are the image size and the two resolutions.
    put32(file, 1);
    for (int i = 0; i < 3; ++i) put32(file, 0);
    // Two palette entries used, none marked important.
    put32(file, 2);
    put32(file, 0);
    // Palette entries are blue, green, red, reserved; written little-endian, 0x0000FF puts 0xFF in
    // the blue byte.
    put32(file, 0x0000FF);  // entry 0: blue
    put32(file, 0x00FF00);  // entry 1: green
    // Trace: 2,1 writes two pixels of entry 1 (green) at x 0 and 1 of the bottom row; 0,2 is a
    // delta escape with dx 0 and dy 1, so from x 2 it moves one row up; 2,0 writes two pixels of
    // entry 0 (blue) at x 2 and 3; 0,1 ends the picture.
    file.insert(file.end(), {2, 1, 0, 2, 0, 1, 2, 0, 0, 1});
    auto b = readBmp(file);
    ASSERT_TRUE(b) << b.message();
    EXPECT_EQ(b->pixel(0, 2), rgb(0, 255, 0));
    EXPECT_EQ(b->pixel(1, 2), rgb(0, 255, 0));
    // (2, 2) is where the delta jumped away from after the first run, so nothing ever wrote it.
    EXPECT_EQ(b->pixel(2, 2), kBlack);
    EXPECT_EQ(b->pixel(2, 1), rgb(0, 0, 255));
    EXPECT_EQ(b->pixel(3, 1), rgb(0, 0, 255));
    // The top row is never reached before the end escape.
    EXPECT_EQ(b->pixel(0, 0), kBlack);
}

// The project's own writers must read back exactly, with no quantising: 24-bit colour and the mask
// writer.
TEST(BmpFiles, OurWritersReadBack) {
    const Bitmap colour = test::patternBitmap(17, 5, 9);
    EXPECT_EQ(*readBmp(writeBmp24(colour)), colour);
    Bitmap mask = *Bitmap::create(17, 5, kBlack);
    // White mask pixels at x = 0, 3, ..., 15, each on row x % 5, so several rows and columns are
    // touched.
    for (int x = 0; x < 17; x += 3) mask.setPixel(x, x % 5, kWhite);
    EXPECT_EQ(*readBmp(writeBmpMask(mask)), mask);
}

// An icon with a 4 x 4 and an 8 x 8 image: the loader must pick the larger and keep the mask
// stored with that image.
TEST(IconFiles, LargestBmpIconWithItsMask) {
    Bitmap small = test::patternBitmap(4, 4, 1), large = test::patternBitmap(8, 8, 2);
    Bitmap smallMask = *Bitmap::create(4, 4, kBlack), largeMask = *Bitmap::create(8, 8, kBlack);
    largeMask.setPixel(0, 0, kWhite);
    largeMask.setPixel(7, 3, kWhite);
    // Each entry gives the DIB bytes, width, height and bit depth; the larger image comes second,
    // so taking the first entry would fail.
    const Bytes ico = test::encodeIco({{test::encodeIconDib(small, smallMask), 4, 4, 24},
                                       {test::encodeIconDib(large, largeMask), 8, 8, 24}});
    auto image = loadImage(ico, "ico");
    ASSERT_TRUE(image) << image.message();
    const tLogoPicture* p = image->firstPicture();
    ASSERT_EQ(p->width(), 8);
    ASSERT_TRUE(p->mask);
    EXPECT_EQ(*p->mask, largeMask);
    // (0, 0) is white in the mask and its colour reads black, while the unmasked (5, 5) keeps the
    // source colour.
    EXPECT_EQ(p->colour->pixel(0, 0), kBlack);
    EXPECT_EQ(p->colour->pixel(5, 5), large.pixel(5, 5));
}

// An icon image may hold PNG data instead of a DIB; the PNG's alpha, built from the mask, must
// come back as the same mask.
TEST(IconFiles, PngIconWithAlpha) {
    const Bitmap px = test::patternBitmap(6, 5, 7);
    Bitmap mask = *Bitmap::create(6, 5, kBlack);
    mask.setPixel(2, 2, kWhite);
    const Bytes ico = test::encodeIco({{test::encodePng(px, &mask), 6, 5, 32}});
    auto image = loadImage(ico, ".ICO");
    ASSERT_TRUE(image) << image.message();
    const tLogoPicture* p = image->firstPicture();
    ASSERT_TRUE(p->mask);
    EXPECT_EQ(*p->mask, mask);
    EXPECT_EQ(p->colour->pixel(1, 1), px.pixel(1, 1));
}

// A cursor file keeps its hot spot; an icon's is its middle.
TEST(CursorFiles, HotSpotOfTheFile) {
    const Bitmap px = test::patternBitmap(8, 6, 3);
    const Bitmap mask = *Bitmap::create(8, 6, kBlack);
    // Each case gives the hot spot written into the directory and the one expected after loading.
    struct Case {
        bool cursor;
        int hotX, hotY;
        std::int32_t wantX, wantY;
    } cases[] = {
        {true, 5, 1, 5, 1},
        {true, 0, 0, 0, 0},
        {true, 200, 9, 7, 5},  // outside the picture: kept on its last pixel
        {false, 5, 1, 4, 3},   // an icon: the middle, whatever the directory says
    };
    for (const Case& c : cases) {
        // The last argument marks the file as a cursor; the icon case shows the directory's hot
        // spot fields are then ignored.
        const Bytes file = test::encodeIco({{test::encodeIconDib(px, mask), 8, 6, 24, c.hotX, c.hotY}}, c.cursor);
        auto image = loadImage(file, c.cursor ? "cur" : "ico");
        ASSERT_TRUE(image) << image.message();
        const tLogoPicture* p = image->firstPicture();
        // 200, 9 on an 8 x 6 picture is pulled in to 7, 5, the last column and row; the icon case
        // gives 8 / 2, 6 / 2 = 4, 3.
        EXPECT_EQ(p->hotX, c.wantX) << c.hotX;
        EXPECT_EQ(p->hotY, c.wantY) << c.hotY;
        EXPECT_EQ(p->colour->pixel(3, 2), px.pixel(3, 2));
    }
}

// An animated cursor: one frame whose pictures are its steps in the order shown, each with its own
// hot spot and its delay in milliseconds (1/60 s each in the file); first-frame mode reads one step.
TEST(CursorFiles, AnimatedCursorSteps) {
    const Bitmap a = test::patternBitmap(4, 4, 1), b = test::patternBitmap(6, 5, 2);
    // Two single-image cursor files serve as frames: A is 4 wide with hot spot 1, 2, and B is 6
    // wide with hot spot 3, 0.
    const Bytes frameA = test::encodeIco({{test::encodeIconDib(a, *Bitmap::create(4, 4, kBlack)), 4, 4, 24, 1, 2}}, true);
    const Bytes frameB = test::encodeIco({{test::encodeIconDib(b, *Bitmap::create(6, 5, kBlack)), 6, 5, 24, 3, 0}}, true);
    struct Step {
        int width, hotX, delay;
    };
    struct Case {
        const char* what;
        // An empty sequence plays the frames in stored order; indexes in a sequence may repeat a
        // frame, and rates give one value per step in sixtieths of a second.
        std::vector<std::uint32_t> sequence, rates;
        // Rate used by any step that has no entry in rates.
        std::uint32_t defaultRate;
        std::vector<Step> steps;
    } cases[] = {
        {"frames in order at the header's rate", {}, {}, 6, {{4, 1, 100}, {6, 3, 100}}},
        {"a sequence and a rate a step", {1, 0, 1}, {3, 6, 12}, 6, {{6, 3, 50}, {4, 1, 100}, {6, 3, 200}}},
        {"steps without a rate take the header's", {0, 1}, {60}, 3, {{4, 1, 1000}, {6, 3, 50}}},
    };
    // Delays come out as rate × 1000 / 60: 6 gives 100, 3 gives 50, 12 gives 200, 60 gives 1000;
    // in the third case only step 0 has a rate, so step 1 falls back to the header's 3, giving 50
    // ms.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = test::encodeAni({frameA, frameB}, c.sequence, c.rates, c.defaultRate);
        auto image = loadImage(file, ".ANI");
        ASSERT_TRUE(image) << image.message();
        // All steps of the cursor become steps of one frame, not separate frames.
        ASSERT_EQ(image->count(), 1u);
        EXPECT_FALSE(image->info.headingStyle);
        const tLogoFrame* f = image->frame(0);
        ASSERT_EQ(f->count(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(f->steps[i].width(), c.steps[i].width) << i;
            EXPECT_EQ(f->steps[i].hotX, c.steps[i].hotX) << i;
            EXPECT_EQ(f->steps[i].delay, c.steps[i].delay) << i;
        }
        // The third argument is the image index, 0 here; first-frame mode keeps only the first
        // step.
        auto first = loadImage(file, "ani", 0, LoadMode::FirstFrame);
        ASSERT_TRUE(first) << first.message();
        EXPECT_EQ(first->frame(0)->count(), 1u);
    }
}

// A PNG without alpha must load exactly and without a mask; one with alpha gets a mask equal to
// the one it was built from.
TEST(PngFiles, PictureAndAlphaMask) {
    const Bitmap px = test::patternBitmap(9, 4, 2);
    auto opaque = loadImage(test::encodePng(px, nullptr), ".png");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(*opaque->firstPicture()->colour, px);
    EXPECT_FALSE(opaque->firstPicture()->mask);
    Bitmap mask = *Bitmap::create(9, 4, kBlack);
    mask.setPixel(8, 3, kWhite);
    auto masked = loadImage(test::encodePng(px, &mask), ".PNG");
    ASSERT_TRUE(masked);
    EXPECT_EQ(*masked->firstPicture()->mask, mask);
}

// A smooth gradient, red rising by 6 a column and green by 10 a row, so lossy coding at quality 95
// stays close to the source.
TEST(JpegFiles, DecodesWithinTolerance) {
    Bitmap px = *Bitmap::create(40, 24, kBlack);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            px.setPixel(x, y, rgb(static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 10), 128));
    // Three spellings of the extension, with and without a dot and capitals, all select the JPEG
    // reader.
    for (const char* ext : {"jpg", ".JPE", "jpeg"}) {
        auto image = loadImage(test::encodeJpeg(px, 95), ext);
        ASSERT_TRUE(image) << image.message();
        const tLogoPicture* p = image->firstPicture();
        ASSERT_EQ(p->width(), 40);
        ASSERT_EQ(p->height(), 24);
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) {
                const Rgb a = px.pixel(x, y), b = p->colour->pixel(x, y);
                // The largest difference over all pixels and all three channels; 12 is the loss
                // allowed.
                worst = std::max({worst, std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                                  std::abs(blueOf(a) - blueOf(b))});
            }
        EXPECT_LE(worst, 12) << ext;
    }
}

TEST(JpegFiles, MissingOrDamagedDataIsAnErrorNotGrey) {
    const Bytes good = test::encodeJpeg(test::patternBitmap(64, 64, 3), 90);
    // Two thirds of the file: the headers survive but the coded data ends early.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
    EXPECT_EQ(loadImage(cut, "jpg").error(), ImageError::Damaged);
    Bytes scrambled = good;
    // Forty bytes in the middle of the data are overwritten with 0xFF, leaving the headers intact.
    for (std::size_t i = scrambled.size() / 2; i < scrambled.size() / 2 + 40; ++i) scrambled[i] = 0xFF;
    EXPECT_EQ(loadImage(scrambled, "jpg").error(), ImageError::Damaged);
}

// Fixture supplying a four-colour palette and a three-frame GIF made with the independent encoder.
class GifFiles : public ::testing::Test {
protected:
    // Palette: 0 red, 1 green, 2 blue, 3 the transparent entry.
    const std::vector<Rgb> palette = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(1, 2, 3)};
    Bitmap filled(int w, int h, Rgb c) { return *Bitmap::create(w, h, c); }

    // Screen 6 x 4. Frame 1: all red but a transparent top-left pixel, 10 cs. Frame 2: a 2 x 2 blue
    // square at (2, 1) with its top-left transparent, 20 cs, disposed to the background. Frame 3: one
    // green pixel at (5, 3), interlaced, 5 cs.
    Bytes threeFrames() {
        // Spec fields in order, as the three frames use them: left, top, pixels, transparent
        // palette index (-1 for none), delay in hundredths of a second, GIF disposal method (1
        // keep, 2 restore to background, 3 restore to previous), interlaced.
        test::GifFrameSpec f1{0, 0, filled(6, 4, palette[0]), 3, 10, 1, false};
        // Painting a pixel with palette[3] makes it transparent, since 3 is this frame's
        // transparent index.
        f1.pixels.setPixel(0, 0, palette[3]);
        test::GifFrameSpec f2{2, 1, filled(2, 2, palette[2]), 3, 20, 2, false};
        f2.pixels.setPixel(0, 0, palette[3]);
        test::GifFrameSpec f3{5, 3, filled(1, 1, palette[1]), -1, 5, 1, true};
        return test::encodeGif(6, 4, palette, {f1, f2, f3});
    }
};

// Every composed step covers the whole 6 x 4 screen, so each gets the screen's middle, 3, 2, as
// its hot spot.
TEST_F(GifFiles, FramesAreComposedWithDisposalDelaysAndTransparency) {
    auto image = loadImage(threeFrames(), "GIF");
    ASSERT_TRUE(image) << image.message();
    ASSERT_EQ(image->count(), 1u);
    EXPECT_FALSE(image->info.headingStyle);
    const tLogoFrame& f = *image->frames[0];
    ASSERT_EQ(f.count(), 3u);
    // Delays are stored in hundredths of a second and read back in milliseconds: 10 → 100, 20 →
    // 200, 5 → 50.
    EXPECT_EQ(f.steps[0].delay, 100);
    EXPECT_EQ(f.steps[1].delay, 200);
    EXPECT_EQ(f.steps[2].delay, 50);
    for (const tLogoPicture& p : f.steps) {
        EXPECT_EQ(p.width(), 6);
        EXPECT_EQ(p.hotX, 3);
        EXPECT_EQ(p.hotY, 2);
    }
    // Step 1: red with the transparent corner.
    EXPECT_TRUE(f.steps[0].transparentAt(0, 0));
    EXPECT_EQ(f.steps[0].colour->pixel(3, 3), rgb(255, 0, 0));
    // Step 2: the blue square over the red, its transparent pixel showing red.
    EXPECT_EQ(f.steps[1].colour->pixel(2, 1), rgb(255, 0, 0));
    EXPECT_EQ(f.steps[1].colour->pixel(3, 1), rgb(0, 0, 255));
    EXPECT_EQ(f.steps[1].colour->pixel(3, 2), rgb(0, 0, 255));
    EXPECT_TRUE(f.steps[1].transparentAt(0, 0));
    // Step 3: the square's area was cleared to transparent; the green pixel is new.
    EXPECT_TRUE(f.steps[2].transparentAt(2, 1));
    EXPECT_TRUE(f.steps[2].transparentAt(3, 2));
    EXPECT_EQ(f.steps[2].colour->pixel(3, 2), kBlack);
    EXPECT_EQ(f.steps[2].colour->pixel(1, 1), rgb(255, 0, 0));
    EXPECT_EQ(f.steps[2].colour->pixel(5, 3), rgb(0, 255, 0));
}

// First-frame mode stops after the first GIF frame, leaving one step.
TEST_F(GifFiles, FirstFrameModeAndRestoreToPrevious) {
    auto first = loadImage(threeFrames(), ".gif", 0, LoadMode::FirstFrame);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frames[0]->count(), 1u);

    // Frame 2 is disposed by restoring what was there before it.
    test::GifFrameSpec f1{0, 0, filled(3, 1, palette[0]), -1, 0, 1, false};
    test::GifFrameSpec f2{1, 0, filled(1, 1, palette[2]), -1, 0, 3, false};
    test::GifFrameSpec f3{2, 0, filled(1, 1, palette[1]), -1, 0, 1, false};
    auto image = loadImage(test::encodeGif(3, 1, palette, {f1, f2, f3}), "gif");
    ASSERT_TRUE(image);
    const tLogoFrame& f = *image->frames[0];
    EXPECT_EQ(f.steps[1].colour->pixel(1, 0), rgb(0, 0, 255));
    // Restoring to previous puts back step 1's red at x 1 before step 3 draws its green.
    EXPECT_EQ(f.steps[2].colour->pixel(1, 0), rgb(255, 0, 0));
    EXPECT_EQ(f.steps[2].colour->pixel(2, 0), rgb(0, 255, 0));
    // No frame has a transparent index and the first covers the screen, so no step needs a mask.
    EXPECT_FALSE(f.steps[2].mask);
}

// Each LGW entry gives a colour BMP, a mask BMP (empty for none) and a hot spot; both record
// layouts must load alike.
TEST(LgwFiles, LongAndShortRecords) {
    const Bitmap a = test::patternBitmap(5, 4, 1), b = test::patternBitmap(3, 6, 2);
    Bitmap maskA = *Bitmap::create(5, 4, kBlack);
    maskA.setPixel(4, 3, kWhite);
    for (bool shortRecords : {false, true}) {
        const Bytes file = test::encodeLgw({{writeBmp24(a), writeBmpMask(maskA), 2, -1}, {writeBmp24(b), {}, 1, 3}}, shortRecords);
        auto image = loadImage(file, ".lgw");
        ASSERT_TRUE(image) << image.message();
        ASSERT_EQ(image->count(), 2u);
        // Both record layouts give the same info: both flags set and a zero angle of 0.
        EXPECT_EQ(image->info, (ImageInfo{true, 0, true}));
        const tLogoPicture& p = image->frames[0]->steps[0];
        EXPECT_EQ(p.hotX, 2);
        // A negative hot spot is kept as stored, unlike the cursor reader, which pulls its hot
        // spot onto the picture.
        EXPECT_EQ(p.hotY, -1);
        EXPECT_EQ(*p.mask, maskA);
        EXPECT_EQ(p.colour->pixel(1, 1), a.pixel(1, 1));
        // (4, 3) is white in the mask and reads black in the colour.
        EXPECT_EQ(p.colour->pixel(4, 3), kBlack);
        const tLogoPicture& q = image->frames[1]->steps[0];
        EXPECT_EQ(*q.colour, b);
        EXPECT_FALSE(q.mask);
        EXPECT_EQ(q.hotY, 3);
        // First-frame mode keeps only the first of the two frames.
        EXPECT_EQ(loadImage(file, "LGW", 0, LoadMode::FirstFrame)->count(), 1u);
    }
}

// The reply is Unsupported for either extension, although the four bytes are no valid metafile.
TEST(MetaFiles, AreReportedUnsupported) {
    for (const char* ext : {".wmf", "EMF"}) EXPECT_EQ(loadImage(Bytes{1, 0, 9, 0}, ext).error(), ImageError::Unsupported);
}

// A BMP file header and 40-byte info header with the given fields and `extra` bytes after them.
Bytes bmpHeader(std::int32_t w, std::int32_t h, int bpp, std::uint32_t compression, std::uint32_t colours,
                std::uint32_t offBits, std::size_t extra, std::uint32_t headerSize = 40) {
    // Fields in BMP order: file size and reserved words zero, pixel offset, header size, width,
    // height, one plane, bit count, compression, image size and both resolutions zero, colours
    // used, colours important zero.
    Bytes b = {'B', 'M'};
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<std::int32_t>(offBits));
    put32(b, static_cast<std::int32_t>(headerSize));
    put32(b, w);
    put32(b, h);
    put16(b, 1);
    put16(b, static_cast<std::uint16_t>(bpp));
    put32(b, static_cast<std::int32_t>(compression));
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<std::int32_t>(colours));
    put32(b, 0);
    // Zero padding after the header plays the part of palette and pixels; its length decides which
    // size checks a case can reach.
    b.resize(b.size() + extra, 0);
    return b;
}

// Each hand-made file is wrong in one field or its length; the table pairs it with the error kind
// expected.
TEST(DamagedFiles, HostileFilesEndInErrors) {
    const Bytes bmp = writeBmp24(test::patternBitmap(4, 4, 1));
    // An LGW record taking r as its record size and c as its colour size, as the case names below
    // read them, padded with extra zero bytes.
    auto lgwRecord = [](std::int32_t r, std::int32_t c, std::size_t extra) {
        Bytes b;
        put16(b, 1);
        put16(b, 0);
        put32(b, r);
        put32(b, 0);
        put16(b, 0);
        put32(b, c);
        b.resize(b.size() + extra, 0);
        return b;
    };
    // Short-record layout with 16-bit sizes; with the colour size 50 written below, R minus 8
    // minus C is negative and must not wrap to a huge size.
    Bytes lgwShortUnderflow;
    put16(lgwShortUnderflow, 1);
    put16(lgwShortUnderflow, 10);  // R = 10 < 8 + C
    lgwShortUnderflow.insert(lgwShortUnderflow.end(), {0, 0, 0, 0});
    put16(lgwShortUnderflow, 50);
    lgwShortUnderflow.resize(80, 0);
    // A valid one-frame 4 x 4 GIF that is then patched in place.
    Bytes gifHuge = test::encodeGif(4, 4, {kBlack, kWhite}, {{0, 0, *Bitmap::create(4, 4, kBlack), -1, 0, 1, false}});
    // The frame's width field: after the 13-byte screen, the 2-entry palette and the 8-byte control block.
    const std::size_t desc = 13 + 6 + 8;
    ASSERT_EQ(gifHuge[desc], 0x2C);
    // The descriptor is the 0x2C separator followed by 16-bit left, top and width, so the width
    // sits at +5 and +6 little-endian: 0x46 × 256 + 0x50 = 18000.
    gifHuge[desc + 5] = 0x50, gifHuge[desc + 6] = 0x46;  // width 18000
    // An icon directory of one 16 x 16, 24-bit entry that claims 1000 bytes at offset 22, which is
    // exactly where the 22-byte file ends.
    Bytes icoOutside;
    put16(icoOutside, 0);
    put16(icoOutside, 1);
    put16(icoOutside, 1);
    icoOutside.insert(icoOutside.end(), {16, 16, 0, 0, 1, 0, 24, 0});
    put32(icoOutside, 1000);
    put32(icoOutside, 22);
    const Bytes aniFrame =
        test::encodeIco({{test::encodeIconDib(test::patternBitmap(4, 4, 1), *Bitmap::create(4, 4, kBlack)), 4, 4, 24}}, true);
    // The RIFF header takes 12 bytes, so byte 12 starts the first chunk, the anih header.
    Bytes aniHeaderless = test::encodeAni({aniFrame}, {}, {}, 6);
    aniHeaderless[12] = 'x';  // "anih" becomes "xnih", a chunk nobody reads
    Bytes aniCut = test::encodeAni({aniFrame}, {}, {}, 6);
    aniCut.resize(aniCut.size() - 10);  // the last frame ends past the file

    // The ICO directory case claims 200 entries in an 8-byte file; the RLE case's offset 62 is 14
    // + 40 + two palette entries; 16384 x 16384 at 32 bits is within the size limit but needs far
    // more than 64 bytes of rows.
    struct Case {
        const char* name;
        const char* ext;
        Bytes file;
        ImageError error;
    } cases[] = {
        {"BMP wider than 16384", "bmp", bmpHeader(100000, 2, 24, 0, 0, 54, 64), ImageError::TooLarge},
        {"BMP height of INT_MIN", "bmp", bmpHeader(2, INT32_MIN, 24, 0, 0, 54, 64), ImageError::TooLarge},
        {"BMP rows past the data", "bmp", bmpHeader(16384, 16384, 32, 0, 0, 54, 64), ImageError::Damaged},
        {"BMP offset past the end", "bmp", bmpHeader(2, 2, 24, 0, 0, 1000000, 64), ImageError::Damaged},
        {"BMP palette past the end", "bmp", bmpHeader(2, 2, 8, 0, 256, 54, 20), ImageError::Damaged},
        {"BMP negative width", "bmp", bmpHeader(-4, 2, 24, 0, 0, 54, 64), ImageError::Damaged},
        {"BMP of 7 bits", "bmp", bmpHeader(2, 2, 7, 0, 0, 54, 64), ImageError::Unsupported},
        {"BMP header of 1000 bytes", "bmp", bmpHeader(2, 2, 24, 0, 0, 54, 64, 1000), ImageError::Unsupported},
        {"BMP run-length top-down", "bmp", bmpHeader(2, -2, 8, 1, 2, 62, 64), ImageError::Damaged},
        {"BMP cut short", "bmp", Bytes(bmp.begin(), bmp.begin() + 60), ImageError::Damaged},
        {"BMP only a signature", "bmp", Bytes{'B', 'M'}, ImageError::Damaged},
        {"LGW record smaller than its parts", "lgw", lgwRecord(20, 10, 200), ImageError::Damaged},
        {"LGW colour past the end", "lgw", lgwRecord(1000, 900, 20), ImageError::Damaged},
        {"LGW negative record size", "lgw", lgwRecord(-1, 0, 20), ImageError::Damaged},
        {"LGW negative colour size", "lgw", lgwRecord(30, -20, 40), ImageError::Damaged},
        {"LGW count beyond the file", "lgw", Bytes{0xFF, 0xFF, 0, 0, 1, 2, 3}, ImageError::Damaged},
        {"LGW short record underflow", "lgw", lgwShortUnderflow, ImageError::Damaged},
        {"GIF frame too wide", "gif", gifHuge, ImageError::TooLarge},
        {"GIF cut short", "gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0}, ImageError::Damaged},
        {"GIF empty screen", "gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0x3B}, ImageError::Damaged},
        {"ICO image outside the file", "ico", icoOutside, ImageError::Damaged},
        {"ICO directory past the end", "ico", Bytes{0, 0, 1, 0, 200, 0, 1, 2}, ImageError::Damaged},
        {"ANI of raw bitmaps", "ani", test::encodeAni({aniFrame}, {}, {}, 6, 0), ImageError::Unsupported},
        {"ANI sequence naming a missing frame", "ani", test::encodeAni({aniFrame}, {0, 5}, {}, 6), ImageError::Damaged},
        {"ANI without frames", "ani", test::encodeAni({}, {}, {}, 6), ImageError::Damaged},
        {"ANI without its header", "ani", aniHeaderless, ImageError::Damaged},
        {"ANI frame past its list", "ani", aniCut, ImageError::Damaged},
        {"ANI of another RIFF kind", "ani", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, ImageError::Damaged},
        {"JPEG cut short", "jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, ImageError::Damaged},
        {"PNG garbage", "png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}, ImageError::Damaged},
    };
    // Only the error kind is compared; the message is printed to show which check answered.
    for (const Case& c : cases) {
        auto r = loadImage(c.file, c.ext);
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.message();
    }
}

} // namespace
} // namespace qm
