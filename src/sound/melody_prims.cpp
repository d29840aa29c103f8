// play, note, rest, setinstrument and .paintrc: each process's melody state, the MIDI output
// opened on first use and closed 500 ms after its last user, and the waits of sounding notes.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "primitives/control_support.h"
#include "objects/global_lock.h"
#include "values/logo_error.h"
#include "primitives/main_object.h"
#include "sound/melody.h"
#include "primitives/options.h"
#include "sound/audio.h"
#include "platform/thread.h"
#include "objects/process.h"
#include "primitives/registry.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// A process's melody state. stopPlay is read and written under the process's signal lock (or,
// for instructions run outside any process, under the host lock below): "stop all sound" sets
// it from any thread to end the process's play or note.
struct MelodyState {
    tLogoprocess* process = nullptr;
    int32_t channel = 0;
    MelodySettings s;
    bool stopPlay = false;
};

// Lock order: the states' lock, then a process's signal lock (or the host lock); the users'
// lock is never held with either.
std::mutex g_statesMutex;
std::map<tLogoprocess*, std::unique_ptr<MelodyState>> g_states;  // nil key: outside any process
std::mutex g_hostMutex;
std::condition_variable g_hostSignal;

void (*g_wavePlayer)(ProcessContext&, const std::string&) = nullptr;

void setStop(MelodyState& st, bool stop) {
    if (st.process) {
        st.process->signal([&] { st.stopPlay = stop; });
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_hostMutex);
        st.stopPlay = stop;
    }
    g_hostSignal.notify_all();
}

// Creating a state takes the lowest free channel and puts it in omni and poly mode.
MelodyState& melodyState(ProcessContext& cx) {
    tLogoprocess* p = currentProcess(cx);
    MelodyState* st;
    {
        std::lock_guard<std::mutex> g(g_statesMutex);
        auto it = g_states.find(p);
        if (it != g_states.end()) return *it->second;
        const int32_t channel = midiChannelPool().acquire();
        if (channel < 0) throw eLogoException(erFreeChannel);
        auto fresh = std::make_unique<MelodyState>();
        fresh->process = p;
        fresh->channel = channel;
        fresh->s = lastUsedMelodySettings();
        st = fresh.get();
        g_states[p] = std::move(fresh);
    }
    sound::MidiOut& midi = sound::midiOut();
    midi.shortMessage(static_cast<uint8_t>(0xB0 | st->channel), 125, 0);
    midi.shortMessage(static_cast<uint8_t>(0xB0 | st->channel), 127, 0);
    return *st;
}

} // namespace

void releaseMelodyState(tLogoprocess* p) {
    std::lock_guard<std::mutex> g(g_statesMutex);
    auto it = g_states.find(p);
    if (it == g_states.end()) return;
    midiChannelPool().release(it->second->channel);
    g_states.erase(it);
}

namespace {

// ---- the MIDI output's users ----

constexpr auto kCloseDelay = std::chrono::milliseconds(500);

// The close timer is a thread of its own that waits for the moment 500 ms after the last user
// left; a new user meanwhile cancels it. The generation tells a user that stopping all sound
// has already forgotten it.
struct OutputUsers {
    std::mutex mutex;
    std::condition_variable changed;
    int32_t users = 0;
    uint64_t generation = 0;
    bool closePending = false;
    bool everOpened = false;
    Clock::time_point closeAt;
    bool quit = false;
    std::thread closer;

    ~OutputUsers() {
        {
            std::lock_guard<std::mutex> g(mutex);
            quit = true;
        }
        changed.notify_all();
        if (closer.joinable()) closer.join();
    }

    void closerLoop() {
        std::unique_lock<std::mutex> l(mutex);
        for (;;) {
            if (quit) return;
            if (!closePending) {
                changed.wait(l);
                continue;
            }
            if (Clock::now() < closeAt) {
                changed.wait_until(l, closeAt);
                continue;
            }
            closePending = false;
            if (users == 0) sound::midiOut().close();
        }
    }

