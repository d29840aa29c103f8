// The media decoder on files made at test time: what it tells of a file, the pictures it shows
// paused and after seeking, running to the end, the sound it hands over, and files it cannot play.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/audio/sinks.h"
#include "platform/media.h"
#include "test_media.h"

namespace qm::platform {
namespace {

// Held at namespace scope, so it is built before any test here runs and destroyed only after all
// of them have finished.
testmedia::Cleanup g_cleanup;

using namespace std::chrono_literals;
// Notices::waitFor, eventually and rmsOfSound all share this bound, so every wait in the file
// fails after the same time instead of stalling the run.
constexpr auto kPatience = 30s;  // only a hung decoder takes this long

// The notices a stream gave, waited for by kind.
// Notices a stream gave, detached from it again when they go (the stream may outlive them).
class Notices {
public:
    // Gives the stream an empty listener so it no longer holds the lambda that captures this
    // object; if attach was never called, m_stream is null and nothing is touched.
    ~Notices() {
        if (m_stream) m_stream->setListener({});
    }
    // Each notice is appended under the mutex and every waiter is woken. Notices stay until clear
    // is called, so a wait also succeeds for a notice that arrived before the wait began.
    void attach(MediaStream& s) {
        m_stream = &s;
        s.setListener([this](const MediaNotice& n) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_seen.push_back(n);
            m_changed.notify_all();
        });
    }
    // Returns true once any notice of this kind is in m_seen, including one seen before the call,
    // and false after kPatience with none. When text is given, the loop overwrites it for each
    // match, so it ends holding the text of the last matching notice.
    bool waitFor(MediaNoticeKind kind, std::string* text = nullptr) {
        std::unique_lock<std::mutex> g(m_mutex);
        const bool ok = m_changed.wait_for(g, kPatience, [&] {
            for (auto& n : m_seen)
                if (n.kind == kind) return true;
            return false;
        });
        if (ok && text)
            for (auto& n : m_seen)
                if (n.kind == kind) *text = n.text;
        return ok;
    }
    // Tests call this before an action whose notice they want, so a PositionChanged left over from
    // an earlier seek cannot satisfy the next wait.
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_seen.clear();
    }

private:
    // Not owned. Each test declares its Notices after its stream, so this object is destroyed
    // first and its destructor still reaches a live stream.
    MediaStream* m_stream = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex, because the listener appends to it while the test thread scans it.
    std::vector<MediaNotice> m_seen;
};

// Returns null without touching error when testmedia::file gives an empty path. Otherwise it opens
// by path with no bytes in memory and passes the short file name as the name that error messages
// show.
std::unique_ptr<MediaStream> openFile(const std::string& name, std::string& error) {
    const std::string path = testmedia::file(name);
    if (path.empty()) return nullptr;
    return openMedia({path, nullptr, name}, error);
}

