// The media control interpreter: parsing command strings, the players opened by alias, their
// positions and modes, and the replies a media interface gives.
#include "sound/mci.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/media.h"
#include "platform/services.h"
#include "primitives/file_reader.h"
#include "sound/wave_play.h"

namespace qm {

namespace {

// Returns a lowercased copy, used for every case-insensitive match here: verbs, flags, aliases,
// device names and extensions.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extensionOf(const std::string& name) {
    // The dot only counts when it falls after the last path separator, drive colon included. So
    // "a.dir/file" (dot at 1, slash at 5) has no extension, and "Song.MID" gives "mid".
    const size_t slash = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lower(name.substr(dot + 1));
}

// Words of a command: blanks separate them; a double-quoted part is one word (quotes removed).
std::vector<std::string> wordsOf(const std::string& command, bool& unclosed) {
    std::vector<std::string> words;
    unclosed = false;
    size_t i = 0;
    while (i < command.size()) {
        if (std::isspace(static_cast<unsigned char>(command[i]))) {
            ++i;
            continue;
        }
        std::string w;
        if (command[i] == '"') {
            const size_t close = command.find('"', i + 1);
            // With an unclosed quote, the words found so far are returned but the flag is set, and
            // send refuses the whole command.
            if (close == std::string::npos) {
                unclosed = true;
                return words;
            }
            // A quoted part may be empty, giving an empty word, and text right after the closing
            // quote starts a new word: "a b"c yields "a b" and "c".
            w = command.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < command.size() && !std::isspace(static_cast<unsigned char>(command[i]))) w += command[i++];
        }
        words.push_back(w);
    }
    return words;
}

bool number(const std::string& w, std::uint64_t& out) {
    // At most twelve digits, so the value stays below 10^12 and out * 10 cannot overflow 64 bits.
    // Signs, blanks and decimal points are refused.
    if (w.empty() || w.size() > 12) return false;
    out = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

MciReply failed(std::string why) {
    MciReply r;
    r.ok = false;
    r.error = std::move(why);
    return r;
}

// Both conversions truncate, so a round trip from milliseconds to frames and back can come out up
// to a millisecond short.
std::uint64_t framesOfMillis(std::uint64_t ms) { return ms * sound::kAudioRate / 1000; }
std::uint64_t millisOfFrames(std::uint64_t frames) { return frames * 1000 / sound::kAudioRate; }

// Integer division, so a media position or duration is truncated to whole milliseconds when
// divided by this.
constexpr std::int64_t kUnitsPerMilli = platform::kMediaUnitsPerSecond / 1000;

// The sound of a decoded media file while it plays, pulled by the mixer. It ends once the stream
// has finished (at its end, its stop, or failing) and every frame it decoded was handed over.
// The player detaches it before the stream goes, so the mixer never reaches a stream that is
// gone (nor destroys one on its own thread).
class MediaSound final : public sound::StreamSource {
public:
    // m_media is a plain pointer. The player's shared stream outlives it because stopPlayer and
    // setCurrent detach the sound before the stream can go.
    MediaSound(platform::MediaStream* media, bool hasAudio) : m_media(media), m_hasAudio(hasAudio) {}
    Rendered render(float* stereo, std::size_t frames) override {
        // Loading the flag before reading means an end is reported only if the stream had finished
        // before this read. A finish stored after the load is seen on the next call, so trailing
        // frames aren't cut off. Without audio, n is 0 and the sound ends as soon as it is
        // finished.
        const bool finished = m_finished.load(std::memory_order_acquire);  // before the sound is read
        std::lock_guard<std::mutex> g(m_mutex);
        // A detached sound gives no frames and ends at once, so the mixer drops it.
        if (!m_media) return {0, true};
        bool ended = false;
        const std::size_t n = m_hasAudio ? m_media->readAudio(stereo, frames, ended) : 0;
        return {n, finished && (ended || n < frames)};
    }
    // The release store pairs with the acquire load in render.
    void finish() { m_finished.store(true, std::memory_order_release); }
    void detach() {
        // Taking the same mutex as render means that once detach returns, no render is still
        // reading the stream.
        std::lock_guard<std::mutex> g(m_mutex);
        m_media = nullptr;
    }

private:
    std::mutex m_mutex;
    platform::MediaStream* m_media;
    const bool m_hasAudio;
    std::atomic<bool> m_finished{false};
};

// Between a stream's notices (on the decoder's thread) and the sound of its current play.
struct MediaLink {
    // finishCurrent runs on the decoder's thread, and setCurrent runs under the interpreter's
    // mutex. This mutex orders the two, so a finish never reaches a sound that was already
    // replaced.
    std::mutex mutex;
    std::shared_ptr<MediaSound> current;
    void finishCurrent() {
        std::lock_guard<std::mutex> g(mutex);
        if (current) current->finish();
    }
    void setCurrent(std::shared_ptr<MediaSound> sound) {
        std::lock_guard<std::mutex> g(mutex);
        // The replaced sound is detached, not finished. The mixer then ends it with no frames
        // instead of reading a stream that has moved on to another play.
        if (current) current->detach();
        current = std::move(sound);
    }
};

} // namespace

