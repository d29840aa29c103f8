// LGF reading and writing. Streams come from web pages, so every count and length is checked against
// the bytes that are left before it is used, compressed chunks inflate under a hard limit, and a
// damaged stream ends in an error, never in a long loop or a read outside the data.
#include "graphics/image/lgf.h"

#include "graphics/image/bmp.h"
#include "graphics/image/byte_io.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qm {

using namespace image_detail;

namespace {

constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kChunkHeader = 8;

// Only ASCII '0' to '9' count, so the two version characters always give a number from 0 to 99.
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Checks the magic and version before the length, so a short "LGF06" stream reports Version rather
// than Damaged; `project` only changes the extension named in the message.
LgfHeader checkHeader(std::span<const std::uint8_t> data, bool project) {
    auto starts = [&](const char* magic) {
        // The size test comes first, so a stream shorter than five bytes fails the magic check
        // without reading past its end.
        return data.size() >= 5 && data[0] == magic[0] && data[1] == magic[1] && data[2] == magic[2] &&
               isDigit(data[3]) && isDigit(data[4]);
    };
    if (starts("IIP")) failRead(ImageError::Package, "a web package where a picture was expected");
    if (!starts("LGF")) failRead(ImageError::NotLgf, "not an LGF stream");
    // For "LGF05" this gives 0 * 10 + 5 = 5.
    const int version = (data[3] - '0') * 10 + (data[4] - '0');
    if (version < 4) failRead(ImageError::NotLgf, "an LGF stream older than version 04");
    if (version > 5)
        failRead(ImageError::Version, std::string(project ? ".IMP" : ".LGF") + " of a newer version (" +
                                          std::to_string(version) + ")");
    if (data.size() < kHeaderSize) failRead(ImageError::Damaged, "the LGF stream ends in its header");
    // The count is the four bytes after the five magic characters; read as signed, a value with
    // the top bit set is negative and is rejected below.
    const auto count = static_cast<std::int32_t>(peekU32(data, 5));
    if (count < 0) failRead(ImageError::Damaged, "a negative LGF chunk count");
    return {version, count};
}

// Reads the header of one chunk and checks its length against what is left; `in` is left at the body.
struct ChunkHead {
    std::string_view tag;
    std::size_t bodyPos;
    std::size_t length;
};
// A chunk header is a four-character tag followed by a signed 32-bit body length, eight bytes in
// all.
ChunkHead readChunkHead(ByteReader& in) {
    const std::string_view tag = in.tag();
    const std::int32_t length = in.i32();
    // The length is compared with the bytes still left after the header, so a body can never reach
    // past the data.
    if (length < 0 || static_cast<std::uint64_t>(length) > in.left())
        failRead(ImageError::Damaged, "an LGF chunk length of " + std::to_string(length) + " does not fit the data");
    return {tag, in.pos(), static_cast<std::size_t>(length)};
}

// Calls `fn` for each chunk of a run of `count` chunks, leaving `in` after the last one read; stops
// early when `fn` returns false or the data ends. A count that promises more chunks than the bytes
// left could hold is damage.
template <class F>
void forEachChunk(ByteReader& in, std::int64_t count, bool countMustFit, F&& fn) {
    if (count < 0) failRead(ImageError::Damaged, "a negative chunk count");
    // A chunk takes at least its 8 header bytes, so 100 chunks need at least 800 bytes. The count
    // comes from a 32-bit field, so the product cannot overflow 64 bits.
    if (countMustFit && static_cast<std::uint64_t>(count) * kChunkHeader > in.left())
        failRead(ImageError::Damaged, "more chunks than the data can hold");
    // When fewer than 8 bytes remain, no further chunk header can fit and the run ends quietly;
    // this is how a top-level count larger than the data is tolerated.
    for (std::int64_t i = 0; i < count && in.left() >= kChunkHeader; ++i) {
        const ChunkHead head = readChunkHead(in);
        const std::size_t next = head.bodyPos + head.length;
        // `fn` reads from a window over this one body rather than from `in`.
        ByteReader body = in.window(head.bodyPos, head.length);
        const bool more = fn(head.tag, body);
        // Moving to the end of the body skips any part of it that `fn` left unread.
        in.seek(next);
        if (!more) return;
    }
}

// The stream must inflate to exactly `declared` bytes and end there; a shorter or longer output is
// Damaged.
std::vector<std::uint8_t> inflateExact(std::span<const std::uint8_t> compressed, std::int64_t declared) {
    if (declared < 0 || declared > kMaxInflatedSize)
        failRead(declared < 0 ? ImageError::Damaged : ImageError::TooLarge,
                 "a compressed chunk declares " + std::to_string(declared) + " bytes");
    std::vector<std::uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) failRead(ImageError::Damaged, "cannot start inflating");
    z.next_in = const_cast<Bytef*>(compressed.data());
    // The clamp keeps the count within zlib's unsigned int; bytes beyond it are never given to
    // zlib.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), 0x7FFFFFFF));
    // The output grows as the data comes, so a false declared size costs nothing up front; one byte
    // beyond the declared size shows a stream that would produce more.
    const std::size_t limit = static_cast<std::size_t>(declared) + 1;
    int rc = Z_OK;
    // Output grows by 64 KiB at first and then doubles. For a declared size of 200000 the limit is
    // 200001, and the buffer grows to 65536, then 131072, then 200001.
    while (rc == Z_OK) {
        // Output reaching declared + 1 bytes means the stream produces too much; the loop stops
        // with rc still Z_OK, which fails the check below.
        if (out.size() == limit) break;
        const std::size_t have = out.size();
        const std::size_t grow = std::min(limit - have, std::max<std::size_t>(have, 64 * 1024));
        out.resize(have + grow);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(grow);
        rc = inflate(&z, Z_NO_FLUSH);
        // Shrinks the buffer to what inflate actually wrote, so its size is always the number of
        // bytes produced.
        out.resize(have + grow - z.avail_out);
        // No progress and no input left means the compressed data ended early; rc stays
        // Z_BUF_ERROR and the read fails below.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
        // With input still left, Z_BUF_ERROR only means no progress was possible, so the loop runs
        // again with more output room.
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    // Releases zlib's state on every path that reaches here, before any failure is raised.
    inflateEnd(&z);
    if (rc != Z_STREAM_END || out.size() != static_cast<std::size_t>(declared))
        failRead(ImageError::Damaged, "a compressed chunk does not inflate to its declared size");
    return out;
}

std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    // compressBound gives room for any input, so compress2 should not run out of space; `size` is
    // updated to the real compressed length.
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::bad_alloc();
    out.resize(size);
    return out;
}

