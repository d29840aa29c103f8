// Media players: the volume curve and frame counting; the Logo object on a stream the test drives
// (what reopens, what counts in frames or seconds, play at the end, stop and the bar's Stop, the
// playState setting, the coalescing of onPositionChange, the bar's look in each state); and on
// the platform's decoder with media made by GStreamer's test sources (skipped without them): the
// picture in a composition of the page against the decoder's own frame, and the sound captured
// from a run of the player into a WAV file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "controls/controls.h"
#include "graphics/graphic_objects.h"
#include "graphics/image/png.h"
#include "host/engine.h"
#include "host/script.h"
#include "objects/global_lock.h"
#include "objects/input_queue.h"
#include "platform/media.h"
#include "platform/platform.h"
#include "sound/player/media_player.h"
#include "sound/player/player_sound.h"
#include "test_media.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using platform::MediaInfo;
using platform::MediaNotice;
using platform::MediaNoticeKind;
using platform::MediaState;
using platform::kMediaUnitsPerSecond;

testmedia::Cleanup g_mediaCleanup;

// ---- the curve and the counting ----

TEST(PlayerVolume, CurveFromSilentToFull) {
    struct Case {
        std::int32_t slider, centibels;
    };
    // -10000 at the bottom, -500 at the start position, about 0 at the top.
    for (const Case c : {Case{0, -10000}, Case{5000, -500}, Case{10000, 0}}) EXPECT_EQ(playerVolumeOf(c.slider), c.centibels) << c.slider;
    std::int32_t before = playerVolumeOf(0);
    for (std::int32_t v = 100; v <= 10000; v += 100) {
        EXPECT_GE(playerVolumeOf(v), before) << v;
        before = playerVolumeOf(v);
    }
    EXPECT_EQ(gainOfVolume(kPlayerSilent), 0.0f);
    EXPECT_FLOAT_EQ(gainOfVolume(0), 1.0f);
    EXPECT_NEAR(gainOfVolume(-2000), 0.1f, 1e-6);
}

TEST(PlayerFrames, FrameNumbersSurviveTheTripThroughUnits) {
    for (double rate : {25.0, 24.0, 30000.0 / 1001.0, 60.0}) {
        for (double frame : {0.0, 1.0, 2.0, 29.0, 49.0, 50.0, 1799.0, 107892.0}) {
            const std::int64_t units = unitsOfFrame(frame, rate);
            EXPECT_EQ(frameAtUnits(units, rate), frame) << rate << " " << frame;
            // The unit before a frame's first belongs to the frame before.
            if (frame > 0) {
                EXPECT_EQ(frameAtUnits(units - 1, rate), frame - 1) << rate << " " << frame;
            }
        }
    }
    EXPECT_EQ(unitsOfFrame(25, 25), kMediaUnitsPerSecond);
}

// ---- a stream the test drives ----

struct FakeState {
    std::mutex mutex;
    MediaInfo info;
    MediaState state = MediaState::Paused;
    std::int64_t position = 0;
    std::vector<std::int64_t> seeks;
    int runs = 0;
    Rgb colour = rgb(0, 0, 255);
    std::function<void(const MediaNotice&)> listener;

    void notify(MediaNoticeKind kind) {
        std::function<void(const MediaNotice&)> l;
        {
            std::lock_guard g(mutex);
            l = listener;
        }
        if (l) l(MediaNotice{kind});
    }
};

