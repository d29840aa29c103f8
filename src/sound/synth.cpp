// Loading FluidSynth at run time (or choosing our own synthesiser) and making synthesisers with the
// General MIDI SoundFont.
#include "sound/synth.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/dynamic_library.h"
#include "sound/audio.h"

namespace qm::sound::fluid {

namespace {

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// FluidSynth reports its own warnings on stderr; ours are enough. The last error of a thread is
// kept to say why a SoundFont was not loaded.
thread_local std::string t_lastError;
void quietLog(int level, const char* message, void*) {
    if (level <= 1 && message) t_lastError = message;
}

template <class F>
bool bind(void* lib, F& slot, const char* name) {
    slot = reinterpret_cast<F>(platform::librarySymbol(lib, name));
    return slot != nullptr;
}

} // namespace

const Api* fluidSynthApi() {
    static Api a{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = platform::loadLibrary("libfluidsynth.so.3");
        if (!lib) return;
        bool ok = true;
#define QM_BIND(f) ok = bind(lib, a.f, #f) && ok
        QM_BIND(new_fluid_settings);
        QM_BIND(delete_fluid_settings);
        QM_BIND(fluid_settings_setnum);
        QM_BIND(fluid_settings_setint);
        QM_BIND(fluid_settings_setstr);
        QM_BIND(new_fluid_synth);
        QM_BIND(delete_fluid_synth);
        QM_BIND(fluid_synth_sfload);
        QM_BIND(fluid_synth_noteon);
        QM_BIND(fluid_synth_noteoff);
        QM_BIND(fluid_synth_cc);
        QM_BIND(fluid_synth_program_change);
        QM_BIND(fluid_synth_pitch_bend);
        QM_BIND(fluid_synth_channel_pressure);
        QM_BIND(fluid_synth_system_reset);
        QM_BIND(fluid_synth_write_s16);
        QM_BIND(new_fluid_player);
        QM_BIND(delete_fluid_player);
        QM_BIND(fluid_player_add);
        QM_BIND(fluid_player_play);
        QM_BIND(fluid_player_stop);
        QM_BIND(fluid_player_get_status);
        QM_BIND(fluid_set_log_function);
#undef QM_BIND
        if (!ok) return;
        loaded = true;
    });
    return loaded ? &a : nullptr;
}

const Api* api() {
    static const Api* chosen = [] {
        const char* want = std::getenv("QUELMAR_SYNTH");
        const std::string choice = want ? want : "";
        const Api* a = choice == "builtin" ? builtinApi() : fluidSynthApi();
        if (!a && choice != "fluidsynth") a = builtinApi();
        if (a)
            for (int level = 0; level <= 4; ++level) a->fluid_set_log_function(level, quietLog, nullptr);
        return a;
    }();
    return chosen;
}

namespace {
std::atomic<int> g_soundFontLoads{0};
}

int soundFontLoads() { return g_soundFontLoads.load(); }

// Where a General MIDI SoundFont is looked for, best first: Debian's packages put theirs here. A
// system without them (the web build) places its font at one of these paths in its file system, or
// names it in QUELMAR_SOUNDFONT; this is the one place that knows the paths.
constexpr const char* kSoundFontPlaces[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

std::string soundFontPath() {
    if (const char* env = std::getenv("QUELMAR_SOUNDFONT"); env && *env) return fileExists(env) ? env : "";
    for (const char* p : kSoundFontPlaces)
        if (fileExists(p)) return p;
    return "";
}

Synth* newSynth(Settings*& settings, std::string& error) {
    settings = nullptr;
    const Api* f = api();
    if (!f) {
        error = "the FluidSynth library (libfluidsynth.so.3) is not installed";
        return nullptr;
    }
    const std::string font = soundFontPath();
    if (font.empty()) {
        error = "no General MIDI SoundFont found (set QUELMAR_SOUNDFONT)";
        return nullptr;
    }
    settings = f->new_fluid_settings();
    if (!settings) {
        error = "FluidSynth could not be set up";
        return nullptr;
    }
    f->fluid_settings_setnum(settings, "synth.sample-rate", kAudioRate);
    f->fluid_settings_setnum(settings, "synth.gain", 0.5);
    f->fluid_settings_setstr(settings, "player.timing-source", "sample");
    f->fluid_settings_setint(settings, "synth.threadsafe-api", 1);
    Synth* s = f->new_fluid_synth(settings);
    if (!s) {
        f->delete_fluid_settings(settings);
        settings = nullptr;
        error = "FluidSynth could not make a synthesiser";
        return nullptr;
    }
    t_lastError.clear();
    if (f->fluid_synth_sfload(s, font.c_str(), 1) == kFailed) {
        freeSynth(s, settings);
        settings = nullptr;
        error = t_lastError.empty() ? "the SoundFont " + font + " could not be loaded" : t_lastError;
        return nullptr;
    }
    g_soundFontLoads.fetch_add(1);
    return s;
}

void freeSynth(Synth* synth, Settings* settings) {
    const Api* f = api();
    if (!f) return;
    if (synth) f->delete_fluid_synth(synth);
    if (settings) f->delete_fluid_settings(settings);
}

} // namespace qm::sound::fluid
