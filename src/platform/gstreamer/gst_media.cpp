// Media files through GStreamer: one playbin per stream, whose picture goes to an appsink as RGBx
// (the bytes of our 0x00BBGGRR words) and whose sound goes to a second appsink as interleaved
// stereo 16-bit frames at kAudioRate, kept in a bounded ring that the engine's mixer drains.
//
// Both appsinks keep time by the pipeline's clock, the system's clock (neither provides one), so
// the stream runs at the pace of real time whether the mixer listens or not. The sound is handed
// over kAudioLead ahead of its time, so that the mixer, which pulls 10 ms blocks, finds it ready;
// a ring that nobody drains keeps only its newest second.
//
// A file inside a package is written to a private temporary file (mode 0600) that the stream
// removes when it goes: the demuxers then seek in it as in any other file.
//
// The bus is read by a thread of the stream's own (no GLib main loop): it turns the pipeline's
// messages into notices for the listener.
#include "platform/media.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/sinks.h"

namespace qm::platform {

namespace {

// The ring holds kAudioRate frames, which is one second of sound, at two floats per frame, so
// m_ring has 2 × kRingFrames floats.
constexpr std::size_t kRingFrames = kAudioRate;                        // one second of sound
// Given negated as the audio sink's ts-offset, so each buffer is released this much ahead of its
// timestamp on the pipeline clock.
constexpr GstClockTimeDiff kAudioLead = 100 * GST_MSECOND;             // sound handed over early
// Bounds open()'s wait for the pipeline's ASYNC_DONE or an error; if neither message arrives
// within it, the open fails.
constexpr GstClockTime kOpenTimeout = 15 * GST_SECOND;                 // a file that never prerolls
constexpr GstClockTime kScanTimeout = 5 * GST_SECOND;                  // counting a file's frames
// Used when the caps give no positive numerator and denominator for the frame rate.
constexpr double kUnknownFrameRate = 25;                               // variable rate video

// gst_init_check runs at most once in the process under call_once; every later call reuses its
// result and its reason, so a failed start gives the same error each time. `error` is written only
// on failure.
bool initGstreamer(std::string& error) {
    static std::once_flag once;
    static bool ok = false;
    static std::string why;
    std::call_once(once, [] {
        GError* err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) why = err ? err->message : "GStreamer did not start";
        if (err) g_error_free(err);
    });
    if (!ok) error = "media files cannot be played: " + why;
    return ok;
}

// Takes the text from the last dot, dot included, but only when that dot comes after the last
// slash, backslash or colon: "songs/track.ogg" gives ".ogg", "a.tar.gz" gives ".gz", and
// "dir.v2/readme" gives "".
std::string extensionOf(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot);
    // Only a plain extension is kept for the temporary file's name.
    if (ext.size() > 8 || !std::all_of(ext.begin() + 1, ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return {};
    return ext;
}

// Writes the bytes to a new private temporary file; its path, or empty with `error`.
std::string writeTemporaryCopy(const std::vector<std::uint8_t>& bytes, const std::string& name, std::string& error) {
    // TMPDIR is used when it is set and not empty; otherwise /tmp.
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/quelmar-media-XXXXXX";
    const std::string ext = extensionOf(name);
    // The extension follows the six X's, and mkstemps is given its length as the suffix length, so
    // only the X's are replaced: "/tmp/quelmar-media-XXXXXX.ogg" with a suffix of 4.
    pattern += ext;
    // mkstemps fills in the name inside its buffer, so it needs a writable NUL-terminated copy;
    // the same buffer later gives the path that is returned.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemps(path.data(), static_cast<int>(ext.size()));
    if (fd < 0) {
        error = "cannot make a temporary copy of " + name + ": " + std::strerror(errno);
        return {};
    }
    fchmod(fd, 0600);
    std::size_t done = 0;
    // Short writes go round the loop again and EINTR retries. A write of 0 bytes counts as failure
    // so the loop cannot spin forever.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // On failure the partial file is closed and removed, so nothing is left behind in the
        // temporary directory.
        if (n <= 0) {
            error = "cannot make a temporary copy of " + name + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(path.data());
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path.data();
}

// Three threads reach the stream: the caller, GStreamer's streaming threads running the appsink
// callbacks, and the bus thread. State and positions, the picture and the ring of sound each have
// their own mutex, so a callback filling one never waits on readers of the others.
class GstMediaStream final : public MediaStream {
public:
    GstMediaStream() = default;
    ~GstMediaStream() override;

    // Must succeed before any other member is used; openMedia drops a stream whose open failed,
    // and the destructor also cleans up after a partial open.
    bool open(const MediaSource& source, std::string& error);

    MediaInfo info() const override {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_info;
    }
    void run() override;
    void pause() override;
    MediaState state() const override {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_state;
    }
    void seek(std::int64_t position) override { seekRange(position, kMediaToEnd); }
    void seekRange(std::int64_t position, std::int64_t stop) override;
    std::int64_t position() const override;
    std::uint64_t latestFrame(Bitmap& out, std::uint64_t serial) const override;
    std::size_t readAudio(float* stereo, std::size_t frames, bool& ended) override;
    void setListener(std::function<void(const MediaNotice&)> listener) override {
        std::lock_guard<std::recursive_mutex> g(m_listenerMutex);
        m_listener = std::move(listener);
    }

private:
    static GstFlowReturn onVideoSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn onVideoPreroll(GstAppSink* sink, gpointer self);
    static GstFlowReturn onAudioSample(GstAppSink* sink, gpointer self);
    static void onAudioEos(GstAppSink* sink, gpointer self);

    void takeVideo(GstSample* sample);
    void takeAudio(GstSample* sample);
    void readInfo();
    void busLoop();
    void handle(GstMessage* msg);
    void notify(MediaNoticeKind kind, std::string text = {});
    std::int64_t queryDuration() const;
    static std::int64_t scanDuration(const std::string& path);

    GstElement* m_pipeline = nullptr;
    GstElement* m_videoSink = nullptr;  // owned by the pipeline
    GstElement* m_audioSink = nullptr;
    GstBus* m_bus = nullptr;
    std::thread m_busThread;
    std::string m_temporary;  // the private copy of a file in memory, removed with the stream
    std::string m_name;
    std::string m_path;  // the file GStreamer reads

    mutable std::mutex m_mutex;  // the state, info and positions
    MediaInfo m_info;
    MediaState m_state = MediaState::Paused;
    // The state last reported by a StateChanged notice. handle() compares it with m_state so each
    // requested state is announced once.
    MediaState m_announced = MediaState::Paused;
    // Set by seekRange and cleared by the pipeline's ASYNC_DONE; until then position() reports
    // m_seekTarget rather than querying the pipeline.
    bool m_seekPending = false;
    std::int64_t m_seekTarget = 0;
    bool m_atEnd = false;
    // In the same 100 ns units as positions; kMediaToEnd means no stop point.
    std::int64_t m_stopAt = kMediaToEnd;  // where running ends
    // Mutable because the const position() refreshes it; it is the answer when a query fails or
    // the stream is stopped.
    mutable std::int64_t m_lastPosition = 0;

    mutable std::mutex m_frameMutex;  // the newest picture
    std::vector<std::uint32_t> m_frame;
    std::int32_t m_frameWidth = 0, m_frameHeight = 0;
    // 0 means no picture has arrived yet; each stored picture adds one, so callers of latestFrame
    // can tell whether theirs is current.
    std::uint64_t m_frameSerial = 0;

    std::mutex m_audioMutex;  // the ring of sound
    std::vector<float> m_ring = std::vector<float>(kRingFrames * 2);
    // m_ringStart is the frame index of the oldest frame and m_ringFrames the count stored;
    // indices wrap modulo kRingFrames.
    std::size_t m_ringStart = 0, m_ringFrames = 0;  // in frames
    // Set by the audio sink's end-of-stream; readAudio reports the end only once the ring has also
    // emptied.
    bool m_audioEos = false;

    // Held while the listener runs, so that once setListener returns the one it replaced has
    // finished and is never called again (recursive: a listener may replace itself).
    std::recursive_mutex m_listenerMutex;
    std::function<void(const MediaNotice&)> m_listener;
};

bool GstMediaStream::open(const MediaSource& source, std::string& error) {
    // Error texts use nameForErrors when given, else the path.
    m_name = source.nameForErrors.empty() ? source.path : source.nameForErrors;
    std::string path = source.path;
    // A source in memory goes to a temporary copy; when writing fails both path and m_temporary
    // are empty and `error` already says why.
    if (source.memory) {
        path = m_temporary = writeTemporaryCopy(*source.memory, m_name, error);
        if (path.empty()) return false;
    } else {
        struct stat st;
        // Checking first gives a plain message for a missing path or a directory, before GStreamer
        // is involved.
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            error = "cannot find the media file " + m_name;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = m_name + " is not a media file";
            return false;
        }
    }
    m_path = path;
    GError* err = nullptr;
    // playbin takes a URI, not a path, so the file name is converted to a file URI.
    gchar* uri = gst_filename_to_uri(path.c_str(), &err);
    if (!uri) {
        error = "cannot open " + m_name + (err ? std::string(": ") + err->message : std::string());
        if (err) g_error_free(err);
        return false;
    }
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    m_videoSink = gst_element_factory_make("appsink", nullptr);
    m_audioSink = gst_element_factory_make("appsink", nullptr);
    // The sinks have not yet been handed to playbin, so on failure they are released here.
    if (!m_pipeline || !m_videoSink || !m_audioSink) {
        g_free(uri);
        if (m_videoSink) gst_object_unref(m_videoSink);
        if (m_audioSink) gst_object_unref(m_audioSink);
        m_videoSink = m_audioSink = nullptr;
        error = "cannot play " + m_name + ": GStreamer's playbin or appsink is not installed";
        return false;
    }
    // Takes playbin's floating reference, so the destructor's unref is what ends it.
    g_object_ref_sink(m_pipeline);

    GstCaps* videoCaps = gst_caps_from_string("video/x-raw,format=RGBx");
    // sync TRUE shows each picture at its clock time; max-buffers 1 with drop keeps only the
    // newest picture when callbacks fall behind.
    g_object_set(m_videoSink, "caps", videoCaps, "sync", TRUE, "max-buffers", 1u, "drop", TRUE, nullptr);
    gst_caps_unref(videoCaps);
    GstAppSinkCallbacks videoCallbacks{};
    videoCallbacks.new_preroll = &GstMediaStream::onVideoPreroll;
    videoCallbacks.new_sample = &GstMediaStream::onVideoSample;
    // `this` is the callbacks' user data, which they cast back; the destructor sets the pipeline
    // to NULL before the members go, which stops those calls.
    gst_app_sink_set_callbacks(GST_APP_SINK(m_videoSink), &videoCallbacks, this, nullptr);

    // These caps make playbin convert to 16-bit little-endian interleaved stereo at kAudioRate,
    // the 4 bytes per frame that takeAudio assumes.
    const std::string audioText = "audio/x-raw,format=S16LE,layout=interleaved,channels=2,rate=" + std::to_string(kAudioRate);
    GstCaps* audioCaps = gst_caps_from_string(audioText.c_str());
    g_object_set(m_audioSink, "caps", audioCaps, "sync", TRUE, "ts-offset", -kAudioLead, nullptr);
    gst_caps_unref(audioCaps);
    GstAppSinkCallbacks audioCallbacks{};
    audioCallbacks.new_sample = &GstMediaStream::onAudioSample;
    audioCallbacks.eos = &GstMediaStream::onAudioEos;
    gst_app_sink_set_callbacks(GST_APP_SINK(m_audioSink), &audioCallbacks, this, nullptr);

    // playbin now holds the two sinks, so they are not released separately later.
    g_object_set(m_pipeline, "uri", uri, "video-sink", m_videoSink, "audio-sink", m_audioSink, nullptr);
    g_free(uri);
    // Pictures and sound only: no subtitles drawn over the picture.
    guint flags = 0;
    g_object_get(m_pipeline, "flags", &flags, nullptr);
    flags &= ~(1u << 2);  // text
    g_object_set(m_pipeline, "flags", flags, nullptr);

    m_bus = gst_element_get_bus(m_pipeline);
    // Opened streams start paused on their first frame: wait for that or for why it cannot be.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The error message on the bus says why; fall through to read it.
    }
    // Child elements also post ASYNC_DONE, so only the pipeline's own ends the wait. An error ends
    // the open with its message; no message before kOpenTimeout ends it as too slow.
    for (;;) {
        GstMessage* msg = gst_bus_timed_pop_filtered(
            m_bus, kOpenTimeout, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
        if (!msg) {
            error = "cannot play " + m_name + ": it did not open in time";
            return false;
        }
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            error = "cannot play " + m_name + ": " + (e ? e->message : "damaged or of an unknown format");
            if (e) g_error_free(e);
            gst_message_unref(msg);
            return false;
        }
        const bool fromPipeline = GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline);
        gst_message_unref(msg);
        if (fromPipeline) break;
    }
    // Read after preroll, when the video sink's caps have been negotiated and the duration can
    // usually be queried.
    readInfo();
    // The bus thread starts only after open() has stopped popping the bus, so the two never read
    // it at the same time.
    m_busThread = std::thread([this] { busLoop(); });
    return true;
}

