// The web window: a control of ours whose page area shows the frames of a browser helper
// (`quelmar-web`, one per window, see platform/web_protocol.h), with the window's own frame drawn by us
// around it (a thin border or a sizing frame, and a title bar with the caption). The mouse, the
// wheel and the keys that reach the page area are forwarded to the helper.
//
// Threads. The helper's messages are read on a thread of the browser's own and handed to the engine's
// input queue (global lock held there); frames are stored under the controls lock, which drawing
// takes. Answers to history requests are handed straight to the waiting process.
//
// Geometry of the window (outer rectangle `rect`):
//   style 0: no border; 1: a 1-pixel border; 2: a 4-pixel sizing frame
//   title bar: 18 pixels under the border, the caption in it
//   the page area: what is left; the helper renders the page at its size
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "controls/control_look.h"
#include "controls/native_controls.h"
#include "platform/web_protocol.h"
#include "platform/helper_process.h"

namespace qm {

// The browser of one web window: its helper, the reading of its messages and the answers to requests.
class WebBrowser : public std::enable_shared_from_this<WebBrowser> {
public:
    // What comes from the helper, handed over on the engine's input queue with the global lock held.
    using Handler = std::function<void(web::Message&)>;

    ~WebBrowser();
    // Starts the helper; nil with `why` set when there is none or it cannot start.
    static std::shared_ptr<WebBrowser> start(Handler handler, std::string& why);

    // Commands (any thread; false when the helper has gone).
    bool send(const std::string& line);
    // back or forward: waits (without the global lock) for the answer; the helper's failure text
    // in `error`. False with `error` set when it failed.
    bool request(const std::string& name, std::string& error);
    // Ends the helper: our end of the socket closes and the reader stops. Nothing is handed over
    // afterwards.
    void close();
    bool alive() const;
    std::string deathReason() const;
    int pid() const { return m_process.pid(); }

private:
    WebBrowser() = default;
    void read();

    platform::HelperProcess m_process;
    Handler m_handler;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<std::uint32_t, std::optional<std::string>> m_answers;  // m_mutex: id -> error text (none: ok)
    std::uint32_t m_nextId = 1;                                      // m_mutex
    bool m_dead = false;                                             // m_mutex
    std::string m_deathReason;                                       // m_mutex
    std::shared_ptr<bool> m_open = std::make_shared<bool>(true);     // global lock: handing over
};

class WebWindowControl : public NativeControl {
public:
    static constexpr int kDesignWidth = 514, kDesignHeight = 370;
    static constexpr int kTitleHeight = look::WindowFrame::kTitleHeight;

    // Controls lock held for these (drawing reads them):
    int style = 0;           // 0 none, 1 thin border, 2 sizing frame
    bool titleBar = false;
    std::string caption;     // code page 1250
    Bitmap frame;            // the last page frame, at the page area's top-left
    std::string unavailable; // why there is no browser (drawn in the page area), or empty

    // The page area in the window's own pixels.
    Rect pageArea() const;
    // The style as the window's bits read: the title bar holds the thin border.
    look::WindowFrame windowFrame() const { return {.style = style, .titleBar = titleBar}; }
    int effectiveStyle() const { return windowFrame().shownStyle(); }
    int borderWidth() const { return windowFrame().borderWidth(); }

    // Set by the Logo object: where input goes.
    std::shared_ptr<WebBrowser> browser;

    void draw(Bitmap& target, Point at, const Rect& clip) override;
    bool mousePress(const ControlMouse& m) override;
    void mouseMove(const ControlMouse& m) override;
    void mouseRelease(const ControlMouse& m) override;
    void mouseWheel(const ControlMouse& m) override;
    bool acceptsFocus() const override { return true; }
    void focusChanged(bool focused) override;
    bool key(const KeyRecord& k) override;

private:
    void sendMouse(const char* kind, const ControlMouse& m);
    bool m_pressedInPage = false;
};

// The X keysym of a key record (0: none).
std::uint32_t keysymOf(const KeyRecord& k);

} // namespace qm
