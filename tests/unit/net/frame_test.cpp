// The frames between engines: writing them, reading them however TCP splits or joins them, the
// decoding rules of a body, and the limits on what a peer may declare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/frame.h"
#include "net/net_params.h"

namespace qm {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

const std::string kHello = std::string("\x07") + "14!w1!4!annahello";

TEST(Frame, WritesTheExampleByteForByte) {
    EXPECT_EQ(encodeFrame('w', {"anna"}, "hello"), kHello);
    EXPECT_EQ(encodeFrame('U', {}, ""), std::string("\x07") + "3!U0!");
}

TEST(Frame, ReadsWhatItWrites) {
    const std::string frame = encodeFrame('l', {"bob", "anna", ""}, std::string("a [b c]\0\x07!", 10));
    FrameReader r;
    std::vector<NetMessage> out;
    EXPECT_EQ(r.feed(bytesOf(frame), out), FrameProblem::None);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, 'l');
    EXPECT_EQ(out[0].names, (std::vector<std::string>{"bob", "anna", ""}));
    EXPECT_EQ(out[0].payload, std::string("a [b c]\0\x07!", 10));
    EXPECT_EQ(r.buffered(), 0u);
}

// Every way of cutting the example frame in two: nothing until the last byte, then one message.
TEST(Frame, AFrameSplitAnywhereIsReadOnceWhole) {
    for (std::size_t cut = 1; cut < kHello.size(); ++cut) {
        FrameReader r;
        std::vector<NetMessage> out;
        EXPECT_EQ(r.feed(bytesOf(kHello.substr(0, cut)), out), FrameProblem::None);
        EXPECT_TRUE(out.empty()) << "cut at " << cut;
        EXPECT_EQ(r.feed(bytesOf(kHello.substr(cut)), out), FrameProblem::None);
        ASSERT_EQ(out.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(out[0].payload, "hello");
    }
}

TEST(Frame, FramesJoinedInOneReadAreAllRead) {
    const std::string two = kHello + encodeFrame('r', {"bob", "anna"}, "print 1") + kHello.substr(0, 5);
    FrameReader r;
    std::vector<NetMessage> out;
    EXPECT_EQ(r.feed(bytesOf(two), out), FrameProblem::None);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].kind, 'r');
    EXPECT_EQ(out[1].names, (std::vector<std::string>{"bob", "anna"}));
    EXPECT_EQ(r.buffered(), 5u);  // the start of a third waits for the rest
}

struct BufferCase {
    const char* what;
    std::string bytes;
    FrameProblem problem;
    std::size_t messagesBefore;
};

class FrameBuffers : public ::testing::TestWithParam<BufferCase> {};

// A buffer that cannot be read on is dropped whole; the frames before it were read.
TEST_P(FrameBuffers, AreDroppedWithTheirProblem) {
    const BufferCase& c = GetParam();
    FrameReader r;
    std::vector<NetMessage> out;
    EXPECT_EQ(r.feed(bytesOf(c.bytes), out), c.problem) << c.what;
    EXPECT_EQ(out.size(), c.messagesBefore) << c.what;
    EXPECT_EQ(r.buffered(), 0u) << c.what;
    // The next frame is read as if nothing had happened.
    out.clear();
    EXPECT_EQ(r.feed(bytesOf(kHello), out), FrameProblem::None) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what;
}

const BufferCase kBuffers[] = {
    {"another first byte", "w1!4!annahello", FrameProblem::NotAFrame, 0},
    {"another byte after a frame", kHello + "x" + kHello, FrameProblem::NotAFrame, 1},
    {"length not a number", "\x07" "1x!w0!", FrameProblem::BadLength, 0},
    {"empty length", "\x07!w0!", FrameProblem::BadLength, 0},
    {"empty body", "\x07" "0!", FrameProblem::NotAFrame, 0},
    {"count not a number", "\x07" "4!wx!a", FrameProblem::BadCount, 0},
    {"count without its mark", "\x07" "3!w12", FrameProblem::BadCount, 0},
    {"ten digits of length", "\x07" "0000000012!", FrameProblem::LengthTooLarge, 0},
    {"two gigabytes declared", "\x07" "2000000000!", FrameProblem::LengthTooLarge, 0},
    {"just over the body limit", "\x07" "67108865!", FrameProblem::LengthTooLarge, 0},
    {"endless digits", "\x07" + std::string(100000, '9'), FrameProblem::LengthTooLarge, 0},
    {"a count larger than the body", "\x07" "6!w9!1!a", FrameProblem::CountTooLarge, 0},
    {"a count on an empty rest", "\x07" "3!w1!", FrameProblem::CountTooLarge, 0},
    {"ten digits of count", "\x07" "12!w0000000001!", FrameProblem::CountTooLarge, 0},
};
INSTANTIATE_TEST_SUITE_P(Hostile, FrameBuffers, ::testing::ValuesIn(kBuffers));

