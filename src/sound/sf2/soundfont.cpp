// Reading SoundFont 2 files: the RIFF chunks, the hydra of the pdta list, and the zones resolved
// into presets and instruments the synthesiser can use without further checks.
#include "sound/sf2/soundfont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace qm::sf2 {

namespace {

// SoundFont files are RIFF, so every number in them is little-endian.
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A name of 20 bytes, ended by its first zero byte; bytes outside printable ASCII become '?'.
std::string fixedName(const std::uint8_t* p) {
    // Reads at most 20 bytes, so the caller must point at 20 readable bytes; every name field
    // passed in starts a record of at least 22 bytes.
    std::string s;
    for (int i = 0; i < 20 && p[i]; ++i) s.push_back(p[i] >= 0x20 && p[i] < 0x7f ? char(p[i]) : '?');
    return s;
}

// `id` is a zero-ended copy so that `strcmp` works; `body` points into the caller's buffer and
// owns nothing.
struct Chunk {
    char id[5] = {};
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
};

// The chunks one after the other in [data, data + size); false (and why) when one claims more bytes
// than there are. A chunk's body is padded to an even length; a missing pad byte at the very end is
// forgiven.
bool splitChunks(const std::uint8_t* data, std::size_t size, const char* where, std::vector<Chunk>& out,
                 std::string& error) {
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 8) {
            error = std::string("the ") + where + " ends inside a chunk header";
            return false;
        }
        Chunk c;
        std::memcpy(c.id, data + at, 4);
        // Unprintable id bytes become '?', so the id can go into an error sentence and such a
        // chunk never matches an id sought by name.
        for (int i = 0; i < 4; ++i)
            if (c.id[i] < 0x20 || c.id[i] > 0x7e) c.id[i] = '?';
        const std::uint32_t n = le32(data + at + 4);
        at += 8;
        // Compared with the bytes left, so a huge size cannot wrap `at`.
        if (n > size - at) {
            error = std::string("the chunk ") + c.id + " of the " + where + " claims " + std::to_string(n) +
                    " bytes, but only " + std::to_string(size - at) + " follow";
            return false;
        }
        c.body = data + at;
        c.size = n;
        out.push_back(c);
        at += n;
        // An odd body's pad byte is skipped only when a byte is there; a file ending just after an
        // odd last chunk is accepted.
        if ((n & 1) && at < size) ++at;
    }
    return true;
}

// The records of one pdta chunk: its size must be a whole number of them, and at least `least`.
struct Records {
    const std::uint8_t* p = nullptr;
    std::size_t count = 0;
    std::size_t size = 0;
    // Record i's first byte; the caller keeps i below `count`.
    const std::uint8_t* at(std::size_t i) const { return p + i * size; }
};

struct RawBag {
    // Indices of a zone's first generator and first modulator; the zone's generators run up to the
    // next bag's `gen`.
    std::uint16_t gen, mod;
};
struct RawGen {
    std::uint16_t oper;
    std::uint16_t amount;
};

bool isRangeGen(int g) { return g == gnKeyRange || g == gnVelRange; }

void applyRange(KeyVelRange& r, const RawGen& g) {
    // The low byte is the range's low end, the high byte its high end: 0x7F00 is 0 to 127. Each
    // end is clamped to 127.
    const std::uint8_t lo = std::uint8_t(g.amount & 0xff), hi = std::uint8_t(g.amount >> 8);
    if (g.oper == gnKeyRange) {
        r.keyLo = std::min<std::uint8_t>(lo, 127);
        r.keyHi = std::min<std::uint8_t>(hi, 127);
    } else {
        r.velLo = std::min<std::uint8_t>(lo, 127);
        r.velHi = std::min<std::uint8_t>(hi, 127);
    }
}

// One zone of a preset or instrument as the file has it: its generators up to the one that ends it
// (instrument or sampleID), and that one's value.
struct RawZone {
    // The zone's generators before the one that ends it; any after that one are never read.
    std::vector<RawGen> gens;
    bool hasTarget = false;
    std::uint16_t target = 0;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Null on failure, with `error` set and the partly read font dropped; every value read is
    // copied into the font.
    std::shared_ptr<const SoundFont> read(std::string& error) {
        auto font = std::make_shared<SoundFont>();
        if (!readRiff(*font, error)) return nullptr;
        return font;
    }

private:
    bool fail(std::string& error, std::string why) {
        error = std::move(why);
        return false;
    }