    // Opens the output for its first user: MIDI files that play stop first; the synthesiser
    // starts from its defaults and every channel in use gets its modes and instrument again.
    uint64_t acquire() {
        std::lock_guard<std::mutex> g(mutex);
        ++users;
        closePending = false;
        sound::MidiOut& midi = sound::midiOut();
        if (!midi.isOpen()) {
            if (sound::audioStarted()) sound::audioOut().stopGroup(sound::SoundGroup::MidiFile);
            if (midi.open()) {
                everOpened = true;
                midi.reset();
                for (auto [channel, program] : midiChannelPool().inUse()) {
                    midi.shortMessage(static_cast<uint8_t>(0xB0 | channel), 125, 0);
                    midi.shortMessage(static_cast<uint8_t>(0xB0 | channel), 127, 0);
                    midi.shortMessage(static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program), 0);
                }
            }
        }
        return generation;
    }

    void release(uint64_t gen) {
        {
            std::lock_guard<std::mutex> g(mutex);
            if (gen != generation || users == 0) return;
            if (--users > 0) return;
            closePending = true;
            closeAt = Clock::now() + kCloseDelay;
            // Begun before this goes on (it takes the lock only then), as it is joined at the end.
            if (!closer.joinable()) closer = platform::beginThread([this] { closerLoop(); });
        }
        changed.notify_all();
    }

    void forget() {
        {
            std::lock_guard<std::mutex> g(mutex);
            ++generation;
            users = 0;
            closePending = false;
            if (everOpened) sound::midiOut().close();
            if (sound::audioStarted()) sound::audioOut().stopGroup(sound::SoundGroup::MidiFile);
        }
        changed.notify_all();
    }
};

OutputUsers& outputUsers() {
    static OutputUsers u;
    return u;
}

class OutputUse {
public:
    OutputUse() : m_generation(outputUsers().acquire()) {}
    ~OutputUse() { outputUsers().release(m_generation); }
    OutputUse(const OutputUse&) = delete;

private:
    uint64_t m_generation;
};

// ---- sounding ----

// Sounds the notes (none: a rest) for `ms` milliseconds. The process waits without the global
// lock until the time is over, it is asked to stop, or all sound is stopped.
void sound(ProcessContext& cx, MelodyState& st, const std::vector<int32_t>& notes, int32_t ms) {
    sound::MidiOut& midi = sound::midiOut();
    const auto on = static_cast<uint8_t>(0x90 | st.channel), off = static_cast<uint8_t>(0x80 | st.channel);
    const auto velocity = static_cast<uint8_t>(st.s.volume);
    for (int32_t n : notes) midi.shortMessage(on, static_cast<uint8_t>(n), velocity);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    bool stopped;
    tLogoprocess* p = currentProcess(cx);
    {
        UnlockedScope unlocked;
        if (p) {
            stopped = p->waitUntilOrDeadline(deadline, [&] { return st.stopPlay; });
        } else {
            std::unique_lock<std::mutex> l(g_hostMutex);
            g_hostSignal.wait_until(l, deadline, [&] { return st.stopPlay; });
            stopped = st.stopPlay;
        }
    }
    for (int32_t n : notes) midi.shortMessage(off, static_cast<uint8_t>(n), velocity);
    if (stopped) throw eStopPlayException();
    if (p && p->stopRequested()) throw eTerminateException();
}

void useInstrument(MelodyState& st, int32_t program) {
    st.s.instrument = program;
    lastUsedMelodySettings().instrument = program;
    if (program == 128) return;
    sound::midiOut().shortMessage(static_cast<uint8_t>(0xC0 | st.channel), static_cast<uint8_t>(program), 0);
    midiChannelPool().setInstrument(st.channel, program);
}

void playElement(ProcessContext& cx, MelodyState& st, const std::string& element) {
    const bool open = sound::midiOut().isOpen();
    const MelodyStep step = applyMelodyElement(st.s, element, open);
    lastUsedMelodySettings() = st.s;
    switch (step.kind) {
    case MelodyStep::Note:
        // Without a synthesiser, or with the silent instrument, a note takes no time at all.
        if (open && st.s.instrument != 128) sound(cx, st, {step.note}, step.ms);
        break;
    case MelodyStep::Rest: sound(cx, st, {}, step.ms); break;
    case MelodyStep::Wave:
        if (g_wavePlayer) g_wavePlayer(cx, step.wave);
        break;
    case MelodyStep::Instrument: useInstrument(st, step.instrument); break;
    case MelodyStep::None: break;
    }
}

