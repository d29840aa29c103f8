// The text box's editor on the page: drawing, keys, mouse, the clipboard and its picture.
#include "controls/text_box_control.h"

#include <algorithm>

#include "controls/control_look.h"
#include "controls/rich_text/rich_render.h"
#include "controls/rich_text/rtf.h"
#include "primitives/clipboard.h"

namespace qm {

namespace {

// Bits that edgesAt combines with OR. A corner holds two of them, for example kLeft | kTop = 3 for
// the top-left corner.
constexpr int kLeft = 1, kTop = 2, kRight = 4, kBottom = 8;

bool ctrlHeld(const KeyRecord& k) { return (k.shifts & ksCtrl) != 0; }
bool shiftHeld(const KeyRecord& k) { return (k.shifts & ksShift) != 0; }
bool altHeld(const KeyRecord& k) { return (k.shifts & ksAlt) != 0; }

// The letter of a Ctrl+letter key, which may come as its control character or as the letter with
// Ctrl held; 0 for any other key.
char commandLetter(const KeyRecord& k) {
    if (k.special != skNone || altHeld(k)) return 0;
    if (k.ch >= 1 && k.ch <= 26) return static_cast<char>('A' + k.ch - 1);
    if (ctrlHeld(k) && k.ch >= 'a' && k.ch <= 'z') return static_cast<char>(k.ch - 'a' + 'A');
    if (ctrlHeld(k) && k.ch >= 'A' && k.ch <= 'Z') return static_cast<char>(k.ch);
    return 0;
}

} // namespace

Rect TextBoxControl::clientRect() const { return look::shrink(rect, kBorder); }

void TextBoxControl::relayout() {
    const Rect c = clientRect();
    const std::int64_t width = rich::wrapWidthFor(c.width());
    const bool wrap = !oneLine;
    // The earliest position the editor changed. It is folded into m_pictureChangedFrom with min,
    // so that the picture remembers the earliest change across several relayouts.
    std::size_t from = editor.takeChangedFrom();
    m_pictureChangedFrom = std::min(m_pictureChangedFrom, from);
    // Another width or wrap lays everything out again; else what follows the change.
    if (width != m_laidWidth || wrap != m_laidWrap || layout.lines.empty()) from = 0;
    else if (from == rich::RichEditor::kUnchanged) from = editor.document().size();
    // The old layout and from are handed to layoutDocument together with the current width, wrap
    // and typing format.
    layout = rich::layoutDocument(editor.document(), width, wrap, editor.typingFormat(), &layout, from);
    m_laidWidth = width;
    m_laidWrap = wrap;
}

void TextBoxControl::keepCaretInSight() {
    const Rect c = clientRect();
    // The height the text can show, without the top and bottom margins, and at least 1.
    const std::int64_t visible = std::max<std::int64_t>(c.height() - 2 * rich::kMarginY, 1);
    const rich::LayoutLine& line = layout.lines[layout.lineOf(editor.caret())];
    // The caret's line is scrolled into view, its top if it lies above and its bottom if it lies
    // below. For example, with visible 100, scrollY 0 and a line at top 300 of height 20, scrollY
    // becomes 320 - 100 = 220.
    if (line.top < scrollY) scrollY = line.top;
    else if (line.top + line.height > scrollY + visible) scrollY = line.top + line.height - visible;
    // Keeps the scroll between 0 and the last full screen of text.
    scrollY = std::clamp<std::int64_t>(scrollY, 0, std::max<std::int64_t>(layout.height - visible, 0));
    // A line taller than the visible area shows its top. For example, a line at top 50 of height
    // 200 with visible 100 first gives scrollY 150, which this resets to 50.
    if (line.top < scrollY) scrollY = line.top;
}

bool TextBoxControl::pictureStale() const {
    // Nothing changed since pictureShown was called.
    if (m_pictureChangedFrom == rich::RichEditor::kUnchanged) return false;
    // The first line the picture does not show, and where it starts.
    const std::int64_t shown = clientRect().height() - rich::kMarginY;
    for (const rich::LayoutLine& l : layout.lines)
        if (l.top >= shown) return m_pictureChangedFrom < l.start;
    // Every line lies within the picture, so any change shows.
    return true;
}

tLogoPicture TextBoxControl::renderPicture(bool transparent) const {
    const Rect c = clientRect();
    // A client area squeezed to nothing still renders as 1 x 1.
    const std::int64_t w = std::max<std::int64_t>(c.width(), 1), h = std::max<std::int64_t>(c.height(), 1);
    const Rect area{0, 0, w, h};
    std::optional<Bitmap> colour = Bitmap::create(w, h, transparent ? kBlack : background);
    // If the bitmap cannot be made at this size, a 1 x 1 black one is used instead.
    if (!colour) colour = Bitmap::create(1, 1, kBlack);
    rich::RenderOptions o;
    rich::renderText(*colour, area, area, editor.document(), layout, o);
    std::optional<Bitmap> mask;
    if (transparent) {
        // The text again, all black on white: its ink is what the picture shows.
        mask = Bitmap::create(colour->width(), colour->height(), kWhite);
        if (mask) {
            rich::RenderOptions m;
            m.textColour = kBlack;
            // The same layout and area as the colour pass, so the mask's ink lines up with the
            // coloured text pixel for pixel.
            rich::renderText(*mask, area, area, editor.document(), layout, m);
        }
    }
    std::optional<tLogoPicture> p = makePicture(std::move(*colour), std::move(mask), 0, 0, 0);
    // If makePicture fails, an empty picture is returned.
    return p ? *p : tLogoPicture{};
}

void TextBoxControl::draw(Bitmap& target, Point at, const Rect& clipIn) {
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    // The box is drawn at at, which may differ from rect's position; the clip is also cut to the
    // box and to the target.
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    look::sunkenBevel(target, box, clip);
    rich::RenderOptions o;
    // A disabled box draws on the face colour instead of its background.
    o.background = enabled ? background : look::kFace;
    o.selectionStart = editor.selectionStart();
    o.selectionEnd = editor.selectionEnd();
    o.selectionBack = look::kSelection;
    o.selectionText = look::kSelectionText;
    // The caret is drawn only while the box has the focus.
    if (focused) o.caret = editor.caret();
    o.scrollY = scrollY;
    // A one-line box scrolls sideways so that the caret shows.
    if (oneLine) {
        const std::int64_t room = std::max<std::int64_t>(rich::wrapWidthFor(box.width() - 2 * kBorder) - 1, 1);
        // Recomputed on each draw from the caret's x. For example, with room 99 and the caret at x
        // 130, scrollX is 31 and the caret sits at the right edge; while the caret lies within
        // room, scrollX stays 0.
        o.scrollX = std::max<std::int64_t>(0, layout.xOf(editor.caret()) - room);
    }
    rich::renderText(target, look::shrink(box, kBorder), clip, editor.document(), layout, o);
}

// ---- mouse ----

int TextBoxControl::edgesAt(Point p) const {
    const std::int64_t w = rect.width(), h = rect.height();
    // Points inside the client area drag nothing. Every point that passes this lies on the frame.
    if (p.x >= kBorder && p.y >= kBorder && p.x < w - kBorder && p.y < h - kBorder) return 0;
    int e = 0;
    // A square of kCorner at each corner drags both of its sides.
    if (p.x < kCorner) e |= kLeft;
    else if (p.x >= w - kCorner) e |= kRight;
    if (p.y < kCorner) e |= kTop;
    else if (p.y >= h - kCorner) e |= kBottom;
    const bool onSide = p.x < kBorder || p.x >= w - kBorder;
    const bool onTopOrBottom = p.y < kBorder || p.y >= h - kBorder;
    if (onSide && !(e & (kTop | kBottom))) e &= kLeft | kRight;
    if (onTopOrBottom && !(e & (kLeft | kRight))) e &= kTop | kBottom;
    return e;
}

bool TextBoxControl::mousePress(const ControlMouse& m) {
    // Only the left button presses, and only in an enabled box.
    if (m.button != 0 || !enabled || !mayPress()) return false;
    // A box that may not be resized takes its frame for text.
    const int edges = owner && owner->resizable() ? edgesAt(m.at) : 0;
    if (edges) {
        m_dragEdges = edges;
        std::lock_guard guard(controlsLock());
        m_dragRect = rect;
        // m.at is in the control's own pixels. Adding rect's corner gives a parent point that
        // stays fixed while the box itself moves during the drag.
        m_dragStart = {rect.left + m.at.x, rect.top + m.at.y};
        return true;
    }
    const bool word = m.kind == ControlMouse::Kind::DoubleClick;
    const bool extend = (m.modifiers & platform::kShift) != 0;
    edit([&](rich::RichEditor& e) {
        // The press point is turned into layout coordinates: the frame and the margins are taken
        // off, and the vertical scroll is added.
        const std::size_t pos = layout.positionAt(m.at.x - kBorder - rich::kMarginX, m.at.y - kBorder - rich::kMarginY + scrollY);
        if (word) {
            const auto [a, b] = e.wordAt(pos);
            e.select(a, b);
        } else {
            e.moveTo(pos, extend);
        }
    });
    // After a double click, moves do not extend the selection.
    m_selecting = !word;
    return true;
}

void TextBoxControl::mouseMove(const ControlMouse& m) {
    if (m_dragEdges) {
        Rect r = m_dragRect;
        Point now;
        {
            std::lock_guard guard(controlsLock());
            // Reads rect afresh, because dragging the left or top side moves the control under the
            // pointer.
            now = {rect.left + m.at.x, rect.top + m.at.y};
        }
        const std::int64_t dx = now.x - m_dragStart.x, dy = now.y - m_dragStart.y;
        // The least outside size is 2 * 2 + 4 = 8 pixels. A side pushed past the opposite one
        // stops 8 pixels short of it.
        const std::int64_t least = 2 * kBorder + 4;
        // The delta counts from the press and is applied to the rectangle saved at the press, so
        // moves do not add up. The box itself changes only through the owner.
        if (m_dragEdges & kLeft) r.left = std::min(r.left + dx, r.right - least);
        if (m_dragEdges & kRight) r.right = std::max(r.right + dx, r.left + least);
        if (m_dragEdges & kTop) r.top = std::min(r.top + dy, r.bottom - least);
        if (m_dragEdges & kBottom) r.bottom = std::max(r.bottom + dy, r.top + least);
        if (owner) owner->resizedByUser(r);
        return;
    }
    if (m_selecting) {
        edit([&](rich::RichEditor& e) {
            e.moveTo(layout.positionAt(m.at.x - kBorder - rich::kMarginX, m.at.y - kBorder - rich::kMarginY + scrollY), true);
        });
        return;
    }
    // The pointer over the box: the frame's sides show that they can be dragged.
    m_pointer = m.at;
    const int edges = owner && owner->resizable() ? edgesAt(m.at) : 0;
    if (edges != m_hoverEdges) {
        m_hoverEdges = edges;
        // The cursor is refreshed only when the hovered edges change.
        refreshControlCursor(this);
    }
}

void TextBoxControl::mouseRelease(const ControlMouse& m) {
    if (m.button != 0) return;
    // Any left-button release ends both a selection drag and a frame drag.
    m_selecting = false;
    m_dragEdges = 0;
}

void TextBoxControl::mouseWheel(const ControlMouse& m) {
    update([&] {
        const std::int64_t line = std::max<std::int64_t>(layout.lines.front().height, 1);
        const std::int64_t visible = std::max<std::int64_t>(clientRect().height() - 2 * rich::kMarginY, 1);
        // Three lines per notch, using the first line's height. For example, wheel 1 with 16-pixel
        // lines lowers scrollY by 48, clamped like keepCaretInSight.
        scrollY = std::clamp<std::int64_t>(scrollY - m.wheel * 3 * line, 0, std::max<std::int64_t>(layout.height - visible, 0));
    });
}

void TextBoxControl::hoverChanged(bool inside) {
    if (!inside) {
        // On leaving, the hover edges reset, so that cursor() answers with the text beam again.
        m_pointer.reset();
        m_hoverEdges = 0;
    }
}

std::optional<platform::CursorShape> TextBoxControl::cursor() const {
    using platform::CursorShape;
    switch (m_hoverEdges) {
    case 0: return CursorShape::TextBeam;
    case kLeft:
    case kRight: return CursorShape::SizeWE;
    case kTop:
    case kBottom: return CursorShape::SizeNS;
    case kLeft | kTop:
    case kRight | kBottom: return CursorShape::SizeNwSe;
    // This covers the other diagonal, kRight | kTop and kLeft | kBottom.
    default: return CursorShape::SizeNeSw;
    }
}

void TextBoxControl::focusChanged(bool on) {
    // focused is changed inside update, so the repaint shows or hides the caret. The owner hears
    // of it after the lock is released.
    update([&] { focused = on; });
    if (on && owner) owner->focusEntered();
}

// ---- the clipboard ----

void TextBoxControl::copy() {
    std::string text;
    rich::RichDocument part;
    {
        std::lock_guard guard(controlsLock());
        // With no selection, the clipboard is left as it was.
        if (!editor.hasSelection()) return;
        part = editor.selectedDocument();
        text = rich::withCrLf(part.text());
    }
    // RTF is written and the clipboard is filled outside the controls lock. The clipboard is
    // cleared first, so it then holds only the text and the RTF.
    const std::string rtf = rich::writeRtf(part);
    ClipboardOpen open;
    clipboard().clear();
    clipboard().putText(text);
    clipboard().putBuffer(kClipRtf, std::vector<std::uint8_t>(rtf.begin(), rtf.end()));
}

rich::RichDocument TextBoxControl::clipboardContent() const {
    rich::CharFormat typing;
    {
        std::lock_guard guard(controlsLock());
        // The typing format is read under the lock; it formats plain text and is passed to
        // readRtf.
        typing = editor.typingFormat();
    }
    ClipboardOpen open;
    if (clipboard().hasFormat(kClipRtf)) {
        if (auto bytes = clipboard().getBuffer(kClipRtf)) {
            const std::string_view rtf(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            // RTF is used only when the buffer can be read and isRtf accepts it; otherwise the
            // plain text is taken.
            if (rich::isRtf(rtf)) return rich::readRtf(rtf, typing).doc;
        }
    }
    return rich::RichDocument(clipboard().getText(), typing);
}

void TextBoxControl::paste() {
    rich::RichDocument doc = clipboardContent();
    if (oneLine) {
        const std::size_t at = doc.text().find(rich::kBreak);
        // A one-line box keeps what precedes the first break.
        if (at != std::string::npos) doc.erase(at, doc.size() - at);
    }
    edit([&](rich::RichEditor& e) { e.insertDocument(doc); });
}

// ---- keys ----

bool TextBoxControl::editKey(const KeyRecord& k) {
    const bool ctrl = ctrlHeld(k), shift = shiftHeld(k);
    std::int64_t pageLines = 1;
    {
        std::lock_guard guard(controlsLock());
        const std::int64_t lineHeight = std::max<std::int64_t>(layout.lines.front().height, 1);
        // Measured under the lock, before edit takes the lock itself. For example, a height of 100
        // with 16-pixel lines gives 6 lines a page.
        pageLines = std::max<std::int64_t>(clientRect().height() / lineHeight, 1);
    }
    switch (k.special) {
    case skLeft: edit([&](rich::RichEditor& e) { e.left(ctrl, shift); }); return true;
    case skRight: edit([&](rich::RichEditor& e) { e.right(ctrl, shift); }); return true;
    case skUp: edit([&](rich::RichEditor& e) { e.up(layout, shift); }); return true;
    case skDown: edit([&](rich::RichEditor& e) { e.down(layout, shift); }); return true;
    case skPageUp:
        edit([&](rich::RichEditor& e) {
            for (std::int64_t i = 0; i < pageLines; ++i) e.up(layout, shift);
        });
        return true;
    case skPageDown:
        edit([&](rich::RichEditor& e) {
            for (std::int64_t i = 0; i < pageLines; ++i) e.down(layout, shift);
        });
        return true;
    case skHome:
        edit([&](rich::RichEditor& e) {
            if (ctrl) e.documentStart(shift);
            else e.lineStart(layout, shift);
        });
        return true;
    case skEnd:
        edit([&](rich::RichEditor& e) {
            if (ctrl) e.documentEnd(shift);
            else e.lineEnd(layout, shift);
        });
        return true;
    case skBackspace: edit([&](rich::RichEditor& e) { e.backspace(ctrl); }); return true;
    case skDelete:
        // Shift+Delete cuts: the copy is made before the selection is deleted.
        if (shift) {
            copy();
            edit([&](rich::RichEditor& e) { e.deleteSelection(); });
        } else {
            edit([&](rich::RichEditor& e) { e.deleteForward(ctrl); });
        }
        return true;
    case skInsert:
        if (ctrl) copy();
        else if (shift) paste();
        return true;
    case skEnter:
        // "\r" is the hard break; the key is taken even when nothing is typed.
        if (!oneLine) edit([&](rich::RichEditor& e) { e.typeText("\r", true); });
        return true;  // swallowed in a one-line box
    case skTab:
        // Returning false leaves the key to go on, so it can move the focus.
        if (oneLine || ctrl) return false;
        edit([&](rich::RichEditor& e) { e.typeText("\t", true); });
        return true;
    // A key with no special code goes on to the Ctrl+letter commands; any other special key is not
    // taken.
    case skNone: break;
    default: return false;
    }
    switch (commandLetter(k)) {
    case 'A': edit([&](rich::RichEditor& e) { e.selectAll(); }); return true;
    case 'Z': edit([&](rich::RichEditor& e) { e.undo(); }); return true;
    case 'Y': edit([&](rich::RichEditor& e) { e.redo(); }); return true;
    case 'C': copy(); return true;
    case 'X':
        copy();
        edit([&](rich::RichEditor& e) { e.deleteSelection(); });
        return true;
    case 'V': paste(); return true;
    case 'B': edit([&](rich::RichEditor& e) { e.toggle(rich::ffBold); }); return true;
    case 'I': edit([&](rich::RichEditor& e) { e.toggle(rich::ffItalic); }); return true;
    case 'U': edit([&](rich::RichEditor& e) { e.toggle(rich::ffUnderline); }); return true;
    case 0: break;
    default: return true;  // other Ctrl+letters type nothing
    }
    // A character: typed unless Alt or Ctrl alone is held (Ctrl with Alt types the third level of
    // a keyboard, as AltGr does).
    if (k.ch < 32 || ctrlHeld(k) != altHeld(k)) return false;
    // The character is typed as a single char.
    const char c = static_cast<char>(k.ch);
    edit([&](rich::RichEditor& e) { e.typeText(std::string_view(&c, 1), true); });
    return true;
}

bool TextBoxControl::key(const KeyRecord& k) {
    // skF1 through skF1 + 11 are F1 to F12.
    const bool fkey = k.special >= skF1 && k.special <= skF1 + 11;
    if (k.release) {
        // Releases of the keys the box does not use go on with their presses.
        return !(k.special == skEsc || k.special == skTab || fkey || (altHeld(k) && !ctrlHeld(k)));
    }
    // The owner hears of every press before anything else happens.
    if (owner) owner->keyPressed();
    if (k.special == skEsc || k.special == skF1 + 11) return owner && owner->leaveAsked();
    if (k.special == skF1 + 8) return owner && owner->toolbarKey();
    if (fkey) return false;
    std::uint64_t before;
    {
        std::lock_guard guard(controlsLock());
        before = editor.revision();
    }
    // The editor's revision is compared across the key, and userChanged is called only when it
    // moved.
    const bool taken = editKey(k);
    bool changed;
    {
        std::lock_guard guard(controlsLock());
        changed = editor.revision() != before;
    }
    if (changed && owner) owner->userChanged();
    return taken;
}

} // namespace qm
