// The main window object: its classes, page table and current page, the page commands that work
// through it, the page commands it hands on to the page shown, and its properties.
#include "host/main_window.h"

#include <algorithm>

#include "primitives/colours.h"
#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "interp/evaluator.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "graphics/graphic_props.h"
#include "primitives/keyboard.h"
#include "values/language.h"
#include "interp/name_codes.h"
#include "primitives/primitives.h"
#include "objects/process.h"
#include "interp/property_rows.h"
#include "graphics/init_params.h"
#include "host/menus.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// Set only by createMainWindow, which holds a reference to it, and cleared by releaseMainWindow,
// which gives that reference back.
tSplitwindow* g_mainWindow = nullptr;  // held while it is the main window; the global lock

// Every property accessor goes through this, so a property used on an object that is not a window
// fails with erInitWindow.
tSplitwindow& window(tmultiobject* self) {
    auto* w = dynamic_cast<tSplitwindow*>(self);
    if (!w) throw eLogoException(erInitWindow, self);
    return *w;
}

// The main window the page commands work through; they are of no use before it exists.
tSplitwindow& theWindow() {
    // Throws erNoCurPage while no main window exists or after it has been released.
    if (!g_mainWindow) throw eLogoException(erNoCurPage);
    return *g_mainWindow;
}

// Raises a page event; from a process the caller goes on once the handler has finished (the global
// lock given up meanwhile), from anywhere else the handler runs beside it.
void raisePageEvent(ProcessContext* cx, tmultiobject* obj, EventId event) {
    // A null or erased object raises nothing. Whether the caller waits depends on cx being a
    // running process, not only on cx being non-null.
    if (!obj || obj->erased) return;
    if (cx && currentProcess(*cx)) raiseEventAndWait(*cx, obj, eventCode(event));
    else raiseObjectEvent(obj, event);
}

// ---- native classes ----

template <class T>
class WindowNative : public NativeClass {
public:
    // The flag passed to T says whether an instance or a class object is made; OnCreate declares
    // properties only for instances.
    tmultiobject* newInstance() const override { return new T(true); }
    tmultiobject* newClass() const override { return new T(false); }
    // Windows sit in no place: they are registered with the main object.
    tmultiobject* placeFor(tmultiobject*) const override { return nullptr; }
};
// One native class for each window class, handed to makeClass at registration.
const WindowNative<tSplitwindow> kWindowNative;
const WindowNative<tpluginwindow> kPluginWindowNative;

// ---- properties ----

tlogoobject* emptyWord(tmultiobject*) { return makeRawWord(""); }
// Fixed answers for rows the window does not keep; `ignored` accepts any value and discards it.
tlogoobject* falseValue(tmultiobject*) { return makeBool(false); }
tlogoobject* zeroValue(tmultiobject*) { return makeInt(0); }
void ignored(tmultiobject*, tlogoobject*) {}