// play: every word is one element, list members in order; a list inside a list is no element.
void primPlay(ProcessContext& cx, int32_t n) {
    if (!engineOptions().sound) {
        finish(cx, n, nullptr);
        return;
    }
    MelodyState& st = melodyState(cx);
    setStop(st, false);
    OutputUse use;
    try {
        for (int32_t i = 0; i < n; ++i) {
            tlogoobject* v = input(cx, n, i);
            if (!v->IsList()) {
                playElement(cx, st, v->PrintText(false));
                continue;
            }
            for (auto* l = static_cast<tLogoList*>(v); l && !l->IsEmpty(); l = l->rest) {
                if (l->element->IsList()) throw eLogoException(erBadValue, l->element);
                playElement(cx, st, l->element->PrintText(false));
            }
        }
    } catch (eStopPlayException&) {
    }
    finish(cx, n, nullptr);
}

// note: a note number or a chord (a list) of them, 0-128, and a duration in the elapse unit. An
// empty chord, or one whose first number is 128, is a rest; 128 later in a chord is left out.
void primNote(ProcessContext& cx, int32_t n) {
    if (!engineOptions().sound) {
        finish(cx, n, nullptr);
        return;
    }
    tlogoobject* what = input(cx, n, 0);
    std::vector<int32_t> notes;
    if (what->IsList()) {
        for (auto* l = static_cast<tLogoList*>(what); l && !l->IsEmpty(); l = l->rest)
            notes.push_back(l->element->ToIntRange(0, 128));
    } else {
        notes.push_back(what->ToIntRange(0, 128));
    }
    if (!notes.empty() && notes.front() == 128) notes.clear();
    notes.erase(std::remove(notes.begin(), notes.end(), 128), notes.end());
    const int32_t unitsPerSecond = ellapseUnitsPerSecond();
    const int32_t msPerUnit = 1000 / unitsPerSecond;
    const int32_t units = input(cx, n, 1)->ToIntRange(0, 65535 / msPerUnit);
    MelodyState& st = melodyState(cx);
    setStop(st, false);
    OutputUse use;
    try {
        if (!notes.empty() && st.s.instrument == 128) notes.clear();
        sound(cx, st, notes, units * msPerUnit);
    } catch (eStopPlayException&) {
    }
    finish(cx, n, nullptr);
}

// rest: milliseconds, whatever the elapse unit.
void primRest(ProcessContext& cx, int32_t n) {
    const int32_t ms = input(cx, n, 0)->ToIntRange(0, 65535);
    MelodyState& st = melodyState(cx);
    setStop(st, false);
    try {
        sound(cx, st, {}, ms);
    } catch (eStopPlayException&) {
    }
    finish(cx, n, nullptr);
}

void primSetinstrument(ProcessContext& cx, int32_t n) {
    const int32_t program = instrumentNumber(input(cx, n, 0), 127);
    MelodyState& st = melodyState(cx);
    useInstrument(st, program);
    finish(cx, n, nullptr);
}

void primPaintrc(ProcessContext& cx, int32_t n) { finish(cx, n, makeInt(freeMelodyChannels())); }

const PrimitiveRow kSoundPrimitives[] = {
    {"play", DescKind::Main, 1, true, etFun, primPlay},
    {"note", DescKind::Main, 2, false, etFun, primNote},
    {"rest", DescKind::Main, 1, false, etFun, primRest},
    {"setinstrument", DescKind::Main, 1, false, etFun, primSetinstrument},
    {".paintrc", DescKind::Main, 0, false, etFun, primPaintrc},
};

} // namespace

void setMelodyWavePlayer(void (*player)(ProcessContext&, const std::string& name)) { g_wavePlayer = player; }

void stopAllSound() {
    {
        std::lock_guard<std::mutex> g(g_statesMutex);
        for (auto& [p, st] : g_states) setStop(*st, true);
    }
    outputUsers().forget();
}

void registerSoundPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kSoundPrimitives); }

} // namespace qm
