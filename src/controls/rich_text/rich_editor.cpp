// Editing formatted text: caret, selection, changes, formats, undo and redo.
#include "controls/rich_text/rich_editor.h"

#include <algorithm>

#include "values/language.h"

namespace qm::rich {

namespace {

// The character classes that word moves, double-click words and typing groups are built on.
enum class CharKind { Word, Blank, Break, Other };

CharKind kindOf(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == kBreak) return CharKind::Break;
    if (ch == ' ' || ch == '\t') return CharKind::Blank;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return CharKind::Word;
    // Characters from 128 up count as word characters when kFoldAnsi maps them into 'A'..'Z'.
    if (c >= 128 && kFoldAnsi[c] >= 'A' && kFoldAnsi[c] <= 'Z') return CharKind::Word;
    return CharKind::Other;
}

} // namespace

// ---- caret and selection ----

void RichEditor::select(std::size_t anchor, std::size_t caret) {
    // Both ends are clamped to the text. Any caret move forgets the column kept by up and down,
    // ends the current typing group and drops a pending format.
    m_anchor = std::min(anchor, m_doc.size());
    m_caret = std::min(caret, m_doc.size());
    m_goalX.reset();
    m_typing = false;
    clearPending();
}

void RichEditor::moveTo(std::size_t pos, bool extend) {
    // Extending keeps the anchor and moves only the caret; otherwise the selection collapses to
    // pos.
    const std::size_t a = extend ? m_anchor : pos;
    select(a, pos);
}

// Example: "ab  c" at pos 0 gives {0, 4}, the word with its blanks. A break or another character
// selects just itself. A pos past the end uses the last character, and an empty text gives {0, 0}.
std::pair<std::size_t, std::size_t> RichEditor::wordAt(std::size_t pos) const {
    const std::string& t = m_doc.text();
    if (t.empty()) return {0, 0};
    if (pos >= t.size()) pos = t.size() - 1;
    const CharKind k = kindOf(t[pos]);
    if (k == CharKind::Break || k == CharKind::Other) return {pos, pos + 1};
    std::size_t a = pos, b = pos + 1;
    while (a > 0 && kindOf(t[a - 1]) == k) --a;
    while (b < t.size() && kindOf(t[b]) == k) ++b;
    // A word takes the blanks after it, as a double click selects it.
    if (k == CharKind::Word)
        while (b < t.size() && kindOf(t[b]) == CharKind::Blank) ++b;
    return {a, b};
}

void RichEditor::left(bool word, bool extend) {
    std::size_t p = m_caret;
    // Without extend, a selection collapses to its start instead of moving further.
    if (!extend && hasSelection()) {
        p = selectionStart();
    } else if (word) {
        const std::string& t = m_doc.text();
        // Back over blanks, then to the start of the word (or the one other character).
        while (p > 0 && kindOf(t[p - 1]) == CharKind::Blank) --p;
        // Example: "ab  cd" with the caret at 4 skips the blanks to 2, then goes back over "ab" to
        // 0.
        if (p > 0) {
            const CharKind k = kindOf(t[p - 1]);
            --p;
            if (k == CharKind::Word)
                while (p > 0 && kindOf(t[p - 1]) == CharKind::Word) --p;
        }
    } else if (p > 0) {
        --p;
    }
    moveTo(p, extend);
}

void RichEditor::right(bool word, bool extend) {
    std::size_t p = m_caret;
    const std::string& t = m_doc.text();
    // Without extend, a selection collapses to its end.
    if (!extend && hasSelection()) {
        p = selectionEnd();
    } else if (word) {
        // To the start of the next word: over this word (or one other character), then the blanks.
        if (p < t.size()) {
            // Example: "ab  cd" from 0 passes "ab" to 2, then the blanks to 4.
            const CharKind k = kindOf(t[p]);
            ++p;
            if (k == CharKind::Word)
                while (p < t.size() && kindOf(t[p]) == CharKind::Word) ++p;
        }
        while (p < t.size() && kindOf(t[p]) == CharKind::Blank) ++p;
    } else if (p < t.size()) {
        ++p;
    }
    moveTo(p, extend);
}

void RichEditor::up(const Layout& layout, bool extend) {
    const std::size_t line = layout.lineOf(m_caret);
    // A column kept from the previous up or down is reused, so passing through short lines does
    // not drift the caret left.
    const std::int64_t goal = m_goalX ? *m_goalX : layout.xOf(m_caret);
    std::size_t p = 0;
    // On the first line, up goes to position 0.
    if (line > 0) {
        const LayoutLine& l = layout.lines[line - 1];
        p = layout.positionAt(goal, l.top);
    }
    moveTo(p, extend);
    // This is set after moveTo because moveTo, through select, clears m_goalX.
    m_goalX = goal;
}

