// Timers, the date and the time: resettimer, timer, date, time, dateWord and timeWord,
// with the regional patterns and the names of days and months of the language.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <vector>

#include "primitives/control_support.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "primitives/options.h"
#include "primitives/primitives.h"
#include "primitives/registry.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// The timer table: entry 0 is the unnamed timer, made with the main object.
struct Timer {
    // Compared with sameName. Only entry 0 has the empty name, since timerNamed never appends an
    // empty one.
    std::string name;
    // Set on creation and by resettimer. timer measures from here on the steady clock, so changes
    // to the wall clock don't move it.
    Clock::time_point start;
};
// Function-local static table, created on first use with the unnamed timer already in it. No code
// here removes entries.
std::vector<Timer>& timers() {
    static std::vector<Timer> table{{std::string(), Clock::now()}};
    return table;
}

// Returns the timer for name, appending one that starts now if none matches; fresh tells the
// caller the entry was just added. The empty name always yields entry 0, and the loop skips that
// entry because its name is empty.
Timer& timerNamed(const std::string& name, bool& fresh) {
    fresh = false;
    std::vector<Timer>& table = timers();
    if (name.empty()) return table[0];
    for (Timer& t : table)
        if (!t.name.empty() && sameName(t.name, name)) return t;
    fresh = true;
    table.push_back({name, Clock::now()});
    return table.back();
}

// The name is the printed text of the one optional input; with none it is empty and selects the
// unnamed timer. More than one input throws erTooManyInputs with the primitive's dictionary name.
std::string timerName(ProcessContext& cx, int32_t n, const char* internalName) {
    if (n > 1) throw eLogoException::withName(erTooManyInputs, firstWord("dict", internalName));
    return n == 1 ? input(cx, n, 0)->PrintText(false) : std::string();
}

void primResettimer(ProcessContext& cx, int32_t n) {
    bool fresh;
    // A name not seen before gets a new entry here, so resettimer also creates named timers.
    timerNamed(timerName(cx, n, "resettimer"), fresh).start = Clock::now();
    finish(cx, n, nullptr);
}

// Milliseconds, or rounded to hundredths or tenths of a second in those elapse units.
void primTimer(ProcessContext& cx, int32_t n) {
    bool fresh;
    Timer& t = timerNamed(timerName(cx, n, "timer"), fresh);
    const int64_t ms =
        fresh ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.start).count();
    // Rounds to the nearest unit. With 10 units per second msPerUnit is 100, so 1249 ms gives
    // (1249 + 50) / 100 = 12; with 1000 units the result is the milliseconds themselves.
    const int64_t msPerUnit = 1000 / ellapseUnitsPerSecond();
    finish(cx, n, makeInt(static_cast<int32_t>((ms + msPerUnit / 2) / msPerUnit)));
}

struct Now {
    std::tm local{};
    int32_t ms = 0;
};
// Reads the wall clock once and splits it into local calendar fields and the milliseconds within
// the current second, so both describe the same instant.
Now now() {
    const auto t = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    Now r;
    localtime_r(&secs, &r.local);
    r.ms = static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000);
    return r;
}

// Milliseconds in the time unit, rounded, at most the unit's largest value.
int32_t fractionOf(int32_t ms) {
    // With 100 units per second per is 10, so 996 ms rounds to 100 and the min brings it back to
    // 99, keeping the fraction below a full second.
    const int32_t units = engineOptions().timeUnitsPerSecond;
    const int32_t per = 1000 / units;
    return std::min((ms + per / 2) / per, units - 1);
}

tLogoList* numberList(std::initializer_list<int32_t> numbers) {
    ListBuilder b;
    for (int32_t v : numbers) b.append(makeInt(v));
    return b.finish();
}

void primDate(ProcessContext& cx, int32_t n) {
    const Now t = now();
    // Year in full, month 1 to 12, day of month, then the weekday with 0 for Sunday as tm_wday
    // gives it.
    Ref<tLogoList> l = numberList({t.local.tm_year + 1900, t.local.tm_mon + 1, t.local.tm_mday, t.local.tm_wday});
    finish(cx, n, l.get());
}

