// Text boxes as Logo objects: creation, the two modes (an editor on the page, or a picture among
// the turtles), the settings and commands, growing with the text, the font toolbar, onChange, and
// printtotextbox, which sends printed text into a box.
#include <algorithm>
#include <cstring>

#include "controls/control_objects.h"
#include "controls/controls.h"
#include "controls/rich_text/rich_render.h"
#include "controls/rich_text/rtf.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "graphics/logo_image.h"
#include "graphics/surface/font_record.h"
#include "interp/dictionary.h"
#include "objects/events.h"
#include "objects/global_lock.h"
#include "primitives/colours.h"
#include "primitives/control_support.h"
#include "primitives/options.h"
#include "primitives/primitives.h"
#include "values/language.h"

namespace qm {

namespace {

// ---- shared state (the global lock) ----

ttext* g_editing = nullptr;     // the box editing now, among those that do not stay editing
std::vector<ttext*> g_boxes;    // every box with a picture, for the page's mouse

// Every setting and command reaches the box through this check, so none of them runs on an object
// that is not a text box, on a box before OnCreate has given it its editor, or on a box after it
// is erased; each of those cases raises erInitText.
ttext& textOf(tmultiobject* self) {
    auto* t = dynamic_cast<ttext*>(self);
    if (!t || !t->native || t->erased) throw eLogoException(erInitText);
    return *t;
}

// The face text boxes start with: Tahoma where it is installed, else Arial. The stand-in Tahoma
// that comes with Wine's fonts (installed for the faces projects name) does not count: at the sizes
// of text boxes its bold has the thin stems of its regular face, so bold text would not show.
const std::string& defaultFace() {
    // The lambda runs once, on the first call, so the font is opened only once and every later box
    // gets the same face without another lookup.
    static const std::string face = [] {
        const auto f = Font::open(FontRequest{"Tahoma", -13});
        // Tahoma counts only when the opened font reports that family and its file path has no
        // "/wine/" directory in it; otherwise Arial is used.
        const bool real = f && sameName(f->family(), "Tahoma") && f->file().find("/wine/") == std::string::npos;
        return real ? std::string("Tahoma") : std::string("Arial");
    }();
    return face;
}

rich::CharFormat defaultFormat() {
    rich::CharFormat f;
    f.face = defaultFace();
    return f;
}

// What the editor holds, read under the controls lock.
template <class F>
auto read(ttext& t, F&& f) {
    // The controls lock is held while f runs. The auto return type yields f's result by value, so
    // callers get copies of what the editor holds and never references that outlive the lock.
    std::lock_guard guard(controlsLock());
    return f(t.box());
}

// ---- fonts as Logo values ----

FontRecord recordOf(const rich::CharFormat& f) {
    FontRecord r;
    r.size = f.size;
    // Each of the four style flags maps to one FontRecord bit, so a format with bold and underline
    // gives kBold | kUnderline.
    r.style = static_cast<std::uint8_t>((f.bold ? FontRecord::kBold : 0) | (f.italic ? FontRecord::kItalic : 0) |
                                        (f.underline ? FontRecord::kUnderline : 0) |
                                        (f.strikeOut ? FontRecord::kStrikeOut : 0));
    r.charset = f.charset;
    r.face = f.face;
    return r;
}

bool isEmptyList(tlogoobject* v) { return v->IsList() && v->IsEmpty(); }

// A font value read over `current`: the format it gives and the fields it gives. Not a list: error
// 6; the rest of the checks are those of every font value.
std::pair<rich::CharFormat, std::uint32_t> readFont(const rich::CharFormat& current, tlogoobject* v) {
    // A word or number is rejected before any field is read.
    if (!v->IsList()) throw eLogoException(erExpectList, v);
    if (v->IsEmpty()) {
        // The empty list gives back the format boxes start with.
        return {defaultFormat(), rich::ffAll & ~rich::ffColour};
    }
    // The record starts from the current format, so any field the value leaves out keeps its
    // current setting in r.
    const FontRecord r = applyFontValue(recordOf(current), v);
    // The mask records which fields the value actually names. Only those fields are merged later,
    // so that a partial font value leaves the other fields of the text alone.
    std::uint32_t mask = 0;
    auto* list = static_cast<tLogoList*>(v);
    // An empty first element means "keep the face", so the face bit is set only for a non-empty
    // face.
    if (!isEmptyList(list->element)) mask |= rich::ffFace;
    if (list->rest && list->rest->element && list->rest->element->IsList()) {
        int i = 0;
        // The second element is read position by position. Empty entries are skipped. Positions 3
        // and 4 add nothing to the mask, and position 1 is checked against the range 0..900.
        for (auto* c = static_cast<tLogoList*>(list->rest->element); c && c->element; c = c->rest, ++i) {
            if (isEmptyList(c->element)) continue;
            if (i == 0) mask |= rich::ffSize;
            // A weight of 0 leaves ffBold out of the mask. For example, ["Arial" [12 700]] gives
            // face, size and bold, while ["Arial" [12 0]] gives only face and size.
            if (i == 1 && c->element->ToIntRange(0, 900) != 0) mask |= rich::ffBold;
            // One entry at position 2 covers italic, underline and strike-out together, so all
            // three are written whenever it is given.
            if (i == 2) mask |= rich::ffItalic | rich::ffUnderline | rich::ffStrikeOut;
            if (i == 5) mask |= rich::ffCharset;
        }
    }
    rich::CharFormat f = current;
    if (!r.face.empty()) f.face = r.face;
    // Size 0 is the default height.
    f.size = r.size == 0 ? defaultFormat().size : std::clamp<int>(r.size, rich::kMinSize, rich::kMaxSize);
    f.bold = r.style & FontRecord::kBold;
    f.italic = r.style & FontRecord::kItalic;
    f.underline = r.style & FontRecord::kUnderline;
    f.strikeOut = r.style & FontRecord::kStrikeOut;
    f.charset = r.charset;
    // A face that would end up empty is dropped from the mask, so the merge can never blank the
    // text's face.
    if (f.face.empty()) mask &= ~rich::ffFace;
    return {f, mask};
}

// A format given to the selection; when the selection holds the whole text (or the text is empty),
// the box's own format takes it too, so that text given later has it.
void applyToSelection(ttext& t, const rich::CharFormat& f, std::uint32_t mask, bool whole) {
    t.box().edit([&](rich::RichEditor& e) {
        // The selection counts as the whole text when it runs from 0 to the document's size. In an
        // empty document both ends are 0, so the empty case counts as whole too.
        const bool all = whole || (e.selectionStart() == 0 && e.selectionEnd() == e.document().size());
        if (all) {
            e.setBaseFormat(rich::mergeFormat(e.baseFormat(), f, mask));
            // The caret and anchor are saved, the whole text is selected for the format, and then
            // the old selection is restored with the anchor first, so the user's selection and its
            // direction survive.
            const std::size_t caret = e.caret(), anchor = e.anchor();
            e.select(0, e.document().size());
            e.applyFormat(f, mask);
            e.select(anchor, caret);
        } else {
            e.applyFormat(f, mask);
        }
    });
    // The change comes from the program, not the user, so onChange is not raised; the box still
    // relays out, grows or fits its line, and refreshes its picture.
    t.contentChanged(false);
}

// ---- geometry (of the client area) ----

Surface* surfaceOfBox(ttext& t) {
    std::lock_guard guard(controlsLock());
    // A box with no layer has no surface; callers then either fall back to pixel values or raise
    // erInvalidPlace.
    return t.layer ? t.layer->surface() : nullptr;
}

std::pair<std::int64_t, std::int64_t> readTwoNumbers(tlogoobject* v, std::int64_t lo, std::int64_t hi) {
    if (!v->IsList() || v->IsEmpty()) throw eLogoException(erExpectList2, v);
    auto* l = static_cast<tLogoList*>(v);
    // The list must have exactly two elements: one element, or a third element, raises
    // erExpectList2. numberIn then checks that each number lies in lo..hi.
    if (!l->rest || l->rest->IsEmpty() || (l->rest->rest && !l->rest->rest->IsEmpty()))
        throw eLogoException(erExpectList2, v);
    return {numberIn(l->element, lo, hi), numberIn(l->rest->element, lo, hi)};
}

tlogoobject* getAPos(tmultiobject* s) {
    // The absolute position is the top-left of the client area, in surface pixels, with no
    // conversion.
    const Rect c = textOf(s).client();
    return pointValue(static_cast<LReal>(c.left), static_cast<LReal>(c.top));
}
void moveClient(ttext& t, Point at) {
    const Rect c = t.client();
    t.setClient(Rect::fromSize(at.x, at.y, c.width(), c.height()));
}
void setAPos(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    Surface* surface = surfaceOfBox(t);
    if (!surface) throw eLogoException(erInvalidPlace, s);
    // The position is read as absolute pixels and rounded to the nearest whole point before the
    // client area is moved. Its size is kept.
    moveClient(t, nearestPoint(readPosition(v, *surface, false)));
}
tlogoobject* getPos(tmultiobject* s) {
    ttext& t = textOf(s);
    const Rect c = t.client();
    Surface* surface = surfaceOfBox(t);
    // Without a surface there is no Cartesian frame, so the raw pixel corner is returned.
    if (!surface) return pointValue(static_cast<LReal>(c.left), static_cast<LReal>(c.top));
    // The client's top-left pixel is converted to the surface's turtle coordinates, so pos and
    // setpos use the same frame as the turtles.
    const RealPoint p = surface->toCartesian({static_cast<LReal>(c.left), static_cast<LReal>(c.top)});
    return pointValue(p.x, p.y);
}
void setPos(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    Surface* surface = surfaceOfBox(t);
    if (!surface) throw eLogoException(erInvalidPlace, s);
    // The position is read in turtle coordinates and converted back to an absolute pixel before
    // the move.
    moveClient(t, surface->toAbsolutePixel(readPosition(v, *surface, true)));
}
// A size given by Logo stands as given: the box grows with its text only when the text changes.
void resizeClient(ttext& t, std::int64_t w, std::int64_t h) {
    const Rect c = t.client();
    t.setClient(Rect::fromSize(c.left, c.top, w, h));
}
tlogoobject* getSize(tmultiobject* s) {
    const Rect c = textOf(s).client();
    return pointValue(static_cast<LReal>(c.width()), static_cast<LReal>(c.height()));
}
void setSize(tmultiobject* s, tlogoobject* v) {
    // Each dimension must lie in 0..32767; a width or height out of that range is an error, not a
    // clamp.
    const auto [w, h] = readTwoNumbers(v, 0, 32767);
    resizeClient(textOf(s), w, h);
}
tlogoobject* getWidth(tmultiobject* s) { return makeInt(static_cast<int32_t>(textOf(s).client().width())); }
void setWidth(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    resizeClient(t, numberIn(v, 0, 32767), t.client().height());
}
tlogoobject* getHeight(tmultiobject* s) { return makeInt(static_cast<int32_t>(textOf(s).client().height())); }
void setHeight(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    resizeClient(t, t.client().width(), numberIn(v, 0, 32767));
}
tlogoobject* getShown(tmultiobject* s) { return makeBool(textOf(s).shown); }
void setShown(tmultiobject* s, tlogoobject* v) { textOf(s).setShown(truthOf(v)); }
tlogoobject* getHint(tmultiobject* s) { return makeRawWord(textOf(s).hint); }
void setHint(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    std::string text = v->PrintText(false);
    // A trailing NUL in the printed text is dropped, so the stored hint ends at the last visible
    // character.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    // The hint is kept in three places: the object (for the getter), the picture (for when the box
    // is not editing) and the native editor (for when it is). The editor's copy is written under
    // the controls lock.
    t.hint = text;
    t.picture->setHint(text);
    std::lock_guard guard(controlsLock());
    t.native->hint = std::move(text);
}

// ---- the text ----

// `value` without an input: the text, every break as CR LF. With the input true: the text line by
// line as the box shows it (wrapped lines apart), every line ended by CR LF.
std::string valueText(ttext& t, bool lines) {
    return read(t, [&](TextBoxControl& b) {
        const std::string& text = b.editor.document().text();
        // Without the input, the text keeps its own paragraph breaks, converted to CR LF.
        if (!lines) return rich::withCrLf(text);
        std::string out;
        // Each layout line's span of the text is copied and followed by CR LF, so one long
        // paragraph that the box wraps comes back as several lines.
        for (const rich::LayoutLine& l : b.layout.lines) {
            out.append(text, l.start, l.end - l.start);
            out += "\r\n";
        }
        return out;
    });
}

void primValue(ProcessContext& cx, int32_t n) {
    // `value` takes at most one input. With none, or with a false input, the text comes back as it
    // is stored.
    if (n > 1) throw eLogoException(erTooManyInputs);
    ttext& t = textOf(currentObject(cx));
    const bool lines = n == 1 && truthOf(input(cx, n, 0));
    Ref<tlogoobject> w = makeRawWord(valueText(t, lines));
    finish(cx, n, w.get());
}

tlogoobject* getValue(tmultiobject* s) { return makeRawWord(valueText(textOf(s), false)); }

// New content from the engine: the caret goes to the start and nothing is raised.
void replaceContent(ttext& t, rich::RichDocument doc) {
    // Replacing the document goes through the editor's edit step. The caret therefore moves to the
    // start, and the following contentChanged(false) lays out the new text without raising
    // onChange.
    t.box().edit([&](rich::RichEditor& e) { e.setDocument(std::move(doc)); });
    t.contentChanged(false);
}

rich::CharFormat contentFormat(ttext& t) {
    // The format of the first character is used, or the editor's base format when the text is
    // empty. New plain text therefore takes the look that the start of the old text had.
    return read(t, [](TextBoxControl& b) { return b.editor.document().formatAt(0, b.editor.baseFormat()); });
}

void setValue(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    // The printed value becomes a single run in one format; any formatting inside the old text is
    // lost.
    replaceContent(t, rich::RichDocument(v->PrintText(false), contentFormat(t)));
}

tlogoobject* getRichText(tmultiobject* s) {
    ttext& t = textOf(s);
    return makeRawWord(read(t, [](TextBoxControl& b) { return rich::writeRtf(b.editor.document()); }));
}
void setRichText(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    const std::string text = v->PrintText(false);
    const rich::CharFormat base = contentFormat(t);
    // Text that is no RTF is taken as plain text, as the value setter takes it.
    replaceContent(t, rich::isRtf(text) ? rich::readRtf(text, base).doc : rich::RichDocument(text, base));
}

tlogoobject* getFont(tmultiobject* s) {
    ttext& t = textOf(s);
    // The font reported is that of the selection, so a different selection can give a different
    // result.
    return fontValue(recordOf(read(t, [](TextBoxControl& b) { return b.editor.selectionFormat(); })));
}
void setFont(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    // The font value is read over the selection's current format, then applied only to the fields
    // it names.
    const auto [f, mask] = readFont(read(t, [](TextBoxControl& b) { return b.editor.selectionFormat(); }), v);
    applyToSelection(t, f, mask, false);
}
tlogoobject* getColour(tmultiobject* s) {
    ttext& t = textOf(s);
    return colourValue(static_cast<int32_t>(read(t, [](TextBoxControl& b) { return b.editor.selectionFormat().colour; })));
}
void setColour(tmultiobject* s, tlogoobject* v) {
    // Only ffColour is in the mask, so the other fields of this default-built format are never
    // applied.
    rich::CharFormat f;
    f.colour = rgbOfValue(v);
    applyToSelection(textOf(s), f, rich::ffColour, false);
}
tlogoobject* getBackground(tmultiobject* s) {
    ttext& t = textOf(s);
    return colourValue(static_cast<int32_t>(read(t, [](TextBoxControl& b) { return b.background; })));
}
void setBackground(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    const Rgb c = rgbOfValue(v);
    // The background is changed inside update. The picture is refreshed only when the box is not
    // editing, because while it is editing the editor itself is what shows.
    t.box().update([&] { t.box().background = c; });
    if (!t.editing) t.refreshPicture();
}

tlogoobject* getSelection(tmultiobject* s) {
    ttext& t = textOf(s);
    // Both ends are converted from editor offsets to Logo positions under one lock, so start and
    // length agree with each other.
    const auto [a, b] = read(t, [](TextBoxControl& x) {
        const std::string& text = x.editor.document().text();
        return std::make_pair(rich::toLogoPosition(text, x.editor.selectionStart()),
                              rich::toLogoPosition(text, x.editor.selectionEnd()));
    });
    ListBuilder l;
    l.append(makeInt(static_cast<int32_t>(a)));
    // The result is [start length], not [start end].
    l.append(makeInt(static_cast<int32_t>(b - a)));
    return l.finish();
}
// [start length] in Logo's counting; a negative length reaches to the end.
void setSelection(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    // Any 32-bit integer is accepted for either number; out-of-range positions are handled below
    // rather than rejected.
    const auto given = readTwoNumbers(v, -2147483647 - 1, 2147483647);
    const std::int64_t start = given.first, length = given.second;
    t.box().edit([&](rich::RichEditor& e) {
        const std::string& text = e.document().text();
        // A negative start is treated as 0. Both ends are converted from Logo positions to editor
        // offsets in the same text.
        const std::size_t a = rich::fromLogoPosition(text, static_cast<std::size_t>(std::max<std::int64_t>(start, 0)));
        // Examples: [3 2] selects from Logo position 3 to Logo position 5; [3 -1] selects from
        // position 3 to the end of the text.
        const std::size_t b = length < 0 ? text.size()
                                         : rich::fromLogoPosition(text, static_cast<std::size_t>(std::max<std::int64_t>(start, 0) + length));
        e.select(a, b);
    });
}
tlogoobject* getSelectedText(tmultiobject* s) {
    ttext& t = textOf(s);
    return makeRawWord(read(t, [](TextBoxControl& b) { return rich::withCrLf(b.editor.selectedText()); }));
}
void setSelectedText(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    const std::string text = v->PrintText(false);
    // The text replaces the selection through the editor's typing path. The change is then
    // reported as the program's own, with no onChange.
    t.box().edit([&](rich::RichEditor& e) { e.typeText(text, false); });
    t.contentChanged(false);
}

// ---- the flags ----

tlogoobject* getEditing(tmultiobject* s) { return makeBool(textOf(s).editing); }
// Turning editing on can end editing in another box; see setEditing.
void setEditing(tmultiobject* s, tlogoobject* v) { textOf(s).setEditing(truthOf(v)); }
tlogoobject* getTransparent(tmultiobject* s) { return makeBool(textOf(s).transparent); }
void setTransparent(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    t.transparent = truthOf(v);
    // Transparency affects only the rendered picture, so nothing needs redrawing while the editor
    // is showing.
    if (!t.editing) t.refreshPicture();
}
tlogoobject* getStayEditing(tmultiobject* s) { return makeBool(textOf(s).stayEditing); }
void setStayEditing(tmultiobject* s, tlogoobject* v) { textOf(s).stayEditing = truthOf(v); }
tlogoobject* getGrow(tmultiobject* s) { return makeBool(textOf(s).growWithValue); }
void setGrow(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    t.growWithValue = truthOf(v);
    // Calling contentChanged at once means that turning grow on enlarges a box whose text is
    // already too tall.
    t.contentChanged(false);
}
tlogoobject* getOneLine(tmultiobject* s) {
    ttext& t = textOf(s);
    return makeBool(read(t, [](TextBoxControl& b) { return b.oneLine; }));
}
// Turning it on cuts the text after its first line.
void setOneLine(tmultiobject* s, tlogoobject* v) {
    ttext& t = textOf(s);
    const bool on = truthOf(v);
    t.box().edit([&](rich::RichEditor& e) {
        // The flag and the cut happen in the same edit, so the editor never lays out a one-line
        // box that still holds several lines.
        t.box().oneLine = on;
        if (on) e.keepFirstLine();
    });
    t.contentChanged(false);
}
tlogoobject* getShowToolbar(tmultiobject* s) { return makeBool(textOf(s).toolbarWanted); }
void setShowToolbar(tmultiobject* s, tlogoobject* v) { textOf(s).showToolbar(truthOf(v)); }

// The rows of every control that text boxes take as they are.
const PropertyDef& controlProperty(PropertyRowId row) {
    // This is a linear search of the shared control rows. An unknown row falls back to the first
    // entry instead of failing.
    for (const PropertyDef& d : kControlProperties)
        if (d.row == row) return d;
    return kControlProperties[0];
}

std::vector<PropertyDef> textBoxProperties() {
    return {
        {prAPos, getAPos, setAPos},
        {prPos, getPos, setPos},
        {prSize, getSize, setSize},
        {prWidth, getWidth, setWidth},
        {prHeight, getHeight, setHeight},
        {prHint, getHint, setHint},
        controlProperty(prEnabled),
        {prShown, getShown, setShown},
        controlProperty(prFrozen),
        {prValue, getValue, setValue},
        {prRichText, getRichText, setRichText},
        {prFontText, getFont, setFont},
        {prColour, getColour, setColour},
        {prShowToolbar, getShowToolbar, setShowToolbar},
        {prBgcolourText, getBackground, setBackground},
        {prEditing, getEditing, setEditing},
        {prTransparent, getTransparent, setTransparent},
        {prStayEditing, getStayEditing, setStayEditing},
        {prSelection, getSelection, setSelection},
        {prSelectedText, getSelectedText, setSelectedText},
        {prGrowWithValue, getGrow, setGrow},
        {prOneLine, getOneLine, setOneLine},
    };
}

const std::vector<PropertyDef>& properties() {
    // The table is built once, on first use. Its data pointer is handed to declareProperties and
    // addPropertyProcedures, so it must stay in place.
    static const std::vector<PropertyDef> p = textBoxProperties();
    return p;
}

// ---- commands ----

ttext& me(ProcessContext& cx) { return textOf(currentObject(cx)); }

void primShowme(ProcessContext& cx, int32_t n) {
    me(cx).setShown(true);
    finish(cx, n, nullptr);
}
void primHideme(ProcessContext& cx, int32_t n) {
    me(cx).setShown(false);
    finish(cx, n, nullptr);
}
void primDotSetpos(ProcessContext& cx, int32_t n) {
    setPos(&me(cx), input(cx, n, 0));
    finish(cx, n, nullptr);
}
void primDotSetapos(ProcessContext& cx, int32_t n) {
    setAPos(&me(cx), input(cx, n, 0));
    finish(cx, n, nullptr);
}
void primToFront(ProcessContext& cx, int32_t n) {
    me(cx).restack(true);
    finish(cx, n, nullptr);
}
void primToBack(ProcessContext& cx, int32_t n) {
    me(cx).restack(false);
    finish(cx, n, nullptr);
}
void primPrintme(ProcessContext& cx, int32_t) {
    // me(cx) runs first, so a box that does not exist yet raises erInitText before erNoPrint is
    // reached.
    me(cx);
    throw eLogoException(erNoPrint);
}
void primStamp(ProcessContext& cx, int32_t n) {
    ttext& t = me(cx);
    // While the box is editing its picture is not kept up to date, so the picture is refreshed
    // before it is stamped.
    if (t.editing) t.refreshPicture();
    t.picture->stamp();
    finish(cx, n, nullptr);
}
void primPicture(ProcessContext& cx, int32_t n) {
    ttext& t = me(cx);
    // The image is rendered fresh from the editor whatever the mode, and the cached picture is not
    // touched.
    Ref<tlogoobject> image = makeImage(imageFromPicture(t.renderPicture()));
    finish(cx, n, image.get());
}
void primSetWholeFont(ProcessContext& cx, int32_t n) {
    ttext& t = me(cx);
    // The font is read over the first character's format, not the selection's, and is applied with
    // whole set to true, so the entire text and the base format take it.
    const auto [f, mask] = readFont(contentFormat(t), input(cx, n, 0));
    applyToSelection(t, f, mask, true);
    finish(cx, n, nullptr);
}

const PrimitiveRow& controlCommand(const char* name) {
    for (const PrimitiveRow& r : kControlCommands)
        if (std::strcmp(r.name, name) == 0) return r;
    // As with the properties, an unknown name falls back to the first command row.
    return kControlCommands[0];
}

std::vector<PrimitiveRow> textBoxCommands() {
    return {
        {"showme", DescKind::Main, 0, false, etFun, primShowme},
        {"hideme", DescKind::Main, 0, false, etFun, primHideme},
        controlCommand("enable"),
        controlCommand("disable"),
        {".setpos", DescKind::Main, 1, false, etFun, primDotSetpos},
        {".setapos", DescKind::Main, 1, false, etFun, primDotSetapos},
        controlCommand("startMove"),
        {"toFront", DescKind::Main, 0, false, etFun, primToFront},
        {"toBack", DescKind::Main, 0, false, etFun, primToBack},
        {"printme_text", DescKind::Main, 0, false, etFun, primPrintme},
        {"stamp_text", DescKind::Main, 0, false, etFun, primStamp},
        {"picture_text", DescKind::Main, 0, false, etFun, primPicture},
        {"setWholeFont", DescKind::Main, 1, false, etFun, primSetWholeFont},
        // `value` takes an optional input, which a setting's getter does not.
        {"value", DescKind::Main, 0, true, etFun, primValue},
    };
}

// ---- printtotextbox ----

// Printed text appended to a box, as the engine's own change (no onChange). Once the box is
// erased nothing more is written.
class TextBoxSink : public TextOutputSink {
public:
    explicit TextBoxSink(ttext* box) : m_box(box) {}
    // Once the box is erased, or has no editor, the write is dropped silently rather than raising
    // an error during printing.
    void write(const std::string& text) override {
        if (m_box->erased || !m_box->native) return;
        // The text is appended at the end whatever the selection is. contentChanged(false) then
        // grows the box or refreshes its picture without raising onChange.
        m_box->box().edit([&](rich::RichEditor& e) { e.appendText(text); });
        m_box->contentChanged(false);
    }

private:
    // The sink holds a Ref to the box, so the object stays alive while output is directed to it,
    // even after it is erased.
    Ref<ttext> m_box;
};

void primPrinttotextbox(ProcessContext& cx, int32_t n) {
    tlogoobject* target = input(cx, n, 0);
    // An empty list turns printing into a text box off.
    if (isEmptyList(target)) {
        openTextOutput(nullptr);
        finish(cx, n, nullptr);
        return;
    }
    tmultiobject* obj = nullptr;
    // A failed lookup is not passed on as it is. It ends in the same erNoTextboxName error as a
    // name that finds something that is not a live text box.
    try {
        obj = findObject(currentObject(cx), target);
    } catch (const eLogoException&) {
        obj = nullptr;
    }
    auto* box = dynamic_cast<ttext*>(obj);
    if (!box || box->erased || !box->native) throw eLogoException(erNoTextboxName, target);
    // Each call replaces the previous output target with a new sink for this box.
    openTextOutput(std::make_shared<TextBoxSink>(box));
    finish(cx, n, nullptr);
}

const PrimitiveRow kTextBoxPrimitives[] = {
    {"printtotextbox", DescKind::Main, 1, false, etFun, primPrinttotextbox},
};

const ControlNative<ttext> kTextNative;

} // namespace

// ---- the object ----

ttext::ttext(bool instance)
    : tControlObject(instance), LogoControl(static_cast<tmultiobject&>(*this), erInitText) {
    // needsPlace is set so that creation expects a position for the box.
    needsPlace = true;
}

ttext::~ttext() {
    // The box is removed from both shared pointers here as well as in OnErased, so a box destroyed
    // without being erased leaves no dangling entry behind.
    g_boxes.erase(std::remove(g_boxes.begin(), g_boxes.end(), this), g_boxes.end());
    if (g_editing == this) g_editing = nullptr;
    if (toolbar && layer) {
        std::lock_guard guard(controlsLock());
        // The toolbar is taken out of the layer under the controls lock before the unique_ptr
        // frees it.
        layer->remove(toolbar.get());
    }
}

void ttext::OnCreate(ProcessContext& cx) {
    // Creation runs only once, only for instances, and never for a box that already has an editor
    // or was erased.
    if (!isInstance || native || erased) return;
    ControlCreation made(cx, *this);
    InitParams& params = made.params;
    tmultiobject* cls = made.cls;
    // The client area: 100 x 100 unless the size says otherwise; the frame goes around it.
    std::int64_t w = 100, h = 100;
    readControlSize(params, cls, w, h);
    const Point at = readControlPlace(params, made.surface, nullptr);
    const bool shownParam = readShown(params);
    bool oneLine = false, editingParam = false;
    // Each of these settings is taken from the creation parameters or else from the class; when
    // neither gives it, the default above stays.
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prOneLine)) oneLine = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prGrowWithValue)) growWithValue = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prEditing)) editingParam = truthOf(v.get());

    auto n = std::make_unique<TextBoxControl>();
    n->owner = this;
    n->oneLine = oneLine;
    n->editor.setBaseFormat(defaultFormat());
    // Shrinking by -kBorder grows the rectangle by the border on every side. For example, a 100 x
    // 100 client area at (10, 10) gets an outer rectangle that starts kBorder pixels further up
    // and to the left.
    n->rect = look::shrink(Rect::fromSize(at.x, at.y, w, h), -TextBoxControl::kBorder);
    // The editor starts hidden; applyVisibility or setEditing at the end decides what shows.
    n->visible = false;
    attachNative(made.surface, std::move(n));
    picture = std::make_unique<TextPicture>(made.surface);
    toolbar = std::make_unique<FontToolbar>(box(), uiString("FontForm", "$"));
    toolbar->owner = this;
    {
        std::lock_guard guard(controlsLock());
        toolbar->rect = Rect::fromSize(0, 0, FontToolbar::kWidth, FontToolbar::kHeight);
        layer->add(toolbar.get());
    }
    declareProperties(this, properties().data(), properties().size());
    g_boxes.push_back(this);
    shown = shownParam;
    // An empty edit runs the editor's edit step once, before fitOneLine reads the layout's first
    // line.
    box().edit([](rich::RichEditor&) {});
    if (oneLine) fitOneLine();
    refreshPicture();
    geometryChanged();
    // Editing is started last, when the picture, geometry and toolbar all exist; setEditing then
    // sets the visibility itself.
    if (editingParam) setEditing(true);
    else applyVisibility();
}

