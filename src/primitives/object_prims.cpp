// Object primitives: creating objects and classes, state lists, object variables, ask,
// tell, each and who, behaviours, erasing, and the questions about objects.
#include <algorithm>

#include "primitives/control_support.h"
#include "objects/critical_section.h"
#include "values/language.h"
#include "interp/dictionary.h"
#include "interp/evaluator.h"
#include "interp/event_names.h"
#include "objects/global_lock.h"
#include "objects/multiobject.h"
#include "interp/name_codes.h"
#include "objects/object_text.h"
#include "primitives/primitives.h"
#include "interp/procedures.h"
#include "objects/process.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// Upper bound on nested ask frames per process; pushAskFrame throws erDeepAsk once the stack
// already holds this many, which limits the nesting of ask, each, askeach and withObject.
constexpr size_t kMaxAskFrames = 1000;

// Interns every synonym of the key in the group, so a name can be matched in any of its spellings
// by comparing codes.
std::vector<int32_t> codesOfName(std::string_view group, std::string_view key) {
    std::vector<int32_t> out;
    for (const std::string& w : synonyms(group, key)) out.push_back(nameCodes().intern(w));
    return out;
}

// Linear search; the code lists it receives are short synonym sets.
bool hasCode(const std::vector<int32_t>& codes, int32_t c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); }

// Compares with sameName rather than ==, so the match follows sameName's rules rather than exact
// bytes.
bool foldedIn(const std::vector<std::string>& words, const std::string& w) {
    for (const std::string& x : words)
        if (sameName(x, w)) return true;
    return false;
}

// The object's current name as a raw word, which keeps its text exactly as stored.
Ref<tlogoobject> nameWord(tmultiobject* o) { return makeRawWord(o->name); }

// One name word per object, in the vector's order; an empty vector gives a list with nothing
// appended.
tLogoList* namesList(const std::vector<tmultiobject*>& objs) {
    ListBuilder b;
    for (tmultiobject* o : objs) b.append(nameWord(o).get());
    return b.finish();
}

// A word names one object, a list one object per element, the empty list none.
std::vector<Ref<tmultiobject>> objectsOf(ProcessContext& cx, tlogoobject* v) {
    // Each lookup starts from the current object. A list is walked cell by cell; the empty list is
    // never entered, so it yields no objects. A word, or an object passed in itself, yields
    // exactly one.
    std::vector<Ref<tmultiobject>> out;
    tmultiobject* from = currentObject(cx);
    if (v->IsList()) {
        auto* l = static_cast<tLogoList*>(v);
        for (tLogoList* c = l->IsEmpty() ? nullptr : l; c; c = c->rest) out.emplace_back(findObject(from, c->element));
        return out;
    }
    // Only words and objects are accepted as a single target; numbers or other values raise
    // erExpectList.
    if (!v->IsWord() && !dynamic_cast<tmultiobject*>(v)) throw eLogoException(erExpectList, v);
    out.emplace_back(findObject(from, v));
    return out;
}

// ---- the frames of ask and its relatives ----

// Calls sent to a who list: each object that has a procedure of that name taking that
// many inputs runs it with itself as current object.
class tAskDispatchDesc : public tProcDesc {
public:
    using tProcDesc::tProcDesc;
    // Run as a command: every matching object in the who list runs the procedure.
    void Execute(ProcessContext& cx, int32_t n) override { send(cx, n, false); }
    // As a reporter only the first matching object answers; the level is unused because each
    // object's own chain supplies it.
    void callReporter(ProcessContext& cx, int32_t n, int32_t level) override { send(cx, n, true); }
    void callTemplateReporter(ProcessContext& cx, int32_t n, int32_t level) override { send(cx, n, true); }

private:
    // The who list is copied first, so the loop is not disturbed if the commands it runs change
    // cx.whoList.
    void send(ProcessContext& cx, int32_t n, bool wantValue) {
        std::vector<Ref<tlogoobject>> targets = cx.whoList;
        tlogoobject* main = globals().mainObject;
        for (auto& t : targets) {
            auto* obj = dynamic_cast<tmultiobject*>(t.get());
            // Entries that are not objects, or whose object has been erased since the tell, are
            // passed over.
            if (!obj || obj->erased) continue;
            int32_t level = 0;
            // An afterLevel of -1 searches the object's whole chain from the start.
            tProcDesc* d = obj->FindProc(nameCode, -1, level);
            // A name that resolves to a main-object primitive is not sent per object; only the
            // objects' own procedures are dispatched.
            if (!d || (d->table && d->table->owner == main)) continue;
            // The arity must match the call unless the procedure takes a variable number of
            // inputs.
            if (!d->varpar && d->defpar != n) continue;
            // Reading position n-1 on every pass copies the inputs in their original order,
            // because each push moves the next input into that position; with inputs a b on top,
            // the stack becomes a b a b.
            for (int32_t i = n - 1; i >= 0; --i) cx.valueStack.push(cx.valueStack.at(n - 1));
            // The first object that answers reports; its value replaces the original n inputs and
            // no later object is asked.
            if (wantValue) {
                callAsReporter(cx, d, obj, level, n);
                tlogoobject* v = cx.valueStack.popTransfer();
                cx.valueStack.discard(n);
                cx.valueStack.pushHeld(v);
                return;
            }
            callAsCommand(cx, d, obj, level, n);
            // A stop raised by one object's procedure ends the loop, so the remaining objects are
            // not asked.
            if (cx.stopPending) break;
        }
        // Reaching here with a value wanted means no object had a matching procedure, so the error
        // names the procedure.
        if (wantValue) throw eLogoException::withName(erNoActiveObj, NameText());
        // A command leaves no value: the original inputs go and a null result takes their place.
        cx.valueStack.discard(n);
        cx.valueStack.pushHeld(nullptr);
    }
};

// Whether `owner` is the object itself or one of its classes and behaviours, at any depth (not
// its place: what a turtle's page knows is not sent to the turtle).
bool ownTableOf(tmultiobject* o, tlogoobject* owner) {
    // The search recurses through every ancestor's ancestors; the object's place is never
    // consulted.
    if (o == owner) return true;
    for (tmultiobject* a : o->ancestors)
        if (ownTableOf(a, owner)) return true;
    return false;
}

// The table searched before the current object's chains while a who list is active:
// the procedures of the addressed objects, their classes and behaviours (not the main
// object's primitives, which run once as usual).
std::shared_ptr<tLogoTab> dispatchTable(const std::vector<Ref<tmultiobject>>& objs) {
    // Builds a fresh table holding one dispatch descriptor per procedure name found in the
    // addressed objects' own tables. The first procedure found fixes the descriptor's arity and
    // type, and send later skips objects whose arity differs.
    auto table = std::make_shared<tLogoTab>();
    tlogoobject* main = globals().mainObject;
    const auto& skip = specialCodes().creationNames;
    for (auto& o : objs)
        for (const auto* chain : {&o->userChain, &o->primChain})
            for (tLogoTab* t : *chain) {
                // Main-object tables and tables that belong only to the place chain are skipped,
                // so only the objects' own procedures and those of their classes and behaviours
                // are dispatched.
                if (t->owner == main || !ownTableOf(o.get(), t->owner)) continue;
                for (tTabDesc* e = t->chainHead(); e; e = e->chainNext) {
                    // A name is added only once, and creation names are never dispatched, so
                    // creating objects inside ask runs the primitive a single time.
                    if (table->FindEntry(e->nameCode) || hasCode(skip, e->nameCode)) continue;
                    auto* d = static_cast<tProcDesc*>(e);
                    table->add(new tAskDispatchDesc(e->nameCode, d->defpar, d->varpar, d->funtype));
                }
            }
    return table;
}