void primTime(ProcessContext& cx, int32_t n) {
    const Now t = now();
    // Hours 0 to 23, minutes, seconds, then the fraction in time units from fractionOf.
    Ref<tLogoList> l = numberList({t.local.tm_hour, t.local.tm_min, t.local.tm_sec, fractionOf(t.ms)});
    finish(cx, n, l.get());
}

// Strips spaces and tabs only, not other whitespace, from both ends; text that is all blanks
// becomes empty.
std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The elements of a list in order; an empty list gives an empty vector. The caller must already
// have checked that the value is a list.
std::vector<tlogoobject*> elements(tlogoobject* list) {
    std::vector<tlogoobject*> out;
    for (tLogoList* c = list->IsEmpty() ? nullptr : static_cast<tLogoList*>(list); c; c = c->rest)
        out.push_back(c->element);
    return out;
}

// Pads values below 10 with one zero: 7 gives "07", 12 stays "12".
std::string twoDigits(int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The regional settings of the platform's "intl" section, as this engine keeps them: one
// pattern for short and long dates, a 24-hour clock with ":" and leading zeros, and no
// morning or afternoon designators.
constexpr const char* kShortDatePattern = "dd.mm.yyyy";
constexpr const char* kLongDatePattern = "dd.mm.yyyy";
constexpr int kTwentyFourHourClock = 1;  // 0: a 12-hour clock
constexpr const char* kTimeSeparator = ":";
constexpr const char* kMorning = "";
constexpr const char* kAfternoon = "";
// 1 makes defaultTimePattern use two-letter codes, so each part shows two digits.
constexpr int kLeadingZero = 1;

// month runs 1 to 12. Leap years follow the Gregorian rule: 2024 and 2000 have a 29-day February,
// 1900 does not.
int daysInMonth(int month, int year) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Day and month names come from the interface dictionary, group "dates".
std::string dateName(const char* prefix, int index) { return uiString("dates", prefix + std::to_string(index)); }

// weekday runs 0 for Sunday to 6, as weekdayOf and tm_wday give it.
struct DateParts {
    int day, month, year, weekday;
};

// The weekday of a date of the Gregorian calendar, 0 for Sunday.
int weekdayOf(int day, int month, int year) {
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year, so a leap day falls at that
    // year's end. For 1 January 2000 the year becomes 1999: 1999 + 499 - 19 + 4 + 0 + 1 = 2484,
    // and 2484 % 7 = 6, a Saturday.
    if (month < 3) --year;
    const int y = year;
    const int w = (y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7;
    // w is negative only for negative years; adding 7 keeps the result in 0 to 6.
    return w < 0 ? w + 7 : w;
}

// Walks the pattern once. Quoted text is copied, runs of d, m or y in either case become date
// fields, and every other character is copied. With "dd.mm.yyyy" and 5 March 2024 the result is
// "05.03.2024".
std::string formatDate(const std::string& pattern, const DateParts& d) {
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {  // quoted text as it stands
            size_t end = pattern.find(c, i + 1);
            // An unclosed quote copies the rest of the pattern; i then passes the end and the loop
            // stops.
            if (end == std::string::npos) end = pattern.size();
            out += pattern.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != 'd' && lower != 'm' && lower != 'y') {
            out.push_back(c);
            ++i;
            continue;
        }
        // run is the length of the run of the same letter ignoring case, so "Dd" counts as two.
        size_t run = 1;
        while (i + run < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + run])) == lower) ++run;
        i += run;
        if (lower == 'd') {
            // d shows the day and dd pads it. ddd and longer show the short or full weekday name,
            // chosen by weekday rather than by day.
            if (run == 1) out += std::to_string(d.day);
            else if (run == 2) out += twoDigits(d.day);
            else out += dateName(run == 3 ? "shortday" : "day", d.weekday);
        } else if (lower == 'm') {
            if (run == 1) out += std::to_string(d.month);
            else if (run == 2) out += twoDigits(d.month);
            else out += dateName(run == 3 ? "shortmonth" : "month", d.month);
        } else {
            // y and yy give the last two digits; adding 100 before the second modulo keeps
            // negative years within 00 to 99.
            if (run <= 2) out += twoDigits(((d.year % 100) + 100) % 100);
            else {
                std::string year = std::to_string(d.year);
                // Three or more y show the full year padded to four digits, so year 5 gives
                // "0005".
                if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
                out += year;
            }
        }
    }
    return out;
}