void RichEditor::down(const Layout& layout, bool extend) {
    const std::size_t line = layout.lineOf(m_caret);
    const std::int64_t goal = m_goalX ? *m_goalX : layout.xOf(m_caret);
    // On the last line, down goes to the end of the text.
    std::size_t p = m_doc.size();
    if (line + 1 < layout.lines.size()) {
        const LayoutLine& l = layout.lines[line + 1];
        p = layout.positionAt(goal, l.top);
    }
    moveTo(p, extend);
    m_goalX = goal;
}

void RichEditor::lineStart(const Layout& layout, bool extend) {
    moveTo(layout.lines[layout.lineOf(m_caret)].start, extend);
}

void RichEditor::lineEnd(const Layout& layout, bool extend) {
    const std::size_t k = layout.lineOf(m_caret);
    const LayoutLine& l = layout.lines[k];
    // A wrapped line ends before its last blank, so that the caret stays on it.
    std::size_t p = l.end;
    // Example: a wrapped line [0, 6) puts the caret at 5. Placing it at 6 would show it at the
    // start of the next line. A line ending in a hard break, the last line or an empty line keeps
    // its end.
    if (!l.hardBreak && k + 1 < layout.lines.size() && l.end > l.start) p = l.end - 1;
    moveTo(p, extend);
}

// ---- changes ----

void RichEditor::changed(std::size_t from) {
    ++m_revision;
    // m_changedFrom keeps the smallest position changed since it was last taken, so that repeated
    // edits widen one range.
    m_changedFrom = std::min(m_changedFrom, from);
}

std::size_t RichEditor::takeChangedFrom() {
    const std::size_t from = m_changedFrom;
    // Answers the range start and resets it to kUnchanged until the next change.
    m_changedFrom = kUnchanged;
    return from;
}

void RichEditor::remember(bool typing) {
    // Only a typed change that follows typing skips the snapshot, so one undo removes the whole
    // run of typing. Every change clears redo.
    if (!(typing && m_typing)) {
        m_undo.push_back({m_doc, m_caret, m_anchor});
        // Past kUndoLimit, the oldest snapshot is dropped.
        if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
    }
    m_redo.clear();
    m_typing = typing;
}

void RichEditor::setDocument(RichDocument doc) {
    m_doc = std::move(doc);
    m_caret = m_anchor = 0;
    m_undo.clear();
    m_redo.clear();
    m_typing = false;
    m_goalX.reset();
    clearPending();
    // The whole document may differ, so everything from 0 is reported changed. Undo history is
    // dropped, so nothing before this document can be undone.
    changed(0);
}

CharFormat RichEditor::typingFormat() const {
    // Order of precedence: a pending format, then the selection's first character, then the
    // character before the caret, then the first character. m_base is used when the document is
    // empty.
    if (m_pending) return *m_pending;
    if (hasSelection()) return m_doc.formatAt(selectionStart(), m_base);
    // The character before the caret gives its format; at the start the first one does.
    if (m_caret > 0) return m_doc.formatAt(m_caret - 1, m_base);
    return m_doc.formatAt(0, m_base);
}

CharFormat RichEditor::selectionFormat() const { return typingFormat(); }

std::string RichEditor::selectedText() const {
    return m_doc.text().substr(selectionStart(), selectionEnd() - selectionStart());
}

void RichEditor::typeText(std::string_view text, bool typing) {
    const std::string t = normaliseBreaks(text);
    // Empty text with a selection still goes on, so the selection is deleted.
    if (t.empty() && !hasSelection()) return;
    // The format is read before the erase, so replacement text takes the format of the selection's
    // start.
    const CharFormat f = typingFormat();
    const bool pendingBefore = m_pending.has_value();
    // A typed character joins the typing before it unless it ends a word.
    remember(typing && !hasSelection() && !pendingBefore);
    const std::size_t at = selectionStart();
    m_doc.erase(at, selectionEnd() - at);
    m_doc.insert(at, t, f);
    m_caret = m_anchor = at + t.size();
    m_goalX.reset();
    clearPending();
    // A single space or break ends the typing group, so the next character starts a new undo step,
    // one per word.
    m_typing = typing && (t.size() != 1 || (t[0] != ' ' && t[0] != kBreak));
    changed(at);
}

void RichEditor::insertDocument(const RichDocument& doc) {
    remember(false);
    const std::size_t at = selectionStart();
    m_doc.erase(at, selectionEnd() - at);
    m_doc.insert(at, doc);
    m_caret = m_anchor = at + doc.size();
    m_goalX.reset();
    clearPending();
    changed(at);
}

