// The queue of scripted dialog answers.
#include "host/dialog_answers.h"

namespace qm {

DialogAnswers& DialogAnswers::instance() {
    static DialogAnswers answers;
    return answers;
}

// The listener is copied under the lock and called after releasing it, so it may call take() on
// this same mutex.
void DialogAnswers::push(DialogAnswer answer) {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(answer));
        listener = m_listener;
    }
    if (listener) listener();
}

// First in, first out; an empty queue gives nullopt.
std::optional<DialogAnswer> DialogAnswers::take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty()) return std::nullopt;
    DialogAnswer a = std::move(m_queue.front());
    m_queue.pop_front();
    return a;
}

void DialogAnswers::setListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = std::move(listener);
}

// Drops untaken answers; the listener stays set.
void DialogAnswers::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

} // namespace qm
