// The player's page on screen. Three threads take part:
//   - this one, the UI thread: the window, its repaints and its input (runWithPageWindow);
//   - the engine's input queue (objects/input_queue.h): the window's mouse and keys, and the
//     controls' timers, reach Logo there, in the order the window saw them, as they take the global
//     lock, which a busy process may hold until its next yield point; the UI thread only posts them,
//     so repaints and closing go on whatever Logo does;
//   - the waiter: starts the run's processes once the window is up, sleeps until the window is
//     closed or the time is up, then stops the input and every process (stopping waits for them,
//     which the UI thread must not do either).
// Logo's pointer commands ask the UI thread for the real pointer and wait for the answer with the
// global lock held; that is safe because the UI thread never waits for the lock.
// Whenever another page becomes current the window shows it. A process may erase the page on show:
// its surface is then kept until the window is gone (the UI thread may be painting it at that very
// moment) while the window goes on to the page that became current.
//
// A run goes through these steps (WindowRun):
//   openBackend     the window system (or the one asked for)
//   followPages     the first page to show, and the listeners that follow the project while it
//                   runs: the page made current, erased pages, the mouse cursor, the main window's
//                   settings, the controls' timers and pointer shapes
//   (the UI loop)   runWithPageWindow until the run has ended
//   windowReady     in the loop, once the window is there: dialogs, the embedding program's
//                   requests, the focus timer, and the waiter started
//   waitForEnd      the waiter: start, the input script, the end, stopping input and processes
//   letGo           after the loop: every listener taken back, the kept pages let go
#include "host/window_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/native_controls.h"
#include "graphics/graphic_objects.h"
#include "graphics/mouse_cursor.h"
#include "graphics/page_input.h"
#include "graphics/screen_pointer.h"
#include "host/dialog.h"
#include "host/dialog_view.h"
#include "host/headless_painter.h"
#include "host/host_requests.h"
#include "host/key_input.h"
#include "host/main_window.h"
#include "host/menus.h"
#include "host/page_window.h"
#include "objects/global_lock.h"
#include "objects/input_queue.h"
#include "platform/host_services.h"
#include "values/language.h"

namespace qm {

namespace {

// Ctrl and Shift of the window system's modifier bits, as Logo's mouse knows them.
std::uint32_t pointerKeysOf(std::uint32_t modifiers) {
    return ((modifiers & platform::kShift) ? kPointerShift : 0u) | ((modifiers & platform::kControl) ? kPointerCtrl : 0u);
}

// A mouse move behind another move replaces it on the input queue: only where the pointer is now
// matters.
constexpr std::uint32_t kMoveTag = 1;

// The window's mouse, handed to the page shown as it comes. The page is the one shown when the
// event reaches Logo (a page switch queued before it has happened by then).
class WindowMouse final : public MouseCallbacks {
public:
    // `page` is read and written with the global lock held.
    explicit WindowMouse(tlogopage*& page) : m_page(page) {}

    void moved(Point p, std::uint32_t modifiers) override { post(PageMouse::Move, p, 0, modifiers, kMoveTag); }
    void pressed(Point p, platform::MouseButton b, std::uint32_t modifiers) override {
        push(PageMouse::Press, p, b, modifiers);
    }
    void released(Point p, platform::MouseButton b, std::uint32_t modifiers) override {
        push(PageMouse::Release, p, b, modifiers);
    }
    void doubleClicked(Point p, platform::MouseButton b, std::uint32_t modifiers) override {
        push(PageMouse::DoubleClick, p, b, modifiers);
    }
    void left() override { post(PageMouse::Leave, {}, 0, 0, 0); }
    void wheeled(Point p, std::int32_t notches, std::uint32_t modifiers) override {
        inputQueue().post([this, p, notches, modifiers] { pageWheel(m_page, p, notches, modifiers); });
    }

private:
    void push(PageMouse what, Point p, platform::MouseButton b, std::uint32_t modifiers) {
        if (int32_t n = buttonIndex(b); n >= 0) post(what, p, n, modifiers, 0);
    }
    void post(PageMouse what, Point p, int32_t button, std::uint32_t modifiers, std::uint32_t tag) {
        inputQueue().post([this, what, p, button, modifiers] {
            pageMouse(m_page, what, p, button, pointerKeysOf(modifiers), modifiers);
        }, tag);
    }
    static int32_t buttonIndex(platform::MouseButton b) {
        switch (b) {
        case platform::MouseButton::Left: return 0;
        case platform::MouseButton::Right: return 1;
        case platform::MouseButton::Middle: return 2;
        default: return -1;
        }
    }

