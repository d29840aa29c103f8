// The engine's sound: one synthesiser that takes MIDI messages, and a mixer that pulls sources:
// decoded sounds, MIDI files, and sources that produce their frames as they go (a decoder, a speech
// engine). Everything that is heard goes through the one mixer (sound/mixer.h), which pushes
// its blocks into the platform's audio sink (platform/audio/sinks.h: ALSA for people, a WAV file or
// nothing when there is no sound card, chosen by QUELMAR_AUDIO when the mixer starts).
//
//   QUELMAR_MIDI_LOG=PATH       also writes every MIDI message the synthesiser gets, one per line:
//                          "<ms since the audio started> <status> <data1> <data2>" in decimal
// The synthesiser is FluidSynth with a General MIDI SoundFont (QUELMAR_SOUNDFONT, else the first
// of the Debian ones found), or our own synthesiser of the same fonts where FluidSynth cannot be
// loaded or QUELMAR_SYNTH=builtin asks for it (sound/synth.h). Without a SoundFont, the MIDI output
// does not open and melodies play silently, as on a machine without a synthesiser.
//
// Threads: every call may come from any thread. Callbacks run on the mixer's own thread and
// must not block; they typically signal a waiting process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/sinks.h"

namespace qm::sound {

constexpr int kAudioRate = platform::kAudioRate;  // frames a second; two channels, signed 16-bit

// A decoded sound, ready to mix: interleaved stereo frames at kAudioRate.
struct PcmSound {
    std::vector<std::int16_t> samples;  // left, right, left, right, ...
    std::size_t frameCount() const { return samples.size() / 2; }
};

// A sound the mixer pulls block by block on its own thread.
class StreamSource {
public:
    struct Rendered {
        std::size_t frames;  // frames written, at most those asked for
        bool ended;          // nothing more will come: the source is done once these are played
    };
    virtual ~StreamSource() = default;
    // Writes up to `frames` interleaved stereo frames at kAudioRate into `stereo`, on the scale of
    // 16-bit samples (-32768 to 32767; the mix is clipped there). Must not wait: a source that has
    // nothing ready yet answers fewer frames and not ended, is silent for the rest of the block and
    // is asked again for the next one.
    virtual Rendered render(float* stereo, std::size_t frames) = 0;
};

class MidiOut {
public:
    virtual ~MidiOut() = default;
    // Opens the synthesiser; false when there is none (no library, no SoundFont).
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A channel message: note on/off, controller, program change.
    virtual void shortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
    // All notes off, controllers and programs back to their defaults.
    virtual void reset() = 0;
};

// Sounds are played in groups so that one kind can be stopped without the other.
enum class SoundGroup : std::uint8_t { Wave, MidiFile, Media, Speech };

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Starts a sound at once, mixed with whatever plays. onEnd runs once, when the last
    // frame has been played or the sound was stopped. Answers an id for stop().
    virtual std::uint64_t play(std::shared_ptr<const PcmSound> sound, SoundGroup group,
                               std::function<void()> onEnd) = 0;
    // Starts a source at once, mixed with whatever plays; onEnd runs once, after its last frame
    // or when it was stopped. The mixer keeps the source until then.
    virtual std::uint64_t playStream(std::shared_ptr<StreamSource> source, SoundGroup group,
                                     std::function<void()> onEnd) = 0;
    // Plays a Standard MIDI File through a synthesiser of its own; false (and no onEnd) when
    // it cannot be read or there is no synthesiser. The error text says why.
    virtual bool playMidiFile(const std::string& path, std::function<void()> onEnd,
                              std::uint64_t& id, std::string& error) = 0;
    virtual void stop(std::uint64_t id) = 0;
    virtual void stopGroup(SoundGroup group) = 0;
    // Milliseconds of sound played since the output started (the clock the MIDI log uses).
    virtual std::uint64_t playedMillis() const = 0;
};

// The program's one synthesiser and mixer, made on first use.
MidiOut& midiOut();
AudioOut& audioOut();

// Whether the program's mixer has started (so that stopping every sound need not start it).
bool audioStarted();

// For tests: replaces the program's synthesiser or mixer (nullptr restores the real one).
void setMidiOutForTest(MidiOut* midi);
void setAudioOutForTest(AudioOut* audio);

} // namespace qm::sound
