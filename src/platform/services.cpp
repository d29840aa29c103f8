// The services of this machine's backends: POSIX sockets and threads, the sound sinks, and for the
// X11 backend the X11 clipboard.
#include "platform/services.h"

#include <atomic>

#include "platform/audio/sinks.h"
#include "platform/platform.h"
#include "platform/media.h"
#include "platform/posix/posix.h"
#include "platform/sockets.h"
#include "platform/speech.h"
#include "platform/thread.h"

namespace qm::platform {

std::unique_ptr<Clipboard> SystemServices::openClipboard() { return nullptr; }

std::unique_ptr<AudioSink> SystemServices::openAudioSink() { return openSinkOfChoice(); }

Sockets& SystemServices::sockets() { return posixSockets(); }

std::unique_ptr<SpeechSynthesiser> SystemServices::openSpeechSynthesiser() { return openBuiltSpeechSynthesiser(); }

std::unique_ptr<MediaStream> SystemServices::openMedia(const MediaSource& source, std::string& error) {
    return platform::openMedia(source, error);
}

std::size_t SystemServices::processStackSize() const { return kProcessStackSize; }

namespace {

std::atomic<Services*> g_replacement{nullptr};

} // namespace

Services& services() {
    if (Services* r = g_replacement.load()) return *r;
    // Chosen once: the backend's name cannot change while the program runs.
    static Services& chosen = servicesOf(chosenBackendName());
    return chosen;
}

void setServicesForTest(Services* replacement) { g_replacement.store(replacement); }

} // namespace qm::platform
