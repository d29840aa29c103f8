// The media control strings (mci, playfile): our own small interpreter of the command strings
// a media interface takes, with three devices chosen by the file's extension: the sequencer for
// MIDI files, waveaudio for wave files and mpegvideo for compressed sound and video (decoded by
// platform/media.h; its sound goes through the engine's mixer, its picture is not shown by the
// strings). It opens files only through the engine's file opening and never records, saves or
// opens a device that is not a file.
//
// Under the strings lies a structured interface (openFile, play, stop, close) for callers that
// have a file name rather than a command: no name is ever written into a command string.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/audio.h"

namespace qm {

class SoundEnd;

enum class MciDevice { None, Sequencer, WaveAudio, MpegVideo };

// The device that plays files of this name's extension, or None. This table stands for the
// platform's "mci extensions":
//   sequencer   .mid .midi .rmi
//   waveaudio   .wav
//   mpegvideo   .mp3 .mp2 .mpa .ogg .oga .ogv .opus .webm .mkv .mka .flac .avi .mpg .mpeg .mp4 .m4a
//               .mov .wmv .wma .asf
// A file of the mpegvideo list whose format has no decoder installed is refused when it is opened,
// with the decoder's reason (the plugins tools/install-deps installs play MP3, Ogg Vorbis/Theora/
// Opus, WebM VP8/Opus, Matroska, FLAC and AVI of those codecs).
MciDevice mciDeviceForFile(const std::string& name);
// The device a "type" word names ("sequencer", "waveaudio", "mpegvideo"), or None.
MciDevice mciDeviceNamed(const std::string& word);

// How the interpreter reaches files: by the name written in an open command, through the
// engine's file opening (failures there are Logo errors and pass through).
struct MciFileAccess {
    std::function<std::shared_ptr<const sound::PcmSound>(const std::string& name)> loadWave;
    std::function<std::string(const std::string& name)> realFile;  // a file the synthesiser or decoder reads
};

struct MciReply {
    bool ok = true;
    std::string text;                   // the reply string: open gives the device's number, status its
                                        // answer, the other commands nothing
    std::string error;                  // why the command failed
    std::shared_ptr<SoundEnd> waitFor;  // "play ... wait": the end the caller waits for
};

class MciInterpreter {
public:
    explicit MciInterpreter(MciFileAccess files);
    ~MciInterpreter();

    // Runs one command string. `notify` is called once (from any thread) when a "play ... notify"
    // ends, is stopped or is superseded, or at once after another command with "notify".
    MciReply send(const std::string& command, std::function<void()> notify = {});

    // The same commands for a caller that holds a file name: the name is never parsed as words.
    // openFile opens `file` as `alias` (the device by the file's extension when None) and answers
    // the device's number; play plays from where the player is (from the start when at its end)
    // to the end, calling `notify` once as a "play ... notify" does.
    MciReply openFile(const std::string& file, const std::string& alias, MciDevice device = MciDevice::None);
    MciReply play(const std::string& alias, std::function<void()> notify = {});
    MciReply stop(const std::string& alias);
    MciReply close(const std::string& alias);

    // Stops (and with `close`, closes) every player of the device.
    void stopDevice(MciDevice device, bool close);
    void closeAll();
    std::size_t openCount();

private:
    struct Run;
    struct Player;
    using Clock = std::chrono::steady_clock;

    MciReply open(const std::vector<std::string>& words, size_t at, bool notifyFlag);
    // m_mutex held by the callers of these:
    MciReply openPlayer(const std::string& file, const std::string& alias, MciDevice device);
    MciReply playPlayer(Player& p, bool hasFrom, std::uint64_t fromMs, bool hasTo, std::uint64_t toMs,
                        std::function<void()> notify, bool wait);
    MciReply seekPlayer(Player& p, const std::string& target);
    void closePlayer(Player& p);
    Player* find(const std::string& alias);
    void stopPlayer(Player& p);  // m_mutex held
    std::uint64_t positionOf(const Player& p) const;
    std::uint64_t lengthOf(const Player& p) const;
    bool playing(const Player& p) const;

    MciFileAccess m_files;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Player>> m_players;
    std::uint32_t m_lastDeviceId = 0;
};

// The engine's interpreter, reaching files through the engine's file opening by media names.
MciInterpreter& mciInterpreter();

} // namespace qm