    tlogopage*& m_page;
};

// Logo's pointer during the run: the window system's, asked for on the UI thread. The page's
// top-left pixel shows at the window's client area plus the page's place in the window (pages
// smaller than the window sit in its middle); every page shows at the place of the one shown.
class WindowPointer final : public PointerHost {
public:
    // `window` is the UI thread's: set once the window is made, nil once it is gone.
    WindowPointer(platform::Backend& backend, PageWindow*& window) : m_backend(backend), m_window(window) {}

    PointerState pointer() override {
        const platform::PointerState p = m_backend.call([this] { return m_backend.pointer(); });
        PointerState s;
        s.position = p.position;
        if (p.modifiers & platform::kLeftHeld) s.buttons |= kPointerLeft;
        if (p.modifiers & platform::kRightHeld) s.buttons |= kPointerRight;
        if (p.modifiers & platform::kMiddleHeld) s.buttons |= kPointerMiddle;
        s.shifts = pointerKeysOf(p.modifiers);
        return s;
    }
    void warp(Point screen) override {
        m_backend.call([this, screen] { m_backend.warpPointer(screen); });
    }
    Point pageOrigin() override {
        return m_backend.call([this] {
            if (!m_window) return Point{};
            const Point at = m_window->window().screenPosition(), offset = m_window->pageOffset();
            return Point{at.x + offset.x, at.y + offset.y};
        });
    }

private:
    platform::Backend& m_backend;
    PageWindow*& m_window;
};

// The main window object's changes, shown by the window: everything is posted to the UI thread, so a
// process changing a setting never waits for it (it holds the global lock meanwhile).
class WindowView final : public MainWindowView {
public:
    WindowView(platform::Backend& backend, PageWindow*& window, Rgb face, bool embedded, bool maximised)
        : m_backend(backend), m_window(window), m_face(face), m_embedded(embedded), m_maximised(maximised) {}

    void captionChanged(const std::string& cp1250) override {
        post([title = cp1250ToUtf8(cp1250)](PageWindow& w) { w.setTitle(title); });
    }
    void borderChanged(std::optional<Rgb> colour) override {
        post([c = colour.value_or(m_face)](PageWindow& w) { w.setBorderColour(c); });
    }
    // Embedded, the window and its parent take the size of the pages (with a margin of 2 pixels all
    // round); standalone, the maximised window takes that size when it is first restored.
    void fitTo(std::int64_t width, std::int64_t height) override {
        const platform::Size size{static_cast<std::int32_t>(std::clamp<std::int64_t>(width + 4, 1, 32767)),
                                  static_cast<std::int32_t>(std::clamp<std::int64_t>(height + 4, 1, 32767))};
        if (m_embedded) post([size](PageWindow& w) { w.resizeWindow(size); });
        else if (m_maximised) post([size](PageWindow& w) { w.setPreferredSize(size); });
    }
    void panelChanged(const std::string& cp1250) override {
        m_panelShown = !cp1250.empty();
        post([text = cp1250](PageWindow& w) { w.setPanel(text); });
    }
    // Whether the loading panel shows: a project is being loaded. Any thread.
    bool panelShown() const { return m_panelShown.load(); }
    void shownChanged(bool shown) override {
        post([shown](PageWindow& w) { w.window().setMinimised(!shown); });
    }
    // A choice in the bar reaches Logo through the input queue, in order with the mouse and keys.
    void menuChanged(std::vector<MenuEntry> items, std::uint64_t generation) override {
        post([items = std::move(items), generation](PageWindow& w) {
            w.setMenuBar(items, [generation](const std::vector<int>& path) {
                inputQueue().post([generation, path] { menuBarItemChosen(generation, path); });
            });
        });
    }

private:
    template <class F>
    void post(F work) {
        m_backend.post([this, work = std::move(work)] {
            if (m_window) work(*m_window);
        });
    }
    platform::Backend& m_backend;
    PageWindow*& m_window;
    Rgb m_face;
    bool m_embedded;
    bool m_maximised;
    std::atomic<bool> m_panelShown{false};
};

// An input script's events, handed to the backend as the window system hands it a person's: they
// join its queue of events, the pointer moved first to where a mouse event happens.
class ScriptWindow final : public ScriptTarget {
public:
    ScriptWindow(platform::Backend& backend, PageWindow*& window, Engine& engine)
        : m_backend(backend), m_window(window), m_engine(engine) {}

