// The melody notation, durations, instrument names, the last-used settings and the channel pool.
#include "sound/melody.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "interp/dictionary.h"
#include "values/language.h"
#include "values/logo_error.h"
#include "values/value.h"

namespace qm {

int32_t melodyDuration(uint16_t tempo, int32_t length, bool dotted) {
    // A whole note lasts four beats: 240000 ms a minute / tempo, rounded to the nearest.
    const int32_t t = std::max<int32_t>(tempo, 1);
    const int32_t whole = 240000 / std::max(length, 1);
    // Rounds to the nearest millisecond by adding half the tempo before dividing: at tempo 120 a
    // quarter note gives whole = 60000 and (60000 + 60) / 120 = 500 ms, an eighth 250 ms, and a
    // dotted quarter 500 + 250 = 750 ms.
    int32_t ms = (whole + t / 2) / t;
    if (dotted) ms += ms / 2;
    return ms;
}

namespace {

[[noreturn]] void badElement(const std::string& element) { throw eLogoException(erBadValue, element, true); }

// n & (n - 1) clears the lowest set bit, so it is zero only for a single bit: 8 & 7 = 0 is
// accepted, 12 & 11 = 8 is not; with the bounds this allows 1, 2, 4, 8, 16, 32 and 64.
bool isPowerOfTwoLength(int64_t n) { return n >= 1 && n <= 64 && (n & (n - 1)) == 0; }

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal value of a run of digits, at most a little above any limit that is checked.
int64_t digitsValue(const std::string& s) {
    int64_t v = 0;
    // The clamp keeps v at or below 10000000 before each multiply, so v * 10 + 9 never overflows
    // however long the run, and any clamped value still fails every range check that follows.
    for (char c : s) v = std::min<int64_t>(v * 10 + (c - '0'), 10000000);
    return v;
}

// Only called with a note letter, so the default covers B and H; C is 1 and B is 12, which
// applyMelodyElement adds to 36 + 12 * octave.
int32_t semitoneOf(char letter) {
    switch (letter) {
    case 'C': return 1;
    case 'D': return 3;
    case 'E': return 5;
    case 'F': return 6;
    case 'G': return 8;
    case 'A': return 10;
    default: return 12;  // B and H
    }
}

// The tempo moves by the tempo change after every note or rest while it stays at 2 or more.
void afterNoteOrRest(MelodySettings& s) {
    if (s.tempoChange == 0) return;
    const int64_t t = int64_t(s.tempo) + s.tempoChange;
    // A result below 2 leaves the tempo as it was rather than clamping it: tempo 3 with change -5
    // gives -2, so the tempo stays 3, while 65530 with change +10 is held at 65535.
    if (t >= 2) s.tempo = static_cast<uint16_t>(std::min<int64_t>(t, 65535));
}

// The names of a dictionary entry: words, or several words in square brackets.
std::vector<std::string> entryNames(const std::string& entry) {
    std::vector<std::string> out;
    size_t i = 0;
    // Example: "[grand piano] keys" gives "grand piano" and "keys"; an unclosed "[" takes the rest
    // of the entry, and empty brackets add nothing.
    while (i < entry.size()) {
        while (i < entry.size() && entry[i] == ' ') ++i;
        if (i >= entry.size()) break;
        if (entry[i] == '[') {
            const size_t close = entry.find(']', i + 1);
            const size_t end = close == std::string::npos ? entry.size() : close;
            std::string name = entry.substr(i + 1, end - i - 1);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            while (!name.empty() && name.front() == ' ') name.erase(name.begin());
            if (!name.empty()) out.push_back(name);
            i = close == std::string::npos ? entry.size() : close + 1;
        } else {
            size_t e = i;
            while (e < entry.size() && entry[e] != ' ') ++e;
            out.push_back(entry.substr(i, e - i));
            i = e;
        }
    }
    return out;
}

int32_t instrumentByName(const std::string& name) {
    static const std::pair<const char*, int32_t> kBuiltIn[] = {{"piano", 0}, {"organ", 16}, {"guitar", 25}};
    for (const auto& [n, program] : kBuiltIn)
        if (sameName(name, n)) return program;
    // Programs are tried in order 0..127 and the first entry containing the name wins, so a name
    // listed under two programs selects the lower one; each call may query the dictionary up to
    // 128 times.
    for (int32_t program = 0; program < 128; ++program)
        for (const std::string& n : entryNames(dictGet("InstrumentNames", std::to_string(program))))
            if (sameName(name, n)) return program;
    return -1;
}

} // namespace

int32_t instrumentNumber(const std::string& text, int32_t limit) {
    // Only plain digits count as a number here; "-1" or "+5" is looked up as a name and ends in a
    // bad-value error.
    if (allDigits(text)) {
        const int64_t v = digitsValue(text);
        // Compared after clamping, so a very long digit run also fails this check and is reported
        // with the text as written.
        if (v > limit) {
            Ref<tlogoobject> number = makeWord(text);
            throw eLogoException(erMinMax, 0, limit, number.get());
        }
        return static_cast<int32_t>(v);
    }
    const int32_t program = instrumentByName(text);
    if (program < 0) throw eLogoException(erBadValue, text, true);
    return program;
}

int32_t instrumentNumber(tlogoobject* v, int32_t limit) {
    if (v->IsList()) {
        // A name of several words given as a list.
        std::string name = v->PrintText(false);
        const int32_t program = instrumentByName(name);
        if (program < 0) throw eLogoException(erBadValue, v);
        return program;
    }
    if (v->IsNumber()) {
        // A non-integer number gets the range error, not the bad-value error a name would get.
        if (!v->IsInteger()) throw eLogoException(erMinMax, 0, limit, v);
        const int32_t n = v->ToInt();
        if (n < 0 || n > limit) throw eLogoException(erMinMax, 0, limit, v);
        return n;
    }
    const int32_t program = instrumentByName(v->PrintText(false));
    if (program < 0) throw eLogoException(erBadValue, v);
    return program;
}

MelodyStep applyMelodyElement(MelodySettings& s, const std::string& element, bool deviceOpen) {
    size_t i = 0;
    while (i < element.size() && element[i] >= '0' && element[i] <= '9') ++i;
    int32_t length = s.length;
    // A length prefix applies to this element only and is not stored in s.length; a prefix of 0
    // (or "00") means no prefix.
    if (i > 0) {
        const int64_t given = digitsValue(element.substr(0, i));
        if (given != 0) {
            if (!isPowerOfTwoLength(given)) badElement(element);
            length = static_cast<int32_t>(given);
        }
    }
    // An empty element or one made only of digits has no letter and is rejected here.
    if (i >= element.size()) badElement(element);
    // Lower-case letters are accepted through toupper; the rest of the element keeps its case.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(element[i])));
    if (!std::strchr("CDEFGABHPROTLSWIV", letter)) badElement(element);
    const std::string rest = element.substr(i + 1);
    MelodyStep step;
    switch (letter) {
    // Trace of "8C#.": length 8, semitone 1 becomes 2, octave 3 gives note 36 + 36 + 2 = 74, and
    // at tempo 120 the eighth is 250 ms, dotted 375 ms.
    case 'C': case 'D': case 'E': case 'F': case 'G': case 'A': case 'B': case 'H': {
        int32_t semitone = semitoneOf(letter);
        int32_t octave = s.octave;
        size_t j = 0;
        if (j < rest.size() && rest[j] == '#') {
            ++j;
            if (++semitone == 13) {
                semitone = 1;
                // B# in octave 6 cannot move up, so it stays on that B: note 36 + 72 + 12 = 120.
                if (++octave > 6) {  // above the highest octave: its highest B
                    octave = 6;
                    semitone = 12;
                }
            }
        } else if (j < rest.size() && (rest[j] == 'b' || rest[j] == 'B')) {
            ++j;
            if (--semitone == 0) {
                if (octave > 0) {
                    semitone = 12;
                    --octave;
                } else {
                    semitone = 1;  // below the lowest C: that C
                }
            }
        }
        bool dotted = false;
        if (j < rest.size() && rest[j] == '.') {
            dotted = true;
            ++j;
        }
        // Anything left after one accidental and one dot is an error, e.g. "C#b" or "C..".
        if (j != rest.size()) badElement(element);
        step.kind = MelodyStep::Note;
        step.note = 36 + 12 * octave + semitone;
        step.ms = melodyDuration(s.tempo, length, dotted);
        afterNoteOrRest(s);
        return step;
    }
    case 'P': {
        // Only an optional dot may follow P; "P." is a dotted rest.
        if (!rest.empty() && rest != ".") badElement(element);
        step.kind = MelodyStep::Rest;
        step.ms = melodyDuration(s.tempo, length, rest == ".");
        afterNoteOrRest(s);
        return step;
    }
    case 'R':
        if (!rest.empty()) badElement(element);
        // R resets to the built-in defaults, not to the last-used settings, and returns an
        // Instrument step so the default program is sent too.
        s = MelodySettings();
        step.kind = MelodyStep::Instrument;
        step.instrument = s.instrument;
        return step;
    case 'O':
        // A bare "O" sets octave 0; "O#" and "Ob" step one octave and fail at the ends instead of
        // clamping.
        if (rest.empty()) {
            s.octave = 0;
        } else if (rest == "#") {
            if (s.octave >= 6) badElement(element);
            ++s.octave;
        } else if (rest == "b" || rest == "B") {
            if (s.octave <= 0) badElement(element);
            --s.octave;
        } else {
            if (!allDigits(rest) || digitsValue(rest) > 6) badElement(element);
            s.octave = static_cast<int32_t>(digitsValue(rest));
        }
        return step;
    case 'T':
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
            const std::string digits = rest.substr(1);
            // A sign without digits changes by one: "T+" gives +1 and "T-3" gives -3.
            int64_t by = 1;
            if (!digits.empty()) {
                if (!allDigits(digits) || digitsValue(digits) > 65535) badElement(element);
                by = digitsValue(digits);
            }
            s.tempoChange = static_cast<int32_t>(rest[0] == '-' ? -by : by);
        } else {
            // A bare "T" fails here, since an empty rest is not all digits; an absolute tempo also
            // cancels any running tempo change.
            if (!allDigits(rest)) badElement(element);
            const int64_t t = digitsValue(rest);
            if (t < 1 || t > 65535) badElement(element);
            s.tempo = static_cast<uint16_t>(t);
            s.tempoChange = 0;
        }
        return step;
    case 'L':
        // "L" alone fails, because an empty run is not all digits.
        if (!allDigits(rest) || !isPowerOfTwoLength(digitsValue(rest))) badElement(element);
        s.length = static_cast<int32_t>(digitsValue(rest));
        return step;
    case 'S':
        // S changes nothing and asks for nothing.
        if (!rest.empty()) badElement(element);
        return step;
    case 'W': {
        size_t a = 0, b = rest.size();
        while (a < b && rest[a] == ' ') ++a;
        while (b > a && rest[b - 1] == ' ') --b;
        // Only spaces are trimmed; a W with no name gives a None step, so nothing is played.
        if (a < b) {
            step.kind = MelodyStep::Wave;
            step.wave = rest.substr(a, b - a);
        }
        return step;
    }
    case 'I': {
        if (rest.empty()) badElement(element);
        // Without a device the name is not looked up at all, so an unknown instrument passes
        // silently; with one, 128 is allowed as the silent program.
        if (!deviceOpen) return step;
        s.instrument = instrumentNumber(rest, 128);
        step.kind = MelodyStep::Instrument;
        step.instrument = s.instrument;
        return step;
    }
    default: {  // V
        if (!allDigits(rest) || digitsValue(rest) > 127) badElement(element);
        // The value is checked even when no device is open, but only stored when one is.
        if (deviceOpen) s.volume = static_cast<int32_t>(digitsValue(rest));
        return step;
    }
    }
}

