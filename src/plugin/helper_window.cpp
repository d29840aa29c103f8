// The helper window's thread: its X connection, painting, the timer, message windows, and the
// messages exchanged with the engine's window (platform/embed_protocol.h).
#include "plugin/helper_window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/embed_protocol.h"
#include "plugin/attributes.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace qm::plugin {

namespace {

using Clock = std::chrono::steady_clock;

// X errors. A request of ours may meet a window that has just gone (the engine's, closing): such an
// error is ours to ignore, while the browser's own errors go to the handler it had. The handler is
// installed once and never removed (the library stays loaded: see CMakeLists.txt).
std::mutex g_displaysMutex;
// These are the connections opened by helper threads, whose X errors are dropped. Several
// instances' threads may use the list at once, hence the mutex.
std::vector<Display*> g_displays;
XErrorHandler g_previousHandler = nullptr;

// Xlib calls this for errors on any connection in the process. Returning 0 ignores the error.
int onXError(Display* d, XErrorEvent* e) {
    {
        std::lock_guard lock(g_displaysMutex);
        if (std::find(g_displays.begin(), g_displays.end(), d) != g_displays.end()) return 0;
    }
    return g_previousHandler ? g_previousHandler(d, e) : 0;
}

void watchErrors(Display* d) {
    static std::once_flag once;
    // Installing once matters: a second XSetErrorHandler would return onXError itself as the
    // previous handler, and the browser's errors would then recurse without end.
    std::call_once(once, [] { g_previousHandler = XSetErrorHandler(onXError); });
    std::lock_guard lock(g_displaysMutex);
    g_displays.push_back(d);
}

void forgetErrors(Display* d) {
    std::lock_guard lock(g_displaysMutex);
    g_displays.erase(std::remove(g_displays.begin(), g_displays.end(), d), g_displays.end());
}

// Adds 1 to the eventfd counter, which makes it readable. A failed write can only mean the counter
// is full, and a full counter is already readable.
void signalFd(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

// One read resets a non-semaphore eventfd to zero, so several signals collapse into one. On a zero
// counter the non-blocking read simply fails.
void drainFd(int fd) {
    std::uint64_t value;
    [[maybe_unused]] const ssize_t n = read(fd, &value, sizeof value);
}

// The shown part of a text, in lines no wider than `width` pixels: "\r\n" and "\n" end lines,
// words wrap at blanks, and a word wider than a line is cut where it must be.
std::vector<std::string> wrapText(XFontStruct* font, const std::string& whole, int width) {
    // The text is cut to kShownTextLimit bytes before wrapping, so a long text loses its tail.
    const std::string text = whole.substr(0, kShownTextLimit);
    std::vector<std::string> lines;
    auto fits = [&](const std::string& s) {
        // A width of at least 1 keeps a negative width (a window narrower than its margins)
        // meaningful. Each character then becomes its own line.
        return XTextWidth(font, s.data(), static_cast<int>(s.size())) <= std::max(width, 1);
    };
    std::size_t start = 0;
    // The `<=` test makes an empty text still give one empty line. For example, "a\r\nb" gives
    // ["a", "b"] and "a\n" gives ["a", ""].
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            std::size_t blank = paragraph.find(' ', at);
            if (blank == std::string::npos) blank = paragraph.size();
            const std::string word = paragraph.substr(at, blank - at);
            const std::string joined = line.empty() ? word : line + " " + word;
            // With room for "Seeking", the text "Seeking b.imp" gives "Seeking" first, then
            // "b.imp" on a new line.
            if (fits(joined)) {
                line = joined;
            } else {
                if (!line.empty()) lines.push_back(line);
                line.clear();
                // A word too wide for a line is laid out character by character. Each line keeps
                // at least one character, so the loop always advances.
                for (char c : word) {
                    if (!line.empty() && !fits(line + c)) {
                        lines.push_back(line);
                        line.clear();
                    }
                    line += c;
                }
            }
            at = blank + 1;
        }
        // The last line of every paragraph is kept even when it is empty, so blank lines survive.
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

} // namespace

// This state is touched only on the helper thread: run fills it, and the tasks given to post run
// there.
struct HelperWindow::X {
    Display* d = nullptr;
    Window helper = 0;
    Window parent = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    Atom request = 0, reply = 0, wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8 = 0;
    Atom windowType = 0, dialogType = 0, xembedInfo = 0;
    unsigned long white = 0, black = 0, face = 0, yellow = 0, shadow = 0;

