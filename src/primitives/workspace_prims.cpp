// The workspace: listing (po, names, variables, procs, .procedures, .variables), erasing,
// burying and hiding, the marks that keep items out of the next save, and the project's
// changed flag.
#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "interp/evaluator.h"
#include "values/language.h"
#include "objects/multiobject.h"
#include "interp/name_codes.h"
#include "primitives/plist.h"
#include "primitives/primitives.h"
#include "interp/procedures.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// The main object's show-buried setting: off, so buried items stay out of the listings.
bool g_showBuried = false;

// Hidden always wins: a hidden entry is never listed, even with g_showBuried on, while a buried
// one is listed only when g_showBuried is true.
bool listed(const tTabDesc* e) {
    if (e->flags & tfHidden) return false;
    return !(e->flags & tfBuried) || g_showBuried;
}

// The kind of an entry is told by its descriptor's dynamic type, so these also accept any class
// derived from tLogoProcDesc or tPseudoVarDesc.
bool isUserProcedure(tTabDesc* e) { return dynamic_cast<tLogoProcDesc*>(e) != nullptr; }
bool isPseudoVariable(tTabDesc* e) { return dynamic_cast<tPseudoVarDesc*>(e) != nullptr; }

// The first synonym of the internal name followed by an apostrophe, the same prefix itemName
// parses back, so a word from variables or buried can be handed to po, erase or bury as it stands.
std::string prefixWord(const char* internal) { return firstWord("param", internal) + "'"; }

// A name as po, erase and bury take it: ":name" a global variable, "\"name" a property
// list, "prefix'name" a common variable, an event or a procedure, else a plain name.
struct ItemName {
    // A word with no recognised mark stays Plain and is looked up as a procedure and then as a
    // variable.
    enum Kind { Plain, Global, PropertyList, Common, Event, Procedure } kind = Plain;
    std::string name;
};

// The marks are tried in order: a leading colon, then a leading quote, then a prefix before the
// first apostrophe. For example "event'click" gives {Event, "click"} when a synonym of "event"
// matches "event", and "foo'bar" with no matching prefix gives {Plain, "foo'bar"}.
ItemName itemName(tlogoobject* v) {
    if (!v->IsWord()) throw eLogoException(erExpectWord, v);
    const std::string text = v->PrintText(false);
    if (text.empty()) throw eLogoException(erEmptyWord, v);
    // A lone ":" gives a Global item with an empty name, which then fails the lookup as an unknown
    // name.
    if (text[0] == ':') return {ItemName::Global, text.substr(1)};
    if (text[0] == '"') return {ItemName::PropertyList, text.substr(1)};
    // Only the first apostrophe splits, so "event'a'b" names "a'b"; a leading apostrophe (position
    // 0) is not a prefix and the whole word stays Plain.
    const size_t apostrophe = text.find('\'');
    if (apostrophe != std::string::npos && apostrophe > 0) {
        const std::string prefix = text.substr(0, apostrophe), rest = text.substr(apostrophe + 1);
        // The kinds are tried in this order and the first synonym that sameName matches decides.
        const std::pair<const char*, ItemName::Kind> kinds[] = {
            {"common", ItemName::Common}, {"event", ItemName::Event}, {"define", ItemName::Procedure}};
        for (const auto& [internal, kind] : kinds)
            for (const std::string& w : synonyms("param", internal))
                if (sameName(w, prefix)) return {kind, rest};
    }
    return {ItemName::Plain, text};
}

// Tables are keyed by the interned code, so every lookup goes through the name text's code rather
// than the text.
int32_t codeOf(const std::string& name) { return nameCodes().intern(name); }

// Each element of a list input, or the one word.
template <typename Fn>
void forEachItem(tlogoobject* v, Fn fn) {
    // A word (or any other non-list) is passed on whole; itemName then refuses anything that is
    // not a word.
    if (!v->IsList()) {
        fn(v);
        return;
    }
    // An empty list makes no calls, so po [] or erase [] does nothing. Items run in order and an
    // error on one stops the rest, leaving the earlier ones done.
    for (tLogoList* c = v->IsEmpty() ? nullptr : static_cast<tLogoList*>(v); c; c = c->rest) fn(c->element);
}

