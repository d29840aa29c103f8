// Plain Logo files and the terminal.
#include "host/script.h"

#include <cstdio>

#include "interp/dictionary.h"
#include "interp/error_text.h"
#include "values/language.h"
#include "interp/procedures.h"
#include "values/reader.h"

namespace qm {

// Lines outside definitions gather in `pending`, joined by CR, until the gathered text parses
// without a missing right bracket. For example, "print [a" then "b]" give one unit, "print
// [a\rb]". Whole-line comments and definition lines are treated as such only when nothing is
// pending, so inside an open list they join it.
std::vector<InstructionUnit> splitInstructionUnits(const std::string& text) {
    const std::vector<std::string> lines = splitLines(text, false);

    std::vector<InstructionUnit> units;
    std::string pending;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Whole-line comments are skipped, as the project loader skips them.
        if (pending.empty() && isCommentLine(line)) continue;
        // A definition runs from its "to" line to the line that holds only "end".
        if (pending.empty() && isToWord(firstWordOf(line))) {
            InstructionUnit definition{line, true, false};
            // Advancing the outer `i` here keeps the definition's lines from being read again.
            // When the lines run out first, `finished` stays false.
            while (!definition.finished && ++i < lines.size()) {
                definition.text += "\r\n" + lines[i];
                definition.finished = isEndWord(trimmed(lines[i]));
            }
            units.push_back(std::move(definition));
            continue;
        }
        pending = pending.empty() ? line : pending + "\r" + line;
        bool open = false;
        try {
            Ref<tLogoList> probe = parse(pending);
        } catch (eLogoException& e) {
            open = e.code == erMissingRBracket;
        }
        if (open) continue;
        units.push_back({pending});
        pending.clear();
    }
    // A list still open at the end of the text becomes a unit anyway, so running it reports the
    // missing bracket.
    if (!pending.empty()) units.push_back({pending});
    return units;
}

// A trace with "to" and "end" as the keywords: {"print", "1", "to f", "pr 2", "end", "f"} gives
// "print 1\nto f\npr 2\nend\nf". The first two arguments join with a blank, and the definition's
// lines each end with a newline.
std::string argumentText(const std::vector<std::string>& arguments) {
    std::string text;
    bool inDefinition = false;
    auto endLine = [&text] {
        if (!text.empty() && text.back() != '\n') text += '\n';
    };
    for (const std::string& a : arguments) {
        if (!inDefinition && isToWord(firstWordOf(a))) {
            endLine();
            inDefinition = true;
        }
        if (inDefinition) {
            text += a + '\n';
            inDefinition = !isEndWord(trimmed(a));
        } else {
            if (!text.empty() && text.back() != '\n') text += ' ';
            text += a;
        }
    }
    return text;
}

namespace {

// A definition with an error is reported like a failing instruction; the file goes on. One that
// never ended is reported by the name on its title line.
void defineUnit(Engine& engine, const InstructionUnit& unit) {
    if (!unit.finished) {
        // The title line ends at the first CR or LF, and the name is the first word after the
        // keyword; std::min keeps the substr start within the title. The message's first %s
        // becomes the name; a message without %s is reported as it stands.
        std::string title = trimmed(unit.text.substr(0, unit.text.find_first_of("\r\n")));
        std::string name = firstWordOf(title.substr(std::min(title.size(), firstWordOf(title).size())));
        std::string message = uiString("strings", "DefinitionNotFinished");
        if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, name);
        engine.reportOther(message);
        return;
    }
    try {
        defineFromText(engine.mainObject().procedures, unit.text);
    } catch (eLogoException& e) {
        engine.reportError(e);
    }
}

} // namespace

// The body of "@main": the units in order, each error reported; the next unit runs unless
// the text stops at its first error.
void runUnits(Engine& engine, ProcessContext& cx, const std::string& text, bool stopAtError) {
    for (const InstructionUnit& unit : splitInstructionUnits(text)) {
        if (unit.definition) {
            // defineUnit reports errors rather than returning them, so a failed definition shows
            // only as a change in the error count.
            const int before = engine.errorCount;
            defineUnit(engine, unit);
            if (stopAtError && engine.errorCount != before) return;
        } else if (!engine.runInstructionsIn(cx, unit.text) && stopAtError) {
            return;
        }
    }
}

int runScript(Engine& engine, const std::string& text) {
    int before = engine.errorCount;
    // The text is captured by copy, so the lambda never depends on the caller's string; the same
    // holds for startScript, whose caller does not wait.
    engine.runInMain([&engine, text](ProcessContext& cx) { runUnits(engine, cx, text, false); }, true);
    return engine.errorCount - before;
}

void startScript(Engine& engine, const std::string& text, bool stopAtFirstError) {
    engine.runInMain([&engine, text, stopAtFirstError](ProcessContext& cx) { runUnits(engine, cx, text, stopAtFirstError); },
                     false);
}

// A CR, or a CR LF pair, becomes one LF, and a lone LF is kept. For example, "a\r\nb\rc" gives
// "a\nb\nc" before the conversion to UTF-8.
std::string terminalText(const std::string& cp1250) {
    std::string s;
    s.reserve(cp1250.size());
    for (size_t i = 0; i < cp1250.size(); ++i) {
        if (cp1250[i] == '\r') {
            s.push_back('\n');
            if (i + 1 < cp1250.size() && cp1250[i + 1] == '\n') ++i;
        } else {
            s.push_back(cp1250[i]);
        }
    }
    return cp1250ToUtf8(s);
}

void TerminalOutput::write(const std::string& text) {
    std::string t = terminalText(text);
    std::fwrite(t.data(), 1, t.size(), m_file);
}

void reportErrorsOnStderr(Engine& engine) {
    engine.errorSink = [](const eLogoException& e) {
        // Standard output is flushed before anything is written to standard error, because the two
        // streams buffer separately; without the flush, the report could come before text printed
        // earlier.
        std::fflush(stdout);
        const std::string t = terminalText(errorReport(e)) + "\n";
        std::fwrite(t.data(), 1, t.size(), stderr);
    };
    engine.otherErrorSink = [](const std::string& m) {
        std::fflush(stdout);
        const std::string t = terminalText(m) + "\n";
        std::fwrite(t.data(), 1, t.size(), stderr);
    };
}

} // namespace qm
