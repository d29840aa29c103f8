// The answers an input script gives to the dialogs of a run, in the order the script gives them:
// the script pushes, the next dialog that is shown takes the oldest.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct DialogAnswer {
    std::string button; // a button's caption or result name (Yes, No, OK, Cancel, ...)
    std::string text;   // for an input dialog, the text typed into its field
    std::vector<std::string> menu;  // not empty: the captions of an item to choose in a popup menu
};

class DialogAnswers {
public:
    static DialogAnswers& instance();

    void push(DialogAnswer answer);
    // The oldest answer not yet taken, if there is one.
    std::optional<DialogAnswer> take();
    // Called (without the queue's lock) after every push; a waiting dialog uses it to wake.
    void setListener(std::function<void()> listener);
    void clear();

private:
    std::mutex m_mutex;
    std::deque<DialogAnswer> m_queue;
    std::function<void()> m_listener;
};

} // namespace qm
