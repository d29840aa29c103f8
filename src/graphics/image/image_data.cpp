// Pictures, frames and images: building them, choosing frames, rotating, tinting, combining and
// drawing them.
#include "graphics/image/image_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

bool tLogoPicture::transparentAt(std::int64_t x, std::int64_t y) const {
    if (!colour || !colour->contains(x, y)) return true;
    return mask && mask->pixel(x, y) == kWhite;
}

// The colour and mask arrive by value, so the loop below edits these copies in place; on a size
// mismatch nothing is built and both are dropped.
std::optional<tLogoPicture> makePicture(Bitmap colour, std::optional<Bitmap> mask, std::int32_t hotX,
                                        std::int32_t hotY, std::int32_t delay) {
    tLogoPicture p;
    if (mask) {
        if (mask->width() != colour.width() || mask->height() != colour.height()) return std::nullopt;
        for (std::int32_t y = 0; y < mask->height(); ++y) {
            std::uint32_t* m = mask->row(y);
            std::uint32_t* c = colour.row(y);
            for (std::int32_t x = 0; x < mask->width(); ++x) {
                // Only the colour bits decide. A white mask pixel blacks out the colour under it,
                // so the XOR in drawing adds nothing there, and every other mask value becomes
                // black (opaque).
                if ((m[x] & kRgbMask) == kWhite) {
                    c[x] = kBlack;
                } else {
                    m[x] = kBlack;
                }
            }
        }
        p.mask = std::make_shared<const Bitmap>(std::move(*mask));
    }
    p.colour = std::make_shared<const Bitmap>(std::move(colour));
    p.hotX = hotX;
    p.hotY = hotY;
    // A negative delay becomes 0; for example -5 gives 0.
    p.delay = std::max<std::int32_t>(delay, 0);
    return p;
}

// An index past the end falls back to step 0, not the last step: with 3 steps, step(7) is step 0.
const tLogoPicture* tLogoFrame::step(std::size_t k) const {
    if (steps.empty()) return nullptr;
    return k < steps.size() ? &steps[k] : &steps[0];
}

// Same fallback as tLogoFrame::step: an index past the end gives frame 0.
const tLogoFrame* ImageData::frame(std::size_t k) const {
    if (frames.empty()) return nullptr;
    return k < frames.size() ? frames[k].get() : frames[0].get();
}

// Null both when there are no frames and when frame 0 has no steps.
const tLogoPicture* ImageData::firstPicture() const {
    const tLogoFrame* f = frame(0);
    return f ? f->step(0) : nullptr;
}

// The frame is made new here, so no other image shares it; the picture's own hot spot and delay
// are kept as given.
ImageData imageFromPicture(tLogoPicture picture, bool headingStyle) {
    ImageData image;
    image.info.headingStyle = headingStyle;
    auto frame = std::make_shared<tLogoFrame>();
    frame->steps.push_back(std::move(picture));
    image.frames.push_back(std::move(frame));
    return image;
}

std::optional<ImageData> imageFromBitmap(Bitmap colour, std::optional<Bitmap> mask) {
    // The centre uses integer division: a 5×4 bitmap gets the hot spot (2, 2).
    const std::int32_t hx = colour.width() / 2, hy = colour.height() / 2;
    auto picture = makePicture(std::move(colour), std::move(mask), hx, hy, 0);
    if (!picture) return std::nullopt;
    return imageFromPicture(std::move(*picture));
}

double normaliseAngle(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    // fmod keeps the sign of its dividend, hence the correction below: -90 gives -90, then 270;
    // 725 gives 5.
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    // A tiny negative remainder plus 360 can round to 360 itself.
    if (r >= 360.0) r = 0;
    return r;
}

// Half a span is added so each frame's range is centred on its angle. With n = 4 (span 90) and
// zero angle 0, heading 44 gives 89 and frame 0; 46 gives 91 and frame 1; -40 gives 5 and frame 0;
// 316 gives 361, normalised to 1, and frame 0.
std::size_t frameFromHeading(std::size_t n, double zeroAngle, double heading) {
    if (n <= 1) return 0;
    const double span = 360.0 / static_cast<double>(n);
    const double a = normaliseAngle((std::isfinite(heading) ? heading : 0) -
                                    (std::isfinite(zeroAngle) ? zeroAngle : 0) + span / 2);
    const auto k = static_cast<std::size_t>(std::trunc(a / span));
    // a is below 360, so a / span is below n unless the division rounds up to n; the modulo folds
    // that case back to frame 0.
    return k % n;
}

