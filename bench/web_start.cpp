// The web window's browser helper: from its start to its first local page loaded (the page's
// "finished", which comes after its first frame), and the memory of the helper's processes (the
// helper, WebKit's web and network processes, and its private X server when it started one).
// Goal: a web window usable within 0.5 s of its creation.
//   bench_web_start [RUNS]   (default 5); the display is the one in DISPLAY, or none (the helper then
//                            starts its own Xvfb: run both ways to see the difference)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/web_protocol.h"
#include "platform/helper_process.h"

#ifndef QM_WEB_HELPER_DIR
#define QM_WEB_HELPER_DIR ""
#endif

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string helper = qm::platform::findHelper("quelmar-web", QM_WEB_HELPER_DIR);
    if (helper.empty()) {
        std::fprintf(stderr, "quelmar-web was not built\n");
        return 77;
    }
    char dir[] = "/tmp/qm-web-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string page = std::string(dir) + "/page.html";
    std::ofstream(page) << "<!DOCTYPE html><html><head><title>Bench</title></head><body style='background:#fc0'>"
                           "<h1>A local page</h1><p>Some text, a <a href='x.html'>link</a>.</p></body></html>";
    const char* display = std::getenv("DISPLAY");
    std::printf("web helper start, %d runs, display: %s\n", runs, display && *display ? display : "none (the helper's own Xvfb)");
    std::printf("%-4s %10s %14s %12s\n", "run", "ready ms", "page done ms", "memory MB");
    double sumReady = 0, sumDone = 0, sumMem = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        qm::platform::HelperProcess p;
        std::string error;
        if (!p.start(helper, {}, error)) {
            std::fprintf(stderr, "cannot start %s: %s\n", helper.c_str(), error.c_str());
            return 1;
        }
        // As the engine does: the size and the address go at once, before the helper is ready.
        p.send("size 514 370\nnavigate " + page + "\n");
        qm::web::Reader reader;
        std::vector<std::uint8_t> buf(1 << 16);
        std::vector<qm::web::Message> out;
        double ready = -1, done = -1;
        while (done < 0) {
            const std::size_t n = p.receive(buf.data(), buf.size());
            if (n == 0) break;
            out.clear();
            reader.feed(buf.data(), n, out);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            for (const auto& m : out) {
                if (m.kind == qm::web::Message::Kind::Ready && ready < 0) ready = ms;
                if (m.kind == qm::web::Message::Kind::Finished && done < 0) done = ms;
            }
        }
        // Memory once the page shows (the web process has its page).
        usleep(300000);
        const double mb = static_cast<double>(qm::platform::residentKilobytes(p.pid(), true)) / 1024.0;
        std::printf("%-4d %10.0f %14.0f %12.1f\n", r + 1, ready, done, mb);
        sumReady += ready;
        sumDone += done;
        sumMem += mb;
        p.close();
    }
    std::printf("mean %10.0f %14.0f %12.1f   (goal: page done < 500 ms)\n", sumReady / runs, sumDone / runs, sumMem / runs);
    std::remove(page.c_str());
    rmdir(dir);
    return 0;
}
