// The reader, the show form and number text: reading back what is shown, tokens at the
// edges of numbers and escapes, and equality rules.
#include <gtest/gtest.h>

#include "values/number_text.h"
#include "values/reader.h"
#include "test_engine.h"

namespace qm {
namespace {

using ReaderTest = testing::EngineFixture;

// The items of a text, each in its show form, separated by "|" marks.
std::string items(std::string_view text) {
    // The items are joined with " ~ " between them, not "|". An empty result gives "".
    Ref<tLogoList> l = parse(text);
    std::string s;
    // An empty list is treated as having no items, so its cell is never shown.
    for (tLogoList* c = l->IsEmpty() ? nullptr : l.get(); c; c = c->rest) {
        if (!s.empty()) s += " ~ ";
        s += c->element->ShowText(true);
    }
    return s;
}

// A text to read, and what it must show as: for ShowFormExamples, the show form of a word with
// that text instead.
struct TokenCase {
    const char* text;
    const char* shown;
};

TEST_F(ReaderTest, TokensAreSplitAsTheStatesSay) {
    // A minus right after a number splits off as an operator ("3-4") but starts a number after a
    // blank ("3 -4"). A decimal escape ends at a dot ("\\65.x" gives Ax). An unclosed bar runs to
    // the end ("|abc"), a trailing backslash is dropped, and "1e" or "1e5x" stay words.
    const TokenCase cases[] = {
        {"3-4", "3 ~ - ~ 4"},
        {"3 -4", "3 ~ -4"},
        {"-5", "-5"},
        {"a+b", "a ~ + ~ b"},
        {"ab\"c", "ab ~ \"c"},
        {"\\65.x", "Ax"},
        {"|a b|", "|a b|"},
        {"||", "||"},
        {"1e", "1e"},
        {"1e5x", "1e5x"},
        {"1.5", "1.5"},
        {"1.5 ", "1.5"},
        {"<= <> >= < >", "<= ~ <> ~ >= ~ < ~ >"},
        {"|abc", "abc"},
        {"abc\\", "abc"},
        {"\\65", "A"},
        {"x\\300y", "x\\30.y"},  // 300 is too big: the last digit is dropped
        {"[a [b c]] d", "[a [b c]] ~ d"},
        {"\"", "\""},
        {"\"[a]", "\" ~ [a]"},
        {"(a)", "( ~ a ~ )"},
        {"a;b", "a ~ ; ~ b"},
        {"007", "007"},
    };
    for (const auto& c : cases) EXPECT_EQ(items(c.text), c.shown) << "text: " << c.text;
}

// 3000000000 is past the 32-bit integer range and reads as a real, while both 32-bit limits stay
// integers. Each number prints with the text it was read from, so 007 and 1.50 are not normalised.
TEST_F(ReaderTest, NumbersKeepTheirTextAndKind) {
    Ref<tLogoList> l = parse("007 1.50 3000000000 2147483647 -2147483648 1e7");
    ValueKind kinds[] = {ValueKind::Int, ValueKind::Real, ValueKind::Real, ValueKind::Int, ValueKind::Int,
                         ValueKind::Real};
    const char* texts[] = {"007", "1.50", "3000000000", "2147483647", "-2147483648", "1e7"};
    int i = 0;
    // The loop walks all six items and relies on parse giving exactly these six.
    for (tLogoList* c = l.get(); c; c = c->rest, ++i) {
        EXPECT_EQ(c->element->vkind, kinds[i]) << texts[i];
        EXPECT_EQ(c->element->PrintText(false), texts[i]);
    }
}

// The words include the empty word, tabs, carriage returns, control bytes, a byte above 127 and
// lone delimiters, each of which must come back as one item with the same text.
TEST_F(ReaderTest, ShowFormReadsBackAsTheSameWord) {
    const std::string words[] = {"a b",   "\"a b",  "a|b", "x+1",  "\t",     "a\tb", "",     "<>",   "a]b",
                                 "a\\b",  "a\"b",   "+",   "-3x",  "a\rb",   "ab\t", "[",    "\"\"", "a;b",
                                 "\xb6z", "(a)",    "3",   "-",    "a\x01",  "\x7f", "\"",   "x\"",  "tab\tend"};
    for (const std::string& w : words) {
        Ref<tLogoString> word = makeRawWord(w);
        std::string shown = word->ShowText(true);
        Ref<tLogoList> back = parse(shown);
        ASSERT_FALSE(back->IsEmpty()) << "shown: " << shown;
        EXPECT_EQ(back->rest, nullptr) << "shown as several items: " << shown;
        const std::string& text = back->element->GetText();
        EXPECT_EQ(text, w) << "shown: " << shown;
    }
}

// What a word reads back as from its show form: every line break (CR LF, a lone CR or LF)
// shows as the one line-break mark and comes back as a carriage return.
std::string withLineBreakMark(const std::string& w) {
    // CR LF collapses to one CR and a lone LF becomes CR, so "a\r\nb\n" gives "a\rb\r".
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\n' || w[i] == '\r') {
            out.push_back('\r');
            // Skipping the LF that follows a CR keeps a CR LF pair from counting as two breaks.
            if (w[i] == '\r' && i + 1 < w.size() && w[i + 1] == '\n') ++i;
        } else {
            out.push_back(w[i]);
        }
    }
    return out;
}

