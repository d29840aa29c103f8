// Language comparison of names, the true/false/any words, encodings at the edges and
// the engine's random numbers.
#include "values/language.h"

#include <random>

namespace qm {


// The state is built on the first call and every later call returns that same object, so the word
// lists and hooks installed at start-up are seen by every reader.
LanguageState& language() {
    static LanguageState state;
    return state;
}

// Each byte goes through the same table that compareNames picks, so two names compare equal
// exactly when their folded keys are equal. The table is chosen again on every call from
// ansiCompare, and the key has the same length as the text.
std::string foldName(std::string_view text) {
    const unsigned char* table = language().ansiCompare ? kFoldAnsi : kUpperCp1250;
    std::string key(text);
    for (char& c : key) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return key;
}

// The first position whose folded bytes differ decides the order. When one text is a prefix of the
// other, the shorter one sorts first: "ab" against "abc" gives -1.
int compareNames(std::string_view a, std::string_view b) {
    const unsigned char* table = language().ansiCompare ? kFoldAnsi : kUpperCp1250;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = table[static_cast<unsigned char>(a[i])];
        unsigned char y = table[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The size check settles texts of unequal length before any bytes are scanned.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compareNames(a, b) == 0;
}

// A linear scan with the language comparison, so case (and, with ansi, accents) does not matter.
static bool inWords(const std::vector<std::string>& words, std::string_view t) {
    for (const auto& w : words)
        if (sameName(w, t)) return true;
    return false;
}

bool isTrueWord(std::string_view t) { return inWords(language().trueWords, t); }
bool isFalseWord(std::string_view t) { return inWords(language().falseWords, t); }
bool isAnyWord(std::string_view t) { return inWords(language().anyWords, t); }

// Unlike foldName, this ignores ansiCompare, so accents are always kept.
std::string upperCp1250(std::string_view t) {
    std::string s(t);
    for (char& c : s) c = static_cast<char>(kUpperCp1250[static_cast<unsigned char>(c)]);
    return s;
}

// ASCII bytes are copied as they are. Other bytes go through kCp1250Unicode, so a byte the code
// page leaves undefined becomes U+FFFD, which is three UTF-8 bytes.
std::string cp1250ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        appendUtf8(out, kCp1250Unicode[c]);
    }
    return out;
}

// Example: 0x161 is below 0x800, so it takes two bytes, 0xC0|(0x161>>6) = 0xC5 and
// 0x80|(0x161&0x3F) = 0xA1. A code point from 0x110000 up appends nothing.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8ToCp1250(std::string_view s) {
    // The reverse table is built once, on first use, from the bytes 0x80..0xFF that have a code
    // point. Lookup scans it linearly and the first match wins.
    static const auto reverse = [] {
        std::vector<std::pair<uint32_t, unsigned char>> r;
        for (int b = 0x80; b < 256; ++b)
            if (kCp1250Unicode[b] != 0xFFFD) r.emplace_back(kCp1250Unicode[b], static_cast<unsigned char>(b));
        return r;
    }();
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A byte from 0x80 to 0xBF in lead position gets length 1, which the check below rejects.
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        uint32_t u = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : c & 0x1F;
        // A sequence cut off by the end of the text, or one with a byte that is not a continuation
        // byte, is rejected. Only its lead byte is consumed, so decoding resumes at the next byte.
        bool ok = len > 1 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            u = (u << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back('?');  // a stray byte that is not UTF-8
            ++i;
            continue;
        }
        i += len;
        // A well-formed code point with no byte in the code page becomes '?' and its whole
        // sequence is consumed.
        char mapped = '?';
        for (const auto& [uni, byte] : reverse)
            if (uni == u) {
                mapped = static_cast<char>(byte);
                break;
            }
        out.push_back(mapped);
    }
    return out;
}

// One generator serves randomBelow, randomUnit and listPick alike. It is seeded from random_device
// on first use, and seedRandom reseeds it so that sequences can be repeated.
static std::mt19937_64& rng() {
    static std::mt19937_64 gen{std::random_device{}()};
    return gen;
}

uint32_t randomBelow(uint32_t n) {
    if (n == 0) return 0;
    return static_cast<uint32_t>(std::uniform_int_distribution<uint64_t>(0, n - 1)(rng()));
}

double randomUnit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng()); }

void seedRandom(uint64_t seed) { rng().seed(seed); }

} // namespace qm
