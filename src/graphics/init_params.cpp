// The creation parameters of visible objects.
#include "graphics/init_params.h"

#include <algorithm>

#include "objects/global_lock.h"
#include "primitives/primitives.h"

namespace qm {

int32_t dictCode(std::string_view group, std::string_view key) { return nameCodes().intern(firstWord(group, key)); }

InitParams::InitParams(ProcessContext& cx) : m_cx(cx) {
    m_code = dictCode("name", "initList");
    tlogoobject** slot = cx.localScope->binding(m_code);
    // No binding, nil or a non-list leaves m_present false, and the destructor then writes nothing
    // back.
    if (!slot || !*slot || !(*slot)->IsList()) return;
    auto* l = static_cast<tLogoList*>(*slot);
    // Steps two cells at a time; a trailing name with no value is left out, so [a 1 b] gives one
    // pair.
    for (tLogoList* c = l->IsEmpty() ? nullptr : l; c && c->rest; c = c->rest->rest)
        m_pairs.push_back({c->element, c->rest->element});
    m_present = true;
}

Ref<tlogoobject> InitParams::take(PropertyRowId row) {
    const size_t i = indexOf(row);
    if (i == m_pairs.size()) return {};
    Ref<tlogoobject> v = m_pairs[i].value;
    // Erasing makes has false for this row afterwards and keeps the pair out of what the
    // destructor writes back.
    m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(i));
    m_changed = true;
    return v;
}

InitParams::~InitParams() {
    // Only after a take is the local initList rebuilt, from the remaining pairs in their order.
    if (!m_present || !m_changed) return;
    ListBuilder b;
    for (const Pair& p : m_pairs) {
        b.append(p.name.get());
        b.append(p.value.get());
    }
    Ref<tLogoList> rest = b.finish();
    m_cx.localScope->declareLocal(m_code, rest.get());
}

size_t InitParams::indexOf(PropertyRowId row) const {
    const PropertyRow& pr = propertyRow(row);
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        tlogoobject* n = m_pairs[i].name.get();
        // The first pair whose name, with one leading quote removed, interns to any of the row's
        // synonyms wins; names that are not words are skipped.
        if (!n->IsWord()) continue;
        std::string_view text = n->TextView();
        if (!text.empty() && text[0] == '"') text.remove_prefix(1);
        if (std::find(pr.synonyms.begin(), pr.synonyms.end(), nameCodes().intern(text)) != pr.synonyms.end())
            return i;
    }
    return m_pairs.size();
}

Ref<tlogoobject> paramOrClass(InitParams& params, tmultiobject* cls, PropertyRowId row) {
    if (Ref<tlogoobject> v = params.take(row)) return v;
    if (!cls || !propertyRow(row).code) return {};
    // A class variable counts only when it is not a pseudo-variable and not stored in the main
    // object's own variable table.
    if (tLogoVarDesc* d = cls->findVariable(propertyRow(row).code))
        if (!dynamic_cast<tPseudoVarDesc*>(d) && d->table != &mainObjectRecord()->varTable)
            return Ref<tlogoobject>(d->Value());
    return {};
}

} // namespace qm
