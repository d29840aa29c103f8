// The synthesiser: channel state from MIDI messages, voices made from the matching preset and
// instrument zones, and their rendering.
#include "sound/sf2/synthesizer.h"

#include <algorithm>
#include <cmath>

namespace qm::sf2 {

namespace {

constexpr double kSilentAmp = 1e-5;         // 100 dB down: a voice this quiet has ended
constexpr std::size_t kControlFrames = 64;  // pitch and gain follow the controllers this often
constexpr double kHalfPi = 1.57079632679489661923;

double clampd(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// Seconds of a time in timecents (1200 per doubling; -12000 is about a millisecond).
double seconds(int timecents) { return std::exp2(clampd(timecents, -12000, 8000) / 1200.0); }

double amplitudeOfCb(double cb) { return std::pow(10.0, -cb / 200.0); }

} // namespace

double midiValueAttenuation(int value) {
    if (value <= 0) return 960.0;
    if (value >= 127) return 0.0;
    return std::min(960.0, -400.0 * std::log10(value / 127.0));
}

Synthesizer::Synthesizer(double rate, int polyphony)
    : m_rate(rate > 0 ? rate : 44100.0), m_voices(std::size_t(std::clamp(polyphony, 1, 1024))) {
    systemReset();
}

int Synthesizer::addFont(std::shared_ptr<const SoundFont> font) {
    m_fonts.push_back(std::move(font));
    return int(m_fonts.size());
}

void Synthesizer::attach(EventFeed* feed) {
    if (std::find(m_feeds.begin(), m_feeds.end(), feed) == m_feeds.end()) m_feeds.push_back(feed);
}
void Synthesizer::detach(EventFeed* feed) { m_feeds.erase(std::remove(m_feeds.begin(), m_feeds.end(), feed), m_feeds.end()); }

int Synthesizer::activeVoices() const {
    return int(std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.stage != Stage::Off; }));
}

void Synthesizer::resetControllers(Channel& c) {
    c.expression = 127;
    c.sustain = false;
    c.bend = 8192;
    c.rpnMsb = c.rpnLsb = 127;
}

void Synthesizer::systemReset() {
    for (Voice& v : m_voices) v.stage = Stage::Off;
    for (Channel& c : m_channels) {
        c = Channel{};
        resetControllers(c);
    }
}

// The preset a channel plays: its bank and program in the newest font that has it; the percussion
// channel falls back to the standard kit, the others to the General MIDI bank.
const Preset* Synthesizer::presetFor(int channel) const {
    const Channel& c = m_channels[std::size_t(channel)];
    const int bank = channel == kPercussionChannel ? kPercussionBank : c.bank;
    for (auto it = m_fonts.rbegin(); it != m_fonts.rend(); ++it)
        if (const Preset* p = (*it)->findPreset(bank, c.program)) return p;
    for (auto it = m_fonts.rbegin(); it != m_fonts.rend(); ++it)
        if (const Preset* p = bank == kPercussionBank ? (*it)->findPreset(bank, 0) : (*it)->findPreset(0, c.program))
            return p;
    return nullptr;
}

void Synthesizer::noteOn(int channel, int key, int velocity) {
    if (channel < 0 || channel >= kChannels || key < 0 || key > 127) return;
    if (velocity <= 0) return noteOff(channel, key);
    velocity = std::min(velocity, 127);
    const Preset* preset = presetFor(channel);
    if (!preset) return;
    const SoundFont* font = nullptr;
    for (const auto& f : m_fonts)
        if (!f->presets.empty() && preset >= f->presets.data() && preset < f->presets.data() + f->presets.size())
            font = f.get();
    if (!font) return;
    const std::uint64_t note = ++m_noteCounter;
    // A note never starts more voices than there are (a font may layer any number of zones).
    std::size_t started = 0;
    for (const PresetZone& pz : preset->zones) {
        if (!pz.range.contains(key, velocity)) continue;
        for (const InstrumentZone& iz : font->instruments[pz.instrument].zones) {
            if (!iz.range.contains(key, velocity)) continue;
            startVoice(channel, key, velocity, pz, iz, *font, note);
            if (++started == m_voices.size()) return;
        }
    }
}

