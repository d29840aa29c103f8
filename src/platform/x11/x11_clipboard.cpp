// The CLIPBOARD selection on a connection of its own. One thread owns the connection: it answers
// other programs' requests for what we own (TARGETS and each target's bytes) and carries out our
// requests for what another program owns, handed to it through a task queue. Data larger than one
// piece travels in pieces both ways (INCR transfers): the sender announces the size under the type
// INCR, and each time the receiver deletes the property the sender writes the next piece, until an
// empty piece ends the transfer.
#include "platform/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>

namespace qm::platform {

namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

class X11Clipboard final : public Clipboard {
public:
    explicit X11Clipboard(Display* display) : m_display(display), m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_incr = XInternAtom(display, "INCR", False);
        m_property = XInternAtom(display, "QUELMAR_CLIPBOARD", False);
        long units = XExtendedMaxRequestSize(display);
        if (units == 0) units = XMaxRequestSize(display);
        m_maxBytes = static_cast<std::size_t>(units) * 4 - 256;
        m_pieceBytes = std::min(m_maxBytes, kPieceBytes);
        // The pieces of an incoming transfer are announced by changes of our property.
        XSelectInput(display, m_window, PropertyChangeMask);
        XFlush(display);
        m_thread = std::thread([this] { run(); });
    }

    ~X11Clipboard() override {
        post([this] { m_stop = true; });
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
        close(m_wakeFd);
    }