    void deliver(const platform::Event& event) override {
        m_backend.post([this, e = event]() mutable {
            if (!m_window) return;
            const bool isMouse = e.type != platform::EventType::KeyDown && e.type != platform::EventType::KeyUp;
            e.window = &m_window->window();
            if (isMouse) {
                const Point offset = m_window->pageOffset();
                e.x += offset.x;
                e.y += offset.y;
                const Point at = m_window->window().screenPosition();
                m_backend.warpPointer({at.x + e.x, at.y + e.y});
            }
            ++m_injected;
            m_backend.inject(e);
        });
    }
    std::optional<Point> centreOf(const std::string& name) override { return visibleObjectCentre(name); }
    bool chooseFromMenuBar(const std::vector<std::string>& captions) override {
        // After the events delivered before it, as a person's hand comes after them.
        settle();
        return m_backend.call([this, &captions] { return m_window && m_window->chooseFromMenuBar(captions); });
    }
    bool snapshot(const std::string& path, std::string& error) override { return m_engine.writeSnapshot(path, error); }

    // Returns once the window has handled every event delivered so far. The loop takes at most one
    // injected event between two rounds of its tasks, so as many rounds as events injected (and one
    // more) see them all handled. The count is read once the delivering tasks still queued have run
    // (one round first): read before, it would miss the events they inject.
    void settle() {
        m_backend.call([] {});
        const std::uint64_t rounds = m_injected.load() + 1;
        for (std::uint64_t i = 0; i < rounds; ++i) m_backend.call([] {});
    }

private:
    platform::Backend& m_backend;
    PageWindow*& m_window;
    Engine& m_engine;
    std::atomic<std::uint64_t> m_injected{0};  // the UI thread's count, read by the settling thread
};

// The engine's dialog shown over the page: the board hands it the dialog to show (with its lock
// held, so only posting here), the UI thread draws it and gives the answer back.
class WindowDialogs final : public DialogPresenter {
public:
    WindowDialogs(platform::Backend& backend, PageWindow*& window) : m_backend(backend), m_window(window) {}

    void present(std::shared_ptr<PendingDialog> dialog) override {
        m_backend.post([this, dialog = std::move(dialog)] { show(dialog); });
    }

private:
    // UI thread.
    void show(const std::shared_ptr<PendingDialog>& dialog) {
        if (!m_window) return;
        if (!dialog) {
            m_view.reset();
            m_window->clearOverlay();
            m_window->closePopup();
            return;
        }
        m_window->closePopup();
        if (dialog->request.kind == DialogKind::Popup) {
            // At its point on the screen, in the window's pixels.
            m_view.reset();
            m_window->clearOverlay();
            const Point origin = m_window->window().screenPosition();
            const Point at{dialog->request.at.x - origin.x, dialog->request.at.y - origin.y};
            m_window->openPopup(dialog->request.menu, at, [dialog](const std::vector<int>& path) {
                DialogResult r;
                r.button = path.empty() ? dbCancel : dbOK;
                r.menuPath = path;
                DialogBoard::instance().answer(dialog, r);
            });
            return;
        }
        // Lines wrap at half the screen's width, and narrower in a smaller window.
        const int wrap = std::min(platform::systemMetric(0) / 2, std::max(m_window->window().size().width - 80, 120));
        m_view = std::make_unique<DialogView>(dialog->request, wrap);
        m_view->changed();
        m_window->setOverlay(m_view->picture(), [this, dialog](const platform::Event& e) { input(dialog, e); });
    }
    void input(const std::shared_ptr<PendingDialog>& dialog, const platform::Event& e) {
        if (!m_view || !m_window) return;
        const std::optional<DialogResult> answer = m_view->handle(e);
        if (m_view->changed())
            m_window->setOverlay(m_view->picture(), [this, dialog](const platform::Event& ev) { input(dialog, ev); });
        if (answer) DialogBoard::instance().answer(dialog, *answer);
    }

