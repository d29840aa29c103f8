// libFuzzer target of the project text reader: the text is split into instructions and each
// is parsed as a list, nothing run. Control bytes and unbalanced brackets are Logo errors.
// Every list parsed, and every list inside it, is also read as a saved state list, whose
// image-reference table puts images of a loaded-image list back at the paths it names.
#include "host/engine.h"
#include "graphics/logo_image.h"
#include "objects/object_text.h"
#include "values/reader.h"

#include <cstdint>
#include <cstdlib>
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

// The saved form of the list and of the lists it holds: pairs come out whole, the table off.
void readAsStateLists(qm::tLogoList* list, int depth) {
    qm::Ref<qm::tLogoList> state = qm::stateListSavedForm(list);
    const int32_t in = list->IsEmpty() ? 0 : list->count();
    const int32_t out = state->IsEmpty() ? 0 : state->count();
    if (out % 2 != 0 || out > in) std::abort();
    if (depth == 0) return;
    for (qm::tLogoList* c = list; c && !c->IsEmpty(); c = c->rest)
        if (c->element->IsList()) readAsStateLists(static_cast<qm::tLogoList*>(c->element), depth - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<qm::Ref<qm::tlogoobject>> images = {qm::Ref<qm::tlogoobject>(qm::makeImage(qm::ImageData{})),
                                                    qm::Ref<qm::tlogoobject>(qm::makeImage(qm::ImageData{}))};
    qm::LoadedImages loaded(images);
    try {
        for (const qm::LoadedInstruction& in : qm::splitLoadedText(text)) {
            if (in.definition) continue;
            qm::ReadOptions opts;
            opts.loadingFile = true;
            qm::Ref<qm::tLogoList> l = qm::parse(in.text, opts);
            readAsStateLists(l.get(), 2);
        }
    } catch (qm::eLogoException&) {
    }
    return 0;
}
