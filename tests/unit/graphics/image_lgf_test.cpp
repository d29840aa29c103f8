// Unit tests of the LGF container: round trips, header versions, chunk skipping, image indexes,
// first-frame reading, text, preview and language chunks, damaged streams, and the built-in turtle.
#include "graphics/image/bmp.h"
#include "graphics/image/lgf.h"
#include "graphics/image/picture_files.h"

#include "resources/embedded_resources.h"
#include "image_test_util.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace qm {
namespace {

using test::Bytes;
using test::chunk;
using test::concat;
using test::lgfStream;
using test::put32;

// One white mask pixel at (seed % w, 0) in the top row, so different seeds give different masks.
tLogoPicture maskedPicture(int w, int h, int seed, int hx, int hy, int delay) {
    Bitmap mask = *Bitmap::create(w, h, kBlack);
    mask.setPixel(seed % w, 0, kWhite);
    return *makePicture(test::patternBitmap(w, h, seed), mask, hx, hy, delay);
}

// Two frames: the first of two masked steps, the second of one picture without mask.
ImageData sampleImage() {
    // Angle 30.5 has a fraction, so a round trip also checks the angle keeps it; the second step's
    // hot spot -3, 7 lies outside its 4 x 6 picture and must be kept as written.
    ImageData image;
    image.info = ImageInfo{false, 30.5, false};
    auto f1 = std::make_shared<tLogoFrame>();
    f1->steps = {maskedPicture(5, 3, 1, 2, 1, 100), maskedPicture(4, 6, 2, -3, 7, 250)};
    auto f2 = std::make_shared<tLogoFrame>();
    // No mask and a delay of 0.
    f2->steps = {*makePicture(test::patternBitmap(3, 3, 3), std::nullopt, 1, 1, 0)};
    image.frames = {f1, f2};
    return image;
}

// Compares info, frame and step counts, hot spots, delays, pixels and masks; mask presence is
// asserted before the masks are dereferenced, and a failed ASSERT returns from this helper only.
void expectSamePictures(const ImageData& a, const ImageData& b) {
    ASSERT_EQ(a.count(), b.count());
    EXPECT_EQ(a.info, b.info);
    for (std::size_t f = 0; f < a.count(); ++f) {
        ASSERT_EQ(a.frames[f]->count(), b.frames[f]->count()) << "frame " << f;
        for (std::size_t s = 0; s < a.frames[f]->count(); ++s) {
            const tLogoPicture& p = a.frames[f]->steps[s];
            const tLogoPicture& q = b.frames[f]->steps[s];
            EXPECT_EQ(p.hotX, q.hotX);
            EXPECT_EQ(p.hotY, q.hotY);
            EXPECT_EQ(p.delay, q.delay);
            EXPECT_EQ(*p.colour, *q.colour) << "frame " << f << " step " << s;
            ASSERT_EQ(bool(p.mask), bool(q.mask)) << "frame " << f << " step " << s;
            if (p.mask) {
                EXPECT_EQ(*p.mask, *q.mask);
            }
        }
    }
}

TEST(LgfImages, RoundTripPlainAndCompressed) {
    const ImageData image = sampleImage();
    // Level 0 writes a plain IM 1 chunk, any other level a compressed IMZ1 chunk; both must read
    // back identically.
    for (int level : {0, 6}) {
        Bytes stream;
        ASSERT_TRUE(appendLgfImage(stream, image, level));
        // A new stream starts with the five-character header.
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + 5), "LGF04");
        auto chunks = listLgfChunks(stream);
        ASSERT_TRUE(chunks);
        ASSERT_EQ(chunks->size(), 1u);
        EXPECT_EQ((*chunks)[0].tag, level ? "IMZ1" : "IM 1");
        auto back = readLgfImage(stream);
        ASSERT_TRUE(back) << back.message();
        expectSamePictures(image, *back);
    }
}

