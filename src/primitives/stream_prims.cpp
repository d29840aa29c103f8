// The main object's text streams: printto redirects the text output (printtotextbox, which
// belongs to the text boxes, opens a sink here), readfrom opens a text input that readlist,
// readword, readchar and eof? read; clipboard.
#include <algorithm>

#include "primitives/clipboard.h"
#include "interp/dictionary.h"
#include "primitives/keyboard.h"
#include "objects/multiobject.h"
#include "primitives/primitives.h"
#include "values/reader.h"
#include "primitives/registry.h"

namespace qm {

namespace {

// Guarded by the global lock, as the main object is.
struct TextStreams {
    bool outputOpen = false;  // a memory stream bound for the clipboard
    std::string output;
    std::shared_ptr<TextOutputSink> sink;  // or a stream into something else
    bool inputOpen = false;   // a memory stream filled from the clipboard
    std::string input;
    size_t inputPos = 0;
};
TextStreams& streams() {
    static TextStreams s;
    return s;
}

bool isClipboardTarget(tlogoobject* v) { return v->IsWord() && isClipboardWord(v->PrintText(false)); }

// Closing the memory stream puts what was written on the clipboard as plain text.
void closeOutput() {
    TextStreams& s = streams();
    if (s.outputOpen) textClipboard().setText(s.output);
    s.outputOpen = false;
    s.output.clear();
    s.sink.reset();
}

void primPrintto(ProcessContext& cx, int32_t n) {
    tlogoobject* target = input(cx, n, 0);
    if (target->IsList() && target->IsEmpty()) {
        closeOutput();
    } else if (isClipboardTarget(target)) {
        closeOutput();
        streams().outputOpen = true;
    } else {
        throw eLogoException(erNoSave, target);  // no file output
    }
    finish(cx, n, nullptr);
}

void primReadfrom(ProcessContext& cx, int32_t n) {
    tlogoobject* source = input(cx, n, 0);
    TextStreams& s = streams();
    s.inputOpen = false;
    s.input.clear();
    s.inputPos = 0;
    // No file input: any other source leaves the input closed.
    if (isClipboardTarget(source) && textClipboard().hasText()) {
        s.inputOpen = true;
        s.input = textClipboard().text();
    }
    finish(cx, n, nullptr);
}

bool inputExhausted() {
    const TextStreams& s = streams();
    return !s.inputOpen || s.inputPos >= s.input.size();
}

// The next line, up to a carriage return (with a line feed after it) or a line feed,
// trimmed of blanks; the empty line at the end or without a stream.
std::string nextLine() {
    if (inputExhausted()) return {};
    TextStreams& s = streams();
    size_t end = s.input.find_first_of("\r\n", s.inputPos);
    if (end == std::string::npos) end = s.input.size();
    std::string line = s.input.substr(s.inputPos, end - s.inputPos);
    s.inputPos = end;
    if (s.inputPos < s.input.size() && s.input[s.inputPos] == '\r') ++s.inputPos;
    if (s.inputPos < s.input.size() && s.input[s.inputPos] == '\n') ++s.inputPos;
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return line.substr(a, line.find_last_not_of(" \t") - a + 1);
}

void primReadlist(ProcessContext& cx, int32_t n) {
    Ref<tLogoList> l = parse(nextLine());
    finish(cx, n, l.get());
}

void primReadword(ProcessContext& cx, int32_t n) {
    Ref<tlogoobject> w = makeRawWord(nextLine());
    finish(cx, n, w.get());
}

void primEofP(ProcessContext& cx, int32_t n) { finish(cx, n, makeBool(inputExhausted())); }

// The next character of the input stream (the empty word at its end); without a stream the
// character of the next key, waited for.
void primReadchar(ProcessContext& cx, int32_t n) {
    std::string c;
    if (!streams().inputOpen) c = keyCharacter(keyboard().takeKey(cx));
    else if (!inputExhausted()) c = std::string(1, streams().input[streams().inputPos++]);
    Ref<tlogoobject> w = makeRawWord(c);
    finish(cx, n, w.get());
}

void primClipboard(ProcessContext& cx, int32_t n) {
    // Standard formats by number, registered ones by name, in the order the clipboard offers them.
    ListBuilder b;
    for (const std::string& f : clipboard().formats()) {
        const bool number = !f.empty() && f.size() < 6 && std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; });
        Ref<tlogoobject> v = number ? Ref<tlogoobject>(makeInt(std::stoi(f))) : Ref<tlogoobject>(makeRawWord(f));
        b.append(v.get());
    }
    Ref<tLogoList> l = b.finish();
    finish(cx, n, l.get());
}

const PrimitiveRow kStreamPrimitives[] = {
    {"printto", DescKind::Main, 1, false, etFun, primPrintto},
    {"readchar", DescKind::Main, 0, false, etFun, primReadchar},
    {"eof?", DescKind::Main, 0, false, etFun, primEofP},
    {"readfrom", DescKind::Main, 1, false, etFun, primReadfrom},
    {"readlist", DescKind::Main, 0, false, etFun, primReadlist},
    {"readword", DescKind::Main, 0, false, etFun, primReadword},
    {"clipboard", DescKind::Main, 0, false, etFun, primClipboard},
};

} // namespace

void writeText(ProcessContext& cx, const std::string& text) {
    TextStreams& s = streams();
    if (s.outputOpen) s.output += text;
    else if (s.sink) s.sink->write(text);
    else if (cx.output) cx.output->write(text);
}

void openTextOutput(std::shared_ptr<TextOutputSink> sink) {
    closeOutput();
    streams().sink = std::move(sink);
}

void registerStreamPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kStreamPrimitives); }

} // namespace qm
