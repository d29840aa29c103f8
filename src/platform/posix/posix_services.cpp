// The services of this machine's backends: POSIX sockets and threads, the sound sinks, speech and
// media decoding as built; the X11 backend adds the X11 clipboard (backends.cpp).
#include "platform/audio/sinks.h"
#include "platform/media.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "platform/services.h"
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

// kProcessStackSize holds every nesting the evaluator allows.
int32_t SystemServices::logoDepthLimit() const { return 0; }

} // namespace qm::platform
