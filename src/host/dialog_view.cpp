// The dialog's layout, picture and input.
//
// Layout, in dialog units of the message font (a horizontal unit is a quarter of the font's mean
// character width, a vertical one an eighth of its height): margins 8, spacing 10, buttons 14
// high, 4 apart and at least 50 wide (widened to the widest caption plus 8 pixels), the row of
// buttons centred. Above it all a caption bar.
//
// Mouse and keys:
//   press on a button        the button shows pressed      release on it   that button answers
//   press on a sample        the sample is chosen and the field shows its value
//   Enter                    the focused button (the default one at first) answers
//   Esc                      Cancel, else No, else OK answers when shown; else nothing
//   Tab, Left, Right         the focus moves along the buttons
//   a character, Backspace   typed into the field, or the last character taken away
#include "host/dialog_view.h"

#include <algorithm>

#include "controls/control_look.h"
#include "controls/glyph_button.h"
#include "primitives/colours.h"
#include "graphics/raster/canvas.h"
#include "graphics/text/text.h"
#include "values/language.h"

namespace qm {

namespace {

using platform::Event;
using platform::EventType;
using platform::Key;

using look::kFace;
using look::kSelection;
using look::kShadow;
// Sample counts indexed by the numeric value of DialogKind; a kind with 0 shows no samples. The
// colour chooser's 16 * 12 is 16 columns of 12 family rows, and the 7 fill patterns are solid plus
// the six hatches drawn by drawSample.
constexpr int kSampleCount[] = {0, 0, 16 * 12, 10, 7, 5};  // by DialogKind

std::shared_ptr<const Font> messageFont(bool bold = false) { return look::messageFont(bold); }

int textWidth(const std::string& s) {
    auto f = messageFont();
    // Without a message font, each byte is taken as 7 pixels wide, so the layout still has sizes
    // to work with.
    return f ? f->measure(s).width : static_cast<int>(s.size()) * 7;
}

// Draws `thickness` nested one-pixel outlines, each inset one pixel more than the last, so a
// thickness of 2 covers the two outermost rings of `r`.
void frame(Bitmap& b, const Rect& r, Rgb colour, int thickness = 1) {
    for (int i = 0; i < thickness; ++i) {
        const Rect q{r.left + i, r.top + i, r.right - i, r.bottom - i};
        b.fill({q.left, q.top, q.right, q.top + 1}, colour);
        b.fill({q.left, q.bottom - 1, q.right, q.bottom}, colour);
        b.fill({q.left, q.top, q.left + 1, q.bottom}, colour);
        b.fill({q.right - 1, q.top, q.right, q.bottom}, colour);
    }
}

void centredText(Bitmap& b, const Rect& r, const std::string& text, Rgb colour, bool bold = false) {
    auto f = messageFont(bold);
    if (!f) return;
    const TextMetrics m = f->measure(text);
    TextStyle s;
    s.colour = colour;
    s.clip = &r;
    // Centres by halving the spare room: in a 32-pixel rect, a glyph 10 wide starts at left + 11.
    // The clip keeps text wider than the rect inside it.
    f->draw(b, {r.left + (r.width() - m.width) / 2, r.top + (r.height() - m.height) / 2}, text, s);
}

// The system's pictures of the four kinds of message, 32 x 32.
void drawIcon(Bitmap& b, const Rect& r, DialogIcon icon) {
    Canvas c(b);
    Pen pen;
    switch (icon) {
    case DialogIcon::None: return;
    case DialogIcon::Stop:
        pen.colour = rgb(160, 0, 0);
        c.setPen(pen);
        c.setBrush(Brush::solid(rgb(220, 30, 30)));
        c.drawEllipse(r);
        centredText(b, r, "X", kWhite, true);
        return;
    case DialogIcon::Question:
    case DialogIcon::Information:
        pen.colour = rgb(0, 60, 150);
        c.setPen(pen);
        c.setBrush(Brush::solid(rgb(40, 110, 210)));
        c.drawEllipse(r);
        centredText(b, r, icon == DialogIcon::Question ? "?" : "i", kWhite, true);
        return;
    case DialogIcon::Exclamation: {
        pen.colour = rgb(150, 110, 0);
        c.setPen(pen);
        c.setBrush(Brush::solid(rgb(250, 200, 30)));
        // Apex at the top centre and base one pixel above the bottom, within the 32 x 32 icon
        // rect.
        const Point tri[] = {{(r.left + r.right) / 2, r.top + 1}, {r.right - 1, r.bottom - 2}, {r.left, r.bottom - 2}};
        c.drawPolygon(tri, FillRule::Alternate);
        // The rect is moved down 8 pixels so the mark sits in the wider lower part of the triangle
        // rather than near the apex.
        centredText(b, Rect{r.left, r.top + 8, r.right, r.bottom}, "!", kBlack, true);
        return;
    }
    }
}

// What a sample of a chooser means in its field.
std::string sampleValue(DialogKind kind, int i) {
    if (kind == DialogKind::Colours) {
        // Sample i is column i % 16 and row i / 16 + 1 of the colour families, matching
        // drawSample; sample 17 is familyColour(1, 2).
        const Rgb c = familyColour(i % 16, i / 16 + 1);
        // The field gets the colour's three bytes as decimal numbers separated by spaces, lowest
        // byte first.
        return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF);
    }
    // Line width samples start at 1 (sample 0 is drawn with pen width 1), so the value is i + 1.
    if (kind == DialogKind::LineWidths) return std::to_string(i + 1);
    return std::to_string(i);
}

void drawSample(Bitmap& b, const Rect& r, DialogKind kind, int i) {
    Canvas c(b);
    Pen pen;
    switch (kind) {
    case DialogKind::Colours:
        b.fill(r, familyColour(i % 16, i / 16 + 1));
        return;
    case DialogKind::LineWidths:
        pen.width = i + 1;
        c.setPen(pen);
        c.drawLine({r.left + 6, (r.top + r.bottom) / 2}, {r.right - 6, (r.top + r.bottom) / 2});
        return;
    case DialogKind::FillPatterns: {
        // 0 solid, then the six hatches.
        const Rect inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        // Sample 0 is solid black; sample i from 1 on uses hatch style i - 1.
        c.fillRect(inner, i == 0 ? Brush::solid(kBlack) : Brush::hatched(static_cast<HatchStyle>(i - 1), kBlack));
        return;
    }
    case DialogKind::LinePatterns:
        // Sample i is drawn with the pen style whose numeric value is i.
        pen.style = static_cast<PenStyle>(i);
        c.setPen(pen);
        c.drawLine({r.left + 6, (r.top + r.bottom) / 2}, {r.right - 6, (r.top + r.bottom) / 2});
        return;
    default: return;
    }
}

} // namespace

