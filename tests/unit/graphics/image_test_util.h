// Test-only encoders of picture files (BMP of every depth and compression, GIF, JPEG, PNG, icons,
// LGW) and a chunk builder for hand-made LGF streams, used by the image tests and the seed writer.
#pragma once

#include "graphics/image/image_data.h"
#include "graphics/raster/bitmap.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

using Bytes = std::vector<std::uint8_t>;

enum class BmpKind { Pal1, Pal4, Pal8, Rle4, Rle8, Rgb555, Bits565, Rgb24, Rgb32, Bits32 };
struct BmpOptions {
    BmpKind kind = BmpKind::Rgb24;
    bool topDown = false;
    bool coreHeader = false;  // the 12-byte OS/2 header (palette and 24-bit kinds only)
};
// Encodes `pixels` (whose colours must fit the kind's palette size) as a BMP file.
Bytes encodeBmp(const Bitmap& pixels, const BmpOptions& options);
// What a pixel turns into after a round trip through 5- or 6-bit channels.
Rgb quantise(Rgb c, int redBits, int greenBits, int blueBits);

struct GifFrameSpec {
    int left = 0, top = 0;
    Bitmap pixels;               // colours from the palette
    int transparentIndex = -1;   // index of the palette that is transparent, or -1
    int delayCs = 0;
    int disposal = 0;            // 0..3 as GIF numbers them
    bool interlaced = false;
};
// A GIF whose global palette is `palette` (up to 256 colours).
Bytes encodeGif(int width, int height, const std::vector<Rgb>& palette, const std::vector<GifFrameSpec>& frames);

Bytes encodeJpeg(const Bitmap& pixels, int quality);
// RGBA PNG: pixels where `mask` is white get alpha 0.
Bytes encodePng(const Bitmap& pixels, const Bitmap* mask);

struct IcoEntry {
    Bytes data;  // a DIB (header, bits, AND mask) or a PNG file
    int width, height, bpp;
    int hotX = 0, hotY = 0;  // a cursor file's hot spot (written where an icon keeps planes and bits)
};
// An icon image as a DIB: 24-bit colour followed by the 1-bit AND mask (white = transparent).
Bytes encodeIconDib(const Bitmap& pixels, const Bitmap& mask);
// An icon file, or with `cursor` a cursor file (type 2, hot spots in its directory).
Bytes encodeIco(const std::vector<IcoEntry>& entries, bool cursor = false);
// An animated cursor: RIFF "ACON" with its header (frame and step counts, the default rate in 1/60 s,
// `flags`), a "rate" chunk and a "seq " chunk when given, and the frames (cursor files) in "LIST fram".
Bytes encodeAni(const std::vector<Bytes>& frames, const std::vector<std::uint32_t>& sequence,
                const std::vector<std::uint32_t>& rates, std::uint32_t defaultRate, std::uint32_t flags = 1);

struct LgwPicture {
    Bytes colourBmp, maskBmp;
    int hotX = 0, hotY = 0;
};
Bytes encodeLgw(const std::vector<LgwPicture>& pictures, bool shortRecords);

// Little-endian pieces of hand-made streams.
void put32(Bytes& out, std::int32_t v);
void put16(Bytes& out, std::uint16_t v);
void putTag(Bytes& out, std::string_view tag);
// A chunk: tag, length, body.
Bytes chunk(std::string_view tag, const Bytes& body);
// "LGF" + version + count + the chunks.
Bytes lgfStream(std::string_view version, std::int32_t count, const std::vector<Bytes>& chunks);
Bytes concat(const std::vector<Bytes>& parts);

// A small picture of distinct colours with a mask, used across the tests.
Bitmap patternBitmap(int width, int height, int seed);

} // namespace qm::test
