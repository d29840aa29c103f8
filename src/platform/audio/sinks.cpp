// The audio sinks: ALSA for people, a WAV file for tests and CI, and a null sink.
#include "platform/audio/sinks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(QM_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

namespace qm::platform {

namespace {

class NullSink : public AudioSink {
public:
    void write(const std::int16_t*, std::size_t) override {}
    bool pacedByDevice() const override { return false; }
};

// A WAV file that is valid at every moment: the RIFF and data sizes are rewritten every second
// and when the file is closed, so a reader that opens it while the program runs sees every
// whole second written so far.
class WavSink : public AudioSink {
public:
    WavSink(std::FILE* f, std::uint32_t maxDataBytes) : m_file(f), m_maxDataBytes(maxDataBytes) { writeHeader(); }
    ~WavSink() override {
        writeHeader();
        std::fclose(m_file);
    }
    void write(const std::int16_t* frames, std::size_t count) override {
        // A WAV file's sizes are 32-bit: past about 6 hours and 45 minutes nothing more fits, and
        // the file ends there rather than wrapping its sizes round.
        if (count * 4 > m_maxDataBytes - m_dataBytes) {
            if (!m_full) std::fprintf(stderr, "quelmar: the sound file is full; later sound is discarded\n");
            m_full = true;
            return;
        }
        std::fwrite(frames, sizeof(std::int16_t) * 2, count, m_file);
        m_dataBytes += static_cast<std::uint32_t>(count * 4);
        m_sinceHeader += count;
        if (m_sinceHeader >= static_cast<std::size_t>(kAudioRate)) {
            m_sinceHeader = 0;
            writeHeader();
        }
    }
    bool pacedByDevice() const override { return false; }

private:
    static void put32(unsigned char* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    static void put16(unsigned char* p, std::uint16_t v) {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
    }
    void writeHeader() {
        unsigned char h[44];
        std::memcpy(h, "RIFF", 4);
        put32(h + 4, 36 + m_dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);
        put16(h + 20, 1);  // PCM
        put16(h + 22, 2);
        put32(h + 24, kAudioRate);
        put32(h + 28, kAudioRate * 4);
        put16(h + 32, 4);
        put16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, m_dataBytes);
        const long end = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, m_file);
        if (end > 44) std::fseek(m_file, end, SEEK_SET);
        std::fflush(m_file);
    }

    std::FILE* m_file;
    const std::uint32_t m_maxDataBytes;
    std::uint32_t m_dataBytes = 0;
    bool m_full = false;
    std::size_t m_sinceHeader = 0;
};

#if defined(QM_HAVE_ALSA)
// ALSA prints its own complaints on stderr; the one line of ours says what matters.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink : public AudioSink {
public:
    explicit AlsaSink(snd_pcm_t* pcm) : m_pcm(pcm) {}
    ~AlsaSink() override {
        snd_pcm_drain(m_pcm);
        snd_pcm_close(m_pcm);
    }
    void write(const std::int16_t* frames, std::size_t count) override {
        while (count > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, frames, count);
            if (n < 0) {
                if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0) return;  // the device went away
                continue;
            }
            frames += n * 2;
            count -= static_cast<std::size_t>(n);
        }
    }
    bool pacedByDevice() const override { return true; }

private:
    snd_pcm_t* m_pcm;
};

std::unique_ptr<AudioSink> openAlsa(std::string& error) {
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
        error = snd_strerror(rc);
        return nullptr;
    }
    // 60 ms of buffer: a note starts soon after it is asked for.
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kAudioRate, 1, 60000);
    if (rc < 0) {
        error = snd_strerror(rc);
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaSink>(pcm);
}
#endif

} // namespace

std::unique_ptr<AudioSink> openWavSink(std::FILE* file, std::uint32_t maxDataBytes) {
    return std::make_unique<WavSink>(file, std::min<std::uint32_t>(maxDataBytes, 0xFFFFFFFFu - 36));
}

std::unique_ptr<AudioSink> openSinkOfChoice() {
    const char* env = std::getenv("QUELMAR_AUDIO");
    const std::string choice = env ? env : "alsa";
    if (choice == "null") return std::make_unique<NullSink>();
    if (choice.rfind("wav:", 0) == 0) {
        const std::string path = choice.substr(4);
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) return openWavSink(f);
        std::fprintf(stderr, "quelmar: cannot write the sound to %s; it is discarded\n", path.c_str());
        return std::make_unique<NullSink>();
    }
    std::string error = "this build has no ALSA output";
#if defined(QM_HAVE_ALSA)
    if (choice == "alsa") {
        if (auto s = openAlsa(error)) return s;
    } else {
        error = "QUELMAR_AUDIO=" + choice + " is not alsa, wav:PATH or null";
    }
#endif
    std::fprintf(stderr, "quelmar: no sound output (%s); sound is discarded\n", error.c_str());
    return std::make_unique<NullSink>();
}

} // namespace qm::platform
