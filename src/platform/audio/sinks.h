// Where the mixed sound goes: the ALSA "default" device, a WAV file, or nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qm::platform {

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
std::unique_ptr<AudioSink> openAudioSink();

// A WAV file sink on an open file (closed with the sink). Its data stops at maxDataBytes (a WAV
// file's 32-bit sizes hold no more than the default): later sound is dropped, not wrapped round.
std::unique_ptr<AudioSink> openWavSink(std::FILE* file, std::uint32_t maxDataBytes = 0xFFFFFFFFu - 36);

} // namespace qm::platform
