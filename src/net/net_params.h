// The native part of a net object: its connection as a client or its server with the connections
// of its clients, the protocol both speak, and the waits of the commands that need an answer.
// Knows no Logo values: what arrives for Logo leaves through the two handlers (message, status).
//
// Threads. The settings and the connections are guarded by the part's own lock. The socket
// layer's thread delivers the sockets' events (onSocket), decodes frames, answers and relays for a
// server, and hands everything meant for Logo to the handlers. Logo processes call the rest; the
// calls that wait (connectClient, startServer, requestUsers, requestInfo) are made without the
// global lock and end early when the waiting process is asked to stop.
//
// Lock order: the global lock, then this part's lock (and the process-wide server claim, taken
// alone), then the socket layer's lock; the handlers only queue work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/frame.h"
#include "platform/sockets.h"

namespace qm {

class tLogoprocess;
class tmultiobject;

// A status for the net object's user: the key of its text in the dictionary's "text" section, with
// its details, and for a network failure the key of the failure's own text that follows it.
struct NetStatus {
    std::string key;
    std::string first, second;  // %s1 (or %s), %s2
    std::string failureKey;     // "errorconnecting" is followed by "eegeneral", "eesend", ...
};

enum class NetStyle : int { None = 0, Client = 1, Server = 2 };

// Addressing: with recipients, whoever has one of their nicknames; without, everybody but the sender.
bool isAddressed(const std::string& nickname, const std::string& sender, const std::vector<std::string>& recipients);
// The wanted nickname when nobody uses it; else the trailing digits are taken off and the number
// they made (0 without digits) is counted up by 1, 2, ... until the result is free.
std::string freeNickname(const std::string& wanted, const std::function<bool(const std::string&)>& used);

class TnetParams : public std::enable_shared_from_this<TnetParams> {
public:
    TnetParams();
    ~TnetParams();
    TnetParams(const TnetParams&) = delete;

    // Where messages for the Logo side (those not answered here) and statuses go. Called on the
    // socket layer's thread, or on the caller's, with the part's lock held: they must only queue.
    void setHandlers(std::function<void(NetMessage)> message, std::function<void(NetStatus)> status);

    // The Logo object this part belongs to; read and written only with the global lock held.
    tmultiobject* owner = nullptr;

    // ---- settings ----
    NetStyle style();
    void setStyle(NetStyle s);
    std::string host();
    void setHost(std::string host);
    // The port given, or, while a server listens on the port the system chose for 0, that one.
    int port();
    void setPortValue(int port);
    std::string wantedNickname();
    // The wanted nickname; while a server listens and it differs from the one in use, the server
    // takes a free variant of it at once; while a client is connected, it asks its server.
    void setWantedNickname(std::string nick);
    // The nickname in use (given by the server for a client), else empty.
    std::string nickname();
    // The names the protocol uses when nothing was asked for: the current language's words of the
    // client and server styles, fixed by the Logo side.
    void setDefaultNicknames(std::string client, std::string server);

    // ---- connecting ----
    enum class Outcome { Ok, ServerTaken, CannotListen, CannotConnect, Stopped };
    // Connects as a client to the host and port set (the caller checked that there is a host):
    // looks the host up, connects, sends the greeting and returns once the connection is up or
    // has failed, or when `self` is asked to stop. Any server of this part is released first.
    Outcome connectClient(tLogoprocess* self, std::string& reason);
    // Claims the process-wide server and listens on the port set; a server already listening
    // stays as it is. The nickname in use becomes the wanted one (or the server style's word).
    Outcome startServer(const std::string& bindAddress, std::string& reason);
    // Closes the client connection, releases the server with every client's connection, and
    // clears the buffers, the answers and the nickname in use.
    void disconnect();
    // A client whose connection is up, or a server that listens.
    bool linkUp();
    // A client with its nickname given by the server, or a server that listens.
    bool connected();
    bool isServer();

