// libFuzzer target of the project text reader: the text is split into instructions and each
// is parsed as a list, nothing run. Control bytes and unbalanced brackets are Logo errors.
#include "engine.h"
#include "object_text.h"
#include "reader.h"

#include <cstdint>
#include <string>

namespace {

qm::Engine& engine() {
    static qm::Engine* e = [] {
        auto* en = new qm::Engine;
        std::string error;
        if (!en->start("english", error)) std::abort();
        return en;
    }();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const qm::LoadedInstruction& in : qm::splitLoadedText(text)) {
            if (in.definition) continue;
            qm::ReadOptions opts;
            opts.loadingFile = true;
            qm::Ref<qm::tLogoList> l = qm::parse(in.text, opts);
        }
    } catch (qm::eLogoException&) {
    }
    return 0;
}
