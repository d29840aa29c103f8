// Drawing lists: a Logo list in a small turtle-like language compiled once into items, laid out for
// a position, heading and scale into device items, then drawn, drawn as a colour and a mask, or hit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/raster/bitmap.h"
#include "graphics/raster/canvas.h"
#include "graphics/surface/font_record.h"
#include "values/value.h"

namespace qm {

// The keywords by their fixed codes (there is no code 3). Codes above 22 are the command-mode words.
enum class DrawKeyword : std::int8_t {
    None = -1,
    PenUp = 0,
    PenDown = 1,
    Polygon = 2,
    PenColour = 4,
    FillColour = 5,
    FillPattern = 6,
    PenWidth = 7,
    PenPattern = 8,
    Circle = 9,
    Ellipse = 10,
    FilledCircle = 11,
    FilledEllipse = 12,
    Dot = 13,
    Point = 14,
    Pos = 15,
    Heading = 16,
    Outline = 17,
    DrawSpline = 18,
    DrawVectors = 19,
    Font = 20,
    Label = 21,
    Label2 = 22,
    Forward = 23,
    Back = 24,
    Right = 25,
    Left = 26,
    Repeat = 27,
};

// The internal name of each keyword (the property keywords are the properties' getters), or empty.
std::string_view drawKeywordName(DrawKeyword k);

// What the compiler asks of the language around it: keywords, the word `any`, colours, and a
// checkpoint it calls now and then during a long compile (a stop request ends the compile by
// throwing from it).
struct DrawListEnv {
    std::function<DrawKeyword(std::string_view word)> keyword;
    std::function<bool(tlogoobject* v)> isAny;
    std::function<Rgb(tlogoobject* v)> colour;
    std::function<void()> checkpoint;
};

// The pen and fill a compile starts from; without a pen: black, width 1, pattern 0, black solid fill.
struct DrawSetup {
    Rgb penColour = kBlack;
    std::int64_t penWidth = 1;
    int penPattern = 0;
    Rgb fillColour = kBlack;
    int fillPattern = 0;
    FontRecord font;
};

enum class DrawItemKind : std::uint8_t {
    Polygon = 2,
    Polyline = 3,
    PenColour = 4,
    Fill = 5,
    PenWidth = 7,
    PenStyle = 8,
    Ellipse = 10,
    FilledEllipse = 12,
    Dot = 13,
    Font = 20,
    Label = 21,
    Label2 = 22,
};

// A point of the list's own plane: x right, y down, from the list's origin.
struct DrawPoint {
    LReal x = 0;
    LReal y = 0;
    friend bool operator==(const DrawPoint&, const DrawPoint&) = default;
};

struct DrawItem {
    DrawItemKind kind = DrawItemKind::Polyline;
    std::vector<DrawPoint> points;  // polylines, polygons, and the outline of a full ellipse
    DrawPoint at;                   // centre of ellipses and dots, position of labels
    LReal halfW = 0, halfH = 0;     // ellipses
    LReal angle = 0;                // ellipses and labels, degrees clockwise
    Rgb colour = kBlack;            // pen colour, fill colour
    int pattern = 0;                // fill pattern, pen pattern
    std::int64_t size = 1;          // pen width, dot size
    FontRecord font;
    std::string text;
};

// A laid-out item in device pixels.
struct DeviceItem {
    DrawItemKind kind = DrawItemKind::Polyline;
    std::vector<Point> points;
    Point at;
    std::int64_t halfW = 0, halfH = 0;
    double angle = 0;  // labels: tenths of a degree rounded
    Rgb colour = kBlack;
    int pattern = 0;
    std::int64_t size = 1;
    FontRecord font;
    std::string text;
    std::vector<Rect> lineRects;  // labels: each text line's cell, unrotated, relative to `at`
};

// Limits of one compile: a list may nest counted lists and repeats so that a few cells describe
// billions of points; the compile stops with erNumTooBig past this many items and points together.
constexpr std::size_t kMaxDrawingItems = 1'000'000;

class tDrawingList {
public:
    tDrawingList() = default;
    tDrawingList(const tDrawingList&) = delete;
    tDrawingList& operator=(const tDrawingList&) = delete;

    // Compiles a list into items, replacing the old ones. Errors are raised before anything changes.
    // Not a list: erExpectList (6).
    void compile(tlogoobject* list, const DrawSetup& setup, const DrawListEnv& env,
                 std::size_t maxItems = kMaxDrawingItems);
    // Laid out again only when an input changed.
    void layout(double originX, double originY, double scaleX, double scaleY, double heading);

    bool empty() const;
    std::vector<DrawItem> items() const;
    std::vector<DeviceItem> deviceItems() const;
    Point size() const;      // width, height of the laid-out bounds
    Point hotSpot() const;   // the origin from the top-left of the bounds
    Rect repaintRect() const;
    Rect boundingRect() const;  // right and bottom exclusive; empty without points

    // Draws the laid-out items with the list's bounding rectangle placed at `dest`'s top-left.
    void draw(Canvas& canvas, const Rect& dest) const;
    // The same onto a colour and a mask canvas: the mask gets every figure in black.
    void drawColourAndMask(Canvas& colour, Canvas& mask, const Rect& dest) const;
    // Whether a device point hits a figure (with the tolerances of thin lines and small figures).
    bool hit(Point p) const;

private:
    mutable std::mutex m_lock;  // items and layout
    std::vector<DrawItem> m_items;
    std::vector<DeviceItem> m_device;
    bool m_empty = true;
    bool m_layoutValid = false;
    double m_lastO[5] = {};
    Rect m_bounds;  // inclusive edges, valid when m_hasPoints
    bool m_hasPoints = false;
    Point m_hot;
};

// One drawing list as a picture: compiled with the default font and no pen, laid out at (0, 0) with
// scale 1 and heading 0, drawn as colour on black and a mask on white the size of the bounds
// (`shrink`: one pixel less on every side). Empty when the list draws nothing.
struct DrawnPicture {
    Bitmap colour;
    Bitmap mask;
    Point hotSpot;
};
std::optional<DrawnPicture> drawingListPicture(tlogoobject* list, const DrawListEnv& env, bool shrink = false);

// The figures of a list as point lists (y up, as Logo points are): each polyline and polygon the
// compile makes, in order. `topoints` and `tovectors` are made from these.
std::vector<std::vector<DrawPoint>> drawingListFigures(tlogoobject* list, const DrawListEnv& env);

} // namespace qm
