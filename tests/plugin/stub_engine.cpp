// A stand-in for the engine, started by the plug-in as exeQuelmar.imd WINDOW-ID PATH [PARAMS]. It
// makes its window inside WINDOW-ID, announces it, and answers the plug-in's requests as the file
// PATH (the downloaded "project") tells it, one setting a line:
//   log FILE        its start, process id, arguments, requests and end, with the monotonic time in ms
//   close accept    a polite close ends it (the default); "close refuse" answers 1 to every close
//   chat MS         from the first close request on, a message to the plug-in every 250 ms for MS ms
//   snapshot W H    1126 answers with a section holding a W x H picture of four coloured quarters
//   snapshot short  ... with a section shorter than its header says
//   snapshot none   1126 answers 0
//   announce no     the window does not announce itself
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/embed_protocol.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::FILE* g_log = nullptr;
void logLine(const std::string& line) {
    if (!g_log) return;
    std::fprintf(g_log, "%lld %s\n", nowMs(), line.c_str());
    std::fflush(g_log);
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The quarters: red, green / blue, white.
std::uint32_t quarterColour(int x, int y, int w, int h) {
    const bool right = x >= w / 2, low = y >= h / 2;
    if (!low) return right ? 0x00FF00 : 0xFF0000;
    return right ? 0xFFFFFF : 0x0000FF;
}

// A section as the engine makes one; its number, or 0.
std::uint32_t makeSnapshot(int w, int h, bool shortened, std::string& name) {
    static std::uint32_t counter = 0;
    const std::uint32_t number = ++counter;
    name = qm::embed::snapshotName(static_cast<std::uint32_t>(getpid()), number);
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) / 4 * 4;
    std::size_t size = qm::embed::kSnapshotHeaderSize + std::size_t{stride} * static_cast<std::size_t>(h);
    const std::size_t written = shortened ? size / 2 : size;
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(written)) != 0) return 0;
    auto* p = static_cast<std::uint8_t*>(mmap(nullptr, written, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    if (p == MAP_FAILED) return 0;
    auto put32 = [p](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 0);
    put32(4, static_cast<std::uint32_t>(w));
    put32(8, static_cast<std::uint32_t>(h));
    put32(12, stride);
    p[16] = 1;
    p[18] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = qm::embed::kSnapshotHeaderSize + std::size_t{stride} * y + 3 * std::size_t(x);
            if (at + 3 > written) continue;
            const std::uint32_t c = quarterColour(x, y, w, h);
            p[at] = c & 0xFF;
            p[at + 1] = (c >> 8) & 0xFF;
            p[at + 2] = (c >> 16) & 0xFF;
        }
    munmap(p, written);
    return number;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    bool accept = true, announce = true, snapshotShort = false;
    long long chatMs = 0;
    int snapW = 0, snapH = 0;
    std::ifstream config(argv[2]);
    for (std::string line; std::getline(config, line);) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "log") g_log = std::fopen(value.c_str(), "a");
        else if (key == "close") accept = value != "refuse";
        else if (key == "chat") chatMs = std::atoll(value.c_str());
        else if (key == "announce") announce = value != "no";
        else if (key == "snapshot" && value == "short") snapW = 40, snapH = 30, snapshotShort = true;
        else if (key == "snapshot" && value != "none") {
            snapW = std::atoi(value.c_str());
            words >> snapH;
        }
    }
    logLine("start " + std::to_string(argc - 1));
    logLine("pid " + std::to_string(getpid()));
    for (int i = 0; i < argc; ++i) logLine("arg " + std::to_string(i) + " " + argv[i]);

    XSetErrorHandler(ignoreErrors);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const ::Window parent = std::strtoul(argv[1], nullptr, 10);
    XWindowAttributes pa{};
    if (!XGetWindowAttributes(d, parent, &pa)) return 1;
    const ::Window w = XCreateSimpleWindow(d, parent, 0, 0, static_cast<unsigned>(pa.width),
                                           static_cast<unsigned>(pa.height), 0, 0, 0x00C000);
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    const Atom request = XInternAtom(d, qm::embed::kRequestAtom, False);
    const Atom reply = XInternAtom(d, qm::embed::kReplyAtom, False);
    auto sendTo = [&](::Window to, Atom type, std::vector<long> slots) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        for (std::size_t i = 0; i < slots.size() && i < 5; ++i) e.xclient.data.l[i] = slots[i];
        XSendEvent(d, to, False, NoEventMask, &e);
        XFlush(d);
    };
    if (announce) sendTo(parent, request, {qm::embed::kWindowReady, static_cast<long>(w), 0, static_cast<long>(w), getpid()});
    XFlush(d);

    long long chatUntil = -1, nextChat = -1;
    std::string section;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == DestroyNotify && e.xdestroywindow.window == w) {
                logLine("window gone");
                if (accept) {
                    logLine("exit");
                    return 0;
                }
            }
            if (e.type != ClientMessage || e.xclient.message_type != request) continue;
            const long message = e.xclient.data.l[qm::embed::rqMessage];
            const long param = e.xclient.data.l[qm::embed::rqParam];
            const auto to = static_cast<::Window>(e.xclient.data.l[qm::embed::rqSender]);
            const long serial = e.xclient.data.l[qm::embed::rqSerial];
            logLine("request " + std::to_string(message) + " " + std::to_string(param));
            long answer = 0;
            if (message == qm::embed::kCloseRequest) {
                if (accept) {
                    sendTo(to, reply, {message, serial, 0, getpid()});
                    XDestroyWindow(d, w);
                    XSync(d, False);
                    logLine("exit");
                    return 0;
                }
                answer = 1;
                if (chatMs > 0 && chatUntil < 0) {
                    chatUntil = nowMs() + chatMs;
                    nextChat = nowMs() + 250;
                }
            } else if (message == qm::embed::kPrintSnapshot && snapW > 0 && section.empty()) {
                answer = makeSnapshot(snapW, snapH, snapshotShort, section);
            } else if (message == qm::embed::kReleaseSnapshot && !section.empty()) {
                shm_unlink(section.c_str());
                section.clear();
            }
            sendTo(to, reply, {message, serial, answer, getpid()});
        }
        int timeout = -1;
        if (nextChat >= 0) {
            if (nowMs() >= nextChat) {
                sendTo(parent, request, {1, 0, 0, static_cast<long>(w), getpid()});
                logLine("chat");
                nextChat = nowMs() + 250 <= chatUntil ? nowMs() + 250 : -1;
            }
            if (nextChat >= 0) timeout = static_cast<int>(std::max(0LL, nextChat - nowMs()));
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, timeout);
    }
}
