// Menus built from Logo lists: the menu item lists read into items with their actions
// and owners, the main window's menu bar (`setmenu`) whose items start "@MenuCommand" processes,
// and `popup`, which shows a popup menu as the engine's dialog and outputs the chosen action.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/menu_view.h"
#include "interp/context.h"
#include "primitives/main_object.h"

namespace qm {

// An item of a menu built from a Logo list.
struct LogoMenuItem {
    std::string caption;           // code page 1250
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    Ref<tlogoobject> action;       // nil for a separator
    Ref<tlogoobject> owner;        // the object current when the menu was built
    std::vector<LogoMenuItem> submenu;
};
using LogoMenu = std::vector<LogoMenuItem>;

// Reads a menu item list: error 6 for a list, submenu or item
// that is not a list, error 10 naming the item list for a name without a value, error 9 naming a
// name other than enabled_menu and checked_menu. With the global lock held, on a process.
LogoMenu buildMenu(ProcessContext& cx, tlogoobject* list, tlogoobject* owner);
// What the menu shows.
std::vector<MenuEntry> menuEntries(const LogoMenu& menu);
const LogoMenuItem* logoMenuItemAt(const LogoMenu& menu, const std::vector<int>& path);

// The bar's item at `path` was chosen in the window showing the bar of that generation (stale
// choices are ignored): its action starts as "@MenuCommand" with its owner as the current object,
// unless it is greyed, opens a submenu or has no action. With the global lock held.
void menuBarItemChosen(std::uint64_t generation, const std::vector<int>& path);

// setmenu, a command of the window classes.
void primSetmenu(ProcessContext& cx, int32_t n);

void registerMenuPrimitives(tMainLogoObject& main);

} // namespace qm
