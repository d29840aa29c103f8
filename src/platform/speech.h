// The platform's speech synthesiser: the voices it has, the voice it speaks with, and text turned
// into sound. Built with espeak-ng when its library is there (platform/espeak/); without it there
// is none. Above the platform it is opened through services() (platform/services.h).
//
// Threads: the synthesiser keeps state of its own for the whole process. Make it, use it and let
// it go on one thread only (sound/speech.cpp owns that thread), and make at most one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::platform {

// The synthesiser's sound: mono, signed 16-bit, at this many samples a second.
constexpr int kSpeechRate = 22050;

struct SpeechVoice {
    std::string name;        // UTF-8, as the synthesiser lists it ("Czech", "English (Great Britain)")
    std::string identifier;  // the synthesiser's own file name of the voice ("zlw/cs")
    std::vector<std::string> languages;  // the languages it speaks, the first preferred ("cs")
};

class SpeechSynthesiser {
public:
    virtual ~SpeechSynthesiser() = default;
    // Every voice, in the synthesiser's order.
    virtual const std::vector<SpeechVoice>& voices() const = 0;
    // Speaks with the voice so named from now on: a name, an identifier or a language, with an
    // optional "+variant", as the synthesiser understands them. False (and the voice unchanged)
    // when it takes no such voice.
    virtual bool selectVoice(const std::string& wanted) = 0;
    // Turns UTF-8 text into sound, handing each piece to `piece` as it is made; the piece answers
    // false to end the synthesis at once. False when the synthesiser failed.
    virtual bool speak(const std::string& utf8,
                       const std::function<bool(const std::int16_t* samples, std::size_t count)>& piece) = 0;
};

// The synthesiser this build has, or nil when it has none or this machine lacks its voice data
// (the system services' synthesiser).
std::unique_ptr<SpeechSynthesiser> openBuiltSpeechSynthesiser();

} // namespace qm::platform