// Saves everything that makeCurrent and setWhoList overwrite; the shared table owner travels with
// the frame, which keeps a saved dispatch table alive until the frame is popped.
void pushAskFrame(ProcessContext& cx) {
    if (cx.askFrames.size() >= kMaxAskFrames) throw eLogoException(erDeepAsk);
    AskFrame f;
    f.me = cx.me;
    f.askTable = cx.askTable;
    f.askTableOwner = cx.askTableOwner;
    f.whoList = cx.whoList;
    f.hasWhoList = cx.hasWhoList;
    cx.askFrames.push_back(std::move(f));
}

// Restores the state the frame saved. A current object erased meanwhile ends the
// process, unless an error is already on its way out.
void popAskFrame(ProcessContext& cx, bool mayEnd) {
    // An empty stack is an internal error on the normal path; while an exception is unwinding, the
    // pop is silently skipped so that the error already in flight is not replaced.
    if (cx.askFrames.empty()) {
        if (mayEnd) throw eLogoException(erInternPopWho);
        return;
    }
    AskFrame f = std::move(cx.askFrames.back());
    cx.askFrames.pop_back();
    // The frame holds a counted reference and cx.me a raw pointer, so the restored object stays
    // alive until the frame itself is destroyed.
    cx.me = f.me.get();
    cx.askTable = f.askTable;
    cx.askTableOwner = std::move(f.askTableOwner);
    cx.whoList = std::move(f.whoList);
    cx.hasWhoList = f.hasWhoList;
    auto* obj = asObject(cx.me);
    // Ending happens only on the normal path and only inside a running process; an erased object
    // is never left as the current object afterwards.
    if (mayEnd && obj && obj->erased && cx.process) throw eTerminateException();
}

// Pushes a frame on construction. close() pops it with checks and must be called on the normal
// path; the destructor pops without checks only if an exception left the scope before close.
struct AskScope {
    ProcessContext& cx;
    bool open = false;
    explicit AskScope(ProcessContext& cx) : cx(cx) {
        pushAskFrame(cx);
        open = true;
    }
    // The frame saved the old state before this runs, so clearing the who list and the dispatch
    // table here is undone when the frame is popped; inside, calls reach only this one object.
    void makeCurrent(tmultiobject* obj) {
        cx.askFrames.back().current = obj;
        cx.me = obj;
        cx.whoList.clear();
        cx.hasWhoList = false;
        cx.askTable = nullptr;
        cx.askTableOwner.reset();
    }
    void close() {
        open = false;
        popAskFrame(cx, true);
    }
    ~AskScope() {
        if (open) popAskFrame(cx, false);
    }
};

// askTableOwner owns the dispatch table and askTable aliases it; the two must always be set
// together.
void setWhoList(ProcessContext& cx, const std::vector<Ref<tmultiobject>>& objs) {
    cx.whoList.assign(objs.begin(), objs.end());
    cx.hasWhoList = true;
    cx.askTableOwner = dispatchTable(objs);
    cx.askTable = cx.askTableOwner.get();
}

// ask: one object becomes the current object; several become the who list.
void primAsk(ProcessContext& cx, int32_t n, bool wantValue) {
    std::vector<Ref<tmultiobject>> objs = objectsOf(cx, input(cx, n, 0));
    tlogoobject* code = input(cx, n, 1);
    AskScope scope(cx);
    if (objs.size() == 1) scope.makeCurrent(objs[0].get());
    else setWhoList(cx, objs);
    Ref<tlogoobject> v;
    // The value is computed inside the scope, and the scope is closed before finish, so the result
    // is pushed in the restored context.
    if (wantValue) v = evaluateInstructionList(cx, code);
    else runInstructionList(cx, code);
    scope.close();
    finish(cx, n, wantValue ? v.get() : nullptr);
}

// Allowed only outside any ask frame. The who list is set without pushing a frame, so it stays in
// force after the primitive returns.
void primTell(ProcessContext& cx, int32_t n) {
    if (!cx.askFrames.empty()) throw eLogoException(erWrongPlaceAsk);
    setWhoList(cx, objectsOf(cx, input(cx, n, 0)));
    finish(cx, n, nullptr);
}

// Each live object runs the code in its own frame as the current object. A stop is read before the
// frame is popped, and it ends the loop only after the previous state has been restored.
void eachOf(ProcessContext& cx, const std::vector<Ref<tmultiobject>>& objs, tlogoobject* code) {
    for (auto& o : objs) {
        if (!o || o->erased) continue;
        AskScope scope(cx);
        scope.makeCurrent(o.get());
        runInstructionList(cx, code);
        const bool stop = cx.stopPending != 0;
        scope.close();
        if (stop) break;
    }
}

// Without a who list the code runs once in the current context. Otherwise the tell objects are
// copied into counted references first, so erasures during the loop cannot shift or free the
// entries being walked.
void primEach(ProcessContext& cx, int32_t n) {
    tlogoobject* code = input(cx, n, 0);
    if (!cx.hasWhoList) {
        runInstructionList(cx, code);
    } else {
        std::vector<Ref<tmultiobject>> objs;
        for (auto& w : cx.whoList)
            if (auto* o = dynamic_cast<tmultiobject*>(w.get())) objs.emplace_back(o);
        eachOf(cx, objs, code);
    }
    finish(cx, n, nullptr);
}

// Like each, but over the objects named by the first input rather than the who list, and no tell
// is needed.
void primAskeach(ProcessContext& cx, int32_t n) {
    eachOf(cx, objectsOf(cx, input(cx, n, 0)), input(cx, n, 1));
    finish(cx, n, nullptr);
}

// A who list of exactly one object gives a word, otherwise a list, which is empty for an empty who
// list. Inside an ask without a who list it gives the current object's name. Outside any ask it
// gives the empty list.
void primWho(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> result;
    if (cx.hasWhoList) {
        std::vector<tmultiobject*> objs;
        for (auto& w : cx.whoList)
            if (auto* o = dynamic_cast<tmultiobject*>(w.get())) objs.push_back(o);
        if (objs.size() == 1) result = nameWord(objs[0]);
        else result = namesList(objs);
    } else if (!cx.askFrames.empty()) {
        result = nameWord(currentObject(cx));
    } else {
        result = makeEmptyList();
    }
    finish(cx, n, result.get());
}

// ---- state lists ----

struct Pair {
    Ref<tlogoobject> name;
    Ref<tlogoobject> value;
};