// Waits until `condition` holds, polling (the stream's state is read, not told).
template <class F>
bool eventually(F condition) {
    // The condition is checked before the clock, so one that already holds returns true with no
    // sleep. Checks repeat every 5 ms, and the first failed check after the deadline returns
    // false.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Each channel is compared on its own. With a tolerance of 40, a decoded (230, 20, 15) still
// matches rgb(255, 0, 0), while a blue (0, 0, 255) is 255 off in red and fails.
bool near(Rgb got, Rgb want, int tolerance) {
    return std::abs(redOf(got) - redOf(want)) <= tolerance && std::abs(greenOf(got) - greenOf(want)) <= tolerance &&
           std::abs(blueOf(got) - blueOf(want)) <= tolerance;
}

// Lossy codecs and the conversion from YUV shift plain colours a little; 40 of 255 a channel
// still tells red from blue.
constexpr int kColourTolerance = 40;

// Checks the picture's corners and centre against one colour.
void expectPicture(const MediaStream& s, Rgb want, const char* when) {
    Bitmap frame;
    // A zero return from latestFrame with 0 as the serial already seen is taken to mean no frame
    // is available yet.
    ASSERT_NE(s.latestFrame(frame, 0), 0u) << when;
    ASSERT_EQ(frame.width(), 160);
    ASSERT_EQ(frame.height(), 120);
    // The four corners, two pixels in from each edge of the 160x120 frame (x 2 or 157, y 2 or
    // 117), plus the centre at 80,60.
    for (auto [x, y] : {std::pair{2, 2}, {157, 2}, {80, 60}, {2, 117}, {157, 117}})
        EXPECT_TRUE(near(frame.pixel(x, y), want, kColourTolerance))
            << when << ": pixel " << x << "," << y << " is " << std::hex << frame.pixel(x, y);
}

class MediaFiles : public ::testing::Test {
protected:
    // Skips rather than fails every test of the fixture when mediaAvailable() is false.
    void SetUp() override {
        if (!mediaAvailable()) GTEST_SKIP() << "this build has no media decoder";
    }
};

TEST_F(MediaFiles, InfoOfEachKind) {
    struct Row {
        const char* file;
        bool video;
    };
    // The two videos and the two sound files share one shape: about two seconds long and all with
    // sound. The videos are 160x120 at 25 frames a second, and the sound files report 0 for width,
    // height and frame rate.
    for (Row row : {Row{"video.ogv", true}, Row{"video.webm", true}, Row{"sound.mp3", false}, Row{"sound.wav", false}}) {
        SCOPED_TRACE(row.file);
        std::string error;
        auto s = openFile(row.file, error);
        ASSERT_TRUE(s) << error;
        const MediaInfo info = s->info();
        EXPECT_EQ(info.hasVideo, row.video);
        EXPECT_TRUE(info.hasAudio);
        EXPECT_EQ(info.width, row.video ? 160 : 0);
        EXPECT_EQ(info.height, row.video ? 120 : 0);
        EXPECT_DOUBLE_EQ(info.frameRate, row.video ? 25.0 : 0.0);
        // Encoders pad the sound to whole packets: within a tenth of a second of two.
        EXPECT_NEAR(static_cast<double>(info.duration) / kMediaUnitsPerSecond, 2.0, 0.1);
        // A freshly opened stream stays paused at position 0 until run is called.
        EXPECT_EQ(s->state(), MediaState::Paused);
        EXPECT_EQ(s->position(), 0);
    }
}

TEST_F(MediaFiles, PausedShowsTheFirstFrameAndSeekingShowsAnother) {
    for (const char* file : {"video.ogv", "video.webm"}) {
        SCOPED_TRACE(file);
        std::string error;
        auto s = openFile(file, error);
        ASSERT_TRUE(s) << error;
        Notices notices;
        notices.attach(*s);
        expectPicture(*s, rgb(255, 0, 0), "opened");

        Bitmap frame;
        // Asking again with the serial just returned gives that same serial back while nothing
        // changed, which lets a caller tell there is no new frame.
        const std::uint64_t before = s->latestFrame(frame, 0);
        EXPECT_EQ(s->latestFrame(frame, before), before) << "nothing changed: the same serial";

        // This is 1.5 seconds. Multiplying before dividing matters, because 3 / 2 alone would be 1
        // in integer arithmetic.
        s->seek(kMediaUnitsPerSecond * 3 / 2);
        // position reports the requested target straight away. The frame the decoder lands on is
        // checked later and may sit up to 0.05 s from it.
        EXPECT_EQ(s->position(), kMediaUnitsPerSecond * 3 / 2) << "the target at once";
        ASSERT_TRUE(notices.waitFor(MediaNoticeKind::PositionChanged));
        EXPECT_EQ(s->state(), MediaState::Paused);
        expectPicture(*s, rgb(0, 0, 255), "after the seek");
        EXPECT_NEAR(static_cast<double>(s->position()) / kMediaUnitsPerSecond, 1.5, 0.05);

        // Dropping the first seek's PositionChanged makes the next wait see only the notice of
        // this new seek.
        notices.clear();
        s->seek(-5);  // clamped to the start
        ASSERT_TRUE(notices.waitFor(MediaNoticeKind::PositionChanged));
        expectPicture(*s, rgb(255, 0, 0), "back at the start");
    }
}

TEST_F(MediaFiles, RunsToTheEndAndCompletes) {
    std::string error;
    auto s = openFile("video.ogv", error);
    ASSERT_TRUE(s) << error;
    Notices notices;
    notices.attach(*s);
    s->run();
    // State is read only after the StateChanged notice, so the test does not depend on run having
    // switched state before it returns.
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::StateChanged));
    EXPECT_EQ(s->state(), MediaState::Running);
    EXPECT_TRUE(eventually([&] { return s->position() > kMediaUnitsPerSecond / 2; })) << "the position advances";
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::Completed));
    // On completion the stream falls back to Paused, with the position pinned at exactly the
    // duration and the last, blue, frame shown.
    EXPECT_EQ(s->state(), MediaState::Paused);
    EXPECT_EQ(s->position(), s->info().duration);
    expectPicture(*s, rgb(0, 0, 255), "at the end");

    // Seeking back and running again plays it once more.
    notices.clear();
    s->seek(0);
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::PositionChanged));
    s->run();
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::Completed));
}

