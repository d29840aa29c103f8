// Our own reader of SoundFont 2 files (RIFF "sfbk"): the 16-bit samples, the presets by bank and
// program, their zones and the instruments' zones with generators, checked and resolved once so
// that the synthesiser never looks at an index of the file again. The bytes are untrusted: every
// size, index and offset is checked against what is there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::sf2 {

// The generators' numbers in the file format.
enum Generator : std::uint16_t {
    gnStartAddrsOffset = 0,
    gnEndAddrsOffset = 1,
    gnStartloopAddrsOffset = 2,
    gnEndloopAddrsOffset = 3,
    gnStartAddrsCoarseOffset = 4,
    gnInitialFilterFc = 8,
    gnInitialFilterQ = 9,
    gnEndAddrsCoarseOffset = 12,
    gnPan = 17,
    gnDelayVolEnv = 33,
    gnAttackVolEnv = 34,
    gnHoldVolEnv = 35,
    gnDecayVolEnv = 36,
    gnSustainVolEnv = 37,
    gnReleaseVolEnv = 38,
    gnInstrument = 41,
    gnKeyRange = 43,
    gnVelRange = 44,
    gnStartloopAddrsCoarseOffset = 45,
    gnKeynum = 46,
    gnVelocity = 47,
    gnInitialAttenuation = 48,
    gnEndloopAddrsCoarseOffset = 50,
    gnCoarseTune = 51,
    gnFineTune = 52,
    gnSampleID = 53,
    gnSampleModes = 54,
    gnScaleTuning = 56,
    gnExclusiveClass = 57,
    gnOverridingRootKey = 58,
    gnCount = 61,  // one past the last (endOper = 60)
};

using Generators = std::array<std::int16_t, gnCount>;

// A generator's value when no zone sets it.
Generators defaultGenerators();

struct Sample {
    std::string name;
    std::uint32_t start = 0, end = 0;          // [start, end) in SoundFont::samples
    std::uint32_t loopStart = 0, loopEnd = 0;  // within the sample data (checked), may be empty
    std::uint32_t rate = 44100;
    std::uint8_t originalKey = 60;
    std::int8_t correction = 0;                // cents
};

struct KeyVelRange {
    std::uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    bool contains(int key, int vel) const { return key >= keyLo && key <= keyHi && vel >= velLo && vel <= velHi; }
};

// An instrument's zone with its generators resolved: the defaults, then the instrument's global
// zone, then the zone's own (each replaces the value before it).
struct InstrumentZone {
    KeyVelRange range;
    Generators gens{};
    std::uint32_t sample = 0;  // index into SoundFont::sampleHeaders
};

struct Instrument {
    std::string name;
    std::vector<InstrumentZone> zones;
};

// A preset's zone: the global zone's generators replaced by the zone's own; they are added to the
// instrument's (the generators that only an instrument may set are left out).
struct PresetZone {
    KeyVelRange range;
    Generators gens{};  // offsets, zero where neither zone sets one
    std::uint32_t instrument = 0;  // index into SoundFont::instruments
};

struct Preset {
    std::string name;
    std::uint16_t bank = 0, program = 0;
    std::vector<PresetZone> zones;
};

struct SoundFont {
    std::string name;                   // INFO's INAM, if any
    std::vector<std::int16_t> samples;  // the whole sample data, mono 16-bit
    std::vector<Sample> sampleHeaders;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;

    // The preset of bank and program; nil when the font has none.
    const Preset* findPreset(int bank, int program) const;
};

// The most bytes a SoundFont may have: a bound on what a file makes us allocate.
inline constexpr std::size_t kMaxSoundFontBytes = std::size_t(1) << 30;

// Reads a whole SoundFont from its bytes; nil and a sentence saying why ("the pdta list has no
// shdr chunk") when it is damaged.
std::shared_ptr<const SoundFont> readSoundFont(const std::uint8_t* data, std::size_t size, std::string& error);

// Reads the file at `path` (at most kMaxSoundFontBytes).
std::shared_ptr<const SoundFont> loadSoundFont(const std::string& path, std::string& error);

// Whether a generator only has a meaning in an instrument zone (sample offsets, keys, modes): a
// preset zone's value of it is ignored.
bool instrumentOnly(int generator);

} // namespace qm::sf2
