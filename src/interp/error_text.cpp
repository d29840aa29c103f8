// Composing error messages and captions from the dictionary.
#include "interp/error_text.h"

#include "interp/context.h"
#include "interp/dictionary.h"
#include "interp/name_codes.h"
#include "values/value.h"

namespace qm {

namespace {

std::string valueText(const eLogoException& e, bool brackets) {
    if (e.value) {
        try {
            return e.value->PrintText(brackets);
        } catch (...) {
            return "????";
        }
    }
    if (e.nameCode) return nameCodes().textOf(e.nameCode);
    return "<nil>";
}

// Prefixes the owner's printed text and an apostrophe unless there is no owner or it is the main
// object, e.g. owner "t1" with where "walk" gives "t1'walk".
std::string procedureText(const eLogoException& e) {
    if (e.owner && e.owner != globals().mainObject) {
        std::string owner;
        try {
            owner = e.owner->PrintText(false);
        } catch (...) {
            owner = "????";
        }
        return owner + "'" + e.where;
    }
    return e.where;
}

// Replaces each "#" and letter with a field of the error; an unknown letter stays as written, e.g.
// "#a to #b" with low 1 and high 5 gives "1 to 5".
std::string expand(const std::string& t, const eLogoException& e) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '#') {
            out.push_back(t[i]);
            continue;
        }
        // A "#" ending the text has no letter after it and is copied as it is.
        if (i + 1 >= t.size()) {
            out.push_back('#');
            break;
        }
        char k = t[++i];
        switch (k) {
        case 'F': out += e.further; break;
        case 'P': out += procedureText(e); break;
        case 'L': out += std::to_string(e.line); break;
        case 'p': out += e.name; break;
        case 'c':
        case 'h': out += valueText(e, false); break;
        case 'H': out += valueText(e, true); break;
        case 'a': out += std::to_string(e.low); break;
        case 'b': out += std::to_string(e.high); break;
        default:
            out.push_back('#');
            out.push_back(k);
        }
    }
    return out;
}

} // namespace

std::string errorMessage(const eLogoException& e) {
    // A message set on the error wins over the dictionary.
    if (e.messageGiven) return e.message;
    std::string t = uiString("errors", errorName(e.code));
    if (t.empty()) t = errorName(e.code);
    return expand(t, e);
}

std::string errorCaption(const eLogoException& e) {
    std::string key;
    // A procedure context with a negative line takes its own caption.
    if (!e.located || e.contextKind == ipNone) key = "Error";
    else if (e.contextKind == ipProc && e.line < 0) key = "errorinproc";
    else key = inprocTypeName(static_cast<tInprocType>(e.contextKind));
    std::string t = uiString("ErrorCaptions", key);
    if (t.empty()) t = "Error";
    return expand(t, e);
}

std::string errorBoxText(const eLogoException& e) {
    std::string msg = errorMessage(e);
    // Inserting a second CRLF before the first one leaves a blank line after the first line, e.g.
    // "A\r\nB" becomes "A\r\n\r\n\r\nB".
    size_t crlf = msg.find("\r\n");
    if (crlf != std::string::npos) msg.insert(crlf, "\r\n");
    return msg;
}

std::string errorReport(const eLogoException& e) {
    std::string caption = errorCaption(e);
    std::string msg = errorMessage(e);
    // The caption can still expand to nothing, e.g. "#F" with no further text; then only the
    // message is given.
    return caption.empty() ? msg : caption + ": " + msg;
}

} // namespace qm
