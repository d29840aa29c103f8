// The table of synthesiser functions (sound/synth.h) over our own SoundFont synthesiser and MIDI-file
// player (sound/sf2/), for where FluidSynth cannot be loaded (the web build) or is not wanted
// (QUELMAR_SYNTH=builtin). The functions keep FluidSynth's meaning for what the mixer uses; each
// synthesiser has a lock of its own, so that messages may come from any thread while it renders.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sound/sf2/midi_file.h"
#include "sound/sf2/synthesizer.h"
#include "sound/synth.h"

namespace qm::sound::fluid {

namespace {

// FluidSynth's log levels: panic, error, warning, information, debugging.
constexpr int kLogLevels = 5;
// Index into g_log: FluidSynth's error level is 1.
constexpr int kLogError = 1;

using LogFunction = void (*)(int, const char*, void*);
// A registered callback and the user data it gets back.
struct LogSlot {
    LogFunction fn = nullptr;
    void* data = nullptr;
};
// One slot per level, read and written under g_logMutex.
std::mutex g_logMutex;
LogSlot g_log[kLogLevels];

// The slot is copied under the lock and the callback runs after the lock is released, so a
// callback may itself call setLogFunction without deadlock. With no callback at that level the
// message is dropped; callers must pass a level below kLogLevels.
void logMessage(int level, const std::string& text) {
    LogSlot slot;
    {
        std::lock_guard<std::mutex> g(g_logMutex);
        slot = g_log[level];
    }
    if (slot.fn) slot.fn(level, text.c_str(), slot.data);
}

// The settings the engine sets, remembered by name; the synthesiser reads the few it knows.
struct BuiltinSettings {
    // Every value is stored as given; only number() is read back by the synthesiser code here.
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> strings;
    // Answers the stored value, or `otherwise` when the name was never set.
    double number(const char* name, double otherwise) const {
        auto it = numbers.find(name);
        return it == numbers.end() ? otherwise : it->second;
    }
};

struct BuiltinPlayer;

// The mutex guards synth, buffer and players, so MIDI calls from any thread and writeS16 on the
// mixer's thread never overlap.
struct BuiltinSynth {
    BuiltinSynth(double rate, int polyphony) : synth(rate, polyphony) {}
    std::mutex mutex;
    sf2::Synthesizer synth;
    // Float stereo scratch for writeS16, reused from block to block.
    std::vector<float> buffer;
    // The players made on this synthesiser, so deleteSynth can clear their owner.
    std::vector<BuiltinPlayer*> players;
};

struct BuiltinPlayer {
    // A player may outlive its synthesiser; every call checks owner before using the lock.
    BuiltinSynth* owner;  // nil once the synthesiser is gone
    sf2::MidiFilePlayer player;
};

// SoundFonts already read, shared by every synthesiser that loads the same file.
std::mutex g_fontsMutex;
// Weak pointers, so a font is freed once no synthesiser holds it and is read again on the next
// load.
std::map<std::string, std::weak_ptr<const sf2::SoundFont>> g_fonts;

// operator[] adds an empty weak pointer on a first lookup; a failed load leaves it expired, so the
// next call tries again. The lock is held while reading, so two loads of one file read it once.
std::shared_ptr<const sf2::SoundFont> sharedFont(const std::string& path, std::string& error) {
    std::lock_guard<std::mutex> g(g_fontsMutex);
    if (auto font = g_fonts[path].lock()) return font;
    auto font = sf2::loadSoundFont(path, error);
    if (font) g_fonts[path] = font;
    return font;
}

// The opaque handle types are cast back to the structures newSettings, newSynth and newPlayer
// made; only handles from those functions may be passed.
BuiltinSettings* settingsOf(Settings* s) { return reinterpret_cast<BuiltinSettings*>(s); }
BuiltinSynth* synthOf(Synth* s) { return reinterpret_cast<BuiltinSynth*>(s); }
BuiltinPlayer* playerOf(Player* p) { return reinterpret_cast<BuiltinPlayer*>(p); }

Settings* newSettings() { return reinterpret_cast<Settings*>(new BuiltinSettings); }
void deleteSettings(Settings* s) { delete settingsOf(s); }
// Null settings or name give kFailed; setting a name again overwrites it.
int setNumber(Settings* s, const char* name, double v) {
    if (!s || !name) return kFailed;
    settingsOf(s)->numbers[name] = v;
    return kOk;
}
// Integers are stored as doubles, so number() reads both kinds.
int setInt(Settings* s, const char* name, int v) { return setNumber(s, name, v); }
int setString(Settings* s, const char* name, const char* v) {
    if (!s || !name || !v) return kFailed;
    settingsOf(s)->strings[name] = v;
    return kOk;
}

// Null settings mean defaults: 44100 frames a second, 64 voices, gain 0.2. The negated range test
// also rejects NaN, and any rate outside 8000 to 192000 answers nullptr.
Synth* newSynth(Settings* s) {
    const BuiltinSettings none;
    const BuiltinSettings& set = s ? *settingsOf(s) : none;
    const double rate = set.number("synth.sample-rate", 44100.0);
    if (!(rate >= 8000 && rate <= 192000)) return nullptr;
    // Polyphony is truncated to int; gain is clamped to 0..10, so 25 becomes 10.
    auto* b = new BuiltinSynth(rate, int(set.number("synth.polyphony", 64)));
    b->synth.setGain(float(std::clamp(set.number("synth.gain", 0.2), 0.0, 10.0)));
    return reinterpret_cast<Synth*>(b);
}

// Players left on this synthesiser lose their owner under the lock; later calls on them fail, and
// playerStatus reads them without a lock.
void deleteSynth(Synth* s) {
    BuiltinSynth* b = synthOf(s);
    if (!b) return;
    {
        std::lock_guard<std::mutex> g(b->mutex);
        for (BuiltinPlayer* p : b->players) p->owner = nullptr;
    }
    delete b;
}

// The third argument is ignored. The font is read outside the synthesiser's lock, so rendering is
// not held up while a file loads.
int soundFontLoad(Synth* s, const char* path, int) {
    if (!s || !path) return kFailed;
    std::string error;
    auto font = sharedFont(path, error);
    if (!font) {
        logMessage(kLogError, error);
        return kFailed;
    }
    BuiltinSynth* b = synthOf(s);
    std::lock_guard<std::mutex> g(b->mutex);
    return b->synth.addFont(std::move(font));
}

// A MIDI message to the synthesiser under its lock.
template <class F>
int locked(Synth* s, F f) {
    // A null synthesiser gives kFailed; otherwise the message runs under the lock and answers kOk.
    if (!s) return kFailed;
    BuiltinSynth* b = synthOf(s);
    std::lock_guard<std::mutex> g(b->mutex);
    f(b->synth);
    return kOk;
}

bool validChannel(int ch) { return ch >= 0 && ch < sf2::Synthesizer::kChannels; }

// Ranges are checked before taking the lock, so an out-of-range message answers kFailed and never
// reaches the synthesiser.
int noteOn(Synth* s, int ch, int key, int vel) {
    if (!validChannel(ch) || key < 0 || key > 127 || vel < 0 || vel > 127) return kFailed;
    return locked(s, [&](sf2::Synthesizer& y) { y.noteOn(ch, key, vel); });
}
int noteOff(Synth* s, int ch, int key) {
    if (!validChannel(ch) || key < 0 || key > 127) return kFailed;
    return locked(s, [&](sf2::Synthesizer& y) { y.noteOff(ch, key); });
}
int controlChange(Synth* s, int ch, int cc, int value) {
    if (!validChannel(ch) || cc < 0 || cc > 127 || value < 0 || value > 127) return kFailed;
    return locked(s, [&](sf2::Synthesizer& y) { y.controlChange(ch, cc, value); });
}
int programChange(Synth* s, int ch, int program) {
    if (!validChannel(ch) || program < 0 || program > 127) return kFailed;
    return locked(s, [&](sf2::Synthesizer& y) { y.programChange(ch, program); });
}
int pitchBend(Synth* s, int ch, int value) {
    // Pitch bend is the 14-bit MIDI value, 0 to 16383.
    if (!validChannel(ch) || value < 0 || value > 16383) return kFailed;
    return locked(s, [&](sf2::Synthesizer& y) { y.pitchBend(ch, value); });
}
int channelPressure(Synth* s, int ch, int value) {
    if (!validChannel(ch) || value < 0 || value > 127) return kFailed;
    return locked(s, [&](sf2::Synthesizer& y) { y.channelPressure(ch, value); });
}
int systemReset(Synth* s) {
    return locked(s, [](sf2::Synthesizer& y) { y.systemReset(); });
}

// `len` frames as 16-bit samples: the left one at lout[loff + i * lincr], the right one at
// rout[roff + i * rincr] (the two may be the same buffer, interleaved).
int writeS16(Synth* s, int len, void* lout, int loff, int lincr, void* rout, int roff, int rincr) {
    // Increments must be positive and offsets non-negative; buffer sizes are not checked.
    if (!s || len < 0 || !lout || !rout || loff < 0 || roff < 0 || lincr <= 0 || rincr <= 0) return kFailed;
    BuiltinSynth* b = synthOf(s);
    std::lock_guard<std::mutex> g(b->mutex);
    // The synthesiser renders interleaved float stereo, two values a frame.
    b->buffer.resize(std::size_t(len) * 2);
    b->synth.render(b->buffer.data(), std::size_t(len));
    auto* l = static_cast<std::int16_t*>(lout);
    auto* r = static_cast<std::int16_t*>(rout);
    // Clamps and then rounds to the nearest integer: 40000.0 gives 32767 and -1.5 gives -2 under
    // the default rounding mode.
    auto s16 = [](float v) { return std::int16_t(std::lrint(std::clamp(v, -32768.0f, 32767.0f))); };
    for (int i = 0; i < len; ++i) {
        // For interleaved output the caller passes the same buffer with loff 0, roff 1 and both
        // increments 2, so frame i lands at 2i and 2i+1.
        l[loff + std::size_t(i) * std::size_t(lincr)] = s16(b->buffer[2 * std::size_t(i)]);
        r[roff + std::size_t(i) * std::size_t(rincr)] = s16(b->buffer[2 * std::size_t(i) + 1]);
    }
    return kOk;
}

Player* newPlayer(Synth* s) {
    if (!s) return nullptr;
    BuiltinSynth* b = synthOf(s);
    // Allocated outside the lock; only registration and attaching need it.
    auto* p = new BuiltinPlayer{b, {}};
    std::lock_guard<std::mutex> g(b->mutex);
    b->players.push_back(p);
    b->synth.attach(&p->player);
    return reinterpret_cast<Player*>(p);
}

// When the synthesiser is already gone there is nothing to detach and the player is just freed.
void deletePlayer(Player* pl) {
    BuiltinPlayer* p = playerOf(pl);
    if (!p) return;
    if (BuiltinSynth* b = p->owner) {
        std::lock_guard<std::mutex> g(b->mutex);
        b->synth.detach(&p->player);
        b->players.erase(std::remove(b->players.begin(), b->players.end(), p), b->players.end());
    }
    delete p;
}

// The file is read at once, so that a damaged one is refused here rather than played as silence.
int playerAdd(Player* pl, const char* path) {
    // A player whose synthesiser is gone refuses files.
    BuiltinPlayer* p = playerOf(pl);
    if (!p || !path || !p->owner) return kFailed;
    sf2::MidiSong song;
    std::string error;
    // The song is built for the synthesiser's own rate and read before the lock is taken; only
    // handing it to the player is locked.
    if (!sf2::loadMidiFile(path, p->owner->synth.rate(), song, error)) {
        logMessage(kLogError, error);
        return kFailed;
    }
    std::lock_guard<std::mutex> g(p->owner->mutex);
    p->player.add(std::move(song));
    return kOk;
}

// Runs f under the owner's lock; a null player or one whose synthesiser is gone answers kFailed.
template <class F>
int withPlayer(Player* pl, F f) {
    BuiltinPlayer* p = playerOf(pl);
    if (!p || !p->owner) return kFailed;
    std::lock_guard<std::mutex> g(p->owner->mutex);
    return f(p->player, p->owner->synth);
}

int playerPlay(Player* pl) {
    return withPlayer(pl, [](sf2::MidiFilePlayer& p, sf2::Synthesizer&) {
        p.play();
        return kOk;
    });
}
// A stopped file's notes end through their release.
int playerStop(Player* pl) {
    return withPlayer(pl, [](sf2::MidiFilePlayer& p, sf2::Synthesizer& y) {
        // Controller 123 is MIDI All Notes Off, sent on every channel only while the file is
        // playing.
        if (p.status() == sf2::MidiFilePlayer::Status::Playing)
            for (int ch = 0; ch < sf2::Synthesizer::kChannels; ++ch) y.controlChange(ch, 123, 0);
        p.stop();
        return kOk;
    });
}
// A null player answers done, so whoever waits on it stops waiting.
int playerStatus(Player* pl) {
    BuiltinPlayer* p = playerOf(pl);
    if (!p) return kPlayerDone;
    if (!p->owner) return int(p->player.status());
    std::lock_guard<std::mutex> g(p->owner->mutex);
    return int(p->player.status());
}

// Answers the previous callback of that level as void*; a level out of range changes nothing and
// answers nullptr.
void* setLogFunction(int level, LogFunction fn, void* data) {
    if (level < 0 || level >= kLogLevels) return nullptr;
    std::lock_guard<std::mutex> g(g_logMutex);
    void* previous = reinterpret_cast<void*>(g_log[level].fn);
    g_log[level] = {fn, data};
    return previous;
}

// playerStatus answers the player's status as an int, so done must have the same value on both
// sides.
static_assert(kPlayerDone == int(sf2::MidiFilePlayer::Status::Done));

} // namespace

// Built once on first call, with designated initialisers binding each FluidSynth entry to its
// function here; every call answers the same table.
const Api* builtinApi() {
    static const Api table{
        .new_fluid_settings = newSettings,
        .delete_fluid_settings = deleteSettings,
        .fluid_settings_setnum = setNumber,
        .fluid_settings_setint = setInt,
        .fluid_settings_setstr = setString,
        .new_fluid_synth = newSynth,
        .delete_fluid_synth = deleteSynth,
        .fluid_synth_sfload = soundFontLoad,
        .fluid_synth_noteon = noteOn,
        .fluid_synth_noteoff = noteOff,
        .fluid_synth_cc = controlChange,
        .fluid_synth_program_change = programChange,
        .fluid_synth_pitch_bend = pitchBend,
        .fluid_synth_channel_pressure = channelPressure,
        .fluid_synth_system_reset = systemReset,
        .fluid_synth_write_s16 = writeS16,
        .new_fluid_player = newPlayer,
        .delete_fluid_player = deletePlayer,
        .fluid_player_add = playerAdd,
        .fluid_player_play = playerPlay,
        .fluid_player_stop = playerStop,
        .fluid_player_get_status = playerStatus,
        .fluid_set_log_function = setLogFunction,
    };
    return &table;
}

} // namespace qm::sound::fluid
