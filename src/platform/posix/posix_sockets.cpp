// The socket layer on POSIX: non-blocking TCP sockets watched by one poll() thread, woken through an
// eventfd when a caller adds work; host names of accepted connections looked up by a second thread
// so that a slow name service never holds the others up.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace qm::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a closed connection may still take to send what was queued on it.
constexpr auto kLinger = std::chrono::seconds(5);
// Bytes read from one connection before the others get their turn.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerTurn = 4;
constexpr int kAcceptsPerTurn = 16;

std::string systemReason(int error) { return std::strerror(error); }

// The numeric text of an address; an IPv4 address reached through an IPv6 socket ("::ffff:a.b.c.d")
// is written as the IPv4 address it is.
std::string addressText(const sockaddr* sa, socklen_t len) {
    char host[NI_MAXHOST] = {0};
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
    std::string t = host;
    if (t.rfind("::ffff:", 0) == 0 && t.find('.') != std::string::npos) t.erase(0, 7);
    return t;
}

// The name the name service gives an address, else its numeric text. May wait. An IPv4 address
// reached through an IPv6 socket is looked up as the IPv4 address it is.
std::string hostNameOf(const sockaddr* sa, socklen_t len) {
    sockaddr_in v4{};
    if (sa->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(sa);
        if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
            v4.sin_family = AF_INET;
            v4.sin_port = a6->sin6_port;
            std::memcpy(&v4.sin_addr, a6->sin6_addr.s6_addr + 12, 4);
            sa = reinterpret_cast<const sockaddr*>(&v4);
            len = sizeof v4;
        }
    }
    char host[NI_MAXHOST] = {0};
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0) return host;
    return addressText(sa, len);
}

std::string thisHostName() {
    char name[256] = {0};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// Both ends of a connected socket; with lookUp the other end's name is asked of the name service
// (which may wait), else it is its address.
EndpointNames endpointNames(int fd, bool lookUp) {
    EndpointNames n;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        n.remoteAddress = addressText(reinterpret_cast<sockaddr*>(&a), len);
        n.remoteHost = lookUp ? hostNameOf(reinterpret_cast<sockaddr*>(&a), len) : n.remoteAddress;
    }
    len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) n.localAddress = addressText(reinterpret_cast<sockaddr*>(&a), len);
    n.localHost = thisHostName();
    return n;
}

class PosixSockets final : public Sockets {
public:
    PosixSockets();
    ~PosixSockets() override;

    std::vector<SocketAddress> resolve(const std::string& host, int port, std::string& reason) override;
    EndpointNames thisHost() override;
    SocketId connect(const std::vector<SocketAddress>& addresses, SocketCallback callback, std::string& reason) override;
    SocketId listen(int port, const std::string& bindAddress, SocketCallback callback, std::string& reason) override;
    int localPort(SocketId id) override;
    bool send(SocketId id, std::span<const std::uint8_t> bytes) override;
    void setReading(SocketId id, bool on) override;
    void close(SocketId id) override;
    EndpointNames names(SocketId id) override;

private:
    enum class State : std::uint8_t { Listening, Connecting, Naming, Open, Closing };
    struct Sock {
        int fd = -1;
        State state = State::Open;
        SocketCallback callback;
        SocketId listener = 0;                 // Naming: the listener that accepted it
        std::vector<SocketAddress> addresses;  // Connecting: the addresses still to try
        std::size_t nextAddress = 0;
        std::vector<std::uint8_t> out;         // queued bytes from outPos on
        std::size_t outPos = 0;
        bool naming = false;                   // its names are being looked up (its descriptor in use)
        bool failed = false;                   // a send failed: reported and dropped by the poller
        bool reading = true;                   // Open: whether it is read from
        Clock::time_point resumeAt{};          // Listening: not watched before then (after a failure)
        SocketFailure failure = SocketFailure::None;
        std::string reason;
        EndpointNames names;
        Clock::time_point closeBy{};
        std::size_t queued() const { return out.size() - outPos; }
    };
    // An event with its bytes, to be delivered once the lock is given back.
    struct Pending {
        SocketCallback callback;
        SocketEvent event;
        std::vector<std::uint8_t> bytes;
    };

