// The media control strings: a table of command strings with the replies or refusals they get,
// played into a mixer that records what it was given and ends sounds when the test says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "platform/media.h"
#include "platform/services.h"
#include "sound/mci.h"
#include "sound/audio.h"
#include "sound/wave_play.h"
#include "test_media.h"

namespace qm {
namespace {

// Takes the place of the program's audio output, once the fixture installs it with
// setAudioOutForTest. Every play request is appended to `played`, and every stop is appended to
// `stopped`. The end callbacks wait in `live`, keyed by id, so a sound ends only when the test
// calls end() or something calls stop().
class RecordingMixer final : public sound::AudioOut {
public:
    // One request as the mixer got it. `frames` is the PCM frame count for play() and 0 for
    // streams and MIDI files, whose length is not known here; `midiPath` is filled only by
    // playMidiFile().
    struct Played {
        std::uint64_t id;
        std::size_t frames;
        sound::SoundGroup group;
        std::string midiPath;
    };
    // `next` starts at 0 and is incremented before use, so ids start at 1 and are never reused.
    // The callback is only stored: the sound stays live until end() or stop() runs it.
    std::uint64_t play(std::shared_ptr<const sound::PcmSound> sound, sound::SoundGroup group,
                       std::function<void()> onEnd) override {
        played.push_back({++next, sound->frameCount(), group, {}});
        live[next] = std::move(onEnd);
        return next;
    }
    // A stream has no frame count to record, so 0 is stored; otherwise it is tracked like play().
    std::uint64_t playStream(std::shared_ptr<sound::StreamSource>, sound::SoundGroup group,
                             std::function<void()> onEnd) override {
        played.push_back({++next, 0, group, {}});
        live[next] = std::move(onEnd);
        return next;
    }
    // Always succeeds and never writes the error string. The path it records is the one the
    // interpreter resolved, so a test can check it, e.g. "/tmp/song.midi" for song.midi.
    bool playMidiFile(const std::string& path, std::function<void()> onEnd, std::uint64_t& id, std::string&) override {
        played.push_back({++next, 0, sound::SoundGroup::MidiFile, path});
        live[next] = std::move(onEnd);
        id = next;
        return true;
    }
    // Records the id and then runs end() at once, so a stopped sound's callback fires inside stop.
    // This is how a stopped or superseded play notifies synchronously in the notify test.
    void stop(std::uint64_t id) override {
        stopped.push_back(id);
        end(id);
    }
    // Group stops are ignored and no time is reported as played; none of these tests depends on
    // either.
    void stopGroup(sound::SoundGroup) override {}
    std::uint64_t playedMillis() const override { return 0; }
    // The sound has played to its end.
    void end(std::uint64_t id) {
        // An unknown id, or one that has already ended, does nothing, so each callback runs at
        // most once however often end() or stop() is called.
        auto it = live.find(id);
        if (it == live.end()) return;
        // The callback is moved out and its entry erased before it is called. A callback that
        // calls stop() or end() for the same id then finds nothing and does not run twice.
        auto onEnd = std::move(it->second);
        live.erase(it);
        if (onEnd) onEnd();
    }

