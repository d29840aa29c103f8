// Speech: the synthesiser's thread feeding the mixer (voices chosen by list name and by the
// synthesiser's own names, a new text silencing the one before, the sound doubled to the
// mixer's rate), and quelmar's say captured in a WAV file: loud while it speaks and silent
// elsewhere, silent with the sound option off, a second say cutting the first short. Skipped
// where there is no synthesiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "sound/audio.h"
#include "sound/speech.h"

namespace qm::sound {

namespace {

// Takes the streams played into it; they are rendered by the test itself.
class CapturingAudio : public AudioOut {
public:
    struct Played {
        std::shared_ptr<StreamSource> source;
        SoundGroup group;
        std::uint64_t id;
        bool stopped = false;
    };
    std::uint64_t play(std::shared_ptr<const PcmSound>, SoundGroup, std::function<void()> onEnd) override {
        if (onEnd) onEnd();
        return 0;
    }
    std::uint64_t playStream(std::shared_ptr<StreamSource> source, SoundGroup group,
                             std::function<void()>) override {
        std::lock_guard<std::mutex> g(m_mutex);
        played.push_back({std::move(source), group, ++m_next});
        return m_next;
    }
    bool playMidiFile(const std::string&, std::function<void()>, std::uint64_t&, std::string&) override { return false; }
    void stop(std::uint64_t id) override {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Played& p : played)
            if (p.id == id) p.stopped = true;
    }
    void stopGroup(SoundGroup) override {}
    std::uint64_t playedMillis() const override { return 0; }

    Played last() {
        std::lock_guard<std::mutex> g(m_mutex);
        return played.back();
    }
    std::vector<Played> played;

private:
    std::mutex m_mutex;
    std::uint64_t m_next = 0;
};

CapturingAudio& capture() {
    static CapturingAudio* audio = [] {
        auto* a = new CapturingAudio;
        setAudioOutForTest(a);
        return a;
    }();
    return *audio;
}

Speech& speech() {
    capture();
    return Speech::instance();
}

bool haveSpeech() { return speech().available(); }

// Every frame of a stream whose sound is all made (Speech::settle), as the mixer would pull it.
std::vector<float> renderAll(StreamSource& s) {
    std::vector<float> all, block(441 * 2);
    for (int guard = 0; guard < 100000; ++guard) {
        std::fill(block.begin(), block.end(), 0.0f);
        const StreamSource::Rendered r = s.render(block.data(), 441);
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(r.frames * 2));
        if (r.ended) return all;
        if (r.frames == 0) ADD_FAILURE() << "a settled stream gave nothing and did not end";
    }
    ADD_FAILURE() << "the stream never ended";
    return all;
}

double rmsOf(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += double(x) * x;
    return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

// The frames "text" makes with the voice in use, at the mixer's rate.
std::size_t framesOf(const std::string& text) {
    speech().say(text);
    speech().settle();
    return renderAll(*capture().last().source).size() / 2;
}

TEST(Speech, TextBecomesStereoSoundAtTheMixersRate) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    ASSERT_TRUE(speech().chooseVoiceByDescription("en"));
    speech().say("hello");
    speech().settle();
    const CapturingAudio::Played p = capture().last();
    EXPECT_EQ(p.group, SoundGroup::Speech);
    const std::vector<float> s = renderAll(*p.source);
    const double seconds = double(s.size() / 2) / kAudioRate;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 2.0);
    EXPECT_GT(rmsOf(s), 300.0);
    for (std::size_t i = 0; i < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]) << "frame " << i / 2;
    // Every second frame lies halfway between its neighbours.
    for (std::size_t f = 1; f + 1 < s.size() / 2; f += 2)
        ASSERT_FLOAT_EQ(s[2 * f], (s[2 * f - 2] + s[2 * f + 2]) / 2) << "frame " << f;
}

