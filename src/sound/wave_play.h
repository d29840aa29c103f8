// Playing wave files by the names Logo programs give (playwave, the melody's W element), and
// the wait for a sound's end that every sound primitive shares.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "interp/context.h"
#include "sound/audio.h"

namespace qm {

class tLogoprocess;

// The end of one sound, told by the mixer's thread (or by whoever stops the sound) and waited
// for by a Logo process without the global lock.
class SoundEnd {
public:
    // Any thread; does not block.
    void end();
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }

    // Waits, giving up the global lock, until the sound ends or the process is asked to stop.
    // Answers true when the sound ended; false when the wait was cut short by a stop request
    // (the caller stops its sound and raises the termination).
    bool wait(ProcessContext& cx);

private:
    std::atomic<bool> m_ended{false};
    std::mutex m_mutex;                 // guards m_waiter and m_wake's waiting
    tLogoprocess* m_waiter = nullptr;   // the process waiting, while it waits
    std::condition_variable m_wake;     // a waiter outside any process
};

// A wave or media name as it is looked up: without spaces, tabs or line breaks at either end.
std::string trimmedMediaName(const std::string& name);

// Decodes a wave file read by its Logo name (trimmed, resolved as a media file, read through
// the engine's file opening). A file that is not a playable wave is error 49 naming why.
std::shared_ptr<const sound::PcmSound> loadWave(const std::string& name);

// Plays a wave file after stopping every wave and every media player of the wave type, and
// waits for its end (a stop request ends the sound and raises the termination). An empty
// name does nothing.
void playWaveAndWait(ProcessContext& cx, const std::string& name);

// Plays a sound in the wave group; with `wait`, waits as playWaveAndWait does.
void playWaveSound(ProcessContext& cx, std::shared_ptr<const sound::PcmSound> sound, bool wait);

} // namespace qm
