// A turtle's vector shape: one drawing list per frame, laid out at the turtle's position with its
// scale, and turned with its heading when the shape has one list and follows the heading.
#pragma once

#include <memory>
#include <vector>

#include "graphics/drawlist/drawing_list.h"

namespace qm {

class VectorShape {
public:
    // True when a shape value is a vector shape: a list of drawing lists (every element a non-empty
    // list) or one drawing list.
    static bool isFrameList(tlogoobject* shape);

    // Builds the frames with the turtle's pen, fill and font. Not a list: erExpectList (6). Errors of
    // the lists are raised before anything changes.
    void set(tlogoobject* shape, const DrawSetup& setup, const DrawListEnv& env);

    std::size_t frameCount() const { return m_frames.size(); }
    std::size_t frame() const { return m_frame; }
    // Frames by number (wrapping around), as the frame setting and the animation step them.
    void setFrame(std::size_t k) { m_frame = m_frames.empty() ? 0 : k % m_frames.size(); }
    bool followsHeading() const { return m_followsHeading; }
    void setFollowsHeading(bool on) { m_followsHeading = on; }

    // Lays out the current frame at an absolute position: a one-list shape that follows the heading
    // turns with it; the frames of a several-list shape never turn.
    void layout(double x, double y, double heading, double scaleX, double scaleY);
    Rect rect() const;        // bounding rectangle of the current frame, absolute
    Point hotSpot() const;
    void draw(Canvas& canvas) const;  // where it was laid out
    bool hit(Point p) const;

private:
    std::vector<std::unique_ptr<tDrawingList>> m_frames;
    std::size_t m_frame = 0;
    bool m_followsHeading = true;
};

} // namespace qm