    void start();
    void wake();
    void pollLoop();
    void nameLoop();
    // The next step of a connection being made: the next address, or the failure when none is left.
    bool tryNextAddress(Sock& s);
    // Writes what is queued as far as the system takes it; false on a failure (recorded in s).
    bool flush(Sock& s);
    void serve(SocketId id, short revents, std::vector<Pending>& out);
    void drop(SocketId id, Sock& s, SocketFailure failure, std::string reason, std::vector<Pending>& out);

    std::mutex m_mutex;
    std::unordered_map<SocketId, Sock> m_socks;
    SocketId m_nextId = 1;
    int m_wakeFd = -1;
    bool m_started = false;
    bool m_stopping = false;
    std::thread m_poller;
    // Accepted connections whose names are being looked up, and those done.
    std::thread m_namer;
    std::condition_variable m_nameWork;
    std::deque<std::pair<SocketId, int>> m_toName;
    std::deque<std::pair<SocketId, EndpointNames>> m_named;
    // This machine's name and address, looked up once.
    std::mutex m_hostMutex;
    bool m_hostKnown = false;
    EndpointNames m_host;
};

PosixSockets::PosixSockets() { m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

PosixSockets::~PosixSockets() {
    {
        std::lock_guard g(m_mutex);
        m_stopping = true;
    }
    wake();
    m_nameWork.notify_all();
    if (m_poller.joinable()) m_poller.join();
    if (m_namer.joinable()) m_namer.join();
    for (auto& [id, s] : m_socks)
        if (s.fd >= 0) ::close(s.fd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Under m_mutex.
void PosixSockets::start() {
    if (m_started) return;
    m_started = true;
    m_poller = std::thread([this] { pollLoop(); });
    m_namer = std::thread([this] { nameLoop(); });
}

void PosixSockets::wake() {
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0) (void)!::write(m_wakeFd, &one, sizeof one);
}

std::vector<SocketAddress> PosixSockets::resolve(const std::string& host, int port, std::string& reason) {
    std::vector<SocketAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // A machine with only the loopback interface has no "configured" addresses: ask again without.
    if (rc == EAI_NONAME || rc == EAI_ADDRFAMILY || rc == EAI_NODATA) {
        hints.ai_flags = AI_NUMERICSERV;
        rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    }
    if (rc != 0) {
        reason = gai_strerror(rc);
        return out;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        SocketAddress sa;
        const auto* b = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
        sa.raw.assign(b, b + a->ai_addrlen);
        sa.text = addressText(a->ai_addr, a->ai_addrlen);
        out.push_back(std::move(sa));
    }
    freeaddrinfo(found);
    if (out.empty()) reason = "no address";
    return out;
}

EndpointNames PosixSockets::thisHost() {
    std::lock_guard g(m_hostMutex);
    if (m_hostKnown) return m_host;
    m_host.localHost = thisHostName();
    std::string why;
    std::vector<SocketAddress> a = resolve(m_host.localHost, 0, why);
    m_host.localAddress = a.empty() ? "127.0.0.1" : a.front().text;
    m_hostKnown = true;
    return m_host;
}

// Under m_mutex.
bool PosixSockets::tryNextAddress(Sock& s) {
    while (s.nextAddress < s.addresses.size()) {
        const SocketAddress& a = s.addresses[s.nextAddress++];
        if (a.raw.size() < sizeof(sa_family_t)) continue;
        const auto* sa = reinterpret_cast<const sockaddr*>(a.raw.data());
        if (s.fd >= 0) ::close(s.fd);
        s.fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0) {
            s.reason = systemReason(errno);
            continue;
        }
        const int one = 1;
        setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(s.fd, sa, static_cast<socklen_t>(a.raw.size())) == 0 || errno == EINPROGRESS) return true;
        s.reason = systemReason(errno);
    }
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    if (s.reason.empty()) s.reason = "no address to connect to";
    return false;
}

SocketId PosixSockets::connect(const std::vector<SocketAddress>& addresses, SocketCallback callback, std::string& reason) {
    std::lock_guard g(m_mutex);
    Sock s;
    s.state = State::Connecting;
    s.callback = std::move(callback);
    s.addresses = addresses;
    if (!tryNextAddress(s)) {
        reason = s.reason;
        return 0;
    }
    const SocketId id = m_nextId++;
    m_socks.emplace(id, std::move(s));
    start();
    wake();
    return id;
}