// Only a tLogoProcDesc counts: a primitive or a variable's accessor in the own table gives
// nullptr.
tLogoProcDesc* ownUserProcedure(ProcessContext& cx, int32_t code) {
    return dynamic_cast<tLogoProcDesc*>(ownProcedureTable(cx).FindEntry(code));
}

// The user procedure of that name the current object sees: its own, else one up its chain
// (a procedure a plain file defines belongs to the main object).
tLogoProcDesc* visibleUserProcedure(ProcessContext& cx, int32_t code) {
    // The own table is checked first so a local definition shadows one further up; the level
    // lookupProcedure reports is not used.
    if (tLogoProcDesc* own = ownUserProcedure(cx, code)) return own;
    int32_t level = 0;
    return dynamic_cast<tLogoProcDesc*>(lookupProcedure(cx, code, level));
}

tLogoVarDesc* ownVariable(ProcessContext& cx, int32_t code) {
    tTabDesc* e = currentObject(cx)->varTable.FindEntry(code);
    // Pseudo variables are left out, so po, erase and bury never act on them.
    return e && !isPseudoVariable(e) ? static_cast<tLogoVarDesc*>(e) : nullptr;
}

// A variable that exists but holds no value (nullptr) prints the "novalue" UI string.
std::string valueText(tlogoobject* v) { return v ? v->ShowText(true) : uiString("strings", "novalue"); }

// Builds the whole listing of one item and writes it in one call; an item that is not found raises
// erDoNotKnowHowTo with the word as given.
void poOne(ProcessContext& cx, tlogoobject* v) {
    const ItemName item = itemName(v);
    const int32_t code = codeOf(item.name);
    std::string out;
    switch (item.kind) {
    case ItemName::Global: {
        // GetOrNil gives null both when the name is absent and when it has no value, and either
        // counts as unknown.
        tlogoobject* value = globals().variables->GetOrNil(code);
        if (!value) throw eLogoException(erDoNotKnowHowTo, v);
        // For example a global x holding 5 is listed as ":x = 5" followed by a line end.
        out = ":" + item.name + " = " + valueText(value) + "\r\n";
        break;
    }
    case ItemName::PropertyList:
        if (!propertyTable().exists(item.name)) throw eLogoException(erDoNotKnowHowTo, v);
        out = propertyTable().listing(item.name);
        break;
    case ItemName::Event: {
        tTabDesc* e = currentObject(cx)->events.FindEntry(code);
        if (!e) throw eLogoException(erDoNotKnowHowTo, v);
        // The original word, prefix included, is printed, e.g. "event'click = ..." as the user
        // typed it.
        out = v->PrintText(false) + " = " + valueText(e->Value()) + "\r\n";
        break;
    }
    case ItemName::Common:
    case ItemName::Procedure:
    case ItemName::Plain: {
        // A common' prefix skips procedures; a plain name that is both a procedure and a variable
        // lists the procedure only.
        tLogoProcDesc* p = item.kind == ItemName::Common ? nullptr : visibleUserProcedure(cx, code);
        if (p) {
            // The definition, then an empty line.
            out = p->DefinitionText();
            // Makes sure the definition ends with one CRLF and then adds a blank line: "to
            // f\r\nend" becomes "to f\r\nend\r\n\r\n", and text already ending in CRLF gets just
            // the blank line.
            if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
            out += "\r\n";
            break;
        }
        // A define' prefix never falls back to a variable, so it fails here when no procedure was
        // found.
        tLogoVarDesc* var = item.kind == ItemName::Procedure ? nullptr : ownVariable(cx, code);
        if (!var) throw eLogoException(erDoNotKnowHowTo, v);
        // Every variable ends with a line end, so that what is written next starts a line.
        out = v->PrintText(false) + " = " + valueText(var->Value()) + "\r\n";
        break;
    }
    }
    writeText(cx, out);
}

void primPo(ProcessContext& cx, int32_t n) {
    forEachItem(input(cx, n, 0), [&](tlogoobject* v) { poOne(cx, v); });
    finish(cx, n, nullptr);
}