// Strips a single leading quote, so "size and size give the same text; a value that is not a word
// raises erExpectWord.
std::string bareName(tlogoobject* v) {
    if (!v->IsWord()) throw eLogoException(erExpectWord, v);
    std::string t = v->GetText();
    if (!t.empty() && t[0] == '"') t.erase(0, 1);
    return t;
}

// Name/value pairs; with evaluate, the values are taken as let takes them: ":name" is
// the variable's value, "(" ... ")" is evaluated, anything else stands as it is. A
// trailing name without a value is ignored.
std::vector<Pair> readPairs(ProcessContext& cx, tlogoobject* list, bool evaluate, tlogoobject** trailing = nullptr) {
    if (!list->IsList()) throw eLogoException(erExpectList, list);
    std::vector<Pair> out;
    auto* l = static_cast<tLogoList*>(list);
    tLogoList* c = l->IsEmpty() ? nullptr : l;
    // The loop needs a cell after the name. With an odd length, c stops on the last name, and that
    // name is handed back through trailing.
    for (; c && c->rest;) {
        Pair p;
        p.name = c->element;
        tLogoList* valueCell = c->rest;
        if (evaluate) {
            p.value = pairValue(cx, valueCell, c);
        } else {
            p.value = valueCell->element;
            c = valueCell->rest;
        }
        out.push_back(std::move(p));
    }
    if (trailing) *trailing = c ? c->element : nullptr;
    return out;
}

// Flattens the pairs back into one list, name then value, in the vector's order.
tLogoList* pairsList(const std::vector<Pair>& pairs) {
    ListBuilder b;
    for (const Pair& p : pairs) {
        b.append(p.name.get());
        b.append(p.value.get());
    }
    return b.finish();
}

// Returns the first pair whose name, without its quote, interns to any of the given codes; pairs
// whose names are not words are skipped.
const Pair* findPair(const std::vector<Pair>& pairs, const std::vector<int32_t>& codes) {
    for (const Pair& p : pairs)
        if (p.name->IsWord() && hasCode(codes, nameCodes().intern(bareName(p.name.get())))) return &p;
    return nullptr;
}

std::vector<int32_t> dotNameCodes() { return codesOfName("dict", ".name"); }

// If the new text interns to the same code as before, only the stored text changes. Otherwise the
// new name must be free in the owner, which is checked before anything is altered.
void renameInPlace(tmultiobject* obj, tlogoobject* newName) {
    const std::string text = newName->PrintText(false);
    if (text.empty()) throw eLogoException(erEmptyObjName, newName);
    const int32_t code = nameCodes().intern(text);
    if (code == obj->nameCode) {
        obj->name = text;
        return;
    }
    tcontainerobject* c = obj->owner;
    if (c && !c->nameIsFree(code)) throw eLogoException(erInvalidObjName, newName);
    // Holds a reference while the object is out of its owner's children, so that removing it under
    // the old code cannot release it before it is re-added under the new one.
    Ref<tmultiobject> keep = obj;
    if (c) c->children.removeIfPresent(obj->nameCode);
    obj->name = text;
    obj->nameCode = code;
    if (c) c->addChild(obj);
}

enum class PairKind { Setting, Common, Event, Procedure, Own };

// The checks run in this order, so a word listed under several keys takes the first kind that
// matches. An unknown prefix raises erWrongPrefix.
PairKind kindOfPrefix(const std::string& prefix, tlogoobject* name) {
    auto is = [&](const char* key) { return foldedIn(synonyms("param", key), prefix); };
    if (is("common")) return PairKind::Common;
    if (is("event")) return PairKind::Event;
    if (is("procedure") || is("define")) return PairKind::Procedure;
    if (is("setting")) return PairKind::Setting;
    if (is("var") || is("variable") || is("own")) return PairKind::Own;
    throw eLogoException(erWrongPrefix, name);
}

// The text before the first quote picks the kind: own'speed declares speed as an own variable. A
// second quote raises erWrongPrefix, and a name with no quote is a plain setting.
void applyPair(ProcessContext& cx, tmultiobject* obj, const Pair& p) {
    std::string text = bareName(p.name.get());
    PairKind kind = PairKind::Setting;
    size_t q = text.find('\'');
    if (q != std::string::npos) {
        kind = kindOfPrefix(text.substr(0, q), p.name.get());
        text.erase(0, q + 1);
        if (text.find('\'') != std::string::npos) throw eLogoException(erWrongPrefix, p.name.get());
    }
    if (text.empty()) throw eLogoException(erEmptyWord, p.name.get());
    const int32_t code = nameCodes().intern(text);
    const auto& sc = specialCodes();
    const bool isName = hasCode(sc.nameNames, code);
    const bool isDotName = hasCode(dotNameCodes(), code);
    tlogoobject* value = p.value.get();
    switch (kind) {
    // A list value becomes the body of a procedure titled with the pair's name; any other value is
    // read as a complete definition, whose own title names it.
    case PairKind::Procedure:
        if (value->IsList()) {
            Ref<tlogoobject> w = makeRawWord(text);
            defineProcedure(obj->procedures, w.get(), value);
        } else {
            defineFromText(obj->procedures, value->GetText());
        }
        return;
    // name and .name are never declared as common variables.
    case PairKind::Common:
        if (!isName && !isDotName) obj->declareCommon(code, value);
        return;
    case PairKind::Event:
        obj->setEvent(code, value);
        return;
    case PairKind::Own:
        obj->declareOwn(code, value);
        return;
    case PairKind::Setting:
        break;
    }
    // Event codes follow the default action's code: lowRangeLimit is that code, eventLimit the last event's.
    if (code > sc.lowRangeLimit && code <= sc.eventLimit) obj->setEvent(code, value);
    else if (isName) renameInPlace(obj, value);
    else if (isDotName) return;
    else if (obj->findVariable(code)) obj->setVariable(code, value);
    else obj->declareOwn(code, value);
}

// Pairs are applied in list order, one at a time, to the same object.
void applyState(ProcessContext& cx, tmultiobject* obj, const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) applyPair(cx, obj, p);
}

// The code of a pair's name without its kind prefix; 0 for a name that is not a word.
int32_t bareNameCode(tlogoobject* name) {
    if (!name || !name->IsWord()) return 0;
    std::string text = bareName(name);
    size_t q = text.find('\'');
    if (q != std::string::npos) text.erase(0, q + 1);
    return text.empty() ? 0 : nameCodes().intern(text);
}

// The first object that a reading (clone, load) creates takes the reading's settings:
// each replaces the value of the pair of the same name (kind prefixes aside), or is
// added after the others.
void takeOverrides(ProcessContext& cx, std::vector<Pair>& pairs) {
    NamedValues over;
    if (!takeCreationOverrides(cx, over)) return;
    for (auto& o : over) {
        const int32_t code = bareNameCode(o.first.get());
        auto same = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) { return code && bareNameCode(p.name.get()) == code; });
        if (same != pairs.end()) same->value = o.second;
        else pairs.push_back(Pair{o.first, o.second});
    }
}