SocketId PosixSockets::listen(int port, const std::string& bindAddress, SocketCallback callback, std::string& reason) {
    if (port < 0 || port > 65535) {
        reason = "no such port";
        return 0;
    }
    sockaddr_storage where{};
    socklen_t whereLen = 0;
    int family = AF_INET6;
    if (!bindAddress.empty()) {
        std::vector<SocketAddress> a = resolve(bindAddress, port, reason);
        if (a.empty()) return 0;
        std::memcpy(&where, a.front().raw.data(), std::min(a.front().raw.size(), sizeof where));
        whereLen = static_cast<socklen_t>(a.front().raw.size());
        family = reinterpret_cast<sockaddr*>(&where)->sa_family;
    }
    int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 && bindAddress.empty()) {
        // No IPv6 on this machine: IPv4 alone.
        family = AF_INET;
        fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) {
        reason = systemReason(errno);
        return 0;
    }
    const int one = 1, zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bindAddress.empty()) {
        if (family == AF_INET6) {
            // One socket for both families: IPv4 clients arrive as mapped addresses.
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&where);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_any;
            a6->sin6_port = htons(static_cast<std::uint16_t>(port));
            whereLen = sizeof(sockaddr_in6);
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&where);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_ANY);
            a4->sin_port = htons(static_cast<std::uint16_t>(port));
            whereLen = sizeof(sockaddr_in);
        }
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), whereLen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        reason = systemReason(errno);
        ::close(fd);
        return 0;
    }
    std::lock_guard g(m_mutex);
    Sock s;
    s.fd = fd;
    s.state = State::Listening;
    s.callback = std::move(callback);
    const SocketId id = m_nextId++;
    m_socks.emplace(id, std::move(s));
    start();
    wake();
    return id;
}