// A length still being written waits (up to the digit limit); a peer sending digits forever is
// cut off at once, whatever size its pieces come in.
TEST(Frame, DigitsWithoutEndAreCutOffAtTheLimit) {
    FrameReader r;
    std::vector<NetMessage> out;
    EXPECT_EQ(r.feed(bytesOf("\x07" "12345678"), out), FrameProblem::None);
    EXPECT_EQ(r.feed(bytesOf("9"), out), FrameProblem::None);
    EXPECT_EQ(r.feed(bytesOf("9"), out), FrameProblem::LengthTooLarge);
    EXPECT_EQ(r.buffered(), 0u);
    // What follows starts with a digit, not byte 7: dropped piece by piece, nothing kept.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(r.feed(bytesOf("9999"), out), FrameProblem::NotAFrame);
    EXPECT_EQ(r.buffered(), 0u);
}

TEST(Frame, ALongBodyWaitsForItsBytes) {
    const std::string payload(200000, 'x');
    const std::string frame = encodeFrame('w', {"a"}, payload);
    FrameReader r;
    std::vector<NetMessage> out;
    for (std::size_t at = 0; at < frame.size(); at += 1000) {
        EXPECT_EQ(r.feed(bytesOf(frame.substr(at, 1000)), out), FrameProblem::None);
        EXPECT_EQ(out.empty(), at + 1000 < frame.size());
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, payload);
}

struct BodyCase {
    const char* what;
    std::string body;
    std::vector<std::string> names;
    std::string payload;
};

class FrameBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FrameBodies, DecodeByTheStringRules) {
    const BodyCase& c = GetParam();
    NetMessage m;
    ASSERT_EQ(decodeBody(c.body, m), FrameProblem::None) << c.what;
    EXPECT_EQ(m.names, c.names) << c.what;
    EXPECT_EQ(m.payload, c.payload) << c.what;
}

const std::string k00(1, '\0'), k01(1, '\x01');
const BodyCase kBodies[] = {
    {"no strings", "w0!hello", {}, "hello"},
    {"an empty string", "w1!0!x", {""}, "x"},
    // A length that is not a number: 00, and the rest of the body goes, strings after it too.
    {"length not a number", "w2!ab!cd", {k00, k00}, ""},
    {"length without its mark", "w1!12", {k00}, ""},
    // A length beyond the bytes left: 01, nothing consumed, so the next reads the same length.
    {"length beyond the body", "w2!9!abc", {k01, k01}, "9!abc"},
    {"good, then beyond", "w2!1!a5!bc", {"a", k01}, "5!bc"},
};
INSTANTIATE_TEST_SUITE_P(Strings, FrameBodies, ::testing::ValuesIn(kBodies));

TEST(Nicknames, FreeVariantsCountOnFromTheDigitsTakenOff) {
    std::vector<std::string> used;
    auto isUsed = [&](const std::string& n) {
        for (const std::string& u : used)
            if (u == n) return true;
        return false;
    };
    struct Case {
        std::vector<std::string> used;
        std::string wanted, expected;
    };
    const Case cases[] = {
        {{}, "anna", "anna"},
        {{"anna"}, "anna", "anna1"},
        {{"anna", "anna1"}, "anna", "anna2"},
        {{"bob5"}, "bob5", "bob6"},
        {{"bob5", "bob6"}, "bob5", "bob7"},
        {{"x007"}, "x007", "x8"},
        {{"42"}, "42", "43"},
        {{""}, "", "1"},
        {{"z99999999999999999999"}, "z99999999999999999999", "z100000000000000000000"},
    };
    for (const Case& c : cases) {
        used = c.used;
        EXPECT_EQ(freeNickname(c.wanted, isUsed), c.expected) << c.wanted;
    }
}

TEST(Nicknames, AddressingComparesAsWordsDo) {
    EXPECT_TRUE(isAddressed("Anna", "bob", {}));
    EXPECT_FALSE(isAddressed("bob", "bob", {}));   // everybody but the sender
    EXPECT_FALSE(isAddressed("BOB", "bob", {}));
    EXPECT_TRUE(isAddressed("anna", "bob", {"cyril", "ANNA"}));
    EXPECT_TRUE(isAddressed("bob", "bob", {"bob"}));  // named, even the sender
    EXPECT_FALSE(isAddressed("anna", "bob", {"cyril"}));
}

} // namespace
} // namespace qm