TEST(Speech, NewTextSilencesTheOneBefore) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    speech().say("This sentence is long enough to be still playing when the next one comes.");
    const std::uint64_t first = capture().last().id;
    speech().say("hello");
    speech().settle();
    bool stopped = false;
    {
        for (const CapturingAudio::Played& p : capture().played)
            if (p.id == first) stopped = p.stopped;
    }
    EXPECT_TRUE(stopped);
    EXPECT_NE(capture().last().id, first);
    speech().stop();
    EXPECT_TRUE(capture().last().stopped);
}

// A voice chosen right after a text leaves that text alone: it is heard whole, in its own voice.
TEST(Speech, VoiceChosenAfterATextLetsItBeHeard) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    ASSERT_TRUE(speech().chooseVoiceByDescription("en"));
    const std::size_t alone = framesOf("hello");
    speech().say("hello");
    const CapturingAudio::Played said = capture().last();
    ASSERT_TRUE(speech().chooseListedVoice("Czech"));
    speech().settle();
    EXPECT_FALSE(capture().last().stopped);
    EXPECT_EQ(capture().last().id, said.id);
    // The synthesiser's pauses differ a little from one text to the next.
    EXPECT_NEAR(double(renderAll(*said.source).size() / 2), double(alone), alone * 0.05);
}

TEST(Speech, VoicesChosenByListNameOrTheSynthesisersWay) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    const std::vector<platform::SpeechVoice> voices = speech().voices();
    ASSERT_FALSE(voices.empty());
    ASSERT_TRUE(std::any_of(voices.begin(), voices.end(), [](auto& v) { return v.name == "Czech"; }));
    struct Case {
        bool listed;  // by list name, else the synthesiser's way
        const char* name;
        bool taken;
        const char* voiceAfter;  // the listed name in use afterwards
    };
    const Case cases[] = {
        {true, "Czech", true, "Czech"},
        {true, "czech", false, "Czech"},
        {true, "cs", false, "Czech"},
        {false, "en", true, "English (Great Britain)"},
        {false, "czech", true, "Czech"},
        {false, "zlw/cs", true, "Czech"},
        {false, "en+f3", true, "English (Great Britain)"},
        {false, "cs", true, "Czech"},
        {false, "Vulcan", false, "Czech"},
        {false, "nobody+f3", false, "Czech"},
        {false, "", false, "Czech"},
    };
    for (const Case& c : cases) {
        const bool taken = c.listed ? speech().chooseListedVoice(c.name) : speech().chooseVoiceByDescription(c.name);
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(speech().voiceName(), c.voiceAfter) << c.name;
    }
}

// Czech text with a Czech voice: its letters are read as Czech, not spelt out as unknown signs.
TEST(Speech, CzechVoiceSpeaksCzechText) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    ASSERT_TRUE(speech().chooseListedVoice("Czech"));
    const std::size_t frames = framesOf("Příliš žluťoučký kůň úpěl ďábelské ódy.");
    EXPECT_GT(frames, std::size_t(kAudioRate));
    EXPECT_LT(frames, std::size_t(kAudioRate) * 8);
}

// ---- quelmar's say into a WAV file ----

std::vector<std::int16_t> wavSamples(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(36, 4, "data") != 0) return {};
    std::vector<std::int16_t> s((b.size() - 44) / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::uint16_t(std::uint8_t(b[44 + 2 * i])) |
                                         std::uint16_t(std::uint8_t(b[45 + 2 * i])) << 8);
    return s;
}

// The 10 ms blocks of a capture, each loud or not.
std::vector<bool> loudBlocks(const std::vector<std::int16_t>& s) {
    const std::size_t block = kAudioRate / 100 * 2;
    std::vector<bool> loud;
    for (std::size_t at = 0; at + block <= s.size(); at += block) {
        int peak = 0;
        for (std::size_t i = at; i < at + block; ++i) peak = std::max(peak, std::abs(int(s[i])));
        loud.push_back(peak > 200);
    }
    return loud;
}

