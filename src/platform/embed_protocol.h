// What the engine and the program that embeds it (the browser plug-in) agree on: the numbered
// messages, how they travel as X11 client messages, and the print snapshot's name and header.
// Header-only and free of every other header of the project: the plug-in, which links nothing of the
// engine, includes it too.
//
// Every message is a 32-bit client message of type kRequestAtom, its five slots
//   [message, param, serial, the sender's window, the sender's process id];
// a request that wants an answer gets it as a client message of type kReplyAtom sent to the sender's
// window, its slots
//   [message, serial, answer, the answering process's id, 0].
//
//   message  from -> to                       param                 answer
//   1125     plug-in -> engine window         1 polite, 0 forced    0 closed, else not yet
//   1126     plug-in -> engine window         0                     snapshot number, 0 none
//   1127     plug-in -> engine window         0                     0 (the snapshot released)
//   1128     engine window -> its parent      the engine's window   none (the window exists)
//
// The snapshot of an engine of process id P answering N lives in the POSIX shared memory section
// "/LogoPrintMap<P>.<N>": a 24-byte header of little-endian fields, then `height` rows top down,
// each `stride` bytes, three bytes a pixel in the order blue, green, red:
//   offset 0 type (0), 4 width, 8 height, 12 stride, 16 planes (1, 16 bits),
//   18 bits per pixel (24, 16 bits), 20 zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm::embed {

inline constexpr char kRequestAtom[] = "_QUELMAR_REQUEST";
inline constexpr char kReplyAtom[] = "_QUELMAR_REPLY";

enum Message : std::uint32_t {
    kCloseRequest = 1125,
    kPrintSnapshot = 1126,
    kReleaseSnapshot = 1127,
    kWindowReady = 1128,
};

// Slots of a request and of a reply.
enum RequestSlot { rqMessage = 0, rqParam = 1, rqSerial = 2, rqSender = 3, rqProcess = 4 };
enum ReplySlot { rpMessage = 0, rpSerial = 1, rpAnswer = 2, rpProcess = 3 };

inline constexpr std::size_t kSnapshotHeaderSize = 24;

inline std::string snapshotName(std::uint32_t processId, std::uint32_t number) {
    return "/LogoPrintMap" + std::to_string(processId) + "." + std::to_string(number);
}

struct SnapshotHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;  // bytes a row, at least width x 3
};

// The header of a section of `size` bytes, checked against that size before any pixel is trusted:
// a 24-bit picture of positive width and height (each below 2^31), rows at least as long as the
// width, and 24 + stride x height bytes present. Otherwise false, with `why` saying what is wrong.
inline bool readSnapshotHeader(const std::uint8_t* bytes, std::size_t size, SnapshotHeader& out, const char*& why) {
    if (!bytes || size < kSnapshotHeaderSize) {
        why = "the snapshot is shorter than its header";
        return false;
    }
    auto get32 = [bytes](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    auto get16 = [bytes](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    if (get32(0) != 0 || get16(16) != 1 || get16(18) != 24) {
        why = "the snapshot is not a 24-bit picture";
        return false;
    }
    const std::uint32_t width = get32(4), height = get32(8), stride = get32(12);
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        why = "the snapshot's size is impossible";
        return false;
    }
    if (stride < std::uint64_t{width} * 3) {
        why = "the snapshot's rows are shorter than its width";
        return false;
    }
    // Both factors are below 2^32: the product cannot overflow 64 bits.
    if (kSnapshotHeaderSize + std::uint64_t{stride} * height > size) {
        why = "the snapshot is shorter than its header says";
        return false;
    }
    out = {width, height, stride};
    return true;
}

} // namespace qm::embed