// Stream counts come from playbin's n-video and n-audio; size and rate come from the video sink's
// current caps, and are left unset if they cannot be parsed. A rate of 30000/1001 gives about
// 29.97.
void GstMediaStream::readInfo() {
    MediaInfo info;
    gint videos = 0, audios = 0;
    g_object_get(m_pipeline, "n-video", &videos, "n-audio", &audios, nullptr);
    info.hasAudio = audios > 0;
    if (videos > 0) {
        GstPad* pad = gst_element_get_static_pad(m_videoSink, "sink");
        GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
        GstVideoInfo vi;
        if (caps && gst_video_info_from_caps(&vi, caps)) {
            info.hasVideo = true;
            info.width = GST_VIDEO_INFO_WIDTH(&vi);
            info.height = GST_VIDEO_INFO_HEIGHT(&vi);
            info.frameRate = GST_VIDEO_INFO_FPS_D(&vi) > 0 && GST_VIDEO_INFO_FPS_N(&vi) > 0
                                 ? static_cast<double>(GST_VIDEO_INFO_FPS_N(&vi)) / GST_VIDEO_INFO_FPS_D(&vi)
                                 : kUnknownFrameRate;
        }
        if (caps) gst_caps_unref(caps);
        if (pad) gst_object_unref(pad);
    }
    info.duration = queryDuration();
    // A duration of 0 means the pipeline could not tell it, so the file is scanned instead.
    if (info.duration == 0) info.duration = scanDuration(m_path);
    std::lock_guard<std::mutex> g(m_mutex);
    m_info = info;
}

