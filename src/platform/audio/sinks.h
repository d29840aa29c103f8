// Where the engine's mixed sound goes: the ALSA "default" device, a WAV file, or nowhere. The
// mixer (sound/mixer.h) renders blocks of interleaved stereo 16-bit frames at kAudioRate and pushes
// them into one sink; the sink knows nothing of what was mixed.
//
// Choice of sink, read when one is opened (the engine opens it through platform/services.h):
//   QUELMAR_AUDIO=alsa          the default ALSA device (the default when one opens)
//   QUELMAR_AUDIO=wav:PATH      a 44.1 kHz stereo 16-bit WAV file, paced by the clock as a card is
//   QUELMAR_AUDIO=null          nothing is heard, still paced by the clock
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qm::platform {

constexpr int kAudioRate = 44100;  // frames a second; two channels, signed 16-bit

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Interleaved stereo frames at kAudioRate.
    virtual void write(const std::int16_t* frames, std::size_t count) = 0;
    // True when write() itself blocks at the pace of real time (a sound card); the mixer paces
    // the others by the clock.
    virtual bool pacedByDevice() const = 0;
};

// The sink QUELMAR_AUDIO asks for ("alsa", "wav:PATH", "null"; unset: ALSA). When it cannot be opened,
// the null sink, with one line on stderr saying why.
std::unique_ptr<AudioSink> openSinkOfChoice();

// A WAV file sink on an open file (closed with the sink). Its data stops at maxDataBytes (a WAV
// file's 32-bit sizes hold no more than the default): later sound is dropped, not wrapped round.
std::unique_ptr<AudioSink> openWavSink(std::FILE* file, std::uint32_t maxDataBytes = 0xFFFFFFFFu - 36);

} // namespace qm::platform