class FakeStream : public platform::MediaStream {
public:
    explicit FakeStream(std::shared_ptr<FakeState> s) : m_s(std::move(s)) {}
    MediaInfo info() const override {
        std::lock_guard g(m_s->mutex);
        return m_s->info;
    }
    void run() override {
        std::lock_guard g(m_s->mutex);
        m_s->state = MediaState::Running;
        ++m_s->runs;
    }
    void pause() override {
        std::lock_guard g(m_s->mutex);
        m_s->state = MediaState::Paused;
    }
    MediaState state() const override {
        std::lock_guard g(m_s->mutex);
        return m_s->state;
    }
    void seek(std::int64_t position) override {
        std::lock_guard g(m_s->mutex);
        m_s->position = std::clamp<std::int64_t>(position, 0, m_s->info.duration);
        m_s->seeks.push_back(m_s->position);
    }
    std::int64_t position() const override {
        std::lock_guard g(m_s->mutex);
        return m_s->position;
    }
    std::uint64_t latestFrame(Bitmap& out, std::uint64_t serial) const override {
        std::lock_guard g(m_s->mutex);
        if (!m_s->info.hasVideo) return 0;
        if (serial == 1) return 1;
        out = *Bitmap::create(m_s->info.width, m_s->info.height, m_s->colour);
        return 1;
    }
    std::size_t readAudio(float*, std::size_t, bool& ended) override {
        ended = false;
        return 0;
    }
    void setListener(std::function<void(const MediaNotice&)> listener) override {
        std::lock_guard g(m_s->mutex);
        m_s->listener = std::move(listener);
    }

private:
    std::shared_ptr<FakeState> m_s;
};

class Capture : public TextOutput {
public:
    void write(const std::string& text) override {
        std::lock_guard g(mutex);
        for (char c : text)
            if (c != '\r') out += c;
    }
    std::string take() {
        std::lock_guard g(mutex);
        std::string t;
        t.swap(out);
        return t;
    }
    std::mutex mutex;
    std::string out;
};

// An engine with an empty project, run in a folder of its own (the start folder, where the files
// that players name are looked for).
class PlayerEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QUELMAR_AUDIO", "null", 0);
        m_before = std::filesystem::current_path();
        m_folder = std::filesystem::path(::testing::TempDir()) / ("qm-player-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        std::string error;
        ASSERT_TRUE(engine.start("english", error)) << error;
        engine.startEmptyProject();
        engine.context().output = &capture;
        engine.errorSink = [this](const eLogoException& e) {
            std::lock_guard g(capture.mutex);
            errors.push_back(e.code);
        };
    }
    void TearDown() override {
        engine.stopProcesses();
        setMediaOpenerForTest({});
        std::filesystem::current_path(m_before);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    // Runs instructions and answers what they printed, each print a line.
    std::string run(const std::string& text) {
        capture.take();
        runScript(engine, text);
        return capture.take();
    }
    void settle() {
        inputQueue().drain();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        engine.waitForProcesses(&deadline);
    }
    // Waits until a global variable prints as `want` (a handler got that far).
    bool waitForVariable(const std::string& name, const std::string& want) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (run("print :" + name) == want + "\n") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Streams made by the test's opener, counted; files they open are made empty in the folder.
    void useFakes(MediaInfo info) {
        fake = std::make_shared<FakeState>();
        fake->info = info;
        opens = 0;
        setMediaOpenerForTest([this](const platform::MediaSource& source, std::string&) {
            ++opens;
            lastSource = source;
            return std::make_unique<FakeStream>(fake);
        });
    }
    void makeFile(const std::string& name) { std::ofstream(m_folder / name) << "media"; }
    std::vector<errorConst> takeErrors() {
        std::lock_guard g(capture.mutex);
        std::vector<errorConst> e;
        e.swap(errors);
        return e;
    }
    // A press and release of the left button at a point of the page.
    void click(Point p) {
        LockedScope locked;
        tlogopage* page = currentPage();
        controlMouse(page, PageMouse::Move, p, 0, 0);
        controlMouse(page, PageMouse::Press, p, 0, platform::kLeftHeld);
        controlMouse(page, PageMouse::Release, p, 0, 0);
    }
    // The page as a window shows it.
    Bitmap pagePicture() {
        LockedScope locked;
        return currentPage()->surface->frame();
    }

    static MediaInfo videoInfo() {
        MediaInfo i;
        i.hasVideo = true;
        i.width = 160;
        i.height = 120;
        i.frameRate = 25;
        i.hasAudio = true;
        i.duration = 2 * kMediaUnitsPerSecond;
        return i;
    }
    static MediaInfo soundInfo() {
        MediaInfo i;
        i.hasAudio = true;
        i.duration = 2 * kMediaUnitsPerSecond;
        return i;
    }

    Engine engine;
    Capture capture;
    std::vector<errorConst> errors;
    std::shared_ptr<FakeState> fake;
    int opens = 0;
    platform::MediaSource lastSource;
    std::filesystem::path m_folder, m_before;
};

