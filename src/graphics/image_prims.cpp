// Making and loading images: image, emptyimage, toanimfilm, toframes, loadimage, loadbitmap and
// .loadimage; loading an image by name (built-in resources, the clipboard word, files the engine
// opens by name); and the main object's rows that send the image operations to an image input.
#include <cctype>
#include <vector>

#include "interp/dictionary.h"
#include "resources/embedded_resources.h"
#include "graphics/image/picture_files.h"
#include "graphics/surface/shape_graphic.h"
#include "values/language.h"
#include "graphics/logo_image.h"
#include "objects/object_text.h"
#include "primitives/file_reader.h"
#include "primitives/registry.h"

namespace qm {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool sameLetters(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

} // namespace

eLogoException imageLoadError(const ImageFailure& failure, const std::string& name) {
    switch (failure.code) {
    case ImageError::Version: return eLogoException(erImageFileVersionPlugin, ".LGF", true);
    case ImageError::Package: return eLogoException(erPackage, name, true);
    // Metafiles are pictures this player cannot draw faithfully: a problem with the file, not damage.
    case ImageError::Unsupported: return eLogoException(erFileProblem, name, true);
    default: return eLogoException(erImageFile, name, true);
    }
}

ImageData loadImageByName(const std::string& given, bool bmpDefault, LoadMode mode) {
    std::string name = given;
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot < nameStart) dot = std::string::npos;
    std::string ext = dot == std::string::npos ? std::string() : upper(name.substr(dot));
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);

    // "name:N.ext": image chunk N of the file.
    std::size_t index = 0;
    const std::size_t colon = base.rfind(':');
    if (colon != std::string::npos && colon + 1 < base.size() && colon >= nameStart) {
        const std::string digits = base.substr(colon + 1);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            index = digits.size() > 9 ? SIZE_MAX : std::stoul(digits);
            base.erase(colon);
        }
    }
    if (isClipboardWord(given)) return loadImageFromClipboard(index, mode);
    if (ext.empty() || ext == ".") ext = bmpDefault ? ".BMP" : ".LGF";

    if (!base.empty() && base[0] == '*') {
        const std::string type = ext.substr(1);
        // The built-in turtle is read once and shared, so that it equals every turtle wearing it.
        if (sameLetters(base, "*turtle") && type == "LGF" && index == 0 && mode == LoadMode::AllFrames &&
            !defaultTurtleImage().frames.empty())
            return defaultTurtleImage();
        auto bytes = type.size() < 2 ? std::nullopt : findResource(base.substr(1), type);
        if (!bytes) throw eLogoException(erFileProblem, given, true);
        auto read = loadImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()), ext, index, mode);
        if (!read) throw imageLoadError(read.failure(), given);
        return std::move(read).value();
    }

    // The engine's one way of opening a file by name: an entry of the project's exe stream (a
    // package, a standalone engine) first, then the start folder; missing, 186 when the engine runs
    // standalone, else 187.
    const std::string fileName = base + (dot == std::string::npos ? ext : name.substr(dot));
    const std::vector<std::uint8_t> bytes = readFileByName(pkImage, fileName);
    auto read = loadImage(bytes, ext, index, mode);
    if (!read) throw imageLoadError(read.failure(), given);
    return std::move(read).value();
}

namespace {

std::vector<const ImageData*> imageInputs(ProcessContext& cx, int32_t n) {
    std::vector<const ImageData*> images;
    for (int32_t i = 0; i < n; ++i) {
        tlogoobject* v = input(cx, n, i);
        if (!v->IsImage()) throw eLogoException(erBadStructure, v);
        images.push_back(&static_cast<tLogoImage*>(v)->data);
    }
    return images;
}

void finishImage(ProcessContext& cx, int32_t n, ImageData data) {
    Ref<tLogoImage> v = makeImage(std::move(data));
    finish(cx, n, v.get());
}

void primImage(ProcessContext& cx, int32_t n) { finishImage(cx, n, joinImages(imageInputs(cx, n))); }
void primEmptyimage(ProcessContext& cx, int32_t n) { finishImage(cx, n, ImageData{}); }
void primToanimfilm(ProcessContext& cx, int32_t n) { finishImage(cx, n, toAnimFilm(imageInputs(cx, n))); }
void primToframes(ProcessContext& cx, int32_t n) { finishImage(cx, n, toFrames(imageInputs(cx, n))); }

std::string nameInput(tlogoobject* v) {
    if (!v->IsWord()) throw eLogoException(erExpectWord, v);
    return v->GetText();
}

void primLoadimage(ProcessContext& cx, int32_t n) {
    finishImage(cx, n, loadImageByName(nameInput(input(cx, n, 0)), false));
}
void primLoadbitmap(ProcessContext& cx, int32_t n) {
    finishImage(cx, n, loadImageByName(nameInput(input(cx, n, 0)), true));
}

// .loadimage N: image N of the images a project being read brought (1 = its last image chunk), 0 the
// built-in turtle; any other number is out of range.
void primDotLoadimage(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    const int32_t k = v->ToIntRange(0, LoadedImages::count());
    if (k == 0) {
        finishImage(cx, n, defaultTurtleImage());
        return;
    }
    finish(cx, n, LoadedImages::image(k));
}

// Saved images are numbered by their pictures and info: two values made from one image are one.
tlogoobject* defaultImageValue() { return makeImage(defaultTurtleImage()); }
// Another kind of image value (none but ours is known) is the same only as itself.
bool sameSavedImage(tlogoobject* a, tlogoobject* b) {
    if (a == b) return true;
    const auto* x = dynamic_cast<const tLogoImage*>(a);
    const auto* y = dynamic_cast<const tLogoImage*>(b);
    if (!x || !y) return false;
    return x->data.frames == y->data.frames && x->data.info == y->data.info;
}

const PrimitiveRow kImagePrimitives[] = {
    {"image", DescKind::Main, 2, true, etFun, primImage},
    {"emptyimage", DescKind::Main, 0, false, etFun, primEmptyimage},
    {"toanimfilm", DescKind::Main, 1, true, etFun, primToanimfilm},
    {"toframes", DescKind::Main, 1, true, etFun, primToframes},
    {"loadimage", DescKind::Main, 1, false, etFun, primLoadimage},
    {"loadbitmap", DescKind::Main, 1, false, etFun, primLoadbitmap},
    {".loadimage", DescKind::Main, 1, false, etFun, primDotLoadimage},
    // Operations of the image type, sent to the image input: E the last input, F the first.
    {"imagesize", DescKind::SendEnd, 1, false, etFun, nullptr},
    {"delay", DescKind::SendEnd, 1, false, etFun, nullptr},
    {"setdelay", DescKind::SendFirst, 2, false, etFun, nullptr},
    {"hotspot", DescKind::SendEnd, 1, false, etFun, nullptr},
    {"sethotspot", DescKind::SendFirst, 2, false, etFun, nullptr},
    {"imageinfo", DescKind::SendEnd, 1, false, etFun, nullptr},
    {"setimageinfo", DescKind::SendFirst, 2, false, etFun, nullptr},
    {"tintcolour", DescKind::SendEnd, 2, false, etFun, nullptr},
};

} // namespace

void registerImagePrimitives(tMainLogoObject& main) {
    buildImageMethodTable();
    addPrimitives(main.procedures, kImagePrimitives);
    setImageNumbering({defaultImageValue, sameSavedImage});
    registerClipboardImagePrimitives(main);
}

} // namespace qm
