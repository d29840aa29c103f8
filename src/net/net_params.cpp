// The net object's connections and protocol: a client's greeting and the server's answers, the
// server's relay of its clients' messages, nicknames and their free variants, and the waits.
#include "net/net_params.h"

#include <algorithm>
#include <cctype>

#include "objects/process.h"
#include "platform/services.h"
#include "platform/sockets.h"
#include "values/language.h"

namespace qm {

namespace {

using platform::SocketEvent;
using platform::SocketEventKind;
using platform::SocketFailure;
using platform::SocketId;

// How long a client waits for its connection before it gives up.
constexpr auto kConnectTime = std::chrono::seconds(20);
// Reading stops while more than this waits for Logo, and starts again below the lower mark.
constexpr std::size_t kStopReadingAbove = std::size_t(32) << 20;
// Upper and lower marks leave a gap, so reading is not switched off and on again with each message
// near one limit: stop above 32 MiB (33554432), resume only once under 8 MiB.
constexpr std::size_t kReadAgainBelow = std::size_t(8) << 20;

// An estimate of what a waiting message holds rather than its exact size: 64 plus the payload,
// plus 32 and the length of each name. Payload of 10 bytes with names "ann" and "bob" gives 64 +
// 10 + 35 + 35 = 144. toLogo adds and messageTaken subtracts this same figure, so the two must
// stay in step.
std::size_t weightOf(const NetMessage& m) {
    std::size_t w = 64 + m.payload.size();
    for (const std::string& n : m.names) w += 32 + n.size();
    return w;
}

// The process-wide server: one net object at a time may hold it.
std::mutex g_serverMutex;
// Compared by pointer only; null means no net object holds the server.
const TnetParams* g_serverHolder = nullptr;

// Succeeds when the server is free or already held by the same object, so a second start by the
// holder passes; fails only for a different holder.
bool claimServer(const TnetParams* p) {
    std::lock_guard g(g_serverMutex);
    if (g_serverHolder && g_serverHolder != p) return false;
    g_serverHolder = p;
    return true;
}

// Only the holder's own release clears the claim, which lets releaseServerLocked call this
// unconditionally.
void releaseServerClaim(const TnetParams* p) {
    std::lock_guard g(g_serverMutex);
    if (g_serverHolder == p) g_serverHolder = nullptr;
}

// digits + k in decimal, digits without leading zeros ("" is 0).
std::string addToDecimal(std::string digits, std::uint64_t k) {
    // Works on the digits from the right with a carry, so numbers longer than 64 bits still count
    // on. "199" + 2: 9+2=11 gives '1' carry 1, 9+1=10 gives '0' carry 1, 1+1=2 gives '2', reversed
    // to "201". With "" and 0 nothing is produced and "0" is returned.
    std::string out;
    int i = static_cast<int>(digits.size()) - 1;
    std::uint64_t carry = k;
    // The carry can exceed 9 when k is large; each step emits its last digit and passes the rest
    // on, until both digits and carry run out.
    while (i >= 0 || carry > 0) {
        const std::uint64_t d = carry + (i >= 0 ? static_cast<std::uint64_t>(digits[static_cast<std::size_t>(i)] - '0') : 0);
        out.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
        --i;
    }
    std::reverse(out.begin(), out.end());
    return out.empty() ? "0" : out;
}

// Any failure not listed, None included, falls to the general key.
const char* failureKey(SocketFailure f) {
    switch (f) {
    case SocketFailure::Send: return "eesend";
    case SocketFailure::Receive: return "eereceive";
    case SocketFailure::Connect: return "eeconnect";
    case SocketFailure::Accept: return "eeaccept";
    default: return "eegeneral";
    }
}

} // namespace

// No recipients means everyone except the sender; otherwise only the listed names, compared with
// sameName, so a sender who names himself does receive. "ann" sending to nobody: "ann" gets false,
// "bob" true.
bool isAddressed(const std::string& nickname, const std::string& sender, const std::vector<std::string>& recipients) {
    if (recipients.empty()) return !sameName(nickname, sender);
    return std::any_of(recipients.begin(), recipients.end(), [&](const std::string& r) { return sameName(nickname, r); });
}

// Keeps the wanted name if it is free; otherwise treats its trailing digits as a number and counts
// up from it until a name is free. "bob7" taken gives "bob8", "bob9", ...; "bob" taken gives
// "bob1".
std::string freeNickname(const std::string& wanted, const std::function<bool(const std::string&)>& used) {
    if (!used(wanted)) return wanted;
    std::size_t end = wanted.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(wanted[end - 1]))) --end;
    const std::string base = wanted.substr(0, end);
    std::string number = wanted.substr(end);
    // When every digit is '0' the search gives npos, clamped to the size, so "bob00" counts from
    // "" (zero) and tries "bob1" next.
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    for (std::uint64_t k = 1;; ++k) {
        std::string candidate = base + addToDecimal(number, k);
        if (!used(candidate)) return candidate;
    }
}

