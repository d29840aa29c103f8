// The native part of net objects without Logo: a server against raw peers of the test's own. What
// waits for Logo stays bounded however fast a peer sends (reading stops, and starts again as Logo
// takes messages); a peer that reads nothing while much is sent to it loses its connection.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/frame.h"
#include "net/net_params.h"
#include "platform/services.h"
#include "platform/sockets.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// What the part hands to Logo, kept until the test takes it.
struct LogoSide {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<NetMessage> messages;
    std::vector<NetStatus> statuses;
    std::size_t bytes = 0;

    void attach(TnetParams& p) {
        p.setHandlers(
            [this](NetMessage m) {
                std::lock_guard g(mutex);
                bytes += m.payload.size();
                messages.push_back(std::move(m));
                changed.notify_all();
            },
            [this](NetStatus s) {
                std::lock_guard g(mutex);
                statuses.push_back(std::move(s));
                changed.notify_all();
            });
    }
    template <class F>
    bool waitFor(F ready, std::chrono::milliseconds limit = 20s) {
        std::unique_lock l(mutex);
        return changed.wait_for(l, limit, [&] { return ready(); });
    }
};

// A raw connection of the test's own; it reads only when told to. What its callback records lives
// as long as the callback may still be called.
struct RawPeer {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool up = false, closed = false;
        std::size_t received = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    platform::SocketId socket = 0;

    ~RawPeer() {
        if (socket) platform::services().sockets().close(socket);
    }
    void connect(int port, bool reading) {
        std::string why;
        auto to = platform::services().sockets().resolve("127.0.0.1", port, why);
        socket = platform::services().sockets().connect(to, [st = state](const platform::SocketEvent& e) {
            std::lock_guard g(st->mutex);
            if (e.kind == platform::SocketEventKind::Connected) st->up = true;
            if (e.kind == platform::SocketEventKind::Closed) st->closed = true;
            if (e.kind == platform::SocketEventKind::Data) st->received += e.data.size();
            st->changed.notify_all();
        }, why);
        ASSERT_NE(socket, 0u) << why;
        std::unique_lock l(state->mutex);
        ASSERT_TRUE(state->changed.wait_for(l, 20s, [&] { return state->up; }));
        l.unlock();
        if (!reading) platform::services().sockets().setReading(socket, false);
    }
    void send(const std::string& bytes) {
        platform::services().sockets().send(socket, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
};

std::shared_ptr<TnetParams> startServer(LogoSide& logo) {
    auto p = std::make_shared<TnetParams>();
    logo.attach(*p);
    p->setStyle(NetStyle::Server);
    p->setPortValue(0);
    p->setWantedNickname("teacher");
    std::string why;
    EXPECT_EQ(p->startServer("127.0.0.1", why), TnetParams::Outcome::Ok) << why;
    return p;
}

TEST(NetParams, WhatWaitsForLogoStaysBoundedAndReadingResumes) {
    LogoSide logo;
    std::shared_ptr<TnetParams> server = startServer(logo);
    RawPeer peer;
    peer.connect(server->port(), true);
    peer.send(encodeFrame('a', {}, "flood"));
    // 60 MiB of messages for the server's own Logo side, queued at once (what the system does not
    // take yet waits at the peer).
    constexpr std::size_t kCount = 60;
    const std::string frame = encodeFrame('W', {"flood", "teacher"}, std::string(1 << 20, 'x'));
    for (std::size_t i = 0; i < kCount; ++i) peer.send(frame);
    // Nothing is taken: what is handed over stops near the mark.
    ASSERT_TRUE(logo.waitFor([&] { return logo.bytes >= (std::size_t(32) << 20); }));
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard g(logo.mutex);
        EXPECT_LT(logo.bytes, std::size_t(40) << 20);
    }
    // Logo takes everything it was given, again and again: all arrive.
    std::size_t taken = 0;
    while (taken < kCount) {
        std::vector<NetMessage> now;
        {
            std::unique_lock l(logo.mutex);
            ASSERT_TRUE(logo.changed.wait_for(l, 20s, [&] { return logo.messages.size() > taken; })) << taken;
            now.assign(logo.messages.begin() + static_cast<std::ptrdiff_t>(taken), logo.messages.end());
        }
        for (const NetMessage& m : now) {
            EXPECT_EQ(m.names.front(), "flood");
            server->messageTaken(m);
        }
        taken += now.size();
    }
    EXPECT_EQ(taken, kCount);
    server->disconnect();
    server->setHandlers({}, {});  // no handler call is under way once this returns
}

TEST(NetParams, APeerThatReadsNothingLosesItsConnection) {
    LogoSide logo;
    std::shared_ptr<TnetParams> server = startServer(logo);
    RawPeer peer;
    peer.connect(server->port(), false);
    peer.send(encodeFrame('a', {}, "sleeper"));
    ASSERT_TRUE(logo.waitFor([&] { return logo.statuses.size() >= 2; }));  // connecting, joined
    // The server sends more than may wait for one connection: it is closed, and the server is told.
    const std::string big(8 << 20, 'y');
    for (int i = 0; i < 12 && server->send('w', {"sleeper"}, big); ++i) {
    }
    ASSERT_TRUE(logo.waitFor([&] {
        for (const NetStatus& s : logo.statuses)
            if (s.key == "disconnected") return true;
        return false;
    }));
    bool told = false;
    for (const NetStatus& s : logo.statuses) told = told || (s.key == "errorconnecting" && s.failureKey == "eesend");
    EXPECT_TRUE(told);
    EXPECT_EQ(server->requestUsers(nullptr)->size(), 1u);
    server->disconnect();
    server->setHandlers({}, {});
}

} // namespace
} // namespace qm