tLogoPicture readPicture(ByteReader& in, PixelBudget& budget) {
    // The picture record is a counted run of chunks. Each chunk must fit, and this count must fit
    // the bytes left.
    const std::int32_t count = in.i32();
    std::optional<tLogoPicture> picture;
    bool haveF = false, haveI = false, haveM = false;
    std::int32_t hx = 0, hy = 0, delay = 0;
    std::optional<Bitmap> colour, mask;
    forEachChunk(in, count, true, [&](std::string_view tag, ByteReader& body) {
        // Of each tag only the first counts; unknown tags are passed over.
        if (tag == "F  1" && !haveF) {
            haveF = true;
            hx = body.i32();
            hy = body.i32();
            delay = body.i32();
        } else if (tag == "FI 1" && !haveI) {
            haveI = true;
            colour = readBmpFile(body.bytes(body.left()), budget);
        } else if (tag == "FM 1" && !haveM) {
            haveM = true;
            mask = readBmpFile(body.bytes(body.left()), budget);
        }
        return true;
    });
    // A mask read without a colour bitmap is dropped here.
    if (!colour) {
        // A picture without colour has no pixels for a mask to cover.
        tLogoPicture p;
        p.hotX = hx;
        p.hotY = hy;
        // A negative delay is stored as 0, while makePicture receives the raw value.
        p.delay = std::max(delay, 0);
        return p;
    }
    auto made = makePicture(std::move(*colour), std::move(mask), hx, hy, delay);
    if (!made) failRead(ImageError::Damaged, "a picture mask of another size than its picture");
    return std::move(*made);
}

