// Dictionaries, the current language and the start-up of the name-code tables.
#include "interp/dictionary.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "interp/event_names.h"
#include "values/language.h"
#include "interp/name_codes.h"
#include "interp/property_rows.h"

namespace qm {

namespace {

// Only A-Z are lowered, so bytes above 127 stay as they are, whatever the locale.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// What separates the words of an entry: space, tab, line ends, form feeds.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word of an entry from `pos` on (empty at the end); `pos` moves past it.
std::string_view nextWord(std::string_view s, size_t& pos) {
    while (pos < s.size() && blank(s[pos])) ++pos;
    // Leading blanks are skipped first. A rest made only of blanks yields an empty view, which
    // splitWords takes as the end.
    const size_t b = pos;
    while (pos < s.size() && !blank(s[pos])) ++pos;
    return s.substr(b, pos - b);
}

// The words of an entry.
std::vector<std::string> splitWords(std::string_view s) {
    std::vector<std::string> out;
    size_t pos = 0;
    // The loop stops at the first empty word, and that happens only at the end of s.
    for (std::string_view w = nextWord(s, pos); !w.empty(); w = nextWord(s, pos)) out.emplace_back(w);
    return out;
}

// setterPrefix and setterSuffix stay "set" and "" until setLanguage reads system-setfix. set stays
// false until a language has loaded.
struct LanguageData {
    std::string name;
    Dictionary dict;
    Dictionary ui;
    std::string setterPrefix = "set";
    std::string setterSuffix;
    bool set = false;
};

LanguageData& current() {
    static LanguageData d;
    return d;
}

// Empty until setMessageReporter is called; reportToUser drops messages until then.
std::function<void(const std::string&)>& reporter() {
    static std::function<void(const std::string&)> fn;
    return fn;
}

std::string& startFolderRef() {
    static std::string folder;
    return folder;
}

SpecialCodes& specials() {
    static SpecialCodes s;
    return s;
}

// Reads the whole file as raw bytes, and returns false only when it cannot be opened.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A dictionary file beside the start folder wins, unless it holds nothing.
bool loadDictionary(const std::string& type, const std::string& name, Dictionary& out) {
    // Only the LDI type looks beside the start folder. The path is folder, a slash if needed, then
    // name plus ".ldx", so folder "/x" and name "english" give "/x/english.ldx". The file's
    // contents are decoded with decodeCoded. The file is used only if it yields groups whose first
    // group has entries; otherwise the built-in resource is loaded instead.
    std::string folder = startFolderRef();
    if (type == "LDI" && !folder.empty()) {
        std::string coded;
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name + ".ldx";
        if (readFile(path, coded) && !coded.empty()) {
            Dictionary d;
            d.parse(decodeCoded(coded));
            if (!d.empty() && !d.firstGroupEmpty()) {
                // A dictionary file may lack words the engine needs from its start on: the
                // built-in entries of its language (or English) stand in for what it lacks.
                std::string builtin;
                if (builtinResource(type, name, builtin) || builtinResource(type, "english", builtin)) {
                    Dictionary base;
                    base.parse(std::move(builtin));
                    d.fillMissingFrom(base);
                }
                out = std::move(d);
                return true;
            }
        }
    }
    // The built-in path returns false when there is no resource, or when it parses to no groups.
    std::string text;
    if (!builtinResource(type, name, text)) return false;
    out = Dictionary();
    out.parse(std::move(text));
    return !out.empty();
}

} // namespace

namespace {

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// [b, e) of `text` without blanks at either end, made lower case when asked.
std::string_view trimmedPart(std::string& text, size_t b, size_t e, bool makeLower) {
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    // Lowering is done in place in the owned text, so the returned view needs no storage of its
    // own. Bytes up to 32, meaning space and control characters, count as blanks.
    if (makeLower)
        for (size_t i = b; i < e; ++i) text[i] = lowerChar(text[i]);
    return std::string_view(text).substr(b, e - b);
}

} // namespace

// m_text owns the source. Every group name, key and value is a view into it, and because it sits
// behind a unique_ptr those views stay valid when the Dictionary is moved. A new parse replaces
// the text and the groups together.
void Dictionary::parse(std::string source) {
    m_text = std::make_unique<std::string>(std::move(source));
    std::string& text = *m_text;
    m_groups.clear();
    Group* current = nullptr;
    std::string_view firstName;
    bool first = true;
    size_t pos = 0;
    // Using <= reads a last line that has no line end. For "\r\n", the empty piece between the two
    // characters is skipped as an empty line.
    while (pos <= text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = trimmedPart(text, pos, end, false);
        const size_t lineBegin = static_cast<size_t>(line.data() - text.data());
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        // In a header like "[Name]", the name is trimmed and lowered. A group name seen again
        // reuses its group and clears its entries.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = trimmedPart(text, lineBegin + 1, lineBegin + line.size() - 1, true);
            current = nullptr;
            for (Group& g : m_groups)
                if (g.name == name) current = &g;
            if (!current) current = &m_groups.emplace_back(Group{name, {}});
            current->entries.clear();  // a repeated group replaces the earlier one
            if (first) firstName = name;
            first = false;
            continue;
        }
        const size_t eq = line.find('=');
        // Lines before the first header, or without '=', are ignored. The key ends at the first
        // '=', so "a = b=c" gives key "a" and value "b=c".
        if (!current || eq == std::string_view::npos) continue;
        const std::string_view key = trimmedPart(text, lineBegin, lineBegin + eq, true);
        const std::string_view value = trimmedPart(text, lineBegin + eq + 1, lineBegin + line.size(), false);
        current->entries.push_back({key, value});
    }
    for (Group& g : m_groups) {
        // By key (already in lower case: byte order is the order find() searches in); of equal
        // keys the last one written stays.
        std::stable_sort(g.entries.begin(), g.entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        // Because the sort is stable, equal keys keep their order from the file, so keeping the
        // last of each run keeps the one written last: a=1, b=2, a=3 becomes a=3, b=2.
        std::vector<Entry> kept;
        kept.reserve(g.entries.size());
        for (size_t i = 0; i < g.entries.size(); ++i)
            if (i + 1 == g.entries.size() || g.entries[i + 1].key != g.entries[i].key) kept.push_back(g.entries[i]);
        g.entries.swap(kept);
    }
    // True when there is no group at all, or when the first group written has no entries.
    m_firstGroupEmpty = first || group(firstName)->entries.empty();
}

// The rebuilt text is produced entirely from the old views before parse replaces m_text, so those
// views are still valid while it is written.
void Dictionary::fillMissingFrom(const Dictionary& base) {
    // Written out again as text, the base's entries of a group first, so that of equal keys
    // this dictionary's (written last) stay.
    std::string text;
    auto writeGroup = [&](const Group* mine, const Group* theirs) {
        text += "[" + std::string(mine ? mine->name : theirs->name) + "]\n";
        for (const Group* g : {theirs, mine})
            if (g)
                for (const Entry& e : g->entries) text += std::string(e.key) + "=" + std::string(e.value) + "\n";
    };
    // The first group first: it tells an empty dictionary from a real one.
    for (const Group& g : m_groups) writeGroup(&g, base.group(g.name));
    for (const Group& g : base.m_groups)
        if (!group(g.name)) writeGroup(nullptr, &g);
    parse(std::move(text));
}

namespace {

// A name in lower case (A-Z only), in a buffer of the caller's for the usual short names.
class LoweredName {
public:
    // Names up to 64 bytes are lowered into the inline buffer, and longer ones into m_large.
    // Copying is deleted because m_view may point into m_small, and a copy would still point into
    // the original.
    explicit LoweredName(std::string_view name) {
        char* out = m_small;
        if (name.size() > sizeof m_small) {
            m_large.resize(name.size());
            out = m_large.data();
        }
        for (size_t i = 0; i < name.size(); ++i) out[i] = lowerChar(name[i]);
        m_view = std::string_view(out, name.size());
    }
    LoweredName(const LoweredName&) = delete;
    std::string_view view() const { return m_view; }

private:
    char m_small[64];
    std::string m_large;
    std::string_view m_view;
};

} // namespace

// A linear scan over the groups; the name is lowered first, so lookup ignores case.
const Dictionary::Group* Dictionary::group(std::string_view name) const {
    const LoweredName lowered(name);
    for (const Group& g : m_groups)
        if (g.name == lowered.view()) return &g;
    return nullptr;
}

// A binary search over entries that parse left sorted and free of duplicates. The pointer it
// returns stays valid until the next parse.
const std::string_view* Dictionary::find(std::string_view groupName, std::string_view key) const {
    const Group* g = group(groupName);
    if (!g) return nullptr;
    const LoweredName lowered(key);
    const std::string_view k = lowered.view();
    auto it = std::lower_bound(g->entries.begin(), g->entries.end(), k,
                               [](const Entry& e, std::string_view x) { return e.key < x; });
    if (it == g->entries.end() || it->key != k) return nullptr;
    return &it->value;
}

// The first byte is the seed. Each later byte, minus the running sum (mod 256) of the seed and all
// earlier coded bytes, gives one plain byte, so the output is one byte shorter. With seed 10 and
// coded byte 75, the result is 65. Empty input gives empty output.
std::string decodeCoded(std::string_view coded) {
    if (coded.empty()) return {};
    std::string out(coded.size() - 1, '\0');
    unsigned char sum = static_cast<unsigned char>(coded[0]);
    for (size_t i = 1; i < coded.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(coded[i]);
        out[i - 1] = static_cast<char>(static_cast<unsigned char>(c - sum));
        sum = static_cast<unsigned char>(sum + c);
    }
    return out;
}

// The inverse of decodeCoded. With seed 10 and plain byte 65, the output is 10 then 75, and the
// sum becomes 85 for the next byte.
std::string encodeCoded(std::string_view plain, unsigned char seed) {
    std::string out;
    out.reserve(plain.size() + 1);
    out.push_back(static_cast<char>(seed));
    unsigned char sum = seed;
    for (unsigned char b : plain) {
        unsigned char o = static_cast<unsigned char>(b + sum);
        out.push_back(static_cast<char>(o));
        sum = static_cast<unsigned char>(sum + o);
    }
    return out;
}

void setMessageReporter(std::function<void(const std::string&)> fn) { reporter() = std::move(fn); }

void reportToUser(const std::string& text) {
    if (reporter()) reporter()(text);
}

void setStartFolder(const std::string& folder) { startFolderRef() = folder; }
const std::string& startFolder() { return startFolderRef(); }

// An empty name or "*" means english, and the name is lowered. Asking for the language already set
// returns true without reloading. checkOnly returns after the LDI dictionary loads, changing
// nothing. A missing interface dictionary falls back to english, and a failure there is not
// reported.
bool setLanguage(std::string name, bool checkOnly) {
    if (name.empty() || name == "*") name = "english";
    name = lower(name);
    LanguageData& cur = current();
    if (cur.set && name == cur.name) return true;
    Dictionary dict;
    if (!loadDictionary("LDI", name, dict)) return false;
    if (checkOnly) return true;
    Dictionary ui;
    if (!loadDictionary("laf", name, ui)) loadDictionary("laf", "english", ui);
    cur.dict = std::move(dict);
    cur.ui = std::move(ui);
    cur.name = name;
    cur.set = true;

    LanguageState& lang = language();
    // The words of an entry, or the default alone when the entry is missing or blank.
    auto words = [&](const char* group, const char* key, const char* dflt) {
        const std::string_view* v = cur.dict.find(group, key);
        std::vector<std::string> w = v ? splitWords(*v) : std::vector<std::string>{};
        if (w.empty()) w.push_back(dflt);
        return w;
    };
    lang.trueWords = words("other", "true", "true");
    lang.falseWords = words("other", "false", "false");
    lang.anyWords = words("dict", "any", "any");
    // The presence of the system-ansi key, whatever its value, turns ANSI comparison on. The name
    // codes are refolded only when that setting changes.
    bool ansi = cur.dict.find("system", "ansi") != nullptr;
    if (ansi != lang.ansiCompare) {
        lang.ansiCompare = ansi;
        nameCodes().refold();
    }
    // An empty string leaves the earlier anInstanceOf in place.
    std::string inst = uiString("strings", "anistanceof");
    if (!inst.empty()) lang.anInstanceOf = inst;
    const std::string_view* setfix = cur.dict.find("system", "setfix");
    // The setfix pattern is split at '*' into prefix and suffix, so "x*y" makes setterOf("color")
    // return "xcolory". A pattern with no star is all prefix.
    std::string pattern = setfix ? std::string(*setfix) : "set*";
    auto star = pattern.find('*');
    cur.setterPrefix = star == std::string::npos ? pattern : pattern.substr(0, star);
    cur.setterSuffix = star == std::string::npos ? "" : pattern.substr(star + 1);
    return true;
}

const std::string& currentLanguage() { return current().name; }
const Dictionary& languageDictionary() { return current().dict; }
const Dictionary& interfaceDictionary() { return current().ui; }

// Every dictionary reader that calls this ends the process when no language has been set.
static void requireLanguage() {
    if (!current().set) {
        reportToUser("Internal error - Dictionary not initialised in getStr");
        std::exit(1);
    }
}

// Returns an empty string both for a missing key and for an empty value; only the missing key is
// reported.
std::string dictGet(std::string_view group, std::string_view key, bool report) {
    requireLanguage();
    const std::string_view* v = current().dict.find(group, key);
    if (v) return std::string(*v);
    if (report)
        reportToUser("Translation Error - Unknown language string: " + std::string(group) + "-" + std::string(key));
    return {};
}

std::string dictionaryWord(std::string_view key) { return dictGet("dict", key, true); }

std::vector<std::string> synonyms(std::string_view group, std::string_view key) {
    requireLanguage();
    const std::string_view* v = current().dict.find(group, key);
    return v ? splitWords(*v) : std::vector<std::string>{};
}

// When the key is missing or blank, returns "@key@" as a placeholder.
std::string firstWord(std::string_view group, std::string_view key) {
    requireLanguage();
    if (const std::string_view* v = current().dict.find(group, key)) {
        size_t pos = 0;
        if (const std::string_view w = nextWord(*v, pos); !w.empty()) return std::string(w);
    }
    return "@" + std::string(key) + "@";
}

// "\n" and "\N" become CRLF, "%s" and "%s1" insert a, and "%s2" inserts b. So "x %s2 %s" with a
// "A" and b "B" gives "x B A". A missing key gives "@key@".
std::string message(std::string_view key, const std::string& a, const std::string& b) {
    requireLanguage();
    const std::string_view* v = current().dict.find("text", key);
    if (!v) return "@" + std::string(key) + "@";
    std::string out;
    const std::string_view t = *v;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == 'n' || t[i + 1] == 'N')) {
            out += "\r\n";
            ++i;
        } else if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == 's') {
            if (i + 2 < t.size() && t[i + 2] == '2') {
                out += b;
                i += 2;
            } else {
                out += a;
                i += (i + 2 < t.size() && t[i + 2] == '1') ? 2 : 1;
            }
        } else {
            out.push_back(t[i]);
        }
    }
    return out;
}