tlogoobject* twoNumbers(std::int64_t a, std::int64_t b) { return pointValue(static_cast<LReal>(a), static_cast<LReal>(b)); }
// Accepts only a list of exactly two numbers, each rounded with nearest. Lists such as [5] or [1 2
// 3] raise erExpectList2, and a non-number element raises erExpectNumber for that element.
std::pair<std::int64_t, std::int64_t> readTwoNumbers(tlogoobject* v) {
    if (!v->IsList()) throw eLogoException(erExpectList2, v);
    auto* l = static_cast<tLogoList*>(v);
    if (l->IsEmpty() || !l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
        throw eLogoException(erExpectList2, v);
    if (!l->element->IsNumber()) throw eLogoException(erExpectNumber, l->element);
    if (!l->rest->element->IsNumber()) throw eLogoException(erExpectNumber, l->rest->element);
    return {nearest(l->element->ToReal()), nearest(l->rest->element->ToReal())};
}

tlogoobject* getCaption(tmultiobject* self) { return makeRawWord(window(self).caption); }
void setCaption(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    // An empty list restores the default caption and marks it default, so SavesProperty leaves it
    // out of a saved project; any other value is stored as a caption of its own.
    if (v->IsList() && v->IsEmpty()) w.setCaption(w.defaultCaptionText(), true);
    else if (v->IsList()) w.setCaption(static_cast<tLogoList*>(v)->PrintText(false), false);
    else w.setCaption(v->PrintText(false), false);
}

tlogoobject* getActivePage(tmultiobject* self) {
    // Called only for its type check; the page answered is the current page, whichever window
    // asks.
    window(self);
    tlogopage* p = currentPage();
    // With no current page the answer is an empty word.
    return makeRawWord(p ? p->name : std::string());
}
void setActivePage(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    auto* page = dynamic_cast<tlogopage*>(findObject(mainObjectRecord(), v));
    // Class objects and erased pages are rejected like unknown names.
    if (!page || !page->isInstance || page->erased) throw eLogoException(erNoObject, v);
    // The current context decides, through raisePageEvent, whether the setter waits for the hide
    // and show handlers.
    w.showPage(currentContext(), page);
}

tlogoobject* getBorderColour(tmultiobject* self) {
    tSplitwindow& w = window(self);
    // No border colour is answered as an empty list, and setting an empty list clears it again.
    if (!w.borderColour) return makeEmptyList();
    return colourValue(static_cast<int32_t>(*w.borderColour));
}
void setBorderColour(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    if (v->IsList() && v->IsEmpty()) w.borderColour.reset();
    else w.borderColour = static_cast<Rgb>(colourOfValue(v) & kRgbMask);
    // An attached view is told of the change; without a view only the field changes.
    if (w.view()) w.view()->borderChanged(w.borderColour);
}

tlogoobject* getShown(tmultiobject* self) { return makeBool(window(self).shown); }
void setShown(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    // Only a boolean is accepted, so a number or word raises erNotBool.
    if (!v->IsBool()) throw eLogoException(erNotBool, v);
    w.shown = v->ToBool();
    if (w.view()) w.view()->shownChanged(w.shown);
}

tlogoobject* getAPos(tmultiobject* self) {
    tSplitwindow& w = window(self);
    return twoNumbers(w.left, w.top);
}
void setAPos(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    std::tie(w.left, w.top) = readTwoNumbers(v);
}
tlogoobject* getSize(tmultiobject* self) {
    tSplitwindow& w = window(self);
    return twoNumbers(w.width, w.height);
}
void setSize(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    auto [width, height] = readTwoNumbers(v);
    // Zero is a valid size, and only negative sizes raise erBadValue.
    if (width < 0 || height < 0) throw eLogoException(erBadValue, v);
    w.width = width;
    w.height = height;
}

tlogoobject* getScreenState(tmultiobject*) { return makeWord(firstWord("param", "graphicscreen")); }

tlogoobject* getVoiceMenu(tmultiobject* self) {
    tSplitwindow& w = window(self);
    // The stored list is answered as it is, or an empty list when none has been set.
    return w.voiceMenu ? w.voiceMenu.get() : makeEmptyList();
}
void setVoiceMenu(tmultiobject* self, tlogoobject* v) {
    tSplitwindow& w = window(self);
    // Any list is stored; its elements are not checked here.
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    w.voiceMenu = v;
}

tlogoobject* getAcceptKeyMenu(tmultiobject* self) { return makeBool(window(self).acceptKeyMenu); }
void setAcceptKeyMenu(tmultiobject* self, tlogoobject* v) {
    if (!v->IsBool()) throw eLogoException(erNotBool, v);
    window(self).acceptKeyMenu = v->ToBool();
    // The flag is also copied to the keyboard, which reads its own copy when it handles key menus.
    keyboard().acceptKeyMenus = v->ToBool();
}
tlogoobject* getAcceptVoiceMenu(tmultiobject* self) { return makeBool(window(self).acceptVoiceMenu); }
void setAcceptVoiceMenu(tmultiobject* self, tlogoobject* v) {
    if (!v->IsBool()) throw eLogoException(erNotBool, v);
    window(self).acceptVoiceMenu = v->ToBool();
}

tlogoobject* getParentHandle(tmultiobject* self) {
    return makeNumber(static_cast<std::int64_t>(window(self).parentHandle));
}
void setParentHandle(tmultiobject* self, tlogoobject* v) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    const LReal r = v->ToReal();
    // Accepts 0 through 4294967295, so the handle fits in 32 bits; the value is rounded with
    // nearest before it is stored.
    if (r < 0 || r > 4294967295.0L) throw eLogoException(erBadValue, v);
    window(self).parentHandle = static_cast<std::uint64_t>(nearest(r));
}

