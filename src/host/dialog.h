// The engine's one dialog: what a Logo process asks (a message with buttons, an input field, a
// chooser's samples), the queue of dialogs waiting to be answered, and how an answer reaches the
// process that waits for it — from the window that shows the dialog, or from an input script.
//
// One dialog is answered at a time, in the order they were asked. The asking process waits
// without the global lock; stopping it ends the wait at once and takes its dialog away.
// Without a window (headless) a dialog writes its caption and text to stderr, so a person sees
// what waits, and is answered by the next scripted answer (DialogAnswers).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/menu_view.h"
#include "graphics/raster/geometry.h"

namespace qm {

struct ProcessContext;
struct DialogAnswer;

// The buttons a dialog can show, with the number a pressed one gives. A row of buttons always
// shows them in this order.
enum DialogButton : int32_t {
    dbYes = 6, dbNo = 7, dbOK = 1, dbCancel = 2, dbAbort = 3, dbRetry = 4, dbIgnore = 5,
    dbAll = 8, dbNoToAll = 9, dbYesToAll = 10, dbHelp = 0, dbEdit = 11,
};
struct DialogButtonInfo {
    DialogButton button;
    const char* key;  // its name in scripts and its caption's key in the "buttonNames" group
};
const std::vector<DialogButtonInfo>& dialogButtonTable();
// The caption of a button in the current language (code page 1250).
std::string dialogButtonCaption(DialogButton button);

enum class DialogIcon : std::uint8_t { None, Stop, Question, Exclamation, Information };

// What the dialog holds below its text.
enum class DialogKind : std::uint8_t {
    Message,      // text and buttons only
    Input,        // an edit field
    Colours,      // a palette of colours above the field (the field holds "r g b")
    LineWidths,   // widths 1-10 drawn as lines (the field holds the width)
    FillPatterns, // fill patterns 0-6 drawn as samples
    LinePatterns, // line patterns 0-4 drawn as samples
    Popup,        // a popup menu (`menu`, at `at` on the screen): chosen by captions, Cancel dismisses
};

struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    std::string caption;  // code page 1250
    std::string text;     // code page 1250; wrapped to fit
    DialogIcon icon = DialogIcon::None;
    std::vector<DialogButton> buttons;  // put in table order when asked
    std::string field;    // the edit field's first text (code page 1250)
    std::vector<MenuEntry> menu;  // Popup: its items
    Point at;                     // Popup: its top-left corner on the screen
};

struct DialogResult {
    int32_t button = dbCancel;
    std::string field;  // the edit field's text when the dialog closed (code page 1250)
    std::vector<int> menuPath;  // Popup: the chosen item's path (empty: dismissed, button Cancel)
};

// The default button: OK when shown, else Yes, else Retry; none (-1) otherwise. Esc: Cancel when
// shown, else No, else OK; none (-1) otherwise.
int32_t defaultButtonOf(const std::vector<DialogButton>& buttons);
int32_t escapeButtonOf(const std::vector<DialogButton>& buttons);

// What a scripted answer means for a dialog: the button it names (its script name, its caption in
// the current language, or its number), and the field's text. Empty when the dialog has no such
// button. A popup takes a menu answer whose captions name one of its items, and Cancel (it is
// dismissed); other dialogs pass menu answers over.
std::optional<DialogResult> resultOfAnswer(const DialogRequest& request, const DialogAnswer& answer);

class PendingDialog;

// The window that shows dialogs. Called with the board's lock held: only post work, never wait.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // The dialog to show now (nil: none any more).
    virtual void present(std::shared_ptr<PendingDialog> dialog) = 0;
};

class PendingDialog {
public:
    explicit PendingDialog(DialogRequest r) : request(std::move(r)) {}
    const DialogRequest request;
    std::uint64_t id = 0;
};

class DialogBoard {
public:
    static DialogBoard& instance();

    // Shows the dialog and waits for its answer, without the global lock. A stop request of the
    // calling process ends the wait and the process (termination exception).
    DialogResult ask(ProcessContext& cx, DialogRequest request);

    // The answer of the window (or anyone) to a dialog; ignored when it is not the one shown.
    void answer(const std::shared_ptr<PendingDialog>& dialog, DialogResult result);
    // The window showing dialogs from now on (nil: none; answers come from scripts only). It is
    // handed the dialog shown at once.
    void setPresenter(DialogPresenter* presenter);
    // The shown dialog, if any.
    std::shared_ptr<PendingDialog> shown();
    // How many dialogs wait for their answers, the shown one among them.
    std::size_t waiting();
    // Where the text of a dialog goes when it is shown without a window: stderr unless set.
    void setNoticeSink(std::function<void(const std::string& utf8)> sink);

private:
    struct Entry;
    DialogBoard();
    void showFront();      // with m_mutex held
    void takeScripted();   // with m_mutex held
    void finishFront(DialogResult result);  // with m_mutex held
    void removeEntry(const std::shared_ptr<Entry>& entry);

    std::mutex m_mutex;
    std::deque<std::shared_ptr<Entry>> m_queue;  // the front one is shown
    bool m_frontShown = false;
    DialogPresenter* m_presenter = nullptr;
    std::function<void(const std::string&)> m_notice;
    std::uint64_t m_nextId = 1;
};

} // namespace qm