// The getter and the setter a variable brought with it, unless the project redefined them.
void eraseAccessors(ProcessContext& cx, int32_t code) {
    tLogoTab& procs = ownProcedureTable(cx);
    // The setter's name is derived from the variable's name text by setterOf, then interned to
    // find its entry.
    const int32_t setter = codeOf(setterOf(nameCodes().textOf(code)));
    // The getter has the variable's own code; the setter has the derived one.
    for (int32_t c : {code, setter}) {
        auto* d = dynamic_cast<tProcDesc*>(procs.FindEntry(c));
        // Only accessor entries are removed: userDefined but not a tLogoProcDesc, and MayChange
        // allows it. A primitive (not userDefined) or a project procedure that replaced the
        // accessor stays.
        if (d && d->userDefined && !isUserProcedure(d) && d->MayChange(true)) procs.remove(c);
    }
}

// Global, property-list and event items are handled and returned from at once; the other kinds
// fall through to the procedure and then the variable step.
void eraseOne(ProcessContext& cx, tlogoobject* v) {
    const ItemName item = itemName(v);
    const int32_t code = codeOf(item.name);
    switch (item.kind) {
    case ItemName::Global:
        // removeIfPresent answers false when nothing was there, which is reported as an unknown
        // name.
        if (!globals().variables->removeIfPresent(code)) throw eLogoException(erDoNotKnowHowTo, v);
        return;
    case ItemName::PropertyList:
        if (!propertyTable().exists(item.name)) throw eLogoException(erDoNotKnowHowTo, v);
        propertyTable().erase(item.name);
        return;
    case ItemName::Event:
        if (!currentObject(cx)->events.removeIfPresent(code)) throw eLogoException(erDoNotKnowHowTo, v);
        return;
    default:
        break;
    }
    // A common' prefix goes straight to the variable step.
    if (item.kind != ItemName::Common) {
        tLogoTab& procs = ownProcedureTable(cx);
        auto* d = dynamic_cast<tProcDesc*>(procs.FindEntry(code));
        // A variable's getter goes with the variable below.
        const bool accessor = d && d->userDefined && !isUserProcedure(d) && ownVariable(cx, code);
        // When the name is a variable's getter, this branch is skipped so the variable step below
        // removes the variable and both accessors together.
        if (d && !accessor) {
            // A non-user entry here is a primitive, which cannot be erased; a user procedure whose
            // MayChange refuses (for instance one that is running) raises its own error.
            if (!isUserProcedure(d)) throw eLogoException(erCannotEraseProcIsPrim, v);
            if (!d->MayChange(true)) throw eLogoException(erCannotEraseProcIsRunning, v);
            procs.remove(code);
            return;
        }
    }
    // The variable goes first and then its accessors; a define' prefix never reaches a variable.
    if (item.kind != ItemName::Procedure && ownVariable(cx, code)) {
        currentObject(cx)->varTable.remove(code);
        eraseAccessors(cx, code);
        return;
    }
    // Nothing of that name matched any table the item's kind allows.
    throw eLogoException(erDoNotKnowHowTo, v);
}

void primErase(ProcessContext& cx, int32_t n) {
    forEachItem(input(cx, n, 0), [&](tlogoobject* v) { eraseOne(cx, v); });
    finish(cx, n, nullptr);
}

