// What the engine asks of the system besides windows: the clipboard shared with other programs, the
// sound output, the network, speech, media decoding, and how large a Logo process's stack is. One
// object holds them, chosen at start-up together with the backend (platform.h's chooseBackend): the
// X11 backend's services share the X11 clipboard, the headless backend's keep the clipboard to the
// engine, and a web build brings its own. Code above the platform reaches these only through
// services().
//
// The two services the lowest layers need (page memory, font files) are the system library's
// (platform/system/), below the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm::platform {

class AudioSink;
class Clipboard;
class Sockets;
class SpeechSynthesiser;
class MediaStream;
struct MediaSource;

class Services {
public:
    virtual ~Services() = default;

    // The window system's clipboard, shared with other programs; empty when there is none (headless
    // runs keep their clipboard to themselves).
    virtual std::unique_ptr<Clipboard> openClipboard() = 0;

    // Where the mixer's sound goes (platform/audio/sinks.h: QUELMAR_AUDIO chooses ALSA, a WAV file or
    // nothing); never empty: the null sink when nothing else opens.
    virtual std::unique_ptr<AudioSink> openAudioSink() = 0;

    // The connections between engines (the net object's).
    virtual Sockets& sockets() = 0;

    // The speech synthesiser (platform/speech.h: to be made, used and let go on one thread); empty
    // when this build or this machine has none.
    virtual std::unique_ptr<SpeechSynthesiser> openSpeechSynthesiser() = 0;

    // A media file the engine does not decode itself (platform/media.h); empty, with `error` in words
    // for a person, when it cannot be played here.
    virtual std::unique_ptr<MediaStream> openMedia(const MediaSource& source, std::string& error) = 0;

    // The stack of each Logo process's thread: enough for the deepest nesting the evaluator allows.
    virtual std::size_t processStackSize() const = 0;

    // The deepest nesting of Logo runs that such a stack holds, when it holds less than the evaluator
    // allows (the host lowers the evaluator's limit to it at start-up); 0: whatever the evaluator allows.
    virtual int32_t logoDepthLimit() const { return 0; }
};

// The services every backend of this machine shares: no clipboard beyond the engine's, the sink
// QUELMAR_AUDIO chooses, POSIX sockets, GStreamer and espeak-ng when built with them, the stack size
// above. A backend's own services derive from it.
class SystemServices : public Services {
public:
    std::unique_ptr<Clipboard> openClipboard() override;
    std::unique_ptr<AudioSink> openAudioSink() override;
    Sockets& sockets() override;
    std::unique_ptr<SpeechSynthesiser> openSpeechSynthesiser() override;
    std::unique_ptr<MediaStream> openMedia(const MediaSource& source, std::string& error) override;
    std::size_t processStackSize() const override;
    int32_t logoDepthLimit() const override;
};

// The services of the backend chosen at start-up (the choice chooseBackend makes), made on first use
// and kept for the life of the program.
Services& services();

// For tests: replaces the program's services (nullptr restores the chosen ones).
void setServicesForTest(Services* replacement);

} // namespace qm::platform
