// Build tool: draws the default turtle shape (a green turtle seen from above, at 24 headings) and
// writes it as an LGF file for the engine's built-in resources.
//   qm_make_turtle OUTPUT.lgf [--preview SHEET.png]
// Each heading is drawn from rotated geometry at four times the size and reduced, so every frame is a
// clean drawing rather than a rotated bitmap; a pixel is opaque when at least half of it is covered.
#include "graphics/image/image_data.h"
#include "graphics/image/lgf.h"
#include "graphics/image/png.h"
#include "graphics/raster/canvas.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace qm;

constexpr int kScale = 4;
constexpr int kFrames = 24;
constexpr Rgb kKey = rgb(255, 0, 255);  // background of the large drawing; the turtle never uses it

struct P {
    double x, y;
};

// One filled shape of the turtle, in pixels about its centre, pointing up (y grows downwards).
struct Part {
    std::vector<P> outline;
    Rgb colour;
};

std::vector<P> ellipse(double cx, double cy, double rx, double ry, double tiltDeg = 0, int n = 48) {
    std::vector<P> pts;
    const double t = tiltDeg * std::numbers::pi / 180;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double x = rx * std::cos(a), y = ry * std::sin(a);
        pts.push_back({cx + x * std::cos(t) - y * std::sin(t), cy + x * std::sin(t) + y * std::cos(t)});
    }
    return pts;
}

// A thin bar from a to b, `width` pixels wide.
std::vector<P> bar(P a, P b, double width) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

std::vector<Part> turtleParts() {
    const Rgb skinDark = rgb(70, 92, 30), skin = rgb(170, 196, 84);
    const Rgb shellDark = rgb(22, 84, 34), shell = rgb(46, 146, 58), plate = rgb(88, 182, 80);
    std::vector<Part> parts;
    auto outlined = [&](const std::vector<P>& inner, const std::vector<P>& outer, Rgb dark, Rgb fill) {
        parts.push_back({outer, dark});
        parts.push_back({inner, fill});
    };
    // Legs, turned outwards, then the tail and the head: all under the shell.
    const struct { double x, y, tilt; } legs[] = {{-4.8, -4.6, -35}, {4.8, -4.6, 35}, {-4.7, 4.8, 35}, {4.7, 4.8, -35}};
    for (const auto& l : legs) outlined(ellipse(l.x, l.y, 1.25, 1.85, l.tilt), ellipse(l.x, l.y, 1.75, 2.35, l.tilt), skinDark, skin);
    outlined({{-1.0, 7.0}, {1.0, 7.0}, {0, 10.8}}, {{-1.6, 6.6}, {1.6, 6.6}, {0, 11.8}}, skinDark, skin);
    outlined(ellipse(0, -9.8, 2.2, 2.55), ellipse(0, -9.8, 2.75, 3.1), skinDark, skin);
    parts.push_back({ellipse(-1.05, -10.7, 0.6, 0.6, 0, 16), rgb(16, 24, 8)});
    parts.push_back({ellipse(1.05, -10.7, 0.6, 0.6, 0, 16), rgb(16, 24, 8)});
    // The shell: a dark rim, the shell, a lighter middle plate and the seams from its corners.
    outlined(ellipse(0, 0, 5.0, 6.6), ellipse(0, 0, 5.7, 7.3), shellDark, shell);
    std::vector<P> hex;
    for (int i = 0; i < 6; ++i) {
        const double a = std::numbers::pi / 3 * i + std::numbers::pi / 6;
        hex.push_back({2.3 * std::cos(a), 2.9 * std::sin(a)});
    }
    parts.push_back({hex, plate});
    for (const P& v : hex) parts.push_back({bar(v, {v.x * 2.1, v.y * 2.2}, 0.45), shellDark});
    return parts;
}

P turn(P p, double degrees) {
    const double t = degrees * std::numbers::pi / 180;
    return {p.x * std::cos(t) - p.y * std::sin(t), p.x * std::sin(t) + p.y * std::cos(t)};
}

tLogoPicture drawFrame(const std::vector<Part>& parts, double heading) {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const Part& part : parts)
        for (const P& p : part.outline) {
            const P q = turn(p, heading);
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
    const int hx = static_cast<int>(std::ceil(-minX)), hy = static_cast<int>(std::ceil(-minY));
    const int w = hx + static_cast<int>(std::ceil(maxX)) + 1, h = hy + static_cast<int>(std::ceil(maxY)) + 1;

    Bitmap large = *Bitmap::create(w * kScale, h * kScale, kKey);
    Canvas canvas(large);
    Pen none;
    none.style = PenStyle::Null;
    canvas.setPen(none);
    for (const Part& part : parts) {
        std::vector<Point> pts;
        for (const P& p : part.outline) {
            const P q = turn(p, heading);
            pts.push_back({std::llround((hx + q.x) * kScale), std::llround((hy + q.y) * kScale)});
        }
        canvas.setBrush(Brush::solid(part.colour));
        canvas.drawPolygon(pts, FillRule::Winding);
    }

    Bitmap colour = *Bitmap::create(w, h, kBlack);
    Bitmap mask = *Bitmap::create(w, h, kWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int covered = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kScale; ++sy)
                for (int sx = 0; sx < kScale; ++sx) {
                    const Rgb c = large.pixel(x * kScale + sx, y * kScale + sy);
                    if (c == kKey) continue;
                    ++covered;
                    r += redOf(c);
                    g += greenOf(c);
                    b += blueOf(c);
                }
            if (covered * 2 < kScale * kScale) continue;
            colour.setPixel(x, y, rgb(static_cast<std::uint8_t>(r / covered), static_cast<std::uint8_t>(g / covered),
                                      static_cast<std::uint8_t>(b / covered)));
            mask.setPixel(x, y, kBlack);
        }
    return *makePicture(std::move(colour), std::move(mask), hx, hy, 100);
}

// All frames side by side at four times their size on light grey, to look at.
bool writePreview(const ImageData& image, const std::string& path) {
    const int cell = 28 * kScale;
    Bitmap sheet = *Bitmap::create(cell * 6, cell * 4, rgb(220, 220, 220));
    Canvas canvas(sheet);
    for (std::size_t i = 0; i < image.frames.size(); ++i) {
        const tLogoPicture& p = image.frames[i]->steps[0];
        const std::int64_t x = static_cast<std::int64_t>(i % 6) * cell + 4, y = static_cast<std::int64_t>(i / 6) * cell + 4;
        drawPicture(canvas, p, Rect::fromSize(x, y, p.width() * kScale, p.height() * kScale));
        sheet.setPixel(x + p.hotX * kScale, y + p.hotY * kScale, rgb(255, 0, 0));
    }
    std::string error;
    if (!writePng(sheet, path, error)) {
        std::cerr << error << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::cerr << "usage: qm_make_turtle OUTPUT.lgf [--preview SHEET.png]\n";
        return 2;
    }
    const std::vector<Part> parts = turtleParts();
    ImageData image;
    image.info = ImageInfo{true, 0, true};
    for (int k = 0; k < kFrames; ++k) {
        auto frame = std::make_shared<tLogoFrame>();
        frame->steps.push_back(drawFrame(parts, 360.0 / kFrames * k));
        image.frames.push_back(std::move(frame));
    }
    std::vector<std::uint8_t> stream;
    auto status = appendLgfImage(stream, image);
    if (!status) {
        std::cerr << status.message() << "\n";
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!out) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    if (argc == 4 && !writePreview(image, argv[3])) return 1;
    return 0;
}
