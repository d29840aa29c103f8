// Cursors a project sets show in the window, read back from the X server (XFixes): a picture
// (picture.png, 6 x 4), a cursor file and an animated cursor file written here byte for byte (their
// own hot spots; every step of the animation in turn), and the engine's own cursors (17 to 39) as
// resources/cursors.txt draws them. Each is the 32 x 32 square with the picture at its top-left
// corner, transparent where the picture is.
//   cursor_readback QUELMAR IMAGES_DIR CURSORS_TXT
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/image/png.h"

namespace {

// A cursor as the server should show it: 32 x 32 ARGB pixels and the hot spot.
struct Expected {
    std::vector<unsigned long> argb = std::vector<unsigned long>(32 * 32, 0);
    int hotX = 0, hotY = 0;
};

unsigned long opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000ul | (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | b;
}

// A small drawing: rows of characters, "." transparent, other characters colours.
using Drawing = std::vector<std::string>;
const std::map<char, unsigned long> kColours = {{'#', opaque(0, 0, 0)},     {'-', opaque(255, 255, 255)},
                                                {'r', opaque(224, 32, 32)}, {'g', opaque(32, 160, 32)},
                                                {'b', opaque(40, 80, 224)}, {'c', opaque(160, 160, 160)}};

Expected expectedOf(const Drawing& rows, int hotX, int hotY) {
    Expected e;
    e.hotX = hotX;
    e.hotY = hotY;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] != '.') e.argb[y * 32 + x] = kColours.at(rows[y][x]);
    return e;
}

void put16(std::string& b, unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A cursor file of one image: its directory with the hot spot, a 24-bit bitmap of twice the height,
// colours bottom up, then the AND mask (1 transparent), rows padded to four bytes.
std::string curFile(const Drawing& rows, int hotX, int hotY) {
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    std::string image;
    put32(image, 40);
    put32(image, static_cast<std::uint32_t>(w));
    put32(image, static_cast<std::uint32_t>(2 * h));
    put16(image, 1);
    put16(image, 24);
    for (int i = 0; i < 6; ++i) put32(image, 0);
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (char c : rows[static_cast<size_t>(y)]) {
            const unsigned long v = c == '.' ? 0 : kColours.at(c);
            row += {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF)};
        }
        row.resize(static_cast<size_t>((w * 3 + 3) / 4 * 4), '\0');
        image += row;
    }
    for (int y = h - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>((w + 31) / 32 * 4), '\0');
        for (int x = 0; x < w; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '.') row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        image += row;
    }
    std::string file;
    put16(file, 0);
    put16(file, 2);
    put16(file, 1);
    file += {static_cast<char>(w), static_cast<char>(h), 0, 0};
    put16(file, static_cast<unsigned>(hotX));
    put16(file, static_cast<unsigned>(hotY));
    put32(file, static_cast<std::uint32_t>(image.size()));
    put32(file, 22);
    return file + image;
}

std::string chunk(const std::string& tag, const std::string& body) {
    std::string c = tag;
    put32(c, static_cast<std::uint32_t>(body.size()));
    c += body;
    if (body.size() % 2) c.push_back('\0');
    return c;
}

// An animated cursor: its header (flags: the frames are cursor files), a rate a step in 1/60 s, and
// the frames; shown in the order of `sequence`.
std::string aniFile(const std::vector<std::string>& frames, const std::vector<std::uint32_t>& sequence,
                    std::uint32_t jiffies) {
    std::string header;
    for (std::uint32_t v : {36u, static_cast<std::uint32_t>(frames.size()), static_cast<std::uint32_t>(sequence.size()),
                            0u, 0u, 0u, 0u, jiffies, 3u})
        put32(header, v);
    std::string rate, seq, list = "fram";
    for (std::uint32_t s : sequence) {
        put32(rate, jiffies);
        put32(seq, s);
    }
    for (const std::string& f : frames) list += chunk("icon", f);
    const std::string body = "ACON" + chunk("anih", header) + chunk("rate", rate) + chunk("seq ", seq) + chunk("LIST", list);
    return chunk("RIFF", body);
}

// The engine's own cursors as resources/cursors.txt draws them, by name.
std::map<std::string, std::pair<Drawing, std::pair<int, int>>> ownCursors(const std::string& path) {
    std::map<std::string, std::pair<Drawing, std::pair<int, int>>> out;
    std::ifstream in(path);
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.empty()) {
            name.clear();
            continue;
        }
        if (line[0] == ';') continue;
        if (line.rfind("cursor ", 0) == 0) {
            std::istringstream words(line.substr(7));
            int x = 0, y = 0;
            words >> name >> x >> y;
            out[name] = {{}, {x, y}};
        } else if (!name.empty()) {
            out[name].first.push_back(line);
        }
    }
    return out;
}

struct Case {
    std::string what;
    std::string instructions;        // what quelmar runs
    std::vector<Expected> showing;   // every one of them must show, in any order
};

