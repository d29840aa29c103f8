// Icon files: a directory of images, of which the largest is taken (the first of equal ones, the
// deeper colour among the same size). Each image is a device-independent bitmap with its AND mask,
// or a PNG.
#include "graphics/image/picture_files.h"

#include "graphics/image/bmp.h"
#include "graphics/image/byte_io.h"
#include "graphics/image/png.h"

namespace qm {

using namespace image_detail;

ImageResult<ImageData> readIco(std::span<const std::uint8_t> data) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        ByteReader in(data);
        const std::uint16_t reserved = in.u16(), type = in.u16(), count = in.u16();
        if (reserved != 0 || (type != 1 && type != 2) || count == 0)
            return imageFailure(ImageError::Damaged, "not an icon file");
        if (std::uint64_t{count} * 16 > in.left()) return imageFailure(ImageError::Damaged, "an icon directory longer than the file");
        std::size_t bestOffset = 0, bestSize = 0;
        std::int64_t bestArea = -1;
        int bestBits = -1;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned w = in.u8(), h = in.u8();
            in.skip(4);  // colour count, reserved, planes
            const int bits = in.u16();
            const std::uint32_t size = in.u32(), offset = in.u32();
            const std::int64_t area = std::int64_t{w ? w : 256} * (h ? h : 256);
            if (offset > data.size() || size > data.size() - offset)
                return imageFailure(ImageError::Damaged, "an icon image lies outside the file");
            if (area > bestArea || (area == bestArea && bits > bestBits)) {
                bestArea = area;
                bestBits = bits;
                bestOffset = offset;
                bestSize = size;
            }
        }
        const auto entry = data.subspan(bestOffset, bestSize);
        static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::optional<ImageData> image;
        if (entry.size() >= 8 && std::equal(entry.begin(), entry.begin() + 8, kPngSignature)) {
            std::string error;
            auto png = readPngMemory(entry, error);
            if (!png) return imageFailure(ImageError::Damaged, error);
            image = imageFromBitmap(std::move(png->colour), std::move(png->mask));
        } else {
            ByteReader dib(entry);
            PixelBudget budget;
            DibPicture p = decodeDib(dib, 0, std::nullopt, true, budget);
            image = imageFromBitmap(std::move(p.colour), std::move(p.mask));
        }
        if (!image) return imageFailure(ImageError::Damaged, "an icon mask of another size than its picture");
        return std::move(*image);
    });
}

} // namespace qm
