// BMP reading and writing. Every number a file gives is checked before it is used: sides against
// 16384, row sizes in 64-bit arithmetic against the bytes present, palettes and offsets against the
// data, so a damaged file ends in an error, never in a read outside it.
#include "graphics/image/bmp.h"

#include "graphics/image/byte_io.h"

#include <array>
#include <bit>

namespace qm {

using namespace image_detail;

namespace {

// Reads BMP files and the device-independent bitmaps inside icons into Bitmaps, and writes 24-bit
// pictures and 1-bit masks. readBmpFile checks the 14-byte file header and passes the DIB header
// to decodeDib. decodeDib calls readLayout to parse and check the header, masks and palette,
// checks that the pixel data is long enough, takes from the PixelBudget, and then decodes with
// decodeRows or decodeRle. For icons it then builds a mask from the alpha channel or the AND mask.
// When no pixel offset is given, decoding relies on readLayout leaving the reader just after the
// palette.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // countr_zero gives the shift and popcount the width of a contiguous mask: 0x03E0 gives shift
    // 5 and bits 5.
    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
    }
    // Narrow channels are stretched to 0..255: a 5-bit 31 gives 255 and 16 gives 16*255/31 = 131.
    // Wider ones keep their top 8 bits: a 10-bit 1023 >> 2 gives 255.
    std::uint8_t of(std::uint32_t px) const {
        if (bits == 0) return 0;
        const std::uint32_t v = (px & mask) >> shift;
        if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, max) * 255 / max);
    }
};

// What readLayout finds and both decoders read; channels matter only at 16 and 32 bits, and the
// palette only at 8 bits or fewer.
struct DibLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // of the colour picture (half the header's for icons)
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kBiRgb;
    std::array<Channel, 4> channels;  // red, green, blue, alpha
    std::vector<Rgb> palette;
};

// Rows are padded to whole 32-bit words: width 3 at 24 bpp gives (72+31)/32*4 = 12 bytes, and
// width 10 at 1 bpp gives 4.
std::int64_t rowBytes(std::int64_t width, int bpp) { return (width * bpp + 31) / 32 * 4; }

// Parses and checks the header at headerPos, failing through failRead. The reader ends after the
// palette, or at its position when the depth has none.
DibLayout readLayout(ByteReader& in, std::size_t headerPos, std::optional<std::size_t> bitsPos, bool icon) {
    in.seek(headerPos);
    const std::uint32_t size = in.u32();
    DibLayout d;
    bool core = false;
    std::uint32_t colours = 0;
    // The core header has unsigned 16-bit sides and no compression or colour count, so its height
    // is never negative.
    if (size == 12) {  // OS/2 and old Windows core header
        core = true;
        d.width = in.u16();
        d.height = in.u16();
        in.u16();  // planes
        d.bpp = in.u16();
    } else if (size >= 40 && size <= 256) {
        d.width = in.i32();
        d.height = in.i32();
        in.u16();
        d.bpp = in.u16();
        d.compression = in.u32();
        in.u32();  // image size: not needed, the rows are checked against the data
        in.u32();
        in.u32();
        colours = in.u32();
        in.u32();
    } else {
        failRead(ImageError::Unsupported, "unknown BMP header of " + std::to_string(size) + " bytes");
    }
    // A negative height marks rows stored top to bottom.
    if (d.height < 0) {
        d.topDown = true;
        d.height = -d.height;
    }
    // An icon's header height covers both the colour rows and the AND mask rows.
    if (icon) d.height /= 2;
    if (d.width <= 0 || d.height <= 0) failRead(ImageError::Damaged, "a BMP without pixels");
    if (d.width > kMaxImageSide || d.height > kMaxImageSide)
        failRead(ImageError::TooLarge, "the BMP picture is larger than 16384 x 16384");
    if (d.bpp != 1 && d.bpp != 4 && d.bpp != 8 && d.bpp != 16 && d.bpp != 24 && d.bpp != 32)
        failRead(ImageError::Unsupported, "BMP with " + std::to_string(d.bpp) + " bits per pixel");
    // Alpha bit fields are read as plain bit fields; the alpha mask itself is taken only from
    // headers of 56 bytes or more.
    if (d.compression == kBiAlphaBitfields) d.compression = kBiBitfields;
    const bool rleOk = (d.compression == kBiRle8 && d.bpp == 8) || (d.compression == kBiRle4 && d.bpp == 4);
    const bool fieldsOk = d.compression == kBiBitfields && (d.bpp == 16 || d.bpp == 32);
    if (d.compression != kBiRgb && !rleOk && !fieldsOk) failRead(ImageError::Unsupported, "an unknown BMP compression");
    // A compressed picture must be stored bottom-up and may not sit in an icon.
    if (rleOk && (d.topDown || icon)) failRead(ImageError::Damaged, "a compressed BMP stored top-down");

    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (d.compression == kBiBitfields) {
        // Version 4 and 5 headers hold the masks; a 40-byte header is followed by them.
        in.seek(headerPos + 40);
        masks[0] = in.u32();
        masks[1] = in.u32();
        masks[2] = in.u32();
        if (size >= 56) masks[3] = in.u32();
    } else if (d.bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (d.bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
        masks[3] = 0xFF000000u;
    }
    for (int i = 0; i < 4; ++i) d.channels[i] = Channel(masks[i]);

    std::size_t palettePos = headerPos + size;
    // A 40-byte header with bit fields is followed by 12 bytes of masks before any palette.
    if (!core && d.compression == kBiBitfields && size == 40) palettePos += 12;
    if (d.bpp <= 8) {
        // The colour count may only shrink the palette: at 4 bpp with a count of 10, n goes from
        // 16 to 10.
        std::uint32_t n = 1u << d.bpp;
        if (colours != 0 && colours < n) n = colours;
        const std::size_t entry = core ? 3 : 4;
        // Files may hold fewer entries than the depth allows (core headers cannot say how many):
        // the palette ends where the pixels begin.
        if (bitsPos && *bitsPos > palettePos) n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>((*bitsPos - palettePos) / entry));
        in.seek(palettePos);
        d.palette.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto b = in.bytes(entry);
            // Entries are stored blue, green, red.
            d.palette.push_back(rgb(b[2], b[1], b[0]));
        }
    } else {
        in.seek(palettePos);
    }
    return d;
}

