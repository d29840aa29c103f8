// The menu bar, its drop-downs, submenus and popups: layout, picture, mouse and keys.
//
// Layout, in pixels of the caption font (cell height h): bar items h + 6 high with 7 pixels either
// side of the caption; a column has a raised frame of 2 pixels, items h + 5 high, separators 8, a
// gutter of 20 on the left (check marks) and of 20 on the right (the arrow of a submenu). A
// drop-down hangs below its bar item; a submenu opens to the right of its item, to the left when
// there is no room; both are moved back within the area as far as they must.
#include "controls/menu_view.h"

#include <algorithm>

#include "controls/control_look.h"
#include "graphics/raster/canvas.h"
#include "values/language.h"

namespace qm {

namespace {

using platform::Event;
using platform::EventType;
using platform::Key;

constexpr int kFrame = 3;       // a column's frame and inner margin
constexpr int kGutter = 20;     // the check mark's and the arrow's room
constexpr int kBarPad = 7;      // either side of a bar caption
// The height of a separator row in a column; drawColumn puts its two-pixel groove near the middle.
// A separator on the bar takes kBarPad pixels of width instead.
constexpr int kSeparator = 8;

// The font can be null; every caller here then falls back to fixed sizes or draws nothing.
std::shared_ptr<const Font> menuFont() { return look::messageFont(); }

// Without a font each byte counts 7 pixels, so "File" measures 28.
int textWidth(const std::string& s) {
    auto f = menuFont();
    return f ? static_cast<int>(f->measure(s).width) : static_cast<int>(s.size()) * 7;
}
// Without a font a cell is 14 pixels, which makes column items 19 and the bar 20 pixels high.
int cellHeight() {
    auto f = menuFont();
    return f ? static_cast<int>(f->metrics().height) : 14;
}

// Only separators are skipped by the arrow keys; a greyed item can still become hot.
bool selectable(const MenuEntry& e) { return !e.separator; }

// A caption with its "&" letter underlined; `hot`: drawn in the selection's colours.
void drawMenuCaption(Bitmap& b, Point at, const std::string& caption, bool enabled, bool hot, const Rect& clip) {
    // With no font nothing is drawn, not even the underline.
    auto font = menuFont();
    if (!font) return;
    // The marks are removed from the drawn text, while the underline's place is measured on the
    // raw caption below.
    const std::string text = menuCaptionText(caption);
    // A hot caption is drawn straight in the selection's text colour, or grey when disabled;
    // otherwise look::drawCaption picks the colours from `enabled`.
    if (hot) {
        TextStyle s;
        s.clip = &clip;
        s.colour = enabled ? look::kSelectionText : look::kGreyText;
        font->draw(b, at, text, s);
    } else {
        look::drawCaption(b, *font, at, text, enabled, clip);
    }
    // The marked letter.
    std::string before;
    // Collects the text before the first single "&", with each "&&" reduced to one "&", so that
    // its width is the underline's offset. For "Sa&ve" that text is "Sa" and the underline goes
    // under "v"; a trailing "&" ends the loop with no underline.
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            before += caption[i];
            continue;
        }
        if (i + 1 < caption.size() && caption[i + 1] == '&') {
            before += '&';
            ++i;
            continue;
        }
        if (i + 1 >= caption.size()) break;
        // The marked letter is one byte wide in the single-byte code page, so a one-character
        // substring measures it.
        const std::int64_t x0 = at.x + textWidth(before), x1 = x0 + textWidth(caption.substr(i + 1, 1));
        // A one-pixel line, one pixel below the baseline.
        const std::int64_t y = at.y + font->metrics().ascent + 1;
        const Rgb colour = !enabled ? look::kGreyText : hot ? look::kSelectionText : look::kText;
        look::fill(b, Rect{x0, y, x1, y + 1}, clip, colour);
        break;
    }
}

// Column by column from x = centre.x - 3: tops at centre.y - 1, centre.y and centre.y + 1 going
// down, then centre.y, - 1, - 2 and - 3 going up. Each column is 3 pixels tall.
void drawCheck(Bitmap& b, Point centre, Rgb colour, const Rect& clip) {
    // The classic check: a short stroke down to the right and a long one up, three pixels thick.
    for (int i = 0; i < 7; ++i) {
        const std::int64_t x = centre.x - 3 + i;
        const std::int64_t y = i < 3 ? centre.y - 1 + i : centre.y + 1 - (i - 2);
        look::fill(b, Rect{x, y, x + 1, y + 3}, clip, colour);
    }
}

