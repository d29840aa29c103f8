// The host primitives' services in a browser: no joystick devices, and a web address opens in a new
// tab of the browser the player runs in.
#include "platform/host_services.h"

namespace qm::platform {

extern "C" void qm_page_open(const char* address);  // library_page.js

int joystickDeviceCount() { return 0; }

std::vector<int> presentJoysticks() { return {}; }

int openWebAddress(const std::string& address) {
    qm_page_open(address.c_str());
    return 0;
}

} // namespace qm::platform