MciDevice mciDeviceForFile(const std::string& name) {
    const std::string ext = extensionOf(name);
    // The comparison uses the lowercased extension, so ".MID" and ".mid" both select the
    // sequencer.
    if (ext == "mid" || ext == "midi" || ext == "rmi") return MciDevice::Sequencer;
    if (ext == "wav") return MciDevice::WaveAudio;
    static const char* const kMpegVideo[] = {"mp3", "mp2", "mpa",  "ogg", "oga", "ogv", "opus", "webm", "mkv", "mka",
                                             "flac", "avi", "mpg", "mpeg", "mp4", "m4a", "mov", "wmv", "wma", "asf"};
    for (const char* e : kMpegVideo)
        if (ext == e) return MciDevice::MpegVideo;
    return MciDevice::None;
}

MciDevice mciDeviceNamed(const std::string& word) {
    const std::string w = lower(word);
    if (w == "sequencer") return MciDevice::Sequencer;
    if (w == "waveaudio") return MciDevice::WaveAudio;
    if (w == "mpegvideo") return MciDevice::MpegVideo;
    return MciDevice::None;
}

// One play of a player: its end is told by the mixer's thread, which touches nothing else.
struct MciInterpreter::Run {
    // end is shared so a "wait" reply can hold it after the player has moved on to another run.
    std::shared_ptr<SoundEnd> end = std::make_shared<SoundEnd>();
    std::function<void()> notify;
    std::atomic<bool> notified{false};
    // ended may be called twice: by the mixer's end callback and by stopPlayer. The exchange lets
    // only the first call reach notify.
    void ended() {
        end->end();
        if (notify && !notified.exchange(true)) notify();
    }
};

struct MciInterpreter::Player {
    std::string alias;
    MciDevice device = MciDevice::None;
    std::shared_ptr<const sound::PcmSound> wave;  // waveaudio
    std::string path;                                // sequencer: the real file
    std::shared_ptr<platform::MediaStream> media;    // mpegvideo
    std::shared_ptr<MediaLink> link;                 // mpegvideo: its notices reach the playing sound
    bool ranged = false;                             // mpegvideo: the stream stops before its end
    bool paused = false;
    // For mpegvideo this field is not read for positions, since positionOf asks the stream itself.
    std::uint64_t position = 0;  // frames (sequencer: milliseconds), while not playing
    // While a play runs:
    std::shared_ptr<Run> run;
    std::uint64_t soundId = 0;
    std::uint64_t from = 0, to = 0;  // the frames it plays (sequencer: from 0)
    // Set after the sound starts. positionOf adds the time since then to from.
    Clock::time_point startedAt;
};

