// Frames between engines: writing one, and reading them off a connection's bytes.
#include "net/frame.h"

namespace qm {

namespace {

constexpr char kFrameStart = 7;

enum class NumberRead { Ok, NotANumber, TooLong, Incomplete };

// Digits from `pos` up to "!": the value, and `pos` moved past the "!". At most kMaxFrameDigits
// digits; when the text ends before the "!" the number is Incomplete (more may come).
NumberRead readNumber(std::string_view t, std::size_t& pos, std::size_t& value) {
    std::size_t v = 0, digits = 0, p = pos;
    for (; p < t.size() && t[p] != '!'; ++p, ++digits) {
        if (t[p] < '0' || t[p] > '9') return NumberRead::NotANumber;
        if (digits == kMaxFrameDigits) return NumberRead::TooLong;
        v = v * 10 + static_cast<std::size_t>(t[p] - '0');
    }
    if (p == t.size()) return NumberRead::Incomplete;
    if (digits == 0) return NumberRead::NotANumber;
    value = v;
    pos = p + 1;
    return NumberRead::Ok;
}

} // namespace

std::string encodeFrame(char kind, const std::vector<std::string>& names, std::string_view payload) {
    std::string body(1, kind);
    body += std::to_string(names.size());
    body += '!';
    for (const std::string& n : names) {
        body += std::to_string(n.size());
        body += '!';
        body += n;
    }
    body += payload;
    std::string frame(1, kFrameStart);
    frame += std::to_string(body.size());
    frame += '!';
    frame += body;
    return frame;
}

FrameProblem decodeBody(std::string_view body, NetMessage& out) {
    if (body.empty()) return FrameProblem::NotAFrame;
    out.kind = body[0];
    out.names.clear();
    out.payload.clear();
    std::size_t pos = 1, count = 0;
    switch (readNumber(body, pos, count)) {
    case NumberRead::Ok: break;
    case NumberRead::TooLong: return FrameProblem::CountTooLarge;
    default: return FrameProblem::BadCount;
    }
    if (count > body.size() - pos || count > kMaxFrameNames) return FrameProblem::CountTooLarge;
    out.names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = pos, length = 0;
        const NumberRead r = readNumber(body, at, length);
        if (r == NumberRead::Ok && length <= body.size() - at) {
            out.names.emplace_back(body.substr(at, length));
            pos = at + length;
        } else if (r == NumberRead::Ok || r == NumberRead::TooLong) {
            out.names.emplace_back(1, '\x01');  // longer than what is left: nothing consumed
        } else {
            out.names.emplace_back(1, '\0');    // not a number: the rest of the body goes
            pos = body.size();
        }
    }
    out.payload.assign(body.substr(pos));
    return FrameProblem::None;
}

FrameProblem FrameReader::feed(std::span<const std::uint8_t> bytes, std::vector<NetMessage>& out) {
    m_buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (;;) {
        const std::string_view rest = std::string_view(m_buffer).substr(m_start);
        if (rest.empty()) break;
        FrameProblem problem = FrameProblem::None;
        std::size_t pos = 1, length = 0;
        bool lengthComplete = true;
        if (rest[0] != kFrameStart) {
            problem = FrameProblem::NotAFrame;
        } else {
            switch (readNumber(rest, pos, length)) {
            case NumberRead::Ok:
                if (length > kMaxFrameBody) problem = FrameProblem::LengthTooLarge;
                break;
            case NumberRead::Incomplete: lengthComplete = false; break;
            case NumberRead::TooLong: problem = FrameProblem::LengthTooLarge; break;
            case NumberRead::NotANumber: problem = FrameProblem::BadLength; break;
            }
        }
        if (!lengthComplete) break;  // its digits are still on their way
        if (problem == FrameProblem::None) {
            if (rest.size() - pos < length) break;  // the body is still on its way
            NetMessage m;
            problem = decodeBody(rest.substr(pos, length), m);
            if (problem == FrameProblem::None) {
                out.push_back(std::move(m));
                m_start += pos + length;
                continue;
            }
        }
        clear();
        return problem;
    }
    // Taken bytes go once they are the larger part, so the buffer is not copied for every frame.
    if (m_start == m_buffer.size()) {
        clear();
    } else if (m_start > 4096 && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return FrameProblem::None;
}

void FrameReader::clear() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_start = 0;
}

} // namespace qm
