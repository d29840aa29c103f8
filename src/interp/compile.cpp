// Compiling a list or word of code into a flat element block, cached on the value.
#include <cctype>

#include "interp/dictionary.h"
#include "interp/element.h"
#include "values/language.h"
#include "interp/name_codes.h"
#include "values/reader.h"

namespace qm {

// Lets go of the hold that appendElement took on each constant; no other element kind carries a
// held value.
ElementBlock::~ElementBlock() {
    for (Element& e : elements)
        if (e.kind == etConst) release(e.value);
}

// A block whose runs count is above zero is only flagged orphaned instead of deleted, so the
// elements those runs are reading stay in place; a block that nothing runs is deleted at once.
void freeBlock(ElementBlock* block) {
    if (block->runs > 0) block->orphaned = true;
    else delete block;
}

namespace {

// Takes the string by value and lowers it in place; each char is cast to unsigned char before
// std::tolower, since a negative char value is not a valid argument to it.
std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// afterParen is true when the previous element is an opening parenthesis, or a prefix element
// (object or usual) that is itself after one. For "( a'b'f", the prefixes a and b and the name f
// all get it, because the flag passes along the chain of prefixes.
void appendElement(std::vector<Element>& out, ElementTypes kind, int32_t code = 0, tlogoobject* value = nullptr) {
    Element e{kind, false, code, nullptr};
    // Constants are held by the block, and the destructor releases them.
    if (kind == etConst) e.value = hold(value);
    if (!out.empty()) {
        const Element& prev = out.back();
        e.afterParen = prev.kind == etLpar ||
                       ((prev.kind == etObjectPrefixFun || prev.kind == etUsualPrefix) && prev.afterParen);
    }
    out.push_back(e);
}

void compileItem(std::vector<Element>& out, tlogoobject* v) {
    // Lists and number words go in unchanged, as constants.
    if (!v->IsWord() || v->IsNumber()) {
        appendElement(out, etConst, 0, v);
        return;
    }
    const std::string& t = v->GetText();
    if (t.empty()) return;  // an empty word inside code vanishes
    // A quoted word becomes a constant raw word without its quote. The Ref's own hold ends at
    // return, after appendElement has taken its own hold.
    if (t[0] == '"') {
        Ref<tlogoobject> w = makeRawWord(t.substr(1));
        appendElement(out, etConst, 0, w.get());
        return;
    }
    // ":x" becomes a variable element carrying the interned code of "x".
    if (t[0] == ':') {
        appendElement(out, etVariable, nameCodes().intern(std::string_view(t).substr(1)));
        return;
    }
    // Single characters other than the listed operators and parentheses fall back to the word's
    // own name code.
    if (t.size() == 1) {
        switch (t[0]) {
        case '(': appendElement(out, etLpar); return;
        case ')': appendElement(out, etRpar); return;
        case '*':
        case '/': appendElement(out, etMulOp, nameCodes().intern(t)); return;
        case '+':
        case '-': appendElement(out, etAddOp, nameCodes().intern(t)); return;
        case '<':
        case '=':
        case '>': appendElement(out, etRelOp, nameCodes().intern(t)); return;
        default: appendElement(out, etUnknownOp, v->NameCode()); return;
        }
    }
    // Only <=, >= and <> count as two-character relational operators; any other two-character word
    // is a plain name.
    if (t.size() == 2) {
        if (t == "<=" || t == ">=" || t == "<>") appendElement(out, etRelOp, nameCodes().intern(t));
        else appendElement(out, etUnknownOp, v->NameCode());
        return;
    }
    std::string rest = t;
    std::string lowered = lowerAscii(t);
    // The usual prefix is the first synonym of param-usual in lower case plus an apostrophe, or
    // "usual'" when there is none. For "Usual'Setx", the lowered word matches, so cut is 6 and the
    // code of "Setx" is interned with its original case.
    std::string usual = lowerAscii(synonyms("param", "usual").empty() ? std::string("usual")
                                                                      : synonyms("param", "usual").front()) + "'";
    static const std::string kInternalUsual = "\xB7param\xB7usual'";
    // The internal spelling is compared against the unlowered text, so its case must match
    // exactly.
    if (lowered.rfind(usual, 0) == 0 || t.rfind(kInternalUsual, 0) == 0) {
        size_t cut = lowered.rfind(usual, 0) == 0 ? usual.size() : kInternalUsual.size();
        appendElement(out, etUsualPrefix, nameCodes().intern(t.substr(cut)));
        return;
    }
    bool prefixed = false;
    // Each apostrophe splits off one prefix. "a'b'f" gives prefix a, then prefix b, then f. A
    // leading apostrophe, as in "'f", gives the main class's code as the prefix.
    for (auto p = rest.find('\''); p != std::string::npos; p = rest.find('\'')) {
        int32_t code = p == 0 ? specialCodes().mainClass : nameCodes().intern(rest.substr(0, p));
        appendElement(out, etObjectPrefixFun, code);
        rest = rest.substr(p + 1);
        prefixed = true;
    }
    // A word with no apostrophe keeps its own name code. Otherwise the part after the last
    // apostrophe is interned.
    appendElement(out, etUnknownOp, prefixed ? nameCodes().intern(rest) : v->NameCode());
}

// An empty list adds nothing.
void compileList(std::vector<Element>& out, tLogoList* l) {
    if (l->IsEmpty()) return;
    for (tLogoList* c = l; c; c = c->rest) compileItem(out, c->element);
}

// Case clauses: runs of values joined with the list that follows them.
tLogoList* caseClauses(tLogoList* l) {
    // Non-list values collect in pending, and the next list closes them into a clause. A list with
    // nothing pending pairs with the element after it. For example, 1 2 [a] [b] [c] gives [[1 2
    // [a]] [[b] [c]]].
    ListBuilder clauses;
    ListBuilder pending;
    bool havePending = false;
    for (tLogoList* c = l->IsEmpty() ? nullptr : l; c; c = c->rest) {
        tlogoobject* v = c->element;
        if (!v->IsList()) {
            pending.append(v);
            havePending = true;
            continue;
        }
        if (havePending) {
            pending.append(v);
            Ref<tLogoList> clause = pending.finish();
            clauses.append(clause.get());
            havePending = false;
            continue;
        }
        ListBuilder one;
        one.append(v);
        // A list that is the last element forms a clause by itself.
        if (c->rest) {
            one.append(c->rest->element);
            c = c->rest;
        }
        Ref<tLogoList> clause = one.finish();
        clauses.append(clause.get());
    }
    // Values left over after the last list throw erBadStructure, which names the whole list.
    if (havePending) throw eLogoException(erBadStructure, l);
    return clauses.finish();
}

} // namespace

// There is one cached block per value, tagged with the kind it was compiled for; asking for
// another kind recompiles and replaces it. A word's text is parsed to a list first. The case kind
// yields a single constant holding the clause list. The body kind flattens each line's items in
// order. Every block ends with etEnd.
ElementBlock* compileValue(tlogoobject* value, int kind) {
    ElementBlock** cache = nullptr;
    uint8_t* cacheKind = nullptr;
    if (value->IsList()) {
        auto* l = static_cast<tLogoList*>(value);
        cache = &l->codeCache;
        cacheKind = &l->codeCacheKind;
    } else if (value->IsWord()) {
        auto* w = static_cast<tLogoWord*>(value);
        cache = &w->codeCache;
        cacheKind = &w->codeCacheKind;
    } else {
        throw eLogoException(erExpectList, value);
    }
    // A cache hit returns the same block pointer, so callers share it.
    if (*cache && *cacheKind == kind) return *cache;

    Ref<tLogoList> source;
    if (value->IsList()) source = static_cast<tLogoList*>(value);
    else source = parse(value->GetText());

    auto* block = new ElementBlock();
    // If compiling throws, the partial block is deleted (its destructor releases the constants
    // already appended) and the cache is left as it was.
    try {
        block->elements.reserve(16);
        if (kind == kCompileCase) {
            Ref<tLogoList> clauses = caseClauses(source.get());
            appendElement(block->elements, etConst, 0, clauses.get());
            block->literal = true;
        } else if (kind == kCompileBody) {
            for (tLogoList* line = source->IsEmpty() ? nullptr : source.get(); line; line = line->rest) {
                if (line->element->IsList()) compileList(block->elements, static_cast<tLogoList*>(line->element));
                else compileItem(block->elements, line->element);
            }
        } else {
            compileList(block->elements, source.get());
        }
        appendElement(block->elements, etEnd);
    } catch (...) {
        delete block;
        throw;
    }
    // The old block goes through freeBlock, so a run still reading it is not cut short.
    if (*cache) freeBlock(*cache);
    *cache = block;
    *cacheKind = static_cast<uint8_t>(kind);
    return block;
}

} // namespace qm