    bool readRiff(SoundFont& font, std::string& error) {
        if (m_size < 12 || std::memcmp(m_data, "RIFF", 4) != 0 || std::memcmp(m_data + 8, "sfbk", 4) != 0)
            return fail(error, "the file is no SoundFont (no RIFF sfbk header)");
        const std::uint32_t riffSize = le32(m_data + 4);
        // The RIFF size counts from after its 8-byte header and includes the 4-byte form type;
        // bytes after it in the file are ignored.
        if (riffSize < 4 || riffSize > m_size - 8)
            return fail(error, "the file ends before its RIFF chunk does (it claims " + std::to_string(riffSize) +
                                   " bytes, " + std::to_string(m_size - 8) + " are there)");
        std::vector<Chunk> top;
        if (!splitChunks(m_data + 12, riffSize - 4, "RIFF chunk", top, error)) return false;
        const Chunk *info = nullptr, *sdta = nullptr, *pdta = nullptr;
        for (const Chunk& c : top) {
            // A LIST's body starts with its 4-byte list type; if a type occurs twice, the later
            // list is used.
            if (std::strcmp(c.id, "LIST") != 0 || c.size < 4) continue;
            if (std::memcmp(c.body, "INFO", 4) == 0) info = &c;
            if (std::memcmp(c.body, "sdta", 4) == 0) sdta = &c;
            if (std::memcmp(c.body, "pdta", 4) == 0) pdta = &c;
        }
        if (!sdta) return fail(error, "the file has no sdta list (no samples)");
        if (!pdta) return fail(error, "the file has no pdta list (no presets)");
        // The INFO list is optional; the order matters below, as `readHydra` checks sample headers
        // against `font.samples`, which `readSamples` fills first.
        if (info && !readInfo(*info, font, error)) return false;
        if (!readSamples(*sdta, font, error)) return false;
        return readHydra(*pdta, font, error);
    }

    bool readInfo(const Chunk& list, SoundFont& font, std::string& error) {
        std::vector<Chunk> sub;
        if (!splitChunks(list.body + 4, list.size - 4, "INFO list", sub, error)) return false;
        for (const Chunk& c : sub) {
            if (std::strcmp(c.id, "INAM") != 0) continue;
            // Each INAM contributes at most 256 bytes, up to its first zero; several INAM chunks
            // are appended to one name.
            const std::size_t n = std::min<std::size_t>(c.size, 256);
            for (std::size_t i = 0; i < n && c.body[i]; ++i)
                font.name.push_back(c.body[i] >= 0x20 && c.body[i] < 0x7f ? char(c.body[i]) : '?');
        }
        return true;
    }

    bool readSamples(const Chunk& list, SoundFont& font, std::string& error) {
        std::vector<Chunk> sub;
        if (!splitChunks(list.body + 4, list.size - 4, "sdta list", sub, error)) return false;
        for (const Chunk& c : sub) {
            if (std::strcmp(c.id, "smpl") != 0) continue;  // sm24's low bytes are not used
            // An odd last byte is dropped, and only the first smpl chunk is read: its 16-bit
            // signed little-endian samples.
            const std::size_t n = c.size / 2;
            font.samples.resize(n);
            for (std::size_t i = 0; i < n; ++i) font.samples[i] = std::int16_t(le16(c.body + 2 * i));
            return true;
        }
        return fail(error, "the sdta list has no smpl chunk");
    }

