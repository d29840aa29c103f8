// The turtle's shape graphic: frames by heading or by number, the shape's rectangle, drawing through
// the mask with a key colour, the hit test and the shape's look as a picture.
#include "graphics/surface/shape_graphic.h"

#include <algorithm>

#include "resources/embedded_resources.h"
#include "graphics/image/lgf.h"

namespace qm {

namespace {

// A scaled side, rounded and kept within the largest shape side.
std::int64_t scaledSide(std::int64_t side, LReal factor) {
    const LReal v = static_cast<LReal>(side) * factor;
    // NaN fails every comparison, so it lands here and gives 0; any other value at or past the
    // limit, infinity included, gives kMaxShapeSide. Example: 32 × 1.5 gives 48.
    if (!(v < static_cast<LReal>(kMaxShapeSide))) return std::isnan(v) ? 0 : kMaxShapeSide;
    return nearest(v);
}

// The source pixel under the centre of destination pixel i of n, when m source pixels are stretched
// over them: the rule the stretched drawing follows, so that what is hit is what is seen.
std::int64_t sourceUnder(std::int64_t i, std::int64_t n, std::int64_t m) {
    // Pixel i's centre, i + 0.5, is scaled by m / n and floored, done in 128 bits so the product
    // cannot overflow. Example: n 4, m 2 gives 0, 0, 1, 1.
    return static_cast<std::int64_t>((static_cast<__int128>(2 * i + 1) * m) / (static_cast<__int128>(2) * n));
}

} // namespace

// A vector shape drawn where it lies onto black with a white (transparent) mask, its hot spot carried.
std::optional<tLogoPicture> tLogoGraphic::vectorAppearance(const Rect& rect) const {
    if (rect.empty()) return std::nullopt;
    const std::int64_t w = std::min<std::int64_t>(rect.width(), kMaxImageSide);
    const std::int64_t h = std::min<std::int64_t>(rect.height(), kMaxImageSide);
    auto colour = Bitmap::create(w, h, kBlack);
    auto mask = Bitmap::create(w, h, kWhite);
    // A bitmap that cannot be made gives no picture.
    if (!colour || !mask) return std::nullopt;
    {
        // The canvases end with this block, before the bitmaps are moved into the picture.
        Canvas c(*colour), m(*mask);
        m_vectors->drawColourAndMaskAt(c, m, Rect{0, 0, rect.width(), rect.height()});
    }
    const Point hot = m_vectors->hotSpot();
    return makePicture(std::move(*colour), std::move(*mask), static_cast<std::int32_t>(hot.x),
                       static_cast<std::int32_t>(hot.y), 0);
}

const ImageData& defaultTurtleImage() {
    // Read on first use only. A resource that is missing or unreadable leaves an empty image, so
    // the default turtle then has no frames.
    static const ImageData image = [] {
        auto bytes = findResource("TURTLE", "LGF");
        if (!bytes) return ImageData{};
        auto read = readLgfImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
        return read ? std::move(read).value() : ImageData{};
    }();
    return image;
}

// With the default image following the heading, this picks its heading-0 frame.
tLogoGraphic::tLogoGraphic() : m_image(defaultTurtleImage()) { applyHeading(0); }

bool tLogoGraphic::wearsDefault() const {
    if (m_vectors) return false;
    const ImageData& d = defaultTurtleImage();
    // Compared by frames and info, so another graphic given the same frames also counts as the
    // default.
    return m_image.frames == d.frames && m_image.info == d.info;
}

void tLogoGraphic::setImage(ImageData image, bool freeFrames, double heading) {
    const bool follows = image.info.headingStyle && !freeFrames;
    // Worked out before m_image is replaced, from the old setting. Example: free frame 3 kept with
    // a 5-frame image, reset to 0 with a 2-frame one.
    const bool keepFrame = !m_followsHeading && !follows && m_frame < image.count();
    m_image = std::move(image);
    // An image and a vector shape are never worn together.
    m_vectors.reset();
    m_followsHeading = follows;
    m_step = 0;
    if (!keepFrame) m_frame = 0;
    applyHeading(heading);
}

void tLogoGraphic::setVectors(std::unique_ptr<VectorLook> vectors, bool freeFrames, double heading) {
    m_image = ImageData{};
    m_vectors = std::move(vectors);
    m_frame = 0;
    m_step = 0;
    // Unlike images, a vector shape follows the heading whenever frames are not free, with no
    // heading-style check.
    m_followsHeading = !freeFrames;
    if (m_vectors) {
        m_vectors->setFrame(0);
        m_vectors->setFollowsHeading(m_followsHeading);
    }
    m_heading = heading;
}

void tLogoGraphic::setFreeFrames(bool freeFrames, double heading) {
    if (m_vectors) {
        m_followsHeading = !freeFrames;
        m_vectors->setFollowsHeading(m_followsHeading);
    } else {
        m_followsHeading = m_image.info.headingStyle && !freeFrames;
    }
    applyHeading(heading);
}

void tLogoGraphic::applyHeading(double heading) {
    if (m_vectors) {
        // A vector shape only remembers the heading; rectAt lays it out with it.
        m_heading = heading;
        return;
    }
    if (!m_followsHeading) return;
    const std::size_t f = frameFromHeading(m_image.count(), m_image.info.zeroAngle, heading);
    // The step restarts only when the frame really changes.
    if (f != m_frame) m_step = 0;
    m_frame = f;
}

bool tLogoGraphic::headingChanged(double heading) {
    if (m_vectors) {
        // Only a one-list shape that follows the heading changes with it.
        const bool turned = m_vectors->turns() && heading != m_heading;
        m_heading = heading;
        return turned;
    }
    const std::size_t before = m_frame;
    applyHeading(heading);
    return before != m_frame;
}

std::size_t tLogoGraphic::stepCount() const {
    if (m_vectors) return m_vectors->frameCount();
    const tLogoFrame* f = m_image.frame(m_frame);
    return f ? f->count() : 0;
}

void tLogoGraphic::setFrame(std::int64_t k) {
    if (m_vectors || m_followsHeading || m_image.count() == 0) return;
    const auto n = static_cast<std::int64_t>(m_image.count());
    // Wraps negatives too. Example: k -1 of 24 frames gives 23.
    const auto f = static_cast<std::size_t>(((k % n) + n) % n);
    if (f != m_frame) m_step = 0;
    m_frame = f;
}

void tLogoGraphic::setStep(std::int64_t k) {
    const auto n = static_cast<std::int64_t>(stepCount());
    if (n == 0) return;
    m_step = static_cast<std::size_t>(((k % n) + n) % n);
    // For a vector shape the step is also the list drawn.
    if (m_vectors) m_vectors->setFrame(m_step);
}

const tLogoPicture* tLogoGraphic::picture() const {
    const tLogoFrame* f = m_image.frame(m_frame);
    // Nil when the frame does not exist or has no such step.
    return f ? f->step(m_step) : nullptr;
}

Rect tLogoGraphic::rectAt(Point p) const {
    if (m_vectors) {
        // Laid out again only when the position, heading or scale changed.
        m_vectors->layout(static_cast<double>(p.x), static_cast<double>(p.y), m_heading,
                          static_cast<double>(m_scale.x), static_cast<double>(m_scale.y));
        return m_vectors->rect();
    }
    const tLogoPicture* pic = picture();
    // No picture: an empty rectangle at the position.
    if (!pic) return {p.x, p.y, p.x, p.y};
    std::int64_t w = pic->width(), h = pic->height(), hx = pic->hotX, hy = pic->hotY;
    // The hot spot is scaled as well, so it stays the same point of the picture. Example: 32x32
    // with hot spot (16, 16) at scale 2 is 64x64 with its top-left at p - (32, 32).
    if (scaled()) {
        w = scaledSide(w, m_scale.x);
        h = scaledSide(h, m_scale.y);
        hx = scaledSide(hx, m_scale.x);
        hy = scaledSide(hy, m_scale.y);
    }
    return Rect::fromSize(p.x - hx, p.y - hy, w, h).clamped();
}

void tLogoGraphic::draw(Canvas& canvas, const Rect& dest, Rgb replacement) const {
    if (m_vectors) {
        m_vectors->drawAt(canvas, dest);
        return;
    }
    const tLogoPicture* pic = picture();
    if (!pic) return;
    // With a key, pixels of that colour are drawn in `replacement`.
    if (m_key) drawPictureKeyed(canvas, *pic, dest, *m_key, replacement);
    else drawPicture(canvas, *pic, dest);
}

bool tLogoGraphic::hit(const Rect& rect, Point p) const {
    // No rectangle check here.
    if (m_vectors) return m_vectors->hit(p);  // the figures' own test, with its tolerances
    const tLogoPicture* pic = picture();
    if (!pic || !rect.contains(p.x, p.y)) return false;
    // A picture without a mask is opaque all over its rectangle.
    if (!pic->mask) return true;
    // Found as drawing finds it, so a stretched picture is hit where it is seen.
    const std::int64_t x = sourceUnder(p.x - rect.left, rect.width(), pic->width());
    const std::int64_t y = sourceUnder(p.y - rect.top, rect.height(), pic->height());
    return hitPicture(*pic, x, y);
}

std::optional<tLogoPicture> tLogoGraphic::appearance(const Rect& rect, Rgb replacement) const {
    if (m_vectors) return vectorAppearance(rect);
    const tLogoPicture* pic = picture();
    if (!pic || !pic->colour || rect.empty()) return std::nullopt;
    const std::int64_t w = std::min<std::int64_t>(rect.width(), kMaxImageSide);
    const std::int64_t h = std::min<std::int64_t>(rect.height(), kMaxImageSide);
    auto colour = Bitmap::create(w, h, kBlack);
    if (!colour) return std::nullopt;
    const Rect all{0, 0, rect.width(), rect.height()};
    {
        Canvas c(*colour);
        // Stretched to the full rectangle; the bitmap itself was capped at kMaxImageSide.
        c.stretchBlt(all, *pic->colour, pic->colour->bounds(), Rop3::SrcCopy);
    }
    std::optional<Bitmap> mask;
    if (pic->mask) {
        // Starts white, which is transparent in the mask.
        auto m = Bitmap::create(w, h, kWhite);
        if (!m) return std::nullopt;
        Canvas c(*m);
        c.stretchBlt(all, *pic->mask, pic->mask->bounds(), Rop3::SrcCopy);
        mask = std::move(*m);
    }
    if (m_key) {
        for (std::int64_t y = 0; y < h; ++y) {
            std::uint32_t* row = colour->row(y);
            const std::uint32_t* mr = mask ? mask->row(y) : nullptr;
            for (std::int64_t x = 0; x < w; ++x)
                if (row[x] == (*m_key & kRgbMask) && !(mr && mr[x] == kWhite)) row[x] = replacement & kRgbMask;
        }
    }
    // At the origin the top-left is minus the scaled hot spot, so negating it gives the hot spot
    // at this scale. Example: hot spot 16 at scale 2 gives left -32, so 32.
    const Rect hot = rectAt({0, 0});
    // The picture's delay goes with it.
    return makePicture(std::move(*colour), std::move(mask), static_cast<std::int32_t>(-hot.left),
                       static_cast<std::int32_t>(-hot.top), pic->delay);
}

} // namespace qm
