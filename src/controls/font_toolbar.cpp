// The font toolbar of a text box: drawing, clicks and the keys of its two fields.
#include "controls/font_toolbar.h"

#include <algorithm>
#include <mutex>

#include "controls/text_box_control.h"
#include "values/language.h"

namespace qm {

// The faces Up and Down step through, in this order. The step wraps at either end, so Down from
// the last face gives the first.
const char* const FontToolbar::kFaces[] = {"Tahoma", "Arial", "Times New Roman", "Courier New", "Verdana",
                                           "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
const std::size_t FontToolbar::kFaceCount = std::size(kFaces);
// Sixteen colours that swatch(i) places left to right in one row; the one equal to the selection's
// colour is drawn framed.
const Rgb FontToolbar::kSwatches[] = {
    rgb(0, 0, 0),     rgb(128, 128, 128), rgb(128, 0, 0),   rgb(255, 0, 0),   rgb(255, 128, 0), rgb(128, 128, 0),
    rgb(0, 128, 0),   rgb(0, 160, 160),   rgb(0, 0, 128),   rgb(0, 0, 255),   rgb(128, 0, 128), rgb(255, 0, 255),
    rgb(255, 255, 255), rgb(192, 192, 192), rgb(255, 255, 0), rgb(0, 255, 0),
};
const std::size_t FontToolbar::kSwatchCount = std::size(kSwatches);

namespace {

// Height of the title bar; the fields, toggles and swatches all sit below it.
constexpr std::int64_t kTitle = 16;
constexpr const char* kToggleLetters[3] = {"B", "I", "U"};

} // namespace

// The face field is at x 4, y 20 (kTitle + 4), 112 by 20 pixels, in the toolbar's own coordinates;
// the size field follows at x 120.
Rect FontToolbar::faceField() { return Rect::fromSize(4, kTitle + 4, 112, 20); }
Rect FontToolbar::sizeField() { return Rect::fromSize(120, kTitle + 4, 34, 20); }
// Toggle i starts at x 160 + 26·i, so bold, italic and underline start at 160, 186 and 212, and
// the last ends at 234, inside kWidth 246.
Rect FontToolbar::toggle(int i) { return Rect::fromSize(160 + i * 26, kTitle + 4, 22, 20); }
// Swatch i is 13 pixels square at x 4 + 15·i on the row at y 46; the sixteenth starts at 229 and
// ends at 242.
Rect FontToolbar::swatch(std::size_t i) {
    return Rect::fromSize(4 + static_cast<std::int64_t>(i) * 15, kTitle + 30, 13, 13);
}

// The value the toolbar displays and steps from is read from the editor's selection anew on each
// call.
rich::CharFormat FontToolbar::shown() const { return m_box.editor.selectionFormat(); }

// Paints with the toolbar's top-left at `at`. Every fill is limited to clip, narrowed to the
// toolbar's box and the bitmap's bounds, and nothing is drawn when that is empty.
void FontToolbar::draw(Bitmap& target, Point at, const Rect& clipIn) {
    using namespace look;
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    // Moves a rectangle from toolbar-local coordinates, as faceField, toggle and swatch give them,
    // to target coordinates by adding `at`.
    auto place = [&](const Rect& r) { return Rect{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}; };
    fill(target, box, clip, kFace);
    raisedBevel(target, box, clip);
    // The title bar.
    const Rect title{box.left + 2, box.top + 2, box.right - 2, box.top + kTitle};
    fill(target, title, clip, kSelection);
    {
        TextStyle s;
        s.colour = kSelectionText;
        s.clip = &clip;
        const auto font = messageFont(true);
        font->draw(target, {title.left + 3, title.top + (title.height() - font->metrics().height) / 2}, m_caption, s);
    }
    const rich::CharFormat f = shown();
    const auto font = captionFont();
    // A field being edited shows what is typed into it, the other what the selection has.
    EditFieldState face, size;
    face.text = f.face;
    size.text = std::to_string(f.size);
    if (m_field == Field::Face) face = m_edit;
    if (m_field == Field::Size) size = m_edit;
    drawEditField(target, place(faceField()), face, *font, clip);
    drawEditField(target, place(sizeField()), size, *font, clip);
    const bool styles[3] = {f.bold, f.italic, f.underline};
    for (int i = 0; i < 3; ++i) {
        const Rect r = place(toggle(i));
        // A style the selection has draws its toggle latched and sunken; otherwise it is raised,
        // as an up button.
        if (styles[i]) {
            latchedFace(target, shrink(r, 2), clip);
            sunkenBevel(target, r, clip);
        } else {
            fill(target, shrink(r, 2), clip, kFace);
            raisedBevel(target, r, clip);
        }
        // Each letter is drawn in its own style. If the font cannot be opened, the letter is left
        // out but the toggle is still drawn.
        FontRequest q{"DejaVu Sans", -11};
        q.bold = i == 0;
        q.italic = i == 1;
        q.underline = i == 2;
        if (auto letter = Font::open(q)) {
            const TextMetrics m = letter->measure(kToggleLetters[i]);
            TextStyle s;
            s.clip = &clip;
            const std::int64_t down = styles[i] ? 1 : 0;
            letter->draw(target, {r.left + (r.width() - m.width) / 2 + down, r.top + (r.height() - m.height) / 2 + down},
                         kToggleLetters[i], s);
        }
    }
    for (std::size_t i = 0; i < kSwatchCount; ++i) {
        const Rect r = place(swatch(i));
        fill(target, shrink(r, 1), clip, kSwatches[i]);
        // The selection's colour is framed in black, the others sunk into the face.
        if (kSwatches[i] == f.colour) edge(target, r, clip, kText, kText);
        else thinSunken(target, r, clip);
    }
}

// Sets the field that takes the keys and refills m_edit from the selection: Face gets the face
// name, Size the number, None empty text. The caret goes to the end with the anchor at 0, so the
// whole text starts selected and the first typed character replaces it.
void FontToolbar::editField(Field field) {
    update([&] {
        m_field = field;
        const rich::CharFormat f = shown();
        m_edit.text = field == Field::Face ? f.face : field == Field::Size ? std::to_string(f.size) : std::string();
        m_edit.caret = m_edit.text.size();
        m_edit.anchor = 0;
        m_edit.focused = field != Field::None;
    });
}

bool FontToolbar::mousePress(const ControlMouse& m) {
    // Only the left button acts, yet every press returns true, even one on empty space or with
    // another button, so the toolbar always takes it.
    if (m.button != 0) return true;
    const Point p = m.at;
    if (faceField().contains(p.x, p.y)) {
        editField(Field::Face);
        return true;
    }
    if (sizeField().contains(p.x, p.y)) {
        editField(Field::Size);
        return true;
    }
    static constexpr rich::FormatField kToggles[3] = {rich::ffBold, rich::ffItalic, rich::ffUnderline};
    for (int i = 0; i < 3; ++i)
        if (toggle(i).contains(p.x, p.y)) {
            // A click on a toggle or swatch drops any field edit without applying its typed text.
            // The change then goes to the owner, and toolbarDone gives the editor the keys back.
            editField(Field::None);
            if (owner) {
                owner->toolbarToggle(kToggles[i]);
                owner->toolbarDone();
            }
            return true;
        }
    for (std::size_t i = 0; i < kSwatchCount; ++i)
        if (swatch(i).contains(p.x, p.y)) {
            editField(Field::None);
            if (owner) {
                // Only the colour is filled in; the ffColour mask tells the owner to take just
                // that field.
                rich::CharFormat f;
                f.colour = kSwatches[i];
                owner->toolbarFormat(f, rich::ffColour);
                owner->toolbarDone();
            }
            return true;
        }
    return true;
}

void FontToolbar::focusChanged(bool focused) {
    // Losing focus abandons a field edit; the typed text is not applied.
    if (!focused) editField(Field::None);
}

// Field and text are copied under the controls lock, and the owner is called after that lock is
// released.
void FontToolbar::applyField() {
    Field field;
    std::string text;
    {
        std::lock_guard guard(controlsLock());
        field = m_field;
        text = m_edit.text;
    }
    rich::CharFormat f;
    if (field == Field::Face) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        if (text.empty()) return;
        if (text.size() > rich::kMaxFaceLength) text.resize(rich::kMaxFaceLength);
        f.face = text;
        if (owner) owner->toolbarFormat(f, rich::ffFace);
    } else if (field == Field::Size) {
        // Size text must be all digits, else nothing changes. The value is capped at kMaxSize
        // after each digit, so "12" gives 1 then 12, and a very long digit string stays at
        // kMaxSize. Empty text leaves 0, which is then checked against kMinSize.
        int size = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return;  // not a size: nothing changes
            size = std::min(size * 10 + (c - '0'), rich::kMaxSize);
        }
        if (size < rich::kMinSize) return;
        f.size = size;
        if (owner) owner->toolbarFormat(f, rich::ffSize);
    }
}

