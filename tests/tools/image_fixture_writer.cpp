// Writes the picture files that the golden image tests load (tests/logo/images/), with our own writers
// and the test encoders, so that each test knows exactly what every file holds:
//   image_fixture_writer tests/logo/images
// Run by hand when a fixture must change; the files are kept in the repository.
//
// Every BMP holds the 6 x 4 pattern: pixel (x, y) has colour (x + y) mod 4 of red, green, blue, yellow
// (red and green only for 1 bit per pixel). damaged_*.* are hostile files that must end in an error.
#include "graphics/image/bmp.h"
#include "graphics/image/lgf.h"

#include "image_test_util.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace qm;
using test::Bytes;

const Rgb kColours[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)};

Bitmap pattern(int colours) {
    Bitmap b = *Bitmap::create(6, 4, kBlack);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) b.setPixel(x, y, kColours[(x + y) % colours]);
    return b;
}

bool save(const std::filesystem::path& dir, const std::string& name, const Bytes& data) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

Bytes pictureRecord(const std::vector<Bytes>& chunks) {
    Bytes out;
    test::put32(out, static_cast<std::int32_t>(chunks.size()));
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes hotAndDelay(int x, int y, int delay) {
    Bytes b;
    test::put32(b, x);
    test::put32(b, y);
    test::put32(b, delay);
    return b;
}

// An image record of one frame of one picture whose chunks are given.
Bytes oneFrameRecord(const Bytes& picture, bool headingStyle) {
    Bytes rec(8, 0);  // zero angle 0.0
    rec.push_back(1);
    rec.push_back(headingStyle ? 1 : 0);
    test::put32(rec, 1);  // one frame
    Bytes fs;
    test::put32(fs, 1);  // one picture
    fs.insert(fs.end(), picture.begin(), picture.end());
    Bytes frame;
    test::put32(frame, 1);  // one chunk in the frame
    const Bytes c = test::chunk("FS 1", fs);
    frame.insert(frame.end(), c.begin(), c.end());
    rec.insert(rec.end(), frame.begin(), frame.end());
    return rec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: image_fixture_writer FOLDER\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;

    const struct {
        const char* name;
        test::BmpOptions options;
        int colours;
    } bmps[] = {
        {"pal1.bmp", {test::BmpKind::Pal1}, 2},         {"pal4.bmp", {test::BmpKind::Pal4}, 4},
        {"pal8.bmp", {test::BmpKind::Pal8}, 4},         {"rle4.bmp", {test::BmpKind::Rle4}, 4},
        {"rle8.bmp", {test::BmpKind::Rle8}, 4},         {"rgb555.bmp", {test::BmpKind::Rgb555}, 4},
        {"bits565.bmp", {test::BmpKind::Bits565}, 4},   {"rgb24.bmp", {test::BmpKind::Rgb24}, 4},
        {"topdown.bmp", {test::BmpKind::Rgb24, true}, 4}, {"rgb32.bmp", {test::BmpKind::Rgb32}, 4},
        {"bits32.bmp", {test::BmpKind::Bits32}, 4},     {"core8.bmp", {test::BmpKind::Pal8, false, true}, 4},
    };
    for (const auto& b : bmps) ok &= save(dir, b.name, test::encodeBmp(pattern(b.colours), b.options));

    // An icon of the pattern whose top-left pixel is transparent.
    Bitmap iconMask = *Bitmap::create(6, 4, kBlack);
    iconMask.setPixel(0, 0, kWhite);
    ok &= save(dir, "icon.ico", test::encodeIco({{test::encodeIconDib(pattern(4), iconMask), 6, 4, 24}}));
    // A PNG of the pattern whose bottom-right pixel is transparent.
    Bitmap pngMask = *Bitmap::create(6, 4, kBlack);
    pngMask.setPixel(5, 3, kWhite);
    ok &= save(dir, "picture.png", test::encodePng(pattern(4), &pngMask));
    // A JPEG of four 8 x 8 blocks of plain colours (a lossy file is checked within a tolerance).
    Bitmap blocks = *Bitmap::create(16, 16, kBlack);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) blocks.setPixel(x, y, kColours[(x / 8) + 2 * (y / 8)]);
    ok &= save(dir, "photo.jpg", test::encodeJpeg(blocks, 95));

    // Three GIF frames on a 4 x 4 screen: red with a transparent corner (0.1 s), a blue 2 x 2 square
    // at (1, 1) over it (0.2 s), then green everywhere (0.05 s).
    const std::vector<Rgb> palette = {kColours[0], kColours[1], kColours[2], rgb(1, 2, 3)};
    test::GifFrameSpec f1{0, 0, *Bitmap::create(4, 4, palette[0]), 3, 10, 1, false};
    f1.pixels.setPixel(0, 0, palette[3]);
    test::GifFrameSpec f2{1, 1, *Bitmap::create(2, 2, palette[2]), 3, 20, 1, false};
    test::GifFrameSpec f3{0, 0, *Bitmap::create(4, 4, palette[1]), -1, 5, 1, false};
    ok &= save(dir, "three.gif", test::encodeGif(4, 4, palette, {f1, f2, f3}));

    // LGW: two pictures, each a frame of its own; the first has hot spot (2, 1) and a mask.
    Bitmap lgwMask = *Bitmap::create(6, 4, kBlack);
    lgwMask.setPixel(1, 1, kWhite);
    ok &= save(dir, "old.lgw",
               test::encodeLgw({{writeBmp24(pattern(4)), writeBmpMask(lgwMask), 2, 1}, {writeBmp24(pattern(2)), {}, 3, 2}},
                               false));

    // pics.lgf: three image chunks and a text chunk after the first. Image 1 (from 0) has three frames;
    // image 2's picture carries chunks of tags no reader knows, before and between the known ones.
    {
        const Bytes first = oneFrameRecord(
            pictureRecord({test::chunk("F  1", hotAndDelay(3, 2, 40)), test::chunk("FI 1", writeBmp24(pattern(4)))}), false);
        ImageData three;
        three.info = ImageInfo{false, 0, true};
        for (int f = 0; f < 3; ++f) {
            auto frame = std::make_shared<tLogoFrame>();
            frame->steps.push_back(*makePicture(pattern(f + 2), std::nullopt, f, f, 10 * f));
            three.frames.push_back(std::move(frame));
        }
        Bytes second;
        ok &= bool(appendLgfImage(second, three));
        // The second record with an unknown chunk put in front of its first picture's chunks.
        const Bytes unknownFirst = oneFrameRecord(
            pictureRecord({test::chunk("FE 1", Bytes{1, 2, 3, 4}), test::chunk("F  1", hotAndDelay(1, 1, 70)),
                           test::chunk("XY 9", Bytes(5, 9)), test::chunk("FI 1", writeBmp24(pattern(3)))}),
            false);
        ok &= save(dir, "pics.lgf",
                   test::lgfStream("04", 4, {test::chunk("IM 1", first), test::chunk("TX 1", Bytes{'h', 'i'}),
                                             std::vector<std::uint8_t>(second.begin() + 9, second.end()),
                                             test::chunk("IM 1", unknownFirst)}));
    }

    // Versions and containers that are not images.
    const Bytes oneImage = test::chunk("IM 1", oneFrameRecord(pictureRecord({test::chunk("FI 1", writeBmp24(pattern(4)))}), false));
    ok &= save(dir, "v06.lgf", test::lgfStream("06", 1, {oneImage}));
    ok &= save(dir, "v03.lgf", test::lgfStream("03", 1, {oneImage}));
    ok &= save(dir, "v05.lgf", test::lgfStream("05", 1, {oneImage}));
    Bytes package = {'I', 'I', 'P', '0', '1'};
    package.resize(40, 0);
    ok &= save(dir, "package.lgf", package);

    // Hostile files: each must end in an error at once.
    {
        Bytes negative;  // a chunk length of -100
        test::putTag(negative, "IM 1");
        test::put32(negative, -100);
        ok &= save(dir, "damaged_negative.lgf", test::lgfStream("04", 1, {negative}));
        // A chunk count of two thousand million over one real chunk.
        ok &= save(dir, "damaged_count.lgf", test::lgfStream("04", 2000000000, {oneImage}));
        // A chunk length that reaches past the end.
        Bytes past;
        test::putTag(past, "IM 1");
        test::put32(past, 1 << 30);
        past.resize(past.size() + 16, 0);
        ok &= save(dir, "damaged_past.lgf", test::lgfStream("04", 1, {past}));
        // A frame count of two thousand million in an image record of a few bytes.
        Bytes rec(8, 0);
        rec.push_back(1);
        rec.push_back(0);
        test::put32(rec, 2000000000);
        ok &= save(dir, "damaged_frames.lgf", test::lgfStream("04", 1, {test::chunk("IM 1", rec)}));
        // "IMZ1" declaring four thousand million bytes.
        Bytes imz;
        test::put32(imz, -1);
        imz.resize(imz.size() + 12, 0x78);
        ok &= save(dir, "damaged_inflate.lgf", test::lgfStream("04", 1, {test::chunk("IMZ1", imz)}));
        // A mask of another size than its colour bitmap.
        const Bytes badMask = oneFrameRecord(
            pictureRecord({test::chunk("FI 1", writeBmp24(pattern(4))),
                           test::chunk("FM 1", writeBmpMask(*Bitmap::create(3, 3, kBlack)))}),
            false);
        ok &= save(dir, "damaged_mask.lgf", test::lgfStream("04", 1, {test::chunk("IM 1", badMask)}));
        // A BMP that claims 100000 x 100000 pixels.
        Bytes huge = writeBmp24(pattern(4));
        for (int i = 0; i < 4; ++i) {
            huge[18 + i] = static_cast<std::uint8_t>(100000u >> (8 * i));
            huge[22 + i] = static_cast<std::uint8_t>(100000u >> (8 * i));
        }
        ok &= save(dir, "damaged_huge.bmp", huge);
        // An LGW record smaller than its colour part.
        Bytes lgw;
        test::put16(lgw, 1);
        test::put16(lgw, 0);
        test::put32(lgw, 4);    // record size
        test::put16(lgw, 0);
        test::put16(lgw, 0);
        test::put16(lgw, 0);
        test::put32(lgw, 500);  // colour size
        lgw.resize(lgw.size() + 40, 0);
        ok &= save(dir, "damaged_record.lgw", lgw);
    }
    if (!ok) std::cerr << "could not write every fixture\n";
    return ok ? 0 : 1;
}
