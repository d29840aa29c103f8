// The web window's control and its browser helper (see web_window.h).
#include "controls/web/web_window.h"

#include <algorithm>
#include <chrono>

#include "controls/control_look.h"
#include "graphics/text/text.h"
#include "objects/global_lock.h"
#include "objects/input_queue.h"
#include "primitives/keyboard.h"
#include "values/language.h"

#ifndef QM_WEB_HELPER_DIR
#define QM_WEB_HELPER_DIR ""
#endif

namespace qm {

using namespace look;

// ---- the browser ----

WebBrowser::~WebBrowser() { close(); }

// Finds the helper program and starts it, giving it this browser's reader thread; when the helper
// is missing or fails to start, it returns null and puts the reason in `why`.
std::shared_ptr<WebBrowser> WebBrowser::start(Handler handler, std::string& why) {
    const std::string program = platform::findHelper("quelmar-web", QM_WEB_HELPER_DIR);
    if (program.empty()) {
        why = "the web browser helper quelmar-web is not installed (this build has no WebKit)";
        return nullptr;
    }
    std::shared_ptr<WebBrowser> b(new WebBrowser());
    b->m_handler = std::move(handler);
    std::string error;
    if (!b->m_process.start(program, {}, error)) {
        why = "the web browser helper " + program + " could not start: " + error;
        return nullptr;
    }
    // The reader holds only a weak pointer: the browser goes when its window does.
    b->m_reader = std::thread([w = std::weak_ptr<WebBrowser>(b), raw = b.get()] { raw->read(); (void)w; });
    return b;
}

// Runs on the reader thread until the helper's end of the connection closes or it sends something
// unreadable. One reader serves every chunk, so its state carries from one receive to the next.
void WebBrowser::read() {
    web::Reader reader;
    std::vector<std::uint8_t> buffer(1 << 16);
    std::vector<web::Message> messages;
    std::string reason = "the web browser helper ended";
    for (;;) {
        const std::size_t n = m_process.receive(buffer.data(), buffer.size());
        if (n == 0) break;
        messages.clear();
        const bool ok = reader.feed(buffer.data(), n, messages);
        for (web::Message& m : messages) {
            // Answers are not handed to the engine. They are stored by id for `request`: Ok
            // becomes an empty optional, and Error becomes its text, or "failed" when the text is
            // empty.
            if (m.kind == web::Message::Kind::Ok || m.kind == web::Message::Kind::Error) {
                std::lock_guard guard(m_mutex);
                if (m.kind == web::Message::Kind::Ok) m_answers[m.id] = std::nullopt;
                else m_answers[m.id] = m.text.empty() ? std::string("failed") : m.text;
                m_answered.notify_all();
                continue;
            }
            // A fatal message still goes on to the handler; it also becomes the reason given when
            // the helper ends.
            if (m.kind == web::Message::Kind::Fatal) reason = "the web browser failed: " + m.text;
            auto msg = std::make_shared<web::Message>(std::move(m));
            // The task holds its own copies of the open flag and the handler, so it can run after
            // the browser is gone. Once `close` clears the flag, the task does nothing.
            inputQueue().post([open = m_open, handler = m_handler, msg] {
                if (*open) handler(*msg);
            });
        }
        // The messages already parsed from this chunk are handed over before reading stops.
        if (!ok) {
            reason = "the web browser helper sent what cannot be read";
            break;
        }
    }
    // A reason set earlier, such as the one from `close`, is kept. Every waiting request is woken
    // so it can return.
    std::lock_guard guard(m_mutex);
    m_dead = true;
    if (m_deathReason.empty()) m_deathReason = reason;
    m_answered.notify_all();
}

// The helper reads one command per line.
bool WebBrowser::send(const std::string& line) {
    if (!alive()) return false;
    return m_process.send(line + "\n");
}

bool WebBrowser::request(const std::string& name, std::string& error) {
    std::uint32_t id;
    {
        std::lock_guard guard(m_mutex);
        id = m_nextId++;
    }
    // The command carries the id that the helper's answer will come back with.
    if (!send(name + " " + std::to_string(id))) {
        error = deathReason();
        return false;
    }
    // The wait can last up to 20 seconds, and the global lock is released for all of it. It ends
    // when this id is answered or the reader ends.
    UnlockedScope unlocked;
    std::unique_lock lock(m_mutex);
    const bool answered = m_answered.wait_for(lock, std::chrono::seconds(20), [&] { return m_dead || m_answers.count(id); });
    if (!answered) {
        error = "the web browser did not answer";
        return false;
    }
    auto it = m_answers.find(id);
    // The reader ended without an answer for this id.
    if (it == m_answers.end()) {
        error = m_deathReason;
        return false;
    }
    // The entry is erased so that answers do not pile up. An empty optional means success; text
    // means failure.
    const std::optional<std::string> answer = it->second;
    m_answers.erase(it);
    if (answer) {
        error = *answer;
        return false;
    }
    return true;
}

// Clearing the open flag first stops any handler tasks already queued. Closing the process ends
// the reader's receive.
void WebBrowser::close() {
    *m_open = false;
    {
        std::lock_guard guard(m_mutex);
        if (m_deathReason.empty()) m_deathReason = "the web window was closed";
    }
    m_process.close();
    if (m_reader.joinable()) {
        // Joining the thread from itself would fail, so a reader thread that ends up closing its
        // own browser detaches instead.
        if (m_reader.get_id() == std::this_thread::get_id()) {
            m_reader.detach();
            return;
        }
        m_reader.join();
    }
    m_process.release();
}

// Returns false once the reader has ended or any death reason is set, including the one set by
// `close`.
bool WebBrowser::alive() const {
    std::lock_guard guard(m_mutex);
    return !m_dead && m_deathReason.empty();
}

std::string WebBrowser::deathReason() const {
    std::lock_guard guard(m_mutex);
    return m_deathReason.empty() ? std::string("the web browser helper ended") : m_deathReason;
}

// ---- the control ----

Rect WebWindowControl::pageArea() const { return windowFrame().clientArea(rect.width(), rect.height()); }

// The frame is drawn first, then the page area. The area is filled white, then shows either the
// `unavailable` text or the last frame.
void WebWindowControl::draw(Bitmap& target, Point at, const Rect& clipIn) {
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    windowFrame().draw(target, box, clip, caption);
    const Rect page = pageArea();
    const Rect area{page.left + at.x, page.top + at.y, page.right + at.x, page.bottom + at.y};
    const Rect pageClip = area.intersected(clip);
    if (pageClip.empty()) return;
    fill(target, pageClip, pageClip, kWhite);
    if (!unavailable.empty()) {
        TextStyle s;
        s.colour = kText;
        s.clip = &pageClip;
        captionFont()->draw(target, {area.left + 6, area.top + 6}, unavailable, s);
        return;
    }
    // Only the overlap of the frame and the area is copied. For example, a 500x300 frame in a
    // 512x320 area leaves 12 columns on the right and 20 rows at the bottom white.
    const std::int64_t w = std::min<std::int64_t>(frame.width(), area.width());
    const std::int64_t h = std::min<std::int64_t>(frame.height(), area.height());
    for (std::int64_t y = std::max(pageClip.top, area.top); y < std::min(pageClip.bottom, area.top + h); ++y) {
        const std::uint32_t* src = frame.row(y - area.top);
        std::uint32_t* dst = target.row(y);
        const std::int64_t x0 = std::max(pageClip.left, area.left), x1 = std::min(pageClip.right, area.left + w);
        for (std::int64_t x = x0; x < x1; ++x) dst[x] = src[x - area.left];
    }
}

void WebWindowControl::sendMouse(const char* kind, const ControlMouse& m) {
    if (!browser) return;
    const Rect page = pageArea();
    // The position is made relative to the page's top-left. With the page at (4, 22), a pointer at
    // (110, 40) is sent as 106 18.
    const std::int64_t x = m.at.x - page.left, y = m.at.y - page.top;
    browser->send(std::string("mouse ") + kind + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(m.button) + " " + std::to_string(m.modifiers & 7));
}

// A press is taken only inside the page of an enabled window. Otherwise it returns false so the
// press can go elsewhere.
bool WebWindowControl::mousePress(const ControlMouse& m) {
    if (!enabled) return false;
    if (!pageArea().contains(m.at.x, m.at.y)) return false;
    if (!mayPress()) return false;
    // Remembered so that moves and the release keep going to the helper while dragging outside the
    // page.
    m_pressedInPage = true;
    sendMouse(m.kind == ControlMouse::Kind::DoubleClick ? "double" : "press", m);
    return true;
}

void WebWindowControl::mouseMove(const ControlMouse& m) {
    if (m_pressedInPage || pageArea().contains(m.at.x, m.at.y)) sendMouse("move", m);
}

void WebWindowControl::mouseRelease(const ControlMouse& m) {
    if (!m_pressedInPage) return;
    m_pressedInPage = false;
    sendMouse("release", m);
}

void WebWindowControl::mouseWheel(const ControlMouse& m) {
    if (!browser) return;
    const Rect page = pageArea();
    // The wheel is forwarded wherever the pointer is, so the page-relative coordinates may be
    // negative.
    browser->send("wheel " + std::to_string(m.at.x - page.left) + " " + std::to_string(m.at.y - page.top) + " " +
                  std::to_string(m.wheel) + " " + std::to_string(m.modifiers & 7));
}

void WebWindowControl::focusChanged(bool focused) {
    if (browser) browser->send(focused ? "focus 1" : "focus 0");
}

std::uint32_t keysymOf(const KeyRecord& k) {
    switch (k.special) {
    case skHome: return 0xff50;
    case skLeft: return 0xff51;
    case skUp: return 0xff52;
    case skRight: return 0xff53;
    case skDown: return 0xff54;
    case skPageUp: return 0xff55;
    case skPageDown: return 0xff56;
    case skEnd: return 0xff57;
    case skInsert: return 0xff63;
    case skDelete: return 0xffff;
    case skEnter: return 0xff0d;
    case skBackspace: return 0xff08;
    case skTab: return 0xff09;
    case skEsc: return 0xff1b;
    case skClear: return 0xff0b;
    default: break;
    }
    // Function keys F1 to F12 map to consecutive keysyms starting at 0xffbe. Any other special key
    // has no keysym.
    if (k.special >= skF1 && k.special < skF1 + 12) return 0xffbe + (k.special - skF1);
    if (k.special != skNone) return 0;
    switch (k.ch) {
    case 13: return 0xff0d;
    case 8: return 0xff08;
    case 9: return 0xff09;
    case 27: return 0xff1b;
    default: break;
    }
    // The character's Unicode value is a keysym as it stands below 0x100. Above that it uses the X
    // Unicode form, so 0x20AC becomes 0x010020AC.
    std::uint32_t u = kCp1250Unicode[k.ch];
    if (u < 0x20) {
        // Ctrl with a letter comes as its control code.
        if (u >= 1 && u <= 26) return 'a' + u - 1;
        return 0;
    }
    if (u < 0x100) return u;
    return 0x01000000u | u;
}

bool WebWindowControl::key(const KeyRecord& k) {
    // Releases are swallowed while there is a browser. Keys are refused only when there is none.
    if (!browser || k.release) return browser != nullptr;
    const std::uint32_t sym = keysymOf(k);
    // A key without a keysym is consumed but not sent.
    if (sym == 0) return true;
    int mods = 0;
    if (k.shifts & ksShift) mods |= 1;
    if (k.shifts & ksCtrl) mods |= 2;
    if (k.shifts & ksAlt) mods |= 4;
    // A control character that `keysymOf` turned into a letter also gets Ctrl (bit 2). Character 3
    // is sent as "key 99 2".
    if (k.special == skNone && k.ch > 0 && k.ch < 27 && k.ch != 8 && k.ch != 9 && k.ch != 13) mods |= 2;
    browser->send("key " + std::to_string(sym) + " " + std::to_string(mods));
    return true;
}

} // namespace qm
