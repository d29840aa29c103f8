// The page window and the player's UI loop.
#include "host/page_window.h"

#include "graphics/text/text.h"
#include "primitives/primitives.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace qm {

namespace {

// What closes a menu as a person does: Esc, and a press of the left button outside every menu.
platform::Event escapeKey() {
    platform::Event e{};
    e.type = platform::EventType::KeyDown;
    e.key = platform::Key::Escape;
    return e;
}
platform::Event pressOutside() {
    platform::Event e{};
    e.type = platform::EventType::MouseDown;
    e.x = -1;
    e.y = -1;
    e.button = platform::MouseButton::Left;
    return e;
}

} // namespace

namespace detail {

// What a surface's repaint hook reaches. The hook may be running on a drawing thread at the very
// moment the window goes away, so what it touches must outlive every window: links are never freed,
// only handed back to a pool and given to the next window with a new generation. A repaint posted
// for an old generation finds the generation changed and does nothing.
struct RepaintLink {
    std::atomic<bool> pending{false};  // a repaint is posted or waiting for its timer
    std::mutex mutex;
    platform::Backend* backend = nullptr;  // mutex; empty once the window is gone
    PageWindow* owner = nullptr;           // written and read on the UI thread only
    std::uint64_t generation = 0;          // written on the UI thread under mutex
};

} // namespace detail