std::vector<std::string> wrapDialogText(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string para;
    auto flushParagraph = [&] {
        std::string line;
        size_t i = 0;
        // The loop uses `<=` so an empty paragraph still runs once and yields one empty line,
        // keeping blank lines. Runs of spaces produce empty words and are kept as spaces.
        while (i <= para.size()) {
            const size_t space = para.find(' ', i);
            const std::string word = para.substr(i, space == std::string::npos ? std::string::npos : space - i);
            const std::string tried = line.empty() ? word : line + " " + word;
            // A word is moved to a new line only when the line already holds something, so a first
            // word wider than `width` stays and is split by the loop below.
            if (!line.empty() && textWidth(tried) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tried;
            }
            // A word too wide for a line of its own is broken where it must be.
            while (textWidth(line) > width && line.size() > 1) {
                size_t n = line.size() - 1;
                while (n > 1 && textWidth(line.substr(0, n)) > width) --n;
                lines.push_back(line.substr(0, n));
                line = line.substr(n);
            }
            if (space == std::string::npos) break;
            i = space + 1;
        }
        lines.push_back(line);
        para.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            // "\r\n" counts as a single break; "\n\n" yields an empty line between two paragraphs.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flushParagraph();
        } else {
            para += ch;
        }
    }
    // Always flushes the last paragraph: empty text gives one empty line, and text ending in a
    // break gives a trailing empty line.
    flushParagraph();
    return lines;
}