TEST_F(MediaFiles, RunningEndsAtAStop) {
    std::string error;
    auto s = openFile("sound.mp3", error);
    ASSERT_TRUE(s) << error;
    Notices notices;
    notices.attach(*s);
    // Starts at 0.5 s with a stop at 1 s, so run should play about half a second and then
    // complete.
    s->seekRange(kMediaUnitsPerSecond / 2, kMediaUnitsPerSecond);
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::PositionChanged));
    const auto started = std::chrono::steady_clock::now();
    s->run();
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::Completed));
    // 400 ms rather than 500 leaves timing slack, yet still catches a Completed that came at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms) << "half a second played, not less";
    EXPECT_EQ(s->position(), kMediaUnitsPerSecond);
    // A plain seek runs to the end again.
    notices.clear();
    s->seek(kMediaUnitsPerSecond * 3 / 2);
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::PositionChanged));
    s->run();
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::Completed));
    EXPECT_EQ(s->position(), s->info().duration);
}

TEST_F(MediaFiles, PauseStopsThePosition) {
    std::string error;
    auto s = openFile("video.webm", error);
    ASSERT_TRUE(s) << error;
    Notices notices;
    notices.attach(*s);
    s->run();
    // Waits for a quarter second of progress so that pause lands in the middle of playback.
    ASSERT_TRUE(eventually([&] { return s->position() > kMediaUnitsPerSecond / 4; }));
    notices.clear();
    s->pause();
    // The state already reads Paused when pause returns, before its StateChanged notice, which is
    // awaited next.
    EXPECT_EQ(s->state(), MediaState::Paused);
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::StateChanged));
    const std::int64_t at = s->position();
    std::this_thread::sleep_for(200ms);  // time passing while paused must not move it
    EXPECT_EQ(s->position(), at);
    // Being short of the duration shows the pause came before the end: about 0.25 s into a
    // two-second file.
    EXPECT_LT(at, s->info().duration);
}

// The loudness of the sound handed over while the stream runs, until `frames` were read or it ended.
double rmsOfSound(MediaStream& s, std::size_t frames, bool& ended) {
    // Holds 441 frames of two interleaved channels, so a frame count n from readAudio means n * 2
    // floats.
    std::vector<float> block(2 * 441);
    double sum = 0;
    std::size_t got = 0;
    ended = false;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Stops at whichever comes first: enough frames, the end of the sound, or kPatience.
    while (got < frames && !ended && std::chrono::steady_clock::now() < until) {
        const std::size_t n = s.readAudio(block.data(), 441, ended);
        for (std::size_t i = 0; i < n * 2; ++i) sum += double(block[i]) * block[i];
        got += n;
        // Sleeps only when nothing came, so reading runs at full speed while sound is flowing.
        if (n == 0) std::this_thread::sleep_for(2ms);
    }
    // The RMS over every sample of both channels is the square root of the sum of squares divided
    // by got * 2. With nothing read it returns 0 instead of dividing by zero.
    return got ? std::sqrt(sum / double(got * 2)) : 0;
}