ImageData readRecord(ByteReader& in, LoadMode mode, PixelBudget& budget) {
    ImageData image;
    const double zero = in.f64();
    // NaN or an infinite angle read from the stream becomes 0.
    image.info.zeroAngle = std::isfinite(zero) ? zero : 0;
    image.info.loop = in.u8() != 0;
    image.info.headingStyle = in.u8() != 0;
    const std::int32_t n = in.i32();
    // Every frame record takes at least its 4-byte chunk count.
    if (n < 0 || static_cast<std::uint64_t>(n) * 4 > in.left())
        failRead(ImageError::Damaged, "a frame count of " + std::to_string(n) + " does not fit the data");
    // First-frame mode reads at most one frame; the rest of the record is left unread.
    const std::int32_t frames = mode == LoadMode::FirstFrame ? std::min(n, 1) : n;
    image.frames.reserve(static_cast<std::size_t>(frames));
    for (std::int32_t f = 0; f < frames; ++f) {
        auto frame = std::make_shared<tLogoFrame>();
        bool haveSteps = false;
        // Each frame is its own counted run of chunks, and only its first "FS 1" chunk is decoded.
        forEachChunk(in, in.i32(), true, [&](std::string_view tag, ByteReader& body) {
            if (tag != "FS 1" || haveSteps) return true;
            haveSteps = true;
            const std::int32_t m = body.i32();
            // Each picture begins with at least its 4-byte chunk count, which bounds `m` by the
            // body size.
            if (m < 0 || static_cast<std::uint64_t>(m) * 4 > body.left())
                failRead(ImageError::Damaged, "a picture count of " + std::to_string(m) + " does not fit the data");
            // In first-frame mode only the first picture of that frame is read, matching the
            // preview use.
            const std::int32_t pictures = mode == LoadMode::FirstFrame ? std::min(m, 1) : m;
            frame->steps.reserve(static_cast<std::size_t>(pictures));
            for (std::int32_t k = 0; k < pictures; ++k) frame->steps.push_back(readPicture(body, budget));
            return true;
        });
        image.frames.push_back(std::move(frame));
    }
    return image;
}

// The body of an image chunk as a plain record, inflated for "IMZ1".
ImageData readImageChunk(std::string_view tag, ByteReader& body, LoadMode mode, PixelBudget& budget) {
    if (tag == "IM 1") return readRecord(body, mode, budget);
    // An "IMZ1" body is the plain record size as a 32-bit integer followed by zlib data, as
    // appendChunk writes it.
    const std::int32_t declared = body.i32();
    const std::vector<std::uint8_t> plain = inflateExact(body.bytes(body.left()), declared);
    // The inflated copy lives in `plain` while the record is parsed from it.
    ByteReader in(plain);
    return readRecord(in, mode, budget);
}

bool isImageTag(std::string_view tag) { return tag == "IM 1" || tag == "IMZ1"; }

// Opens the container and walks its top-level chunks.
template <class F>
void walkContainer(std::span<const std::uint8_t> data, bool project, F&& fn) {
    // Unlike nested runs, the top-level walk does not require the count to fit; it stops at the
    // end of the data instead.
    const LgfHeader header = checkHeader(data, project);
    ByteReader in(data);
    in.seek(kHeaderSize);
    forEachChunk(in, header.chunkCount, false, fn);
}

// Nested chunks (of frame and picture records) are written like top-level ones without a count.
std::size_t beginNested(std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    // Reserves the tag and length with zeros; endNested fills them once the body size is known.
    out.resize(start + kChunkHeader, 0);
    return start;
}
void endNested(std::vector<std::uint8_t>& out, std::size_t start, std::string_view tag) {
    const std::size_t length = out.size() - start - kChunkHeader;
    // A longer body would read back as a negative 32-bit length, which readChunkHead rejects.
    if (length > 0x7FFFFFFF) throw std::length_error("chunk too long");
    // Exactly the first four characters of `tag` are copied, so every tag passed must be at least
    // four long.
    std::copy(tag.begin(), tag.begin() + 4, out.begin() + static_cast<std::ptrdiff_t>(start));
    patchU32(out, start + 4, static_cast<std::uint32_t>(length));
}

void writePicture(std::vector<std::uint8_t>& out, const tLogoPicture& p) {
    // An empty colour bitmap is written as if absent, and a mask is written only next to colour,
    // mirroring readPicture, which drops a mask without colour.
    const bool colour = p.colour && !p.colour->empty();
    const bool mask = colour && p.mask;
    // The count equals the chunks written below: "F  1" always, plus "FI 1" and "FM 1" when
    // present.
    putI32(out, 1 + (colour ? 1 : 0) + (mask ? 1 : 0));
    std::size_t c = beginNested(out);
    putI32(out, p.hotX);
    putI32(out, p.hotY);
    putI32(out, p.delay);
    endNested(out, c, "F  1");
    if (colour) {
        c = beginNested(out);
        putBytes(out, writeBmp24(*p.colour));
        endNested(out, c, "FI 1");
    }
    if (mask) {
        c = beginNested(out);
        putBytes(out, writeBmpMask(*p.mask));
        endNested(out, c, "FM 1");
    }
}

} // namespace