// The rows a window answers in a fixed way, and those a saved project leaves to the running engine.
bool isFixedOrEngineRow(PropertyRowId row) {
    // Besides these rows, the caption is left out of a saved project while it is the default; see
    // SavesProperty.
    switch (row) {
    case prParentHandle: case prPrompt: case prReadlistPrompt: case prWindowState: case prAPos:
    case prAcceptCommands: case prScreenState: case prMainbarShown: case prPaintbarShown:
        return true;
    default:
        return false;
    }
}

// Declared on every window instance in OnCreate and turned into class procedures at registration.
// APos and Pos share the same getter and setter.
const PropertyDef kWindowProperties[] = {
    {prCaptionWindow, getCaption, setCaption},
    {prMainvoiceMenu, getVoiceMenu, setVoiceMenu},
    {prPrompt, emptyWord, ignored},
    {prReadlistPrompt, emptyWord, ignored},
    {prWindowState, zeroValue, ignored},
    {prAPos, getAPos, setAPos},
    {prPos, getAPos, setAPos},
    {prSize, getSize, setSize},
    {prBorderColour, getBorderColour, setBorderColour},
    {prAcceptCommands, falseValue, ignored},
    {prScreenState, getScreenState, ignored},
    {prMainbarShown, falseValue, ignored},
    {prPaintbarShown, falseValue, ignored},
    {prShown, getShown, setShown},
    {prActivePage, getActivePage, setActivePage},
    {prAcceptKeyMenu, getAcceptKeyMenu, setAcceptKeyMenu},
    {prKeyMenu, getKeyMenu, setKeyMenu},
    {prAcceptVoiceMenu, getAcceptVoiceMenu, setAcceptVoiceMenu},
};
// Declared only on plugin windows, in addition to the window rows.
const PropertyDef kPluginWindowProperties[] = {
    {prParentHandle, getParentHandle, setParentHandle},
};

// ---- commands of the window classes ----

void primNothing(ProcessContext& cx, int32_t n) { finish(cx, n, nullptr); }
// The printing commands always fail with erNoPrint, getts always answers 0, and the other commands
// in the table accept their inputs and do nothing.
void primNotPrinted(ProcessContext& cx, int32_t n) { throw eLogoException(erNoPrint); }
void primGetts(ProcessContext& cx, int32_t n) { finish(cx, n, makeInt(0)); }

const PrimitiveRow kWindowCommands[] = {
    {"setmenu", DescKind::Main, 1, false, etFun, primSetmenu},
    {"maximize", DescKind::Main, 0, false, etFun, primNothing},
    {"minimize", DescKind::Main, 0, false, etFun, primNothing},
    {"restore", DescKind::Main, 0, false, etFun, primNothing},
    {"fullscreen", DescKind::Main, 0, false, etFun, primNothing},
    {"setlogosize", DescKind::Main, 1, false, etFun, primNothing},
    {".setmenucheck", DescKind::Main, 2, false, etFun, primNothing},
    {"printtext", DescKind::Main, 1, false, etFun, primNotPrinted},
    {"getts", DescKind::Main, 0, false, etFun, primGetts},
    {"setts", DescKind::Main, 1, false, etFun, primNothing},
    {"showspeedbar", DescKind::Main, 0, false, etFun, primNothing},
    {"hidespeedbar", DescKind::Main, 0, false, etFun, primNothing},
    {"splitscreen", DescKind::Main, 0, false, etFun, primNothing},
    {"graphicscreen", DescKind::Main, 0, false, etFun, primNothing},
    {"textscreen", DescKind::Main, 0, false, etFun, primNothing},
    {"printgraphics", DescKind::Main, 1, false, etFun, primNotPrinted},
};

// A page command the window hands on to the page it shows: the page's own procedure of that name
// runs with the page as the current object, with the same inputs, giving its result.
class tForwardToPageDesc : public tProcDesc {
public:
    // `code` is the window command's name code, `defpar` its number of inputs, and `target` the
    // name code looked up among the page's procedures.
    tForwardToPageDesc(int32_t code, int32_t defpar, int32_t target)
        : tProcDesc(code, defpar, false, etFun), m_target(target) {}
    void Execute(ProcessContext& cx, int32_t n) override {
        tlogopage* page = currentPage();
        if (!page || page->erased) throw eLogoException(erNoCurPage);
        int32_t level = 0;
        // The page is looked up at each call, so the command always goes to the page shown now.
        tProcDesc* d = page->FindProc(m_target, -1, level);
        if (!d) throw eLogoException::withNameCode(erDoNotKnowHowTo, m_target);
        // The reference keeps the page alive even if the procedure erases it, and popMe runs on
        // both the normal path and the exception path, so the stack of current objects stays
        // balanced.
        Ref<tlogopage> keep(page);
        cx.pushMe(page);
        try {
            d->Execute(cx, n);
        } catch (...) {
            cx.popMe();
            throw;
        }
        cx.popMe();
    }

private:
    int32_t m_target;
};

