// The run-time options of setoption and option: one row per option, each with the
// check and store of a new value and the value that option gives back.
#include "primitives/options.h"

#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "primitives/primitives.h"
#include "primitives/registry.h"
#include "interp/tables.h"
#include "values/word_ops.h"

namespace qm {

const char* const kEngineVersion = "0.1.0.17";

EngineOptions& engineOptions() {
    static EngineOptions options;
    return options;
}

void resetOptionsForClearedWorkspace() {
    EngineOptions& o = engineOptions();
    o.picker = nullptr;
    o.colourCursor = true;
    o.sound = true;
    o.thresholdY2k = 10;
    o.timeUnitsPerSecond = 1000;
    setEllapseUnitsPerSecond(1000);
}

namespace {

// A whole number lo..hi; anything else is a bad option value (error 9).
int32_t optionInt(tlogoobject* v, int32_t lo, int32_t hi) {
    if (!v->IsWord() || !v->IsNumber() || !v->IsInteger()) throw eLogoException(erBadValue, v);
    int32_t i = v->ToInt();
    if (i < lo || i > hi) throw eLogoException(erBadValue, v);
    return i;
}

// Units per second: 10, 100 or 1000; `option` gives them back as 2, 1 or 0.
int32_t unitsPerSecond(tlogoobject* v) {
    const int32_t u = optionInt(v, 10, 1000);
    if (u != 10 && u != 100 && u != 1000) throw eLogoException(erBadValue, v);
    return u;
}
tlogoobject* unitCode(int32_t units) { return makeInt(units == 10 ? 2 : units == 100 ? 1 : 0); }

std::string optionWord(tlogoobject* v) {
    if (!v->IsWord()) throw eLogoException(erBadValue, v);
    return v->GetText();
}

struct OptionRow {
    const char* name;                  // internal name, dictionary group "option"
    void (*set)(tlogoobject* value);   // nil: the option can only be read
    tlogoobject* (*get)();
};

EngineOptions& opt() { return engineOptions(); }

const OptionRow kOptions[] = {
    // "error" is accepted for projects that set it; it changes nothing.
    {"error", [](tlogoobject* v) { optionInt(v, 0, 1); }, []() -> tlogoobject* { return makeInt(0); }},
    {"picker",
     [](tlogoobject* v) {
         if (!v->IsList()) throw eLogoException(erBadValue, v);
         opt().picker = v;
     },
     []() -> tlogoobject* { return opt().picker ? opt().picker.get() : makeEmptyList(); }},
    {"colourcursor", [](tlogoobject* v) { opt().colourCursor = optionInt(v, 0, 1) == 1; },
     []() -> tlogoobject* { return makeInt(opt().colourCursor ? 1 : 0); }},
    {"ansi", [](tlogoobject* v) { language().optionAnsi = optionInt(v, 0, 1) == 1; },
     []() -> tlogoobject* { return makeInt(language().optionAnsi ? 1 : 0); }},
    {"sound", [](tlogoobject* v) { opt().sound = optionInt(v, 0, 1) == 1; },
     []() -> tlogoobject* { return makeInt(opt().sound ? 1 : 0); }},
    // 0 gives the window the keys F1..F12 itself (mode 1), 12 hands it every key but the
    // menu keys (mode 2), anything between leaves them to the project (mode 0).
    {"fkeys",
     [](tlogoobject* v) {
         const int32_t k = optionInt(v, 0, 12);
         opt().functionKeyMode = k == 0 ? 1 : k == 12 ? 2 : 0;
     },
     []() -> tlogoobject* { return makeInt(12); }},
    {"thresholdy2k", [](tlogoobject* v) { opt().thresholdY2k = optionInt(v, 0, 99); },
     []() -> tlogoobject* { return makeInt(opt().thresholdY2k); }},
    {"ellapseunit", [](tlogoobject* v) { setEllapseUnitsPerSecond(unitsPerSecond(v)); },
     []() -> tlogoobject* { return unitCode(ellapseUnitsPerSecond()); }},
    {"timeunit", [](tlogoobject* v) { opt().timeUnitsPerSecond = unitsPerSecond(v); },
     []() -> tlogoobject* { return unitCode(opt().timeUnitsPerSecond); }},
    // 0: parts of empty lists and words are empty; 1: empty lists are errors; 2: empty words too.
    {"strict", [](tlogoobject* v) { g_strictLevel = optionInt(v, 0, 2); },
     []() -> tlogoobject* { return makeInt(g_strictLevel); }},
    {"octaves", [](tlogoobject* v) { opt().octaves = optionInt(v, 1, 4); },
     []() -> tlogoobject* { return makeInt(opt().octaves); }},
    {"homepage", [](tlogoobject* v) { opt().homePage = optionWord(v); },
     []() -> tlogoobject* { return makeRawWord(opt().homePage); }},
    {"pluginpage", [](tlogoobject* v) { opt().pluginPage = optionWord(v); },
     []() -> tlogoobject* { return makeRawWord(opt().pluginPage); }},
    {"HTMLcharset",
     [](tlogoobject* v) {
         opt().htmlCharset = optionWord(v);
         opt().htmlCharsetSet = true;
     },
     []() -> tlogoobject* {
         return makeRawWord(opt().htmlCharsetSet ? opt().htmlCharset : dictGet("system", "HTMLcharset"));
     }},
    {"HTMLbottomLine",
     [](tlogoobject* v) {
         opt().htmlBottomLine = optionWord(v);
         opt().htmlBottomLineSet = true;
     },
     []() -> tlogoobject* {
         return makeRawWord(opt().htmlBottomLineSet ? opt().htmlBottomLine : dictGet("system", "HTMLbottomLine"));
     }},
    // 386, with 8 and 16 added while start-up defines the system.
    {"state", nullptr, []() -> tlogoobject* { return makeInt(386 + (g_systemDefinitions ? 8 + 16 : 0)); }},
    {"version", nullptr, []() -> tlogoobject* { return makeRawWord(kEngineVersion); }},
    {"build", nullptr,
     []() -> tlogoobject* {
         const std::string v = kEngineVersion;
         return makeRawWord(v.substr(v.rfind('.') + 1));
     }},
    {"params", nullptr, []() -> tlogoobject* { return makeEmptyList(); }},
};

const OptionRow* findOption(tlogoobject* name) {
    if (!name->IsWord()) throw eLogoException(erBadValue, name);
    const std::string& text = name->GetText();
    for (const OptionRow& row : kOptions)
        for (const std::string& w : synonyms("option", row.name))
            if (sameName(w, text)) return &row;
    throw eLogoException(erBadValue, name);
}

// setoption [name value name value ...]
void primSetoption(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    for (tLogoList* c = v->IsEmpty() ? nullptr : static_cast<tLogoList*>(v); c; c = c->rest->rest) {
        const OptionRow* row = findOption(c->element);
        if (!c->rest) throw eLogoException(erBadStructure, v);
        if (!row->set) throw eLogoException(erBadValue, c->element);
        row->set(c->rest->element);
    }
    finish(cx, n, nullptr);
}

void primOption(ProcessContext& cx, int32_t n) { finish(cx, n, findOption(input(cx, n, 0))->get()); }

const PrimitiveRow kOptionPrimitives[] = {
    {"setoption", DescKind::Main, 1, false, etFun, primSetoption},
    {"option", DescKind::Main, 1, false, etFun, primOption},
};

} // namespace

void registerOptionPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kOptionPrimitives); }

} // namespace qm
