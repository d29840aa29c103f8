// The media player's volume curve and the mixer's source of its sound.
#include "sound/player/player_sound.h"

#include <algorithm>
#include <cmath>

namespace qm {

std::int32_t playerVolumeOf(std::int32_t v) {
    const double cb = std::round(27.77778 - 10027.77778 * std::exp(-0.000589 * static_cast<double>(v)));
    return static_cast<std::int32_t>(std::clamp(cb, static_cast<double>(kPlayerSilent), 0.0));
}

float gainOfVolume(std::int32_t centibels) {
    if (centibels <= kPlayerSilent) return 0.0f;
    return static_cast<float>(std::pow(10.0, std::min(centibels, 0) / 2000.0));
}

sound::StreamSource::Rendered PlayerSound::render(float* stereo, std::size_t frames) {
    std::lock_guard g(m_mutex);
    if (!m_stream) return {0, true};
    bool ended = false;
    // The stream's end is not the source's: played again from the start it gives sound again.
    const std::size_t n = std::min(m_stream->readAudio(stereo, frames, ended), frames);
    const float gain = m_gain.load(std::memory_order_relaxed);
    if (gain != 1.0f)
        for (std::size_t i = 0; i < n * 2; ++i) stereo[i] *= gain;
    return {n, false};
}

void PlayerSound::detach() {
    std::lock_guard g(m_mutex);
    m_stream = nullptr;
}

} // namespace qm
