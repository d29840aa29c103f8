// A turtle's vector shape: one drawing list per frame, laid out at the turtle's position with its
// scale, and turned with its heading when the shape has one list and follows the heading.
#pragma once

#include <memory>
#include <vector>

#include "graphics/drawlist/drawing_list.h"
#include "graphics/surface/shape_graphic.h"

namespace qm {

class VectorShape final : public VectorLook {
public:
    // True when a shape value is a vector shape: a list of drawing lists (every element a non-empty
    // list) or one drawing list.
    static bool isFrameList(tlogoobject* shape);

    // Builds the frames with the turtle's pen, fill and font. Not a list: erExpectList (6). Errors of
    // the lists are raised before anything changes.
    void set(tlogoobject* shape, const DrawSetup& setup, const DrawListEnv& env);

    std::size_t frameCount() const override { return m_frames.size(); }
    std::size_t frame() const override { return m_frame; }
    // Frames by number (wrapping around), as the frame setting and the animation step them.
    void setFrame(std::size_t k) override { m_frame = m_frames.empty() ? 0 : k % m_frames.size(); }
    bool followsHeading() const override { return m_followsHeading; }
    void setFollowsHeading(bool on) override { m_followsHeading = on; }

    // Lays out the current frame at an absolute position: a one-list shape that follows the heading
    // turns with it; the frames of a several-list shape never turn.
    void layout(double x, double y, double heading, double scaleX, double scaleY) override;
    Rect rect() const override;  // bounding rectangle of the current frame, absolute
    Point hotSpot() const override;
    void draw(Canvas& canvas) const { drawAt(canvas, rect()); }  // where it was laid out
    void drawAt(Canvas& canvas, const Rect& dest) const override;
    void drawColourAndMaskAt(Canvas& colour, Canvas& mask, const Rect& dest) const override;
    bool hit(Point p) const override;
    tlogoobject* source() const override { return m_source.get(); }

private:
    std::vector<std::unique_ptr<tDrawingList>> m_frames;
    Ref<tlogoobject> m_source;
    std::size_t m_frame = 0;
    bool m_followsHeading = true;
};

} // namespace qm
