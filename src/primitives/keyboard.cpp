// The main window's keyboard: key records, their forms and names, the key buffer, the key menus
// and the primitives key?, key, lastkey and readkey.
#include "primitives/keyboard.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "objects/global_lock.h"
#include "values/language.h"
#include "objects/process.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// The internal names of the special keys, by number from F1 (59) to Esc (87); 74 and 78 are no key.
constexpr std::array<std::string_view, 29> kSpecialNames = {
    "f1",   "f2",    "f3",    "f4",     "f5",  "f6",   "f7",    "f8",       "f9",     "f10",
    "f11",  "f12",   "home",  "up",     "pageup", "nokey", "left", "num5",  "right",  "nokey",
    "end",  "down",  "pagedown", "insert", "delete", "enter", "backspace", "tab", "esc",
};

// Numbers outside F1..Esc, such as skNone, skBreak and skAnyKey, give "nokey". For example, skUp
// (72) is index 13, which is "up".
std::string_view specialName(std::uint16_t n) {
    if (n < skF1 || n > skEsc) return "nokey";
    return kSpecialNames[n - skF1];
}

bool isUpperLetter(unsigned char c) { return kUpperCp1250[c] == c && kFoldAnsi[c] >= 'A' && kFoldAnsi[c] <= 'Z'; }
// Any character that kUpperCp1250 changes counts as lower case.
bool isLowerLetter(unsigned char c) { return kUpperCp1250[c] != c; }

// The current language's spelling, from the "keynames" group, of an internal key name or prefix.
std::string keynamesWord(std::string_view key) { return firstWord("keynames", key); }

// An skAnyKey entry matches every record, releases included. Otherwise the special number, the
// release flag and the modifiers must all be equal, and the character is compared only for
// character keys.
bool matches(const KeyRecord& entry, const KeyRecord& k) {
    if (entry.special == skAnyKey) return true;
    if (entry.special != k.special || entry.release != k.release || entry.shifts != k.shifts) return false;
    return k.special != skNone || entry.ch == k.ch;
}

// Takes `prefix` (compared as names are) from the front of `text`.
bool takePrefix(std::string& text, const std::string& prefix) {
    // The text must be longer than the prefix, so taking a prefix never empties it; an empty
    // prefix (no translation) never matches.
    if (prefix.empty() || text.size() <= prefix.size()) return false;
    if (!sameName(std::string_view(text).substr(0, prefix.size()), prefix)) return false;
    text.erase(0, prefix.size());
    return true;
}

} // namespace

// For example, Ctrl+A arriving as character 1 with ksCtrl loses the ctrl bit, and 'A' with Shift
// alone loses Shift. A lower-case letter with Alt becomes its upper-case form, keeping Alt.
KeyRecord normaliseKey(KeyRecord k) {
    if (k.special != skNone) return k;
    const unsigned char c = k.ch;
    if (c < 32) k.shifts &= static_cast<std::uint8_t>(~ksCtrl);
    else if (isUpperLetter(c) && k.shifts == ksShift) k.shifts = 0;
    else if (isLowerLetter(c) && k.shifts != 0) k.ch = kUpperCp1250[c];
    return k;
}

std::int32_t keyCode(const KeyRecord& k) {
    switch (k.special) {
    // The cast to unsigned char keeps character codes in 0..255.
    case skNone: return static_cast<unsigned char>(k.ch);
    case skEnter: return 13;
    case skBackspace: return 8;
    case skTab: return 9;
    case skEsc: return 27;
    // Other special keys answer their negated number: F1 gives -59 and Up gives -72.
    default: return -static_cast<std::int32_t>(k.special);
    }
}

std::string keyCharacter(const KeyRecord& k) {
    switch (k.special) {
    case skNone: return std::string(1, static_cast<char>(k.ch));
    case skEnter: return "\r";
    case skTab: return "\t";
    // Backspace, Esc and every other special key give the empty word.
    default: return {};
    }
}

