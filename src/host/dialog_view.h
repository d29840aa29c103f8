// The engine's dialog drawn by us: its layout in dialog units of the message font, its picture,
// and what the mouse and the keys do to it. Knows nothing of windows or processes: the window
// that shows it hands it events in the dialog's own pixels and shows its picture.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "host/dialog.h"
#include "graphics/raster/bitmap.h"
#include "platform/platform.h"

namespace qm {

class DialogView {
public:
    // `wrapWidth`: the widest a line of the text may be (half the screen's width).
    DialogView(const DialogRequest& request, int wrapWidth);

    const Bitmap& picture() const { return m_picture; }
    // Where each button is, in the dialog's pixels (the order of request.buttons).
    const std::vector<Rect>& buttonRects() const { return m_buttonRects; }
    // The chooser's samples, in the dialog's pixels (none for other dialogs).
    const std::vector<Rect>& sampleRects() const { return m_sampleRects; }
    const std::string& field() const { return m_field; }
    // The lines the text was wrapped into (code page 1250).
    const std::vector<std::string>& lines() const { return m_lines; }

    // A mouse or key event with x and y in the dialog's pixels. The result once the dialog is
    // answered; whether the picture changed is told by changed().
    std::optional<DialogResult> handle(const platform::Event& e);
    bool changed() { return std::exchange(m_changed, false); }

private:
    void layout(int wrapWidth);
    void draw();
    DialogResult resultFor(int32_t button) const;
    int hit(const std::vector<Rect>& rects, std::int64_t x, std::int64_t y) const;
    void choose(int sample);

    DialogRequest m_request;
    std::vector<std::string> m_lines;
    std::string m_field;
    int m_selected = -1;  // chooser sample chosen
    int m_pressed = -1;   // button held down by the mouse
    int m_focus = -1;     // the button Enter and Space press
    bool m_changed = false;

    Bitmap m_picture;
    int m_captionHeight = 0;
    Rect m_iconRect, m_textRect, m_fieldRect, m_samplesRect;
    std::vector<Rect> m_buttonRects;
    std::vector<Rect> m_sampleRects;
    int m_lineHeight = 0;
};

// The text wrapped at word breaks so that no line is wider than `width` (a word wider than that
// stands alone, broken where it must be); "\r\n", "\n" and "\r" break lines too.
std::vector<std::string> wrapDialogText(const std::string& cp1250, int width);

} // namespace qm