TEST_F(MediaFiles, SoundOfASineIsHandedOverUntilTheEnd) {
    for (const char* file : {"sound.mp3", "video.ogv", "video.webm", "sound.wav"}) {
        SCOPED_TRACE(file);
        std::string error;
        auto s = openFile(file, error);
        ASSERT_TRUE(s) << error;
        bool ended = false;
        float none[4];
        EXPECT_EQ(s->readAudio(none, 2, ended), 0u) << "nothing before it runs";
        EXPECT_FALSE(ended);
        s->run();
        // A sine at half volume: about 0.35 of full scale (32768) as its RMS.
        const double rms = rmsOfSound(*s, kAudioRate, ended);
        // The bounds are on a 16-bit scale, so samples arrive as whole-number magnitudes: a stream
        // giving values in -1..1 would fall below 0.2 * 32768.
        EXPECT_GT(rms, 0.2 * 32768);
        EXPECT_LT(rms, 0.5 * 32768);
        // Asks for ten seconds, far past the two-second files, so only the end (or kPatience)
        // stops this read.
        rmsOfSound(*s, 10 * kAudioRate, ended);
        EXPECT_TRUE(ended) << "the end of the sound is told";
    }
}

TEST_F(MediaFiles, UndrainedSoundKeepsOnlyItsNewestSecond) {
    std::string error;
    auto s = openFile("sound.wav", error);
    ASSERT_TRUE(s) << error;
    Notices notices;
    notices.attach(*s);
    s->run();
    ASSERT_TRUE(notices.waitFor(MediaNoticeKind::Completed)) << "nobody reading does not stall it";
    // Room for three seconds of two channels: more than the file holds, so a short result comes
    // from dropped sound and not from the buffer size.
    std::vector<float> all(2 * 3 * kAudioRate);
    bool ended = false;
    // Between half a second and one second comes back, which shows that with no reader the older
    // sound was dropped and at most the newest second kept.
    const std::size_t n = s->readAudio(all.data(), 3 * kAudioRate, ended);
    EXPECT_GT(n, static_cast<std::size_t>(kAudioRate) / 2);
    EXPECT_LE(n, static_cast<std::size_t>(kAudioRate));
    EXPECT_TRUE(ended);
}

TEST_F(MediaFiles, FromMemoryThroughAPrivateCopyRemovedWithTheStream) {
    const std::string path = testmedia::file("video.ogv");
    ASSERT_FALSE(path.empty());
    const std::string tmp = testmedia::folder() + "/private";
    std::filesystem::create_directory(tmp);
    // TMPDIR points at an empty folder of the test's own, so the copy written by openMedia can be
    // found and counted. The old value is restored right after opening, or the variable is unset
    // if there was none.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(testmedia::bytesOf(path));
    std::string error;
    auto s = openMedia({"", bytes, "clip.ogv"}, error);
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->info().hasVideo);
    expectPicture(*s, rgb(255, 0, 0), "opened from memory");
    // Exactly one file appears in the folder while the stream is alive.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 1);
    const auto copy = *std::filesystem::directory_iterator(tmp);
    // Only the owner read and write bits may be set on the copy.
    EXPECT_EQ((copy.status().permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    s->run();
    ASSERT_TRUE(eventually([&] { return s->position() > 0; }));
    s.reset();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 0) << "the copy is removed";
}