TEST(LgfImages, WriterPutsPictureChunksInOrder) {
    const Bytes record = writeImageRecord(sampleImage());
    // zero angle, loop, style, frame count, then the first frame: 1 chunk "FS 1" of 2 pictures,
    // whose first holds 3 chunks "F  1", "FI 1", "FM 1".
    std::size_t at = 8 + 1 + 1 + 4;
    EXPECT_EQ(record[8], 0);  // loop false
    EXPECT_EQ(record[9], 0);  // frame style
    EXPECT_EQ(std::string(record.begin() + at + 4, record.begin() + at + 8), "FS 1");
    // Skips the frame's chunk count (4), the FS 1 header (8) and the picture count (4) to reach
    // the first picture's chunk count, whose low byte is 3.
    at += 4 + 8 + 4;
    EXPECT_EQ(record[at], 3);
    EXPECT_EQ(std::string(record.begin() + at + 4, record.begin() + at + 8), "F  1");
    // The F  1 body is 12 bytes (x, y, delay), so the FI 1 tag begins 4 + 8 + 12 bytes after the
    // picture's chunk count.
    EXPECT_EQ(std::string(record.begin() + at + 8 + 4 + 12, record.begin() + at + 8 + 4 + 12 + 4), "FI 1");
}

// The five header bytes decide the reply: 04 and 05 are read and, having no chunks, give NoImage;
// 06 and 99 give Version; 03, 00 or a non-digit give NotLgf; IIP01 is recognised as a package.
TEST(LgfHeader, VersionsAndForeignStreams) {
    struct Case {
        const char* start;
        ImageError error;
    } cases[] = {
        {"LGF04", ImageError::NoImage}, {"LGF05", ImageError::NoImage}, {"LGF06", ImageError::Version},
        {"LGF99", ImageError::Version}, {"LGF03", ImageError::NotLgf},  {"LGF00", ImageError::NotLgf},
        {"IIP01", ImageError::Package}, {"LGFx4", ImageError::NotLgf},  {"BM\0\0\0", ImageError::NotLgf},
        {"", ImageError::NotLgf},
    };
    for (const Case& c : cases) {
        const std::string_view start(c.start);  // up to its first zero byte; the rest is zeros
        Bytes b(start.begin(), start.end());
        // Short starts are padded with zeros to five bytes, then a zero chunk count follows.
        b.resize(5);
        put32(b, 0);
        auto r = loadImage(b, ".lgf");
        EXPECT_EQ(r.error(), c.error) << c.start;
    }
    Bytes newer = lgfStream("06", 0, {});
    // The Version message names the file kind: .LGF by default, .IMP when the last argument is
    // true.
    EXPECT_NE(readLgfImage(newer).message().find(".LGF"), std::string::npos);
    EXPECT_NE(readLgfImage(newer, 0, LoadMode::AllFrames, true).message().find(".IMP"), std::string::npos);
}