TnetParams::TnetParams() = default;

// Closes the client and gives up the server under the lock; the weak pointer in callback() keeps
// later socket events from reaching a destroyed object.
TnetParams::~TnetParams() {
    std::lock_guard g(m_mutex);
    closeClientLocked();
    releaseServerLocked();
}

// Both handlers are called from code that holds m_mutex (toLogo and status run inside onSocket and
// the send paths).
void TnetParams::setHandlers(std::function<void(NetMessage)> message, std::function<void(NetStatus)> status) {
    std::lock_guard g(m_mutex);
    m_onMessage = std::move(message);
    m_onStatus = std::move(status);
}

// Holds only a weak pointer, so the socket layer never keeps this object alive; an event after
// destruction finds the lock empty and is dropped.
platform::SocketCallback TnetParams::callback() {
    return [weak = weak_from_this()](const SocketEvent& e) {
        if (auto self = weak.lock()) self->onSocket(e);
    };
}

// ---- settings ----

NetStyle TnetParams::style() {
    std::lock_guard g(m_mutex);
    return m_style;
}
void TnetParams::setStyle(NetStyle s) {
    std::lock_guard g(m_mutex);
    m_style = s;
}
std::string TnetParams::host() {
    std::lock_guard g(m_mutex);
    return m_host;
}
void TnetParams::setHost(std::string host) {
    std::lock_guard g(m_mutex);
    m_host = std::move(host);
}
// A server asked for port 0 reports the port the system actually bound, taken from localPort after
// listen.
int TnetParams::port() {
    std::lock_guard g(m_mutex);
    return m_listener && m_port == 0 ? m_listenPort : m_port;
}
void TnetParams::setPortValue(int port) {
    std::lock_guard g(m_mutex);
    m_port = port;
}
std::string TnetParams::wantedNickname() {
    std::lock_guard g(m_mutex);
    return m_wanted;
}
std::string TnetParams::nickname() {
    std::lock_guard g(m_mutex);
    return m_nick;
}
void TnetParams::setDefaultNicknames(std::string client, std::string server) {
    std::lock_guard g(m_mutex);
    m_clientWord = std::move(client);
    m_serverWord = std::move(server);
}

// A server renames itself at once to a free variant, leaving its own current name out of the
// check; a connected client only asks with an 'X' frame and takes the new name when the 'y' answer
// arrives. Otherwise the name waits for the next connection.
void TnetParams::setWantedNickname(std::string nick) {
    std::lock_guard g(m_mutex);
    m_wanted = std::move(nick);
    if (m_listener) {
        if (m_wanted != m_nick) m_nick = freeNickname(m_wanted, [&](const std::string& n) { return nicknameUsed(n, 0, true); });
    } else if (m_client && m_clientUp && !m_nick.empty() && m_wanted != m_nick) {
        sendFrame(m_client, 'X', {m_nick}, m_wanted);
    }
}

// ---- connecting ----