    std::vector<Played> played;
    std::vector<std::uint64_t> stopped;
    // Holds only sounds that have not ended yet; its keys are a subset of the ids in `played`.
    std::map<std::uint64_t, std::function<void()>> live;
    std::uint64_t next = 0;
};

// Each test gets a fresh mixer and interpreter. TearDown calls closeAll() while the mixer is still
// installed, so any stop that closing sends reaches this mixer and not a removed one.
class Mci : public ::testing::Test {
protected:
    void SetUp() override { sound::setAudioOutForTest(&mixer); }
    void TearDown() override {
        interpreter.closeAll();
        sound::setAudioOutForTest(nullptr);
    }
    RecordingMixer mixer;
    // Every name handed to either opener, in order, so a test can check which files the
    // interpreter asked for.
    std::vector<std::string> opened;
    // a.wav lasts one second, b.wav 100 ms; .mid files are found as they are named.
    MciInterpreter interpreter{{[this](const std::string& name) -> std::shared_ptr<const sound::PcmSound> {
                                    opened.push_back(name);
                                    auto s = std::make_shared<sound::PcmSound>();
                                    // Silent stereo samples at 44100 frames a second: 44100*2
                                    // samples are 44100 frames, or 1000 ms. 4410*2 samples are
                                    // 4410 frames, or 100 ms, matching the "status length"
                                    // replies.
                                    s->samples.assign(name == "b.wav" ? 4410 * 2 : 44100 * 2, 0);
                                    return s;
                                },
                                [this](const std::string& name) {
                                    opened.push_back(name);
                                    // No file is checked here, so a refusal such as the one for
                                    // movie.avi has to come from later in the interpreter.
                                    return "/tmp/" + name;
                                }}};
};

// `ok` defaults to true, so only refusing rows need a third value.
struct Row {
    const char* command;
    const char* reply;  // the reply, or a part of the refusal's text when refused
    bool ok = true;
};

// The rows run in order and share state: positions, modes and aliases carry over from earlier
// rows. The open replies keep rising after a close: b gets "2" though a was closed. The upper-case
// rows show that commands and aliases match whatever their case.
TEST_F(Mci, CommandStringsAndTheirReplies) {
    const Row rows[] = {
        {"open a.wav alias a", "1"},
        {"status a length", "1000"},
        {"status a mode", "stopped"},
        {"status a ready", "true"},
        {"status a position", "0"},
        {"status a time format", "milliseconds"},
        {"set a time format milliseconds", ""},
        {"set a time format ms", ""},
        {"play a", ""},
        {"status a mode", "playing"},
        {"pause a", ""},
        {"status a mode", "paused"},
        {"resume a", ""},
        {"status a mode", "playing"},
        {"stop a", ""},
        {"status a mode", "stopped"},
        {"seek a to end", ""},
        {"status a position", "1000"},
        {"seek a to start", ""},
        {"status a position", "0"},
        {"seek a to 250", ""},
        {"status a position", "250"},
        {"play a from 100 to 300", ""},
        {"PLAY A FROM 0", ""},
        {"Status A Mode", "playing"},
        {"close a", ""},
        {"status a mode", "no media file is open as a", false},
        {"open \"b.wav\" type waveaudio alias b wait", "2"},
        {"status b length", "100"},
        {"play b from 50 to 2000", "past the end", false},
        {"play b from 80 to 20", "after where it is to end", false},
        {"play b from x", "play takes", false},
        {"seek b to 5000", "past the end", false},
        {"seek b to middle", "not a position", false},
        {"set b time format frames", "only: time format milliseconds", false},
        {"set b audio all off", "only: time format milliseconds", false},
        {"status b volume", "status takes", false},
        {"open b.wav alias b", "already in use", false},
        // Nothing is recorded, saved or opened but a file.
        {"record b", "record is refused", false},
        {"save b \"c:\\x.wav\"", "save is refused", false},
        {"capture b as x.bmp", "capture is refused", false},
        {"open new type waveaudio alias r", "only media files", false},
        {"open waveaudio alias w", "only media files", false},
        {"open cdaudio", "only media files", false},
        {"open waveaudio!x.wav alias w", "only media files", false},
        {"open \"x.wav\" type cdaudio alias w", "no device of type cdaudio", false},
        {"open song.xyz alias m", "no device plays files like song.xyz", false},
        {"open movie.avi", "movie.avi", false},  // not there (or no decoder in this build)
        {"frobnicate b", "unknown command frobnicate", false},
        {"sysinfo all quantity", "unknown command", false},
        {"play", "needs an alias", false},
        {"play nobody", "no media file is open as nobody", false},
        {"open \"b.wav alias x", "quotation mark", false},
        {"", "empty command", false},
        {"open song.mid alias m", "3"},
        {"status m mode", "stopped"},
        {"play m", ""},
        {"status m mode", "playing"},
        {"pause m", "cannot pause", false},
        {"seek m to 10", "only to the start", false},
        {"play m from 10", "whole files", false},
        {"status m length", "length", false},
        {"close all", ""},
        {"status b mode", "no media file", false},
    };
    // A reply that succeeds must match exactly; a refusal only needs to contain the row's text
    // somewhere in its error.
    for (const Row& r : rows) {
        const MciReply reply = interpreter.send(r.command);
        EXPECT_EQ(reply.ok, r.ok) << r.command << ": " << reply.error;
        if (r.ok) EXPECT_EQ(reply.text, r.reply) << r.command;
        else EXPECT_NE(reply.error.find(r.reply), std::string::npos) << r.command << ": \"" << reply.error << "\"";
    }
    // The final "close all" row must leave nothing open.
    EXPECT_EQ(interpreter.openCount(), 0u);
    // Files were reached only through the engine's file opening, by the names written.
    EXPECT_EQ(opened, (std::vector<std::string>{"a.wav", "b.wav", "movie.avi", "song.mid"}));
}

// A part of 100 to 300 ms is 200 ms, and at 44100 frames a second that is 200*44.1 = 8820 frames.
// So only that slice is handed to the mixer, not the whole one-second sound.
TEST_F(Mci, PlayedPartsGoToTheMediaGroup) {
    ASSERT_TRUE(interpreter.send("open a.wav alias a").ok);
    ASSERT_TRUE(interpreter.send("play a from 100 to 300").ok);
    ASSERT_EQ(mixer.played.size(), 1u);
    EXPECT_EQ(mixer.played[0].frames, 8820u);  // 200 ms
    EXPECT_EQ(mixer.played[0].group, sound::SoundGroup::Media);
    // ".midi" goes to the sequencer, which plays by the path from the second opener, "/tmp/" plus
    // the name.
    ASSERT_TRUE(interpreter.send("open song.midi alias m").ok);
    ASSERT_TRUE(interpreter.send("play m").ok);
    EXPECT_EQ(mixer.played.back().midiPath, "/tmp/song.midi");
}

TEST_F(Mci, NotifyComesOnceWhenThePlayEnds) {
    int notified = 0;
    ASSERT_TRUE(interpreter.send("open a.wav alias a").ok);
    ASSERT_TRUE(interpreter.send("play a notify", [&] { ++notified; }).ok);
    EXPECT_EQ(notified, 0);
    // Simulates the sound playing to its end, which is where the notify callback must run.
    mixer.end(mixer.played.back().id);
    EXPECT_EQ(notified, 1);
    // After a natural end the device is stopped, with its position at the full length of 1000 ms.
    EXPECT_EQ(interpreter.send("status a mode").text, "stopped");
    EXPECT_EQ(interpreter.send("status a position").text, "1000");
    // Stopping a play that has already ended must not notify a second time.
    interpreter.send("stop a");
    EXPECT_EQ(notified, 1);
    // A play stopped, or superseded by another, notifies too.
    ASSERT_TRUE(interpreter.send("play a notify", [&] { ++notified; }).ok);
    ASSERT_TRUE(interpreter.send("stop a").ok);
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(interpreter.send("play a notify", [&] { ++notified; }).ok);
    // A new play while a notify play is running supersedes it, and the old play's callback runs
    // then.
    ASSERT_TRUE(interpreter.send("play a from 0").ok);
    EXPECT_EQ(notified, 3);
    // Without notify nothing is told; another command with notify is told at once.
    interpreter.send("play a", [&] { ++notified; });
    EXPECT_EQ(notified, 3);
    // A command that finishes at once, here status, calls its notify callback before send returns.
    interpreter.send("status a mode notify", [&] { ++notified; });
    EXPECT_EQ(notified, 4);
}

// With "wait", the reply carries a handle to the play's end, and the caller waits on it; without
// "wait" no handle is given.
TEST_F(Mci, PlayWaitHandsBackTheEndToWaitFor) {
    ASSERT_TRUE(interpreter.send("open b.wav alias b").ok);
    MciReply r = interpreter.send("play b wait");
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.waitFor);
    EXPECT_FALSE(r.waitFor->hasEnded());
    mixer.end(mixer.played.back().id);
    EXPECT_TRUE(r.waitFor->hasEnded());
    EXPECT_FALSE(interpreter.send("play b").waitFor);
}

// The second argument decides whether the device's files are also closed. With true, the
// sequencer's file closes and the count drops from 2 to 1. With false, the wave file only stops
// and stays open.
TEST_F(Mci, StoppingADeviceLeavesTheOther) {
    ASSERT_TRUE(interpreter.send("open a.wav alias a").ok);
    ASSERT_TRUE(interpreter.send("open song.mid alias m").ok);
    interpreter.send("play a");
    interpreter.send("play m");
    interpreter.stopDevice(MciDevice::Sequencer, true);
    EXPECT_EQ(interpreter.openCount(), 1u);
    EXPECT_EQ(interpreter.send("status a mode").text, "playing");
    interpreter.stopDevice(MciDevice::WaveAudio, false);
    EXPECT_EQ(interpreter.send("status a mode").text, "stopped");
    EXPECT_EQ(interpreter.openCount(), 1u);
}

// Only the last extension counts, whatever its case. "a.wav\\x" has its ".wav" in a folder name,
// and "a.mp3.txt" ends in ".txt", so neither has a device. Device type names also match whatever
// their case.
TEST(MciDevices, ByExtensionAndByType) {
    EXPECT_EQ(mciDeviceForFile("x.MID"), MciDevice::Sequencer);
    EXPECT_EQ(mciDeviceForFile("c:\\a.b\\x.midi"), MciDevice::Sequencer);
    EXPECT_EQ(mciDeviceForFile("x.rmi"), MciDevice::Sequencer);
    EXPECT_EQ(mciDeviceForFile("x.Wav"), MciDevice::WaveAudio);
    for (const char* name : {"x.mp3", "X.MP3", "a.ogg", "a.oga", "a.ogv", "a.webm", "a.mkv", "a.mpg", "a.mpeg", "a.avi",
                             "a.wmv", "a.wma", "a.flac", "a.opus"})
        EXPECT_EQ(mciDeviceForFile(name), MciDevice::MpegVideo) << name;
    EXPECT_EQ(mciDeviceForFile("a.wav\\x"), MciDevice::None);
    EXPECT_EQ(mciDeviceForFile("a.mp3.txt"), MciDevice::None);
    EXPECT_EQ(mciDeviceForFile("mp3"), MciDevice::None);
    EXPECT_EQ(mciDeviceNamed("WaveAudio"), MciDevice::WaveAudio);
    EXPECT_EQ(mciDeviceNamed("MPEGVideo"), MciDevice::MpegVideo);
    EXPECT_EQ(mciDeviceNamed("cdaudio"), MciDevice::None);
}

// The mpegvideo device on media files made while the test runs, played into the program's mixer
// (which the tests run with QUELMAR_AUDIO=null, paced by the clock).
testmedia::Cleanup g_cleanup;

// Skips when the build has no media decoder. It needs the generated media files and writes
// noise.webm beside them.
class MciMedia : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::mediaAvailable()) GTEST_SKIP() << "this build has no media decoder";
        for (const char* f : {"sound.mp3", "video.ogv", "video.webm"}) ASSERT_FALSE(testmedia::file(f).empty()) << f;
        std::vector<std::uint8_t> noise(4096);
        // A fixed, repeatable byte pattern, so the same file is written on every run; the table
        // expects the decoder to refuse it.
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
        testmedia::writeBytes(testmedia::folder() + "/noise.webm", noise);
    }
    // Closes every device, including any still playing, before the interpreter is destroyed.
    void TearDown() override { interpreter.closeAll(); }
    // Names are found in the folder of test media, as the engine finds them beside a project.
    MciInterpreter interpreter{{[](const std::string&) { return std::shared_ptr<const sound::PcmSound>(); },
                                [](const std::string& name) {
                                    // Names are resolved in the test media folder. Asking for a
                                    // name that is not there fails the test but still returns the
                                    // path, so the interpreter's own refusal can be seen too.
                                    const std::string path = testmedia::folder() + "/" + name;
                                    if (!std::ifstream(path)) ADD_FAILURE() << "asked for " << name;
                                    return path;
                                }}};
};

