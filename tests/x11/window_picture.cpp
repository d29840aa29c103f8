// What a window shows, read back from the X server and compared with a picture: the xdotool tests
// use it for the snapshots an input script takes while the run goes on.
//   window_picture WINDOW-ID REFERENCE.png [KEEP.png]
// Exits 0 when the window's pixels are the reference's (within two seconds, while it paints), 1
// otherwise (the window's picture is written to KEEP.png when it is named), 2 for a usage error.
//   window_picture --dialog WINDOW-ID [SECONDS]
// Waits until the window shows one of the engine's dialogs (its title bar: a row of at least 40
// pixels in the controls' selection colour), 10 seconds at most; exits 0 when it does, printing the
// middle of that row (X Y, in the window's pixels), 1 when not.
//   window_picture --pixel WINDOW-ID|PICTURE.png X Y
// Prints the colour (RRGGBB) the window shows, or the picture has, at X Y; exits 1 when there is no
// such window, picture or pixel.
#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>

#include "controls/control_look.h"
#include "graphics/image/png.h"
#include "read_back.h"

namespace {
// A window gone while it is read (the run has ended) is a difference, not a crash.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
} // namespace

// The middle of the first row of a dialog's title bar the window shows, if it shows one.
std::optional<std::pair<int, int>> dialogTitleBar(const qm::Bitmap& b) {
    for (int y = 0; y < b.height(); ++y) {
        int run = 0;
        for (int x = 0; x <= b.width(); ++x) {
            if (x < b.width() && (b.pixel(x, y) & 0xFFFFFF) == qm::look::kSelection) {
                ++run;
                continue;
            }
            if (run >= 40) return std::pair{x - run / 2 - 1, y};
            run = 0;
        }
    }
    return std::nullopt;
}

int waitForDialog(const char* id, double seconds) {
    const ::Window window = std::strtoul(id, nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXError);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::optional<std::pair<int, int>> bar;
    do {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a)) break;
        bar = dialogTitleBar(qm::test::readWindowPixels(display, window, a.width, a.height));
        if (!bar) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!bar && std::chrono::steady_clock::now() < until);
    XCloseDisplay(display);
    if (!bar) {
        std::fprintf(stderr, "window %s shows no dialog\n", id);
        return 1;
    }
    std::printf("%d %d\n", bar->first, bar->second);
    return 0;
}

int printPixel(const std::string& what, int x, int y) {
    qm::Bitmap b;
    if (what.size() > 4 && what.compare(what.size() - 4, 4, ".png") == 0) {
        std::string error;
        std::optional<qm::Bitmap> picture = qm::readPng(what, error);
        if (!picture) {
            std::fprintf(stderr, "%s: %s\n", what.c_str(), error.c_str());
            return 1;
        }
        b = std::move(*picture);
    } else {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "no X display\n");
            return 1;
        }
        XSetErrorHandler(ignoreXError);
        const ::Window window = std::strtoul(what.c_str(), nullptr, 0);
        XWindowAttributes a;
        const bool there = XGetWindowAttributes(display, window, &a);
        if (there) b = qm::test::readWindowPixels(display, window, a.width, a.height);
        XCloseDisplay(display);
        if (!there) {
            std::fprintf(stderr, "no window %s\n", what.c_str());
            return 1;
        }
    }
    if (x < 0 || y < 0 || x >= b.width() || y >= b.height()) {
        std::fprintf(stderr, "%d %d is outside %s (%d x %d)\n", x, y, what.c_str(), b.width(), b.height());
        return 1;
    }
    const qm::Rgb p = b.pixel(x, y);
    std::printf("%02x%02x%02x\n", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--dialog") return waitForDialog(argv[2], argc > 3 ? std::atof(argv[3]) : 10);
    if (argc == 5 && std::string(argv[1]) == "--pixel") return printPixel(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_picture WINDOW-ID REFERENCE.png [KEEP.png]\n");
        return 2;
    }
    const ::Window window = std::strtoul(argv[1], nullptr, 0);
    std::string error;
    const std::optional<qm::Bitmap> reference = qm::readPng(argv[2], error);
    if (!reference) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXError);
    qm::Bitmap shown;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool same = false;
    do {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a)) {
            std::fprintf(stderr, "no window %s\n", argv[1]);
            return 1;
        }
        shown = qm::test::readWindowPixels(display, window, a.width, a.height);
        same = shown.width() == reference->width() && shown.height() == reference->height();
        for (int y = 0; same && y < shown.height(); ++y)
            for (int x = 0; same && x < shown.width(); ++x)
                same = (shown.pixel(x, y) & 0xFFFFFF) == (reference->pixel(x, y) & 0xFFFFFF);
        if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!same && std::chrono::steady_clock::now() < until);
    XCloseDisplay(display);
    if (same) return 0;
    std::fprintf(stderr, "the window (%d x %d) does not show %s (%d x %d)\n", shown.width(), shown.height(), argv[2],
                 reference->width(), reference->height());
    if (argc > 3 && !qm::writePng(shown, argv[3], error)) std::fprintf(stderr, "%s: %s\n", argv[3], error.c_str());
    return 1;
}
