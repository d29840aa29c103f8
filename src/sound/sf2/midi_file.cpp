// Reading Standard MIDI Files into timed channel messages, and playing them.
#include "sound/sf2/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace qm::sf2 {

namespace {

// Reads four bytes most significant first, as MIDI chunk lengths are stored: 00 00 00 06 gives 6.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
// Two bytes most significant first, for the header's format, track count and division.
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
// Four bytes least significant first, as the RIFF chunk sizes of an RMID wrapper are stored.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// An event of a track before the tracks are merged: at its tick, a channel message or a tempo.
struct TickEvent {
    // The absolute tick from the track's start: the sum of every delta time before the event.
    std::uint64_t tick;
    std::uint32_t order;  // track and place in it: events of one tick keep the file's order
    bool tempo;
    std::uint32_t value;  // microseconds a beat, for a tempo
    std::uint8_t status, data1, data2;
};

class TrackReader {
public:
    TrackReader(const std::uint8_t* p, std::size_t n, int track) : m_p(p), m_n(n), m_track(track) {}

    // Appends the track's events to `out` and sets `endTick` to the tick where it stops: at its
    // end-of-track meta event, or where its bytes run out. On false, `error` holds the sentence
    // and `out` may already hold part of the track.
    bool read(std::vector<TickEvent>& out, std::uint64_t& endTick, std::string& error) {
        std::uint64_t tick = 0;
        // The last channel status, or 0 when there is none; system exclusive and meta events set
        // it back to 0, so a data byte after them is refused.
        std::uint8_t running = 0;
        while (m_at < m_n) {
            std::uint32_t delta = 0;
            if (!number(delta, error)) return false;
            tick += delta;
            if (m_at >= m_n) return fail(error, "ends after a delta time");
            std::uint8_t status = m_p[m_at];
            // A status byte is consumed; under running status the byte is left in place and is
            // read below as the first data byte.
            if (status & 0x80) {
                ++m_at;
            } else if (running) {
                status = running;  // running status: the data byte is the message's first
            } else {
                return fail(error, "has a data byte where a status byte belongs");
            }
            if (status < 0xF0) {
                running = status;
                // The mask matches 0xC0 to 0xDF, so program change and channel pressure read one
                // data byte; every other channel status (0x93, a note on, say) reads two.
                const int length = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, pressure: one byte
                if (m_n - m_at < std::size_t(length)) return fail(error, "ends inside a message");
                const std::uint8_t d1 = m_p[m_at], d2 = length == 2 ? m_p[m_at + 1] : 0;
                // Data bytes have their high bit clear; `d2` is 0 for a one-byte message, so only
                // bytes actually read are tested.
                if ((d1 | d2) & 0x80) return fail(error, "has a status byte inside a message");
                m_at += std::size_t(length);
                out.push_back({tick, order(), false, 0, status, d1, d2});
            } else if (status == 0xF0 || status == 0xF7) {  // system exclusive: skipped
                running = 0;
                std::uint32_t len = 0;
                // A system exclusive event is a variable-length length and that many bytes.
                if (!number(len, error) || !skip(len, error)) return false;
            } else if (status == 0xFF) {
                running = 0;
                if (m_at >= m_n) return fail(error, "ends inside a meta event");
                const std::uint8_t type = m_p[m_at++];
                std::uint32_t len = 0;
                if (!number(len, error)) return false;
                // The body's start is kept so that the tempo bytes are read only after `skip` has
                // checked that all `len` of them are there.
                const std::size_t body = m_at;
                if (!skip(len, error)) return false;
                // Bytes after end-of-track are not read, and `endTick` is this event's tick.
                if (type == 0x2F) break;  // end of track
                // Three bytes, most significant first: 07 A1 20 is 500000 microseconds a beat, 120
                // beats a minute.
                if (type == 0x51 && len == 3) {
                    const std::uint32_t us = std::uint32_t(m_p[body]) << 16 | std::uint32_t(m_p[body + 1]) << 8 | m_p[body + 2];
                    // A tempo of 0 is dropped, so the seconds a tick never become 0.
                    if (us > 0) out.push_back({tick, order(), true, us, 0, 0, 0});
                }
            } else {
                // Only 0xF1 to 0xF6 and 0xF8 to 0xFE reach this branch.
                return fail(error, "has the status byte " + std::to_string(status) + ", which no file may hold");
            }
        }
        endTick = tick;
        return true;
    }

private:
    // Track index in the top 8 bits, the event's place in the track below: track 2's fifth event
    // is 2 << 24 | 4. The place is capped so that it never spills into the track's bits.
    std::uint32_t order() { return std::uint32_t(m_track) << 24 | std::min<std::uint32_t>(m_count++, 0xFFFFFF); }

