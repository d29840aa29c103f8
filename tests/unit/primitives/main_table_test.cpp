// The main object's table of primitives, row by row in its order: every name is registered with
// the descriptor its kind asks for, in English and in Czech; `primitive?` finds every spelling,
// and a call with too few inputs is error 27 naming the primitive.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "control_support.h"
#include "dictionary.h"
#include "language.h"
#include "main_object.h"
#include "name_codes.h"
#include "test_engine.h"

namespace qm {
namespace {

// Kind: "V/n" a variable number of inputs, n by default; "np", "nb", "ni" the main object's
// handlers with n inputs; "npF" and "BF/n" (variable, n by default) handlers that get the
// caller's flags; "E1"/"E2" sent to the type of the last input, "F2" to
// the first, "N3" to the third from the top; "special" the output and stop keywords.
struct TableRow {
    const char* name;
    const char* kind;
    ElementTypes funtype;
};

const TableRow kMainTable[] = {
    {"count", "E1", etFun},
    {"first", "E1", etFun},
    {"!", "E1", etFun},
    {"!2", "E1", etFun},
    {"fput", "E2", etFun},
    {"lput", "E2", etFun},
    {"+", "F2", etAddOp},
    {"-", "F2", etAddOp},
    {"<unary ->", "E1", etUnOp},
    {"<unary +>", "E1", etUnOp},
    {"*", "F2", etMulOp},
    {"/", "F2", etMulOp},
    {"quotient", "F2", etFun},
    {"difference", "F2", etFun},
    {"random", "E1", etFun},
    {"randompos", "E1", etFun},
    {"abs", "E1", etFun},
    {"int", "E1", etFun},
    {"round", "E1", etFun},
    {"sin", "E1", etFun},
    {"cos", "E1", etFun},
    {"tan", "E1", etFun},
    {"arctan", "E1", etFun},
    {"exp", "E1", etFun},
    {"ln", "E1", etFun},
    {"sqrt", "E1", etFun},
    {"vectorangle", "F2", etFun},
    {"spline", "E1", etFun},
    {"topoints", "E1", etFun},
    {"tovectors", "E1", etFun},
    {"rotate", "E2", etFun},
    {"tintcolour", "E2", etFun},
    {"butfirst", "E1", etFun},
    {"last", "E1", etFun},
    {"butlast", "E1", etFun},
    {"shuffle", "E1", etFun},
    {"sort", "E1", etFun},
    {"pick", "E1", etFun},
    {"reverse", "E1", etFun},
    {"ascii", "E1", etFun},
    {"char", "E1", etFun},
    {"bitnot", "E1", etFun},
    {"not", "E1", etIfFun},
    {"butmember", "E2", etFun},
    {"less?", "F2", etFun},
    {"greater?", "F2", etFun},
    {"<", "F2", etRelOp},
    {">", "F2", etRelOp},
    {"<=", "F2", etRelOp},
    {">=", "F2", etRelOp},
    {"=", "F2", etRelOp},
    {"<>", "F2", etRelOp},
    {"div", "F2", etFun},
    {"mod", "F2", etFun},
    {"item", "E2", etFun},
    {"frommember", "E2", etFun},
    {"member?", "E2", etFun},
    {"member", "E2", etFun},
    {"imagesize", "E1", etFun},
    {"delay", "E1", etFun},
    {"setdelay", "F2", etFun},
    {"sethotspot", "F2", etFun},
    {"hotspot", "E1", etFun},
    {"setimageinfo", "F2", etFun},
    {"imageinfo", "E1", etFun},
    {"replace", "N3", etFun},
    {"deepreplace", "N3", etFun},
    {"deepitem", "E2", etFun},
    {"butitem", "E2", etFun},
    {"type", "V/1", etIfFun},
    {"print", "V/1", etIfFun},
    {"printline", "V/1", etIfFun},
    {"show", "V/1", etIfFun},
    {"printto", "1p", etFun},
    {"printtotextbox", "1p", etFun},
    {"word", "V/2", etFun},
    {"list", "V/2", etFun},
    {"sentence", "V/2", etFun},
    {"image", "V/2", etFun},
    {"emptyimage", "0p", etFun},
    {"toanimfilm", "V/1", etFun},
    {"toframes", "V/1", etFun},
    {"equal?", "V/2", etFun},
    {"sum", "V/2", etFun},
    {"product", "V/2", etFun},
    {"set", "2p", etIfFun},
    {"make", "2p", etIfFun},
    {"havecommon", "2p", etIfFun},
    {"haveown", "2p", etIfFun},
    {"name_command", "2p", etIfFun},
    {"thing", "1p", etFun},
    {"get", "1p", etFun},
    {"repeat", "2p", etFun},
    {"repcount", "0i", etFun},
    {"ignore", "V/1", etFun},
    {"quelmarcolours", "0p", etFun},
    {"torgb", "1p", etFun},
    {"any", "0p", etFun},
    {"bitand", "V/2", etFun},
    {"bitor", "V/2", etFun},
    {"bitxor", "V/2", etFun},
    {"and", "V/2", etIfFun},
    {"or", "V/2", etIfFun},
    {"xor", "V/2", etIfFun},
    {"empty?", "1b", etFun},
    {"word?", "1b", etFun},
    {"list?", "1b", etFun},
    {"image?", "1b", etFun},
    {"number?", "1b", etFun},
    {"define", "2p", etFun},
    {"text", "1p", etFun},
    {"output", "special", etFun},
    {"stop", "special", etFun},
    {".mem", "0p", etFun},
    {"if", "2p", etIfFun},
    {"ifelse", "3pF", etIfFun},
    {"run", "1pF", etFun},
    {"apply", "BF/2", etFun},
    {"map", "BF/2", etFun},
    {"filter", "2p", etFun},
    {"generate", "3p", etFun},
    {"for", "3p", etFun},
    {"foreach", "3p", etFun},
    {"while", "2p", etFun},
    {"loop", "1p", etFun},
    {"waituntil", "1p", etFun},
    {"test", "1p", etIfFun},
    {"iftrue", "1p", etIfFun},
    {"iffalse", "1p", etIfFun},
    {"case", "2pF", etFun},
    {"local", "V/1", etFun},
    {"let", "V/2", etIfFun},
    {"inc", "V/1", etFun},
    {"dec", "V/1", etFun},
    {"readkey", "V/0", etFun},
    {"lastkey", "0p", etFun},
    {"key", "0p", etFun},
    {"key?", "0p", etFun},
    {"readchar", "0p", etFun},
    {"wait", "1p", etFun},
    {"ask", "2pF", etFun},
    {"askeach", "2p", etFun},
    {"who", "0p", etFun},
    {"create", "0p", etFun},
    {"destroy", "0p", etFun},
    {"getparam", "2p", etFun},
    {"peekparam", "2p", etFun},
    {"showTime", "1p", etFun},
    {"clone", "2p", etFun},
    {"load", "V/1", etFun},
    {".load", "1p", etFun},
    {"loadimage", "1p", etFun},
    {"loadbitmap", "1p", etFun},
    {"loadimagelist", "V/1", etFun},
    {".loadimage", "1p", etFun},
    {".setloadimage", "1p", etFun},
    {".setsaveoptions", "1p", etFun},
    {"saveimage", "2p", etFun},
    {"savebitmap", "2p", etFun},
    {"appendimage", "2p", etFun},
    {"launch", "V/1", etFun},
    {"forever", "V/1", etFun},
    {"every", "V/2", etFun},
    {"after", "V/2", etFun},
    {"cancel", "1p", etFun},
    {"stopme", "0p", etFun},
    {"stopall", "0p", etFun},
    {"done?", "1p", etFun},
    {"bye", "V/0", etFun},
    {"popup", "2p", etFun},
    {"toscreen", "1p", etFun},
    {"toobject", "1p", etFun},
    {"toabsolute", "1p", etFun},
    {"tocartesian", "1p", etFun},
    {"name?", "1p", etFun},
    {"event?", "1p", etFun},
    {"myevent?", "1p", etFun},
    {"defined?", "1p", etFun},
    {"primitive?", "1p", etFun},
    {"objname?", "1p", etFun},
    {"myobjname?", "1p", etFun},
    {"mydefined?", "1p", etFun},
    {"myprimitive?", "1p", etFun},
    {"file?", "1p", etFun},
    {"folder?", "1p", etFun},
    {"erasefile", "1p", etFun},
    {"erasefile?", "1p", etFun},
    {"renamefile", "2p", etFun},
    {"renamefile?", "2p", etFun},
    {"expandfilename", "1p", etFun},
    {"loadpath", "V/1", etFun},
    {"filelist", "V/1", etFun},
    {"folderlist", "1p", etFun},
    {"erasefolder", "1p", etFun},
    {"erasefolder?", "1p", etFun},
    {"createfolder", "1p", etFun},
    {"createfolder?", "1p", etFun},
    {"loadtext", "1p", etFun},
    {"savetext", "2p", etFun},
    {"appendtext", "2p", etFun},
    {"loadtable", "1p", etFun},
    {"savetable", "1p", etFun},
    {"pprop", "3p", etFun},
    {"gprop", "2p", etFun},
    {"remprop", "2p", etFun},
    {"plist", "1p", etFun},
    {"setplist", "2p", etFun},
    {"props", "0p", etFun},
    {"po", "1p", etFun},
    {"erase", "1p", etFun},
    {"pps", "0p", etFun},
    {"setpath", "V/1", etFun},
    {"path", "V/0", etFun},
    {"mousepos", "0p", etFun},
    {"setmousepos", "1p", etFun},
    {"randomize", "0p", etFun},
    {"playwave", "V/1", etFun},
    {"parse", "1p", etFun},
    {"parselines", "1p", etFun},
    {"explore", "1p", etFun},
    {"save", "V/1", etFun},
    {".save", "V/1", etFun},
    {"home", "0p", etFun},
    {"event", "1p", etFun},
    {"setevent", "2p", etFun},
    {"eraseevent", "1p", etFun},
    {"openchooser", "3p", etFun},
    {"URLchooser", "1p", etFun},
    {"openprojectchooser", "0p", etFun},
    {"savechooser", "3p", etFun},
    {"saveprojectchooser", "0p", etFun},
    {"savehtmlchooser", "3p", etFun},
    {"colourchooser", "1p", etFun},
    {"printersetup", "0p", etFun},
    {"savepicturechooser", "1p", etFun},
    {"loadpicturechooser", "1p", etFun},
    {"loadpicturechooser1", "1p", etFun},
    {"loadimagechooser", "1p", etFun},
    {"wavechooser", "1p", etFun},
    {"newobject", "V/1", etFun},
    {"new", "2p", etFun},
    {"newclass", "3p", etFun},
    {"eraseobject", "V/1", etFun},
    {"erasecomplete", "1p", etFun},
    {"activetoolbutton?", "0b", etFun},
    {"each", "1p", etFun},
    {"tell", "1p", etFun},
    {".planned", "0p", etFun},
    {"setstate", "1p", etFun},
    {".setstate", "1p", etFun},
    {".setstate.", "1p", etFun},
    {"linepatternchooser", "1p", etFun},
    {"fillpatternchooser", "1p", etFun},
    {"linewidthchooser", "1p", etFun},
    {"playfile", "1p", etFun},
    {"play", "V/1", etFun},
    {"note", "2p", etFun},
    {"rest", "1p", etFun},
    {"setinstrument", "1p", etFun},
    {"setmousecursor", "1p", etFun},
    {"say", "V/1", etFun},
    {"eraseall", "0p", etFun},
    {"loadproject", "1p", etFun},
    {".donotsave", "1p", etFun},
    {".donotsaveproc", "1p", etFun},
    {".donotsaveevent", "1p", etFun},
    {".donotsavevar", "1p", etFun},
    {".donotsaveallvars", "0p", etFun},
    {"finishselection", "1p", etFun},
    {"addBehaviour", "1p", etFun},
    {".addbehaviour", "1p", etFun},
    {"removeBehaviour", "1p", etFun},
    {"parent?", "0b", etFun},
    {"setvoice", "1p", etFun},
    {"dialogbox", "V/1", etFun},
    {"changeme", "0p", etFun},
    {"edit", "V/1", etFun},
    {"runevent", "1p", etFun},
    {"systemmetrics", "1p", etFun},
    {"runprogram", "V/1", etFun},
    {"showdocument", "V/1", etFun},
    {"browseDocument", "V/1", etFun},
    {"setoption", "1p", etFun},
    {"option", "1p", etFun},
    {"editimage", "1p", etFun},
    {"demodialog", "0p", etFun},
    {"chooser", "V/1", etFun},
    {"setbuttons", "V/1", etFun},
    {"buttons", "V/0", etFun},
    {"setbuttonssize", "1p", etFun},
    {"buttonssize", "0p", etFun},
    {"showbuttons", "0p", etFun},
    {"hidebuttons", "0p", etFun},
    {".bubblewindow", "0p", etFun},
    {".setbubblewindow", "1p", etFun},
    {"catch", "2p", etFun},
    {"throw", "1p", etFun},
    {"error", "0p", etFun},
    {"throwerror", "2p", etFun},
    {"eof?", "0p", etFun},
    {"readfrom", "1p", etFun},
    {"readlist", "0p", etFun},
    {"readword", "0p", etFun},
    {"saveforweb", "V/3", etFun},
    {"resettimer", "V/0", etFun},
    {"timer", "V/0", etFun},
    {"bury", "1p", etFun},
    {"unbury", "1p", etFun},
    {"buried", "0p", etFun},
    {"setbury", "1p", etFun},
    {"mci", "V/1", etFun},
    {"is?", "1b", etFun},
    {"object?", "1b", etFun},
    {"class?", "1b", etFun},
    {".objects", "0p", etFun},
    {"closevideo", "1p", etFun},
    {"openvideo", "3p", etFun},
    {".new.", "2p", etFun},
    {".procedures", "0p", etFun},
    {".variables", "0p", etFun},
    {"descendants", "0p", etFun},
    {"mybehaviours", "0p", etFun},
    {"behaviourof", "0p", etFun},
    {"pauseall", "0p", etFun},
    {"resumeall", "0p", etFun},
    {".clpaint", "0p", etFun},
    {".paintcnt", "0p", etFun},
    {"explorer?", "0b", etFun},
    {"closeExplorer", "0p", etFun},
    {"numJoysticks", "0i", etFun},
    {"activeJoysticks", "0p", etFun},
    {"clipboard", "0p", etFun},
    {"date", "0p", etFun},
    {"time", "0p", etFun},
    {"dateWord", "V/0", etFun},
    {"timeWord", "V/0", etFun},
    {"dormantall", "0p", etFun},
    {".hide", "1p", etFun},
    {"allprocesses", "0p", etFun},
    {"processname", "0p", etFun},
    {"voiceChooser", "0p", etFun},
    {"names", "0p", etFun},
    {"variables", "0p", etFun},
    {"procs", "0p", etFun},
    {"events", "0p", etFun},
    {"objects", "0p", etFun},
    {"playChooser", "1p", etFun},
    {".translate", "V/2", etFun},
    {"readlistdialog", "V/0", etFun},
    {"readworddialog", "V/0", etFun},
    {"messagebox", "V/1", etFun},
    {".paintrc", "0p", etFun},
    {"reducepath", "2p", etFun},
    {".changed?", "0p", etFun},
    {".setchanged", "1p", etFun},
    {".keyword?", "3p", etFun},
    {"runcritical", "2pF", etFun},
    {"unpackwebproject", "1p", etFun},
    {"in", "1p", etFun},
    {"inW", "1p", etFun},
    {"inD", "1p", etFun},
    {"out", "2p", etFun},
    {"outW", "2p", etFun},
    {"outD", "2p", etFun},
    {"startPrintJob", "V/0", etFun},
    {"endPrintJob", "0p", etFun},
};

// FIXME: names that other work in progress registers (images and their files, project files
// and paths, selections); this list empties as that work lands.
const std::set<std::string> kBuiltElsewhere = {
    "image", "emptyimage", "toanimfilm", "toframes", "imagesize", "delay", "setdelay", "hotspot",
    "sethotspot", "imageinfo", "setimageinfo", "tintcolour", "topoints", "tovectors", "image?",
    "loadimage", "loadbitmap", "loadimagelist", "saveimage", "savebitmap", "appendimage",
    ".loadimage", ".setloadimage", ".setsaveoptions", "load", ".load", "save", ".save",
    "loadproject", "eraseall", "setpath", "path", "loadpath", "expandfilename", "reducepath",
    "loadtext", "saveforweb", "unpackwebproject", "setmousecursor", "finishselection",
};

// FIXME: names that wait for the main window's dialogs and keyboard, menus, speech, sound and
// video.
const std::set<std::string> kNotYetBuilt = {
    "colourchooser", "linewidthchooser", "fillpatternchooser", "linepatternchooser", "playChooser",
    "chooser", "editimage", "messagebox", "dialogbox", "readlistdialog", "readworddialog", "key?",
    "key", "readkey", "lastkey", "bye", "popup", "say", "setvoice", "voiceChooser", "openvideo",
    "closevideo", "playwave", "playfile", "play", "note", "rest", "setinstrument", "mci",
};

struct Expected {
    enum Class { Main, MainWithFlags, SendEnd, SendFirst, SendN, Special } cls;
    int32_t defpar;
    bool varpar;
};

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
    case Expected::Special: return d->specialKind != 0;
    }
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
        engine.errorSink = [this](const eLogoException& e) { errors.push_back(e); };
    }
    bool skipped(const std::string& name) const { return kBuiltElsewhere.count(name) || kNotYetBuilt.count(name); }
    // What a line of Logo printed, and the errors it raised.
    std::string run(const std::string& text) {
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
    if (words.empty()) words.push_back(name);
    return words;
}

