// The MIDI-file reader on untrusted bytes: any input is read or refused with a reason; a song that
// is read is played for a while through a synthesiser without a font, its events all sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sf2/midi_file.h"
#include "sound/sf2/synthesizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::sf2::MidiSong song;
    std::string error;
    if (!qm::sf2::readMidiFile(data, size, 44100, song, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (std::size_t i = 1; i < song.events.size(); ++i)
        if (song.events[i].frame < song.events[i - 1].frame || song.events[i].frame > song.endFrame) __builtin_trap();
    qm::sf2::Synthesizer synth(44100, 8);
    qm::sf2::MidiFilePlayer player;
    player.add(std::move(song));
    synth.attach(&player);
    player.play();
    std::vector<float> out(2 * 4410);
    for (int block = 0; block < 20 && player.status() == qm::sf2::MidiFilePlayer::Status::Playing; ++block)
        synth.render(out.data(), 4410);
    return 0;
}