TnetParams::Outcome TnetParams::connectClient(tLogoprocess* self, std::string& reason) {
    // Host and port are copied under the lock, and the resolve that follows runs without it.
    std::string host;
    int port = 0;
    {
        std::lock_guard g(m_mutex);
        host = m_host;
        port = m_port;
    }
    std::vector<platform::SocketAddress> addresses = platform::services().sockets().resolve(host, port, reason);
    if (addresses.empty()) return Outcome::CannotConnect;
    // A new connection first drops any client link and any server role this object has.
    Lock l(m_mutex);
    closeClientLocked();
    releaseServerLocked();
    m_connectFailed = false;
    m_connectReason.clear();
    const SocketId id = platform::services().sockets().connect(addresses, callback(), reason);
    if (!id) return Outcome::CannotConnect;
    m_client = id;
    // A new link serial ends waits tied to the previous link.
    ++m_linkSerial;
    // Ends when connected, when the connection fails, or when another call has replaced or closed
    // this socket; otherwise after 20 seconds.
    const bool done = waitLocked(l, self, [&] { return m_client != id || m_clientUp || m_connectFailed; },
                                 std::chrono::steady_clock::now() + kConnectTime);
    if (m_client == id && m_clientUp) return Outcome::Ok;
    // Counts as stopped only when the wait ended unready and the process had been asked to stop.
    const bool stopped = !done && self && self->stopRequested();
    reason = m_connectFailed ? m_connectReason : (done ? "the connection was closed" : "no answer");
    // Closes only if the socket is still this call's, since a later connect may have replaced it.
    if (m_client == id) closeClientLocked();
    return stopped ? Outcome::Stopped : Outcome::CannotConnect;
}

TnetParams::Outcome TnetParams::startServer(const std::string& bindAddress, std::string& reason) {
    // The process-wide claim comes first; a server held by another net object is refused before
    // any socket is touched.
    if (!claimServer(this)) return Outcome::ServerTaken;
    // What the server tells about itself; the look-up may wait on the name service.
    platform::EndpointNames me = platform::services().sockets().thisHost();
    int port = 0;
    {
        std::lock_guard g(m_mutex);
        closeClientLocked();
        // Already listening: the call succeeds and keeps the claim and the existing listener.
        if (m_listener) return Outcome::Ok;
        port = m_port;
    }
    // Listening runs without the lock; on failure releaseServerLocked also gives the claim back.
    const SocketId id = platform::services().sockets().listen(port, bindAddress, callback(), reason);
    if (!id) {
        std::lock_guard g(m_mutex);
        releaseServerLocked();
        return Outcome::CannotListen;
    }
    const int actual = platform::services().sockets().localPort(id);
    std::lock_guard g(m_mutex);
    if (m_listener) {  // another process of this object got there first
        platform::services().sockets().close(id);
        return Outcome::Ok;
    }
    m_listener = id;
    m_listenPort = actual;
    m_thisHost = me;
    // The server's own nickname is the wanted one, or the default server word when none was set.
    m_nick = m_wanted.empty() ? m_serverWord : m_wanted;
    ++m_linkSerial;
    notifyLocked();
    return Outcome::Ok;
}

void TnetParams::disconnect() {
    std::lock_guard g(m_mutex);
    closeClientLocked();
    releaseServerLocked();
}

// Resets the request counters so an answer from an old link cannot match a new ticket, and bumps
// the serial so pending requestUsers or requestInfo end with nothing. A server keeps its nickname.
void TnetParams::closeClientLocked() {
    if (m_client) platform::services().sockets().close(m_client);
    m_client = 0;
    m_clientUp = false;
    m_clientReader.clear();
    m_usersAsked = m_usersAnswered = m_infoAsked = m_infoAnswered = 0;
    m_usersAnswer.clear();
    m_infoAnswer.clear();
    if (!m_listener) m_nick.clear();
    ++m_linkSerial;
    notifyLocked();
}