    bool fail(std::string& error, const std::string& why) {
        // Tracks are counted from 1 in the sentence, from 0 in `m_track`.
        error = "the track " + std::to_string(m_track + 1) + " " + why;
        return false;
    }

    // A variable-length number: seven bits a byte, at most four bytes.
    bool number(std::uint32_t& v, std::string& error) {
        v = 0;
        // Four bytes give at most 28 bits, so `v` cannot overflow: 81 00 gives 128, 7F gives 127.
        for (int i = 0; i < 4; ++i) {
            if (m_at >= m_n) return fail(error, "ends inside a number");
            const std::uint8_t b = m_p[m_at++];
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return fail(error, "has a number longer than four bytes");
    }

    bool skip(std::uint32_t len, std::string& error) {
        // Compared with the bytes left rather than adding `len` to `m_at`, so a huge `len` cannot
        // wrap the sum.
        if (len > m_n - m_at)
            return fail(error, "has an event of " + std::to_string(len) + " bytes where only " +
                                   std::to_string(m_n - m_at) + " are left");
        m_at += len;
        return true;
    }

    const std::uint8_t* m_p;
    std::size_t m_n, m_at = 0;
    int m_track;
    std::uint32_t m_count = 0;
};

} // namespace

bool readMidiFile(const std::uint8_t* data, std::size_t size, double rate, MidiSong& song, std::string& error) {
    // `song` is cleared first, and events reach it only after every track has been read, so on any
    // false return it is left empty.
    song = {};
    if (size > kMaxMidiFileBytes) {
        error = "the MIDI file is larger than " + std::to_string(kMaxMidiFileBytes >> 20) + " MiB";
        return false;
    }
    // The negated test also refuses NaN.
    if (!(rate > 0) || rate > 1e6) {
        error = "the rate " + std::to_string(rate) + " is no rate to play at";
        return false;
    }
    // An RMID file holds the Standard MIDI File as its data chunk.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
        std::size_t at = 12;
        const std::uint8_t* inner = nullptr;
        std::size_t innerSize = 0;
        // Walks the RIFF subchunks after the 12-byte header: a 4-byte id, a 4-byte size, the body
        // padded to an even length.
        while (size - at >= 8) {
            const std::uint32_t n = le32(data + at + 4);
            // A chunk claiming more bytes than follow ends the search; without a data chunk found
            // first the file is refused.
            if (n > size - at - 8) break;
            if (std::memcmp(data + at, "data", 4) == 0) {
                inner = data + at + 8;
                innerSize = n;
                break;
            }
            // The pad byte of an odd body is skipped: a chunk of 5 bytes moves `at` by 14.
            at += 8 + std::size_t(n) + (n & 1);
            // Stops before `size - at` in the loop test could wrap.
            if (at > size) break;
        }
        if (!inner) {
            error = "the RMID file has no whole data chunk";
            return false;
        }
        data = inner;
        size = innerSize;
    }
    // 14 bytes: the 8-byte chunk header and the six bytes of format, track count and division.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "the file is no Standard MIDI File (no MThd header)";
        return false;
    }
    const std::uint32_t headerSize = be32(data + 4);
    // A header longer than 6 bytes is allowed; its extra bytes are skipped when the first track is
    // sought at 8 + headerSize.
    if (headerSize < 6 || headerSize > size - 8) {
        error = "the MIDI file's header claims " + std::to_string(headerSize) + " bytes";
        return false;
    }
    const std::uint16_t format = be16(data + 8), tracks = be16(data + 10), division = be16(data + 12);
    if (format > 2) {
        error = "the MIDI file has the format " + std::to_string(format) + " (0, 1 or 2 are played)";
        return false;
    }
    if (tracks == 0) {
        error = "the MIDI file has no tracks";
        return false;
    }
    // Seconds a tick: at a tempo (ticks a beat) or fixed (frames a second of time code).
    double smpteTick = 0;
    if (division & 0x8000) {
        // The high byte is the negated frames a second in two's complement, the low byte the ticks
        // a frame: 0xE7 0x28 is 25 frames of 40 ticks, 1000 ticks a second, 1 ms a tick.
        const int fps = -static_cast<std::int8_t>(division >> 8), perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0) {
            error = "the MIDI file's time code division is damaged";
            return false;
        }
        // 29 stands for drop-frame time code, 29.97 frames a second.
        smpteTick = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
    } else if (division == 0) {
        error = "the MIDI file has 0 ticks a beat";
        return false;
    }

    std::vector<TickEvent> events;
    std::uint64_t endTick = 0;
    std::size_t at = 8 + std::size_t(headerSize);
    int found = 0;
    // Reading stops once the header's count of tracks is found; any chunk after the last track is
    // not looked at.
    while (found < tracks && at < size) {
        if (size - at < 8) {
            error = "the MIDI file ends inside a chunk header";
            return false;
        }
        std::uint32_t n = be32(data + at + 4);
        // A last track that claims more bytes than the file holds is read as far as it goes (files
        // cut short by a byte or a few are common, and other players play them); an event cut in
        // two is still refused.
        if (n > size - at - 8) {
            // Only an MTrk chunk is clipped to the bytes left; any other chunk that overruns the
            // file is an error.
            if (std::memcmp(data + at, "MTrk", 4) != 0) {
                error = "the chunk after the track " + std::to_string(found) + " claims " + std::to_string(n) +
                        " bytes, but only " + std::to_string(size - at - 8) + " follow";
                return false;
            }
            n = std::uint32_t(size - at - 8);
        }
        // `found` numbers only the MTrk chunks, so the track numbers in `order` and in error
        // sentences skip other chunks.
        if (std::memcmp(data + at, "MTrk", 4) == 0) {  // other chunks are skipped
            std::uint64_t trackEnd = 0;
            if (!TrackReader(data + at + 8, n, found).read(events, trackEnd, error)) return false;
            // All tracks are merged on one timeline whatever the format, and the song ends where
            // its longest track does.
            endTick = std::max(endTick, trackEnd);
            ++found;
        }
        at += 8 + std::size_t(n);
    }
    if (found < tracks) {
        error = "the MIDI file has " + std::to_string(found) + " of its " + std::to_string(tracks) + " tracks";
        return false;
    }

    // The sort is not stable, so `order` settles ties: at one tick a lower track comes first, and
    // within a track the file's order holds.
    std::sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // Ticks to seconds: each tempo holds from its tick on (half a second a beat until the first).
    double secondsPerTick = smpteTick > 0 ? smpteTick : 0.5 / division;
    double seconds = 0;
    std::uint64_t lastTick = 0;
    // The seconds up to the last tempo change, plus the ticks since it at the present tempo, in
    // frames: 480 ticks a beat at the default tempo and rate 44100 put tick 960 at 1 s, frame
    // 44100.
    auto frameAt = [&](std::uint64_t tick) {
        const double s = seconds + double(tick - lastTick) * secondsPerTick;
        // The cap keeps the frame within 2^62, far below the range of uint64_t.
        return std::uint64_t(std::min(std::llround(s * rate), (long long)(1) << 62));
    };
    song.events.reserve(events.size());
    for (const TickEvent& e : events) {
        if (e.tempo) {
            // Time code files have a fixed tick length, so their tempo events are ignored.
            if (smpteTick > 0) continue;
            // The time up to the tempo's tick is taken at the old tempo before the new one
            // applies; sorting makes `e.tick` at least `lastTick`. At tick 480 of 480 a beat, a
            // tempo of 250000 leaves `seconds` at 0.5 and a tick at 1/1920 s.
            seconds += double(e.tick - lastTick) * secondsPerTick;
            lastTick = e.tick;
            secondsPerTick = e.value / 1e6 / division;
            continue;
        }
        song.events.push_back({frameAt(e.tick), e.status, e.data1, e.data2});
    }
    // The end is timed after every tempo change, since `endTick` is at least every event's tick.
    song.endFrame = frameAt(endTick);
    return true;
}