MciInterpreter::MciInterpreter(MciFileAccess files) : m_files(std::move(files)) {}

MciInterpreter::~MciInterpreter() { closeAll(); }

MciInterpreter::Player* MciInterpreter::find(const std::string& alias) {
    // Aliases match case-insensitively by a linear scan, so "Tune" and "tune" are one player.
    const std::string a = lower(alias);
    for (auto& p : m_players)
        if (lower(p->alias) == a) return p.get();
    return nullptr;
}

// A player counts as playing while it has a run whose end hasn't been signalled. A paused player
// has no run.
bool MciInterpreter::playing(const Player& p) const { return p.run && !p.run->end->hasEnded(); }

// Frames of a wave, milliseconds of a media file.
std::uint64_t MciInterpreter::lengthOf(const Player& p) const {
    // A sequencer has neither media nor wave, so its length is 0. A stream that doesn't know its
    // duration yet also gives 0.
    if (p.media) return static_cast<std::uint64_t>(p.media->info().duration / kUnitsPerMilli);
    return p.wave ? p.wave->frameCount() : 0;
}

std::uint64_t MciInterpreter::positionOf(const Player& p) const {
    if (p.media) return static_cast<std::uint64_t>(p.media->position() / kUnitsPerMilli);
    if (!p.run) return p.position;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - p.startedAt).count();
    // The sequencer's position is the wall time since its play started, and 0 once the file ended.
    if (p.device == MciDevice::Sequencer) return p.run->end->hasEnded() ? 0 : static_cast<std::uint64_t>(elapsed);
    if (p.run->end->hasEnded()) return p.to;  // it played to its end (or was stopped from outside)
    // For example, a play from frame 1000 that started 500 ms ago is at 1000 +
    // framesOfMillis(500). The result is capped at to, since the clock runs on after the last
    // frame is handed over.
    return std::min(p.to, p.from + framesOfMillis(static_cast<std::uint64_t>(elapsed)));
}

void MciInterpreter::stopPlayer(Player& p) {
    if (!p.run) return;
    // The position must be read before run is taken, because positionOf depends on p.run.
    const std::uint64_t pos = positionOf(p);
    std::shared_ptr<Run> run = std::move(p.run);
    p.run.reset();
    // A sequencer always restarts from the beginning. Other players keep where they stopped, so a
    // later play or resume continues from there.
    p.position = p.device == MciDevice::Sequencer ? 0 : pos;
    if (p.media) {
        p.media->pause();
        // Detaching the current sound keeps the mixer away from the paused stream. Its listener
        // then has no sound to finish.
        p.link->setCurrent(nullptr);
    }
    sound::audioOut().stop(p.soundId);
    // Called last, so a "wait" or notify sees the player already stopped and its position stored.
    run->ended();  // already told when the mixer has ended it; told once either way
}

MciReply MciInterpreter::open(const std::vector<std::string>& words, size_t at, bool notifyFlag) {
    (void)notifyFlag;
    if (at >= words.size()) return failed("open needs a file name");
    const std::string file = words[at++];
    std::string alias = file;
    MciDevice device = MciDevice::None;
    for (; at < words.size(); ++at) {
        const std::string w = lower(words[at]);
        // These flags are accepted and ignored. send has already stripped them from the end, but
        // they may also appear between options.
        if (w == "wait" || w == "notify" || w == "shareable") continue;
        // alias and type consume the next word. A trailing "alias" with nothing after it falls
        // through to the "does not take" failure.
        if ((w == "alias" || w == "type") && at + 1 < words.size()) {
            if (w == "alias") alias = words[++at];
            else {
                device = mciDeviceNamed(words[++at]);
                if (device == MciDevice::None) return failed("no device of type " + words[at] + " plays files here");
            }
            continue;
        }
        return failed("open does not take " + words[at]);
    }
    return openPlayer(file, alias, device);
}

