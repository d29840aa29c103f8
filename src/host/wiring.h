// Where the engine's layers are wired to each other: every hook and listener a lower layer offers
// and a higher one fills in (see wiring.cpp for the list).
#pragma once

namespace qm {

class Engine;

// Sets the hooks that last as long as the engine; called once by Engine::start, after every class
// and primitive is registered. unwireLayers takes back those that refer to the engine.
void wireLayers(Engine& engine);
void unwireLayers();

} // namespace qm