// An index past the palette gives black rather than failing.
Rgb paletteColour(const DibLayout& d, unsigned index) {
    return index < d.palette.size() ? d.palette[index] : kBlack;
}

// Uncompressed rows; `alphaSeen` tells whether any 32-bit pixel had a non-zero alpha.
void decodeRows(ByteReader& in, const DibLayout& d, Bitmap& out, Bitmap* alphaMask) {
    const std::int64_t stride = rowBytes(d.width, d.bpp);
    // The bytes a row really uses: width 10 at 4 bpp uses (40+7)/8 = 5 of its 8-byte stride.
    const std::int64_t used = (d.width * d.bpp + 7) / 8;
    // The last row may lack its padding.
    if (static_cast<std::int64_t>(in.left()) < stride * (d.height - 1) + used)
        failRead(ImageError::Damaged, "the BMP pixel data is shorter than its size says");
    const std::size_t base = in.pos();
    bool alphaSeen = false;
    for (std::int64_t r = 0; r < d.height; ++r) {
        // Pixels are read straight from the whole buffer at absolute offsets; the length check
        // above keeps them inside it.
        const std::uint8_t* p = in.whole().data() + base + r * stride;
        // Bottom-up files put row 0 at the bottom of the bitmap.
        const std::int64_t y = d.topDown ? r : d.height - 1 - r;
        std::uint32_t* row = out.row(y);
        std::uint32_t* arow = alphaMask ? alphaMask->row(y) : nullptr;
        for (std::int64_t x = 0; x < d.width; ++x) {
            switch (d.bpp) {
            // Pixels are packed from the most significant bit; at 4 bpp the high nibble comes
            // first.
            case 1: row[x] = paletteColour(d, (p[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: row[x] = paletteColour(d, (x & 1) ? p[x >> 1] & 15 : p[x >> 1] >> 4); break;
            case 8: row[x] = paletteColour(d, p[x]); break;
            case 24: row[x] = rgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]); break;
            case 16:
            case 32: {
                const std::uint32_t px = d.bpp == 16 ? std::uint32_t{p[2 * x]} | (std::uint32_t{p[2 * x + 1]} << 8)
                                                     : peekU32({p + 4 * x, 4}, 0);
                row[x] = rgb(d.channels[0].of(px), d.channels[1].of(px), d.channels[2].of(px));
                if (arow) {
                    const std::uint8_t a = d.channels[3].of(px);
                    alphaSeen = alphaSeen || a != 0;
                    // Alpha below 128 becomes white in the mask, which is transparent.
                    arow[x] = a < 128 ? kWhite : kBlack;
                }
                break;
            }
            }
        }
    }
    // Steps past the pixel data, or only to the end if the last row lacks padding, so that an
    // icon's AND mask is read from there.
    in.seek(base);
    in.skip(static_cast<std::uint64_t>(std::min<std::int64_t>(stride * d.height, in.left())));
    // An all-zero alpha channel is an unused one: such pictures are opaque.
    if (alphaMask && !alphaSeen) *alphaMask = Bitmap();
}

// RLE8 and RLE4: runs and literal groups, with end-of-line, end-of-picture and delta codes. Each step
// consumes input, so the loop ends with the data; pixels outside the picture are dropped.
void decodeRle(ByteReader& in, const DibLayout& d, Bitmap& out) {
    // RLE rows run from the bottom; put drops pixels outside the picture but still advances x.
    const bool four = d.compression == kBiRle4;
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](unsigned index) {
        if (x < d.width && y < d.height) out.setPixel(x, d.height - 1 - y, paletteColour(d, index));
        ++x;
    };
    while (in.left() >= 2 && y < d.height) {
        // n is a run length or 0 for an escape; c is the colour or the escape code.
        const unsigned n = in.u8(), c = in.u8();
        if (n > 0) {
            // A run repeats c; at 4 bpp it alternates its high and low nibble. The run stops at
            // the right edge.
            for (unsigned k = 0; k < n && x < d.width; ++k) put(four ? ((k & 1) ? c & 15 : c >> 4) : c);
        } else if (c == 0) {
            x = 0;
            ++y;
        } else if (c == 1) {
            break;
        } else if (c == 2) {
            x += in.u8();
            y += in.u8();
        } else {
            const std::uint64_t bytes = four ? (c + 1) / 2 : c;
            auto lit = in.bytes(bytes);
            for (unsigned k = 0; k < c; ++k) put(four ? ((k & 1) ? lit[k / 2] & 15 : lit[k / 2] >> 4) : lit[k]);
            if (bytes & 1) in.skip(std::min<std::size_t>(1, in.left()));
        }
    }
}

} // namespace

