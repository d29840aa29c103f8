// Speaking: the platform's synthesiser (platform/speech.h) on a thread of its own, its sound
// doubled to the mixer's rate and played through the one mixer in the Speech group, so whatever
// takes the mixer's sound (a WAV file, nothing) takes speech too.
//
// Nothing here waits for sound to be made: say() hands the text to the speech thread and returns.
// Only the first use waits for the synthesiser to start (it reads its voice data), and choosing a
// voice waits for the speech thread to have made the texts said before it (they keep their voice)
// and to try the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/speech.h"

namespace qm::sound {

class Speech {
public:
    static Speech& instance();
    virtual ~Speech() = default;

    // Whether there is a synthesiser (waits for it to start).
    virtual bool available() = 0;
    // Its voices, in its order; empty without a synthesiser.
    virtual std::vector<platform::SpeechVoice> voices() = 0;
    // Stops what is being spoken and speaks `utf8`.
    virtual void say(const std::string& utf8) = 0;
    // Stops what is being spoken.
    virtual void stop() = 0;
    // Chooses the voice whose listed name is exactly `name`; false when none is.
    virtual bool chooseListedVoice(const std::string& name) = 0;
    // Chooses a voice as the synthesiser names them (a listed name in any letter case, an
    // identifier such as "zlw/cs", a language such as "cs", each with an optional "+variant").
    // False (and the voice unchanged) when it takes no such voice.
    virtual bool chooseVoiceByDescription(const std::string& wanted) = 0;
    // The listed name of the voice in use; empty without a synthesiser.
    virtual std::string voiceName() = 0;
    // Waits until the speech thread has done everything asked of it so far (the sound is made;
    // it may still be playing).
    virtual void settle() = 0;
};

} // namespace qm::sound