// Every word's show form reads back as one word equal to it: random bytes, with the ones
// that need care (zero, line breaks, blanks, delimiters, bars, quotes) made common.
TEST_F(ReaderTest, ShowFormRoundTripOfAnyWord) {
    // The words with NUL bytes are built with an explicit length, since a literal alone would stop
    // at the first NUL.
    const std::string fixed[] = {std::string("a\0b", 3), std::string("\0", 1), std::string("\0\0x", 3),
                                 "\rab", "\nab", "\r\nab", "\r", "a\nb", "a\r\nb\n"};
    const char special[] = {0, '\r', '\n', ' ', '|', '"', '\\', '[', ']', '(', ')', ';', '+', '-', '~', '\t',
                            '\xb6', '1', '.', 'e', ':', '\x1a', '\x7f', 'a'};
    std::vector<std::string> words(std::begin(fixed), std::end(fixed));
    uint32_t state = 12345;
    // A fixed-seed linear congruential generator returning its high 16 bits, so every run tests
    // the same 20000 words.
    auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
    for (int k = 0; k < 20000; ++k) {
        std::string w;
        // Lengths run from 0 to 8, so empty words come up too.
        const uint32_t len = next() % 9;
        for (uint32_t i = 0; i < len; ++i)
            w.push_back(next() % 2 ? special[next() % sizeof special] : static_cast<char>(next() % 256));
        words.push_back(w);
    }
    for (const std::string& w : words) {
        Ref<tLogoString> word = makeRawWord(w);
        const std::string shown = word->ShowText(true);
        Ref<tLogoList> back = parse(shown);
        ASSERT_FALSE(back->IsEmpty()) << "shown: " << shown;
        // ASSERT stops the test at the first word that fails, instead of reporting thousands.
        ASSERT_EQ(back->rest, nullptr) << "shown as several items: " << shown;
        ASSERT_EQ(back->element->GetText(), withLineBreakMark(w)) << "shown: " << shown;
    }
}

// A blank makes the shown word use bars ("|a b|"), and a bar inside is escaped. A tab shows as the
// decimal escape \9, closed with a dot when more of the word follows ("a\\9.b"), so the next
// character is not read as a digit.
TEST_F(ReaderTest, ShowFormExamples) {
    const TokenCase cases[] = {
        {"a b", "|a b|"},
        {"\"a b", "\"|a b|"},
        {"a|b", "a\\|b"},
        {"x+1", "|x+1|"},
        {"\t", "\\9"},
        {"a\tb", "a\\9.b"},
        {"<>", "<>"},
        {"", "||"},
    };
    for (const auto& c : cases) {
        Ref<tLogoString> w = makeRawWord(c.text);
        EXPECT_EQ(w->ShowText(true), c.shown);
    }
}

