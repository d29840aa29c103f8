// Melodies: the per-process melody state, the last-used settings, the pool of MIDI channels,
// the melody element notation, and sounding notes on the program's synthesiser while the
// process waits without the global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interp/context.h"

namespace qm {

class tMainLogoObject;
class tLogoprocess;

// What R resets to and what the first melody of the program starts from.
struct MelodySettings {
    int32_t octave = 3;        // 0-6
    int32_t length = 4;        // 1, 2, 4, ... 64: whole ... sixty-fourth
    int32_t tempoChange = 0;   // added to the tempo after every note or rest
    uint16_t tempo = 120;      // quarter notes a minute
    int32_t instrument = 0;    // General MIDI program; 128: silent
    int32_t volume = 127;      // note-on velocity
};

// Milliseconds of a note of `length` (1 ... 64) at `tempo`, half as long again when dotted.
int32_t melodyDuration(uint16_t tempo, int32_t length, bool dotted);

// What one element asks for, once it has changed the settings it changes.
struct MelodyStep {
    enum Kind { None, Note, Rest, Wave, Instrument } kind = None;
    int32_t note = 0;        // Note: the MIDI note number
    int32_t ms = 0;          // Note, Rest: how long
    int32_t instrument = 0;  // Instrument: the program to send
    std::string wave;        // Wave: the file's name
};

// Reads one melody element (a word such as "8C#." or "T-3") against `s`, changing the settings
// the element sets, and tells what else to do. `deviceOpen`: I and V are ignored without a
// synthesiser. Error 9 with the element for anything the notation does not allow; error 26
// for an instrument number out of range.
MelodyStep applyMelodyElement(MelodySettings& s, const std::string& element, bool deviceOpen);

// An instrument's program number: a number 0..limit (else error 26), or a name compared
// without regard to case with piano, organ, guitar and then the dictionary's names of programs
// 0..127 (else error 9 with the name).
int32_t instrumentNumber(tlogoobject* v, int32_t limit);
int32_t instrumentNumber(const std::string& text, int32_t limit);

// The last-used settings: every change a process makes to its melody state is copied here, and
// a new process's melody state starts from them.
MelodySettings& lastUsedMelodySettings();

// The 16 MIDI channels: which are free and the instrument last sent on each.
class MidiChannelPool {
public:
    int32_t acquire();  // the lowest free channel, -1 when none
    void release(int32_t channel);
    int32_t freeCount();
    void setInstrument(int32_t channel, int32_t program);
    // The channels in use with their instruments.
    std::vector<std::pair<int32_t, int32_t>> inUse();
};
MidiChannelPool& midiChannelPool();

// The W element plays a wave file through this (set by the wave-file code); none: W does nothing.
void setMelodyWavePlayer(void (*player)(ProcessContext&, const std::string& name));

// Stops all sound: wakes every process playing a melody so that its play or note ends, stops
// the MIDI files that play, closes the MIDI output and forgets its users.
void stopAllSound();

// The number of free channels (`.paintrc`).
int32_t freeMelodyChannels();

// play, note, rest, setinstrument, .paintrc; and the channel's return at each process's end.
void registerSoundPrimitives(tMainLogoObject& main);
// A process ends: the melody state it had is let go (its channel goes back to the pool).
void releaseMelodyState(tLogoprocess* p);

} // namespace qm