// Only an integer number passes; words, lists and reals throw erExpectNumber with the value.
int32_t wholeNumber(tlogoobject* v) {
    if (!v->IsNumber() || !v->IsInteger()) throw eLogoException(erExpectNumber, v);
    return v->ToInt();
}

// (dateWord [pattern [date]])
void primDateWord(ProcessContext& cx, int32_t n) {
    if (n > 2) throw eLogoException::withName(erTooManyInputs, firstWord("dict", "dateWord"));
    bool hasDate = true;
    DateParts d{};
    // The date input is checked before the pattern input is read, so a bad date is reported first.
    if (n == 2) {
        tlogoobject* date = input(cx, n, 1);
        if (!date->IsList()) throw eLogoException(erExpectList, date);
        const std::vector<tlogoobject*> e = elements(date);
        if (e.empty()) {
            // An empty date list turns formatting off: the result is the pattern text itself.
            hasDate = false;
        } else {
            // Three or four elements: day 1 to 31, month 1 to 12, a whole year and an optional
            // weekday.
            if (e.size() < 3 || e.size() > 4) throw eLogoException(erBadStructure, date);
            d.day = e[0]->ToIntRange(1, 31);
            d.month = e[1]->ToIntRange(1, 12);
            d.year = wholeNumber(e[2]);
            // A two-digit year is of this century up to the threshold, of the last above it.
            if (d.year >= 0 && d.year <= 98) d.year += d.year > engineOptions().thresholdY2k ? 1900 : 2000;
            // The fourth element is only range-checked to 0 to 6; the weekday shown always comes
            // from weekdayOf below.
            if (e.size() == 4) e[3]->ToIntRange(0, 6);
            // The day must exist in that month and year, so 29 2 2023 throws erBadStructure while
            // 29 2 2024 passes.
            if (d.day > daysInMonth(d.month, d.year)) throw eLogoException(erBadStructure, date);
            d.weekday = weekdayOf(d.day, d.month, d.year);
        }
    } else {
        const Now t = now();
        // Without a date input the current local date is used.
        d = {t.local.tm_mday, t.local.tm_mon + 1, t.local.tm_year + 1900, t.local.tm_wday};
    }
    std::string pattern = kLongDatePattern;
    if (n >= 1) {
        tlogoobject* p = input(cx, n, 0);
        std::string text;
        // Words and lists both give their printed text, trimmed; any other kind throws
        // erBadStructure.
        if (p->IsWord()) text = trimmed(p->PrintText(false));
        else if (p->IsList()) text = trimmed(p->PrintText(false));
        else throw eLogoException(erBadStructure, p);
        // A blank word selects the short pattern, while a blank list keeps the long one.
        if (!text.empty()) pattern = text;
        else if (p->IsWord()) pattern = kShortDatePattern;
    }
    Ref<tlogoobject> result = makeRawWord(hasDate ? formatDate(pattern, d) : pattern);
    finish(cx, n, result.get());
}

// A time with its parts; -1 marks an absent part.
struct TimeParts {
    int32_t hours = -1, minutes = -1, seconds = -1, fraction = -1;
};

std::string defaultTimePattern(const TimeParts& t, int hour) {
    const int digits = 1 + kLeadingZero;
    // "hhhh" is the hour of a 24-hour clock, "hh" of a 12-hour one.
    std::string p = std::string("hhhh").substr(0, digits + 2 * kTwentyFourHourClock);
    if (t.minutes >= 0) p += kTimeSeparator + std::string("mm").substr(0, digits);
    if (t.seconds >= 0) p += kTimeSeparator + std::string("ss").substr(0, digits);
    if (t.fraction >= 0) p += "." + std::string("xx").substr(0, digits);
    // Both designators are empty here, so nothing is appended.
    if (kTwentyFourHourClock || hour > 11) {
        if (*kAfternoon) p += std::string(" '") + kAfternoon + "'";
    } else if (*kMorning) {
        p += std::string(" '") + kMorning + "'";
    }
    return p;
}