bool loadMidiFile(const std::string& path, double rate, MidiSong& song, std::string& error) {
    // Opened at its end, so that `tellg` gives the file's size before anything is allocated.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "the MIDI file " + path + " cannot be opened";
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > kMaxMidiFileBytes) {
        error = "the MIDI file " + path + " is larger than " + std::to_string(kMaxMidiFileBytes >> 20) + " MiB";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file reads nothing here and is refused by `readMidiFile`.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "the MIDI file " + path + " cannot be read";
        return false;
    }
    return readMidiFile(bytes.data(), bytes.size(), rate, song, error);
}

void MidiFilePlayer::play() {
    // From Ready, Stopping or Done it starts again at the first song; while Playing a second call
    // changes nothing.
    if (m_status == Status::Playing) return;
    m_song = 0;
    m_next = 0;
    m_pos = 0;
    m_status = m_songs.empty() ? Status::Done : Status::Playing;
}

// Sends every event whose frame has come, then returns the frames until the next event or the
// song's end; the caller plays that many and calls `advance`. A finished song moves to the next
// within this call, and `kNever` is returned once all are done.
std::uint64_t MidiFilePlayer::dispatch(Synthesizer& synth) {
    while (m_status == Status::Playing) {
        const MidiSong& s = m_songs[m_song];
        // An event whose frame `m_pos` has already passed is sent at once, not dropped.
        while (m_next < s.events.size() && s.events[m_next].frame <= m_pos) {
            const MidiEvent& e = s.events[m_next++];
            const int ch = e.status & 0x0F;
            switch (e.status & 0xF0) {
            case 0x80: synth.noteOff(ch, e.data1); break;
            case 0x90: synth.noteOn(ch, e.data1, e.data2); break;
            case 0xB0: synth.controlChange(ch, e.data1, e.data2); break;
            case 0xC0: synth.programChange(ch, e.data1); break;
            case 0xD0: synth.channelPressure(ch, e.data1); break;
            // Pitch bend is 14 bits, low seven first: data1 0 and data2 0x40 give 8192, the
            // centre.
            case 0xE0: synth.pitchBend(ch, e.data1 | e.data2 << 7); break;
            // The reader stores only statuses 0x80 to 0xEF, so 0xA0 is the only kind that reaches
            // this branch.
            default: break;  // polyphonic pressure
            }
        }
        // Positive, since the loop above stopped at an event later than `m_pos`.
        if (m_next < s.events.size()) return s.events[m_next].frame - m_pos;
        if (m_pos < s.endFrame) return s.endFrame - m_pos;
        // This song is over: the next starts at once.
        m_next = 0;
        m_pos = 0;
        if (++m_song >= m_songs.size()) m_status = Status::Done;
    }
    return kNever;
}

void MidiFilePlayer::advance(std::uint64_t frames) {
    // The position stays where it is once the player is stopped or done.
    if (m_status == Status::Playing) m_pos += frames;
}

} // namespace qm::sf2