void drawArrow(Bitmap& b, Point centre, Rgb colour, const Rect& clip) {
    // Four columns of 7, 5, 3 and 1 pixels, each one pixel shorter at both ends, form a triangle
    // pointing right, 4 wide and centred on `centre`.
    for (int i = 0; i < 4; ++i)
        look::fill(b, Rect{centre.x - 2 + i, centre.y - 3 + i, centre.x - 1 + i, centre.y + 4 - i}, clip, colour);
}

} // namespace

// Drops every single "&" and turns each "&&" into one "&": "&File" gives "File" and "A&&B" gives
// "A&B". A trailing "&" is dropped.
std::string menuCaptionText(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

// Walks one level per caption. Each wanted caption is converted from UTF-8, stripped of marks and
// compared by sameName with the stripped captions of that level; the first match wins. A caption
// past a leaf finds nothing, because the leaf's submenu is empty.
std::optional<std::vector<int>> menuPathOf(const std::vector<MenuEntry>& items, const std::vector<std::string>& captions) {
    std::vector<int> path;
    const std::vector<MenuEntry>* level = &items;
    for (const std::string& wanted : captions) {
        const std::string cp = menuCaptionText(utf8ToCp1250(wanted));
        int found = -1;
        for (size_t i = 0; i < level->size(); ++i)
            if (!(*level)[i].separator && sameName(menuCaptionText((*level)[i].caption), cp)) {
                found = static_cast<int>(i);
                break;
            }
        if (found < 0) return std::nullopt;
        path.push_back(found);
        level = &(*level)[found].submenu;
    }
    // An empty list of captions names no item.
    if (path.empty()) return std::nullopt;
    return path;
}

// Each index picks an entry and then descends into its submenu. An index out of range at any step
// gives null, and so does an empty path.
const MenuEntry* menuEntryAt(const std::vector<MenuEntry>& items, const std::vector<int>& path) {
    const std::vector<MenuEntry>* level = &items;
    const MenuEntry* e = nullptr;
    for (int i : path) {
        if (i < 0 || i >= static_cast<int>(level->size())) return nullptr;
        e = &(*level)[i];
        level = &e->submenu;
    }
    return e;
}

// The items are found by following the column's prefix from m_items on each call. A shared empty
// list is returned when the prefix no longer leads to an entry.
const std::vector<MenuEntry>& MenuView::itemsOf(const Column& c) const {
    static const std::vector<MenuEntry> kNone;
    if (c.prefix.empty()) return m_items;
    const MenuEntry* e = menuEntryAt(m_items, c.prefix);
    return e ? e->submenu : kNone;
}

// The bar's rectangles are laid out at once. The area stays the default until setArea is called.
MenuView MenuView::bar(std::vector<MenuEntry> items, int width) {
    MenuView v;
    v.m_bar = true;
    v.m_items = std::move(items);
    v.m_width = width;
    v.layoutBar();
    return v;
}

// A popup is open from the start: its only column has an empty prefix. The rectangle to avoid has
// zero size at `at`. A popup too wide for the right side therefore opens leftwards from the point,
// and one too tall is moved up to the area's bottom rather than placed above it.
MenuView MenuView::popup(std::vector<MenuEntry> items, Point at, Rect area) {
    MenuView v;
    v.m_items = std::move(items);
    v.m_area = area;
    v.m_itemHeight = cellHeight() + 5;
    v.m_columns.push_back(v.makeColumn(&v.m_items, {}, at, Rect{at.x, at.y, at.x, at.y}, true));
    return v;
}

// The same width changes nothing; otherwise the bar is laid out again and its picture marked
// changed.
void MenuView::setWidth(int width) {
    if (width == m_width) return;
    m_width = width;
    layoutBar();
    m_changed = true;
}

// Items start at x = 2, one pixel below the top, and are m_barHeight - 2 high. With a cell of 14
// the bar is 20 high, and "File" (28 wide) takes 42 pixels from x = 2, so the next item starts at
// 44. Nothing wraps or is cut at m_width.
void MenuView::layoutBar() {
    m_itemHeight = cellHeight() + 5;
    m_barHeight = cellHeight() + 6;
    m_barRects.clear();
    std::int64_t x = 2;
    for (const MenuEntry& e : m_items) {
        const int w = e.separator ? kBarPad : textWidth(menuCaptionText(e.caption)) + 2 * kBarPad;
        m_barRects.push_back(Rect::fromSize(x, 1, w, m_barHeight - 2));
        x += w;
    }
}

// A column for `items` with its top-left at `at`; `avoid` is the item it belongs to (a submenu
// opens beside it, on the left when the right has no room).
MenuView::Column MenuView::makeColumn(const std::vector<MenuEntry>* items, std::vector<int> prefix, Point at, Rect avoid,
                                      bool right) const {
    Column c;
    c.prefix = std::move(prefix);
    int textW = 0;
    // The height is both frames plus every row. For three items and one separator with a cell of
    // 14 it is 6 + 3 * 19 + 8 = 71.
    std::int64_t h = 2 * kFrame;
    for (const MenuEntry& e : *items) {
        if (!e.separator) textW = std::max(textW, textWidth(menuCaptionText(e.caption)));
        h += e.separator ? kSeparator : m_itemHeight;
    }
    // With the widest caption 50 pixels wide the column is 6 + 20 + 50 + 20 + 8 = 104 wide.
    const std::int64_t w = 2 * kFrame + kGutter + textW + kGutter + 8;
    std::int64_t x = at.x, y = at.y;
    // The column flips to the left of `avoid` only when asked to open rightwards, when it
    // overflows the area on the right, and when the left side has room. For example, with the
    // area's right at 640, x = 600 and w = 104 it overflows (704); with avoid.left = 500 it moves
    // to x = 396.
    if (right && x + w > m_area.right && avoid.left - w >= m_area.left) x = avoid.left - w;
    // It is then clamped into the area; when the column is wider than the area, the left edge
    // wins.
    x = std::max(m_area.left, std::min(x, m_area.right - w));
    if (y + h > m_area.bottom) {
        // Below the bar item there is no room: above it, else as far up as it must.
        y = avoid.top - h >= m_area.top && avoid.bottom != avoid.top ? avoid.top - h : m_area.bottom - h;
    }
    // The top edge wins over the bottom, so a column taller than the area runs past its bottom.
    y = std::max(m_area.top, y);
    c.rect = Rect::fromSize(x, y, w, h);
    // One rectangle per entry, separators included, so the indices of itemRects match those of
    // itemsOf. They are inset by the frame at the sides and stacked from the top frame down.
    std::int64_t iy = y + kFrame;
    for (const MenuEntry& e : *items) {
        const int ih = e.separator ? kSeparator : m_itemHeight;
        c.itemRects.push_back(Rect{x + kFrame, iy, x + w - kFrame, iy + ih});
        iy += ih;
    }
    return c;
}

// For a popup with nothing open the extent is the empty rectangle.
Rect MenuView::extent() const {
    Rect r = m_bar ? Rect{0, 0, m_width, m_barHeight} : Rect{};
    for (const Column& c : m_columns) {
        if (r.empty()) r = c.rect;
        else r = {std::min(r.left, c.rect.left), std::min(r.top, c.rect.top), std::max(r.right, c.rect.right),
                  std::max(r.bottom, c.rect.bottom)};
    }
    return r;
}

void MenuView::openBarItem(int index, bool keyboard) {
    // Everything is closed first, and the bar item is made hot even when it has no drop-down or is
    // greyed. An index out of range leaves no item hot.
    closeAll();
    m_barHot = index;
    m_keyboard = keyboard;
    m_changed = true;
    if (index < 0 || index >= static_cast<int>(m_items.size())) return;
    const MenuEntry& e = m_items[index];
    if (e.separator || e.submenu.empty() || !e.enabled) return;
    // m_barRects holds one rectangle per entry of m_items, so the same index picks both.
    const Rect& r = m_barRects[index];
    // The drop-down hangs one pixel below its bar item and never flips sideways. When it does not
    // fit below, makeColumn puts it above the bar item if there is room there.
    m_columns.push_back(makeColumn(&e.submenu, {index}, {r.left, r.bottom + 1}, r, false));
    // From the keyboard, the first selectable item becomes hot.
    if (keyboard) moveHot(m_columns.back(), 1);
}

void MenuView::openSubmenu(int column, bool keyboard) {
    // Deeper columns are closed first, so only the chain along the hot items stays open. A column
    // with no hot item ends up with nothing beside it.
    closeFrom(column + 1);
    Column& c = m_columns[column];
    if (c.hot < 0) return;
    const MenuEntry& e = (itemsOf(c))[c.hot];
    if (e.separator || !e.enabled || e.submenu.empty()) return;
    std::vector<int> prefix = c.prefix;
    prefix.push_back(c.hot);
    const Rect item = c.itemRects[c.hot];
    Rect avoid{c.rect.left, item.top, c.rect.right, item.bottom};
    // The submenu overlaps its parent's right frame by two pixels, and its first item is level
    // with the parent item. The rectangle to avoid spans the whole parent column on that item's
    // rows, so a flip lands left of the parent column.
    m_columns.push_back(makeColumn(&e.submenu, std::move(prefix), {c.rect.right - 2, item.top - kFrame}, avoid, true));
    if (keyboard) moveHot(m_columns.back(), 1);
    m_changed = true;
}

void MenuView::closeFrom(std::size_t column) {
    // Closes column `column` and every deeper one; when there is nothing to close, the picture is
    // not marked changed.
    if (column < m_columns.size()) {
        m_columns.resize(column);
        m_changed = true;
    }
}

// Besides closing every column, this leaves keyboard mode and clears the bar's highlight.
void MenuView::closeAll() {
    closeFrom(0);
    if (m_barHot >= 0 || m_keyboard) m_changed = true;
    m_barHot = -1;
    m_keyboard = false;
}

int MenuView::barItemAt(std::int64_t x, std::int64_t y) const {
    // A popup has no bar, and separators on the bar are never hit.
    if (!m_bar || y < 0 || y >= m_barHeight) return -1;
    for (size_t i = 0; i < m_barRects.size(); ++i)
        if (m_barRects[i].contains(x, y) && !m_items[i].separator) return static_cast<int>(i);
    return -1;
}

std::pair<int, int> MenuView::columnItemAt(std::int64_t x, std::int64_t y) const {
    // The search starts at the deepest column, which is drawn last and lies on top where columns
    // overlap. A point on a column's frame gives that column with no item.
    for (int c = static_cast<int>(m_columns.size()) - 1; c >= 0; --c) {
        const Column& col = m_columns[c];
        if (!col.rect.contains(x, y)) continue;
        for (size_t i = 0; i < col.itemRects.size(); ++i)
            if (col.itemRects[i].contains(x, y)) return {c, static_cast<int>(i)};
        return {c, -1};
    }
    return {-1, -1};
}

void MenuView::moveHot(Column& c, int step) {
    const int n = static_cast<int>(itemsOf(c).size());
    if (n == 0) return;
    int i = c.hot;
    // From no hot item, a forward step starts at the first item and a backward step at the last.
    // Steps then wrap around and skip separators: with 4 items, hot 3 and step 1, the next is 0. A
    // column of separators only keeps its hot item after n tries.
    for (int tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (selectable((itemsOf(c))[i])) {
            c.hot = i;
            m_changed = true;
            return;
        }
    }
}

std::optional<Rect> MenuView::itemRect(int column, int index) const {
    if (column < 0) {
        if (!m_bar || index < 0 || index >= static_cast<int>(m_barRects.size())) return std::nullopt;
        return m_barRects[index];
    }
    if (column >= static_cast<int>(m_columns.size())) return std::nullopt;
    const Column& c = m_columns[column];
    if (index < 0 || index >= static_cast<int>(c.itemRects.size())) return std::nullopt;
    return c.itemRects[index];
}

// `column` and `index` must name an existing column and row. Every call consumes the event;
// separators, greyed items and items with submenus choose nothing.
MenuResult MenuView::choose(int column, int index) {
    MenuResult r;
    r.consumed = true;
    const Column& c = m_columns[column];
    const MenuEntry& e = (itemsOf(c))[index];
    if (e.separator) return r;
    if (!e.submenu.empty()) {
        if (e.enabled) {
            m_columns[column].hot = index;
            // A submenu item opens its submenu with its first item hot, as from the keyboard.
            openSubmenu(column, true);
        }
        return r;
    }
    if (!e.enabled) return r;  // a greyed item is not chosen; the menu stays open
    r.kind = MenuResult::Kind::Chosen;
    // The path is copied before closeAll, which destroys the column that `c` refers to.
    r.path = c.prefix;
    r.path.push_back(index);
    closeAll();
    return r;
}

MenuResult MenuView::handle(const Event& e) {
    // Key presses and releases go to the keyboard handling and everything else to the mouse
    // handling; coordinates are in the window's pixels.
    if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) return key(e);
    return mouse(e);
}