// Replaces every match of code (any case) in text by value.
void replaceCode(std::string& text, const std::string& code, const std::string& value) {
    // code must be upper case, since only the text side is converted. After a match the scan
    // resumes past the inserted value, so the value is never matched again: replacing "HH" by "09"
    // in "hh:HH" gives "09:09".
    for (size_t i = 0; i + code.size() <= text.size();) {
        bool match = true;
        for (size_t k = 0; k < code.size() && match; ++k)
            match = std::toupper(static_cast<unsigned char>(text[i + k])) == code[k];
        if (match) {
            text.replace(i, code.size(), value);
            i += value.size();
        } else {
            ++i;
        }
    }
}

// Absent parts are shown as 0. The pattern is split at single quotes into pieces that alternate
// unquoted and quoted, starting unquoted. Only unquoted pieces get their codes replaced.
std::string formatTime(const std::string& pattern, const TimeParts& t) {
    const int32_t h = std::max(t.hours, 0), m = std::max(t.minutes, 0), s = std::max(t.seconds, 0);
    const int32_t f = std::max(t.fraction, 0);
    // The 12-hour value: 0 and 12 give 12, 13 gives 1.
    const int32_t h12 = h % 12 == 0 ? 12 : h % 12;
    const int32_t units = engineOptions().timeUnitsPerSecond;
    std::string frac = std::to_string(f);
    // The padded fraction has as many digits as the unit needs: 3 for milliseconds, 2 for
    // hundredths, 1 otherwise. So 7 hundredths give "07".
    const size_t fracDigits = units == 1000 ? 3 : units == 100 ? 2 : 1;
    while (frac.size() < fracDigits) frac = "0" + frac;
    // A doubled quote stands for a quote; single quotes open and close copied text.
    constexpr char kQuoteMark = '\x01';
    std::string p = pattern;
    // Doubled quotes first become a marker byte, so the split below ignores them; the marker turns
    // back into one quote at the end.
    for (size_t i; (i = p.find("''")) != std::string::npos;) p.replace(i, 2, 1, kQuoteMark);
    std::string out;
    bool quoted = false;
    size_t start = 0;
    // i runs one past the end, so the last piece is flushed even without a closing quote.
    for (size_t i = 0; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '\'') continue;
        std::string piece = p.substr(start, i - start);
        if (!quoted) {
            // Longest codes come first, so "HHHH" is replaced before "HH" or "H" could match part
            // of it. HHHH and HHH give the 24-hour hour, HH and H the 12-hour hour.
            const std::pair<const char*, std::string> codes[] = {
                {"HHHH", twoDigits(h)}, {"HHH", std::to_string(h)}, {"HH", twoDigits(h12)}, {"H", std::to_string(h12)},
                {"MM", twoDigits(m)},   {"M", std::to_string(m)},   {"SS", twoDigits(s)},   {"S", std::to_string(s)},
                {"XX", frac},           {"X", std::to_string(f)},
            };
            for (const auto& [code, value] : codes) replaceCode(piece, code, value);
        }
        out += piece;
        quoted = !quoted;
        start = i + 1;
    }
    std::replace(out.begin(), out.end(), kQuoteMark, '\'');
    return out;
}

