// The main object's table of primitives, row by row in its order: every name is registered with
// the descriptor its kind asks for, in English and in Czech, in the table's order; `primitive?`
// finds every spelling, and a call with too few inputs is error 27 naming the primitive.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "primitives/main_object.h"
#include "primitives/main_table.h"
#include "interp/name_codes.h"
#include "test_engine.h"

namespace qm {
namespace {

// FIXME: names that wait for menus (popup) and speech.
const std::set<std::string> kNotYetBuilt = {
    "popup", "say", "setvoice", "voiceChooser",
};

// Checks the primitive table against what a started engine actually registers, once for each
// language. `expectedOf` turns a row's kind string into a descriptor class, a default input count
// and a variable-input flag, and `classMatches` tests a registered descriptor against that class.
// The `MainTable` fixture sends printed text into `Capture` and raised errors into a vector, and
// `run` empties both before each line. The registration, spelling and error tests skip the names
// in `kNotYetBuilt`, but the chain test does not.
struct Expected {
    enum Class { Main, MainWithFlags, SendEnd, SendFirst, SendN, Special } cls;
    int32_t defpar;
    bool varpar;
};

// The checks run in order, so a kind such as "F2" counts as a send-first kind and never reaches
// the test for a trailing 'F'. For example, "E2" gives {SendEnd, 2, false}, "V/3" gives {Main, 3,
// true}, "BF/1" gives {MainWithFlags, 1, true}, "2F" gives {MainWithFlags, 2, false} and "3" gives
// {Main, 3, false}. The count is a single digit, so it is read as one character minus '0'.
Expected expectedOf(const std::string& kind) {
    if (kind == "special") return {Expected::Special, -1, false};
    if (kind[0] == 'E') return {Expected::SendEnd, kind[1] - '0', false};
    if (kind[0] == 'F') return {Expected::SendFirst, kind[1] - '0', false};
    if (kind[0] == 'N') return {Expected::SendN, kind[1] - '0', false};
    if (kind.rfind("V/", 0) == 0) return {Expected::Main, kind[2] - '0', true};
    if (kind.rfind("BF/", 0) == 0) return {Expected::MainWithFlags, kind[3] - '0', true};
    if (kind.back() == 'F') return {Expected::MainWithFlags, kind[0] - '0', false};
    return {Expected::Main, kind[0] - '0', false};
}

bool classMatches(tProcDesc* d, Expected::Class cls) {
    switch (cls) {
    case Expected::Main: return dynamic_cast<tMainPasProcDesc*>(d) != nullptr;
    case Expected::MainWithFlags: return dynamic_cast<tMainPasProcDescBF*>(d) != nullptr;
    case Expected::SendEnd: return dynamic_cast<tObjectProcEndDesc*>(d) != nullptr;
    case Expected::SendFirst: return dynamic_cast<tObjectProc1Desc*>(d) != nullptr;
    case Expected::SendN: return dynamic_cast<tObjectProcNDesc*>(d) != nullptr;
    // A special kind is recognised by its `specialKind` field rather than by its descriptor's
    // type.
    case Expected::Special: return d->specialKind != SpecialProc::None;
    }
    // This is reached only for a value outside the enum.
    return false;
}

class Capture : public TextOutput {
public:
    void write(const std::string& text) override { out += text; }
    std::string out;
};

class MainTable : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(engine.start(GetParam(), error)) << error;
        engine.context().output = &capture;
        // Errors are collected rather than acted on, so a test can require exactly one error and
        // read its code and name.
        engine.errorSink = [this](const eLogoException& e) { errors.push_back(e); };
    }
    bool skipped(const std::string& name) const { return kNotYetBuilt.count(name) != 0; }
    // What a line of Logo printed, and the errors it raised.
    std::string run(const std::string& text) {
        // Clearing both first means a result belongs only to this line.
        capture.out.clear();
        errors.clear();
        engine.runInstructions(text);
        return capture.out;
    }

    Engine engine;
    Capture capture;
    std::vector<eLogoException> errors;
};

// Operators and the unary signs are literal names; every other name has its words.
std::vector<std::string> spellingsOf(const char* name) {
    std::vector<std::string> words = synonyms("dict", name);
    // When there are no synonyms, the literal name is the only spelling, as for operators.
    if (words.empty()) words.push_back(name);
    return words;
}

