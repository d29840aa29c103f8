// The data of images: pictures (colour, mask, hot spot, delay), frames of pictures and images of
// frames, with the pure operations the image value type and the shape graphic build on.
#pragma once

#include "graphics/raster/bitmap.h"
#include "graphics/raster/canvas.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qm {

// One animation step. The mask holds only black (opaque) and white (transparent) pixels, has the
// size of the colour bitmap, and the colour bitmap is black wherever the mask is white: that is what
// lets a picture be drawn with an AND of the mask and an XOR of the colour. Bitmaps are shared
// between pictures and never changed once a picture holds them.
struct tLogoPicture {
    std::shared_ptr<const Bitmap> colour;
    std::shared_ptr<const Bitmap> mask;
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
    std::int32_t delay = 0;  // milliseconds before the next step, 0 and up

    std::int32_t width() const { return colour ? colour->width() : 0; }
    std::int32_t height() const { return colour ? colour->height() : 0; }
    // Whether the picture is transparent at (x, y) of its own pixels; outside it is.
    bool transparentAt(std::int64_t x, std::int64_t y) const;
};

// Builds a picture from a colour bitmap and an optional mask, keeping the rules above: mask pixels
// become black or white (white where the pixel is white), and colour pixels under white mask pixels
// become black. Empty when the mask has another size than the colour bitmap.
std::optional<tLogoPicture> makePicture(Bitmap colour, std::optional<Bitmap> mask, std::int32_t hotX,
                                        std::int32_t hotY, std::int32_t delay);

// The steps of one frame.
struct tLogoFrame {
    std::vector<tLogoPicture> steps;

    std::size_t count() const { return steps.size(); }
    // Step k when there is one, else step 0; nothing for an empty frame.
    const tLogoPicture* step(std::size_t k) const;
};

struct ImageInfo {
    bool headingStyle = true;  // true: a turtle's heading chooses the frame; false: frames by number
    double zeroAngle = 0;      // the heading shown by frame 1 in heading style
    bool loop = true;          // whether step animation starts over after the last step

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

using FramePtr = std::shared_ptr<const tLogoFrame>;

// An image: frames shared with every image made from it, and its info.
struct ImageData {
    std::vector<FramePtr> frames;
    ImageInfo info;

    std::size_t count() const { return frames.size(); }
    // Frame k when there is one, else frame 0; nothing for an image without frames.
    const tLogoFrame* frame(std::size_t k) const;
    // Step 0 of frame 0, or nothing.
    const tLogoPicture* firstPicture() const;
};

// One frame of one picture, style frame: what ordinary picture files load as. The hot spot is the
// centre (width div 2, height div 2).
ImageData imageFromPicture(tLogoPicture picture, bool headingStyle = false);
// The same from a bitmap and an optional mask; empty when the mask does not fit the bitmap.
std::optional<ImageData> imageFromBitmap(Bitmap colour, std::optional<Bitmap> mask = std::nullopt);

// The frame a heading shows among n frames (heading style): frame 1 covers the headings from
// zeroAngle - 180/n up to zeroAngle + 180/n. Angles that are not finite count as 0.
std::size_t frameFromHeading(std::size_t n, double zeroAngle, double heading);

// An angle brought into [0, 360) in one step, so huge angles cost no more than small ones.
double normaliseAngle(double degrees);

// The picture turned clockwise by `degrees` about its hot spot, keeping size and hot spot.
tLogoPicture rotatePicture(const tLogoPicture& picture, double degrees);
// Every picture rotated; the same frames when the angle reduces to 0.
ImageData rotateImage(const ImageData& image, double degrees);

// The picture recoloured toward `colour`: mid-grey pixels take the colour, darker ones go toward black,
// lighter ones toward white; black turns every pixel black.
tLogoPicture tintPicture(const tLogoPicture& picture, Rgb colour);
ImageData tintImage(const ImageData& image, Rgb colour);

// A 24-bit picture of the first picture on white. `small`: a side beyond 64 shrinks to 64 and the
// other by the same factor (truncated). Empty for an image without pictures.
std::optional<Bitmap> thumbnail(const ImageData& image, bool small);

// The info of a combination: heading style only when all are, the first's zero angle, loop when any
// loops.
ImageInfo combinedInfo(std::span<const ImageData* const> images);
// All frames of the inputs in order.
ImageData joinImages(std::span<const ImageData* const> images);
// One frame per input image holding all its pictures as steps.
ImageData toAnimFilm(std::span<const ImageData* const> images);
// One frame per picture of the inputs.
ImageData toFrames(std::span<const ImageData* const> images);

// Draws the picture stretched into `dest`: with a mask, the mask with AND and then the colour with
// XOR, so transparent pixels leave the canvas alone; without one, opaque. Nothing without colour.
void drawPicture(Canvas& canvas, const tLogoPicture& picture, const Rect& dest);
// The same with every opaque pixel of exactly `key` drawn in `replacement` (a turtle's shape colour).
void drawPictureKeyed(Canvas& canvas, const tLogoPicture& picture, const Rect& dest, Rgb key, Rgb replacement);

// Whether point (x, y), in the picture's own pixels, hits it: inside, and opaque or without mask.
bool hitPicture(const tLogoPicture& picture, std::int64_t x, std::int64_t y);

} // namespace qm