    struct Box {
        Window w = 0;
        std::string caption, text;
        int width = 0, height = 0;
        XRectangle ok{};
    };
    std::vector<Box> boxes;

    // There is a single timer, so a later startTimer replaces a pending one.
    std::optional<Clock::time_point> timerDue;
    std::function<void()> timerFire;

    // Scales 8-bit components to X's 16-bit range (255 × 257 = 65535). It falls back to black when
    // the colormap cannot allocate the colour.
    unsigned long pixel(unsigned short r, unsigned short g, unsigned short b) {
        XColor c{};
        c.red = static_cast<unsigned short>(r * 257);
        c.green = static_cast<unsigned short>(g * 257);
        c.blue = static_cast<unsigned short>(b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c) ? c.pixel : BlackPixel(d, DefaultScreen(d));
    }

    // The fallback of 13 is used only when no font loaded, and then no text is drawn.
    int lineHeight() const { return font ? font->ascent + font->descent : 13; }

    void setTitle(Window w, const std::string& title) {
        XStoreName(d, w, title.c_str());
        // Sets _NET_WM_NAME in UTF-8 beside the plain WM_NAME, for window managers that read only
        // one of the two.
        XChangeProperty(d, w, netWmName, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
    }

    // XQueryTree lists children bottom first, so back() is the topmost.
    std::vector<Window> children(Window w) {
        Window root, up, *kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> found;
        if (XQueryTree(d, w, &root, &up, &kids, &n))
            for (unsigned int i = 0; i < n; ++i) found.push_back(kids[i]);
        if (kids) XFree(kids);
        return found;
    }

    // The browser's top-level window that holds `w`.
    Window topLevelOf(Window w) {
        Window root, up, *kids = nullptr;
        unsigned int n = 0;
        // The climb stops after 64 levels, or when a query fails, so a broken tree cannot loop
        // forever.
        for (int depth = 0; depth < 64; ++depth) {
            if (!XQueryTree(d, w, &root, &up, &kids, &n)) return w;
            if (kids) XFree(kids);
            kids = nullptr;
            if (up == root || up == 0) return w;
            w = up;
        }
        return w;
    }

    void paintHelper(const std::string& text) {
        // Nothing is painted while any child exists, including after an early return.
        if (!helper || !children(helper).empty()) return;  // the engine's window covers it
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, helper, &a)) return;
        XSetForeground(d, gc, white);
        XFillRectangle(d, helper, gc, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
        if (!font) return;
        XSetForeground(d, gc, black);
        int y = 4 + font->ascent;
        for (const std::string& line : wrapText(font, text, a.width - 8)) {
            XDrawString(d, helper, gc, 4, y, line.data(), static_cast<int>(line.size()));
            y += lineHeight();
        }
    }