TEST_F(MediaFiles, FilesThatCannotBePlayedAreRefusedWithAReason) {
    const std::string dir = testmedia::folder();
    std::vector<std::uint8_t> garbage(64 * 1024);
    std::uint32_t x = 12345;
    // A fixed seed fills 64 KiB with the same pseudo-random bytes on every run, so a failure
    // repeats the same way.
    for (auto& b : garbage) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    testmedia::writeBytes(dir + "/garbage.webm", garbage);
    testmedia::writeBytes(dir + "/empty.mp3", {});
    // A folder given a media name, so opening must fail on something that is not a file.
    std::filesystem::create_directory(dir + "/folder.ogv");
    struct Row {
        std::string path;
        const char* inError;
    };
    for (const Row& row : {Row{dir + "/missing.ogv", "missing.ogv"}, Row{dir + "/garbage.webm", "garbage.webm"},
                           Row{dir + "/empty.mp3", "empty.mp3"}, Row{dir + "/folder.ogv", "folder.ogv"}}) {
        SCOPED_TRACE(row.path);
        std::string error;
        // The display name is left empty here, so the name found in the error must come from the
        // path itself.
        auto s = openMedia({row.path, nullptr, ""}, error);
        EXPECT_FALSE(s);
        EXPECT_NE(error.find(row.inError), std::string::npos) << error;
    }
    // Bytes in memory that are no media either.
    std::string error;
    // With no path, the only source of the name in the error is the display name field.
    auto s = openMedia({"", std::make_shared<const std::vector<std::uint8_t>>(garbage), "noise.webm"}, error);
    EXPECT_FALSE(s);
    EXPECT_NE(error.find("noise.webm"), std::string::npos) << error;
}

// A file cut short either opens and ends (early, or with a failure) or is refused: it never hangs.
TEST_F(MediaFiles, TruncatedFilesEndOrFail) {
    for (const char* file : {"sound.mp3", "video.webm", "video.ogv"}) {
        SCOPED_TRACE(file);
        auto bytes = testmedia::bytesOf(testmedia::file(file));
        ASSERT_GT(bytes.size(), 1000u);
        // Keeping only the first half cuts each file off partway through its data.
        bytes.resize(bytes.size() / 2);
        const std::string cut = testmedia::folder() + "/cut-" + file;
        testmedia::writeBytes(cut, bytes);
        std::string error;
        auto s = openMedia({cut, nullptr, file}, error);
        if (!s) {
            // Refusing the file passes, but only with a reason given.
            EXPECT_FALSE(error.empty());
            continue;
        }
        Notices notices;
        notices.attach(*s);
        s->run();
        // Completing, pausing or failing all count. Only staying Running past kPatience fails the
        // test.
        EXPECT_TRUE(eventually([&] { return s->state() != MediaState::Running; }));
    }
}

TEST_F(MediaFiles, DestroyingRunningStreams) {
    std::vector<std::unique_ptr<MediaStream>> streams;
    for (const char* file : {"video.ogv", "video.webm", "sound.mp3"}) {
        std::string error;
        auto s = openFile(file, error);
        ASSERT_TRUE(s) << error;
        s->setListener([](const MediaNotice&) {});
        s->run();
        streams.push_back(std::move(s));
    }
    // Waits until the first stream really plays before destroying all three at once while they
    // run.
    ASSERT_TRUE(eventually([&] { return streams[0]->position() > 0; }));
    streams.clear();
    // One destroyed the instant it started and one while a seek is under way.
    std::string error;
    auto a = openFile("video.webm", error);
    ASSERT_TRUE(a) << error;
    a->run();
    // Destroyed immediately after run returns.
    a.reset();
    auto b = openFile("video.ogv", error);
    ASSERT_TRUE(b) << error;
    b->seek(kMediaUnitsPerSecond);
    // Destroyed while the seek to one second may still be under way. The test passes if
    // destruction returns.
    b.reset();
}

} // namespace
} // namespace qm::platform
