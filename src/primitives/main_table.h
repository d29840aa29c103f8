// The main object's table of primitives: every name it registers, in the order of the
// table, with the kind of descriptor each one has.
#pragma once

#include <span>

#include "interp/element.h"

namespace qm {

class tMainLogoObject;

// Kind: "V/n" a variable number of inputs, n by default; "np", "nb", "ni" the main object's
// handlers with n inputs; "npF" and "BF/n" (variable, n by default) handlers that get the
// caller's flags; "E1"/"E2" sent to the type of the last input, "F2" to the first, "N3" to
// the third from the top; "special" the output and stop keywords.
struct MainTableRow {
    const char* name;  // internal name; operators and the unary signs are literal names
    const char* kind;
    ElementTypes funtype;
};

std::span<const MainTableRow> mainTable();

// Once every family has registered: the rows of the table come first in the main object's
// chain, in the table's order (within a row, its words in the dictionary's order), followed
// by what the visible objects' classes put there.
void orderMainTable(tMainLogoObject& main);

} // namespace qm