// A stream without a header that tells its length (an MP3 file without its Xing frame): its
// frames are counted by a parser run through the file once, without decoding and without waiting
// for the clock (milliseconds for a song). Gives up, with 0, after kScanTimeout.
std::int64_t GstMediaStream::scanDuration(const std::string& path) {
    // filesrc feeds parsebin, which feeds a fakesink with sync off, so the file is parsed as fast
    // as it can be read rather than at the pace of the clock.
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("parsebin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !src || !parse || !sink) {
        for (GstElement* e : {pipeline, src, parse, sink})
            if (e) gst_object_unref(e);
        return 0;
    }
    g_object_set(src, "location", path.c_str(), nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, parse, sink, nullptr);
    gst_element_link(src, parse);
    // The first stream the parser finds is counted; any other is left unlinked.
    g_signal_connect(parse, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                         GstPad* sinkPad = gst_element_get_static_pad(static_cast<GstElement*>(data), "sink");
                         if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
                         gst_object_unref(sinkPad);
                     }),
                     sink);
    std::int64_t units = 0;
    GstBus* bus = gst_element_get_bus(pipeline);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, kScanTimeout,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
            gint64 d = 0, p = 0;
            if (!gst_element_query_duration(sink, GST_FORMAT_TIME, &d) || d < 0) d = 0;
            if (!gst_element_query_position(sink, GST_FORMAT_TIME, &p) || p < 0) p = 0;
            // At EOS the larger of duration and position is taken, in nanoseconds divided by 100:
            // a 180 s stream gives 180,000,000,000 ns, which is 1,800,000,000 units.
            units = std::max(d, p) / 100;
        }
        if (msg) gst_message_unref(msg);
    }
    // Setting NULL stops the streaming threads before the pipeline, which owns the added elements,
    // is released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return units;
}

