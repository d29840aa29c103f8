// The main object's host and device primitives: system metrics, web addresses, joysticks,
// the file sandbox, dictionary queries, diagnostics, and the primitives that keep a fixed
// answer so that projects written for richer hosts still load and run.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "objects/multiobject.h"
#include "platform/host_services.h"
#include "primitives/primitives.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// The name an error reports for a primitive: the first word that the "dict" group gives for its
// internal name.
std::string internal(const char* name) { return firstWord("dict", name); }

// The answer of kept primitives that do nothing: finish is given no value.
void nothing(ProcessContext& cx, int32_t n) { finish(cx, n, nullptr); }
// The Ref keeps the new empty list alive until finish has taken it as the answer.
void emptyList(ProcessContext& cx, int32_t n) {
    Ref<tLogoList> l = makeEmptyList();
    finish(cx, n, l.get());
}
void falseAnswer(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(false)); }
void zeroAnswer(ProcessContext& cx, int32_t n) { finish(cx, n, makeInt(0)); }
// The error names the first input, so the message shows the file or folder that was asked for.
// refuseSave and refusePrint give their error without naming anything.
[[noreturn]] void refuseFile(ProcessContext& cx, int32_t n) { throw eLogoException(erNoSave, input(cx, n, 0)); }
[[noreturn]] void refuseSave(ProcessContext&, int32_t) { throw eLogoException(erNoSave); }
[[noreturn]] void refusePrint(ProcessContext&, int32_t) { throw eLogoException(erNoPrint); }

// ---- system ----