DialogView::DialogView(const DialogRequest& request, int wrapWidth) : m_request(request), m_field(request.field) {
    // The focus starts on the default button's index in request.buttons; if it is not there, the
    // index equals the count and is corrected below.
    m_focus = static_cast<int>(std::find(m_request.buttons.begin(), m_request.buttons.end(),
                                         static_cast<DialogButton>(defaultButtonOf(m_request.buttons))) -
                               m_request.buttons.begin());
    if (m_focus >= static_cast<int>(m_request.buttons.size())) m_focus = m_request.buttons.empty() ? -1 : 0;
    // Layout must come first, because draw paints into the picture and rectangles that layout
    // creates.
    layout(wrapWidth);
    draw();
}

void DialogView::layout(int wrapWidth) {
    auto font = messageFont();
    const int cell = font ? font->metrics().height : 14;
    // Mean character width over the 52 letters, rounded to the nearest pixel by adding half the
    // divisor before dividing.
    const int meanWidth = font ? (font->measure("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").width + 26) / 52 : 7;
    // Both conversions round to the nearest pixel: with a mean width of 7, dx(8) = (56 + 2) / 4 =
    // 14; with a cell of 16, dy(8) = (128 + 4) / 8 = 16.
    auto dx = [&](int units) { return (units * meanWidth + 2) / 4; };
    auto dy = [&](int units) { return (units * cell + 4) / 8; };
    m_lineHeight = cell;
    m_captionHeight = cell + 8;

    const int marginX = dx(8), marginY = dy(8), spacingY = dy(10);
    const bool hasIcon = m_request.icon != DialogIcon::None;
    // The icon is 32 pixels wide plus dx(10) of space before the text.
    const int iconSpace = hasIcon ? 32 + dx(10) : 0;
    // The wrap width is never below 40 pixels, whatever the caller passes.
    m_lines = wrapDialogText(m_request.text, std::max(wrapWidth, 40));
    int textW = 0;
    for (const std::string& l : m_lines) textW = std::max(textW, textWidth(l));
    const int textH = static_cast<int>(m_lines.size()) * cell;

    // Buttons: all as wide as the widest caption needs.
    int buttonW = dx(50);
    for (DialogButton b : m_request.buttons) buttonW = std::max(buttonW, textWidth(dialogButtonCaption(b)) + 8);
    const int buttonH = dy(14), buttonGap = dx(4);
    const int n = static_cast<int>(m_request.buttons.size());
    // The row is every button at the common width plus the gaps between them: 3 buttons 75 wide
    // with gaps of 7 give 3 * 75 + 2 * 7 = 239.
    const int rowW = n * buttonW + std::max(0, n - 1) * buttonGap;

    // Samples of a chooser, and the edit field.
    const int samples = kSampleCount[static_cast<int>(m_request.kind)];
    int samplesW = 0, samplesH = 0, sampleW = 0, sampleH = 0, columns = 1;
    // Colours is a grid of 14-pixel squares, 16 per row; other choosers are a single column of 120
    // x 22 strips. For example, 192 colours give 224 x 168, and 10 line widths give 120 x 220.
    if (m_request.kind == DialogKind::Colours) {
        sampleW = sampleH = 14;
        columns = 16;
    } else if (samples > 0) {
        sampleW = 120;
        sampleH = 22;
        columns = 1;
    }
    if (samples > 0) {
        samplesW = columns * sampleW;
        // Rows are rounded up, so a partly filled last row still gets its height.
        samplesH = ((samples + columns - 1) / columns) * sampleH;
    }
    // Every kind other than Message has an edit field, and the content is then at least 220 pixels
    // wide.
    const bool hasField = m_request.kind != DialogKind::Message;
    const int fieldH = hasField ? cell + 8 : 0;

    // The content width is the widest of the icon and text, the samples, the field, the button row
    // and the caption plus 16; everything else is centred or stretched within it.
    const int contentW = std::max({iconSpace + textW, samplesW, hasField ? 220 : 0, rowW, textWidth(m_request.caption) + 16});
    const int width = marginX * 2 + contentW;
    int y = m_captionHeight + marginY;
    const int topBlock = std::max(hasIcon ? 32 : 0, textH);
    m_iconRect = Rect::fromSize(marginX, y, 32, 32);
    // When the text is shorter than the 32-pixel icon, it is centred vertically beside it.
    m_textRect = Rect::fromSize(marginX + iconSpace, y + (hasIcon && textH < 32 ? (32 - textH) / 2 : 0), textW, textH);
    y += topBlock;
    m_sampleRects.clear();
    if (samples > 0) {
        y += spacingY;
        m_samplesRect = Rect::fromSize(marginX + (contentW - samplesW) / 2, y, samplesW, samplesH);
        for (int i = 0; i < samples; ++i)
            m_sampleRects.push_back(Rect::fromSize(m_samplesRect.left + (i % columns) * sampleW,
                                                   m_samplesRect.top + (i / columns) * sampleH, sampleW, sampleH));
        y += samplesH;
    }
    if (hasField) {
        y += spacingY;
        m_fieldRect = Rect::fromSize(marginX, y, contentW, fieldH);
        y += fieldH;
    }
    y += spacingY;
    m_buttonRects.clear();
    const int rowLeft = marginX + (contentW - rowW) / 2;
    for (int i = 0; i < n; ++i) m_buttonRects.push_back(Rect::fromSize(rowLeft + i * (buttonW + buttonGap), y, buttonW, buttonH));
    y += buttonH + marginY;
    // The picture's height is wherever the last block ended plus the bottom margin, filled with
    // the face colour before drawing.
    m_picture = *Bitmap::create(width, y, kFace);
}