// Does not check that a language is set; before setLanguage the interface dictionary is empty, so
// this returns an empty string.
std::string uiString(std::string_view group, std::string_view key) {
    const std::string_view* v = current().ui.find(group, key);
    if (!v) return {};
    std::string s;
    for (char c : *v) {
        if (static_cast<unsigned char>(c) == 0xB6) s += "\r\n";  // a line break in interface texts
        else s.push_back(c);
    }
    return s;
}

std::string setterOf(const std::string& word) { return current().setterPrefix + word + current().setterSuffix; }

// "set*name" gives the setter of each dict synonym (or of a placeholder), plus the words of the
// set group. "*name" gives dict and get synonyms, possibly none, and reports nothing. A plain name
// gives its dict synonyms, or a report and a placeholder. Repeated codes are dropped, keeping the
// order they were first seen in.
std::vector<int32_t> codesOf(std::string_view internalName) {
    std::vector<std::string> words;
    std::string n(internalName);
    if (n.rfind("set*", 0) == 0) {
        std::string base = n.substr(4);
        auto syn = synonyms("dict", base);
        if (syn.empty()) syn.push_back("@" + base + "@");
        for (auto& w : syn) words.push_back(setterOf(w));
        for (auto& w : synonyms("set", base)) words.push_back(w);
    } else if (n.rfind("*", 0) == 0) {
        std::string base = n.substr(1);
        for (auto& w : synonyms("dict", base)) words.push_back(w);
        for (auto& w : synonyms("get", base)) words.push_back(w);
    } else {
        words = synonyms("dict", n);
        if (words.empty()) {
            reportToUser("Translation Error - Unknown language string: dict-" + n);
            words.push_back("@" + n + "@");
        }
    }
    std::vector<int32_t> codes;
    for (auto& w : words) {
        int32_t c = nameCodes().intern(w);
        bool dup = false;
        for (int32_t k : codes) dup |= k == c;
        if (!dup) codes.push_back(c);
    }
    return codes;
}

