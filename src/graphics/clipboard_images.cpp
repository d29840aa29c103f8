// Images through the clipboard: loading an image by the clipboard word, the save primitives
// (saveimage, savebitmap, appendimage) and loadimagelist. An image goes out twice within one
// opening: a bitmap of its first picture on white for other programs, and its LGF stream under the
// private images format for engines.
#include <cmath>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "graphics/image/lgf.h"
#include "graphics/image/picture_files.h"
#include "graphics/image/png.h"
#include "values/language.h"
#include "graphics/logo_image.h"
#include "primitives/main_object.h"
#include "interp/name_codes.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// A one-picture image of a bitmap from another program: no mask, hot spot in the middle.
ImageData imageOfPng(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    std::optional<PngPicture> png = readPngMemory(bytes, error);
    if (!png) throw eLogoException(erClipboard);
    std::optional<ImageData> image = imageFromBitmap(std::move(png->colour));
    if (!image) throw eLogoException(erClipboard);
    return std::move(*image);
}

// The LGF data of the private formats that loadimagelist reads: the first of them present.
std::optional<std::vector<std::uint8_t>> privateLgfData() {
    for (const char* f : {kClipImages, kClipFrames, kClipFrameItems})
        if (auto bytes = clipboard().getBuffer(f)) return bytes;
    return std::nullopt;
}

// The first picture of the first frame, full size, drawn through its mask onto white.
Bitmap firstPictureOnWhite(const tLogoPicture& p) {
    std::optional<Bitmap> out = Bitmap::create(p.width(), p.height(), kWhite);
    if (!out) throw eLogoException(erEmptyImage);
    for (std::int32_t y = 0; y < p.height(); ++y) {
        const std::uint32_t* src = p.colour->row(y);
        std::uint32_t* dst = out->row(y);
        for (std::int32_t x = 0; x < p.width(); ++x)
            if (!p.transparentAt(x, y)) dst[x] = src[x];
    }
    return std::move(*out);
}

// The compression level of saves: 0 under noZip, else compressionLevel limited to 0..3 (1 when it is
// not set, not a number or negative).
int projectCompressionLevel() {
    tLogoVarTab* vars = globals().variables;
    if (!vars) return 1;
    if (tlogoobject* v = vars->GetOrNil(nameCodes().intern(firstWord("name", "noZip"))))
        if (v->IsWord() && isTrueWord(v->PrintText(false))) return 0;
    tlogoobject* level = vars->GetOrNil(nameCodes().intern(firstWord("name", "compressionLevel")));
    if (!level || !level->IsNumber()) return 1;
    const LReal l = level->ToReal();
    if (!std::isfinite(l) || l < 0) return 1;
    return l > 3 ? 3 : static_cast<int>(l);
}

void saveToClipboard(ProcessContext& cx, int32_t n) {
    tlogoobject* name = input(cx, n, 0);
    if (!name->IsWord() || !isClipboardWord(name->PrintText(false))) throw eLogoException(erNoSave, name);
    tlogoobject* v = input(cx, n, 1);
    if (!v->IsImage()) throw eLogoException(erExpectImage, v);
    writeImageToClipboard(static_cast<tLogoImage*>(v)->data, projectCompressionLevel());
    finish(cx, n, nullptr);
}

void primLoadimagelist(ProcessContext& cx, int32_t n) {
    if (n < 1) throw eLogoException(erNotEnoughInputs);
    if (n > 2) throw eLogoException(erTooManyInputs);
    tlogoobject* name = input(cx, n, 0);
    bool preview = false;
    if (n == 2) {
        tlogoobject* which = input(cx, n, 1);
        if (!which->IsNumber()) throw eLogoException(erExpectNumber, which);
        preview = which->ToReal() == 0;
    }
    if (!name->IsWord() || !isClipboardWord(name->PrintText(false))) {
        finish(cx, n, nullptr);
        return;
    }
    std::optional<std::vector<std::uint8_t>> data = privateLgfData();
    if (!data) throw eLogoException(erClipboard);
    ListBuilder out;
    if (preview) {
        ImageResult<Bitmap> picture = readLgfPreview(*data);
        if (picture) {
            if (std::optional<ImageData> image = imageFromBitmap(std::move(picture).value())) {
                tLogoFrame frame = *image->frames.front();
                frame.steps.front().hotX = frame.steps.front().hotY = 0;
                image->frames.front() = std::make_shared<const tLogoFrame>(std::move(frame));
                Ref<tLogoImage> v = makeImage(std::move(*image));
                out.append(v.get());
            }
        }
    } else if (ImageResult<std::vector<LgfChunk>> chunks = listLgfChunks(*data); chunks) {
        std::size_t images = 0;
        for (const LgfChunk& c : chunks.value())
            if (c.tag == "IM 1" || c.tag == "IMZ1") ++images;
        for (std::size_t i = 0; i < images; ++i) {
            ImageResult<ImageData> image = readLgfImage(*data, i);
            if (!image) throw imageLoadError(image.failure(), name->PrintText(false));
            Ref<tLogoImage> v = makeImage(std::move(image).value());
            out.append(v.get());
        }
    }
    Ref<tLogoList> list = out.finish();
    finish(cx, n, list.get());
}

const PrimitiveRow kClipboardImagePrimitives[] = {
    {"loadimagelist", DescKind::Main, 1, true, etFun, primLoadimagelist},
    {"saveimage", DescKind::Main, 2, false, etFun, saveToClipboard},
    {"savebitmap", DescKind::Main, 2, false, etFun, saveToClipboard},
    {"appendimage", DescKind::Main, 2, false, etFun, saveToClipboard},
};

} // namespace

ImageData loadImageFromClipboard(std::size_t index, LoadMode mode) {
    ClipboardOpen open;
    TClipboard& board = clipboard();
    const char* lgf = nullptr;
    if (board.holdsImage()) lgf = kClipImages;
    else if (board.hasFormat(kClipFrames)) lgf = kClipFrames;
    else if (board.hasFormat(kClipFrameItems)) lgf = kClipFrameItems;
    if (lgf) {
        if (std::optional<std::vector<std::uint8_t>> data = board.getBuffer(lgf)) {
            ImageResult<ImageData> image = readLgfImage(*data, index, mode);
            if (!image) throw imageLoadError(image.failure(), lgf);
            return std::move(image).value();
        }
    }
    if (std::optional<std::vector<std::uint8_t>> data = board.getBuffer(kClipLgw)) {
        ImageResult<ImageData> image = readLgw(*data, mode);
        if (!image) throw imageLoadError(image.failure(), kClipLgw);
        return std::move(image).value();
    }
    if (std::optional<std::vector<std::uint8_t>> data = board.getBuffer(kClipBitmap)) return imageOfPng(*data);
    throw eLogoException(erClipboard);
}

void writeImageToClipboard(const ImageData& image, int level) {
    const tLogoPicture* first = image.firstPicture();
    if (!first || !first->colour || first->width() == 0) throw eLogoException(erEmptyImage);
    const Bitmap bitmap = firstPictureOnWhite(*first);
    std::vector<std::uint8_t> stream;
    if (!appendLgfImage(stream, image, level)) throw eLogoException(erEmptyImage);
    std::vector<std::uint8_t> png = writePngMemory(bitmap);
    // One opening around both puts, so the two formats stay together.
    ClipboardOpen open;
    clipboard().putBuffer(kClipBitmap, std::move(png));
    clipboard().putBuffer(kClipImages, std::move(stream));
}

void registerClipboardImagePrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kClipboardImagePrimitives); }

} // namespace qm
