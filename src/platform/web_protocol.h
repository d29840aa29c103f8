// The line protocol between the engine and its web helper (`quelmar-web`), one helper per web
// window, over a socket pair: the helper's end is handed to it as file descriptor 3.
//
// Engine -> helper, one command a line (text arguments are UTF-8 with the bytes "%", CR and LF and
// every byte below 0x20 written as %XX):
//   size W H                   the page area is W x H pixels
//   navigate URL               load an address (a path without a scheme is a local file)
//   back ID | forward ID       history; answered by "ok ID" or "error ID TEXT"
//   stop                       stop loading
//   mouse KIND X Y BUTTON MODS KIND: press, release, move, double; BUTTON 0 left, 1 right, 2 middle
//   wheel X Y NOTCHES MODS     positive notches scroll up
//   key KEYSYM MODS            press and release an X keysym
//   focus 0|1
//   quit                       (closing the engine's end does the same)
// MODS: bit 0 Shift, 1 Control, 2 Alt.
//
// Helper -> engine:
//   ready                      the helper and its browser started
//   started URL                a page began loading        (onBegin)
//   committed URL              its first data came; the old page's title is gone
//   finished URL               it finished loading (after its first frame was sent)  (onComplete)
//   failed URL TEXT            it failed (onComplete follows as for finished)
//   uri URL                    the address shown changed
//   title TEXT                 the document's title
//   newwindow URL              a request to open a new window was refused
//   ok ID | error ID TEXT      the answer to back / forward
//   fatal TEXT                 the helper cannot go on (no display, no browser); it ends
//   frame W H                  followed by W*H*4 bytes: the page's pixels, rows top to bottom,
//                              each pixel the 32-bit little-endian word 0xXXRRGGBB
//
// What the helper sends is untrusted: the reader below bounds every length (a line, a frame's
// sides) and drops what it cannot read; a malformed stream ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web {

constexpr std::size_t kMaxLine = 16384;
constexpr std::int32_t kMaxFrameSide = 4096;

// %XX-escapes what may not stand in a line, and undoes it (malformed escapes stay as they are).
std::string escapeArg(std::string_view text);
std::string unescapeArg(std::string_view text);

struct Message {
    enum class Kind : std::uint8_t { Ready, Started, Committed, Finished, Failed, Uri, Title, NewWindow, Ok, Error, Fatal, Frame };
    Kind kind = Kind::Ready;
    std::string text;        // the URL, title or failure text (UTF-8, unescaped)
    std::string detail;      // failed: the failure's text
    std::uint32_t id = 0;    // ok, error
    std::int32_t width = 0;  // frame
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // frame: width * height words (0xXXRRGGBB)
};

// Reads the helper's stream in pieces as they come, into whole messages.
class Reader {
public:
    // Takes bytes; appends the messages completed to `out`. False once the stream is malformed
    // (a line too long, an unknown message, a frame of a bad size): nothing more is read.
    bool feed(const std::uint8_t* data, std::size_t size, std::vector<Message>& out);
    bool broken() const { return m_broken; }

private:
    bool line(std::string_view l, std::vector<Message>& out);

    std::string m_line;
    bool m_broken = false;
    // A frame being read: its header is in m_frame, m_frameBytes counts the bytes still to come.
    bool m_inFrame = false;
    Message m_frame;
    std::size_t m_frameBytes = 0;
    std::size_t m_frameFill = 0;  // bytes written into m_frame.pixels
};

} // namespace qm::web
