// libFuzzer target of the project container: the bytes read as a project (language, text,
// images) or are refused with a Logo error code; what reads is written and read again.
#include "host/project_file.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    qm::ProjectContents c;
    qm::ProjectFailure f;
    if (!qm::readProjectBytes(bytes, c, f)) {
        if (f.code == 0) std::abort();
        return 0;
    }
    if (!c.container) return 0;
    if (c.images.size() > 16) return 0;
    const std::vector<std::uint8_t> again = qm::writeProjectBytes(c.language, c.text, c.images);
    qm::ProjectContents back;
    if (!qm::readProjectBytes(again, back, f)) std::abort();
    if (back.text != c.text || back.images.size() != c.images.size()) std::abort();
    return 0;
}
