// Bounded little-endian reading and writing of the image readers and writers. A read past the end
// throws ImageReadError, which every public reader catches and turns into its result.
#pragma once

#include "graphics/image/image_result.h"
#include "graphics/raster/bitmap.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::image_detail {

struct ImageReadError {
    ImageError code;
    std::string message;
};

[[noreturn]] inline void failRead(ImageError code, std::string message) {
    throw ImageReadError{code, std::move(message)};
}

// Reads from a window [begin, end) of a byte buffer; positions are offsets into the whole buffer.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data), m_pos(0), m_end(data.size()) {}
    // A reader over `length` bytes from `pos` of the same buffer; the window must lie inside this one.
    ByteReader window(std::size_t pos, std::uint64_t length) const {
        if (pos < m_begin || pos > m_end || length > m_end - pos) failRead(ImageError::Damaged, "a part reaches past its end");
        ByteReader r(m_data);
        r.m_begin = pos;
        r.m_pos = pos;
        r.m_end = pos + static_cast<std::size_t>(length);
        return r;
    }

    std::size_t pos() const { return m_pos; }
    std::size_t end() const { return m_end; }
    std::size_t left() const { return m_end - m_pos; }
    bool atEnd() const { return m_pos >= m_end; }

    void seek(std::size_t pos) {
        if (pos < m_begin || pos > m_end) failRead(ImageError::Damaged, "a position lies outside the data");
        m_pos = pos;
    }
    void skip(std::uint64_t n) {
        need(n);
        m_pos += static_cast<std::size_t>(n);
    }

    std::uint8_t u8() {
        need(1);
        return m_data[m_pos++];
    }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16() {
        need(2);
        const std::uint16_t v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        need(4);
        const std::uint32_t v = std::uint32_t{m_data[m_pos]} | (std::uint32_t{m_data[m_pos + 1]} << 8) |
                                (std::uint32_t{m_data[m_pos + 2]} << 16) | (std::uint32_t{m_data[m_pos + 3]} << 24);
        m_pos += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64() {
        need(8);
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | m_data[m_pos + i];
        m_pos += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::span<const std::uint8_t> bytes(std::uint64_t n) {
        need(n);
        auto s = m_data.subspan(m_pos, static_cast<std::size_t>(n));
        m_pos += static_cast<std::size_t>(n);
        return s;
    }
    std::string_view tag() {
        auto b = bytes(4);
        return {reinterpret_cast<const char*>(b.data()), 4};
    }
    std::span<const std::uint8_t> whole() const { return m_data; }

private:
    void need(std::uint64_t n) const {
        if (n > left()) failRead(ImageError::Damaged, "the data ends too early");
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_begin = 0;
    std::size_t m_pos;
    std::size_t m_end;
};

inline void putU8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
inline void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void putI32(std::vector<std::uint8_t>& out, std::int32_t v) { putU32(out, static_cast<std::uint32_t>(v)); }
inline void putF64(std::vector<std::uint8_t>& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
inline void putBytes(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void putBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> s) {
    out.insert(out.end(), s.begin(), s.end());
}
inline void patchU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t peekU32(std::span<const std::uint8_t> in, std::size_t at) {
    return std::uint32_t{in[at]} | (std::uint32_t{in[at + 1]} << 8) | (std::uint32_t{in[at + 2]} << 16) |
           (std::uint32_t{in[at + 3]} << 24);
}

// The pixels one load may make, colour and masks together: a small file of many pictures, or of
// run-length coded ones, could otherwise ask for far more memory than it holds bytes.
struct PixelBudget {
    std::int64_t left = Bitmap::kMaxPixels;

    void take(std::int64_t width, std::int64_t height) {
        const std::int64_t n = width * height;
        if (n > left) failRead(ImageError::TooLarge, "the pictures are too large together");
        left -= n;
    }
};

// A bitmap for a picture being read; TooLarge when the size is beyond what a bitmap may be.
inline Bitmap newBitmap(std::int64_t width, std::int64_t height, Rgb fill) {
    auto b = Bitmap::create(width, height, fill);
    if (!b) failRead(ImageError::TooLarge, "not enough memory for the picture");
    return std::move(*b);
}

// Runs `body` and turns a read failure, or memory running out, into a failed result.
template <class T, class F>
ImageResult<T> guardedRead(F&& body) {
    try {
        return body();
    } catch (const ImageReadError& e) {
        return imageFailure(e.code, e.message);
    } catch (const std::bad_alloc&) {
        return imageFailure(ImageError::TooLarge, "not enough memory for the picture");
    } catch (const std::length_error&) {
        return imageFailure(ImageError::TooLarge, "not enough memory for the picture");
    }
}

} // namespace qm::image_detail
