// The player's page on screen. Three threads take part:
//   - this one, the UI thread: the window, its repaints and its input (runWithPageWindow);
//   - the mouse relay (PageInputRelay, page_input.h): the page's input runs there, as it takes the
//     global lock, which a busy process may hold until its next yield point; the UI thread only
//     queues the window's mouse for it, so repaints and closing go on whatever Logo does;
//   - the waiter: starts the run's processes once the window is up, sleeps until the window is
//     closed or the time is up, then stops the relay and every process (stopping waits for them,
//     which the UI thread must not do either).
// Logo's pointer commands ask the UI thread for the real pointer and wait for the answer with the
// global lock held; that is safe because the UI thread never waits for the lock.
// Whenever another page becomes current the window shows it. A process may erase the page on show:
// its surface is then kept until the window is gone (the UI thread may be painting it at that very
// moment) while the window goes on to the page that became current.
#include "host/window_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "host/dialog.h"
#include "host/dialog_view.h"
#include "objects/global_lock.h"
#include "host/host_requests.h"
#include "host/headless_painter.h"
#include "graphics/graphic_objects.h"
#include "host/page_window.h"
#include "host/key_input.h"
#include "platform/headless/headless_backend.h"
#include "values/language.h"
#include "host/main_window.h"
#include "graphics/mouse_cursor.h"
#include "graphics/page_input.h"
#include "platform/host_services.h"
#include "graphics/screen_pointer.h"

namespace qm {

namespace {

// Ctrl and Shift of the window system's modifier bits, as Logo's mouse knows them.
std::uint32_t pointerKeysOf(std::uint32_t modifiers) {
    return ((modifiers & platform::kShift) ? kPointerShift : 0u) | ((modifiers & platform::kControl) ? kPointerCtrl : 0u);
}

// The window's mouse, handed to the page's input as it comes: only the window system's buttons and
// modifier bits become the page input's. The relay queues it, so the UI thread never waits.
class WindowMouse final : public MouseCallbacks {
public:
    explicit WindowMouse(PageInputRelay& relay) : m_relay(relay) {}

    void moved(Point p, std::uint32_t modifiers) override {
        m_relay.push({PageMouse::Move, p, 0, pointerKeysOf(modifiers)});
    }
    void pressed(Point p, platform::MouseButton b, std::uint32_t modifiers) override {
        push(PageMouse::Press, p, b, modifiers);
    }
    void released(Point p, platform::MouseButton b, std::uint32_t modifiers) override {
        push(PageMouse::Release, p, b, modifiers);
    }
    void doubleClicked(Point p, platform::MouseButton b, std::uint32_t modifiers) override {
        push(PageMouse::DoubleClick, p, b, modifiers);
    }
    void left() override { m_relay.push({PageMouse::Leave, {}, 0, 0}); }

private:
    void push(PageMouse what, Point p, platform::MouseButton b, std::uint32_t modifiers) {
        if (int32_t n = buttonIndex(b); n >= 0) m_relay.push({what, p, n, pointerKeysOf(modifiers)});
    }
    static int32_t buttonIndex(platform::MouseButton b) {
        switch (b) {
        case platform::MouseButton::Left: return 0;
        case platform::MouseButton::Right: return 1;
        case platform::MouseButton::Middle: return 2;
        default: return -1;
        }
    }