    platform::Backend& m_backend;
    PageWindow*& m_window;
    std::unique_ptr<DialogView> m_view;
};

// The controls' timers: the backend's timers, whose work goes to the input queue.
class WindowTimers final : public ControlTimers {
public:
    explicit WindowTimers(platform::Backend& backend) : m_backend(backend) {}
    std::uint64_t start(std::chrono::milliseconds interval, bool repeat, std::function<void()> work) override {
        return m_backend.addTimer(interval, repeat, [work = std::move(work)] { inputQueue().post(work); });
    }
    void cancel(std::uint64_t id) override { m_backend.cancelTimer(id); }

private:
    platform::Backend& m_backend;
};

// The cursor a project set, as the window system shows it.
platform::Cursor platformCursor(const MouseCursor& c) {
    platform::Cursor out;
    switch (c.kind) {
    case MouseCursor::Kind::Default: break;
    case MouseCursor::Kind::Hidden: out.kind = platform::Cursor::Kind::Hidden; break;
    case MouseCursor::Kind::Numbered: {
        // Numbers 1..14 of the cursor table (4 and 11 are hidden and never come here).
        using S = platform::CursorShape;
        static constexpr S kShapes[] = {S::Wait, S::Wait,     S::Cross,   S::TextBeam, S::Wait,
                                        S::SizeAll, S::SizeNeSw, S::SizeNS, S::SizeNwSe, S::SizeWE,
                                        S::UpArrow, S::Wait,  S::SplitH,  S::Help,     S::Hand};
        out.kind = platform::Cursor::Kind::Shape;
        out.shape = kShapes[std::clamp(c.number, 0, 14)];
        break;
    }
    case MouseCursor::Kind::Picture:
        out.kind = platform::Cursor::Kind::Picture;
        out.picture = c.colour;
        out.mask = c.mask;
        out.hot = c.hot;
        for (const CursorStep& step : c.steps) out.steps.push_back({step.colour, step.mask, step.hot, step.delay});
        break;
    }
    return out;
}

class WindowRun {
public:
    WindowRun(Engine& engine, const WindowRunOptions& options) : m_engine(engine), m_options(options) {}

    bool run(std::string& why) {
        if (!openBackend(why)) return false;
        m_parts = std::make_unique<Parts>(*this);
        if (!followPages(why)) return false;
        PageRunOptions run;
        run.window.title = m_options.title;
        run.window.parent = m_options.parent;
        run.window.fillParent = m_options.parent != 0;
        run.window.followPageSize = m_options.parent == 0 && !m_options.maximised;
        run.window.maximised = m_options.parent == 0 && m_options.maximised;
        run.window.borderColour = m_border;
        // The window's keys reach the keyboard (and the control with the focus) through the input
        // queue, in order with the mouse.
        run.onKey = [](const platform::Event& e) {
            if (std::optional<KeyRecord> k = keyRecordOf(e)) inputQueue().post([k = *k] { keyboard().keyEvent(k); });
        };
        run.onReady = [this](PageWindow& w) { windowReady(w); };
        // On the UI thread: only asks; the waiter does the stopping.
        run.onClose = [this] { askToClose(); };
        // The engine may be asked to close from any thread: the same, with the window gone first.
        m_engine.setCloseRequest([this] {
            m_backend->post([this] {
                if (m_window) m_window->window().setVisible(false);
            });
            askToClose();
        });
        // The window paints the pages now; the painter of runs without one waits meanwhile.
        HeadlessPainter::instance().setPaused(true);
        std::string error;
        const PageRunEnd end = runWithPageWindow(*m_backend, *m_surface, m_parts->mouse,
                                                 [this] { return m_ended.load(); }, run, &error);
        DialogBoard::instance().setPresenter(nullptr);
        if (m_focusTimer) m_backend->cancelTimer(m_focusTimer);
        HeadlessPainter::instance().setPaused(false);
        m_engine.setCloseRequest(nullptr);
        m_window = nullptr;  // gone with the loop
        if (m_waiter.joinable()) m_waiter.join();
        letGo();
        if (end == PageRunEnd::NoWindow) {
            why = error;
            return false;
        }
        return true;
    }

private:
    // What lives as long as the run and needs the backend.
    struct Parts {
        explicit Parts(WindowRun& r)
            : mouse(r.m_shownPage),
              pointer(*r.m_backend, r.m_window),
              view(*r.m_backend, r.m_window, r.m_border, r.m_options.parent != 0, r.m_options.maximised),
              dialogs(*r.m_backend, r.m_window),
              script(*r.m_backend, r.m_window, r.m_engine),
              timers(*r.m_backend) {}
        WindowMouse mouse;
        WindowPointer pointer;
        WindowView view;
        WindowDialogs dialogs;
        ScriptWindow script;
        WindowTimers timers;
    };

