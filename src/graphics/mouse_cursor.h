// The mouse cursor a project sets with `setmousecursor`: one of the numbered cursors, none, or a
// picture made into a cursor. Whatever shows the page is told of every change and shows it.
#pragma once

#include <functional>
#include <vector>

#include "graphics/image/image_data.h"
#include "graphics/raster/bitmap.h"
#include "primitives/main_object.h"

namespace qm {

// The side of a cursor picture (the standard cursor size).
constexpr std::int32_t kCursorSide = 32;

// One picture of an animated cursor, fitted into the cursor square, shown for `delay` milliseconds.
struct CursorStep {
    Bitmap colour;
    Bitmap mask;
    Point hot;
    std::int32_t delay = 0;
};

struct MouseCursor {
    enum class Kind : std::uint8_t { Default, Hidden, Numbered, Picture };
    Kind kind = Kind::Default;
    int number = 0;   // Numbered: 1..14 of the cursor table
    Bitmap colour;    // Picture: kCursorSide square (an animated cursor's first step)
    Bitmap mask;      // Picture: white where the cursor is transparent
    Point hot;
    std::vector<CursorStep> steps;  // an animated picture cursor: every step in order; empty when still
};

// A picture fitted into the cursor square: copied to its top-left corner when it fits, else
// stretched into min(w, 32) x min(h, 32) with its hot spot scaled likewise (integer division).
// Without a mask of its own the whole square is opaque (black around the picture).
MouseCursor cursorFromPicture(const tLogoPicture& picture);
// A cursor file's image (.CUR, .ANI) made into the picture cursor: its first frame's steps, each
// fitted as a picture is, animated when there are several. Default for an image without pictures.
MouseCursor cursorFromFile(const ImageData& image);
// The engine's own cursor `number` (16..39) as the picture cursor it shows, from the built-in
// resources; the default cursor when the resource is missing.
MouseCursor builtInCursor(int number);

// Told (with the global lock held) of every cursor the project sets; it must only post the work.
using MouseCursorListener = std::function<void(const MouseCursor&)>;
void setMouseCursorListener(MouseCursorListener listener);
// The cursor set last (the default one at first), and whether the project set one. With the lock.
const MouseCursor& currentMouseCursor();
bool cursorSetByProject();
void setCursorSetByProject(bool set);

// `setmousecursor`.
void registerCursorPrimitives(tMainLogoObject& main);

} // namespace qm
