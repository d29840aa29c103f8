// The internal names of the property rows, generated from the one row list in property_rows.h.
#include "interp/property_rows.h"

namespace qm {

const char* const kPropertyRowNames[kPropertyRowCount] = {
#define QM_PROPERTY_ROW_NAME(id, name) name,
    QM_PROPERTY_ROWS(QM_PROPERTY_ROW_NAME)
#undef QM_PROPERTY_ROW_NAME
};

} // namespace qm
