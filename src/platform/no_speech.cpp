// A build without a speech library: there is no synthesiser, and nothing is spoken.
#include "platform/speech.h"

namespace qm::platform {

std::unique_ptr<SpeechSynthesiser> openBuiltSpeechSynthesiser() { return nullptr; }

} // namespace qm::platform
