// BMP files: our own reader (1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bottom-up and top-down,
// Windows and OS/2 headers) and writer (24-bit colour pictures, 1-bit masks).
#pragma once

#include "graphics/image/image_result.h"
#include "graphics/raster/bitmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

// A BMP file, starting with "BM", as a 24-bit bitmap. Every size, offset and count is checked against
// the data; sides beyond 16384 fail with TooLarge.
ImageResult<Bitmap> readBmp(std::span<const std::uint8_t> data);

// A 24-bit bottom-up BMP file of the bitmap.
std::vector<std::uint8_t> writeBmp24(const Bitmap& bitmap);
// A 1-bit BMP file of a mask: palette entry 0 black, 1 white; white pixels are written as 1.
std::vector<std::uint8_t> writeBmpMask(const Bitmap& mask);

namespace image_detail {

class ByteReader;
struct PixelBudget;

// A device-independent bitmap whose header starts at `headerPos` of the reader's data. Pixel bits
// start at `bitsPos` when given (a BMP file says where), else right after the palette (icons).
// `icon`: the header gives twice the height, and a 1-bit AND mask follows the colour bits.
struct DibPicture {
    Bitmap colour;
    std::optional<Bitmap> mask;  // icons: white where the AND mask or the alpha says transparent
};
DibPicture decodeDib(ByteReader& in, std::size_t headerPos, std::optional<std::size_t> bitsPos, bool icon,
                     PixelBudget& budget);
// readBmp drawing on a shared budget.
Bitmap readBmpFile(std::span<const std::uint8_t> data, PixelBudget& budget);

} // namespace image_detail

} // namespace qm
