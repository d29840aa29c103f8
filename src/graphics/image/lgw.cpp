// The older LGW image files: a picture count, then one record per picture (long or short form), each
// a header and one or two BMP files. Sizes are checked against the record and the file.
#include "graphics/image/picture_files.h"

#include "graphics/image/bmp.h"
#include "graphics/image/byte_io.h"

namespace qm {

using namespace image_detail;

ImageResult<ImageData> readLgw(std::span<const std::uint8_t> data, LoadMode mode) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        ByteReader in(data);
        // The file starts with a 16-bit picture count.
        const std::uint16_t n = in.u16();
        // A non-zero second word is the first field of the first short record; zero marks long records.
        const std::uint16_t w = in.u16();
        const bool shortForm = w != 0;
        // Moves back to offset 2, so the word just read is read again as the first record's size.
        if (shortForm) in.seek(2);
        // Short records are u16 size, two i8 hot-spot bytes, 2 skipped bytes and a u16 colour size
        // (8 bytes); long ones use i32, two i16, 2 skipped bytes and i32 (14 bytes).
        const std::size_t headerSize = shortForm ? 8 : 14;
        // Every record needs at least its header, so 3 short records need 24 bytes after the
        // count.
        if (std::uint64_t{n} * headerSize > in.left())
            return imageFailure(ImageError::Damaged, "an LGW picture count of " + std::to_string(n) + " does not fit the file");
        ImageData image;
        image.info = ImageInfo{true, 0, true};
        PixelBudget budget;
        const std::size_t count = mode == LoadMode::FirstFrame ? std::min<std::size_t>(n, 1) : n;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t start = in.pos();
            std::int64_t recordSize, colourSize;
            std::int32_t hx, hy;
            if (shortForm) {
                recordSize = in.u16();
                hx = in.i8();
                hy = in.i8();
                in.skip(2);
                colourSize = in.u16();
            } else {
                recordSize = in.i32();
                hx = in.i16();
                hy = in.i16();
                in.skip(2);
                colourSize = in.i32();
            }
            const auto header = static_cast<std::int64_t>(headerSize);
            // The record size includes its header, and the header is already read, so only the
            // rest must fit. A long record of 1014 bytes with a colour size of 600 leaves a mask
            // of 400.
            if (colourSize < 0 || recordSize < header + colourSize ||
                recordSize - header > static_cast<std::int64_t>(in.left()))
                return imageFailure(ImageError::Damaged, "an LGW record whose sizes do not fit");
            const std::int64_t maskSize = recordSize - header - colourSize;
            tLogoPicture picture;
            picture.hotX = hx;
            picture.hotY = hy;
            // A record with no colour bitmap becomes a picture with only its hot spot, and any
            // mask bytes are skipped.
            if (colourSize > 0) {
                Bitmap colour = readBmpFile(in.bytes(static_cast<std::uint64_t>(colourSize)), budget);
                std::optional<Bitmap> mask;
                if (maskSize > 0) mask = readBmpFile(in.bytes(static_cast<std::uint64_t>(maskSize)), budget);
                auto made = makePicture(std::move(colour), std::move(mask), hx, hy, 0);
                if (!made) return imageFailure(ImageError::Damaged, "an LGW mask of another size than its picture");
                picture = std::move(*made);
            }
            // Moving to the record's stated end skips any bytes beyond the colour and mask
            // bitmaps.
            in.seek(start + static_cast<std::size_t>(recordSize));
            // Each LGW picture becomes a frame of its own with a single step.
            auto frame = std::make_shared<tLogoFrame>();
            frame->steps.push_back(std::move(picture));
            image.frames.push_back(std::move(frame));
        }
        return image;
    });
}

} // namespace qm