struct Forwarded {
    const char* name;    // the window's command
    const char* target;  // the page's
    int32_t inputs;
};
// A window command may forward to a page procedure of a different name, for example .windowspos to
// toscreen.
const Forwarded kForwarded[] = {
    {"clearscreen", "clearscreen", 0},     {"cleanbgpicture", "cleanbgpicture", 0},
    {"putpicture", "putpicture", 1},       {"takepicture", "takepicture", 1},
    {".setmousepos", "setmousepos", 1},    {"overlappedpos", "overlappedpos", 1},
    {".windowspos", "toscreen", 1},        {"upperleft", "upperleft", 0},
    {"allturtles", "allturtles", 0},       {"allof_page", "allof_page", 1},
    {"reorder", "reorder", 1},             {"savebgpicture", "savebgpicture", 1},
    {"loadbgpicture", "loadbgpicture", 1}, {"mousestate", "mousestate", 0},
};
// Settings forwarded by their getter and setter: set*bgcolour, *bgcolour and the like.
const PropertyRowId kForwardedRows[] = {prBgColour, prOrigin, prVoiceMenu};

// A name may have several codes, and each code gets a forwarder to the target's first code; a
// target with no code skips the row. Property rows forward the getter and its extra getters with 0
// inputs, and the setter and its extra setters with 1 input.
void addForwarders(tLogoTab& table) {
    for (const Forwarded& f : kForwarded) {
        const std::vector<int32_t> targets = codesOf(f.target);
        if (targets.empty()) continue;
        for (int32_t code : codesOf(f.name)) table.add(new tForwardToPageDesc(code, f.inputs, targets.front()));
    }
    for (PropertyRowId id : kForwardedRows) {
        const PropertyRow& row = propertyRow(id);
        if (!row.code) continue;
        table.add(new tForwardToPageDesc(row.code, 0, row.code));
        for (int32_t c : row.extraGetters) table.add(new tForwardToPageDesc(c, 0, row.code));
        if (!row.setter) continue;
        table.add(new tForwardToPageDesc(row.setter, 1, row.setter));
        for (int32_t c : row.extraSetters) table.add(new tForwardToPageDesc(c, 1, row.setter));
    }
}

// ---- the page commands: main object primitives working through the main window ----

tmultiobject* pageClass() { return findObjectByCode(mainObjectRecord(), dictCode("class", className(clPage))); }

tlogopage* pageNamed(tlogoobject* name) {
    auto* page = dynamic_cast<tlogopage*>(findObject(mainObjectRecord(), name));
    if (!page || !page->isInstance || page->erased) throw eLogoException(erNoObject, name);
    return page;
}

// newpage and .newpage: [name NAME] when given, and [size default-page-size].
void makePage(ProcessContext& cx, int32_t n, bool asNew) {
    // For newpage "p2 the list is [name p2 size [W H]] with the default size; without an input
    // only the size is given. An input name already in use raises erNameExist before anything is
    // created.
    if (n > 1) throw eLogoException(erTooManyInputs);
    tSplitwindow& w = theWindow();
    ListBuilder b;
    Ref<tlogoobject> nameWord, sizeWord = makeWord(firstWord("dict", "size"));
    if (n == 1) {
        tlogoobject* name = input(cx, n, 0);
        const std::string text = name->PrintText(false);
        if (!mainObjectRecord()->AsContainer()->nameIsFree(nameCodes().intern(text)))
            throw eLogoException(erNameExist, name);
        nameWord = makeWord(firstWord("dict", "name"));
        b.append(nameWord.get());
        b.append(name);
    }
    Ref<tlogoobject> size = twoNumbers(w.defaultWidth, w.defaultHeight);
    b.append(sizeWord.get());
    b.append(size.get());
    Ref<tLogoList> init = b.finish();
    // asNew is the only difference between newpage and .newpage; it is passed on to createObject
    // unchanged.
    createObject(cx, pageClass(), init.get(), asNew);
    finish(cx, n, nullptr);
}
void primNewpage(ProcessContext& cx, int32_t n) { makePage(cx, n, true); }
void primDotNewpage(ProcessContext& cx, int32_t n) { makePage(cx, n, false); }