    // ---- sending ----
    // Sends a message of a kind (lower case) from this participant to the recipients (everybody
    // when there are none): a client through its server, a server to the clients addressed and,
    // when addressed itself, to its own handler. False when there is no connection.
    bool send(char kind, const std::vector<std::string>& recipients, const std::string& payload);

    // ---- answers ----
    // The users: a server's own nickname, then its clients'. A client asks its server and waits
    // (see the file's note); nothing when there is no connection, when it drops, or when stopped.
    std::optional<std::vector<std::string>> requestUsers(tLogoprocess* self);
    // What a server knows of a participant: of a client's connection [remote host, remote address,
    // local host, local address]; of itself (or an empty nickname) [host, address]; nothing known:
    // empty. A client asks its server and waits like requestUsers.
    std::optional<std::vector<std::string>> requestInfo(tLogoprocess* self, const std::string& nick);

    // The socket layer's events for this part's sockets.
    void onSocket(const platform::SocketEvent& e);

    // The Logo side has taken a message the message handler was given. While messages are given
    // faster than Logo takes them, reading stops above a mark and starts again below a lower one,
    // so that what waits for Logo stays bounded and the senders are held back instead.
    void messageTaken(const NetMessage& m);

private:
    struct Connection {
        std::string nickname;  // empty until its greeting
        FrameReader reader;
        platform::EndpointNames names;
    };
    using Lock = std::unique_lock<std::mutex>;

    platform::SocketCallback callback();
    // Under m_mutex.
    void closeClientLocked();
    void releaseServerLocked();
    void notifyLocked();
    // Waits until ready() holds (read under m_mutex), `self` is asked to stop, or the deadline
    // passes; with the lock held on entry and exit. Answers whether ready() holds.
    bool waitLocked(Lock& l, tLogoprocess* self, const std::function<bool()>& ready,
                    std::chrono::steady_clock::time_point deadline);
    void status(NetStatus s);
    void failureStatus(platform::SocketFailure f);
    void sendFrame(platform::SocketId to, char kind, const std::vector<std::string>& names, const std::string& payload);
    void clientEvent(const platform::SocketEvent& e);
    void clientMessage(NetMessage m);
    void serverMessage(platform::SocketId from, Connection& c, NetMessage m);
    void serverSend(char kind, std::vector<std::string> names, const std::string& payload);
    bool nicknameUsed(const std::string& nick, platform::SocketId except, bool exceptServer);
    std::vector<std::string> infoOf(const std::string& nick);
    void readFrames(FrameReader& reader, std::span<const std::uint8_t> bytes, std::vector<NetMessage>& out);
    void toLogo(NetMessage m);
    void setReadingLocked(bool on);

    std::mutex m_mutex;
    std::function<void(NetMessage)> m_onMessage;
    std::function<void(NetStatus)> m_onStatus;
    NetStyle m_style = NetStyle::None;
    std::string m_host;
    int m_port = 51;
    std::string m_wanted, m_nick;
    std::string m_clientWord = "client", m_serverWord = "server";
    // Client.
    platform::SocketId m_client = 0;
    bool m_clientUp = false;
    bool m_connectFailed = false;
    std::string m_connectReason;
    FrameReader m_clientReader;
    std::uint64_t m_usersAsked = 0, m_usersAnswered = 0, m_infoAsked = 0, m_infoAnswered = 0;
    std::vector<std::string> m_usersAnswer, m_infoAnswer;
    // Server.
    platform::SocketId m_listener = 0;
    int m_listenPort = 0;
    platform::EndpointNames m_thisHost;
    std::map<platform::SocketId, Connection> m_connections;  // in the order they came
    // Every connection made or lost counts, so that a wait notices a connection that went.
    std::uint64_t m_linkSerial = 0;
    // What waits for Logo, in bytes (each message counted with a little more than its text).
    std::size_t m_waitingForLogo = 0;
    bool m_readingStopped = false;
    // Waits.
    std::atomic<std::uint64_t> m_changes{0};
    std::vector<tLogoprocess*> m_waiters;
    std::condition_variable m_hostWait;  // waits outside any process (the host's own thread)
};

} // namespace qm
