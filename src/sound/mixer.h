// The mixer: one thread renders 10 ms blocks, pulling every playing source (sound/audio.h), adding
// them up and pushing the block into one audio sink. The program's mixer (audioOut()) pushes into
// the sink QUELMAR_AUDIO chooses; a mixer of its own, into any sink, is for tests and tools.
#pragma once

#include <memory>

#include "platform/audio/sinks.h"
#include "sound/audio.h"

namespace qm::sound {

// A mixer that starts at once, pushing into `sink` at the pace of the clock (or of the sink when it
// paces itself). Destroying it ends what still plays (each onEnd runs) and then closes the sink.
std::unique_ptr<AudioOut> makeMixer(std::unique_ptr<platform::AudioSink> sink);

} // namespace qm::sound
