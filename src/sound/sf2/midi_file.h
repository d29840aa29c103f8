// Our own reader of Standard MIDI Files (format 0, 1 and 2, also wrapped in a RIFF RMID file) and
// a player that feeds their events to the synthesiser at their frames. The bytes are untrusted:
// every length is checked against what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sf2/synthesizer.h"

namespace qm::sf2 {

// A channel message at its frame from the start of the song.
struct MidiEvent {
    std::uint64_t frame = 0;
    std::uint8_t status = 0, data1 = 0, data2 = 0;
};

// A file's channel messages of every track in the order they sound, timed by its tempo changes.
struct MidiSong {
    std::vector<MidiEvent> events;
    std::uint64_t endFrame = 0;  // where its last track ends
};

// The most bytes a MIDI file may have: a bound on what a file makes us allocate.
inline constexpr std::size_t kMaxMidiFileBytes = std::size_t(16) << 20;

// Reads a whole file, timing it at `rate` frames a second. False and a sentence saying why ("the
// track 2 claims 4000 bytes, but only 12 follow") when it is damaged.
bool readMidiFile(const std::uint8_t* data, std::size_t size, double rate, MidiSong& song, std::string& error);
bool loadMidiFile(const std::string& path, double rate, MidiSong& song, std::string& error);

// Plays songs one after the other through the synthesiser it is attached to (Synthesizer::attach).
class MidiFilePlayer : public EventFeed {
public:
    enum class Status { Ready = 0, Playing = 1, Stopping = 2, Done = 3 };

    void add(MidiSong song) { m_songs.push_back(std::move(song)); }
    void play();
    void stop() { m_status = Status::Done; }
    Status status() const { return m_status; }
    // Frames played of the present song.
    std::uint64_t position() const { return m_pos; }

    std::uint64_t dispatch(Synthesizer& synth) override;
    void advance(std::uint64_t frames) override;

private:
    std::vector<MidiSong> m_songs;
    std::size_t m_song = 0, m_next = 0;
    std::uint64_t m_pos = 0;
    Status m_status = Status::Ready;
};

} // namespace qm::sf2
