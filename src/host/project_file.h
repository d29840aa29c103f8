// The project container: a project's language, text and images in an LGF stream, read from
// bytes and written to bytes. Nothing here runs Logo: the reading of the text is project_text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/image/image_data.h"
#include "graphics/image/image_result.h"

namespace qm {

struct ProjectContents {
    bool container = false;  // false: the bytes were plain text, read whole
    int version = 0;         // of a container: 4 or 5
    std::string language;    // "LA 1"; empty when the container has none (English)
    std::string text;        // code page 1250, as stored
    // The image chunks in file order; the loaded-image list numbers them from the last.
    std::vector<ImageData> images;
    std::vector<std::string> chunkTags;  // every chunk, in order (for `quelmar info`)
};

// A failure to read: the Logo error code it is reported with and what it names.
struct ProjectFailure {
    int code = 0;  // 0: none
    std::string name;
    std::string message;
};

// Reads a project: a container of version 04 or 05 (its first "TX 1" chunk is the text; "IC 1"
// and "ICZ1" are stepped over; "IM 1" and "IMZ1" become images), or anything else that is not a
// container (a version below 04 included) as text. A version above 05 is error 174 naming
// ".IMP", a package error 190, a missing or compressed text chunk or damaged chunks error 60.
// With `images` false the image chunks are only counted in chunkTags.
bool readProjectBytes(std::span<const std::uint8_t> bytes, ProjectContents& out, ProjectFailure& failure,
                      bool images = true);

// The images of an LGF file (for .setloadimage), in file order. A stream that is not LGF, of a
// version above 05, or damaged fails with what went wrong.
bool readImageChunks(std::span<const std::uint8_t> bytes, std::vector<ImageData>& out, ImageFailure& failure);

// The container as this engine writes it: "LA 1" when the language is not English (version
// 05, else 04), "TX 1", then the images as "IM 1" from the last one down to the first.
std::vector<std::uint8_t> writeProjectBytes(const std::string& language, const std::string& text,
                                            const std::vector<ImageData>& images);

} // namespace qm
