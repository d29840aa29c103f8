// Results of the picture readers and of the LGF container: a value or a failure with a code that the
// Logo side turns into its own error numbers, and a message for people.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qm {

// What went wrong while reading or writing an image. The Logo error each one becomes is noted.
enum class ImageError : std::uint8_t {
    None = 0,
    NotLgf,       // not an LGF stream where one was required (erImageFile, 70)
    Version,      // an LGF stream of a version above 5 (erImageFileVersionPlugin, 174)
    Package,      // a web package ("IIP" and two digits) where an image was expected (erPackage, 190)
    Damaged,      // counts, lengths, offsets or embedded pictures that do not fit the data (70)
    TooLarge,     // a picture or a declared size beyond the limits below (70)
    Unsupported,  // a file type or a variant of one this engine does not read (70)
    NoImage,      // the stream holds no image chunk with the asked index (70)
};

// Limits of everything read from a file: a side of a picture, and a declared uncompressed size.
constexpr std::int64_t kMaxImageSide = 16384;
constexpr std::int64_t kMaxInflatedSize = std::int64_t{256} << 20;

struct ImageFailure {
    ImageError code = ImageError::Damaged;
    std::string message;
};

inline ImageFailure imageFailure(ImageError code, std::string message) {
    return ImageFailure{code, std::move(message)};
}

// Either a value or a failure; never both.
template <class T>
class ImageResult {
public:
    ImageResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ImageResult(ImageFailure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const ImageFailure& failure() const { return std::get<1>(m_state); }
    ImageError error() const { return ok() ? ImageError::None : failure().code; }
    const std::string& message() const {
        static const std::string none;
        return ok() ? none : failure().message;
    }

private:
    std::variant<T, ImageFailure> m_state;
};

// A result without a value: success or a failure.
using ImageStatus = ImageResult<std::monostate>;
inline ImageStatus imageOk() { return ImageStatus(std::monostate{}); }

} // namespace qm
