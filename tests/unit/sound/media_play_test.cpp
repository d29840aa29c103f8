// Media files played by quelmar itself: playfile of an MP3 waits its length, the sound reaches
// the mixer's output (QUELMAR_AUDIO=wav:FILE) while it plays and not after, a notification
// starts "@mci", a package's MP3 plays, and names or files that are odd end cleanly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_media.h"

namespace {

namespace fs = std::filesystem;
namespace testmedia = qm::testmedia;

testmedia::Cleanup g_cleanup;

struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs quelmar on `script` in its own folder (where it finds the media, as beside a project).
RunResult runQuelmar(const std::string& folder, const std::string& args, const std::string& audio = "null") {
    const std::string cmd = "cd '" + folder + "' && QUELMAR_AUDIO=" + audio + " " + QM_QUELMAR + " " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    r.status = pclose(p);
    return r;
}

class MediaPlay : public ::testing::Test {
protected:
    void SetUp() override {
        mp3 = testmedia::file("sound.mp3");
        if (mp3.empty()) GTEST_SKIP() << "gst-launch-1.0 cannot make an MP3 here";
        static int serial = 0;
        dir = testmedia::folder() + "/run" + std::to_string(++serial);
        fs::create_directories(dir);
        fs::copy_file(mp3, dir + "/sound.mp3");
    }
    RunResult script(const std::string& text, const std::string& audio = "null") {
        std::ofstream(dir + "/t.lgo") << text;
        return runQuelmar(dir, "run t.lgo", audio);
    }
    std::string mp3, dir;
};

// The lines a run printed.
std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(MediaPlay, PlayfileOfAnMp3WaitsItsLength) {
    const RunResult r = script("resettimer\nplayfile \"sound.mp3\nprint timer\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto lines = linesOf(r.output);
    ASSERT_EQ(lines.size(), 1u) << r.output;
    // Two seconds of sound (the encoder adds a little); the wait is never shorter.
    EXPECT_GE(std::atoi(lines[0].c_str()), 1950) << r.output;
}

std::vector<std::int16_t> wavSamples(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(36, 4, "data") != 0) return {};
    std::vector<std::int16_t> s((bytes.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::uint16_t(std::uint8_t(bytes[44 + 2 * i])) |
                                         std::uint16_t(std::uint8_t(bytes[45 + 2 * i])) << 8);
    return s;
}

double rms(const std::vector<std::int16_t>& s, std::int64_t fromMs, std::int64_t toMs) {
    const size_t a = size_t(fromMs * 44100 / 1000) * 2, b = std::min(s.size(), size_t(toMs * 44100 / 1000) * 2);
    if (b <= a) return -1;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(b - a));
}

TEST_F(MediaPlay, TheSoundIsMixedWhileItPlaysAndNotAfter) {
    const std::string wav = dir + "/out.wav";
    const RunResult r = script("playfile \"sound.mp3\nwait 800\n", "wav:" + wav);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::int16_t> s = wavSamples(wav);
    ASSERT_FALSE(s.empty());
    size_t first = 0;
    while (first < s.size() && std::abs(s[first]) < 1000) ++first;
    ASSERT_LT(first, s.size()) << "the sound never came";
    const std::int64_t onset = static_cast<std::int64_t>(first / 2) * 1000 / 44100;
    const std::int64_t total = static_cast<std::int64_t>(s.size() / 2) * 1000 / 44100;
    std::printf("sound from %lld ms of %lld; RMS while it plays %.0f, after it %.0f\n", (long long)onset,
                (long long)total, rms(s, onset + 100, onset + 1900), rms(s, onset + 2300, total));
    EXPECT_LT(onset, 1500) << "the sound starts when the file is played";
    // A sine at half of full scale: about 11600 as its RMS, codec and all.
    EXPECT_GT(rms(s, onset + 100, onset + 1900), 8000);
    ASSERT_GT(total, onset + 2500) << "the run waited for the file and then 800 ms";
    EXPECT_LT(rms(s, onset + 2300, total), 50) << "silent once the file has played";
}

TEST_F(MediaPlay, NotificationStartsTheMciProcess) {
    const RunResult r = script(
        "ignore mci [open sound.mp3 alias s]\n"
        "(mci [play s from 1500 notify] [print processname make \"done \"true])\n"
        "waituntil [namep \"done]\n"
        "print mci [status s mode]\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{"@mci", "stopped"})) << r.output;
}

TEST_F(MediaPlay, OpenvideoAndClosevideoGoThroughTheInterpreter) {
    fs::copy_file(testmedia::file("video.ogv"), dir + "/clip.ogv");
    const RunResult r = script(
        "make \"id openvideo \"clip.ogv \"v []\n"
        "print word? :id\n"
        "print (mci [status v length]) > 1900\n"
        "closevideo \"v\n"
        "catch \"error [mci [status v mode]]\n"
        "print first error\n"
        "print openvideo \"clip.ogv \"w [type mpegvideo style child]\n"
        "closevideo \"w\n"
        "catch \"error [closevideo \"w]\n"
        "print first error\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{"true", "true", "49", "2", "49"})) << r.output;
}

// A name is a name: a double quote in it is no syntax, whatever the command strings make of quotes.
TEST_F(MediaPlay, FileNamesWithADoubleQuotePlay) {
    fs::copy_file(mp3, dir + "/quo\"te.mp3");
    const RunResult r = script("resettimer\nplayfile (word \"quo char 34 \"te.mp3)\nprint timer > 1900\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{"true"})) << r.output;
}

TEST_F(MediaPlay, AnMp3InsideAPackagePlays) {
    fs::create_directories(dir + "/src");
    fs::create_directories(dir + "/elsewhere");
    std::ofstream(dir + "/src/proj.lgo") << "to startup\nresettimer\nplayfile \"sound.mp3\nprint timer > 1900\nend\n";
    RunResult r = runQuelmar(dir, "pack --file sound.mp3 -o elsewhere/p.iip src/proj.lgo");
    ASSERT_EQ(r.status, 0) << r.output;
    // RunResult where no sound.mp3 lies beside it: the one inside the package plays.
    r = runQuelmar(dir + "/elsewhere", "run p.iip");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{"true"})) << r.output;
}

// Damaged files end or fail with error 49; none hangs the run.
TEST_F(MediaPlay, DamagedFilesEndOrFail) {
    auto bytes = testmedia::bytesOf(mp3);
    bytes.resize(bytes.size() / 3);
    testmedia::writeBytes(dir + "/cut.mp3", bytes);
    std::vector<std::uint8_t> noise(20000);
    std::uint32_t x = 99;
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    testmedia::writeBytes(dir + "/noise.webm", noise);
    const RunResult r = script(
        "playfile \"cut.mp3\n"
        "print \"cut\n"
        "catch \"error [playfile \"noise.webm]\n"
        "print first error\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{"cut", "49"})) << r.output;
}

} // namespace
