// Menu item lists, the menu bar's commands and popup.
#include "host/menus.h"

#include "host/dialog.h"
#include "host/main_window.h"
#include "interp/dictionary.h"
#include "objects/process.h"
#include "primitives/control_support.h"
#include "primitives/registry.h"
#include "values/language.h"

namespace qm {

namespace {

// Only a word can name a property; one leading quote is dropped, then the text matches if it is
// the key itself or any synonym listed for it under "param".
bool isPairName(tlogoobject* name, const char* key) {
    if (!name->IsWord()) return false;
    std::string text = name->GetText();
    if (!text.empty() && text[0] == '"') text.erase(0, 1);
    for (const std::string& w : synonyms("param", key))
        if (sameName(w, text)) return true;
    return sameName(text, key);
}

// An item list reads as caption, action, submenu list, then name and value pairs. For example,
// [Open [load "x] [] enabled_menu "false] gives caption Open, that action, no submenu and a greyed
// item. An empty list gives a separator.
LogoMenuItem buildItem(ProcessContext& cx, tlogoobject* v, tlogoobject* owner) {
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    auto* l = static_cast<tLogoList*>(v);
    LogoMenuItem item;
    item.owner = owner;
    if (l->IsEmpty()) {
        item.separator = true;
        return item;
    }
    item.caption = l->element->PrintText(false);
    tLogoList* c = l->rest && !l->rest->IsEmpty() ? l->rest : nullptr;
    // Only a caption: the caption is the action.
    item.action = c ? c->element : l->element;
    // The third element, if any, is the submenu, and it must be a list.
    if (c) c = c->rest && !c->rest->IsEmpty() ? c->rest : nullptr;
    if (c) {
        tlogoobject* sub = c->element;
        if (!sub->IsList()) throw eLogoException(erExpectList, sub);
        // An empty submenu list leaves the submenu empty, so the item stays choosable rather than
        // opening a menu.
        if (!sub->IsEmpty()) item.submenu = buildMenu(cx, sub, owner);
        c = c->rest && !c->rest->IsEmpty() ? c->rest : nullptr;
    }
    // Every remaining pair must be a name with a value after it. The cell after the value read by
    // pairValue is where the loop goes on.
    while (c) {
        tlogoobject* name = c->element;
        tLogoList* valueCell = c->rest && !c->rest->IsEmpty() ? c->rest : nullptr;
        if (!valueCell) throw eLogoException(erBadStructure, v);
        const bool enabled = isPairName(name, "enabled_menu");
        if (!enabled && !isPairName(name, "checked_menu")) throw eLogoException(erBadValue, name);
        tLogoList* next = nullptr;
        Ref<tlogoobject> value = pairValue(cx, valueCell, next);
        const bool on = value->ToBool();
        (enabled ? item.enabled : item.checked) = on;
        c = next && !next->IsEmpty() ? next : nullptr;
    }
    return item;
}

// Only what the menu shows is copied, recursing through menuEntries. The action and owner stay
// with the LogoMenuItem.
MenuEntry entryOf(const LogoMenuItem& item) {
    MenuEntry e;
    e.caption = item.caption;
    e.separator = item.separator;
    e.enabled = item.enabled;
    e.checked = item.checked;
    e.submenu = menuEntries(item.submenu);
    return e;
}

} // namespace

// setmenu list (a window command): [] removes the bar, any other list builds one and installs it.
void primSetmenu(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    // The bar goes on the window running the command if it is one; otherwise it goes on the main
    // window, and with neither it is an error.
    tSplitwindow* w = dynamic_cast<tSplitwindow*>(cx.me);
    if (!w) w = mainWindow();
    if (!w) throw eLogoException(erInitWindow, v);
    auto menu = std::make_shared<LogoMenu>(v->IsEmpty() ? LogoMenu{} : buildMenu(cx, v, cx.me));
    // A non-empty list always yields at least one item, so only [] clears the bar.
    w->setMenuBar(menu->empty() ? nullptr : menu);
    finish(cx, n, nullptr);
}

namespace {

// popup items position: the chosen item's action, or [].
void primPopup(ProcessContext& cx, int32_t n) {
    tlogoobject* items = input(cx, n, 0);
    tlogoobject* position = input(cx, n, 1);
    if (!position->IsList()) throw eLogoException(erExpectList, position);
    auto* p = static_cast<tLogoList*>(position);
    // The position must hold exactly two elements. [10 20] gives x 10 and y 20, while [10] or [10
    // 20 30] raise erExpectList2.
    if (p->IsEmpty() || !p->rest || p->rest->IsEmpty() || (p->rest->rest && !p->rest->rest->IsEmpty()))
        throw eLogoException(erExpectList2, position);
    const int32_t x = p->element->ToInt(), y = p->rest->element->ToInt();
    if (!items->IsList()) throw eLogoException(erExpectList, items);
    const LogoMenu menu = buildMenu(cx, items, cx.me);
    DialogRequest r;
    r.kind = DialogKind::Popup;
    r.menu = menuEntries(menu);
    r.at = {x, y};
    r.buttons = {dbCancel};
    const DialogResult result = DialogBoard::instance().ask(cx, std::move(r));
    // A cancelled popup comes back with an empty path. That case, like an item without an action,
    // outputs [].
    const LogoMenuItem* chosen = result.menuPath.empty() ? nullptr : logoMenuItemAt(menu, result.menuPath);
    if (chosen && chosen->action) return finish(cx, n, chosen->action.get());
    Ref<tLogoList> empty = makeEmptyList();
    finish(cx, n, empty.get());
}

// popup takes two inputs and outputs a value.
const PrimitiveRow kMenuPrimitives[] = {
    {"popup", DescKind::Main, 2, false, etFun, primPopup},
};

} // namespace

LogoMenu buildMenu(ProcessContext& cx, tlogoobject* list, tlogoobject* owner) {
    if (!list->IsList()) throw eLogoException(erExpectList, list);
    LogoMenu out;
    auto* l = static_cast<tLogoList*>(list);
    // Each element of the list becomes one item, in order, until the list's empty tail.
    for (tLogoList* c = l->IsEmpty() ? nullptr : l; c && !c->IsEmpty(); c = c->rest) out.push_back(buildItem(cx, c->element, owner));
    return out;
}

std::vector<MenuEntry> menuEntries(const LogoMenu& menu) {
    std::vector<MenuEntry> out;
    out.reserve(menu.size());
    for (const LogoMenuItem& i : menu) out.push_back(entryOf(i));
    return out;
}

// Walks the path one level at a time. {1,0} is the first item of the second item's submenu. An
// index out of range or an empty path gives null.
const LogoMenuItem* logoMenuItemAt(const LogoMenu& menu, const std::vector<int>& path) {
    const LogoMenu* level = &menu;
    const LogoMenuItem* item = nullptr;
    for (int i : path) {
        if (i < 0 || i >= static_cast<int>(level->size())) return nullptr;
        item = &(*level)[i];
        level = &item->submenu;
    }
    return item;
}

void menuBarItemChosen(std::uint64_t generation, const std::vector<int>& path) {
    tSplitwindow* w = mainWindow();
    // A choice made on a bar that has since been replaced carries an older generation and is
    // dropped.
    if (!w || w->menuGeneration() != generation || !w->menuBar()) return;
    const LogoMenuItem* item = logoMenuItemAt(*w->menuBar(), path);
    if (!item || item->separator || !item->enabled || !item->submenu.empty() || !item->action) return;
    // An empty list as the action runs nothing.
    if (item->action->IsList() && item->action->IsEmpty()) return;
    tlogoobject* owner = item->owner.get();
    // The owner's object was erased after the bar was built, so its command no longer runs.
    if (auto* m = dynamic_cast<tmultiobject*>(owner); m && m->erased) return;
    ProcessSetup setup;
    setup.name = processes().uniqueName("@MenuCommand");
    setup.kind = pkMenuCommand;
    setup.object = owner;
    setup.instructions = item->action;
    // Each menu command runs in its own new local scope.
    setup.scope = std::make_unique<tLogoLocaltab>();
    processes().start(std::move(setup));
}

void registerMenuPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kMenuPrimitives); }

} // namespace qm