bool RichEditor::deleteSelection() {
    if (!hasSelection()) return false;
    remember(false);
    const std::size_t at = selectionStart();
    m_doc.erase(at, selectionEnd() - at);
    m_caret = m_anchor = at;
    m_goalX.reset();
    clearPending();
    changed(at);
    return true;
}

bool RichEditor::backspace(bool word) {
    if (hasSelection()) return deleteSelection();
    if (m_caret == 0) return false;
    const std::size_t end = m_caret;
    left(word, false);
    // left() only finds where deletion starts. The span back to the old caret is then selected, so
    // that deleteSelection records undo and reports the change.
    select(end, m_caret);
    return deleteSelection();
}

bool RichEditor::deleteForward(bool word) {
    if (hasSelection()) return deleteSelection();
    if (m_caret >= m_doc.size()) return false;
    const std::size_t start = m_caret;
    right(word, false);
    select(start, m_caret);
    return deleteSelection();
}

void RichEditor::applyFormat(const CharFormat& format, std::uint32_t mask) {
    // With no selection nothing changes in the text. The merged format waits in m_pending for
    // typeText.
    if (!hasSelection()) {
        // The next typed text takes it.
        const CharFormat f = mergeFormat(typingFormat(), format, mask);
        m_pending = f;
        m_typing = false;
        return;
    }
    const RichDocument before = m_doc;
    m_doc.setFormat(selectionStart(), selectionEnd(), format, mask);
    // A format the selection already has leaves no undo step and reports no change.
    if (m_doc == before) return;
    // The pre-change copy is pushed here rather than through remember, which would store the
    // document as it is after the change.
    m_undo.push_back({before, m_caret, m_anchor});
    if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
    m_redo.clear();
    m_typing = false;
    changed(selectionStart());
}

void RichEditor::toggle(FormatField field) {
    const CharFormat now = selectionFormat();
    // The other fields of f keep their defaults, but `mask` is only `field`, so only the toggled
    // field is applied.
    CharFormat f;
    switch (field) {
    case ffBold: f.bold = !now.bold; break;
    case ffItalic: f.italic = !now.italic; break;
    case ffUnderline: f.underline = !now.underline; break;
    case ffStrikeOut: f.strikeOut = !now.strikeOut; break;
    // Only bold, italic, underline and strike-out toggle; any other field does nothing.
    default: return;
    }
    applyFormat(f, field);
}

bool RichEditor::keepFirstLine() {
    const std::size_t at = m_doc.text().find(kBreak);
    if (at == std::string::npos) return false;
    remember(false);
    // Everything from the first break on is removed, including the break itself.
    m_doc.erase(at, m_doc.size() - at);
    // The caret and anchor are clamped, since they may have been inside the removed text.
    m_caret = std::min(m_caret, m_doc.size());
    m_anchor = std::min(m_anchor, m_doc.size());
    clearPending();
    changed(at);
    return true;
}

void RichEditor::appendText(std::string_view text) {
    const std::string t = normaliseBreaks(text);
    if (t.empty()) return;
    const std::size_t at = m_doc.size();
    // Takes the last character's format, or m_base when the document is empty. The caret,
    // selection and undo history are left as they are.
    m_doc.append(t, m_doc.formatAt(at, m_base));
    // Typing after an append starts a new undo step.
    m_typing = false;
    changed(at);
}

bool RichEditor::undo() {
    if (m_undo.empty()) return false;
    // The current state goes onto redo before the snapshot is restored. redo() does the reverse,
    // so the two can alternate.
    m_redo.push_back({m_doc, m_caret, m_anchor});
    Snapshot s = std::move(m_undo.back());
    m_undo.pop_back();
    m_doc = std::move(s.doc);
    m_caret = s.caret;
    m_anchor = s.anchor;
    m_typing = false;
    m_goalX.reset();
    clearPending();
    // A snapshot may differ anywhere, so the change is reported from 0.
    changed(0);
    return true;
}

bool RichEditor::redo() {
    if (m_redo.empty()) return false;
    // The current state goes back onto undo so the redone change can be undone again.
    m_undo.push_back({m_doc, m_caret, m_anchor});
    Snapshot s = std::move(m_redo.back());
    m_redo.pop_back();
    m_doc = std::move(s.doc);
    m_caret = s.caret;
    m_anchor = s.anchor;
    m_typing = false;
    m_goalX.reset();
    clearPending();
    changed(0);
    return true;
}

} // namespace qm::rich
