// Formatted text: runs of formats over code page 1250 text, and the CR LF counting of positions.
#include "controls/rich_text/rich_document.h"

#include <algorithm>

namespace qm::rich {

// Starts from `to` and copies only the fields whose bits are set in `mask`. For example, mask
// ffBold|ffColour takes bold and colour from `from` and keeps `to`'s face, size and the rest.
CharFormat mergeFormat(const CharFormat& to, const CharFormat& from, std::uint32_t mask) {
    CharFormat f = to;
    if (mask & ffFace) f.face = from.face;
    if (mask & ffSize) f.size = from.size;
    if (mask & ffBold) f.bold = from.bold;
    if (mask & ffItalic) f.italic = from.italic;
    if (mask & ffUnderline) f.underline = from.underline;
    if (mask & ffStrikeOut) f.strikeOut = from.strikeOut;
    if (mask & ffColour) f.colour = from.colour;
    if (mask & ffCharset) f.charset = from.charset;
    return f;
}

// Breaks are normalised before insert() because insert() expects single CRs. Inserting into an
// empty document yields one run, or none when the normalised text is empty.
RichDocument::RichDocument(std::string_view plain, const CharFormat& format) { insert(0, normaliseBreaks(plain), format); }

// Example: text of 10 characters with runs [4, 8] becomes [4, 6]. A single run [3] is stretched to
// [10]. With no runs at all, one run in the default CharFormat is added to cover the text.
RichDocument RichDocument::fromRuns(std::string text, std::vector<Run> runs) {
    RichDocument d;
    d.m_text = std::move(text);
    std::size_t left = d.m_text.size();
    for (Run& r : runs) {
        r.length = std::min(r.length, left);
        left -= r.length;
    }
    if (left > 0) {
        if (runs.empty()) runs.push_back({0, CharFormat{}});
        runs.back().length += left;
    }
    d.m_runs = std::move(runs);
    // Drops runs cut to length 0 and joins equal neighbours, so the result meets the run rules.
    d.mergeNeighbours();
    return d;
}

CharFormat RichDocument::formatAt(std::size_t pos, const CharFormat& fallback) const {
    if (m_runs.empty()) return fallback;
    // Past the end, the last run's format is used, so text typed or appended at the end continues
    // that format.
    if (pos >= m_text.size()) return m_runs.back().format;
    return m_runs[runIndexAt(pos)].format;
}

// Walks the runs, adding their lengths until `pos` falls inside one. Example: runs [5, 3] with pos
// 6 answers 1 with start 5. Any pos at or past the total answers runs().size(), and the start is
// then the total length.
std::size_t RichDocument::runIndexAt(std::size_t pos, std::size_t* runStart) const {
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        if (pos < start + m_runs[i].length) {
            if (runStart) *runStart = start;
            return i;
        }
        start += m_runs[i].length;
    }
    if (runStart) *runStart = start;
    return m_runs.size();
}

// Example: runs [5, 3] and pos 7 give run 1 at start 5. It is cut into lengths 2 and 1, and 2 is
// answered. When a run already starts at pos, or pos is past the end, nothing is cut.
std::size_t RichDocument::splitAt(std::size_t pos) {
    std::size_t start = 0;
    const std::size_t i = runIndexAt(pos, &start);
    if (i == m_runs.size() || start == pos) return i;
    Run tail{start + m_runs[i].length - pos, m_runs[i].format};
    m_runs[i].length = pos - start;
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
    return i + 1;
}

// Every edit may leave runs of length 0 or equal neighbours, and this pass restores the run rules.
// The comparison uses CharFormat's full equality.
void RichDocument::mergeNeighbours() {
    std::vector<Run> out;
    out.reserve(m_runs.size());
    for (Run& r : m_runs) {
        if (r.length == 0) continue;
        if (!out.empty() && out.back().format == r.format) out.back().length += r.length;
        else out.push_back(std::move(r));
    }
    m_runs = std::move(out);
}

