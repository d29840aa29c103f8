// Animated shapes on a shown page: 100 turtles wearing a three-step GIF (100, 200 and 50 ms), left to
// animate for a while. Prints the steps the animator carried out, the compositions painted (frames
// per second) and the CPU the whole engine used. Without a display the page is painted as a window
// would paint it; under X11 (DISPLAY set, or QUELMAR_BACKEND=x11) it is shown in a window.
//   bench_anim_turtles IMAGES_DIR [SECONDS] [TURTLES]     (IMAGES_DIR holds three.gif)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/engine.h"
#include "graphics/surface/surface.h"
#include "graphics/shape_anim.h"
#include "host/window_run.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: bench_anim_turtles IMAGES_DIR [SECONDS] [TURTLES]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
    const int turtles = argc > 3 ? std::atoi(argv[3]) : 100;
    qm::Engine engine;
    std::string error;
    if (!engine.start("english", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    engine.startEmptyProject();
    engine.errorSink = [](const qm::eLogoException& e) { std::fprintf(stderr, "Logo error %d\n", e.code); };
    const std::string script = "repeat " + std::to_string(turtles) +
                               " [new \"turtle list \"name word \"a repcount ask word \"a repcount [penup "
                               "setxy (random 700) - 350 (random 400) - 200 setshape \"three.gif "
                               "setframeitem 1 + random 3]]";
    struct Figures {
        std::uint64_t steps, paints;
        double cpu;
        std::chrono::steady_clock::time_point at;
    };
    Figures begin{}, end{};
    auto take = [] {
        return Figures{qm::shapeAnimator().stepsTaken(), qm::Surface::paintCount(), cpuSeconds(),
                       std::chrono::steady_clock::now()};
    };
    auto measure = [&] {
        // On "@main", whose object is the first page, as a program's instructions run.
        engine.runInMain([&](qm::ProcessContext& cx) { engine.runInstructionsIn(cx, script); }, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every turtle planned once
        begin = take();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        end = take();
    };
    std::string why;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                  std::chrono::duration<double>(seconds + 1.5));
    std::string mode = "headless (painted as a window would)";
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        mode = "X11 window";
        if (!qm::runInPageWindow(engine, {.title = "animation bench", .deadline = deadline, .start = measure}, why)) {
            std::fprintf(stderr, "no window: %s\n", why.c_str());
            return 1;
        }
    } else {
        measure();
    }
    const double wall = std::chrono::duration<double>(end.at - begin.at).count();
    std::printf("mode: %s\nturtles: %d\nseconds: %.2f\n", mode.c_str(), turtles, wall);
    std::printf("animation steps: %.0f per second (%llu)\n", (end.steps - begin.steps) / wall,
                static_cast<unsigned long long>(end.steps - begin.steps));
    std::printf("frames: %.1f per second (%llu)\n", (end.paints - begin.paints) / wall,
                static_cast<unsigned long long>(end.paints - begin.paints));
    std::printf("CPU: %.1f %% of one core\n", 100 * (end.cpu - begin.cpu) / wall);
    return 0;
}