MciReply MciInterpreter::openPlayer(const std::string& file, const std::string& alias, MciDevice device) {
    // Only files are opened: never a device by its name, a new (recording) element or
    // "device!element".
    if (file.find('!') != std::string::npos || lower(file) == "new" || mciDeviceNamed(file) != MciDevice::None ||
        extensionOf(file).empty())
        return failed("only media files can be opened (" + file + " names no file)");
    if (device == MciDevice::None) device = mciDeviceForFile(file);
    if (device == MciDevice::None) return failed("no device plays files like " + file);
    if (alias.empty()) return failed("an alias cannot be empty");
    // The alias is checked before any file is read, so a duplicate alias never loads or decodes
    // anything.
    if (find(alias)) return failed("the alias " + alias + " is already in use");
    auto p = std::make_unique<Player>();
    p->alias = alias;
    p->device = device;
    if (device == MciDevice::WaveAudio) {
        p->wave = m_files.loadWave(file);
        if (!p->wave) return failed("cannot read " + file);
    } else {
        p->path = m_files.realFile(file);
        if (p->path.empty()) return failed("cannot read " + file);
    }
    if (device == MciDevice::MpegVideo) {
        std::string error;
        // The file name is given as the path the decoder opens and also as it was written.
        std::unique_ptr<platform::MediaStream> media = platform::services().openMedia({p->path, nullptr, file}, error);
        if (!media) return failed(error.empty() ? "cannot play " + file : error);
        p->link = std::make_shared<MediaLink>();
        // The listener captures the link, not the player, so the decoder thread touches only
        // MediaLink's locked state. A completed or failed stream finishes the current sound, the
        // mixer ends it, and its end callback runs Run::ended.
        media->setListener([link = p->link](const platform::MediaNotice& n) {
            if (n.kind == platform::MediaNoticeKind::Completed || n.kind == platform::MediaNoticeKind::Failed)
                link->finishCurrent();
        });
        p->media = std::move(media);
    }
    m_players.push_back(std::move(p));
    // A media interface answers an open with the number it gave the device.
    MciReply r;
    // The device number grows only on successful opens, and numbers are never reused after a
    // close.
    r.text = std::to_string(++m_lastDeviceId);
    return r;
}

void MciInterpreter::closePlayer(Player& p) {
    // Stopping first ends the run and the mixer's sound before erase destroys the player and its
    // stream.
    stopPlayer(p);
    m_players.erase(std::find_if(m_players.begin(), m_players.end(), [&](auto& q) { return q.get() == &p; }));
}

// Positions of commands and replies are milliseconds; a wave's are kept in frames.
MciReply MciInterpreter::seekPlayer(Player& p, const std::string& to) {
    // Seek targets arrive in milliseconds. Only a wave converts them: "seek to 2500" becomes
    // framesOfMillis(2500).
    const bool frames = p.device == MciDevice::WaveAudio;
    std::uint64_t target = 0, ms = 0;
    if (to == "start") target = 0;
    else if (to == "end") target = lengthOf(p);
    else if (number(to, ms)) target = frames ? framesOfMillis(ms) : ms;
    else return failed("seek to " + to + ": not a position");
    if (p.device == MciDevice::Sequencer && target != 0) return failed("the sequencer seeks only to the start");
    // When a stream's length is not yet known (0), only a seek to 0 passes this check.
    if (target > lengthOf(p)) return failed("the position is past the end");
    stopPlayer(p);
    p.paused = false;
    p.position = target;
    if (p.media) {
        p.media->seek(static_cast<std::int64_t>(target) * kUnitsPerMilli);
        // A plain seek clears any "to" range, so the next play runs to the end unless it gives its
        // own range.
        p.ranged = false;
    }
    return {};
}