    bool openBackend(std::string& why) {
        std::string error;
        m_backend = m_options.backend.empty() ? platform::chooseBackend(error)
                                              : platform::createBackend(m_options.backend, error);
        if (!m_backend) {
            why = error;
            return false;
        }
        if (m_options.backend.empty())
            if (why = m_backend->whyNotOnScreen(); !why.empty()) return false;
        return true;
    }

    // Pages are held for the run, so that their records outlive every mouse delivery. The listeners
    // are set with the first page read, so that no erasing or switching comes in between.
    bool followPages(std::string& why) {
        LockedScope locked;
        tlogopage* page = currentPage();
        if (!page || page->erased || !page->surface) {
            why = "there is no page to show";
            return false;
        }
        m_surface = page->surface.get();
        if (tSplitwindow* w = mainWindow()) {
            if (w->borderColour) m_border = *w->borderColour;
            w->setView(&m_parts->view);
        }
        m_pages.emplace_back(page);
        m_mayShow.push_back(m_surface);
        m_shownPage = page;
        m_projectCursor = platformCursor(currentMouseCursor());
        setMouseCursorListener([this](const MouseCursor& c) {
            m_projectCursor = platformCursor(c);
            showCursor();
        });
        setControlCursorListener([this](std::optional<platform::CursorShape> shape) {
            m_controlCursor = shape;
            showCursor();
        });
        setControlTimers(&m_parts->timers);
        // An erased page's surface stays while the window may be painting it. When the page was
        // current the next one has become current already (without one the window keeps the last
        // picture of this one).
        setErasedSurfaceKeeper([this](std::unique_ptr<Surface>& erased) {
            if (std::find(m_mayShow.begin(), m_mayShow.end(), erased.get()) == m_mayShow.end()) return;
            m_kept.push_back(std::move(erased));
        });
        setCurrentPageListener([this](tlogopage* next) {
            if (next->erased || !next->surface) return;
            Surface* nextSurface = next->surface.get();
            if (std::find(m_mayShow.begin(), m_mayShow.end(), nextSurface) == m_mayShow.end()) {
                m_pages.emplace_back(next);
                m_mayShow.push_back(nextSurface);
            }
            m_shownPage = next;
            // Runs in the loop, after the window has been made.
            m_backend->post([this, nextSurface] {
                if (m_window) m_window->show(*nextSurface);
            });
        });
        return true;
    }

    // The pointer's shape over the window: a control's while the pointer is over one that has its
    // own, else the project's. Global lock held.
    void showCursor() {
        platform::Cursor c = m_projectCursor;
        if (m_controlCursor) {
            c = {};
            c.kind = platform::Cursor::Kind::Shape;
            c.shape = *m_controlCursor;
        }
        m_backend->post([this, c = std::move(c)] {
            if (m_window) m_window->window().setCursor(c);
        });
    }

