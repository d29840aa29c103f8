// The browser backend; its page side is library_page.js.
#include "platform/web/web_backend.h"
#include "platform/web/web_services.h"
#include "values/language.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>

namespace qm::platform {

namespace {

// The backend the page's input goes to: the one the engine made (one per program).
std::atomic<WebBackend*> g_backend{nullptr};

// The JavaScript names of the cursor shapes, in the order of CursorShape.
constexpr const char* kCursorNames[] = {"wait",      "crosshair", "text",        "move",     "nesw-resize", "ns-resize",
                                        "nwse-resize", "ew-resize", "n-resize", "col-resize", "help",        "pointer"};

extern "C" {
// The page's side (library_page.js): each runs on the page's main thread while this one waits.
int qm_page_has_canvas();
int qm_page_canvas_size(int which);
void qm_page_present(const void* pixels, int w, int h, int x, int y);
void qm_page_resize(int w, int h);
void qm_page_title(const char* text);
void qm_page_cursor(const char* name);
void qm_page_listen();
}


} // namespace

WebWindow::WebWindow(WebBackend& backend, const WindowOptions& options, NativeId id, bool onCanvas)
    : m_backend(backend), m_id(id), m_onCanvas(onCanvas), m_visible(options.visible) {
    Size size = options.size;
    if (onCanvas && options.parent != 0 && options.fillParent) {
        // Inside the page's element: the canvas's size, as a child takes its parent's.
        const Size canvas{qm_page_canvas_size(0), qm_page_canvas_size(1)};
        if (canvas.width > 0 && canvas.height > 0) {
            size = canvas;
            m_fillsBox = true;
        }
    }
    m_frame.resize(std::max(size.width, 0), std::max(size.height, 0), kWhite);
    if (m_onCanvas) qm_page_resize(m_frame.width(), m_frame.height());
    if (onCanvas) {
        setTitle(options.title);
        qm_page_listen();
    }
}

WebWindow::~WebWindow() {
    m_backend.m_core.dropEventsOf(this);
    if (m_backend.m_canvasWindow == this) m_backend.m_canvasWindow = nullptr;
}

void WebWindow::present(const Bitmap& frame, Rect dirty) {
    const Rect area = dirty.normalised().intersected(frame.bounds()).intersected(m_frame.bounds());
    if (area.right <= area.left || area.bottom <= area.top) return;
    for (std::int64_t y = area.top; y < area.bottom; ++y)
        std::copy(frame.row(y) + area.left, frame.row(y) + area.right, m_frame.row(y) + area.left);
    if (!m_onCanvas || !m_visible) return;
    // The rasteriser's words are 0x00BBGGRR, bytes R, G, B, 0 in memory: the canvas's RGBA but for
    // the alpha, which must be opaque.
    const int w = static_cast<int>(area.right - area.left), h = static_cast<int>(area.bottom - area.top);
    m_rgba.resize(static_cast<std::size_t>(w) * h);
    std::uint32_t* out = m_rgba.data();
    for (std::int64_t y = area.top; y < area.bottom; ++y) {
        const std::uint32_t* in = m_frame.row(y) + area.left;
        for (int x = 0; x < w; ++x) *out++ = in[x] | 0xFF000000u;
    }
    // Waited for: the rows are read from the engine's memory before this returns.
    qm_page_present(m_rgba.data(), w, h, static_cast<int>(area.left), static_cast<int>(area.top));
}

void WebWindow::setTitle(std::string_view title) {
    if (m_onCanvas) qm_page_title(std::string(title).c_str());
}

void WebWindow::resize(Size size) {
    // The box the page laid out keeps its size: an embedded engine that fits its window to the
    // pages (which a plug-in's parent window followed) gets the canvas's size, and the pages sit in
    // the middle of it as in any window larger than they are. A frame's size never changes under
    // the page's layout, and two players of one page never grow over each other.
    if (m_fillsBox) return;
    m_frame.resize(std::max(size.width, 0), std::max(size.height, 0), kWhite);
    if (m_onCanvas) qm_page_resize(m_frame.width(), m_frame.height());
}

void WebWindow::setCursor(const Cursor& cursor) {
    if (!m_onCanvas) return;
    // Pictures show as the default arrow: a page's cursor from a picture would need a file of it.
    const char* css = "default";
    if (cursor.kind == Cursor::Kind::Hidden) css = "none";
    if (cursor.kind == Cursor::Kind::Shape) css = kCursorNames[static_cast<int>(cursor.shape)];
    qm_page_cursor(css);
}

WebBackend::WebBackend() { g_backend.store(this); }

WebBackend::~WebBackend() { g_backend.store(nullptr); }

std::unique_ptr<Window> WebBackend::createWindow(const WindowOptions& options) {
    // The first window, or one made inside the page's element, is the one on the canvas.
    const bool onCanvas = !m_canvasWindow;
    auto window = std::make_unique<WebWindow>(*this, options, m_nextId++, onCanvas);
    if (onCanvas) m_canvasWindow = window.get();
    return window;
}

PointerState WebBackend::pointer() {
    std::lock_guard lock(m_pointerMutex);
    return m_pointer;
}

void WebBackend::warpPointer(Point) {
    if (m_warnedWarp) return;
    m_warnedWarp = true;
    std::fputs("quelmar: a web page may not move the mouse pointer; the pointer stays where it is\n", stderr);
}

void WebBackend::inject(Event event) {
    if (event.window && event.type <= EventType::MouseWheel) {
        std::lock_guard lock(m_pointerMutex);
        m_pointer.position = {event.x, event.y};
        m_pointer.modifiers = event.modifiers;
    }
    m_core.pushEvent(std::move(event));
}

void WebBackend::pageInput(Event event, std::uint32_t timeMs) {
    // Taken over on the UI thread, which alone knows which window is on the canvas now.
    post([this, event = std::move(event), timeMs]() mutable {
        if (!m_canvasWindow) return;
        event.window = m_canvasWindow;
        if (event.type == EventType::MouseDown) event.type = m_clicks.press(event.window, event.button, event.x, event.y, timeMs);
        if (event.type <= EventType::MouseWheel) {
            std::lock_guard lock(m_pointerMutex);
            if (event.type != EventType::MouseLeave) m_pointer.position = {event.x, event.y};
            m_pointer.modifiers = event.modifiers;
        }
        m_core.pushEvent(std::move(event), false);
    });
}

std::unique_ptr<Backend> createWebBackend(std::string& error) {
    if (!inBrowserPage()) {
        error = "the web backend needs a page with a canvas (Module.canvas)";
        return nullptr;
    }
    return std::make_unique<WebBackend>();
}

bool inBrowserPage() { return qm_page_has_canvas() != 0; }

} // namespace qm::platform

