// Images as Logo values: frames of pictures shared with every image made from them, the operations of
// the image type, reading image inputs and loading images by name.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/image/image_data.h"
#include "graphics/image/image_result.h"
#include "graphics/image/lgf.h"
#include "primitives/main_object.h"
#include "values/value.h"

namespace qm {

// An image value. Its data never changes once made: every operation answers a new image that shares
// the frames it keeps.
class tLogoImage final : public tlogoobject {
public:
    explicit tLogoImage(ImageData d) : tlogoobject(ValueKind::Image), data(std::move(d)) {}
    const ImageData data;

    // The message "image1" with the number of steps for one frame, else "image" with the frames.
    std::string PrintText(bool brackets) override;
    // Equal when both hold the same frames (the very same) in the same order.
    bool Equal(tlogoobject* other) override;
    tLogoTab* MethodTable() override;
    std::string ClassName() override { return "image"; }
    tlogoobject* ForEachItem(int32_t i) override;
};

// A fresh image value.
tLogoImage* makeImage(ImageData data);
// The data of an image input; erExpectImage (7) for anything else.
const ImageData& imageInput(tlogoobject* v);
// The frame `i` (from 0) as a one-frame image with the image's info (fresh).
tLogoImage* frameAsImage(const ImageData& image, std::size_t i);

// The Logo error an image reader's failure becomes: a damaged or unreadable file erImageFile (70), an
// LGF version above 5 erImageFileVersionPlugin (174), a web package erPackage (190).
eLogoException imageLoadError(const ImageFailure& failure, const std::string& name);

// Loads an image by name as `shape`, `loadimage` and `loadbitmap` do. The extension (any case) picks
// the reader; "name:N.ext" takes the image chunk N (from 0) of an LGF file; a name without extension
// gets ".BMP" when `bmpDefault`, else ".LGF". "*name.type" is a built-in resource (the default turtle
// is "*turtle"): missing, erFileProblem (42). The clipboard word reads the clipboard
// (loadImageFromClipboard). Any other name is opened by its file name part as the engine opens every
// file: an entry of the exe stream of a package or standalone engine first, then the start folder
// (letters in any case); missing, erNoEmbeddedFileEXE (186) standalone, else erNoEmbeddedFilePlugin (187).
ImageData loadImageByName(const std::string& name, bool bmpDefault, LoadMode mode = LoadMode::AllFrames);

// The clipboard's image: the private images stream when a bitmap is beside it (alone it is a
// project), else the frames or frame items streams, else an LGW file, else the bitmap (one picture,
// hot spot in the middle); nothing usable: erClipboard (59). Damaged streams: as loading a file.
ImageData loadImageFromClipboard(std::size_t index, LoadMode mode);
// Puts the image on the clipboard in one opening: its first picture on white as a bitmap, and its
// LGF stream at `level` (0: "IM 1", else "IMZ1"). An image without pictures: erEmptyImage (17).
void writeImageToClipboard(const ImageData& image, int level);
// saveimage, savebitmap, appendimage and loadimagelist.
void registerClipboardImagePrimitives(tMainLogoObject& main);

// The image type's method table, built anew for each engine (its names are the language's words).
void buildImageMethodTable();
// The image type's operations, and the main object's primitives that make and load images.
void registerImagePrimitives(tMainLogoObject& main);

} // namespace qm