// Sets or clears a flag of the item named as po names it (a procedure the object only sees
// too, as a plain file's procedures are seen from the page its instructions run on).
void flagOne(ProcessContext& cx, tlogoobject* v, uint8_t flag, bool on) {
    const ItemName item = itemName(v);
    const int32_t code = codeOf(item.name);
    // A Global or Event entry that FindEntry does not find stays null and is reported below.
    tTabDesc* e = nullptr;
    switch (item.kind) {
    case ItemName::Global: e = globals().variables->FindEntry(code); break;
    case ItemName::PropertyList:
        if (!propertyTable().exists(item.name)) throw eLogoException(erDoNotKnowHowTo, v);
        propertyTable().setFlag(item.name, flag, on);
        return;
    case ItemName::Event: e = currentObject(cx)->events.FindEntry(code); break;
    // The visible procedure is used so that burying a plain file's procedure reaches the main
    // object's entry.
    case ItemName::Procedure: e = visibleUserProcedure(cx, code); break;
    case ItemName::Common: e = ownVariable(cx, code); break;
    // Plain names try the own user procedure, then the own variable, then a procedure up the
    // chain; primitives never qualify because only tLogoProcDesc entries are taken.
    case ItemName::Plain:
        e = ownUserProcedure(cx, code);
        if (!e) e = ownVariable(cx, code);
        if (!e) e = visibleUserProcedure(cx, code);
        break;
    }
    if (!e) throw eLogoException(erDoNotKnowHowTo, v);
    // Flags are bits in one byte; clearing casts the complement back to uint8_t so only that bit
    // is dropped.
    if (on) e->flags |= flag;
    else e->flags &= static_cast<uint8_t>(~flag);
}

// bury, unbury and .hide differ only in the flag and direction they hand to flagOne.
void primBury(ProcessContext& cx, int32_t n) {
    forEachItem(input(cx, n, 0), [&](tlogoobject* v) { flagOne(cx, v, tfBuried, true); });
    finish(cx, n, nullptr);
}
void primUnbury(ProcessContext& cx, int32_t n) {
    forEachItem(input(cx, n, 0), [&](tlogoobject* v) { flagOne(cx, v, tfBuried, false); });
    finish(cx, n, nullptr);
}
void primHide(ProcessContext& cx, int32_t n) {
    forEachItem(input(cx, n, 0), [&](tlogoobject* v) { flagOne(cx, v, tfHidden, true); });
    finish(cx, n, nullptr);
}
void primSetbury(ProcessContext& cx, int32_t n) { finish(cx, n, nullptr); }

void appendWord(ListBuilder& b, const std::string& text) {
    // The Ref holds the new word only while it is appended.
    Ref<tlogoobject> w = makeRawWord(text);
    b.append(w.get());
}

// The static_cast assumes a variable-table entry that is not a pseudo variable; callers check
// isPseudoVariable first.
bool isCommon(tTabDesc* e) { return static_cast<tLogoVarDesc*>(e)->kind == kCommonVariable; }

