// The in-process clipboard.
#include "clipboard.h"

namespace qm {

void TextClipboard::setText(const std::string& text) {
    m_text = text;
    m_hasText = true;
}

void TextClipboard::appendText(const std::string& text) {
    m_text += text;
    m_hasText = true;
}

void TextClipboard::clear() {
    m_text.clear();
    m_hasText = false;
}

// Used by Logo processes under the global lock only.
TextClipboard& textClipboard() {
    static TextClipboard clipboard;
    return clipboard;
}

} // namespace qm
