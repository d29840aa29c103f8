// Media files the engine plays but does not decode itself (video, MP3, Ogg, WebM, compressed wave):
// a decoder opens one file and hands the engine what it needs to show and hear it. The engine draws
// the pictures itself (into a media player's rectangle of the window's composition, so snapshots
// show them) and mixes the sound itself (through its one mixer, so QUELMAR_AUDIO covers media too).
// Implemented with GStreamer (platform/gstreamer/); a build without a decoder answers every open
// with an error.
//
// Time: positions and durations are in units of 100 ns. A stream with a picture also counts in
// frames (frame n starts at n * 10'000'000 / frameRate units).
//
// Threads: every method may be called from any thread. Notices come on a thread of the decoder's;
// the listener must not block (it typically hands the notice to the engine's ordered input path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/raster/bitmap.h"

namespace qm::platform {

constexpr std::int64_t kMediaUnitsPerSecond = 10'000'000;
constexpr std::int64_t kMediaToEnd = -1;

struct MediaInfo {
    bool hasVideo = false;
    std::int32_t width = 0;   // the picture's size in pixels (0 without a picture)
    std::int32_t height = 0;
    double frameRate = 0;     // frames a second (0 without a picture)
    bool hasAudio = false;
    std::int64_t duration = 0;  // units; 0 while not known yet (some MP3 files tell it only later)
};

enum class MediaState : std::uint8_t { Stopped, Paused, Running };

enum class MediaNoticeKind : std::uint8_t {
    StateChanged,     // run(), pause() or stop() took effect
    PositionChanged,  // a seek took effect
    Completed,        // the end was reached while running; the stream is paused there
    DurationKnown,    // the duration became known or changed
    Failed,           // decoding failed while playing; `text` says why; the stream is stopped
};
struct MediaNotice {
    MediaNoticeKind kind = MediaNoticeKind::StateChanged;
    std::string text = {};
};

// Where a stream's bytes come from: a file, or bytes in memory (a file inside a package), which the
// decoder keeps alive for as long as the stream exists.
struct MediaSource {
    std::string path;                                  // used when `memory` is empty
    std::shared_ptr<const std::vector<std::uint8_t>> memory;
    std::string nameForErrors;                         // what error texts call it
};

class MediaStream {
public:
    virtual ~MediaStream() = default;

    // Known once open returned: whether there is a picture and sound, the picture's size and rate.
    // The duration may come later (DurationKnown).
    virtual MediaInfo info() const = 0;

    // Opened streams start paused on their first frame.
    virtual void run() = 0;
    virtual void pause() = 0;
    virtual MediaState state() const = 0;

    // Seeks to `position` units (clamped to 0 .. duration); the picture shows the frame there, even
    // while paused. The position reads as the target at once, before the seek has taken effect.
    virtual void seek(std::int64_t position) = 0;
    virtual std::int64_t position() const = 0;
    // Seeks as seek() does and makes running end at `stop` units (Completed there, and the position
    // reads `stop` afterwards) instead of at the end; a later seek() runs to the end again.
    // kMediaToEnd, or a stop at or beyond the end, is the end itself.
    virtual void seekRange(std::int64_t position, std::int64_t stop) { seek(position); }

    // The newest picture: copies it into `out` (resized to the picture's size) when it changed since
    // `serial`, and answers its serial (0: no picture yet). Cheap when nothing changed.
    virtual std::uint64_t latestFrame(Bitmap& out, std::uint64_t serial) const = 0;

    // The stream keeps time by the system's clock while it runs, as a sound card does.
    // The stream's sound, pulled by the engine's mixer: up to `frames` interleaved stereo frames at
    // kAudioRate (platform/audio/sinks.h) on the scale of 16-bit samples. Never waits: fewer frames
    // when none are decoded yet. `ended` once the sound up to the end of the media was handed over.
    virtual std::size_t readAudio(float* stereo, std::size_t frames, bool& ended) = 0;

    // Notices of this stream; replaces the previous listener. Set before run(). When it returns, the
    // listener it replaced is not running and is never called again, so whatever that one reached
    // may go (an empty listener detaches); a listener must therefore not wait for a lock that a
    // caller of setListener may hold.
    virtual void setListener(std::function<void(const MediaNotice&)> listener) = 0;
};

// Opens a media file with the decoder this build has (the system services' decoder: the engine opens
// media through services()). Empty, with `error` in words for a person, when it cannot be played (not found,
// no decoder for its format, damaged).
std::unique_ptr<MediaStream> openMedia(const MediaSource& source, std::string& error);

// Whether this build has a decoder at all.
bool mediaAvailable();

} // namespace qm::platform