void primShowpage(ProcessContext& cx, int32_t n) {
    tSplitwindow& w = theWindow();
    tlogopage* page = pageNamed(input(cx, n, 0));
    // Passing the process makes it wait for the hide and show handlers before it goes on.
    w.showPage(&cx, page);
    finish(cx, n, nullptr);
}

void runEraseCommand(ProcessContext& cx, tmultiobject* obj) {
    ListBuilder b;
    // Builds the line [eraseobject "NAME], so the page is erased as if a program had typed the
    // command.
    Ref<tlogoobject> command = makeRawWord(firstWord("dict", "eraseobject")), name = makeRawWord("\"" + obj->name);
    b.append(command.get());
    b.append(name.get());
    Ref<tLogoList> line = b.finish();
    // Pages are the main object's children, found from there whoever asks.
    cx.pushMe(mainObjectRecord());
    try {
        runInstructionList(cx, line.get());
    } catch (...) {
        cx.popMe();
        throw;
    }
    cx.popMe();
}

void primErasepage(ProcessContext& cx, int32_t n) {
    tSplitwindow& w = theWindow();
    tlogopage* page = pageNamed(input(cx, n, 0));
    // The window never loses its last page by this command.
    if (w.pages().size() == 1 && w.pages().front() == page) throw eLogoException(erEraseOnlyPage, input(cx, n, 0));
    runEraseCommand(cx, page);
    finish(cx, n, nullptr);
}

void primNamepage(ProcessContext& cx, int32_t n) {
    tSplitwindow& w = theWindow();
    // Renames the current page rather than a named one, then tells pagelist handlers about the
    // change.
    tlogopage* page = currentPage();
    if (!page || page->erased) throw eLogoException(erNoCurPage);
    renameObject(page, input(cx, n, 0));
    w.notifyPageList(&cx);
    finish(cx, n, nullptr);
}

void primPagelist(ProcessContext& cx, int32_t n) {
    tSplitwindow& w = theWindow();
    ListBuilder b;
    // Names are listed in the window's page order, which is the order of creation less the erased
    // pages.
    for (tlogopage* p : w.pages()) {
        Ref<tlogoobject> name = makeWord(p->name);
        b.append(name.get());
    }
    finish(cx, n, b.finish());
}

// maketurtle NAME [SETTINGS]: a turtle of the class named turtle on the current page.
void primMaketurtle(ProcessContext& cx, int32_t n) {
    // The list is [name N myPlace PAGE] followed by the settings' elements, so the turtle is
    // placed on the current page. A settings input that is not a list raises erExpectList.
    if (n > 2) throw eLogoException(erTooManyInputs);
    theWindow();
    tlogopage* page = currentPage();
    if (!page || page->erased) throw eLogoException(erNoPageCreateObj);
    tlogoobject* settings = n == 2 ? input(cx, n, 1) : nullptr;
    if (settings && !settings->IsList()) throw eLogoException(erExpectList, settings);
    ListBuilder b;
    Ref<tlogoobject> nameWord = makeWord(firstWord("dict", "name")), placeWord = makeWord(firstWord("name", "myPlace"));
    Ref<tlogoobject> pageName = makeWord(page->name);
    b.append(nameWord.get());
    b.append(input(cx, n, 0));
    b.append(placeWord.get());
    b.append(pageName.get());
    if (settings && !settings->IsEmpty()) b.appendShared(static_cast<tLogoList*>(settings));
    Ref<tLogoList> init = b.finish();
    tmultiobject* turtleClass = findObjectByCode(mainObjectRecord(), dictCode("class", className(clTurtle)));
    createObject(cx, turtleClass, init.get());
    finish(cx, n, nullptr);
}