// A saved state list as the creating and state primitives use it: names that are
// property row numbers become property names; with `saved`, a last odd element is the
// image-reference table, which puts the loaded images back into the values.
Ref<tLogoList> savedList(tlogoobject* list, bool saved) {
    if (!list->IsList()) throw eLogoException(erExpectList, list);
    auto* l = static_cast<tLogoList*>(list);
    return saved ? stateListSavedForm(l) : stateListCodesForm(l);
}

// Runs code with obj as the current object and a fresh local scope.
template <class F>
void withObject(ProcessContext& cx, tmultiobject* obj, F&& f) {
    tLogoLocaltab scope;
    tLogoLocaltab* saved = cx.localScope;
    cx.localScope = &scope;
    AskScope ask(cx);
    ask.makeCurrent(obj);
    try {
        f();
    } catch (...) {
        cx.localScope = saved;
        throw;
    }
    cx.localScope = saved;
    ask.close();
}

// Resolves the dictionary's first word for the internal name through the object's chain and calls
// it with no inputs; if no procedure is found, nothing runs.
void callNamed(ProcessContext& cx, tmultiobject* obj, const char* internalName) {
    const int32_t code = nameCodes().intern(firstWord("dict", internalName));
    int32_t level = 0;
    if (tProcDesc* d = obj->FindProc(code, -1, level)) callAsCommand(cx, d, obj, level, 0);
}

// The handlers of an event through the chain, root first, each with the object as the
// current object and a fresh local scope (onCreate).
void runChainEvents(ProcessContext& cx, tmultiobject* obj, int32_t code) {
    std::vector<Ref<tlogoobject>> handlers;
    for (auto it = obj->eventChain.rbegin(); it != obj->eventChain.rend(); ++it)
        if (tTabDesc* e = (*it)->FindEntry(code))
            if (tlogoobject* h = e->Value(); h && !h->IsEmpty()) handlers.emplace_back(h);
    for (auto& h : handlers) withObject(cx, obj, [&] { runInstructionList(cx, h.get()); });
}

// Splits off the trailing digits and returns the rest. For example ball12 gives ball and 12, and
// x0123 gives x and 123. At most the first nine digits are counted; an all-digit text gives an
// empty prefix.
std::string withoutTrailingDigits(const std::string& s, int64_t& number) {
    size_t k = s.size();
    while (k > 0 && s[k - 1] >= '0' && s[k - 1] <= '9') --k;
    number = 0;
    for (size_t i = k; i < s.size() && i < k + 9; ++i) number = number * 10 + (s[i] - '0');
    return s.substr(0, k);
}

// A name pair must be non-empty and free, or it raises an error. A .name pair is used as it stands
// if free; otherwise its digits seed the counter. Without either, the class's namePrefix variable
// is used with the counter at 0. Candidates then run from number+1 upward, so a taken .name ball3
// tries ball4, ball5 and so on.
std::string chooseName(tcontainerobject* container, tmultiobject* cls, const std::vector<Pair>& pairs) {
    if (const Pair* p = findPair(pairs, specialCodes().nameNames)) {
        const std::string text = p->value->PrintText(false);
        if (text.empty()) throw eLogoException(erEmptyObjName, p->value.get());
        if (!container->nameIsFree(nameCodes().intern(text))) throw eLogoException(erInvalidObjName, p->value.get());
        return text;
    }
    std::string prefix;
    int64_t number = 0;
    if (const Pair* p = findPair(pairs, dotNameCodes())) {
        const std::string text = p->value->PrintText(false);
        if (!text.empty() && container->nameIsFree(nameCodes().intern(text))) return text;
        prefix = withoutTrailingDigits(text, number);
    }
    // This also covers a .name made only of digits: the counter is reset and the class's prefix is
    // used instead.
    if (prefix.empty()) {
        tLogoVarDesc* d = cls->findVariable(nameCodes().intern(firstWord("name", "namePrefix")));
        tlogoobject* v = d ? d->Value() : nullptr;
        prefix = v ? v->PrintText(false) : std::string();
        number = 0;
    }
    if (prefix.empty()) throw eLogoException(erEmptyObjName);
    for (int64_t i = number + 1;; ++i) {
        std::string candidate = prefix + std::to_string(i);
        if (container->nameIsFree(nameCodes().intern(candidate))) return candidate;
    }
}

// The empty list stands for the main object; anything else is looked up from the current object.
tmultiobject* classOf(ProcessContext& cx, tlogoobject* v) {
    if (v->IsList() && v->IsEmpty()) return mainObjectRecord();
    return findObject(currentObject(cx), v);
}

// Settings are read, and evaluated when asked, in the caller's context before the object exists.
// The class, place, container and name are all fixed before construction, and the object joins its
// container only after create and the state have succeeded.
tmultiobject* createInstance(ProcessContext& cx, tlogoobject* classInput, tlogoobject* init, bool evaluate,
                             bool onCreate, bool savedForm = false) {
    if (!init->IsList()) throw eLogoException(erExpectList, init);
    Ref<tlogoobject> list = init;
    if (savedForm) list = savedList(init, true);
    std::vector<Pair> pairs = readPairs(cx, list.get(), evaluate);
    takeOverrides(cx, pairs);
    tmultiobject* cls = classOf(cx, classInput);
    if (!cls->IsControlObject()) throw eLogoException(erIvalidPrototype, classInput);

    tmultiobject* me = currentObject(cx);
    tmultiobject* place = nullptr;
    // An explicit myPlace setting is looked up from the creating object.
    if (const Pair* p = findPair(pairs, codesOfName("name", "myPlace"))) place = findObject(me, p->value.get());
    else {
        // The current object when it can hold objects (a page or a pane), else the nearest one
        // up its place chain, else its container.
        for (tmultiobject* o = me; o && !place; o = o->place)
            if (dynamic_cast<tcontainingcontrol*>(o)) place = o;
        if (!place) place = containerOf(me);
    }
    // A native class may replace the chosen place.
    if (cls->nativeClass) place = cls->nativeClass->placeFor(place);
    tcontainerobject* container = place ? containerOf(place) : containerOf(mainObjectRecord());
    const std::string name = chooseName(container, cls, pairs);

    // Without a native class the instance is a plain control object.
    Ref<tmultiobject> obj = cls->nativeClass ? cls->nativeClass->newInstance() : new tControlObject(true);
    obj->name = name;
    obj->nameCode = nameCodes().intern(name);
    obj->needsPlace = cls->needsPlace;
    obj->addAncestor(cls, true);
    obj->setPlace(place);
    cx.lastCreated = obj.get();
    if (obj->needsPlace && !obj->place) throw eLogoException(erNoMyplace);

    // The settings are visible to the create procedure as the local initList. getparam can remove
    // entries from it, and only what remains is then applied as state.
    const int32_t initList = nameCodes().intern(firstWord("name", "initList"));
    withObject(cx, obj.get(), [&] {
        Ref<tLogoList> list = pairsList(pairs);
        cx.localScope->declareLocal(initList, list.get());
        callNamed(cx, obj.get(), "create");
        // The object has its own copies of its class's own variables before the settings
        // are applied, so that a setting changes the copy and not the class.
        obj->copyOwnVariablesFrom(cls);
        Ref<tlogoobject> rest = readVariable(cx, initList);
        applyState(cx, obj.get(), readPairs(cx, rest.get(), false));
        obj->copyOwnVariablesFrom(cls);
    });
    if (!container->nameIsFree(obj->nameCode)) {
        // The create procedure or the state took the name meanwhile.
        throw eLogoException(erEraseDesc, nameWord(obj.get()).get());
    }
    // Joining the container is the last structural step, after the name check above; an error
    // before this point leaves no entry in the container.
    container->addChild(obj.get());
    // onCreate handlers run once the object can be found by name, and the object is marked
    // finished only afterwards.
    if (onCreate) runChainEvents(cx, obj.get(), eventCode(evOnCreate));
    obj->finished = true;
    return obj.get();
}

