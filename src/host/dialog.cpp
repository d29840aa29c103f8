// The queue of dialogs, their answers from windows and scripts, and the wait of the asking process.
#include "host/dialog.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>

#include "host/dialog_answers.h"
#include "interp/dictionary.h"
#include "objects/global_lock.h"
#include "values/language.h"
#include "values/logo_error.h"
#include "objects/process.h"

namespace qm {

namespace {

// Put in the order a row of buttons shows them.
const std::vector<DialogButtonInfo> kButtons = {
    {dbYes, "Yes"},     {dbNo, "No"},           {dbOK, "OK"},           {dbCancel, "Cancel"},
    {dbAbort, "Abort"}, {dbRetry, "Retry"},     {dbIgnore, "Ignore"},   {dbAll, "All"},
    {dbNoToAll, "NoToAll"}, {dbYesToAll, "YesToAll"}, {dbHelp, "Help"}, {dbEdit, "Edit"},
};

// Linear search; the lists it checks are short button rows.
bool has(const std::vector<DialogButton>& buttons, DialogButton b) {
    return std::find(buttons.begin(), buttons.end(), b) != buttons.end();
}

// Joins the script names in the order of `buttons`, one space apart; for example {dbOK, dbCancel}
// gives "OK Cancel". A value missing from the table adds nothing.
std::string buttonsText(const std::vector<DialogButton>& buttons) {
    std::string s;
    for (DialogButton b : buttons)
        for (const DialogButtonInfo& info : kButtons)
            if (info.button == b) s += (s.empty() ? "" : " ") + std::string(info.key);
    return s;
}

// The notice sink used when none is set; it adds a newline and flushes, so the line appears at
// once.
void toStderr(const std::string& utf8) {
    std::fputs(utf8.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

const std::vector<DialogButtonInfo>& dialogButtonTable() { return kButtons; }

// Uses the current language's caption for the button's key and falls back to the script name when
// that caption is empty; a button missing from the table gives an empty string.
std::string dialogButtonCaption(DialogButton button) {
    for (const DialogButtonInfo& info : kButtons) {
        if (info.button != button) continue;
        std::string caption = uiString("buttonNames", info.key);
        return caption.empty() ? std::string(info.key) : caption;
    }
    return {};
}

// Tries the buttons in priority order; for example {dbYes, dbNo, dbCancel} has no OK, so it gives
// dbYes (6).
int32_t defaultButtonOf(const std::vector<DialogButton>& buttons) {
    for (DialogButton b : {dbOK, dbYes, dbRetry})
        if (has(buttons, b)) return b;
    return -1;
}

// For example {dbAbort, dbRetry, dbIgnore} holds none of Cancel, No or OK, so it gives -1.
int32_t escapeButtonOf(const std::vector<DialogButton>& buttons) {
    for (DialogButton b : {dbCancel, dbNo, dbOK})
        if (has(buttons, b)) return b;
    return -1;
}

// Script answers arrive in UTF-8, while names and captions are in code page 1250, so each answer
// is converted before comparing.
std::optional<DialogResult> resultOfAnswer(const DialogRequest& request, const DialogAnswer& answer) {
    if (request.kind == DialogKind::Popup) {
        DialogResult r;
        // Starts as a dismissal, so an accepted Cancel answer returns it with an empty menuPath.
        r.button = dbCancel;
        if (!answer.menu.empty()) {
            // An item that opens a submenu, or is greyed, or a separator, cannot be chosen.
            const std::optional<std::vector<int>> path = menuPathOf(request.menu, answer.menu);
            // Captions that name no item are refused.
            if (!path) return std::nullopt;
            const MenuEntry* e = menuEntryAt(request.menu, *path);
            if (!e || !e->enabled || !e->submenu.empty()) return std::nullopt;
            r.button = dbOK;
            r.menuPath = *path;
            return r;
        }
        // Cancel is accepted by its script name, its localized caption, or its number "2"; any
        // other button answer to a popup is refused.
        const std::string said = utf8ToCp1250(answer.button);
        if (sameName(said, "Cancel") || sameName(said, dialogButtonCaption(dbCancel)) || said == std::to_string(dbCancel))
            return r;
        return std::nullopt;
    }
    // Dialogs other than popups refuse menu answers.
    if (!answer.menu.empty()) return std::nullopt;
    const std::string said = utf8ToCp1250(answer.button);
    // Checks the dialog's own buttons in their order, and the first match wins; for example "6"
    // matches dbYes only when Yes is shown.
    for (DialogButton b : request.buttons) {
        const DialogButtonInfo* info = nullptr;
        for (const DialogButtonInfo& i : kButtons)
            if (i.button == b) info = &i;
        if (!info) continue;
        if (!sameName(said, info->key) && !sameName(said, dialogButtonCaption(b)) && said != std::to_string(b))
            continue;
        DialogResult r;
        r.button = b;
        // An answer without a text leaves the field as the dialog showed it.
        r.field = answer.text.empty() ? request.field : utf8ToCp1250(answer.text);
        return r;
    }
    return std::nullopt;
}

// ---- the board ----

struct DialogBoard::Entry {
    std::shared_ptr<PendingDialog> dialog;
    tLogoprocess* process = nullptr;  // nil: a thread that is no process waits on `done` below
    bool finished = false;            // under the process's signal lock, or the board's lock
    DialogResult result;
    // Used with the board's m_mutex by a waiter that is not a process.
    std::condition_variable done;
};

DialogBoard& DialogBoard::instance() {
    static DialogBoard* board = new DialogBoard;  // a process may still wait on it as the program ends
    return *board;
}

DialogBoard::DialogBoard() {
    // A scripted answer may come before or after the dialog it answers.
    DialogAnswers::instance().setListener([this] {
        std::lock_guard lock(m_mutex);
        takeScripted();
    });
}

void DialogBoard::setNoticeSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(m_mutex);
    m_notice = std::move(sink);
}

void DialogBoard::setPresenter(DialogPresenter* presenter) {
    std::lock_guard lock(m_mutex);
    m_presenter = presenter;
    // The new presenter at once gets the dialog already shown, or nullptr when none is shown.
    if (m_presenter) m_presenter->present(m_frontShown ? m_queue.front()->dialog : nullptr);
}

std::shared_ptr<PendingDialog> DialogBoard::shown() {
    std::lock_guard lock(m_mutex);
    return m_frontShown ? m_queue.front()->dialog : nullptr;
}

std::size_t DialogBoard::waiting() {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void DialogBoard::showFront() {
    // Only the front entry is ever shown, and it is shown once; calls made while it is up do
    // nothing.
    if (m_queue.empty() || m_frontShown) return;
    m_frontShown = true;
    const DialogRequest& r = m_queue.front()->dialog->request;
    if (m_presenter) {
        m_presenter->present(m_queue.front()->dialog);
    } else {
        // Nobody sees it: say what waits, and for which answers.
        std::string text = r.text;
        std::replace(text.begin(), text.end(), '\r', ' ');
        // For example caption "Hi", text "A\rB" and buttons {OK, Cancel} give: dialog "Hi": A B
        // [OK Cancel].
        std::string notice = "dialog \"" + cp1250ToUtf8(r.caption) + "\": " + cp1250ToUtf8(text) + " [" +
                             buttonsText(r.buttons) + "]";
        if (r.kind == DialogKind::Popup) {
            // A popup replaces the whole notice; for example items Open, a separator and Quit at
            // 10 20 give: popup menu at 10 20: [Open] | [Quit] [Cancel].
            notice = "popup menu at " + std::to_string(r.at.x) + " " + std::to_string(r.at.y) + ":";
            for (const MenuEntry& e : r.menu) notice += e.separator ? " |" : " [" + cp1250ToUtf8(menuCaptionText(e.caption)) + "]";
            notice += " [Cancel]";
        }
        if (!r.field.empty()) notice += " field: " + cp1250ToUtf8(r.field);
        (m_notice ? m_notice : toStderr)(notice);
    }
    // Queued scripted answers are tried even when a window presents the dialog.
    takeScripted();
}

void DialogBoard::takeScripted() {
    // An answer that fits the shown dialog neither way is reported and discarded, and the next one
    // is tried. The loop stops when no answers remain.
    while (m_frontShown) {
        std::optional<DialogAnswer> a = DialogAnswers::instance().take();
        if (!a) return;
        if (std::optional<DialogResult> r = resultOfAnswer(m_queue.front()->dialog->request, *a)) {
            finishFront(std::move(*r));
            return;  // finishFront showed the next one, which took its own answers
        }
        if (!a->menu.empty()) {
            std::string path;
            for (const std::string& c : a->menu) path += (path.empty() ? "" : " > ") + c;
            (m_notice ? m_notice : toStderr)("menu " + path + ": the dialog shown has no such item to choose");
        } else {
            (m_notice ? m_notice : toStderr)("answer " + a->button + ": the dialog shown has no such button");
        }
    }
}

void DialogBoard::finishFront(DialogResult result) {
    // The entry is popped before its waiter is woken, so a later removeEntry for it finds nothing.
    std::shared_ptr<Entry> e = m_queue.front();
    m_queue.pop_front();
    m_frontShown = false;
    if (e->process) {
        // The result and flag are set inside the process's signal, so its waitUntil predicate sees
        // both together.
        e->process->signal([&] {
            e->result = std::move(result);
            e->finished = true;
        });
    } else {
        e->result = std::move(result);
        e->finished = true;
        // The caller holds m_mutex, which is the mutex the non-process waiter's wait uses.
        e->done.notify_all();
    }
    if (m_queue.empty()) {
        if (m_presenter) m_presenter->present(nullptr);
    } else {
        // Showing the next dialog may consume further scripted answers and finish it recursively.
        showFront();
    }
}

void DialogBoard::answer(const std::shared_ptr<PendingDialog>& dialog, DialogResult result) {
    std::lock_guard lock(m_mutex);
    // A late or duplicate answer is dropped, for example from a window whose dialog a script
    // already answered.
    if (!m_frontShown || m_queue.front()->dialog != dialog) return;
    finishFront(std::move(result));
}

// Called only after a stopped wait. If the entry was already finished and popped, nothing changes;
// a hidden entry is just erased; a shown one passes the display to the next.
void DialogBoard::removeEntry(const std::shared_ptr<Entry>& entry) {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_queue.begin(), m_queue.end(), entry);
    if (it == m_queue.end()) return;
    const bool wasShown = it == m_queue.begin() && m_frontShown;
    m_queue.erase(it);
    if (!wasShown) return;
    m_frontShown = false;
    if (m_queue.empty()) {
        if (m_presenter) m_presenter->present(nullptr);
    } else {
        showFront();
    }
}

DialogResult DialogBoard::ask(ProcessContext& cx, DialogRequest request) {
    // A row of buttons shows them in table order.
    std::vector<DialogButton> ordered;
    // Sorts and deduplicates by table position; for example {dbCancel, dbOK, dbOK} becomes {dbOK,
    // dbCancel}. Values missing from the table are dropped.
    for (const DialogButtonInfo& info : kButtons)
        if (has(request.buttons, info.button)) ordered.push_back(info.button);
    request.buttons = std::move(ordered);

    auto entry = std::make_shared<Entry>();
    entry->dialog = std::make_shared<PendingDialog>(std::move(request));
    // A nullptr process means the caller waits on the condition variable instead.
    entry->process = currentProcess(cx);
    {
        std::lock_guard lock(m_mutex);
        // Ids are assigned under the lock, so they are unique and increase from 1.
        entry->dialog->id = m_nextId++;
        m_queue.push_back(entry);
        // Only has an effect when this entry is now the front; otherwise it waits its turn.
        showFront();
    }
    UnlockedScope unlocked;
    if (entry->process) {
        // A false return means the process was asked to stop. Its entry is removed so the board no
        // longer keeps a dialog nobody waits for.
        if (!entry->process->waitUntil([&] { return entry->finished; })) {
            removeEntry(entry);
            throw eTerminateException();
        }
    } else {
        std::unique_lock lock(m_mutex);
        entry->done.wait(lock, [&] { return entry->finished; });
    }
    // Returned by value, copied out of the entry, which ask's shared_ptr keeps alive.
    return entry->result;
}

} // namespace qm
