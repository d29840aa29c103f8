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

// The page's clipboard (web/web_clipboard.cpp): the engine's own, its text also offered to the
// browser's clipboard, and the browser's text when the page pastes.
std::unique_ptr<Clipboard> openWebClipboard();

// The page's sound (web/web_audio.cpp): a ring the page's audio worklet empties, paced by it once
// the page has started sound and by the clock before. The first one asks the page for a click.
std::unique_ptr<AudioSink> openWebAudioSink();

// A Logo process's stack in the web build: WebAssembly threads take their stacks from the engine's
// one block of memory (2 GB at most), so each is far smaller than a native thread's reserve. A nested
// Logo call takes about 500 bytes of it: 8 MB hold the evaluator's 10,000 with room to spare.
constexpr std::size_t kWebProcessStackSize = std::size_t(8) << 20;

// The deepest nesting of Logo runs a process of the web build survives, with room to spare; deeper
// runs are error 195 (stack overflow), as on a native build past its own limit. What runs out first is
// the call stack of the JavaScript engine, which keeps WebAssembly's calls apart from the memory above
// and gives each worker thread a stack of its own size.
// Under Node.js the workers are made with 64 MB (apps/web_node_env.js): the evaluator's own limit holds.
constexpr std::int32_t kWebNodeLogoDepthLimit = 10000;
// In a browser the worker's stack is the browser's choice. Measured in Chromium 156: a procedure
// calling itself as an input (the costliest kind per run) got 500 deep and not 600; through `run` or
// a `map` template, 900 runs and not 1,000.
constexpr std::int32_t kWebPageLogoDepthLimit = 400;

} // namespace qm::platform