    void paintBox(const Box& b) {
        XSetForeground(d, gc, face);
        XFillRectangle(d, b.w, gc, 0, 0, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
        // The warning sign: a yellow triangle with an exclamation mark.
        XPoint sign[4] = {{32, 14}, {52, 48}, {12, 48}, {32, 14}};
        XSetForeground(d, gc, yellow);
        XFillPolygon(d, b.w, gc, sign, 3, Convex, CoordModeOrigin);
        XSetForeground(d, gc, black);
        XDrawLines(d, b.w, gc, sign, 4, CoordModeOrigin);
        // These draw the mark's bar and its dot.
        XFillRectangle(d, b.w, gc, 31, 24, 3, 14);
        XFillRectangle(d, b.w, gc, 31, 41, 3, 3);
        if (font) {
            int y = 16 + font->ascent;
            // Text starts at x 64, right of the sign. The width of b.width − 76 leaves a 12-pixel
            // right margin.
            for (const std::string& line : wrapText(font, b.text, b.width - 76)) {
                XDrawString(d, b.w, gc, 64, y, line.data(), static_cast<int>(line.size()));
                y += lineHeight();
            }
        }
        XSetForeground(d, gc, shadow);
        XDrawRectangle(d, b.w, gc, b.ok.x, b.ok.y, b.ok.width, b.ok.height);
        XSetForeground(d, gc, black);
        if (font) {
            const int w = XTextWidth(font, "OK", 2);
            // The label is centred horizontally on the button, with its baseline about halfway
            // down.
            XDrawString(d, b.w, gc, b.ok.x + (b.ok.width - w) / 2, b.ok.y + (b.ok.height + font->ascent) / 2 - 1, "OK", 2);
        }
    }

    void openBox(const std::string& caption, const std::string& text) {
        Box b;
        b.caption = caption;
        b.text = text;
        b.width = 400;
        const int lines = font ? static_cast<int>(wrapText(font, text, b.width - 76).size()) : 1;
        // The height is the text height plus 20, at least 56 so the sign fits, plus 48 for the
        // button row. For example, 3 lines of 13 pixels give 59 + 48 = 107, which puts the button
        // at y 69.
        b.height = std::max(56, 20 + lines * lineHeight()) + 48;
        // The OK button is 80 × 26, centred, and ends 12 pixels above the bottom.
        b.ok = {static_cast<short>((b.width - 80) / 2), static_cast<short>(b.height - 38), 80, 26};
        // Over the plug-in's place in the page, on the screen.
        const int screen = DefaultScreen(d);
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes a{};
        if (helper && XGetWindowAttributes(d, helper, &a) &&
            XTranslateCoordinates(d, helper, RootWindow(d, screen), 0, 0, &x, &y, &child)) {
            // The box is centred over the helper window. If the query fails it starts at 0,0, and
            // the clamp then keeps it on the screen.
            x += (a.width - b.width) / 2;
            y += (a.height - b.height) / 2;
        }
        x = std::clamp(x, 0, std::max(0, DisplayWidth(d, screen) - b.width));
        y = std::clamp(y, 0, std::max(0, DisplayHeight(d, screen) - b.height));
        b.w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(b.width),
                                  static_cast<unsigned>(b.height), 1, black, face);
        setTitle(b.w, caption);
        XSetWMProtocols(d, b.w, &wmDelete, 1);
        // The hint makes the window manager keep the box with the browser's top-level window, not
        // with the embedded window.
        XSetTransientForHint(d, b.w, topLevelOf(parent));
        XChangeProperty(d, b.w, windowType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType), 1);
        XSizeHints hints{};
        // Equal minimum and maximum sizes make the box not resizable.
        hints.flags = USPosition | PMinSize | PMaxSize;
        hints.x = x;
        hints.y = y;
        hints.min_width = hints.max_width = b.width;
        hints.min_height = hints.max_height = b.height;
        XSetWMNormalHints(d, b.w, &hints);
        XClassHint cls{const_cast<char*>("npQuelmar"), const_cast<char*>("QuelmarPluginMessage")};
        XSetClassHint(d, b.w, &cls);
        XSelectInput(d, b.w, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
        XMapRaised(d, b.w);
        boxes.push_back(b);
    }

    // Erasing invalidates `it` in boxEvent. Each caller only breaks and returns right after, so it
    // is never used again.
    void closeBox(Window w) {
        auto it = std::find_if(boxes.begin(), boxes.end(), [w](const Box& b) { return b.w == w; });
        if (it == boxes.end()) return;
        XDestroyWindow(d, it->w);
        boxes.erase(it);
    }

    // A message box's own events; false when the event is not one of a box.
    bool boxEvent(const XEvent& e) {
        auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.w == e.xany.window; });
        if (it == boxes.end()) return false;
        switch (e.type) {
        case Expose:
            // Only the last event of an Expose series repaints, and it repaints the whole box.
            if (e.xexpose.count == 0) paintBox(*it);
            break;
        case ButtonRelease:
            // Only a left-button release inside the OK rectangle closes the box.
            if (e.xbutton.button == Button1 && e.xbutton.x >= it->ok.x && e.xbutton.x < it->ok.x + it->ok.width &&
                e.xbutton.y >= it->ok.y && e.xbutton.y < it->ok.y + it->ok.height)
                closeBox(it->w);
            break;
        case KeyRelease: {
            // On the release, as a button does: the press may have been meant for another window.
            XKeyEvent key = e.xkey;
            const KeySym sym = XLookupKeysym(&key, 0);
            if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space) closeBox(it->w);
            break;
        }
        case ClientMessage:
            // This is the window manager's close button.
            if (e.xclient.message_type == wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete)
                closeBox(it->w);
            break;
        default:
            break;
        }
        return true;
    }
};

