// `setmousecursor`: the numbered cursors, pictures and cursor files made into the picture cursor.
#include "graphics/mouse_cursor.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "interp/dictionary.h"
#include "graphics/surface/shape_graphic.h"
#include "graphics/logo_image.h"
#include "graphics/image/picture_files.h"
#include "graphics/paint_prims.h"
#include "primitives/registry.h"
#include "resources/embedded_resources.h"

namespace qm {

namespace {

MouseCursor g_cursor;
bool g_setByProject = false;
MouseCursorListener g_listener;

void apply(MouseCursor cursor) {
    g_cursor = std::move(cursor);
    g_setByProject = true;
    if (g_listener) g_listener(g_cursor);
}

// The engine's own cursors, numbers 16 to 39, by the names of their resources. The turtle is the
// built-in turtle's first picture; the others are cursor files among the engine's resources.
constexpr const char* kOwnCursors[] = {"turtle", "pane", "button", "text", "wave", "midi", "video", "hslide",
                                       "vslide", "select", "fill", "pencil", "line", "rectangle",
                                       "rectanglefilled", "ellipse", "ellipsefilled", "spray", "erase", "web",
                                       "hand", "weblink", "colorpicker", "melody"};
constexpr int kFirstOwnCursor = 16;

// Made once, at start-up, as the engine loads its own cursors.
std::vector<MouseCursor> g_ownCursors;

MouseCursor numbered(int n) {
    MouseCursor c;
    if (n == 4 || n == 11 || n == 15) {
        c.kind = MouseCursor::Kind::Hidden;
    } else if (n >= 1 && n <= 14) {
        c.kind = MouseCursor::Kind::Numbered;
        c.number = n;
    } else if (n == kFirstOwnCursor) {
        return builtInCursor(n);  // the turtle as the engine wears it now
    } else if (n > kFirstOwnCursor && static_cast<size_t>(n - kFirstOwnCursor) < g_ownCursors.size()) {
        return g_ownCursors[static_cast<size_t>(n - kFirstOwnCursor)];
    }
    return c;
}

bool endsWithCursorExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return tail == ".CUR" || tail == ".ANI";
}

void primSetmousecursor(ProcessContext& cx, int32_t n) {
    tlogoobject* v = input(cx, n, 0);
    if (v->IsImage()) {
        const tLogoPicture* p = static_cast<tLogoImage*>(v)->data.firstPicture();
        if (!p || !p->colour) {
            apply(numbered(11));
        } else {
            apply(cursorFromPicture(*p));
        }
    } else if ((v->IsList() || v->IsWord()) && v->IsEmpty()) {
        apply(MouseCursor{});
    } else if (v->IsNumber()) {
        apply(numbered(v->ToIntRange(0, 39)));
    } else if (v->IsList()) {
        apply(cursorFromPicture(pictureInput(cx, v)));
    } else if (v->IsWord() && endsWithCursorExtension(v->PrintText(false))) {
        // A cursor file is found as every file a project names is (in the project's stream, then
        // beside it), with its hot spot and, animated, all its steps; one that cannot be read
        // leaves the default arrow, without an error.
        MouseCursor c;
        try {
            c = cursorFromFile(loadImageByName(v->PrintText(false), false, LoadMode::AllFrames));
        } catch (const eLogoException&) {
        }
        apply(std::move(c));
    } else if (v->IsWord()) {
        const ImageData image = loadImageByName(v->PrintText(false), false, LoadMode::FirstFrame);
        const tLogoPicture* p = image.firstPicture();
        if (!p || !p->colour) throw eLogoException(erEmptyImage, v);
        apply(cursorFromPicture(*p));
    } else {
        throw eLogoException(erExpectImage, v);
    }
    finish(cx, n, nullptr);
}

const PrimitiveRow kCursorPrimitives[] = {
    {"setmousecursor", DescKind::Main, 1, false, etFun, primSetmousecursor},
};

} // namespace

MouseCursor cursorFromPicture(const tLogoPicture& p) {
    MouseCursor c;
    c.kind = MouseCursor::Kind::Picture;
    const std::int32_t w = p.width(), h = p.height();
    const std::int32_t fw = std::min(w, kCursorSide), fh = std::min(h, kCursorSide);
    c.colour = *Bitmap::create(kCursorSide, kCursorSide, kBlack);
    c.mask = *Bitmap::create(kCursorSide, kCursorSide, p.mask ? kWhite : kBlack);
    // Nearest pixels of the picture for each pixel of the fitted area (the identity when it fits).
    for (std::int32_t y = 0; y < fh; ++y) {
        const std::int32_t sy = static_cast<std::int32_t>(std::int64_t{y} * h / fh);
        for (std::int32_t x = 0; x < fw; ++x) {
            const std::int32_t sx = static_cast<std::int32_t>(std::int64_t{x} * w / fw);
            c.colour.row(y)[x] = p.colour->row(sy)[sx];
            if (p.mask) c.mask.row(y)[x] = p.mask->row(sy)[sx];
        }
    }
    c.hot = {w > kCursorSide ? std::int64_t{p.hotX} * kCursorSide / w : p.hotX,
             h > kCursorSide ? std::int64_t{p.hotY} * kCursorSide / h : p.hotY};
    return c;
}

MouseCursor cursorFromFile(const ImageData& image) {
    const tLogoFrame* frame = image.frame(0);
    if (!frame || frame->count() == 0 || !frame->steps[0].colour) return MouseCursor{};
    MouseCursor c = cursorFromPicture(frame->steps[0]);
    if (frame->count() < 2) return c;
    for (const tLogoPicture& step : frame->steps) {
        if (!step.colour) continue;
        MouseCursor fitted = cursorFromPicture(step);
        c.steps.push_back({std::move(fitted.colour), std::move(fitted.mask), fitted.hot, step.delay});
    }
    return c;
}

MouseCursor builtInCursor(int number) {
    if (number < kFirstOwnCursor || number >= kFirstOwnCursor + static_cast<int>(std::size(kOwnCursors))) return {};
    if (number == kFirstOwnCursor) {
        if (const tLogoPicture* p = defaultTurtleImage().firstPicture(); p && p->colour) return cursorFromPicture(*p);
        return {};
    }
    const auto bytes = findResource(kOwnCursors[number - kFirstOwnCursor], "CUR");
    if (!bytes) return {};
    auto image = readIco(*bytes);
    return image ? cursorFromFile(image.value()) : MouseCursor{};
}

void setMouseCursorListener(MouseCursorListener listener) { g_listener = std::move(listener); }
const MouseCursor& currentMouseCursor() { return g_cursor; }
bool cursorSetByProject() { return g_setByProject; }
void setCursorSetByProject(bool set) { g_setByProject = set; }

void registerCursorPrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kCursorPrimitives);
    // The engine's own cursors are loaded once, at start-up.
    if (g_ownCursors.empty())
        for (int n = kFirstOwnCursor; n < kFirstOwnCursor + static_cast<int>(std::size(kOwnCursors)); ++n)
            g_ownCursors.push_back(builtInCursor(n));
}

} // namespace qm