// Closes each client connection and the listener; the claim is released only if this object holds
// it.
void TnetParams::releaseServerLocked() {
    for (auto& [id, c] : m_connections) platform::services().sockets().close(id);
    m_connections.clear();
    if (m_listener) {
        platform::services().sockets().close(m_listener);
        m_listener = 0;
        m_nick.clear();
        ++m_linkSerial;
    }
    m_listenPort = 0;
    releaseServerClaim(this);
    notifyLocked();
}

// True as soon as the client socket connects, before the server has answered the greeting.
bool TnetParams::linkUp() {
    std::lock_guard g(m_mutex);
    return m_listener || (m_client && m_clientUp);
}

// Unlike linkUp, a client also needs the nickname that the server's 'b' answer sets.
bool TnetParams::connected() {
    std::lock_guard g(m_mutex);
    return m_listener || (m_client && m_clientUp && !m_nick.empty());
}

bool TnetParams::isServer() {
    std::lock_guard g(m_mutex);
    return m_listener != 0;
}

// ---- waiting ----

void TnetParams::notifyLocked() {
    // The count grows before any waiter is signalled; waitLocked compares it against the value it
    // saw.
    ++m_changes;
    for (tLogoprocess* p : m_waiters) p->signal([] {});
    m_hostWait.notify_all();
}

// Called and returning with l locked; result is whether ready() held at the end. A host thread
// without a process waits on the condition variable; a process registers itself so notifyLocked
// signals it, drops the lock while waiting, and also ends on a stop request or the deadline.
bool TnetParams::waitLocked(Lock& l, tLogoprocess* self, const std::function<bool()>& ready,
                            std::chrono::steady_clock::time_point deadline) {
    // The maximum time point means no deadline at all.
    const bool forever = deadline == std::chrono::steady_clock::time_point::max();
    if (!self) {
        if (forever) m_hostWait.wait(l, ready);
        else m_hostWait.wait_until(l, deadline, ready);
        return ready();
    }
    m_waiters.push_back(self);
    bool ok = false;
    for (;;) {
        if ((ok = ready())) break;
        if (self->stopRequested() || (!forever && std::chrono::steady_clock::now() >= deadline)) break;
        const std::uint64_t seen = m_changes.load();
        l.unlock();
        // The count grows before every change signals this process, and the signal takes the
        // process's own lock, under which the count is read here: no change is missed.
        auto changed = [&] { return m_changes.load() != seen; };
        if (forever) self->waitUntil(changed);
        else self->waitUntilOrDeadline(deadline, changed);
        l.lock();
    }
    // Removes the single entry this call pushed, leaving other waits of the same list in place.
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), self));
    return ok;
}

// ---- sending ----

void TnetParams::status(NetStatus s) {
    if (m_onStatus) m_onStatus(std::move(s));
}

// Every socket failure is told as "errorconnecting" with its specific key beside it.
void TnetParams::failureStatus(SocketFailure f) {
    NetStatus s;
    s.key = "errorconnecting";
    s.failureKey = failureKey(f);
    status(std::move(s));
}

