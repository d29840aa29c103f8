// The shape a turtle wears: an image whose frame follows the heading or is chosen by number, placed by
// its hot spot on the turtle's rounded position, scaled, drawn through its mask (with a key colour
// replaced when asked) and hit only where it is opaque; or a vector shape of drawing lists.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "graphics/image/image_data.h"
#include "graphics/image/image_result.h"
#include "graphics/raster/canvas.h"
#include "graphics/surface/surface_types.h"
#include "values/value.h"

namespace qm {

// A vector shape: drawing lists laid out for the turtle's rounded position, heading and scale. The
// drawing-list library provides it; the shape graphic only places, draws and hits it. Its lists are
// the shape's animation steps; a one-list shape that follows the heading turns with it.
class VectorLook {
public:
    virtual ~VectorLook() = default;
    virtual std::size_t frameCount() const = 0;  // the number of lists
    virtual std::size_t frame() const = 0;
    virtual void setFrame(std::size_t k) = 0;    // modulo the number of lists
    virtual bool followsHeading() const = 0;
    virtual void setFollowsHeading(bool on) = 0;
    // Whether the heading turns the shape: one list, following the heading.
    bool turns() const { return followsHeading() && frameCount() == 1; }
    virtual void layout(double x, double y, double heading, double scaleX, double scaleY) = 0;
    virtual Rect rect() const = 0;   // absolute, right and bottom exclusive, where it was laid out
    virtual Point hotSpot() const = 0;
    // Draws the current list with its rectangle placed at `dest`'s top-left.
    virtual void drawAt(Canvas& canvas, const Rect& dest) const = 0;
    virtual void drawColourAndMaskAt(Canvas& colour, Canvas& mask, const Rect& dest) const = 0;
    virtual bool hit(Point p) const = 0;
    // The value the shape was made from: one drawing list or a list of them.
    virtual tlogoobject* source() const = 0;
};

// The built-in turtle: 24 frames that follow the heading, read once from the embedded resource. An
// empty image when the resource cannot be read (a build without it).
const ImageData& defaultTurtleImage();

// The largest side a scaled shape is given, so that a huge scale still makes a rectangle that every
// sum of coordinates holds.
constexpr std::int64_t kMaxShapeSide = std::int64_t{1} << 24;

class tLogoGraphic {
public:
    tLogoGraphic();  // wears the default turtle, frame 0, step 0

    const ImageData& image() const { return m_image; }
    // Whether this graphic wears the built-in turtle (its very frames).
    bool wearsDefault() const;
    // The vector shape worn, or nil for an image shape.
    const VectorLook* vectors() const { return m_vectors.get(); }
    // A vector shape: the image becomes empty, frame and step 0; it follows the heading unless frames
    // are chosen freely.
    void setVectors(std::unique_ptr<VectorLook> vectors, bool freeFrames, double heading);

    // A new image: step 0 and frame 0, except that the frame number stays when that frame exists and
    // neither the old setting nor the new image follows the heading. An image of heading style follows
    // the heading unless frames are chosen freely (`freeFrames`); then the heading picks its frame.
    void setImage(ImageData image, bool freeFrames, double heading);
    // Frames chosen freely (true) or by the heading (false, for heading-style images only).
    void setFreeFrames(bool freeFrames, double heading);
    bool followsHeading() const { return m_followsHeading; }
    // The heading changed: a shape that follows it takes the frame the heading shows. True when the
    // frame changed.
    bool headingChanged(double heading);
    // Whether headingChanged(heading) would choose another frame.
    bool frameFollows(double heading) const {
        if (m_vectors) return m_vectors->turns() && heading != m_heading;
        return m_followsHeading && frameFromHeading(m_image.count(), m_image.info.zeroAngle, heading) != m_frame;
    }

    std::size_t frame() const { return m_frame; }
    std::size_t step() const { return m_step; }
    // A vector shape is one frame whose steps are its lists.
    std::size_t frameCount() const { return m_vectors ? 1 : m_image.count(); }
    std::size_t stepCount() const;
    // Frame k (from 0) taken modulo the frame count; ignored while the heading chooses frames.
    void setFrame(std::int64_t k);
    // Step k (from 0) within the frame, modulo the step count.
    void setStep(std::int64_t k);
    // The picture shown now, or nil for an image without pictures.
    const tLogoPicture* picture() const;

    RealPoint scale() const { return m_scale; }
    void setScale(RealPoint scale) { m_scale = scale; }
    bool scaled() const { return m_scale.x != 1 || m_scale.y != 1; }

    // Pixels of exactly the key colour are drawn in the replacement colour (the turtle's pen colour).
    std::optional<Rgb> key() const { return m_key; }
    void setKey(std::optional<Rgb> key) { m_key = key; }

    // Where the shape lies with its hot spot on `position`: the picture's size, times the scale when
    // scaled (rounded), its top-left corner the position minus the hot spot (times the scale).
    Rect rectAt(Point position) const;
    // The current picture stretched into `dest` through its mask, keyed colours replaced.
    void draw(Canvas& canvas, const Rect& dest, Rgb replacement) const;
    // Whether absolute point p hits the shape drawn into `rect`: inside it, and the picture pixel
    // under p (found as drawing finds it) is opaque or the picture has no mask. A vector shape's
    // figures decide alone, within their tolerances (which reach a few pixels beyond the rectangle).
    bool hit(const Rect& rect, Point p) const;
    // The shape as it looks in `rect`: the current picture stretched to the rectangle's size with its
    // mask, keyed colours replaced, the hot spot scaled. Empty when nothing is shown.
    std::optional<tLogoPicture> appearance(const Rect& rect, Rgb replacement) const;

private:
    void applyHeading(double heading);
    std::optional<tLogoPicture> vectorAppearance(const Rect& rect) const;

    ImageData m_image;
    std::unique_ptr<VectorLook> m_vectors;
    double m_heading = 0;  // the last heading told, for laying out a vector shape
    std::size_t m_frame = 0;
    std::size_t m_step = 0;
    bool m_followsHeading = true;
    RealPoint m_scale{1, 1};
    std::optional<Rgb> m_key;
};

} // namespace qm
