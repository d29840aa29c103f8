// The main object's dialogs: messagebox, dialogbox, the input dialogs, the choosers, editimage and
// bye. Each asks the engine's one dialog (dialog.h) and waits for it without the global lock.
#include "host/dialog_prims.h"

#include "primitives/colours.h"
#include "primitives/control_support.h"
#include "host/dialog.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "values/reader.h"
#include "primitives/registry.h"
#include "graphics/surface/surface_types.h"

namespace qm {

namespace {

std::function<bool()>& byeAction() {
    static std::function<bool()> action;
    return action;
}

std::string internal(const char* name) { return firstWord("dict", name); }

void countInputs(int32_t n, int32_t least, int32_t most, const char* name) {
    if (n < least) throw eLogoException::withName(erNotEnoughInputs, internal(name));
    if (n > most) throw eLogoException::withName(erTooManyInputs, internal(name));
}

std::string text(ProcessContext& cx, int32_t n, int32_t i) { return input(cx, n, i)->PrintText(false); }
std::string appCaption() { return uiString("strings", "QuelmarCaption"); }

void giveList(ProcessContext& cx, int32_t n, const std::string& cp1250) {
    Ref<tLogoList> l = parse(cp1250);
    finish(cx, n, l.get());
}
void giveEmptyList(ProcessContext& cx, int32_t n) {
    Ref<tLogoList> l = makeEmptyList();
    finish(cx, n, l.get());
}

// (messagebox text [caption [ignored]]): OK, no icon, nothing given back.
void primMessagebox(ProcessContext& cx, int32_t n) {
    countInputs(n, 1, 3, "messagebox");
    DialogRequest r;
    r.text = text(cx, n, 0);
    r.caption = n >= 2 ? text(cx, n, 1) : appCaption();
    r.buttons = {dbOK};
    DialogBoard::instance().ask(cx, std::move(r));
    finish(cx, n, nullptr);
}

// The buttons and icon of a dialogbox style: the low four bits choose the buttons, the high four
// the icon. Buttons above 5 show OK alone; icons above 4 show none.
std::vector<DialogButton> styleButtons(int32_t style) {
    switch (style & 0x0F) {
    case 1: return {dbOK, dbCancel};
    case 2: return {dbAbort, dbRetry, dbIgnore};
    case 3: return {dbYes, dbNo, dbCancel};
    case 4: return {dbYes, dbNo};
    case 5: return {dbRetry, dbCancel};
    default: return {dbOK};
    }
}
DialogIcon styleIcon(int32_t style) {
    switch ((style >> 4) & 0x0F) {
    case 1: return DialogIcon::Stop;
    case 2: return DialogIcon::Question;
    case 3: return DialogIcon::Exclamation;
    case 4: return DialogIcon::Information;
    default: return DialogIcon::None;
    }
}

// (dialogbox text [caption [style]]): the number of the button pressed.
void primDialogbox(ProcessContext& cx, int32_t n) {
    countInputs(n, 1, 3, "dialogbox");
    DialogRequest r;
    r.text = text(cx, n, 0);
    r.caption = n >= 2 ? text(cx, n, 1) : std::string();
    const int32_t style = n >= 3 ? input(cx, n, 2)->ToInt() : 36;
    r.buttons = styleButtons(style);
    r.icon = styleIcon(style);
    const DialogResult answer = DialogBoard::instance().ask(cx, std::move(r));
    finish(cx, n, makeInt(answer.button));
}

// An input dialog: the text confirmed with OK, or nothing when cancelled.
std::optional<std::string> inputDialog(ProcessContext& cx, DialogRequest r) {
    r.buttons = {dbOK, dbCancel};
    const DialogResult answer = DialogBoard::instance().ask(cx, std::move(r));
    if (answer.button != dbOK) return std::nullopt;
    return answer.field;
}

// (readlistdialog [prompt [caption [ignored [initial text]]]]) and readworddialog.
DialogRequest inputRequest(ProcessContext& cx, int32_t n, const char* name) {
    countInputs(n, 0, 4, name);
    DialogRequest r;
    r.kind = DialogKind::Input;
    r.text = n >= 1 ? text(cx, n, 0) : std::string();
    r.caption = n >= 2 ? text(cx, n, 1) : appCaption();
    r.field = n >= 4 ? text(cx, n, 3) : std::string();
    return r;
}

void primReadlistdialog(ProcessContext& cx, int32_t n) {
    const std::optional<std::string> t = inputDialog(cx, inputRequest(cx, n, "readlistdialog"));
    giveList(cx, n, t.value_or(""));
}

void primReadworddialog(ProcessContext& cx, int32_t n) {
    const std::optional<std::string> t = inputDialog(cx, inputRequest(cx, n, "readworddialog"));
    Ref<tlogoobject> w = makeRawWord(t.value_or(""));
    finish(cx, n, w.get());
}

// When bye ends the run, the instructions that called it end with it.
void primBye(ProcessContext& cx, int32_t n) {
    if (byeAction() && byeAction()()) throw eTerminateException();
    finish(cx, n, nullptr);
}

// ---- choosers ----

// A chooser form's caption and prompt from its section of the interface texts.
DialogRequest chooserRequest(DialogKind kind, const char* form, std::string field) {
    DialogRequest r;
    r.kind = kind;
    r.caption = uiString(form, "$");
    r.text = uiString(form, "prompt");
    r.field = std::move(field);
    return r;
}

// The first item of the answer as an integer within [lo, hi], or none.
std::optional<int32_t> numberAnswer(const std::string& field, int32_t lo, int32_t hi) {
    try {
        Ref<tLogoList> l = parse(field);
        if (l->IsEmpty() || (l->rest != nullptr && !l->rest->IsEmpty()) || !l->element->IsNumber()) return std::nullopt;
        const LReal v = l->element->ToReal();
        if (v < lo || v > hi) return std::nullopt;
        return static_cast<int32_t>(nearest(v));
    } catch (const eLogoException&) {
        return std::nullopt;
    }
}

std::string rgbText(uint32_t c) {
    return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF);
}

// The colour the field names: "r g b", a colour name or a palette number; none when it is no colour.
std::optional<uint32_t> colourAnswer(const std::string& field) {
    try {
        Ref<tLogoList> l = parse(field);
        if (l->IsEmpty()) return std::nullopt;
        const bool single = l->rest == nullptr || l->rest->IsEmpty();
        return colourOfValue(single ? l->element : l.get());
    } catch (const eLogoException&) {
        return std::nullopt;
    }
}

// What each chooser shows, the value it starts from, and how its answer reads.
struct Chooser {
    DialogKind kind;
    const char* form;
    int32_t lo, hi;
};
const Chooser kWidths{DialogKind::LineWidths, "LineWidthForm", 1, 1000};
const Chooser kFillPatterns{DialogKind::FillPatterns, "FillPatternForm", 0, 6};
const Chooser kLinePatterns{DialogKind::LinePatterns, "LinePatternForm", 0, 4};

std::optional<int32_t> numberChooser(ProcessContext& cx, const Chooser& c, int32_t current) {
    const std::optional<std::string> t = inputDialog(cx, chooserRequest(c.kind, c.form, std::to_string(current)));
    if (!t) return std::nullopt;
    return numberAnswer(*t, c.lo, c.hi);
}

void giveNumberOrEmpty(ProcessContext& cx, int32_t n, std::optional<int32_t> v) {
    if (v) finish(cx, n, makeInt(*v));
    else giveEmptyList(cx, n);
}

void primColourchooser(ProcessContext& cx, int32_t n) {
    const uint32_t current = colourOfValue(input(cx, n, 0));
    const std::optional<std::string> t = inputDialog(cx, chooserRequest(DialogKind::Colours, "ColourForm", rgbText(current)));
    const std::optional<uint32_t> c = t ? colourAnswer(*t) : std::nullopt;
    if (!c) return giveEmptyList(cx, n);
    Ref<tlogoobject> v = colourValue(static_cast<int32_t>(*c));
    finish(cx, n, v.get());
}

void primLinewidthchooser(ProcessContext& cx, int32_t n) {
    giveNumberOrEmpty(cx, n, numberChooser(cx, kWidths, input(cx, n, 0)->ToInt()));
}
void primFillpatternchooser(ProcessContext& cx, int32_t n) {
    giveNumberOrEmpty(cx, n, numberChooser(cx, kFillPatterns, input(cx, n, 0)->ToIntRange(0, 6)));
}
void primLinepatternchooser(ProcessContext& cx, int32_t n) {
    giveNumberOrEmpty(cx, n, numberChooser(cx, kLinePatterns, input(cx, n, 0)->ToIntRange(0, 4)));
}

// playChooser melody: the melody's text to edit; the edited text read as a list.
void primPlayChooser(ProcessContext& cx, int32_t n) {
    const std::optional<std::string> t =
        inputDialog(cx, chooserRequest(DialogKind::Input, "PlayForm", input(cx, n, 0)->PrintText(false)));
    giveList(cx, n, t.value_or(""));
}

// (chooser name argument ...): the choosers registered by name. "text" asks for a text
// ((chooser "text prompt [initial]), "colour", "linewidth", "fillpattern" and "linepattern" show
// those choosers with an optional current value. Any other name, or arguments a chooser cannot
// take, are refused (error 15).
void primChooser(ProcessContext& cx, int32_t n) {
    countInputs(n, 1, 64, "chooser");
    const std::string name = text(cx, n, 0);
    auto refuse = [&]() -> eLogoException { return eLogoException(erExpectBadProc, input(cx, n, 0)); };
    auto numberArg = [&](int32_t fallback, int32_t lo, int32_t hi) {
        if (n > 2) throw refuse();
        if (n < 2) return fallback;
        tlogoobject* v = input(cx, n, 1);
        if (!v->IsNumber() || v->ToReal() < lo || v->ToReal() > hi) throw refuse();
        return static_cast<int32_t>(nearest(v->ToReal()));
    };
    std::optional<std::string> answer;
    if (sameName(name, "text")) {
        if (n > 3) throw refuse();
        DialogRequest r = chooserRequest(DialogKind::Input, "ChooserForm", n >= 3 ? text(cx, n, 2) : std::string());
        if (n >= 2) r.text = text(cx, n, 1);
        answer = inputDialog(cx, std::move(r));
    } else if (sameName(name, "colour") || sameName(name, "color")) {
        if (n > 2) throw refuse();
        uint32_t current = 0;
        if (n == 2) {
            try {
                current = colourOfValue(input(cx, n, 1));
            } catch (const eLogoException&) {
                throw refuse();
            }
        }
        answer = inputDialog(cx, chooserRequest(DialogKind::Colours, "ColourForm", rgbText(current)));
        if (answer && !colourAnswer(*answer)) answer.reset();
        else if (answer) answer = rgbText(*colourAnswer(*answer));
    } else {
        const Chooser* c = sameName(name, "linewidth")     ? &kWidths
                           : sameName(name, "fillpattern") ? &kFillPatterns
                           : sameName(name, "linepattern") ? &kLinePatterns
                                                           : nullptr;
        if (!c) throw refuse();
        const std::optional<int32_t> v = numberChooser(cx, *c, numberArg(c->lo, c->lo, c->hi));
        if (v) answer = std::to_string(*v);
    }
    giveList(cx, n, answer.value_or(""));
}

// editimage name: there is no image editor in this engine; the variable must exist and keeps its
// value. A name beginning with ":" is looked up as the process sees variables, any other as the
// current object's own; the empty list names nothing.
void primEditimage(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    if (v->IsList() && v->IsEmpty()) return finish(cx, n, nullptr);
    std::string name = v->PrintText(false);
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    Ref<tlogoobject> bare = makeRawWord(name);
    readVariable(cx, variableNameCode(bare.get()));
    finish(cx, n, nullptr);
}

const PrimitiveRow kDialogPrimitives[] = {
    {"colourchooser", DescKind::Main, 1, false, etFun, primColourchooser},
    {"linewidthchooser", DescKind::Main, 1, false, etFun, primLinewidthchooser},
    {"fillpatternchooser", DescKind::Main, 1, false, etFun, primFillpatternchooser},
    {"linepatternchooser", DescKind::Main, 1, false, etFun, primLinepatternchooser},
    {"playChooser", DescKind::Main, 1, false, etFun, primPlayChooser},
    {"chooser", DescKind::Main, 1, true, etFun, primChooser},
    {"editimage", DescKind::Main, 1, false, etFun, primEditimage},
    {"messagebox", DescKind::Main, 1, true, etFun, primMessagebox},
    {"dialogbox", DescKind::Main, 1, true, etFun, primDialogbox},
    {"readlistdialog", DescKind::Main, 0, true, etFun, primReadlistdialog},
    {"readworddialog", DescKind::Main, 0, true, etFun, primReadworddialog},
    {"bye", DescKind::Main, 0, true, etFun, primBye},
};

} // namespace

void setByeAction(std::function<bool()> action) { byeAction() = std::move(action); }

void registerDialogPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kDialogPrimitives); }

} // namespace qm
