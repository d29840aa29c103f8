// Settings of objects as pseudo-variables: a table of getter and setter pairs by property row,
// registered as procedures of a class (every spelling of the row) and declared on its instances.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "interp/property_rows.h"
#include "objects/multiobject.h"

namespace qm {

class tLogoTab;

// Registers a property's getter and setter procedures (every spelling) in a table.
using PropertyGet = tlogoobject* (*)(tmultiobject* self);
using PropertySet = void (*)(tmultiobject* self, tlogoobject* value);
struct PropertyDef {
    PropertyRowId row;
    PropertyGet get;
    PropertySet set;
};
void addPropertyProcedures(tLogoTab& table, const PropertyDef* defs, size_t count);
template <size_t N>
void addPropertyProcedures(tLogoTab& table, const PropertyDef (&defs)[N]) {
    addPropertyProcedures(table, defs, N);
}
void declareProperties(tmultiobject* obj, const PropertyDef* defs, size_t count);
// Settings a class gave as plain variables (newclass "turtle "runner [penColour blue]) become
// the instance's settings; rows in `skip` were creation parameters, read already.
void applyClassDefaults(tmultiobject* obj, const PropertyDef* defs, size_t count,
                        std::initializer_list<PropertyRowId> skip);

} // namespace qm