// Durations are kept in 100 ns units: 2.5 s, 2,500,000,000 ns, becomes 25,000,000. A failed query
// or a negative value gives 0, meaning unknown.
std::int64_t GstMediaStream::queryDuration() const {
    gint64 d = 0;
    if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &d) || d < 0) return 0;
    return d / 100;
}

// The bus thread is told to quit and joined first, so handle() never runs on a pipeline being torn
// down; then NULL stops the streaming threads that call back into `this`; the temporary copy goes
// last.
GstMediaStream::~GstMediaStream() {
    if (m_busThread.joinable()) {
        gst_bus_post(m_bus, gst_message_new_application(nullptr, gst_structure_new_empty("quelmar-quit")));
        m_busThread.join();
    }
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_bus) gst_object_unref(m_bus);
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

// Stopped, set only after an error, is final: run, pause and seekRange all do nothing then.
// Clearing m_atEnd makes position() query the pipeline again.
void GstMediaStream::run() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_state == MediaState::Stopped) return;
        m_state = MediaState::Running;
        m_atEnd = false;
    }
    // The state is asked for outside the lock; the change is announced later, through the bus's
    // STATE_CHANGED.
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void GstMediaStream::pause() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_state == MediaState::Stopped) return;
        m_state = MediaState::Paused;
    }
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

