// Readers of the picture file types an image can be loaded from, each from bytes in memory, and the
// one entry point that picks a reader by extension.
#pragma once

#include "graphics/image/image_data.h"
#include "graphics/image/image_result.h"
#include "graphics/image/lgf.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// The older LGW image files: each picture a frame of its own, heading style.
ImageResult<ImageData> readLgw(std::span<const std::uint8_t> data, LoadMode mode = LoadMode::AllFrames);
// GIF: every GIF frame one step of a single frame, composed onto the logical screen as the GIF's
// placement and disposal say, transparent pixels as the mask, delays in milliseconds; frame style.
ImageResult<ImageData> readGif(std::span<const std::uint8_t> data, LoadMode mode = LoadMode::AllFrames);
// JPEG, decoded to 24 bits: one picture without mask.
ImageResult<ImageData> readJpeg(std::span<const std::uint8_t> data);
// Icons and cursors: the largest image of the file (the first of equal ones), BMP or PNG coded, with
// its mask; an icon's hot spot is its centre, a cursor's the one its file gives.
ImageResult<ImageData> readIco(std::span<const std::uint8_t> data);
// Animated cursors: one frame whose pictures are the cursor's steps in the order shown, each with its
// hot spot and its delay in milliseconds; frame style. First-frame mode reads the first step only.
ImageResult<ImageData> readAni(std::span<const std::uint8_t> data, LoadMode mode = LoadMode::AllFrames);
// PNG: one picture; pixels with alpha below 128 are transparent in the mask.
ImageResult<ImageData> readPngImage(std::span<const std::uint8_t> data);
// BMP: one picture without mask.
ImageResult<ImageData> readBmpImage(std::span<const std::uint8_t> data);

// Loads an image from file bytes by the file's extension (with or without its dot, any case):
// .BMP, .ICO and .CUR, .ANI, .JPG/.JPE/.JPEG, .GIF, .LGW, .PNG; .WMF and .EMF are Unsupported; anything else is
// an LGF stream, of which the image chunk `index` is taken. `project`: the stream is a project, so
// a version error names ".IMP".
ImageResult<ImageData> loadImage(std::span<const std::uint8_t> data, std::string_view extension, std::size_t index = 0,
                                 LoadMode mode = LoadMode::AllFrames, bool project = false);

} // namespace qm
