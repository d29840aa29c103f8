// The wave reader on untrusted bytes: any input is read or refused with a reason, never more
// than the length bound asks for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::WaveDecoded out;
    std::string error;
    // Ten seconds at most, so that a tiny file at 1 Hz does not spend the run allocating.
    if (qm::decodeWave(data, size, out, error, 10)) {
        if (out.samples.size() > 10u * qm::kWaveOutRate * 2) __builtin_trap();
        std::int64_t sum = 0;
        for (std::int16_t s : out.samples) sum += s;
        (void)sum;
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