ImageResult<LgfHeader> readLgfHeader(std::span<const std::uint8_t> data, bool project) {
    // checkHeader reports problems through failRead; here they come back as the failed result.
    return guardedRead<LgfHeader>([&]() -> ImageResult<LgfHeader> { return checkHeader(data, project); });
}

ImageResult<std::vector<LgfChunk>> listLgfChunks(std::span<const std::uint8_t> data, bool project) {
    return guardedRead<std::vector<LgfChunk>>([&]() -> ImageResult<std::vector<LgfChunk>> {
        std::vector<LgfChunk> chunks;
        walkContainer(data, project, [&](std::string_view tag, ByteReader& body) {
            // The body span is a view into `data`, so the returned chunks are only valid while
            // `data` is.
            chunks.push_back({std::string(tag), body.pos(), data.subspan(body.pos(), body.left())});
            return true;
        });
        return chunks;
    });
}

ImageResult<ImageData> readImageRecord(std::span<const std::uint8_t> record, LoadMode mode) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        ByteReader in(record);
        // Each call has its own pixel budget, shared by every bitmap of this one record.
        PixelBudget budget;
        return readRecord(in, mode, budget);
    });
}

ImageResult<ImageData> readLgfImage(std::span<const std::uint8_t> data, std::size_t index, LoadMode mode, bool project) {
    return guardedRead<ImageData>([&]() -> ImageResult<ImageData> {
        std::optional<ImageData> found;
        std::size_t seen = 0;
        PixelBudget budget;
        walkContainer(data, project, [&](std::string_view tag, ByteReader& body) {
            // `index` counts only image chunks; text, preview and other chunks do not advance it.
            if (!isImageTag(tag)) return true;
            // For index 2, the first two image chunks are passed over and the third is read.
            if (seen++ < index) return true;
            found = readImageChunk(tag, body, mode, budget);
            // Returning false stops the walk once the image is read.
            return false;
        });
        if (!found) return imageFailure(ImageError::NoImage, "the LGF stream has no image " + std::to_string(index));
        return std::move(*found);
    });
}

std::vector<std::uint8_t> writeImageRecord(const ImageData& image) {
    std::vector<std::uint8_t> out;
    putF64(out, image.info.zeroAngle);
    putU8(out, image.info.loop ? 1 : 0);
    putU8(out, image.info.headingStyle ? 1 : 0);
    // The layout matches readRecord: angle, two flag bytes, frame count, then one chunk run per
    // frame.
    putI32(out, static_cast<std::int32_t>(image.frames.size()));
    for (const FramePtr& frame : image.frames) {
        // Each frame is written as a run holding a single "FS 1" chunk.
        putI32(out, 1);
        const std::size_t c = beginNested(out);
        putI32(out, static_cast<std::int32_t>(frame->steps.size()));
        for (const tLogoPicture& p : frame->steps) writePicture(out, p);
        endNested(out, c, "FS 1");
    }
    return out;
}

ImageResult<LgfWriter> LgfWriter::open(std::vector<std::uint8_t>& stream) {
    if (stream.empty()) {
        // Nine bytes: five magic characters and a zero chunk count.
        stream.assign({'L', 'G', 'F', '0', '4', 0, 0, 0, 0});  // version 04, no chunks yet
        return LgfWriter(stream);
    }
    // An existing stream is only checked, not altered; new chunks are appended after its current
    // end.
    auto header = readLgfHeader(stream);
    if (!header) return header.failure();
    return LgfWriter(stream);
}

std::size_t LgfWriter::beginChunk() { return beginNested(*m_out); }

void LgfWriter::endChunk(std::size_t start, std::string_view tag) {
    endNested(*m_out, start, tag);
    // Raises the header's chunk count by one, so a reader's count covers every appended chunk.
    patchU32(*m_out, 5, peekU32(*m_out, 5) + 1);
}

// Rewrites the two version digits after "LGF"; 5 becomes '0', '5'.
void LgfWriter::setVersion(int version) {
    (*m_out)[3] = static_cast<std::uint8_t>('0' + version / 10);
    (*m_out)[4] = static_cast<std::uint8_t>('0' + version % 10);
}

