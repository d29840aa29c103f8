// libFuzzer target of the show form: any word's show form reads back as one word equal to it,
// every line break coming back as a carriage return (words that begin with the internal-name
// marker "·" excepted).
#include "host/engine.h"
#include "values/reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qm::Engine* engine = [] {
        auto* e = new qm::Engine;
        std::string error;
        if (!e->start("english", error)) std::abort();
        return e;
    }();
    (void)engine;
    const std::string w(reinterpret_cast<const char*>(data), size);
    // A word that begins with "·" names an internal name, which reading translates: such words
    // have no text form of their own.
    if (!w.empty() && static_cast<unsigned char>(w[0]) == 0xB7) return 0;
    std::string want;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\n' || w[i] == '\r') {
            want.push_back('\r');
            if (w[i] == '\r' && i + 1 < w.size() && w[i + 1] == '\n') ++i;
        } else {
            want.push_back(w[i]);
        }
    }
    qm::Ref<qm::tLogoString> word = qm::makeRawWord(w);
    const std::string shown = word->ShowText(true);
    qm::Ref<qm::tLogoList> back = qm::parse(shown);
    if (back->IsEmpty() || back->rest || back->element->GetText() != want) std::abort();
    return 0;
}
