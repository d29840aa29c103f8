// What the classes of visible objects share while they make their instances: the creation
// parameters of the local "initList", read by property row, and the making of the classes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/dictionary.h"
#include "interp/event_names.h"
#include "primitives/main_object.h"
#include "objects/multiobject.h"
#include "interp/name_codes.h"
#include "interp/property_rows.h"

namespace qm {

struct ProcessContext;
class NativeClass;

// The code of the first word of a dictionary entry.
int32_t dictCode(std::string_view group, std::string_view key);

// The pairs of the local "initList" while a creation runs; parameters are read by property row
// (any spelling, a leading quote allowed) and taken out, so that what is left is applied as
// settings afterwards.
class InitParams {
public:
    explicit InitParams(ProcessContext& cx);
    ~InitParams();
    InitParams(const InitParams&) = delete;
    InitParams& operator=(const InitParams&) = delete;

    // The value of the parameter of that property row, or nil; taken out of the list.
    Ref<tlogoobject> take(PropertyRowId row);
    bool has(PropertyRowId row) const { return indexOf(row) != m_pairs.size(); }

private:
    struct Pair {
        Ref<tlogoobject> name, value;
    };
    // The first pair named by the row's property, or the number of pairs.
    size_t indexOf(PropertyRowId row) const;

    ProcessContext& m_cx;
    int32_t m_code = 0;
    std::vector<Pair> m_pairs;
    bool m_present = false;
    bool m_changed = false;
};

// A parameter, else the value a plain variable of that property has in the class (the main
// object's own variables, global to everything, are no class's setting).
Ref<tlogoobject> paramOrClass(InitParams& params, tmultiobject* cls, PropertyRowId row);

// A class of visible objects: the current language's name of `classKey`, a child of the main
// object, its native class and its name prefix.
template <class T>
T* makeVisibleClass(tMainLogoObject& main, ClassNameId classKey, const char* prefixKey, const NativeClass& native) {
    auto* cls = new T(false);
    Ref<tmultiobject> keep(cls);
    cls->name = firstWord("class", className(classKey));
    cls->nameCode = nameCodes().intern(cls->name);
    cls->nativeClass = &native;
    cls->addAncestor(&main, true);
    cls->declareCommon(dictCode("name", "namePrefix"), makeWord(firstWord("prefix", prefixKey)));
    main.addChild(cls);
    cls->finished = true;
    return cls;
}

} // namespace qm
