// The media control strings: a table of command strings with the replies or refusals they get,
// played into a mixer that records what it was given and ends sounds when the test says.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sound/mci.h"
#include "sound/audio.h"
#include "sound/wave_play.h"

namespace qm {
namespace {

class RecordingMixer final : public sound::AudioOut {
public:
    struct Played {
        std::uint64_t id;
        std::size_t frames;
        sound::SoundGroup group;
        std::string midiPath;
    };
    std::uint64_t play(std::shared_ptr<const sound::PcmSound> sound, sound::SoundGroup group,
                       std::function<void()> onEnd) override {
        played.push_back({++next, sound->frameCount(), group, {}});
        live[next] = std::move(onEnd);
        return next;
    }
    std::uint64_t playStream(std::shared_ptr<sound::StreamSource>, sound::SoundGroup group,
                             std::function<void()> onEnd) override {
        played.push_back({++next, 0, group, {}});
        live[next] = std::move(onEnd);
        return next;
    }
    bool playMidiFile(const std::string& path, std::function<void()> onEnd, std::uint64_t& id, std::string&) override {
        played.push_back({++next, 0, sound::SoundGroup::MidiFile, path});
        live[next] = std::move(onEnd);
        id = next;
        return true;
    }
    void stop(std::uint64_t id) override {
        stopped.push_back(id);
        end(id);
    }
    void stopGroup(sound::SoundGroup) override {}
    std::uint64_t playedMillis() const override { return 0; }
    // The sound has played to its end.
    void end(std::uint64_t id) {
        auto it = live.find(id);
        if (it == live.end()) return;
        auto onEnd = std::move(it->second);
        live.erase(it);
        if (onEnd) onEnd();
    }

    std::vector<Played> played;
    std::vector<std::uint64_t> stopped;
    std::map<std::uint64_t, std::function<void()>> live;
    std::uint64_t next = 0;
};

class Mci : public ::testing::Test {
protected:
    void SetUp() override { sound::setAudioOutForTest(&mixer); }
    void TearDown() override {
        interpreter.closeAll();
        sound::setAudioOutForTest(nullptr);
    }
    RecordingMixer mixer;
    std::vector<std::string> opened;
    // a.wav lasts one second, b.wav 100 ms; .mid files are found as they are named.
    MciInterpreter interpreter{{[this](const std::string& name) -> std::shared_ptr<const sound::PcmSound> {
                                    opened.push_back(name);
                                    auto s = std::make_shared<sound::PcmSound>();
                                    s->samples.assign(name == "b.wav" ? 4410 * 2 : 44100 * 2, 0);
                                    return s;
                                },
                                [this](const std::string& name) {
                                    opened.push_back(name);
                                    return "/tmp/" + name;
                                }}};
};

struct Row {
    const char* command;
    const char* reply;  // the reply, or a part of the refusal's text when refused
    bool ok = true;
};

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
        {"open song.mp3 alias m", "no device plays files like song.mp3", false},
        {"open movie.avi", "no device plays", false},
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
    for (const Row& r : rows) {
        const MciReply reply = interpreter.send(r.command);
        EXPECT_EQ(reply.ok, r.ok) << r.command << ": " << reply.error;
        if (r.ok) EXPECT_EQ(reply.text, r.reply) << r.command;
        else EXPECT_NE(reply.error.find(r.reply), std::string::npos) << r.command << ": \"" << reply.error << "\"";
    }
    EXPECT_EQ(interpreter.openCount(), 0u);
    // Files were reached only through the engine's file opening, by the names written.
    EXPECT_EQ(opened, (std::vector<std::string>{"a.wav", "b.wav", "song.mid"}));
}

TEST_F(Mci, PlayedPartsGoToTheMediaGroup) {
    ASSERT_TRUE(interpreter.send("open a.wav alias a").ok);
    ASSERT_TRUE(interpreter.send("play a from 100 to 300").ok);
    ASSERT_EQ(mixer.played.size(), 1u);
    EXPECT_EQ(mixer.played[0].frames, 8820u);  // 200 ms
    EXPECT_EQ(mixer.played[0].group, sound::SoundGroup::Media);
    ASSERT_TRUE(interpreter.send("open song.midi alias m").ok);
    ASSERT_TRUE(interpreter.send("play m").ok);
    EXPECT_EQ(mixer.played.back().midiPath, "/tmp/song.midi");
}

TEST_F(Mci, NotifyComesOnceWhenThePlayEnds) {
    int notified = 0;
    ASSERT_TRUE(interpreter.send("open a.wav alias a").ok);
    ASSERT_TRUE(interpreter.send("play a notify", [&] { ++notified; }).ok);
    EXPECT_EQ(notified, 0);
    mixer.end(mixer.played.back().id);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(interpreter.send("status a mode").text, "stopped");
    EXPECT_EQ(interpreter.send("status a position").text, "1000");
    interpreter.send("stop a");
    EXPECT_EQ(notified, 1);
    // A play stopped, or superseded by another, notifies too.
    ASSERT_TRUE(interpreter.send("play a notify", [&] { ++notified; }).ok);
    ASSERT_TRUE(interpreter.send("stop a").ok);
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(interpreter.send("play a notify", [&] { ++notified; }).ok);
    ASSERT_TRUE(interpreter.send("play a from 0").ok);
    EXPECT_EQ(notified, 3);
    // Without notify nothing is told; another command with notify is told at once.
    interpreter.send("play a", [&] { ++notified; });
    EXPECT_EQ(notified, 3);
    interpreter.send("status a mode notify", [&] { ++notified; });
    EXPECT_EQ(notified, 4);
}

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

TEST(MciDevices, ByExtensionAndByType) {
    EXPECT_EQ(mciDeviceForFile("x.MID"), MciDevice::Sequencer);
    EXPECT_EQ(mciDeviceForFile("c:\\a.b\\x.midi"), MciDevice::Sequencer);
    EXPECT_EQ(mciDeviceForFile("x.rmi"), MciDevice::Sequencer);
    EXPECT_EQ(mciDeviceForFile("x.Wav"), MciDevice::WaveAudio);
    EXPECT_EQ(mciDeviceForFile("x.mp3"), MciDevice::None);
    EXPECT_EQ(mciDeviceForFile("a.wav\\x"), MciDevice::None);
    EXPECT_EQ(mciDeviceNamed("WaveAudio"), MciDevice::WaveAudio);
    EXPECT_EQ(mciDeviceNamed("mpegvideo"), MciDevice::None);
}

} // namespace
} // namespace qm