// A voice to start: an idle one, else the quietest of those released, else the oldest.
Synthesizer::Voice& Synthesizer::freeVoice() {
    Voice* best = nullptr;
    for (Voice& v : m_voices) {
        if (v.stage == Stage::Off) return v;
        if (!best) {
            best = &v;
            continue;
        }
        const bool vr = v.stage == Stage::Release, br = best->stage == Stage::Release;
        if (vr != br) {
            if (vr) best = &v;
        } else if (vr ? v.amp < best->amp : v.started < best->started) {
            best = &v;
        }
    }
    return *best;
}

void Synthesizer::startVoice(int channel, int key, int velocity, const PresetZone& pz, const InstrumentZone& iz,
                             const SoundFont& font, std::uint64_t note) {
    // Instrument values, with the preset's added to those a preset may change.
    Generators g = iz.gens;
    for (int i = 0; i < gnCount; ++i)
        if (!instrumentOnly(i)) g[i] = std::int16_t(std::clamp(int(g[i]) + int(pz.gens[i]), -32768, 32767));
    const Sample& s = font.sampleHeaders[iz.sample];

    // Sample addresses moved by the offsets, kept within the font's sample data.
    const auto size = std::int64_t(font.samples.size());
    auto addr = [&](std::uint32_t base, int fine, int coarse) {
        return std::clamp<std::int64_t>(std::int64_t(base) + g[fine] + 32768LL * g[coarse], 0, size);
    };
    const std::int64_t start = addr(s.start, gnStartAddrsOffset, gnStartAddrsCoarseOffset);
    const std::int64_t end = addr(s.end, gnEndAddrsOffset, gnEndAddrsCoarseOffset);
    if (start >= end) return;
    const std::int64_t loopStart = addr(s.loopStart, gnStartloopAddrsOffset, gnStartloopAddrsCoarseOffset);
    const std::int64_t loopEnd = addr(s.loopEnd, gnEndloopAddrsOffset, gnEndloopAddrsCoarseOffset);
    const int mode = g[gnSampleModes] & 3;
    const bool loopOk = s.loopEnd > s.loopStart && start <= loopStart && loopStart < loopEnd && loopEnd <= end;

    // An exclusive class (a hi-hat's open and closed sounds) lets one note of it sound at a time.
    const int exclusive = g[gnExclusiveClass];
    if (exclusive != 0)
        for (Voice& o : m_voices)
            if (o.stage != Stage::Off && o.channel == channel && o.exclusiveClass == exclusive && o.started != note) {
                o.releaseFactor = std::pow(10.0, -5.0 / (0.005 * m_rate));  // gone in about 5 ms
                o.stage = Stage::Release;
                o.looping = false;
            }

    Voice& v = freeVoice();
    v = Voice{};
    v.channel = channel;
    v.key = key;
    v.exclusiveClass = exclusive;
    v.started = note;
    v.data = font.samples.data();
    v.pos = double(start);
    v.end = std::uint32_t(end);
    v.loopStart = std::uint32_t(loopStart);
    v.loopEnd = std::uint32_t(loopEnd);
    v.looping = loopOk && (mode == 1 || mode == 3);
    v.loopUntilRelease = mode == 3;

    const int pitchKey = g[gnKeynum] >= 0 && g[gnKeynum] <= 127 ? g[gnKeynum] : key;
    const int vel = g[gnVelocity] >= 1 && g[gnVelocity] <= 127 ? g[gnVelocity] : velocity;
    const int root = g[gnOverridingRootKey] >= 0 && g[gnOverridingRootKey] <= 127 ? g[gnOverridingRootKey] : s.originalKey;
    const double cents = (pitchKey - root) * double(g[gnScaleTuning]) + 100.0 * g[gnCoarseTune] + g[gnFineTune] + s.correction;
    v.step = clampd(std::exp2(clampd(cents, -12000, 12000) / 1200.0) * s.rate / m_rate, 0.0, 1024.0);
    // Fonts are made on hardware that applied 0.4 of a zone's attenuation; they sound as meant so.
    v.attenuation = 0.4 * clampd(g[gnInitialAttenuation], 0, 1440) + midiValueAttenuation(vel);
    v.pan = std::clamp<int>(g[gnPan], -500, 500);

    const double rate = m_rate;
    v.framesLeft = std::uint32_t(seconds(g[gnDelayVolEnv]) * rate);
    v.attackStep = 1.0 / std::max(1.0, seconds(g[gnAttackVolEnv]) * rate);
    v.holdFrames = std::uint32_t(seconds(g[gnHoldVolEnv]) * rate);
    // Decay and release are straight lines in decibels; their times are those of a fall of 100 dB.
    v.decayFactor = std::pow(10.0, -5.0 / std::max(1.0, seconds(g[gnDecayVolEnv]) * rate));
    v.releaseFactor = std::pow(10.0, -5.0 / std::max(1.0, seconds(g[gnReleaseVolEnv]) * rate));
    v.sustainAmp = amplitudeOfCb(clampd(g[gnSustainVolEnv], 0, 1440));
    v.amp = 0;
    v.stage = v.framesLeft ? Stage::Delay : Stage::Attack;
}

