// The window's keys on their way to the keyboard: window key events turned into key records, and the
// key events a person's keyboard gives for a named key (input scripts and tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "primitives/keyboard.h"
#include "platform/platform.h"

namespace qm {

// The record of a window's KeyDown or KeyUp: a key of the special-key table by its number (Pause as
// skBreak), any other by the last character it types (code page 1250); none for a key that types
// nothing (a lone Shift, Ctrl or Alt, or a dead key the input method keeps).
std::optional<KeyRecord> keyRecordOf(const platform::Event& e);

// The press of a key as a keyboard gives it (KeyUp is the same with the type changed): `name` is one
// character (UTF-8) or one of f1..f12, enter, esc, tab, backspace, left, right, up, down, home, end,
// pageup, pagedown, insert, delete, space, pause; `modifiers` platform::Modifier bits. The text is what the
// key types then: Ctrl with a letter its control character, Shift with a letter the capital.
// False when the name is none of these.
bool keyPressEvent(std::string_view name, std::uint32_t modifiers, platform::Event& out);

} // namespace qm
