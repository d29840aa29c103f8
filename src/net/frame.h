// The frames engines send each other over TCP, and the reader that takes them out of the bytes a
// connection delivers, however those bytes are split or joined. Knows nothing of Logo.
//
// A frame, all numbers in decimal ASCII digits:
//
//   byte 7 | body length | "!" | body
//   body:   kind (one byte) | string count | "!" | each string as its length, "!", its bytes | payload
//
// The payload is every byte left after the strings. A server named anna sending the word hello
// to everybody sends the byte 7, "14!" and the 14 bytes "w1!4!annahello".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One decoded message: its kind, its strings (the sender first, then the recipients; or an
// answer's nicknames) and its payload.
struct NetMessage {
    char kind = 0;
    std::vector<std::string> names;
    std::string payload;
};

// What a peer may declare. The length and count are untrusted: at most this many digits, a body
// of at most this many bytes, at most this many strings (and never more than the bytes left).
constexpr std::size_t kMaxFrameDigits = 9;
constexpr std::size_t kMaxFrameBody = std::size_t(64) << 20;
constexpr std::size_t kMaxFrameNames = 65536;

std::string encodeFrame(char kind, const std::vector<std::string>& names, std::string_view payload);

// Why a receive buffer was dropped. The first three are frames that are simply not well made; the
// last two break the limits above, which the receiver tells its user about.
enum class FrameProblem : std::uint8_t {
    None,
    NotAFrame,       // the buffer does not start with byte 7, or a body has no kind
    BadLength,       // the body length is not a number
    BadCount,        // the string count is not a number
    LengthTooLarge,  // more digits than allowed, or a body longer than allowed
    CountTooLarge,   // more strings than allowed, or than bytes left in the body
};
inline bool breaksLimits(FrameProblem p) { return p == FrameProblem::LengthTooLarge || p == FrameProblem::CountTooLarge; }

// Decodes a frame's body. Inside it, a string whose length is not a number decodes as the one-byte
// string 00 and empties the rest of the body (so the strings after it decode the same way and the
// payload is empty); a string whose length exceeds the bytes left decodes as the one-byte string 01
// and consumes nothing.
FrameProblem decodeBody(std::string_view body, NetMessage& out);

// The receive buffer of one connection.
class FrameReader {
public:
    // Appends the bytes, then takes every whole frame off the front, in order, into `out`. A frame
    // not yet complete stays for the next call. A buffer that cannot be read on is dropped whole
    // (what it held after the frames taken) and the problem answered.
    FrameProblem feed(std::span<const std::uint8_t> bytes, std::vector<NetMessage>& out);
    std::size_t buffered() const { return m_buffer.size() - m_start; }
    void clear();

private:
    std::string m_buffer;
    std::size_t m_start = 0;  // the bytes before it are taken
};

} // namespace qm
