// The reader: a byte-at-a-time tokenizer with the escape, bar and number states, and
// the list builder on top of it.
#include "values/reader.h"

#include <cstring>
#include <vector>

#include "values/language.h"
#include "values/number_text.h"

namespace qm {

namespace {

// Returned past the end of the buffer; bytes are read as unsigned, so no byte can equal it.
constexpr int kEnd = -1;

struct Token {
    enum Kind { End, LineBreak, Open, Close, Word, Number } kind = End;
    std::string text;
};

bool isDelimiter(int c) {
    // Ends a plain word or a number. c != 0 matters because strchr would otherwise match the
    // terminator.
    return c == kEnd || c == '\r' || c == ' ' || (c >= 0 && std::strchr("\"()*+-/;<=>[]", c) && c != 0);
}
bool isDigit(int c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    // Turns "a\nb" into the single word ab. A tab becomes a space, and a final "\n" becomes a
    // space.
    explicit Lexer(std::string_view text) {
        // Line feeds vanish except as the very last byte, where one reads as a space;
        // other control bytes read as spaces; a NUL ends the text.
        m_buf.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (b == 0) break;
            if (b == '\n') {
                if (i + 1 == text.size()) m_buf.push_back(' ');
                continue;
            }
            if (b < 32 && b != '\r') b = ' ';
            m_buf.push_back(static_cast<char>(b));
        }
    }

    Token next() {
        // separated is true after a space, a line break, "[" or at the start, because m_sepNext
        // begins true. It decides whether a sign starts a number: in "a -5" the "-5" is one
        // number, but after ")" or a word the "-" stands alone.
        bool separated = m_sepNext;
        m_sepNext = false;
        if (cur() == ' ') separated = true;
        while (cur() == ' ') ++m_pos;
        Token t;
        int c = cur();
        if (c == kEnd) return t;
        if (c == '\r') {
            ++m_pos;
            m_sepNext = true;
            t.kind = Token::LineBreak;
            return t;
        }
        if (c == '[') {
            ++m_pos;
            m_sepNext = true;
            t.kind = Token::Open;
            return t;
        }
        if (c == ']') {
            ++m_pos;
            t.kind = Token::Close;
            return t;
        }
        t.kind = Token::Word;
        // These characters are always one-character words, even when written back to back.
        if (std::strchr("()*/;=", c)) {
            ++m_pos;
            t.text.push_back(static_cast<char>(c));
            return t;
        }
        if (c == '+' || c == '-') {
            if (separated && isDigit(at(m_pos + 1))) {
                t.text.push_back(static_cast<char>(c));
                ++m_pos;
                return scan(t, N1);
            }
            ++m_pos;
            t.text.push_back(static_cast<char>(c));
            return t;
        }
        // "<=" and "<>" read as one word each, and so does ">=". "=<" reads as two words.
        if (c == '<') {
            ++m_pos;
            t.text = "<";
            if (cur() == '=' || cur() == '>') t.text.push_back(static_cast<char>(at(m_pos++)));
            return t;
        }
        if (c == '>') {
            ++m_pos;
            t.text = ">";
            if (cur() == '=') t.text.push_back(static_cast<char>(at(m_pos++)));
            return t;
        }
        // A backslash or a bar starts a word without being stored itself. A leading quote is
        // stored and then handled by state Q.
        ++m_pos;
        if (c == '\\') return scan(t, E);
        if (c == '|') return scan(t, B);
        t.text.push_back(static_cast<char>(c));
        if (c == '"') return scan(t, Q);
        if (isDigit(c)) return scan(t, N1);
        return scan(t, W);
    }

private:
    // W is a plain word, E follows a backslash, C collects a numbered escape, Q follows a leading
    // quote and B is inside bars. N1 to N5 are integer digits, fraction, after "e", after the
    // exponent sign, and exponent digits.
    enum State { W, E, C, Q, B, N1, N2, N3, N4, N5 };