void Synthesizer::release(Voice& v) {
    if (v.stage == Stage::Off || v.stage == Stage::Release) return;
    if (v.stage == Stage::Delay) {
        v.stage = Stage::Off;
        return;
    }
    v.stage = Stage::Release;
    v.held = false;
    if (v.loopUntilRelease) v.looping = false;
}

void Synthesizer::noteOff(int channel, int key) {
    if (channel < 0 || channel >= kChannels) return;
    const bool pedal = m_channels[std::size_t(channel)].sustain;
    for (Voice& v : m_voices) {
        if (v.stage == Stage::Off || v.stage == Stage::Release || v.channel != channel || v.key != key || v.held) continue;
        if (pedal) v.held = true;
        else release(v);
    }
}

void Synthesizer::releaseHeld(int channel) {
    for (Voice& v : m_voices)
        if (v.held && v.channel == channel) release(v);
}

void Synthesizer::controlChange(int channel, int controller, int value) {
    if (channel < 0 || channel >= kChannels) return;
    Channel& c = m_channels[std::size_t(channel)];
    value = std::clamp(value, 0, 127);
    switch (controller) {
    case 0: c.bank = value; break;  // bank select (coarse); the percussion channel keeps its bank
    case 6:                         // data entry: the pitch-bend range in semitones (registered parameter 0)
        if (c.rpnMsb == 0 && c.rpnLsb == 0) c.bendRangeCents = value * 100 + c.bendRangeCents % 100;
        break;
    case 38:  // data entry, fine: the range's cents
        if (c.rpnMsb == 0 && c.rpnLsb == 0) c.bendRangeCents = c.bendRangeCents / 100 * 100 + std::min(value, 99);
        break;
    case 7: c.volume = value; break;
    case 10: c.pan = value; break;
    case 11: c.expression = value; break;
    case 64:
        c.sustain = value >= 64;
        if (!c.sustain) releaseHeld(channel);
        break;
    case 98:
    case 99: c.rpnMsb = c.rpnLsb = 127; break;  // a non-registered parameter: data entry no longer sets the range
    case 100: c.rpnLsb = value; break;
    case 101: c.rpnMsb = value; break;
    case 120:  // all sound off: at once
        for (Voice& v : m_voices)
            if (v.channel == channel) v.stage = Stage::Off;
        break;
    case 121:
        resetControllers(c);
        releaseHeld(channel);
        break;
    case 123:  // all notes off: through their release
        for (Voice& v : m_voices)
            if (v.channel == channel) release(v);
        break;
    default: break;
    }
}

void Synthesizer::programChange(int channel, int program) {
    if (channel < 0 || channel >= kChannels) return;
    m_channels[std::size_t(channel)].program = std::clamp(program, 0, 127);
}

