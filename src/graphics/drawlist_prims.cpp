// The Logo side of drawing lists: keywords in the current language, the turtle commands that draw a
// drawing list into the background (drawlist, polygon, outline, drawspline, drawvectors, ellipse,
// filledellipse), and topoints and tovectors on lists.
#include "graphics/drawlist_prims.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "interp/dictionary.h"
#include "graphics/graphic_props.h"
#include "values/language.h"
#include "primitives/registry.h"
#include "graphics/drawlist/vector_shape.h"
#include "objects/multiobject.h"
#include "primitives/value_methods.h"

namespace qm {

namespace {

// The keywords the compiler can recognise. The spelling table is built in this order, so a
// spelling shared by two keywords resolves to the earlier one.
constexpr DrawKeyword kAllKeywords[] = {
    DrawKeyword::PenUp,       DrawKeyword::PenDown,    DrawKeyword::Polygon,       DrawKeyword::PenColour,
    DrawKeyword::FillColour,  DrawKeyword::FillPattern, DrawKeyword::PenWidth,     DrawKeyword::PenPattern,
    DrawKeyword::Circle,      DrawKeyword::Ellipse,    DrawKeyword::FilledCircle,  DrawKeyword::FilledEllipse,
    DrawKeyword::Dot,         DrawKeyword::Point,      DrawKeyword::Pos,           DrawKeyword::Heading,
    DrawKeyword::Outline,     DrawKeyword::DrawSpline, DrawKeyword::DrawVectors,   DrawKeyword::Font,
    DrawKeyword::Label,       DrawKeyword::Label2,     DrawKeyword::Forward,       DrawKeyword::Back,
    DrawKeyword::Right,       DrawKeyword::Left,       DrawKeyword::Repeat,
};

// Every spelling of every keyword in the current language, made once per language. The property
// keywords are spelled as the properties' getters are.
struct KeywordTable {
    // The language the words were built for, compared with currentLanguage() on every lookup so
    // that a change of language rebuilds the table.
    std::string language;
    // Pairs of spelling and keyword, grouped by keyword in kAllKeywords order, with each keyword's
    // synonyms in the order synonyms() gives them.
    std::vector<std::pair<std::string, DrawKeyword>> words;
};

// Rebuilds the shared table when the language has changed, strips one leading quote, then searches
// linearly with sameName; a word that matches no spelling gives DrawKeyword::None.
DrawKeyword lookupKeyword(std::string_view word) {
    static std::mutex lock;
    static KeywordTable table;
    // One guard covers both the rebuild and the search, so no caller can search a table that
    // another caller is clearing and refilling.
    std::lock_guard guard(lock);
    // The empty check makes the first call build the table even when the language string equals
    // the default-constructed empty one.
    if (table.language != currentLanguage() || table.words.empty()) {
        table.language = currentLanguage();
        table.words.clear();
        for (DrawKeyword k : kAllKeywords)
            for (std::string& w : synonyms("dict", drawKeywordName(k))) table.words.emplace_back(std::move(w), k);
    }
    std::string_view text = word;
    // Only one quote is removed, so "polygon and polygon find the same keyword but ""polygon does
    // not.
    if (!text.empty() && text[0] == '"') text.remove_prefix(1);
    for (const auto& [w, k] : table.words)
        if (sameName(w, text)) return k;
    return DrawKeyword::None;
}

} // namespace

DrawListEnv logoDrawListEnv(ProcessContext* cx) {
    DrawListEnv env;
    env.keyword = lookupKeyword;
    env.isAny = [](tlogoobject* v) { return isAny(v); };
    env.colour = [](tlogoobject* v) { return rgbOfValue(v); };
    // The lambda holds the raw context pointer, so the environment must not be used after that
    // context ends; with a nil context or no yield point there is no checkpoint.
    if (cx && cx->yieldPoint) env.checkpoint = [cx] { cx->yieldPoint(*cx); };
    return env;
}

// The turtle's settings are copied when this is called, so later pen or fill changes do not reach
// a shape that is already built.
DrawSetup turtleDrawSetup(const Turtle& t) {
    DrawSetup setup;
    setup.penColour = t.penColour();
    setup.penWidth = t.penWidth();
    setup.penPattern = t.penPattern();
    setup.fillColour = t.fillColour();
    setup.fillPattern = t.fillPattern();
    setup.font = t.font();
    return setup;
}

std::unique_ptr<VectorLook> vectorShapeFor(const Turtle& t, tlogoobject* shape) {
    auto vectors = std::make_unique<VectorShape>();
    // If set throws, the unique_ptr frees the half-made shape and nothing is returned;
    // currentContext() may be nil, and then the compile has no checkpoint.
    vectors->set(shape, turtleDrawSetup(t), logoDrawListEnv(currentContext()));
    return vectors;
}

namespace {

// A drawing list drawn by a turtle: its pen, fill and font, its heading, its position as the origin,
// scale 1, clipped to its range.
void drawForTurtle(ProcessContext& cx, Turtle& t, tlogoobject* list) {
    tDrawingList d;
    d.compile(list, turtleDrawSetup(t), logoDrawListEnv(&cx));
    // A list that compiles to nothing draws nothing, and no surface is touched.
    if (d.empty()) return;
    Surface* s = t.surface();
    if (!s) return;
    const RealPoint at = t.absolutePosition();
    d.layout(static_cast<double>(at.x), static_cast<double>(at.y), 1, 1, static_cast<double>(t.heading()));
    const Rect bounds = d.boundingRect();
    // Empty bounds mean there is nothing to draw and no region to invalidate.
    if (bounds.empty()) return;
    {
        // The background lock is held only while painting; the invalidation below runs after it is
        // released.
        std::lock_guard backgroundGuard(s->backgroundLock());
        Canvas canvas(s->background());
        // Only drawing is clipped to the range; the whole bounding rectangle is still invalidated
        // afterwards.
        if (t.range()) canvas.setClip(t.range()->toRect());
        d.draw(canvas, bounds);
    }
    s->invalidate(bounds, 1);
}

void primDrawlist(ProcessContext& cx, int32_t n) {
    drawForTurtle(cx, turtleOf(cx), input(cx, n, 0));
    // Passing nullptr finishes as a command with no output.
    finish(cx, n, nullptr);
}

// A figure command: the drawing list made of its keyword and its input.
void figure(ProcessContext& cx, int32_t n, DrawKeyword k) {
    Turtle& t = turtleOf(cx);
    // The keyword is the first spelling in the current language, so lookupKeyword finds it again.
    // For example, polygon [[0 0] [10 0] [0 10]] becomes the list [polygon [[0 0] [10 0] [0 10]]].
    Ref<tlogoobject> keyword = makeRawWord(firstWord("dict", drawKeywordName(k)));
    Ref<tLogoList> list = makeCell(keyword.get(), makeCell(input(cx, n, 0), nullptr));
    drawForTurtle(cx, t, list.get());
    finish(cx, n, nullptr);
}

void primPolygon(ProcessContext& cx, int32_t n) { figure(cx, n, DrawKeyword::Polygon); }
void primOutline(ProcessContext& cx, int32_t n) { figure(cx, n, DrawKeyword::Outline); }
void primDrawspline(ProcessContext& cx, int32_t n) { figure(cx, n, DrawKeyword::DrawSpline); }
void primDrawvectors(ProcessContext& cx, int32_t n) { figure(cx, n, DrawKeyword::DrawVectors); }
void primEllipse(ProcessContext& cx, int32_t n) { figure(cx, n, DrawKeyword::Ellipse); }
void primFilledellipse(ProcessContext& cx, int32_t n) { figure(cx, n, DrawKeyword::FilledEllipse); }

// The same rows go to the main object and to the turtle class.
const PrimitiveRow kDrawListTurtlePrimitives[] = {
    {"drawlist", DescKind::Main, 1, false, etFun, primDrawlist},
    {"polygon", DescKind::Main, 1, false, etFun, primPolygon},
    {"outline", DescKind::Main, 1, false, etFun, primOutline},
    {"drawspline", DescKind::Main, 1, false, etFun, primDrawspline},
    {"drawvectors", DescKind::Main, 1, false, etFun, primDrawvectors},
    {"ellipse", DescKind::Main, 1, false, etFun, primEllipse},
    {"filledellipse", DescKind::Main, 1, false, etFun, primFilledellipse},
};

// ---- topoints and tovectors ----

LReal tidy(LReal v) { return v == 0 ? LReal{0} : v; }  // no negative zero in the output

// Substitutes the list, collects its figures, and outputs their points in order with an empty list
// between figures. For vectors, each point becomes its difference from the point before it. For
// example, figures [[0 0] [10 0]] and [[10 5]] give [0 0] [10 0] [] [10 5] as points and [0 0] [10
// 0] [] [0 5] as vectors.
tlogoobject* figuresValue(ProcessContext& cx, tlogoobject* self, bool vectors) {
    Ref<tlogoobject> replaced = substituteList(cx, static_cast<tLogoList*>(self), false);
    const auto figures = drawingListFigures(replaced.get(), logoDrawListEnv(&cx));
    ListBuilder out;
    // Vectors start from [0 0], and last is carried across figures, so the first vector of a
    // figure is measured from the end of the figure before it.
    DrawPoint last{0, 0};
    bool first = true;
    for (const auto& f : figures) {
        // Gaps go only between figures, never before the first or after the last.
        if (!first) {
            Ref<tlogoobject> gap = makeEmptyList();
            out.append(gap.get());
        }
        first = false;
        for (const DrawPoint& p : f) {
            Ref<tlogoobject> v = vectors ? pointValue(tidy(p.x - last.x), tidy(p.y - last.y)) : pointValue(p.x, p.y);
            out.append(v.get());
            last = p;
        }
    }
    return out.finish();
}

tlogoobject* mTopoints(ProcessContext& cx, tlogoobject* self, tlogoobject**, int32_t) {
    return figuresValue(cx, self, false);
}
tlogoobject* mTovectors(ProcessContext& cx, tlogoobject* self, tlogoobject**, int32_t) {
    return figuresValue(cx, self, true);
}

const MethodRow kFigureMethods[] = {
    {"topoints", 0, etFun, mTopoints},
    {"tovectors", 0, etFun, mTovectors},
};

const PrimitiveRow kFigureSends[] = {
    {"topoints", DescKind::SendEnd, 1, false, etFun, nullptr},
    {"tovectors", DescKind::SendEnd, 1, false, etFun, nullptr},
};

} // namespace

void registerDrawListProcedures(tMainLogoObject& main, tmultiobject& turtleClass) {
    addPrimitives(main.procedures, kDrawListTurtlePrimitives);
    addPrimitives(turtleClass.procedures, kDrawListTurtlePrimitives);
    // Without a table for list values, topoints and tovectors get no list methods, and this
    // happens without any error.
    if (tLogoTab* lists = valueTables().lists) addMethods(*lists, kFigureMethods);
    addPrimitives(main.procedures, kFigureSends);
}

} // namespace qm
