// The browser backend: the engine runs on a thread of its own (a Web Worker) and the page's main
// thread only shows frames and hands input over. The window that fills the player's <canvas> (the
// first window made, or any window made inside a parent: an embedding page's element) presents its
// frames there, one device pixel for each pixel of the frame; other windows keep their pictures in
// memory, as the headless backend's do. The page's mouse and keyboard come to that window.
#pragma once

#include <atomic>

#include "platform/double_click.h"
#include "platform/event_loop.h"

namespace qm::platform {

class WebBackend;

class WebWindow final : public Window {
public:
    WebWindow(WebBackend& backend, const WindowOptions& options, NativeId id, bool onCanvas);
    ~WebWindow() override;

    void present(const Bitmap& frame, Rect dirty) override;
    using Window::present;
    void setTitle(std::string_view title) override;
    void resize(Size size) override;
    Size size() const override { return {m_frame.width(), m_frame.height()}; }
    void setVisible(bool visible) override { m_visible = visible; }
    void setMinimised(bool) override {}
    NativeId nativeId() const override { return m_id; }
    Point screenPosition() const override { return {0, 0}; }
    void setCursor(const Cursor& cursor) override;

    bool onCanvas() const { return m_onCanvas; }

private:
    WebBackend& m_backend;
    NativeId m_id;
    bool m_onCanvas;
    bool m_fillsBox = false;  // embedded on the canvas: its size is the page's box's, kept
    bool m_visible;
    Bitmap m_frame;  // what the window shows; its pixels go to the canvas as RGBA
    std::vector<std::uint32_t> m_rgba;  // the rows of one present, with the alpha the canvas needs
};

class WebBackend final : public LoopBackend {
public:
    WebBackend();
    ~WebBackend() override;

    std::string_view name() const override { return "web"; }
    std::unique_ptr<Window> createWindow(const WindowOptions& options) override;
    bool waitEvent(Event& out, std::chrono::milliseconds timeout) override { return m_core.waitEvent(out, timeout); }
    PointerState pointer() override;
    // A page may not move the pointer: the request is refused and the pointer stays where it is.
    void warpPointer(Point screen) override;
    void inject(Event event) override;

    // Input from the page (its main thread), for the window on the canvas.
    void pageInput(Event event, std::uint32_t timeMs);

private:
    friend class WebWindow;
    WebWindow* m_canvasWindow = nullptr;  // UI thread
    DoubleClickDetector m_clicks;         // UI thread
    mutable std::mutex m_pointerMutex;
    PointerState m_pointer;
    NativeId m_nextId = 0x100000;
    bool m_warnedWarp = false;
};

} // namespace qm::platform
