// Procedures given as inputs: apply, map, filter and generate, with the temporary
// procedures they make from definitions and templates.
#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "interp/evaluator.h"
#include "interp/name_codes.h"
#include "primitives/primitives.h"
#include "interp/procedures.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// These values index both kTemplateUserNames and g_templateCounter, so the three must stay in the
// same order.
enum TemplateUser { kApply, kMap, kFilter, kGenerate };
const char* const kTemplateUserNames[] = {"apply", "map", "filter", "generate"};
// Numbers the temporary procedures of each primitive; shared by all processes.
int32_t g_templateCounter[4] = {0, 0, 0, 0};

// A procedure input made into a descriptor. A temporary procedure lives as long as
// this record: it is erased when the primitive ends, however it ends.
class ResolvedProc {
public:
    ResolvedProc() = default;
    ResolvedProc(const ResolvedProc&) = delete;
    // The primitive's counter drops again, so its next temporary procedure reuses the number: a
    // map inside a map makes map.template1 and then map.template2, and once the inner one ends the
    // next inner one is again map.template2. The temporary procedure is removed from the table
    // that holds it. A name input sets neither field, so nothing is undone.
    ~ResolvedProc() {
        if (m_counter >= 0) --g_templateCounter[m_counter];
        if (m_tempCode && m_table) m_table->removeIfPresent(m_tempCode);
    }

    // proc is a name, a definition [[inputs] [line] ...] or a template [...] that will
    // get `inputs` inputs; wantValue puts `output` in front of a template.
    void resolve(ProcessContext& cx, tlogoobject* proc, TemplateUser user, int32_t inputs, bool wantValue,
                 errorConst notAProcedure) {
        m_input = proc;
        // A word names an existing procedure; an unknown name raises erDoNotKnowHowTo carrying the
        // word's text.
        if (proc->IsWord()) {
            d = lookupProcedure(cx, proc->NameCode(), level);
            if (!d) {
                auto e = eLogoException::withNameCode(erDoNotKnowHowTo, proc->NameCode());
                e.name = proc->GetText();
                throw e;
            }
            return;
        }
        // Anything else that is not a non-empty list raises the caller's error: erExpectWord, or
        // erExpectNumber for generate's limit.
        if (!proc->IsList() || proc->IsEmpty()) throw eLogoException(notAProcedure, proc);
        auto* l = static_cast<tLogoList*>(proc);
        // The counter is recorded before it is raised, so the destructor lowers it even when
        // defineProcedure throws.
        m_counter = user;
        const int32_t number = ++g_templateCounter[user];
        std::string name = kTemplateUserNames[user];
        Ref<tlogoobject> definition;
        // A list whose first element is a list is taken as a complete definition. Any other list
        // is a template: apply [%1 + %2] [3 4] becomes the definition [[%1 %2] [output %1 + %2]],
        // while a single input is named plain %.
        if (l->element->IsList()) {
            name += ".define" + std::to_string(number);
            definition = proc;
        } else {
            name += ".template" + std::to_string(number);
            ListBuilder names;
            for (int32_t i = 1; i <= inputs; ++i) {
                Ref<tlogoobject> w = makeRawWord(inputs == 1 ? std::string("%") : "%" + std::to_string(i));
                names.append(w.get());
            }
            Ref<tLogoList> inputsPart = names.finish();
            Ref<tLogoList> line = l;
            if (wantValue) {
                Ref<tlogoobject> out = makeRawWord(firstWord("dict", "output"));
                line = makeCell(out.get(), l);
            }
            ListBuilder def;
            def.append(inputsPart.get());
            def.append(line.get());
            definition = def.finish();
        }
        // The procedure is defined in the process's own table; its code is kept so that the
        // destructor can remove it, and it is called at level 0.
        m_table = &ownProcedureTable(cx);
        Ref<tlogoobject> nameWord = makeRawWord(name);
        tLogoProcDesc* made = defineProcedure(*m_table, nameWord.get(), definition.get());
        m_tempCode = made->nameCode;
        d = made;
        level = 0;
    }

    // apply and map: the procedure must take k inputs (unless it collects any number).
    void checkInputs(int32_t k) const {
        // A procedure that collects any number of inputs passes the check whatever k is.
        if (d->varpar) return;
        if (k < d->defpar) throw eLogoException::withName(erNotEnoughInputs, inputText());
        if (k > d->defpar) throw eLogoException::withName(erTooManyInputs, inputText());
    }
    // filter and generate: exactly one input.
    void checkOneInput() const {
        // A fixed count other than one raises erExpectBadProc, naming the procedure input.
        if (d->varpar || d->defpar == 1) return;
        auto e = eLogoException(erExpectBadProc, m_input);
        e.name = inputText();
        throw e;
    }