const PrimitiveRow kPagePrimitives[] = {
    {"newpage", DescKind::Main, 1, true, etFun, primNewpage},
    {".newpage", DescKind::Main, 1, true, etFun, primDotNewpage},
    {"showpage", DescKind::Main, 1, false, etFun, primShowpage},
    {"erasepage", DescKind::Main, 1, false, etFun, primErasepage},
    {"namepage", DescKind::Main, 1, false, etFun, primNamepage},
    {"pagelist", DescKind::Main, 0, false, etFun, primPagelist},
    {"maketurtle", DescKind::Main, 1, true, etFun, primMaketurtle},
};

// The Ref keeps the new class alive while it is built. It is marked finished only after it has
// joined the main object, and each class gets the window name prefix as a common value.
template <class T>
T* makeClass(tMainLogoObject& main, const std::string& name, tmultiobject* ancestor, const NativeClass& native) {
    auto* cls = new T(false);
    Ref<tmultiobject> keep(cls);
    cls->name = name;
    cls->nameCode = nameCodes().intern(name);
    cls->nativeClass = &native;
    cls->addAncestor(ancestor, true);
    cls->declareCommon(dictCode("name", "namePrefix"), makeWord(firstWord("prefix", "window")));
    main.addChild(cls);
    cls->finished = true;
    return cls;
}

} // namespace

// ---- the window object ----

tSplitwindow::tSplitwindow(bool instance) : tcontainerobject(instance) {}
tSplitwindow::~tSplitwindow() = default;

// Class objects and erased objects get no properties; plugin windows also get the parent handle
// row.
void tSplitwindow::OnCreate(ProcessContext&) {
    if (!isInstance || erased) return;
    declareProperties(this, kWindowProperties, std::size(kWindowProperties));
    if (dynamic_cast<tpluginwindow*>(this))
        declareProperties(this, kPluginWindowProperties, std::size(kPluginWindowProperties));
}

// Erasing the main window releases it, so theWindow fails from then on.
void tSplitwindow::OnErased() {
    if (g_mainWindow == this) releaseMainWindow();
}

// The caption is saved only when it is not the default, and the fixed and engine rows are never
// saved.
bool tSplitwindow::SavesProperty(PropertyRowId row) const {
    if (row == prCaptionWindow) return !defaultCaption;
    return !isFixedOrEngineRow(row);
}

// A newly attached view is sent the current menu and its generation at once, rather than waiting
// for the next change.
void tSplitwindow::setView(MainWindowView* view) {
    QM_ASSERT_LOCK_HELD();
    m_view = view;
    if (m_view && m_menuBar) m_view->menuChanged(menuEntries(*m_menuBar), m_menuGeneration);
}

// Clearing a menu that is already absent does nothing. Any other call bumps the generation, and
// clearing sends the view an empty entry list.
void tSplitwindow::setMenuBar(std::shared_ptr<const LogoMenu> menu) {
    if (!menu && !m_menuBar) return;
    m_menuBar = std::move(menu);
    ++m_menuGeneration;
    if (m_view) m_view->menuChanged(m_menuBar ? menuEntries(*m_menuBar) : std::vector<MenuEntry>{}, m_menuGeneration);
}

std::string tSplitwindow::defaultCaptionText() const {
    std::string fileName;
    // The file name comes from the main object's fileName variable, when it has a value.
    if (tLogoVarDesc* d = mainObjectRecord()->findVariable(dictCode("name", "fileName")); d && d->Value())
        fileName = d->Value()->PrintText(false);
    // Without a file the caption is the program's own, not a title with nothing after its dash.
    if (fileName.empty()) return uiString("strings", "QuelmarCaption");
    std::string text = uiString("strings", "QuelmarCaptionFile");
    // Only the first %s is replaced; a string without one is used as it is.
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, fileName);
    return text;
}

void tSplitwindow::setCaption(const std::string& text, bool isDefault) {
    caption = text;
    defaultCaption = isDefault;
    if (m_view) m_view->captionChanged(caption);
}

// The first page created becomes the current page, and later pages are only added to the list.
void tSplitwindow::pageCreated(tlogopage* page) {
    m_pages.push_back(page);
    if (!currentPage()) setCurrentPage(page);
    // Within a creation nothing waits: the handler runs beside it.
    notifyPageList(nullptr);
}

// A page the window does not list is ignored. With pages [a b c] and b current, erasing b shows c,
// while erasing c when it is current shows a.
void tSplitwindow::pageErased(tlogopage* page) {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end()) return;
    const size_t at = static_cast<size_t>(it - m_pages.begin());
    m_pages.erase(it);
    if (currentPage() == page && !m_pages.empty()) {
        // The next page shown is the one after the erased page, else the first.
        tlogopage* next = at < m_pages.size() ? m_pages[at] : m_pages.front();
        setCurrentPage(next);
    }
    notifyPageList(nullptr);
}