TEST_F(PlayerEngine, SameNameInOtherLettersDoesNotReopen) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    makeFile("other.ogv");
    run("new \"mediaplayer [name p filename clip.ogv]");
    run("ask \"p [setfilename \"CLIP.OGV]");
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(run("print ask \"p [filename]"), "clip.ogv\n");
    run("ask \"p [setfilename \"other.ogv]");
    EXPECT_EQ(opens, 2);
    // A file of the start folder goes to the decoder by its path.
    EXPECT_NE(lastSource.path.find("other.ogv"), std::string::npos);
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(PlayerEngine, MissingOrUnplayableFileIsError42WithItsName) {
    useFakes(videoInfo());
    run("new \"mediaplayer [name p]");
    run("ask \"p [setfilename \"nowhere.ogv]");
    EXPECT_EQ(takeErrors(), std::vector<errorConst>{erFileProblem});
    makeFile("broken.ogv");
    setMediaOpenerForTest([](const platform::MediaSource&, std::string& error) {
        error = "damaged";
        return std::unique_ptr<platform::MediaStream>();
    });
    run("ask \"p [setfilename \"broken.ogv]");
    EXPECT_EQ(takeErrors(), std::vector<errorConst>{erFileProblem});
    EXPECT_EQ(run("print ask \"p [filename]"), "\n");
}

TEST_F(PlayerEngine, SettingPlayStateIsError109) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name p filename clip.ogv]");
    run("ask \"p [setplayState \"playing]");
    EXPECT_EQ(takeErrors(), std::vector<errorConst>{erVideoState});
    EXPECT_EQ(run("print ask \"p [playState]"), "stopped\n");
}

// A picture counts in frames, a sound in seconds: position, duration and a step.
TEST_F(PlayerEngine, FramesWithAPictureSecondsWithout) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name v filename clip.ogv]");
    EXPECT_EQ(run("print ask \"v [duration]"), "50\n");
    run("ask \"v [setposition 10 step]");
    EXPECT_EQ(run("print ask \"v [position]"), "11\n");
    EXPECT_EQ(fake->position, unitsOfFrame(11, 25));
    run("ask \"v [backstep backstep]");
    EXPECT_EQ(run("print ask \"v [position]"), "9\n");
    // The picture's size, with the bar under it.
    EXPECT_EQ(run("show ask \"v [size]"), "[160 166]\n");

    useFakes(soundInfo());
    makeFile("tone.ogg");
    run("new \"mediaplayer [name s filename tone.ogg]");
    EXPECT_EQ(run("print ask \"s [duration]"), "2\n");
    run("ask \"s [setposition 0.5]");
    EXPECT_EQ(fake->position, 5'000'000);
    run("ask \"s [step]");
    EXPECT_EQ(fake->position, 5'000'001);
    EXPECT_EQ(run("print ask \"s [round (position - 0.5) * 10000000]"), "1\n");
    // Only the bar shows, 320 wide.
    EXPECT_EQ(run("show ask \"s [size]"), "[320 46]\n");
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(PlayerEngine, PlayAtTheEndStartsFromTheBeginning) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name p filename clip.ogv]");
    run("ask \"p [gotoend]");
    fake->seeks.clear();
    run("ask \"p [play]");
    EXPECT_EQ(fake->seeks, std::vector<std::int64_t>{0});
    EXPECT_EQ(fake->state, MediaState::Running);
    EXPECT_EQ(run("print ask \"p [playState]"), "playing\n");
    // Played from the middle it goes on from there.
    run("ask \"p [pause setposition 20]");
    fake->seeks.clear();
    run("ask \"p [play]");
    EXPECT_TRUE(fake->seeks.empty());
}

