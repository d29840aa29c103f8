// The clipboard access object and the in-process clipboard.
#include "primitives/clipboard.h"

#include <algorithm>

namespace qm {

// The formats in the order they were published.
std::vector<std::string> InProcessClipboard::formats() {
    std::vector<std::string> out;
    for (const ClipItem& i : m_items) out.push_back(i.format);
    return out;
}

// The bytes of the first item with that format, returned by value.
std::optional<std::vector<std::uint8_t>> InProcessClipboard::read(const std::string& format) {
    for (const ClipItem& i : m_items)
        if (i.format == format) return i.bytes;
    return std::nullopt;
}

// With no host set, the content lives in this process.
ClipboardHost& TClipboard::host() { return m_host ? *m_host : m_inProcess; }

// Taking the lock makes this wait for any opening on another thread to close.
void TClipboard::setHost(std::shared_ptr<ClipboardHost> host) {
    std::lock_guard guard(m_lock);
    m_host = std::move(host);
}

// The mutex is recursive, so nested opens on the same thread go through. Only the outermost open
// starts a fresh pending set, and the lock stays held until the matching close.
void TClipboard::open() {
    m_lock.lock();
    if (m_openCount == 0) {
        m_emptied = false;
        m_pending.clear();
    }
    ++m_openCount;
}

// try_lock succeeds on the thread that holds the lock or when no one does. A close from another
// thread while the clipboard is open fails it and does nothing.
void TClipboard::close() {
    // A close without an open does nothing (and must not let go of a lock it does not hold).
    if (!m_lock.try_lock()) return;
    if (m_openCount == 0) {
        m_lock.unlock();
        return;
    }
    m_lock.unlock();  // the try_lock's own hold; the opening's hold is released below
    // Publishing happens only at the outermost close, and only if something was put or cleared. An
    // opening that only reads leaves the host's content alone.
    if (--m_openCount == 0 && m_emptied) {
        host().publish(std::move(m_pending));
        m_pending.clear();
        m_emptied = false;
    }
    m_lock.unlock();
}

// The first put or clear of an opening empties the pending set and marks the opening as replacing
// everything. Later puts add to that set.
void TClipboard::adding() {
    if (m_emptied) return;
    m_pending.clear();
    m_emptied = true;
}

// Nothing is pending, so the close publishes an empty list, which replaces everything on the
// clipboard.
void TClipboard::clear() {
    ClipboardOpen open;
    adding();
}

void TClipboard::putBuffer(const std::string& format, std::vector<std::uint8_t> bytes) {
    ClipboardOpen open;
    adding();
    auto same = [&](const ClipItem& i) { return i.format == format; };
    // A format put twice in one opening keeps only its last bytes, now at the end of the list.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), same), m_pending.end());
    m_pending.push_back({format, std::move(bytes)});
}

std::optional<std::vector<std::uint8_t>> TClipboard::getBuffer(const std::string& format) {
    ClipboardOpen open;
    // Once this opening has put or cleared, reads see its pending items, not the host.
    if (m_emptied) {
        for (const ClipItem& i : m_pending)
            if (i.format == format) return i.bytes;
        return std::nullopt;
    }
    return host().read(format);
}

std::vector<std::string> TClipboard::formats() {
    ClipboardOpen open;
    if (m_emptied) {
        std::vector<std::string> out;
        for (const ClipItem& i : m_pending) out.push_back(i.format);
        return out;
    }
    return host().formats();
}

// formats opens the clipboard again; the recursive lock lets that nest inside a caller's opening.
bool TClipboard::hasFormat(const std::string& format) {
    const std::vector<std::string> all = formats();
    return std::find(all.begin(), all.end(), format) != all.end();
}

// The bytes are copied as they are, with no terminating zero.
void TClipboard::putText(const std::string& cp1250) {
    putBuffer(kClipText, std::vector<std::uint8_t>(cp1250.begin(), cp1250.end()));
}

std::string TClipboard::getText() {
    std::optional<std::vector<std::uint8_t>> bytes = getBuffer(kClipText);
    if (!bytes) return {};
    std::string text(bytes->begin(), bytes->end());
    // A text ends at its first zero byte, as other programs may send one.
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.erase(zero);
    return text;
}

// Both checks run in one opening, so a put by another thread of this process cannot come between
// them.
bool TClipboard::holdsImage() {
    ClipboardOpen open;
    return hasFormat(kClipImages) && hasFormat(kClipBitmap);
}

bool TClipboard::holdsProject() {
    ClipboardOpen open;
    return hasFormat(kClipImages) && !hasFormat(kClipBitmap);
}

// Never deleted, so it is never destroyed while static objects are.
TClipboard& clipboard() {
    static TClipboard* board = new TClipboard();  // used until the very end of the program
    return *board;
}

// The reading and the putting share one opening. Because the put empties the pending set first,
// the clipboard then holds only the longer text. For example, "ab" with "c" appended becomes
// "abc", and any other formats are gone.
void TextClipboard::appendText(const std::string& text) {
    ClipboardOpen open;
    const std::string before = clipboard().getText();
    clipboard().putText(before + text);
}

TextClipboard& textClipboard() {
    static TextClipboard text;
    return text;
}

} // namespace qm
