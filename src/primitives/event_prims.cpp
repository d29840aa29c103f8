// Event primitives: event?, myevent?, event, setevent, eraseevent, runevent, events.
#include "primitives/control_support.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "interp/name_codes.h"
#include "primitives/primitives.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// Event names follow the variable-name rules: a non-empty word.
int32_t eventNameCode(tlogoobject* v) { return variableNameCode(v); }

tlogoobject* chainHandler(ProcessContext& cx, int32_t n) {
    // event? and event use the object's findHandler, while myevent? looks only in the object's own
    // events table.
    return currentObject(cx)->findHandler(eventNameCode(input(cx, n, 0)));
}

void primEventP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(chainHandler(cx, n) != nullptr)); }

void primMyeventP(ProcessContext& cx, int32_t n) {
    const int32_t code = eventNameCode(input(cx, n, 0));
    finish(cx, n, makeBool(currentObject(cx)->events.FindEntry(code) != nullptr));
}

void primEvent(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> h = chainHandler(cx, n);
    // When no handler is found, event gives an empty list rather than nothing.
    if (!h) h = makeEmptyList();
    finish(cx, n, h.get());
}

void primSetevent(ProcessContext& cx, int32_t n) {
    currentObject(cx)->setEvent(eventNameCode(input(cx, n, 0)), input(cx, n, 1));
    finish(cx, n, nullptr);
}

void primEraseevent(ProcessContext& cx, int32_t n) {
    // A name that has no event is not an error.
    currentObject(cx)->events.removeIfPresent(eventNameCode(input(cx, n, 0)));
    finish(cx, n, nullptr);
}

// Runs the handler in the calling process, in a frame of its own.
void primRunevent(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> h = chainHandler(cx, n);
    // A missing or empty handler runs nothing.
    if (h && !h->IsEmpty()) {
        cx.localScope->openFrame(cx, nullptr, 0);
        try {
            runInstructionList(cx, h.get());
        } catch (...) {
            // The frame is closed before the error goes on, so the caller's scope is left as it
            // was.
            cx.localScope->closeFrame();
            throw;
        }
        cx.localScope->closeFrame();
        // The stop flag is cleared, so a stop inside the handler ends only the handler and not the
        // process that ran it.
        cx.stopPending = 0;
    }
    finish(cx, n, nullptr);
}

void primEvents(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    for (tTabDesc* e = currentObject(cx)->events.chainHead(); e; e = e->chainNext) {
        // Hidden and buried events are left out; the rest come in chain order.
        if (e->flags & (tfHidden | tfBuried)) continue;
        Ref<tlogoobject> w = makeRawWord(e->NameText());
        b.append(w.get());
    }
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

const PrimitiveRow kEventPrimitives[] = {
    {"event?", DescKind::Main, 1, false, etFun, primEventP},
    {"myevent?", DescKind::Main, 1, false, etFun, primMyeventP},
    {"event", DescKind::Main, 1, false, etFun, primEvent},
    {"setevent", DescKind::Main, 2, false, etFun, primSetevent},
    {"eraseevent", DescKind::Main, 1, false, etFun, primEraseevent},
    {"runevent", DescKind::Main, 1, false, etFun, primRunevent},
    {"events", DescKind::Main, 0, false, etFun, primEvents},
};

} // namespace

void registerEventPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kEventPrimitives); }

} // namespace qm
