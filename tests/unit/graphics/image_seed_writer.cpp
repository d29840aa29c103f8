// Writes the seed corpora of the image fuzz targets (fuzz/corpus/<target>/) with our own writers and
// the test encoders, so every seed is a small valid file of its kind.
//   image_seed_writer FUZZ_CORPUS_DIR
#include "graphics/image/bmp.h"
#include "graphics/image/lgf.h"

#include "image_test_util.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace qm;
using test::Bytes;

// Creates dir/target if needed and writes the bytes in binary mode. The result is the stream state
// after the write, so it is false when the file could not be opened or the write failed; main
// folds it into ok and does not stop.
bool save(const std::filesystem::path& dir, const std::string& target, const std::string& name, const Bytes& data) {
    std::filesystem::create_directories(dir / target);
    std::ofstream out(dir / target / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// Builds a w×h bitmap whose colour index is (x / 2 + y) % colours, so pairs of columns share a
// colour and each row shifts by one. For 7×5 the sum never passes 3 + 4 = 7, so at most 8 distinct
// colours appear whatever colours is. Example: colours 5, x 3, y 1 gives i 2 and rgb(80, 182, 77).
// colours must not be zero, because it is the divisor.
Bitmap few(int w, int h, int colours) {
    Bitmap b = *Bitmap::create(w, h, kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x / 2 + y) % colours;
            b.setPixel(x, y, rgb(static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(200 - i * 9), 77));
        }
    return b;
}

// Two frames, where frame f holds f + 1 steps. Each step is a 4×3 pattern with seed f * 3 + s.
// With masks, each step also gets a mask whose only white pixel is (s, 1), so no two steps share a
// mask.
ImageData smallImage(bool masks) {
    ImageData image;
    image.info = ImageInfo{true, 15, true};
    for (int f = 0; f < 2; ++f) {
        auto frame = std::make_shared<tLogoFrame>();
        for (int s = 0; s <= f; ++s) {
            std::optional<Bitmap> mask;
            if (masks) {
                mask = *Bitmap::create(4, 3, kBlack);
                mask->setPixel(s, 1, kWhite);
            }
            // makePicture's result is dereferenced unchecked, so a failure there is not caught
            // here.
            frame->steps.push_back(*makePicture(test::patternBitmap(4, 3, f * 3 + s), mask, 2, 1, 50 * s));
        }
        image.frames.push_back(std::move(frame));
    }
    return image;
}

} // namespace