namespace image_detail {

// The budget is charged before any bitmap is made. For an icon, mask holds the alpha-derived or
// AND mask when one is found; otherwise it stays empty.
DibPicture decodeDib(ByteReader& in, std::size_t headerPos, std::optional<std::size_t> bitsPos, bool icon,
                     PixelBudget& budget) {
    const DibLayout d = readLayout(in, headerPos, bitsPos, icon);
    // Without bitsPos, the pixels start where readLayout left the reader.
    if (bitsPos) in.seek(*bitsPos);
    const bool rle = d.compression == kBiRle4 || d.compression == kBiRle8;
    // Uncompressed rows must all be there before anything is made for them; the last row may lack
    // its padding.
    if (!rle && static_cast<std::int64_t>(in.left()) < rowBytes(d.width, d.bpp) * (d.height - 1) + (d.width * d.bpp + 7) / 8)
        failRead(ImageError::Damaged, "the BMP pixel data is shorter than its size says");
    // Icons are charged twice the height, for the mask.
    budget.take(d.width, d.height * (icon ? 2 : 1));
    Bitmap colour = newBitmap(d.width, d.height, kBlack);
    DibPicture out;
    std::optional<Bitmap> alpha;
    if (icon && d.bpp == 32) alpha = newBitmap(d.width, d.height, kBlack);
    if (rle) {
        decodeRle(in, d, colour);
    } else {
        decodeRows(in, d, colour, alpha ? &*alpha : nullptr);
    }
    if (icon) {
        // decodeRows empties the alpha bitmap when every alpha was zero, so such icons fall back
        // to the AND mask.
        if (alpha && !alpha->empty()) {
            out.mask = std::move(*alpha);
        } else if (in.left() > 0) {
            // The AND mask: 1 bit a pixel, bottom-up, 1 = transparent. Icons that end before it are
            // taken as opaque.
            const std::int64_t stride = rowBytes(d.width, 1);
            // An AND mask shorter than its rows is ignored, and the icon stays opaque.
            if (static_cast<std::int64_t>(in.left()) >= stride * d.height) {
                Bitmap mask = newBitmap(d.width, d.height, kBlack);
                auto bits = in.bytes(static_cast<std::uint64_t>(stride * d.height));
                for (std::int64_t r = 0; r < d.height; ++r) {
                    std::uint32_t* row = mask.row(d.height - 1 - r);
                    const std::uint8_t* p = bits.data() + r * stride;
                    for (std::int64_t x = 0; x < d.width; ++x)
                        if ((p[x >> 3] >> (7 - (x & 7))) & 1) row[x] = kWhite;
                }
                out.mask = std::move(mask);
            }
        }
    }
    out.colour = std::move(colour);
    return out;
}

// The pixel offset is the u32 at byte 10 of the file header. It must lie past the smallest header
// and inside the file.
Bitmap readBmpFile(std::span<const std::uint8_t> data, PixelBudget& budget) {
    ByteReader in(data);
    if (in.left() < 2 || data[0] != 'B' || data[1] != 'M') failRead(ImageError::Damaged, "not a BMP file");
    in.skip(10);
    const std::uint32_t offBits = in.u32();
    if (offBits < 14 + 12 || offBits > data.size()) failRead(ImageError::Damaged, "the BMP pixel offset lies outside the file");
    return std::move(decodeDib(in, 14, offBits, false, budget).colour);
}

} // namespace image_detail