namespace {

using detail::RepaintLink;
using platform::Event;
using platform::EventType;

// The pool is never destroyed either: a drawing thread may still be in a hook while the program ends.
struct LinkPool {
    std::mutex mutex;
    std::vector<RepaintLink*> free;
};
LinkPool& linkPool() {
    static LinkPool* pool = new LinkPool;
    return *pool;
}

RepaintLink* takeLink() {
    LinkPool& pool = linkPool();
    std::lock_guard lock(pool.mutex);
    if (pool.free.empty()) return new RepaintLink;  // kept for the life of the program (see above)
    RepaintLink* link = pool.free.back();
    pool.free.pop_back();
    return link;
}

void giveBack(RepaintLink* link) {
    LinkPool& pool = linkPool();
    std::lock_guard lock(pool.mutex);
    pool.free.push_back(link);
}

constexpr std::uint32_t kButtonsHeld = platform::kLeftHeld | platform::kRightHeld | platform::kMiddleHeld;

std::uint32_t heldBitOf(platform::MouseButton b) {
    switch (b) {
    case platform::MouseButton::Left: return platform::kLeftHeld;
    case platform::MouseButton::Right: return platform::kRightHeld;
    case platform::MouseButton::Middle: return platform::kMiddleHeld;
    default: return 0;
    }
}

Rect shifted(const Rect& r, Point by) { return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

} // namespace

std::unique_ptr<PageWindow> PageWindow::create(platform::Backend& backend, Surface& page,
                                               const PageWindowOptions& options, std::string& error) {
    platform::WindowOptions wo;
    wo.size = {std::max(page.width(), 1), std::max(page.height(), 1)};
    wo.title = options.title;
    wo.visible = false;  // shown once it holds the page, so nobody sees it empty
    wo.parent = options.parent;
    wo.fillParent = options.parent != 0 && options.fillParent;
    wo.maximised = options.parent == 0 && options.maximised;
    auto window = backend.createWindow(wo);
    if (!window) {
        error = options.parent ? "cannot make the page window inside window " + std::to_string(options.parent)
                               : std::string("cannot make the page window");
        return nullptr;
    }
    std::unique_ptr<PageWindow> pw(new PageWindow(backend, page, options, std::move(window)));
    pw->m_window->setVisible(true);
    return pw;
}

PageWindow::PageWindow(platform::Backend& backend, Surface& page, const PageWindowOptions& options,
                       std::unique_ptr<platform::Window> window)
    : m_backend(backend), m_page(&page), m_options(options), m_window(std::move(window)), m_link(takeLink()) {
    // Composition starts at the size of a default page, as every page would need it anyway.
    m_offscreen = *Bitmap::create(Surface::kPageWidth, Surface::kPageHeight, kBlack);
    {
        std::lock_guard lock(m_link->mutex);
        m_link->backend = &backend;
        m_link->owner = this;
        ++m_link->generation;
        m_link->pending = false;
    }
    attach(page);
}

PageWindow::~PageWindow() {
    detach();
    if (m_timer) m_backend.cancelTimer(m_timer);
    if (m_hintTimer) m_backend.cancelTimer(m_hintTimer);
    {
        // A hook inside its post holds this lock: once it is ours, no hook will post for this window.
        std::lock_guard lock(m_link->mutex);
        m_link->backend = nullptr;
        m_link->owner = nullptr;
        ++m_link->generation;
    }
    giveBack(m_link);
}

void PageWindow::attach(Surface& page) {
    m_page = &page;
    m_pageSize = {-1, -1};  // the first repaint lays the window out for this page
    m_page->setRepaintHook(&PageWindow::repaintDue, m_link);
    repaintNow();
}

void PageWindow::detach() {
    hideHint();
    m_page->setRepaintHook(nullptr, nullptr);
    if (m_overPage) m_page->mouseAt(std::nullopt);
    m_overPage = false;
    m_pressedButtons = 0;
}

void PageWindow::show(Surface& page) {
    if (&page == m_page) return;
    detach();
    attach(page);
}

void PageWindow::setBorderColour(Rgb colour) {
    if (colour == m_options.borderColour) return;
    m_options.borderColour = colour;
    m_pictureStale = true;
    repaintNow();
}

void PageWindow::resizeWindow(platform::Size size) {
    if (m_destroyed) return;
    m_window->resize(size);
    layout();
    repaintNow();
}

void PageWindow::setPanel(const std::string& text) {
    if (text == m_panel) return;
    m_panel = text;
    m_pictureStale = true;
    repaintNow();
}

void PageWindow::setOverlay(Bitmap picture, std::function<void(const platform::Event&)> input) {
    if (m_overlay.empty() && m_overPage) leave();  // the page loses the mouse to the dialog
    m_overlay = std::move(picture);
    m_overlayInput = std::move(input);
    placeOverlay();
    m_pictureStale = true;
    repaintNow();
}

void PageWindow::clearOverlay() {
    if (m_overlay.empty()) return;
    m_overlay = Bitmap();
    m_overlayInput = nullptr;
    m_pictureStale = true;
    repaintNow();
}

// Centred in the window; a window smaller than the overlay shows its top-left part.
void PageWindow::placeOverlay() {
    m_overlayAt = {std::max<std::int64_t>(0, (std::int64_t{m_picture.width()} - m_overlay.width()) / 2),
                   std::max<std::int64_t>(0, (std::int64_t{m_picture.height()} - m_overlay.height()) / 2)};
}

Rect PageWindow::paintOverlay() {
    if (m_overlay.empty()) return {};
    const Rect target = Rect::fromSize(m_overlayAt.x, m_overlayAt.y, m_overlay.width(), m_overlay.height())
                            .intersected(m_picture.bounds());
    for (std::int64_t y = target.top; y < target.bottom; ++y) {
        const std::uint32_t* src = m_overlay.row(y - m_overlayAt.y) + (target.left - m_overlayAt.x);
        std::copy(src, src + target.width(), m_picture.row(y) + target.left);
    }
    return target;
}

Rect PageWindow::paintMenuBar() {
    if (!m_menuBar) return {};
    m_menuBar->draw(m_picture, m_picture.bounds());
    return m_menuBar->extent().intersected(m_picture.bounds());
}

Rect PageWindow::paintPopup() {
    if (!m_popup) return {};
    m_popup->draw(m_picture, m_picture.bounds());
    return m_popup->extent().intersected(m_picture.bounds());
}

void PageWindow::menusChanged() {
    m_pictureStale = true;
    repaintNow();
}

void PageWindow::setMenuBar(std::vector<MenuEntry> items, std::function<void(const std::vector<int>&)> chosen) {
    const int before = menuBarHeight();
    if (items.empty()) {
        m_menuBar.reset();
        m_menuChosen = nullptr;
    } else {
        m_menuBar = MenuView::bar(std::move(items), m_picture.width());
        m_menuChosen = std::move(chosen);
    }
    // The window grows or shrinks by the bar when it follows its page.
    if (menuBarHeight() != before && m_options.followPageSize && !m_destroyed && m_pageSize.width > 0 &&
        m_pageSize.height > 0)
        m_window->resize({m_pageSize.width, m_pageSize.height + menuBarHeight()});
    layout();
    repaintNow();
}

void PageWindow::openPopup(std::vector<MenuEntry> items, Point at, std::function<void(const std::vector<int>&)> done) {
    if (m_overPage) leave();  // the page loses the mouse to the menu
    if (m_menuBar && m_menuBar->active()) m_menuBar->handle(escapeKey());
    m_popup = MenuView::popup(std::move(items), at, m_picture.bounds());
    m_popupDone = std::move(done);
    menusChanged();
}

void PageWindow::closePopup() {
    if (!m_popup) return;
    m_popup.reset();
    m_popupDone = nullptr;
    menusChanged();
}

// The menus' share of the window's mouse and keys: all of them while a popup or a drop-down is
// open, the bar's own row, and Alt. True when the event was theirs.
bool PageWindow::menuEvent(const Event& e) {
    switch (e.type) {
    case EventType::MouseMove: case EventType::MouseDown: case EventType::MouseDoubleClick:
    case EventType::MouseUp: case EventType::MouseLeave: case EventType::KeyDown: case EventType::KeyUp:
        break;
    case EventType::MouseWheel:
        // An open menu has the mouse: the wheel turns nothing under it.
        return m_popup || (m_menuBar && m_menuBar->open());
    default:
        return false;
    }
    if (m_popup) {
        const MenuResult r = m_popup->handle(e);
        if (r.kind != MenuResult::Kind::None) {
            auto done = std::move(m_popupDone);
            m_popup.reset();
            menusChanged();
            if (done) done(r.path);
        } else if (m_popup->changed()) {
            menusChanged();
        }
        return e.type != EventType::MouseLeave;
    }
    if (!m_menuBar || !m_overlay.empty()) return false;
    const bool wasOpen = m_menuBar->open();
    const MenuResult r = m_menuBar->handle(e);
    if (m_menuBar->changed()) menusChanged();
    if (r.kind == MenuResult::Kind::Chosen && m_menuChosen) {
        auto chosen = m_menuChosen;  // the handler may set another bar
        chosen(r.path);
    }
    if (r.consumed && !wasOpen && m_menuBar && m_menuBar->open() && m_overPage) leave();
    return r.consumed;
}

bool PageWindow::chooseFromMenuBar(const std::vector<std::string>& captions) {
    if (!m_menuBar || !m_overlay.empty() || m_popup) return false;
    const std::optional<std::vector<int>> path = menuPathOf(m_menuBar->items(), captions);
    if (!path) return false;
    const MenuEntry* e = menuEntryAt(m_menuBar->items(), *path);
    if (!e || !e->submenu.empty()) return false;
    // From a closed bar, as a hand starts.
    if (m_menuBar->active()) {
        m_menuBar->handle(pressOutside());
        if (m_menuBar->active()) m_menuBar->handle(escapeKey());
        menusChanged();
    }
    auto send = [this](EventType type, const Rect& r) {
        Event ev;
        ev.type = type;
        ev.window = m_window.get();
        ev.x = static_cast<std::int32_t>(r.left + r.width() / 2);
        ev.y = static_cast<std::int32_t>(r.top + r.height() / 2);
        if (type != EventType::MouseMove) ev.button = platform::MouseButton::Left;
        if (type == EventType::MouseUp || type == EventType::MouseMove) ev.modifiers = 0;
        handle(ev);
    };
    for (size_t step = 0; step < path->size(); ++step) {
        if (!m_menuBar) return true;
        const std::optional<Rect> r = m_menuBar->itemRect(static_cast<int>(step) - 1, (*path)[step]);
        if (!r) return false;
        send(EventType::MouseMove, *r);
        if (step == 0 || step + 1 == path->size()) {
            send(EventType::MouseDown, *r);
            send(EventType::MouseUp, *r);
        }
    }
    // A greyed item leaves its menu open: a person gives up with a click beside it.
    if (m_menuBar && m_menuBar->open()) {
        m_menuBar->handle(escapeKey());
        m_menuBar->handle(escapeKey());
        m_menuBar->changed();
        menusChanged();
    }
    return true;
}

// Any thread, from inside a drawing operation: post one repaint unless one is waiting already.
void PageWindow::repaintDue(void* context) {
    auto* link = static_cast<RepaintLink*>(context);
    if (link->pending.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard lock(link->mutex);
    if (!link->backend) return;  // the window is going; a new owner starts with pending cleared
    const std::uint64_t generation = link->generation;
    link->backend->post([link, generation] {
        if (link->owner && link->generation == generation) link->owner->scheduledRepaint();
    });
}

void PageWindow::scheduledRepaint() {
    const auto interval = m_options.minRepaintInterval;
    if (interval.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        const auto due = m_lastPaint + interval;
        if (now < due) {
            // Too soon after the last one: the changes gather until the interval is over.
            if (!m_timer) {
                RepaintLink* link = m_link;
                const std::uint64_t generation = link->generation;
                m_timer = m_backend.addTimer(std::chrono::ceil<std::chrono::milliseconds>(due - now), false,
                                             [link, generation] {
                                                 if (!link->owner || link->generation != generation) return;
                                                 link->owner->m_timer = 0;
                                                 link->owner->repaintNow();
                                             });
            }
            return;
        }
    }
    repaintNow();
}

void PageWindow::layout() {
    const platform::Size win = m_window->size();
    if (m_picture.width() != win.width || m_picture.height() != win.height) {
        if (!m_picture.resize(std::max(win.width, 0), std::max(win.height, 0), m_options.borderColour)) {
            // A size no bitmap may have: show what fits in a picture of the page's size.
            m_picture.resize(std::max(m_pageSize.width, 0), std::max(m_pageSize.height, 0), m_options.borderColour);
        }
    }
    // A page smaller than its window sits in the middle of it (halves rounded toward zero), below
    // the menu bar.
    const int bar = menuBarHeight();
    m_offset = {std::max<std::int64_t>(0, (std::int64_t{m_picture.width()} - m_pageSize.width) / 2),
                bar + std::max<std::int64_t>(0, (std::int64_t{m_picture.height()} - bar - m_pageSize.height) / 2)};
    if (m_menuBar) {
        m_menuBar->setWidth(m_picture.width());
        m_menuBar->setArea(m_picture.bounds());
    }
    placeOverlay();
    m_pictureStale = true;
}

void PageWindow::repaintNow() {
    // From here on a new change posts a new repaint; what changed before is taken below.
    m_link->pending.store(false, std::memory_order_release);
    Rect area;
    {
        // Composition reads the background and the objects; the background lock also keeps the page's
        // size still while the window follows it.
        std::lock_guard backgroundGuard(m_page->backgroundLock());
        const platform::Size size{m_page->width(), m_page->height()};
        area = m_page->takeDirty();
        if (size != m_pageSize) {
            m_pageSize = size;
            if (m_options.followPageSize && !m_destroyed && size.width > 0 && size.height > 0)
                m_window->resize({size.width, size.height + menuBarHeight()});
            layout();
        }
        const Rect bounds{0, 0, size.width, size.height};
        if (m_pictureStale) area = bounds;
        area = area.normalised().intersected(bounds);
        if (!area.empty()) m_page->paint(m_offscreen, area);
    }
    // The composition is ours alone now; the page may be drawn on again while it goes out.
    if (!m_panel.empty()) {
        // The panel hides the page: the window's face with the text in its middle. It is drawn again
        // only when the window's size changes; whatever the page does meanwhile waits beneath it.
        if (!m_pictureStale) return;
        m_picture.fill(m_options.borderColour);
        if (std::shared_ptr<const Font> font = Font::open(FontRequest{})) {
            const TextMetrics m = font->measure(m_panel);
            const Point at{(m_picture.width() - m.width) / 2, (m_picture.height() - m.height) / 2};
            font->draw(m_picture, at, m_panel, TextStyle{});
        }
        paintMenuBar();
        paintOverlay();
        paintPopup();
        if (!m_destroyed) m_window->present(m_picture);
        m_pictureStale = false;  // setPanel("") makes it stale again, so the page comes back whole
        return;
    } else if (m_pictureStale) {
        m_picture.fill(m_options.borderColour);
        presentPage(area);
        paintMenuBar();
        paintOverlay();
        paintPopup();
        if (!m_destroyed) m_window->present(m_picture);
        m_pictureStale = false;
    } else if (!area.empty()) {
        presentPage(area);
        Rect shown = shifted(area, m_offset);
        // The page changed beneath the open menus and the dialog: they stay on top.
        auto join = [&shown](const Rect& over) {
            if (over.intersected(shown).empty()) return;
            shown = {std::min(shown.left, over.left), std::min(shown.top, over.top), std::max(shown.right, over.right),
                     std::max(shown.bottom, over.bottom)};
        };
        if (m_menuBar && m_menuBar->open()) join(paintMenuBar());
        join(paintOverlay());
        join(paintPopup());
        if (!m_destroyed) m_window->present(m_picture, shown);
    } else {
        return;
    }
    m_lastPaint = std::chrono::steady_clock::now();
    m_repaints.fetch_add(1, std::memory_order_relaxed);
    noteScreenRepaint();
}

// Copies `pageArea` of the composition into the window's picture at the page's place.
void PageWindow::presentPage(Rect pageArea) {
    const Rect target = shifted(pageArea, m_offset).intersected(m_picture.bounds());
    if (target.empty()) return;
    for (std::int64_t y = target.top; y < target.bottom; ++y) {
        const std::uint32_t* src = m_offscreen.row(y - m_offset.y) + (target.left - m_offset.x);
        std::copy(src, src + target.width(), m_picture.row(y) + target.left);
    }
}

bool PageWindow::handle(const Event& e) {
    if (e.window != m_window.get()) return false;
    if (menuEvent(e)) {
        if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) {
            // Alt itself still reaches the keyboard; the menus' other keys do not.
            if (e.key == platform::Key::Alt && m_onKey) m_onKey(e);
        }
        return true;
    }
    if (!m_overlay.empty() && m_overlayInput) {
        switch (e.type) {
        case EventType::MouseMove:
        case EventType::MouseDown:
        case EventType::MouseDoubleClick:
        case EventType::MouseUp:
        case EventType::KeyDown:
        case EventType::KeyUp: {
            Event local = e;
            local.x -= static_cast<std::int32_t>(m_overlayAt.x);
            local.y -= static_cast<std::int32_t>(m_overlayAt.y);
            // The handler may take the overlay away (and with it itself): call a copy.
            auto input = m_overlayInput;
            input(local);
            return true;
        }
        case EventType::MouseLeave:
        case EventType::MouseWheel:  // nothing under a dialog scrolls
            return true;
        default:
            break;
        }
    }
    switch (e.type) {
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseDoubleClick:
    case EventType::MouseUp:
    case EventType::MouseLeave:
    case EventType::MouseWheel:
        mouseEvent(e);
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
        if (m_onKey) m_onKey(e);
        break;
    case EventType::Exposed:
        if (!m_destroyed) m_window->present(m_picture, e.area);
        break;
    case EventType::Resized:
        layout();
        repaintNow();
        break;
    case EventType::Restored:
        // The first restoring of a maximised window gives it the size its pages want (the page
        // shown with a margin of 2 pixels all round until the project says more); later ones keep
        // whatever normal size the user gave it since.
        if (!m_restoredOnce && !m_destroyed) {
            m_restoredOnce = true;
            m_window->restoreTo(m_preferred.width > 0
                                    ? m_preferred
                                    : platform::Size{std::max(m_pageSize.width, 0) + 4, std::max(m_pageSize.height, 0) + 4});
            layout();
            repaintNow();
        }
        break;
    case EventType::HostMessage:
        if (m_onHost) m_onHost(e.host);
        else m_backend.replyToHost(e.host, 0);
        break;
    case EventType::Destroyed:
        m_destroyed = true;
        [[fallthrough]];
    case EventType::Close:
        m_closed = true;
        if (m_onClose) m_onClose();
        break;
    }
    return true;
}

void PageWindow::mouseEvent(const Event& e) {
    const Point p = toPage(e);
    const bool onPage = p.x >= 0 && p.y >= 0 && p.x < m_pageSize.width && p.y < m_pageSize.height;
    const std::uint32_t held = e.modifiers & kButtonsHeld;
    switch (e.type) {
    case EventType::MouseMove:
        // A drag that began on the page keeps reporting there, wherever the mouse goes.
        if (onPage || (held & m_pressedButtons)) {
            m_overPage = true;
            m_page->mouseAt(p);
            if (held) hideHint();
            else pointerMoved(p);
            if (m_mouse) m_mouse->moved(p, e.modifiers);
        } else if (m_overPage) {
            leave();
        }
        break;
    case EventType::MouseDown:
    case EventType::MouseDoubleClick:
        if (!onPage) break;  // on the border around a smaller page: not the page's
        m_pressedButtons |= heldBitOf(e.button);
        m_overPage = true;
        hideHint();
        m_page->mouseAt(p);
        if (!m_mouse) break;
        if (e.type == EventType::MouseDown)
            m_mouse->pressed(p, e.button, e.modifiers);
        else
            m_mouse->doubleClicked(p, e.button, e.modifiers);
        break;
    case EventType::MouseUp: {
        const std::uint32_t bit = heldBitOf(e.button);
        if (m_pressedButtons & bit) {
            m_pressedButtons &= ~bit;
            m_page->mouseAt(p);
            if (m_mouse) m_mouse->released(p, e.button, e.modifiers);
        }
        // A drag that ended off the page has left it.
        if (!onPage && !held && m_overPage) leave();
        break;
    }
    case EventType::MouseLeave:
        if (!held && !m_pressedButtons && m_overPage) leave();
        break;
    case EventType::MouseWheel:
        if (onPage && m_mouse) m_mouse->wheeled(p, e.wheel, e.modifiers);
        break;
    default:
        break;
    }
}

void PageWindow::leave() {
    hideHint();
    m_overPage = false;
    m_page->mouseAt(std::nullopt);
    if (m_mouse) m_mouse->left();
}

void PageWindow::pointerMoved(Point p) {
    // A pointer moving within the object whose hint shows keeps it; any other move starts the wait
    // for the pointer to rest again. A control lying within it (a button on a toolbar) is another.
    if (m_hintObject && m_hintObject->contains(p.x, p.y)) {
        std::shared_ptr<SurfaceLayer> layer = m_page->topLayer();
        const auto control = layer ? layer->hintAt(p) : std::nullopt;
        if (!control || control->second == *m_hintObject) return;
    }
    hideHint();
    m_hintTimer = m_backend.addTimer(kHintDelay, false, [this] { hintDue(); });
}

void PageWindow::hintDue() {
    m_hintTimer = 0;
    if (!m_overPage || m_pressedButtons) return;
    if (auto hint = m_page->hoveredHint()) {
        m_page->showHint(hint->first, hint->second);
        m_hintObject = hint->second;
    }
}

void PageWindow::hideHint() {
    if (m_hintTimer) m_backend.cancelTimer(m_hintTimer);
    m_hintTimer = 0;
    if (m_hintObject) m_page->clearHint();
    m_hintObject.reset();
}

PageRunEnd runWithPageWindow(platform::Backend& backend, Surface& page, MouseCallbacks& mouse,
                             const std::function<bool()>& finished, const PageRunOptions& options,
                             std::string* error) {
    std::string why;
    auto window = PageWindow::create(backend, page, options.window, why);
    if (!window) {
        if (error) *error = why;
        return PageRunEnd::NoWindow;
    }
    window->setMouse(&mouse);
    window->setKeyHandler(options.onKey);
    bool closed = false;
    PageWindow* w = window.get();
    window->setCloseHandler([&closed, w, &options] {
        if (closed) return;
        closed = true;
        // Gone from the screen at once; the loop keeps serving the processes until they end.
        if (!w->destroyed()) w->window().setVisible(false);
        w->setMouse(nullptr);
        if (options.onClose) options.onClose();
    });
    if (options.onReady) options.onReady(*window);
    while (!finished()) {
        platform::Event e;
        if (backend.waitEvent(e, options.pollInterval)) window->handle(e);
    }
    if (!closed) window->repaintNow();  // the last changes, which may not have had their turn
    return closed ? PageRunEnd::Closed : PageRunEnd::Finished;
}

} // namespace qm