    std::vector<std::string> targets() override {
        {
            std::lock_guard guard(m_itemsLock);
            if (m_owned) {
                std::vector<std::string> names;
                for (const auto& item : m_items) names.push_back(item.first);
                return names;
            }
        }
        std::vector<std::string> names;
        std::optional<std::vector<std::uint8_t>> list = fetch("TARGETS");
        if (!list) return names;
        // The list arrives as the connection's longs; turned into names on the thread that owns it.
        call([&] {
            const std::size_t n = list->size() / sizeof(long);
            for (std::size_t i = 0; i < n; ++i) {
                long atom = 0;
                std::memcpy(&atom, list->data() + i * sizeof(long), sizeof(long));
                if (atom == 0 || static_cast<Atom>(atom) == m_targets) continue;
                if (char* name = XGetAtomName(m_display, static_cast<Atom>(atom))) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
        });
        return names;
    }

    std::optional<std::vector<std::uint8_t>> read(const std::string& target) override {
        {
            std::lock_guard guard(m_itemsLock);
            if (m_owned) {
                for (const auto& item : m_items)
                    if (item.first == target) return item.second;
                return std::nullopt;
            }
        }
        return fetch(target);
    }

    void own(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> items) override {
        {
            std::lock_guard guard(m_itemsLock);
            m_items = std::move(items);
            m_owned = true;
        }
        call([this] {
            XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
            const bool ours = XGetSelectionOwner(m_display, m_clipboard) == m_window;
            std::lock_guard guard(m_itemsLock);
            m_owned = ours;
        });
    }

private:
    // Pieces of at most 256 KiB (smaller when the server's requests are): receivers such as xclip take
    // larger data in pieces too, and a server without big requests takes no more in one.
    static constexpr std::size_t kPieceBytes = 256 * 1024;
    // An incoming transfer larger than this is given up: the owner may be broken or hostile.
    static constexpr std::size_t kMostIncoming = std::size_t{256} << 20;
    static constexpr std::chrono::seconds kOwnerTime{5};

    // One transfer in pieces to a receiver (the connection's thread only).
    struct Outgoing {
        ::Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::size_t offset;
        std::chrono::steady_clock::time_point lastMove;
    };

    void post(std::function<void()> task) {
        {
            std::lock_guard guard(m_tasksLock);
            m_tasks.push_back(std::move(task));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    }

    // Runs `fn` on the connection's thread and waits for it.
    void call(std::function<void()> fn) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        post([&] {
            fn();
            std::lock_guard guard(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock guard(m);
        cv.wait(guard, [&] { return done; });
    }

    // Asks the owner for a target and waits for its answer: the owner has a few seconds to answer,
    // and as long again for each further piece of a transfer (a busy machine's programs are slow,
    // and other toolkits wait as long).
    std::optional<std::vector<std::uint8_t>> fetch(const std::string& target) {
        std::lock_guard one(m_fetchLock);  // one request in flight at a time
        std::unique_lock guard(m_fetchState);
        m_answer.reset();
        m_answered = false;
        const std::uint64_t serial = ++m_fetchSerial;
        guard.unlock();
        post([this, target, serial] {
            const Atom atom = XInternAtom(m_display, target.c_str(), False);
            m_asked = atom;
            m_askedSerial = serial;
            m_incoming.reset();
            XDeleteProperty(m_display, m_window, m_property);
            XConvertSelection(m_display, m_clipboard, atom, m_property, m_window, CurrentTime);
            XFlush(m_display);
        });
        guard.lock();
        for (;;) {
            const std::uint64_t pieces = m_pieces;
            m_fetchDone.wait_for(guard, kOwnerTime, [&] { return m_answered || m_pieces != pieces; });
            if (m_answered || m_pieces == pieces) break;
        }
        if (!m_answered) {
            post([this, serial] {
                if (m_askedSerial != serial) return;
                m_asked = None;
                m_incoming.reset();
            });
            return std::nullopt;
        }
        return std::move(m_answer);
    }

    // An answer, or a piece of one, counts only for the request now waiting: the answer to a request
    // given up late must not pass for the next one's.
    void answerFetch(std::optional<std::vector<std::uint8_t>> bytes) {
        std::lock_guard guard(m_fetchState);
        if (m_askedSerial != m_fetchSerial || m_answered) return;
        m_answer = std::move(bytes);
        m_answered = true;
        m_fetchDone.notify_all();
    }

    void pieceArrived() {
        std::lock_guard guard(m_fetchState);
        if (m_askedSerial != m_fetchSerial) return;
        ++m_pieces;
        m_fetchDone.notify_all();
    }

    // Reads our property whole and deletes it (which asks the owner of a transfer for its next
    // piece). Nothing when it cannot be read in one go.
    struct Property {
        Atom type = None;
        std::vector<std::uint8_t> bytes;
    };
    std::optional<Property> takeProperty() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const long maxLongs = static_cast<long>(m_maxBytes / 4);
        if (XGetWindowProperty(m_display, m_window, m_property, 0, maxLongs, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return std::nullopt;
        std::optional<Property> p;
        if (after == 0) {
            p.emplace();
            p->type = type;
            // Format 32 items are longs in Xlib's memory; 16 are shorts; 8 are bytes.
            const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
            if (data) p->bytes.assign(data, data + count * unit);
        }
        if (data) XFree(data);
        return p;
    }

    void selectionNotify(const XSelectionEvent& e) {
        if (e.requestor != m_window || e.target != m_asked || m_asked == None) return;
        m_asked = None;
        if (e.property == None) {
            answerFetch(std::nullopt);
            return;
        }
        std::optional<Property> p = takeProperty();
        if (p && p->type == m_incr) {
            // Deleting the announcement (done) asks for the first piece.
            m_incoming.emplace();
            XFlush(m_display);
            return;
        }
        if (!p) answerFetch(std::nullopt);
        else answerFetch(std::move(p->bytes));
    }

    // A piece of an incoming transfer: appended, and taking it asks for the next; an empty one ends it.
    void incomingPiece() {
        std::optional<Property> p = takeProperty();
        XFlush(m_display);
        if (!p || m_incoming->size() + p->bytes.size() > kMostIncoming) {
            m_incoming.reset();
            answerFetch(std::nullopt);
            return;
        }
        if (p->bytes.empty()) {
            std::vector<std::uint8_t> all = std::move(*m_incoming);
            m_incoming.reset();
            answerFetch(std::move(all));
            return;
        }
        m_incoming->insert(m_incoming->end(), p->bytes.begin(), p->bytes.end());
        pieceArrived();
    }

    // The next piece of an outgoing transfer, written when the receiver has taken the one before
    // (deleted the property); an empty piece ends it.
    void outgoingPiece(const XPropertyEvent& e) {
        for (auto it = m_outgoing.begin(); it != m_outgoing.end(); ++it) {
            if (it->requestor != e.window || it->property != e.atom) continue;
            const std::size_t n = std::min(m_pieceBytes, it->bytes->size() - it->offset);
            XChangeProperty(m_display, it->requestor, it->property, it->type, 8, PropModeReplace,
                            it->bytes->data() + it->offset, static_cast<int>(n));
            it->offset += n;
            it->lastMove = std::chrono::steady_clock::now();
            if (n == 0) forgetOutgoing(it);
            XFlush(m_display);
            return;
        }
    }

    void forgetOutgoing(std::vector<Outgoing>::iterator it) {
        const ::Window requestor = it->requestor;
        m_outgoing.erase(it);
        if (std::none_of(m_outgoing.begin(), m_outgoing.end(), [&](const Outgoing& o) { return o.requestor == requestor; }))
            XSelectInput(m_display, requestor, NoEventMask);
    }

    // Transfers whose receiver stopped taking pieces (it went away) are given up.
    void dropStalledTransfers() {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_outgoing.begin(); it != m_outgoing.end();) {
            if (now - it->lastMove < std::chrono::seconds(10)) {
                ++it;
                continue;
            }
            forgetOutgoing(it);
            it = m_outgoing.begin();
        }
    }

    void selectionRequest(const XSelectionRequestEvent& r) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = r.display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        const Atom property = r.property == None ? r.target : r.property;
        std::lock_guard guard(m_itemsLock);
        if (m_owned && r.selection == m_clipboard) {
            if (r.target == m_targets) {
                std::vector<Atom> atoms{m_targets};
                for (const auto& item : m_items) atoms.push_back(XInternAtom(m_display, item.first.c_str(), False));
                XChangeProperty(m_display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
                reply.property = property;
            } else if (char* name = XGetAtomName(m_display, r.target)) {
                for (const auto& item : m_items) {
                    if (item.first != name) continue;
                    if (item.second.size() <= m_pieceBytes) {
                        XChangeProperty(m_display, r.requestor, property, r.target, 8, PropModeReplace,
                                        item.second.data(), static_cast<int>(item.second.size()));
                    } else {
                        // In pieces: the size under INCR; the receiver's deleting it asks for each piece.
                        XSelectInput(m_display, r.requestor, PropertyChangeMask);
                        const long size = static_cast<long>(item.second.size());
                        XChangeProperty(m_display, r.requestor, property, m_incr, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&size), 1);
                        m_outgoing.push_back({r.requestor, property, r.target,
                                              std::make_shared<const std::vector<std::uint8_t>>(item.second), 0,
                                              std::chrono::steady_clock::now()});
                    }
                    reply.property = property;
                    break;
                }
                XFree(name);
            }
        }
        XSendEvent(m_display, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
    }

    void run() {
        while (!m_stop) {
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            if (XPending(m_display) == 0) poll(fds, 2, 200);
            std::uint64_t drained = 0;
            [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &drained, sizeof drained);
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard guard(m_tasksLock);
                tasks.swap(m_tasks);
            }
            for (auto& t : tasks) t();
            if (!m_outgoing.empty()) dropStalledTransfers();
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                switch (e.type) {
                case SelectionRequest: selectionRequest(e.xselectionrequest); break;
                case SelectionNotify: selectionNotify(e.xselection); break;
                case PropertyNotify: {
                    const XPropertyEvent& p = e.xproperty;
                    if (p.window == m_window && p.atom == m_property && p.state == PropertyNewValue && m_incoming)
                        incomingPiece();
                    else if (p.window != m_window && p.state == PropertyDelete)
                        outgoingPiece(p);
                    break;
                }
                case SelectionClear: {
                    std::lock_guard guard(m_itemsLock);
                    m_owned = false;
                    m_items.clear();
                    break;
                }
                default: break;
                }
            }
        }
    }

    Display* m_display;
    int m_wakeFd;
    ::Window m_window = 0;
    Atom m_clipboard = None, m_targets = None, m_incr = None, m_property = None;
    std::size_t m_maxBytes = 0;
    std::size_t m_pieceBytes = 0;
    std::vector<Outgoing> m_outgoing;                          // the connection's thread only
    std::optional<std::vector<std::uint8_t>> m_incoming;       // a transfer in pieces under way; ditto
    std::thread m_thread;
    bool m_stop = false;  // the connection's thread only

    std::mutex m_tasksLock;
    std::deque<std::function<void()>> m_tasks;

    std::mutex m_itemsLock;
    bool m_owned = false;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m_items;

    std::mutex m_fetchLock;
    std::mutex m_fetchState;
    std::condition_variable m_fetchDone;
    bool m_answered = false;
    std::uint64_t m_pieces = 0;  // pieces of the transfer under way taken so far
    std::uint64_t m_fetchSerial = 0;  // the request now waiting (under m_fetchState)
    std::optional<std::vector<std::uint8_t>> m_answer;
    Atom m_asked = None;  // the connection's thread only
    std::uint64_t m_askedSerial = 0;  // the request m_asked belongs to; written by the connection's thread
};

} // namespace

std::unique_ptr<Clipboard> openX11Clipboard() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // A program that vanishes while we answer it must not end ours: unless a handler of the
    // backend's is in place already, errors are ignored instead of Xlib's ending the process.
    XErrorHandler previous = XSetErrorHandler(nullptr);
    XErrorHandler xlibDefault = XSetErrorHandler(nullptr);
    XSetErrorHandler(previous != xlibDefault ? previous : ignoreError);
    return std::make_unique<X11Clipboard>(display);
}

} // namespace qm::platform
