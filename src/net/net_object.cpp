// Net objects as Logo objects: their creation, settings and commands, and what arrives handed to
// Logo one piece at a time (messages with onReceive and onReceiveObject, remote runs in "@receive"
// processes with their replies, statuses with onStatusChanged).
#include "net/net_object.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "graphics/image/lgf.h"
#include "graphics/init_params.h"
#include "graphics/logo_image.h"
#include "interp/dictionary.h"
#include "interp/error_text.h"
#include "interp/evaluator.h"
#include "interp/event_names.h"
#include "interp/name_codes.h"
#include "interp/property_rows.h"
#include "net/hand_over.h"
#include "net/net_params.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "objects/multiobject.h"
#include "objects/process.h"
#include "primitives/control_support.h"
#include "primitives/main_object.h"
#include "primitives/registry.h"
#include "values/language.h"
#include "values/reader.h"

namespace qm {

namespace {

NetObjectStreams g_streams;

// The kind of the processes that run instructions received over the network ("@receive").
constexpr int32_t kReceiveProcessKind = 7;

// A net object. Everything here is read and written with the global lock held; the connections
// live in the native part, which the socket layer's thread reaches too.
class tLogoNet : public tControlObject {
public:
    explicit tLogoNet(bool instance) : tControlObject(instance) {}
    ~tLogoNet() override { release(); }
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override { release(); }

    void release() {
        if (!part) return;
        part->owner = nullptr;
        part->disconnect();
        part->setHandlers({}, {});  // nothing more is handed over, even from a socket event under way
        for (const NetMessage& m : incoming) part->messageTaken(m);
        incoming.clear();
        statuses.clear();
    }

