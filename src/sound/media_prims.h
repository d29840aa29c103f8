// The main object's wave and media primitives: playwave, playfile and mci.
#pragma once

namespace qm {

class tMainLogoObject;

void registerMediaPrimitives(tMainLogoObject& main);

} // namespace qm