void TnetParams::sendFrame(SocketId to, char kind, const std::vector<std::string>& names, const std::string& payload) {
    const std::string frame = encodeFrame(kind, names, payload);
    platform::services().sockets().send(to, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
}

// Uppercase kinds go from client to server and lowercase ones from the server out. A server sends
// lowercase through serverSend under its own nickname; a client sends uppercase to its server,
// using its wanted or default word until it has a nickname. False when there is no link.
bool TnetParams::send(char kind, const std::vector<std::string>& recipients, const std::string& payload) {
    std::lock_guard g(m_mutex);
    if (m_listener) {
        std::vector<std::string> names{m_nick};
        names.insert(names.end(), recipients.begin(), recipients.end());
        serverSend(static_cast<char>(std::tolower(static_cast<unsigned char>(kind))), std::move(names), payload);
        return true;
    }
    if (!m_client || !m_clientUp) return false;
    std::vector<std::string> names{m_nick.empty() ? (m_wanted.empty() ? m_clientWord : m_wanted) : m_nick};
    names.insert(names.end(), recipients.begin(), recipients.end());
    sendFrame(m_client, static_cast<char>(std::toupper(static_cast<unsigned char>(kind))), names, payload);
    return true;
}

// The server's own send, and its relay of a client's message: the frame to the clients carries
// only the sender; the server's own Logo side gets the message whole when it is addressed.
void TnetParams::serverSend(char kind, std::vector<std::string> names, const std::string& payload) {
    // The first name is the sender and the rest the recipients; connections not yet greeted have
    // no nickname and get nothing.
    if (names.empty()) return;
    const std::string& sender = names.front();
    const std::vector<std::string> recipients(names.begin() + 1, names.end());
    const std::string frame = encodeFrame(kind, {sender}, payload);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    for (auto& [id, c] : m_connections)
        if (!c.nickname.empty() && isAddressed(c.nickname, sender, recipients)) platform::services().sockets().send(id, bytes);
    if (isAddressed(m_nick, sender, recipients)) {
        NetMessage m;
        m.kind = kind;
        m.names = std::move(names);
        m.payload = payload;
        toLogo(std::move(m));
    }
}

// ---- answers ----

std::optional<std::vector<std::string>> TnetParams::requestUsers(tLogoprocess* self) {
    // A server answers from its own table, its nickname first. A client sends 'U' with a ticket
    // and waits with no deadline until the count of 'v' answers reaches that ticket or the link
    // changes; a changed link or a stop gives no answer.
    Lock l(m_mutex);
    if (m_listener) {
        std::vector<std::string> users{m_nick};
        for (auto& [id, c] : m_connections)
            if (!c.nickname.empty()) users.push_back(c.nickname);
        return users;
    }
    if (!m_client || !m_clientUp) return std::nullopt;
    const std::uint64_t serial = m_linkSerial, ticket = ++m_usersAsked;
    sendFrame(m_client, 'U', {m_nick}, {});
    const bool answered = waitLocked(l, self, [&] { return m_linkSerial != serial || m_usersAnswered >= ticket; },
                                     std::chrono::steady_clock::time_point::max());
    if (!answered || m_linkSerial != serial) return std::nullopt;
    return m_usersAnswer;
}

// Same ticket scheme as requestUsers, with 'F' carrying the asked nickname and 'g' bringing the
// answer.
std::optional<std::vector<std::string>> TnetParams::requestInfo(tLogoprocess* self, const std::string& nick) {
    Lock l(m_mutex);
    if (m_listener) return infoOf(nick);
    if (!m_client || !m_clientUp) return std::nullopt;
    const std::uint64_t serial = m_linkSerial, ticket = ++m_infoAsked;
    sendFrame(m_client, 'F', {m_nick}, nick);
    const bool answered = waitLocked(l, self, [&] { return m_linkSerial != serial || m_infoAnswered >= ticket; },
                                     std::chrono::steady_clock::time_point::max());
    if (!answered || m_linkSerial != serial) return std::nullopt;
    return m_infoAnswer;
}

// Empty or own nickname gives the server's local host and address; a client gives four entries,
// remote then local; an unknown name gives an empty list.
std::vector<std::string> TnetParams::infoOf(const std::string& nick) {
    if (nick.empty() || sameName(nick, m_nick)) return {m_thisHost.localHost, m_thisHost.localAddress};
    for (auto& [id, c] : m_connections)
        if (!c.nickname.empty() && sameName(c.nickname, nick))
            return {c.names.remoteHost, c.names.remoteAddress, c.names.localHost, c.names.localAddress};
    return {};
}

// except leaves out the asking connection, so its own current name does not block it; exceptServer
// leaves out the server's nickname.
bool TnetParams::nicknameUsed(const std::string& nick, SocketId except, bool exceptServer) {
    if (!exceptServer && sameName(nick, m_nick)) return true;
    for (auto& [id, c] : m_connections)
        if (id != except && !c.nickname.empty() && sameName(c.nickname, nick)) return true;
    return false;
}

// ---- what the sockets bring ----

void TnetParams::readFrames(FrameReader& reader, std::span<const std::uint8_t> bytes, std::vector<NetMessage>& out) {
    // Each connection and the client keep their own reader, and messages found are appended to
    // out.
    const FrameProblem problem = reader.feed(bytes, out);
    // A frame that is not well made is dropped quietly; one that breaks the limits is told.
    if (breaksLimits(problem)) failureStatus(SocketFailure::Receive);
}

// Every socket event is handled under the object's lock: the client socket's events go to
// clientEvent, the rest belong to the server side.
void TnetParams::onSocket(const SocketEvent& e) {
    Lock l(m_mutex);
    if (m_client && e.socket == m_client) {
        clientEvent(e);
        return;
    }
    if (e.kind == SocketEventKind::Accepted) {
        if (!m_listener || e.socket != m_listener) {
            if (e.peer) platform::services().sockets().close(e.peer);  // for a server that is gone
            return;
        }
        if (!e.peer) {
            failureStatus(SocketFailure::Accept);
            return;
        }
        // A new connection starts with an empty nickname and is ignored until its greeting.
        Connection& c = m_connections[e.peer];
        c.names = platform::services().sockets().names(e.peer);
        // A connection accepted while reading is paused joins the pause.
        if (m_readingStopped) platform::services().sockets().setReading(e.peer, false);
        ++m_linkSerial;
        status({"trialconnection", c.names.remoteHost, c.names.remoteAddress, {}});
        return;
    }
    auto it = m_connections.find(e.socket);
    if (it == m_connections.end()) return;  // a socket this part has closed
    if (e.kind == SocketEventKind::Data) {
        std::vector<NetMessage> messages;
        readFrames(it->second.reader, e.data, messages);
        for (NetMessage& m : messages) {
            // Looked up again before each message, so the loop stops if the connection's entry is
            // gone.
            it = m_connections.find(e.socket);
            if (it == m_connections.end()) break;
            serverMessage(e.socket, it->second, std::move(m));
        }
        return;
    }
    if (e.kind == SocketEventKind::Closed) {
        if (e.failure != SocketFailure::None) failureStatus(e.failure);
        const platform::EndpointNames names = it->second.names;
        m_connections.erase(it);
        ++m_linkSerial;
        status({"disconnected", names.remoteHost, names.remoteAddress, {}});
    }
}

// On connect the client greets with 'a', its wanted name or default word serving as both sender
// and payload.
void TnetParams::clientEvent(const SocketEvent& e) {
    switch (e.kind) {
    case SocketEventKind::Connected: {
        m_clientUp = true;
        if (m_readingStopped) platform::services().sockets().setReading(m_client, false);
        const std::string nick = m_wanted.empty() ? m_clientWord : m_wanted;
        sendFrame(m_client, 'a', {nick}, nick);
        notifyLocked();
        return;
    }
    case SocketEventKind::Data: {
        std::vector<NetMessage> messages;
        readFrames(m_clientReader, e.data, messages);
        const SocketId id = m_client;
        for (NetMessage& m : messages) {
            // Stops once the client socket has been replaced, so old messages do not reach a new
            // link.
            if (m_client != id) break;
            clientMessage(std::move(m));
        }
        return;
    }
    case SocketEventKind::Closed: {
        // Closing before the connection was up counts as a failed connect, recorded for the wait
        // in connectClient.
        if (!m_clientUp) {
            m_connectFailed = true;
            m_connectReason = e.reason.empty() ? "refused" : e.reason;
            m_client = 0;
            ++m_linkSerial;
            notifyLocked();
            return;
        }
        if (e.failure != SocketFailure::None) failureStatus(e.failure);
        m_client = 0;  // the socket layer has forgotten it already
        closeClientLocked();
        status({"clientdisconnected", {}, {}, {}});
        return;
    }
    case SocketEventKind::Accepted: return;
    }
}

// A server's answers go to the client's protocol; everything else to the Logo side.
void TnetParams::clientMessage(NetMessage m) {
    // 'b' answers the greeting and 'y' a rename, both setting the nickname; 'v' and 'g' complete
    // pending requests by raising their answer counts.
    switch (m.kind) {
    case 'b':
        status({"clientconnected", {}, {}, {}});
        [[fallthrough]];
    case 'y':
        m_nick = m.payload;
        notifyLocked();
        return;
    case 'v':
        m_usersAnswer = std::move(m.names);
        ++m_usersAnswered;
        notifyLocked();
        return;
    case 'g':
        m_infoAnswer = std::move(m.names);
        ++m_infoAnswered;
        notifyLocked();
        return;
    default: toLogo(std::move(m));
    }
}

// The weight is added before the handler runs; above the upper mark all reading pauses.
void TnetParams::toLogo(NetMessage m) {
    if (!m_onMessage) return;
    m_waitingForLogo += weightOf(m);
    if (!m_readingStopped && m_waitingForLogo > kStopReadingAbove) setReadingLocked(false);
    m_onMessage(std::move(m));
}

// Clamped at zero so an extra call cannot wrap the count; reading resumes below the lower mark.
void TnetParams::messageTaken(const NetMessage& m) {
    std::lock_guard g(m_mutex);
    m_waitingForLogo -= std::min(m_waitingForLogo, weightOf(m));
    if (m_readingStopped && m_waitingForLogo < kReadAgainBelow) setReadingLocked(true);
}

// Applies to the client socket and every server connection; later sockets follow m_readingStopped
// when they come up.
void TnetParams::setReadingLocked(bool on) {
    m_readingStopped = !on;
    if (m_client) platform::services().sockets().setReading(m_client, on);
    for (auto& [id, c] : m_connections) platform::services().sockets().setReading(id, on);
}

// A client's message at its server. Until its greeting a client is nobody and is not listened
// to; after it, what it sends for others goes on under the nickname of its connection, whatever
// sender it wrote, so that nobody speaks (or receives the replies of remote runs) as somebody else.
void TnetParams::serverMessage(SocketId from, Connection& c, NetMessage m) {
    // An empty wanted name falls back to the client word; the asking connection is left out of the
    // check, while the server's own nickname counts as taken.
    auto freeFor = [&](const std::string& wanted) {
        return freeNickname(wanted.empty() ? m_clientWord : wanted,
                            [&](const std::string& n) { return nicknameUsed(n, from, false); });
    };
    // A greeting, even a repeated one, gives the connection a free nickname, answered with 'b'.
    if (m.kind == 'a') {
        c.nickname = freeFor(m.payload);
        sendFrame(from, 'b', {m_nick}, c.nickname);
        status({"clientconnected2", c.names.remoteHost, c.names.remoteAddress, {}});
        notifyLocked();
        return;
    }
    if (c.nickname.empty()) return;
    switch (m.kind) {
    case 'X':
        c.nickname = freeFor(m.payload);
        sendFrame(from, 'y', {m_nick}, c.nickname);
        notifyLocked();
        return;
    case 'U': {
        std::vector<std::string> users{m_nick};
        for (auto& [id, other] : m_connections)
            if (!other.nickname.empty()) users.push_back(other.nickname);
        sendFrame(from, 'v', users, {});
        return;
    }
    case 'F': sendFrame(from, 'g', infoOf(m.payload), {}); return;
    default: break;
    }
    // Only uppercase kinds are relayed; other kinds from a client are dropped.
    if (m.kind < 'A' || m.kind > 'Z') return;
    if (m.names.empty()) m.names.push_back(c.nickname);
    else m.names.front() = c.nickname;
    // The sender is forced to the connection's nickname and the kind is lowered, so 'M' goes out
    // as 'm'.
    serverSend(static_cast<char>(m.kind - 'A' + 'a'), std::move(m.names), m.payload);
}

} // namespace qm