// A fresh budget per call. guardedRead turns read failures and allocation failures into a failed
// result.
ImageResult<Bitmap> readBmp(std::span<const std::uint8_t> data) {
    return guardedRead<Bitmap>([&]() -> ImageResult<Bitmap> {
        PixelBudget budget;
        return readBmpFile(data, budget);
    });
}

namespace {

// The two reserved 16-bit fields are written as one zero u32.
void putFileHeader(std::vector<std::uint8_t>& out, std::uint32_t fileSize, std::uint32_t offBits) {
    putBytes(out, std::string_view("BM"));
    putU32(out, fileSize);
    putU32(out, 0);
    putU32(out, offBits);
}

// A positive height declares bottom-up rows; 2835 is pixels per metre.
void putInfoHeader(std::vector<std::uint8_t>& out, const Bitmap& b, int bpp, std::uint32_t imageSize, std::uint32_t colours) {
    putU32(out, 40);
    putI32(out, b.width());
    putI32(out, b.height());
    putU16(out, 1);
    putU16(out, static_cast<std::uint16_t>(bpp));
    putU32(out, kBiRgb);
    putU32(out, imageSize);
    putI32(out, 2835);  // 72 dots per inch
    putI32(out, 2835);
    putU32(out, colours);
    putU32(out, 0);
}

} // namespace

// 54 = 14-byte file header + 40-byte info header. Width 5 gives a 16-byte stride: 15 bytes of
// pixels and 1 of padding.
std::vector<std::uint8_t> writeBmp24(const Bitmap& bitmap) {
    const std::int64_t stride = rowBytes(bitmap.width(), 24);
    const auto imageSize = static_cast<std::uint32_t>(stride * bitmap.height());
    std::vector<std::uint8_t> out;
    out.reserve(54 + imageSize);
    putFileHeader(out, 54 + imageSize, 54);
    putInfoHeader(out, bitmap, 24, imageSize, 0);
    for (std::int64_t y = bitmap.height() - 1; y >= 0; --y) {
        const std::uint32_t* row = bitmap.row(y);
        for (std::int32_t x = 0; x < bitmap.width(); ++x) {
            out.push_back(blueOf(row[x]));
            out.push_back(greenOf(row[x]));
            out.push_back(redOf(row[x]));
        }
        for (std::int64_t k = bitmap.width() * 3; k < stride; ++k) out.push_back(0);
    }
    return out;
}

// 62 bytes = the headers plus two 4-byte palette entries. Only the colour bits of a pixel are
// compared with white.
std::vector<std::uint8_t> writeBmpMask(const Bitmap& mask) {
    const std::int64_t stride = rowBytes(mask.width(), 1);
    const auto imageSize = static_cast<std::uint32_t>(stride * mask.height());
    std::vector<std::uint8_t> out;
    out.reserve(62 + imageSize);
    putFileHeader(out, 62 + imageSize, 62);
    putInfoHeader(out, mask, 1, imageSize, 2);
    putU32(out, 0x00000000);  // entry 0: black, opaque
    putU32(out, 0x00FFFFFF);  // entry 1: white, transparent
    for (std::int64_t y = mask.height() - 1; y >= 0; --y) {
        const std::uint32_t* row = mask.row(y);
        const std::size_t start = out.size();
        // resize zero-fills each row, so only white pixels need bits set, including the padding
        // bytes.
        out.resize(start + static_cast<std::size_t>(stride), 0);
        for (std::int32_t x = 0; x < mask.width(); ++x)
            if ((row[x] & kRgbMask) == kWhite) out[start + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    return out;
}

} // namespace qm
