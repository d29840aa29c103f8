// The few FluidSynth functions the synthesiser and the MIDI-file players use, loaded at run time
// from libfluidsynth.so.3 so that building needs no FluidSynth headers (their -dev package pulls
// in about a hundred packages). The prototypes are those of FluidSynth 2.x. Where the library
// cannot be loaded (the web build), the same table is made of our own synthesiser (sound/sf2/),
// which plays the same SoundFonts.
//
//   QUELMAR_SYNTH=builtin      our own synthesiser even where FluidSynth is installed
//   QUELMAR_SYNTH=fluidsynth   FluidSynth only (no synthesiser without it)
#pragma once

#include <string>

namespace qm::sound::fluid {

struct Settings;
struct Synth;
struct Player;

// FluidSynth's return codes and the player's "finished" state.
constexpr int kOk = 0;
constexpr int kFailed = -1;
constexpr int kPlayerDone = 3;  // FLUID_PLAYER_DONE (READY, PLAYING, STOPPING come before it)

struct Api {
    Settings* (*new_fluid_settings)();
    void (*delete_fluid_settings)(Settings*);
    int (*fluid_settings_setnum)(Settings*, const char*, double);
    int (*fluid_settings_setint)(Settings*, const char*, int);
    int (*fluid_settings_setstr)(Settings*, const char*, const char*);
    Synth* (*new_fluid_synth)(Settings*);
    void (*delete_fluid_synth)(Synth*);
    int (*fluid_synth_sfload)(Synth*, const char*, int);
    int (*fluid_synth_noteon)(Synth*, int, int, int);
    int (*fluid_synth_noteoff)(Synth*, int, int);
    int (*fluid_synth_cc)(Synth*, int, int, int);
    int (*fluid_synth_program_change)(Synth*, int, int);
    int (*fluid_synth_pitch_bend)(Synth*, int, int);
    int (*fluid_synth_channel_pressure)(Synth*, int, int);
    int (*fluid_synth_system_reset)(Synth*);
    int (*fluid_synth_write_s16)(Synth*, int, void*, int, int, void*, int, int);
    Player* (*new_fluid_player)(Synth*);
    void (*delete_fluid_player)(Player*);
    int (*fluid_player_add)(Player*, const char*);
    int (*fluid_player_play)(Player*);
    int (*fluid_player_stop)(Player*);
    int (*fluid_player_get_status)(Player*);
    void* (*fluid_set_log_function)(int, void (*)(int, const char*, void*), void*);
};

// The synthesiser's functions, chosen once: FluidSynth's when the library loads, else ours (as
// QUELMAR_SYNTH says). Nil only when FluidSynth is asked for and missing.
const Api* api();

// FluidSynth's table, or nil when the library is missing or lacks a function (looked up once).
const Api* fluidSynthApi();

// Our own synthesiser's table (sound/builtin_synth.cpp).
const Api* builtinApi();

// The SoundFont to load: QUELMAR_SOUNDFONT, else the first Debian General MIDI font found; empty
// when there is none.
std::string soundFontPath();

// A synthesiser at the mixer's rate with the SoundFont loaded; nil (and the reason) when the
// library or the SoundFont is missing. Free with freeSynth.
Synth* newSynth(Settings*& settings, std::string& error);
void freeSynth(Synth* synth, Settings* settings);

// How many times newSynth has loaded a SoundFont since the program started.
int soundFontLoads();

} // namespace qm::sound::fluid
