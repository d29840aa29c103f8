// libFuzzer target of exeQuelmar's stand-in reader of the exe stream at the end of its own program:
// any bytes, looked up for the project and the parameters record, must give an entry that lies
// inside the bytes or a refusal.
#include "plain_project.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const char* name : {"?project.imp", "*PARAMS.TXT"}) {
        std::string error;
        const auto entry = qm::exeStreamEntry(bytes, name, error);
        if (entry && entry->size() > size) std::abort();
        if (!entry && error.empty()) std::abort();
    }
    return 0;
}