    std::shared_ptr<TnetParams> part;  // instances, once created
    bool shown = true;
    bool runEnabled = false;
    // What has arrived and waits for Logo, handed over one at a time: the next when the
    // handler of the one before has finished. The serial tells which hand-over a finished
    // handler belonged to.
    std::deque<NetMessage> incoming;
    bool incomingBusy = false;
    std::uint64_t incomingSerial = 0;
    std::deque<NetStatus> statuses;
    bool statusBusy = false;
    std::uint64_t statusSerial = 0;
    Ref<tlogoobject> lastMessage, lastSender;
    std::string lastStatus;
    std::optional<std::vector<std::uint8_t>> receivedObject;
};

// The net object a native part belongs to, while there is one (the global lock held).
tLogoNet* ownerOf(const std::weak_ptr<TnetParams>& weak) {
    std::shared_ptr<TnetParams> p = weak.lock();
    if (!p || !p->owner) return nullptr;
    auto* net = static_cast<tLogoNet*>(p->owner);
    return net->erased ? nullptr : net;
}

tLogoNet& netOf(tmultiobject* o) {
    auto* net = dynamic_cast<tLogoNet*>(o);
    if (!net || !net->part) throw eLogoException(erInitNet);
    return *net;
}
tLogoNet& netOf(ProcessContext& cx) { return netOf(currentObject(cx)); }

// ---- handing over to Logo ----

void pumpIncoming(tLogoNet* net);
void pumpStatuses(tLogoNet* net);

std::string statusText(const NetStatus& s) {
    std::string t = message(s.key, s.first, s.second);
    if (!s.failureKey.empty()) t += message(s.failureKey);
    return t;
}

// Statuses wait for onStatusChanged one at a time. Should a flood of them outrun a slow handler, a
// status the same as the last one waiting is not queued again once very many wait.
constexpr std::size_t kStatusesKept = 10000;

bool sameStatus(const NetStatus& a, const NetStatus& b) {
    return a.key == b.key && a.first == b.first && a.second == b.second && a.failureKey == b.failureKey;
}

void queueStatus(tLogoNet* net, NetStatus s) {
    if (net->statuses.size() >= kStatusesKept && sameStatus(net->statuses.back(), s)) return;
    net->statuses.push_back(std::move(s));
    pumpStatuses(net);
}

// The callback of a hand-over's handler: the next piece is handed over once it has finished.
std::function<void()> whenHandled(tLogoNet* net, bool isStatus) {
    std::weak_ptr<TnetParams> weak = net->part;
    const std::uint64_t serial = isStatus ? net->statusSerial : net->incomingSerial;
    return [weak, serial, isStatus] {
        postToLogo([weak, serial, isStatus] {
            tLogoNet* n = ownerOf(weak);
            if (!n) return;
            if (isStatus && n->statusSerial == serial) {
                n->statusBusy = false;
                pumpStatuses(n);
            } else if (!isStatus && n->incomingSerial == serial) {
                n->incomingBusy = false;
                pumpIncoming(n);
            }
        });
    };
}

void pumpStatuses(tLogoNet* net) {
    while (!net->statusBusy && !net->statuses.empty()) {
        NetStatus s = std::move(net->statuses.front());
        net->statuses.pop_front();
        net->lastStatus = statusText(s);
        net->statusBusy = true;
        ++net->statusSerial;
        if (!raiseEvent(net, eventCode(evOnStatusChanged), whenHandled(net, true))) net->statusBusy = false;
    }
}

// The payload as a list, as the reader reads a line; nil (and why in `why`) when it cannot be read.
Ref<tlogoobject> listOfText(const std::string& text, std::string* why = nullptr) {
    try {
        return Ref<tlogoobject>(parse(text));
    } catch (eLogoException& e) {
        if (why) *why = errorMessage(e);
        return {};
    }
}

std::string runRefusal() {
    return uiString("ErrorCaptions", "ipNetworkRun") + ": " + firstWord("dict", "runEnabled") + " \"" +
           firstWord("other", "false");
}

// The reply to a remote run goes to whoever asked: a list when it begins "OK: ", else a word.
void sendReply(const std::shared_ptr<TnetParams>& part, const std::string& requester, const std::string& text) {
    if (!part || requester.empty()) return;
    part->send(text.rfind("OK: ", 0) == 0 ? 'l' : 'w', {requester}, text);
}

// Whether instructions start with a value rather than a call: a number, a quoted word, a variable,
// a list, an opening parenthesis or a minus sign. Such instructions are an expression.
bool startsWithValue(tlogoobject* code) {
    if (!code->IsList() || code->IsEmpty()) return !code->IsList();
    tlogoobject* first = static_cast<tLogoList*>(code)->element;
    if (first->IsList() || first->IsNumber()) return true;
    const std::string& t = first->GetText();
    return !t.empty() && (t[0] == '"' || t[0] == ':' || t[0] == '(' || t[0] == '-');
}

// Runs received instructions and tells what came of them: "OK: " and the value they output (an
// expression's value, a reporter's called as an instruction, or output's), "OK" when they output
// nothing, else the failing procedure, ": " and the error's message (just the message outside
// procedures).
std::string runForReply(ProcessContext& cx, tlogoobject* code) {
    try {
        if (startsWithValue(code)) {
            if (tlogoobject* v = evaluateInstructionList(cx, code)) {
                Ref<tlogoobject> held(v);
                return "OK: " + v->PrintText(false);
            }
            return "OK";
        }
        runList(cx, code);
        std::string reply = "OK";
        if (cx.stopPending && cx.outputValue) reply = "OK: " + cx.outputValue->PrintText(false);
        release(cx.outputValue);
        cx.outputValue = nullptr;
        cx.stopPending = 0;
        return reply;
    } catch (eLogoException& e) {
        // A reporter called as an instruction: nothing took its value, which is what was output.
        if (e.code == erWhatToDo && e.value && e.where.empty()) return "OK: " + e.value->PrintText(false);
        return (e.where.empty() ? std::string() : e.where + ": ") + errorMessage(e);
    }
}

// Runs the received instructions in "@receive" and replies with what came of them.
bool startRemoteRun(tLogoNet* net, Ref<tlogoobject> code, const std::string& requester) {
    ProcessSetup setup;
    setup.name = "@receive";
    setup.kind = kReceiveProcessKind;
    // It runs on the main window as the window's own processes do: in the page it shows.
    if (tlogopage* page = currentPage(); page && !page->erased) setup.object = page;
    else if (PageOwner* owner = pageOwner()) setup.object = owner->ownerObject();
    setup.instructions = code;
    std::weak_ptr<TnetParams> weak = net->part;
    setup.body = [weak, requester](ProcessContext& cx) {
        std::string reply = "OK";
        try {
            reply = runForReply(cx, currentProcess(cx)->setup.instructions.get());
        } catch (eTerminateException&) {
            sendReply(weak.lock(), requester, reply);
            throw;
        }
        sendReply(weak.lock(), requester, reply);
    };
    setup.onFinished = whenHandled(net, false);
    setup.callbackObject = net;
    return processes().start(std::move(setup)) != nullptr;
}

// One message handed to Logo; whether a handler (or a remote run) was started for it.
bool handOver(tLogoNet* net, NetMessage& m) {
    const int32_t onReceive = eventCode(evOnReceive);
    const std::string sender = m.names.empty() ? std::string() : m.names.front();
    auto setSender = [&] {
        net->lastSender = m.names.empty() ? Ref<tlogoobject>(makeEmptyList()) : Ref<tlogoobject>(makeRawWord(sender));
    };
    switch (m.kind) {
    case 'w':
        setSender();
        net->lastMessage = makeRawWord(m.payload);
        queueStatus(net, {"receiveddata", {}, {}, {}});
        return raiseEvent(net, onReceive, whenHandled(net, false)) != nullptr;
    case 'l': {
        Ref<tlogoobject> list = listOfText(m.payload);
        setSender();
        net->lastMessage = list ? list : Ref<tlogoobject>(makeRawWord(m.payload));
        queueStatus(net, {"receiveddata", {}, {}, {}});
        return raiseEvent(net, onReceive, whenHandled(net, false)) != nullptr;
    }
    case 'i': {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(m.payload.data());
        ImageResult<ImageData> image = readLgfImage(std::span<const std::uint8_t>(bytes, m.payload.size()));
        if (!image) break;  // not a picture after all: told as a message of unknown kind
        setSender();
        net->lastMessage = makeImage(std::move(image).value());
        queueStatus(net, {"receiveddata", {}, {}, {}});
        return raiseEvent(net, onReceive, whenHandled(net, false)) != nullptr;
    }
    case 'o':
        setSender();
        net->receivedObject.emplace(m.payload.begin(), m.payload.end());
        queueStatus(net, {"receivedobject", {}, {}, {}});
        return raiseEvent(net, eventCode(evOnReceiveObject), whenHandled(net, false)) != nullptr;
    case 'r': {
        setSender();
        queueStatus(net, {"receiveddata", {}, {}, {}});
        std::string why;
        Ref<tlogoobject> code = listOfText(m.payload, &why);
        if (net->runEnabled) {
            if (!code) {
                sendReply(net->part, sender, uiString("ErrorCaptions", "ipNetworkRun") + ": " + why);
                return false;
            }
            return startRemoteRun(net, code, sender);
        }
        net->lastMessage = code ? code : Ref<tlogoobject>(makeRawWord(m.payload));
        sendReply(net->part, sender, runRefusal());
        return raiseEvent(net, onReceive, whenHandled(net, false)) != nullptr;
    }
    default: break;
    }
    queueStatus(net, {"receivedconfusedmessage", std::string(1, m.kind), {}, {}});
    return false;
}

void pumpIncoming(tLogoNet* net) {
    while (!net->incomingBusy && !net->incoming.empty()) {
        NetMessage m = std::move(net->incoming.front());
        net->incoming.pop_front();
        net->part->messageTaken(m);
        net->incomingBusy = true;
        ++net->incomingSerial;
        if (!handOver(net, m)) net->incomingBusy = false;
    }
}

// ---- settings ----

const char* const kStyleKeys[] = {"no", "client", "server"};

std::string styleWord(NetStyle s) { return firstWord("param", kStyleKeys[static_cast<int>(s)]); }

NetStyle styleOfValue(tlogoobject* v) {
    if (v->IsWord()) {
        for (int i = 0; i < 3; ++i)
            for (const std::string& w : synonyms("param", kStyleKeys[i]))
                if (sameName(w, v->TextView())) return static_cast<NetStyle>(i);
    }
    throw eLogoException(erExpectNetStyle, v);
}

bool truthOf(tlogoobject* v) {
    if (v->IsNumber()) return v->ToReal() != 0;
    return v->ToBool();
}

int portOfValue(tlogoobject* v) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    return v->ToIntRange(0, 65535);
}

// The address a server listens on: every interface, or the one QUELMAR_NET_BIND names.
std::string bindAddress() {
    const char* b = std::getenv("QUELMAR_NET_BIND");
    return b ? b : "";
}

// Waits for the network without the global lock; a stop request meanwhile ends the process.
template <class F>
auto unlockedFor(ProcessContext& cx, F work) {
    tLogoprocess* self = currentProcess(cx);
    auto result = [&] {
        UnlockedScope unlocked;
        return work(self);
    }();
    if (self && self->stopRequested()) throw eTerminateException();
    return result;
}

void connectNet(ProcessContext& cx, tLogoNet& net) {
    std::shared_ptr<TnetParams> part = net.part;
    std::string reason;
    switch (part->style()) {
    case NetStyle::None: return;
    case NetStyle::Client: {
        if (part->host().empty()) throw eLogoException(erServerMissing);
        const TnetParams::Outcome o = unlockedFor(cx, [&](tLogoprocess* self) { return part->connectClient(self, reason); });
        if (o != TnetParams::Outcome::Ok) {
            part->disconnect();
            throw eLogoException(erServerConnect);
        }
        return;
    }
    case NetStyle::Server: {
        const std::string bind = bindAddress();
        const TnetParams::Outcome o = unlockedFor(cx, [&](tLogoprocess*) { return part->startServer(bind, reason); });
        if (o == TnetParams::Outcome::ServerTaken) throw eLogoException(erServerStart);
        if (o != TnetParams::Outcome::Ok) {
            part->disconnect();
            Ref<tlogoobject> port(makeInt(part->port()));
            throw eLogoException(erServerSetting, port.get());
        }
        return;
    }
    }
}

tlogoobject* getServer(tmultiobject* s) { return makeRawWord(netOf(s).part->host()); }
void setServer(tmultiobject* s, tlogoobject* v) { netOf(s).part->setHost(v->PrintText(false)); }

tlogoobject* getStyle(tmultiobject* s) { return makeWord(styleWord(netOf(s).part->style())); }
void setStyle(tmultiobject* s, tlogoobject* v) {
    tLogoNet& net = netOf(s);
    const NetStyle style = styleOfValue(v);
    if (style == net.part->style()) return;
    net.part->disconnect();
    net.part->setStyle(style);
}

tlogoobject* getPort(tmultiobject* s) { return makeInt(netOf(s).part->port()); }
// A new port: a server listens again on it, a client connects again.
void setPort(tmultiobject* s, tlogoobject* v) {
    tLogoNet& net = netOf(s);
    const int port = portOfValue(v);
    std::shared_ptr<TnetParams> part = net.part;
    const bool server = part->isServer(), client = !server && part->linkUp();
    if (port == part->port() && !(server && port == 0)) {
        part->setPortValue(port);
        return;
    }
    if (server || client) part->disconnect();
    part->setPortValue(port);
    ProcessContext* cx = currentContext();
    if ((server || client) && cx) connectNet(*cx, net);
}

tlogoobject* getRunEnabled(tmultiobject* s) { return makeBool(netOf(s).runEnabled); }
void setRunEnabled(tmultiobject* s, tlogoobject* v) { netOf(s).runEnabled = truthOf(v); }

tlogoobject* getNickName(tmultiobject* s) {
    TnetParams& p = *netOf(s).part;
    std::string n = p.nickname();
    if (n.empty()) n = p.wantedNickname();
    return n.empty() ? makeWord(styleWord(p.style())) : makeRawWord(n);
}
void setNickName(tmultiobject* s, tlogoobject* v) { netOf(s).part->setWantedNickname(v->PrintText(false)); }

tlogoobject* getShown(tmultiobject* s) { return makeBool(netOf(s).shown); }
void setShown(tmultiobject* s, tlogoobject* v) { netOf(s).shown = truthOf(v); }

const PropertyDef kNetProperties[] = {
    {prServer, getServer, setServer},       {prStyleNet, getStyle, setStyle},
    {prPort, getPort, setPort},             {prRunEnabled, getRunEnabled, setRunEnabled},
    {prNickName, getNickName, setNickName}, {prShown, getShown, setShown},
};

// ---- commands ----

// Recipients: one nickname, or a list of them (the empty list: everybody).
std::vector<std::string> recipientsOf(tlogoobject* v) {
    std::vector<std::string> out;
    if (v->IsList()) {
        for (auto* c = static_cast<tLogoList*>(v); c && !c->IsEmpty(); c = c->rest) {
            if (!c->element->IsWord()) throw eLogoException(erBadStructure, c->element);
            out.push_back(c->element->GetText());
        }
        return out;
    }
    if (!v->IsWord()) throw eLogoException(erWrongSender, v);
    out.push_back(v->GetText());
    return out;
}

// The text a list travels as (the reader makes the same list of it again), a word's own, or what
// printing anything else shows (an object's name).
std::string textOf(tlogoobject* v) {
    if (v->IsList()) return v->ShowText(false);
    return v->IsWord() ? v->GetText() : v->PrintText(false);
}

void sendOrFail(tLogoNet& net, char kind, const std::vector<std::string>& to, const std::string& payload) {
    if (!net.part->send(kind, to, payload)) throw eLogoException(erNoConnection);
}

void primConnect(ProcessContext& cx, int32_t n) {
    connectNet(cx, netOf(cx));
    finish(cx, n, nullptr);
}
void primDisconnect(ProcessContext& cx, int32_t n) {
    netOf(cx).part->disconnect();
    finish(cx, n, nullptr);
}
void primConnectedP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(netOf(cx).part->connected())); }
void primStatus(ProcessContext& cx, int32_t n) { finish(cx, n, makeRawWord(netOf(cx).lastStatus)); }
void primMessage(ProcessContext& cx, int32_t n) {
    tLogoNet& net = netOf(cx);
    finish(cx, n, net.lastMessage ? net.lastMessage.get() : makeEmptyList());
}
void primSender(ProcessContext& cx, int32_t n) {
    tLogoNet& net = netOf(cx);
    finish(cx, n, net.lastSender ? net.lastSender.get() : makeEmptyList());
}

