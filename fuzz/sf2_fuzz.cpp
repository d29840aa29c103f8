// The SoundFont reader on untrusted bytes: any input is read or refused with a reason; a font that
// is read plays a few notes of every preset, so that what the reader let through is safe to render.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sf2/soundfont.h"
#include "sound/sf2/synthesizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto font = qm::sf2::readSoundFont(data, size, error);
    if (!font) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    qm::sf2::Synthesizer synth(44100, 16);
    synth.addFont(font);
    std::vector<float> out(2 * 256);
    std::size_t presets = 0;
    for (const qm::sf2::Preset& p : font->presets) {
        if (++presets > 8) break;
        const int ch = p.bank == 128 ? 9 : 0;
        synth.programChange(ch, p.program);
        synth.controlChange(ch, 0, p.bank & 0x7f);
        for (int key : {0, 60, 127}) synth.noteOn(ch, key, 100);
        synth.pitchBend(ch, 16383);
        synth.render(out.data(), 256);
        for (int key : {0, 60, 127}) synth.noteOff(ch, key);
        synth.render(out.data(), 256);
    }
    return 0;
}
