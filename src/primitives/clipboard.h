// The clipboard as the main object's primitives see it: plain text and the names of the
// formats on it. In-process for now; the window system's clipboard takes its place later.
#pragma once

#include <string>
#include <vector>

namespace qm {

class TextClipboard {
public:
    // Plain text replaces whatever the clipboard held.
    void setText(const std::string& text);
    void appendText(const std::string& text);
    bool hasText() const { return m_hasText; }
    const std::string& text() const { return m_text; }
    void clear();
    // The standard text format has number 1; registered formats go by their names.
    static constexpr int kTextFormat = 1;

private:
    std::string m_text;
    bool m_hasText = false;
};

TextClipboard& textClipboard();

} // namespace qm