// stop_mm keeps the position; the bar's Stop rewinds to 0.
TEST_F(PlayerEngine, StopKeepsThePositionTheBarsStopRewinds) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name p filename clip.ogv aPos [100 50]]");
    run("ask \"p [play setposition 30 stopmedia]");
    EXPECT_EQ(fake->state, MediaState::Paused);
    EXPECT_EQ(run("print ask \"p [position]"), "30\n");
    EXPECT_EQ(run("print ask \"p [playState]"), "stopped\n");
    run("ask \"p [play pause]");
    EXPECT_EQ(run("print ask \"p [playState]"), "paused\n");
    // The bar's Stop: 48 + 11 across, 24 + 11 down in the bar, which is the last 46 rows.
    click({100 + 59, 50 + 166 - 46 + 35});
    EXPECT_EQ(run("print ask \"p [position]"), "0\n");
    EXPECT_EQ(run("print ask \"p [playState]"), "stopped\n");
    // The bar's Play plays.
    click({100 + 13, 50 + 166 - 46 + 35});
    EXPECT_EQ(fake->state, MediaState::Running);
}

// Two position notices while the handler of the first runs: the handler runs once more, once.
TEST_F(PlayerEngine, PositionNoticesDuringTheHandlerRaiseItOnceMore) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("make \"n 0 make \"go \"false");
    run("new \"mediaplayer [name p filename clip.ogv onPositionChange [make \"n :n + 1 waituntil [:go]]]");
    fake->notify(MediaNoticeKind::PositionChanged);
    ASSERT_TRUE(waitForVariable("n", "1"));
    fake->notify(MediaNoticeKind::PositionChanged);
    fake->notify(MediaNoticeKind::PositionChanged);
    inputQueue().drain();
    run("make \"go \"true");
    settle();
    EXPECT_EQ(run("print :n"), "2\n");
    // A state notice is another event, raised at once beside a running position handler.
    run("make \"go \"false make \"s 0");
    run("ask \"p [setevent \"onPlayStateChange [make \"s :s + 1]]");
    fake->notify(MediaNoticeKind::PositionChanged);
    ASSERT_TRUE(waitForVariable("n", "3"));
    fake->notify(MediaNoticeKind::StateChanged);
    ASSERT_TRUE(waitForVariable("s", "1"));
    run("make \"go \"true");
    settle();
    EXPECT_EQ(run("print :n"), "3\n");
}

// With the bar hidden a left press on the picture plays, and another pauses; the control is the
// picture alone.
TEST_F(PlayerEngine, WithoutTheBarAPressOnThePicturePlaysAndPauses) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name p filename clip.ogv aPos [100 50] showbuttons false]");
    EXPECT_EQ(run("show ask \"p [size]"), "[160 120]\n");
    click({180, 110});
    EXPECT_EQ(fake->state, MediaState::Running);
    click({180, 110});
    EXPECT_EQ(fake->state, MediaState::Paused);
    EXPECT_EQ(run("print ask \"p [playState]"), "paused\n");
    // Shown again, the bar takes its rows under the picture.
    run("ask \"p [setshowbuttons \"true]");
    EXPECT_EQ(run("show ask \"p [size]"), "[160 166]\n");
}

// Without a file the commands do nothing and the numbers are 0.
TEST_F(PlayerEngine, WithoutAFileNothingHappens) {
    useFakes(videoInfo());
    run("new \"mediaplayer [name p]");
    EXPECT_EQ(run("ask \"p [play pause stopmedia rewind gotoend step backstep setposition 5] "
                  "show ask \"p [(list duration position playState filename)]"),
              "[0 0 stopped ||]\n");
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(takeErrors().empty());
}

// The sound pulled by the mixer carries the player's volume; detached, the source ends.
TEST(PlayerSoundSource, AppliesTheVolumeAndEndsWhenDetached) {
    class Constant : public FakeStream {
    public:
        Constant() : FakeStream(std::make_shared<FakeState>()) {}
        std::size_t readAudio(float* stereo, std::size_t frames, bool& ended) override {
            std::fill(stereo, stereo + frames * 2, 1000.0f);
            ended = true;  // the stream's end: the source goes on
            return frames;
        }
    } stream;
    PlayerSound source(&stream);
    std::vector<float> block(64 * 2);
    source.setVolume(-2000);
    auto r = source.render(block.data(), 64);
    EXPECT_EQ(r.frames, 64u);
    EXPECT_FALSE(r.ended);
    EXPECT_NEAR(block[0], 100.0f, 0.01f);
    source.setVolume(kPlayerSilent);
    source.render(block.data(), 64);
    EXPECT_EQ(block[127], 0.0f);
    source.detach();
    r = source.render(block.data(), 64);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_TRUE(r.ended);
}