namespace {

// Appends one chunk holding `body`, compressed behind its plain size when `level` is 1 to 9.
ImageStatus appendChunk(std::vector<std::uint8_t>& stream, std::string_view plainTag, std::string_view zTag,
                        std::span<const std::uint8_t> body, int level) {
    return guardedRead<std::monostate>([&]() -> ImageStatus {
        // The limit keeps the plain size within the signed 32-bit field written before compressed
        // data.
        if (body.size() > 0x7FFFFFF0u) return imageFailure(ImageError::TooLarge, "a chunk too large for LGF");
        auto writer = LgfWriter::open(stream);
        if (!writer) return writer.failure();
        const std::size_t start = writer->beginChunk();
        // Any other level, including the default 0, writes the body uncompressed under `plainTag`.
        if (level >= 1 && level <= 9) {
            putI32(stream, static_cast<std::int32_t>(body.size()));
            putBytes(stream, deflateBytes(body, level));
            writer->endChunk(start, zTag);
        } else {
            putBytes(stream, body);
            writer->endChunk(start, plainTag);
        }
        return imageOk();
    });
}

} // namespace

ImageStatus appendLgfImage(std::vector<std::uint8_t>& stream, const ImageData& image, int level) {
    return appendChunk(stream, "IM 1", "IMZ1", writeImageRecord(image), level);
}

ImageStatus appendLgfText(std::vector<std::uint8_t>& stream, std::string_view text) {
    // Text is passed level 0, so it is always plain "TX 1"; the second tag is never used.
    return appendChunk(stream, "TX 1", "TX 1",
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0);
}

ImageStatus appendLgfPreview(std::vector<std::uint8_t>& stream, const Bitmap& preview, int level) {
    return appendChunk(stream, "IC 1", "ICZ1", writeBmp24(preview), level);
}

ImageStatus appendLgfLanguage(std::vector<std::uint8_t>& stream, std::string_view language) {
    std::string lower(language);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The comparison ignores case, so "English" and "ENGLISH" also write no chunk; the stream
    // still gets a header if it was empty.
    if (lower == "english") {
        auto writer = LgfWriter::open(stream);
        if (!writer) return writer.failure();
        return imageOk();
    }
    auto status = appendChunk(stream, "LA 1", "LA 1",
                              {reinterpret_cast<const std::uint8_t*>(language.data()), language.size()}, 0);
    // After a successful append the header is valid, so reopening succeeds and the version becomes
    // 05.
    if (status) LgfWriter::open(stream)->setVersion(5);
    return status;
}

ImageResult<std::optional<LgfTextChunk>> findLgfText(std::span<const std::uint8_t> data, std::size_t i, bool project) {
    using Found = std::optional<LgfTextChunk>;
    return guardedRead<Found>([&]() -> ImageResult<Found> {
        Found found;
        std::size_t seen = 0;
        walkContainer(data, project, [&](std::string_view tag, ByteReader& body) {
            if (tag != "TX 1" && tag != "TXZ1") return true;
            if (seen++ < i) return true;
            const auto length = static_cast<std::int64_t>(body.left());
            // The sign tells the caller which tag was found: a "TXZ1" body of 120 bytes gives
            // -120.
            found = LgfTextChunk{tag == "TXZ1" ? -length : length, body.pos()};
            return false;
        });
        return found;
    });
}

ImageResult<Bitmap> readLgfPreview(std::span<const std::uint8_t> data) {
    return guardedRead<Bitmap>([&]() -> ImageResult<Bitmap> {
        std::optional<Bitmap> found;
        PixelBudget budget;
        // Preview chunks are looked for as a project stream, and the first "IC 1" or "ICZ1" found
        // ends the walk.
        walkContainer(data, true, [&](std::string_view tag, ByteReader& body) {
            if (tag == "IC 1") {
                found = readBmpFile(body.bytes(body.left()), budget);
            } else if (tag == "ICZ1") {
                const std::int32_t declared = body.i32();
                const std::vector<std::uint8_t> plain = inflateExact(body.bytes(body.left()), declared);
                found = readBmpFile(plain, budget);
            } else {
                return true;
            }
            return false;
        });
        if (!found) return imageFailure(ImageError::NoImage, "the stream has no preview picture");
        return std::move(*found);
    });
}

std::string readLgfLanguage(std::span<const std::uint8_t> data) {
    auto header = readLgfHeader(data, true);
    // A stream whose header does not check gives "*", distinct from the empty result for a stream
    // with no language chunk.
    if (!header) return "*";
    std::string language;
    // A damaged chunk after the header ends the search; what was found before it stands.
    (void)guardedRead<std::monostate>([&]() -> ImageStatus {
        walkContainer(data, true, [&](std::string_view tag, ByteReader& body) {
            // Only the first "LA 1" chunk is taken; its raw body bytes become the language.
            if (tag != "LA 1") return true;
            auto b = body.bytes(body.left());
            language.assign(reinterpret_cast<const char*>(b.data()), b.size());
            return false;
        });
        return imageOk();
    });
    return language;
}

} // namespace qm