// The first character of text is dropped before lookup. The lookups tried in turn are a dict
// entry, then "set" plus a dict entry, then a group and key split at the first 0xB7 byte. In each
// case the first word of the entry is used.
std::string translateInternalName(const std::string& text) {
    // The apostrophe part (an object prefix) is set aside and appended again.
    std::string rest = text.substr(1);
    std::string tail;
    auto apos = rest.find('\'');
    if (apos != std::string::npos) {
        tail = rest.substr(apos);
        rest = rest.substr(0, apos);
    }
    const Dictionary& d = current().dict;
    if (const std::string_view* v = d.find("dict", rest)) {
        auto w = splitWords(*v);
        if (!w.empty()) return w.front() + tail;
    }
    if (rest.rfind("set", 0) == 0) {
        if (const std::string_view* v = d.find("dict", rest.substr(3))) {
            auto w = splitWords(*v);
            if (!w.empty()) return setterOf(w.front()) + tail;
        }
    }
    auto mark = rest.find('\xB7');
    if (mark != std::string::npos) {
        if (const std::string_view* v = d.find(rest.substr(0, mark), rest.substr(mark + 1))) {
            auto w = splitWords(*v);
            if (!w.empty()) return w.front() + tail;
        }
    }
    return text;  // unknown names stay as written
}