// Runs quelmar in `folder` with the instructions in a window, and waits until every expected cursor
// has shown over it (an animated one shows its steps in turn). False when one never does.
bool shows(const char* quelmar, const std::string& folder, const Case& c, Display* d) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(quelmar, quelmar, "--window", "--seconds", "20", "eval", c.instructions.c_str(), nullptr);
        _exit(127);
    }
    std::set<size_t> seen;
    std::string last;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until && seen.size() < c.showing.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The window sits at the top-left corner of a screen without a window manager.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 40, 40);
        XSync(d, False);
        XFixesCursorImage* img = XFixesGetCursorImage(d);
        if (!img) continue;
        if (img->width == 32 && img->height == 32) {
            for (size_t k = 0; k < c.showing.size(); ++k) {
                const Expected& e = c.showing[k];
                bool same = img->xhot == e.hotX && img->yhot == e.hotY;
                for (int i = 0; same && i < 32 * 32; ++i) same = (img->pixels[i] & 0xFFFFFFFFul) == e.argb[static_cast<size_t>(i)];
                if (same) seen.insert(k);
            }
            char hot[64];
            std::snprintf(hot, sizeof hot, "32 x 32, hot spot (%d, %d)", img->xhot, img->yhot);
            last = hot;
        } else {
            last = std::to_string(img->width) + " x " + std::to_string(img->height);
        }
        XFree(img);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (seen.size() == c.showing.size()) {
        std::printf("ok: %s\n", c.what.c_str());
        return true;
    }
    std::printf("FAIL: %s: %zu of %zu cursors seen; the last cursor was %s\n", c.what.c_str(), seen.size(),
                c.showing.size(), last.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string images = argv[2];
    std::string error;
    std::ifstream in(images + "/picture.png", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<qm::PngPicture> png = qm::readPngMemory(bytes, error);
    if (!png) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Display* d = XOpenDisplay(nullptr);
    int event = 0, err = 0;
    if (!d || !XFixesQueryExtension(d, &event, &err)) {
        std::fprintf(stderr, "no display or no XFixes\n");
        return 77;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("cursor_readback_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(images + "/picture.png", folder / "picture.png");

    std::vector<Case> cases;
    // The picture: its pixels at the corner, the hot spot in its middle.
    {
        Expected e;
        e.hotX = 3;
        e.hotY = 2;
        const qm::Bitmap& p = png->colour;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const qm::Rgb c = p.row(y)[x];
                const bool clear = png->mask && (png->mask->row(y)[x] & qm::kRgbMask) == qm::kWhite;
                e.argb[static_cast<size_t>(y * 32 + x)] = clear ? 0 : opaque(qm::redOf(c), qm::greenOf(c), qm::blueOf(c));
            }
        cases.push_back({"a picture", "setmousecursor \"picture.png", {e}});
    }
    // A cursor file: its hot spot is its own (not the middle); found ignoring the case of its name.
    const Drawing arrow = {"#.......", "##......", "#-#.....", "#--#....", "#---#...", "#rrrr#..", "#-##....", "##......"};
    const Drawing green = {"gggg..", "g--g..", "gggggg", "..g--g", "..gggg"};
    const Drawing blue = {"..bb..", ".b--b.", "b----b", ".b--b.", "..bb.."};
    std::ofstream(folder / "Pointer.cur", std::ios::binary) << curFile(arrow, 1, 6);
    cases.push_back({"a cursor file", "setmousecursor \"pointer.CUR", {expectedOf(arrow, 1, 6)}});
    // An animated cursor: both steps, each with its own hot spot, in turn.
    std::ofstream(folder / "spin.ani", std::ios::binary)
        << aniFile({curFile(green, 0, 0), curFile(blue, 2, 2)}, {0, 1}, 12);
    cases.push_back({"an animated cursor file", "setmousecursor \"spin.ani", {expectedOf(green, 0, 0), expectedOf(blue, 2, 2)}});
    // The engine's own cursors.
    const auto own = ownCursors(argv[3]);
    for (const auto& [number, name] : std::vector<std::pair<int, std::string>>{{17, "pane"}, {27, "pencil"}, {38, "colorpicker"}, {39, "melody"}}) {
        const auto found = own.find(name);
        if (found == own.end()) {
            std::printf("FAIL: %s is not in %s\n", name.c_str(), argv[3]);
            return 1;
        }
        const auto& [rows, hot] = found->second;
        cases.push_back({"the engine's cursor " + std::to_string(number) + " (" + name + ")",
                         "setmousecursor " + std::to_string(number), {expectedOf(rows, hot.first, hot.second)}});
    }
    int failures = 0;
    for (const Case& c : cases)
        if (!shows(argv[1], folder.string(), c, d)) ++failures;
    XCloseDisplay(d);
    std::filesystem::remove_all(folder);
    return failures ? 1 : 0;
}