// Three non-blocking eventfds are used: m_wakeFd wakes the thread, m_readyFd reports the engine's
// window-ready message, and m_messageFd reports any engine message. create returns only after run
// has published m_started or m_failed.
std::unique_ptr<HelperWindow> HelperWindow::create(const std::string& displayName, std::uint64_t parent, int width,
                                                   int height, const std::string& text, std::string& why) {
    std::unique_ptr<HelperWindow> h(new HelperWindow);
    h->m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    h->m_readyFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    h->m_messageFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (h->m_wakeFd < 0 || h->m_readyFd < 0 || h->m_messageFd < 0) {
        why = "cannot make the helper window's events";
        return nullptr;
    }
    h->m_x = std::make_unique<X>();
    h->m_text = text;
    // The thread gets its own copies of the name and the text.
    h->m_thread = std::thread(&HelperWindow::run, h.get(), displayName, parent, width, height, text);
    std::unique_lock lock(h->m_mutex);
    h->m_changed.wait(lock, [&] { return h->m_started || h->m_failed; });
    if (h->m_failed) {
        why = h->m_why;
        // On failure, run has already returned, so destroying `h` here joins a finished thread.
        lock.unlock();
        return nullptr;  // the thread has ended: the destructor joins it
    }
    return h;
}

// Waiters in request and the thread's poll are both woken. The join comes before the fds close,
// because the thread polls m_wakeFd until it ends.
HelperWindow::~HelperWindow() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_wakeFd >= 0) signalFd(m_wakeFd);
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_wakeFd, m_readyFd, m_messageFd})
        if (fd >= 0) close(fd);
}

bool HelperWindow::alive() const {
    std::lock_guard lock(m_mutex);
    return m_alive;
}

bool HelperWindow::hasEngineWindow() const {
    std::lock_guard lock(m_mutex);
    return m_engineWindow;
}

// Tasks run on the helper thread in the order posted. Tasks posted once stopping has begun are
// dropped.
void HelperWindow::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_tasks.push_back(std::move(task));
    }
    signalFd(m_wakeFd);
}

// m_text changes at once, so an Expose handled before the task still paints the new text.
void HelperWindow::setText(const std::string& text) {
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
    }
    post([this, text] {
        if (!m_x->helper) return;
        m_x->setTitle(m_x->helper, text);
        m_x->paintHelper(text);
    });
}

std::string HelperWindow::text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

// The due time is taken when this is called, not when the task runs.
void HelperWindow::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
    const Clock::time_point due = Clock::now() + delay;
    post([this, due, fire = std::move(fire)] {
        m_x->timerDue = due;
        m_x->timerFire = fire;
    });
}

void HelperWindow::showMessage(const std::string& caption, const std::string& text) {
    post([this, caption, text] { m_x->openBox(caption, text); });
}

std::optional<HelperWindow::Reply> HelperWindow::request(std::uint32_t message, long param,
                                                         std::chrono::milliseconds patience,
                                                         const std::function<bool()>& cancel) {
    // The slot is made before the task is posted, so a reply that arrives early finds it.
    std::uint32_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return std::nullopt;
        serial = ++m_serial;
        // On wrap-around the counter passes 0, so 0 is never a serial.
        if (serial == 0) serial = ++m_serial;
        m_replies[serial] = std::nullopt;
    }
    // The engine's window is the helper's child (the topmost, should there be more).
    post([this, serial, message, param] {
        const std::vector<Window> kids = m_x->helper ? m_x->children(m_x->helper) : std::vector<Window>{};
        if (kids.empty()) {
            std::lock_guard lock(m_mutex);
            // Erasing the slot makes `settled` true, so the waiter returns nullopt at once.
            m_replies.erase(serial);  // nobody to ask: the waiter gives up at once
            m_changed.notify_all();
            return;
        }
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = kids.back();
        e.xclient.message_type = m_x->request;
        e.xclient.format = 32;
        e.xclient.data.l[embed::rqMessage] = static_cast<long>(message);
        e.xclient.data.l[embed::rqParam] = param;
        e.xclient.data.l[embed::rqSerial] = static_cast<long>(serial);
        // rqSender tells the engine which window to answer, and rqProcess carries this process's
        // id.
        e.xclient.data.l[embed::rqSender] = static_cast<long>(m_x->helper);
        e.xclient.data.l[embed::rqProcess] = static_cast<long>(getpid());
        XSendEvent(m_x->d, kids.back(), False, NoEventMask, &e);
        XFlush(m_x->d);
    });
    std::unique_lock lock(m_mutex);
    const auto end = Clock::now() + patience;
    auto settled = [&] {
        auto it = m_replies.find(serial);
        // `cancel` runs with m_mutex held and only when the waiter wakes, so it must not lock
        // m_mutex. A change it depends on needs wakeWaiters to be seen before `patience` ends.
        return it == m_replies.end() || it->second.has_value() || m_stopping || (cancel && cancel());
    };
    m_changed.wait_until(lock, end, settled);
    std::optional<Reply> reply;
    // On timeout or cancel the slot still holds nullopt and is erased here, so a late reply finds
    // no slot.
    if (auto it = m_replies.find(serial); it != m_replies.end()) {
        reply = it->second;
        m_replies.erase(it);
    }
    return reply;
}

