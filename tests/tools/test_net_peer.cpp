// A raw peer for the net tests: a TCP connection of the test's own to a net object's server that
// sends exactly the bytes a test gives (frames split, joined or broken) and keeps what it receives.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/frame.h"
#include "objects/global_lock.h"
#include "platform/services.h"
#include "platform/sockets.h"
#include "primitives/registry.h"
#include "test_primitives.h"

namespace qm {

namespace {

struct RawPeer {
    platform::SocketId socket = 0;
    std::string received;
    bool connected = false, closed = false;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::map<int32_t, RawPeer> g_peers;
int32_t g_nextPeer = 1;

RawPeer& peerOf(ProcessContext& cx, int32_t n, int32_t i) {
    tlogoobject* v = input(cx, n, i);
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    auto it = g_peers.find(v->ToInt());
    if (it == g_peers.end()) throw eLogoException(erBadValue, v);
    return it->second;
}

std::string textOf(ProcessContext& cx, int32_t n, int32_t i) {
    tlogoobject* v = input(cx, n, i);
    if (!v->IsWord()) throw eLogoException(erExpectWord, v);
    return v->GetText();
}

// %rawconnect port: a new peer connected to 127.0.0.1 at the port; its number.
void primRawConnect(ProcessContext& cx, int32_t n) {
    tlogoobject* p = input(cx, n, 0);
    if (!p->IsNumber()) throw eLogoException(erExpectNumber, p);
    const int port = p->ToIntRange(1, 65535);
    int32_t id = 0;
    bool up = false;
    {
        UnlockedScope unlocked;
        std::unique_lock l(g_mutex);
        id = g_nextPeer++;
        g_peers[id] = RawPeer{};
        std::string why;
        std::vector<platform::SocketAddress> to = platform::services().sockets().resolve("127.0.0.1", port, why);
        auto callback = [id](const platform::SocketEvent& e) {
            std::lock_guard g(g_mutex);
            RawPeer& peer = g_peers[id];
            if (e.kind == platform::SocketEventKind::Connected) peer.connected = true;
            if (e.kind == platform::SocketEventKind::Closed) peer.closed = true;
            if (e.kind == platform::SocketEventKind::Data) peer.received.append(reinterpret_cast<const char*>(e.data.data()), e.data.size());
            g_changed.notify_all();
        };
        const platform::SocketId s = platform::services().sockets().connect(to, callback, why);
        g_peers[id].socket = s;
        if (s) {
            g_changed.wait_for(l, std::chrono::seconds(20), [&] { return g_peers[id].connected || g_peers[id].closed; });
            up = g_peers[id].connected;
        }
    }
    if (!up) throw eLogoException(erServerConnect);
    finish(cx, n, makeInt(id));
}

// %rawsend peer word: its bytes, as they are.
void primRawSend(ProcessContext& cx, int32_t n) {
    const std::string bytes = textOf(cx, n, 1);
    std::lock_guard g(g_mutex);
    platform::services().sockets().send(peerOf(cx, n, 0).socket,
                             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    finish(cx, n, nullptr);
}

// %rawreceived peer: everything it has received, as one word.
void primRawReceived(ProcessContext& cx, int32_t n) {
    std::lock_guard g(g_mutex);
    finish(cx, n, makeRawWord(peerOf(cx, n, 0).received));
}

// %rawclosed? peer: whether the other side has closed the connection.
void primRawClosedP(ProcessContext& cx, int32_t n) {
    std::lock_guard g(g_mutex);
    finish(cx, n, makeBool(peerOf(cx, n, 0).closed));
}

void primRawClose(ProcessContext& cx, int32_t n) {
    std::lock_guard g(g_mutex);
    platform::services().sockets().close(peerOf(cx, n, 0).socket);
    finish(cx, n, nullptr);
}

// The connections each raw listener took, by its port.
std::map<int32_t, std::vector<platform::SocketId>> g_taken;

// %rawlisten: the port of a listener of the test's own on 127.0.0.1 (a port in use), kept until
// the run ends; what connects to it is taken and never answered.
void primRawListen(ProcessContext& cx, int32_t n) {
    std::string why;
    auto port = std::make_shared<int32_t>(0);
    const platform::SocketId s = platform::services().sockets().listen(0, "127.0.0.1",
        [port](const platform::SocketEvent& e) {
            std::lock_guard g(g_mutex);
            if (e.kind == platform::SocketEventKind::Accepted && e.peer) g_taken[*port].push_back(e.peer);
        }, why);
    if (!s) throw eLogoException(erServerSetting);
    std::lock_guard g(g_mutex);
    *port = platform::services().sockets().localPort(s);
    finish(cx, n, makeInt(*port));
}

// %rawdrop port: closes every connection the raw listener of that port has taken.
void primRawDrop(ProcessContext& cx, int32_t n) {
    tlogoobject* p = input(cx, n, 0);
    if (!p->IsNumber()) throw eLogoException(erExpectNumber, p);
    std::lock_guard g(g_mutex);
    for (platform::SocketId s : g_taken[p->ToInt()]) platform::services().sockets().close(s);
    g_taken[p->ToInt()].clear();
    finish(cx, n, nullptr);
}

// %netframe kind names payload: the frame as a word.
void primNetFrame(ProcessContext& cx, int32_t n) {
    const std::string kind = textOf(cx, n, 0);
    tlogoobject* names = input(cx, n, 1);
    if (!names->IsList()) throw eLogoException(erExpectList, names);
    std::vector<std::string> list;
    for (auto* c = static_cast<tLogoList*>(names); c && !c->IsEmpty(); c = c->rest) list.push_back(c->element->GetText());
    finish(cx, n, makeRawWord(encodeFrame(kind.empty() ? '?' : kind[0], list, textOf(cx, n, 2))));
}

// %wordsplit word count: [the first count characters, the rest].
void primWordSplit(ProcessContext& cx, int32_t n) {
    const std::string w = textOf(cx, n, 0);
    tlogoobject* c = input(cx, n, 1);
    if (!c->IsNumber()) throw eLogoException(erExpectNumber, c);
    const std::size_t at = static_cast<std::size_t>(c->ToIntRange(0, static_cast<int32_t>(w.size())));
    tLogoList* parts = makeCell(makeRawWord(w.substr(0, at)), makeCell(makeRawWord(w.substr(at)), makeEmptyList()));
    finish(cx, n, parts);
}

const PrimitiveRow kNetTestPrimitives[] = {
    {"%rawconnect", DescKind::Main, 1, false, etFun, primRawConnect, 0, true},
    {"%rawsend", DescKind::Main, 2, false, etFun, primRawSend, 0, true},
    {"%rawreceived", DescKind::Main, 1, false, etFun, primRawReceived, 0, true},
    {"%rawclosed?", DescKind::Main, 1, false, etFun, primRawClosedP, 0, true},
    {"%rawclose", DescKind::Main, 1, false, etFun, primRawClose, 0, true},
    {"%rawlisten", DescKind::Main, 0, false, etFun, primRawListen, 0, true},
    {"%rawdrop", DescKind::Main, 1, false, etFun, primRawDrop, 0, true},
    {"%netframe", DescKind::Main, 3, false, etFun, primNetFrame, 0, true},
    {"%wordsplit", DescKind::Main, 2, false, etFun, primWordSplit, 0, true},
};

} // namespace

void registerNetTestPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kNetTestPrimitives); }

} // namespace qm