MciReply MciInterpreter::send(const std::string& command, std::function<void()> notify) {
    bool unclosed;
    std::vector<std::string> words = wordsOf(command, unclosed);
    if (unclosed) return failed("a quotation mark is not closed");
    if (words.empty()) return failed("empty command");
    const std::string verb = lower(words[0]);
    // The flags any command may end with.
    bool wait = false, notifyFlag = false;
    // Only trailing flags are stripped, and the verb is always kept. "play x wait notify" sets
    // both flags, and a flag earlier in the command stays a word.
    while (words.size() > 1) {
        const std::string last = lower(words.back());
        if (last == "wait") wait = true;
        else if (last == "notify") notifyFlag = true;
        else break;
        words.pop_back();
    }
    auto done = [&](MciReply r) {
        // Failures never notify. A play passes notify to its run instead, so it fires when that
        // play ends.
        if (r.ok && notifyFlag && notify && verb != "play") notify();
        return r;
    };
    // These verbs are refused before the lock is taken or any alias is checked.
    if (verb == "record" || verb == "save" || verb == "capture")
        return failed(verb + " is refused: nothing is recorded or written");
    std::lock_guard<std::mutex> g(m_mutex);
    if (verb == "open") return done(open(words, 1, notifyFlag));
    const bool known = verb == "play" || verb == "pause" || verb == "resume" || verb == "stop" || verb == "seek" ||
                       verb == "status" || verb == "set" || verb == "close";
    if (!known) return failed("unknown command " + words[0]);
    if (words.size() < 2) return failed(verb + " needs an alias");
    // "close all" closes every player only when no player is aliased "all". If one is, that player
    // is closed instead.
    if (verb == "close" && lower(words[1]) == "all" && !find(words[1])) {
        if (words.size() > 2) return failed("close all takes nothing more");
        for (auto& p : m_players) stopPlayer(*p);
        m_players.clear();
        return done({});
    }
    Player* p = find(words[1]);
    if (!p) return failed("no media file is open as " + words[1]);
    // rest counts the words after the alias. word(i) lowercases them, so numbers and keywords are
    // caseless.
    const size_t rest = words.size() - 2;
    auto word = [&](size_t i) { return lower(words[2 + i]); };

    if (verb == "close") {
        if (rest) return failed("close takes nothing more");
        closePlayer(*p);
        return done({});
    }
    if (verb == "stop") {
        if (rest) return failed("stop takes nothing more");
        stopPlayer(*p);
        p->paused = false;
        return done({});
    }
    if (verb == "pause") {
        if (rest) return failed("pause takes nothing more");
        if (p->device == MciDevice::Sequencer) return failed("the sequencer cannot pause here");
        // Pausing a player that isn't playing changes nothing, so a later resume on it does
        // nothing.
        if (playing(*p)) {
            stopPlayer(*p);
            p->paused = true;
        }
        return done({});
    }
    if (verb == "seek") {
        // The position word is lowercased here, so "to START" works, while seekPlayer itself
        // compares exact lowercase words.
        if (rest != 2 || word(0) != "to") return failed("seek takes: to start, to end or to a number");
        return done(seekPlayer(*p, word(1)));
    }
    if (verb == "set") {
        if (rest == 3 && word(0) == "time" && word(1) == "format" && (word(2) == "milliseconds" || word(2) == "ms"))
            return done({});
        return failed("set takes only: time format milliseconds");
    }
    if (verb == "status") {
        MciReply r;
        const std::string what = rest ? word(0) : "";
        const bool frames = p->device == MciDevice::WaveAudio;
        // Mode is read from the run first, so a paused flag matters only while nothing plays.
        if (rest == 1 && what == "mode") r.text = playing(*p) ? "playing" : p->paused ? "paused" : "stopped";
        else if (rest == 1 && what == "ready") r.text = "true";
        else if (rest == 1 && what == "position")
            r.text = std::to_string(frames ? millisOfFrames(positionOf(*p)) : positionOf(*p));
        else if (rest == 1 && what == "length") {
            if (p->device == MciDevice::Sequencer) return failed("the sequencer does not tell a file's length here");
            r.text = std::to_string(frames ? millisOfFrames(lengthOf(*p)) : lengthOf(*p));
        } else if (rest == 2 && what == "time" && word(1) == "format") r.text = "milliseconds";
        else return failed("status takes: length, position, mode, ready or time format");
        return done(r);
    }
    // play and resume
    std::uint64_t from = 0, to = 0, ms;
    bool hasFrom = false, hasTo = false;
    if (verb == "resume") {
        if (rest) return failed("resume takes nothing more");
        // Resuming a player that isn't paused succeeds and plays nothing.
        if (!p->paused) return done({});
    } else {
        // Options come in pairs of keyword and number. A repeated keyword keeps its last value, so
        // "from 100 from 200" plays from 200.
        for (size_t i = 0; i < rest; i += 2) {
            if (i + 1 >= rest || (word(i) != "from" && word(i) != "to") || !number(word(i + 1), ms))
                return failed("play takes: from a number, to a number, notify, wait");
            if (word(i) == "from") hasFrom = true, from = ms;
            else hasTo = true, to = ms;
        }
    }
    // Only a play hands notify to the run. A resume starts with none.
    return playPlayer(*p, hasFrom, from, hasTo, to, verb == "play" && notifyFlag ? std::move(notify) : nullptr, wait);
}

