// Shared pieces of the control primitives: flag descriptors, name checks, evaluating
// lists and the waiting hook.
#include "primitives/control_support.h"

#include <thread>

#include "interp/dictionary.h"
#include "interp/evaluator.h"
#include "primitives/main_object.h"
#include "interp/name_codes.h"

namespace qm {

namespace {

// The default wait: a plain sleep of the calling thread.
void sleepWait(ProcessContext&, std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

// Replaced through setWaitFunction; a null function puts the plain sleep back.
WaitFunction g_wait = sleepWait;
// 1000 units a second, so wait counts milliseconds until setEllapseUnitsPerSecond changes it.
int32_t g_ellapseUnits = 1000;

} // namespace

void addFlagPrimitives(tLogoTab& table, const FlagRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const FlagRow& r = rows[i];
        // Each code that codesOf gives for the name gets its own descriptor, so every one of them
        // calls the same handler.
        for (int32_t code : codesOf(r.name))
            table.add(new tMainPasProcDescBF(code, r.defpar, r.varpar, r.funtype, r.handler));
    }
}

int32_t variableNameCode(tlogoobject* name) {
    // The word check comes before the empty check, so a list input is error erExpectWord, not
    // erEmptyWord.
    if (!name->IsWord()) throw eLogoException(erExpectWord, name);
    const std::string& t = name->GetText();
    if (t.empty()) throw eLogoException(erEmptyWord, name);
    return name->NameCode();
}

tLogoTab& ownProcedureTable(ProcessContext& cx) {
    // The current object's own table if it is a tmultiobject, otherwise the main object's, and
    // error erNoObject when neither exists.
    if (auto* obj = dynamic_cast<tmultiobject*>(cx.me)) return obj->procedures;
    if (auto* main = dynamic_cast<tMainLogoObject*>(globals().mainObject)) return main->procedures;
    throw eLogoException(erNoObject);
}

tlogoobject* evaluateInstructionList(ProcessContext& cx, tlogoobject* code) {
    return evaluateBlock(cx, code->Compile(kCompileInstructions));
}

// Passing null restores the plain sleep rather than leaving no wait.
void setWaitFunction(WaitFunction fn) { g_wait = fn ? fn : sleepWait; }

void waitFor(ProcessContext& cx, std::chrono::milliseconds time) {
    // Zero or negative times return at once without calling the installed wait.
    if (time.count() > 0) g_wait(cx, time);
}

void setEllapseUnitsPerSecond(int32_t units) { g_ellapseUnits = units; }
int32_t ellapseUnitsPerSecond() { return g_ellapseUnits; }

Ref<tlogoobject> pairValue(ProcessContext& cx, tLogoList* valueCell, tLogoList*& next) {
    tlogoobject* item = valueCell->element;
    next = valueCell->rest;
    // Only non-numeric words are checked, so numbers always stand for themselves.
    const std::string* text = item->IsWord() && !item->IsNumber() ? &item->GetText() : nullptr;
    // A lone ":" is one character long and stands for itself.
    if (text && text->size() > 1 && (*text)[0] == ':') return readVariable(cx, nameCodes().intern(text->substr(1)));
    if (!text || *text != "(") return item;
    ListBuilder expr;
    int depth = 0;
    tLogoList* k = valueCell;
    // The parentheses are kept in the expression and nesting is counted, so in [a (f (1 + 2)) b]
    // the value is the whole (f (1 + 2)) and next becomes the cell holding b.
    for (; k; k = k->rest) {
        expr.append(k->element);
        if (k->element->IsWord() && !k->element->IsNumber()) {
            const std::string& t = k->element->GetText();
            if (t == "(") ++depth;
            else if (t == ")" && --depth == 0) break;
        }
    }
    // Running off the end before the matching ")" is error erMissingRpar.
    if (!k) throw eLogoException(erMissingRpar);
    next = k->rest;
    Ref<tLogoList> code = expr.finish();
    return evaluateInstructionList(cx, code.get());
}

} // namespace qm
