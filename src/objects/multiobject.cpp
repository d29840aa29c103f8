// The object record: chains, lookups, names and paths, variables, behaviours, erasing.
#include "objects/multiobject.h"

#include <algorithm>

#include "interp/dictionary.h"
#include "interp/name_codes.h"
#include "interp/property_rows.h"

namespace qm {

namespace {
// Null until setActiveToolSource is called; FindNamedObject then answers the active-toolbutton
// words with erNoActiveToolbutton.
tmultiobject* (*g_activeToolSource)() = nullptr;
} // namespace

void setActiveToolSource(tmultiobject* (*source)()) { g_activeToolSource = source; }

namespace {

// Codes below this limit are looked up through primChain by FindProc, the rest through userChain.
// Until it is set, every code uses primChain.
int32_t g_dictionaryLimit = 0x7FFFFFFF;
// Set per thread; the lastObject word in FindNamedObject reads it.
thread_local ProcessContext* t_context = nullptr;
// Every record joins this doubly linked list in creation order; direct codes are resolved by
// walking it.
tmultiobject* g_firstObject = nullptr;
tmultiobject* g_lastObject = nullptr;
uint64_t g_nextSerial = 1;

// The dictionary words that object paths recognise, as name codes.
struct ObjectNames {
    // Empty until initObjectNames runs, so until then none of these words is recognised.
    std::vector<int32_t> receiver, main, myParent, activeToolbutton, myPlace, lastObject, myWindow, myPage;
};
ObjectNames g_names;

bool oneOf(const std::vector<int32_t>& codes, int32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Every synonym of the dictionary entry is interned, so any of them names the same path word.
std::vector<int32_t> codesOfWords(std::string_view group, std::string_view key) {
    std::vector<int32_t> out;
    for (const std::string& w : synonyms(group, key)) out.push_back(nameCodes().intern(w));
    return out;
}

// Keeps the last occurrence of every entry, in order.
template <class T>
void keepLast(std::vector<T*>& v) {
    // Quadratic in the list's length, which suits chains of a few tables: [A, B, A, C] becomes [B,
    // A, C], so a repeated table keeps its latest place.
    std::vector<T*> out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < v.size() && !later; ++j) later = v[j] == v[i];
        if (!later) out.push_back(v[i]);
    }
    v.swap(out);
}

template <class T>
void appendAll(std::vector<T*>& to, const std::vector<T*>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

struct GuardFlag {
    bool& flag;
    // The destructor clears the flag on every way out, including the erLinkLoop throw from a
    // nested rebuild.
    explicit GuardFlag(bool& f) : flag(f) { flag = true; }
    ~GuardFlag() { flag = false; }
};

// An accessor: the getter outputs the variable, the setter assigns it, both on the
// current object.
class tVarGetterDesc : public tProcDesc {
public:
    // The getter takes no input and the setter one. activeCalls counts executions in progress; the
    // Done guard lowers it even when the variable lookup throws. MayChange refuses a change while
    // running if any call is under way.
    tVarGetterDesc(int32_t code, int32_t var) : tProcDesc(code, 0, false, etFun), variable(var) { userDefined = true; }
    int32_t variable;
    void Execute(ProcessContext& cx, int32_t n) override {
        ++activeCalls;
        struct Done { int32_t& c; ~Done() { --c; } } done{activeCalls};
        tlogoobject* v = currentObject(cx)->getVariable(variable);
        cx.valueStack.discard(n);
        cx.valueStack.push(v);
    }
    bool MayChange(bool running) override { return !running || activeCalls == 0; }
};

class tVarSetterDesc : public tProcDesc {
public:
    tVarSetterDesc(int32_t code, int32_t var) : tProcDesc(code, 1, false, etFun), variable(var) { userDefined = true; }
    int32_t variable;
    void Execute(ProcessContext& cx, int32_t n) override {
        ++activeCalls;
        struct Done { int32_t& c; ~Done() { --c; } } done{activeCalls};
        // The input is read before discard(n) removes the inputs; a null is then pushed as the
        // setter's result.
        currentObject(cx)->setVariable(variable, cx.valueStack.at(0));
        cx.valueStack.discard(n);
        cx.valueStack.pushHeld(nullptr);
    }
    bool MayChange(bool running) override { return !running || activeCalls == 0; }
};

} // namespace

// ---- the world ----

void setDictionaryCodeLimit(int32_t limit) { g_dictionaryLimit = limit; }
int32_t dictionaryCodeLimit() { return g_dictionaryLimit; }
void setCurrentContext(ProcessContext* cx) { t_context = cx; }
ProcessContext* currentContext() { return t_context; }
tmultiobject* mainObjectRecord() { return static_cast<tmultiobject*>(globals().mainObject); }
tmultiobject* firstObject() { return g_firstObject; }
// The serial the next record will get, not the last one given.
uint64_t nextObjectSerial() { return g_nextSerial; }

void initObjectNames() {
    g_names.receiver = codesOfWords("name", "receiver");
    g_names.main = codesOfWords("class", "main");
    // specialCodes().mainClass is also the code findObject uses for an empty path part, so "'x"
    // starts at the main object.
    g_names.main.push_back(specialCodes().mainClass);
    g_names.myParent = codesOfWords("name", "myParent");
    g_names.activeToolbutton = codesOfWords("name", "activeToolbutton");
    g_names.myPlace = codesOfWords("name", "myPlace");
    g_names.lastObject = codesOfWords("name", "lastObject");
    g_names.myWindow = codesOfWords("name", "myWindow");
    g_names.myPage = codesOfWords("name", "myPage");
}

tmultiobject* currentObject(ProcessContext& cx) {
    // With no object as the process's current object, the main record stands in.
    auto* obj = asObject(cx.me);
    return obj ? obj : mainObjectRecord();
}

tcontainerobject* containerOf(tmultiobject* from) {
    // The first container up the place chain wins; with none, the main record's container is used.
    for (tmultiobject* o = from; o; o = o->place)
        if (tcontainerobject* c = o->AsContainer()) return c;
    return mainObjectRecord()->AsContainer();
}

// ---- tables ----

eLogoException tLogoEventTab::missing(int32_t code) const {
    auto e = eLogoException::withNameCode(erUnDefEvenet, code);
    e.name = nameCodes().textOf(code);
    return e;
}

tlogoobjectdesc::tlogoobjectdesc(int32_t code, tmultiobject* obj) : tTabDesc(code), object(hold(obj)) {}
tlogoobjectdesc::~tlogoobjectdesc() { release(object); }
tlogoobject* tlogoobjectdesc::Value() { return object; }

eLogoException tLogoObjectsTab::missing(int32_t code) const {
    auto e = eLogoException::withNameCode(erNoObject, code);
    e.name = nameCodes().textOf(code);
    return e;
}

tlogoobject* tPseudoVarDesc::Value() {
    // The result is kept in m_lastRead, so the raw pointer returned stays alive until the next
    // read.
    m_lastRead = getter(owner);
    return m_lastRead.get();
}

std::string tPseudoVarDesc::DefinitionText() {
    tlogoobject* v = Value();
    return v ? v->ShowText(true) : std::string();
}

// A written setting is one to save.
void tPseudoVarDesc::assignValue(tlogoobject* v) {
    // Clearing tfDoNotSaveNow marks the setting to be saved.
    flags &= static_cast<uint8_t>(~tfDoNotSaveNow);
    setter(owner, v);
}

// ---- the record ----

tmultiobject::tmultiobject(bool instance)
    : tlogoobject(ValueKind::Object), procedures(this), varTable(this), events(this), serial(g_nextSerial++),
      isInstance(instance) {
    // Each chain starts with the record's own table; primChain and userChain both start with
    // procedures, and rebuildChains adds the rest.
    previous = g_lastObject;
    if (g_lastObject) g_lastObject->next = this;
    else g_firstObject = this;
    g_lastObject = this;
    varChain = {&varTable};
    eventChain = {&events};
    userChain = {&procedures};
    primChain = {&procedures};
}

tmultiobject::~tmultiobject() {
    // Each ancestor loses this record from its descendants and gives up the hold addAncestor took.
    detach();
    for (tmultiobject* a : ancestors) {
        auto& d = a->descendants;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
        release(a);
    }
    ancestors.clear();
}

void tmultiobject::detach() {
    if (place) {
        auto& d = place->descendants;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
        place = nullptr;
    }
    // A lone record has no links but is still g_firstObject, hence the third test. The links are
    // cleared, so a second detach does nothing.
    if (previous || next || g_firstObject == this) {
        if (previous) previous->next = next;
        else g_firstObject = next;
        if (next) next->previous = previous;
        else g_lastObject = previous;
        previous = next = nullptr;
    }
}

bool tmultiobject::hasAncestor(const tmultiobject* a) const {
    return std::find(ancestors.begin(), ancestors.end(), a) != ancestors.end();
}

// Only the firstClass line is followed; other classes and non-class ancestors are not.
bool tmultiobject::descendsThroughClasses(const tmultiobject* a) const {
    for (const tmultiobject* o = firstClass(); o; o = o->firstClass())
        if (o == a) return true;
    return false;
}

void tmultiobject::rebuildChains() {
    // Re-entering a rebuild of the same record means an ancestor or place link leads back to it,
    // which is a loop.
    if (chainGuard) throw eLogoException(erLinkLoop, this);
    GuardFlag guard(chainGuard);
    std::vector<tLogoVarTab*> vars{&varTable}, evs{&events};
    std::vector<tLogoTab*> user{&procedures}, prim{&procedures};
    std::vector<tmultiobject*> all;
    // Chains are built as: own tables, then non-class ancestors, then classes, then the place. So
    // for X with class C and other ancestor B, a variable is found in X, then B, then C, then the
    // place. The place adds only variables and procedures; primChain takes classes only.
    for (size_t i = static_cast<size_t>(classCount); i < ancestors.size(); ++i) {
        tmultiobject* b = ancestors[i];
        appendAll(vars, b->varChain);
        appendAll(user, b->userChain);
        appendAll(evs, b->eventChain);
        all.push_back(b);
        appendAll(all, b->allAncestors);
    }
    for (int32_t i = 0; i < classCount; ++i) {
        tmultiobject* c = ancestors[static_cast<size_t>(i)];
        appendAll(vars, c->varChain);
        appendAll(user, c->userChain);
        appendAll(evs, c->eventChain);
        appendAll(prim, c->primChain);
        all.push_back(c);
        appendAll(all, c->allAncestors);
    }
    if (place) {
        appendAll(vars, place->varChain);
        appendAll(user, place->userChain);
        all.push_back(place);
        appendAll(all, place->allAncestors);
    }
    keepLast(vars);
    keepLast(evs);
    keepLast(user);
    keepLast(prim);
    keepLast(all);
    // Bumped before the swap, so no call site keeps an entry found through the old chains.
    bumpLookupGeneration();  // call sites forget what they found through the old chains
    varChain.swap(vars);
    eventChain.swap(evs);
    userChain.swap(user);
    primChain.swap(prim);
    allAncestors.swap(all);
    // A copy: a rebuild may not change the list, but an error must not leave it half walked.
    std::vector<tmultiobject*> ds = descendants;
    // Every descendant inherits from these chains, so each one is rebuilt in turn, down the whole
    // tree.
    for (tmultiobject* d : ds) d->rebuildChains();
}

void tmultiobject::addAncestor(tmultiobject* a, bool asClass) {
    // A second add of the same ancestor is ignored, even with a different asClass.
    if (hasAncestor(a)) return;
    hold(a);
    if (asClass) {
        // Classes are kept in front, in the order added: with [C1, B1] and classCount 1, adding
        // class C2 gives [C1, C2, B1] and classCount 2.
        ancestors.insert(ancestors.begin() + classCount, a);
        ++classCount;
    } else {
        ancestors.push_back(a);
    }
    a->descendants.push_back(this);
    try {
        rebuildChains();
    } catch (...) {
        // A failed rebuild (such as erLinkLoop) undoes the link before the error goes on.
        removeAncestor(a);
        throw;
    }
}

void tmultiobject::removeAncestor(tmultiobject* a) {
    auto it = std::find(ancestors.begin(), ancestors.end(), a);
    if (it == ancestors.end()) return;
    // An index below classCount means it was one of the classes.
    if (it - ancestors.begin() < classCount) --classCount;
    ancestors.erase(it);
    auto& d = a->descendants;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
    try {
        // Errors are swallowed, so removal always goes through; `a` is released only after the
        // chains are rebuilt without it.
        rebuildChains();
    } catch (...) {
    }
    release(a);
}

void tmultiobject::setPlace(tmultiobject* p) {
    if (place == p) return;
    if (place) {
        auto& d = place->descendants;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    place = p;
    // The record joins the new place's descendants, so later rebuilds of the place reach it.
    if (p) p->descendants.push_back(this);
    rebuildChains();
}

// ---- lookups ----

tProcDesc* tmultiobject::FindProc(int32_t code, int32_t afterLevel, int32_t& level) {
    const std::vector<tLogoTab*>& chain = code < g_dictionaryLimit ? primChain : userChain;
    // afterLevel -1 searches from the start. Passing a found level resumes just past it:
    // afterLevel 2 starts at index 3. `level` is written only on success.
    for (size_t i = static_cast<size_t>(afterLevel + 1); i < chain.size(); ++i)
        if (tTabDesc* e = chain[i]->FindEntry(code)) {
            level = static_cast<int32_t>(i);
            return static_cast<tProcDesc*>(e);
        }
    return nullptr;
}

tlogoobject* tmultiobject::FindNamedObject(int32_t code) {
    // A child's name is looked up before any path word, so a child named like one of these words
    // hides it.
    if (tcontainerobject* c = AsContainer())
        if (tmultiobject* o = c->children.child(code)) return o;
    for (tmultiobject* a : allAncestors)
        if (tcontainerobject* c = a->AsContainer())
            if (tmultiobject* o = c->children.child(code)) return o;
    if (oneOf(g_names.receiver, code)) return this;
    if (oneOf(g_names.main, code)) return mainObjectRecord();
    if (oneOf(g_names.myParent, code)) {
        if (!firstClass()) throw eLogoException::withNameCode(erNoObject, code);
        return firstClass();
    }
    if (oneOf(g_names.activeToolbutton, code)) {
        tmultiobject* tool = g_activeToolSource ? g_activeToolSource() : nullptr;
        if (!tool) throw eLogoException::withNameCode(erNoActiveToolbutton, code);
        return tool;
    }
    if (oneOf(g_names.myPlace, code)) {
        if (!place) throw eLogoException::withNameCode(erNoMyplace, code);
        return place;
    }
    if (oneOf(g_names.lastObject, code)) {
        ProcessContext* cx = currentContext();
        if (!cx || !cx->lastCreated) throw eLogoException::withNameCode(erNoObjCreated, code);
        return cx->lastCreated.get();
    }
    // Windows and pages come with the graphics; until then no object is inside one.
    if (oneOf(g_names.myWindow, code)) throw eLogoException::withNameCode(erNotInsideWin, code);
    if (oneOf(g_names.myPage, code)) throw eLogoException::withNameCode(erNotInsidePage, code);
    if (isDirectCode(code)) {
        // A direct code names a saved id; erased records are skipped, and an id with no live
        // record is an error, not a null.
        int32_t id = code - kDirectCodeBase;
        for (tmultiobject* o = g_firstObject; o; o = o->next)
            if (o->saveId == id && !o->erased) return o;
        throw eLogoException::withNameCode(erMisspaced, code);
    }
    // Null for an unknown name; findObjectByCode and findObject turn that into erNoObject.
    return nullptr;
}

tmultiobject* findObjectByCode(tmultiobject* from, int32_t code) {
    auto* o = static_cast<tmultiobject*>(from->FindNamedObject(code));
    if (!o) {
        auto e = eLogoException::withNameCode(erNoObject, code);
        e.name = nameCodes().textOf(code);
        throw e;
    }
    return o;
}

tmultiobject* findObject(tmultiobject* from, tlogoobject* name) {
    if (auto* obj = asObject(name)) return obj;
    if (!name->IsWord()) throw eLogoException(erExpectWord, name);
    const std::string& text = name->GetText();
    if (text.empty()) throw eLogoException(erNoObject, name);
    tmultiobject* o = from;
    size_t start = 0;
    for (;;) {
        // The path is split at apostrophes, each part looked up from the object found before it:
        // "a'b" finds a from `from`, then b inside a. A trailing apostrophe ends at main.
        size_t q = text.find('\'', start);
        std::string part = text.substr(start, q == std::string::npos ? std::string::npos : q - start);
        int32_t code = part.empty() ? specialCodes().mainClass : nameCodes().intern(part);
        auto* found = static_cast<tmultiobject*>(o->FindNamedObject(code));
        if (!found) throw eLogoException(erNoObject, name);
        o = found;
        if (q == std::string::npos) return o;
        start = q + 1;
    }
}

// ---- variables ----

tLogoVarDesc* tmultiobject::findVariable(int32_t code) const {
    // The first table along varChain wins, so an own variable hides an ancestor's of the same
    // name.
    for (tLogoVarTab* t : varChain)
        if (tTabDesc* e = t->FindEntry(code)) return static_cast<tLogoVarDesc*>(e);
    return nullptr;
}

tlogoobject* tmultiobject::getVariable(int32_t code) {
    tLogoVarDesc* d = findVariable(code);
    tlogoobject* v = d ? d->Value() : nullptr;
    // A variable that exists but has no value gives the same erNoVal as a missing one.
    if (!v) {
        auto e = eLogoException::withNameCode(erNoVal, code);
        e.name = nameCodes().textOf(code);
        throw e;
    }
    return v;
}

void tmultiobject::setVariable(int32_t code, tlogoobject* v) {
    tLogoVarDesc* d = findVariable(code);
    if (!d) {
        auto e = eLogoException::withNameCode(erUndefObjVar, code);
        e.name = nameCodes().textOf(code);
        throw e;
    }
    // The descriptor found may belong to an ancestor, so the write is shared. A pseudo-variable
    // goes through its setter, which also marks it to save.
    if (auto* p = dynamic_cast<tPseudoVarDesc*>(d)) {
        p->assignValue(v);
        return;
    }
    d->flags &= static_cast<uint8_t>(~tfDoNotSaveNow);
    d->setValue(v);
}

void tmultiobject::declareVariable(int32_t code, tlogoobject* v, uint8_t kind) {
    // Only the record's own table is searched; an existing entry keeps its kind and gets only the
    // new value.
    if (auto* d = static_cast<tLogoVarDesc*>(varTable.FindEntry(code))) {
        if (auto* p = dynamic_cast<tPseudoVarDesc*>(d)) p->assignValue(v);
        else d->setValue(v);
        return;
    }
    auto* d = new tLogoVarDesc(code);
    d->kind = kind;
    d->setValue(v);
    varTable.add(d);
}

void tmultiobject::addAccessors(int32_t code) {
    const std::string text = nameCodes().textOf(code);
    if (!text.empty() && text[0] == '@') {
        auto e = eLogoException::withNameCode(erWrongVarName, code);
        e.name = text;
        throw e;
    }
    Ref<tlogoobject> word = makeRawWord(text);
    // A name that reads as a number gets no accessors.
    if (word->IsNumber()) return;
    const int32_t setter = nameCodes().intern(setterOf(text));
    // If either the getter's or the setter's name is already a procedure here, neither accessor is
    // added.
    if (procedures.FindEntry(code) || procedures.FindEntry(setter)) return;
    procedures.add(new tVarGetterDesc(code, code));
    procedures.add(new tVarSetterDesc(setter, code));
}

void tmultiobject::declareOwn(int32_t code, tlogoobject* v) {
    const bool existed = varTable.FindEntry(code) != nullptr;
    declareVariable(code, v, kOwnVariable);
    // Accessors and the copying to descendants happen only for a new variable on a record with
    // autoAccessors.
    if (existed || !autoAccessors) return;
    addAccessors(code);
    // Every instance gets its own copy; objects placed inside this one are not its kind.
    std::vector<tmultiobject*> ds = descendants;
    // Only records that list this one as a direct ancestor and lack the variable get a copy, and
    // their own declareOwn carries it further down.
    for (tmultiobject* d : ds)
        if (d->place != this && !d->varTable.FindEntry(code) && d->hasAncestor(this)) d->declareOwn(code, v);
}

// Descendants are not given copies; they reach a common variable through their varChain.
void tmultiobject::declareCommon(int32_t code, tlogoobject* v) {
    const bool existed = varTable.FindEntry(code) != nullptr;
    declareVariable(code, v, kCommonVariable);
    if (existed || !autoAccessors) return;
    addAccessors(code);
}

void tmultiobject::declarePseudoVariable(PropertyRowId row, PseudoGetter g, PseudoSetter s) {
    const int32_t code = propertyRow(row).code;
    // A property row with no name code gets no variable.
    if (!code) return;
    varTable.add(new tPseudoVarDesc(code, this, row, g, s));
}

void tmultiobject::copyOwnVariablesFrom(tmultiobject* from) {
    if (!from) return;
    for (tTabDesc* e = from->varTable.chainHead(); e; e = e->chainNext) {
        auto* d = static_cast<tLogoVarDesc*>(e);
        // Only own variables the target lacks are copied, each with its current value.
        if (d->kind != kOwnVariable || varTable.FindEntry(d->nameCode)) continue;
        declareVariable(d->nameCode, d->Value(), kOwnVariable);
    }
}

// ---- events ----

tlogoobject* tmultiobject::findHandler(int32_t code) const {
    // The first table along eventChain with an entry for the code supplies the handler.
    for (tLogoVarTab* t : eventChain)
        if (tTabDesc* e = t->FindEntry(code)) return e->Value();
    return nullptr;
}

void tmultiobject::setEvent(int32_t code, tlogoobject* handler) { events.Set(code, handler); }

// ---- containers ----

void tcontainerobject::addChild(tmultiobject* obj) {
    // The child is filed under its own nameCode and records this container as its owner.
    children.add(new tlogoobjectdesc(obj->nameCode, obj));
    obj->owner = this;
}

void tcontainerobject::eraseChildren(const std::function<bool(tmultiobject*)>& which) {
    // Refs keep every chosen child alive while it is erased and unlinked. A null `which` picks
    // every child.
    std::vector<Ref<tmultiobject>> all;
    for (tTabDesc* e = children.chainHead(); e; e = e->chainNext) {
        tmultiobject* o = static_cast<tlogoobjectdesc*>(e)->object;
        if (!which || which(o)) all.push_back(Ref<tmultiobject>(o));
    }
    for (auto& o : all) {
        o->erased = true;
        // Every child of an erased container is erased as well, whatever `which` says.
        if (tcontainerobject* c = o->AsContainer()) c->eraseChildren();
        o->detach();
        o->OnErased();
    }
    // The codes are gathered first, so entries are not removed from the chain while it is being
    // walked.
    std::vector<int32_t> codes;
    for (tTabDesc* e = children.chainHead(); e; e = e->chainNext)
        for (auto& o : all)
            if (static_cast<tlogoobjectdesc*>(e)->object == o.get()) codes.push_back(e->nameCode);
    for (int32_t c : codes) children.removeIfPresent(c);
    // Break the links between the erased objects so that they can go.
    for (auto& o : all) {
        // Ancestor holds are released here directly, without rebuilding chains, since the records
        // are going.
        while (!o->ancestors.empty()) {
            tmultiobject* a = o->ancestors.back();
            o->ancestors.pop_back();
            auto& d = a->descendants;
            d.erase(std::remove(d.begin(), d.end(), o.get()), d.end());
            release(a);
        }
        o->classCount = 0;
    }
}

} // namespace qm