MciReply MciInterpreter::playPlayer(Player& p, bool hasFrom, std::uint64_t fromMs, bool hasTo, std::uint64_t toMs,
                                    std::function<void()> notify, bool wait) {
    // The run is built before the checks. A failed play drops it without signalling its end or
    // calling notify.
    auto run = std::make_shared<Run>();
    run->notify = std::move(notify);
    if (p.device == MciDevice::Sequencer) {
        if (hasFrom || hasTo) return failed("the sequencer plays only whole files here");
        stopPlayer(p);
        std::string error;
        std::uint64_t id = 0;
        if (!sound::audioOut().playMidiFile(p.path, [run] { run->ended(); }, id, error))
            return failed(error.empty() ? "the sequencer cannot play the file" : error);
        p.soundId = id;
        p.from = p.to = 0;
    } else if (p.device == MciDevice::MpegVideo) {
        // A Stopped state after open is taken to mean the stream could not be decoded.
        if (p.media->state() == platform::MediaState::Stopped)
            return failed("cannot play " + p.alias + ": the file could not be decoded");
        // Milliseconds; a length not known yet (a stream that tells it while it plays) bounds nothing.
        const std::uint64_t length = lengthOf(p), current = positionOf(p);
        std::uint64_t from = hasFrom ? fromMs : current;
        // Play without "from" on a player left at its end starts over, except after a pause, where
        // it resumes from its place.
        if (!hasFrom && !p.paused && length && from >= length) from = 0;  // at the end: from the start again
        if (length && (from > length || (hasTo && toMs > length))) return failed("the position is past the end");
        if (hasTo && toMs < from) return failed("play from a place after where it is to end");
        stopPlayer(p);
        // The range is set only when needed: an explicit from or to, clearing an earlier range, or
        // a start that differs from where the stream stands, as when it starts over from its end.
        if (hasFrom || hasTo || p.ranged || from != current)
            p.media->seekRange(static_cast<std::int64_t>(from) * kUnitsPerMilli,
                               hasTo ? static_cast<std::int64_t>(toMs) * kUnitsPerMilli : platform::kMediaToEnd);
        p.ranged = hasTo;
        auto media = std::make_shared<MediaSound>(p.media.get(), p.media->info().hasAudio);
        // The new sound becomes current before the mixer and the stream start, so a completion
        // notice reaches this play and not the previous one.
        p.link->setCurrent(media);
        p.soundId = sound::audioOut().playStream(media, sound::SoundGroup::Media, [run] { run->ended(); });
        p.media->run();
        p.from = from;
        // For mpegvideo, from and to stay in milliseconds. to may be 0 when the length is unknown.
        p.to = hasTo ? toMs : length;
    } else {
        const std::uint64_t length = lengthOf(p);
        std::uint64_t from = hasFrom ? framesOfMillis(fromMs) : 0, to = hasTo ? framesOfMillis(toMs) : 0;
        // With no "from", a running play continues from its live position, and a stopped or paused
        // one from its stored position.
        if (!hasFrom) from = playing(p) ? positionOf(p) : p.position;
        if (!hasFrom && !p.paused && from >= length) from = 0;  // at the end: from the start again
        if (!hasTo) to = length;
        if (from > length || to > length) return failed("the position is past the end");
        if (to < from) return failed("play from a place after where it is to end");
        stopPlayer(p);
        p.from = from;
        p.to = to;
        auto part = std::make_shared<sound::PcmSound>();
        // Samples hold two values per frame, so frames 100 to 300 copy samples 200 up to 600 into
        // a separate sound. The player's wave stays whole for later plays.
        part->samples.assign(p.wave->samples.begin() + static_cast<std::ptrdiff_t>(from * 2),
                             p.wave->samples.begin() + static_cast<std::ptrdiff_t>(to * 2));
        p.soundId = sound::audioOut().play(part, sound::SoundGroup::Media, [run] { run->ended(); });
    }
    // paused is cleared only once a play has started. A failed check above leaves a paused player
    // paused.
    p.paused = false;
    p.run = run;
    p.startedAt = Clock::now();
    MciReply r;
    // Only a "wait" hands back the end. The caller then waits on it outside the interpreter's
    // lock.
    if (wait) r.waitFor = run->end;
    return r;
}

