// A picture cursor shows in the window: quelmar sets picture.png (6 x 4) as its cursor, and the
// cursor image the X server reports (XFixes) over the window is the 32 x 32 square with the
// picture's pixels at its top-left corner and the hot spot in the picture's middle.
//   cursor_readback QUELMAR IMAGES_DIR
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <thread>

#include "graphics/image/png.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string images = argv[2];
    std::string error;
    std::ifstream in(images + "/picture.png", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<qm::PngPicture> png = qm::readPngMemory(bytes, error);
    if (!png) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(images.c_str()) != 0) _exit(127);
        execl(argv[1], argv[1], "--window", "--seconds", "8", "eval", "setmousecursor \"picture.png", nullptr);
        _exit(127);
    }
    Display* d = XOpenDisplay(nullptr);
    int event = 0, err = 0;
    if (!d || !XFixesQueryExtension(d, &event, &err)) {
        std::fprintf(stderr, "no display or no XFixes\n");
        kill(child, SIGTERM);
        return 77;
    }
    const qm::Bitmap* picture = &png->colour;
    bool seen = false;
    int failures = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until && !seen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The window sits at the top-left corner of a screen without a window manager.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 40, 40);
        XSync(d, False);
        XFixesCursorImage* c = XFixesGetCursorImage(d);
        if (!c) continue;
        if (c->width == 32 && c->height == 32) {
            seen = true;
            if (c->xhot != 3 || c->yhot != 2) {
                std::printf("FAIL: hot spot (%d, %d), expected (3, 2)\n", c->xhot, c->yhot);
                ++failures;
            }
            for (int y = 0; y < picture->height(); ++y)
                for (int x = 0; x < picture->width(); ++x) {
                    const unsigned long argb = c->pixels[y * 32 + x] & 0xFFFFFFFFul;
                    const qm::Rgb want = picture->row(y)[x];
                    // Transparent where the picture's mask is.
                    const bool clear = png->mask && (png->mask->row(y)[x] & qm::kRgbMask) == qm::kWhite;
                    const unsigned long expected =
                        clear ? 0ul : 0xFF000000ul | (qm::redOf(want) << 16) | (qm::greenOf(want) << 8) | qm::blueOf(want);
                    if (argb != expected) {
                        std::printf("FAIL: pixel (%d, %d) is %08lx, expected %08lx\n", x, y, argb, expected);
                        ++failures;
                    }
                }
            if (!failures) std::printf("ok: the picture cursor shows over the window\n");
        }
        XFree(c);
    }
    if (!seen) {
        std::printf("FAIL: no 32 x 32 cursor over the window\n");
        ++failures;
    }
    XCloseDisplay(d);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return failures ? 1 : 0;
}
