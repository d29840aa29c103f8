// The POSIX implementations the services of this machine's backends hand out (platform/services.h).
#pragma once

namespace qm::platform {

class Sockets;

// The socket layer of POSIX sockets: one for the program, never destroyed (its threads may still be
// reporting while the program ends).
Sockets& posixSockets();

} // namespace qm::platform