tLogoList* wordsList(const std::vector<std::string>& words) {
    ListBuilder b;
    for (const std::string& w : words) b.append(makeRawWord(w));
    return b.finish();
}

void primUsers(ProcessContext& cx, int32_t n) {
    std::shared_ptr<TnetParams> part = netOf(cx).part;
    if (!part->linkUp()) throw eLogoException(erNoConnection);
    std::optional<std::vector<std::string>> users = unlockedFor(cx, [&](tLogoprocess* self) { return part->requestUsers(self); });
    finish(cx, n, wordsList(users ? *users : std::vector<std::string>{}));
}

void primInfo(ProcessContext& cx, int32_t n) {
    std::shared_ptr<TnetParams> part = netOf(cx).part;
    tlogoobject* who = input(cx, n, 0);
    std::string nick;
    if (who->IsWord()) nick = who->GetText();
    else if (!who->IsList() || !who->IsEmpty()) throw eLogoException(erExpectWord, who);
    if (!part->linkUp()) throw eLogoException(erNoConnection);
    std::optional<std::vector<std::string>> info = unlockedFor(cx, [&](tLogoprocess* self) { return part->requestInfo(self, nick); });
    if (!info || info->size() < 2) info.reset();
    finish(cx, n, wordsList(info ? *info : std::vector<std::string>{}));
}

