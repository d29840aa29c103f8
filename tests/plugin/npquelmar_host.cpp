// npquelmar-host: shows a project or package as a web page embedding it would, through the browser
// plug-in, in a window of its own; for people (no current browser loads the plug-in) and for tests.
//   npquelmar-host [--plugin LIB] [--params TEXT] [--block BYTES] [--size WxH] [--print FILE.ps]
//                  [--seconds N] FILE
// The file is streamed to the plug-in in blocks of BYTES (default 8192). The page stays until its
// window is closed (or N seconds have passed); with --print, the plug-in's picture is then printed
// into FILE.ps, a PostScript page of the plug-in's size.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_host.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

int usage(const char* why) {
    if (why) std::fprintf(stderr, "npquelmar-host: %s\n", why);
    std::fprintf(stderr,
                 "usage: npquelmar-host [--plugin LIB] [--params TEXT] [--block BYTES] [--size WxH]\n"
                 "                      [--print FILE.ps] [--seconds N] FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string plugin = QM_NPQUELMAR_DEFAULT, params, printTo, file;
    std::size_t block = 8192;
    unsigned width = 820, height = 520;
    double seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--plugin" && more) plugin = argv[++i];
        else if (a == "--params" && more) params = argv[++i];
        else if (a == "--print" && more) printTo = argv[++i];
        else if (a == "--block" && more) block = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--seconds" && more) seconds = std::strtod(argv[++i], nullptr);
        else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || !width || !height) return usage("bad --size");
        } else if (a == "--help") return usage(nullptr), 0;
        else if (!a.empty() && a[0] == '-') return usage(("unknown option " + a).c_str());
        else if (file.empty()) file = a;
        else return usage("one file only");
    }
    if (file.empty()) return usage("no file");
    if (block == 0) return usage("bad --block");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "npquelmar-host: cannot read %s\n", file.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "npquelmar-host: no X display\n");
        return 1;
    }
    std::string why;
    auto library = qm::plughost::PluginLibrary::load(plugin, why);
    if (!library) {
        std::fprintf(stderr, "npquelmar-host: cannot load %s: %s\n", plugin.c_str(), why.c_str());
        return 1;
    }
    const std::string name = fs::path(file).filename().string();
    const ::Window page = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0,
                                              WhitePixel(d, DefaultScreen(d)));
    const std::string title = "npquelmar-host: " + name;
    XStoreName(d, page, title.c_str());
    XChangeProperty(d, page, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    Atom wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, page, &wmDelete, 1);
    XSelectInput(d, page, StructureNotifyMask);
    XMapWindow(d, page);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }

    qm::plughost::AttributeList attributes = {{"src", file}};
    if (!params.empty()) attributes.push_back({"params", params});
    auto instance = std::make_unique<qm::plughost::PluginInstance>(*library, attributes);
    if (instance->created() != NPERR_NO_ERROR || instance->setWindow(d, page, width, height) != NPERR_NO_ERROR) {
        std::fprintf(stderr, "npquelmar-host: the plug-in refused the page\n");
        return 1;
    }
    // The browser's copy of the download, as a cache would keep it.
    const fs::path cache = fs::temp_directory_path() / ("npquelmar-host-" + std::to_string(getpid()) + "-" + name);
    instance->streamFile(file, bytes, block, cache.string());

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (bool open = true; open;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete) open = false;
        }
        int timeout = -1;
        if (seconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            timeout = static_cast<int>(left.count());
        }
        if (open) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, timeout);
        }
    }
    int status = 0;
    if (!printTo.empty()) {
        // The plug-in's rectangle: its helper window, the page's child, as the engine sized it.
        unsigned pw = width, ph = height;
        ::Window root, up, *kids = nullptr;
        unsigned n = 0;
        XWindowAttributes a{};
        if (XQueryTree(d, page, &root, &up, &kids, &n) && n > 0 && XGetWindowAttributes(d, kids[0], &a)) {
            pw = static_cast<unsigned>(a.width);
            ph = static_cast<unsigned>(a.height);
        }
        if (kids) XFree(kids);
        if (std::FILE* out = std::fopen(printTo.c_str(), "w")) {
            qm::plughost::writePostScriptPage(out, pw, ph, [&](std::FILE* fp) { instance->print(fp, {0, 0, pw, ph}); });
            status = std::fclose(out) == 0 ? 0 : 1;
        } else {
            std::fprintf(stderr, "npquelmar-host: cannot write %s\n", printTo.c_str());
            status = 1;
        }
    }
    instance.reset();
    std::error_code ec;
    fs::remove(cache, ec);
    library.reset();
    XDestroyWindow(d, page);
    XCloseDisplay(d);
    return status;
}