void DialogView::draw() {
    Bitmap& b = m_picture;
    // Every call repaints the whole picture from the current state, so a change only needs the
    // state updated and draw called.
    b.fill(kFace);
    look::raisedBevel(b, b.bounds(), b.bounds());
    // The caption bar stays 2 pixels inside the raised bevel on three sides.
    b.fill(Rect{2, 2, b.width() - 2, m_captionHeight}, kSelection);
    if (auto bold = messageFont(true)) {
        TextStyle s;
        s.colour = kWhite;
        const Rect clip{2, 2, b.width() - 2, m_captionHeight};
        s.clip = &clip;
        bold->draw(b, {8, (m_captionHeight - bold->metrics().height) / 2}, m_request.caption, s);
    }
    drawIcon(b, m_iconRect, m_request.icon);
    if (auto font = messageFont()) {
        TextStyle s;
        for (size_t i = 0; i < m_lines.size(); ++i)
            font->draw(b, {m_textRect.left, m_textRect.top + static_cast<std::int64_t>(i) * m_lineHeight}, m_lines[i], s);
    }
    for (size_t i = 0; i < m_sampleRects.size(); ++i) {
        const Rect& r = m_sampleRects[i];
        // Non-colour samples get a white ground and a shadow outline; colour squares fill
        // themselves and have no outline. The chosen sample gets a 2-pixel selection frame
        // instead.
        if (m_request.kind != DialogKind::Colours) b.fill(r, kWhite);
        drawSample(b, r, m_request.kind, static_cast<int>(i));
        if (static_cast<int>(i) == m_selected) frame(b, r, kSelection, 2);
        else if (m_request.kind != DialogKind::Colours) frame(b, r, kShadow);
    }
    if (!m_fieldRect.empty()) {
        look::EditFieldState field;
        field.text = m_field;
        // Typing only appends and Backspace only removes the last character, so the caret is shown
        // at the end with nothing selected.
        field.caret = field.anchor = m_field.size();
        field.focused = true;
        if (auto font = messageFont()) look::drawEditField(b, m_fieldRect, field, *font, b.bounds());
    }
    // The buttons are the controls' push buttons: pressed while the mouse holds them, the one Enter
    // presses with the focus rectangle.
    for (size_t i = 0; i < m_buttonRects.size(); ++i) {
        GlyphButton button;
        button.rect = m_buttonRects[i];
        button.visible = true;
        button.caption = dialogButtonCaption(m_request.buttons[i]);
        button.mouseDown = static_cast<int>(i) == m_pressed;
        button.focused = static_cast<int>(i) == m_focus;
        button.draw(b, {m_buttonRects[i].left, m_buttonRects[i].top}, b.bounds());
    }
    // Tells the window through changed(), which returns this flag and clears it.
    m_changed = true;
}