// Clamps the range first. With a 10 s duration (100,000,000 units), a position of -5 becomes 0 and
// one of 12 s becomes 10 s; a stop before the position becomes the position, and a stop at or past
// the duration becomes kMediaToEnd.
void GstMediaStream::seekRange(std::int64_t position, std::int64_t stop) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_state == MediaState::Stopped) return;
        position = std::max<std::int64_t>(position, 0);
        if (m_info.duration > 0) position = std::min(position, m_info.duration);
        if (stop != kMediaToEnd && (stop < position || (m_info.duration > 0 && stop >= m_info.duration)))
            stop = stop < position ? position : kMediaToEnd;
        m_stopAt = stop;
        m_seekPending = true;
        m_seekTarget = position;
        m_lastPosition = position;
        m_atEnd = false;
    }
    {
        // The ring is emptied so sound from before the seek is never played after it, and an
        // earlier end is forgotten.
        std::lock_guard<std::mutex> g(m_audioMutex);
        m_ringStart = m_ringFrames = 0;
        m_audioEos = false;
    }
    // A flushing, accurate seek; units are multiplied by 100 back into nanoseconds, and
    // GST_CLOCK_TIME_NONE as the stop plays to the end.
    gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME,
                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                     position * 100, GST_SEEK_TYPE_SET,
                     stop == kMediaToEnd ? static_cast<gint64>(GST_CLOCK_TIME_NONE) : stop * 100);
}

// Answers in order: a pending seek's target, then the stop point or duration at the end, then the
// last value when stopped, and only then the pipeline's own position.
std::int64_t GstMediaStream::position() const {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_seekPending) return m_seekTarget;
    if (m_atEnd && m_stopAt != kMediaToEnd) return m_stopAt;
    if (m_atEnd && m_info.duration > 0) return m_info.duration;
    if (m_state == MediaState::Stopped) return m_lastPosition;
    gint64 p = 0;
    // When the query fails, the previous m_lastPosition is returned unchanged; a success is
    // clamped to a known duration.
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &p) && p >= 0) {
        m_lastPosition = p / 100;
        if (m_info.duration > 0) m_lastPosition = std::min(m_lastPosition, m_info.duration);
    }
    return m_lastPosition;
}

// Returns the caller's serial when it already has the newest picture, or 0 when there is none, and
// `out` is left alone. If a new bitmap cannot be made, the caller's serial is returned, so the
// next call tries again.
std::uint64_t GstMediaStream::latestFrame(Bitmap& out, std::uint64_t serial) const {
    std::lock_guard<std::mutex> g(m_frameMutex);
    if (m_frameSerial == serial || m_frameSerial == 0) return m_frameSerial;
    if (out.width() != m_frameWidth || out.height() != m_frameHeight) {
        auto b = Bitmap::create(m_frameWidth, m_frameHeight, kBlack);
        if (!b) return serial;
        out = std::move(*b);
    }
    // Copied row by row because the bitmap's rows need not be laid out as the packed m_frame is.
    for (std::int32_t y = 0; y < m_frameHeight; ++y)
        std::memcpy(out.row(y), m_frame.data() + static_cast<std::size_t>(y) * m_frameWidth,
                    static_cast<std::size_t>(m_frameWidth) * 4);
    return m_frameSerial;
}