// The end: the bar shows Stop and onPlayStateChange hears it as stopped.
TEST_F(PlayerEngine, CompletionShowsStop) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name p filename clip.ogv onPlayStateChange [print playState]]");
    run("ask \"p [play]");
    {
        std::lock_guard g(fake->mutex);
        fake->state = MediaState::Paused;
        fake->position = fake->info.duration;
    }
    fake->notify(MediaNoticeKind::Completed);
    settle();
    EXPECT_EQ(capture.take(), "stopped\n");
}

// The bar in each state, drawn over the page: Stopped (Pause greyed), Playing, Paused, and Playing
// muted. The references are pictures of the player alone.
TEST_F(PlayerEngine, TheBarsLookInEachState) {
    useFakes(videoInfo());
    makeFile("clip.ogv");
    run("new \"mediaplayer [name p filename clip.ogv aPos [0 0]]");
    run("ask \"p [setposition 25]");
    struct Case {
        const char* instructions;
        const char* name;
        bool muteClick;
    };
    const Case cases[] = {
        {"ask \"p [stopmedia]", "player_stopped.png", false},
        {"ask \"p [play]", "player_playing.png", false},
        {"ask \"p [pause]", "player_paused.png", false},
        {"ask \"p [play]", "player_muted.png", true},
    };
    for (const Case& c : cases) {
        run(c.instructions);
        if (c.muteClick) click({77 + 11, 166 - 46 + 35});
        // Away from the bar, so that no button is lit.
        {
            LockedScope locked;
            controlMouse(currentPage(), PageMouse::Move, {400, 400}, 0, 0);
        }
        const Bitmap page = pagePicture();
        Bitmap player = *Bitmap::create(160, 166);
        for (int y = 0; y < 166; ++y) std::copy(page.row(y), page.row(y) + 160, player.row(y));
        std::string error;
        const std::string path = std::string(QM_PLAYER_REFERENCES) + "/" + c.name;
        if (std::getenv("QM_WRITE_REFERENCES")) {
            ASSERT_TRUE(writePng(player, path, error)) << error;
        }
        const auto reference = readPng(path, error);
        ASSERT_TRUE(reference) << error;
        if (!(*reference == player)) {
            writePng(player, ::testing::TempDir() + c.name, error);
            ADD_FAILURE() << c.name << " differs; the picture drawn is in " << ::testing::TempDir();
        }
    }
}

// ---- the platform's decoder ----

// Copies a file made by GStreamer's test sources into the engine's folder; empty when it cannot
// be made (no GStreamer tools or plugins).
std::string testFile(const std::filesystem::path& folder, const std::string& name) {
    const std::string made = testmedia::file(name);
    if (made.empty() || !platform::mediaAvailable()) return {};
    std::filesystem::copy_file(made, folder / name, std::filesystem::copy_options::overwrite_existing);
    return name;
}