// Each destination pixel is mapped back to the source by turning it through -degrees, taking the
// nearest source pixel without blending. A picture without colour, or one whose new bitmaps cannot
// be made, comes back unchanged.
tLogoPicture rotatePicture(const tLogoPicture& picture, double degrees) {
    if (!picture.colour || picture.colour->empty()) return picture;
    const Bitmap& src = *picture.colour;
    const std::int32_t w = src.width(), h = src.height();
    auto colour = Bitmap::create(w, h, kBlack);
    auto mask = Bitmap::create(w, h, kWhite);
    if (!colour || !mask) return picture;
    const double rad = -degrees * std::numbers::pi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const std::int64_t hx = picture.hotX, hy = picture.hotY;
    // Pixel centres are taken in half pixels about the hot spot's corner, so that a picture turns
    // about the point between its pixels and a quarter turn maps pixels onto pixels exactly.
    auto halfDown = [](double v) {
        const double n = std::nearbyint(v) - 1;
        return static_cast<std::int64_t>(std::floor(n / 2));
    };
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint32_t* outC = colour->row(y);
        std::uint32_t* outM = mask->row(y);
        const double e = 2.0 * (y - hy) + 1;
        for (std::int32_t x = 0; x < w; ++x) {
            const double d = 2.0 * (x - hx) + 1;
            const std::int64_t sx = hx + halfDown(d * c - e * s);
            const std::int64_t sy = hy + halfDown(d * s + e * c);
            // Destination pixels whose source lies outside keep black colour and a white mask, so
            // the corners a turn uncovers are transparent.
            if (!src.contains(sx, sy)) continue;
            const bool clear = picture.mask && picture.mask->pixel(sx, sy) == kWhite;
            outC[x] = clear ? kBlack : src.pixel(sx, sy);
            outM[x] = clear ? kWhite : kBlack;
        }
    }
    // The copy keeps the hot spot and delay; only the bitmaps are replaced.
    tLogoPicture out = picture;
    out.colour = std::make_shared<const Bitmap>(std::move(*colour));
    out.mask = std::make_shared<const Bitmap>(std::move(*mask));
    return out;
}

namespace {

// New frames are built, because frames are shared and const; the input image is left as it is and
// its info is copied over.
template <class F>
ImageData mapPictures(const ImageData& image, F&& f) {
    ImageData out;
    out.info = image.info;
    out.frames.reserve(image.frames.size());
    for (const FramePtr& frame : image.frames) {
        auto copy = std::make_shared<tLogoFrame>();
        copy->steps.reserve(frame->steps.size());
        for (const tLogoPicture& p : frame->steps) copy->steps.push_back(f(p));
        out.frames.push_back(std::move(copy));
    }
    return out;
}

} // namespace

ImageData rotateImage(const ImageData& image, double degrees) {
    const double a = normaliseAngle(degrees);
    // A multiple of 360, such as -720, returns the same image, which shares its frames.
    if (a == 0) return image;
    return mapPictures(image, [&](const tLogoPicture& p) { return rotatePicture(p, a); });
}

// A black target (f = 0) skips the loop, so the bitmap made black stays black everywhere.
tLogoPicture tintPicture(const tLogoPicture& picture, Rgb colour) {
    if (!picture.colour || picture.colour->empty()) return picture;
    const int tr = redOf(colour), tg = greenOf(colour), tb = blueOf(colour);
    const int f = (tr + tg + tb) / 3;
    const Bitmap& src = *picture.colour;
    auto out = Bitmap::create(src.width(), src.height(), kBlack);
    if (!out) return picture;
    if (f > 0) {
        const int l = 255 - f;
        // m > f needs l > 0: with f = 255 every m is 255 and the second branch runs.
        auto toward = [&](int m, int target) {
            // Above f, m is blended toward white (m = 255 gives 255); at or below f it scales the
            // target (m = f gives the target, m = 0 gives black).
            return m > f ? 255 - (255 - m) * (255 - target) / l : target * m / f;
        };
        for (std::int32_t y = 0; y < src.height(); ++y) {
            const std::uint32_t* in = src.row(y);
            std::uint32_t* o = out->row(y);
            for (std::int32_t x = 0; x < src.width(); ++x) {
                const int g = (redOf(in[x]) + greenOf(in[x]) + blueOf(in[x])) / 3;
                // Grey g is mapped so that g = 128 gives exactly f. With f = 200 (l = 55), g = 0
                // gives 145, g = 128 gives 200 and g = 255 gives about 254. Below 128 the mapping
                // is g * f / 128, so g = 0 gives black.
                const int m = f >= 128 ? ((g * l) >> 7) - 2 * l + 255 : (g * f) >> 7;
                o[x] = rgb(static_cast<std::uint8_t>(std::clamp(toward(m, tr), 0, 255)),
                           static_cast<std::uint8_t>(std::clamp(toward(m, tg), 0, 255)),
                           static_cast<std::uint8_t>(std::clamp(toward(m, tb), 0, 255)));
            }
        }
        // Transparent pixels are set back to black so the tinted colour still meets the mask rule;
        // the mask itself is shared unchanged with the result.
        if (picture.mask) {
            for (std::int32_t y = 0; y < src.height(); ++y) {
                const std::uint32_t* m = picture.mask->row(y);
                std::uint32_t* o = out->row(y);
                for (std::int32_t x = 0; x < src.width(); ++x)
                    if (m[x] == kWhite) o[x] = kBlack;
            }
        }
    }
    tLogoPicture result = picture;
    result.colour = std::make_shared<const Bitmap>(std::move(*out));
    return result;
}