// The settings are evaluated and onCreate runs.
void primNew(ProcessContext& cx, int32_t n) {
    createInstance(cx, input(cx, n, 0), input(cx, n, 1), true, true);
    finish(cx, n, nullptr);
}

// The saved form: values stand as written and no onCreate runs.
void primNewSaved(ProcessContext& cx, int32_t n) {
    createInstance(cx, input(cx, n, 0), input(cx, n, 1), false, false, true);
    finish(cx, n, nullptr);
}

// The inputs after the class become the settings exactly as given, unevaluated, so they must
// alternate name and value.
void primNewobject(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    for (int32_t i = 1; i < n; ++i) b.append(input(cx, n, i));
    Ref<tLogoList> init = b.finish();
    createInstance(cx, input(cx, n, 0), init.get(), false, true);
    finish(cx, n, nullptr);
}

void primNewclass(ProcessContext& cx, int32_t n) {
    tlogoobject* ancestorInput = input(cx, n, 0);
    tlogoobject* nameInput = input(cx, n, 1);
    tlogoobject* init = input(cx, n, 2);
    if (!init->IsList()) throw eLogoException(erExpectList, init);
    // The saved form after evaluating: a last odd element is the image-reference table.
    tlogoobject* table = nullptr;
    // The settings are evaluated, and a trailing odd element is taken as the image-reference
    // table.
    std::vector<Pair> pairs = readPairs(cx, init, true, &table);
    {
        NamedValues named;
        // Row numbers become property names before the table is applied; pairs are then rebuilt
        // index by index from the named list.
        for (Pair& p : pairs) named.emplace_back(stateNameOfCode(p.name.get()), p.value);
        applyImageTable(named, table);
        for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = Pair{named[i].first, named[i].second};
    }
    takeOverrides(cx, pairs);
    tmultiobject* ancestor = classOf(cx, ancestorInput);
    // The ancestor must be a control object that is not an instance, unless it is the main object,
    // which the empty list selects.
    if (!ancestor->IsControlObject() || ancestor->isInstance) throw eLogoException(erIvalidPrototypeMain, ancestorInput);
    // A class read back by clone may be given its new name among the settings.
    Ref<tlogoobject> givenName = nameInput;
    auto named = std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) {
        return p.name->IsWord() && hasCode(specialCodes().nameNames, nameCodes().intern(bareName(p.name.get())));
    });
    // The name setting is removed so that applyState does not try to rename the class a second
    // time.
    if (named != pairs.end()) {
        givenName = named->value;
        pairs.erase(named);
    }
    nameInput = givenName.get();
    const std::string name = nameInput->PrintText(false);
    if (name.empty()) throw eLogoException(erEmptyObjName, nameInput);
    // The class is placed in the current object's container, not in a place chain as instances
    // are.
    tcontainerobject* container = containerOf(currentObject(cx));
    const int32_t code = nameCodes().intern(name);
    if (!container->nameIsFree(code)) throw eLogoException(erInvalidObjName, nameInput);

    Ref<tmultiobject> cls = ancestor->nativeClass ? ancestor->nativeClass->newClass() : new tControlObject(false);
    cls->nativeClass = ancestor->nativeClass;
    cls->name = name;
    cls->nameCode = code;
    cls->needsPlace = ancestor->needsPlace;
    cls->addAncestor(ancestor, true);
    cx.lastCreated = cls.get();
    // A class keeps its own copies of what its ancestor declared as own variables, so
    // that its instances do not share one variable through the chain.
    cls->copyOwnVariablesFrom(ancestor == mainObjectRecord() ? nullptr : ancestor);
    // The state is applied with the class as the current object, so the settings set the class's
    // own variables.
    withObject(cx, cls.get(), [&] { applyState(cx, cls.get(), pairs); });
    // Same guard as for instances: a procedure or setting may have taken the name meanwhile.
    if (!container->nameIsFree(cls->nameCode)) throw eLogoException(erEraseDesc, nameWord(cls.get()).get());
    container->addChild(cls.get());
    cls->finished = true;
    finish(cx, n, nullptr);
}

// clone obj init: each object is written as instructions and read back, under the
// saving section, so that the copy has the original's variables, procedures and events;
// the first copy takes the evaluated settings of init (a new name among them). Links
// are written afterwards and name the copies, so that a copy's behaviours go to the
// copy and not to its original.
void primClone(ProcessContext& cx, int32_t n) {
    tlogoobject* init = input(cx, n, 1);
    if (!init->IsList()) throw eLogoException(erExpectList, init);
    std::vector<Ref<tmultiobject>> originals = objectsOf(cx, input(cx, n, 0));
    NamedValues settings;
    for (Pair& p : readPairs(cx, init, true)) settings.emplace_back(p.name, p.value);

    CriticalScope saving(savingSection(), cx);
    markProjectChanged();
    ObjectTextWriter writer(ObjectTextMode::Names);
    ObjectTextReading reading(cx, settings);
    std::vector<std::pair<tmultiobject*, Ref<tmultiobject>>> copies;
    for (auto& o : originals) {
        // The writer accumulates text, so only the part just written is read back each time.
        const size_t from = writer.text().size();
        writer.writeDefinition(o.get());
        Ref<tmultiobject> copy = reading.run(writer.text().substr(from), writer.images());
        if (!copy) continue;
        // From here on, text written for this original names its copy instead.
        writer.substitute(o.get(), copy.get());
        copies.emplace_back(o.get(), copy);
    }
    // Links are written only after every copy exists, so links between originals can point to
    // their copies.
    for (auto& c : copies) {
        const size_t from = writer.text().size();
        writer.writeLinks(c.first);
        reading.run(writer.text().substr(from), writer.images());
    }
    reading.finish();
    finish(cx, n, nullptr);
}

// The settings are evaluated and applied to the current object.
void primSetstate(ProcessContext& cx, int32_t n) {
    applyState(cx, currentObject(cx), readPairs(cx, input(cx, n, 0), true));
    finish(cx, n, nullptr);
}

// .setstate: a state list whose names may be property row numbers.
void primSetstateCodes(ProcessContext& cx, int32_t n) {
    Ref<tLogoList> list = savedList(input(cx, n, 0), false);
    applyState(cx, currentObject(cx), readPairs(cx, list.get(), false));
    finish(cx, n, nullptr);
}