    PageInputRelay& m_relay;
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

// An input script's events, handed to the window as the window system hands it a person's: on the
// headless backend they are injected into its event queue, on a real display they are given to the
// window on its thread, the pointer moved first to where a mouse event happens.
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
            }
            if (m_backend.name() == "headless") {
                ++m_injected;
                static_cast<platform::HeadlessBackend&>(m_backend).inject(e);
                return;
            }
            if (isMouse) {
                const Point at = m_window->window().screenPosition();
                m_backend.warpPointer({at.x + e.x, at.y + e.y});
            }
            m_window->handle(e);
        });
    }
    std::optional<Point> centreOf(const std::string& name) override { return visibleObjectCentre(name); }
    bool snapshot(const std::string& path, std::string& error) override { return m_engine.writeSnapshot(path, error); }

    // Returns once the window has handled every event delivered so far. The loop takes at most one
    // injected event between two rounds of its tasks, so as many rounds as events injected (and one
    // for the delivering tasks themselves) see them all handled.
    void settle() {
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

// What the window shows, and the surfaces of erased pages it may still be using. Everything here
// is changed with the global lock held.
struct ShownPages {
    std::vector<Ref<tlogoobject>> pages;              // every page shown, held until the window is gone
    std::vector<Surface*> mayShow;                     // their surfaces
    std::vector<std::unique_ptr<Surface>> kept;        // those of them whose page was erased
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

// Why the backend chosen shows nothing on screen, or empty when it does.
std::string whyNotOnScreen(const platform::Backend& backend) {
    if (backend.name() != "headless") return {};
    const char* forced = std::getenv("QUELMAR_BACKEND");
    if (forced && *forced) return "QUELMAR_BACKEND chooses the headless backend";
    return "no display (DISPLAY is not set)";
}

} // namespace

bool runInPageWindow(Engine& engine, const WindowRunOptions& options, std::string& why) {
    std::string error;
    // This thread: the UI thread.
    std::unique_ptr<platform::Backend> backend =
        options.backend.empty() ? platform::chooseBackend(error) : platform::createBackend(options.backend, error);
    if (!backend) {
        why = error;
        return false;
    }
    if (options.backend.empty())
        if (why = whyNotOnScreen(*backend); !why.empty()) return false;

    // Pages are held for the run, so that their records outlive every mouse delivery. The keeper
    // and the listener are set with the first page read, so that no erasing or switching comes in
    // between.
    PageInputRelay mouse;
    WindowMouse windowMouse(mouse);
    KeyRelay keys;
    PageWindow* pageWindow = nullptr;  // the UI thread's, once it is there
    WindowPointer pointer(*backend, pageWindow);
    ShownPages shown;
    Surface* surface = nullptr;
    PageRunOptions run;
    platform::Cursor initialCursor;  // the project's cursor when the window comes up
    WindowView view(*backend, pageWindow, run.window.borderColour, options.parent != 0, options.maximised);
    WindowDialogs dialogs(*backend, pageWindow);
    {
        LockedScope locked;
        tlogopage* page = currentPage();
        if (!page || page->erased || !page->surface) {
            why = "there is no page to show";
            return false;
        }
        surface = page->surface.get();
        if (tSplitwindow* w = mainWindow()) {
            if (w->borderColour) run.window.borderColour = *w->borderColour;
            w->setView(&view);
        }
        shown.pages.emplace_back(page);
        shown.mayShow.push_back(surface);
        mouse.setPage(page);
        initialCursor = platformCursor(currentMouseCursor());
        setMouseCursorListener([&backend, &pageWindow](const MouseCursor& c) {
            backend->post([&pageWindow, cursor = platformCursor(c)] {
                if (pageWindow) pageWindow->window().setCursor(cursor);
            });
        });
        // An erased page's surface stays while the window may be painting it. When the page was
        // current the next one has become current already (without one the window keeps the last
        // picture of this one).
        setErasedSurfaceKeeper([&](std::unique_ptr<Surface>& erased) {
            if (std::find(shown.mayShow.begin(), shown.mayShow.end(), erased.get()) == shown.mayShow.end()) return;
            shown.kept.push_back(std::move(erased));
        });
        setCurrentPageListener([&](tlogopage* next) {
            if (next->erased || !next->surface) return;
            Surface* nextSurface = next->surface.get();
            if (std::find(shown.mayShow.begin(), shown.mayShow.end(), nextSurface) == shown.mayShow.end()) {
                shown.pages.emplace_back(next);
                shown.mayShow.push_back(nextSurface);
            }
            mouse.setPage(next);
            // Runs in the loop, after the window has been made.
            backend->post([&pageWindow, nextSurface] {
                if (pageWindow) pageWindow->show(*nextSurface);
            });
        });
    }
    // After the window is gone: nothing else uses the pages and surfaces kept.
    auto letGo = [&shown, &view] {
        LockedScope locked;  // counts change under the global lock only
        setPointerHost(nullptr);
        setMouseCursorListener(nullptr);
        if (tSplitwindow* w = mainWindow(); w && w->view() == &view) w->setView(nullptr);
        setCurrentPageListener(nullptr);
        setErasedSurfaceKeeper(nullptr);
        shown.kept.clear();
        shown.pages.clear();
    };

    std::mutex mutex;
    std::condition_variable wake;
    bool closeAsked = false;  // mutex
    std::atomic<bool> ended{false};
    std::thread waiter;

    ScriptWindow scriptTarget(*backend, pageWindow, engine);
    // The window's keys go to the keyboard through the relay, as the mouse goes to the page.
    run.onKey = [&keys](const platform::Event& e) {
        if (std::optional<KeyRecord> k = keyRecordOf(e)) keys.push(*k);
    };
    run.window.title = options.title;
    run.window.parent = options.parent;
    run.window.fillParent = options.parent != 0;
    run.window.followPageSize = options.parent == 0 && !options.maximised;
    run.window.maximised = options.parent == 0 && options.maximised;
    // The embedding program's requests, answered on the UI thread.
    HostRequests requests({
        .loading = [&view] { return view.panelShown(); },
        .stopProcesses =
            [] {
                for (const ProcessPtr& p : processes().live())
                    if (!p->isProtected()) p->requestStop();
            },
        .close = [&engine] { engine.requestClose(); },
        .picture = [&pageWindow]() -> const Bitmap* { return pageWindow ? &pageWindow->picture() : nullptr; },
    });
    platform::TimerId focusTimer = 0;
    run.onReady = [&](PageWindow& w) {
        pageWindow = &w;
        DialogBoard::instance().setPresenter(&dialogs);
        w.setHostHandler([&](const platform::HostRequest& r) { backend->replyToHost(r, requests.handle(r.message, r.param)); });
        // Embedded, the window takes the keyboard back every 3 seconds while the page that holds
        // it is the active window.
        if (options.parent)
            focusTimer = backend->addTimer(std::chrono::milliseconds(3000), true, [&pageWindow] {
                if (pageWindow) pageWindow->window().keepFocus();
            });
        w.window().setCursor(initialCursor);
        waiter = std::thread([&] {
            {
                LockedScope locked;
                setPointerHost(&pointer);
            }
            if (options.start) options.start();
            std::unique_ptr<InputScriptRun> script;
            if (!options.input.empty()) script = std::make_unique<InputScriptRun>(options.input, scriptTarget, options.report);
            if (options.endWhenIdle) {
                const auto* deadline = options.deadline ? &*options.deadline : nullptr;
                if (script) script->waitUntilDone(deadline);
                // What the script's last events start counts too: they are handed on first.
                scriptTarget.settle();
                keys.drain();
                mouse.drain();
                engine.waitForProcesses(deadline);
            } else {
                std::unique_lock lock(mutex);
                auto asked = [&closeAsked] { return closeAsked; };
                if (options.deadline)
                    wake.wait_until(lock, *options.deadline, asked);
                else
                    wake.wait(lock, asked);
            }
            script.reset();
            keys.stop();
            mouse.stop();
            engine.stopProcesses();
            {
                // Before the loop ends: a pointer question from now on would wait for it forever.
                LockedScope locked;
                setPointerHost(nullptr);
            }
            ended = true;
            backend->post([] {});  // the loop looks at `ended` now
        });
    };
    // On the UI thread: only asks; the waiter does the stopping.
    run.onClose = [&] {
        {
            std::lock_guard lock(mutex);
            closeAsked = true;
        }
        wake.notify_all();
    };
    // The engine may be asked to close from any thread: the same, with the window gone first.
    engine.setCloseRequest([&] {
        backend->post([&] {
            if (pageWindow) pageWindow->window().setVisible(false);
        });
        run.onClose();
    });

    // The window paints the pages now; the painter of runs without one waits meanwhile.
    HeadlessPainter::instance().setPaused(true);
    const PageRunEnd end = runWithPageWindow(*backend, *surface, windowMouse, [&ended] { return ended.load(); }, run, &error);
    DialogBoard::instance().setPresenter(nullptr);
    if (focusTimer) backend->cancelTimer(focusTimer);
    HeadlessPainter::instance().setPaused(false);
    engine.setCloseRequest(nullptr);
    pageWindow = nullptr;  // gone with the loop
    if (waiter.joinable()) waiter.join();
    mouse.stop();
    letGo();
    if (end == PageRunEnd::NoWindow) {
        why = error;
        return false;
    }
    return true;
}

} // namespace qm