MenuResult MenuView::mouse(const Event& e) {
    MenuResult r;
    const int onBar = barItemAt(e.x, e.y);
    const auto [column, item] = columnItemAt(e.x, e.y);
    // The whole bar row counts as the menus', including the gaps and the room to the right of the
    // last item.
    const bool inMenus = onBar >= 0 || column >= 0 || (m_bar && e.y >= 0 && e.y < m_barHeight);
    switch (e.type) {
    case EventType::MouseMove:
        // Over a column, the item under the pointer becomes hot and its submenu is opened without
        // a hot item. Over the column's frame, only the deeper columns close.
        if (column >= 0) {
            r.consumed = true;
            Column& c = m_columns[column];
            if (item >= 0 && c.hot != item) {
                c.hot = item;
                m_changed = true;
            }
            if (item >= 0) openSubmenu(column, false);
            else closeFrom(column + 1);
        } else if (onBar >= 0 && open() && m_bar && onBar != m_barHot) {
            openBarItem(onBar, false);
            r.consumed = true;
        } else if (!m_keyboard && !open() && m_bar) {
            // Hover: the bar item under the pointer is raised.
            if (m_barHot != onBar) {
                m_barHot = onBar;
                m_changed = true;
            }
            r.consumed = inMenus;
        } else {
            r.consumed = open() || inMenus;
        }
        return r;
    case EventType::MouseDown:
    case EventType::MouseDoubleClick:
        // A press on a bar item is always the menu's; one with a drop-down toggles it.
        if (onBar >= 0) {
            r.consumed = true;
            if (m_items[onBar].submenu.empty()) {
                // A bar item without a drop-down is chosen at once (a greyed one does nothing).
                closeAll();
                if (m_items[onBar].enabled) {
                    r.kind = MenuResult::Kind::Chosen;
                    r.path = {onBar};
                }
                return r;
            }
            if (open() && m_barHot == onBar) closeAll();
            else openBarItem(onBar, false);
            return r;
        }
        // A press inside a column does nothing; an item is chosen on the release.
        if (column >= 0) {
            r.consumed = true;
            return r;
        }
        if (open() || (m_bar && m_keyboard)) {
            // A press outside every menu closes them and is theirs.
            const bool wasOpen = open();
            closeAll();
            r.consumed = true;
            // A bar that was only in keyboard mode leaves it quietly. Open drop-downs, and a
            // popup, report Closed.
            if (wasOpen || !m_bar) r.kind = MenuResult::Kind::Closed;
            return r;
        }
        r.consumed = inMenus;
        return r;
    case EventType::MouseUp:
        // A release on any row, separators included, goes to choose, which ignores the rows that
        // cannot be chosen. A release on a frame chooses nothing.
        if (column >= 0 && item >= 0) return choose(column, item);
        r.consumed = open() || inMenus;
        return r;
    case EventType::MouseLeave:
        // Only the passive hover highlight is dropped; an open drop-down and keyboard mode stay as
        // they are.
        if (m_bar && !open() && !m_keyboard && m_barHot >= 0) {
            m_barHot = -1;
            m_changed = true;
        }
        return r;
    default:
        return r;
    }
}

