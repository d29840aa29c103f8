// The web build's services (platform/services.h): what a browser page can give the engine.
#pragma once

#include "platform/audio/sinks.h"
#include "platform/platform.h"
#include "platform/services.h"
#include "platform/sockets.h"

namespace qm::platform {

// The sockets of the web build: none yet (web/no_sockets.cpp says why).
Sockets& webSockets();

// The page's backend (web/web_backend.cpp); empty with `error` where there is no page with a canvas
// (Node.js runs the headless backend).
std::unique_ptr<Backend> createWebBackend(std::string& error);
// Whether the engine runs in a page that gave it a canvas.
bool inBrowserPage();

// The page's sound (web/web_audio.cpp): a ring the page's audio worklet empties, paced by it once
// the page has started sound and by the clock before. The first one asks the page for a click.
std::unique_ptr<AudioSink> openWebAudioSink();

// A Logo process's stack in the web build: WebAssembly threads take their stacks from the engine's
// one block of memory, so each is far smaller than a native thread's reserve.
constexpr std::size_t kWebProcessStackSize = std::size_t(4) << 20;

} // namespace qm::platform