// .setstate.: a state list as saved, with its image-reference table. A saved project writes the
// main window's settings, procedures and events as such a block run on the main object (bare, or
// after the main word): while the project is read, they go to the window.
void primSetstateSaved(ProcessContext& cx, int32_t n) {
    // Only when the current object is the main object, and a window target is available, do the
    // settings go to the window instead.
    Ref<tLogoList> list = savedList(input(cx, n, 0), true);
    tmultiobject* target = currentObject(cx);
    if (target == mainObjectRecord())
        if (tmultiobject* window = mainStateTarget(cx)) target = window;
    applyState(cx, target, readPairs(cx, list.get(), false));
    finish(cx, n, nullptr);
}

// Reads the initList local. A missing or non-list binding gives the default, the second input. The
// first pair whose bare name matches answers. With take, that pair is removed and initList
// rebound: with [size 5 color red], getparam "size 0 gives 5 and leaves [color red].
void param(ProcessContext& cx, int32_t n, bool take) {
    const int32_t initList = nameCodes().intern(firstWord("name", "initList"));
    const int32_t wanted = nameCodes().intern(bareName(input(cx, n, 0)));
    tlogoobject** slot = cx.localScope->binding(initList);
    if (!slot || !*slot || !(*slot)->IsList()) {
        finish(cx, n, input(cx, n, 1));
        return;
    }
    std::vector<Pair> pairs = readPairs(cx, *slot, false);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!pairs[i].name->IsWord() || nameCodes().intern(bareName(pairs[i].name.get())) != wanted) continue;
        Ref<tlogoobject> v = pairs[i].value;
        if (take) {
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
            Ref<tLogoList> rest = pairsList(pairs);
            cx.localScope->declareLocal(initList, rest.get());
        }
        finish(cx, n, v.get());
        return;
    }
    finish(cx, n, input(cx, n, 1));
}
void primGetparam(ProcessContext& cx, int32_t n) { param(cx, n, true); }
void primPeekparam(ProcessContext& cx, int32_t n) { param(cx, n, false); }

void primCreate(ProcessContext& cx, int32_t n) {
    // Runs the current object's OnCreate; primCreate is what a class's create procedure reaches
    // when it defers to the built-in behaviour.
    currentObject(cx)->OnCreate(cx);
    finish(cx, n, nullptr);
}

// The built-in destroy does nothing, so callNamed in destroyObject finds it whenever no class
// defines its own destroy.
void primNothing(ProcessContext& cx, int32_t n) { finish(cx, n, nullptr); }

// ---- erasing ----

void removeFromWhoLists(ProcessContext& other, tmultiobject* obj) {
    // Removes the object from the current who list and from every saved frame, so restoring a
    // frame cannot bring an erased object back.
    auto drop = [obj](std::vector<Ref<tlogoobject>>& l) {
        l.erase(std::remove_if(l.begin(), l.end(), [obj](const Ref<tlogoobject>& r) { return r.get() == obj; }), l.end());
    };
    drop(other.whoList);
    for (AskFrame& f : other.askFrames) drop(f.whoList);
}

// Stops the processes that run for the object or whose current object it is, one at a
// time, rescanning after each; the erasing process only notes that it must end.
void stopProcessesOf(ProcessContext& cx, tmultiobject* obj) {
    // The live list is scanned again after each join, since stopping a process changes it. The
    // erasing process is only marked; one that was asked to stop and has no context is passed over
    // so the scan can end.
    tLogoprocess* self = currentProcess(cx);
    for (;;) {
        ProcessPtr target;
        for (const ProcessPtr& p : processes().live()) {
            const bool belongs = p->setup.object.get() == obj || (p->cx && p->cx->me == obj);
            if (!belongs || p->isDone()) continue;
            if (p.get() == self) {
                self->endAfterErase = true;
                continue;
            }
            if (p->stopRequested() && !p->cx) continue;
            target = p;
            break;
        }
        if (!target) break;
        // The finish callback is cleared first, so that a stopped process does not call back into
        // the object being erased.
        if (target->setup.callbackObject.get() == obj) target->setup.onFinished = nullptr;
        target->requestStop();
        processes().join(target, self);
    }
    // For processes still alive: callbacks to the object are dropped, and it leaves their tell
    // lists and, except in the erasing process, their who lists.
    for (const ProcessPtr& p : processes().live()) {
        if (p->setup.callbackObject.get() == obj) p->setup.onFinished = nullptr;
        auto& tl = p->setup.tellList;
        tl.erase(std::remove_if(tl.begin(), tl.end(), [obj](const Ref<tlogoobject>& r) { return r.get() == obj; }), tl.end());
        if (p->cx && p.get() != self) removeFromWhoLists(*p->cx, obj);
    }
}

void destroyObject(ProcessContext& cx, tmultiobject* obj) {
    // Keeps the object alive until the end of the function, even after the owner has released it.
    Ref<tmultiobject> keep = obj;
    // destroy runs only for instances and only inside a process, with the object as the current
    // object.
    if (obj->isInstance && cx.process) withObject(cx, obj, [&] { callNamed(cx, obj, "destroy"); });
    // Marked erased before processes are stopped, so send and each already pass it over.
    obj->erased = true;
    stopProcessesOf(cx, obj);
    if (tcontainerobject* c = obj->AsContainer()) c->eraseChildren();
    for (tmultiobject* a : obj->ancestors) {
        auto& d = a->descendants;
        d.erase(std::remove(d.begin(), d.end(), obj), d.end());
    }
    obj->detach();
    if (obj->owner) obj->owner->children.removeIfPresent(obj->nameCode);
    obj->owner = nullptr;
    obj->OnErased();
}

void eraseNamed(ProcessContext& cx, tlogoobject* name) {
    // A list erases each named object in turn; if a later name fails, the earlier objects stay
    // erased.
    if (name->IsList()) {
        auto* l = static_cast<tLogoList*>(name);
        for (tLogoList* c = l->IsEmpty() ? nullptr : l; c; c = c->rest) eraseNamed(cx, c->element);
        return;
    }
    // Names are resolved among the children of the current object's container, not through
    // findObject.
    tcontainerobject* container = containerOf(currentObject(cx));
    tmultiobject* obj = container->children.child(nameCodes().intern(name->PrintText(false)));
    if (!obj) throw eLogoException(erNoObject, name);
    destroyObject(cx, obj);
}

void endIfOwnObjectWent(ProcessContext& cx) {
    // The erasing process ends only after finish has pushed its result.
    if (tLogoprocess* self = currentProcess(cx); self && self->endAfterErase) throw eTerminateException();
}

void primEraseobject(ProcessContext& cx, int32_t n) {
    for (int32_t i = 0; i < n; ++i) eraseNamed(cx, input(cx, n, i));
    finish(cx, n, nullptr);
    endIfOwnObjectWent(cx);
}

void primErasecomplete(ProcessContext& cx, int32_t n) {
    eraseNamed(cx, input(cx, n, 0));
    finish(cx, n, nullptr);
    endIfOwnObjectWent(cx);
}

