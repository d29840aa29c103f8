// The menu bar, its drop-downs and submenus, and popups: how the mouse and the keys move through
// them, what is chosen (greyed items never are), where columns go, and their pictures.
#include "controls/menu_view.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "controls/control_look.h"
#include "graphics/image/png.h"

namespace qm {
namespace {

using platform::Event;
using platform::EventType;
using platform::Key;
using Kind = MenuResult::Kind;

MenuEntry item(const char* caption, bool enabled = true, bool checked = false, std::vector<MenuEntry> sub = {}) {
    MenuEntry e;
    e.caption = caption;
    e.enabled = enabled;
    e.checked = checked;
    e.submenu = std::move(sub);
    return e;
}
MenuEntry separator() {
    MenuEntry e;
    e.separator = true;
    return e;
}

// File: Open, ---, Save (greyed), Recent > [a.imp, b.imp (checked)], Wrap (checked); Help.
std::vector<MenuEntry> fileMenu() {
    return {item("&File", true, false,
                 {item("&Open"), separator(), item("Save", false), item("Recent", true, false, {item("a.imp"), item("b.imp", true, true)}),
                  item("Wrap", true, true)}),
            item("Help")};
}

Event mouse(EventType type, std::int64_t x, std::int64_t y) {
    Event e;
    e.type = type;
    e.x = static_cast<std::int32_t>(x);
    e.y = static_cast<std::int32_t>(y);
    e.button = type == EventType::MouseMove ? platform::MouseButton::NoButton : platform::MouseButton::Left;
    return e;
}
Event mouseAt(EventType type, const Rect& r) { return mouse(type, r.left + r.width() / 2, r.top + r.height() / 2); }
Event key(Key k, EventType type = EventType::KeyDown) {
    Event e;
    e.type = type;
    e.key = k;
    return e;
}
MenuResult click(MenuView& v, const Rect& r) {
    v.handle(mouseAt(EventType::MouseMove, r));
    // A bar item without a drop-down is chosen as the button goes down, the others as it comes up.
    const MenuResult down = v.handle(mouseAt(EventType::MouseDown, r));
    const MenuResult up = v.handle(mouseAt(EventType::MouseUp, r));
    return down.kind != Kind::None ? down : up;
}

TEST(MenuView, CaptionsFindItemsAsNamesAre) {
    const auto items = fileMenu();
    EXPECT_EQ(menuPathOf(items, {"file", "OPEN"}), (std::vector<int>{0, 0}));
    EXPECT_EQ(menuPathOf(items, {"File", "Recent", "b.imp"}), (std::vector<int>{0, 3, 1}));
    EXPECT_FALSE(menuPathOf(items, {"File", "Close"}));
    EXPECT_FALSE(menuPathOf(items, {}));
    EXPECT_EQ(menuCaptionText("Save && &Quit"), "Save & Quit");
}

TEST(MenuView, TheMouseOpensTheBarsMenusAndChooses) {
    MenuView v = MenuView::bar(fileMenu(), 400);
    EXPECT_GT(v.barHeight(), 10);
    EXPECT_FALSE(v.open());
    // A click on File opens its drop-down below it; a move to Recent opens the submenu beside it.
    MenuResult r = click(v, *v.itemRect(-1, 0));
    EXPECT_TRUE(r.consumed);
    EXPECT_EQ(r.kind, Kind::None);
    ASSERT_TRUE(v.open());
    EXPECT_GE(v.itemRect(0, 0)->top, v.barHeight());
    v.handle(mouseAt(EventType::MouseMove, *v.itemRect(0, 3)));
    ASSERT_TRUE(v.itemRect(1, 1));
    EXPECT_GE(v.itemRect(1, 1)->left, v.itemRect(0, 3)->right);
    r = click(v, *v.itemRect(1, 1));
    EXPECT_EQ(r.kind, Kind::Chosen);
    EXPECT_EQ(r.path, (std::vector<int>{0, 3, 1}));
    EXPECT_FALSE(v.open());
    // A greyed item is not chosen and its menu stays open; a press elsewhere closes it.
    click(v, *v.itemRect(-1, 0));
    r = click(v, *v.itemRect(0, 2));
    EXPECT_EQ(r.kind, Kind::None);
    EXPECT_TRUE(v.open());
    r = v.handle(mouse(EventType::MouseDown, 390, 190));
    EXPECT_TRUE(r.consumed);
    EXPECT_FALSE(v.open());
    // A bar item without a drop-down is chosen by a click; the page below the bar is not the bar's.
    r = click(v, *v.itemRect(-1, 1));
    EXPECT_EQ(r.kind, Kind::Chosen);
    EXPECT_EQ(r.path, (std::vector<int>{1}));
    EXPECT_FALSE(v.handle(mouse(EventType::MouseDown, 200, 100)).consumed);
}

TEST(MenuView, TheKeysWalkTheMenus) {
    MenuView v = MenuView::bar(fileMenu(), 400);
    // Alt pressed and released alone: the bar in keyboard mode; Down opens File at Open.
    EXPECT_FALSE(v.handle(key(Key::Alt)).consumed);
    EXPECT_TRUE(v.handle(key(Key::Alt, EventType::KeyUp)).consumed);
    EXPECT_TRUE(v.active());
    EXPECT_FALSE(v.open());
    v.handle(key(Key::Down));
    ASSERT_TRUE(v.open());
    // Down passes over the separator to Save (greyed); Enter on it closes the menus, choosing nothing.
    v.handle(key(Key::Down));
    MenuResult r = v.handle(key(Key::Enter));
    EXPECT_EQ(r.kind, Kind::None);
    EXPECT_FALSE(v.active());
    // Again: Down, Down, Down to Recent; Right opens it; Down to b.imp; Enter chooses it.
    v.handle(key(Key::Alt));
    v.handle(key(Key::Alt, EventType::KeyUp));
    for (int i = 0; i < 3; ++i) v.handle(key(i == 0 ? Key::Enter : Key::Down));
    v.handle(key(Key::Right));
    ASSERT_TRUE(v.itemRect(1, 0));
    v.handle(key(Key::Down));
    r = v.handle(key(Key::Enter));
    EXPECT_EQ(r.kind, Kind::Chosen);
    EXPECT_EQ(r.path, (std::vector<int>{0, 3, 1}));
    // Esc closes the deepest column, then the drop-down, then leaves the bar; Right moves along it.
    v.handle(key(Key::F10));
    v.handle(key(Key::Down));
    v.handle(key(Key::Right));  // Open has no submenu: on to Help, which has no drop-down
    EXPECT_FALSE(v.open());
    EXPECT_TRUE(v.active());
    r = v.handle(key(Key::Enter));
    EXPECT_EQ(r.kind, Kind::Chosen);
    EXPECT_EQ(r.path, (std::vector<int>{1}));
    v.handle(key(Key::F10));
    v.handle(key(Key::Down));
    v.handle(key(Key::Escape));
    EXPECT_FALSE(v.open());
    EXPECT_TRUE(v.active());
    v.handle(key(Key::Escape));
    EXPECT_FALSE(v.active());
    // Keys are not the menu's while it is not active.
    EXPECT_FALSE(v.handle(key(Key::Down)).consumed);
}

TEST(MenuView, APopupChoosesOrIsDismissedAndStaysInItsArea) {
    const Rect area{0, 0, 300, 200};
    MenuView p = MenuView::popup({item("Red"), item("Green"), separator(), item("More", true, false, {item("Blue")})}, {290, 190}, area);
    const Rect extent = p.extent();
    EXPECT_LE(extent.right, 300);
    EXPECT_LE(extent.bottom, 200);
    EXPECT_GE(extent.left, 0);
    MenuResult r = click(p, *p.itemRect(0, 1));
    EXPECT_EQ(r.kind, Kind::Chosen);
    EXPECT_EQ(r.path, (std::vector<int>{1}));
    MenuView q = MenuView::popup({item("Red"), item("Green")}, {10, 10}, area);
    EXPECT_EQ(q.itemRect(0, 0)->top, 13);
    r = q.handle(mouse(EventType::MouseDown, 250, 150));
    EXPECT_EQ(r.kind, Kind::Closed);
    EXPECT_TRUE(r.path.empty());
    MenuView s = MenuView::popup({item("Red")}, {10, 10}, area);
    EXPECT_EQ(s.handle(key(Key::Escape)).kind, Kind::Closed);
    MenuView t = MenuView::popup({item("Red"), item("Green")}, {10, 10}, area);
    t.handle(key(Key::Down));
    t.handle(key(Key::Down));
    r = t.handle(key(Key::Enter));
    EXPECT_EQ(r.path, (std::vector<int>{1}));
}

// The pictures: an open bar with a submenu, checked and greyed items and a separator; a popup.
void compare(const Bitmap& picture, const char* name) {
    std::string error;
    const std::string path = std::string(QM_MENU_REFERENCES) + "/" + name;
    if (std::getenv("QM_WRITE_REFERENCES")) ASSERT_TRUE(writePng(picture, path, error)) << error;
    const auto reference = readPng(path, error);
    ASSERT_TRUE(reference) << error;
    if (!(*reference == picture)) {
        writePng(picture, testing::TempDir() + name, error);
        ADD_FAILURE() << name << " differs; the picture drawn is in " << testing::TempDir();
    }
}

TEST(MenuView, Pictures) {
    Bitmap window = *Bitmap::create(360, 200, rgb(255, 255, 255));
    MenuView v = MenuView::bar(fileMenu(), 360);
    v.setArea(window.bounds());
    click(v, *v.itemRect(-1, 0));
    v.handle(mouseAt(EventType::MouseMove, *v.itemRect(0, 3)));
    v.handle(mouseAt(EventType::MouseMove, *v.itemRect(1, 1)));
    v.draw(window, window.bounds());
    compare(window, "menu_bar_open.png");

    Bitmap page = *Bitmap::create(240, 160, rgb(255, 255, 255));
    MenuView p = MenuView::popup({item("Red"), item("Green", true, true), separator(), item("Grey", false),
                                  item("More", true, false, {item("Blue")})},
                                 {150, 60}, page.bounds());
    p.handle(mouseAt(EventType::MouseMove, *p.itemRect(0, 1)));
    p.draw(page, page.bounds());
    compare(page, "menu_popup.png");
}

} // namespace
} // namespace qm
