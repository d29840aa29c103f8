// What a window shows, read back from the X server and compared with a picture: the xdotool tests
// use it for the snapshots an input script takes while the run goes on.
//   window_picture WINDOW-ID REFERENCE.png [KEEP.png]
// Exits 0 when the window's pixels are the reference's (within two seconds, while it paints), 1
// otherwise (the window's picture is written to KEEP.png when it is named), 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "graphics/image/png.h"
#include "read_back.h"

namespace {
// A window gone while it is read (the run has ended) is a difference, not a crash.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
} // namespace

int main(int argc, char** argv) {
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