    // Calls with k inputs already pushed; one item is left on the stack.
    void call(ProcessContext& cx, int32_t k, bool wantValue) const {
        // Any error raised inside the call gets the called procedure's name recorded, then
        // propagates unchanged.
        try {
            if (wantValue) d->callTemplateReporter(cx, k, level);
            else d->callTemplateCommand(cx, k, level);
        } catch (eLogoException& e) {
            e.recordCalledProcedure(d->NameText());
            throw;
        }
    }
    // Calls with one input and takes the value it must output.
    Ref<tlogoobject> value(ProcessContext& cx, tlogoobject* arg) const {
        // The argument is pushed as the single input; the value the call leaves is taken by
        // takeValue.
        cx.valueStack.push(arg);
        call(cx, 1, true);
        return takeValue(cx);
    }
    // Pops the item the call left; a nil result means the procedure reported nothing, and raises
    // erDidNotReport.
    Ref<tlogoobject> takeValue(ProcessContext& cx) const {
        Ref<tlogoobject> v;
        {
            tlogoobject* p = cx.valueStack.popTransfer();
            v = p;
            release(p);
        }
        if (!v) throw eLogoException::withName(erDidNotReport, inputText());
        return v;
    }

    std::string inputText() const { return m_input->PrintText(false); }

    tProcDesc* d = nullptr;
    int32_t level = 0;

private:
    tlogoobject* m_input = nullptr;
    tLogoTab* m_table = nullptr;
    int32_t m_tempCode = 0;
    int m_counter = -1;
};

// The count is checked here because the row accepts a variable number of inputs; apply needs
// exactly the procedure and a list of inputs.
void primApply(ProcessContext& cx, int32_t n, bool wantValue) {
    if (n < 2) throw eLogoException::withName(erNotEnoughInputs, firstWord("dict", "apply"));
    if (n > 2) throw eLogoException::withName(erTooManyInputs, firstWord("dict", "apply"));
    tlogoobject* proc = input(cx, n, 0);
    tlogoobject* args = input(cx, n, 1);
    if (!args->IsList()) throw eLogoException(erExpectList, args);
    auto* l = static_cast<tLogoList*>(args);
    const int32_t k = l->count();
    ResolvedProc r;
    r.resolve(cx, proc, kApply, k, wantValue, erExpectWord);
    r.checkInputs(k);
    // The list's elements are pushed in order as the k inputs; an empty list pushes nothing.
    for (tLogoList* c = l->IsEmpty() ? nullptr : l; c; c = c->rest) cx.valueStack.push(c->element);
    r.call(cx, k, wantValue);
    Ref<tlogoobject> result;
    {
        // The call always leaves one item; a command's item is dropped, since finish then reports
        // nil.
        tlogoobject* p = cx.valueStack.popTransfer();
        result = p;
        release(p);
    }
    finish(cx, n, wantValue ? result.get() : nullptr);
}

// The items of a map input: the elements of a list or the characters of a word.
struct MapSource {
    // cell walks a list source and text holds a word source, whose characters are the items.
    tLogoList* cell = nullptr;
    std::string text;
    bool isList = false;
    int32_t length = 0;
    int32_t pos = 0;
};

// Every input after the procedure is a source, and each round takes one item from each: map [%1 +
// %2] [1 2] [3 4] calls with 1 and 3, then 2 and 4, and reports [4 6]. The word "ab supplies "a
// and then "b.
void primMap(ProcessContext& cx, int32_t n, bool wantValue) {
    if (n < 2) throw eLogoException::withName(erNotEnoughInputs, firstWord("dict", "map"));
    const int32_t k = n - 1;
    std::vector<MapSource> sources(static_cast<size_t>(k));
    int32_t length = -1;
    for (int32_t i = 0; i < k; ++i) {
        tlogoobject* v = input(cx, n, i + 1);
        MapSource& s = sources[static_cast<size_t>(i)];
        if (v->IsList()) {
            auto* l = static_cast<tLogoList*>(v);
            s.isList = true;
            s.cell = l->IsEmpty() ? nullptr : l;
            s.length = l->count();
        } else if (v->IsWord()) {
            s.text = v->GetText();
            s.length = static_cast<int32_t>(s.text.size());
        } else {
            throw eLogoException(erExpectList, v);
        }
        // The first source fixes the length; a different length in any later source raises
        // erBadStructure, reported on the first source.
        if (length < 0) length = s.length;
        else if (s.length != length) throw eLogoException(erBadStructure, input(cx, n, 1));
    }
    ResolvedProc r;
    r.resolve(cx, input(cx, n, 0), kMap, k, wantValue, erExpectWord);
    r.checkInputs(k);
    ListBuilder out;
    for (int32_t pos = 0; pos < length; ++pos) {
        for (MapSource& s : sources) {
            if (s.isList) {
                cx.valueStack.push(s.cell->element);
                s.cell = s.cell->rest;
            } else {
                Ref<tlogoobject> ch = makeRawWord(std::string(1, s.text[static_cast<size_t>(pos)]));
                cx.valueStack.push(ch.get());
            }
        }
        r.call(cx, k, wantValue);
        if (wantValue) {
            Ref<tlogoobject> v = r.takeValue(cx);
            out.append(v.get());
        } else {
            // A command call leaves its item on the stack too, so it is popped each round to keep
            // the stack balanced.
            cx.valueStack.popAndRelease();
        }
    }
    Ref<tLogoList> result = out.finish();
    finish(cx, n, wantValue ? result.get() : nullptr);
}

