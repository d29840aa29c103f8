// GIF through giflib, read record by record so that every size is checked before anything is
// decoded. Frames are composed onto the logical screen as an animation shows them.
#include "graphics/image/picture_files.h"

#include "graphics/image/byte_io.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace qm {

using namespace image_detail;

namespace {

struct MemorySource {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<MemorySource*>(gif->UserData);
    if (n <= 0) return 0;
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), src->data.size() - src->pos);
    std::memcpy(out, src->data.data() + src->pos, take);
    src->pos += take;
    return static_cast<int>(take);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// The screen as composed so far, kept as a picture is (black colour and a white mask pixel where
// nothing has been drawn), so that each step is two plain copies.
struct Screen {
    Bitmap colour;
    Bitmap mask;
    std::int64_t clearCount;  // pixels still transparent
};

} // namespace

ImageResult<ImageData> readGif(std::span<const std::uint8_t> data, LoadMode mode) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        MemorySource source{data};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, readFromMemory, &error);
        if (!gif) return imageFailure(ImageError::Damaged, std::string("not a GIF file: ") + GifErrorString(error));
        GifCloser closer{gif};
        const std::int64_t sw = gif->SWidth, sh = gif->SHeight;
        if (sw <= 0 || sh <= 0) return imageFailure(ImageError::Damaged, "a GIF screen without pixels");
        if (sw > kMaxImageSide || sh > kMaxImageSide) return imageFailure(ImageError::TooLarge, "the GIF screen is too large");
        PixelBudget budget;
        // The screen is made when the first frame comes, so files that end before one cost nothing.
        std::optional<Screen> screenStore;
        auto frame = std::make_shared<tLogoFrame>();
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        std::vector<GifPixelType> line;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
                // Many GIFs end without their trailer: what was decoded stands.
                if (!frame->steps.empty()) break;
                return imageFailure(ImageError::Damaged, "a damaged GIF file");
            }
            if (type == TERMINATE_RECORD_TYPE) break;
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return imageFailure(ImageError::Damaged, "a damaged GIF extension");
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                while (ext) {
                    if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return imageFailure(ImageError::Damaged, "a damaged GIF extension");
                }
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif) == GIF_ERROR) return imageFailure(ImageError::Damaged, "a damaged GIF frame header");
            const GifImageDesc& desc = gif->Image;
            const std::int64_t fw = desc.Width, fh = desc.Height, fx = desc.Left, fy = desc.Top;
            if (fw > kMaxImageSide || fh > kMaxImageSide) return imageFailure(ImageError::TooLarge, "a GIF frame is too large");
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!screenStore) {
                // The screen and the two bitmaps of at least one step must fit, or nothing is made.
                if (sw * sh * 3 > budget.left) return imageFailure(ImageError::TooLarge, "the GIF screen is too large");
                budget.take(sw, sh);
                screenStore = Screen{newBitmap(sw, sh, kBlack), newBitmap(sw, sh, kWhite), sw * sh};
            }
            Screen& screen = *screenStore;
            // Disposal "restore previous" needs the screen as it was before this frame.
            std::optional<Screen> before;
            if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = screen;
            // Each row is drawn onto the screen as it is decoded: interlaced rows come in four passes,
            // but every row still comes once.
            line.assign(static_cast<std::size_t>(fw), 0);
            auto drawRow = [&](std::int64_t y) {
                const std::int64_t sy = fy + y;
                if (sy >= sh) return;
                std::uint32_t* colourRow = screen.colour.row(sy);
                std::uint32_t* maskRow = screen.mask.row(sy);
                for (std::int64_t x = 0; x < fw && fx + x < sw; ++x) {
                    const int index = line[static_cast<std::size_t>(x)];
                    if (index == gcb.TransparentColor) continue;
                    Rgb c = kBlack;
                    if (map && index < map->ColorCount) c = rgb(map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue);
                    colourRow[fx + x] = c;
                    if (maskRow[fx + x] == kWhite) --screen.clearCount;
                    maskRow[fx + x] = kBlack;
                }
            };
            if (fw > 0 && fh > 0) {
                static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                const int passes = desc.Interlace ? 4 : 1;
                for (int pass = 0; pass < passes; ++pass)
                    for (std::int64_t y = desc.Interlace ? kStart[pass] : 0; y < fh; y += desc.Interlace ? kStep[pass] : 1) {
                        if (DGifGetLine(gif, line.data(), static_cast<int>(fw)) == GIF_ERROR)
                            return imageFailure(ImageError::Damaged, "a damaged GIF frame");
                        drawRow(y);
                    }
            }
            // The step: the screen now, transparent where nothing has been drawn. Each step costs at
            // least 256 pixels, so that a file of many tiny frames cannot make millions of pictures.
            budget.take(1, std::max<std::int64_t>(sw * sh * 2, 256));
            tLogoPicture picture;
            picture.colour = std::make_shared<const Bitmap>(screen.colour);
            if (screen.clearCount > 0) picture.mask = std::make_shared<const Bitmap>(screen.mask);
            picture.hotX = static_cast<std::int32_t>(sw / 2);
            picture.hotY = static_cast<std::int32_t>(sh / 2);
            picture.delay = gcb.DelayTime * 10;
            frame->steps.push_back(std::move(picture));
            if (mode == LoadMode::FirstFrame) break;
            if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
                for (std::int64_t y = fy; y < std::min(fy + fh, sh); ++y) {
                    std::uint32_t* colourRow = screen.colour.row(y);
                    std::uint32_t* maskRow = screen.mask.row(y);
                    for (std::int64_t x = fx; x < std::min(fx + fw, sw); ++x) {
                        if (maskRow[x] != kWhite) ++screen.clearCount;
                        colourRow[x] = kBlack;
                        maskRow[x] = kWhite;
                    }
                }
            } else if (before) {
                screen = std::move(*before);
            }
            // A control block applies to the one frame that follows it.
            gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        }
        if (frame->steps.empty()) return imageFailure(ImageError::Damaged, "a GIF without pictures");
        ImageData image;
        image.info.headingStyle = false;
        image.frames.push_back(std::move(frame));
        return image;
    });
}

} // namespace qm