MelodySettings& lastUsedMelodySettings() {
    // One shared object for the whole program, created on first use; this function adds no locking
    // of its own.
    static MelodySettings s;
    return s;
}

// ---- the channel pool ----

namespace {
// Guarded by its own mutex; free[c] marks channel c as available and instrument[c] is the last
// program recorded for it.
struct PoolSlots {
    std::mutex mutex;
    bool free[16];
    int32_t instrument[16];
    PoolSlots() {
        std::fill(std::begin(free), std::end(free), true);
        std::fill(std::begin(instrument), std::end(instrument), 0);
    }
};
PoolSlots& slots() {
    static PoolSlots p;
    return p;
}
} // namespace

MidiChannelPool& midiChannelPool() {
    static MidiChannelPool pool;
    return pool;
}

int32_t MidiChannelPool::acquire() {
    PoolSlots& p = slots();
    std::lock_guard<std::mutex> g(p.mutex);
    // Scans from channel 0, so the lowest free channel is always handed out first.
    for (int32_t c = 0; c < 16; ++c) {
        if (p.free[c]) {
            p.free[c] = false;
            return c;
        }
    }
    return -1;
}

void MidiChannelPool::release(int32_t channel) {
    // Out-of-range channels, including the -1 from a full pool, are ignored; the recorded
    // instrument is kept for the next user.
    if (channel < 0 || channel > 15) return;
    PoolSlots& p = slots();
    std::lock_guard<std::mutex> g(p.mutex);
    p.free[channel] = true;
}

int32_t MidiChannelPool::freeCount() {
    PoolSlots& p = slots();
    std::lock_guard<std::mutex> g(p.mutex);
    return static_cast<int32_t>(std::count(std::begin(p.free), std::end(p.free), true));
}

void MidiChannelPool::setInstrument(int32_t channel, int32_t program) {
    if (channel < 0 || channel > 15) return;
    PoolSlots& p = slots();
    std::lock_guard<std::mutex> g(p.mutex);
    p.instrument[channel] = program;
}

std::vector<std::pair<int32_t, int32_t>> MidiChannelPool::inUse() {
    PoolSlots& p = slots();
    std::lock_guard<std::mutex> g(p.mutex);
    std::vector<std::pair<int32_t, int32_t>> out;
    // Pairs are (channel, program), in ascending channel order.
    for (int32_t c = 0; c < 16; ++c)
        if (!p.free[c]) out.emplace_back(c, p.instrument[c]);
    return out;
}

int32_t freeMelodyChannels() { return midiChannelPool().freeCount(); }

} // namespace qm
