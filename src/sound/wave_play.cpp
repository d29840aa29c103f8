// Waves by name: reading and decoding them through the engine's file opening, playing them in
// the wave group and waiting for their end without the global lock.
#include "sound/wave_play.h"

#include "primitives/file_reader.h"
#include "objects/global_lock.h"
#include "values/logo_error.h"
#include "sound/mci.h"
#include "objects/process.h"
#include "sound/wave_file.h"

namespace qm {

// Cuts spaces, tabs, CR and LF from both ends; a name of only these gives an empty string, so "
// a.wav\n" becomes "a.wav".
std::string trimmedMediaName(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

void SoundEnd::end() {
    // The flag is set before the lock is taken, so a waiter that registers afterwards already
    // finds its predicate true.
    m_ended.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> g(m_mutex);
    // The waiting process stays alive while it is registered here: it leaves only under m_mutex.
    if (m_waiter) m_waiter->signal([] {});
    m_wake.notify_all();
}

// True once the sound has ended; false only when the process's waitUntil gives up, and the caller
// then stops the sound. The global lock is released for the whole wait.
bool SoundEnd::wait(ProcessContext& cx) {
    if (hasEnded()) return true;
    tLogoprocess* p = currentProcess(cx);
    UnlockedScope unlocked;
    // Without a current process it blocks on m_wake until end() runs, and nothing can cut this
    // short.
    if (!p) {
        std::unique_lock<std::mutex> l(m_mutex);
        m_wake.wait(l, [this] { return hasEnded(); });
        return true;
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Registered under m_mutex, so end() either sees the waiter and signals it or has already
        // set the flag.
        m_waiter = p;
    }
    const bool ended = p->waitUntil([this] { return hasEnded(); });
    std::lock_guard<std::mutex> g(m_mutex);
    m_waiter = nullptr;
    return ended;
}

std::shared_ptr<const sound::PcmSound> loadWave(const std::string& name) {
    const std::vector<std::uint8_t> bytes = readFileByName(pkMedia, name);
    WaveDecoded decoded;
    std::string error;
    // A file that does not decode raises an MCI error that names the file and the reason.
    if (!decodeWave(bytes.data(), bytes.size(), decoded, error))
        throw eLogoException(erMCI, name + ": " + error, true);
    auto sound = std::make_shared<sound::PcmSound>();
    sound->samples = std::move(decoded.samples);
    return sound;
}

void playWaveSound(ProcessContext& cx, std::shared_ptr<const sound::PcmSound> sound, bool wait) {
    sound::AudioOut& out = sound::audioOut();
    // Whatever plays as wave audio is stopped first, so only one wave sound plays at a time.
    mciInterpreter().stopDevice(MciDevice::WaveAudio, false);
    out.stopGroup(sound::SoundGroup::Wave);
    if (!wait) {
        out.play(std::move(sound), sound::SoundGroup::Wave, [] {});
        return;
    }
    auto end = std::make_shared<SoundEnd>();
    const std::uint64_t id = out.play(std::move(sound), sound::SoundGroup::Wave, [end] { end->end(); });
    if (!end->wait(cx)) {
        // The sound is stopped before the process ends, so it does not go on playing.
        out.stop(id);
        throw eTerminateException();
    }
}

void playWaveAndWait(ProcessContext& cx, const std::string& name) {
    const std::string n = trimmedMediaName(name);
    // A blank name plays nothing.
    if (n.empty()) return;
    playWaveSound(cx, loadWave(n), true);
}

} // namespace qm