bool FontToolbar::key(const KeyRecord& k) {
    // Releases count as used except Esc's. F9 (skF1 + 8) goes to the owner, which hides the
    // toolbar.
    if (k.release) return k.special != skEsc;
    if (k.special == skF1 + 8) return owner && owner->toolbarKey();
    Field field;
    {
        std::lock_guard guard(controlsLock());
        field = m_field;
    }
    // Esc acts with or without a field being edited: it drops the edit unapplied and gives the
    // keys back to the editor.
    if (k.special == skEsc) {
        editField(Field::None);
        if (owner) owner->toolbarDone();
        return true;
    }
    if (field == Field::None) return false;
    // Enter applies the typed text, then ends the edit. Text that fails the checks in applyField
    // only ends the edit.
    if (k.special == skEnter) {
        applyField();
        editField(Field::None);
        if (owner) owner->toolbarDone();
        return true;
    }
    // Up and Down change the selection at once, starting from its current format, not from the
    // typed text. Up's step is -1, so a size of 10 becomes 11 and the face moves to the previous
    // entry. Sizes are clamped to kMinSize..kMaxSize.
    if (k.special == skUp || k.special == skDown) {
        const int step = k.special == skUp ? -1 : 1;
        rich::CharFormat f;
        {
            std::lock_guard guard(controlsLock());
            f = shown();
        }
        if (field == Field::Face) {
            // A face not found in kFaces counts as index 0. With kFaceCount 8, Up from index 0
            // gives (0 + 7) % 8 = 7.
            std::size_t at = 0;
            for (std::size_t i = 0; i < kFaceCount; ++i)
                if (sameName(kFaces[i], f.face)) at = i;
            f.face = kFaces[(at + (step > 0 ? 1 : kFaceCount - 1)) % kFaceCount];
            if (owner) owner->toolbarFormat(f, rich::ffFace);
        } else {
            f.size = std::clamp(f.size - step, rich::kMinSize, rich::kMaxSize);
            if (owner) owner->toolbarFormat(f, rich::ffSize);
        }
        // Refilling the field makes it show the value just applied, fully selected.
        editField(field);
        return true;
    }
    // The field's own editing: characters, Backspace, Delete, Left, Right, Home, End.
    update([&] {
        std::string& t = m_edit.text;
        std::size_t& c = m_edit.caret;
        // With a selection (anchor not at the caret), Backspace, Delete or a printable character
        // first deletes the selected text and puts the caret at its start.
        if (m_edit.anchor != c && (k.special == skBackspace || k.special == skDelete || (k.special == skNone && k.ch >= 32))) {
            const std::size_t a = std::min(m_edit.anchor, c), b = std::max(m_edit.anchor, c);
            t.erase(a, b - a);
            c = a;
        } else if (k.special == skBackspace && c > 0) {
            t.erase(--c, 1);
        } else if (k.special == skDelete && c < t.size()) {
            t.erase(c, 1);
        }
        // Characters without Ctrl are inserted only while the text is under 64 characters. Setting
        // the anchor to the caret afterwards collapses any selection after a move.
        if (k.special == skNone && k.ch >= 32 && !(k.shifts & ksCtrl) && t.size() < 64) t.insert(c++, 1, static_cast<char>(k.ch));
        else if (k.special == skLeft && c > 0) --c;
        else if (k.special == skRight && c < t.size()) ++c;
        else if (k.special == skHome) c = 0;
        else if (k.special == skEnd) c = t.size();
        m_edit.anchor = c;
    });
    return true;
}

} // namespace qm
