// The font toolbar of a text box: a small tool window captioned "Font Settings" that shows the
// format the selection starts with and changes the selection's face, size, bold, italic, underline
// and colour.
//
//   +------------------------------------------+
//   | Font Settings                            |  title bar
//   | [face field      ] [size] [B] [I] [U]    |  the fields show the selection's face and size;
//   | [] [] [] [] [] [] [] [] [] [] [] [] ...  |  the toggles are down where it has the style;
//   +------------------------------------------+  the swatches give it their colour
//
//   event                       what happens
//   --------------------------  ---------------------------------------------------------------
//   press on a field            the field takes the keys (the toolbar has the window's focus)
//   Enter in a field            its face or size goes to the selection; the editor has the keys again
//   Up, Down in a field         the next or previous face of the list, or one point more or less,
//                               goes to the selection at once
//   Esc in a field              the editor has the keys again, the field shows the selection's
//   F9                          the owner hides the toolbar (and the editor has the keys again)
//   click on B, I, U            the style turned on or off on the selection
//   click on a swatch           its colour on the selection
#pragma once

#include <cstdint>
#include <string>

#include "controls/control_look.h"
#include "controls/native_controls.h"
#include "controls/rich_text/rich_document.h"

namespace qm {

class TextBoxControl;

class FontToolbarOwner {
public:
    virtual ~FontToolbarOwner() = default;
    // The fields of `mask` from `format` go to the box's selection.
    virtual void toolbarFormat(const rich::CharFormat& format, std::uint32_t mask) = 0;
    virtual void toolbarToggle(rich::FormatField field) = 0;
    // The editor takes the keys again.
    virtual void toolbarDone() = 0;
    // F9 in the toolbar: true when the key was used.
    virtual bool toolbarKey() = 0;
};

class FontToolbar : public NativeControl {
public:
    static constexpr std::int64_t kWidth = 246;
    static constexpr std::int64_t kHeight = 68;
    // The faces Up and Down go through.
    static const char* const kFaces[];
    static const std::size_t kFaceCount;
    // The swatches' colours, left to right.
    static const Rgb kSwatches[];
    static const std::size_t kSwatchCount;

    FontToolbar(TextBoxControl& box, std::string caption) : m_box(box), m_caption(std::move(caption)) {}

    FontToolbarOwner* owner = nullptr;  // global lock

    void draw(Bitmap& target, Point at, const Rect& clip) override;
    bool mousePress(const ControlMouse& m) override;
    bool acceptsFocus() const override { return true; }
    void focusChanged(bool focused) override;
    bool key(const KeyRecord& k) override;

    // Where the parts are, in the toolbar's own pixels.
    static Rect faceField();
    static Rect sizeField();
    static Rect toggle(int i);  // 0 bold, 1 italic, 2 underline
    static Rect swatch(std::size_t i);

private:
    enum class Field : std::uint8_t { None, Face, Size };
    // What the selection starts with. Controls lock held.
    rich::CharFormat shown() const;
    void editField(Field f);  // the field takes the keys, filled with what it shows
    void applyField();

    TextBoxControl& m_box;
    std::string m_caption;
    // Controls lock:
    Field m_field = Field::None;
    look::EditFieldState m_edit;
};

} // namespace qm