// Walks the current object's variables in chain order; common variables get the common prefix so
// the word can be given back to po or erase.
void primVariables(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    for (tTabDesc* e = currentObject(cx)->varTable.chainHead(); e; e = e->chainNext) {
        if (!listed(e) || isPseudoVariable(e)) continue;
        appendWord(b, (isCommon(e) ? prefixWord("common") : std::string()) + e->NameText());
    }
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// Only user procedures of the object's own table are listed, never primitives or accessors.
void primProcs(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    for (tTabDesc* e = ownProcedureTable(cx).chainHead(); e; e = e->chainNext)
        if (listed(e) && isUserProcedure(e)) appendWord(b, e->NameText());
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// Globals are given a leading colon, which itemName reads back as Global.
void primNames(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    for (tTabDesc* e = globals().variables->chainHead(); e; e = e->chainNext)
        if (listed(e)) appendWord(b, ":" + e->NameText());
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// The buried procedures, variables and events of the current object, the buried global
// variables and property lists, named as po names them.
void primBuried(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    // Buried but not hidden, regardless of g_showBuried, so this lists buried items even while the
    // listings hide them.
    auto buried = [](tTabDesc* e) { return (e->flags & tfBuried) && !(e->flags & tfHidden); };
    for (tTabDesc* e = ownProcedureTable(cx).chainHead(); e; e = e->chainNext)
        if (buried(e) && isUserProcedure(e)) appendWord(b, e->NameText());
    for (tTabDesc* e = currentObject(cx)->varTable.chainHead(); e; e = e->chainNext)
        if (buried(e) && !isPseudoVariable(e))
            appendWord(b, (isCommon(e) ? prefixWord("common") : std::string()) + e->NameText());
    for (tTabDesc* e = currentObject(cx)->events.chainHead(); e; e = e->chainNext)
        if (buried(e)) appendWord(b, prefixWord("event") + e->NameText());
    for (tTabDesc* e = globals().variables->chainHead(); e; e = e->chainNext)
        if (buried(e)) appendWord(b, ":" + e->NameText());
    // Property lists get a leading quote, which itemName reads back as PropertyList.
    for (const std::string& name : propertyTable().names(true))
        if (propertyTable().hasFlag(name, tfBuried)) appendWord(b, "\"" + name);
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// The table is indexed by the enum's numeric value; a value beyond its end prints as "etFun".
const char* funtypeName(ElementTypes t) {
    static const char* const kNames[] = {"etFun", "etIfFun", "etRelOp", "etUnOp", "etAddOp", "etMulOp"};
    return t < sizeof kNames / sizeof kNames[0] ? kNames[t] : "etFun";
}

// Pads with spaces up to width and never shortens, so a longer name pushes the later columns to
// the right.
std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// The first dynamic_cast that succeeds decides, so a class derived from one tested later must be
// tested before it.
std::string descriptorClass(tTabDesc* e) {
    if (dynamic_cast<tLogoProcDescF*>(e)) return "tLogoProcDescF";
    if (dynamic_cast<tLogoProcDescV*>(e)) return "tLogoProcDescV";
    if (dynamic_cast<tLogoProcDesc*>(e)) return "tLogoProcDesc";
    if (dynamic_cast<tMainPasProcDesc*>(e)) return "tMainPasProcDesc";
    if (dynamic_cast<tObjectProcEndDesc*>(e)) return "tObjectProcEndDesc";
    if (dynamic_cast<tObjectProc1Desc*>(e)) return "tObjectProc1Desc";
    if (dynamic_cast<tObjectProcNDesc*>(e)) return "tObjectProcNDesc";
    if (dynamic_cast<tPasProcRoot*>(e)) return "tPasProcRoot";
    if (dynamic_cast<tOutput*>(e)) return "tOutput";
    if (dynamic_cast<tStop*>(e)) return "tStop";
    if (isPseudoVariable(e)) return "tPseudoVarDesc";
    if (dynamic_cast<tLogoVarDesc*>(e)) return "tLogoVarDesc";
    if (dynamic_cast<tProcDesc*>(e)) return "tProcDesc";
    return "tTabDesc";
}

// One line per entry: name and class in 20-wide columns, then the procedure fields. Entries that
// are not tProcDesc show varpar=false defpar=0 funtype=etFun; "true " carries a space so both
// booleans take five characters.
std::string diagnosticLine(tTabDesc* e) {
    std::string s = padded(e->NameText(), 20) + padded(descriptorClass(e), 20);
    auto* p = dynamic_cast<tProcDesc*>(e);
    s += " varpar=" + std::string(p && p->varpar ? "true " : "false");
    s += " defpar=" + std::to_string(p ? p->defpar : 0);
    s += " funtype=" + std::string(funtypeName(p ? p->funtype : etFun));
    s += " donotsavenow=" + std::string(e->flags & tfDoNotSaveNow ? "1" : "0");
    s += " donotsaveperm=" + std::string(e->flags & tfDoNotSavePerm ? "1" : "0");
    return s + "\r\n";
}

// Unlike procs, every entry is dumped: primitives, accessors, hidden and buried ones too.
void primDotProcedures(ProcessContext& cx, int32_t n) {
    std::string out;
    for (tTabDesc* e = ownProcedureTable(cx).chainHead(); e; e = e->chainNext) out += diagnosticLine(e);
    writeText(cx, out);
    finish(cx, n, nullptr);
}

// Every variable-table entry is dumped, pseudo variables included.
void primDotVariables(ProcessContext& cx, int32_t n) {
    std::string out;
    for (tTabDesc* e = currentObject(cx)->varTable.chainHead(); e; e = e->chainNext) out += diagnosticLine(e);
    writeText(cx, out);
    finish(cx, n, nullptr);
}

// ---- keeping items out of the next save ----

void markNotSaved(tTabDesc* e) { e->flags |= tfDoNotSaveNow; }

int32_t entryCode(tlogoobject* v) { return variableNameCode(v); }

void primDonotsave(ProcessContext& cx, int32_t n) {
    // .donotsave works only on a container object; otherwise erObjectContain names the input.
    tcontainerobject* box = currentObject(cx)->AsContainer();
    if (!box) throw eLogoException(erObjectContain, input(cx, n, 0));
    markNotSaved(box->children.GetEntry(entryCode(input(cx, n, 0))));
    finish(cx, n, nullptr);
}

void primDonotsavevar(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    const std::string text = v->PrintText(false);
    // A leading colon marks a global variable; anything else names a variable of the current
    // object.
    if (!text.empty() && text[0] == ':') markNotSaved(globals().variables->GetEntry(codeOf(text.substr(1))));
    else markNotSaved(currentObject(cx)->varTable.GetEntry(entryCode(v)));
    finish(cx, n, nullptr);
}

void primDonotsaveproc(ProcessContext& cx, int32_t n) {
    markNotSaved(ownProcedureTable(cx).GetEntry(entryCode(input(cx, n, 0))));
    finish(cx, n, nullptr);
}

void primDonotsaveevent(ProcessContext& cx, int32_t n) {
    markNotSaved(currentObject(cx)->events.GetEntry(entryCode(input(cx, n, 0))));
    finish(cx, n, nullptr);
}

void primDonotsaveallvars(ProcessContext& cx, int32_t n) {
    // Every entry in the variable table is marked, pseudo variables included.
    for (tTabDesc* e = currentObject(cx)->varTable.chainHead(); e; e = e->chainNext) markNotSaved(e);
    finish(cx, n, nullptr);
}

// ---- the changed flag ----

// A player never asks to save, so the project always counts as unchanged.
void primChangedP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(false)); }
void primSetchanged(ProcessContext& cx, int32_t n) {
    // The input's truth value decides the flag, the one projectChangedFlag reads.
    projectChanged() = input(cx, n, 0)->ToBool();
    finish(cx, n, nullptr);
}

const PrimitiveRow kWorkspacePrimitives[] = {
    {"po", DescKind::Main, 1, false, etFun, primPo},
    {"erase", DescKind::Main, 1, false, etFun, primErase},
};

const PrimitiveRow kProjectMarkPrimitives[] = {
    {".donotsave", DescKind::Main, 1, false, etFun, primDonotsave},
    {".donotsaveproc", DescKind::Main, 1, false, etFun, primDonotsaveproc},
    {".donotsaveevent", DescKind::Main, 1, false, etFun, primDonotsaveevent},
    {".donotsavevar", DescKind::Main, 1, false, etFun, primDonotsavevar},
    {".donotsaveallvars", DescKind::Main, 0, false, etFun, primDonotsaveallvars},
};

const PrimitiveRow kBuryingPrimitives[] = {
    {"bury", DescKind::Main, 1, false, etFun, primBury},
    {"unbury", DescKind::Main, 1, false, etFun, primUnbury},
    {"buried", DescKind::Main, 0, false, etFun, primBuried},
    {"setbury", DescKind::Main, 1, false, etFun, primSetbury},
};

const PrimitiveRow kListingPrimitives[] = {
    {".procedures", DescKind::Main, 0, false, etFun, primDotProcedures},
    {".variables", DescKind::Main, 0, false, etFun, primDotVariables},
    {".hide", DescKind::Main, 1, false, etFun, primHide},
    {"names", DescKind::Main, 0, false, etFun, primNames},
    {"variables", DescKind::Main, 0, false, etFun, primVariables},
    {"procs", DescKind::Main, 0, false, etFun, primProcs},
    {".changed?", DescKind::Main, 0, false, etFun, primChangedP},
    {".setchanged", DescKind::Main, 1, false, etFun, primSetchanged},
};

} // namespace

// Reads the same flag .setchanged writes.
bool projectChangedFlag() { return projectChanged(); }

// The four tables all go into the main object's procedure table.
void registerWorkspacePrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kWorkspacePrimitives);
    addPrimitives(main.procedures, kProjectMarkPrimitives);
    addPrimitives(main.procedures, kBuryingPrimitives);
    addPrimitives(main.procedures, kListingPrimitives);
}

} // namespace qm
