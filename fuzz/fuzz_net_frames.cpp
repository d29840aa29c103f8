// The frame reader of the net object on untrusted bytes, as a peer sends them: the input is cut into
// reads (the first byte of each piece says how long the piece is), every whole frame is read in
// order, a buffer that breaks the rules is dropped, and what is kept never grows past one frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::FrameReader reader;
    std::vector<qm::NetMessage> out;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = 1 + data[at] % 64;
        ++at;
        const std::size_t take = piece < size - at ? piece : size - at;
        out.clear();
        (void)reader.feed(std::span<const std::uint8_t>(data + at, take), out);
        at += take;
        // Kept: at most one frame's start, its digits and body.
        if (reader.buffered() > qm::kMaxFrameBody + qm::kMaxFrameDigits + 2) __builtin_trap();
        for (const qm::NetMessage& m : out) {
            if (m.names.size() > qm::kMaxFrameNames) __builtin_trap();
            // A message read is written again as a frame that reads back the same.
            const std::string again = qm::encodeFrame(m.kind, m.names, m.payload);
            qm::FrameReader check;
            std::vector<qm::NetMessage> back;
            if (check.feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()), back) !=
                    qm::FrameProblem::None ||
                back.size() != 1 || back[0].kind != m.kind || back[0].names != m.names || back[0].payload != m.payload)
                __builtin_trap();
        }
    }
    // The same bytes as one body decode or are refused, whatever they hold.
    qm::NetMessage body;
    (void)qm::decodeBody(std::string_view(reinterpret_cast<const char*>(data), size), body);
    return 0;
}
