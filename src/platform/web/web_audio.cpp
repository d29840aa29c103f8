// The page's sound: the mixer's blocks go into a ring in the engine's own memory, which an
// AudioWorkletProcessor (web/quelmar-audio-worklet.js) on the page's audio thread empties.
//
// Where the ring lives. The engine's WebAssembly memory is shared, so it already is a
// SharedArrayBuffer the page can hand to the worklet; the ring is allocated in it once, before the
// page is told of it, and is never freed (the worklet may read it until the page goes). When the
// memory grows, the page's memory.buffer becomes a new, longer SharedArrayBuffer over the same bytes;
// the one the worklet was given keeps its length and still covers the ring, which lies below it.
// So the mixer's thread writes with plain stores and atomic indices, and no JavaScript is called
// for a block of sound.
//
// Layout (32-bit words from the ring's address; web/quelmar-audio-worklet.js reads the same):
//   0 written   frames written ever, modulo 2^32 (stored by the mixer's thread only)
//   1 read      frames read ever, modulo 2^32 (stored by the worklet only, which then wakes waiters)
//   2 quanta    render quanta the worklet has run: its heartbeat
//   3 underrun  frames of silence the worklet played for want of sound after it first had some
//   4 closed    1 once the engine has ended: the worklet plays what is left, then stops
//   5 capacity  frames the ring holds (a power of two)
//   6 rate      the frames' rate (kAudioRate)
//   7           unused
// then `capacity` interleaved stereo int16 frames.
//
// Pacing. write() waits while the ring holds `limit` frames (at first 100 ms), so the mixer runs at
// the pace the browser takes sound, and a note is heard about `limit` after the mixer rendered it.
// It waits on the read index, which the worklet's Atomics.notify wakes; the wait also ends every
// 20 ms to look at the heartbeat. When the worklet plays silence for want of sound, `limit` grows by
// 50 ms (up to most of the ring): the browser takes sound in larger bursts than the ring allowed.
//
// Before the page starts sound (a browser allows it only after a click), and whenever the
// heartbeat stops for 300 ms (the page suspended its audio, or closed it), the blocks are dropped
// at the clock's pace: write() sleeps for each block's time. Dropping keeps sound rendered before
// the click from being heard late, and pacing by the clock keeps every wait that counts on the
// mixer (a wave file's process waits for its end, MIDI files end when rendered) as long as with a
// sound card; a sink that took blocks at once would let the mixer run ahead by a quarter second.
#include "platform/audio/sinks.h"
#include "platform/web/web_services.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

extern "C" {
// library_page.js, on the page's main thread: keeps the ring's address for Module.qmStartAudio and
// asks the page for a click (Module.qmWantsSound).
void qm_page_audio_open(void* ring, int frames);
}

namespace qm::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCapacity = 16384;  // frames, 371 ms
constexpr std::uint32_t kStartLimit = kAudioRate / 10;
constexpr std::uint32_t kLimitStep = kAudioRate / 20;
constexpr std::uint32_t kMaxLimit = kCapacity - 1024;
constexpr auto kStalled = std::chrono::milliseconds(300);
constexpr double kWaitMs = 20.0;

struct RingHeader {
    std::atomic<std::uint32_t> written;
    std::atomic<std::uint32_t> read;
    std::atomic<std::uint32_t> quanta;
    std::atomic<std::uint32_t> underrun;
    std::atomic<std::uint32_t> closed;
    std::uint32_t capacity;
    std::uint32_t rate;
    std::uint32_t unused;
};
static_assert(sizeof(RingHeader) == 32, "the worklet reads the header as eight 32-bit words");
static_assert((kCapacity & (kCapacity - 1)) == 0, "the ring's positions wrap with a mask");

struct Ring {
    RingHeader header;
    std::int16_t frames[kCapacity * 2];
};

