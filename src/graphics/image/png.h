// PNG files of bitmaps: written for snapshots (quelmar run --snapshot), read back by tests, and read
// from memory as pictures of images and icons.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graphics/raster/bitmap.h"

namespace qm {

// Writes 8-bit RGB without alpha. False with `error` set when the file cannot be written.
bool writePng(const Bitmap& bitmap, const std::string& path, std::string& error);

// The same PNG in memory; empty for an empty bitmap or when libpng fails.
std::vector<std::uint8_t> writePngMemory(const Bitmap& bitmap);

// Any PNG, converted to 8-bit RGB (alpha is dropped, grey and palette images are expanded).
// Empty with `error` set when the file is missing, damaged or larger than a bitmap may be.
std::optional<Bitmap> readPng(const std::string& path, std::string& error);

// A PNG held in memory, with a mask that is white where alpha is below 128 (none when every pixel is
// that opaque). Sides beyond 16384 are refused.
struct PngPicture {
    Bitmap colour;
    std::optional<Bitmap> mask;
};
std::optional<PngPicture> readPngMemory(std::span<const std::uint8_t> data, std::string& error);

} // namespace qm
