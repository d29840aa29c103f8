// Catching and raising: catch, throw, error and throwerror.
#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "interp/error_text.h"
#include "interp/evaluator.h"
#include "values/language.h"
#include "interp/name_codes.h"
#include "primitives/primitives.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// A single byte that withMarks puts in place of each line break in a stored message; primError
// turns it back into a carriage return.
constexpr char kLineBreakMark = '\xB6';

// Tags compare as names do: case folded the language's way.
std::string tagKey(tlogoobject* tag) {
    // A tag that is not a word is an erExpectWord error naming the tag.
    if (!tag->IsWord()) throw eLogoException(erExpectWord, tag);
    return foldName(tag->GetText());
}

// True when the key equals the folded form of any spelling that synonyms gives for the internal
// name in that group.
bool isKeyOf(const std::string& key, const char* group, const char* internal) {
    for (const std::string& w : synonyms(group, internal))
        if (foldName(w) == key) return true;
    return false;
}

// The tag stays on catchTags exactly as long as its catch runs.
struct CatchTag {
    ProcessContext& cx;
    // The destructor pops the tag even when an exception leaves the catch, so primThrow's search
    // sees only the catches still running.
    CatchTag(ProcessContext& c, std::string key) : cx(c) { cx.catchTags.push_back(std::move(key)); }
    ~CatchTag() { cx.catchTags.pop_back(); }
};

// CR LF, a lone CR and a lone LF each become one mark. For example, "a\r\nb\nc" becomes "a", mark,
// "b", mark, "c".
std::string withMarks(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back(kLineBreakMark);
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out.push_back(kLineBreakMark);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Overwrites any error recorded before, so error gives back only the latest one.
void recordPending(ProcessContext& cx, const eLogoException& e) {
    PendingError& p = cx.pendingError;
    p.set = true;
    p.code = e.code;
    p.message = withMarks(errorMessage(e));
    p.name = e.name;
    p.value = e.value;
    p.nameCode = e.nameCode;
}

// An exception from outside the language has code 0, its what() text as the message, and neither
// name nor value.
void recordPending(ProcessContext& cx, const std::exception& e) {
    PendingError& p = cx.pendingError;
    p.set = true;
    p.code = 0;
    p.message = withMarks(e.what());
    p.name.clear();
    p.value = nullptr;
    p.nameCode = 0;
}

void primCatch(ProcessContext& cx, int32_t n) {
    const std::string key = tagKey(input(cx, n, 0));
    tlogoobject* body = input(cx, n, 1);
    const bool catchesErrors = isKeyOf(key, "other", "error");
    const bool catchesTopLevel = isKeyOf(key, "dict", "toplevel");
    // The stack depth before the body runs. Each caught case cuts the value stack back to it,
    // dropping whatever the interrupted body left.
    const int32_t depth = cx.valueStack.count();
    CatchTag tag(cx, key);
    try {
        runInstructionList(cx, body);
    } catch (ethrow& t) {
        // Only a catch with the thrown tag (compared folded) stops a throw. A catch for error or
        // toplevel passes every throw outward.
        if (catchesErrors || catchesTopLevel || foldName(t.tagText) != key) throw;
        cx.valueStack.truncate(depth);
    } catch (eLogoException& e) {
        if (!catchesErrors) throw;
        recordPending(cx, e);
        cx.valueStack.truncate(depth);
    } catch (eSelfTerminate&) {
        if (!catchesTopLevel) throw;
        cx.valueStack.truncate(depth);
    } catch (eTerminateException&) {
        // These handlers sit ahead of the std::exception handler, so termination, output and
        // out-of-memory always pass through, whatever their base classes are.
        throw;
    } catch (eOutputException&) {
        throw;
    } catch (std::bad_alloc&) {
        throw;
    } catch (std::exception& e) {
        if (!catchesErrors) throw;
        recordPending(cx, e);
        cx.valueStack.truncate(depth);
    }
    // Reached both after a normal run and after a caught exception; catch outputs nothing.
    finish(cx, n, nullptr);
}

void primThrow(ProcessContext& cx, int32_t n) {
    tlogoobject* tag = input(cx, n, 0);
    const std::string key = tagKey(tag);
    // throw "toplevel becomes eSelfTerminate, which only a catch "toplevel stops.
    if (isKeyOf(key, "dict", "toplevel")) throw eSelfTerminate();
    // catchTags holds folded keys, so they are compared exactly. A throw with no running catch for
    // its tag fails here with erNoCatch instead of unwinding.
    bool waiting = false;
    for (const std::string& t : cx.catchTags)
        if (t == key) waiting = true;
    if (!waiting) throw eLogoException(erNoCatch, tag);
    throw ethrow(tag);
}

// [code message [] 0 name value], once per caught error.
void primError(ProcessContext& cx, int32_t n) {
    // Taking the error clears the flag, so a second call gives the empty list until another error
    // is caught.
    PendingError& p = cx.pendingError;
    if (!p.set) {
        finish(cx, n, makeEmptyList());
        return;
    }
    p.set = false;
    std::string message = p.message;
    // Each mark becomes a carriage return, so a message that had CR LF comes back with CR alone.
    for (char& c : message)
        if (c == kLineBreakMark) c = '\r';
    Ref<tlogoobject> code = makeInt(p.code);
    Ref<tlogoobject> text = makeRawWord(message);
    Ref<tlogoobject> empty = makeEmptyList();
    Ref<tlogoobject> zero = makeInt(0);
    Ref<tlogoobject> name = p.name.empty() ? static_cast<tlogoobject*>(makeEmptyList()) : makeRawWord(p.name);
    Ref<tlogoobject> value = p.value;
    // With no value, the name code's text is used, or else the empty list.
    if (!value) {
        if (p.nameCode) value = makeRawWord(nameCodes().textOf(p.nameCode));
        else value = makeEmptyList();
    }
    ListBuilder b;
    for (tlogoobject* v : {code.get(), text.get(), empty.get(), zero.get(), name.get(), value.get()}) b.append(v);
    // Drops the pending error's hold on the value; the list built above still holds it.
    p.value = nullptr;
    Ref<tLogoList> result = b.finish();
    finish(cx, n, result.get());
}

void primThrowerror(ProcessContext& cx, int32_t n) {
    tlogoobject* message = input(cx, n, 0);
    // A list message gives its printed text and a word its own text. The second input travels with
    // the error as its value.
    std::string text = message->IsList() ? message->PrintText(false) : message->GetText();
    throw eLogoException::withMessage(erUser, text, input(cx, n, 1));
}

const PrimitiveRow kCatchPrimitives[] = {
    {"catch", DescKind::Main, 2, false, etFun, primCatch},
    {"throw", DescKind::Main, 1, false, etFun, primThrow},
    {"error", DescKind::Main, 0, false, etFun, primError},
    {"throwerror", DescKind::Main, 2, false, etFun, primThrowerror},
};

} // namespace

void registerCatchPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kCatchPrimitives); }

} // namespace qm