std::string keyName(const KeyRecord& k) {
    std::string name;
    bool controlCharacter = false;
    if (k.special != skNone) {
        name = keynamesWord(specialName(k.special));
    } else if (k.ch == ' ') {
        name = keynamesWord("space");
    } else if (static_cast<unsigned char>(k.ch) < 32) {
        // A control character is named by Ctrl with the character 64 above it, so code 1 is ctrl.
        // followed by 'A'. The flag keeps a second ctrl. from being added.
        name = keynamesWord("ctrl.") + static_cast<char>(k.ch + 64);
        controlCharacter = true;
    } else {
        name = std::string(1, static_cast<char>(k.ch));
    }
    if ((k.shifts & ksCtrl) && !controlCharacter) name = keynamesWord("ctrl.") + name;
    // For a plain character, Shift is shown only together with Ctrl or Alt, since the character's
    // case already carries Shift. Shift+F1 gets "shift.", but Shift+'A' is just "A".
    if ((k.shifts & ksShift) && (k.special != skNone || (k.shifts & (ksCtrl | ksAlt)))) name = keynamesWord("shift.") + name;
    if (k.shifts & ksAlt) name = keynamesWord("alt.") + name;
    if (k.release) name = keynamesWord("off.") + name;
    return name;
}

bool parseKeyName(const std::string& cp1250, KeyRecord& out) {
    std::string text = cp1250;
    KeyRecord k;
    // Prefixes in the order keyName puts them, each also in its internal spelling.
    struct Prefix {
        const char* key;
        std::uint8_t bit;  // 0: the release flag
    };
    // Each prefix is tried once, in keyName's order from the outside in. "off.alt.x" parses, but
    // "alt.off.x" leaves "off.x", which is longer than one character and so gives false.
    const Prefix prefixes[] = {{"off.", 0}, {"alt.", ksAlt}, {"shift.", ksShift}, {"ctrl.", ksCtrl}};
    for (const Prefix& p : prefixes) {
        // The translated spelling is tried first, then the internal one.
        if (takePrefix(text, keynamesWord(p.key)) || takePrefix(text, p.key)) {
            if (p.bit == 0) k.release = true;
            else k.shifts |= p.bit;
        }
    }
    if (text.empty()) return false;
    for (std::uint16_t n = skF1; n <= skEsc; ++n) {
        const std::string_view internal = specialName(n);
        // Skips the two unused slots, 74 and 78.
        if (internal == "nokey") continue;
        if (sameName(text, keynamesWord(internal)) || sameName(text, internal)) {
            k.special = n;
            out = k;
            return true;
        }
    }
    if (sameName(text, keynamesWord("space")) || sameName(text, "space")) text = " ";
    if (text.size() != 1) return false;
    unsigned char c = static_cast<unsigned char>(text[0]);
    // Ctrl with a letter (or @ [ \ ] ^ _) is the control character it types.
    if ((k.shifts & ksCtrl) && kUpperCp1250[c] >= 64 && kUpperCp1250[c] < 96) c = static_cast<unsigned char>(kUpperCp1250[c] - 64);
    k.ch = c;
    out = normaliseKey(k);
    return true;
}

// ---- the keyboard ----

Keyboard& keyboard() {
    // A function-local static is built on first use, and its initialisation is thread-safe.
    static Keyboard k;
    return k;
}

void Keyboard::append(std::vector<KeyRecord>& into, const KeyRecord& k) {
    // The buffer grows by 100 records at a time up to 400; when full the newest is overwritten.
    if (into.size() < kMaxBuffered) {
        // Capacity grows by exactly 100 each time, so the 400 limit is reached in four steps. At
        // the limit, the 401st key replaces the 400th, and older keys are kept.
        if (into.size() == into.capacity()) into.reserve(into.capacity() + 100);
        into.push_back(k);
    } else {
        into.back() = k;
    }
}

