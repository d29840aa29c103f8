// Icon and cursor files: a directory of images, of which the largest is taken (the first of equal
// ones, the deeper colour among the same size). Each image is a device-independent bitmap with its AND
// mask, or a PNG. A cursor file's directory keeps each image's hot spot where an icon's keeps its
// planes and bit count. Animated cursors (.ANI) are RIFF files of such cursors with their timing.
#include "graphics/image/picture_files.h"

#include "graphics/image/bmp.h"
#include "graphics/image/byte_io.h"
#include "graphics/image/png.h"

#include <algorithm>
#include <climits>

namespace qm {

using namespace image_detail;

namespace {

// The picture of an icon or cursor file: an icon's hot spot is its centre, a cursor's the one its
// directory gives (kept inside the picture).
tLogoPicture iconPicture(std::span<const std::uint8_t> data, PixelBudget& budget) {
    ByteReader in(data);
    const std::uint16_t reserved = in.u16(), type = in.u16(), count = in.u16();
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) failRead(ImageError::Damaged, "not an icon file");
    if (std::uint64_t{count} * 16 > in.left()) failRead(ImageError::Damaged, "an icon directory longer than the file");
    std::size_t bestOffset = 0, bestSize = 0;
    std::int64_t bestArea = -1;
    int bestBits = -1;
    unsigned bestHotX = 0, bestHotY = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned w = in.u8(), h = in.u8();
        in.skip(2);  // colour count, reserved
        const unsigned planesOrHotX = in.u16(), bitsOrHotY = in.u16();
        const std::uint32_t size = in.u32(), offset = in.u32();
        const std::int64_t area = std::int64_t{w ? w : 256} * (h ? h : 256);
        // A cursor's entries carry no bit count: the first of the largest is taken.
        const int bits = type == 1 ? static_cast<int>(bitsOrHotY) : 0;
        if (offset > data.size() || size > data.size() - offset)
            failRead(ImageError::Damaged, "an icon image lies outside the file");
        if (area > bestArea || (area == bestArea && bits > bestBits)) {
            bestArea = area;
            bestBits = bits;
            bestOffset = offset;
            bestSize = size;
            bestHotX = planesOrHotX;
            bestHotY = bitsOrHotY;
        }
    }
    const auto entry = data.subspan(bestOffset, bestSize);
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bitmap colour;
    std::optional<Bitmap> mask;
    if (entry.size() >= 8 && std::equal(entry.begin(), entry.begin() + 8, kPngSignature)) {
        std::string error;
        auto png = readPngMemory(entry, error);
        if (!png) failRead(ImageError::Damaged, error);
        budget.take(png->colour.width(), png->colour.height());
        colour = std::move(png->colour);
        mask = std::move(png->mask);
    } else {
        ByteReader dib(entry);
        DibPicture p = decodeDib(dib, 0, std::nullopt, true, budget);
        colour = std::move(p.colour);
        mask = std::move(p.mask);
    }
    const std::int32_t w = colour.width(), h = colour.height();
    // A hot spot outside the picture (a damaged file) is kept inside it.
    const std::int32_t hx = type == 2 ? std::min<std::int32_t>(static_cast<std::int32_t>(bestHotX), w - 1) : w / 2;
    const std::int32_t hy = type == 2 ? std::min<std::int32_t>(static_cast<std::int32_t>(bestHotY), h - 1) : h / 2;
    auto picture = makePicture(std::move(colour), std::move(mask), std::max(hx, 0), std::max(hy, 0), 0);
    if (!picture) failRead(ImageError::Damaged, "an icon mask of another size than its picture");
    return std::move(*picture);
}

} // namespace

ImageResult<ImageData> readIco(std::span<const std::uint8_t> data) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        PixelBudget budget;
        return imageFromPicture(iconPicture(data, budget));
    });
}

