// Media players as Logo objects: creation with its parameters, opening a file through the
// engine's file opening, the settings and commands, the play-button bar's buttons and sliders, the
// bar's timer, the pictures and the sound, and the two events raised from the decoder's notices.
//
// Units: the decoder counts time in units of 100 ns. A file with a picture is counted in frames
// (positions and the duration are frame numbers); a file without one in seconds.
//
// The bar shows the state the user last chose; the decoder's state says whether it runs:
//   bar shows   decoder   playState
//   ---------   -------   ---------
//   Play        running   Playing
//   Pause       paused    Paused
//   Stop        paused    Stopped   (also Pause shown while the decoder is stopped after a fault)
// Play and Pause are Play's and Pause's own; `stop_mm` shows Stop and keeps the position; the
// bar's Stop rewinds as well.
//
// Threads: everything here runs with the global lock held, on a Logo process's thread or on the
// input queue (the decoder's notices and the timers are posted there, so they reach Logo in order
// with the mouse and the keys).
#include "sound/player/media_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "controls/control_object.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "graphics/init_params.h"
#include "interp/dictionary.h"
#include "objects/input_queue.h"
#include "objects/object_text.h"
#include "platform/services.h"
#include "primitives/control_support.h"
#include "primitives/file_reader.h"
#include "primitives/path_kind.h"
#include "sound/audio.h"
#include "sound/player/player_control.h"
#include "sound/player/player_sound.h"
#include "sound/wave_play.h"
#include "values/language.h"
#include "values/logo_error.h"

