// The helper window: a child of the browser's window that shows the plug-in's texts and holds the
// engine's window. It has an X connection and a thread of its own, since a browser gives a plug-in
// without a toolkit no event loop: that thread serves the window (painting, the download timer,
// message windows) and the engine's messages while the browser's thread waits for the engine.
// Every Xlib call on the connection is made on that thread; the methods below may be called from
// any other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qm::plugin {

class HelperWindow {
public:
    // Opens a connection to `displayName` (the default display when empty) and makes the helper
    // window inside `parent`, at 0, 0 and that size, visible, showing `text`. Empty with `why` set
    // when the display cannot be opened or the parent is not a window.
    static std::unique_ptr<HelperWindow> create(const std::string& displayName, std::uint64_t parent, int width,
                                                int height, const std::string& text, std::string& why);
    // Destroys the window and every message window, ends the thread and closes the connection.
    ~HelperWindow();
    HelperWindow(const HelperWindow&) = delete;
    HelperWindow& operator=(const HelperWindow&) = delete;

    std::uint64_t id() const { return m_window; }
    // False once the window is gone (destroyed with the browser's window).
    bool alive() const;
    bool hasEngineWindow() const;

    // The window's text: shown word-wrapped while no engine window covers it, and its title.
    void setText(const std::string& text);
    std::string text() const;
    // After `delay`, `fire` runs once on the window's thread.
    void startTimer(std::chrono::milliseconds delay, std::function<void()> fire);
    // A message window owned by the browser's window, with a warning sign, `text`, an OK button and
    // `caption` as its title. It does not wait: it stays until it is answered or the helper goes.
    void showMessage(const std::string& caption, const std::string& text);

    struct Reply {
        long answer = 0;
        std::uint32_t processId = 0;
    };
    // Sends a request to the engine's window (the helper's child) and waits for the answer. Empty
    // when there is no engine window, no answer comes within `patience`, or `cancel` turns true (see
    // wakeWaiters).
    std::optional<Reply> request(std::uint32_t message, long param, std::chrono::milliseconds patience,
                                 const std::function<bool()>& cancel = {});
    // Wakes every request waiting, so that it looks at its `cancel` again.
    void wakeWaiters();

    // Readable (an eventfd) once the engine's window has announced itself.
    int readyFd() const { return m_readyFd; }
    // Readable while messages of the engine to the helper (its announcements, the changes of its
    // window inside the helper) have come since the last drain.
    int engineMessageFd() const { return m_messageFd; }
    void drainEngineMessages();

private:
    HelperWindow() = default;
    struct X;  // the connection's state, touched by the thread only
    void post(std::function<void()> task);
    void run(std::string displayName, std::uint64_t parent, int width, int height, std::string initialText);

    std::unique_ptr<X> m_x;
    std::thread m_thread;
    std::uint64_t m_window = 0;
    int m_wakeFd = -1, m_readyFd = -1, m_messageFd = -1;

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    bool m_started = false, m_failed = false, m_stopping = false, m_alive = false, m_engineWindow = false;
    std::string m_why;
    std::string m_text;
    std::deque<std::function<void()>> m_tasks;
    std::uint32_t m_serial = 0;
    std::map<std::uint32_t, std::optional<Reply>> m_replies;  // waiting requests by serial
};

// The name of the display a browser's Xlib connection (a Display*) is open on.
std::string displayNameOf(void* display);

} // namespace qm::plugin