void primSend(ProcessContext& cx, int32_t n) {
    tLogoNet& net = netOf(cx);
    const std::vector<std::string> to = recipientsOf(input(cx, n, 0));
    tlogoobject* v = input(cx, n, 1);
    if (v->IsImage()) {
        std::vector<std::uint8_t> stream;
        appendLgfImage(stream, imageInput(v));
        sendOrFail(net, 'i', to, std::string(stream.begin(), stream.end()));
    } else {
        sendOrFail(net, v->IsList() ? 'l' : 'w', to, textOf(v));
    }
    finish(cx, n, nullptr);
}

void primSendRun(ProcessContext& cx, int32_t n) {
    tLogoNet& net = netOf(cx);
    const std::vector<std::string> to = recipientsOf(input(cx, n, 0));
    sendOrFail(net, 'r', to, textOf(input(cx, n, 1)));
    finish(cx, n, nullptr);
}

void primSendObject(ProcessContext& cx, int32_t n) {
    tLogoNet& net = netOf(cx);
    const std::vector<std::string> to = recipientsOf(input(cx, n, 0));
    if (!net.part->linkUp()) throw eLogoException(erNoConnection);
    std::vector<std::uint8_t> stream = g_streams.write ? g_streams.write(cx, input(cx, n, 1)) : std::vector<std::uint8_t>{};
    sendOrFail(net, 'o', to, std::string(stream.begin(), stream.end()));
    finish(cx, n, nullptr);
}

