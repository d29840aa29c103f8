// The main window's keyboard: the key buffer that Logo's key primitives read, the key-menu table
// and queue with the "@... keymenu" processes, key records and their three forms, and key names.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "interp/context.h"
#include "primitives/main_object.h"

namespace qm {

class tLogoprocess;

// Modifier bits of a key record.
enum KeyShift : std::uint8_t { ksShift = 1, ksAlt = 2, ksCtrl = 4 };

// Special-key numbers. A key without one is known by its character.
enum SpecialKey : std::uint16_t {
    skNone = 0,
    skBreak = 1,   // only between a window and the keyboard: Pause/Break, which no record keeps
    skAnyKey = 3,  // only in key-menu entries: matches every key
    skF1 = 59,     // F1..F12 are 59..70
    skHome = 71, skUp = 72, skPageUp = 73, skLeft = 75, skClear = 76, skRight = 77,
    skEnd = 79, skDown = 80, skPageDown = 81, skInsert = 82, skDelete = 83,
    skEnter = 84, skBackspace = 85, skTab = 86, skEsc = 87,
};

struct KeyRecord {
    bool release = false;
    std::uint16_t special = skNone;
    std::uint8_t shifts = 0;  // KeyShift bits
    std::uint8_t ch = 0;      // code page 1250
    friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
};

// The rules every record follows before it is buffered or matched: a control character loses the
// ctrl bit (its code says Ctrl already), an upper-case letter with Shift alone loses Shift, and a
// lower-case letter with any modifier becomes upper case.
KeyRecord normaliseKey(KeyRecord k);

// The three forms a key is handed out in: the code of readkey (F1 gives -59; Enter, Backspace, Tab
// and Esc their control codes; a character its code), the one-character word of readchar (Enter
// and Tab as their control characters, other special keys the empty word) and the name of key and
// lastkey in the current language (prefixes from the "keynames" group: "off." "alt." "shift."
// "ctrl." outside in, so a released Ctrl+Alt+F1 is off.alt.ctrl.f1).
std::int32_t keyCode(const KeyRecord& k);
std::string keyCharacter(const KeyRecord& k);
std::string keyName(const KeyRecord& k);
// A key name as keyName writes it (any case, the internal spellings too) back into a record; false
// when the text names no key.
bool parseKeyName(const std::string& cp1250, KeyRecord& out);

// One key-menu entry: the key it waits for (skAnyKey: every key), whose it is, what it runs.
struct KeyMenuEntry {
    KeyRecord key;
    Ref<tmultiobject> owner;
    Ref<tlogoobject> action;
};

// The keyboard of the one main window. Key events come from the thread that feeds them (the window
// run's key relay, a script, a test primitive) with the global lock held; Logo processes wait for
// keys without it. The key buffer, the key-menu queue, the current key and the count of running
// key-menu actions are guarded by the keyboard's own lock (taken after the global lock, never the
// other way round); the key-menu table changes only under the global lock.
class Keyboard {
public:
    static constexpr std::size_t kMaxBuffered = 400;

    // One key press or release of the window, with the global lock held: the control that has the
    // window's focus takes it first (the focus hook); then Esc on a press calls the Esc hook; Ctrl+Break on a press turns key buffering off; then the record is
    // normalised, runs the key menus it matches and, while buffering is on, a press is buffered.
    void keyEvent(KeyRecord k);

    // ---- what Logo's primitives read ----
    bool keyWaiting();
    // Waits (without the global lock) until a key is buffered, makes it the current key and
    // answers it. A stop request ends the wait and the process at once.
    KeyRecord takeKey(ProcessContext& cx);
    // The key taken last (from the buffer, or by the key menus); none before the first.
    std::optional<KeyRecord> currentKey();
    // Empties the key buffer and the key-menu queue.
    void clearKeys();
    std::size_t buffered();
    // Copies of the buffer, oldest first (tests look at what is kept).
    std::vector<KeyRecord> bufferedKeys();

    bool buffering() const { return m_buffering; }
    void setBuffering(bool on) { m_buffering = on; }

    // ---- key menus (global lock held) ----
    // Replaces the owner's entries by those of its keyMenu setting, appended at the end of the table.
    // `setting` is what the owner's keyMenu setting gives back (the empty list: no entries).
    void setKeyMenu(tmultiobject* owner, std::vector<KeyMenuEntry> entries, tlogoobject* setting);
    // The owner's setting as it was given (the empty list when none).
    tlogoobject* keyMenuOf(tmultiobject* owner);
    bool acceptKeyMenus = true;
    // Whose key menus may run: an owner on the current page or the main window itself. Set by the
    // host; unset: every owner.
    std::function<bool(tmultiobject*)> ownerShown;
    // The control with the window's keyboard focus, if any, sees every key first; true when it took
    // it, which then goes no further. Set by whoever keeps the controls; global lock held.
    std::function<bool(const KeyRecord&)> focusHook;
    // Esc on a press releases the window's active tool button; set by whoever keeps tool buttons.
    // Called with the global lock held, before the key is recorded.
    std::function<void()> escapeHook;
    // While a selection exists, a key press goes to it first; true when it took the press, which then
    // goes no further. Set by whoever keeps the selection; called with the global lock held.
    std::function<bool(const KeyRecord&)> selectionHook;
    // Forgets every key, entry and queued key and turns buffering back on (a new engine or project).
    void reset();

private:
    void runKeyMenus(const KeyRecord& k);        // global lock held
    void startActions(const KeyRecord& k);       // global lock held, m_mutex not
    void actionFinished();                       // global lock held
    static void append(std::vector<KeyRecord>& into, const KeyRecord& k);

    std::mutex m_mutex;
    std::condition_variable m_hostWait;  // waits of the host's own thread, which is no process
    std::vector<KeyRecord> m_buffer;     // m_mutex
    std::vector<KeyRecord> m_menuQueue;  // m_mutex
    KeyRecord m_current;                 // m_mutex
    bool m_hasCurrent = false;           // m_mutex
    int m_runningActions = 0;            // m_mutex
    std::atomic<std::size_t> m_count{0};  // m_buffer's size, read by waiting processes without m_mutex
    std::vector<tLogoprocess*> m_waiters;  // m_mutex: processes waiting in takeKey
    bool m_buffering = true;
    std::vector<KeyMenuEntry> m_menus;  // global lock
    struct Setting {
        Ref<tmultiobject> owner;
        Ref<tlogoobject> value;
    };
    std::vector<Setting> m_settings;  // global lock
};

Keyboard& keyboard();

// The keyMenu setting of any object: a list of key names (as key gives them) each followed by the
// instruction list that the key runs; an unknown key name is error 141.
tlogoobject* getKeyMenu(tmultiobject* self);
void setKeyMenu(tmultiobject* self, tlogoobject* v);

// key?, key, lastkey and readkey.
void registerKeyboardPrimitives(tMainLogoObject& main);

} // namespace qm
