// Test-only picture encoders: written from the file layouts, independently of the readers under test
// (the BMP encoder shares no code with src/graphics/image/bmp.cpp).
#include "image_test_util.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <stdexcept>

namespace qm::test {

// Writes little-endian through an unsigned cast, so negative values come out in two's complement;
// -5 becomes FB FF FF FF, as a top-down BMP height needs.
void put32(Bytes& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Appends the raw characters with no length and no terminator.
void putTag(Bytes& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// Builds tag, 32-bit little-endian body length, then body, with no padding. An "anih" tag with a
// 36-byte body gives 44 bytes.
Bytes chunk(std::string_view tag, const Bytes& body) {
    Bytes out;
    putTag(out, tag);
    put32(out, static_cast<std::int32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// count is written as given and is not checked against chunks.size().
Bytes lgfStream(std::string_view version, std::int32_t count, const std::vector<Bytes>& chunks) {
    Bytes out;
    putTag(out, "LGF");
    putTag(out, version);
    put32(out, count);
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Each channel wraps modulo 256 through the uint8_t cast. For seed 1 at (2, 3): red 74 + 11 + 1 =
// 86, green 159 + 7 = 166, blue 18 + 1 = 19.
Bitmap patternBitmap(int width, int height, int seed) {
    Bitmap b = *Bitmap::create(width, height, kBlack);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.setPixel(x, y, rgb(static_cast<std::uint8_t>(x * 37 + seed * 11 + 1), static_cast<std::uint8_t>(y * 53 + seed * 7),
                                 static_cast<std::uint8_t>(x * y * 3 + seed)));
    return b;
}

// Keeps the top bits of each channel and rescales them to 0..255, so 200 at 5 bits becomes 200 >>
// 3 = 25, and 25 * 255 / 31 = 205.
Rgb quantise(Rgb c, int redBits, int greenBits, int blueBits) {
    auto q = [](int v, int bits) { return static_cast<std::uint8_t>((v >> (8 - bits)) * 255 / ((1 << bits) - 1)); };
    return rgb(q(redOf(c), redBits), q(greenOf(c), greenBits), q(blueOf(c), blueBits));
}

namespace {

// The fall-back 24 is reached only for a value outside the listed kinds.
int bitsOf(BmpKind k) {
    switch (k) {
    case BmpKind::Pal1: return 1;
    case BmpKind::Pal4:
    case BmpKind::Rle4: return 4;
    case BmpKind::Pal8:
    case BmpKind::Rle8: return 8;
    case BmpKind::Rgb555:
    case BmpKind::Bits565: return 16;
    case BmpKind::Rgb24: return 24;
    case BmpKind::Rgb32:
    case BmpKind::Bits32: return 32;
    }
    return 24;
}

// Pixel rows as the file stores them, each padded to 4 bytes.
Bytes plainRows(const Bitmap& px, BmpKind kind, const std::vector<Rgb>& palette, bool topDown) {
    // Linear search over the palette. encodeBmp builds the palette from the same pixels, so the
    // throw is reached only when this is called with another palette.
    auto index = [&](Rgb c) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == c) return static_cast<unsigned>(i);
        throw std::logic_error("colour not in palette");
    };
    const int bpp = bitsOf(kind);
    const int w = px.width(), h = px.height();
    // Rows are padded to 4 bytes: 7 pixels at 24 bits need 21 bytes, stored as (168 + 31) / 32 * 4
    // = 24, and at 4 bits as (28 + 31) / 32 * 4 = 4.
    const int stride = (w * bpp + 31) / 32 * 4;
    Bytes out;
    for (int r = 0; r < h; ++r) {
        // Rows are stored bottom row first unless topDown.
        const int y = topDown ? r : h - 1 - r;
        // The row starts zeroed, so padding stays 0 and the OR-ed palette bits land on clear bits.
        Bytes row(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < w; ++x) {
            const Rgb c = px.pixel(x, y);
            switch (kind) {
            // Pixel 0 goes in the most significant bit.
            case BmpKind::Pal1: row[x / 8] |= static_cast<std::uint8_t>(index(c) << (7 - x % 8)); break;
            // Even x takes the high nibble.
            case BmpKind::Pal4: row[x / 2] |= static_cast<std::uint8_t>(index(c) << (x % 2 ? 0 : 4)); break;
            case BmpKind::Pal8: row[x] = static_cast<std::uint8_t>(index(c)); break;
            case BmpKind::Rgb555: {
                // 5 bits per channel with the top bit left clear, so white becomes 0x7FFF.
                const unsigned v = ((redOf(c) >> 3) << 10) | ((greenOf(c) >> 3) << 5) | (blueOf(c) >> 3);
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case BmpKind::Bits565: {
                // Green keeps 6 bits here, so white becomes 0xFFFF.
                const unsigned v = ((redOf(c) >> 3) << 11) | ((greenOf(c) >> 2) << 5) | (blueOf(c) >> 3);
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case BmpKind::Rgb24:
                row[3 * x] = blueOf(c);
                row[3 * x + 1] = greenOf(c);
                row[3 * x + 2] = redOf(c);
                break;
            case BmpKind::Rgb32:  // B, G, R, unused
                row[4 * x] = blueOf(c);
                row[4 * x + 1] = greenOf(c);
                row[4 * x + 2] = redOf(c);
                break;
            case BmpKind::Bits32:  // R, G, B, unused, as the masks below say
                row[4 * x] = redOf(c);
                row[4 * x + 1] = greenOf(c);
                row[4 * x + 2] = blueOf(c);
                break;
            // The RLE kinds never get here, since encodeBmp sends them to rleRows.
            default: break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Even rows as runs, odd rows as literal groups (when long enough), bottom-up, ending with the
// end-of-picture code.
Bytes rleRows(const Bitmap& px, bool four, const std::vector<Rgb>& palette) {
    auto index = [&](Rgb c) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == c) return static_cast<std::uint8_t>(i);
        throw std::logic_error("colour not in palette");
    };
    Bytes out;
    const int w = px.width(), h = px.height();
    for (int r = 0; r < h; ++r) {
        const int y = h - 1 - r;
        // Literal mode is escape 0 then a count. Counts 0, 1 and 2 are the end-of-line,
        // end-of-picture and delta escapes, so literals need at least 3 pixels; narrower rows fall
        // back to runs.
        if (r % 2 == 1 && w >= 3) {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(w));
            Bytes lit;
            for (int x = 0; x < w; ++x) {
                if (four) {
                    // Two indices per byte, the high nibble first.
                    if (x % 2 == 0) lit.push_back(static_cast<std::uint8_t>(index(px.pixel(x, y)) << 4));
                    else lit.back() |= index(px.pixel(x, y));
                } else {
                    lit.push_back(index(px.pixel(x, y)));
                }
            }
            // Literal groups are padded to an even byte count: 7 pixels take 4 bytes in 4-bit mode
            // and 7 + 1 in 8-bit mode.
            if (lit.size() % 2) lit.push_back(0);
            out.insert(out.end(), lit.begin(), lit.end());
        } else {
            int x = 0;
            while (x < w) {
                const std::uint8_t i = index(px.pixel(x, y));
                // A run is capped at 255 because its count is one byte.
                int n = 1;
                while (x + n < w && n < 255 && index(px.pixel(x + n, y)) == i) ++n;
                out.push_back(static_cast<std::uint8_t>(n));
                // In 4-bit mode both nibbles hold the same index, so the whole run is one colour.
                out.push_back(four ? static_cast<std::uint8_t>(i << 4 | i) : i);
                x += n;
            }
        }
        // End-of-line after every row.
        out.push_back(0);
        out.push_back(0);
    }
    // End-of-picture after the last row.
    out.push_back(0);
    out.push_back(1);
    return out;
}

} // namespace

// The palette takes colours in first-seen order, scanning the top row first, and throws when it
// exceeds 2^bpp, for example 3 colours for Pal1.
Bytes encodeBmp(const Bitmap& px, const BmpOptions& o) {
    const int bpp = bitsOf(o.kind);
    std::vector<Rgb> palette;
    if (bpp <= 8) {
        for (int y = 0; y < px.height(); ++y)
            for (int x = 0; x < px.width(); ++x)
                if (std::find(palette.begin(), palette.end(), px.pixel(x, y)) == palette.end()) palette.push_back(px.pixel(x, y));
        if (palette.size() > (1u << bpp)) throw std::logic_error("too many colours for the depth");
    }
    const bool rle = o.kind == BmpKind::Rle4 || o.kind == BmpKind::Rle8;
    const bool fields = o.kind == BmpKind::Bits565 || o.kind == BmpKind::Bits32;
    const Bytes bits = rle ? rleRows(px, o.kind == BmpKind::Rle4, palette) : plainRows(px, o.kind, palette, o.topDown);
    Bytes info;
    // The 12-byte core header stores 16-bit width and height and 3-byte palette entries. It has no
    // signed height, so topDown is not written into it.
    if (o.coreHeader) {
        put32(info, 12);
        put16(info, static_cast<std::uint16_t>(px.width()));
        put16(info, static_cast<std::uint16_t>(px.height()));
        put16(info, 1);
        put16(info, static_cast<std::uint16_t>(bpp));
        for (Rgb c : palette) {
            info.push_back(blueOf(c));
            info.push_back(greenOf(c));
            info.push_back(redOf(c));
        }
    } else {
        put32(info, 40);
        put32(info, px.width());
        put32(info, o.topDown ? -px.height() : px.height());
        put16(info, 1);
        put16(info, static_cast<std::uint16_t>(bpp));
        // Compression 1 is RLE8, 2 is RLE4, 3 is bit fields, and 0 is uncompressed.
        put32(info, o.kind == BmpKind::Rle8 ? 1 : o.kind == BmpKind::Rle4 ? 2 : fields ? 3 : 0);
        put32(info, static_cast<std::int32_t>(bits.size()));
        // 2835 pixels per metre is about 72 dots per inch, horizontally and vertically.
        put32(info, 2835);
        put32(info, 2835);
        put32(info, static_cast<std::int32_t>(palette.size()));
        put32(info, 0);
        // The three masks follow the 40-byte header inside info, so the pixel offset below
        // includes them.
        if (o.kind == BmpKind::Bits565) {
            put32(info, 0xF800);
            put32(info, 0x07E0);
            put32(info, 0x001F);
        } else if (o.kind == BmpKind::Bits32) {
            // These masks match the R, G, B byte order that plainRows writes for Bits32.
            put32(info, 0x000000FF);
            put32(info, 0x0000FF00);
            put32(info, 0x00FF0000);
        }
        for (Rgb c : palette) {
            info.push_back(blueOf(c));
            info.push_back(greenOf(c));
            info.push_back(redOf(c));
            info.push_back(0);
        }
    }
    // A 7×5 Pal1 file has 40 + 2 * 4 = 48 info bytes and 5 * 4 = 20 pixel bytes, so size 82 and
    // pixel offset 62.
    Bytes out = {'B', 'M'};
    put32(out, static_cast<std::int32_t>(14 + info.size() + bits.size()));
    put32(out, 0);
    put32(out, static_cast<std::int32_t>(14 + info.size()));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

namespace {

// giflib's write callback appends to the Bytes passed to EGifOpen. Returning n reports every byte
// as written.
int toVector(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

} // namespace

Bytes encodeGif(int width, int height, const std::vector<Rgb>& palette, const std::vector<GifFrameSpec>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, toVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen");
    EGifSetGifVersion(gif, true);
    // GIF colour tables come in powers of two: 4 colours give 4 entries and 5 would give 8, with
    // the extra entries black.
    int size = 2;
    while (size < static_cast<int>(palette.size())) size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {redOf(palette[i]), greenOf(palette[i]), blueOf(palette[i])};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const GifFrameSpec& f : frames) {
        // One graphics control extension goes before each frame, carrying disposal, delay and
        // transparent index, with the user-input flag off.
        GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparentIndex};
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
        const int fw = f.pixels.width(), fh = f.pixels.height();
        // The nullptr means no local colour table, so every frame uses the global palette.
        EGifPutImageDesc(gif, f.left, f.top, fw, fh, f.interlaced, nullptr);
        std::vector<int> order;
        if (f.interlaced) {
            // The four interlace passes: 8 rows give 0, 4, 2, 6, 1, 3, 5, 7, and 4 rows give 0, 2,
            // 1, 3.
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < fh; y += kStep[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < fh; ++y) order.push_back(y);
        }
        for (int y : order) {
            std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
            for (int x = 0; x < fw; ++x) {
                const auto it = std::find(palette.begin(), palette.end(), f.pixels.pixel(x, y));
                if (it == palette.end()) throw std::logic_error("colour not in the GIF palette");
                line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(it - palette.begin());
            }
            EGifPutLine(gif, line.data(), fw);
        }
    }
    // The file is closed before the colour map is freed.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes encodeJpeg(const Bitmap& px, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // The memory destination allocates mem and sets size as compression proceeds.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(px.width());
    c.image_height = static_cast<JDIMENSION>(px.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // TRUE limits quantisation tables to baseline values.
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(px.width()) * 3);
    // Each jpeg_write_scanlines call consumes one row and advances next_scanline.
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < px.width(); ++x) {
            row[3 * x] = redOf(px.pixel(x, y));
            row[3 * x + 1] = greenOf(px.pixel(x, y));
            row[3 * x + 2] = blueOf(px.pixel(x, y));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before the compressor is destroyed and the buffer freed.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// Pixels become RGBA with alpha 0 where the mask is white and 255 elsewhere; a null mask makes the
// whole image opaque.
Bytes encodePng(const Bitmap& px, const Bitmap* mask) {
    std::vector<png_byte> rgba;
    for (int y = 0; y < px.height(); ++y)
        for (int x = 0; x < px.width(); ++x) {
            const Rgb c = px.pixel(x, y);
            rgba.insert(rgba.end(), {redOf(c), greenOf(c), blueOf(c),
                                     static_cast<png_byte>(mask && mask->pixel(x, y) == kWhite ? 0 : 255)});
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(px.width());
    image.height = static_cast<png_uint_32>(px.height());
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the needed size. The second writes, and
    // then size becomes the real length used by the resize.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("png");
    out.resize(size);
    return out;
}

// A headerless 40-byte DIB as icons store it. The height is doubled because colour rows are
// followed by AND-mask rows. Masked pixels are stored black.
Bytes encodeIconDib(const Bitmap& px, const Bitmap& mask) {
    const int w = px.width(), h = px.height();
    // For width 8: 24 colour bytes and (8 + 31) / 32 * 4 = 4 mask bytes per row, so the image-size
    // field is 28 * 8 = 224.
    const int stride = (w * 24 + 31) / 32 * 4, mstride = (w + 31) / 32 * 4;
    Bytes out;
    put32(out, 40);
    put32(out, w);
    put32(out, 2 * h);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, (stride + mstride) * h);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < w; ++x) {
            const Rgb c = mask.pixel(x, y) == kWhite ? kBlack : px.pixel(x, y);
            row[3 * x] = blueOf(c);
            row[3 * x + 1] = greenOf(c);
            row[3 * x + 2] = redOf(c);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(mstride), 0);
        for (int x = 0; x < w; ++x)
            if (mask.pixel(x, y) == kWhite) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A 6-byte directory, type 1 for icons or 2 for cursors, then 16 bytes per entry, then the images
// in entry order. With 2 entries the first image starts at 6 + 32 = 38.
Bytes encodeIco(const std::vector<IcoEntry>& entries, bool cursor) {
    Bytes out;
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    std::int32_t offset = 6 + 16 * static_cast<std::int32_t>(entries.size());
    for (const IcoEntry& e : entries) {
        // A dimension of 256 or more is written as 0.
        out.push_back(static_cast<std::uint8_t>(e.width >= 256 ? 0 : e.width));
        out.push_back(static_cast<std::uint8_t>(e.height >= 256 ? 0 : e.height));
        out.push_back(0);
        out.push_back(0);
        // Icons store planes 1 and the depth here, while cursors store the hot spot.
        put16(out, static_cast<std::uint16_t>(cursor ? e.hotX : 1));
        put16(out, static_cast<std::uint16_t>(cursor ? e.hotY : e.bpp));
        put32(out, static_cast<std::int32_t>(e.data.size()));
        put32(out, offset);
        offset += static_cast<std::int32_t>(e.data.size());
    }
    for (const IcoEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

namespace {
// A RIFF chunk: tag, length, body, a pad byte after an odd body.
Bytes riffChunk(std::string_view tag, const Bytes& body) {
    Bytes c = chunk(tag, body);
    // The length field keeps the odd size; only the data gets the extra byte.
    if (body.size() % 2) c.push_back(0);
    return c;
}
} // namespace

Bytes encodeAni(const std::vector<Bytes>& frames, const std::vector<std::uint32_t>& sequence,
                const std::vector<std::uint32_t>& rates, std::uint32_t defaultRate, std::uint32_t flags) {
    Bytes header;
    // For sequence.ani this gives 2 frames and 3 steps.
    const std::size_t steps = sequence.empty() ? frames.size() : sequence.size();
    // The nine dwords of the anih header, 36 bytes counted by its first field. The 2 is OR-ed into
    // the flags whenever a seq chunk follows.
    for (std::uint32_t v : {36u, static_cast<std::uint32_t>(frames.size()), static_cast<std::uint32_t>(steps), 0u, 0u,
                            0u, 0u, defaultRate, flags | (sequence.empty() ? 0u : 2u)})
        put32(header, static_cast<std::int32_t>(v));
    Bytes body;
    putTag(body, "ACON");
    body = concat({body, riffChunk("anih", header)});
    auto numbers = [](const std::vector<std::uint32_t>& list) {
        Bytes b;
        for (std::uint32_t v : list) put32(b, static_cast<std::int32_t>(v));
        return b;
    };
    // The rate and seq chunks are written only when non-empty, and their lengths are not checked
    // against steps.
    if (!rates.empty()) body = concat({body, riffChunk("rate", numbers(rates))});
    if (!sequence.empty()) body = concat({body, riffChunk("seq ", numbers(sequence))});
    Bytes list;
    putTag(list, "fram");
    // Each frame, a whole ICO or CUR file, is wrapped in an "icon" chunk inside a LIST of type
    // "fram".
    for (const Bytes& f : frames) list = concat({list, riffChunk("icon", f)});
    body = concat({body, riffChunk("LIST", list)});
    // The outer RIFF length covers "ACON" and every chunk after it.
    return riffChunk("RIFF", body);
}

// A 16-bit picture count, plus a zero 16-bit word in the long form. Each record's length includes
// its own 8- or 14-byte header, and the mask length is not stored: it is what the record leaves
// after header and colour bytes.
Bytes encodeLgw(const std::vector<LgwPicture>& pictures, bool shortRecords) {
    Bytes out;
    put16(out, static_cast<std::uint16_t>(pictures.size()));
    if (!shortRecords) put16(out, 0);
    for (const LgwPicture& p : pictures) {
        const int header = shortRecords ? 8 : 14;
        const auto record = static_cast<std::int32_t>(header + p.colourBmp.size() + p.maskBmp.size());
        if (shortRecords) {
            put16(out, static_cast<std::uint16_t>(record));
            // The signed casts store negative hot spots in two's complement, in one byte each here
            // and two bytes each in the long form.
            out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(p.hotX)));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(p.hotY)));
            put16(out, 0);
            put16(out, static_cast<std::uint16_t>(p.colourBmp.size()));
        } else {
            put32(out, record);
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(p.hotX)));
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(p.hotY)));
            put16(out, 0);
            put32(out, static_cast<std::int32_t>(p.colourBmp.size()));
        }
        out.insert(out.end(), p.colourBmp.begin(), p.colourBmp.end());
        out.insert(out.end(), p.maskBmp.begin(), p.maskBmp.end());
    }
    return out;
}

} // namespace qm::test