// Outside file loading, an unclosed list and a stray closing bracket raise different error codes.
TEST_F(ReaderTest, BracketErrors) {
    try {
        Ref<tLogoList> l = parse("[a [b");
        FAIL() << "an open list must not read";
    } catch (eLogoException& e) {
        EXPECT_EQ(e.code, erMissingRBracket);
    }
    try {
        Ref<tLogoList> l = parse("a ]");
        FAIL() << "a stray ] must not read";
    } catch (eLogoException& e) {
        EXPECT_EQ(e.code, erExtraRBracket);
    }
    // When loading a file, open lists are closed at the end of the text. "[a [b" reads as the list
    // [a [b]], which prints inside the result's own brackets.
    ReadOptions loading;
    loading.loadingFile = true;
    Ref<tLogoList> closed = parse("[a [b", loading);
    EXPECT_EQ(closed->PrintText(true), "[[a [b]]]");
}

// Each line becomes a list with its surrounding blanks dropped, and the blank text after the last
// break adds no line.
TEST_F(ReaderTest, LinesAndTokenLines) {
    Ref<tLogoList> lines = parseLines("  print 1\r\nprint [2]\r\n3\r\n  ");
    EXPECT_EQ(lines->PrintText(true), "[[print 1] [print [2]] [3]]");
    // Lists cannot span lines when a text is read line by line.
    EXPECT_THROW(parseLines("print [2\r\n3]"), eLogoException);
    // Line feeds vanish: only carriage returns break lines.
    EXPECT_EQ(lineOfToken("a\r\nb [c\r\nd]", 1), 1);
    EXPECT_EQ(lineOfToken("a\r\nb [c\r\nd]", 2), 2);
    EXPECT_EQ(lineOfToken("a\r\nb [c\r\nd]", 3), 2);
    EXPECT_EQ(lineOfToken("a\r\nb [c\r\nd]", 5), 3);
    EXPECT_EQ(lineOfToken("a\r\nb [c\r\nd]", 6), -1);
}