    bool records(const std::vector<Chunk>& sub, const char* id, std::size_t size, std::size_t least, Records& r,
                 std::string& error) {
        for (const Chunk& c : sub) {
            if (std::strcmp(c.id, id) != 0) continue;
            if (c.size % size != 0)
                return fail(error, std::string("the ") + id + " chunk's size " + std::to_string(c.size) +
                                       " is no multiple of its records' " + std::to_string(size) + " bytes");
            // The first chunk of the id is used; a phdr chunk of 152 bytes, say, holds four
            // 38-byte records.
            r = {c.body, c.size / size, size};
            if (r.count < least)
                return fail(error, std::string("the ") + id + " chunk has " + std::to_string(r.count) +
                                       " records; it needs at least " + std::to_string(least));
            return true;
        }
        return fail(error, std::string("the pdta list has no ") + id + " chunk");
    }

    // The bags of a preset or instrument list: each record's first bag, nondecreasing and within the
    // bag list (its last record only ends the one before it).
    bool checkBagStarts(const Records& heads, std::size_t bagOffset, const Records& bags, const char* what,
                        std::string& error) {
        std::uint16_t last = 0;
        for (std::size_t i = 0; i < heads.count; ++i) {
            const std::uint16_t b = le16(heads.at(i) + bagOffset);
            // Every start must also be below the bag count, so `zones` can read the bag after the
            // last one used.
            if (b < last || b >= bags.count)
                return fail(error, std::string("the ") + what + " " + std::to_string(i) + " has its zones at " +
                                       std::to_string(b) + ", out of order or beyond the " +
                                       std::to_string(bags.count) + " zones");
            last = b;
        }
        return true;
    }

    bool readBags(const Records& bags, const Records& gens, const Records& mods, const char* what,
                  std::vector<RawBag>& out, std::string& error) {
        out.resize(bags.count);
        for (std::size_t i = 0; i < bags.count; ++i) {
            out[i] = {le16(bags.at(i)), le16(bags.at(i) + 2)};
            // Each bag's generator and modulator index lies inside its list and never goes
            // backwards, so a zone's generators, from its bag to the next, are always a valid,
            // non-negative run.
            if (out[i].gen >= gens.count || out[i].mod >= mods.count || (i && (out[i].gen < out[i - 1].gen || out[i].mod < out[i - 1].mod)))
                return fail(error, std::string("the ") + what + " zone " + std::to_string(i) +
                                       " has its generators or modulators out of order or out of range");
        }
        return true;
    }

    // The zones of bags [first, last): their generators up to the one that ends each.
    std::vector<RawZone> zones(const std::vector<RawBag>& bags, const Records& gens, std::size_t first,
                               std::size_t last, std::uint16_t ender) {
        std::vector<RawZone> out;
        for (std::size_t b = first; b < last; ++b) {
            RawZone z;
            for (std::size_t g = bags[b].gen; g < bags[b + 1].gen; ++g) {
                const RawGen gen{le16(gens.at(g)), le16(gens.at(g) + 2)};
                if (gen.oper == ender) {
                    z.hasTarget = true;
                    z.target = gen.amount;
                    break;
                }
                z.gens.push_back(gen);
            }
            out.push_back(std::move(z));
        }
        return out;
    }

