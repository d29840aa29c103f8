// Running plain Logo text files the way people write them: instructions line by line,
// a list that is still open continuing on the next line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/engine.h"

namespace qm {

// One instruction unit of a text: one line, or several when a list stays open across them, or a
// whole "to" ... "end" definition. A definition whose end line never came is unfinished.
struct InstructionUnit {
    std::string text;
    bool definition = false;
    bool finished = true;
};
// Splits code page 1250 text (any line ends) into instruction units.
std::vector<InstructionUnit> splitInstructionUnits(const std::string& text);

// The text of instructions given as command-line arguments (code page 1250): they join with blanks
// into one line, as the words of a shell's command line, except that a definition spreads over them
// as over a file's lines: an argument whose first word is the procedure keyword begins a line of its
// own, and each argument after it is a line up to the one that ends the definition.
std::string argumentText(const std::vector<std::string>& arguments);

// Runs every unit (a definition defines its procedure in the main object) in the
// process "@main" and waits for it to end; answers the number of errors reported
// meanwhile (by any process).
int runScript(Engine& engine, const std::string& cp1250Text);
// The same without waiting: "@main" runs on while the caller waits for the processes. With
// stopAtFirstError the text ends at the first error that nothing caught.
void startScript(Engine& engine, const std::string& cp1250Text, bool stopAtFirstError = false);
// Runs every unit on the calling process (which holds the global lock), each error reported. A
// definition left open at the end of the text is reported as an error naming it, never run nor
// dropped in silence.
void runUnits(Engine& engine, ProcessContext& cx, const std::string& cp1250Text, bool stopAtError = false);

// Text output to a terminal: code page 1250 into UTF-8, CR LF into LF.
class TerminalOutput : public TextOutput {
public:
    explicit TerminalOutput(std::FILE* f) : m_file(f) {}
    void write(const std::string& text) override;

private:
    std::FILE* m_file;
};

std::string terminalText(const std::string& cp1250);

// The programs' way of telling errors: each on standard error as one report in UTF-8, after what
// the project printed before it.
void reportErrorsOnStderr(Engine& engine);

} // namespace qm