// ---- behaviours ----

void runEventOf(ProcessContext& cx, tmultiobject* holder, EventId event, tmultiobject* asMe) {
    const int32_t code = eventCode(event);
    Ref<tlogoobject> h = holder->findHandler(code);
    if (!h || h->IsEmpty()) return;
    AskScope scope(cx);
    scope.makeCurrent(asMe);
    runInstructionList(cx, h.get());
    scope.close();
}

// A behaviour the object already has is left alone. The quiet form only links it; the full form
// also copies the behaviour's own variables and runs onAddBehaviour.
void addBehaviour(ProcessContext& cx, int32_t n, bool full) {
    tmultiobject* me = currentObject(cx);
    tmultiobject* b = findObject(me, input(cx, n, 0));
    if (!me->hasAncestor(b)) {
        me->addAncestor(b, false);
        if (full) {
            me->copyOwnVariablesFrom(b);
            runEventOf(cx, b, evOnAddBehaviour, me);
        }
    }
    finish(cx, n, nullptr);
}
void primAddBehaviour(ProcessContext& cx, int32_t n) { addBehaviour(cx, n, true); }
void primAddBehaviourQuiet(ProcessContext& cx, int32_t n) { addBehaviour(cx, n, false); }

void primRemoveBehaviour(ProcessContext& cx, int32_t n) {
    tmultiobject* me = currentObject(cx);
    tmultiobject* b = findObject(me, input(cx, n, 0));
    // Entries before classCount are classes, not behaviours, and cannot be removed here; they
    // raise erNotFoundObj as if they were absent.
    auto it = std::find(me->ancestors.begin(), me->ancestors.end(), b);
    if (it == me->ancestors.end() || it - me->ancestors.begin() < me->classCount)
        throw eLogoException(erNotFoundObj, nameWord(b).get());
    Ref<tmultiobject> keep = b;
    // onDeleteBehaviour runs before the link is removed, and only inside a process.
    if (cx.process) runEventOf(cx, b, evOnDeleteBehaviour, me);
    me->removeAncestor(b);
    finish(cx, n, nullptr);
}

// ---- variables ----

void primHaveown(ProcessContext& cx, int32_t n) {
    // variableNameCode turns the first input into the variable's code; the value is the second
    // input.
    currentObject(cx)->declareOwn(variableNameCode(input(cx, n, 0)), input(cx, n, 1));
    finish(cx, n, nullptr);
}

void primHavecommon(ProcessContext& cx, int32_t n) {
    currentObject(cx)->declareCommon(variableNameCode(input(cx, n, 0)), input(cx, n, 1));
    finish(cx, n, nullptr);
}

void primSet(ProcessContext& cx, int32_t n) {
    currentObject(cx)->setVariable(variableNameCode(input(cx, n, 0)), input(cx, n, 1));
    finish(cx, n, nullptr);
}

void primGet(ProcessContext& cx, int32_t n) {
    tlogoobject* v = currentObject(cx)->getVariable(variableNameCode(input(cx, n, 0)));
    finish(cx, n, v);
}

// ---- questions ----

void answer(ProcessContext& cx, int32_t n, bool b) { finish(cx, n, makeBool(b)); }

// Uses cx.me directly, so it raises erNamedObject when the current value is not an object.
void primMyname(ProcessContext& cx, int32_t n) {
    auto* me = dynamic_cast<tmultiobject*>(cx.me);
    if (!me) throw eLogoException(erNamedObject);
    finish(cx, n, nameWord(me).get());
}

void primLastname(ProcessContext& cx, int32_t n) {
    auto* o = dynamic_cast<tmultiobject*>(cx.lastCreated.get());
    if (!o) throw eLogoException(erNoObjCreated);
    finish(cx, n, nameWord(o).get());
}

// The name preceded by the names of its owners, up to the main object.
void primLastpath(ProcessContext& cx, int32_t n) {
    auto* o = dynamic_cast<tmultiobject*>(cx.lastCreated.get());
    if (!o) throw eLogoException(erNoObjCreated);
    std::string path = o->name;
    for (tmultiobject* w = o->owner; w && w != mainObjectRecord() && w->IsControlObject(); w = w->owner)
        path = w->name + "'" + path;
    Ref<tlogoobject> word = makeRawWord(path);
    finish(cx, n, word.get());
}

bool isUserProc(tProcDesc* d) { return d && (d->userProcedure || d->userDefined); }

void primObjnameP(ProcessContext& cx, int32_t n) {
    answer(cx, n, currentObject(cx)->findVariable(variableNameCode(input(cx, n, 0))) != nullptr);
}
// Checks only the object's own variable table, not its classes or behaviours.
void primMyobjnameP(ProcessContext& cx, int32_t n) {
    answer(cx, n, currentObject(cx)->varTable.FindEntry(variableNameCode(input(cx, n, 0))) != nullptr);
}
tProcDesc* ownProc(ProcessContext& cx, int32_t n) {
    return static_cast<tProcDesc*>(currentObject(cx)->procedures.FindEntry(variableNameCode(input(cx, n, 0))));
}
tProcDesc* visibleProc(ProcessContext& cx, int32_t n) {
    int32_t level = 0;
    return lookupProcedure(cx, variableNameCode(input(cx, n, 0)), level);
}
void primMydefinedP(ProcessContext& cx, int32_t n) { answer(cx, n, isUserProc(ownProc(cx, n))); }
void primMyprimitiveP(ProcessContext& cx, int32_t n) {
    tProcDesc* d = ownProc(cx, n);
    answer(cx, n, d && !isUserProc(d));
}
void primDefinedP(ProcessContext& cx, int32_t n) { answer(cx, n, isUserProc(visibleProc(cx, n))); }
void primPrimitiveP(ProcessContext& cx, int32_t n) {
    tProcDesc* d = visibleProc(cx, n);
    answer(cx, n, d && !isUserProc(d));
}
// A local binding decides first, so a local bound to nothing reports false even if a global of
// that name exists.
void primNameP(ProcessContext& cx, int32_t n) {
    const int32_t code = variableNameCode(input(cx, n, 0));
    tlogoobject** slot = cx.localScope->binding(code);
    answer(cx, n, slot ? *slot != nullptr : globals().variables->GetOrNil(code) != nullptr);
}

// Turns a failed lookup into null, so the question primitives answer false instead of raising an
// error.
tmultiobject* findOrNil(ProcessContext& cx, tlogoobject* v) {
    try {
        return findObject(currentObject(cx), v);
    } catch (eLogoException&) {
        return nullptr;
    }
}

// Unlike object?, an unknown name here raises the lookup's error.
void primIsP(ProcessContext& cx, int32_t n) {
    tmultiobject* a = findObject(currentObject(cx), input(cx, n, 0));
    answer(cx, n, currentObject(cx)->descendsThroughClasses(a));
}
void primObjectP(ProcessContext& cx, int32_t n) { answer(cx, n, findOrNil(cx, input(cx, n, 0)) != nullptr); }
void primClassP(ProcessContext& cx, int32_t n) {
    tmultiobject* o = findOrNil(cx, input(cx, n, 0));
    answer(cx, n, o && !o->isInstance);
}
void primParentP(ProcessContext& cx, int32_t n) { answer(cx, n, currentObject(cx)->firstClass() != nullptr); }

