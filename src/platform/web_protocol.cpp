// Reading the web helper's messages (see web_protocol.h).
#include "platform/web_protocol.h"

#include <charconv>
#include <cstring>

namespace qm::web {

namespace {

// Gives a hex digit's value, in either case, or -1 for any other character, so that a bad escape
// can be told from a good one.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits off the first space-separated word.
std::string_view word(std::string_view& rest) {
    // Splits at the first space only, so two spaces in a row give an empty word. A last word with
    // no space after it leaves `rest` empty.
    const std::size_t sp = rest.find(' ');
    std::string_view w = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
    return w;
}

template <class T>
bool number(std::string_view w, T& out) {
    if (w.empty()) return false;
    const auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    // The whole word must be the number: "12x" fails, and so does a sign where T is unsigned.
    return ec == std::errc() && p == w.data() + w.size();
}

} // namespace

std::string escapeArg(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // The byte is written as %XX with two uppercase digits, so a line feed (0x0A) becomes
        // "%0A" and "%" itself becomes "%25". Bytes from 0x80 up pass through, which keeps UTF-8
        // whole.
        if (c < 0x20 || c == '%' || c == 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescapeArg(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is decoded only when two hex digits follow the "%". A lone "%" or "%4G" is
        // copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Reader::feed(const std::uint8_t* data, std::size_t size, std::vector<Message>& out) {
    std::size_t i = 0;
    while (!m_broken && i < size) {
        if (m_inFrame) {
            // The frame's bytes are raw, not lines. They are copied straight into the pixel words,
            // so the helper's little-endian words land as they were sent, and a frame may span any
            // number of feeds.
            const std::size_t take = std::min(m_frameBytes, size - i);
            std::memcpy(reinterpret_cast<std::uint8_t*>(m_frame.pixels.data()) + m_frameFill, data + i, take);
            m_frameFill += take;
            m_frameBytes -= take;
            i += take;
            if (m_frameBytes == 0) {
                m_inFrame = false;
                out.push_back(std::move(m_frame));
                m_frame = Message();
            }
            continue;
        }
        const void* nl = std::memchr(data + i, '\n', size - i);
        const std::size_t end = nl ? static_cast<const std::uint8_t*>(nl) - data : size;
        // Only the bytes before the line feed count against kMaxLine, summed over every piece of
        // the line. One byte too many breaks the stream for good.
        if (m_line.size() + (end - i) > kMaxLine) {
            m_broken = true;
            break;
        }
        m_line.append(reinterpret_cast<const char*>(data + i), end - i);
        i = end;
        if (!nl) break;
        ++i;  // the line feed
        std::string l;
        l.swap(m_line);
        // A frame header read here switches to frame mode, and the loop goes on, so the bytes
        // after it in the same buffer are taken as pixels.
        if (!line(l, out)) m_broken = true;
    }
    return !m_broken;
}

bool Reader::line(std::string_view l, std::vector<Message>& out) {
    // A trailing CR is dropped, so CRLF lines read the same as LF lines.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    std::string_view rest = l;
    const std::string_view name = word(rest);
    Message m;
    using K = Message::Kind;
    if (name == "frame") {
        std::int32_t w = 0, h = 0;
        if (!number(word(rest), w) || !number(word(rest), h) || !rest.empty()) return false;
        // The sides are capped at kMaxFrameSide, which bounds a frame's buffer at 4096 × 4096
        // words (64 MiB). The message itself is queued only once all its bytes have come.
        if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) return false;
        m_frame = Message();
        m_frame.kind = K::Frame;
        m_frame.width = w;
        m_frame.height = h;
        m_frame.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        m_frameBytes = m_frame.pixels.size() * 4;
        m_frameFill = 0;
        m_inFrame = true;
        return true;
    }
    if (name == "ready") {
        m.kind = K::Ready;
    } else if (name == "started" || name == "committed" || name == "finished" || name == "uri" ||
               name == "title" || name == "newwindow" || name == "fatal") {
        m.kind = name == "started"     ? K::Started
                 : name == "committed" ? K::Committed
                 : name == "finished"  ? K::Finished
                 : name == "uri"       ? K::Uri
                 : name == "title"     ? K::Title
                 : name == "newwindow" ? K::NewWindow
                                       : K::Fatal;
        // The rest of the line, spaces included, is one argument.
        m.text = unescapeArg(rest);
    } else if (name == "failed") {
        m.kind = K::Failed;
        // The first word is the URL and the rest is the failure's text.
        m.text = unescapeArg(word(rest));
        m.detail = unescapeArg(rest);
    } else if (name == "ok" || name == "error") {
        m.kind = name == "ok" ? K::Ok : K::Error;
        // "ok 7" gives id 7 with empty text. A missing or bad id breaks the stream.
        if (!number(word(rest), m.id)) return false;
        m.text = unescapeArg(rest);
    } else {
        // An unknown message, an empty line included, ends the connection.
        return false;
    }
    out.push_back(std::move(m));
    return true;
}

} // namespace qm::web
