// The LGF container: header, tagged chunks, image records with their frames and pictures, and the
// text, preview and language chunks of project streams; reading from memory and appending to a stream.
#pragma once

#include "graphics/image/image_data.h"
#include "graphics/image/image_result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Whether a reader takes every frame or only the first picture of the first frame (previews).
enum class LoadMode : std::uint8_t { AllFrames, FirstFrame };

struct LgfHeader {
    int version = 4;             // 4, or 5 for a project stream with a language chunk
    std::int32_t chunkCount = 0;
};

// The first nine bytes: "LGF", two digits and the chunk count. Versions 4 and 5 pass; below 4, or
// anything else than "LGF" and two digits, is NotLgf; above 5 is Version (the message names ".IMP"
// when `project`, else ".LGF"); "IIP" and two digits is Package; a negative count is Damaged.
ImageResult<LgfHeader> readLgfHeader(std::span<const std::uint8_t> data, bool project = false);

struct LgfChunk {
    std::string tag;               // four characters
    std::size_t bodyPos = 0;       // offset of the body in the data
    std::span<const std::uint8_t> body;
};

// Every chunk of the container, in order. A length that is negative or reaches past the data is
// Damaged; the walk ends after the header's count or at the end of the data, whichever comes first.
ImageResult<std::vector<LgfChunk>> listLgfChunks(std::span<const std::uint8_t> data, bool project = false);

// The image chunk ("IM 1" or "IMZ1") with the given index among the image chunks.
ImageResult<ImageData> readLgfImage(std::span<const std::uint8_t> data, std::size_t index = 0,
                                    LoadMode mode = LoadMode::AllFrames, bool project = false);
// One image record (the body of an "IM 1" chunk).
ImageResult<ImageData> readImageRecord(std::span<const std::uint8_t> record, LoadMode mode = LoadMode::AllFrames);
std::vector<std::uint8_t> writeImageRecord(const ImageData& image);

// Appends chunks to a stream. Opening an empty stream writes "LGF04" and a count of 0; opening a
// non-empty one checks its header first. Each chunk's 8 header bytes are reserved, its body written,
// then the tag and length filled in and the count at offset 5 increased.
class LgfWriter {
public:
    static ImageResult<LgfWriter> open(std::vector<std::uint8_t>& stream);

    std::size_t beginChunk();
    void endChunk(std::size_t start, std::string_view tag);
    std::vector<std::uint8_t>& bytes() { return *m_out; }
    void setVersion(int version);

private:
    explicit LgfWriter(std::vector<std::uint8_t>& out) : m_out(&out) {}
    std::vector<std::uint8_t>* m_out;
};

// An image as "IM 1", or as "IMZ1" for a compression level from 1 to 9.
ImageStatus appendLgfImage(std::vector<std::uint8_t>& stream, const ImageData& image, int level = 0);
// Project text as "TX 1".
ImageStatus appendLgfText(std::vector<std::uint8_t>& stream, std::string_view text);
// A preview picture as a 24-bit BMP in "IC 1", or "ICZ1" for a compression level from 1 to 9.
ImageStatus appendLgfPreview(std::vector<std::uint8_t>& stream, const Bitmap& preview, int level = 0);
// The language as "LA 1", which makes the stream version "05". English is the language of streams
// without one, so nothing is written for it.
ImageStatus appendLgfLanguage(std::vector<std::uint8_t>& stream, std::string_view language);

// The i-th text chunk, counting "TX 1" and "TXZ1": its body length, negated for "TXZ1" (whose body
// is never decoded), and where the body starts. Nothing when there are fewer text chunks.
struct LgfTextChunk {
    std::int64_t length = 0;
    std::size_t bodyPos = 0;
};
ImageResult<std::optional<LgfTextChunk>> findLgfText(std::span<const std::uint8_t> data, std::size_t i,
                                                     bool project = true);
// The preview picture of "IC 1" or "ICZ1"; NoImage when there is none.
ImageResult<Bitmap> readLgfPreview(std::span<const std::uint8_t> data);
// The language of a stream: "*" when it is not LGF, empty when it has no "LA 1" chunk.
std::string readLgfLanguage(std::span<const std::uint8_t> data);

} // namespace qm
