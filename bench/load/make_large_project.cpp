// Writes a large project for the loading benchmark: 20 pages holding 1,000 turtles between them,
// 200 pictures of 90 x 90 that the turtles wear, a class with instances and some procedures; about
// 5 MB in all, the pictures being noise that does not compress.
//   bench_make_large_project OUT.imp
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/image/image_data.h"
#include "host/project_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_make_large_project OUT.imp\n");
        return 2;
    }
    constexpr int kPages = 20, kTurtlesPerPage = 50, kImages = 200, kSide = 90;
    std::mt19937 random(20261213);
    std::vector<qm::ImageData> images;
    for (int i = 0; i < kImages; ++i) {
        std::optional<qm::Bitmap> b = qm::Bitmap::create(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const auto v = random();
                b->setPixel(x, y, qm::rgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
            }
        images.push_back(*qm::imageFromBitmap(std::move(*b)));
    }
    // Each object an instruction of its own, an empty line after it, as saved projects have them.
    std::string text = "newclass \"turtle \"walker [steps 3 stride 10]\r\n\r\n";
    int made = 0;
    for (int p = 1; p <= kPages; ++p) {
        text += "new \"page [name page" + std::to_string(p) + "]\r\n\r\n";
        for (int t = 0; t < kTurtlesPerPage; ++t, ++made) {
            const int x = static_cast<int>(random() % 600) - 300, y = static_cast<int>(random() % 400) - 200;
            const char* cls = made % 5 == 0 ? "walker" : "turtle";
            text += "page" + std::to_string(p) + "'new \"" + cls + " [name t" + std::to_string(made + 1) + " pos [" +
                    std::to_string(x) + " " + std::to_string(y) + "] heading " + std::to_string(random() % 360) +
                    " shape (main'.loadimage " + std::to_string(made % kImages + 1) + ")]\r\n\r\n";
        }
    }
    // A procedure starts an instruction of its own: an empty line before each.
    for (int k = 1; k <= 50; ++k)
        text += "\r\nto figure" + std::to_string(k) + " :size\r\nrepeat " + std::to_string(k % 7 + 3) +
                " [fd :size rt 360 / " + std::to_string(k % 7 + 3) + "]\r\nend\r\n";
    text += "\r\nto startup\r\nshowpage \"page1\r\nprint \"loaded\r\nend\r\n";
    const std::vector<std::uint8_t> bytes = qm::writeProjectBytes("", text, images);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d pages, %d turtles, %d images, %zu bytes\n", argv[1], kPages, made, kImages, bytes.size());
    return 0;
}
