// libFuzzer target of one picture file reader, chosen at build time by QM_FUZZ_EXTENSION (cursor
// files and animated cursor files among them, whose hot spots must lie in their pictures). The LGF
// target also walks the project chunks (text, preview, language), reads in first-frame mode, and
// checks that whatever loads survives being written and read again.
#include "graphics/image/lgf.h"
#include "graphics/image/picture_files.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

void checkImage(const qm::ImageData& image) {
    constexpr std::string_view ext = QM_FUZZ_EXTENSION;
    // Touch every picture, so a bitmap or mask that is not what it claims shows up under ASan.
    for (const qm::FramePtr& frame : image.frames)
        for (const qm::tLogoPicture& p : frame->steps) {
            if (!p.colour) continue;
            if (p.mask && (p.mask->width() != p.colour->width() || p.mask->height() != p.colour->height())) std::abort();
            if (!p.colour->empty()) (void)qm::hitPicture(p, p.width() - 1, p.height() - 1);
            // A cursor's hot spot lies inside its picture, and its delays are never negative.
            if ((ext == "CUR" || ext == "ANI") && (p.hotX < 0 || p.hotY < 0 || p.hotX >= p.width() ||
                                                   p.hotY >= p.height() || p.delay < 0))
                std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    constexpr std::string_view ext = QM_FUZZ_EXTENSION;
    auto image = qm::loadImage(bytes, ext, 0);
    if (image) checkImage(*image);
    if constexpr (ext == "LGF") {
        auto first = qm::loadImage(bytes, ext, 1, qm::LoadMode::FirstFrame, true);
        if (first) checkImage(*first);
        (void)qm::listLgfChunks(bytes);
        (void)qm::findLgfText(bytes, 1);
        (void)qm::readLgfPreview(bytes);
        (void)qm::readLgfLanguage(bytes);
        if (image && image->count() < 64) {
            std::vector<std::uint8_t> again;
            if (!qm::appendLgfImage(again, *image, 1)) std::abort();
            auto back = qm::readLgfImage(again);
            if (!back || back->count() != image->count() || !(back->info == image->info)) std::abort();
        }
    }
    return 0;
}