// Runs on a streaming thread. The frame is mapped so its plane stride is honoured, then copied
// into the packed m_frame under the picture lock.
void GstMediaStream::takeVideo(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo vi;
    if (!buffer || !caps || !gst_video_info_from_caps(&vi, caps)) return;
    const std::int32_t w = GST_VIDEO_INFO_WIDTH(&vi), h = GST_VIDEO_INFO_HEIGHT(&vi);
    // The size limit is checked before m_frame is resized for w × h words.
    if (!Bitmap::sizeAllowed(w, h) || w <= 0 || h <= 0) return;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &vi, buffer, GST_MAP_READ)) return;
    const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const std::size_t stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    {
        std::lock_guard<std::mutex> g(m_frameMutex);
        m_frame.resize(static_cast<std::size_t>(w) * h);
        for (std::int32_t y = 0; y < h; ++y) {
            std::uint32_t* dst = m_frame.data() + static_cast<std::size_t>(y) * w;
            std::memcpy(dst, pixels + y * stride, static_cast<std::size_t>(w) * 4);
            // RGBx in memory is 0xxxBBGGRR read as a little-endian word: only the padding goes.
            for (std::int32_t x = 0; x < w; ++x) dst[x] &= kRgbMask;
        }
        m_frameWidth = w;
        m_frameHeight = h;
        ++m_frameSerial;
    }
    // Unmapped only after the copy, which was made under the lock and reads from the mapping.
    gst_video_frame_unmap(&frame);
}

// The preroll sample gives a picture while paused, so a stream just opened or sought shows its
// frame before it runs.
GstFlowReturn GstMediaStream::onVideoPreroll(GstAppSink* sink, gpointer self) {
    if (GstSample* s = gst_app_sink_pull_preroll(sink)) {
        static_cast<GstMediaStream*>(self)->takeVideo(s);
        gst_sample_unref(s);
    }
    return GST_FLOW_OK;
}

GstFlowReturn GstMediaStream::onVideoSample(GstAppSink* sink, gpointer self) {
    if (GstSample* s = gst_app_sink_pull_sample(sink)) {
        static_cast<GstMediaStream*>(self)->takeVideo(s);
        gst_sample_unref(s);
    }
    return GST_FLOW_OK;
}

// Each stereo frame is 4 bytes, so a 4096-byte buffer gives 1024 frames. When the ring is full,
// the oldest frame is dropped for each new one, so the newest second stays.
void GstMediaStream::takeAudio(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const auto* in = reinterpret_cast<const std::int16_t*>(map.data);
    const std::size_t frames = map.size / 4;
    std::lock_guard<std::mutex> g(m_audioMutex);
    for (std::size_t i = 0; i < frames; ++i) {
        if (m_ringFrames == kRingFrames) {  // nobody drains: the oldest goes
            m_ringStart = (m_ringStart + 1) % kRingFrames;
            --m_ringFrames;
        }
        // The slot just after the newest stored frame, wrapping at the end of the ring.
        const std::size_t at = (m_ringStart + m_ringFrames) % kRingFrames;
        m_ring[at * 2] = in[i * 2];
        m_ring[at * 2 + 1] = in[i * 2 + 1];
        ++m_ringFrames;
    }
    gst_buffer_unmap(buffer, &map);
}

GstFlowReturn GstMediaStream::onAudioSample(GstAppSink* sink, gpointer self) {
    if (GstSample* s = gst_app_sink_pull_sample(sink)) {
        static_cast<GstMediaStream*>(self)->takeAudio(s);
        gst_sample_unref(s);
    }
    return GST_FLOW_OK;
}

void GstMediaStream::onAudioEos(GstAppSink*, gpointer self) {
    auto* me = static_cast<GstMediaStream*>(self);
    std::lock_guard<std::mutex> g(me->m_audioMutex);
    me->m_audioEos = true;
}

// Copies up to `frames` frames, or fewer when the ring holds less: asked for 480 with 200 stored,
// it returns 200 and empties the ring. `ended` becomes true only when the end has come and every
// frame has been taken.
std::size_t GstMediaStream::readAudio(float* stereo, std::size_t frames, bool& ended) {
    std::lock_guard<std::mutex> g(m_audioMutex);
    const std::size_t n = std::min(frames, m_ringFrames);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (m_ringStart + i) % kRingFrames;
        stereo[i * 2] = m_ring[at * 2];
        stereo[i * 2 + 1] = m_ring[at * 2 + 1];
    }
    m_ringStart = (m_ringStart + n) % kRingFrames;
    m_ringFrames -= n;
    ended = m_audioEos && m_ringFrames == 0;
    return n;
}

