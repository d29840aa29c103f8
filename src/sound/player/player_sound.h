// The media player's sound: the volume curve of its slider, and the source through which the
// engine's mixer pulls the stream's sound with the player's volume applied.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/media.h"
#include "sound/audio.h"

namespace qm {

// The volume in hundredths of a decibel for a slider position v (0..10000): -10000 at 0, about 0
// at 10000, round(27.77778 - 10027.77778 * e^(-0.000589 v)), kept within -10000..0.
std::int32_t playerVolumeOf(std::int32_t v);
constexpr std::int32_t kPlayerSilent = -10000;  // what Mute sets
// The factor on the samples for a volume in hundredths of a decibel; 0 for kPlayerSilent.
float gainOfVolume(std::int32_t centibels);

// Pulls a stream's sound for the mixer. The player detaches it before the stream goes, so that
// the mixer's thread never reads a stream that is being closed (the mixer lets the source go
// later, on its own thread: it owns no stream).
class PlayerSound : public sound::StreamSource {
public:
    explicit PlayerSound(platform::MediaStream* stream) : m_stream(stream) {}
    Rendered render(float* stereo, std::size_t frames) override;
    void setVolume(std::int32_t centibels) { m_gain.store(gainOfVolume(centibels), std::memory_order_relaxed); }
    // Any thread; after it returns the source reads the stream no more and ends.
    void detach();

private:
    std::mutex m_mutex;
    platform::MediaStream* m_stream;  // m_mutex
    std::atomic<float> m_gain{1.0f};
};

} // namespace qm