// A reply that is a number: within `tolerance` of `want`.
struct MediaRow {
    const char* command;
    const char* reply;  // the reply, a part of the refusal, or "~N" for a number near N
    bool ok = true;
};

// A "~" row parses both texts as numbers and accepts a difference of at most 100. For example,
// "~2000" accepts any reply from 1900 to 2100, since an encoded file's length varies slightly.
void check(MciInterpreter& mci, const MediaRow& r) {
    const MciReply reply = mci.send(r.command);
    EXPECT_EQ(reply.ok, r.ok) << r.command << ": " << reply.error;
    if (!r.ok) EXPECT_NE(reply.error.find(r.reply), std::string::npos) << r.command << ": \"" << reply.error << "\"";
    else if (r.reply[0] == '~') EXPECT_NEAR(std::atof(reply.text.c_str()), std::atof(r.reply + 1), 100) << r.command;
    else EXPECT_EQ(reply.text, r.reply) << r.command;
}

// A system without a decoder (a build without GStreamer, a web build) still knows the device, asks
// the program's services for the file, and refuses it with their reason.
TEST(MciWithoutDecoder, MediaFilesAreRefusedWithTheServicesReason) {
    // Services that refuse every media file and record the path they were asked for. The test
    // thereby checks that the interpreter reached the services with the resolved path.
    struct NoMedia : platform::SystemServices {
        std::unique_ptr<platform::MediaStream> openMedia(const platform::MediaSource& source, std::string& error) override {
            asked = source.path;
            error = "this build plays no media files";
            return nullptr;
        }
        std::string asked;
    } services;
    // Installed before the send and removed right after it, before any check, so a failing check
    // cannot leave these services installed for other tests.
    platform::setServicesForTest(&services);
    // There is no PCM loader. An .mp3 goes to the mpegvideo device, which uses only the path
    // function, so "/nowhere/song.mp3" is the path the services see.
    MciInterpreter mci{{nullptr, [](const std::string& name) { return "/nowhere/" + name; }}};
    const MciReply r = mci.send("open song.mp3 alias s");
    platform::setServicesForTest(nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(services.asked, "/nowhere/song.mp3");
    EXPECT_NE(r.error.find("plays no media files"), std::string::npos) << r.error;
    EXPECT_EQ(mci.openCount(), 0u);
}

// Lengths are matched within 100 ms, since the encoder pads slightly. An open without an alias is
// addressed by its file name. A type named in the command is used even when it disagrees with the
// file's extension.
TEST_F(MciMedia, CommandStringsAndTheirReplies) {
    const MediaRow rows[] = {
        {"open sound.mp3 alias s", "1"},
        {"status s length", "~2000"},
        {"status s mode", "stopped"},
        {"status s position", "0"},
        {"status s ready", "true"},
        {"status s time format", "milliseconds"},
        {"set s time format ms", ""},
        {"seek s to 1500", ""},
        {"status s position", "1500"},
        {"seek s to end", ""},
        {"status s position", "~2000"},
        {"seek s to start", ""},
        {"status s position", "0"},
        {"seek s to 99999", "past the end", false},
        {"play s from 99999", "past the end", false},
        {"play s from 900 to 500", "after where it is to end", false},
        {"play s", ""},
        {"status s mode", "playing"},
        {"pause s", ""},
        {"status s mode", "paused"},
        {"resume s", ""},
        {"status s mode", "playing"},
        {"stop s", ""},
        {"status s mode", "stopped"},
        {"open \"video.ogv\" type mpegvideo alias v wait", "2"},
        {"status v length", "~2000"},
        {"seek v to 1000", ""},
        {"status v position", "1000"},
        {"open video.webm", "3"},  // its alias is its name
        {"status video.webm length", "~2000"},
        {"close video.webm", ""},
        {"open noise.webm alias n", "cannot play noise.webm", false},
        {"status n mode", "no media file is open as n", false},
        {"open sound.mp3 type sequencer alias q", "4"},  // a device named by type is believed
        {"close q", ""},
        {"close v", ""},
        {"close s", ""},
        {"status s mode", "no media file is open as s", false},
    };
    for (const MediaRow& r : rows) check(interpreter, r);
    EXPECT_EQ(interpreter.openCount(), 0u);
}

// Polls every 5 ms and gives up after 30 seconds, returning false, so an ASSERT on it fails
// instead of hanging the run.
template <class F>
bool eventually(F condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The part runs from 500 to 1100 ms, which is 600 ms long; at least 550 ms must pass, allowing 50
// ms of slack in the clock.
TEST_F(MciMedia, PlayingAPartWaitsForItAndStopsThere) {
    ASSERT_TRUE(interpreter.send("open sound.mp3 alias s").ok);
    const auto started = std::chrono::steady_clock::now();
    MciReply r = interpreter.send("play s from 500 to 1100 wait");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.waitFor);
    ASSERT_TRUE(eventually([&] { return r.waitFor->hasEnded(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(550));
    check(interpreter, {"status s mode", "stopped"});
    // The play stops exactly where the part ended, not at the next position the decoder reached.
    check(interpreter, {"status s position", "1100"});
    // Played again without a place: on from there to the end.
    r = interpreter.send("play s wait");
    ASSERT_TRUE(eventually([&] { return r.waitFor->hasEnded(); }));
    EXPECT_EQ(interpreter.send("status s position").text, interpreter.send("status s length").text) << "at the end";
    // At the end, play starts from the beginning.
    r = interpreter.send("play s");
    check(interpreter, {"status s mode", "playing"});
    ASSERT_TRUE(eventually([&] { return interpreter.send("status s position").text != "0"; }));
    EXPECT_LT(std::atoi(interpreter.send("status s position").text.c_str()), 1500);
}

TEST_F(MciMedia, NotifyIsToldOnceWhenThePlayEndsOrIsCutShort) {
    ASSERT_TRUE(interpreter.send("open video.webm alias v").ok);
    // Atomic because the callback runs while this thread is polling the count.
    std::atomic<int> told{0};
    // Starting at 1500 of about 2000 ms, the play ends by itself after about 500 ms.
    ASSERT_TRUE(interpreter.send("play v from 1500 notify", [&] { ++told; }).ok);
    ASSERT_TRUE(eventually([&] { return told.load() == 1; }));
    check(interpreter, {"status v mode", "stopped"});
    ASSERT_TRUE(interpreter.send("play v from 0 notify", [&] { ++told; }).ok);
    // A stop notifies before it returns, so the count is already 2 here.
    ASSERT_TRUE(interpreter.send("stop v").ok);
    EXPECT_EQ(told.load(), 2);
    // Gives a late end notification time to arrive, which would make the count 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(told.load(), 2) << "told once";
}

// The structured calls take a file's name as it is: quotes and blanks are no syntax there.
TEST_F(MciMedia, FileNamesWithQuotesThroughTheStructuredCalls) {
    // The name holds double quotes and spaces. A command string would read both as syntax;
    // openFile takes the name as it is.
    const std::string odd = "a \"quoted\" name.mp3";
    std::filesystem::copy_file(testmedia::file("sound.mp3"), testmedia::folder() + "/" + odd,
                               std::filesystem::copy_options::overwrite_existing);
    MciReply r = interpreter.openFile(odd, "odd");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "1");
    std::atomic<bool> ended{false};
    ASSERT_TRUE(interpreter.play("odd", [&] { ended = true; }).ok);
    check(interpreter, {"status odd mode", "playing"});
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    EXPECT_TRUE(interpreter.stop("odd").ok);
    EXPECT_TRUE(interpreter.close("odd").ok);
    // The second close finds no alias and is refused.
    EXPECT_FALSE(interpreter.close("odd").ok);
    // A name with no extension maps to no device, and an empty alias is refused.
    EXPECT_FALSE(interpreter.openFile("no extension", "x").ok);
    EXPECT_FALSE(interpreter.openFile("x.mp3", "").ok);
}

// Each kind of file is closed only after its position has moved, so it is really playing when
// closed.
TEST_F(MciMedia, ClosingWhilePlayingIsClean) {
    for (const char* file : {"video.ogv", "video.webm", "sound.mp3"}) {
        ASSERT_TRUE(interpreter.send(std::string("open ") + file + " alias x").ok);
        ASSERT_TRUE(interpreter.send("play x").ok);
        ASSERT_TRUE(eventually([&] { return interpreter.send("status x position").text != "0"; }));
        ASSERT_TRUE(interpreter.send("close x").ok);
    }
    ASSERT_TRUE(interpreter.send("open sound.mp3 alias y").ok);
    ASSERT_TRUE(interpreter.send("play y").ok);
    // With true, stopping the mpegvideo device also closes y, leaving nothing open.
    interpreter.stopDevice(MciDevice::MpegVideo, true);
    EXPECT_EQ(interpreter.openCount(), 0u);
}

} // namespace
} // namespace qm