// The page's input (see listenToCanvas): 0 move, 1 press, 2 release, 3 leave, 4 key down, 5 key up,
// 6 wheel; `key` a Key number for named keys (for the wheel: its notches, positive away from the
// user), `codepoint` the character a key types.
extern "C" EMSCRIPTEN_KEEPALIVE void qm_web_input(int type, int x, int y, int button, int modifiers, int key,
                                                  int codepoint, unsigned timeMs) {
    using namespace qm::platform;
    WebBackend* backend = g_backend.load();
    if (!backend) return;
    static constexpr EventType kTypes[] = {EventType::MouseMove, EventType::MouseDown, EventType::MouseUp,
                                           EventType::MouseLeave, EventType::KeyDown, EventType::KeyUp,
                                           EventType::MouseWheel};
    if (type < 0 || type > 6) return;
    Event event;
    event.type = kTypes[type];
    event.x = x;
    event.y = y;
    event.button = static_cast<MouseButton>(std::clamp(button, 0, 3));
    event.modifiers = static_cast<std::uint32_t>(modifiers);
    if (type == 6) {
        event.wheel = std::clamp(key, -100, 100);
    } else if (type >= 4) {
        event.key = static_cast<Key>(std::clamp(key, 0, static_cast<int>(Key::Alt)));
        if (event.key == Key::Character && codepoint > 0) qm::appendUtf8(event.text, static_cast<std::uint32_t>(codepoint));
    }
    backend->pageInput(std::move(event), timeMs);
}