// Exits with 2 on wrong usage, 1 if any seed could not be written, and 0 otherwise. A write
// failure does not stop the later seeds.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: image_seed_writer FUZZ_CORPUS_DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    bool ok = true;

    // A colours of 0 selects direct-colour kinds, which get patternBitmap. The palette kinds get
    // few(), and their count has to fit the depth or encodeBmp throws; pal1 asks for exactly 2.
    const struct {
        const char* name;
        test::BmpOptions options;
        int colours;
    } bmps[] = {
        {"pal1.bmp", {test::BmpKind::Pal1}, 2},       {"pal4.bmp", {test::BmpKind::Pal4}, 9},
        {"pal8.bmp", {test::BmpKind::Pal8}, 20},      {"rle4.bmp", {test::BmpKind::Rle4}, 5},
        {"rle8.bmp", {test::BmpKind::Rle8}, 12},      {"rgb555.bmp", {test::BmpKind::Rgb555}, 0},
        {"bits565.bmp", {test::BmpKind::Bits565}, 0}, {"rgb24_topdown.bmp", {test::BmpKind::Rgb24, true}, 0},
        {"core8.bmp", {test::BmpKind::Pal8, false, true}, 7}, {"bits32.bmp", {test::BmpKind::Bits32}, 0},
    };
    for (const auto& b : bmps) {
        // patternBitmap(7, 5, 1) can have up to 35 distinct colours, too many for the 1- and 4-bit
        // palettes, so palette kinds use few() instead.
        const Bitmap px = b.colours ? few(7, 5, b.colours) : test::patternBitmap(7, 5, 1);
        ok &= save(dir, "bmp", b.name, test::encodeBmp(px, b.options));
    }
    // This single-pixel mask is reused by mask1.bmp, png.ico, png.cur and alpha.png.
    Bitmap mask = *Bitmap::create(7, 5, kBlack);
    mask.setPixel(3, 2, kWhite);
    ok &= save(dir, "bmp", "mask1.bmp", writeBmpMask(mask));

    Bitmap iconMask = *Bitmap::create(8, 8, kBlack);
    iconMask.setPixel(0, 0, kWhite);
    // An icon with two 24-bit DIB entries. The 4×4 one has an all-black mask, and the 8×8 one has
    // one masked corner pixel.
    ok &= save(dir, "ico", "dib.ico",
               test::encodeIco({{test::encodeIconDib(test::patternBitmap(4, 4, 1), *Bitmap::create(4, 4, kBlack)), 4, 4, 24},
                                {test::encodeIconDib(test::patternBitmap(8, 8, 2), iconMask), 8, 8, 24}}));
    ok &= save(dir, "ico", "png.ico", test::encodeIco({{test::encodePng(test::patternBitmap(6, 5, 3), &mask), 6, 5, 32}}));
    // In cursor mode encodeIco writes the trailing pair of each entry (3, 1 here, and 0, 4 below)
    // where an icon would store planes and depth.
    const Bytes cursorA = test::encodeIco({{test::encodeIconDib(test::patternBitmap(8, 8, 2), iconMask), 8, 8, 24, 3, 1}}, true);
    const Bytes cursorB =
        test::encodeIco({{test::encodePng(test::patternBitmap(6, 5, 3), &mask), 6, 5, 32, 0, 4}}, true);
    ok &= save(dir, "cur", "dib.cur", cursorA);
    ok &= save(dir, "cur", "png.cur", cursorB);
    // two.ani has no sequence or rate chunk. sequence.ani plays frames 1, 0, 1 with per-step rates
    // 3, 6, 9. Both pass 6 as the default rate.
    ok &= save(dir, "ani", "two.ani", test::encodeAni({cursorA, cursorB}, {}, {}, 6));
    ok &= save(dir, "ani", "sequence.ani", test::encodeAni({cursorA, cursorB}, {1, 0, 1}, {3, 6, 9}, 6));

    const std::vector<Rgb> palette = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(1, 2, 3)};
    // All frame pixels must come from palette or encodeGif throws. f1 is red with one rgb(1, 2, 3)
    // pixel, which is palette index 3, the same value passed in its fourth field.
    test::GifFrameSpec f1{0, 0, *Bitmap::create(6, 4, palette[0]), 3, 10, 1, false};
    f1.pixels.setPixel(0, 0, palette[3]);
    test::GifFrameSpec f2{2, 1, *Bitmap::create(2, 2, palette[2]), 3, 20, 2, false};
    // This interlaced frame is 4 rows high, so encodeGif emits its rows in the order 0, 2, 1, 3.
    test::GifFrameSpec f3{1, 0, *Bitmap::create(3, 4, palette[1]), -1, 5, 3, true};
    ok &= save(dir, "gif", "three.gif", test::encodeGif(6, 4, palette, {f1, f2, f3}));
    ok &= save(dir, "gif", "one.gif", test::encodeGif(2, 2, palette, {{0, 0, *Bitmap::create(2, 2, palette[1]), -1, 0, 0, false}}));

    ok &= save(dir, "jpeg", "q90.jpg", test::encodeJpeg(test::patternBitmap(16, 8, 1), 90));
    // 9×17 is not a whole number of 8-pixel blocks in either direction, unlike 16×8 above.
    ok &= save(dir, "jpeg", "q30.jpg", test::encodeJpeg(test::patternBitmap(9, 17, 2), 30));

    ok &= save(dir, "png", "rgb.png", test::encodePng(test::patternBitmap(5, 4, 1), nullptr));
    ok &= save(dir, "png", "alpha.png", test::encodePng(test::patternBitmap(7, 5, 2), &mask));

    const Bitmap a = test::patternBitmap(5, 3, 1);
    Bitmap aMask = *Bitmap::create(5, 3, kBlack);
    aMask.setPixel(4, 2, kWhite);
    // The same two pictures are written once with 14-byte record headers and once with 8-byte
    // ones; the second picture has an empty mask.
    for (bool shortRecords : {false, true})
        ok &= save(dir, "lgw", shortRecords ? "short.lgw" : "long.lgw",
                   test::encodeLgw({{writeBmp24(a), writeBmpMask(aMask), 2, 1}, {writeBmp24(test::patternBitmap(2, 2, 2)), {}, 1, 1}},
                                   shortRecords));

    // Each append returns something testable as bool, and one failure clears ok. The project
    // stream is built from five appends in a fixed order, and that order is the order of the
    // sections in the file.
    Bytes plain, packed, project;
    ok &= bool(appendLgfImage(plain, smallImage(true)));
    ok &= bool(appendLgfImage(packed, smallImage(false), 6));
    ok &= bool(appendLgfText(project, "to start\nend\n"));
    ok &= bool(appendLgfPreview(project, test::patternBitmap(4, 2, 5), 3));
    ok &= bool(appendLgfImage(project, smallImage(true)));
    ok &= bool(appendLgfImage(project, smallImage(false)));
    ok &= bool(appendLgfLanguage(project, "czech"));
    ok &= save(dir, "lgf", "image.lgf", plain);
    ok &= save(dir, "lgf", "packed.lgf", packed);
    ok &= save(dir, "lgf", "project.imp", project);
    if (!ok) std::cerr << "could not write every seed\n";
    return ok ? 0 : 1;
}