// Returns the index of the first rect containing the point, or -1 when none does.
int DialogView::hit(const std::vector<Rect>& rects, std::int64_t x, std::int64_t y) const {
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(x, y)) return static_cast<int>(i);
    return -1;
}

DialogResult DialogView::resultFor(int32_t button) const {
    DialogResult r;
    r.button = button;
    // The result carries the field text even for message boxes, where it stays as the request gave
    // it.
    r.field = m_field;
    return r;
}

void DialogView::choose(int sample) {
    m_selected = sample;
    // Picking a sample replaces whatever was typed with that sample's value.
    m_field = sampleValue(m_request.kind, sample);
}

std::optional<DialogResult> DialogView::handle(const Event& e) {
    const int buttons = static_cast<int>(m_request.buttons.size());
    switch (e.type) {
    case EventType::MouseDown:
    case EventType::MouseDoubleClick: {
        // Only the left button counts; a double click acts as another press.
        if (e.button != platform::MouseButton::Left) return std::nullopt;
        // Samples are tested before buttons; a click on a sample never presses a button.
        if (int s = hit(m_sampleRects, e.x, e.y); s >= 0) {
            choose(s);
            draw();
            return std::nullopt;
        }
        // A press outside every button sets -1, so a later release does nothing.
        m_pressed = hit(m_buttonRects, e.x, e.y);
        if (m_pressed >= 0) draw();
        return std::nullopt;
    }
    case EventType::MouseUp: {
        if (e.button != platform::MouseButton::Left || m_pressed < 0) return std::nullopt;
        const int was = m_pressed;
        m_pressed = -1;
        draw();
        // A button answers only if released over the same button that was pressed; releasing
        // elsewhere just lifts the press, which the redraw above shows.
        if (hit(m_buttonRects, e.x, e.y) == was) return resultFor(m_request.buttons[was]);
        return std::nullopt;
    }
    case EventType::KeyDown:
        switch (e.key) {
        case Key::Enter:
            if (m_focus >= 0) return resultFor(m_request.buttons[m_focus]);
            return std::nullopt;
        case Key::Escape:
            if (int32_t esc = escapeButtonOf(m_request.buttons); esc >= 0) return resultFor(esc);
            return std::nullopt;
        case Key::Tab:
        case Key::Right:
        case Key::Left:
            if (buttons == 0) return std::nullopt;
            // The focus wraps around: Left adds count - 1, so with 3 buttons and focus 0 it goes
            // to (0 + 2) % 3 = 2. A focus of -1 is treated as 0 first.
            m_focus = (std::max(m_focus, 0) + (e.key == Key::Left ? buttons - 1 : 1)) % buttons;
            draw();
            return std::nullopt;
        case Key::Backspace:
            // Field bytes are single-byte code page 1250, so removing the last byte removes one
            // character.
            if (m_fieldRect.empty() || m_field.empty()) return std::nullopt;
            m_field.pop_back();
            // Editing clears the chosen sample so its frame no longer suggests the field holds its
            // value.
            m_selected = -1;
            draw();
            return std::nullopt;
        case Key::Character: {
            if (e.text.empty()) return std::nullopt;
            const std::string typed = utf8ToCp1250(e.text);
            if (m_fieldRect.empty()) {
                // Without a field, Space answers the focused button, as Enter does.
                if (typed == " " && m_focus >= 0) return resultFor(m_request.buttons[m_focus]);
                return std::nullopt;
            }
            for (char c : typed)
                if (static_cast<unsigned char>(c) >= 0x20) m_field += c;
            m_selected = -1;
            draw();
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

} // namespace qm
