// The main object's speech primitives: say, setvoice and voiceChooser.
#pragma once

#include "primitives/main_object.h"

namespace qm {

void registerSpeechPrimitives(tMainLogoObject& main);

} // namespace qm