// RIFF "ACON": the header "anih" (its size, the frame count, the step count, width, height, bit
// count, planes, the default rate in 1/60 s, flags: bit 0 the frames are icon or cursor files), an
// optional "rate" (one rate a step) and "seq " (one frame number a step), and the list "fram" of
// "icon" chunks, each a cursor file. Chunks are padded to an even length. The steps become the
// pictures of one frame, each with its delay in milliseconds, in the order they are shown.
ImageResult<ImageData> readAni(std::span<const std::uint8_t> data, LoadMode mode) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        ByteReader file(data);
        if (file.tag() != "RIFF") failRead(ImageError::Damaged, "not an animated cursor file");
        const std::uint32_t riffSize = file.u32();
        if (file.tag() != "ACON") failRead(ImageError::Damaged, "not an animated cursor file");
        // The RIFF size counts "ACON" and what follows; a file may end before it says.
        ByteReader riff = file.window(file.pos(), riffSize < 4 ? 0 : std::min<std::uint64_t>(riffSize - 4, file.left()));
        std::uint32_t frames = 0, steps = 0, defaultRate = 0, flags = 0;
        bool header = false;
        std::vector<std::uint32_t> rates, sequence;
        std::vector<std::span<const std::uint8_t>> icons;
        auto readNumbers = [](ByteReader& chunk, std::vector<std::uint32_t>& out) {
            out.clear();
            while (chunk.left() >= 4) out.push_back(chunk.u32());
        };
        while (riff.left() >= 8) {
            const std::string_view tag = riff.tag();
            const std::uint32_t size = riff.u32();
            ByteReader chunk = riff.window(riff.pos(), size);
            if (tag == "anih") {
                if (size < 36) failRead(ImageError::Damaged, "an animated cursor header too short");
                chunk.skip(4);
                frames = chunk.u32();
                steps = chunk.u32();
                chunk.skip(16);  // width, height, bit count, planes: the frames say their own
                defaultRate = chunk.u32();
                flags = chunk.u32();
                header = true;
            } else if (tag == "rate") {
                readNumbers(chunk, rates);
            } else if (tag == "seq ") {
                readNumbers(chunk, sequence);
            } else if (tag == "LIST" && size >= 4 && chunk.tag() == "fram") {
                while (chunk.left() >= 8) {
                    const std::string_view inner = chunk.tag();
                    const std::uint32_t length = chunk.u32();
                    ByteReader icon = chunk.window(chunk.pos(), length);
                    if (inner == "icon") icons.push_back(icon.bytes(length));
                    chunk.skip(std::min<std::uint64_t>(length + (length & 1), chunk.left()));
                }
            }
            riff.skip(std::min<std::uint64_t>(std::uint64_t{size} + (size & 1), riff.left()));
        }
        if (!header) failRead(ImageError::Damaged, "an animated cursor without its header");
        if (!(flags & 1)) failRead(ImageError::Unsupported, "an animated cursor of raw bitmaps");
        if (icons.empty() || frames == 0) failRead(ImageError::Damaged, "an animated cursor without frames");
        // Only the frames the file holds count; a sequence names frames by number among them.
        frames = std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(icons.size()));
        if (steps == 0 || (sequence.empty() && steps > frames)) steps = frames;
        if (!sequence.empty()) steps = std::min<std::uint32_t>(steps, static_cast<std::uint32_t>(sequence.size()));
        if (mode == LoadMode::FirstFrame) steps = 1;

        PixelBudget budget;
        std::vector<tLogoPicture> pictures(frames);
        std::vector<bool> made(frames, false);
        auto frame = std::make_shared<tLogoFrame>();
        for (std::uint32_t s = 0; s < steps; ++s) {
            const std::uint32_t k = sequence.empty() ? s : sequence[s];
            if (k >= frames) failRead(ImageError::Damaged, "an animated cursor's sequence names a missing frame");
            if (!made[k]) {
                pictures[k] = iconPicture(icons[k], budget);
                made[k] = true;
            }
            tLogoPicture step = pictures[k];
            // Rates are in 1/60 s; a step without one takes the header's.
            const std::uint64_t jiffies = s < rates.size() ? rates[s] : defaultRate;
            step.delay = static_cast<std::int32_t>(std::min<std::uint64_t>(jiffies * 1000 / 60, INT32_MAX));
            frame->steps.push_back(std::move(step));
        }
        ImageData image;
        image.info.headingStyle = false;
        image.frames.push_back(std::move(frame));
        return image;
    });
}

} // namespace qm