// (timeWord [pattern [time]])
void primTimeWord(ProcessContext& cx, int32_t n) {
    if (n > 2) throw eLogoException::withName(erTooManyInputs, firstWord("dict", "timeWord"));
    const int32_t units = engineOptions().timeUnitsPerSecond;
    TimeParts t;
    if (n == 2) {
        tlogoobject* time = input(cx, n, 1);
        if (!time->IsList()) throw eLogoException(erExpectList, time);
        const std::vector<tlogoobject*> e = elements(time);
        if (e.size() > 4) throw eLogoException(erBadStructure, time);
        int32_t* parts[] = {&t.hours, &t.minutes, &t.seconds, &t.fraction};
        // Hours may be 24. Parts beyond those given stay -1, so [14 30] leaves seconds and
        // fraction absent, and an empty list leaves every part absent.
        const int32_t highest[] = {24, 59, 59, units - 1};
        for (size_t i = 0; i < e.size(); ++i) *parts[i] = e[i]->ToIntRange(0, highest[i]);
    } else {
        const Now now_ = now();
        // Without a time input the current local time is used, fraction included.
        t = {now_.local.tm_hour, now_.local.tm_min, now_.local.tm_sec, fractionOf(now_.ms)};
    }
    bool emptyWordPattern = false;
    std::string pattern;
    if (n >= 1) {
        tlogoobject* p = input(cx, n, 0);
        if (p->IsWord()) {
            pattern = trimmed(p->PrintText(false));
            emptyWordPattern = pattern.empty();
        } else if (p->IsList()) {
            const std::vector<tlogoobject*> e = elements(p);
            // A list of exactly two lists holds a morning and an afternoon pattern, chosen by
            // hours above 11.
            if (e.size() == 2 && e[0]->IsList() && e[1]->IsList()) {
                // A morning and an afternoon pattern.
                if (t.hours < 0) {
                    // With no hours to choose by, the pair input itself is the result.
                    finish(cx, n, p);
                    return;
                }
                pattern = trimmed(e[t.hours > 11 ? 1 : 0]->PrintText(false));
            } else {
                pattern = trimmed(p->PrintText(false));
            }
        } else {
            throw eLogoException(erBadStructure, p);
        }
    }
    // The current time keeps its fraction only for an empty word pattern; a given time keeps
    // whatever fraction it lists.
    if (!emptyWordPattern && n < 2) t.fraction = -1;
    Ref<tlogoobject> result;
    // An empty pattern means the default pattern.
    if (pattern.empty()) {
        // Hours are absent only when an empty time list was given. The result is then the default
        // pattern itself, unformatted, with minutes and seconds always present and the fraction
        // only for an empty word pattern.
        if (t.hours < 0) {
            TimeParts shape = t;
            if (emptyWordPattern) shape.fraction = 0;
            shape.minutes = shape.seconds = 0;
            // On a 12-hour clock the result is the list of the morning and afternoon defaults.
            if (!kTwentyFourHourClock) {
                ListBuilder pair;
                Ref<tlogoobject> am = makeRawWord(defaultTimePattern(shape, 0));
                Ref<tlogoobject> pm = makeRawWord(defaultTimePattern(shape, 12));
                pair.append(am.get());
                pair.append(pm.get());
                result = pair.finish();
                finish(cx, n, result.get());
                return;
            }
            pattern = defaultTimePattern(shape, 0);
        } else {
            pattern = defaultTimePattern(t, t.hours);
        }
    }
    // Without hours the pattern is returned as it stands. Otherwise formatTime fills it: time [14
    // 30] with "hhhh:mm" gives "14:30".
    result = makeRawWord(t.hours < 0 ? pattern : formatTime(pattern, t));
    finish(cx, n, result.get());
}

// Each handler checks its own inputs: resettimer and timer take at most one, dateWord and timeWord
// at most two, and date and time read none.
const PrimitiveRow kTimePrimitives[] = {
    {"resettimer", DescKind::Main, 0, true, etFun, primResettimer},
    {"timer", DescKind::Main, 0, true, etFun, primTimer},
    {"date", DescKind::Main, 0, false, etFun, primDate},
    {"time", DescKind::Main, 0, false, etFun, primTime},
    {"dateWord", DescKind::Main, 0, true, etFun, primDateWord},
    {"timeWord", DescKind::Main, 0, true, etFun, primTimeWord},
};

} // namespace

void registerTimePrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kTimePrimitives); }

} // namespace qm