MenuResult MenuView::key(const Event& e) {
    MenuResult r;
    if (e.type == EventType::KeyUp) {
        // Alt released with nothing pressed since it went down toggles keyboard mode. When the
        // menus are active they are closed; otherwise the first non-separator item becomes hot.
        // The loop stops at the first one found.
        if (e.key == Key::Alt && m_altDown && m_bar) {
            m_altDown = false;
            if (active()) closeAll();
            else if (!m_items.empty()) {
                m_barHot = -1;
                for (size_t i = 0; i < m_items.size() && m_barHot < 0; ++i)
                    if (!m_items[i].separator) m_barHot = static_cast<int>(i);
                // A bar made only of separators does not enter keyboard mode.
                m_keyboard = m_barHot >= 0;
                m_changed = true;
            }
            r.consumed = true;
            return r;
        }
        // Other releases belong to the menus only while they are active.
        r.consumed = active();
        return r;
    }
    // Any other key pressed clears m_altDown, so Alt used together with another key does not
    // toggle the bar.
    m_altDown = e.key == Key::Alt;
    if (e.key == Key::Alt) {
        r.consumed = active();
        return r;
    }
    // F10 is replayed as a lone Alt press and release, but only while the menus are inactive.
    if (e.key == Key::F10 && m_bar && !active()) {
        m_altDown = true;
        Event up = e;
        up.type = EventType::KeyUp;
        up.key = Key::Alt;
        return key(up);
    }
    // While the menus are inactive, keys are not theirs.
    if (!active()) return r;
    r.consumed = true;
    const int n = static_cast<int>(m_items.size());
    // Steps from the current bar item, wrapping around and skipping separators: with 3 items, item
    // 2 and step 1 go to item 0. If no drop-down was open, the new one is closed again, leaving
    // only the keyboard highlight.
    auto barStep = [&](int step) {
        int i = m_barHot;
        for (int tries = 0; tries < n; ++tries) {
            i = (i + step + n) % n;
            if (!m_items[i].separator) break;
        }
        const bool wasOpen = open();
        openBarItem(i, true);
        if (!wasOpen) closeFrom(0);
    };
    // The arrow keys and Enter act on the deepest open column.
    Column* deepest = m_columns.empty() ? nullptr : &m_columns.back();
    switch (e.key) {
    case Key::Escape:
        // On a bar, Esc closes only the deepest column. Closing the drop-down itself returns to
        // keyboard mode, with the bar item kept hot.
        if (m_columns.size() > 1 || (m_columns.size() == 1 && m_bar)) {
            closeFrom(m_columns.size() - 1);
            if (m_bar && m_columns.empty()) m_keyboard = true;
        } else {
            // A popup's last column, or a bar in keyboard mode with nothing open: everything
            // closes, and a popup reports Closed.
            closeAll();
            if (!m_bar) r.kind = MenuResult::Kind::Closed;
        }
        return r;
    case Key::Up:
    case Key::Down:
        if (deepest) moveHot(*deepest, e.key == Key::Up ? -1 : 1);
        else if (m_bar && m_barHot >= 0) openBarItem(m_barHot, true);
        return r;
    case Key::Right:
        // An enabled submenu of the hot item is opened. Otherwise a bar moves on to the next bar
        // item, even from deep within submenus; in a popup nothing happens.
        if (deepest && deepest->hot >= 0 && !itemsOf(*deepest)[deepest->hot].submenu.empty() &&
            itemsOf(*deepest)[deepest->hot].enabled) {
            openSubmenu(static_cast<int>(m_columns.size()) - 1, true);
        } else if (m_bar && n > 0) {
            barStep(1);
        }
        return r;
    case Key::Left:
        // Closes the deepest submenu. From the drop-down itself, the bar moves to the previous
        // item.
        if (m_columns.size() > 1) closeFrom(m_columns.size() - 1);
        else if (m_bar && n > 0) barStep(-1);
        return r;
    case Key::Enter:
        if (deepest && deepest->hot >= 0) {
            const MenuEntry& it = itemsOf(*deepest)[deepest->hot];
            if (!it.enabled) {
                // Enter on a greyed item closes the menus and starts nothing.
                closeAll();
                if (!m_bar) r.kind = MenuResult::Kind::Closed;
                return r;
            }
            // choose opens the hot item's submenu, or returns the item as chosen.
            return choose(static_cast<int>(m_columns.size()) - 1, deepest->hot);
        }
        // In keyboard mode with nothing open, a bar item without a drop-down is chosen at once (a
        // greyed one is not). An item with a drop-down opens it.
        if (!deepest && m_bar && m_barHot >= 0) {
            const MenuEntry& it = m_items[m_barHot];
            if (it.submenu.empty()) {
                const int index = m_barHot;
                closeAll();
                if (it.enabled) {
                    r.kind = MenuResult::Kind::Chosen;
                    r.path = {index};
                }
                return r;
            }
            openBarItem(m_barHot, true);
        }
        return r;
    default:
        return r;
    }
}

