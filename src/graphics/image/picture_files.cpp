// Loading an image from file bytes: BMP and PNG pictures, and the choice of reader by extension.
#include "graphics/image/picture_files.h"

#include "graphics/image/bmp.h"
#include "graphics/image/png.h"

#include <cctype>
#include <string>

namespace qm {

ImageResult<ImageData> readBmpImage(std::span<const std::uint8_t> data) {
    auto bitmap = readBmp(data);
    if (!bitmap) return bitmap.failure();
    return *imageFromBitmap(std::move(bitmap.value()));
}

ImageResult<ImageData> readPngImage(std::span<const std::uint8_t> data) {
    std::string error;
    auto png = readPngMemory(data, error);
    if (!png) return imageFailure(ImageError::Damaged, error);
    auto image = imageFromBitmap(std::move(png->colour), std::move(png->mask));
    return std::move(*image);
}

ImageResult<ImageData> loadImage(std::span<const std::uint8_t> data, std::string_view extension, std::size_t index,
                                 LoadMode mode, bool project) {
    std::string ext;
    for (char c : extension)
        if (c != '.') ext.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (ext == "BMP") return readBmpImage(data);
    if (ext == "ICO" || ext == "CUR") return readIco(data);  // cursor files are icons with hot spots
    if (ext == "ANI") return readAni(data, mode);
    if (ext == "JPG" || ext == "JPE" || ext == "JPEG") return readJpeg(data);
    if (ext == "GIF") return readGif(data, mode);
    if (ext == "LGW") return readLgw(data, mode);
    if (ext == "PNG") return readPngImage(data);
    // No Debian library draws metafiles as the platform that made them does; see the README.
    if (ext == "WMF" || ext == "EMF")
        return imageFailure(ImageError::Unsupported, "metafile pictures (." + ext + ") cannot be loaded");
    return readLgfImage(data, index, mode, project);
}

} // namespace qm