void RichDocument::insert(std::size_t pos, std::string_view text, const CharFormat& format) {
    if (text.empty()) return;
    pos = std::min(pos, m_text.size());
    // The split is made before the text changes because runIndexAt counts only run lengths. The
    // new run then goes in at the index of the run that starts at pos.
    const std::size_t i = splitAt(pos);
    m_text.insert(pos, text);
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i), Run{text.size(), format});
    mergeNeighbours();
}

void RichDocument::insert(std::size_t pos, const RichDocument& other) {
    if (other.empty()) return;
    pos = std::min(pos, m_text.size());
    const std::size_t i = splitAt(pos);
    m_text.insert(pos, other.m_text);
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i), other.m_runs.begin(), other.m_runs.end());
    mergeNeighbours();
}

void RichDocument::erase(std::size_t pos, std::size_t count) {
    pos = std::min(pos, m_text.size());
    count = std::min(count, m_text.size() - pos);
    if (count == 0) return;
    // The split at pos is made first. The second split lies at or after it, so it cannot move
    // `first`, and runs [first, last) cover exactly the characters removed.
    const std::size_t first = splitAt(pos);
    const std::size_t last = splitAt(pos + count);
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(first), m_runs.begin() + static_cast<std::ptrdiff_t>(last));
    m_text.erase(pos, count);
    mergeNeighbours();
}

// Only the runs inside [from, to) are merged. Runs that end up with equal formats are joined by
// mergeNeighbours.
void RichDocument::setFormat(std::size_t from, std::size_t to, const CharFormat& format, std::uint32_t mask) {
    to = std::min(to, m_text.size());
    if (from >= to) return;
    const std::size_t first = splitAt(from);
    const std::size_t last = splitAt(to);
    for (std::size_t i = first; i < last; ++i) m_runs[i].format = mergeFormat(m_runs[i].format, format, mask);
    mergeNeighbours();
}

// Each source run is cut to its overlap [a, b) with [from, to), and runs with no overlap are
// skipped. The kept runs are neighbours in the source and so already differ in format.
RichDocument RichDocument::slice(std::size_t from, std::size_t to) const {
    RichDocument d;
    to = std::min(to, m_text.size());
    if (from >= to) return d;
    d.m_text = m_text.substr(from, to - from);
    std::size_t start = 0;
    for (const Run& r : m_runs) {
        const std::size_t end = start + r.length;
        const std::size_t a = std::max(start, from), b = std::min(end, to);
        if (a < b) d.m_runs.push_back({b - a, r.format});
        start = end;
    }
    return d;
}

void RichDocument::clear() {
    m_text.clear();
    m_runs.clear();
}

// Checks the three run rules in turn: no empty run, no equal neighbours, and lengths that sum to
// the text's size.
bool RichDocument::valid() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].length == 0) return false;
        if (i > 0 && m_runs[i - 1].format == m_runs[i].format) return false;
        total += m_runs[i].length;
    }
    return total == m_text.size();
}

// Example: "a" CR LF "b" LF "c" becomes "a" CR "b" CR "c". The LF after a CR is skipped so the
// pair yields one break.
std::string normaliseBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back(kBreak);
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out.push_back(kBreak);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        out.push_back(c);
        if (c == kBreak) out.push_back('\n');
    }
    return out;
}

// Adds one for every break before pos. Example: "a" CR "b" at pos 2 gives 3.
std::size_t toLogoPosition(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    return pos + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), kBreak));
}

// Walks characters while the Logo count stays below logoPos. Example: "a" CR "b" with logoPos 2,
// which falls between CR and LF, passes the break at count 1, reaches 3 and answers 2, the
// position after the break.
std::size_t fromLogoPosition(std::string_view text, std::size_t logoPos) {
    std::size_t logo = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (logo >= logoPos) return i;
        logo += text[i] == kBreak ? 2 : 1;
    }
    return text.size();
}

// With no break, the whole text is answered.
std::string_view firstLine(std::string_view text) {
    const std::size_t at = text.find(kBreak);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

} // namespace qm::rich
