// The speech synthesiser with espeak-ng, synchronous: espeak_Synth returns once the text is spoken,
// having handed every piece of sound to our callback on the calling thread. espeak-ng keeps one
// state for the process, hence one synthesiser at a time, used from one thread.
#include "platform/speech.h"

#include <espeak-ng/speak_lib.h>

#include <atomic>

namespace qm::platform {

namespace {

std::atomic<bool> g_open{false};

// The callback of the synthesis under way (espeak-ng's callback has no context of its own).
const std::function<bool(const std::int16_t*, std::size_t)>* g_piece = nullptr;

int takePiece(short* wav, int count, espeak_EVENT*) {
    if (!g_piece || !wav || count <= 0) return 0;
    return (*g_piece)(wav, static_cast<std::size_t>(count)) ? 0 : 1;
}

// A voice's languages as espeak-ng lists them: a priority byte, then the name and its NUL, again
// and again, ended by a priority of 0.
std::vector<std::string> languagesOf(const char* list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const char* p = list; *p;) {
        ++p;  // the priority
        std::string lang(p);
        p += lang.size() + 1;
        if (!lang.empty()) out.push_back(lang);
    }
    return out;
}

class EspeakSynthesiser : public SpeechSynthesiser {
public:
    bool start() {
        // Synchronous, pieces of about 100 ms; without the option espeak-ng ends the program when
        // it finds no voice data.
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate != kSpeechRate) return false;
        espeak_SetSynthCallback(takePiece);
        if (const espeak_VOICE** list = espeak_ListVoices(nullptr)) {
            for (const espeak_VOICE** v = list; *v; ++v) {
                SpeechVoice voice;
                voice.name = (*v)->name ? (*v)->name : "";
                voice.identifier = (*v)->identifier ? (*v)->identifier : "";
                voice.languages = languagesOf((*v)->languages);
                m_voices.push_back(std::move(voice));
            }
        }
        return true;
    }
    ~EspeakSynthesiser() override {
        espeak_Terminate();
        g_open.store(false);
    }

    const std::vector<SpeechVoice>& voices() const override { return m_voices; }

    bool selectVoice(const std::string& wanted) override {
        return !wanted.empty() && espeak_SetVoiceByName(wanted.c_str()) == EE_OK;
    }

    bool speak(const std::string& utf8,
               const std::function<bool(const std::int16_t*, std::size_t)>& piece) override {
        g_piece = &piece;
        const espeak_ERROR e = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                            nullptr, nullptr);
        g_piece = nullptr;
        return e == EE_OK;
    }

private:
    std::vector<SpeechVoice> m_voices;
};

} // namespace

std::unique_ptr<SpeechSynthesiser> openBuiltSpeechSynthesiser() {
    if (g_open.exchange(true)) return nullptr;  // espeak-ng has room for one
    auto s = std::make_unique<EspeakSynthesiser>();
    if (!s->start()) return nullptr;  // its end lets espeak-ng go and makes room again
    return s;
}

} // namespace qm::platform