void Keyboard::keyEvent(KeyRecord k) {
    QM_ASSERT_LOCK_HELD();
    const bool press = !k.release;
    // The focus hook sees the raw record before everything else, the Esc hook included.
    if (focusHook && focusHook(k)) return;
    // The Esc hook does not consume the key; it goes on to the selection hook and further.
    if (press && k.special == skEsc && escapeHook) escapeHook();
    if (press && selectionHook && selectionHook(k)) return;
    const bool menusApply = acceptKeyMenus && !m_menus.empty();
    // This test comes before the Ctrl+Break test, so with no menus and buffering off, Break
    // changes nothing.
    if (!menusApply && !m_buffering) return;  // the focused control has it
    // Ctrl+Break comes as Ctrl with the Pause key, which no record names: it only turns buffering off.
    if (k.special == skBreak) {
        if (press && (k.shifts & ksCtrl)) m_buffering = false;
        return;
    }
    // The hooks above see the record as it came; the menus and the buffer see it normalised.
    k = normaliseKey(k);
    // The scan only asks whether any entry matches, so the current key changes only for a matching
    // key. A release can run menus but is never buffered.
    if (menusApply && std::any_of(m_menus.rbegin(), m_menus.rend(), [&](const KeyMenuEntry& e) { return matches(e.key, k); }))
        runKeyMenus(k);
    if (!m_buffering || !press) return;
    std::lock_guard g(m_mutex);
    append(m_buffer, k);
    // Stored with release ordering, so keyWaiting and waiting processes can read the count without
    // m_mutex.
    m_count.store(m_buffer.size(), std::memory_order_release);
    // Each process waiting in takeKey is woken, and m_hostWait wakes the host's own thread.
    for (tLogoprocess* p : m_waiters) p->signal([] {});
    m_hostWait.notify_all();
}

bool Keyboard::keyWaiting() { return m_count.load(std::memory_order_acquire) > 0; }

std::size_t Keyboard::buffered() { return m_count.load(std::memory_order_acquire); }

std::vector<KeyRecord> Keyboard::bufferedKeys() {
    std::lock_guard g(m_mutex);
    return m_buffer;
}

std::optional<KeyRecord> Keyboard::currentKey() {
    std::lock_guard g(m_mutex);
    if (!m_hasCurrent) return std::nullopt;
    return m_current;
}

// The first attempt keeps the global lock. Waiting releases it through UnlockedScope so that
// keyEvent, which holds it, can add keys. The global lock is taken before m_mutex, never the other
// way round.
KeyRecord Keyboard::takeKey(ProcessContext& cx) {
    tLogoprocess* self = currentProcess(cx);
    // Called with m_mutex held. Removing from the front costs at most 400 moves.
    auto takeOne = [this](KeyRecord& out) {
        if (m_buffer.empty()) return false;
        out = m_buffer.front();
        m_buffer.erase(m_buffer.begin());
        m_count.store(m_buffer.size(), std::memory_order_release);
        m_current = out;
        m_hasCurrent = true;
        return true;
    };
    KeyRecord k;
    {
        std::unique_lock l(m_mutex);
        if (takeOne(k)) return k;
    }
    // Waits on the process's own signal, which a buffered key or a stop request sets.
    UnlockedScope unlocked;
    std::unique_lock l(m_mutex);
    // The process registers before checking the buffer again, so a key arriving in between still
    // signals it.
    if (self) m_waiters.push_back(self);
    for (;;) {
        if (takeOne(k)) break;
        if (self) {
            l.unlock();
            // m_mutex is released during the wait so that keyEvent can append and signal.
            self->waitUntil([this] { return m_count.load(std::memory_order_acquire) > 0; });
            l.lock();
            // A stop request leaves the loop without taking a key; any buffered key stays for the
            // next reader.
            if (self->stopRequested()) break;
        } else {
            // The host's thread is not a process and has no signal, so it waits on the condition
            // variable. The predicate guards against spurious wakeups.
            m_hostWait.wait(l, [this] { return !m_buffer.empty(); });
        }
    }
    if (self) m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), self));
    if (self && self->stopRequested()) {
        l.unlock();
        // m_mutex is released before the throw; UnlockedScope's destructor takes the global lock
        // again.
        throw eTerminateException();  // the lock is taken again on the way out
    }
    return k;
}

