// The media control strings (mci, playfile): our own small interpreter of the command strings
// a media interface takes, with two devices chosen by the file's extension: the sequencer for
// MIDI files and waveaudio for wave files. It opens files only through the engine's file opening
// and never records, saves or opens a device that is not a file.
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

enum class MciDevice { None, Sequencer, WaveAudio };

// The device that plays files of this name's extension (.mid, .midi, .rmi: the sequencer;
// .wav: waveaudio), or None. This table stands for the platform's "mci extensions".
MciDevice mciDeviceForFile(const std::string& name);
// The device a "type" word names ("sequencer", "waveaudio"), or None.
MciDevice mciDeviceNamed(const std::string& word);

// How the interpreter reaches files: by the name written in an open command, through the
// engine's file opening (failures there are Logo errors and pass through).
struct MciFileAccess {
    std::function<std::shared_ptr<const sound::PcmSound>(const std::string& name)> loadWave;
    std::function<std::string(const std::string& name)> realFile;  // a file the synthesiser can read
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

    // Stops (and with `close`, closes) every player of the device.
    void stopDevice(MciDevice device, bool close);
    void closeAll();
    std::size_t openCount();

private:
    struct Run;
    struct Player;
    using Clock = std::chrono::steady_clock;

    MciReply open(const std::vector<std::string>& words, size_t at, bool notifyFlag);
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
