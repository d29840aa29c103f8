// Vector shapes of turtles built from drawing lists.
#include "graphics/drawlist/vector_shape.h"

#include "values/logo_error.h"

namespace qm {

// A non-empty list whose elements are all non-empty lists is read as frames: [[forward 10]
// [forward 20]] has two frames, while [forward 10] is one drawing list.
bool VectorShape::isFrameList(tlogoobject* shape) {
    if (!shape || !shape->IsList() || shape->IsEmpty()) return false;
    for (auto* c = static_cast<tLogoList*>(shape); c && c->element; c = c->rest)
        if (!c->element->IsList() || c->element->IsEmpty()) return false;
    return true;
}

void VectorShape::set(tlogoobject* shape, const DrawSetup& setup, const DrawListEnv& env) {
    if (!shape || !shape->IsList()) throw eLogoException(erExpectList, shape);
    // Frames compile into a local vector first, so an error in any frame leaves the previous shape
    // in place.
    std::vector<std::unique_ptr<tDrawingList>> frames;
    auto add = [&](tlogoobject* list) {
        auto d = std::make_unique<tDrawingList>();
        d->compile(list, setup, env);
        frames.push_back(std::move(d));
    };
    if (isFrameList(shape)) {
        for (auto* c = static_cast<tLogoList*>(shape); c && c->element; c = c->rest) add(c->element);
    } else {
        add(shape);
    }
    m_frames = std::move(frames);
    m_source = shape;
    m_frame = 0;
}

void VectorShape::layout(double x, double y, double heading, double scaleX, double scaleY) {
    if (m_frames.empty()) return;
    // Only a single-frame shape that follows the heading turns; frame shapes lay out at heading 0.
    // Heading comes third here but last in tDrawingList::layout.
    const bool turns = m_followsHeading && m_frames.size() == 1;
    m_frames[m_frame]->layout(x, y, scaleX, scaleY, turns ? heading : 0);
}

// Without frames, the rect and hot spot are empty and nothing is drawn or hit.
Rect VectorShape::rect() const { return m_frames.empty() ? Rect{} : m_frames[m_frame]->boundingRect(); }
Point VectorShape::hotSpot() const { return m_frames.empty() ? Point{} : m_frames[m_frame]->hotSpot(); }

void VectorShape::drawAt(Canvas& canvas, const Rect& dest) const {
    if (!m_frames.empty()) m_frames[m_frame]->draw(canvas, dest);
}

void VectorShape::drawColourAndMaskAt(Canvas& colour, Canvas& mask, const Rect& dest) const {
    if (!m_frames.empty()) m_frames[m_frame]->drawColourAndMask(colour, mask, dest);
}

bool VectorShape::hit(Point p) const { return !m_frames.empty() && m_frames[m_frame]->hit(p); }

} // namespace qm