bool typedAsWord(const std::string& w) {
    // This test rules out any word that contains an operator character, so only plain words are
    // ever typed into a Logo line.
    return w.find_first_of("<>=+-*/!") == std::string::npos;
}

TEST_P(MainTable, EveryRowIsRegisteredWithItsKind) {
    std::set<std::string> seen;
    for (const MainTableRow& row : mainTable()) {
        // A duplicate is reported before the skip check, so names still waiting to be built are
        // checked for duplicates too.
        EXPECT_TRUE(seen.insert(row.name).second) << row.name << " twice in the table";
        if (skipped(row.name)) continue;
        const Expected want = expectedOf(row.kind);
        for (const std::string& word : spellingsOf(row.name)) {
            auto* d = dynamic_cast<tProcDesc*>(engine.mainObject().procedures.FindEntry(nameCodes().intern(word)));
            ASSERT_NE(d, nullptr) << row.name << " (" << word << ") is not registered";
            EXPECT_TRUE(classMatches(d, want.cls)) << row.name << ": not of kind " << row.kind;
            // Special kinds carry -1 as their count, so their counts and types are not compared.
            if (want.cls == Expected::Special) continue;
            EXPECT_EQ(d->defpar, want.defpar) << row.name << " " << row.kind;
            EXPECT_EQ(d->varpar, want.varpar) << row.name << " " << row.kind;
            EXPECT_EQ(d->funtype, row.funtype) << row.name << " " << row.kind;
        }
    }
}

TEST_P(MainTable, EverySpellingIsAPrimitive) {
    const std::string print = firstWord("dict", "print");
    const std::string primitiveP = firstWord("dict", "primitive?");
    const std::string yes = firstWord("other", "true");
    for (const MainTableRow& row : mainTable()) {
        if (skipped(row.name)) continue;
        for (const std::string& word : spellingsOf(row.name)) {
            if (!typedAsWord(word)) continue;
            // For "fd" in English this runs `print primitive? "fd` and expects the true word
            // followed by CR LF.
            EXPECT_EQ(run(print + " " + primitiveP + " \"" + word), yes + "\r\n") << row.name << " (" << word << ")";
        }
    }
}

TEST_P(MainTable, TooFewInputsIsErrorTwentySevenNamingThePrimitive) {
    for (const MainTableRow& row : mainTable()) {
        const Expected want = expectedOf(row.kind);
        // Calling with no inputs is an error only for a fixed, nonzero count, so every other kind
        // is left out.
        if (skipped(row.name) || want.cls == Expected::Special || want.varpar || want.defpar == 0) continue;
        const std::string word = spellingsOf(row.name)[0];
        if (!typedAsWord(word)) continue;
        // The bare name is run with no inputs at all.
        run(word);
        ASSERT_EQ(errors.size(), 1u) << row.name;
        EXPECT_EQ(errors[0].code, erNotEnoughInputs) << row.name;
        EXPECT_TRUE(sameName(errors[0].name, word)) << row.name << ": error names " << errors[0].name;
    }
}

// The main object's chain, which listings walk, starts with the table's rows in order.
TEST_P(MainTable, TheChainFollowsTheTable) {
    // Every registered word of the rows, where it first appears (two words, or two rows, may
    // share a name code).
    std::vector<int32_t> wanted;
    std::set<int32_t> placed;
    for (const MainTableRow& row : mainTable())
        for (const std::string& word : spellingsOf(row.name)) {
            const int32_t code = nameCodes().intern(word);
            // A code is placed only if it is registered and not yet seen, so a code shared by two
            // words keeps its first position.
            if (engine.mainObject().procedures.FindEntry(code) && placed.insert(code).second) wanted.push_back(code);
        }
    std::vector<int32_t> chain;
    // The walk stops once it has as many entries as wanted, so anything further along the chain is
    // ignored.
    for (tTabDesc* e = engine.mainObject().procedures.chainHead(); e && chain.size() < wanted.size(); e = e->chainNext)
        chain.push_back(e->nameCode);
    // If the chain runs out early, this size check fails.
    ASSERT_EQ(chain.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i)
        ASSERT_EQ(chain[i], wanted[i]) << "at " << i << ": " << nameCodes().textOf(chain[i]) << " where "
                                       << nameCodes().textOf(wanted[i]) << " belongs";
}

// Each test runs twice, once for each language passed to `engine.start`.
INSTANTIATE_TEST_SUITE_P(Languages, MainTable, ::testing::Values("english", "czech"));

} // namespace
} // namespace qm
