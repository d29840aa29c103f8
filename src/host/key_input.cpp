// Window key events into key records, and named keys into the events a keyboard gives.
#include "host/key_input.h"

#include <array>
#include <utility>

#include "objects/global_lock.h"
#include "values/language.h"

namespace qm {

namespace {

using platform::Key;

// One row of the special-key table: the platform key, the number a key record carries for it, and
// the name keyPressEvent accepts for it.
struct SpecialRow {
    Key key;
    std::uint16_t number;
    std::string_view name;  // as input scripts name it
};

// Both functions search this table from the front: keyRecordOf by key, keyPressEvent by name, so
// the first row that matches wins. Escape and Pause are not in it, and both functions handle them
// before the search. Clear goes by the name "num5".
constexpr std::array<SpecialRow, 26> kSpecials = {{
    {Key::F1, 59, "f1"},          {Key::F2, 60, "f2"},         {Key::F3, 61, "f3"},
    {Key::F4, 62, "f4"},          {Key::F5, 63, "f5"},         {Key::F6, 64, "f6"},
    {Key::F7, 65, "f7"},          {Key::F8, 66, "f8"},         {Key::F9, 67, "f9"},
    {Key::F10, 68, "f10"},        {Key::F11, 69, "f11"},       {Key::F12, 70, "f12"},
    {Key::Home, skHome, "home"},  {Key::Up, skUp, "up"},       {Key::PageUp, skPageUp, "pageup"},
    {Key::Left, skLeft, "left"},  {Key::Clear, skClear, "num5"}, {Key::Right, skRight, "right"},
    {Key::End, skEnd, "end"},     {Key::Down, skDown, "down"}, {Key::PageDown, skPageDown, "pagedown"},
    {Key::Insert, skInsert, "insert"}, {Key::Delete, skDelete, "delete"}, {Key::Enter, skEnter, "enter"},
    {Key::Backspace, skBackspace, "backspace"}, {Key::Tab, skTab, "tab"},
}};

// Only Shift, Alt and Control are carried over, and any other modifier bits are dropped; for
// example, kShift together with kControl gives ksShift | ksCtrl.
std::uint8_t shiftsOf(std::uint32_t modifiers) {
    return static_cast<std::uint8_t>(((modifiers & platform::kShift) ? ksShift : 0) | ((modifiers & platform::kAlt) ? ksAlt : 0) |
                                     ((modifiers & platform::kControl) ? ksCtrl : 0));
}

} // namespace

std::optional<KeyRecord> keyRecordOf(const platform::Event& e) {
    // Only key presses and releases make records; a release has the same fields as the press, with
    // release set.
    if (e.type != platform::EventType::KeyDown && e.type != platform::EventType::KeyUp) return std::nullopt;
    KeyRecord k;
    k.release = e.type == platform::EventType::KeyUp;
    k.shifts = shiftsOf(e.modifiers);
    switch (e.key) {
    // A modifier key alone gives no record; its state reaches the next key through shifts.
    case Key::Shift:
    case Key::Control:
    case Key::Alt: return std::nullopt;
    case Key::Escape: k.special = skEsc; return k;
    case Key::Pause: k.special = skBreak; return k;
    case Key::Character: {
        // A key that types two characters (a dead key the next key did not combine with) is
        // known by the second.
        const std::string text = utf8ToCp1250(e.text);
        // When the conversion yields no bytes, there is nothing to record.
        if (text.empty()) return std::nullopt;
        // Of a two-character text such as "xy" the record keeps 'y'; a zero last byte falls back
        // to the first byte.
        k.ch = static_cast<std::uint8_t>(text.back());
        if (k.ch == 0) k.ch = static_cast<std::uint8_t>(text.front());
        return k;
    }
    default:
        // Keys with neither a case above nor a table row give no record.
        for (const SpecialRow& r : kSpecials)
            if (r.key == e.key) {
                k.special = r.number;
                return k;
            }
        return std::nullopt;
    }
}

bool keyPressEvent(std::string_view name, std::uint32_t modifiers, platform::Event& out) {
    // Resetting first leaves no text or other field from an earlier use of `out`.
    out = platform::Event{};
    out.type = platform::EventType::KeyDown;
    // Only the three modifiers the key record knows are kept in the event.
    out.modifiers = modifiers & (platform::kShift | platform::kControl | platform::kAlt);
    if (name == "esc" || name == "pause") {
        out.key = name == "esc" ? Key::Escape : Key::Pause;
        return true;
    }
    for (const SpecialRow& r : kSpecials)
        if (r.name == name) {
            out.key = r.key;
            return true;
        }
    // A name must come out as one code page 1250 byte of at least 32, so names such as "foo" or a
    // control character return false. "space" is named because it is a word, not a character.
    std::string c = name == "space" ? std::string(" ") : utf8ToCp1250(name);
    if (c.size() != 1 || static_cast<unsigned char>(c[0]) < 32) return false;
    unsigned char ch = static_cast<unsigned char>(c[0]);
    const unsigned char upper = kUpperCp1250[ch];
    // Control takes precedence over Shift. An upper value of 65 becomes 1, while an upper value
    // outside 64..95 leaves Control without effect, and Shift (if held) still applies.
    if ((modifiers & platform::kControl) && upper >= 64 && upper < 96) ch = static_cast<unsigned char>(upper - 64);
    else if (modifiers & platform::kShift) ch = upper;
    out.key = Key::Character;
    // The byte goes back to UTF-8 because event text is UTF-8.
    out.text = cp1250ToUtf8(std::string(1, static_cast<char>(ch)));
    return true;
}

} // namespace qm