// Counts only descendants whose first class is this object; behaviourof lists the others that have
// it through a later link.
void primDescendants(ProcessContext& cx, int32_t n) {
    tmultiobject* me = currentObject(cx);
    std::vector<tmultiobject*> out;
    for (tmultiobject* d : me->descendants)
        if (d->firstClass() == me && !d->erased) out.push_back(d);
    Ref<tLogoList> l = namesList(out);
    finish(cx, n, l.get());
}

void primMybehaviours(ProcessContext& cx, int32_t n) {
    tmultiobject* me = currentObject(cx);
    std::vector<tmultiobject*> out;
    // Everything after the first ancestor, in chain order.
    for (size_t i = 1; i < me->ancestors.size(); ++i) out.push_back(me->ancestors[i]);
    Ref<tLogoList> l = namesList(out);
    finish(cx, n, l.get());
}

void primBehaviourof(ProcessContext& cx, int32_t n) {
    tmultiobject* me = currentObject(cx);
    std::vector<tmultiobject*> out;
    for (tmultiobject* d : me->descendants)
        if (d->firstClass() != me && d->hasAncestor(me) && !d->erased) out.push_back(d);
    Ref<tLogoList> l = namesList(out);
    finish(cx, n, l.get());
}

// Walks the global object list, leaving out the main object, erased objects and objects with no
// owner.
void primAllObjects(ProcessContext& cx, int32_t n) {
    std::vector<tmultiobject*> out;
    for (tmultiobject* o = firstObject(); o; o = o->next)
        if (o != mainObjectRecord() && !o->erased && o->owner) out.push_back(o);
    Ref<tLogoList> l = namesList(out);
    finish(cx, n, l.get());
}

void primObjects(ProcessContext& cx, int32_t n) {
    std::vector<tmultiobject*> out;
    // Only a container has children; for other objects the answer is the empty list.
    if (tcontainerobject* c = currentObject(cx)->AsContainer())
        for (tTabDesc* e = c->children.chainHead(); e; e = e->chainNext) out.push_back(static_cast<tlogoobjectdesc*>(e)->object);
    Ref<tLogoList> l = namesList(out);
    finish(cx, n, l.get());
}

// The count and the flag after the kind are the default number of inputs and whether more may be
// given, as newobject and eraseobject read their extra inputs.
const PrimitiveRow kObjectPrimitives[] = {
    {"new", DescKind::Main, 2, false, etFun, primNew},
    {".new.", DescKind::Main, 2, false, etFun, primNewSaved},
    {"newobject", DescKind::Main, 1, true, etFun, primNewobject},
    {"newclass", DescKind::Main, 3, false, etFun, primNewclass},
    {"clone", DescKind::Main, 2, false, etFun, primClone},
    {"create", DescKind::Main, 0, false, etFun, primCreate},
    {"destroy", DescKind::Main, 0, false, etFun, primNothing},
    {"eraseobject", DescKind::Main, 1, true, etFun, primEraseobject},
    {"erasecomplete", DescKind::Main, 1, false, etFun, primErasecomplete},
    {"askeach", DescKind::Main, 2, false, etFun, primAskeach},
    {"tell", DescKind::Main, 1, false, etFun, primTell},
    {"each", DescKind::Main, 1, false, etFun, primEach},
    {"who", DescKind::Main, 0, false, etFun, primWho},
    {"addBehaviour", DescKind::Main, 1, false, etFun, primAddBehaviour},
    {".addbehaviour", DescKind::Main, 1, false, etFun, primAddBehaviourQuiet},
    {"removeBehaviour", DescKind::Main, 1, false, etFun, primRemoveBehaviour},
    {"myname", DescKind::Main, 0, false, etFun, primMyname},
    {"lastname", DescKind::Main, 0, false, etFun, primLastname},
    {".lastname", DescKind::Main, 0, false, etFun, primLastpath},
    {"objname?", DescKind::Main, 1, false, etFun, primObjnameP},
    {"myobjname?", DescKind::Main, 1, false, etFun, primMyobjnameP},
    {"mydefined?", DescKind::Main, 1, false, etFun, primMydefinedP},
    {"myprimitive?", DescKind::Main, 1, false, etFun, primMyprimitiveP},
    {"defined?", DescKind::Main, 1, false, etFun, primDefinedP},
    {"primitive?", DescKind::Main, 1, false, etFun, primPrimitiveP},
    {"name?", DescKind::Main, 1, false, etFun, primNameP},
    {"is?", DescKind::Main, 1, false, etFun, primIsP},
    {"object?", DescKind::Main, 1, false, etFun, primObjectP},
    {"class?", DescKind::Main, 1, false, etFun, primClassP},
    {"parent?", DescKind::Main, 0, false, etFun, primParentP},
    {"descendants", DescKind::Main, 0, false, etFun, primDescendants},
    {"mybehaviours", DescKind::Main, 0, false, etFun, primMybehaviours},
    {"behaviourof", DescKind::Main, 0, false, etFun, primBehaviourof},
    {".objects", DescKind::Main, 0, false, etFun, primAllObjects},
    {"objects", DescKind::Main, 0, false, etFun, primObjects},
    {"setstate", DescKind::Main, 1, false, etFun, primSetstate},
    {".setstate", DescKind::Main, 1, false, etFun, primSetstateCodes},
    {".setstate.", DescKind::Main, 1, false, etFun, primSetstateSaved},
    {"getparam", DescKind::Main, 2, false, etFun, primGetparam},
    {"peekparam", DescKind::Main, 2, false, etFun, primPeekparam},
    {"haveown", DescKind::Main, 2, false, etIfFun, primHaveown},
    {"havecommon", DescKind::Main, 2, false, etIfFun, primHavecommon},
    {"set", DescKind::Main, 2, false, etIfFun, primSet},
    {"get", DescKind::Main, 1, false, etFun, primGet},
};

// ask is registered as a flag primitive, so its handler receives the caller's flag telling whether
// a value is wanted.
const FlagRow kObjectFlagPrimitives[] = {
    {"ask", 2, false, etFun, primAsk},
};

} // namespace

void tellObjects(ProcessContext& cx, const std::vector<Ref<tmultiobject>>& objects) { setWhoList(cx, objects); }

// Settings are taken as written, not evaluated and not in saved form; the class object itself is
// passed as the class input.
tmultiobject* createObject(ProcessContext& cx, tmultiobject* cls, tlogoobject* init, bool onCreate) {
    return createInstance(cx, cls, init, false, onCreate);
}

void renameObject(tmultiobject* obj, tlogoobject* newName) { renameInPlace(obj, newName); }

// Both tables go into the main object's procedure table.
void registerObjectPrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kObjectPrimitives);
    addFlagPrimitives(main.procedures, kObjectFlagPrimitives);
}

} // namespace qm