void ttext::OnErased() {
    if (g_editing == this) g_editing = nullptr;
    g_boxes.erase(std::remove(g_boxes.begin(), g_boxes.end(), this), g_boxes.end());
    // The layer first forgets the toolbar, then removes it under the lock, and repaints its old
    // area only after the lock is released.
    if (toolbar && layer) {
        layer->forget(toolbar.get());
        Rect r;
        {
            std::lock_guard guard(controlsLock());
            r = toolbar->surfaceRect();
            layer->remove(toolbar.get());
        }
        layer->repaint(r);
    }
    // The toolbar and the picture go before the editor is detached, so neither is left pointing at
    // it.
    toolbar.reset();
    picture.reset();
    detachNative();
}

bool ttext::SavesProperty(PropertyRowId row) const {
    // The content is saved once, with its formats, as richText; what the selection holds follows
    // from it.
    return row != prValue && row != prFontText && row != prColour && row != prSelectedText;
}

Rect ttext::client() {
    std::lock_guard guard(controlsLock());
    return box().clientRect();
}

void ttext::setClient(const Rect& r) {
    // Negative widths or heights become 0, so the client area is never inverted.
    const Rect c = Rect::fromSize(r.left, r.top, std::max<std::int64_t>(r.width(), 0), std::max<std::int64_t>(r.height(), 0));
    bool resized = false;
    box().update([&] {
        TextBoxControl& b = box();
        // Only a change of size relays out the text and moves the view to the caret; a pure move
        // skips both.
        resized = b.clientRect().width() != c.width() || b.clientRect().height() != c.height();
        b.rect = look::shrink(c, -TextBoxControl::kBorder);
        if (resized) {
            b.relayout();
            b.keepCaretInSight();
        }
    });
    geometryChanged();
    // Only a resize changes the rendered picture. A move just shifts it through geometryChanged,
    // and while editing the editor is what shows.
    if (resized && !editing) refreshPicture();
}