// A picture record with the given chunks.
Bytes pictureRecord(const std::vector<Bytes>& chunks) {
    Bytes out;
    put32(out, static_cast<std::int32_t>(chunks.size()));
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The 12-byte body of an F  1 chunk: x, y and delay, 32 bits each.
Bytes hotSpot(int x, int y, int delay) {
    Bytes b;
    put32(b, x);
    put32(b, y);
    put32(b, delay);
    return b;
}

// An image record of one frame holding these picture records; the frame's extra chunks come first.
Bytes recordOf(const std::vector<Bytes>& pictures, std::vector<Bytes> frameChunks = {}, std::int32_t frames = 1) {
    Bytes fs;
    put32(fs, static_cast<std::int32_t>(pictures.size()));
    for (const Bytes& p : pictures) fs.insert(fs.end(), p.begin(), p.end());
    // frameChunks is a copy, so appending FS 1 last leaves the caller's vector alone and puts the
    // extra chunks first.
    frameChunks.push_back(chunk("FS 1", fs));
    Bytes out(8, 0);
    out.push_back(1);
    out.push_back(1);
    put32(out, frames);
    for (std::int32_t f = 0; f < frames; ++f) {
        put32(out, static_cast<std::int32_t>(frameChunks.size()));
        for (const Bytes& c : frameChunks) out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Unknown tags at picture and frame level, a text chunk before the image and a second F  1 must
// all be passed over; only the first F  1 counts.
TEST(LgfImages, UnknownAndRepeatedChunksArePassedOver) {
    const Bitmap colour = test::patternBitmap(3, 2, 5);
    const Bytes fe = {1, 2, 3, 4};
    const Bytes record = recordOf(
        {pictureRecord({chunk("FE 1", fe), chunk("F  1", hotSpot(1, 2, 30)), chunk("F  1", hotSpot(9, 9, 9)),
                        chunk("FI 1", writeBmp24(colour)), chunk("ZZZZ", {})})},
        {chunk("XX 1", {7, 7, 7})});
    // Version 04 with a chunk count of 2, for the text and the image.
    auto image = readLgfImage(lgfStream("04", 2, {chunk("TX 1", {'h', 'i'}), chunk("IM 1", record)}));
    ASSERT_TRUE(image) << image.message();
    const tLogoPicture* p = image->firstPicture();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->hotX, 1);
    EXPECT_EQ(p->hotY, 2);
    EXPECT_EQ(p->delay, 30);
    EXPECT_EQ(*p->colour, colour);
    // recordOf writes the style byte as 1, which reads back as heading style.
    EXPECT_TRUE(image->info.headingStyle);
}

// Two images with a text between; indexes count images only, so index 1 is the second image and
// index 2 is past the end.
TEST(LgfImages, IndexCountsOnlyImageChunks) {
    auto one = [](int seed) {
        ImageData image;
        auto f = std::make_shared<tLogoFrame>();
        f->steps = {maskedPicture(2, 2, seed, 0, 0, seed)};
        image.frames = {f};
        return image;
    };
    Bytes stream;
    ASSERT_TRUE(appendLgfImage(stream, one(1)));
    ASSERT_TRUE(appendLgfText(stream, "text between"));
    ASSERT_TRUE(appendLgfImage(stream, one(2), 9));
    // Low byte of the stream's chunk count: two images and one text.
    EXPECT_EQ(stream[5], 3);
    auto second = loadImage(stream, "LGF", 1);
    ASSERT_TRUE(second) << second.message();
    // Each image's only delay equals its seed, which tells the two apart.
    EXPECT_EQ(second->firstPicture()->delay, 2);
    EXPECT_EQ(loadImage(stream, "LGF", 2).error(), ImageError::NoImage);
    // Unknown extensions read LGF too.
    EXPECT_EQ(loadImage(stream, ".xyz", 0)->firstPicture()->delay, 1);
}

TEST(LgfImages, FirstFrameModeReadsOnePicture) {
    Bytes stream;
    ASSERT_TRUE(appendLgfImage(stream, sampleImage()));
    auto first = readLgfImage(stream, 0, LoadMode::FirstFrame);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->count(), 1u);
    ASSERT_EQ(first->frames[0]->count(), 1u);
    // Only the first step of the first frame is kept: sampleImage's 100 ms step.
    EXPECT_EQ(first->firstPicture()->delay, 100);
}

TEST(LgfWriterTest, EmptyStreamGetsAHeaderAndOthersAreChecked) {
    Bytes stream;
    // Opening an empty stream writes the header and a zero chunk count.
    auto w = LgfWriter::open(stream);
    ASSERT_TRUE(w);
    EXPECT_EQ(stream, (Bytes{'L', 'G', 'F', '0', '4', 0, 0, 0, 0}));

    Bytes newer = lgfStream("06", 0, {});
    const Bytes before = newer;
    // Appending to a newer-version stream fails and leaves its bytes unchanged.
    EXPECT_EQ(appendLgfImage(newer, sampleImage()).error(), ImageError::Version);
    EXPECT_EQ(newer, before);
    Bytes junk = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_EQ(appendLgfText(junk, "x").error(), ImageError::NotLgf);
}

TEST(LgfProject, TextChunksCountBothKinds) {
    // The header counts three chunks; the image chunk between the texts is not counted as a text.
    Bytes stream = lgfStream("04", 3, {chunk("TX 1", {'a', 'b', 'c'}), chunk("IM 1", recordOf({})), chunk("TXZ1", {1, 2, 3, 4, 5})});
    ASSERT_TRUE(appendLgfText(stream, "hello"));
    struct Case {
        std::size_t i;
        std::int64_t length;
    } cases[] = {{0, 3}, {1, -5}, {2, 5}};
    for (const Case& c : cases) {
        auto t = findLgfText(stream, c.i);
        ASSERT_TRUE(t && *t) << c.i;
        EXPECT_EQ((*t)->length, c.length) << c.i;
    }
    auto last = findLgfText(stream, 2);
    // bodyPos is the stream offset of the text's first byte.
    EXPECT_EQ(std::string(stream.begin() + static_cast<std::ptrdiff_t>((*last)->bodyPos),
                          stream.begin() + static_cast<std::ptrdiff_t>((*last)->bodyPos) + 5),
              "hello");
    // Past the last text the result is success holding nothing, not an error.
    auto none = findLgfText(stream, 3);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(LgfProject, LanguageChunkMakesVersion05) {
    Bytes english;
    // English writes no chunk: the stream is just an empty 04 header, and its language reads as
    // empty.
    ASSERT_TRUE(appendLgfLanguage(english, "English"));
    EXPECT_EQ(english, lgfStream("04", 0, {}));
    EXPECT_EQ(readLgfLanguage(english), "");

    Bytes czech;
    ASSERT_TRUE(appendLgfText(czech, "to x\nend"));
    ASSERT_TRUE(appendLgfLanguage(czech, "czech"));
    // Any other language adds a chunk and raises the header version to 05.
    EXPECT_EQ(czech[4], '5');
    EXPECT_EQ(readLgfLanguage(czech), "czech");
    // Non-LGF and empty streams give *.
    EXPECT_EQ(readLgfLanguage(Bytes{'I', 'I', 'P', '0', '1'}), "*");
    EXPECT_EQ(readLgfLanguage(Bytes{}), "*");
}

TEST(LgfProject, PreviewPlainAndCompressed) {
    const Bitmap preview = test::patternBitmap(9, 5, 4);
    // Levels 0 and 1 cover the plain and the compressed preview chunk.
    for (int level : {0, 1}) {
        Bytes stream;
        ASSERT_TRUE(appendLgfPreview(stream, preview, level));
        auto back = readLgfPreview(stream);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(*back, preview);
    }
    // A stream without a preview gives NoImage.
    EXPECT_EQ(readLgfPreview(lgfStream("04", 0, {})).error(), ImageError::NoImage);
}

Bytes deflated(const Bytes& plain) {
    // compressBound sizes the buffer for the worst case; compress2 then sets size to the bytes
    // written, and the buffer is cut to that.
    uLongf size = compressBound(plain.size());
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), plain.size(), 6);
    out.resize(size);
    return out;
}

