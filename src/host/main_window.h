// The main window as a Logo object: the classes Window and pluginwindow, the one main window object
// with its page table, its current page and the commands and properties that work on them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/graphic_objects.h"
#include "graphics/raster/bitmap.h"
#include "controls/menu_view.h"

namespace qm {

struct LogoMenuItem;
using LogoMenu = std::vector<LogoMenuItem>;

// What a window on screen does for the main window object. Set while one shows it; every call comes
// with the global lock held and only posts work to the user-interface thread, never waits for it.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;
    virtual void captionChanged(const std::string& cp1250) = 0;
    // The colour around pages smaller than the window; none: the system's face colour.
    virtual void borderChanged(std::optional<Rgb> colour) = 0;
    // The window takes this client size (fitting it to its pages).
    virtual void fitTo(std::int64_t width, std::int64_t height) = 0;
    // The message panel over the pages: shown with its text, or hidden (empty text).
    virtual void panelChanged(const std::string& cp1250) = 0;
    virtual void shownChanged(bool shown) = 0;
    // The menu bar shows these items from now on (none: no bar); a choice in it names the generation.
    virtual void menuChanged(std::vector<MenuEntry> items, std::uint64_t generation) {}
};

// The main window object. The pages stay registered with the main object, where projects find them
// by name; the window keeps their table in creation order and which of them is shown.
class tSplitwindow : public tcontainerobject, public PageOwner {
public:
    explicit tSplitwindow(bool instance);
    ~tSplitwindow() override;
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    // A saved project keeps the window's own settings: not its parent window (another run has
    // another), not the fixed answers, not the default caption, and its place once (as pos).
    bool SavesProperty(PropertyRowId row) const override;

    // ---- PageOwner ----
    tmultiobject* ownerObject() override { return this; }
    void pageCreated(tlogopage* page) override;
    void pageErased(tlogopage* page) override;
    void pageShowAsked(tlogopage* page, bool show) override;

    const std::vector<tlogopage*>& pages() const { return m_pages; }
    tlogopage* current() const { return currentPage(); }
    // Makes the page current: onHidePage on the old one and onShowPage on the new one (unless a
    // project is being read), each handler finished before the caller goes on. The global lock is
    // given up while a handler runs; the window on screen is only told, never waited for.
    void showPage(ProcessContext* cx, tlogopage* page);
    // Fires onPagelistChanged, again while the list changed meanwhile.
    void notifyPageList(ProcessContext* cx);
    // The largest shown page (the window's client size then), as fitting the window takes it.
    void fitToContent();
    // The message panel: "LoadingFile" with the path, "Erasing" when the path is empty; hidden by
    // hideLoadingPanel, which fits the window to its content too.
    void showLoadingPanel(const std::string& path);
    void hideLoadingPanel();
    bool firstLoadFinished() const { return m_firstLoadFinished; }

    // A project is being read: no page events, no page-list notification.
    bool reading = false;
    // The outermost reading of a project ended: the shown page hears onShowPage, its handler
    // finished before the caller goes on.
    void readingFinished(ProcessContext* cx);

    std::int64_t defaultWidth = 796, defaultHeight = 499;
    std::int64_t left = 0, top = 0, width = 500, height = 400;
    std::string caption;       // code page 1250
    bool defaultCaption = true;
    std::optional<Rgb> borderColour;  // none: the system's face colour
    bool shown = true;
    bool acceptKeyMenu = true, acceptVoiceMenu = false;
    Ref<tlogoobject> voiceMenu;
    std::uint64_t parentHandle = 0;  // pluginwindow only
    std::string panelText;           // shown when not empty

    // The view is told of every change from now on; nil: none. With the global lock held.
    void setView(MainWindowView* view);
    MainWindowView* view() const { return m_view; }
    // The caption a new window shows when no project gave one: "QuelmarCaptionFile" with the file name.
    std::string defaultCaptionText() const;
    void setCaption(const std::string& cp1250, bool isDefault);
    // The menu bar (`setmenu`; nil: none) and its generation, counted up by every change.
    void setMenuBar(std::shared_ptr<const LogoMenu> menu);
    const LogoMenu* menuBar() const { return m_menuBar.get(); }
    std::uint64_t menuGeneration() const { return m_menuGeneration; }

private:
    std::vector<tlogopage*> m_pages;  // not held: an erased page leaves the table first
    bool m_listBusy = false, m_listRepeat = false;
    bool m_firstLoadFinished = false;
    MainWindowView* m_view = nullptr;
    std::shared_ptr<const LogoMenu> m_menuBar;
    std::uint64_t m_menuGeneration = 0;
};

// The main window that reads its parent window from the `parentHandle` setting.
class tpluginwindow : public tSplitwindow {
public:
    using tSplitwindow::tSplitwindow;
};

// The main window object of this engine, or nil before it is made. With the global lock held.
tSplitwindow* mainWindow();

// Makes the classes Window and pluginwindow and the primitives of pages that work through the main
// window; at start-up, in the order of the prototypes.
void registerWindowClasses(tMainLogoObject& main);
// Creates the main window object from "pluginwindow" under the dictionary's name of the main window,
// with its parent window and caption, and makes it the owner of the pages. Runs on `cx` with the
// global lock held; once per engine.
tSplitwindow* createMainWindow(ProcessContext& cx, std::uint64_t parentHandle, const std::string& caption);
// Whose key menus run: the main window's own, and those of the objects on the page it shows.
bool keyMenuOwnerShown(tmultiobject* owner);
// The first page of a new project (`.newpage` without a name) with a turtle of the class named
// turtle on it; the page becomes the current page. On `cx` with the global lock held.
tlogopage* createFirstPageOfWindow(ProcessContext& cx);
// Lets the main window go at the end of the run: no owner of the pages any more. With the global lock.
void releaseMainWindow();

} // namespace qm