void ttext::geometryChanged() {
    const Rect c = client();
    // The picture and the toolbar follow the client area after every move or resize.
    picture->moveTo({c.left, c.top});
    placeToolbar();
}

bool ttext::takesEvents() { return shown && !erased; }

std::optional<std::pair<Surface*, Rect>> ttext::shownArea() {
    if (!shown || !native) return std::nullopt;
    // While editing, the area is the editor's own. Otherwise it is the client rectangle on the
    // picture's surface, or nothing when the picture has no surface.
    if (editing) return LogoControl::shownArea();
    Surface* s = picture->surface();
    if (!s) return std::nullopt;
    return std::make_pair(s, client());
}

// ---- modes ----

void ttext::applyVisibility() {
    // Exactly one of the editor and the picture shows when the box is shown, and neither when it
    // is hidden. The toolbar needs the box shown and toolbarWanted set.
    setVisible(shown && editing);
    picture->setShown(shown && !editing);
    const bool bar = shown && toolbarWanted;
    // The layer forgets the toolbar before it is hidden.
    if (!bar && layer) layer->forget(toolbar.get());
    toolbar->update([&] { toolbar->visible = bar; });
}

void ttext::setEditing(bool on) {
    if (on == editing) return;
    if (on) {
        // One box edits at a time, unless boxes stay editing.
        if (!stayEditing) {
            if (g_editing && g_editing != this && !g_editing->stayEditing) g_editing->setEditing(false);
            g_editing = this;
        }
        editing = true;
        // The editor shows the start of the text, wherever its caret is.
        box().update([&] { box().scrollY = 0; });
        applyVisibility();
        if (shown) setFocusedControl(native.get());
        return;
    }
    // The picture is refreshed while editing is still true, so the picture that appears matches
    // what the editor showed.
    refreshPicture();
    editing = false;
    NativeControl* focused = focusedControl();
    // Focus is cleared only if it is on this box's editor or toolbar, so focus held by another
    // control is left alone.
    if (focused == native.get() || focused == toolbar.get()) setFocusedControl(nullptr);
    if (g_editing == this) g_editing = nullptr;
    applyVisibility();
}

