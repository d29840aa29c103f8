// libFuzzer target of what other programs put on the clipboard: their text (UTF-8, turned into the
// engine's code page) and, through the in-process clipboard, the formats the image loader and
// loadimagelist read from it (the private LGF streams, an LGW file, a PNG bitmap). The first byte
// chooses the format the rest is put under.
#include <cstdint>
#include <span>
#include <vector>

#include "primitives/clipboard.h"
#include "graphics/image/lgf.h"
#include "values/logo_error.h"
#include "graphics/logo_image.h"
#include "host/system_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)qm::clipboardTextFromUtf8(bytes);
    if (size == 0) return 0;
    static const char* const formats[] = {qm::kClipImages, qm::kClipFrames, qm::kClipFrameItems, qm::kClipLgw,
                                          qm::kClipBitmap};
    const char* format = formats[data[0] % 5];
    std::vector<std::uint8_t> rest(data + 1, data + size);
    {
        qm::ClipboardOpen open;
        if (format == qm::kClipImages) qm::clipboard().putBuffer(qm::kClipBitmap, {});  // an image, not a project
        qm::clipboard().putBuffer(format, rest);
    }
    try {
        (void)qm::loadImageFromClipboard(0, qm::LoadMode::AllFrames);
    } catch (const qm::eLogoException&) {
        // Damaged or unusable data is an error for the Logo program, never a crash.
    }
    return 0;
}
