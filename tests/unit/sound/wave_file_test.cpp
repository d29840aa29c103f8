// The wave reader: a table of files built here, good ones with the samples they give and bad
// ones with the reason they are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sound/wave_file.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so 0x1234 becomes the bytes 0x34, 0x12, the little-endian order that
// RIFF uses.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
// Two 16-bit halves, the low half first, give the four bytes of a little-endian 32-bit value.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// memcpy carries the float's bit pattern unchanged into the integer, so the file holds the float's
// own bytes in little-endian order rather than a converted number.
void putFloat(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}

// The size field counts only the body. An odd body gets one zero byte after it so the next chunk
// starts at an even offset: a body of {1, 2, 3} makes 4 + 4 + 3 + 1 = 12 bytes.
Bytes chunk(const char* id, const Bytes& body, bool pad = true) {
    Bytes b(id, id + 4);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) b.push_back(0);
    return b;
}

// blockAlign -1 means derive it as channels * bits / 8; stereo 16-bit gives 4, and a byte rate of
// 44100 * 4 = 176400. An explicit value lets a table build a block size that does not match.
Bytes fmtBody(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
              int blockAlign = -1) {
    Bytes b;
    put16(b, format);
    put16(b, channels);
    put32(b, rate);
    const std::uint16_t align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    return b;
}

// Builds a 0xFFFE format with its 22-byte extension: valid bits, a channel mask of 3 for two
// channels and 4 otherwise, then sub as the first two bytes of the sub-format, followed by 14
// fixed bytes. Per the tables, sub 1 reads as PCM and sub 2 is refused as compressed.
Bytes extensibleBody(std::uint16_t sub, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b = fmtBody(0xFFFE, channels, rate, bits);
    put16(b, 22);
    put16(b, bits);
    put32(b, channels == 2 ? 3 : 4);
    put16(b, sub);
    const std::uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guidRest, guidRest + 14);
    return b;
}

// The RIFF size counts from "WAVE" to the end, which is the file length minus 8. sizeAdjust shifts
// it, so 1000 claims more bytes than the file has.
Bytes riff(const std::vector<Bytes>& chunks, int sizeAdjust = 0) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b = {'R', 'I', 'F', 'F'};
    put32(b, static_cast<std::uint32_t>(static_cast<int>(body.size()) + sizeAdjust));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Each int is narrowed to int16 and written as its two's-complement pattern, so -2 becomes 0xFFFE,
// stored as FE FF.
Bytes pcm16(std::initializer_list<int> samples) {
    Bytes b;
    for (int s : samples) put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
    return b;
}

// Output is always stereo at the mixer's rate, so a good file gives frames * 2 samples. Only the
// listed prefix of those samples is compared.
struct Good {
    const char* what;
    Bytes file;
    std::vector<std::int16_t> samples;  // the first ones expected (left, right, ...)
    std::size_t frames;                 // output frames
};

