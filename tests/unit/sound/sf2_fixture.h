// Small SoundFont 2 and MIDI files written byte by byte for the tests of our own synthesiser: a
// description of presets, instruments and samples becomes the RIFF chunks of a file, and a list of
// timed messages becomes a Standard MIDI File.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qm::sf2test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v & 0xff));
    b.push_back(std::uint8_t((v >> 8) & 0xff));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
inline void putName(Bytes& b, const std::string& name) {
    for (std::size_t i = 0; i < 20; ++i) b.push_back(i < name.size() ? std::uint8_t(name[i]) : 0);
}
inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    put32(b, std::uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}
inline Bytes list(const char* type, const std::vector<Bytes>& chunks) {
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return chunk("LIST", body);
}

// A generator: its number and 16-bit amount (a range is lo | hi << 8).
using Gen = std::pair<std::uint16_t, std::int32_t>;
inline Gen range(std::uint16_t oper, int lo, int hi) { return {oper, lo | hi << 8}; }

struct ZonePlan {
    std::vector<Gen> gens;  // without the instrument or sample that ends the zone
    int target = -1;        // instrument or sample; -1: a global zone
};
struct PresetPlan {
    std::string name = "Sine";
    std::uint16_t bank = 0, program = 0;
    std::vector<ZonePlan> zones;
};
struct InstrumentPlan {
    std::string name = "Sine";
    std::vector<ZonePlan> zones;
};
struct SamplePlan {
    std::string name = "sine";
    std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 44100;
    std::uint8_t key = 69;
    std::int8_t correction = 0;
    std::uint16_t type = 1;
};

struct FontPlan {
    std::vector<std::int16_t> data;
    std::vector<SamplePlan> samples;
    std::vector<InstrumentPlan> instruments;
    std::vector<PresetPlan> presets;
    // Records dropped from a pdta chunk by name (to make it empty), for damaged files.
    std::string emptyChunk;

    Bytes bytes() const {
        Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
        auto zones = [](const std::vector<ZonePlan>& zs, std::uint16_t ender, Bytes& bag, Bytes& gen, std::size_t& gens) {
            for (const ZonePlan& z : zs) {
                put16(bag, std::uint32_t(gens));
                put16(bag, 0);
                for (const Gen& g : z.gens) {
                    put16(gen, g.first);
                    put16(gen, std::uint32_t(g.second) & 0xffff);
                    ++gens;
                }
                if (z.target >= 0) {
                    put16(gen, ender);
                    put16(gen, std::uint32_t(z.target));
                    ++gens;
                }
            }
        };
        std::size_t pgens = 0, pbags = 0;
        for (const PresetPlan& p : presets) {
            putName(phdr, p.name);
            put16(phdr, p.program);
            put16(phdr, p.bank);
            put16(phdr, std::uint32_t(pbags));
            put32(phdr, 0);
            put32(phdr, 0);
            put32(phdr, 0);
            zones(p.zones, 41, pbag, pgen, pgens);
            pbags += p.zones.size();
        }
        putName(phdr, "EOP");
        put16(phdr, 0);
        put16(phdr, 0);
        put16(phdr, std::uint32_t(pbags));
        for (int i = 0; i < 3; ++i) put32(phdr, 0);
        put16(pbag, std::uint32_t(pgens));
        put16(pbag, 0);
        put32(pgen, 0);
        for (int i = 0; i < 10; ++i) pmod.push_back(0);

        std::size_t igens = 0, ibags = 0;
        for (const InstrumentPlan& in : instruments) {
            putName(inst, in.name);
            put16(inst, std::uint32_t(ibags));
            zones(in.zones, 53, ibag, igen, igens);
            ibags += in.zones.size();
        }
        putName(inst, "EOI");
        put16(inst, std::uint32_t(ibags));
        put16(ibag, std::uint32_t(igens));
        put16(ibag, 0);
        put32(igen, 0);
        for (int i = 0; i < 10; ++i) imod.push_back(0);

        for (const SamplePlan& s : samples) {
            putName(shdr, s.name);
            for (std::uint32_t v : {s.start, s.end, s.loopStart, s.loopEnd, s.rate}) put32(shdr, v);
            shdr.push_back(s.key);
            shdr.push_back(std::uint8_t(s.correction));
            put16(shdr, 0);
            put16(shdr, s.type);
        }
        putName(shdr, "EOS");
        for (int i = 0; i < 26; ++i) shdr.push_back(0);

        Bytes smpl;
        for (std::int16_t v : data) put16(smpl, std::uint16_t(v));
        std::vector<Bytes> pdta;
        for (auto [id, body] : {std::pair<const char*, Bytes*>{"phdr", &phdr}, {"pbag", &pbag}, {"pmod", &pmod},
                                {"pgen", &pgen}, {"inst", &inst}, {"ibag", &ibag}, {"imod", &imod},
                                {"igen", &igen}, {"shdr", &shdr}})
            pdta.push_back(chunk(id, emptyChunk == id ? Bytes{} : *body));
        Bytes ifil;
        put16(ifil, 2);
        put16(ifil, 1);
        const Bytes inam = {'T', 'e', 's', 't', 0, 0};
        Bytes body = {'s', 'f', 'b', 'k'};
        for (const Bytes& l : {list("INFO", {chunk("ifil", ifil), chunk("INAM", inam)}), list("sdta", {chunk("smpl", smpl)}),
                               list("pdta", pdta)})
            body.insert(body.end(), l.begin(), l.end());
        return chunk("RIFF", body);
    }
};

