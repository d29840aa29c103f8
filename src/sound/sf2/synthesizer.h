// Our own General MIDI synthesiser over SoundFont 2 presets: sixteen channels, voices that play the
// fonts' samples with linear interpolation under a volume envelope, and feeds of timed events (the
// MIDI-file player) that it sends sample-accurately while it renders. Not thread-safe: its owner
// serialises the calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/sf2/soundfont.h"

namespace qm::sf2 {

class Synthesizer;

// Something that sends the synthesiser events at given frames while it renders.
class EventFeed {
public:
    static constexpr std::uint64_t kNever = ~std::uint64_t(0);
    virtual ~EventFeed() = default;
    // Sends every event due at the feed's present frame; answers the frames until its next one
    // (more than 0), or kNever.
    virtual std::uint64_t dispatch(Synthesizer& synth) = 0;
    // The feed's clock moves on by `frames` (never past the next event dispatch answered).
    virtual void advance(std::uint64_t frames) = 0;
};

class Synthesizer {
public:
    static constexpr int kChannels = 16;
    static constexpr int kPercussionChannel = 9;  // MIDI channel 10 plays bank 128
    static constexpr int kPercussionBank = 128;

    explicit Synthesizer(double rate = 44100.0, int polyphony = 64);

    // Fonts are searched from the last added; answers its number (1, 2, ...).
    int addFont(std::shared_ptr<const SoundFont> font);
    void setGain(float gain) { m_gain = gain; }
    double rate() const { return m_rate; }

    void noteOn(int channel, int key, int velocity);
    void noteOff(int channel, int key);
    void controlChange(int channel, int controller, int value);
    void programChange(int channel, int program);
    void pitchBend(int channel, int value);  // 0..16383, 8192 in the middle
    void channelPressure(int channel, int value);
    // Every voice silenced, every channel back to its defaults.
    void systemReset();

    // Writes `frames` interleaved stereo frames on the scale of 16-bit samples, sending the feeds'
    // events at their frames.
    void render(float* stereo, std::size_t frames);

    void attach(EventFeed* feed);
    void detach(EventFeed* feed);

    int activeVoices() const;

private:
    struct Channel {
        int program = 0, bank = 0;
        int volume = 100, expression = 127, pan = 64;
        bool sustain = false;
        int bend = 8192, bendRangeCents = 200;
        int rpnMsb = 127, rpnLsb = 127;
    };

    enum class Stage : std::uint8_t { Off, Delay, Attack, Hold, Decay, Sustain, Release };

    struct Voice {
        Stage stage = Stage::Off;
        int channel = 0, key = 0;
        int exclusiveClass = 0;
        std::uint64_t started = 0;       // order of starting, for stealing the oldest
        bool held = false;               // note off came while the sustain pedal was down
        const std::int16_t* data = nullptr;
        double pos = 0, step = 1;        // in samples of the font; step at no bend
        std::uint32_t end = 0, loopStart = 0, loopEnd = 0;
        bool looping = false, loopUntilRelease = false;
        double attenuation = 0;          // cB from the zone and the velocity
        int pan = 0;                     // -500..500
        // The envelope: frames left of the timed stages, the amplitude and its steps.
        std::uint32_t framesLeft = 0, holdFrames = 0;
        double amp = 0, attackStep = 0, decayFactor = 1, sustainAmp = 1, releaseFactor = 1;
    };

    const Preset* presetFor(int channel) const;
    void startVoice(int channel, int key, int velocity, const PresetZone& pz, const InstrumentZone& iz,
                    const SoundFont& font, std::uint64_t note);
    Voice& freeVoice();
    void release(Voice& v);
    void releaseHeld(int channel);
    void resetControllers(Channel& c);
    void renderVoices(float* stereo, std::size_t frames);
    void renderVoice(Voice& v, float* stereo, std::size_t frames);
    double channelAttenuation(const Channel& c) const;

    double m_rate;
    float m_gain = 0.2f;
    std::vector<std::shared_ptr<const SoundFont>> m_fonts;
    std::array<Channel, kChannels> m_channels{};
    std::vector<Voice> m_voices;
    std::uint64_t m_noteCounter = 0;
    std::vector<EventFeed*> m_feeds;
};

// The attenuation in centibels of a MIDI value (velocity, volume, expression) on the curve of
// General MIDI: the amplitude goes with the square of the value; 0 is 96 dB down.
double midiValueAttenuation(int value);

} // namespace qm::sf2