    int at(size_t i) const { return i < m_buf.size() ? static_cast<unsigned char>(m_buf[i]) : kEnd; }
    int cur() const { return at(m_pos); }

    Token& finish(Token& t, bool number) {
        t.kind = number ? Token::Number : Token::Word;
        return t;
    }

    // Runs until a delimiter closes the token. A number state that meets any other character falls
    // back to W, so "12ab" and "1.5.2" become words.
    Token scan(Token& t, State s) {
        int acc = 0;
        for (;;) {
            int c = cur();
            switch (s) {
            case W:
                if (isDelimiter(c)) return finish(t, false);
                ++m_pos;
                if (c == '\\') s = E;
                else if (c == '|') s = B;
                else if (c == 0xB6) t.text.push_back('\r');
                else t.text.push_back(static_cast<char>(c));
                break;
            case E:
                if (c == kEnd) return finish(t, false);
                ++m_pos;
                if (isDigit(c)) {
                    acc = c - '0';
                    s = C;
                } else {
                    t.text.push_back(static_cast<char>(c));
                    s = W;
                }
                break;
            case C:
                if (isDigit(c)) {
                    ++m_pos;
                    // Digits that would push the code past 255 are consumed but ignored: "\300"
                    // yields code 30. A "." that ends the escape is consumed; any other byte is
                    // left for W.
                    if (acc * 10 + (c - '0') <= 255) acc = acc * 10 + (c - '0');
                    break;
                }
                t.text.push_back(static_cast<char>(acc));
                if (c == kEnd) return finish(t, false);
                if (c == '.') ++m_pos;
                s = W;
                break;
            case Q:
                // Only the first byte after the quote escapes the delimiter test, so a quote
                // followed by "+a" is one word. Spaces, line breaks and brackets still end the
                // word.
                if (c == kEnd || c == '\r' || c == ' ' || c == '[' || c == ']') return finish(t, false);
                ++m_pos;
                if (c == '|') s = B;
                else if (c == '\\') s = E;
                else if (c == 0xB6) {
                    t.text.push_back('\r');
                    s = W;
                } else {
                    t.text.push_back(static_cast<char>(c));
                    s = W;
                }
                break;
            case B:
                // Keeps every byte up to the closing bar, spaces and delimiters included. A
                // missing closing bar ends the word at the end of the text.
                if (c == kEnd) return finish(t, false);
                ++m_pos;
                if (c == '|') s = W;
                else if (c == 0xB6) t.text.push_back('\r');
                else t.text.push_back(static_cast<char>(c));
                break;
            case N1:
            case N2:
            case N5:
                if (isDigit(c)) {
                    ++m_pos;
                    t.text.push_back(static_cast<char>(c));
                    if (s == N5) break;
                    break;
                }
                if (s == N1 && c == '.') {
                    ++m_pos;
                    t.text.push_back('.');
                    s = N2;
                    break;
                }
                // An exponent may follow integer or fraction digits but not exponent digits.
                if (s != N5 && (c == 'e' || c == 'E')) {
                    ++m_pos;
                    t.text.push_back(static_cast<char>(c));
                    s = N3;
                    break;
                }
                // Only N1, N2 or N5 can end a Number. Ending in N3 or N4 goes through W, so "1e"
                // and "1e+" are words, while "5." is a number.
                if (isDelimiter(c)) return finish(t, true);
                s = W;
                break;
            case N3:
                if (c == '+' || c == '-') {
                    ++m_pos;
                    t.text.push_back(static_cast<char>(c));
                    s = N4;
                } else if (isDigit(c)) {
                    ++m_pos;
                    t.text.push_back(static_cast<char>(c));
                    s = N5;
                } else {
                    s = W;
                }
                break;
            case N4:
                if (isDigit(c)) {
                    ++m_pos;
                    t.text.push_back(static_cast<char>(c));
                    s = N5;
                } else {
                    s = W;
                }
                break;
            }
        }
    }