void ttext::setShown(bool on) {
    if (on == shown) return;
    shown = on;
    applyVisibility();
    // The shown event is raised only when a box becomes shown, not when it is hidden.
    if (on) events.shown(this);
}

void ttext::restack(bool front) {
    // The editor and the picture are both restacked, so the order holds in either mode.
    box().update([&] {
        if (!layer) return;
        if (front) layer->toFront(native.get());
        else layer->toBack(native.get());
    });
    if (front) picture->toFront();
    else picture->toBack();
}

// ---- content ----

tLogoPicture ttext::renderPicture() {
    std::lock_guard guard(controlsLock());
    return box().renderPicture(transparent);
}

void ttext::refreshPicture(bool always) {
    tLogoPicture p;
    {
        std::lock_guard guard(controlsLock());
        // Without always set, an up-to-date picture is not rendered again. The render and
        // pictureShown happen under one lock so that no edit can fall between them.
        if (!always && !box().pictureStale()) return;
        p = box().renderPicture(transparent);
        box().pictureShown();
    }
    // The new picture is handed over after the controls lock is released.
    picture->setPicture(p);
}

void ttext::contentChanged(bool byUser) {
    // Only user changes mark the project changed and raise onChange; raiseCoalesced is used for
    // those.
    if (byUser) markProjectChanged();
    if (read(*this, [](TextBoxControl& b) { return b.oneLine; })) {
        // A one-line box holds no break, whatever gives it text.
        box().edit([](rich::RichEditor& e) { e.keepFirstLine(); });
        fitOneLine();
    } else {
        grow();
    }
    // The picture is refreshed here only when stale, and never while editing.
    if (!editing) refreshPicture(false);
    if (byUser) events.raiseCoalesced(this, evOnChange);
}