// Hiding the current page leaves no page current; it does not pick another page.
void tSplitwindow::pageShowAsked(tlogopage* page, bool show) {
    if (show) showPage(currentContext(), page);
    else if (currentPage() == page) setCurrentPage(nullptr);
}

// Does nothing for a null or erased page or for the page already shown. The references keep both
// pages alive while the handlers run. While a project is being read, no hide or show events are
// raised; readingFinished raises the show event later.
void tSplitwindow::showPage(ProcessContext* cx, tlogopage* page) {
    tlogopage* old = currentPage();
    if (!page || page == old || page->erased) return;
    Ref<tlogoobject> keepOld(old), keepNew(page);
    const bool events = !reading;
    if (events && old) raisePageEvent(cx, old, evOnHidePage);
    // A handler may have shown another page, or erased this one, meanwhile.
    if (page->erased || currentPage() == page) return;
    setCurrentPage(page);
    // A process working on the page that was shown works on the new one.
    if (cx && old && cx->me == old) enterPage(*cx, page);
    if (events) raisePageEvent(cx, page, evOnShowPage);
    notifyPageList(cx);
}

// Raises the show event that was withheld while the project was being read, for whichever page is
// current by then.
void tSplitwindow::readingFinished(ProcessContext* cx) {
    if (tlogopage* page = currentPage()) raisePageEvent(cx, page, evOnShowPage);
}

// Calls made while a handler is still running only set m_listRepeat, and the running call raises
// the event once more, so a burst of changes gives fewer events. The guard clears m_listBusy even
// when a handler throws, and the loop stops once the window is erased.
void tSplitwindow::notifyPageList(ProcessContext* cx) {
    if (reading) return;
    if (m_listBusy) {
        m_listRepeat = true;
        return;
    }
    m_listBusy = true;
    Ref<tlogoobject> keep(this);
    struct Clear {
        bool& busy;
        ~Clear() { busy = false; }
    } clear{m_listBusy};
    do {
        m_listRepeat = false;
        raisePageEvent(cx, this, evOnPagelistChanged);
    } while (m_listRepeat && !erased);
}

// Only the current page's surface counts. A surface of 400 by 300 makes the window 404 by 304.
// With no surface, or a zero size, the window size is left unchanged.
void tSplitwindow::fitToContent() {
    std::int64_t w = 0, h = 0;
    for (tlogopage* p : m_pages)
        if (p->surface && p == currentPage()) {
            w = std::max<std::int64_t>(w, p->surface->width());
            h = std::max<std::int64_t>(h, p->surface->height());
        }
    if (w == 0 || h == 0) return;
    width = w + 4;
    height = h + 4;
    if (m_view) m_view->fitTo(w, h);
}

// An empty path shows the erasing text; otherwise the path replaces the first %s of the loading
// text.
void tSplitwindow::showLoadingPanel(const std::string& path) {
    std::string text = path.empty() ? uiString("strings", "Erasing") : uiString("strings", "LoadingFile");
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    panelText = text;
    if (m_view) m_view->panelChanged(panelText);
}

// Hiding the panel marks the first load as finished and then fits the window to the current page.
void tSplitwindow::hideLoadingPanel() {
    panelText.clear();
    m_firstLoadFinished = true;
    if (m_view) m_view->panelChanged(panelText);
    fitToContent();
}

tSplitwindow* mainWindow() { return g_mainWindow; }

// The window class is made before the plugin class because the plugin class takes it as its
// ancestor. The page commands go to the main object so that they work from anywhere.
void registerWindowClasses(tMainLogoObject& main) {
    auto* windowClass = makeClass<tSplitwindow>(main, firstWord("class", className(clWindow)), &main, kWindowNative);
    auto* pluginClass = makeClass<tpluginwindow>(main, "pluginwindow", windowClass, kPluginWindowNative);
    addPrimitives(windowClass->procedures, kWindowCommands);
    addForwarders(windowClass->procedures);
    addPropertyProcedures(windowClass->procedures, kWindowProperties);
    addPropertyProcedures(pluginClass->procedures, kPluginWindowProperties);
    addPrimitives(main.procedures, kPagePrimitives);
}