// Holding the recursive listener mutex ties each call to setListener's guarantee and lets a
// listener replace itself.
void GstMediaStream::notify(MediaNoticeKind kind, std::string text) {
    std::lock_guard<std::recursive_mutex> g(m_listenerMutex);
    if (m_listener) m_listener(MediaNotice{kind, std::move(text)});
}

// Blocks with no timeout; the application message that the destructor posts is what ends the loop,
// and any application message does.
void GstMediaStream::busLoop() {
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_STATE_CHANGED |
                                                   GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_DURATION_CHANGED |
                                                   GST_MESSAGE_APPLICATION);
    for (;;) {
        GstMessage* msg = gst_bus_timed_pop_filtered(m_bus, GST_CLOCK_TIME_NONE, types);
        if (!msg) continue;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_APPLICATION) {
            gst_message_unref(msg);
            return;
        }
        handle(msg);
        gst_message_unref(msg);
    }
}

void GstMediaStream::handle(GstMessage* msg) {
    const bool fromPipeline = GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline);
    switch (GST_MESSAGE_TYPE(msg)) {
    // The first error stops the stream for good and clears a pending seek; later errors return
    // early. READY releases the decoders, and the Failed notice carries the message.
    case GST_MESSAGE_ERROR: {
        GError* e = nullptr;
        gst_message_parse_error(msg, &e, nullptr);
        std::string text = "cannot play " + m_name + ": " + (e ? e->message : "decoding failed");
        if (e) g_error_free(e);
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_state == MediaState::Stopped) return;  // the first error tells it
            m_state = m_announced = MediaState::Stopped;
            m_seekPending = false;
        }
        gst_element_set_state(m_pipeline, GST_STATE_READY);
        notify(MediaNoticeKind::Failed, std::move(text));
        return;
    }
    // Handled only while running; the stream pauses on its end and refreshes the duration, which
    // is usually known by then.
    case GST_MESSAGE_EOS: {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_state != MediaState::Running) return;
            m_state = m_announced = MediaState::Paused;
            m_atEnd = true;
            const std::int64_t d = queryDuration();
            if (d > 0) m_info.duration = d;
        }
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        notify(MediaNoticeKind::Completed);
        return;
    }
    // The pipeline's ASYNC_DONE completes a flushing seek, so a pending seek ends here with a
    // single PositionChanged notice.
    case GST_MESSAGE_ASYNC_DONE: {
        if (!fromPipeline) return;
        bool sought;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            sought = m_seekPending;
            m_seekPending = false;
        }
        if (sought) notify(MediaNoticeKind::PositionChanged);
        return;
    }
    // Only settled changes count: those with nothing still pending that reach the state last asked
    // for and have not been announced yet.
    case GST_MESSAGE_STATE_CHANGED: {
        if (!fromPipeline) return;
        GstState oldState, newState, pending;
        gst_message_parse_state_changed(msg, &oldState, &newState, &pending);
        if (pending != GST_STATE_VOID_PENDING) return;
        const MediaState now = newState == GST_STATE_PLAYING ? MediaState::Running
                               : newState == GST_STATE_PAUSED ? MediaState::Paused
                                                              : MediaState::Stopped;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // Only the state asked for, once: a seek's passing through paused is no change.
            if (now != m_state || now == m_announced) return;
            m_announced = now;
        }
        notify(MediaNoticeKind::StateChanged);
        return;
    }
    case GST_MESSAGE_DURATION_CHANGED: {
        const std::int64_t d = queryDuration();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // A notice is sent only when a positive duration differs from the one already known.
            if (d <= 0 || d == m_info.duration) return;
            m_info.duration = d;
        }
        notify(MediaNoticeKind::DurationKnown);
        return;
    }
    default:
        return;
    }
}

} // namespace

// Returns null with `error` set when GStreamer cannot start or the source cannot be opened.
std::unique_ptr<MediaStream> openMedia(const MediaSource& source, std::string& error) {
    if (!initGstreamer(error)) return nullptr;
    auto stream = std::make_unique<GstMediaStream>();
    if (!stream->open(source, error)) return nullptr;
    return stream;
}

// Starts GStreamer if it has not started yet and reports whether it could.
bool mediaAvailable() {
    std::string error;
    return initGstreamer(error);
}

} // namespace qm::platform