namespace qm {

namespace {

using platform::MediaNotice;
using platform::MediaNoticeKind;
using platform::MediaState;
using platform::kMediaUnitsPerSecond;

constexpr std::chrono::milliseconds kBarTick{200};
// A new player without a file: a black picture area of 320 x 240 over the bar.
constexpr std::int64_t kDefaultWidth = 320, kDefaultPicture = 240;

MediaOpener& testOpener() {
    static MediaOpener opener;
    return opener;
}

std::unique_ptr<platform::MediaStream> openStream(const platform::MediaSource& source, std::string& error) {
    if (testOpener()) return testOpener()(source, error);
    return platform::services().openMedia(source, error);
}

std::string textOf(tlogoobject* v) {
    std::string t = v->PrintText(false);
    if (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

class tlogovideo;

// Who the decoder's notices and the timers' ticks go to: cleared (global lock) when the player
// lets its stream go or is erased, so that work still queued finds nobody.
struct PlayerLink {
    tlogovideo* player = nullptr;  // global lock
};

class tlogovideo : public tControlObject, public LogoControl, public PlayerOwner {
public:
    explicit tlogovideo(bool instance) : tControlObject(instance), LogoControl(static_cast<tmultiobject&>(*this), erInitVideo) {
        needsPlace = true;
    }
    ~tlogovideo() override {
        m_self->player = nullptr;
        closeMedia();
    }
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    bool SavesProperty(PropertyRowId row) const override;

    // ---- LogoControl ----
    void visibilityChanged(bool shown) override;
    void geometryChanged() override;
    std::optional<std::pair<Surface*, Rect>> partArea(const std::string& part) override;

    // ---- PlayerOwner ----
    void barClicked(BarPart part) override;
    void sliderMoved(BarPart part, std::int32_t value) override;
    void panelPressed() override;
    bool pressAllowed() override { return allowPress(*native); }

    tLogoMediaPlayer& player() { return static_cast<tLogoMediaPlayer&>(*native); }

    void openFile(const std::string& name);
    void closeMedia();
    void play();
    // Pauses the decoder with the bar showing Pause or Stop.
    void halt(BarPart shown);
    void seekTo(std::int64_t units);
    std::int64_t positionUnits() const { return stream ? stream->position() : 0; }
    std::int64_t durationUnits() const { return stream ? stream->info().duration : 0; }
    double rate() const { return info.frameRate > 0 ? info.frameRate : 25.0; }
    // Which of Play, Pause and Stop is down, and whether Pause can be pressed.
    void showButtons(BarPart state);
    BarPart buttonsShown();
    void setBarShown(bool on);
    void setMaximized(bool on);
    void setFrame(int style, bool titleBar);

    std::string fileName;
    std::unique_ptr<platform::MediaStream> stream;
    platform::MediaInfo info;
    bool frameMode = false;
    bool maximized = false;

private:
    void notice(const MediaNotice& n);
    void fitToMedia();
    void resizeTo(std::int64_t w, std::int64_t h);
    void refreshSeekBar();
    void applyVolume();
    std::int32_t volume();
    void startSound();
    void stopSound();
    void kickBarTimer();
    void barTick();
    void startFrameTimer();
    void frameTick();
    void checkPicture();
    void stopTimers();

    std::shared_ptr<PlayerLink> m_self = std::make_shared<PlayerLink>();
    std::shared_ptr<PlayerLink> m_streamLink;  // the open stream's notices
    std::shared_ptr<PlayerSound> m_sound;
    std::shared_ptr<std::atomic<bool>> m_soundLive;
    std::uint64_t m_soundId = 0;
    bool m_muted = false;
    bool m_userSized = false;
    Point m_sizeSet{-1, -1};  // the size the player gave itself last
    Rect m_normalRect;
    std::uint64_t m_barTimer = 0;
    int m_extraTicks = 0;
    std::uint64_t m_frameTimer = 0;
    Bitmap m_probe;  // the newest picture, only to tell that it changed
    std::uint64_t m_probeSerial = 0;
    ControlEvents m_stateEvents{evOnPlayStateChange};
    ControlEvents m_positionEvents{evOnPositionChange};
};

tlogovideo& videoOf(tmultiobject* self) {
    auto* v = dynamic_cast<tlogovideo*>(self);
    if (!v || !v->native) throw eLogoException(erInitVideo);
    return *v;
}

// ---- opening and closing ----

void tlogovideo::openFile(const std::string& name) {
    if (upperCp1250(name) == upperCp1250(fileName)) return;
    // While a project is being read a file it names that is missing or cannot be played leaves
    // the player without one, so that the project goes on loading.
    const bool reading = objectTextBeingRead();
    platform::MediaSource source;
    source.nameForErrors = name;
    try {
        // A file of this system goes to the decoder by its path; an entry of a package or of the
        // engine's own stream as its bytes (the decoder keeps them, or a private copy of them that
        // goes when the stream does).
        source.path = diskFileByName(pkMedia, name);
        if (source.path.empty())
            source.memory = std::make_shared<const std::vector<std::uint8_t>>(readFileByName(pkMedia, name));
    } catch (eLogoException&) {
        if (reading) return;
        throw eLogoException(erFileProblem, name, true);
    }
    closeMedia();
    std::string error;
    std::unique_ptr<platform::MediaStream> opened = openStream(source, error);
    if (!opened) {
        if (reading) return;
        throw eLogoException(erFileProblem, name, true);
    }
    stream = std::move(opened);
    info = stream->info();
    frameMode = info.hasVideo && info.width > 0;
    m_streamLink = std::make_shared<PlayerLink>();
    m_streamLink->player = this;
    stream->setListener([link = m_streamLink](const MediaNotice& n) {
        inputQueue().post([link, n] {
            if (tlogovideo* p = link->player) p->notice(n);
        });
    });
    {
        std::lock_guard guard(controlsLock());
        player().stream = stream.get();
        player().forgetPicture();
    }
    m_probeSerial = 0;
    fileName = name;
    fitToMedia();
    m_userSized = false;
    // The bar: Stop shown, the seek range the duration's, Mute released and, with the volume,
    // usable only when there is sound.
    TPlayButtons& bar = player().bar();
    m_muted = false;
    showButtons(BarPart::Stop);
    bar.mute.update([&] {
        bar.mute.down = false;
        bar.mute.enabled = info.hasAudio;
        bar.volume.enabled = info.hasAudio;
    });
    refreshSeekBar();
    applyVolume();
    player().repaint();
}

void tlogovideo::closeMedia() {
    if (!stream) return;
    if (m_streamLink) m_streamLink->player = nullptr;
    m_streamLink.reset();
    stopSound();
    if (native) {
        std::lock_guard guard(controlsLock());
        player().stream = nullptr;
        player().forgetPicture();
    }
    stream.reset();
    fileName.clear();
}

// ---- the size ----

void tlogovideo::resizeTo(std::int64_t w, std::int64_t h) {
    w = std::clamp<std::int64_t>(w, 0, 32767);
    h = std::clamp<std::int64_t>(h, 0, 32767);
    player().update([&] {
        tLogoMediaPlayer& p = player();
        p.rect = Rect::fromSize(p.rect.left, p.rect.top, w, h);
        p.layout();
    });
    m_sizeSet = {w, h};
}

// With a picture the control takes its size (plus the bar when it shows), unless the user sized
// it since and its height no longer fits the picture. Without one only the bar shows, 320 wide
// unless the user sized it.
void tlogovideo::fitToMedia() {
    Rect r;
    Point extra;
    {
        std::lock_guard guard(controlsLock());
        r = player().rect;
        extra = player().frameExtra();
    }
    if (frameMode) {
        bool bar;
        {
            std::lock_guard guard(controlsLock());
            bar = player().barShown;
        }
        const std::int64_t wantH = info.height + (bar ? TPlayButtons::kHeight : 0) + extra.y;
        if (!m_userSized || r.height() == wantH) resizeTo(info.width + extra.x, wantH);
        return;
    }
    setBarShown(true);
    resizeTo(m_userSized ? r.width() : kDefaultWidth + extra.x, TPlayButtons::kHeight + extra.y);
}

void tlogovideo::geometryChanged() {
    Point size;
    {
        std::lock_guard guard(controlsLock());
        size = {player().rect.width(), player().rect.height()};
    }
    if (size.x != m_sizeSet.x || size.y != m_sizeSet.y) m_userSized = true;
    player().update([&] { player().layout(); });
}

void tlogovideo::setBarShown(bool on) {
    bool was;
    {
        std::lock_guard guard(controlsLock());
        was = player().barShown;
    }
    if (was == on) return;
    if (!on && layer) layer->forget(&player().bar());
    // The client area grows or shrinks by the bar.
    const std::int64_t delta = on ? TPlayButtons::kHeight : -TPlayButtons::kHeight;
    bool ownSize;
    player().update([&] {
        tLogoMediaPlayer& p = player();
        ownSize = p.rect.width() == m_sizeSet.x && p.rect.height() == m_sizeSet.y;
        p.barShown = on;
        p.rect.bottom = std::max(p.rect.top, p.rect.bottom + delta);
        p.layout();
    });
    if (ownSize) {
        std::lock_guard guard(controlsLock());
        m_sizeSet = {player().rect.width(), player().rect.height()};
    }
}

void tlogovideo::setMaximized(bool on) {
    if (on == maximized) return;
    Surface* surface = layer ? layer->surface() : nullptr;
    player().update([&] {
        tLogoMediaPlayer& p = player();
        if (on) {
            m_normalRect = p.rect;
            p.rect = Rect::fromSize(0, 0, surface ? surface->width() : p.rect.width(),
                                    surface ? surface->height() : p.rect.height());
        } else {
            p.rect = m_normalRect;
        }
        p.layout();
    });
    maximized = on;
}

void tlogovideo::setFrame(int style, bool titleBar) {
    player().update([&] {
        player().style = style;
        player().titleBar = titleBar;
        player().layout();
    });
}

// ---- playing ----

void tlogovideo::showButtons(BarPart state) {
    TPlayButtons& bar = player().bar();
    player().update([&] {
        bar.play.down = state == BarPart::Play;
        bar.pause.down = state == BarPart::Pause;
        bar.stop.down = state == BarPart::Stop;
        bar.pause.enabled = state != BarPart::Stop;
    });
}

BarPart tlogovideo::buttonsShown() {
    std::lock_guard guard(controlsLock());
    TPlayButtons& bar = player().bar();
    return bar.play.down ? BarPart::Play : bar.pause.down ? BarPart::Pause : BarPart::Stop;
}

void tlogovideo::play() {
    if (!stream) return;
    const std::int64_t duration = durationUnits();
    if (duration > 0 && positionUnits() >= duration) seekTo(0);
    showButtons(BarPart::Play);
    startSound();
    stream->run();
    kickBarTimer();
    startFrameTimer();
}

void tlogovideo::halt(BarPart shown) {
    if (!stream) return;
    showButtons(shown);
    stream->pause();
    kickBarTimer();
}

void tlogovideo::seekTo(std::int64_t units) {
    if (!stream) return;
    stream->seek(std::max<std::int64_t>(units, 0));
    refreshSeekBar();
    kickBarTimer();
}

void tlogovideo::refreshSeekBar() {
    if (!stream) return;
    constexpr std::int64_t kMax = 2147483647;
    const std::int64_t high = std::min(durationUnits() / 10000, kMax);
    player().bar().seek.setRange(0, high, std::min(positionUnits() / 10000, kMax));
}

// The volume in hundredths of a decibel: silent when muted, else the volume slider's.
std::int32_t tlogovideo::volume() {
    if (m_muted) return kPlayerSilent;
    std::int32_t v;
    {
        std::lock_guard guard(controlsLock());
        v = player().bar().volume.value();
    }
    return playerVolumeOf(v);
}

void tlogovideo::applyVolume() {
    if (m_sound) m_sound->setVolume(volume());
}

void tlogovideo::startSound() {
    if (!stream || !info.hasAudio) return;
    // The mixer lets a source go when every sound is stopped; playing again brings a new one.
    if (m_sound && m_soundLive && m_soundLive->load()) return;
    stopSound();
    m_sound = std::make_shared<PlayerSound>(stream.get());
    m_sound->setVolume(volume());
    auto live = std::make_shared<std::atomic<bool>>(true);
    m_soundLive = live;
    m_soundId = sound::audioOut().playStream(m_sound, sound::SoundGroup::Media, [live] { live->store(false); });
}

void tlogovideo::stopSound() {
    if (!m_sound) return;
    m_sound->detach();
    sound::audioOut().stop(m_soundId);
    m_sound.reset();
    m_soundLive.reset();
}

// ---- timers ----

// Every 200 ms while playing, and once more after a seek, a pause or a stop, the seek slider
// follows the position.
void tlogovideo::kickBarTimer() {
    m_extraTicks = 1;
    if (m_barTimer) return;
    m_barTimer = startControlTimer(kBarTick, true, [link = m_self] {
        if (tlogovideo* p = link->player) p->barTick();
    });
}

void tlogovideo::barTick() {
    if (!stream) {
        stopTimers();
        return;
    }
    refreshSeekBar();
    checkPicture();
    if (stream->state() == MediaState::Running) return;
    if (m_extraTicks > 0) {
        --m_extraTicks;
        return;
    }
    cancelControlTimer(m_barTimer);
    m_barTimer = 0;
}

// While a picture plays, the panel is drawn again whenever the decoder has a new frame.
void tlogovideo::startFrameTimer() {
    if (m_frameTimer || !frameMode) return;
    const auto interval = std::chrono::milliseconds(std::clamp(static_cast<int>(1000 / rate()), 10, 100));
    m_frameTimer = startControlTimer(interval, true, [link = m_self] {
        if (tlogovideo* p = link->player) p->frameTick();
    });
}

void tlogovideo::frameTick() {
    checkPicture();
    if (stream && stream->state() == MediaState::Running) return;
    cancelControlTimer(m_frameTimer);
    m_frameTimer = 0;
}

void tlogovideo::checkPicture() {
    if (!stream || !frameMode) return;
    const std::uint64_t serial = stream->latestFrame(m_probe, m_probeSerial);
    if (serial == m_probeSerial) return;
    m_probeSerial = serial;
    player().repaintPanel();
}

void tlogovideo::stopTimers() {
    cancelControlTimer(m_barTimer);
    cancelControlTimer(m_frameTimer);
    m_barTimer = m_frameTimer = 0;
}

// ---- the decoder's notices ----

// The state changed or the end was reached: onPlayStateChange; a seek took effect:
// onPositionChange. Each event is raised as the controls raise theirs in bursts: a notice that
// comes while the event's handler runs only marks it, and the handler runs once more when it ends.
void tlogovideo::notice(const MediaNotice& n) {
    if (erased || !native || !stream) return;
    switch (n.kind) {
    case MediaNoticeKind::StateChanged:
        kickBarTimer();
        m_stateEvents.raiseCoalesced(this, evOnPlayStateChange);
        break;
    case MediaNoticeKind::Completed:
        if (buttonsShown() != BarPart::Pause) showButtons(BarPart::Stop);
        refreshSeekBar();
        checkPicture();
        m_stateEvents.raiseCoalesced(this, evOnPlayStateChange);
        break;
    case MediaNoticeKind::Failed:
        showButtons(BarPart::Stop);
        refreshSeekBar();
        m_stateEvents.raiseCoalesced(this, evOnPlayStateChange);
        break;
    case MediaNoticeKind::PositionChanged:
        refreshSeekBar();
        checkPicture();
        m_positionEvents.raiseCoalesced(this, evOnPositionChange);
        break;
    case MediaNoticeKind::DurationKnown:
        info.duration = stream->info().duration;
        refreshSeekBar();
        break;
    }
}

// ---- the bar and the mouse ----

void tlogovideo::barClicked(BarPart part) {
    // Play, Pause and Stop act only when pressed from another state; Pause only while playing.
    const BarPart shown = buttonsShown();
    switch (part) {
    case BarPart::Play:
        if (shown != BarPart::Play) play();
        break;
    case BarPart::Pause:
        if (shown == BarPart::Play) halt(BarPart::Pause);
        break;
    case BarPart::Stop:
        if (shown != BarPart::Stop) {
            halt(BarPart::Stop);
            seekTo(0);
        }
        break;
    case BarPart::Mute: {
        m_muted = !m_muted;
        TPlayButtons& bar = player().bar();
        bar.mute.update([&] { bar.mute.down = m_muted; });
        applyVolume();
        break;
    }
    default: break;
    }
}

void tlogovideo::sliderMoved(BarPart part, std::int32_t value) {
    if (part == BarPart::Seek) {
        if (stream) {
            stream->seek(std::int64_t{value} * 10000);
            kickBarTimer();
        }
    } else if (part == BarPart::Volume) {
        applyVolume();
    }
}

void tlogovideo::panelPressed() {
    if (!stream) return;
    if (stream->state() == MediaState::Running) halt(BarPart::Pause);
    else play();
}

std::optional<std::pair<Surface*, Rect>> tlogovideo::partArea(const std::string& part) {
    if (!native || !layer) return std::nullopt;
    TPlayButtons& bar = player().bar();
    const std::string p = upperCp1250(part);
    NativeControl* c = p == "PLAY" ? static_cast<NativeControl*>(&bar.play)
                       : p == "PAUSE" ? static_cast<NativeControl*>(&bar.pause)
                       : p == "STOP" ? static_cast<NativeControl*>(&bar.stop)
                       : p == "MUTE" ? static_cast<NativeControl*>(&bar.mute)
                       : p == "SEEK" ? static_cast<NativeControl*>(&bar.seek)
                       : p == "VOLUME" ? static_cast<NativeControl*>(&bar.volume)
                                       : nullptr;
    if (!c) return std::nullopt;
    std::lock_guard guard(controlsLock());
    if (!c->showing() || !layer->surface()) return std::nullopt;
    return std::make_pair(layer->surface(), c->surfaceRect());
}

// ---- settings ----

tlogoobject* getFilename(tmultiobject* s) { return makeRawWord(videoOf(s).fileName); }
void setFilename(tmultiobject* s, tlogoobject* v) { videoOf(s).openFile(textOf(v)); }

tlogoobject* getShowbuttons(tmultiobject* s) {
    tlogovideo& p = videoOf(s);
    std::lock_guard guard(controlsLock());
    return makeBool(p.player().barShown);
}
void setShowbuttons(tmultiobject* s, tlogoobject* v) { videoOf(s).setBarShown(truthOf(v)); }

// Frames as whole numbers (reals), seconds as reals; 0 without a file.
tlogoobject* getPosition(tmultiobject* s) {
    tlogovideo& p = videoOf(s);
    if (!p.stream) return makeInt(0);
    const std::int64_t units = p.positionUnits();
    if (p.frameMode) return makeReal(static_cast<LReal>(frameAtUnits(units, p.rate())));
    return makeReal(static_cast<LReal>(units) / kMediaUnitsPerSecond);
}
void setPosition(tmultiobject* s, tlogoobject* v) {
    tlogovideo& p = videoOf(s);
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    const double x = static_cast<double>(v->ToReal());
    if (!std::isfinite(x)) throw eLogoException(erExpectNumber, v);
    if (!p.stream) return;
    // Far beyond any media: the decoder clamps to the end.
    constexpr double kFar = 9.0e17;
    if (p.frameMode) p.seekTo(unitsOfFrame(std::clamp(std::round(x), 0.0, kFar / 1e7), p.rate()));
    else p.seekTo(static_cast<std::int64_t>(std::clamp(std::round(x * kMediaUnitsPerSecond), 0.0, kFar)));
}

const char* const kStateKeys[] = {"Stopped", "Paused", "Playing"};
tlogoobject* getPlayState(tmultiobject* s) {
    tlogovideo& p = videoOf(s);
    int state = 0;
    if (p.stream) {
        const MediaState m = p.stream->state();
        if (m == MediaState::Running) state = 2;
        else if (m == MediaState::Paused && p.buttonsShown() == BarPart::Pause) state = 1;
    }
    return makeWord(firstWord("param", kStateKeys[state]));
}
void setPlayState(tmultiobject* s, tlogoobject*) {
    videoOf(s);
    throw eLogoException(erVideoState);
}

tlogoobject* getCaption(tmultiobject* s) {
    tlogovideo& p = videoOf(s);
    std::lock_guard guard(controlsLock());
    return makeRawWord(p.player().caption);
}
void setCaption(tmultiobject* s, tlogoobject* v) {
    tlogovideo& p = videoOf(s);
    const std::string text = textOf(v);
    p.player().update([&] { p.player().caption = text; });
}

tlogoobject* getTitleBar(tmultiobject* s) {
    tlogovideo& p = videoOf(s);
    std::lock_guard guard(controlsLock());
    return makeBool(p.player().titleBar);
}
void setTitleBar(tmultiobject* s, tlogoobject* v) {
    tlogovideo& p = videoOf(s);
    const bool on = truthOf(v);
    int style;
    bool had;
    {
        std::lock_guard guard(controlsLock());
        style = p.player().style;
        had = p.player().titleBar;
    }
    // The title bar holds the thin border: taking it away takes that border too.
    if (!on && had && style == 1) style = 0;
    p.setFrame(style, on);
}

tlogoobject* getStyle(tmultiobject* s) {
    tlogovideo& p = videoOf(s);
    std::lock_guard guard(controlsLock());
    return makeInt(p.player().effectiveStyle());
}
void setStyle(tmultiobject* s, tlogoobject* v) {
    tlogovideo& p = videoOf(s);
    const int style = static_cast<int>(numberIn(v, 0, 2));
    bool titleBar;
    {
        std::lock_guard guard(controlsLock());
        titleBar = p.player().titleBar;
    }
    p.setFrame(style, titleBar);
}

tlogoobject* getMaximized(tmultiobject* s) { return makeBool(videoOf(s).maximized); }
void setMaximized(tmultiobject* s, tlogoobject* v) { videoOf(s).setMaximized(truthOf(v)); }

const PropertyDef kPlayerProperties[] = {
    {prFilename, getFilename, setFilename},
    {prShowbuttonsMm, getShowbuttons, setShowbuttons},
    {prPosition, getPosition, setPosition},
    {prPlayState, getPlayState, setPlayState},
    {prCaptionMm, getCaption, setCaption},
    {prShowtitlebarMm, getTitleBar, setTitleBar},
    {prMaximized, getMaximized, setMaximized},
    {prStyleMm, getStyle, setStyle},
};

// ---- commands ----

tlogovideo& self(ProcessContext& cx) { return videoOf(currentObject(cx)); }

void primPlay(ProcessContext& cx, int32_t n) {
    self(cx).play();
    finish(cx, n, nullptr);
}
void primStop(ProcessContext& cx, int32_t n) {
    self(cx).halt(BarPart::Stop);
    finish(cx, n, nullptr);
}
void primPause(ProcessContext& cx, int32_t n) {
    self(cx).halt(BarPart::Pause);
    finish(cx, n, nullptr);
}
void primRewind(ProcessContext& cx, int32_t n) {
    self(cx).seekTo(0);
    finish(cx, n, nullptr);
}
void primGotoend(ProcessContext& cx, int32_t n) {
    tlogovideo& p = self(cx);
    p.seekTo(p.durationUnits());
    finish(cx, n, nullptr);
}
// One frame, or one unit (100 ns) without a picture, forward or back.
void stepBy(tlogovideo& p, int direction) {
    if (!p.stream) return;
    const std::int64_t at = p.positionUnits();
    if (p.frameMode) p.seekTo(unitsOfFrame(std::max(0.0, frameAtUnits(at, p.rate()) + direction), p.rate()));
    else p.seekTo(at + direction);
}
void primStep(ProcessContext& cx, int32_t n) {
    stepBy(self(cx), 1);
    finish(cx, n, nullptr);
}
void primBackstep(ProcessContext& cx, int32_t n) {
    stepBy(self(cx), -1);
    finish(cx, n, nullptr);
}
void primDuration(ProcessContext& cx, int32_t n) {
    tlogovideo& p = self(cx);
    Ref<tlogoobject> result;
    if (!p.stream) result = makeInt(0);
    else if (p.frameMode) result = makeReal(static_cast<LReal>(std::round(static_cast<double>(p.durationUnits()) * p.rate() / kMediaUnitsPerSecond)));
    else result = makeReal(static_cast<LReal>(p.durationUnits()) / kMediaUnitsPerSecond);
    finish(cx, n, result.get());
}

const PrimitiveRow kPlayerCommands[] = {
    {"play_mm", DescKind::Main, 0, false, etFun, primPlay},
    {"stop_mm", DescKind::Main, 0, false, etFun, primStop},
    {"pause", DescKind::Main, 0, false, etFun, primPause},
    {"rewind", DescKind::Main, 0, false, etFun, primRewind},
    {"gotoend", DescKind::Main, 0, false, etFun, primGotoend},
    {"step", DescKind::Main, 0, false, etFun, primStep},
    {"backstep", DescKind::Main, 0, false, etFun, primBackstep},
    {"duration", DescKind::Main, 0, false, etFun, primDuration},
};

const ControlNative<tlogovideo> kPlayerNative;

// ---- creation and erasing ----

void tlogovideo::OnCreate(ProcessContext& cx) {
    if (!isInstance || native || erased) return;
    ControlCreation made(cx, *this);
    InitParams& params = made.params;
    tmultiobject* cls = made.cls;
    m_self->player = this;
    auto n = std::make_unique<tLogoMediaPlayer>();
    std::string file;
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prShowbuttonsMm)) n->barShown = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prFilename)) file = textOf(v.get());
    // A size given (a saved player's among them) counts as the user's: a picture that does not
    // fit it does not change it.
    m_userSized = params.has(prSize) || params.has(prWidth) || params.has(prHeight);
    const std::int64_t h = kDefaultPicture + (n->barShown ? TPlayButtons::kHeight : 0);
    made.place(*this, std::move(n), kDefaultWidth, h);
    {
        std::lock_guard guard(controlsLock());
        tLogoMediaPlayer& p = player();
        p.owner = this;
        p.layout();
        p.joinLayer();
        // A press with Shift and the right button on any part moves the player.
        p.bar().object = this;
        for (NativeControl* c : p.bar().children) c->object = this;
        m_sizeSet = {p.rect.width(), p.rect.height()};
    }
    declareProperties(this, kControlProperties, std::size(kControlProperties));
    declareProperties(this, kPlayerProperties, std::size(kPlayerProperties));
    if (!file.empty()) openFile(file);
}