MciReply MciInterpreter::openFile(const std::string& file, const std::string& alias, MciDevice device) {
    std::lock_guard<std::mutex> g(m_mutex);
    return openPlayer(file, alias, device);
}

MciReply MciInterpreter::play(const std::string& alias, std::function<void()> notify) {
    std::lock_guard<std::mutex> g(m_mutex);
    Player* p = find(alias);
    if (!p) return failed("no media file is open as " + alias);
    // The structured play never takes a range and never waits. It follows the same start-over rule
    // as a bare "play".
    return playPlayer(*p, false, 0, false, 0, std::move(notify), false);
}

MciReply MciInterpreter::stop(const std::string& alias) {
    std::lock_guard<std::mutex> g(m_mutex);
    Player* p = find(alias);
    if (!p) return failed("no media file is open as " + alias);
    stopPlayer(*p);
    // Clearing paused means a later resume does nothing, as after the "stop" command.
    p->paused = false;
    return {};
}

MciReply MciInterpreter::close(const std::string& alias) {
    std::lock_guard<std::mutex> g(m_mutex);
    Player* p = find(alias);
    if (!p) return failed("no media file is open as " + alias);
    closePlayer(*p);
    return {};
}

void MciInterpreter::stopDevice(MciDevice device, bool close) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (auto& p : m_players)
        if (p->device == device) stopPlayer(*p);
    // All matching players are stopped first, then removed in one pass. Players of other devices
    // keep running.
    if (close)
        m_players.erase(std::remove_if(m_players.begin(), m_players.end(), [&](auto& p) { return p->device == device; }),
                        m_players.end());
}

void MciInterpreter::closeAll() {
    std::lock_guard<std::mutex> g(m_mutex);
    // Every run is ended before the players and their streams are destroyed.
    for (auto& p : m_players) stopPlayer(*p);
    m_players.clear();
}

std::size_t MciInterpreter::openCount() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_players.size();
}

MciInterpreter& mciInterpreter() {
    // The interpreter is created on the first call, with static initialisation guarding it across
    // threads. Each of its two file access functions hands the name to the engine's own loader.
    static MciInterpreter* interpreter = new MciInterpreter(
        {[](const std::string& name) { return loadWave(name); },
         [](const std::string& name) { return realFileByName(pkMedia, name); }});
    return *interpreter;
}

} // namespace qm
