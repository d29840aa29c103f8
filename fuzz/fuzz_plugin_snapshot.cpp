// libFuzzer target of the plug-in's printing: any section's bytes give a PostScript image of exactly
// the picture the header describes (checked against the bytes there are), or nothing at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/embed_protocol.h"
#include "plugin/snapshot_print.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char* buffer = nullptr;
    std::size_t written = 0;
    std::FILE* out = open_memstream(&buffer, &written);
    if (!out) return 0;
    std::string why;
    // The first bytes also choose the rectangle, stretched or not.
    qm::plugin::PrintArea area;
    if (size > 24) area = {static_cast<std::int8_t>(data[20]), static_cast<std::int8_t>(data[21]), data[22], data[23]};
    const bool ok = qm::plugin::writeSnapshotPostScript(out, data, size, area, why);
    std::fclose(out);
    qm::embed::SnapshotHeader h;
    const char* problem = "";
    const bool fits = qm::embed::readSnapshotHeader(data, size, h, problem);
    if (ok != fits || (ok && written == 0) || (!ok && (written != 0 || why.empty()))) std::abort();
    // Two hexadecimal digits for each of the picture's samples, and no more.
    if (ok) {
        std::uint64_t digits = 0;
        const std::string text(buffer, written);
        const auto start = text.find("colorimage\n") + 11;
        const auto end = text.rfind("end\nrestore\n");
        if (start < 11 || end == std::string::npos || end < start) std::abort();
        for (std::size_t i = start; i < end; ++i)
            if ((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')) ++digits;
            else if (text[i] != '\n') std::abort();
        if (digits != std::uint64_t{h.width} * h.height * 6) std::abort();
    }
    std::free(buffer);
    return 0;
}
