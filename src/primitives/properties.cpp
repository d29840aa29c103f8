// Registering settings as property procedures and pseudo-variables.
#include "primitives/properties.h"

#include <algorithm>

#include "primitives/control_support.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// A procedure with no inputs: Execute reads the property of the current object through the row's
// getter and leaves that value in place of the inputs.
class tPropertyGetter : public tProcDesc {
public:
    tPropertyGetter(int32_t code, PropertyGet g) : tProcDesc(code, 0, false, etFun), get(g) {}
    PropertyGet get;
    void Execute(ProcessContext& cx, int32_t n) override {
        Ref<tlogoobject> v = get(currentObject(cx));
        finish(cx, n, v.get());
    }
};

// A procedure with one input: Execute hands the input to the row's setter for the current object
// and leaves no value.
class tPropertySetter : public tProcDesc {
public:
    tPropertySetter(int32_t code, PropertySet s) : tProcDesc(code, 1, false, etFun), set(s) {}
    PropertySet set;
    void Execute(ProcessContext& cx, int32_t n) override {
        set(currentObject(cx), input(cx, n, 0));
        finish(cx, n, nullptr);
    }
};

} // namespace

// A def gets a getter under the row's code and under each extra getter code, and a setter under
// the setter code and each extra setter code. A row whose code is zero is skipped entirely, and a
// def without a setter gets only getters.
void addPropertyProcedures(tLogoTab& table, const PropertyDef* defs, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PropertyRow& row = propertyRow(defs[i].row);
        if (!row.code) continue;
        table.add(new tPropertyGetter(row.code, defs[i].get));
        for (int32_t c : row.extraGetters) table.add(new tPropertyGetter(c, defs[i].get));
        if (!defs[i].set) continue;
        table.add(new tPropertySetter(row.setter, defs[i].set));
        for (int32_t c : row.extraSetters) table.add(new tPropertySetter(c, defs[i].set));
    }
}

void declareProperties(tmultiobject* obj, const PropertyDef* defs, size_t count) {
    for (size_t i = 0; i < count; ++i) obj->declarePseudoVariable(defs[i].row, defs[i].get, defs[i].set);
}

// Only the object's first class is consulted, and an object without a class keeps its settings
// unchanged.
void applyClassDefaults(tmultiobject* obj, const PropertyDef* defs, size_t count,
                        std::initializer_list<PropertyRowId> skip) {
    tmultiobject* cls = obj->firstClass();
    if (!cls) return;
    for (size_t i = 0; i < count; ++i) {
        if (!defs[i].set || std::find(skip.begin(), skip.end(), defs[i].row) != skip.end()) continue;
        tLogoVarDesc* d = cls->findVariable(propertyRow(defs[i].row).code);
        // Pseudo-variables and any variable found in the main object's variable table are passed
        // over, so only a plain variable of the class counts; a nil value is passed over too.
        if (!d || dynamic_cast<tPseudoVarDesc*>(d) || d->table == &mainObjectRecord()->varTable) continue;
        if (tlogoobject* v = d->Value()) defs[i].set(obj, v);
    }
}

} // namespace qm
