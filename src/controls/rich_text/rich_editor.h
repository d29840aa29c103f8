// Editing formatted text: a caret and a selection, typing and deleting, moving by characters,
// words, lines and the whole text, formats toggled and set, and undo and redo. The layout a move by
// lines or a click needs is given by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/rich_text/rich_document.h"
#include "controls/rich_text/rich_layout.h"

namespace qm::rich {

class RichEditor {
public:
    static constexpr std::size_t kUndoLimit = 100;

    explicit RichEditor(CharFormat base = {}) : m_base(std::move(base)) {}

    const RichDocument& document() const { return m_doc; }
    // The format of an empty document and of text given without one.
    const CharFormat& baseFormat() const { return m_base; }
    void setBaseFormat(const CharFormat& f) { m_base = f; }

    // ---- the caret and the selection (document positions) ----
    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    std::size_t selectionStart() const { return std::min(m_caret, m_anchor); }
    std::size_t selectionEnd() const { return std::max(m_caret, m_anchor); }
    bool hasSelection() const { return m_caret != m_anchor; }
    // Selects [anchor, caret) in the direction given; both clamped to the text.
    void select(std::size_t anchor, std::size_t caret);
    void moveTo(std::size_t pos, bool extend);
    void selectAll() { select(0, m_doc.size()); }

    // ---- moves (extend: Shift held) ----
    void left(bool word, bool extend);
    void right(bool word, bool extend);
    void up(const Layout& layout, bool extend);
    void down(const Layout& layout, bool extend);
    void lineStart(const Layout& layout, bool extend);
    void lineEnd(const Layout& layout, bool extend);
    void documentStart(bool extend) { moveTo(0, extend); }
    void documentEnd(bool extend) { moveTo(m_doc.size(), extend); }
    // The word around a position: letters and digits together, a run of blanks, or one other
    // character.
    std::pair<std::size_t, std::size_t> wordAt(std::size_t pos) const;

    // ---- changes (each can be undone) ----
    // Replaces the whole content; the caret goes to the start and the undo history is dropped.
    void setDocument(RichDocument doc);
    // Typed or pasted text replaces the selection, in the format typing would have. A typed
    // character joins the typing before it into one step of undo.
    void typeText(std::string_view text, bool typing);
    // Pasted or read formatted text replaces the selection.
    void insertDocument(const RichDocument& doc);
    // The selection, else the character (word with `word`) before or after the caret, goes.
    bool backspace(bool word);
    bool deleteForward(bool word);
    bool deleteSelection();
    // The fields of `mask` from `format` on the selection; on an empty selection they become the
    // format the next typed text takes.
    void applyFormat(const CharFormat& format, std::uint32_t mask);
    // Bold, italic or underline (ffBold, ffItalic, ffUnderline) turned on when the selection's
    // start lacks it, else off.
    void toggle(FormatField field);
    // The text after the first hard break goes.
    bool keepFirstLine();
    // Text appended in the last character's format, as a stream writes into the box: the caret
    // and the selection stay, and nothing is recorded for undo.
    void appendText(std::string_view text);

    bool undo();
    bool redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    // ---- what the selection holds ----
    // The format the selection starts with (what typing would take at an empty selection).
    CharFormat selectionFormat() const;
    // The format typed text takes now.
    CharFormat typingFormat() const;
    std::string selectedText() const;
    RichDocument selectedDocument() const { return m_doc.slice(selectionStart(), selectionEnd()); }

    // Counts every change of the content; drawing and rendering compare it.
    std::uint64_t revision() const { return m_revision; }
    // The first position changed since the last call (kUnchanged: none), for laying out again only
    // what follows it.
    static constexpr std::size_t kUnchanged = static_cast<std::size_t>(-1);
    std::size_t takeChangedFrom();

private:
    struct Snapshot {
        RichDocument doc;
        std::size_t caret = 0;
        std::size_t anchor = 0;
    };
    void remember(bool typing);
    void changed(std::size_t from);
    void clearPending() { m_pending.reset(); }

    RichDocument m_doc;
    CharFormat m_base;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    std::optional<CharFormat> m_pending;  // set by a format change at an empty selection
    std::optional<std::int64_t> m_goalX;  // the column kept by moves up and down
    std::vector<Snapshot> m_undo;
    std::vector<Snapshot> m_redo;
    bool m_typing = false;  // the last step was typing that the next typed character may join
    std::uint64_t m_revision = 0;
    std::size_t m_changedFrom = 0;  // nothing laid out yet
};

} // namespace qm::rich
