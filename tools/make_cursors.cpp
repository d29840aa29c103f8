// Build tool: turns the engine's own cursors, drawn as text in resources/cursors.txt, into cursor
// files (.CUR: one 24-bit picture with its transparency mask and hot spot) for the built-in resources.
//   qm_make_cursors CURSORS.txt OUTPUT-FOLDER
// Writes OUTPUT-FOLDER/NAME.cur for every cursor of the text; fails on a row of another width, an
// unknown character or a hot spot outside the picture.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Drawn {
    std::string name;
    int hotX = 0, hotY = 0;
    std::vector<std::string> rows;
};

void put16(std::string& b, unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The colour of a character as blue, green, red; false for a transparent or unknown one.
bool colourOf(char c, unsigned char (&bgr)[3]) {
    struct Entry {
        char c;
        unsigned char r, g, b;
    };
    static const Entry kColours[] = {{'#', 0, 0, 0},     {'-', 255, 255, 255}, {'r', 224, 32, 32},
                                     {'g', 32, 160, 32}, {'b', 40, 80, 224},   {'c', 160, 160, 160}};
    for (const Entry& e : kColours)
        if (e.c == c) {
            bgr[0] = e.b, bgr[1] = e.g, bgr[2] = e.r;
            return true;
        }
    return false;
}

// The cursor file: the directory of one image (its hot spot where an icon keeps planes and bits),
// then the image as a bitmap of twice the height: the colours bottom up, then the AND mask (1 where
// transparent), each row padded to four bytes.
std::string cursorFile(const Drawn& d) {
    const int w = static_cast<int>(d.rows[0].size()), h = static_cast<int>(d.rows.size());
    const int colourStride = (w * 3 + 3) / 4 * 4, maskStride = (w + 31) / 32 * 4;
    std::string image;
    put32(image, 40);
    put32(image, static_cast<std::uint32_t>(w));
    put32(image, static_cast<std::uint32_t>(2 * h));
    put16(image, 1);
    put16(image, 24);
    for (int i = 0; i < 6; ++i) put32(image, 0);
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (char c : d.rows[static_cast<size_t>(y)]) {
            unsigned char bgr[3] = {0, 0, 0};
            colourOf(c, bgr);
            row.append(reinterpret_cast<const char*>(bgr), 3);
        }
        row.resize(static_cast<size_t>(colourStride), '\0');
        image += row;
    }
    for (int y = h - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(maskStride), '\0');
        for (int x = 0; x < w; ++x)
            if (d.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '.')
                row[static_cast<size_t>(x / 8)] = static_cast<char>(row[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
        image += row;
    }
    std::string file;
    put16(file, 0);
    put16(file, 2);  // a cursor
    put16(file, 1);
    file.push_back(static_cast<char>(w));
    file.push_back(static_cast<char>(h));
    file.push_back(0);
    file.push_back(0);
    put16(file, static_cast<unsigned>(d.hotX));
    put16(file, static_cast<unsigned>(d.hotY));
    put32(file, static_cast<std::uint32_t>(image.size()));
    put32(file, 22);
    return file + image;
}

// Why the drawing cannot be a cursor, or empty when it can.
std::string problemOf(const Drawn& d) {
    if (d.rows.empty()) return "no rows";
    const size_t w = d.rows[0].size();
    if (w == 0 || w > 32 || d.rows.size() > 32) return "larger than 32 x 32";
    for (const std::string& r : d.rows) {
        if (r.size() != w) return "a row of another width";
        for (char c : r) {
            unsigned char bgr[3];
            if (c != '.' && !colourOf(c, bgr)) return std::string("the character ") + c;
        }
    }
    if (d.hotX < 0 || d.hotY < 0 || d.hotX >= static_cast<int>(w) || d.hotY >= static_cast<int>(d.rows.size()))
        return "a hot spot outside the picture";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qm_make_cursors CURSORS.txt OUTPUT-FOLDER\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Drawn> cursors;
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            open = false;
            continue;
        }
        if (line[0] == ';') continue;
        if (line.rfind("cursor ", 0) == 0) {
            Drawn d;
            std::istringstream words(line.substr(7));
            if (!(words >> d.name >> d.hotX >> d.hotY)) {
                std::cerr << argv[1] << ": bad line: " << line << "\n";
                return 1;
            }
            cursors.push_back(d);
            open = true;
            continue;
        }
        if (!open) {
            std::cerr << argv[1] << ": a row outside a cursor: " << line << "\n";
            return 1;
        }
        cursors.back().rows.push_back(line);
    }
    for (const Drawn& d : cursors) {
        if (const std::string why = problemOf(d); !why.empty()) {
            std::cerr << argv[1] << ": cursor " << d.name << ": " << why << "\n";
            return 1;
        }
        const std::string path = std::string(argv[2]) + "/" + d.name + ".cur";
        std::ofstream out(path, std::ios::binary);
        const std::string bytes = cursorFile(d);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