// The IMZ1 body: the declared uncompressed size, then the zlib stream.
Bytes imz(std::int32_t declared, const Bytes& compressed) {
    Bytes body;
    put32(body, declared);
    body.insert(body.end(), compressed.begin(), compressed.end());
    return chunk("IMZ1", body);
}

// A chunk header whose length field says `length` whatever follows.
Bytes rawChunk(std::string_view tag, std::int32_t length, const Bytes& body) {
    Bytes out;
    test::putTag(out, tag);
    put32(out, length);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Patches the width at offset 18 and the height at 22 (after the 14-byte file header and the
// 4-byte header size) of a 1 x 1 BMP, little-endian, while its pixel data stays one pixel.
Bytes bmpOfSize(std::int32_t w, std::int32_t h) {
    Bytes b = writeBmp24(*Bitmap::create(1, 1, kWhite));
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i));
        b[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(h) >> (8 * i));
    }
    return b;
}

// Streams that lie about their lengths and counts: each must end in the given error (a hang would
// run into the test's time limit).
TEST(LgfDamaged, HostileStreamsEndInErrors) {
    const Bytes goodRecord = writeImageRecord(sampleImage());
    const Bytes plainRecord = recordOf({pictureRecord({chunk("F  1", hotSpot(0, 0, 0))})});
    // 4000 zeros compress to very little, so half the true size is a declared size the inflated
    // data overruns.
    Bytes bigRecord = plainRecord;
    bigRecord.resize(bigRecord.size() + 4000, 0);
    Bytes frameCountHuge = plainRecord;
    // Bytes 10 to 13 follow the 8-byte angle and the two flag bytes: the frame count becomes
    // 0x7FFFFFFF little-endian.
    frameCountHuge[10] = 0xFF, frameCountHuge[11] = 0xFF, frameCountHuge[12] = 0xFF, frameCountHuge[13] = 0x7F;
    Bytes pictureCountHuge;
    {
        Bytes fs;
        // A picture count of 0x40000000 with only 60 bytes after it.
        put32(fs, 0x40000000);
        fs.resize(64, 0);
        pictureCountHuge = Bytes(8, 0);
        pictureCountHuge.insert(pictureCountHuge.end(), {1, 1});
        // One frame holding one chunk, the FS 1 appended below.
        put32(pictureCountHuge, 1);
        put32(pictureCountHuge, 1);
        const Bytes c = chunk("FS 1", fs);
        pictureCountHuge.insert(pictureCountHuge.end(), c.begin(), c.end());
    }
    Bytes chunkCountHuge = Bytes(8, 0);
    chunkCountHuge.insert(chunkCountHuge.end(), {1, 1});
    put32(chunkCountHuge, 1);
    // One frame claiming 0x7FFFFFFF chunks, followed by 40 zero bytes.
    put32(chunkCountHuge, 0x7FFFFFFF);
    chunkCountHuge.resize(chunkCountHuge.size() + 40, 0);

    // A 4 x 3 colour with a 3 x 4 mask: the same pixel count, another shape.
    const Bytes wrongMask = recordOf({pictureRecord({chunk("FI 1", writeBmp24(*Bitmap::create(4, 3, kWhite))),
                                                      chunk("FM 1", writeBmpMask(*Bitmap::create(3, 4, kWhite)))})});
    const Bytes hugeBmp = recordOf({pictureRecord({chunk("FI 1", bmpOfSize(100000, 2))})});
    // 16384 x 4 passes the width limit, but the BMP holds data for one pixel only.
    const Bytes overflowBmp = recordOf({pictureRecord({chunk("FI 1", bmpOfSize(16384, 4))})});
    // Four bytes where the hot spot needs twelve.
    const Bytes shortHot = recordOf({pictureRecord({chunk("F  1", {1, 2, 3, 4})})});
    // A picture chunk whose length reaches past its "FS 1" chunk, though not past the stream.
    Bytes escaping = recordOf({pictureRecord({rawChunk("FE 1", 200, {})})});
    // Padding keeps the 200-byte claim inside the stream, so only the parent chunk's bounds can
    // catch it.
    escaping.resize(escaping.size() + 300, 0);

    // A chunk count of 0x7FFFFFFF with a single text chunk runs out of data and reports NoImage
    // rather than Damaged; a declared size one byte over the true one is Damaged.
    struct Case {
        const char* name;
        Bytes stream;
        ImageError error;
    } cases[] = {
        {"negative chunk length", lgfStream("04", 1, {rawChunk("IM 1", -8, {})}), ImageError::Damaged},
        {"chunk length past the end", lgfStream("04", 1, {rawChunk("IM 1", 1000, {1, 2, 3})}), ImageError::Damaged},
        {"negative chunk count", lgfStream("04", -1, {chunk("IM 1", goodRecord)}), ImageError::Damaged},
        {"chunk count beyond the data", lgfStream("04", 0x7FFFFFFF, {chunk("TX 1", {1})}), ImageError::NoImage},
        {"header without count", Bytes{'L', 'G', 'F', '0', '4', 0, 0}, ImageError::Damaged},
        {"declared size too large", lgfStream("04", 1, {imz(0x7FFFFFFF, deflated(goodRecord))}), ImageError::TooLarge},
        {"declared size negative", lgfStream("04", 1, {imz(-5, deflated(goodRecord))}), ImageError::Damaged},
        {"declared size too small",
         lgfStream("04", 1, {imz(static_cast<std::int32_t>(bigRecord.size() / 2), deflated(bigRecord))}),
         ImageError::Damaged},
        {"declared size too large for the data",
         lgfStream("04", 1, {imz(static_cast<std::int32_t>(goodRecord.size() + 1), deflated(goodRecord))}),
         ImageError::Damaged},
        {"not a zlib stream", lgfStream("04", 1, {imz(100, Bytes(50, 0xAB))}), ImageError::Damaged},
        {"frame count huge", lgfStream("04", 1, {chunk("IM 1", frameCountHuge)}), ImageError::Damaged},
        {"picture count huge", lgfStream("04", 1, {chunk("IM 1", pictureCountHuge)}), ImageError::Damaged},
        {"frame chunk count huge", lgfStream("04", 1, {chunk("IM 1", chunkCountHuge)}), ImageError::Damaged},
        {"mask of another size", lgfStream("04", 1, {chunk("IM 1", wrongMask)}), ImageError::Damaged},
        {"picture too wide", lgfStream("04", 1, {chunk("IM 1", hugeBmp)}), ImageError::TooLarge},
        {"rows beyond the data", lgfStream("04", 1, {chunk("IM 1", overflowBmp)}), ImageError::Damaged},
        {"short hot spot chunk", lgfStream("04", 1, {chunk("IM 1", shortHot)}), ImageError::Damaged},
        {"chunk escaping its parent", lgfStream("04", 1, {chunk("IM 1", escaping)}), ImageError::Damaged},
        {"truncated record", lgfStream("04", 1, {chunk("IM 1", Bytes(goodRecord.begin(), goodRecord.begin() + 40))}),
         ImageError::Damaged},
    };
    for (const Case& c : cases) {
        // Only readLgfImage's error is checked; the calls below merely have to return.
        auto r = readLgfImage(c.stream);
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.message();
        // The other finders walk the same chunks and must stop as well.
        (void)findLgfText(c.stream, 5);
        (void)readLgfLanguage(c.stream);
        (void)readLgfPreview(c.stream);
    }
}