std::string upper(std::string s) {
    // Each char is cast to unsigned char before std::toupper, because a negative char value is
    // undefined for it.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A number goes straight to platform::systemMetric. A word is upper-cased and compared with three
// names: CXFONT and CYFONT give the fixed font's size, CYSPEEDBAR always gives 0, and any other
// word is erBadValue naming the input.
void primSystemmetrics(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    int32_t result;
    if (v->IsNumber()) {
        result = platform::systemMetric(v->ToInt());
    } else {
        const std::string word = upper(v->PrintText(false));
        if (word == "CXFONT") result = platform::fixedFontWidth();
        else if (word == "CYFONT") result = platform::fixedFontHeight();
        else if (word == "CYSPEEDBAR") result = 0;
        else throw eLogoException(erBadValue, v);
    }
    finish(cx, n, makeInt(result));
}

// Only web addresses are handed to the desktop: a local file or another scheme would let a
// project start whatever program the desktop associates with it.
bool isWebAddress(const std::string& address) {
    const std::string head = upper(address.substr(0, 8));
    if (head.rfind("HTTP://", 0) != 0 && head.rfind("HTTPS://", 0) != 0) return false;
    return std::none_of(address.begin(), address.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// (browseDocument address [mode]): the mode (0-4, how a window would be shown) is checked;
// the desktop's browser decides how to show the page.
void primBrowseDocument(ProcessContext& cx, int32_t n) {
    // n is the count of inputs actually given. The count is checked before any input is read.
    if (n < 1) throw eLogoException::withName(erNotEnoughInputs, internal("browseDocument"));
    if (n > 2) throw eLogoException::withName(erTooManyInputs, internal("browseDocument"));
    tlogoobject* v = input(cx, n, 0);
    // The mode is read only to check its range; its value is not passed on.
    if (n == 2) input(cx, n, 1)->ToIntRange(0, 4);
    const std::string address = v->PrintText(false);
    if (!isWebAddress(address)) throw eLogoException(erOpenDoc, v);
    // A non-zero result from the platform counts as failure and gives the same error as a refused
    // address.
    if (platform::openWebAddress(address) != 0) throw eLogoException(erOpenDoc, v);
    finish(cx, n, nullptr);
}

// Answers 2 whatever its input, and starts nothing.
void primRunprogram(ProcessContext& cx, int32_t n) { finish(cx, n, makeInt(2)); }

void primNumJoysticks(ProcessContext& cx, int32_t n) { finish(cx, n, makeInt(platform::joystickDeviceCount())); }

// The numbers of the joysticks present, counted from 1.
void primActiveJoysticks(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    // The platform counts joysticks from 0, so platform joystick 0 is answered as 1.
    for (int number : platform::presentJoysticks()) b.append(makeInt(number + 1));
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

void primRandomize(ProcessContext& cx, int32_t n) {
    seedRandom(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    finish(cx, n, nullptr);
}

// ---- language ----

// .keyword? group name word: whether word is one of the spellings of the internal name.
void primKeywordP(ProcessContext& cx, int32_t n) {
    // All three inputs are taken as their print text.
    const std::string group = input(cx, n, 0)->PrintText(false);
    const std::string name = input(cx, n, 1)->PrintText(false);
    const std::string word = input(cx, n, 2)->PrintText(false);
    bool found = false;
    // found stays true once any spelling matches; sameName decides what counts as the same name.
    for (const std::string& w : synonyms(group, name)) found = found || sameName(w, word);
    finish(cx, n, makeBool(found));
}

// (.translate word), (.translate group word [argument]): the dictionary's text, looked for
// among the interface texts first, then among the language's words; the word itself when
// neither has it. The argument replaces %s.
void primTranslate(ProcessContext& cx, int32_t n) {
    if (n < 1) throw eLogoException::withName(erNotEnoughInputs, internal(".translate"));
    if (n > 3) throw eLogoException::withName(erTooManyInputs, internal(".translate"));
    // With one input the group is "strings" and that input is the key. With two or three, the
    // group comes first and the key second.
    const std::string group = n == 1 ? std::string("strings") : input(cx, n, 0)->PrintText(false);
    const std::string key = input(cx, n, n == 1 ? 0 : 1)->PrintText(false);
    std::string text = uiString(group, key);
    if (text.empty()) text = dictGet(group, key);
    if (text.empty()) text = key;
    if (n == 3) {
        const std::string argument = input(cx, n, 2)->PrintText(false);
        // Each "%s" is replaced by the argument: "Saved %s" with argument a gives "Saved a".
        for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, argument);
    }
    Ref<tlogoobject> w = makeRawWord(text);
    finish(cx, n, w.get());
}

// ---- objects and presentation ----

void primExplore(ProcessContext& cx, int32_t n) {
    // The object found is not used; the call is kept only for the error it raises when there is no
    // such object.
    findObject(currentObject(cx), input(cx, n, 0));  // error 50 when there is none
    finish(cx, n, nullptr);
}

// A truth value (error 29 otherwise).
void truthInput(tlogoobject* v) {
    // A value that is not a truth value still passes when its text is the current language's word
    // for true or false, as sameName compares names.
    if (!v->IsBool()) {
        const std::string t = v->PrintText(false);
        if (!sameName(t, firstWord("other", "true")) && !sameName(t, firstWord("other", "false")))
            throw eLogoException(erNotBool, v);
    }
}

void primShowTime(ProcessContext& cx, int32_t n) {
    // The input is only checked; nothing is shown.
    truthInput(input(cx, n, 0));
    finish(cx, n, nullptr);
}

// ---- diagnostics ----

// Counted by whichever thread paints the main drawing surface.
std::atomic<int64_t> g_repaints{0};

void primClpaint(ProcessContext& cx, int32_t n) {
    g_repaints.store(0);
    finish(cx, n, nullptr);
}
void primPaintcnt(ProcessContext& cx, int32_t n) {
    ListBuilder b;
    // The count is capped at INT32_MAX because makeInt takes a 32-bit value. The list's second
    // element is always 0.
    b.append(makeInt(static_cast<int32_t>(std::min<int64_t>(g_repaints.load(), INT32_MAX))));
    b.append(makeInt(0));
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

// ---- the file sandbox ----

// The text savetext and appendtext put on the clipboard: a list as its lines.
std::string clipboardText(tlogoobject* v) {
    // A word keeps its print text. A list gives each element's print text followed by CR LF, so [a
    // b] becomes "a\r\nb\r\n". The empty list gives the empty text, because the loop starts from
    // null.
    if (!v->IsList()) return v->PrintText(false);
    std::string s;
    for (tLogoList* c = v->IsEmpty() ? nullptr : static_cast<tLogoList*>(v); c; c = c->rest)
        s += c->element->PrintText(false) + "\r\n";
    return s;
}

void clipboardTarget(tlogoobject* name) {
    // Only a word that isClipboardWord accepts is allowed. Any other target is erNoSave naming it,
    // so these primitives never write to a file.
    if (!name->IsWord() || !isClipboardWord(name->PrintText(false))) throw eLogoException(erNoSave, name);
}

void primSavetext(ProcessContext& cx, int32_t n) {
    clipboardTarget(input(cx, n, 0));
    // setText replaces the clipboard's text, while primAppendtext adds to it.
    textClipboard().setText(clipboardText(input(cx, n, 1)));
    finish(cx, n, nullptr);
}

void primAppendtext(ProcessContext& cx, int32_t n) {
    clipboardTarget(input(cx, n, 0));
    textClipboard().appendText(clipboardText(input(cx, n, 1)));
    finish(cx, n, nullptr);
}

// Rows in the order of the main object's table.
const PrimitiveRow kPresentationPrimitives[] = {
    {"showTime", DescKind::Main, 1, false, etFun, primShowTime},
};

// file? and folder? answer false, the listings answer the empty list, and every change is refused
// with erNoSave naming the file. Projects that use them still load without any file being touched.
const PrimitiveRow kFilePrimitives[] = {
    {"file?", DescKind::Main, 1, false, etFun, falseAnswer},
    {"folder?", DescKind::Main, 1, false, etFun, falseAnswer},
    {"erasefile", DescKind::Main, 1, false, etFun, refuseFile},
    {"erasefile?", DescKind::Main, 1, false, etFun, refuseFile},
    {"renamefile", DescKind::Main, 2, false, etFun, refuseFile},
    {"renamefile?", DescKind::Main, 2, false, etFun, refuseFile},
    {"filelist", DescKind::Main, 1, true, etFun, emptyList},
    {"folderlist", DescKind::Main, 1, false, etFun, emptyList},
    {"erasefolder", DescKind::Main, 1, false, etFun, refuseFile},
    {"erasefolder?", DescKind::Main, 1, false, etFun, refuseFile},
    {"createfolder", DescKind::Main, 1, false, etFun, refuseFile},
    {"createfolder?", DescKind::Main, 1, false, etFun, refuseFile},
    {"savetext", DescKind::Main, 2, false, etFun, primSavetext},
    {"appendtext", DescKind::Main, 2, false, etFun, primAppendtext},
};

// Choosers answer the empty list, as if nothing were chosen, or refuse with erNoSave when they
// would save. Printing is refused with erNoPrint, and the port primitives in, inW and inD answer
// 0.
const PrimitiveRow kHostPrimitives[] = {
    {"randomize", DescKind::Main, 0, false, etFun, primRandomize},
    {"explore", DescKind::Main, 1, false, etFun, primExplore},
    {"openchooser", DescKind::Main, 3, false, etFun, emptyList},
    {"URLchooser", DescKind::Main, 1, false, etFun, emptyList},
    {"openprojectchooser", DescKind::Main, 0, false, etFun, emptyList},
    {"savechooser", DescKind::Main, 3, false, etFun, refuseSave},
    {"saveprojectchooser", DescKind::Main, 0, false, etFun, refuseSave},
    {"savehtmlchooser", DescKind::Main, 3, false, etFun, emptyList},
    {"printersetup", DescKind::Main, 0, false, etFun, refusePrint},
    {"savepicturechooser", DescKind::Main, 1, false, etFun, refuseSave},
    {"loadpicturechooser", DescKind::Main, 1, false, etFun, emptyList},
    {"loadpicturechooser1", DescKind::Main, 1, false, etFun, emptyList},
    {"loadimagechooser", DescKind::Main, 1, false, etFun, emptyList},
    {"wavechooser", DescKind::Main, 1, false, etFun, emptyList},
    {"changeme", DescKind::Main, 0, false, etFun, nothing},
    {"edit", DescKind::Main, 1, true, etFun, nothing},
    {"systemmetrics", DescKind::Main, 1, false, etFun, primSystemmetrics},
    {"runprogram", DescKind::Main, 1, true, etFun, primRunprogram},
    {"showdocument", DescKind::Main, 1, true, etFun, nothing},
    {"browseDocument", DescKind::Main, 1, true, etFun, primBrowseDocument},
    {"demodialog", DescKind::Main, 0, false, etFun, emptyList},
    {"setbuttons", DescKind::Main, 1, true, etFun, nothing},
    {"buttons", DescKind::Main, 0, true, etFun, emptyList},
    {"setbuttonssize", DescKind::Main, 1, false, etFun, nothing},
    {"buttonssize", DescKind::Main, 0, false, etFun, emptyList},
    {"showbuttons", DescKind::Main, 0, false, etFun, nothing},
    {"hidebuttons", DescKind::Main, 0, false, etFun, nothing},
    {".bubblewindow", DescKind::Main, 0, false, etFun, emptyList},
    {".setbubblewindow", DescKind::Main, 1, false, etFun, nothing},
    {".clpaint", DescKind::Main, 0, false, etFun, primClpaint},
    {".paintcnt", DescKind::Main, 0, false, etFun, primPaintcnt},
    {"explorer?", DescKind::Main, 0, false, etFun, falseAnswer},
    {"closeExplorer", DescKind::Main, 0, false, etFun, nothing},
    {"numJoysticks", DescKind::Main, 0, false, etFun, primNumJoysticks},
    {"activeJoysticks", DescKind::Main, 0, false, etFun, primActiveJoysticks},
    // No bitmaps are kept apart from their pixels, so none can be released.
    {"dormantall", DescKind::Main, 0, false, etFun, zeroAnswer},
    {".translate", DescKind::Main, 2, true, etFun, primTranslate},
    {".keyword?", DescKind::Main, 3, false, etFun, primKeywordP},
    {"in", DescKind::Main, 1, false, etFun, zeroAnswer},
    {"inW", DescKind::Main, 1, false, etFun, zeroAnswer},
    {"inD", DescKind::Main, 1, false, etFun, zeroAnswer},
    {"out", DescKind::Main, 2, false, etFun, nothing},
    {"outW", DescKind::Main, 2, false, etFun, nothing},
    {"outD", DescKind::Main, 2, false, etFun, nothing},
    {"startPrintJob", DescKind::Main, 0, true, etFun, refusePrint},
    {"endPrintJob", DescKind::Main, 0, false, etFun, refusePrint},
};

} // namespace

// A relaxed increment is enough here because only the count itself is read; no other data depends
// on its ordering.
void noteScreenRepaint() { g_repaints.fetch_add(1, std::memory_order_relaxed); }

// The three tables are added in this order to the main object's procedures.
void registerHostPrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kPresentationPrimitives);
    addPrimitives(main.procedures, kFilePrimitives);
    addPrimitives(main.procedures, kHostPrimitives);
}

} // namespace qm