void MenuView::drawColumn(Bitmap& b, const Column& c, const Rect& clipIn) const {
    // Nothing outside the column is drawn; the rows follow itemRects by index, as itemsOf does.
    const Rect clip = clipIn.intersected(c.rect);
    if (clip.empty()) return;
    look::fill(b, c.rect, clip, look::kFace);
    look::raisedBevel(b, c.rect, clip);
    auto font = menuFont();
    const int cell = cellHeight();
    for (size_t i = 0; i < itemsOf(c).size(); ++i) {
        const MenuEntry& e = (itemsOf(c))[i];
        const Rect& r = c.itemRects[i];
        if (e.separator) {
            // With kSeparator 8, the groove is a shadow line at row top + 3 over a highlight line
            // at top + 4, each one pixel in from the sides.
            const std::int64_t y = r.top + kSeparator / 2 - 1;
            look::fill(b, Rect{r.left + 1, y, r.right - 1, y + 1}, clip, look::kShadow);
            look::fill(b, Rect{r.left + 1, y + 1, r.right - 1, y + 2}, clip, look::kHighlight);
            continue;
        }
        const bool hot = static_cast<int>(i) == c.hot;
        // The whole row is filled, greyed ones too, since the keys can make a greyed item hot.
        if (hot) look::fill(b, r, clip, look::kSelection);
        const Rgb mark = hot ? (e.enabled ? look::kSelectionText : look::kGreyText) : (e.enabled ? look::kText : look::kGreyText);
        const std::int64_t mid = r.top + r.height() / 2;
        if (e.checked) {
            // A greyed check that is not hot gets a highlight copy one pixel down and to the
            // right, under the grey one.
            if (!e.enabled && !hot) drawCheck(b, {r.left + kGutter / 2 + 1, mid + 1}, look::kHighlight, clip);
            drawCheck(b, {r.left + kGutter / 2, mid}, mark, clip);
        }
        // Centred in the row: with a row of 19 and a cell of 14 the text starts 2 pixels down (5 /
        // 2).
        drawMenuCaption(b, {r.left + kGutter, r.top + (r.height() - cell) / 2}, e.caption, e.enabled, hot, clip);
        if (!e.submenu.empty()) drawArrow(b, {r.right - kGutter / 2, mid}, mark, clip);
    }
}

