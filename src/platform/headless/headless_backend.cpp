// The in-memory backend.
#include "platform/headless/headless_backend.h"

#include <cstdlib>

namespace qm::platform {

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, const WindowOptions& options, NativeId id)
    : m_backend(backend), m_id(id), m_parent(options.parent), m_title(options.title), m_visible(options.visible) {
    resize(options.size);
}

// Drops events still queued for this window, so a later waitEvent never hands out a pointer to a
// destroyed window.
HeadlessWindow::~HeadlessWindow() { m_backend.m_core.dropEventsOf(this); }

void HeadlessWindow::present(const Bitmap& frame, Rect dirty) {
    // Counts every call, even one whose clipped area turns out empty.
    ++m_presents;
    // For example, dirty (-5,-5)-(10,10) with an 8x8 frame and a 20x20 window copies only
    // (0,0)-(8,8).
    const Rect area = dirty.normalised().intersected(frame.bounds()).intersected(m_frame.bounds());
    for (std::int64_t y = area.top; y < area.bottom; ++y) {
        std::copy(frame.row(y) + area.left, frame.row(y) + area.right, m_frame.row(y) + area.left);
    }
}

void HeadlessWindow::resize(Size size) {
    // A size the rasteriser refuses keeps the old picture, as a window system clamps absurd sizes.
    m_frame.resize(std::max(size.width, 0), std::max(size.height, 0), kWhite);
}

Point HeadlessWindow::screenPosition() const {
    // Taken because inject() on another thread reads this position.
    std::lock_guard lock(m_backend.m_screenMutex);
    return m_screenPosition;
}

void HeadlessWindow::moveTo(Point screen) {
    std::lock_guard lock(m_backend.m_screenMutex);
    m_screenPosition = screen;
}

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

// Chosen by QUELMAR_BACKEND, or by the start-up choice when there is no display (chooseBackend).
std::string HeadlessBackend::whyNotOnScreen() const {
    const char* forced = std::getenv("QUELMAR_BACKEND");
    // Only a non-empty value counts; a variable set to empty falls through to the display reason.
    if (forced && *forced) return "QUELMAR_BACKEND chooses the headless backend";
    return "no display (DISPLAY is not set)";
}

void HeadlessBackend::addForeignWindow(NativeId id) {
    std::lock_guard lock(m_foreignMutex);
    m_foreign.insert(id);
}

std::unique_ptr<Window> HeadlessBackend::createWindow(const WindowOptions& options) {
    NativeId id;
    {
        std::lock_guard lock(m_foreignMutex);
        // Parent 0 asks for a top-level window; an unregistered parent gives no window and uses no
        // id.
        if (options.parent != 0 && !m_foreign.count(options.parent)) return nullptr;
        // Ids start at 0x100000 and are taken under the lock, so windows created on different
        // threads get distinct ids.
        id = m_nextId++;
    }
    return std::make_unique<HeadlessWindow>(*this, options, id);
}

PointerState HeadlessBackend::pointer() {
    std::lock_guard lock(m_screenMutex);
    return m_pointer;
}

void HeadlessBackend::warpPointer(Point screen) {
    std::lock_guard lock(m_screenMutex);
    m_pointer.position = screen;
}

void HeadlessBackend::inject(Event event) {
    switch (event.type) {
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseDoubleClick:
    case EventType::MouseLeave:
    case EventType::MouseWheel: {
        // Asked before the lock is taken: a window may wrap one of ours and ask it in turn.
        const std::optional<Point> at = event.window ? std::optional(event.window->screenPosition()) : std::nullopt;
        std::lock_guard lock(m_screenMutex);
        // For example, a window at (100, 50) and an event at (3, 4) put the pointer at (103, 54);
        // without a window only the modifiers change.
        if (at) m_pointer.position = {at->x + event.x, at->y + event.y};
        m_pointer.modifiers = event.modifiers;
        break;
    }
    default:
        break;
    }
    // Queued after the pointer update, so the pointer already matches the event when waitEvent
    // returns it.
    m_core.pushEvent(std::move(event));
}

} // namespace qm::platform