// A one-line box is as tall as its line, one pixel more.
void ttext::fitOneLine() {
    // The height is the first layout line's height plus one pixel; for example, a 16-pixel line
    // gives a client height of 17.
    const std::int64_t h = read(*this, [](TextBoxControl& b) { return b.layout.lines.front().height; }) + 1;
    const Rect c = client();
    if (c.height() != h) setClient(Rect::fromSize(c.left, c.top, c.width(), h));
}

// The box grows downwards to hold its text, cut at the bottom of its page or pane; it never
// shrinks, and does not grow while frozen or while its frame is dragged.
void ttext::grow() {
    // A box that is not set to grow, is frozen, or is being resized by its frame keeps its size.
    if (!growWithValue || mouseStateOf(this).frozen || box().resizing()) return;
    // The height needed is the laid-out text plus the top and bottom margins.
    const std::int64_t needed = read(*this, [](TextBoxControl& b) { return b.layout.height; }) + 2 * rich::kMarginY;
    const Rect c = client();
    if (c.height() >= needed) return;
    std::int64_t h = needed;
    Surface* s = surfaceOfBox(*this);
    // When the needed height would pass the surface's bottom, the box grows only to that bottom,
    // never below its current height. Example: top 300, surface 400, needed 150: 450 > 400, so h =
    // max(current, 100).
    if (s && c.top + h > s->height()) {
        h = std::max(c.height(), s->height() - c.top);
    } else {
        // When the whole text fits, the view is scrolled back to the start.
        box().update([&] { box().scrollY = 0; });
    }
    if (h != c.height()) setClient(Rect::fromSize(c.left, c.top, c.width(), h));
    box().update([&] { box().keepCaretInSight(); });
}