void Synthesizer::pitchBend(int channel, int value) {
    if (channel < 0 || channel >= kChannels) return;
    m_channels[std::size_t(channel)].bend = std::clamp(value, 0, 16383);
}

// Channel pressure is not applied: the General MIDI fonts give it no default effect.
void Synthesizer::channelPressure(int, int) {}

double Synthesizer::channelAttenuation(const Channel& c) const {
    return midiValueAttenuation(c.volume) + midiValueAttenuation(c.expression);
}

void Synthesizer::render(float* stereo, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        std::uint64_t n = frames - done;
        for (EventFeed* f : m_feeds) n = std::min(n, f->dispatch(*this));
        n = std::max<std::uint64_t>(n, 1);
        renderVoices(stereo + 2 * done, std::size_t(n));
        for (EventFeed* f : m_feeds) f->advance(n);
        done += std::size_t(n);
    }
    // What falls due at the end of this block goes now, so that a feed's state (ended) is true
    // for the frames rendered so far.
    for (EventFeed* f : m_feeds) f->dispatch(*this);
}

void Synthesizer::renderVoices(float* stereo, std::size_t frames) {
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += kControlFrames) {
        const std::size_t n = std::min(kControlFrames, frames - at);
        for (Voice& v : m_voices)
            if (v.stage != Stage::Off) renderVoice(v, stereo + 2 * at, n);
    }
}

void Synthesizer::renderVoice(Voice& v, float* out, std::size_t frames) {
    const Channel& c = m_channels[std::size_t(v.channel)];
    const double bendCents = (c.bend - 8192) / 8192.0 * c.bendRangeCents;
    const double step = v.step * std::exp2(bendCents / 1200.0);
    const double gain = amplitudeOfCb(v.attenuation + channelAttenuation(c)) * m_gain;
    const double pan = clampd(v.pan + (c.pan - 64) / 64.0 * 500.0, -500, 500);
    const double angle = (pan + 500.0) / 1000.0 * kHalfPi;
    const double gl = gain * std::cos(angle), gr = gain * std::sin(angle);
    const std::int16_t* d = v.data;

    for (std::size_t i = 0; i < frames; ++i) {
        // The envelope, one frame on.
        switch (v.stage) {
        case Stage::Delay:
            if (v.framesLeft == 0 || --v.framesLeft == 0) v.stage = Stage::Attack;
            continue;
        case Stage::Attack:
            v.amp += v.attackStep;
            if (v.amp >= 1.0) {
                v.amp = 1.0;
                v.stage = Stage::Hold;
                v.framesLeft = v.holdFrames;
            }
            break;
        case Stage::Hold:
            if (v.framesLeft == 0 || --v.framesLeft == 0) v.stage = Stage::Decay;
            break;
        case Stage::Decay:
            v.amp *= v.decayFactor;
            if (v.amp <= v.sustainAmp) {
                v.amp = v.sustainAmp;
                v.stage = Stage::Sustain;
            }
            break;
        case Stage::Sustain: break;
        case Stage::Release: v.amp *= v.releaseFactor; break;
        case Stage::Off: return;
        }
        if (v.amp < kSilentAmp && (v.stage == Stage::Release || v.stage == Stage::Sustain || v.stage == Stage::Decay)) {
            v.stage = Stage::Off;
            return;
        }

        // The sample at the voice's position, between its two nearest samples.
        const auto idx = std::uint32_t(v.pos);
        const double frac = v.pos - idx;
        std::uint32_t next = idx + 1;
        if (v.looping && next >= v.loopEnd) next = v.loopStart;
        else if (next >= v.end) next = idx;
        const double s = d[idx] + (d[next] - d[idx]) * frac;
        const double a = s * v.amp;
        out[2 * i] += float(a * gl);
        out[2 * i + 1] += float(a * gr);

        v.pos += step;
        if (v.looping) {
            if (v.pos >= v.loopEnd) v.pos = v.loopStart + std::fmod(v.pos - v.loopStart, double(v.loopEnd - v.loopStart));
        } else if (v.pos >= v.end) {
            v.stage = Stage::Off;
            return;
        }
    }
}

} // namespace qm::sf2
