// The socket layer over loopback: connecting and accepting over IPv4 and IPv6, bytes both ways in
// order however many, a close that still delivers what was queued, refused connections and names.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/sockets.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

// Everything a socket's callback reports, for the test thread to wait on.
class Recorder {
public:
    // The callable captures this, so the Recorder must outlive any socket that may still call it.
    // Data is appended per socket, so bytes split across several Data events join into one string.
    SocketCallback callback() {
        return [this](const SocketEvent& e) {
            std::lock_guard g(m_mutex);
            switch (e.kind) {
            case SocketEventKind::Connected: m_connected.push_back(e.socket); break;
            case SocketEventKind::Accepted: m_accepted.push_back(e.peer); break;
            case SocketEventKind::Data: m_data[e.socket].append(reinterpret_cast<const char*>(e.data.data()), e.data.size()); break;
            case SocketEventKind::Closed: m_closed.push_back({e.socket, e.failure}); break;
            }
            m_changed.notify_all();
        };
    }
    template <class F>
    bool waitFor(F ready) {
        // ready runs with the mutex held, so it may read the members directly. Returns false after
        // 20 s.
        std::unique_lock l(m_mutex);
        return m_changed.wait_for(l, 20s, [&] { return ready(); });
    }
    SocketId waitAccepted() {
        SocketId id = 0;
        // The assignment inside the condition copies the first accepted id, and a zero id does not
        // count as ready. On timeout the result is 0.
        waitFor([&] { return !m_accepted.empty() && (id = m_accepted.front()); });
        return id;
    }
    // operator[] makes an empty entry for an unseen id, which reads as size 0 until data arrives.
    bool waitData(SocketId id, std::size_t size) { return waitFor([&] { return m_data[id].size() >= size; }); }
    std::string data(SocketId id) {
        std::lock_guard g(m_mutex);
        // Returns a copy taken under the lock, so the caller can compare it while more data may
        // still arrive.
        return m_data[id];
    }
    bool waitClosed(SocketId id, SocketFailure* failure = nullptr) {
        return waitFor([&] {
            // Reports the failure of the first Closed event recorded for this id.
            for (auto& [s, f] : m_closed)
                if (s == id) {
                    if (failure) *failure = f;
                    return true;
                }
            return false;
        });
    }
    bool waitConnected(SocketId id) {
        return waitFor([&] {
            for (SocketId s : m_connected)
                if (s == id) return true;
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SocketId> m_connected, m_accepted;
    std::map<SocketId, std::string> m_data;
    std::vector<std::pair<SocketId, SocketFailure>> m_closed;
};

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    // Only a view of the string's bytes. The temporaries passed to send here live until the end of
    // that full expression.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Pair {
    Recorder server, client;
    SocketId listener = 0, accepted = 0, connection = 0;
};

// A listener on `bind` (every interface when empty) and a connection to it from `host`.
void connectPair(Pair& p, const std::string& bind, const std::string& host) {
    std::string why;
    // Port 0 asks for any free port, which localPort then reads back.
    p.listener = services().sockets().listen(0, bind, p.server.callback(), why);
    ASSERT_NE(p.listener, 0u) << why;
    const int port = services().sockets().localPort(p.listener);
    ASSERT_GT(port, 0);
    std::vector<SocketAddress> to = services().sockets().resolve(host, port, why);
    ASSERT_FALSE(to.empty()) << why;
    p.connection = services().sockets().connect(to, p.client.callback(), why);
    ASSERT_NE(p.connection, 0u) << why;
    // The client's Connected is awaited before the server's first accepted id is taken. A failed
    // ASSERT in this void helper only returns from it.
    ASSERT_TRUE(p.client.waitConnected(p.connection));
    p.accepted = p.server.waitAccepted();
    ASSERT_NE(p.accepted, 0u);
}

struct Route {
    const char* bind;
    const char* host;
    const char* remoteAddress;
};

class SocketRoutes : public ::testing::TestWithParam<Route> {};

TEST_P(SocketRoutes, CarryBytesBothWaysAndTellTheAddresses) {
    const Route& r = GetParam();
    Pair p;
    connectPair(p, r.bind, r.host);
    // Stops the test as well when connectPair returned early on a failed ASSERT.
    if (HasFatalFailure()) return;
    // The accepted end sees the client's own loopback address, in the same family the route
    // connected with.
    EXPECT_EQ(services().sockets().names(p.accepted).remoteAddress, r.remoteAddress);
    EXPECT_FALSE(services().sockets().names(p.accepted).localHost.empty());
    ASSERT_TRUE(services().sockets().send(p.connection, bytesOf("hello")));
    ASSERT_TRUE(services().sockets().send(p.accepted, bytesOf("world!")));
    EXPECT_TRUE(p.server.waitData(p.accepted, 5));
    EXPECT_TRUE(p.client.waitData(p.connection, 6));
    EXPECT_EQ(p.server.data(p.accepted), "hello");
    EXPECT_EQ(p.client.data(p.connection), "world!");
    services().sockets().close(p.connection);
    // Closing the client end shows up as a Closed event on the server's accepted socket.
    EXPECT_TRUE(p.server.waitClosed(p.accepted));
    services().sockets().close(p.accepted);
    services().sockets().close(p.listener);
}

// Binding with an empty address must accept clients over both IPv4 and IPv6 loopback.
const Route kRoutes[] = {
    {"", "127.0.0.1", "127.0.0.1"},      // every interface, reached over IPv4
    {"", "::1", "::1"},                  // every interface, reached over IPv6
    {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
    {"::1", "::1", "::1"},
};
INSTANTIATE_TEST_SUITE_P(Loopback, SocketRoutes, ::testing::ValuesIn(kRoutes));

// Ten megabytes sent in pieces arrive whole and in order; closing right after the last piece still
// delivers everything queued before the connection ends.
TEST(Sockets, ManyBytesArriveInOrderEvenWhenClosedAtOnce) {
    Pair p;
    connectPair(p, "127.0.0.1", "127.0.0.1");
    if (HasFatalFailure()) return;
    std::string all;
    // Each piece is the counter's digits followed by 997 copies of a letter cycling through a to
    // z. With i = 0 that is "0" plus 997 'a', 998 bytes. Neighbouring pieces differ, so loss or
    // reordering shows in the comparison. The loop stops once 10,000,000 bytes are queued.
    for (int i = 0; all.size() < 10'000'000; ++i) {
        std::string piece = std::to_string(i) + std::string(997, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(services().sockets().send(p.connection, bytesOf(piece)));
        all += piece;
    }
    services().sockets().close(p.connection);
    EXPECT_TRUE(p.server.waitClosed(p.accepted));
    EXPECT_EQ(p.server.data(p.accepted).size(), all.size());
    // Compared with EXPECT_TRUE so that a failure does not print ten megabytes of text.
    EXPECT_TRUE(p.server.data(p.accepted) == all);
    services().sockets().close(p.accepted);
    services().sockets().close(p.listener);
}

// Port 1 of the loopback: nothing listens there, and no connection of this machine is ever given
// it as its own end (a freed high port may be, and a connection to it may then connect to itself).
TEST(Sockets, AClosedPortRefusesAndNothingIsSentAfterwards) {
    std::string why;
    Recorder client;
    std::vector<SocketAddress> to = services().sockets().resolve("127.0.0.1", 1, why);
    // A numeric address resolves to exactly one entry.
    ASSERT_EQ(to.size(), 1u);
    SocketId c = services().sockets().connect(to, client.callback(), why);
    ASSERT_NE(c, 0u) << why;
    SocketFailure failure = SocketFailure::None;
    EXPECT_TRUE(client.waitClosed(c, &failure));
    EXPECT_EQ(failure, SocketFailure::Connect);
    // Once the connection failed, send on its id returns false.
    EXPECT_FALSE(services().sockets().send(c, bytesOf("x")));
}

TEST(Sockets, ListeningOnAPortInUseFailsWithAReason) {
    Recorder r;
    std::string why;
    const SocketId a = services().sockets().listen(0, "127.0.0.1", r.callback(), why);
    ASSERT_NE(a, 0u) << why;
    // A second listener on the same port and address must fail and say why.
    const SocketId b = services().sockets().listen(services().sockets().localPort(a), "127.0.0.1", r.callback(), why);
    EXPECT_EQ(b, 0u);
    EXPECT_FALSE(why.empty());
    // 70000 is above the highest port number, 65535.
    EXPECT_EQ(services().sockets().listen(70000, "", r.callback(), why), 0u);
    services().sockets().close(a);
}

TEST(Sockets, NamesAreLookedUp) {
    std::string why;
    EXPECT_FALSE(services().sockets().resolve("localhost", 80, why).empty()) << why;
    // A numeric IPv6 address resolves to one entry whose text is the address unchanged.
    const std::vector<SocketAddress> v6 = services().sockets().resolve("::1", 80, why);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].text, "::1");
    // The .invalid domain never resolves, so this must give an empty result with a reason.
    EXPECT_TRUE(services().sockets().resolve("no-such-host.invalid", 80, why).empty());
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(services().sockets().thisHost().localHost.empty());
    EXPECT_FALSE(services().sockets().thisHost().localAddress.empty());
}

} // namespace
} // namespace qm::platform