// The player's picture while it plays is the decoder's frame at the player's position. The
// tolerance: each channel within 2 of the frame another stream of the same file shows at that
// position (both are the decoder's output for one frame; only its colour conversion may round
// otherwise), and within 40 of the test source's pure colours (Theora's loss).
TEST_F(PlayerEngine, PictureDuringPlaybackIsTheDecodersFrame) {
    if (testFile(m_folder, "video.ogv").empty()) GTEST_SKIP() << "no media made by GStreamer";
    run("new \"mediaplayer [name p filename video.ogv aPos [20 30]]");
    ASSERT_TRUE(takeErrors().empty());
    EXPECT_EQ(run("show ask \"p [(list size duration)]"), "[[160 166] 50]\n");
    run("ask \"p [play]");
    // Into the second second, where the picture is blue, then paused there.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    double frame = 0;
    while (Clock::now() < deadline && frame < 32) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        frame = std::atof(run("print ask \"p [position]").c_str());
    }
    run("ask \"p [pause]");
    ASSERT_GE(frame, 32);
    const double at = std::atof(run("print ask \"p [position]").c_str());
    // The decoder's frame at that position, from a stream of its own.
    std::string error;
    platform::MediaSource source;
    source.path = (m_folder / "video.ogv").string();
    std::unique_ptr<platform::MediaStream> own = platform::openMedia(source, error);
    ASSERT_TRUE(own) << error;
    own->seek(unitsOfFrame(at, 25));
    Bitmap expected;
    std::uint64_t serial = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        serial = own->latestFrame(expected, 0);
        if (serial != 0 && own->position() == unitsOfFrame(at, 25) && (expected.pixel(80, 60) & 0xff0000) > 0x800000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(serial, 0u);
    ASSERT_EQ(expected.width(), 160);
    // Let the player's frame settle after the pause, then compose the page.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Bitmap page = pagePicture();
    int worst = 0, worstSource = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const Rgb a = page.pixel(20 + x, 30 + y), b = expected.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
                const int pure = shift == 16 ? 255 : 0;  // blue: 0x00BBGGRR
                worstSource = std::max(worstSource, std::abs(int((a >> shift) & 0xff) - pure));
            }
        }
    EXPECT_LE(worst, 2);
    EXPECT_LE(worstSource, 40);
}

TEST_F(PlayerEngine, ASoundFileCountsInSecondsOnTheDecoder) {
    if (testFile(m_folder, "sound.mp3").empty()) GTEST_SKIP() << "no media made by GStreamer";
    run("new \"mediaplayer [name s filename sound.mp3]");
    ASSERT_TRUE(takeErrors().empty());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    double duration = 0;
    while (Clock::now() < deadline && duration == 0) {
        duration = std::atof(run("print ask \"s [duration]").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NEAR(duration, 2.0, 0.1);
    run("ask \"s [setposition 1 step]");
    EXPECT_EQ(run("print ask \"s [round (position - 1) * 10000000]"), "1\n");
    EXPECT_EQ(run("show ask \"s [size]"), "[320 46]\n");
}

// The sound of a player goes through the mixer: a run whose output is a WAV file holds the tone
// while the player plays and silence while it is paused and after its end. The mixer starts with
// the first Play; then 1 s of the tone, 1 s paused, the tone's last second, silence. Loosely timed
// (the machine is shared): each window keeps 0.2 s or more away from the changes.
TEST_F(PlayerEngine, SoundIsCapturedByTheMixersWavOutput) {
    if (testFile(m_folder, "sound.wav").empty()) GTEST_SKIP() << "no media made by GStreamer";
    std::ofstream(m_folder / "tone.lgo") << "new \"mediaplayer [name s filename sound.wav]\n"
                                            "ask \"s [play]\nwait 1000\nask \"s [pause]\nwait 1000\n"
                                            "ask \"s [play]\nwait 2000\n";
    const std::string wav = (m_folder / "out.wav").string();
    const std::string command = "cd '" + m_folder.string() + "' && QUELMAR_AUDIO=wav:'" + wav + "' '" + QM_QUELMAR +
                                "' run tone.lgo >run.out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 44u);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data() + 44);
    const std::size_t frames = (bytes.size() - 44) / 4;
    ASSERT_GT(frames, std::size_t(3.6 * sound::kAudioRate));
    auto loudest = [&](double from, double to) {
        int most = 0;
        const auto first = static_cast<std::size_t>(from * sound::kAudioRate);
        const auto last = std::min(frames, static_cast<std::size_t>(to * sound::kAudioRate));
        for (std::size_t i = first; i < last; ++i) most = std::max(most, std::abs(int(samples[i * 2])));
        return most;
    };
    EXPECT_GT(loudest(0.2, 0.8), 2000);
    EXPECT_LT(loudest(1.3, 1.8), 50);
    EXPECT_GT(loudest(2.3, 2.8), 2000);
    EXPECT_LT(loudest(3.4, 3.6), 50);
}

} // namespace
} // namespace qm
