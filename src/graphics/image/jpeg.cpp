// JPEG through libjpeg-turbo's classic interface. Its errors leave through longjmp back into
// decodeJpeg; everything that must survive that jump lives in a state block behind a pointer, and no
// object with a destructor is made between setjmp and the jump.
#include "graphics/image/picture_files.h"

#include "graphics/image/byte_io.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace qm {

using namespace image_detail;

namespace {

struct JpegState {
    jpeg_error_mgr err;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    long scans = 0;
};

void onError(j_common_ptr cinfo) {
    auto* state = reinterpret_cast<JpegState*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, state->message);
    std::longjmp(state->jump, 1);
}

// Nothing is printed. Warnings of damaged or missing data end the decoding: the library would fill
// the rest of the picture with grey, which hides the damage and costs a whole decode of a picture
// whose size a few bytes may claim. Harmless warnings (stray bytes between markers, unknown
// versions) pass.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: {
        auto* state = reinterpret_cast<JpegState*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, state->message);
        std::longjmp(state->jump, 1);
    }
    default: return;
    }
}

// Progressive files may hold thousands of scans that each cost a full pass; more than any encoder
// writes is taken as damage.
void onProgress(j_common_ptr cinfo) {
    auto* state = reinterpret_cast<JpegState*>(cinfo->err);
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > 1000) {
            std::snprintf(state->message, sizeof state->message, "too many scans");
            std::longjmp(state->jump, 1);
        }
    }
}

// Decodes into `pixels` (RGB rows); false with the library's message in the state on failure.
bool decodeJpeg(std::span<const std::uint8_t> data, JpegState* state, std::vector<std::uint8_t>* pixels,
                std::int64_t* width, std::int64_t* height, bool* tooLarge) {
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&state->err);
    state->err.error_exit = onError;
    state->err.emit_message = onMessage;
    progress.progress_monitor = onProgress;
    if (setjmp(state->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > kMaxImageSide || cinfo.image_height > kMaxImageSide ||
        std::int64_t{cinfo.image_width} * cinfo.image_height > Bitmap::kMaxPixels) {
        *tooLarge = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
    try {
        pixels->resize(stride * cinfo.output_height);
    } catch (const std::bad_alloc&) {
        *tooLarge = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    std::vector<std::uint8_t>& out = *pixels;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPLE row[4 * kMaxImageSide];
        JSAMPROW rows[1] = {row};
        const std::size_t y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (std::size_t x = 0; x < cinfo.output_width; ++x) {
            if (cmyk) {
                // Adobe's files store CMYK inverted: each byte is already 255 minus the ink.
                const unsigned k = row[4 * x + 3];
                out[y * stride + 3 * x] = static_cast<std::uint8_t>(row[4 * x] * k / 255);
                out[y * stride + 3 * x + 1] = static_cast<std::uint8_t>(row[4 * x + 1] * k / 255);
                out[y * stride + 3 * x + 2] = static_cast<std::uint8_t>(row[4 * x + 2] * k / 255);
            } else {
                out[y * stride + 3 * x] = row[3 * x];
                out[y * stride + 3 * x + 1] = row[3 * x + 1];
                out[y * stride + 3 * x + 2] = row[3 * x + 2];
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

ImageResult<ImageData> readJpeg(std::span<const std::uint8_t> data) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return imageFailure(ImageError::Damaged, "not a JPEG file");
        auto state = std::make_unique<JpegState>();
        auto pixels = std::make_unique<std::vector<std::uint8_t>>();
        std::int64_t width = 0, height = 0;
        bool tooLarge = false;
        if (!decodeJpeg(data, state.get(), pixels.get(), &width, &height, &tooLarge)) {
            if (tooLarge) return imageFailure(ImageError::TooLarge, "the JPEG picture is too large");
            return imageFailure(ImageError::Damaged, std::string("a damaged JPEG file: ") + state->message);
        }
        auto bitmap = Bitmap::create(width, height, kBlack);
        if (!bitmap) return imageFailure(ImageError::TooLarge, "not enough memory for the JPEG picture");
        const std::uint8_t* in = pixels->data();
        for (std::int64_t y = 0; y < height; ++y) {
            std::uint32_t* row = bitmap->row(y);
            for (std::int64_t x = 0; x < width; ++x, in += 3) row[x] = rgb(in[0], in[1], in[2]);
        }
        return *imageFromBitmap(std::move(*bitmap));
    });
}

} // namespace qm
