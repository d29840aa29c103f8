// libFuzzer target of the print snapshot reader: any section gives a picture whose every row lies
// inside the section, or a refusal.
#include "platform/print_snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const std::optional<qm::Bitmap> b = qm::platform::readPrintSnapshot(std::span<const std::uint8_t>(data, size), error);
    if (b && (b->empty() || 24 + static_cast<std::uint64_t>(b->width()) * 3 * b->height() > size)) std::abort();
    if (!b && error.empty()) std::abort();
    return 0;
}
