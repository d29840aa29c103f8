// The clipboard access object: formats put and read by name through one object for the engine.
// Standard formats go by their numbers written as text ("1" text, "2" bitmap); registered formats
// by their names. Where the content lives is a ClipboardHost: this process (runs without a display)
// or the window system's clipboard, shared with other programs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Text in code page 1250, without a terminating zero.
inline constexpr const char* kClipText = "1";
// A 24-bit bitmap as PNG bytes (what other programs know as image/png).
inline constexpr const char* kClipBitmap = "2";
// The private formats, registered by these names.
inline constexpr const char* kClipImages = "Strobian (Images)";
inline constexpr const char* kClipFrames = "Strobian (Frames)";
inline constexpr const char* kClipFrameItems = "Strobian (Frame Items)";
inline constexpr const char* kClipExplorerItems = "Strobian (Explorer Items)";
inline constexpr const char* kClipLgw = "lgw";

struct ClipItem {
    std::string format;
    std::vector<std::uint8_t> bytes;
};

// Where the content lives. Called with the clipboard's lock held, from any thread.
class ClipboardHost {
public:
    virtual ~ClipboardHost() = default;
    // The formats on the clipboard now, in the order their owner offers them.
    virtual std::vector<std::string> formats() = 0;
    // The bytes of one format; none when it is not there or cannot be had. Another program's bytes
    // are untrusted: readers check everything.
    virtual std::optional<std::vector<std::uint8_t>> read(const std::string& format) = 0;
    // This engine takes the clipboard with these formats, replacing everything on it.
    virtual void publish(std::vector<ClipItem> items) = 0;
};

// The content kept in this process.
class InProcessClipboard final : public ClipboardHost {
public:
    std::vector<std::string> formats() override;
    std::optional<std::vector<std::uint8_t>> read(const std::string& format) override;
    void publish(std::vector<ClipItem> items) override { m_items = std::move(items); }

private:
    std::vector<ClipItem> m_items;
};

// One for the engine. An opening is exclusive: the thread that opens holds the clipboard's lock
// until its outermost close, so the open count and the emptied flag have one user at a time and the
// formats put within one opening go out together at its close (a new opening that puts replaces
// everything before it).
class TClipboard {
public:
    void open();
    void close();
    // Empties the clipboard.
    void clear();
    void putBuffer(const std::string& format, std::vector<std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> getBuffer(const std::string& format);
    bool hasFormat(const std::string& format);
    std::vector<std::string> formats();
    void putText(const std::string& cp1250);
    // The text, or the empty text when there is none.
    std::string getText();
    // "Strobian (Images)" beside a bitmap: an image; alone: a project.
    bool holdsImage();
    bool holdsProject();

    // The host from now on; nil: the content is kept in this process.
    void setHost(std::shared_ptr<ClipboardHost> host);

private:
    void adding();  // with the lock held and the clipboard open
    ClipboardHost& host();

    std::recursive_mutex m_lock;  // held from an outermost open to its close
    int m_openCount = 0;
    bool m_emptied = false;
    std::vector<ClipItem> m_pending;  // what this opening has put, published at its close
    std::shared_ptr<ClipboardHost> m_host;
    InProcessClipboard m_inProcess;
};

TClipboard& clipboard();

// Opens the clipboard for a scope.
class ClipboardOpen {
public:
    ClipboardOpen() { clipboard().open(); }
    ~ClipboardOpen() { clipboard().close(); }
    ClipboardOpen(const ClipboardOpen&) = delete;
    ClipboardOpen& operator=(const ClipboardOpen&) = delete;
};

// The text side as the main object's primitives use it.
class TextClipboard {
public:
    // Plain text replaces whatever the clipboard held.
    void setText(const std::string& text) { clipboard().putText(text); }
    void appendText(const std::string& text);
    bool hasText() { return clipboard().hasFormat(kClipText); }
    std::string text() { return clipboard().getText(); }
    void clear() { clipboard().clear(); }
    // The standard text format has number 1; registered formats go by their names.
    static constexpr int kTextFormat = 1;
};

TextClipboard& textClipboard();

} // namespace qm
