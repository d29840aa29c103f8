// The media player's control: its frame, the video panel with the stream's picture, and the
// play-button bar with its symbols.
#include "sound/player/player_control.h"

#include <algorithm>

#include "controls/control_look.h"

namespace qm {

using namespace look;

namespace {

// One row of a symbol, from x0 to x1 (exclusive), within clip.
void span(Bitmap& b, std::int64_t x0, std::int64_t x1, std::int64_t y, Rgb colour, const Rect& clip) {
    const Rect r = Rect{x0, y, x1, y + 1}.intersected(clip);
    if (!r.empty()) b.fill(r, colour);
}

// The symbols, each drawn in a box of 11 x 11 pixels whose top-left is `o`.
void drawSymbol(Bitmap& b, BarPart part, bool down, Point o, Rgb ink, const Rect& clip) {
    switch (part) {
    case BarPart::Play:  // a triangle pointing right
        for (int y = 0; y < 11; ++y) {
            const int half = y <= 5 ? y : 10 - y;
            span(b, o.x + 2, o.x + 3 + half, o.y + y, ink, clip);
        }
        break;
    case BarPart::Pause:  // two bars
        for (int y = 1; y < 10; ++y) {
            span(b, o.x + 2, o.x + 5, o.y + y, ink, clip);
            span(b, o.x + 7, o.x + 10, o.y + y, ink, clip);
        }
        break;
    case BarPart::Stop:  // a square
        for (int y = 2; y < 10; ++y) span(b, o.x + 2, o.x + 10, o.y + y, ink, clip);
        break;
    case BarPart::Mute: {  // a loudspeaker: sound waves beside it, or a red cross when muted
        for (int y = 4; y < 7; ++y) span(b, o.x, o.x + 3, o.y + y, ink, clip);
        // The cone widens to the right, a column at a time.
        for (int i = 0; i < 4; ++i)
            for (int y = 3 - i; y <= 7 + i; ++y) span(b, o.x + 3 + i, o.x + 4 + i, o.y + y, ink, clip);
        if (down) {
            const Rgb red = ink == kShadow ? kShadow : rgb(192, 0, 0);
            for (int i = 0; i < 5; ++i) {
                span(b, o.x + 7 + i, o.x + 8 + i, o.y + 3 + i, red, clip);
                span(b, o.x + 11 - i, o.x + 12 - i, o.y + 3 + i, red, clip);
            }
        } else {
            for (int y = 3; y < 8; ++y) span(b, o.x + 8, o.x + 9, o.y + y, ink, clip);
            for (int y = 1; y < 10; ++y) span(b, o.x + 10, o.x + 11, o.y + y, ink, clip);
        }
        break;
    }
    default: break;
    }
}

} // namespace

// ---- the bar's buttons ----

BarButton::BarButton(BarPart what) : part(what) {
    flat = true;
    latches = true;
    transparent = false;
}

void BarButton::draw(Bitmap& target, Point at, const Rect& clipIn) {
    GlyphButton::draw(target, at, clipIn);
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    const ButtonPaint state = paintState();
    const std::int64_t shift = state == ButtonPaint::Pressed || state == ButtonPaint::Latched ? 1 : 0;
    const Point o{box.left + (box.width() - 11) / 2 + shift, box.top + (box.height() - 11) / 2 + shift};
    if (enabled) {
        drawSymbol(target, part, down, o, kText, clip);
    } else {
        // Disabled: grey over a white relief, as disabled captions are.
        drawSymbol(target, part, down, {o.x + 1, o.y + 1}, kHighlight, clip);
        drawSymbol(target, part, down, o, kShadow, clip);
    }
}

// ---- the bar ----

TPlayButtons::TPlayButtons() {
    for (NativeControl* c : std::initializer_list<NativeControl*>{&seek, &volume, &play, &pause, &stop, &mute}) {
        c->parent = this;
        c->visible = true;
        children.push_back(c);
    }
    seek.thumbLength = kThumb;
    volume.thumbLength = kThumb;
    seek.hint = "Seek Bar";
    volume.hint = "Volume Control";
    seek.setRange(0, 0, 0);
    volume.setRange(0, kVolumeMax, kVolumeStart);
    pause.enabled = false;
    stop.down = true;
}

void TPlayButtons::layout() {
    const std::int64_t w = rect.width();
    seek.rect = Rect::fromSize(0, 0, std::max<std::int64_t>(w, 0), 24);
    play.rect = Rect::fromSize(2, 24, 23, 22);
    pause.rect = Rect::fromSize(25, 24, 23, 22);
    stop.rect = Rect::fromSize(48, 24, 23, 22);
    mute.rect = Rect::fromSize(77, 24, 23, 22);
    volume.rect = Rect::fromSize(std::max<std::int64_t>(w - 54, 100), 25, kVolumeWidth, kVolumeHeight);
}

void TPlayButtons::draw(Bitmap& target, Point at, const Rect& clipIn) {
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    fill(target, box, clip, kFace);
}

// ---- the player ----

tLogoMediaPlayer::tLogoMediaPlayer() : m_bar(std::make_unique<TPlayButtons>()) {
    m_bar->parent = this;
    m_bar->visible = true;
    children.push_back(m_bar.get());
    for (NativeControl* c : m_bar->children) c->listener = this;
}

tLogoMediaPlayer::~tLogoMediaPlayer() = default;

Point tLogoMediaPlayer::frameExtra() const {
    const int b = borderWidth();
    return {2 * b, 2 * b + (titleBar ? kTitleHeight : 0)};
}

Rect tLogoMediaPlayer::clientRect() const { return windowFrame().clientArea(rect.width(), rect.height()); }

Rect tLogoMediaPlayer::panelRect() const {
    Rect r = clientRect();
    if (barShown) r.bottom = std::max(r.top, r.bottom - TPlayButtons::kHeight);
    return r;
}

void tLogoMediaPlayer::layout() {
    const Rect client = clientRect();
    m_bar->rect = Rect{client.left, std::max(client.top, client.bottom - TPlayButtons::kHeight), client.right, client.bottom};
    m_bar->visible = barShown;
    m_bar->layout();
}

void tLogoMediaPlayer::joinLayer() {
    if (!layer) return;
    // The bar and its children are in the tree already; they only learn the layer that draws them
    // (through which they repaint).
    m_bar->layer = layer;
    for (NativeControl* c : m_bar->children) c->layer = layer;
}

void tLogoMediaPlayer::forgetPicture() {
    m_picture = Bitmap();
    m_pictureSerial = 0;
}

void tLogoMediaPlayer::repaintPanel() {
    Rect r;
    ControlLayer* l;
    {
        std::lock_guard guard(controlsLock());
        const Rect own = surfaceRect(), panel = panelRect();
        r = Rect{own.left + panel.left, own.top + panel.top, own.left + panel.right, own.top + panel.bottom};
        l = layer;
    }
    if (l && !r.empty()) l->repaint(r);
}

void drawScaledPicture(Bitmap& target, const Rect& dest, const Bitmap& picture, const Rect& clip) {
    const Rect area = dest.intersected(clip).intersected(target.bounds());
    const std::int64_t sw = picture.width(), sh = picture.height();
    if (area.empty() || sw <= 0 || sh <= 0 || dest.width() <= 0 || dest.height() <= 0) return;
    const std::int64_t dw = dest.width(), dh = dest.height();
    for (std::int64_t y = area.top; y < area.bottom; ++y) {
        const std::int64_t sy = (y - dest.top) * sh / dh;
        const std::uint32_t* src = picture.row(sy);
        std::uint32_t* dst = target.row(y);
        if (dw == sw) {
            std::copy(src + (area.left - dest.left), src + (area.right - dest.left), dst + area.left);
            continue;
        }
        for (std::int64_t x = area.left; x < area.right; ++x) dst[x] = src[(x - dest.left) * sw / dw];
    }
}

void tLogoMediaPlayer::draw(Bitmap& target, Point at, const Rect& clipIn) {
    const Rect box = Rect::fromSize(at.x, at.y, rect.width(), rect.height());
    const Rect clip = clipIn.intersected(box).intersected(target.bounds());
    if (clip.empty()) return;
    windowFrame().draw(target, box, clip, caption);
    const Rect p = panelRect();
    const Rect panel{p.left + at.x, p.top + at.y, p.right + at.x, p.bottom + at.y};
    const Rect panelClip = panel.intersected(clip);
    if (panelClip.empty()) return;
    fill(target, panelClip, panelClip, kBlack);
    // The newest picture, taken here so that every composition (a window's, a snapshot's) shows
    // the frame the stream is at. The decoder's picture lock is taken under the controls lock and
    // nothing is taken under it.
    if (stream) m_pictureSerial = stream->latestFrame(m_picture, m_pictureSerial);
    if (m_pictureSerial != 0) drawScaledPicture(target, panel, m_picture, panelClip);
}

bool tLogoMediaPlayer::mousePress(const ControlMouse& m) {
    // With the bar hidden a left press on the picture pauses or plays.
    if (m.kind != ControlMouse::Kind::Press || m.button != 0 || !enabled) return false;
    bool onPanel;
    {
        std::lock_guard guard(controlsLock());
        onPanel = !barShown && panelRect().contains(m.at.x, m.at.y);
    }
    if (onPanel && owner && owner->pressAllowed()) owner->panelPressed();
    return false;
}

void tLogoMediaPlayer::controlNotice(NativeControl& control, ControlNotice notice) {
    if (!owner) return;
    TPlayButtons& b = *m_bar;
    if (notice == ControlNotice::Clicked) {
        if (&control == &b.play) owner->barClicked(BarPart::Play);
        else if (&control == &b.pause) owner->barClicked(BarPart::Pause);
        else if (&control == &b.stop) owner->barClicked(BarPart::Stop);
        else if (&control == &b.mute) owner->barClicked(BarPart::Mute);
    } else if (notice == ControlNotice::Changed) {
        std::int32_t value;
        {
            std::lock_guard guard(controlsLock());
            value = static_cast<SliderControl&>(control).value();
        }
        if (&control == &b.seek) owner->sliderMoved(BarPart::Seek, value);
        else if (&control == &b.volume) owner->sliderMoved(BarPart::Volume, value);
    }
}

bool tLogoMediaPlayer::allowPress(NativeControl&) { return !owner || owner->pressAllowed(); }

} // namespace qm
