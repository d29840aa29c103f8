// The media player as a Logo object: the class `mediaplayer`, whose instances play a video or
// sound file on a page with a bar of play buttons, settings for the file, the position, the
// window's look and caption, commands to play, pause, stop and seek, and the events
// onPlayStateChange and onPositionChange.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/media.h"
#include "primitives/main_object.h"

namespace qm {

void registerMediaPlayerClass(tMainLogoObject& main);

// Counting in frames: frame n of a stream with `rate` frames a second starts at n * 10^7 / rate
// units (100 ns). The frame a position lies in, and the first unit of a frame (the seek that shows
// it).
double frameAtUnits(std::int64_t units, double rate);
std::int64_t unitsOfFrame(double frame, double rate);

// For tests: opens media in place of the platform's decoder (a stream whose notices the test
// gives); an empty opener brings the decoder back.
using MediaOpener =
    std::function<std::unique_ptr<platform::MediaStream>(const platform::MediaSource& source, std::string& error)>;
void setMediaOpenerForTest(MediaOpener opener);

} // namespace qm
