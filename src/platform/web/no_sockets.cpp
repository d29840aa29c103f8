// The web player's sockets: none yet. A browser page may not open TCP connections or listen, so
// the net object's connections would need a relay of WebSockets; until then every attempt fails
// with a reason a person can act on.
#include "platform/web/web_services.h"

namespace qm::platform {

namespace {

constexpr const char* kNoNetwork = "the web player cannot connect engines yet (run the project in the desktop player)";

class NoSockets : public Sockets {
public:
    std::vector<SocketAddress> resolve(const std::string&, int, std::string& reason) override {
        reason = kNoNetwork;
        return {};
    }
    EndpointNames thisHost() override { return {"localhost", "127.0.0.1", "localhost", "127.0.0.1"}; }
    SocketId connect(const std::vector<SocketAddress>&, SocketCallback, std::string& reason) override {
        reason = kNoNetwork;
        return 0;
    }
    SocketId listen(int, const std::string&, SocketCallback, std::string& reason) override {
        reason = kNoNetwork;
        return 0;
    }
    int localPort(SocketId) override { return 0; }
    bool send(SocketId, std::span<const std::uint8_t>) override { return false; }
    void setReading(SocketId, bool) override {}
    void close(SocketId) override {}
    EndpointNames names(SocketId) override { return {}; }
};

} // namespace

Sockets& webSockets() {
    static NoSockets sockets;
    return sockets;
}

} // namespace qm::platform