void primReceiveObject(ProcessContext& cx, int32_t n) {
    tLogoNet& net = netOf(cx);
    tlogoobject* pairs = input(cx, n, 0);
    if (!pairs->IsList()) throw eLogoException(erExpectList, pairs);
    if (net.receivedObject && g_streams.read) {
        const std::vector<std::uint8_t> stream = *net.receivedObject;
        g_streams.read(cx, std::span<const std::uint8_t>(stream.data(), stream.size()), pairs);
    }
    finish(cx, n, nullptr);
}

const PrimitiveRow kNetPrimitives[] = {
    {"connect", DescKind::Main, 0, false, etFun, primConnect},
    {"disconnect", DescKind::Main, 0, false, etFun, primDisconnect},
    {"abort_net", DescKind::Main, 0, false, etFun, primDisconnect},
    {"connected?", DescKind::Main, 0, false, etFun, primConnectedP},
    {"status", DescKind::Main, 0, false, etFun, primStatus},
    {"message", DescKind::Main, 0, false, etFun, primMessage},
    {"sender", DescKind::Main, 0, false, etFun, primSender},
    {"users", DescKind::Main, 0, false, etFun, primUsers},
    {"info", DescKind::Main, 1, false, etFun, primInfo},
    {"send", DescKind::Main, 2, false, etFun, primSend},
    {"sendRun", DescKind::Main, 2, false, etFun, primSendRun},
    {"sendObject", DescKind::Main, 2, false, etFun, primSendObject},
    {"receiveObject", DescKind::Main, 1, false, etFun, primReceiveObject},
};

