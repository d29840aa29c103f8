// Menus drawn by us with the controls' look: a menu bar across the top of a window with its
// drop-downs and nested submenus, and a popup menu at a point. Knows nothing of Logo or windows:
// the window that shows a menu hands it events in the window's pixels, draws its picture into its
// own composition (above everything else it shows) and is told what was chosen.
//
// Mouse: a press on a bar item opens its drop-down (again: closes it); moving over an item
// highlights it and opens its submenu; releasing on an enabled item without a submenu chooses it; a
// press outside every open menu closes them (a popup is then dismissed).
// Keys: Alt (pressed and released alone) or F10 puts the bar in keyboard mode, the first item
// highlighted; Left and Right move along the bar (or close a submenu, open the hot item's); Up and
// Down move within a column (over separators); Enter chooses the hot item (or opens its submenu, or
// closes the menus on a greyed item); Esc closes the deepest column (in a popup's last column it
// dismisses the popup; on the bar it leaves keyboard mode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/raster/bitmap.h"
#include "platform/platform.h"

namespace qm {

// One item of a menu, as shown.
struct MenuEntry {
    std::string caption;  // code page 1250; "&" marks the next letter (underlined), "&&" is an "&"
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuEntry> submenu;
};

// The caption without its "&" marks (code page 1250).
std::string menuCaptionText(const std::string& caption);
// The item path (indices from the top list on) whose captions are `captions` (UTF-8, compared as
// names are: letters in either case, "&" marks left out); separators never match. None when there
// is no such item.
std::optional<std::vector<int>> menuPathOf(const std::vector<MenuEntry>& items, const std::vector<std::string>& captions);
// The item at a path, or nil.
const MenuEntry* menuEntryAt(const std::vector<MenuEntry>& items, const std::vector<int>& path);

struct MenuResult {
    enum class Kind { None, Chosen, Closed };
    Kind kind = Kind::None;
    bool consumed = false;  // the event was the menu's (the page must not have it)
    std::vector<int> path;  // Chosen: the item's path from the top list
};

class MenuView {
public:
    // A menu bar across the top of a window `width` pixels wide.
    static MenuView bar(std::vector<MenuEntry> items, int width);
    // A popup whose top-left corner is at `at`, moved as far as it must to lie within `area`.
    static MenuView popup(std::vector<MenuEntry> items, Point at, Rect area);

    bool isBar() const { return m_bar; }
    const std::vector<MenuEntry>& items() const { return m_items; }
    // The height of the bar (0 for a popup).
    int barHeight() const { return m_bar ? m_barHeight : 0; }
    void setWidth(int width);
    // The area the columns are kept within (the window's).
    void setArea(Rect area) { m_area = area; }
    // A drop-down or popup column is open, or the bar is in keyboard mode: the keys are the menu's.
    bool active() const { return !m_columns.empty() || (m_barHot >= 0 && m_keyboard); }
    bool open() const { return !m_columns.empty(); }

    // Draws the bar (when a bar) and the open columns into `target`, clipped to `clip`.
    void draw(Bitmap& target, const Rect& clip) const;
    // What the menus cover now: the bar and every open column.
    Rect extent() const;

    MenuResult handle(const platform::Event& e);
    // Whether the picture changed since the last call.
    bool changed() { return std::exchange(m_changed, false); }

    // Where the item of each step of `path` is (tests and input scripts click there): the bar
    // item's rectangle for the first step of a bar, then the items of the columns as they open.
    // Opens the columns on the way; none when a step is not shown.
    std::optional<Rect> itemRect(int column, int index) const;
    // Opens the bar item's drop-down (a bar), or the submenu of the hot item of a column.
    void openBarItem(int index, bool keyboard);

private:
    struct Column {
        std::vector<int> prefix;  // the path of the item this column belongs to (empty: the popup's own)
        Rect rect;
        std::vector<Rect> itemRects;
        int hot = -1;
    };
    MenuView() = default;
    // The items a column shows (found by its path, so that a copied view is whole).
    const std::vector<MenuEntry>& itemsOf(const Column& c) const;
    void layoutBar();
    Column makeColumn(const std::vector<MenuEntry>* items, std::vector<int> prefix, Point at, Rect avoid, bool right) const;
    void openSubmenu(int column, bool keyboard);
    void closeFrom(std::size_t column);
    void closeAll();
    int barItemAt(std::int64_t x, std::int64_t y) const;
    std::pair<int, int> columnItemAt(std::int64_t x, std::int64_t y) const;
    void moveHot(Column& c, int step);
    MenuResult choose(int column, int index);
    MenuResult key(const platform::Event& e);
    MenuResult mouse(const platform::Event& e);
    void drawColumn(Bitmap& b, const Column& c, const Rect& clip) const;

    bool m_bar = false;
    std::vector<MenuEntry> m_items;
    int m_width = 0;
    int m_barHeight = 0;
    int m_itemHeight = 0;
    std::vector<Rect> m_barRects;
    int m_barHot = -1;       // bar item highlighted (hot under the mouse, or open, or keyboard mode)
    bool m_keyboard = false; // the bar is in keyboard mode
    bool m_altDown = false;  // Alt went down and nothing else since
    std::vector<Column> m_columns;
    Rect m_area{0, 0, 32767, 32767};
    bool m_changed = true;
};

} // namespace qm