void MenuView::draw(Bitmap& b, const Rect& clipIn) const {
    // Nothing is drawn outside the target bitmap.
    const Rect clip = clipIn.intersected(b.bounds());
    if (m_bar) {
        const Rect row{0, 0, m_width, m_barHeight};
        look::fill(b, row, clip, look::kFace);
        look::fill(b, Rect{0, m_barHeight - 1, m_width, m_barHeight}, clip, look::kShadow);
        const int cell = cellHeight();
        for (size_t i = 0; i < m_items.size(); ++i) {
            const MenuEntry& e = m_items[i];
            const Rect& r = m_barRects[i];
            if (e.separator) continue;
            // The hot bar item looks sunken while its drop-down is open, filled in keyboard mode,
            // and raised when the pointer only hovers over it.
            if (static_cast<int>(i) == m_barHot) {
                if (open()) look::thinSunken(b, r, clip);
                else if (m_keyboard) look::fill(b, r, clip, look::kSelection);
                else look::thinRaised(b, r, clip);
            }
            // The caption takes the selection's colours only where the item is filled, that is in
            // keyboard mode with nothing open.
            const bool selected = static_cast<int>(i) == m_barHot && m_keyboard && !open();
            drawMenuCaption(b, {r.left + kBarPad, r.top + (r.height() - cell) / 2}, e.caption, e.enabled, selected, clip);
        }
    }
    // Columns are drawn after the bar and in order, so each submenu covers its parent where they
    // overlap.
    for (const Column& c : m_columns) drawColumn(b, c, clip);
}

} // namespace qm
