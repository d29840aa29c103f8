// The RTF reader of text boxes on untrusted bytes: every input ends in one pass with a document
// whose runs hold, within the limits, and what it makes is written and read back unchanged. (Laying
// it out opens fonts, which the engine keeps for good: the unit tests lay out what readers make.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "controls/rich_text/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm::rich;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RtfLimits limits;
    limits.maxText = 64 * 1024;
    const RtfResult r = readRtf(bytes, CharFormat{}, limits);
    if (!r.doc.valid() || r.doc.size() > limits.maxText) __builtin_trap();
    for (const Run& run : r.doc.runs())
        if (run.format.face.size() > kMaxFaceLength || run.format.size < kMinSize || run.format.size > kMaxSize)
            __builtin_trap();
    // What the reader made survives the writer and the reader again.
    const RtfResult back = readRtf(writeRtf(r.doc), CharFormat{});
    if (!back.complete || !(back.doc == r.doc)) __builtin_trap();
    return 0;
}
