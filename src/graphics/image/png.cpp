// PNG writing and reading through libpng's simplified API, which handles every colour type and
// reports errors as return values instead of longjmp.
#include "graphics/image/png.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace qm {

namespace {

// The pixels as R, G, B bytes row by row, and the image description libpng writes them with. Our
// words are 0x00BBGGRR: the bytes R, G, B, 0 in memory order on a little-endian machine, but the
// rows are repacked anyway so that the byte order of the machine does not matter.
std::vector<png_byte> rgbBytes(const Bitmap& bitmap, png_image& image) {
    // The count is multiplied in size_t, so width times height times 3 cannot overflow int
    // arithmetic; a 4 by 2 bitmap gives 24 bytes.
    std::vector<png_byte> rgb(static_cast<size_t>(bitmap.width()) * bitmap.height() * 3);
    png_byte* out = rgb.data();
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        const std::uint32_t* row = bitmap.row(y);
        for (std::int32_t x = 0; x < bitmap.width(); ++x) {
            *out++ = redOf(row[x]);
            *out++ = greenOf(row[x]);
            *out++ = blueOf(row[x]);
        }
    }
    // Zeroing first leaves opaque null and flags and colormap_entries zero, as libpng's simplified
    // API expects of a fresh png_image.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width());
    image.height = static_cast<png_uint_32>(bitmap.height());
    // Three bytes per pixel with no alpha, the layout the loop above packs.
    image.format = PNG_FORMAT_RGB;
    return rgb;
}

} // namespace

bool writePng(const Bitmap& bitmap, const std::string& path, std::string& error) {
    if (bitmap.empty()) {
        error = "an empty picture cannot be saved as PNG";
        return false;
    }
    png_image image;
    const std::vector<png_byte> rgb = rgbBytes(bitmap, image);
    // The arguments after the path mean no 16-bit conversion, the packed pixels, a stride of 0
    // (libpng derives width times 3) and no colour map.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        // libpng leaves its own text of the failure in image.message, which is appended to the
        // path.
        error = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> writePngMemory(const Bitmap& bitmap) {
    if (bitmap.empty()) return {};
    png_image image;
    const std::vector<png_byte> rgb = rgbBytes(bitmap, image);
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    // With a null buffer libpng only sets size to the byte count the PNG needs.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    // The second call fills this buffer and sets size to the bytes it wrote, which resize then
    // keeps.
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    bytes.resize(size);
    return bytes;
}

std::optional<Bitmap> readPng(const std::string& path, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header: on success width, height and the file's own format are filled in, and
    // no pixels are decoded yet.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    // The size comes from the file: check it before allocating anything for it.
    if (!Bitmap::sizeAllowed(image.width, image.height)) {
        error = path + ": the picture is too large";
        png_image_free(&image);
        return std::nullopt;
    }
    // Setting the format before finishing asks libpng to convert any colour type into packed 8-bit
    // RGB, so the loop below handles one layout.
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE gives height times the row bytes of the format just set: a 100 by 50 picture
    // needs 15000 bytes.
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    auto bitmap = Bitmap::create(image.width, image.height, kBlack);
    if (!bitmap) {
        error = path + ": out of memory";
        return std::nullopt;
    }
    const png_byte* in = rgb.data();
    for (std::int32_t y = 0; y < bitmap->height(); ++y) {
        std::uint32_t* row = bitmap->row(y);
        // in steps 3 bytes per pixel across rows with no padding, matching the stride of 0 used to
        // decode.
        for (std::int32_t x = 0; x < bitmap->width(); ++x, in += 3) row[x] = qm::rgb(in[0], in[1], in[2]);
    }
    return bitmap;
}

std::optional<PngPicture> readPngMemory(std::span<const std::uint8_t> data, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        error = std::string("a damaged PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    // The 16384 limit per side is checked on top of sizeAllowed, so a 20000 by 1 picture is
    // refused here even when its area would pass.
    if (image.width > 16384 || image.height > 16384 || !Bitmap::sizeAllowed(image.width, image.height)) {
        error = "the PNG picture is too large";
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("a damaged PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    auto colour = Bitmap::create(image.width, image.height, kBlack);
    if (!colour) {
        error = "out of memory";
        return std::nullopt;
    }
    PngPicture out;
    const png_byte* in = rgba.data();
    for (std::int32_t y = 0; y < colour->height(); ++y) {
        std::uint32_t* row = colour->row(y);
        for (std::int32_t x = 0; x < colour->width(); ++x, in += 4) {
            row[x] = qm::rgb(in[0], in[1], in[2]);
            // Alpha 128 to 255 counts as opaque; alpha 127 or less marks the pixel white in the
            // mask.
            if (in[3] >= 128) continue;
            // Made at the first transparent pixel, so a picture with none leaves out.mask empty;
            // the black fill covers the pixels before it.
            if (!out.mask) {
                out.mask = Bitmap::create(image.width, image.height, kBlack);
                if (!out.mask) {
                    error = "out of memory";
                    return std::nullopt;
                }
            }
            out.mask->setPixel(x, y, kWhite);
        }
    }
    out.colour = std::move(*colour);
    return out;
}

} // namespace qm