int PosixSockets::localPort(SocketId id) {
    std::lock_guard g(m_mutex);
    auto it = m_socks.find(id);
    if (it == m_socks.end() || it->second.fd < 0) return 0;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(it->second.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    return 0;
}

// Under m_mutex.
bool PosixSockets::flush(Sock& s) {
    while (s.queued() > 0) {
        const ssize_t n = ::send(s.fd, s.out.data() + s.outPos, s.queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            s.outPos += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        s.failed = true;
        s.failure = SocketFailure::Send;
        s.reason = systemReason(n < 0 ? errno : EPIPE);
        return false;
    }
    if (s.outPos == s.out.size()) {
        s.out.clear();
        s.outPos = 0;
    } else if (s.outPos > (std::size_t(1) << 20) && s.outPos * 2 > s.out.size()) {
        s.out.erase(s.out.begin(), s.out.begin() + static_cast<std::ptrdiff_t>(s.outPos));
        s.outPos = 0;
    }
    return true;
}

bool PosixSockets::send(SocketId id, std::span<const std::uint8_t> bytes) {
    std::lock_guard g(m_mutex);
    auto it = m_socks.find(id);
    if (it == m_socks.end()) return false;
    Sock& s = it->second;
    if (s.failed || (s.state != State::Open && s.state != State::Naming)) return false;
    if (s.queued() + bytes.size() > kMaxQueuedBytes) {
        s.failed = true;
        s.failure = SocketFailure::Send;
        s.reason = "the other side takes nothing";
        wake();
        return false;
    }
    const bool wasEmpty = s.queued() == 0;
    s.out.insert(s.out.end(), bytes.begin(), bytes.end());
    // Until its names are known an accepted connection is not written to, so its first bytes go in order.
    if (s.state == State::Open && wasEmpty) flush(s);
    if (s.queued() > 0 || s.failed) wake();
    return !s.failed;
}

void PosixSockets::setReading(SocketId id, bool on) {
    std::lock_guard g(m_mutex);
    auto it = m_socks.find(id);
    if (it == m_socks.end() || it->second.reading == on) return;
    it->second.reading = on;
    wake();
}

void PosixSockets::close(SocketId id) {
    std::lock_guard g(m_mutex);
    auto it = m_socks.find(id);
    if (it == m_socks.end() || it->second.state == State::Closing) return;
    Sock& s = it->second;
    const bool keepSending = s.state == State::Open && !s.failed && s.queued() > 0;
    s.state = State::Closing;
    s.callback = nullptr;
    s.closeBy = keepSending ? Clock::now() + kLinger : Clock::now();
    if (!keepSending) s.out.clear(), s.outPos = 0;
    wake();
}

EndpointNames PosixSockets::names(SocketId id) {
    std::lock_guard g(m_mutex);
    auto it = m_socks.find(id);
    return it == m_socks.end() ? EndpointNames{} : it->second.names;
}

// Under m_mutex: the socket is forgotten (its descriptor closed) and Closed goes to its callback.
void PosixSockets::drop(SocketId id, Sock& s, SocketFailure failure, std::string reason, std::vector<Pending>& out) {
    if (s.callback) {
        Pending p;
        p.callback = std::move(s.callback);
        p.event.kind = SocketEventKind::Closed;
        p.event.socket = id;
        p.event.failure = failure;
        p.event.reason = std::move(reason);
        out.push_back(std::move(p));
    }
    if (s.fd >= 0) ::close(s.fd);
    m_socks.erase(id);
}

// Under m_mutex: one socket that poll() found ready.
void PosixSockets::serve(SocketId id, short revents, std::vector<Pending>& out) {
    auto it = m_socks.find(id);
    if (it == m_socks.end()) return;
    Sock& s = it->second;
    switch (s.state) {
    case State::Listening: {
        for (int k = 0; k < kAcceptsPerTurn; ++k) {
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            const int fd = accept4(s.fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                // Out of descriptors and the like: the failure is told and the listener rests a
                // moment (the waiting connection would wake it again at once).
                s.resumeAt = Clock::now() + std::chrono::milliseconds(200);
                if (s.callback) {
                    Pending p;
                    p.callback = s.callback;
                    p.event.kind = SocketEventKind::Accepted;
                    p.event.socket = id;
                    p.event.failure = SocketFailure::Accept;
                    p.event.reason = systemReason(errno);
                    out.push_back(std::move(p));
                }
                break;
            }
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Sock c;
            c.fd = fd;
            c.state = State::Naming;
            c.naming = true;
            c.callback = s.callback;
            c.listener = id;
            const SocketId cid = m_nextId++;
            m_socks.emplace(cid, std::move(c));
            m_toName.emplace_back(cid, fd);
            m_nameWork.notify_one();
        }
        return;
    }
    case State::Connecting: {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        if (error == 0) {
            s.state = State::Open;
            s.addresses.clear();
            // On this thread, which must not wait: the other end by its address.
            s.names = endpointNames(s.fd, false);
            if (s.callback) {
                Pending p;
                p.callback = s.callback;
                p.event.kind = SocketEventKind::Connected;
                p.event.socket = id;
                out.push_back(std::move(p));
            }
            flush(s);
            return;
        }
        s.reason = systemReason(error);
        if (!tryNextAddress(s)) drop(id, s, SocketFailure::Connect, s.reason, out);
        return;
    }
    case State::Naming: return;
    case State::Open: {
        if (revents & POLLOUT) flush(s);
        if (s.failed) {
            drop(id, s, s.failure, s.reason, out);
            return;
        }
        if (!(revents & (POLLIN | POLLERR | POLLHUP))) return;
        if (!s.reading && !(revents & (POLLERR | POLLHUP))) return;
        for (int k = 0; k < kReadsPerTurn; ++k) {
            std::vector<std::uint8_t> buf(kReadChunk);
            const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) {
                buf.resize(static_cast<std::size_t>(n));
                Pending p;
                p.callback = s.callback;
                p.event.kind = SocketEventKind::Data;
                p.event.socket = id;
                p.bytes = std::move(buf);
                out.push_back(std::move(p));
                if (static_cast<std::size_t>(n) < kReadChunk) return;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n == 0) drop(id, s, SocketFailure::None, {}, out);
            else drop(id, s, SocketFailure::Receive, systemReason(errno), out);
            return;
        }
        return;
    }
    case State::Closing: {
        if (s.naming) return;  // closed once the look-up has given its descriptor back
        if (!s.failed && s.queued() > 0 && Clock::now() < s.closeBy) {
            if (flush(s) && s.queued() > 0) return;
        }
        ::shutdown(s.fd, SHUT_RDWR);
        ::close(s.fd);
        m_socks.erase(it);
        return;
    }
    }
}

void PosixSockets::pollLoop() {
    std::vector<pollfd> fds;
    std::vector<SocketId> ids;
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard g(m_mutex);
            if (m_stopping) return;
            // Names looked up: those connections are reported and read from now on.
            std::vector<Pending> named;
            while (!m_named.empty()) {
                auto [id, names] = std::move(m_named.front());
                m_named.pop_front();
                auto it = m_socks.find(id);
                if (it == m_socks.end()) continue;
                it->second.naming = false;
                if (it->second.state != State::Naming) continue;
                Sock& s = it->second;
                s.names = std::move(names);
                s.state = State::Open;
                if (s.callback) {
                    Pending p;
                    p.callback = s.callback;
                    p.event.kind = SocketEventKind::Accepted;
                    p.event.socket = s.listener;
                    p.event.peer = id;
                    named.push_back(std::move(p));
                }
            }
            if (!named.empty()) {
                // Delivered before anything that connection says, and before polling again.
                m_mutex.unlock();
                for (Pending& p : named) p.callback(p.event);
                m_mutex.lock();
                if (m_stopping) return;
            }
            fds.clear();
            ids.clear();
            fds.push_back({m_wakeFd, POLLIN, 0});
            ids.push_back(0);
            const auto now = Clock::now();
            for (auto& [id, s] : m_socks) {
                short want = 0;
                switch (s.state) {
                case State::Listening:
                    if (now >= s.resumeAt) {
                        want = POLLIN;
                    } else {
                        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.resumeAt - now).count() + 1;
                        timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
                    }
                    break;
                case State::Connecting: want = POLLOUT; break;
                case State::Naming: break;
                case State::Open: want = (s.reading ? POLLIN : 0) | (s.queued() > 0 ? POLLOUT : 0); break;
                case State::Closing: {
                    const bool done = s.failed || s.queued() == 0 || now >= s.closeBy;
                    if (s.naming) {
                        // Waits for its names; the look-up wakes the poller when done.
                    } else if (done) {
                        timeout = 0;  // closed on this turn
                    } else {
                        want = POLLOUT;
                        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.closeBy - now).count() + 1;
                        timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
                    }
                    break;
                }
                }
                if (s.state == State::Open && s.failed) timeout = 0;
                const bool due = (s.state == State::Closing && !s.naming) || (s.state == State::Open && s.failed);
                if (want == 0 && !due) continue;
                fds.push_back({s.fd, want, 0});
                ids.push_back(id);
            }
        }
        const int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            while (::read(m_wakeFd, &v, sizeof v) > 0) {
            }
        }
        std::vector<Pending> out;
        {
            std::lock_guard g(m_mutex);
            if (m_stopping) return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                auto it = m_socks.find(ids[i]);
                // A socket closed and its descriptor number reused meanwhile is not this one.
                if (it == m_socks.end() || it->second.fd != fds[i].fd) continue;
                const Sock& s = it->second;
                const bool due = s.state == State::Closing || (s.state == State::Open && s.failed);
                if (fds[i].revents == 0 && !due) continue;
                serve(ids[i], fds[i].revents, out);
            }
        }
        for (Pending& p : out) {
            if (!p.bytes.empty()) p.event.data = std::span<const std::uint8_t>(p.bytes.data(), p.bytes.size());
            p.callback(p.event);
        }
    }
}

void PosixSockets::nameLoop() {
    std::unique_lock l(m_mutex);
    for (;;) {
        m_nameWork.wait(l, [this] { return m_stopping || !m_toName.empty(); });
        if (m_stopping) return;
        auto [id, fd] = m_toName.front();
        m_toName.pop_front();
        // The descriptor stays open meanwhile: only the poller closes, and it leaves a connection
        // being named alone, so that a closed one's number cannot have been reused yet.
        l.unlock();
        EndpointNames names = endpointNames(fd, true);
        l.lock();
        m_named.emplace_back(id, std::move(names));
        wake();
    }
}

} // namespace

Sockets& posixSockets() {
    static PosixSockets* layer = new PosixSockets();
    return *layer;
}

} // namespace qm::platform
