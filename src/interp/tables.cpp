// Name tables, variable entries and the dispatch of operations to a value's type.
#include "interp/tables.h"

#include "interp/context.h"
#include "interp/dictionary.h"
#include "interp/name_codes.h"

namespace qm {

// When this is set, add marks every entry given to any table with tfSystem, and EraseAll never
// removes such entries. The flag is global, so it affects each table that gets an entry while it
// is set.
bool g_systemDefinitions = false;
// This is atomic, so reading or changing it from several threads is not a data race. It starts at
// 1.
std::atomic<uint64_t> g_lookupGeneration{1};

std::string tTabDesc::NameText() const { return nameCodes().textOf(nameCode); }

// The lookup generation is bumped before the chain is freed. The next pointer is read before each
// delete, because it goes away with the entry.
tLogoTab::~tLogoTab() {
    bumpLookupGeneration();
    for (tTabDesc* e = m_head; e;) {
        tTabDesc* next = e->chainNext;
        delete e;
        e = next;
    }
}

// This builds the "do not know how to" error with the name's text attached, but does not throw it;
// GetEntry and remove throw it.
eLogoException tLogoTab::missing(int32_t code) const {
    auto e = eLogoException::withNameCode(erDoNotKnowHowTo, code);
    e.name = nameCodes().textOf(code);
    return e;
}

tTabDesc* tLogoTab::GetEntry(int32_t code) const {
    if (tTabDesc* e = FindEntry(code)) return e;
    throw missing(code);
}

// Codes at or above kHighCodes live in a map rather than the array; a code not in the map gives
// null.
tTabDesc* tLogoTab::findHigh(int32_t code) const {
    auto it = m_highEntries.find(code);
    return it == m_highEntries.end() ? nullptr : it->second;
}

// Tables grow in steps of 512 codes so that names interned together share one array.
void tLogoTab::cover(int32_t c) {
    // On the first code, the window starts 256 below it (never below 1) and spans 513 slots: code
    // 1000 gives 744..1256. When growing, a code less than 512 beyond an edge moves that edge by
    // 512; a code farther out becomes the edge itself.
    if (c < 1) throw eLogoException::withNameCode(erInternLogoTab, c);
    if (m_entries.empty()) {
        m_low = c - 256 > 1 ? c - 256 : 1;
        m_high = m_low + 512;
        m_entries.assign(static_cast<size_t>(m_high - m_low + 1), nullptr);
        return;
    }
    int32_t low = m_low, high = m_high;
    if (c < low) low = (low - c < 512) ? (low - 512 > 1 ? low - 512 : 1) : c;
    if (c > high) high = (c - high < 512) ? high + 512 : c;
    if (low == m_low && high == m_high) return;
    std::vector<tTabDesc*> grown(static_cast<size_t>(high - low + 1), nullptr);
    // Each old entry shifts by the number of slots added below, so its slot stays at code minus
    // m_low. For example, when low drops from 744 to 232, old slot 0 moves to slot 512.
    for (size_t i = 0; i < m_entries.size(); ++i) grown[i + static_cast<size_t>(m_low - low)] = m_entries[i];
    m_entries.swap(grown);
    m_low = low;
    m_high = high;
}

// This only unlinks from the chain, fixing the head or tail when e sits at an end; callers clear
// the array or map slot themselves.
void tLogoTab::unlink(tTabDesc* e) {
    if (e->chainPrev) e->chainPrev->chainNext = e->chainNext;
    else m_head = e->chainNext;
    if (e->chainNext) e->chainNext->chainPrev = e->chainPrev;
    else m_tail = e->chainPrev;
    e->chainNext = e->chainPrev = nullptr;
}

// Only the chain order changes, not the slot, and only for this table's entries.
void tLogoTab::moveToFront(tTabDesc* entry) {
    if (entry->table != this || entry == m_head) return;
    unlink(entry);
    entry->chainNext = m_head;
    if (m_head) m_head->chainPrev = entry;
    else m_tail = entry;
    m_head = entry;
}

void tLogoTab::add(tTabDesc* entry) {
    int32_t c = entry->nameCode;
    // The table owns what it is given, also when it refuses it.
    if (c < 1) {
        delete entry;
        throw eLogoException::withNameCode(erInternLogoTab, c);
    }
    if (g_systemDefinitions) entry->flags |= tfSystem;
    bumpLookupGeneration();
    // A code already present is replaced: the old entry is unlinked and deleted before the new one
    // takes its place.
    if (c >= kHighCodes) {
        auto it = m_highEntries.find(c);
        if (it != m_highEntries.end()) {
            unlink(it->second);
            delete it->second;
        }
        m_highEntries[c] = entry;
    } else {
        cover(c);
        tTabDesc*& slot = m_entries[static_cast<size_t>(c - m_low)];
        if (slot) {
            unlink(slot);
            delete slot;
        }
        slot = entry;
    }
    // New entries always join the tail, so the chain keeps the order of addition except where
    // moveToFront has changed it.
    entry->table = this;
    entry->chainPrev = m_tail;
    entry->chainNext = nullptr;
    if (m_tail) m_tail->chainNext = entry;
    else m_head = entry;
    m_tail = entry;
}

// A missing code returns false without bumping the lookup generation. The slot is cleared before
// the entry is deleted, so no lookup can reach the freed entry.
bool tLogoTab::removeIfPresent(int32_t c) {
    tTabDesc* e = FindEntry(c);
    if (!e) return false;
    bumpLookupGeneration();
    if (c >= kHighCodes) m_highEntries.erase(c);
    else m_entries[static_cast<size_t>(c - m_low)] = nullptr;
    unlink(e);
    delete e;
    return true;
}

void tLogoTab::remove(int32_t c) {
    if (!removeIfPresent(c)) throw missing(c);
}

// Codes are gathered first because removing an entry frees the chainNext the loop would follow.
void tLogoTab::EraseAll(int32_t exceptCode) {
    std::vector<int32_t> doomed;
    for (tTabDesc* e = m_head; e; e = e->chainNext)
        if (!(e->flags & tfSystem) && e->nameCode != exceptCode) doomed.push_back(e->nameCode);
    for (int32_t c : doomed) removeIfPresent(c);
}

// ---- variables ----

void tLogoVarDesc::setValue(tlogoobject* v) {
    // A pooled box is never kept in a variable; it goes back to its pool.
    if (v && v->pooled) v = v->Clone();
    // When AssignInPlace returns true, the variable keeps its current object and assign is
    // skipped.
    if (value && v && value->AssignInPlace(v)) return;
    assign(value, v);
}

std::string tLogoVarDesc::DefinitionText() {
    if (!value) return uiString("strings", "novalue");
    return value->ShowText(true);
}

eLogoException tLogoVarTab::missing(int32_t code) const {
    auto e = eLogoException::withNameCode(erNoVal, code);
    e.name = nameCodes().textOf(code);
    return e;
}

// An existing entry keeps all its flags except tfDoNotSaveNow, which is copied from flags. A new
// entry takes flags whole and kind 0, whereas Set makes kind 1 and clears tfDoNotSaveNow on an
// existing entry.
void tLogoVarTab::SetWithFlags(int32_t code, tlogoobject* v, uint8_t flags) {
    auto* e = static_cast<tLogoVarDesc*>(FindEntry(code));
    if (e) {
        e->flags = static_cast<uint8_t>((e->flags & ~tfDoNotSaveNow) | (flags & tfDoNotSaveNow));
        e->setValue(v);
        return;
    }
    e = newEntry(code);
    e->flags = flags;
    e->kind = 0;
    e->setValue(v);
    add(e);
}

void tLogoVarTab::Set(int32_t code, tlogoobject* v) {
    auto* e = static_cast<tLogoVarDesc*>(FindEntry(code));
    if (e) {
        e->flags &= static_cast<uint8_t>(~tfDoNotSaveNow);
        e->setValue(v);
        return;
    }
    e = newEntry(code);
    e->kind = 1;
    e->setValue(v);
    add(e);
}

// An absent entry and an entry with no value both raise erNoVal here; GetOrNil returns null for
// both.
tlogoobject* tLogoVarTab::Get(int32_t code) const {
    tTabDesc* e = FindEntry(code);
    tlogoobject* v = e ? e->Value() : nullptr;
    if (!v) throw missing(code);
    return v;
}

tlogoobject* tLogoVarTab::GetOrNil(int32_t code) const {
    tTabDesc* e = FindEntry(code);
    return e ? e->Value() : nullptr;
}

// ---- descriptors ----

void tProcDesc::sendCommand(ProcessContext&, int32_t, tlogoobject*) {
    // Descriptors that accept a target override these; the base throws an internal error naming
    // the procedure.
    throw eLogoException::withName(erInternExecute, NameText());
}
void tProcDesc::sendReporter(ProcessContext&, int32_t, tlogoobject*) {
    throw eLogoException::withName(erInternExecute, NameText());
}

void tOutput::Execute(ProcessContext& cx, int32_t) {
    // The output value is popped into the context, and the exception unwinds to whoever catches
    // it; tStop clears the value first, so stop reports nothing.
    cx.valueStack.popInto(cx.outputValue);
    throw eOutputException();
}

void tStop::Execute(ProcessContext& cx, int32_t) {
    release(cx.outputValue);
    cx.outputValue = nullptr;
    throw eOutputException();
}

// A target with no method table and a table lacking the code both give the same "do not know how
// to" error.
static tProcDesc* findMethodOf(ProcessContext& cx, tlogoobject* target, int32_t code) {
    tLogoTab* t = target->MethodTable();
    tTabDesc* e = t ? t->FindEntry(code) : nullptr;
    if (!e) {
        auto err = eLogoException::withNameCode(erDoNotKnowHowTo, code);
        err.name = nameCodes().textOf(code);
        throw err;
    }
    return static_cast<tProcDesc*>(e);
}

void tObjectProc1Desc::Execute(ProcessContext& cx, int32_t n) {
    // The target lies under its n-1 inputs. After the method runs, removeSecond drops the stack's
    // second item, which is the target if the method left one result on top.
    tlogoobject* target = cx.valueStack.pick(n - 1);
    tProcDesc* m = findMethodOf(cx, target, nameCode);
    m->sendReporter(cx, n - 1, target);
    cx.valueStack.removeSecond();
}

// The Ref takes its own hold before the popped hold is released, so the target lives while its
// method runs.
void tObjectProcEndDesc::Execute(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> target;
    {
        tlogoobject* t = cx.valueStack.popTransfer();
        target = t;
        release(t);
    }
    tProcDesc* m = findMethodOf(cx, target.get(), nameCode);
    m->sendReporter(cx, n - 1, target.get());
}

void tObjectProcNDesc::Execute(ProcessContext& cx, int32_t n) {
    // The target is copied into a Ref before removeAt, so removing it from the stack cannot free
    // it.
    Ref<tlogoobject> target = cx.valueStack.pick(depth);
    cx.valueStack.removeAt(depth);
    tProcDesc* m = findMethodOf(cx, target.get(), nameCode);
    m->sendReporter(cx, n - 1, target.get());
}

void tPasProcRoot::Execute(ProcessContext&, int32_t) {
    throw eLogoException::withName(erInternExecuteF, NameText());
}

// At most the top four inputs are passed, deepest first: with n=3, args holds pick(2), pick(1),
// pick(0). The result is held before discard in case it is one of the inputs, and pushHeld takes
// over that hold.
void tPasProcRoot::CallWithTarget(ProcessContext& cx, int32_t n, tlogoobject* target) {
    // The further inputs stay held by the stack while the handler runs.
    tlogoobject* args[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t k = n < 4 ? n : 4;
    for (int32_t i = 0; i < k; ++i) args[i] = cx.valueStack.pick(k - 1 - i);
    tlogoobject* r = handler(cx, target, args, k);
    hold(r);
    cx.valueStack.discard(n);
    cx.valueStack.pushHeld(r);
}

} // namespace qm
