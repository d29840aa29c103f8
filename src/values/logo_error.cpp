// The Logo error record: construction and the hold on its offending value and owner.
#include "values/logo_error.h"

#include "values/value.h"

namespace qm {

// Takes a hold on v so the offending value stays alive while the exception travels outwards; the
// destructor gives the hold back.
eLogoException::eLogoException(errorConst c, tlogoobject* v) : code(c) { value = hold(v); }

// The unnamed bool only selects this overload. The text always becomes a raw word, so it skips the
// internal-name translation that makeWord applies.
eLogoException::eLogoException(errorConst c, const std::string& wordText, bool) : code(c) {
    value = hold(static_cast<tlogoobject*>(makeRawWord(wordText)));
}

eLogoException::eLogoException(errorConst c, int32_t lo, int32_t hi, tlogoobject* v) : low(lo), high(hi), code(c) {
    value = hold(v);
}

// The copy takes its own holds on owner and value, so the original and the copy each release one
// hold when they are destroyed.
eLogoException::eLogoException(const eLogoException& o)
    : std::exception(o), message(o.message), messageGiven(o.messageGiven), further(o.further), where(o.where),
      owner(hold(o.owner)), contextKind(o.contextKind), located(o.located), line(o.line), name(o.name),
      value(hold(o.value)), nameCode(o.nameCode), low(o.low), high(o.high), code(o.code),
      positionPath(o.positionPath), tagText(o.tagText) {}

eLogoException& eLogoException::operator=(const eLogoException& o) {
    // Self-assignment returns at once. Otherwise every field is overwritten from o, and the two
    // held pointers go through assign.
    if (this == &o) return *this;
    message = o.message;
    messageGiven = o.messageGiven;
    further = o.further;
    where = o.where;
    assign(owner, o.owner);
    contextKind = o.contextKind;
    located = o.located;
    line = o.line;
    name = o.name;
    assign(value, o.value);
    nameCode = o.nameCode;
    low = o.low;
    high = o.high;
    code = o.code;
    positionPath = o.positionPath;
    tagText = o.tagText;
    return *this;
}

// Gives back the holds taken by the constructors, the copy, recordProcedure and setValue.
eLogoException::~eLogoException() {
    release(value);
    release(owner);
}

// The result carries no value; only the code and the name code are filled.
eLogoException eLogoException::withNameCode(errorConst c, int32_t nc) {
    eLogoException e(c);
    e.nameCode = nc;
    return e;
}

eLogoException eLogoException::withName(errorConst c, const std::string& n) {
    eLogoException e(c);
    e.name = n;
    return e;
}

eLogoException eLogoException::withMessage(errorConst c, const std::string& msg, tlogoobject* v) {
    eLogoException e(c, v);
    e.message = msg;
    e.messageGiven = true;
    return e;
}

// Only the first call has any effect. The innermost procedure records itself, and outer frames
// then find located already set and leave where, owner, line and kind alone.
void eLogoException::recordProcedure(const std::string& procName, tlogoobject* own, int32_t ln, uint8_t kind) {
    if (located) return;
    located = true;
    where = procName;
    assign(owner, own);
    line = ln;
    contextKind = kind;
}

void eLogoException::setValue(tlogoobject* v) { assign(value, v); }

ethrow::ethrow(tlogoobject* tag) : eLogoException(erNoCatch, tag) {
    // A word tag also has its text copied into tagText. A list tag or a null tag leaves tagText
    // empty.
    if (tag && tag->IsWord()) tagText = tag->GetText();
}

const char* errorName(int c) {
    // QM_ERROR_CODES generates one case per listed name and number. A code that is not in the list
    // falls through to the fallback text.
    switch (c) {
#define QM_ERROR_NAME(name, num) \
    case num:                    \
        return #name;
        QM_ERROR_CODES(QM_ERROR_NAME)
#undef QM_ERROR_NAME
    }
    return "errrr";
}

int errorCodeByName(const char* n) {
    std::string s(n);
// Compares n exactly, with case, against each listed name in turn and takes the first match; a
// name that is not listed gives -1.
#define QM_ERROR_LOOKUP(name, num) \
    if (s == #name) return num;
    QM_ERROR_CODES(QM_ERROR_LOOKUP)
#undef QM_ERROR_LOOKUP
    return -1;
}

const char* inprocTypeName(tInprocType t) {
    static const char* const names[] = {"ipNone",      "ipProc",      "ipEvent",    "ipMenu",         "ipMCINotify",
                                        "ipVoiceMenu", "ipKeyMenu",   "ipNetworkRun", "ipInitialLoad", "ipINILoad",
                                        "ipLaunch",    "ipForever",   "ipTreeAction", "ipEvery",       "ipAfter",
                                        "ipAutoDrag",  "ipClearClick", "ipStartup",   "ipCleaning",    "ipCode",
                                        "ipLoadFile"};
    // Any t past the table's 21 entries gives "ipNone" instead of reading beyond the array.
    return t < sizeof names / sizeof names[0] ? names[t] : "ipNone";
}

} // namespace qm