ImageData tintImage(const ImageData& image, Rgb colour) {
    return mapPictures(image, [&](const tLogoPicture& p) { return tintPicture(p, colour); });
}

std::optional<Bitmap> thumbnail(const ImageData& image, bool small) {
    const tLogoPicture* p = image.firstPicture();
    if (!p) return std::nullopt;
    std::int64_t w = p->width(), h = p->height();
    // Integer scaling: 200×50 becomes 64×16, and 50×200 becomes 16×64.
    if (small && (w > 64 || h > 64)) {
        if (w >= h) {
            h = h * 64 / w;
            w = 64;
        } else {
            w = w * 64 / h;
            h = 64;
        }
    }
    // A white background, so transparent pixels of the picture show as white.
    auto out = Bitmap::create(w, h, kWhite);
    if (!out) return std::nullopt;
    Canvas canvas(*out);
    drawPicture(canvas, *p, out->bounds());
    return out;
}

ImageInfo combinedInfo(std::span<const ImageData* const> images) {
    ImageInfo info;
    // Without inputs the default info is returned (heading style, zero angle 0, looping).
    if (images.empty()) return info;
    info.zeroAngle = images[0]->info.zeroAngle;
    info.headingStyle = true;
    info.loop = false;
    for (const ImageData* image : images) {
        info.headingStyle = info.headingStyle && image->info.headingStyle;
        info.loop = info.loop || image->info.loop;
    }
    return info;
}

ImageData joinImages(std::span<const ImageData* const> images) {
    ImageData out;
    out.info = combinedInfo(images);
    // The frame pointers are copied, so the result shares each input's frames.
    for (const ImageData* image : images) out.frames.insert(out.frames.end(), image->frames.begin(), image->frames.end());
    return out;
}

ImageData toAnimFilm(std::span<const ImageData* const> images) {
    ImageData out;
    out.info = combinedInfo(images);
    for (const ImageData* image : images) {
        auto frame = std::make_shared<tLogoFrame>();
        // The pictures are copied, but their bitmaps stay shared through their pointers.
        for (const FramePtr& f : image->frames) frame->steps.insert(frame->steps.end(), f->steps.begin(), f->steps.end());
        out.frames.push_back(std::move(frame));
    }
    return out;
}

// Frames of one step are shared; a frame of several steps is split into new frames of one step
// each, in order.
ImageData toFrames(std::span<const ImageData* const> images) {
    ImageData out;
    out.info = combinedInfo(images);
    for (const ImageData* image : images) {
        for (const FramePtr& f : image->frames) {
            if (f->steps.size() == 1) {
                out.frames.push_back(f);  // already a frame of one picture: share it
                continue;
            }
            for (const tLogoPicture& p : f->steps) {
                auto frame = std::make_shared<tLogoFrame>();
                frame->steps.push_back(p);
                out.frames.push_back(std::move(frame));
            }
        }
    }
    return out;
}

void drawPicture(Canvas& canvas, const tLogoPicture& picture, const Rect& dest) {
    if (!picture.colour || picture.colour->empty()) return;
    canvas.drawMasked(dest, *picture.colour, picture.mask.get());
}

void drawPictureKeyed(Canvas& canvas, const tLogoPicture& picture, const Rect& dest, Rgb key, Rgb replacement) {
    if (!picture.colour || picture.colour->empty()) return;
    key &= kRgbMask;
    replacement &= kRgbMask;
    // A copy, because bitmaps held by a picture must never change; it is made on every call.
    Bitmap recoloured = *picture.colour;
    // Only opaque pixels change: transparent ones must stay black, or the XOR would tint the canvas
    // through them when the key colour is black.
    for (std::int32_t y = 0; y < recoloured.height(); ++y) {
        std::uint32_t* row = recoloured.row(y);
        const std::uint32_t* m = picture.mask ? picture.mask->row(y) : nullptr;
        for (std::int32_t x = 0; x < recoloured.width(); ++x)
            if (row[x] == key && !(m && m[x] == kWhite)) row[x] = replacement;
    }
    canvas.drawMasked(dest, recoloured, picture.mask.get());
}

// The negation of transparentAt: a point outside the picture never hits.
bool hitPicture(const tLogoPicture& picture, std::int64_t x, std::int64_t y) {
    return !picture.transparentAt(x, y);
}

} // namespace qm