std::vector<std::int16_t> runCaptured(const std::string& name, const std::string& program) {
    const std::string dir = ::testing::TempDir();
    const std::string script = dir + "/" + name + ".lgo", wav = dir + "/" + name + ".wav";
    std::ofstream(script) << program;
    std::remove(wav.c_str());
    const std::string cmd = "QUELMAR_AUDIO=wav:" + wav + " " + QM_QUELMAR + " run " + script;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return wavSamples(wav);
}

struct Span {
    long first = -1, last = -1;  // the first and last loud block (10 ms each); -1: none
    long count = 0;              // loud blocks
};
Span loudSpan(const std::vector<bool>& loud) {
    Span s;
    for (long i = 0; i < long(loud.size()); ++i) {
        if (!loud[i]) continue;
        if (s.first < 0) s.first = i;
        s.last = i;
        ++s.count;
    }
    return s;
}

// The capture starts with the mixer, which say starts: "hello" sounds from within the first
// second (the synthesiser starts first) for as long as the synthesiser made it, and the rest is silence.
TEST(SayCaptured, HelloIsLoudInItsWindowAndSilentElsewhere) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    ASSERT_TRUE(speech().chooseVoiceByDescription("en"));
    const long helloBlocks = long(framesOf("hello") / (kAudioRate / 100));
    const std::vector<std::int16_t> s = runCaptured("say_hello", "say \"hello\nwait 2000\n");
    const std::vector<bool> loud = loudBlocks(s);
    ASSERT_GT(loud.size(), 150u);
    const Span span = loudSpan(loud);
    std::printf("hello: %ld blocks made; captured loud from block %ld to %ld of %zu\n", helloBlocks, span.first,
                span.last, loud.size());
    ASSERT_GE(span.first, 0) << "nothing was heard";
    EXPECT_LT(span.first, 100);
    // The loud blocks lie within the sound made (its quiet start and end may count as silent).
    EXPECT_LE(span.last - span.first + 1, helloBlocks + 2);
    EXPECT_GE(span.last - span.first + 1, helloBlocks / 2);
    EXPECT_GT(long(loud.size()) - span.last, 100) << "no silence after the word";
}

TEST(SayCaptured, SoundOptionOffWritesSilence) {
    // playwave [] starts the mixer (and so the capture) while sound is still on.
    const std::vector<std::int16_t> s =
        runCaptured("say_off", "playwave []\nsetoption [sound 0]\nsay \"hello\nwait 1000\n");
    const std::vector<bool> loud = loudBlocks(s);
    ASSERT_GT(loud.size(), 50u) << "the capture did not start";
    EXPECT_EQ(loudSpan(loud).count, 0);
}

// The second say stops the first: less is heard than the two texts together.
TEST(SayCaptured, SecondSayCutsTheFirstShort) {
    if (!haveSpeech()) GTEST_SKIP() << "no speech synthesiser";
    const std::string longText = "This sentence is long enough to be cut short by the next one";
    ASSERT_TRUE(speech().chooseVoiceByDescription("en"));
    const long longBlocks = long(framesOf(longText) / (kAudioRate / 100));
    const long helloBlocks = long(framesOf("hello") / (kAudioRate / 100));
    const std::vector<std::int16_t> s =
        runCaptured("say_twice", "say [" + longText + "]\nwait 500\nsay \"hello\nwait 2500\n");
    const Span span = loudSpan(loudBlocks(s));
    std::printf("long %ld blocks, hello %ld; captured loud from %ld to %ld\n", longBlocks, helloBlocks, span.first,
                span.last);
    ASSERT_GE(span.first, 0);
    EXPECT_LT(span.last - span.first + 1, longBlocks);
    EXPECT_LT(span.count, longBlocks + helloBlocks);
    EXPECT_GT(span.last, 50) << "the second text was not heard";
}

} // namespace

} // namespace qm::sound
