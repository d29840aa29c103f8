// The reader of the web helper's messages on untrusted bytes, as the helper's socket delivers them:
// the input is cut into reads (the first byte of each piece says how long it is), and every message
// read keeps within the protocol's bounds: a line's text no longer than a line, a frame's sides
// within the limit and its pixels exactly width x height. Once broken, the reader takes nothing more.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/web_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::web::Reader reader;
    std::vector<qm::web::Message> out;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = 1 + data[at] % 200;
        ++at;
        const std::size_t take = piece < size - at ? piece : size - at;
        out.clear();
        const bool ok = reader.feed(data + at, take, out);
        at += take;
        if (!ok && !reader.broken()) __builtin_trap();
        for (const qm::web::Message& m : out) {
            if (m.text.size() > qm::web::kMaxLine || m.detail.size() > qm::web::kMaxLine) __builtin_trap();
            if (m.kind == qm::web::Message::Kind::Frame) {
                if (m.width <= 0 || m.height <= 0 || m.width > qm::web::kMaxFrameSide || m.height > qm::web::kMaxFrameSide)
                    __builtin_trap();
                if (m.pixels.size() != static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height)) __builtin_trap();
            }
        }
        if (reader.broken()) {
            // Nothing more is read from a broken stream.
            std::vector<qm::web::Message> after;
            const std::uint8_t more[] = {'r', 'e', 'a', 'd', 'y', '\n'};
            if (reader.feed(more, sizeof more, after) || !after.empty()) __builtin_trap();
            break;
        }
    }
    // Escaping round-trips every text.
    const std::string_view text(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
    const std::string escaped = qm::web::escapeArg(text);
    if (escaped.find('\n') != std::string::npos || escaped.find('\r') != std::string::npos) __builtin_trap();
    if (qm::web::unescapeArg(escaped) != text) __builtin_trap();
    return 0;
}
