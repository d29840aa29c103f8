// The text box while it edits: a rich-text editor on its page inside a sunken frame, taking the
// window's keys and the mouse, and drawing the text, the selection and a caret that does not blink
// (a blinking caret would make two pictures of the same moment differ). It also renders its text
// into a picture, which is how the box shows while it does not edit.
//
// Its rectangle is the frame's outside; the client area, where the text is, lies kBorder pixels
// inside it on every side.
//
// Keys while focused (everything else that types a character types it):
//   key                          what happens
//   ---------------------------  -------------------------------------------------------------------
//   arrows, Home, End            move the caret by characters and lines (Ctrl: by words, and Home
//                                and End to the ends of the text); Shift extends the selection
//   PageUp, PageDown             by as many lines as the box shows
//   Backspace, Delete            the selection, else the character (Ctrl: the word) before or after
//   Enter                        a hard break; nothing in a one-line box
//   Tab                          a tab in a box of several lines; moves the focus in a one-line box
//   Ctrl+A                       selects everything
//   Ctrl+Z, Ctrl+Y               undo, redo
//   Ctrl+C, Ctrl+Insert          copies the selection (text and RTF) to the clipboard
//   Ctrl+X, Shift+Delete         cuts it
//   Ctrl+V, Shift+Insert         pastes (RTF when the clipboard holds it, else text); a one-line box
//                                keeps the first line of it
//   Ctrl+B, Ctrl+I, Ctrl+U       bold, italic, underline of the selection turned on or off
//   Esc, F12                     the owner is asked to leave editing; the key goes on when it stays
//   F9                           the owner shows or hides the font toolbar
// Every press first tells the owner (which releases the active tool button). Releases are taken
// too, so that the keys typed into a box reach no key menu.
//
// Mouse (left button):
//   event          where                          what happens
//   -------------  -----------------------------  -------------------------------------------------
//   press          the frame, the box resizable   the side or corner under it (corners 15 x 15)
//                                                 follows the pointer until the release
//   press          the text                       the caret goes there (Shift: the selection grows
//                                                 to it); moves until the release select
//   double click   the text                       selects the word there
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controls/native_controls.h"
#include "controls/rich_text/rich_editor.h"
#include "controls/rich_text/rich_layout.h"
#include "graphics/image/image_data.h"

namespace qm {

// What the box asks of the object behind it. Called with the global lock held, the controls lock not.
class TextBoxOwner {
public:
    virtual ~TextBoxOwner() = default;
    // A key was pressed in the box.
    virtual void keyPressed() {}
    // The user changed the content (typing, deleting, pasting, formats, undo).
    virtual void userChanged() {}
    // Esc or F12: true when the box left editing (it then takes the key).
    virtual bool leaveAsked() { return false; }
    // F9: true when the key was used.
    virtual bool toolbarKey() { return false; }
    // Whether the frame may be dragged to resize the box.
    virtual bool resizable() { return true; }
    // The frame was dragged: the new outside rectangle (in the parent's pixels).
    virtual void resizedByUser(const Rect& outer) {}
    // The box got the focus.
    virtual void focusEntered() {}
};

class TextBoxControl : public NativeControl {
public:
    static constexpr std::int64_t kBorder = 2;
    static constexpr std::int64_t kCorner = 15;
    // The registered clipboard format RTF travels in.
    static constexpr const char* kClipRtf = "Rich Text Format";

    TextBoxOwner* owner = nullptr;  // global lock

    // ---- read and changed under the controls lock ----
    rich::RichEditor editor;
    rich::Layout layout;
    Rgb background = kWhite;
    bool oneLine = false;
    bool focused = false;
    std::int64_t scrollY = 0;

    Rect clientRect() const;  // in the parent's pixels
    // The layout again after a change of the text or the width. Controls lock held.
    void relayout();
    // Scrolls so that the caret's line shows. Controls lock held.
    void keepCaretInSight();
    // The content as a picture of the client area's size: the background, or (transparent) black
    // with a mask that lets through only the text's ink. Controls lock held.
    tLogoPicture renderPicture(bool transparent) const;
    // Whether the text changed where the picture shows it since the picture was last shown (see
    // pictureShown): text changed only below the client area's bottom leaves it as it was.
    // Controls lock held.
    bool pictureStale() const;
    void pictureShown() { m_pictureChangedFrom = rich::RichEditor::kUnchanged; }

    // Changes the editor under the controls lock, lays the text out again, keeps the caret in
    // sight and repaints. Not with the controls lock held.
    template <class F>
    void edit(F&& change) {
        update([&] {
            change(editor);
            relayout();
            keepCaretInSight();
        });
    }

    void draw(Bitmap& target, Point at, const Rect& clip) override;
    bool mousePress(const ControlMouse& m) override;
    void mouseMove(const ControlMouse& m) override;
    void mouseRelease(const ControlMouse& m) override;
    // The wheel scrolls the text three lines a notch (the caret stays where it is).
    void mouseWheel(const ControlMouse& m) override;
    bool acceptsFocus() const override { return enabled; }
    void focusChanged(bool focused) override;
    bool key(const KeyRecord& k) override;
    std::optional<platform::CursorShape> cursor() const override;
    void hoverChanged(bool inside) override;
    // Whether the frame is being dragged. Global lock held.
    bool resizing() const { return m_dragEdges != 0; }

private:
    // Which sides a point of the control (its own pixels) drags: bits 1 left, 2 top, 4 right,
    // 8 bottom; 0 inside the client area or for a box that may not be resized.
    int edgesAt(Point p) const;
    rich::RichDocument clipboardContent() const;
    void copy();
    void paste();
    bool editKey(const KeyRecord& k);

    // Controls lock: what the layout was made for, and the first position changed since the
    // picture was rendered.
    std::int64_t m_laidWidth = -1;
    bool m_laidWrap = true;
    std::size_t m_pictureChangedFrom = 0;
    // global lock:
    bool m_selecting = false;
    int m_dragEdges = 0;
    Point m_dragStart;  // in the parent's pixels
    Rect m_dragRect;
    int m_hoverEdges = 0;
    std::optional<Point> m_pointer;
};

} // namespace qm