TEST(DefaultTurtle, BuiltInShapeHas24HeadingFrames) {
    // Resource lookup ignores case in name and type, and a type that does not match finds nothing.
    auto bytes = findResource("turtle", "lgf");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(findResource("TURTLE", "LGF"));
    EXPECT_FALSE(findResource("turtle", "bmp"));
    auto image = readLgfImage(*bytes);
    ASSERT_TRUE(image) << image.message();
    // 24 heading frames, 15° apart.
    ASSERT_EQ(image->count(), 24u);
    EXPECT_TRUE(image->info.headingStyle);
    EXPECT_EQ(image->info.zeroAngle, 0);
    EXPECT_TRUE(image->info.loop);
    const tLogoPicture& first = image->frames[0]->steps[0];
    EXPECT_EQ(first.hotX, 7);
    EXPECT_EQ(first.hotY, 13);
    for (const FramePtr& f : image->frames) {
        ASSERT_EQ(f->count(), 1u);
        const tLogoPicture& p = f->steps[0];
        EXPECT_EQ(p.delay, 100);
        ASSERT_TRUE(p.mask);
        EXPECT_GE(p.width(), 14);
        EXPECT_LE(p.width(), 27);
        EXPECT_GE(p.height(), 14);
        EXPECT_LE(p.height(), 27);
        // The hot spot is near the middle and on the turtle.
        EXPECT_LE(std::abs(2 * p.hotX - p.width()), 3);
        EXPECT_LE(std::abs(2 * p.hotY - p.height()), 3);
        EXPECT_TRUE(hitPicture(p, p.hotX, p.hotY));
    }
    // Frame 1 points up: the head is above the hot spot, the tail below.
    EXPECT_TRUE(hitPicture(first, first.hotX, 1));
    EXPECT_FALSE(hitPicture(first, 0, 0));
    // At heading 90 the same turtle points right.
    const tLogoPicture& right = image->frames[6]->steps[0];
    EXPECT_TRUE(hitPicture(right, right.width() - 2, right.hotY));
    // 352.5° is halfway between frame 23 (345°) and 360°; it maps to 0, so halfway rounds up and
    // wraps past the last frame.
    EXPECT_EQ(frameFromHeading(image->count(), image->info.zeroAngle, 352.5), 0u);
}

} // namespace
} // namespace qm