// ---- the class ----

class NetNative : public NativeClass {
public:
    tmultiobject* newInstance() const override { return new tLogoNet(true); }
    tmultiobject* newClass() const override { return new tLogoNet(false); }
    // Proposed the window that owns the pages, a net object goes onto the page it shows.
    tmultiobject* placeFor(tmultiobject* proposed) const override {
        PageOwner* owner = pageOwner();
        if (!owner || proposed != owner->ownerObject() || !currentPage()) return proposed;
        return currentPage();
    }
};
const NetNative kNetNative;

} // namespace

void tLogoNet::OnCreate(ProcessContext& cx) {
    if (!isInstance || part || erased) return;
    part = std::make_shared<TnetParams>();
    part->owner = this;
    part->setDefaultNicknames(styleWord(NetStyle::Client), styleWord(NetStyle::Server));
    std::weak_ptr<TnetParams> weak = part;
    part->setHandlers(
        [weak](NetMessage m) {
            postToLogo([weak, m = std::move(m)]() mutable {
                if (tLogoNet* net = ownerOf(weak)) {
                    net->incoming.push_back(std::move(m));
                    pumpIncoming(net);
                }
            });
        },
        [weak](NetStatus s) {
            postToLogo([weak, s = std::move(s)]() mutable {
                if (tLogoNet* net = ownerOf(weak)) queueStatus(net, std::move(s));
            });
        });
    InitParams params(cx);
    tmultiobject* cls = firstClass();
    if (Ref<tlogoobject> v = params.take(prShown)) shown = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prServer)) part->setHost(v->PrintText(false));
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prPort)) part->setPortValue(portOfValue(v.get()));
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prNickName)) part->setWantedNickname(v->PrintText(false));
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prStyleNet)) part->setStyle(styleOfValue(v.get()));
    declareProperties(this, kNetProperties, std::size(kNetProperties));
    applyClassDefaults(this, kNetProperties, std::size(kNetProperties), {prServer, prPort, prNickName, prStyleNet});
}

void registerNetClass(tMainLogoObject& main, const NetObjectStreams& streams) {
    g_streams = streams;
    auto* cls = makeVisibleClass<tLogoNet>(main, clNet, "net", kNetNative);
    addPrimitives(cls->procedures, kNetPrimitives);
    addPropertyProcedures(cls->procedures, kNetProperties);
    startLogoHandOver();
}

void stopNet() { stopLogoHandOver(); }

} // namespace qm