// Rounding to six significant digits comes first, then the form is chosen. 999999.5 rounds to
// 1000000 and shows as 1E6, while 0.0000099999999 rounds to 0.00001 and stays plain. Decimal
// exponents from -5 to 5 print in full, and others use E.
TEST(NumberText, RealsPrintWithSixSignificantDigits) {
    const std::pair<LReal, const char*> cases[] = {
        {2147483648.0L, "2.14748E9"}, {1e7L, "1E7"},          {1.0L / 3, "0.333333"}, {5.0L, "5"},
        {0.00001L, "0.00001"},        {0.000001L, "1E-6"},    {123456.0L, "123456"},  {1234567.0L, "1.23457E6"},
        {-2.5L, "-2.5"},              {0.0L, "0"},            {1e-300L, "1E-300"},    {999999.5L, "1E6"},
        {1.5e100L, "1.5E100"},        {-0.000012345678L, "-0.0000123457"},
        {500000500000.0L, "5.00001E11"}, {0.1234565L, "0.123457"}, {99999.95L, "100000"},
        {-1e-5L, "-0.00001"},          {0.0000099999999L, "0.00001"}, {123.0L, "123"},  {100.5L, "100.5"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(formatReal(v), text) << static_cast<double>(v);
}

// A leading $ reads hex ("$FF" is 255), and an integer past the 32-bit range reads as a real.
// Surrounding blanks, "0x", "inf", "nan", a bare sign and a dangling exponent all read as no
// number.
TEST(NumberText, ReadingWordsAsNumbers) {
    struct Case {
        const char* text;
        NumberReading::Kind kind;
        double value;
    };
    const Case cases[] = {
        {"12", NumberReading::Integer, 12},   {"-12", NumberReading::Integer, -12}, {"$FF", NumberReading::Integer, 255},
        {"1.5", NumberReading::Real, 1.5},     {".5", NumberReading::Real, 0.5},    {"5.", NumberReading::Real, 5},
        {"1e3", NumberReading::Real, 1000},    {"2147483648", NumberReading::Real, 2147483648.0},
        {"", NumberReading::None, 0},          {"abc", NumberReading::None, 0},     {"1e", NumberReading::None, 0},
        {"inf", NumberReading::None, 0},       {"nan", NumberReading::None, 0},     {"0x10", NumberReading::None, 0},
        {" 1", NumberReading::None, 0},        {"1 ", NumberReading::None, 0},      {"+", NumberReading::None, 0},
    };
    // The value is checked only for the kind that was read, so the cases with no number never
    // compare it.
    for (const auto& c : cases) {
        NumberReading r = readNumberText(c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        if (r.kind == NumberReading::Integer) {
            EXPECT_EQ(r.intValue, c.value) << c.text;
        }
        if (r.kind == NumberReading::Real) {
            EXPECT_DOUBLE_EQ(static_cast<double>(r.realValue), c.value) << c.text;
        }
    }
}

// ToInt rounds halves away from zero and throws outside the integer range. ToBool of a fraction is
// random, so 0.25 should be true about 1000 times in 4000, and the test accepts 700 to 1300.
TEST_F(ReaderTest, ConversionsRoundHalfAwayFromZero) {
    Ref<tlogoobject> a = makeReal(2.5L), b = makeReal(-2.5L);
    EXPECT_EQ(a->ToInt(), 3);
    EXPECT_EQ(b->ToInt(), -3);
    Ref<tlogoobject> huge = makeReal(3e9L);
    EXPECT_THROW(huge->ToInt(), eLogoException);
    Ref<tlogoobject> zero = makeInt(0), one = makeReal(1.0L);
    EXPECT_FALSE(zero->ToBool());
    EXPECT_TRUE(one->ToBool());
    Ref<tlogoobject> quarter = makeReal(0.25L);
    int trues = 0;
    for (int i = 0; i < 4000; ++i) trues += quarter->ToBool();
    EXPECT_GT(trues, 700);
    EXPECT_LT(trues, 1300);
}

// Equal ignores letter case, while EqualExact does not. A word equals a number with the same value
// either way round. Lists compare item by item, so 3 matches 3.0, but a list never equals a word.
// The word TRUE equals the boolean true from both sides.
TEST_F(ReaderTest, EqualityRules) {
    Ref<tlogoobject> abc = makeRawWord("ABC"), low = makeRawWord("abc");
    EXPECT_TRUE(abc->Equal(low.get()));
    EXPECT_FALSE(abc->EqualExact(low.get()));
    Ref<tlogoobject> three = makeRawWord("3"), i3 = makeInt(3), r3 = makeReal(3.0L);
    EXPECT_TRUE(three->Equal(i3.get()));
    EXPECT_TRUE(r3->Equal(i3.get()));
    EXPECT_TRUE(i3->Equal(r3.get()));
    Ref<tLogoList> l1 = parse("[a [b 3]]"), l2 = parse("[a [b 3.0]]");
    EXPECT_TRUE(l1->element->Equal(l2->element));
    EXPECT_FALSE(l1->element->Equal(abc.get()));
    EXPECT_FALSE(abc->Equal(l1->element));
    Ref<tlogoobject> t = makeBool(true), tw = makeRawWord("TRUE");
    EXPECT_TRUE(t->Equal(tw.get()));
    EXPECT_TRUE(tw->Equal(t.get()));
}

// Two million cells make a chain long enough that freeing it one call per cell would exhaust the
// stack.
TEST_F(ReaderTest, LongListsAreFreedWithoutDeepRecursion) {
    ListBuilder b;
    for (int i = 0; i < 2000000; ++i) {
        Ref<tlogoobject> v = makeInt(i);
        b.append(v.get());
    }
    Ref<tLogoList> l = b.finish();
    EXPECT_EQ(l->count(), 2000000);
    l = nullptr;  // must not overflow the stack
}

} // namespace
} // namespace qm