    bool readHydra(const Chunk& list, SoundFont& font, std::string& error) {
        std::vector<Chunk> sub;
        if (!splitChunks(list.body + 4, list.size - 4, "pdta list", sub, error)) return false;
        Records phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
        // phdr, inst and shdr need two records: each list's last record only ends the one before,
        // and `count - 1` real entries are built from it. The other lists need only their closing
        // record.
        if (!records(sub, "phdr", 38, 2, phdr, error) || !records(sub, "pbag", 4, 1, pbag, error) ||
            !records(sub, "pmod", 10, 1, pmod, error) || !records(sub, "pgen", 4, 1, pgen, error) ||
            !records(sub, "inst", 22, 2, inst, error) || !records(sub, "ibag", 4, 1, ibag, error) ||
            !records(sub, "imod", 10, 1, imod, error) || !records(sub, "igen", 4, 1, igen, error) ||
            !records(sub, "shdr", 46, 2, shdr, error))
            return false;
        // 24 is the offset of a preset's first bag, after its name, program and bank; 20 that of
        // an instrument's, after its name.
        if (!checkBagStarts(phdr, 24, pbag, "preset", error) || !checkBagStarts(inst, 20, ibag, "instrument", error))
            return false;
        std::vector<RawBag> pbags, ibags;
        if (!readBags(pbag, pgen, pmod, "preset", pbags, error) || !readBags(ibag, igen, imod, "instrument", ibags, error))
            return false;
        if (!readSampleHeaders(shdr, font, error)) return false;

        const std::size_t instruments = inst.count - 1, sampleCount = font.sampleHeaders.size();
        const Generators defaults = defaultGenerators();
        font.instruments.resize(instruments);
        for (std::size_t i = 0; i < instruments; ++i) {
            Instrument& in = font.instruments[i];
            in.name = fixedName(inst.at(i));
            // Instrument i's zones run from its first bag to the next record's first bag, so the
            // closing record ends the last instrument.
            const std::vector<RawZone> raw = zones(ibags, igen, le16(inst.at(i) + 20), le16(inst.at(i + 1) + 20), gnSampleID);
            InstrumentZone global{{}, defaults, 0};
            for (std::size_t z = 0; z < raw.size(); ++z) {
                if (!raw[z].hasTarget) {
                    // Only a first zone without a sample is global: its generators seed every
                    // later zone, whose own generators then replace them.
                    if (z == 0) apply(global.range, global.gens, raw[z].gens);  // the global zone
                    continue;  // any other zone without a sample is ignored
                }
                // Checked here so that the synthesiser can index the sample headers without checks
                // of its own.
                if (raw[z].target >= sampleCount)
                    return fail(error, "the instrument " + in.name + " names the sample " + std::to_string(raw[z].target) +
                                           " of " + std::to_string(sampleCount));
                InstrumentZone zone = global;
                zone.sample = raw[z].target;
                apply(zone.range, zone.gens, raw[z].gens);
                in.zones.push_back(zone);
            }
        }

        const std::size_t presets = phdr.count - 1;
        font.presets.resize(presets);
        for (std::size_t i = 0; i < presets; ++i) {
            Preset& p = font.presets[i];
            p.name = fixedName(phdr.at(i));
            p.program = le16(phdr.at(i) + 20);
            p.bank = le16(phdr.at(i) + 22);
            const std::vector<RawZone> raw = zones(pbags, pgen, le16(phdr.at(i) + 24), le16(phdr.at(i + 1) + 24), gnInstrument);
            // Unlike an instrument's, a preset's generators start from zero rather than from
            // `defaultGenerators`.
            PresetZone global{};
            for (std::size_t z = 0; z < raw.size(); ++z) {
                if (!raw[z].hasTarget) {
                    if (z == 0) apply(global.range, global.gens, raw[z].gens);
                    continue;
                }
                if (raw[z].target >= instruments)
                    return fail(error, "the preset " + p.name + " names the instrument " + std::to_string(raw[z].target) +
                                           " of " + std::to_string(instruments));
                PresetZone zone = global;
                zone.instrument = raw[z].target;
                apply(zone.range, zone.gens, raw[z].gens);
                for (int g = 0; g < gnCount; ++g)
                    if (instrumentOnly(g)) zone.gens[g] = 0;
                p.zones.push_back(zone);
            }
        }
        return true;
    }

    // A zone's generators replace what came before them; the ranges go to `range`.
    static void apply(KeyVelRange& range, Generators& gens, const std::vector<RawGen>& raw) {
        // A later generator of the same kind replaces an earlier one; kinds at or above `gnCount`
        // are ignored, and an amount of 0xFFFF is stored as -1.
        for (const RawGen& g : raw) {
            if (isRangeGen(g.oper)) applyRange(range, g);
            else if (g.oper < gnCount) gens[g.oper] = std::int16_t(g.amount);
        }
    }

