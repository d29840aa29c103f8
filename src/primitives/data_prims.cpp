// Constructors, predicates and bit operations of the main object: word, list, sentence,
// bitand, bitor, bitxor, empty?, word?, list?, number?, image?, parse and parselines.
#include <vector>

#include "interp/evaluator.h"
#include "values/list_ops.h"
#include "primitives/primitives.h"
#include "values/reader.h"
#include "primitives/registry.h"
#include "values/word_ops.h"

namespace qm {

namespace {

void primWord(ProcessContext& cx, int32_t n) {
    tlogoobject* few[8];
    std::vector<tlogoobject*> many;
    tlogoobject** parts = few;
    // Up to eight inputs use the fixed array on the stack; more use the vector sized to n.
    if (n > 8) {
        many.resize(static_cast<size_t>(n));
        parts = many.data();
    }
    for (int32_t i = 0; i < n; ++i) parts[i] = input(cx, n, i);
    finish(cx, n, joinWords(parts, static_cast<size_t>(n)));
}

void primList(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    // Each input becomes one element, so list inputs end up nested.
    for (int32_t i = 0; i < n; ++i) b.append(input(cx, n, i));
    finish(cx, n, b.finish());
}

// Lists give their elements, words themselves; the last list is shared, not copied.
void primSentence(ProcessContext& cx, int32_t n) {
    // For example, sentence [a b] "c [d e] gives [a b c d e], with [d e] linked in as the shared
    // tail; empty lists before the last add nothing.
    ListBuilder b;
    for (int32_t i = 0; i < n; ++i) {
        tlogoobject* v = input(cx, n, i);
        if (!v->IsList()) {
            b.append(v);
        } else if (i == n - 1) {
            b.appendShared(static_cast<tLogoList*>(v));
        } else if (!v->IsEmpty()) {
            for (tLogoList* c = static_cast<tLogoList*>(v); c; c = c->rest) b.append(c->element);
        }
    }
    finish(cx, n, b.finish());
}

template <int32_t Start, int32_t (*Op)(int32_t, int32_t)>
void bitFold(ProcessContext& cx, int32_t n) {
    // With no inputs the start value is given: -1, all bits set, for bitand and 0 for the others.
    // For example, bitand 12 10 gives 8, and bitxor 12 10 gives 6.
    int32_t r = n ? input(cx, n, 0)->ToInt() : Start;
    for (int32_t i = 1; i < n; ++i) r = Op(r, input(cx, n, i)->ToInt());
    finish(cx, n, makeInt(r));
}
int32_t bitAnd(int32_t a, int32_t b) { return a & b; }
int32_t bitOr(int32_t a, int32_t b) { return a | b; }
int32_t bitXor(int32_t a, int32_t b) { return a ^ b; }

void primEmptyP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(input(cx, n, 0)->IsEmpty())); }
void primWordP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(input(cx, n, 0)->IsWord())); }
void primListP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(input(cx, n, 0)->IsList())); }
void primNumberP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(input(cx, n, 0)->IsNumber())); }
void primImageP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(input(cx, n, 0)->IsImage())); }

// The input's text is read; parselines uses parseLines on the same text.
void primParse(ProcessContext& cx, int32_t n) { finish(cx, n, parse(input(cx, n, 0)->GetText())); }
void primParselines(ProcessContext& cx, int32_t n) { finish(cx, n, parseLines(input(cx, n, 0)->GetText())); }

constexpr DescKind M = DescKind::Main;
// The constructors and bit operations take two inputs by default and accept a varying count; the
// predicates and parse take one.
const PrimitiveRow kDataPrimitives[] = {
    {"word", M, 2, true, etFun, primWord},
    {"list", M, 2, true, etFun, primList},
    {"sentence", M, 2, true, etFun, primSentence},
    {"bitand", M, 2, true, etFun, bitFold<-1, bitAnd>},
    {"bitor", M, 2, true, etFun, bitFold<0, bitOr>},
    {"bitxor", M, 2, true, etFun, bitFold<0, bitXor>},
    {"empty?", M, 1, false, etFun, primEmptyP},
    {"word?", M, 1, false, etFun, primWordP},
    {"list?", M, 1, false, etFun, primListP},
    {"image?", M, 1, false, etFun, primImageP},
    {"number?", M, 1, false, etFun, primNumberP},
    {"parse", M, 1, false, etFun, primParse},
    {"parselines", M, 1, false, etFun, primParselines},
};

} // namespace

void registerDataPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kDataPrimitives); }

} // namespace qm
