// libFuzzer target of the exe stream directory: any tail gives a directory whose entries all
// lie inside the file, or none; and the package header check of the same bytes.
#include "host/exe_stream.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)qm::checkPackageHeader(bytes);
    qm::ExeDirectory d = qm::parseExeDirectory(bytes, size);
    if (d.status != qm::ExeTail::Ok && !d.entries.empty()) std::abort();
    for (const qm::tExeFilerec& e : d.entries) {
        if (e.offset < 0 || e.size < 0 || e.offset + e.size > static_cast<std::int64_t>(size)) std::abort();
        // Touch the entry's bytes, so an entry that is not inside shows up under ASan.
        volatile std::uint8_t sum = 0;
        for (std::int64_t i = 0; i < e.size; ++i) sum = sum + data[e.offset + i];
        (void)d.find(e.name);
    }
    return 0;
}
