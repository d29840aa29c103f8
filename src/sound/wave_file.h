// Our own reader of wave files (RIFF/WAVE): PCM of 8, 16, 24 and 32 bits and 32-bit floats,
// mono or stereo, at any rate, converted to the mixer's 44.1 kHz stereo 16-bit frames.
// The bytes are untrusted: every size is checked against what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

inline constexpr int kWaveOutRate = 44100;
// The longest sound decoded, in seconds of output: a bound on the memory a file can ask for.
inline constexpr std::uint32_t kWaveMaxSeconds = 600;

struct WaveInfo {
    std::uint16_t format = 0;        // 1 PCM, 3 IEEE float (an extensible file's sub-format)
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;          // frames a second in the file
    std::uint16_t bits = 0;          // bits of one sample in the file
    std::uint64_t frames = 0;        // frames in the file
};

struct WaveDecoded {
    WaveInfo info;
    std::vector<std::int16_t> samples;  // interleaved left, right at kWaveOutRate
    std::uint64_t millis() const { return samples.size() / 2 * 1000 / kWaveOutRate; }
};

// Decodes a whole file. False with a sentence saying why when it is not a wave file this
// reader plays (the sentence names what was wrong: "the file ends inside its data chunk").
// maxSeconds bounds the decoded length; a longer sound is refused.
bool decodeWave(const std::uint8_t* data, std::size_t size, WaveDecoded& out, std::string& error,
                std::uint32_t maxSeconds = kWaveMaxSeconds);

} // namespace qm