    // In the loop, once the window is there.
    void windowReady(PageWindow& w) {
        m_window = &w;
        DialogBoard::instance().setPresenter(&m_parts->dialogs);
        m_requests = std::make_unique<HostRequests>(HostRequests::Actions{
            .loading = [this] { return m_parts->view.panelShown(); },
            .stopProcesses =
                [] {
                    for (const ProcessPtr& p : processes().live())
                        if (!p->isProtected()) p->requestStop();
                },
            .close = [this] { m_engine.requestClose(); },
            .picture = [this]() -> const Bitmap* { return m_window ? &m_window->picture() : nullptr; },
        });
        w.setHostHandler([this](const platform::HostRequest& r) {
            m_backend->replyToHost(r, m_requests->handle(r.message, r.param));
        });
        // Embedded, the window takes the keyboard back every 3 seconds while the page that holds
        // it is the active window.
        if (m_options.parent)
            m_focusTimer = m_backend->addTimer(std::chrono::milliseconds(3000), true, [this] {
                if (m_window) m_window->window().keepFocus();
            });
        w.window().setCursor(m_projectCursor);
        m_waiter = std::thread([this] { waitForEnd(); });
    }

    void askToClose() {
        {
            std::lock_guard lock(m_mutex);
            m_closeAsked = true;
        }
        m_wake.notify_all();
    }

    // The waiter's thread.
    void waitForEnd() {
        {
            LockedScope locked;
            setPointerHost(&m_parts->pointer);
        }
        if (m_options.start) m_options.start();
        std::unique_ptr<InputScriptRun> script;
        if (!m_options.input.empty())
            script = std::make_unique<InputScriptRun>(m_options.input, m_parts->script, m_options.report);
        if (m_options.endWhenIdle) {
            const auto* deadline = m_options.deadline ? &*m_options.deadline : nullptr;
            if (script) script->waitUntilDone(deadline);
            // What the script's last events start counts too: they are handed on first.
            m_parts->script.settle();
            inputQueue().drain();
            m_engine.waitForProcesses(deadline);
        } else {
            std::unique_lock lock(m_mutex);
            auto asked = [this] { return m_closeAsked; };
            if (m_options.deadline)
                m_wake.wait_until(lock, *m_options.deadline, asked);
            else
                m_wake.wait(lock, asked);
        }
        script.reset();
        // No event may start a process once the processes are being stopped.
        inputQueue().stop();
        m_engine.stopProcesses();
        {
            // Before the loop ends: a pointer question from now on would wait for it forever.
            LockedScope locked;
            setPointerHost(nullptr);
        }
        m_ended = true;
        m_backend->post([] {});  // the loop looks at `m_ended` now
    }

    // After the window is gone: nothing else uses the pages and surfaces kept.
    void letGo() {
        inputQueue().stop();
        {
            LockedScope locked;  // counts change under the global lock only
            setPointerHost(nullptr);
            setMouseCursorListener(nullptr);
            setControlCursorListener(nullptr);
            setControlTimers(nullptr);
            if (tSplitwindow* w = mainWindow(); w && w->view() == &m_parts->view) w->setView(nullptr);
            setCurrentPageListener(nullptr);
            setErasedSurfaceKeeper(nullptr);
            m_kept.clear();
            m_pages.clear();
            m_shownPage = nullptr;
        }
        inputQueue().restart();
    }

    Engine& m_engine;
    const WindowRunOptions& m_options;
    std::unique_ptr<platform::Backend> m_backend;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<HostRequests> m_requests;
    PageWindow* m_window = nullptr;  // the UI thread's, once it is there
    Rgb m_border = PageWindowOptions{}.borderColour;

    // What the window shows, and the surfaces of erased pages it may still be using. Changed with
    // the global lock held.
    Surface* m_surface = nullptr;                 // the first page's
    tlogopage* m_shownPage = nullptr;             // the page the mouse goes to
    std::vector<Ref<tlogoobject>> m_pages;        // every page shown, held until the window is gone
    std::vector<Surface*> m_mayShow;              // their surfaces
    std::vector<std::unique_ptr<Surface>> m_kept; // those of them whose page was erased
    platform::Cursor m_projectCursor;             // global lock
    std::optional<platform::CursorShape> m_controlCursor;  // global lock

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_closeAsked = false;  // m_mutex
    std::atomic<bool> m_ended{false};
    std::thread m_waiter;
    platform::TimerId m_focusTimer = 0;
};

} // namespace

bool runInPageWindow(Engine& engine, const WindowRunOptions& options, std::string& why) {
    WindowRun run(engine, options);
    return run.run(why);
}

} // namespace qm
