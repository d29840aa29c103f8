// What the main object's host primitives ask of the operating system: joystick devices,
// opening a web address in the user's browser, and fixed facts of the screen.
#pragma once

#include <string>
#include <vector>

namespace qm::platform {

// The joystick devices /dev/input/js0, js1, ... that exist (the count of the numbers up to
// the highest one present), and the numbers of those that answer when asked their state.
int joystickDeviceCount();
std::vector<int> presentJoysticks();

// Hands a web address to the desktop's opener (xdg-open, found on PATH), started with an
// argument vector and not waited for. 0 when it was started, else the system error number.
int openWebAddress(const std::string& address);

// The system metric of that number as this engine's windows look (0 for one it does not
// know), and the size of the character "X" in the fixed system font.
int systemMetric(int index);
int fixedFontWidth();
int fixedFontHeight();

} // namespace qm::platform