// Taking and releasing the mutex first means a waiter that has just checked its predicate is
// already asleep when notified, so the change is not missed.
void HelperWindow::wakeWaiters() {
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

void HelperWindow::drainEngineMessages() { drainFd(m_messageFd); }

void HelperWindow::run(std::string displayName, std::uint64_t parent, int width, int height, std::string initialText) {
    X& x = *m_x;
    // `fail` publishes the reason and wakes create.
    auto fail = [this](const std::string& why) {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_why = why;
        m_changed.notify_all();
    };
    x.d = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    // An empty name passes null, which makes Xlib use the DISPLAY variable.
    if (!x.d) return fail("cannot open the display \"" + displayName + "\"");
    // Watching before the first request means that a bad parent id's BadWindow error is swallowed.
    // XGetWindowAttributes then just returns 0.
    watchErrors(x.d);
    x.parent = static_cast<Window>(parent);
    XWindowAttributes pa{};
    if (!XGetWindowAttributes(x.d, x.parent, &pa)) {
        forgetErrors(x.d);
        XCloseDisplay(x.d);
        return fail("the browser's window " + std::to_string(parent) + " is not a window");
    }
    const int screen = DefaultScreen(x.d);
    x.request = XInternAtom(x.d, embed::kRequestAtom, False);
    x.reply = XInternAtom(x.d, embed::kReplyAtom, False);
    x.wmProtocols = XInternAtom(x.d, "WM_PROTOCOLS", False);
    x.wmDelete = XInternAtom(x.d, "WM_DELETE_WINDOW", False);
    x.netWmName = XInternAtom(x.d, "_NET_WM_NAME", False);
    x.utf8 = XInternAtom(x.d, "UTF8_STRING", False);
    x.windowType = XInternAtom(x.d, "_NET_WM_WINDOW_TYPE", False);
    x.dialogType = XInternAtom(x.d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    x.xembedInfo = XInternAtom(x.d, "_XEMBED_INFO", False);
    x.white = WhitePixel(x.d, screen);
    x.black = BlackPixel(x.d, screen);
    // These are the colours of the message boxes.
    x.face = x.pixel(240, 240, 240);
    x.yellow = x.pixel(255, 204, 0);
    x.shadow = x.pixel(120, 120, 120);
    // The fallback "fixed" may also fail. The font then stays null, and texts are not drawn.
    x.font = XLoadQueryFont(x.d, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
    if (!x.font) x.font = XLoadQueryFont(x.d, "fixed");

    // No background: the window paints itself (nothing is erased before it does).
    XSetWindowAttributes wa{};
    wa.background_pixmap = None;
    // SubstructureNotifyMask reports the engine's window being created, mapped, resized or
    // destroyed inside the helper. StructureNotifyMask reports the helper's own changes.
    wa.event_mask = ExposureMask | StructureNotifyMask | SubstructureNotifyMask;
    x.helper = XCreateWindow(x.d, x.parent, 0, 0, static_cast<unsigned>(std::max(width, 1)),
                             static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixmap | CWEventMask, &wa);
    x.gc = XCreateGC(x.d, x.helper, 0, nullptr);
    if (x.font) XSetFont(x.d, x.gc, x.font->fid);
    XClassHint cls{const_cast<char*>("npQuelmar"), const_cast<char*>("QuelmarPluginHelperWindowClass")};
    XSetClassHint(x.d, x.helper, &cls);
    // An embedder speaking XEmbed finds the window mapped: version 0, flag "mapped".
    const long xembed[2] = {0, 1};
    XChangeProperty(x.d, x.helper, x.xembedInfo, x.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(xembed), 2);
    x.setTitle(x.helper, initialText);
    XMapWindow(x.d, x.helper);
    // XSync makes the window exist on the server before m_window is published and create returns.
    XSync(x.d, False);
    {
        std::lock_guard lock(m_mutex);
        m_window = x.helper;
        m_started = true;
        m_alive = true;
        m_changed.notify_all();
    }

    for (;;) {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) break;
            // Tasks run after m_mutex is released, because some of them (request's) lock it
            // themselves.
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) task();
        // Every queued event is handled before polling, because poll on the connection cannot see
        // events Xlib has already read into its queue.
        while (XPending(x.d)) {
            XEvent e;
            XNextEvent(x.d, &e);
            if (x.boxEvent(e)) continue;
            // Substructure events of the engine's window arrive with the helper as their event
            // window, so they still pass this test.
            if (!x.helper || e.xany.window != x.helper) continue;
            switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0) x.paintHelper(text());
                break;
            case ClientMessage:
                // A reply is matched by serial. A reply whose waiter has given up finds no slot
                // and is dropped.
                if (e.xclient.message_type == x.reply && e.xclient.format == 32) {
                    const auto serial = static_cast<std::uint32_t>(e.xclient.data.l[embed::rpSerial]);
                    std::lock_guard lock(m_mutex);
                    if (auto it = m_replies.find(serial); it != m_replies.end())
                        it->second = Reply{e.xclient.data.l[embed::rpAnswer],
                                           static_cast<std::uint32_t>(e.xclient.data.l[embed::rpProcess])};
                    m_changed.notify_all();
                } else if (e.xclient.message_type == x.request && e.xclient.format == 32) {
                    // Every request from the engine sets m_messageFd, and a window-ready request
                    // also sets m_readyFd.
                    if (e.xclient.data.l[embed::rqMessage] == embed::kWindowReady) signalFd(m_readyFd);
                    signalFd(m_messageFd);
                }
                break;
            case DestroyNotify:
                // Both the helper's own destruction and a child's arrive with the helper as the
                // event window. Only the destroyed window's id tells them apart.
                if (e.xdestroywindow.window == x.helper) {
                    // Gone with the browser's window: nothing of it is left to use.
                    x.helper = 0;
                    std::lock_guard lock(m_mutex);
                    m_alive = false;
                    m_engineWindow = false;
                    m_changed.notify_all();
                    break;
                }
                // A child's destruction falls through to the common handling.
                [[fallthrough]];
            case CreateNotify:
            case MapNotify:
            case UnmapNotify:
            case ReparentNotify:
            case ConfigureNotify: {
                // The engine's window came, went or changed inside the helper (or the engine
                // resized the helper itself): messages of the engine to the plug-in.
                const bool engine = !x.children(x.helper).empty();
                {
                    std::lock_guard lock(m_mutex);
                    m_engineWindow = engine;
                }
                // Painting is suppressed while a child exists, so the text is shown again once the
                // engine's window is gone.
                if (!engine && e.type == DestroyNotify) x.paintHelper(text());
                signalFd(m_messageFd);
                break;
            }
            default:
                break;
            }
        }
        XFlush(x.d);
        // With no timer, -1 waits for input without limit. Otherwise the wait is capped at 60 s: a
        // timer due in 1.2 ms gives ceil 2.
        int timeout = -1;
        if (x.timerDue) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*x.timerDue - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        pollfd fds[2] = {{ConnectionNumber(x.d), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        poll(fds, 2, timeout);
        // Draining lets the next poll block again.
        if (fds[1].revents & POLLIN) drainFd(m_wakeFd);
        if (x.timerDue && Clock::now() >= *x.timerDue) {
            x.timerDue.reset();
            // The timer is cleared before `fire` runs, so it fires once. A new timer must come
            // through startTimer.
            auto fire = std::move(x.timerFire);
            x.timerFire = nullptr;
            if (fire) fire();
        }
    }

    // Every box is destroyed, then the helper unless the browser already did it. XSync delivers
    // errors while the display is still watched, and only then is it forgotten and closed.
    for (const X::Box& b : x.boxes) XDestroyWindow(x.d, b.w);
    x.boxes.clear();
    if (x.helper) XDestroyWindow(x.d, x.helper);
    if (x.gc) XFreeGC(x.d, x.gc);
    if (x.font) XFreeFont(x.d, x.font);
    XSync(x.d, False);
    forgetErrors(x.d);
    XCloseDisplay(x.d);
    {
        std::lock_guard lock(m_mutex);
        m_alive = false;
        m_changed.notify_all();
    }
}

// Returns the name of a display the caller already holds, or "" when the pointer is null.
std::string displayNameOf(void* display) {
    if (!display) return {};
    const char* name = DisplayString(static_cast<Display*>(display));
    return name ? name : "";
}

} // namespace qm::plugin
