// Media files made at test time with GStreamer's own test sources and encoders (gst-launch-1.0),
// once per test program, in a folder of its own under the system's temporary folder:
//   video.ogv   2 s, 160 x 120 at 25 frames a second, Theora + Vorbis
//   video.webm  the same picture as VP8 + Opus
//   sound.mp3   2 s of a 440 Hz sine, 44.1 kHz
//   sound.wav   the same sine as a wave file
// The picture is plain red for the first second and plain blue for the second.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace qm::testmedia {

inline const std::string& folder() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-media-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        return std::string(made ? made : "");
    }();
    return dir;
}

// Runs one gst-launch-1.0 line; false when it failed (GStreamer's tools or a plugin missing).
inline bool launch(const std::string& line) {
    const std::string command = "gst-launch-1.0 -q " + line + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The picture's two halves joined, into whatever encoder and muxer `tail` names.
inline std::string picture(const std::string& encodeAndMux) {
    const std::string caps = "video/x-raw,width=160,height=120,framerate=25/1";
    return "concat name=c ! videoconvert ! " + encodeAndMux + " videotestsrc pattern=red num-buffers=25 ! " + caps +
           " ! c. videotestsrc pattern=blue num-buffers=25 ! " + caps + " ! c. ";
}

// The path of one of the files above, made on first use; empty when it could not be made.
inline std::string file(const std::string& name) {
    const std::string path = folder() + "/" + name;
    if (folder().empty()) return {};
    if (std::filesystem::exists(path)) return path;
    const std::string sine = "audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=4410 num-buffers=20 ";
    bool ok = false;
    if (name == "video.ogv")
        ok = launch(picture("theoraenc ! oggmux name=m ! filesink location=" + path) + sine +
                    "! audioconvert ! vorbisenc ! m.");
    else if (name == "video.webm")
        ok = launch(picture("vp8enc deadline=1 ! webmmux name=m ! filesink location=" + path) +
                    "audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=4800 num-buffers=20 ! "
                    "audio/x-raw,rate=48000 ! audioconvert ! opusenc ! m.");
    else if (name == "sound.mp3")
        ok = launch(sine + "! audioconvert ! lamemp3enc ! filesink location=" + path);
    else if (name == "sound.wav")
        ok = launch(sine + "! audio/x-raw,format=S16LE ! wavenc ! filesink location=" + path);
    if (!ok) std::filesystem::remove(path);
    return ok ? path : std::string();
}

inline std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Removes the folder when the test program ends (a global of the test program: making the folder
// first orders its destruction after this one's).
struct Cleanup {
    Cleanup() { folder(); }
    ~Cleanup() {
        std::error_code ec;
        if (!folder().empty()) std::filesystem::remove_all(folder(), ec);
    }
};

} // namespace qm::testmedia