// The current key is kept. Capacity left over from a burst shrinks back to 100 records.
void Keyboard::clearKeys() {
    std::lock_guard g(m_mutex);
    m_buffer.clear();
    m_menuQueue.clear();
    if (m_buffer.capacity() > 100) {
        m_buffer.shrink_to_fit();
        m_buffer.reserve(100);
    }
    if (m_menuQueue.capacity() > 100) {
        m_menuQueue.shrink_to_fit();
        m_menuQueue.reserve(100);
    }
    m_count.store(0, std::memory_order_release);
}

void Keyboard::reset() {
    QM_ASSERT_LOCK_HELD();
    clearKeys();
    {
        std::lock_guard g(m_mutex);
        m_current = {};
        m_hasCurrent = false;
    }
    // reset also turns key menus back on and forgets every owner's entries and setting.
    m_buffering = true;
    acceptKeyMenus = true;
    m_menus.clear();
    m_settings.clear();
}

void Keyboard::setKeyMenu(tmultiobject* owner, std::vector<KeyMenuEntry> entries, tlogoobject* setting) {
    QM_ASSERT_LOCK_HELD();
    // The entries of erased objects go too: nothing runs them any more.
    std::erase_if(m_menus, [owner](const KeyMenuEntry& e) { return e.owner.get() == owner || e.owner->erased; });
    std::erase_if(m_settings, [](const Setting& s) { return s.owner->erased; });
    for (KeyMenuEntry& e : entries) m_menus.push_back(std::move(e));
    std::erase_if(m_settings, [owner](const Setting& s) { return s.owner.get() == owner; });
    // An empty setting is not stored, so keyMenuOf answers a fresh empty list for it.
    if (setting && !setting->IsEmpty()) m_settings.push_back({Ref<tmultiobject>(owner), Ref<tlogoobject>(setting)});
}

tlogoobject* Keyboard::keyMenuOf(tmultiobject* owner) {
    for (const Setting& s : m_settings)
        if (s.owner.get() == owner) return s.value.get();
    return makeEmptyList();
}

// The current key is set here, so lastkey reports a key that ran menus. A queued key becomes
// current only when its turn comes.
void Keyboard::runKeyMenus(const KeyRecord& k) {
    {
        std::lock_guard g(m_mutex);
        // One action at a time: a key that comes meanwhile waits for the actions under way.
        if (m_runningActions > 0) {
            append(m_menuQueue, k);
            return;
        }
        m_current = k;
        m_hasCurrent = true;
    }
    // Called outside m_mutex, because startActions takes it for each action it starts.
    startActions(k);
}

void Keyboard::startActions(const KeyRecord& k) {
    tmultiobject* previous = nullptr;
    // A copy: an action may change the table while the others are being started.
    const std::vector<KeyMenuEntry> menus = m_menus;
    for (const KeyMenuEntry& e : menus) {
        tmultiobject* owner = e.owner.get();
        // Skipping an owner equal to previous means each owner starts at most one action per key,
        // the first of its matching entries in table order.
        if (!matches(e.key, k) || owner == previous || owner->erased) continue;
        if (ownerShown && !ownerShown(owner)) continue;
        previous = owner;
        {
            std::lock_guard g(m_mutex);
            // Counted before the start, so an action that finishes at once cannot bring the count
            // to 0 while others are still being started.
            ++m_runningActions;
        }
        ProcessSetup setup;
        setup.name = processes().uniqueName("@" + owner->name + "keymenu");
        setup.kind = pkKeyMenu;
        setup.object = owner;
        setup.instructions = e.action;
        setup.scope = std::make_unique<tLogoLocaltab>();
        setup.onFinished = [this] { actionFinished(); };
        setup.callbackObject = owner;
        if (!processes().start(std::move(setup))) {  // shutting down: nothing runs any more
            std::lock_guard g(m_mutex);
            // A failed start takes back its count, so nothing stays held for a process that never
            // runs.
            --m_runningActions;
        }
    }
}

