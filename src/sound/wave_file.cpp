// Reading wave files: the RIFF chunks, the sample formats and the conversion to 44.1 kHz stereo.
#include "sound/wave_file.h"

#include <cmath>
#include <cstring>

namespace qm {

namespace {

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// One sample of the file at the mixer's scale (-32768 .. 32767).
std::int32_t sampleAt(const std::uint8_t* p, std::uint16_t format, std::uint16_t bits) {
    if (format == kFloat) {
        float f;
        std::memcpy(&f, p, 4);  // little-endian machines only, as the rest of the engine
        if (!(f == f)) return 0;  // NaN
        if (f > 1.0f) f = 1.0f;
        if (f < -1.0f) f = -1.0f;
        return static_cast<std::int32_t>(std::lround(f * 32767.0f));
    }
    switch (bits) {
    case 8: return (static_cast<std::int32_t>(p[0]) - 128) * 256;  // 8-bit samples are unsigned
    case 16: return static_cast<std::int16_t>(u16(p));
    case 24: {
        std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                   static_cast<std::uint32_t>(p[1]) << 16 |
                                                   static_cast<std::uint32_t>(p[2]) << 24);
        return v >> 16;
    }
    default: return static_cast<std::int32_t>(u32(p)) >> 16;
    }
}

bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

} // namespace

bool decodeWave(const std::uint8_t* data, std::size_t size, WaveDecoded& out, std::string& error,
                std::uint32_t maxSeconds) {
    out = WaveDecoded();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, "not a wave file (no RIFF/WAVE header)");
    // The RIFF size may claim more than the file holds (a file cut short) or less (junk after it):
    // chunks are read up to whichever ends first. A size too small to hold even "WAVE" says
    // nothing: the file's own end counts then.
    const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(u32(data + 4));
    const std::size_t end = riffEnd < size && riffEnd >= 12 ? static_cast<std::size_t>(riffEnd) : size;

    const std::uint8_t* fmt = nullptr;
    std::uint32_t fmtSize = 0;
    const std::uint8_t* pcm = nullptr;
    std::uint32_t pcmSize = 0;
    std::size_t at = 12;
    while (at <= end && end - at >= 8) {
        const std::uint8_t* id = data + at;
        const std::uint32_t chunkSize = u32(data + at + 4);
        at += 8;
        const bool isFmt = std::memcmp(id, "fmt ", 4) == 0, isData = std::memcmp(id, "data", 4) == 0;
        if (chunkSize > end - at) {
            if (isData) return fail(error, "the file ends inside its data chunk (" + std::to_string(end - at) +
                                               " of " + std::to_string(chunkSize) + " bytes)");
            if (isFmt) return fail(error, "the file ends inside its format chunk");
            break;  // a cut-off chunk of another kind at the end: nothing more to read
        }
        if (isFmt && !fmt) {
            fmt = data + at;
            fmtSize = chunkSize;
        } else if (isData && !pcm) {
            pcm = data + at;
            pcmSize = chunkSize;
        }
        at += chunkSize;
        if ((chunkSize & 1) && at < end) ++at;  // chunks of odd size are padded to an even one
    }
    if (!fmt) return fail(error, "no format chunk");
    if (!pcm) return fail(error, "no data chunk");
    if (fmtSize < 16) return fail(error, "format chunk too short (" + std::to_string(fmtSize) + " bytes)");

    WaveInfo& info = out.info;
    info.format = u16(fmt);
    info.channels = u16(fmt + 2);
    info.rate = u32(fmt + 4);
    const std::uint16_t blockAlign = u16(fmt + 12);
    info.bits = u16(fmt + 14);
    if (info.format == kExtensible) {
        // The sub-format GUID's first two bytes are the format tag it stands for.
        if (fmtSize < 40) return fail(error, "extensible format chunk too short");
        info.format = u16(fmt + 24);
    }
    if (info.format != kPcm && info.format != kFloat)
        return fail(error, "compressed wave data (format " + std::to_string(info.format) + ") is not played");
    if (info.channels == 0) return fail(error, "no channels");
    if (info.channels > 2)
        return fail(error, std::to_string(info.channels) + " channels: only mono and stereo are played");
    if (info.format == kFloat ? info.bits != 32
                              : info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32)
        return fail(error, std::to_string(info.bits) + "-bit samples are not played");
    if (info.rate < 1 || info.rate > 384000)
        return fail(error, "a rate of " + std::to_string(info.rate) + " Hz is not played (1 to 384000)");
    const std::uint32_t frameBytes = info.channels * (info.bits / 8u);
    if (blockAlign != frameBytes)
        return fail(error, "block size " + std::to_string(blockAlign) + " does not fit " +
                               std::to_string(info.channels) + " channels of " + std::to_string(info.bits) + " bits");

    info.frames = pcmSize / frameBytes;  // a last partial frame is left out
    const std::uint64_t outFrames =
        info.rate == kWaveOutRate ? info.frames
                                  : (info.frames * kWaveOutRate + info.rate / 2) / info.rate;
    if (outFrames > static_cast<std::uint64_t>(maxSeconds) * kWaveOutRate)
        return fail(error, "longer than " + std::to_string(maxSeconds / 60) + " minutes");

    // Each file frame as a left and right value, then resampled by linear interpolation.
    const std::size_t step = info.bits / 8u;
    auto frameAt = [&](std::uint64_t i, std::int32_t& l, std::int32_t& r) {
        const std::uint8_t* p = pcm + i * frameBytes;
        l = sampleAt(p, info.format, info.bits);
        r = info.channels == 2 ? sampleAt(p + step, info.format, info.bits) : l;
    };
    out.samples.resize(static_cast<std::size_t>(outFrames) * 2);
    std::int16_t* o = out.samples.data();
    for (std::uint64_t j = 0; j < outFrames; ++j) {
        std::int32_t l0, r0;
        if (info.rate == kWaveOutRate) {
            frameAt(j, l0, r0);
        } else {
            const std::uint64_t num = j * info.rate;
            const std::uint64_t i = num / kWaveOutRate;
            const std::int64_t frac = static_cast<std::int64_t>(num % kWaveOutRate);
            frameAt(i < info.frames ? i : info.frames - 1, l0, r0);
            if (frac != 0 && i + 1 < info.frames) {
                std::int32_t l1, r1;
                frameAt(i + 1, l1, r1);
                l0 = static_cast<std::int32_t>(l0 + (static_cast<std::int64_t>(l1 - l0) * frac) / kWaveOutRate);
                r0 = static_cast<std::int32_t>(r0 + (static_cast<std::int64_t>(r1 - r0) * frac) / kWaveOutRate);
            }
        }
        *o++ = static_cast<std::int16_t>(l0);
        *o++ = static_cast<std::int16_t>(r0);
    }
    return true;
}

} // namespace qm