    bool readSampleHeaders(const Records& shdr, SoundFont& font, std::string& error) {
        // The closing record is not a sample; `data` is the count of sample points that every
        // position is checked against.
        const std::size_t count = shdr.count - 1, data = font.samples.size();
        font.sampleHeaders.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* r = shdr.at(i);
            Sample& s = font.sampleHeaders[i];
            s.name = fixedName(r);
            s.start = le32(r + 20);
            s.end = le32(r + 24);
            s.loopStart = le32(r + 28);
            s.loopEnd = le32(r + 32);
            s.rate = le32(r + 36);
            s.originalKey = r[40] <= 127 ? r[40] : 60;  // 255: no pitch of its own
            s.correction = std::int8_t(r[41]);
            const std::uint16_t type = le16(r + 44);
            // Such a sample is kept with all its positions 0, so it has no points to play.
            if (type & 0x8000) {  // in a sound card's memory, not in the file: silent
                s.start = s.end = s.loopStart = s.loopEnd = 0;
                continue;
            }
            if (s.start > s.end || s.end > data)
                return fail(error, "the sample " + s.name + " lies at [" + std::to_string(s.start) + ", " +
                                       std::to_string(s.end) + "), outside the " + std::to_string(data) +
                                       " samples of the file");
            if (s.loopStart > data || s.loopEnd > data)
                return fail(error, "the sample " + s.name + " loops at [" + std::to_string(s.loopStart) + ", " +
                                       std::to_string(s.loopEnd) + "), outside the " + std::to_string(data) +
                                       " samples of the file");
            if (s.rate == 0) return fail(error, "the sample " + s.name + " has a rate of 0");
            // A loop that does not lie within its own sample is not played (the sample plays once).
            if (!(s.start <= s.loopStart && s.loopStart < s.loopEnd && s.loopEnd <= s.end)) s.loopStart = s.loopEnd = 0;
        }
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace

Generators defaultGenerators() {
    Generators g{};
    g[gnInitialFilterFc] = 13500;
    // Every envelope's times and the LFOs' delays: about a millisecond.
    for (int e : {21, 23, 25, 26, 27, 28, 30, int(gnDelayVolEnv), int(gnAttackVolEnv), int(gnHoldVolEnv),
                  int(gnDecayVolEnv), int(gnReleaseVolEnv)})
        g[e] = -12000;
    // -1 for key number, velocity and root key leaves the note's own values in use.
    g[gnScaleTuning] = 100;
    g[gnKeynum] = -1;
    g[gnVelocity] = -1;
    g[gnOverridingRootKey] = -1;
    return g;
}

// The generators `readHydra` zeroes in every preset zone.
bool instrumentOnly(int g) {
    switch (g) {
    case gnStartAddrsOffset:
    case gnEndAddrsOffset:
    case gnStartloopAddrsOffset:
    case gnEndloopAddrsOffset:
    case gnStartAddrsCoarseOffset:
    case gnEndAddrsCoarseOffset:
    case gnStartloopAddrsCoarseOffset:
    case gnEndloopAddrsCoarseOffset:
    case gnKeynum:
    case gnVelocity:
    case gnSampleModes:
    case gnExclusiveClass:
    case gnOverridingRootKey:
    case gnSampleID:
    case gnInstrument:
    case gnKeyRange:
    case gnVelRange:
        return true;
    default:
        return false;
    }
}

// The first preset in file order with that bank and program, or null when none has them.
const Preset* SoundFont::findPreset(int bank, int program) const {
    for (const Preset& p : presets)
        if (p.bank == bank && p.program == program) return &p;
    return nullptr;
}

std::shared_ptr<const SoundFont> readSoundFont(const std::uint8_t* data, std::size_t size, std::string& error) {
    // The size bound is checked before any chunk is read.
    if (size > kMaxSoundFontBytes) {
        error = "the SoundFont is larger than " + std::to_string(kMaxSoundFontBytes >> 20) + " MiB";
        return nullptr;
    }
    return Reader(data, size).read(error);
}

std::shared_ptr<const SoundFont> loadSoundFont(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "the SoundFont " + path + " cannot be opened";
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > kMaxSoundFontBytes) {
        error = "the SoundFont " + path + " is larger than " + std::to_string(kMaxSoundFontBytes >> 20) + " MiB";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "the SoundFont " + path + " cannot be read";
        return nullptr;
    }
    auto font = readSoundFont(bytes.data(), bytes.size(), error);
    // The path is put in front of the reader's sentence, so that the error names the file.
    if (!font) error = "the SoundFont " + path + ": " + error;
    return font;
}

} // namespace qm::sf2