void tlogovideo::OnErased() {
    m_self->player = nullptr;
    stopTimers();
    closeMedia();
    if (native) {
        std::lock_guard guard(controlsLock());
        player().owner = nullptr;
    }
    detachNative();
}

bool tlogovideo::SavesProperty(PropertyRowId row) const {
    // What plays is no setting: playState cannot be set at all, and the position belongs to a run.
    return row != prPlayState && row != prPosition;
}

void tlogovideo::visibilityChanged(bool shown) {
    if (!shown) return;
    m_stateEvents.shown(this);
    m_positionEvents.shown(this);
}

} // namespace

double frameAtUnits(std::int64_t units, double rate) {
    // A hair over the exact quotient, so that the first unit of a frame counts as that frame.
    return std::floor(static_cast<double>(units) * rate / kMediaUnitsPerSecond + 1e-9);
}

std::int64_t unitsOfFrame(double frame, double rate) {
    // Rounding up: a unit past the start is still in the frame, a unit before it is not.
    return static_cast<std::int64_t>(std::ceil(frame * kMediaUnitsPerSecond / rate));
}

void setMediaOpenerForTest(MediaOpener opener) { testOpener() = std::move(opener); }

void registerMediaPlayerClass(tMainLogoObject& main) {
    auto* cls = makeVisibleClass<tlogovideo>(main, clMediaPlayer, "mediaplayer", kPlayerNative);
    addPrimitives(cls->procedures, kControlCommands);
    addPrimitives(cls->procedures, kPlayerCommands);
    addPropertyProcedures(cls->procedures, kControlProperties);
    addPropertyProcedures(cls->procedures, kPlayerProperties);
}

} // namespace qm