std::vector<Good> goodFiles() {
    std::vector<Good> t;
    t.push_back({"16-bit stereo at 44.1 kHz as it is",
                 riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", pcm16({1, -2, 32767, -32768}))}),
                 {1, -2, 32767, -32768}, 2});
    // 8-bit samples centre on 128: 128 gives 0, 255 gives (255 - 128) * 256 = 32512, and 0 gives
    // -32768.
    t.push_back({"8-bit mono is unsigned, doubled to both sides",
                 riff({chunk("fmt ", fmtBody(1, 1, 44100, 8)), chunk("data", {128, 255, 0})}),
                 {0, 0, 32512, 32512, -32768, -32768}, 3});
    // Each sample is three bytes, low first. 00 00 80 has top bytes 0x8000, which is -32768, and
    // 00 34 12 gives 0x1234.
    t.push_back({"24-bit keeps its top 16 bits",
                 riff({chunk("fmt ", fmtBody(1, 1, 44100, 24)), chunk("data", {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0x00, 0x34, 0x12})}),
                 {-32768, -32768, 32767, 32767, 0x1234, 0x1234}, 3});
    {
        Bytes d;
        put32(d, 0x7fffffff);
        put32(d, 0x80000000u);
        t.push_back({"32-bit integers", riff({chunk("fmt ", fmtBody(1, 2, 44100, 32)), chunk("data", d)}),
                     {32767, -32768}, 1});
    }
    {
        Bytes d;
        for (float f : {1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -3.0f}) putFloat(d, f);
        // 0.5 scales to 16384, while -1 and -3 both give -32767, not -32768.
        t.push_back({"floats are clamped, NaN is silence", riff({chunk("fmt ", fmtBody(3, 2, 44100, 32)), chunk("data", d)}),
                     {32767, -32767, 32767, 0, 16384, -32767}, 3});
    }
    t.push_back({"extensible PCM",
                 riff({chunk("fmt ", extensibleBody(1, 2, 44100, 16)), chunk("data", pcm16({5, 6}))}), {5, 6}, 1});
    t.push_back({"data before fmt, an odd chunk padded between",
                 riff({chunk("data", pcm16({7, 8})), chunk("LIST", {1, 2, 3}), chunk("fmt ", fmtBody(1, 2, 44100, 16))}),
                 {7, 8}, 1});
    t.push_back({"junk after the RIFF size is left alone",
                 [] {
                     Bytes b = riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16({9}))});
                     b.insert(b.end(), {'j', 'u', 'n', 'k', 0xff, 0xff, 0xff, 0xff});
                     return b;
                 }(),
                 {9, 9}, 1});
    t.push_back({"a RIFF size larger than the file reads what is there",
                 riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16({3, 4}))}, 1000), {3, 3, 4, 4}, 2});
    t.push_back({"a RIFF size smaller than WAVE reads to the file's end",
                 [] {
                     Bytes b = riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16({3}))});
                     // Sets the RIFF size to 1, fewer than the four bytes of "WAVE".
                     b[4] = 1, b[5] = b[6] = b[7] = 0;
                     return b;
                 }(),
                 {3, 3}, 1});
    t.push_back({"a cut-off chunk of another kind at the end is ignored",
                 [] {
                     Bytes b = riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16({3}))});
                     Bytes tail = chunk("LIST", Bytes(20, 1));
                     // Keeps 12 of the chunk's 28 bytes: its 8-byte header and 4 of its 20 body
                     // bytes.
                     b.insert(b.end(), tail.begin(), tail.begin() + 12);
                     return b;
                 }(),
                 {3, 3}, 1});
    // Five data bytes with a stereo 16-bit block of 4 make one whole frame; the fifth byte is
    // dropped.
    t.push_back({"a last partial frame is left out",
                 riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", {1, 0, 2, 0, 3})}), {1, 2}, 1});
    // Each 22050 Hz frame becomes two output frames, the second at the midpoint of its neighbours.
    // The last input frame is held, so 3 frames become 6.
    t.push_back({"22050 Hz is interpolated linearly",
                 riff({chunk("fmt ", fmtBody(1, 1, 22050, 16)), chunk("data", pcm16({0, 1000, 2000}))}),
                 {0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000}, 6});
    // Two frames at 1 Hz last two seconds, which is 2 * 44100 = 88200 output frames.
    t.push_back({"1 Hz: two frames become two seconds",
                 riff({chunk("fmt ", fmtBody(1, 1, 1, 16)), chunk("data", pcm16({0, 100}))}), {0, 0}, 88200});
    t.push_back({"no frames at all is an empty sound",
                 riff({chunk("fmt ", fmtBody(1, 1, 8000, 16)), chunk("data", {})}), {}, 0});
    return t;
}

// The size is checked first, and the sample loop stops at the shorter of the two vectors, so a
// short output is reported without reading past its end.
TEST(WaveFile, GoodFiles) {
    for (const Good& g : goodFiles()) {
        WaveDecoded out;
        std::string error;
        ASSERT_TRUE(decodeWave(g.file.data(), g.file.size(), out, error)) << g.what << ": " << error;
        EXPECT_EQ(out.samples.size(), g.frames * 2) << g.what;
        for (size_t i = 0; i < g.samples.size() && i < out.samples.size(); ++i)
            EXPECT_EQ(out.samples[i], g.samples[i]) << g.what << " sample " << i;
    }
}

// Bytes of 128 are silence in 8-bit. millis() and info follow the source: 8000 frames at 8000 Hz,
// not the 44100 frames produced.
TEST(WaveFile, LengthAtOtherRates) {
    // 8000 frames at 8 kHz are one second: 44100 frames out.
    Bytes d(8000, 128);
    Bytes f = riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", d)});
    WaveDecoded out;
    std::string error;
    ASSERT_TRUE(decodeWave(f.data(), f.size(), out, error)) << error;
    EXPECT_EQ(out.samples.size(), 44100u * 2);
    EXPECT_EQ(out.millis(), 1000u);
    EXPECT_EQ(out.info.rate, 8000u);
    EXPECT_EQ(out.info.frames, 8000u);
}

struct Bad {
    const char* what;
    Bytes file;
    const char* reason;  // a part of the error text
    // One case lowers this limit to 2 so a tiny file can exceed it.
    std::uint32_t maxSeconds = kWaveMaxSeconds;
};

// Each reason only has to appear somewhere within the error text.
std::vector<Bad> badFiles() {
    const Bytes data = chunk("data", pcm16({1, 2}));
    std::vector<Bad> t;
    t.push_back({"empty", {}, "not a wave file"});
    t.push_back({"a text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a wave file"});
    t.push_back({"RIFF of another kind", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a wave file"});
    t.push_back({"header only", riff({}), "no format chunk"});
    t.push_back({"no data", riff({chunk("fmt ", fmtBody(1, 1, 8000, 16))}), "no data chunk"});
    t.push_back({"no format", riff({data}), "no format chunk"});
    t.push_back({"format too short", riff({chunk("fmt ", Bytes(14, 1)), data}), "format chunk too short"});
    {
        Bytes f = riff({chunk("fmt ", fmtBody(1, 1, 8000, 16)), chunk("data", Bytes(100, 0))});
        // Removing 30 bytes from the end leaves 70 of the 100 data bytes, the numbers the expected
        // message names.
        f.resize(f.size() - 30);
        t.push_back({"cut inside the data", f, "ends inside its data chunk (70 of 100 bytes)"});
    }
    {
        Bytes f = riff({chunk("fmt ", fmtBody(1, 1, 8000, 16))});
        // Removing 4 bytes cuts into the 16-byte format body; there is no data chunk after it.
        f.resize(f.size() - 4);
        t.push_back({"cut inside the format", f, "ends inside its format chunk"});
    }
    t.push_back({"ADPCM", riff({chunk("fmt ", fmtBody(2, 1, 8000, 4)), data}), "compressed wave data (format 2)"});
    t.push_back({"extensible ADPCM", riff({chunk("fmt ", extensibleBody(2, 1, 8000, 16)), data}), "compressed"});
    t.push_back({"extensible too short", riff({chunk("fmt ", fmtBody(0xFFFE, 1, 8000, 16)), data}), "extensible format chunk too short"});
    t.push_back({"three channels", riff({chunk("fmt ", fmtBody(1, 3, 8000, 16)), data}), "3 channels: only mono and stereo"});
    t.push_back({"no channels", riff({chunk("fmt ", fmtBody(1, 0, 8000, 16)), data}), "no channels"});
    // 12 / 8 truncates to 1, so an explicit block size of 2 keeps the block size consistent and
    // leaves only the bit depth out of the ordinary.
    t.push_back({"12 bits", riff({chunk("fmt ", fmtBody(1, 1, 8000, 12, 2)), data}), "12-bit samples"});
    t.push_back({"64-bit floats", riff({chunk("fmt ", fmtBody(3, 1, 8000, 64)), data}), "64-bit samples"});
    t.push_back({"rate 0", riff({chunk("fmt ", fmtBody(1, 1, 0, 16)), data}), "a rate of 0 Hz"});
    t.push_back({"rate too high", riff({chunk("fmt ", fmtBody(1, 1, 400000, 16)), data}), "a rate of 400000 Hz"});
    t.push_back({"block size wrong", riff({chunk("fmt ", fmtBody(1, 2, 8000, 16, 3)), data}), "block size 3 does not fit"});
    // Four frames at 1 Hz last four seconds, beyond the 2-second limit set for this case.
    t.push_back({"longer than allowed", riff({chunk("fmt ", fmtBody(1, 1, 1, 16)), chunk("data", pcm16({1, 2, 3, 4}))}),
                 "longer than", 2});
    return t;
}

TEST(WaveFile, BadFilesSayWhy) {
    for (const Bad& b : badFiles()) {
        WaveDecoded out;
        std::string error;
        EXPECT_FALSE(decodeWave(b.file.data(), b.file.size(), out, error, b.maxSeconds)) << b.what;
        EXPECT_NE(error.find(b.reason), std::string::npos) << b.what << ": \"" << error << "\"";
        // A refused file must leave out.samples empty, not partly filled.
        EXPECT_TRUE(out.samples.empty()) << b.what;
    }
}

// The data chunk comes last, so every prefix shorter than the file cuts into some chunk. Each such
// prefix must be refused with a non-empty error, and only the full length must be read.
TEST(WaveFile, EveryCutOfAGoodFileIsReadOrRefused) {
    Bytes f = riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", fmtBody(1, 2, 11025, 16)), chunk("data", pcm16({1, 2, 3, 4, 5, 6}))});
    for (size_t n = 0; n <= f.size(); ++n) {
        WaveDecoded out;
        std::string error;
        const bool ok = decodeWave(f.data(), n, out, error);
        EXPECT_EQ(ok, n == f.size()) << n << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
} // namespace qm