void Keyboard::actionFinished() {
    for (;;) {
        KeyRecord next;
        {
            std::lock_guard g(m_mutex);
            // Each pass decrements once: first for the finished action, then for the hold taken on
            // the pass before. For example, the last action ends and the queue holds K: the hold
            // makes 1, K's two actions make 3, and the next pass leaves 2 and returns. If K starts
            // nothing, the count returns to 0 and the next queued key follows.
            if (--m_runningActions > 0 || m_menuQueue.empty()) return;
            next = m_menuQueue.front();
            m_menuQueue.erase(m_menuQueue.begin());
            m_current = next;
            m_hasCurrent = true;
            ++m_runningActions;  // held while the next key's actions start
        }
        startActions(next);
    }
}

// ---- the keyMenu setting ----

tlogoobject* getKeyMenu(tmultiobject* self) { return keyboard().keyMenuOf(self); }

// For example, [f1 [print 1] ctrl.a [stop]] gives two entries. The whole list is parsed before the
// table changes, so an error leaves the earlier entries in place. The empty list ends the loop at
// once and clears the owner's entries.
void setKeyMenu(tmultiobject* self, tlogoobject* v) {
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    std::vector<KeyMenuEntry> entries;
    for (tLogoList* cell = static_cast<tLogoList*>(v); cell && !cell->IsEmpty(); cell = cell->rest) {
        tlogoobject* name = cell->element;
        KeyMenuEntry e;
        // A name that is not a word or names no key is erUnknownKeyMenu naming it.
        if (!name->IsWord() || !parseKeyName(name->GetText(), e.key)) throw eLogoException(erUnknownKeyMenu, name);
        tLogoList* actionCell = cell->rest;
        // A key name with no action after it is erBadStructure naming the whole list.
        if (!actionCell || actionCell->IsEmpty()) throw eLogoException(erBadStructure, v);
        if (!actionCell->element->IsList()) throw eLogoException(erExpectList, actionCell->element);
        e.owner = self;
        e.action = actionCell->element;
        entries.push_back(std::move(e));
        // The loop's step then moves past the action to the next key name.
        cell = actionCell;
    }
    keyboard().setKeyMenu(self, std::move(entries), v);
}

// ---- primitives ----

namespace {

// Answers at once without waiting, from the lock-free count.
void primKeyP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(keyboard().keyWaiting())); }

void primKey(ProcessContext& cx, int32_t n) {
    const KeyRecord k = keyboard().takeKey(cx);
    finish(cx, n, makeRawWord(keyName(k)));
}

// The empty word before any key has been taken.
void primLastkey(ProcessContext& cx, int32_t n) {
    const std::optional<KeyRecord> k = keyboard().currentKey();
    // The empty word until a key has been taken from the buffer or by the key menus.
    finish(cx, n, makeRawWord(k ? keyName(*k) : std::string()));
}

// (readkey 0) only empties the buffers; no input, or any other first input, waits for a key.
void primReadkey(ProcessContext& cx, int32_t n) {
    if (n > 1) throw eLogoException(erTooManyInputs);
    if (n == 1) {
        tlogoobject* v = input(cx, n, 0);
        // ToReal is compared, so 0.0 also counts as 0. A word input or a non-zero number waits for
        // a key.
        if (v->IsNumber() && v->ToReal() == 0) {
            keyboard().clearKeys();
            finish(cx, n, nullptr);
            return;
        }
    }
    const KeyRecord k = keyboard().takeKey(cx);
    // Answers the code form: F1 gives -59 and Enter gives 13.
    finish(cx, n, makeInt(keyCode(k)));
}

const PrimitiveRow kKeyboardPrimitives[] = {
    {"readkey", DescKind::Main, 0, true, etFun, primReadkey},
    {"lastkey", DescKind::Main, 0, false, etFun, primLastkey},
    {"key", DescKind::Main, 0, false, etFun, primKey},
    {"key?", DescKind::Main, 0, false, etFun, primKeyP},
};

} // namespace

void registerKeyboardPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kKeyboardPrimitives); }

} // namespace qm
