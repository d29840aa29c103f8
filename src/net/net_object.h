// The net object's Logo side: the Net class with its settings, commands and events.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "interp/context.h"

namespace qm {

class tMainLogoObject;
class tlogoobject;

// Objects travel between engines as project streams; the host, which reads and writes projects,
// says how. `write` gives the stream of what `what` names (as save names it: nil or the empty
// list for everything); `read` reads a stream into the running engine with the name/value pairs
// (a list) applied, as load does.
struct NetObjectStreams {
    std::vector<std::uint8_t> (*write)(ProcessContext& cx, tlogoobject* what) = nullptr;
    void (*read)(ProcessContext& cx, std::span<const std::uint8_t> stream, tlogoobject* pairs) = nullptr;
};

// Makes the Net class (a child of the main object) and starts handing what the network brings to
// Logo. Once per engine, in the start-up order.
void registerNetClass(tMainLogoObject& main, const NetObjectStreams& streams);
// At the end of a run, before the processes are stopped: nothing the network brings reaches Logo
// any more. Call without the global lock.
void stopNet();

} // namespace qm
