// Building descriptors from primitive rows.
#include "primitives/registry.h"

#include "interp/dictionary.h"
#include "interp/name_codes.h"

namespace qm {

// A literal row gives the single code its name interns to; otherwise codesOf gives the codes of
// the internal name, so one row can register several spellings.
static std::vector<int32_t> rowCodes(const char* name, bool literal) {
    if (literal) return {nameCodes().intern(name)};
    return codesOf(name);
}

// Each code of each row gets its own new descriptor, added to the table. The handler reaches only
// Main descriptors, and depth only SendN ones.
void addPrimitives(tLogoTab& table, const PrimitiveRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PrimitiveRow& r = rows[i];
        for (int32_t code : rowCodes(r.name, r.literal)) {
            tProcDesc* d = nullptr;
            switch (r.kind) {
            case DescKind::Main: d = new tMainPasProcDesc(code, r.defpar, r.varpar, r.funtype, r.handler); break;
            case DescKind::SendEnd: d = new tObjectProcEndDesc(code, r.defpar, r.varpar, r.funtype); break;
            case DescKind::SendFirst: d = new tObjectProc1Desc(code, r.defpar, r.varpar, r.funtype); break;
            case DescKind::SendN: d = new tObjectProcNDesc(code, r.defpar, r.varpar, r.funtype, r.depth); break;
            case DescKind::Output: d = new tOutput(code); break;
            case DescKind::Stop: d = new tStop(code); break;
            }
            table.add(d);
        }
    }
}

// Each code gets a tPasProcRoot whose defpar counts the inputs besides self.
void addMethods(tLogoTab& table, const MethodRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const MethodRow& r = rows[i];
        for (int32_t code : rowCodes(r.name, r.literal))
            table.add(new tPasProcRoot(code, r.defpar, r.funtype, r.handler));
    }
}

} // namespace qm