bool typedAsWord(const std::string& w) {
    return w.find_first_of("<>=+-*/!") == std::string::npos;
}

TEST_P(MainTable, EveryRowIsRegisteredWithItsKind) {
    std::set<std::string> seen;
    for (const TableRow& row : kMainTable) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name << " twice in the table";
        if (skipped(row.name)) continue;
        const Expected want = expectedOf(row.kind);
        for (const std::string& word : spellingsOf(row.name)) {
            auto* d = dynamic_cast<tProcDesc*>(engine.mainObject().procedures.FindEntry(nameCodes().intern(word)));
            ASSERT_NE(d, nullptr) << row.name << " (" << word << ") is not registered";
            EXPECT_TRUE(classMatches(d, want.cls)) << row.name << ": not of kind " << row.kind;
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
    for (const TableRow& row : kMainTable) {
        if (skipped(row.name)) continue;
        for (const std::string& word : spellingsOf(row.name)) {
            if (!typedAsWord(word)) continue;
            EXPECT_EQ(run(print + " " + primitiveP + " \"" + word), yes + "\r\n") << row.name << " (" << word << ")";
        }
    }
}

TEST_P(MainTable, TooFewInputsIsErrorTwentySevenNamingThePrimitive) {
    for (const TableRow& row : kMainTable) {
        const Expected want = expectedOf(row.kind);
        if (skipped(row.name) || want.cls == Expected::Special || want.varpar || want.defpar == 0) continue;
        const std::string word = spellingsOf(row.name)[0];
        if (!typedAsWord(word)) continue;
        run(word);
        ASSERT_EQ(errors.size(), 1u) << row.name;
        EXPECT_EQ(errors[0].code, erNotEnoughInputs) << row.name;
        EXPECT_TRUE(sameName(errors[0].name, word)) << row.name << ": error names " << errors[0].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MainTable, ::testing::Values("english", "czech"));

} // namespace
} // namespace qm