    std::string m_buf;
    size_t m_pos = 0;
    bool m_sepNext = true;
};

tlogoobject* tokenValue(Token& t) {
    if (t.kind == Token::Number) {
        NumberReading r = readNumberToken(t.text);
        tlogonumber* n = nullptr;
        if (r.kind == NumberReading::Integer) n = makeInt(r.intValue);
        else if (r.kind == NumberReading::Real) n = makeReal(r.realValue);
        // A token that neither integer nor real reading accepts stays a word with its text.
        if (n) {
            // A number keeps the text it was read with: 007 prints as 007, 1.50 as 1.50.
            n->numberText = std::move(t.text);
            n->textCached = true;
            return n;
        }
        return makeWord(std::move(t.text));
    }
    // Text that matches a true or false word becomes a boolean, keeping the spelling it was read
    // with.
    if (isTrueWord(t.text) || isFalseWord(t.text)) {
        tLogoBool* b = makeBool(isTrueWord(t.text));
        b->numberText = std::move(t.text);
        b->textCached = true;
        return b;
    }
    return makeWord(std::move(t.text));
}

// Reads items up to the matching "]" (nested) or the end (top level).
tLogoList* readList(Lexer& lx, bool nested, const ReadOptions& opts, int32_t& line) {
    ListBuilder b;
    for (;;) {
        Token t = lx.next();
        switch (t.kind) {
        case Token::End:
            // A list still open at the end is an error, unless a file is loading; then the list
            // closes there.
            if (nested && !opts.loadingFile) throw eLogoException(erMissingRBracket);
            return b.finish();
        case Token::LineBreak:
            ++line;
            break;
        case Token::Open: {
            // The sublist uses the same lexer and line counter, so its "]" returns here and line
            // breaks inside it are counted.
            Ref<tLogoList> sub = readList(lx, true, opts, line);
            b.append(sub.get());
            break;
        }
        case Token::Close:
            if (nested) return b.finish();
            // A "]" with no open list at the top level is an error.
            throw eLogoException(erExtraRBracket);
        default: {
            Ref<tlogoobject> v = tokenValue(t);
            b.append(v.get());
            break;
        }
        }
    }
}

} // namespace

// The whole text is read as one unnested top-level list.
tLogoList* parse(std::string_view text, ReadOptions opts) {
    Lexer lx(text);
    int32_t line = 1;
    return readList(lx, false, opts, line);
}

tLogoList* parseLines(std::string_view text, ReadOptions opts) {
    size_t b = 0, e = text.size();
    // Strips bytes up to 32 from both ends and then parses each CR-separated piece on its own.
    // Every piece gives a list, so "a\r\rb" gives [[a] [] [b]] and blank text gives [[]]. A
    // bracket cannot span lines.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    std::string_view body = text.substr(b, e - b);
    ListBuilder lines;
    size_t start = 0;
    for (;;) {
        size_t cr = body.find('\r', start);
        std::string_view one = body.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start);
        Ref<tLogoList> l = parse(one, opts);
        lines.append(l.get());
        if (cr == std::string_view::npos) break;
        start = cr + 1;
    }
    return lines.finish();
}

// Counts words, numbers and open brackets from 1, ignoring closing brackets. For "a\r[b]", n=1
// gives 1 and n=2 or n=3 gives 2. When n is 0 or less, nothing matches and the result is -1.
int32_t lineOfToken(std::string_view text, int32_t n) {
    Lexer lx(text);
    int32_t line = 1, seen = 0;
    for (;;) {
        Token t = lx.next();
        if (t.kind == Token::End) return -1;
        if (t.kind == Token::LineBreak) {
            ++line;
            continue;
        }
        if (t.kind == Token::Open || t.kind == Token::Word || t.kind == Token::Number) {
            if (++seen == n) return line;
        }
    }
}

} // namespace qm
