// TCP connections between engines, as the net object needs them: looking a host up, listening,
// connecting, accepting, sending and closing, over IPv4 and IPv6, without ever blocking the caller
// on the network (only the look-up waits, on the name service).
//
// One thread of the socket layer watches every socket and reports what happens through the
// socket's callback, one event at a time and, for each socket, in the order it happened:
//
//   Connected  a connect() has its connection; sending may begin
//   Accepted   a listener took a new connection (`peer`); the new connection reports to the
//              listener's callback from then on, its names already known (names()). With `peer`
//              0 and failure Accept, a connection could not be taken; the listener goes on
//   Data       bytes arrived (valid only during the call)
//   Closed     the other side closed the connection, or it failed (`failure` says at which step);
//              nothing more comes for that socket
//
// Callbacks run on the socket layer's thread: they must not wait, and they may call every method
// here. An event already on its way may still arrive after close() has returned; whoever closes
// a socket forgets its id and ignores what still comes for it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qm::platform {

using SocketId = std::uint64_t;  // 0 is no socket

enum class SocketEventKind : std::uint8_t { Connected, Accepted, Data, Closed };

// The step at which a connection failed.
enum class SocketFailure : std::uint8_t { None, General, Send, Receive, Connect, Accept };

struct SocketEvent {
    SocketEventKind kind = SocketEventKind::Data;
    SocketId socket = 0;                  // the socket it concerns (the listener for Accepted)
    SocketId peer = 0;                    // Accepted: the new connection
    std::span<const std::uint8_t> data;   // Data
    SocketFailure failure = SocketFailure::None;
    std::string reason;                   // the system's words for a failure
};
using SocketCallback = std::function<void(const SocketEvent&)>;

// One address of a host with its port, as the system gives it, and its text ("127.0.0.1", "::1").
struct SocketAddress {
    std::vector<std::uint8_t> raw;
    std::string text;
};

// Both ends of a connection: the names looked up for the addresses (the address itself when the
// name service knows none, and for the other end of a connection this side made) and the numeric
// addresses.
struct EndpointNames {
    std::string remoteHost, remoteAddress, localHost, localAddress;
};

// At most this many bytes may wait to be sent on one connection; a peer that reads nothing while
// more is sent loses its connection (Closed with failure Send) rather than the sender its memory.
constexpr std::size_t kMaxQueuedBytes = std::size_t(80) << 20;

class Sockets {
public:
    virtual ~Sockets() = default;

    // The addresses of a host for a port: a numeric IPv4 or IPv6 address as it stands, a name as
    // the name service knows it. Waits on the name service: call it without the interpreter lock.
    // Empty, with the reason, when there are none.
    virtual std::vector<SocketAddress> resolve(const std::string& host, int port, std::string& reason) = 0;
    // This machine's name and its first address (what a server tells about itself). Waits on the
    // name service like resolve().
    virtual EndpointNames thisHost() = 0;

    // Starts connecting, trying the addresses in order: Connected follows, or Closed with failure
    // Connect when none answered. 0, with the reason, when no socket could be made at all.
    virtual SocketId connect(const std::vector<SocketAddress>& addresses, SocketCallback callback,
                             std::string& reason) = 0;
    // Listens on every interface of the machine, IPv6 and IPv4, or only on `bindAddress` (a numeric
    // address) when it is not empty. Port 0 lets the system choose one (localPort() tells which).
    // 0, with the reason, when it cannot listen there.
    virtual SocketId listen(int port, const std::string& bindAddress, SocketCallback callback,
                            std::string& reason) = 0;
    // The port a listener listens on (0 for an unknown socket).
    virtual int localPort(SocketId id) = 0;

    // Queues bytes for a connection and starts sending them; false when the connection is gone or
    // has failed.
    virtual bool send(SocketId id, std::span<const std::uint8_t> bytes) = 0;
    // Stops or resumes reading from a connection. While stopped nothing is read, and the other side's
    // sending slows down as the system's buffers fill: a receiver that cannot keep up holds its
    // senders back instead of storing what they send.
    virtual void setReading(SocketId id, bool on) = 0;
    // Closes a socket: what was queued on a connection is still sent (for a few seconds at most),
    // then the connection ends; nothing more is reported for it.
    virtual void close(SocketId id) = 0;
    // The names of a connection's two ends (empty for an unknown socket).
    virtual EndpointNames names(SocketId id) = 0;
};

} // namespace qm::platform
