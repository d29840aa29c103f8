// The way from the sockets' thread to Logo: the engine's one ordered input queue, which also
// carries the window's mouse and keys, the controls' timers and the media notifications. Between
// the end of one run and the start of the next, what the network brings is dropped.
#include "net/hand_over.h"

#include <atomic>

#include "objects/input_queue.h"

namespace qm {

namespace {
std::atomic<bool> g_open{false};
} // namespace

void postToLogo(std::function<void()> work) {
    if (!g_open.load()) return;
    inputQueue().post([work = std::move(work)] {
        if (g_open.load()) work();
    });
}

void startLogoHandOver() { g_open.store(true); }
void stopLogoHandOver() { g_open.store(false); }

} // namespace qm