// ---- the font toolbar ----

// Centred above the box, 5 pixels above its top, kept on its surface.
void ttext::placeToolbar() {
    if (!toolbar) return;
    Surface* s = surfaceOfBox(*this);
    const Rect outer = read(*this, [](TextBoxControl& b) { return b.rect; });
    // x centres the toolbar over the outer rectangle, and y puts the toolbar's bottom 5 pixels
    // above the box's top.
    std::int64_t x = outer.left + (outer.width() - FontToolbar::kWidth) / 2;
    std::int64_t y = outer.top - 5 - FontToolbar::kHeight;
    if (s) {
        // On a surface, the toolbar is clamped inside it; near the top edge, y becomes 0 and the
        // toolbar can cover the box.
        x = std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(s->width() - FontToolbar::kWidth, 0));
        y = std::clamp<std::int64_t>(y, 0, std::max<std::int64_t>(s->height() - FontToolbar::kHeight, 0));
    }
    toolbar->update([&] { toolbar->rect = Rect::fromSize(x, y, FontToolbar::kWidth, FontToolbar::kHeight); });
}

void ttext::showToolbar(bool on) {
    toolbarWanted = on;
    placeToolbar();
    applyVisibility();
}

void ttext::toolbarFormat(const rich::CharFormat& format, std::uint32_t mask) {
    box().edit([&](rich::RichEditor& e) { e.applyFormat(format, mask); });
    // Formats from the toolbar count as the user's changes, so they mark the project and raise
    // onChange.
    contentChanged(true);
}