namespace {

// Runs what follows as the main object on `cx`, which is the current context meanwhile; both are
// given back however the scope is left.
class AsMainObject {
public:
    // Restores both the object and the current context in the destructor, so they are given back
    // even when creation throws.
    explicit AsMainObject(ProcessContext& cx) : m_cx(cx), m_me(cx.me), m_before(currentContext()) {
        setCurrentContext(&cx);
        cx.me = mainObjectRecord();
    }
    ~AsMainObject() {
        m_cx.me = m_me;
        setCurrentContext(m_before);
    }
    AsMainObject(const AsMainObject&) = delete;
    AsMainObject& operator=(const AsMainObject&) = delete;

private:
    ProcessContext& m_cx;
    tlogoobject* m_me;
    ProcessContext* m_before;
};

} // namespace

// A second call returns the existing window and ignores its new handle and caption. The window is
// made from the pluginwindow class with the list [name mainwindow parentHandle H]. hold keeps it
// alive until releaseMainWindow.
tSplitwindow* createMainWindow(ProcessContext& cx, std::uint64_t parentHandle, const std::string& caption) {
    if (g_mainWindow) return g_mainWindow;  // one per engine
    tmultiobject* cls = findObjectByCode(mainObjectRecord(), nameCodes().intern("pluginwindow"));
    ListBuilder b;
    Ref<tlogoobject> nameWord = makeWord(firstWord("dict", "name")), name = makeWord(firstWord("class", "mainwindow"));
    Ref<tlogoobject> handleWord = makeWord(firstWord("dict", "parentHandle")), handle = makeNumber(static_cast<std::int64_t>(parentHandle));
    b.append(nameWord.get());
    b.append(name.get());
    b.append(handleWord.get());
    b.append(handle.get());
    Ref<tLogoList> init = b.finish();

    AsMainObject asMain(cx);

    auto* w = dynamic_cast<tSplitwindow*>(createObject(cx, cls, init.get(), false));
    if (!w) throw eLogoException(erInitWindow);
    hold(w);
    g_mainWindow = w;
    w->caption = caption.empty() ? w->defaultCaptionText() : caption;
    w->defaultCaption = caption.empty();
    // Pages made from now on are the window's; those made before (none at start-up) stay unlisted.
    setPageOwner(w);
    return w;
}

// True for the window itself, or for an object whose place chain reaches the current page. A
// turtle on another page, or any owner while there is no window, gives false.
bool keyMenuOwnerShown(tmultiobject* owner) {
    tSplitwindow* window = mainWindow();
    if (owner == window) return true;
    const tlogopage* page = window ? window->current() : nullptr;
    for (tmultiobject* o = owner; o && page; o = o->place)
        if (o == page) return true;
    return false;
}

tlogopage* createFirstPageOfWindow(ProcessContext& cx) {
    tSplitwindow& w = theWindow();
    AsMainObject asMain(cx);

    ListBuilder b;
    Ref<tlogoobject> sizeWord = makeWord(firstWord("dict", "size")), size = twoNumbers(w.defaultWidth, w.defaultHeight);
    b.append(sizeWord.get());
    b.append(size.get());
    Ref<tLogoList> init = b.finish();
    auto* page = static_cast<tlogopage*>(createObject(cx, pageClass(), init.get(), false));
    // The page becomes the current object so that the turtle is created as the page's;
    // AsMainObject gives back the caller's object on return.
    cx.me = page;
    tmultiobject* turtleClass = findObjectByCode(mainObjectRecord(), dictCode("class", className(clTurtle)));
    Ref<tLogoList> none = makeEmptyList();
    tmultiobject* turtle = createObject(cx, turtleClass, none.get());
    // The page's `who` list holds exactly this first turtle.
    page->who.assign(1, Ref<tlogoobject>(turtle));
    if (currentPage() != page) setCurrentPage(page);
    return page;
}

// Does nothing when there is no main window. The global is cleared before the release, so should
// the release erase the window, OnErased finds nothing to release a second time.
void releaseMainWindow() {
    if (!g_mainWindow) return;
    QM_ASSERT_LOCK_HELD();
    setPageOwner(nullptr);
    tSplitwindow* w = g_mainWindow;
    g_mainWindow = nullptr;
    w->setView(nullptr);
    release(w);
}

} // namespace qm