// The period of the test sine in samples: 441 Hz at 44.1 kHz.
constexpr int kSinePeriod = 100;
constexpr double kSineHz = 441.0;

// One preset (bank 0, program 0) of one instrument of one zone playing a looped sine at root key
// 69, full scale; `instrumentGens` and `presetGens` go into the zones.
inline FontPlan sineFont(std::vector<Gen> instrumentGens = {}, std::vector<Gen> presetGens = {}) {
    FontPlan f;
    const int periods = 40;
    for (int i = 0; i < periods * kSinePeriod; ++i)
        f.data.push_back(std::int16_t(std::lround(30000 * std::sin(2 * M_PI * i / kSinePeriod))));
    f.data.resize(f.data.size() + 46, 0);  // the zero samples that follow each sample in a font
    SamplePlan s;
    s.end = periods * kSinePeriod;
    s.loopStart = kSinePeriod;
    s.loopEnd = (periods - 1) * kSinePeriod;
    f.samples.push_back(s);
    instrumentGens.push_back({54, 1});  // loops continuously
    f.instruments.push_back({"Sine", {{instrumentGens, 0}}});
    f.presets.push_back({"Sine", 0, 0, {{presetGens, 0}}});
    return f;
}

// A Standard MIDI File of one track per list of (delta ticks, bytes of the event).
using TrackEvents = std::vector<std::pair<std::uint32_t, Bytes>>;
inline Bytes midiFile(std::uint16_t format, std::uint16_t division, const std::vector<TrackEvents>& tracks) {
    auto be16 = [](Bytes& b, std::uint32_t v) {
        b.push_back(std::uint8_t(v >> 8));
        b.push_back(std::uint8_t(v));
    };
    auto be32 = [&](Bytes& b, std::uint32_t v) {
        be16(b, v >> 16);
        be16(b, v & 0xffff);
    };
    Bytes out = {'M', 'T', 'h', 'd'};
    be32(out, 6);
    be16(out, format);
    be16(out, std::uint16_t(tracks.size()));
    be16(out, division);
    for (const TrackEvents& t : tracks) {
        Bytes body;
        for (const auto& [delta, event] : t) {
            Bytes vlq;
            std::uint32_t v = delta;
            vlq.insert(vlq.begin(), std::uint8_t(v & 0x7f));
            while (v >>= 7) vlq.insert(vlq.begin(), std::uint8_t(0x80 | (v & 0x7f)));
            body.insert(body.end(), vlq.begin(), vlq.end());
            body.insert(body.end(), event.begin(), event.end());
        }
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        be32(out, std::uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

} // namespace qm::sf2test
