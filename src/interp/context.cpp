// The process context and the local scope of dynamic, shallow binding.
#include "interp/context.h"

#include <utility>

#include "interp/name_codes.h"

namespace qm {

// Function-local statics, so each is built on its first call.
Globals& globals() {
    static Globals g;
    return g;
}

std::atomic<bool>& projectChanged() {
    static std::atomic<bool> changed{false};
    return changed;
}

ProcessContext::ProcessContext() = default;

ProcessContext::~ProcessContext() {
    valueStack.truncate(0);
    release(outputValue);
    askFrames.clear();
    whoList.clear();
    askTableOwner.reset();
    lastCreated = nullptr;
}

// The table starts with one frame, so m_frames is 1 and the destructor's loop closes that frame
// too.
tLogoLocaltab::tLogoLocaltab() {
    m_saved.reserve(128);
    // A fresh table opens one empty frame, so that local works at top level.
    m_saved.push_back({-1, false, nullptr, 0});
    m_frames = 1;
}

// Only this variable's address serves as the unbound mark. That keeps it apart from nullptr, which
// marks a bound name with no value, and from every object.
char tLogoLocaltab::s_unboundMark = 0;

// Closing every frame restores and releases every binding. Any slot still holding a value after
// that is released as well.
tLogoLocaltab::~tLogoLocaltab() {
    while (m_frames > 0) closeFrame();
    for (tlogoobject* v : m_values)
        if (v != unbound()) release(v);
}

// Negative codes and the direct "#n" codes have no place in the array (the latter lie
// far above every interned code).
void tLogoLocaltab::grow(int32_t code) {
    // grow adds 256 spare slots past the code. With 100 slots, code 300 makes the size 556, so
    // nearby higher codes need no further resize.
    if (code < 0 || isDirectCode(code)) throw eLogoException::withNameCode(erInternLogoTab, code);
    m_values.resize(static_cast<size_t>(code) + 256, unbound());
}

// Each record keeps the previous value, with its hold, so closeFrame can put it back; the value is
// nullptr when the name was unbound. m_frameSize counts the records since the frame's marker.
void tLogoLocaltab::bindOne(int32_t code, tlogoobject* v) {
    ensure(code);
    tlogoobject*& slot = m_values[static_cast<size_t>(code)];
    const bool wasBound = slot != unbound();
    m_saved.push_back(Saved{code, wasBound, wasBound ? slot : nullptr, 0});
    slot = v;
    ++m_frameSize;
}

// The caller's records, [callerBegin, callerEnd), are measured before this frame's marker is
// pushed. The marker stores the caller's frame size so closeFrame can restore it.
void tLogoLocaltab::openFrame(ProcessContext& cx, const int32_t* names, int32_t count) {
    const size_t callerEnd = m_saved.size();
    const size_t callerBegin = callerEnd - static_cast<size_t>(m_frameSize);
    // exchange clears the flag, so it applies to this frame only.
    const bool dropCaller = std::exchange(cx.dropCallerBindings, false);
    m_saved.push_back({-1, false, nullptr, m_frameSize});
    m_frameSize = 0;
    ++m_frames;
    // Inputs are popped from the top, so the last name binds first: with names [a b] and stack … 1
    // 2, b gets 2 and then a gets 1.
    for (int32_t i = count - 1; i >= 0; --i) {
        bindOne(names[i], cx.valueStack.popTransfer());
        if (!dropCaller) continue;
        // Only the caller's own frame is searched; a name bound further out keeps its saved value.
        for (size_t k = callerBegin; k < callerEnd; ++k)
            if (m_saved[k].code == names[i]) {
                // The caller's value: restored as "no value", which nobody will read.
                Saved& s = m_saved.back();
                release(s.value);
                s.value = nullptr;
                break;
            }
    }
}

// A name already bound in the current frame has its value swapped in place, and the old value is
// released, so repeated tail calls do not add records. Any other name is added to the frame.
void tLogoLocaltab::rebind(ProcessContext& cx, const int32_t* names, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i) {
        tlogoobject* v = cx.valueStack.popTransfer();
        int32_t code = names[i];
        bool inFrame = false;
        for (size_t k = m_saved.size() - static_cast<size_t>(m_frameSize); k < m_saved.size(); ++k)
            if (m_saved[k].code == code) {
                inFrame = true;
                break;
            }
        if (inFrame) {
            tlogoobject* old = m_values[code];
            m_values[code] = v;
            release(old);
        } else {
            bindOne(code, v);
        }
    }
}

// Records are popped in reverse order until the marker. Each record puts back the earlier value,
// or unbound, and releases the value it had installed. A name bound twice in one frame therefore
// ends with its oldest value. The marker then restores the enclosing frame's size.
void tLogoLocaltab::closeFrame() {
    while (!m_saved.empty()) {
        Saved s = m_saved.back();
        m_saved.pop_back();
        if (s.code < 0) {
            m_frameSize = s.markerSize;
            --m_frames;
            return;
        }
        tlogoobject* installed = m_values[s.code];
        m_values[s.code] = s.wasBound ? s.value : unbound();
        release(installed);
    }
}

void tLogoLocaltab::declareLocal(int32_t code, tlogoobject* value) {
    // With no frame open there is nothing to restore the binding to, so this is erWrongPlace.
    if (m_frames == 0) throw eLogoException(erWrongPlace);
    ensure(code);
    // A name already bound in this frame is only reassigned. Otherwise it gets a new record with a
    // fresh hold on the value.
    for (size_t k = m_saved.size() - static_cast<size_t>(m_frameSize); k < m_saved.size(); ++k)
        if (m_saved[k].code == code) {
            assign(m_values[code], value);
            return;
        }
    bindOne(code, hold(value));
}

// Every bound slot of from goes through declareLocal in code order, so each value gets a new hold
// in this table.
void tLogoLocaltab::copyBindingsFrom(const tLogoLocaltab& from) {
    for (size_t i = 0; i < from.m_values.size(); ++i)
        if (from.m_values[i] != unbound()) declareLocal(static_cast<int32_t>(i), from.m_values[i]);
}

// A binding that holds nullptr is bound but has no value, and reading it throws erNoVal with the
// name's text. A name with no local binding falls through to the global variables.
tlogoobject* readVariable(ProcessContext& cx, int32_t code) {
    if (tlogoobject** slot = cx.localScope->binding(code)) {
        if (!*slot) {
            auto e = eLogoException::withNameCode(erNoVal, code);
            e.name = nameCodes().textOf(code);
            throw e;
        }
        return *slot;
    }
    return globals().variables->Get(code);
}

void assignVariable(ProcessContext& cx, int32_t code, tlogoobject* v) {
    if (tlogoobject** slot = cx.localScope->binding(code)) {
        // A pooled value is cloned before a local binding stores it. AssignInPlace returning true
        // means the current value took the new contents itself, and the slot is left unchanged.
        // The global path passes v on without cloning.
        if (v && v->pooled) v = v->Clone();
        if (*slot && v && (*slot)->AssignInPlace(v)) return;
        assign(*slot, v);
        return;
    }
    globals().variables->Set(code, v);
}

} // namespace qm