// The one ring of the program, made on first use and told to the page then; never freed.
Ring* theRing() {
    static Ring* ring = [] {
        void* memory = std::aligned_alloc(16, sizeof(Ring));
        if (!memory) return static_cast<Ring*>(nullptr);
        std::memset(memory, 0, sizeof(Ring));
        Ring* r = new (memory) Ring;
        r->header.capacity = kCapacity;
        r->header.rate = kAudioRate;
        qm_page_audio_open(r, static_cast<int>(kCapacity));
        return r;
    }();
    return ring;
}

class WebAudioSink final : public AudioSink {
public:
    explicit WebAudioSink(Ring& ring) : m_ring(ring) {
        // A ring a sink before this one left open again (the program had closed its sound).
        m_ring.header.closed.store(0);
    }
    ~WebAudioSink() override { m_ring.header.closed.store(1); }

    bool pacedByDevice() const override { return true; }

    void write(const std::int16_t* frames, std::size_t count) override {
        RingHeader& h = m_ring.header;
        std::size_t done = 0;
        while (done < count) {
            if (!pageIsPlaying()) {
                dropAtClockPace(count - done);
                return;
            }
            const std::uint32_t written = h.written.load(std::memory_order_relaxed);
            const std::uint32_t read = h.read.load(std::memory_order_acquire);
            const std::uint32_t underrun = h.underrun.load(std::memory_order_relaxed);
            if (underrun != m_underrunSeen) {
                m_underrunSeen = underrun;
                m_limit = std::min(m_limit + kLimitStep, kMaxLimit);
            }
            // The worklet never reads past what was written; a read index that says otherwise
            // counts as an empty ring.
            std::uint32_t fill = written - read;
            if (fill > kCapacity) fill = 0;
            if (fill >= m_limit) {
                emscripten_futex_wait(&h.read, read, kWaitMs);
                continue;
            }
            const std::size_t n = std::min<std::size_t>(m_limit - fill, count - done);
            const std::uint32_t at = written & (kCapacity - 1);
            const std::size_t first = std::min<std::size_t>(n, kCapacity - at);
            std::memcpy(m_ring.frames + at * 2, frames + done * 2, first * 2 * sizeof(std::int16_t));
            std::memcpy(m_ring.frames, frames + (done + first) * 2, (n - first) * 2 * sizeof(std::int16_t));
            h.written.store(written + static_cast<std::uint32_t>(n), std::memory_order_release);
            done += n;
        }
    }

private:
    // Whether the worklet has run a render quantum in the last kStalled. On becoming so, the
    // silence it played while nothing was written no longer counts against the limit.
    bool pageIsPlaying() {
        const auto now = Clock::now();
        const std::uint32_t beat = m_ring.header.quanta.load(std::memory_order_relaxed);
        if (beat != m_beat) {
            m_beat = beat;
            m_beatTime = now;
        }
        const bool playing = beat != 0 && now - m_beatTime < kStalled;
        if (playing && !m_playing) m_underrunSeen = m_ring.header.underrun.load(std::memory_order_relaxed);
        m_playing = playing;
        return playing;
    }

    void dropAtClockPace(std::size_t count) {
        const auto now = Clock::now();
        // Behind by more than a moment (the first block, or one after the page played): from now.
        if (m_due < now - std::chrono::milliseconds(100)) m_due = now;
        m_due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(count) / kAudioRate));
        std::this_thread::sleep_until(m_due);
    }

    Ring& m_ring;
    std::uint32_t m_limit = kStartLimit;
    std::uint32_t m_beat = 0;
    Clock::time_point m_beatTime{};
    std::uint32_t m_underrunSeen = 0;
    bool m_playing = false;
    Clock::time_point m_due{};
};

} // namespace

std::unique_ptr<AudioSink> openWebAudioSink() {
    Ring* ring = theRing();
    if (!ring) return openSinkOfChoice();
    return std::make_unique<WebAudioSink>(*ring);
}

} // namespace qm::platform