void ttext::toolbarToggle(rich::FormatField field) {
    box().edit([&](rich::RichEditor& e) { e.toggle(field); });
    contentChanged(true);
}

void ttext::toolbarDone() {
    // Focus goes back to the editor only when the box is editing and shown.
    if (editing && shown) setFocusedControl(native.get());
}

// ---- what the editor asks ----

void ttext::keyPressed() { releaseActiveToolButton(); }

bool ttext::leaveAsked() {
    // A box that stays editing refuses to leave, and the editor is told so by the false result.
    if (stayEditing) return false;
    setEditing(false);
    return true;
}

// F9 shows or hides the toolbar, unless the engine's option fkeys took the function keys.
bool ttext::toolbarKey() {
    // Any nonzero function-key mode means the engine has the function keys, and the key is not
    // taken.
    if (engineOptions().functionKeyMode != 0) return false;
    showToolbar(!toolbarWanted);
    toolbarDone();
    return true;
}

// One-line boxes and frozen boxes cannot be resized by their frame.
bool ttext::resizable() { return !box().oneLine && !mouseStateOf(this).frozen; }

void ttext::resizedByUser(const Rect& outer) {
    markProjectChanged();
    // The user drags the outer frame; shrinking by kBorder gives the client area that setClient
    // expects.
    setClient(look::shrink(outer, TextBoxControl::kBorder));
}

void ttext::focusEntered() { restack(true); }

// ---- registering ----

tmultiobject* textBoxOfPicture(const SurfaceObject* object) {
    // A picture hit on the page is mapped back to its box; erased boxes are skipped.
    for (ttext* t : g_boxes)
        if (t->picture.get() == object && !t->erased) return t;
    return nullptr;
}

void registerTextBoxClass(tMainLogoObject& main) {
    auto* cls = makeVisibleClass<ttext>(main, clTextBox, "textbox", kTextNative);
    const std::vector<PrimitiveRow> commands = textBoxCommands();
    const std::vector<PropertyDef>& props = properties();
    // Property procedures and the box's own commands go on the class, while printtotextbox goes on
    // the main object.
    addPropertyProcedures(cls->procedures, props.data(), props.size());
    addPrimitives(cls->procedures, commands.data(), commands.size());
    addPrimitives(main.procedures, kTextBoxPrimitives);
}

} // namespace qm
