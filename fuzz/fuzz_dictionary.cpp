// libFuzzer target of dictionary files: the coded bytes are decoded and read, then an engine
// starts with them as the dictionary of a language of its own; it starts or refuses the
// language, and never aborts.
#include "interp/dictionary.h"
#include "host/engine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string coded(reinterpret_cast<const char*>(data), size);
    qm::Dictionary d;
    d.parse(qm::decodeCoded(coded));
    (void)d.find("dict", "print");
#ifdef QM_FUZZ_ENGINE_START
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / ("qm-fuzz-ldx-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(f);
        return f;
    }();
    static int round = 0;
    const std::string language = "fuzz" + std::to_string(round++);
    {
        std::ofstream out(folder / (language + ".ldx"), std::ios::binary);
        out.write(coded.data(), static_cast<std::streamsize>(coded.size()));
    }
    qm::setStartFolder(folder.string());
    qm::setMessageReporter([](const std::string&) {});
    {
        qm::Engine engine;
        std::string error;
        (void)engine.start(language, error);
    }
    std::filesystem::remove(folder / (language + ".ldx"));
#endif
    return 0;
}
