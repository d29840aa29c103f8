// Text output: print, show, type and printline, and where the text goes.
#include "primitives/primitives.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// Thin wrapper over writeText, which decides where the text goes.
void write(ProcessContext& cx, const std::string& text) { writeText(cx, text); }

// Joins the text of all n inputs in order, with sep between neighbours and nothing at either end.
// show picks ShowText(true), otherwise PrintText(false). With inputs a and b and sep " " the
// result is "a b"; with n zero it is empty.
std::string joined(ProcessContext& cx, int32_t n, bool show, const char* sep) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        if (i) s += sep;
        tlogoobject* v = input(cx, n, i);
        s += show ? v->ShowText(true) : v->PrintText(false);
    }
    return s;
}

void primPrint(ProcessContext& cx, int32_t n) {
    // print and show end the joined text with CR LF. type below joins with no separator and adds
    // no line end.
    write(cx, joined(cx, n, false, " ") + "\r\n");
    finish(cx, n, nullptr);
}

void primShow(ProcessContext& cx, int32_t n) {
    write(cx, joined(cx, n, true, " ") + "\r\n");
    finish(cx, n, nullptr);
}

void primType(ProcessContext& cx, int32_t n) {
    write(cx, joined(cx, n, false, ""));
    finish(cx, n, nullptr);
}

// Each input on its own line, and each element of a list input on its own line.
void primPrintline(ProcessContext& cx, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        tlogoobject* v = input(cx, n, i);
        if (v->IsList()) {
            auto* l = static_cast<tLogoList*>(v);
            // An empty list starts the walk at null and adds nothing. Otherwise the walk follows
            // rest to null, one line per element, so a sublist element still takes a single line.
            for (tLogoList* c = l->IsEmpty() ? nullptr : l; c; c = c->rest) s += c->element->PrintText(false) + "\r\n";
        } else {
            s += v->PrintText(false) + "\r\n";
        }
    }
    write(cx, s);
    finish(cx, n, nullptr);
}

const PrimitiveRow kTextPrimitives[] = {
    {"type", DescKind::Main, 1, true, etIfFun, primType},
    {"print", DescKind::Main, 1, true, etIfFun, primPrint},
    {"printline", DescKind::Main, 1, true, etIfFun, primPrintline},
    {"show", DescKind::Main, 1, true, etIfFun, primShow},
};

const PrimitiveRow kOutputStop[] = {
    {"output", DescKind::Output, 1, false, etIfFun, nullptr},
    {"stop", DescKind::Stop, 0, false, etIfFun, nullptr},
};

} // namespace

// The four text primitives go into the procedures table first, then output and stop.
void registerTextPrimitives(tMainLogoObject& main) {
    addPrimitives(main.procedures, kTextPrimitives);
    addPrimitives(main.procedures, kOutputStop);
}

} // namespace qm