// Only runs that start with a 0xB7 byte are translated; all other bytes are copied. A run
// continues through letters, digits, ! . ? _ and 0xB7. In the report, failure is 1 after a failed
// dict lookup, 2 when the setter form was also tried, and 3 when the group and key form was tried.
// A token that cannot be resolved is kept as written.
std::string translateText(const std::string& text) {
    std::string out;
    size_t i = 0;
    auto nameChar = [](char c) {
        return c == '!' || c == '.' || c == '?' || c == '_' || c == '\xB7' || (c >= '0' && c <= '9') ||
               (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    while (i < text.size()) {
        if (text[i] != '\xB7') {
            out.push_back(text[i++]);
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && nameChar(text[j])) ++j;
        std::string token = text.substr(i, j - i);
        std::string r = token.substr(1);
        const Dictionary& d = current().dict;
        std::string repl;
        int failure = 0;
        if (const std::string_view* v = d.find("dict", r)) {
            auto w = splitWords(*v);
            if (!w.empty()) repl = w.front();
        }
        if (repl.empty()) {
            failure = 1;
            if (lower(r).rfind("set", 0) == 0) {
                failure = 2;
                if (const std::string_view* v = d.find("dict", r.substr(3))) {
                    auto w = splitWords(*v);
                    if (!w.empty()) repl = setterOf(w.front());
                }
            }
        }
        if (repl.empty()) {
            auto mark = r.find('\xB7');
            if (mark != std::string::npos) {
                failure = 3;
                if (const std::string_view* v = d.find(r.substr(0, mark), r.substr(mark + 1))) {
                    auto w = splitWords(*v);
                    if (!w.empty()) repl = w.front();
                }
            }
        }
        if (repl.empty()) {
            reportToUser("word???" + std::to_string(failure) + " " + token);
            repl = token;
        }
        out += repl;
        i = j;
    }
    return out;
}

// Matches "clipboard" itself or any other-clipboard synonym, using sameName for each comparison.
bool isClipboardWord(std::string_view word) {
    if (sameName(word, "clipboard")) return true;
    for (auto& w : synonyms("other", "clipboard"))
        if (sameName(word, w)) return true;
    return false;
}

const SpecialCodes& specialCodes() { return specials(); }

// Needs a language already set, because every lookup here goes through requireLanguage. The order
// of interning fixes which codes fall into which range. buildPropertyRows and buildClassSynonyms
// run last, on the fresh table.
void initNameTables() {
    NameCodeTable& nc = nameCodes();
    // A fresh table, so that the code ranges are the same for a given dictionary.
    nc.clear();
    SpecialCodes& s = specials();
    s = SpecialCodes();
    codesOf("create");
    codesOf("destroy");
    s.defaultAction = nc.intern(firstWord("name", "defaultaction"));
    // lowRangeLimit and eventLimit record the table's size just before and just after the event
    // words are interned.
    s.lowRangeLimit = nc.size();
    for (const char* e : kEventNames) s.events.push_back(nc.intern(firstWord("dict", e)));
    s.eventLimit = nc.size();
    s.output = nc.intern(firstWord("dict", "output"));
    s.stop = nc.intern(firstWord("dict", "stop"));
    s.minus = nc.intern("-");
    s.plus = nc.intern("+");
    s.askObj = nc.intern("@askobj");
    s.childDestination = nc.intern("@childdestination");
    s.unaryMinus = nc.intern("<unary ->");
    s.unaryPlus = nc.intern("<unary +>");
    s.mainClass = nc.intern(firstWord("class", className(clMain)));
    for (const char* k : {"initList", "namePrefix", "savePicture", "voiceCommand", "fileName"})
        nc.intern(firstWord("name", k));
    nc.intern(firstWord("class", "Window"));
    for (auto& w : language().anyWords) nc.intern(w);
    nc.intern(firstWord("dict", "toplevel"));
    s.error = nc.intern(firstWord("other", "error"));
    buildPropertyRows();
    for (const char* n : {"create", "destroy", "addBehaviour", "removeBehaviour"})
        for (int32_t c : codesOf(n)) s.creationNames.push_back(c);
    s.nameNames = codesOf("name");
    buildClassSynonyms();
}

namespace {

std::vector<PropertyRow>& rows() {
    static std::vector<PropertyRow> r(kPropertyRowCount);
    return r;
}

std::unordered_map<int32_t, int>& rowByCode() {
    static std::unordered_map<int32_t, int> m;
    return m;
}

std::unordered_map<int32_t, int32_t>& classSynonyms() {
    static std::unordered_map<int32_t, int32_t> m;
    return m;
}

} // namespace

// For each row with a name, code is its first dict synonym (or a placeholder) and setter is
// setterOf that word. With synonyms "color colour" and the default pattern, the extra getter is
// colour and the extra setter is setcolour. The set and get groups add further setters and
// getters. rowByCode maps every synonym to its row, and emplace keeps the first row when two rows
// share a word.
void buildPropertyRows() {
    NameCodeTable& nc = nameCodes();
    rows().assign(kPropertyRowCount, PropertyRow());
    rowByCode().clear();
    for (int r = 0; r < kPropertyRowCount; ++r) {
        const char* name = kPropertyRowNames[r];
        if (!name[0]) continue;
        PropertyRow& row = rows()[r];
        std::vector<std::string> syn = synonyms("dict", name);
        if (syn.empty()) syn.push_back("@" + std::string(name) + "@");
        row.code = nc.intern(syn.front());
        row.setter = nc.intern(setterOf(syn.front()));
        for (auto& w : synonyms("set", name)) row.extraSetters.push_back(nc.intern(w));
        for (auto& w : synonyms("get", name)) row.extraGetters.push_back(nc.intern(w));
        for (size_t k = 1; k < syn.size(); ++k) {
            row.extraGetters.push_back(nc.intern(syn[k]));
            row.extraSetters.push_back(nc.intern(setterOf(syn[k])));
        }
        for (auto& w : syn) row.synonyms.push_back(nc.intern(w));
        for (int32_t c : row.synonyms) rowByCode().emplace(c, r);
    }
}

// An index out of range gives a static empty row instead.
const PropertyRow& propertyRow(PropertyRowId row) {
    static const PropertyRow none;
    const int r = rowIndex(row);
    return r >= 0 && r < static_cast<int>(rows().size()) ? rows()[static_cast<size_t>(r)] : none;
}

std::optional<PropertyRowId> propertyRowOf(int32_t code) {
    auto it = rowByCode().find(code);
    if (it == rowByCode().end()) return std::nullopt;
    return propertyRowFromIndex(it->second);
}

int32_t eventCode(EventId e) {
    const auto i = static_cast<size_t>(eventIndex(e));
    const std::vector<int32_t>& events = specials().events;
    // Before the code tables are built, the event's word gets its code as any name does.
    return i < events.size() ? events[i] : nameCodes().intern(firstWord("dict", eventName(e)));
}

// Classes with fewer than two words are skipped. Every word of the other classes maps to the first
// word's code, and classNameCode returns any unmapped code unchanged.
void buildClassSynonyms() {
    classSynonyms().clear();
    for (const char* cls : kClassNames) {
        auto words = synonyms("class", cls);
        if (words.size() < 2) continue;
        int32_t first = nameCodes().intern(words.front());
        for (auto& w : words) classSynonyms()[nameCodes().intern(w)] = first;
    }
}

int32_t classNameCode(int32_t code) {
    auto it = classSynonyms().find(code);
    return it == classSynonyms().end() ? code : it->second;
}

} // namespace qm

#include "resources/embedded_resources.h"

namespace qm {

// The table ends at the entry whose type is null. Type and name must match exactly, including
// case, and the data is returned already decoded.
bool builtinResource(std::string_view type, std::string_view name, std::string& out) {
    for (const EmbeddedResource* r = kEmbeddedResources; r->type; ++r) {
        if (type == r->type && name == r->name) {
            out = decodeCoded(std::string_view(reinterpret_cast<const char*>(r->data), r->size));
            return true;
        }
    }
    return false;
}

} // namespace qm
