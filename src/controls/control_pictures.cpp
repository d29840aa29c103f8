// The pictures of controls: an image, a list of images, or a picture file named as buttons name them.
#include "controls/control_objects.h"
#include "graphics/image/picture_files.h"
#include "graphics/logo_image.h"
#include "primitives/file_reader.h"

namespace qm {

// An image as given; a list of images combined into one image of up to four frames (the first
// picture of each); a word a file name of the button kind ("*name" a built-in picture).
ImageData controlPictureOf(tlogoobject* v, Ref<tlogoobject>& asImage) {
    if (v->IsImage()) {
        asImage = v;
        return static_cast<tLogoImage*>(v)->data;
    }
    ImageData data;
    if (v->IsList()) {
        for (tLogoList* c = static_cast<tLogoList*>(v); c && !c->IsEmpty() && data.frames.size() < 4; c = c->rest) {
            if (!c->element->IsImage()) throw eLogoException(erExpectImage, c->element);
            const tLogoPicture* p = static_cast<tLogoImage*>(c->element)->data.firstPicture();
            if (!p) continue;
            auto frame = std::make_shared<tLogoFrame>();
            frame->steps.push_back(*p);
            data.frames.push_back(frame);
        }
        if (data.frames.empty()) {
            asImage = nullptr;
            return data;
        }
    } else if (v->IsWord()) {
        const std::string name = v->GetText();
        if (name.empty()) {
            asImage = nullptr;
            return data;
        }
        if (name[0] == '*') {
            data = loadImageByName(name, false);
        } else {
            const std::size_t slash = name.find_last_of("/\\");
            const std::size_t dot = name.rfind('.');
            const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
            std::string ext = hasExt ? name.substr(dot) : std::string(".LGF");
            std::vector<std::uint8_t> bytes = readFileByName(pkButton, name);
            auto read = loadImage(std::span<const std::uint8_t>(bytes.data(), bytes.size()), ext, 0);
            if (!read) throw imageLoadError(read.failure(), name);
            data = std::move(read).value();
        }
    } else {
        throw eLogoException(erExpectImage, v);
    }
    Ref<tLogoImage> img = makeImage(data);
    asImage = img.get();
    return data;
}

} // namespace qm