// Keeps the elements for which the one-input procedure reports a true value, in their order; a
// second input that is not a list raises erBadStructure.
void primFilter(ProcessContext& cx, int32_t n) {
    tlogoobject* list = input(cx, n, 1);
    if (!list->IsList()) throw eLogoException(erBadStructure, list);
    ResolvedProc r;
    r.resolve(cx, input(cx, n, 0), kFilter, 1, true, erExpectWord);
    r.checkOneInput();
    ListBuilder out;
    auto* l = static_cast<tLogoList*>(list);
    for (tLogoList* c = l->IsEmpty() ? nullptr : l; c; c = c->rest) {
        Ref<tlogoobject> keep = r.value(cx, c->element);
        if (keep->ToBool()) out.append(c->element);
    }
    Ref<tLogoList> result = out.finish();
    finish(cx, n, result.get());
}

// At most this many rounds: a predicate that never fails still ends.
constexpr int32_t kGenerateLimit = 10000;

// Inputs are limit, step and start. A number limit gives that many rounds, with a negative number
// counting as zero; a word or non-empty list is a predicate tested on the current value before
// each append. For generate 3 [% * 2] 1, the rounds append 1, 2 and 4, then stop at round three,
// giving [1 2 4]. An empty step list keeps the current value unchanged, and no case runs past
// kGenerateLimit rounds.
void primGenerate(ProcessContext& cx, int32_t n) {
    tlogoobject* limit = input(cx, n, 0);
    tlogoobject* step = input(cx, n, 1);
    int32_t count = -1;
    ResolvedProc predicate;
    if (limit->IsNumber()) {
        count = limit->ToInt();
        if (count < 0) count = 0;
    } else if ((limit->IsList() && !limit->IsEmpty()) || limit->IsWord()) {
        predicate.resolve(cx, limit, kGenerate, 1, true, erExpectNumber);
        predicate.checkOneInput();
    } else {
        throw eLogoException(erExpectNumber, limit);
    }
    ResolvedProc stepper;
    const bool steps = !(step->IsList() && step->IsEmpty());
    if (steps) {
        // The predicate and the stepper share generate's counter, so they get different temporary
        // names.
        stepper.resolve(cx, step, kGenerate, 1, true, erExpectWord);
        stepper.checkOneInput();
    }
    Ref<tlogoobject> current = input(cx, n, 2);
    ListBuilder out;
    for (int32_t round = 0; round < kGenerateLimit; ++round) {
        if (count >= 0) {
            if (round >= count) break;
        } else if (!predicate.value(cx, current.get())->ToBool()) {
            break;
        }
        out.append(current.get());
        if (steps) current = stepper.value(cx, current.get());
    }
    Ref<tLogoList> result = out.finish();
    finish(cx, n, result.get());
}

// apply and map take the extra wantValue flag in their handlers, so they are registered as flag
// rows.
const FlagRow kTemplateFlagPrimitives[] = {
    {"apply", 2, true, etFun, primApply},
    {"map", 2, true, etFun, primMap},
};

const PrimitiveRow kTemplatePrimitives[] = {
    {"filter", DescKind::Main, 2, false, etFun, primFilter},
    {"generate", DescKind::Main, 3, false, etFun, primGenerate},
};

} // namespace

void registerTemplatePrimitives(tMainLogoObject& main) {
    addFlagPrimitives(main.procedures, kTemplateFlagPrimitives);
    addPrimitives(main.procedures, kTemplatePrimitives);
}

} // namespace qm
