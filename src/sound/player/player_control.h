// The media player as a control drawn by us: a window-like frame (border, title bar), the video
// panel that shows the stream's newest picture scaled to it, and the play-button bar under it
// (Play, Pause, Stop and Mute tool buttons, a seek slider across the top, a volume slider in the
// bottom-right corner) made of the toolkit's glyph buttons and sliders.
//
// The control knows nothing of Logo: what the user does with it goes to its PlayerOwner, which
// runs the media.
//
// Bar layout (46 pixels high, in the bar's own pixels, w its width):
//   seek slider   0, 0, w x 24          (thumb 16)
//   Play          2, 24, 23 x 22        Pause 25, 24     Stop 48, 24     Mute 77, 24
//   volume        w - 54, 25, 50 x 20   (thumb 16)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/control_look.h"
#include "controls/glyph_button.h"
#include "controls/native_controls.h"
#include "controls/slider_control.h"
#include "platform/media.h"

namespace qm {

enum class BarPart : std::uint8_t { Play, Pause, Stop, Mute, Seek, Volume };

// What the user does with a player. Called with the global lock held, the controls lock not.
class PlayerOwner {
public:
    virtual ~PlayerOwner() = default;
    // A bar button was clicked (Play, Pause, Stop, Mute).
    virtual void barClicked(BarPart part) = 0;
    // A slider of the bar was moved by the user to `value`.
    virtual void sliderMoved(BarPart part, std::int32_t value) = 0;
    // A left press on the video panel while the bar is hidden.
    virtual void panelPressed() = 0;
    // Whether a press may begin (not while the player is moved with the mouse).
    virtual bool pressAllowed() = 0;
};

// A tool button of the bar: the flat glyph button with a symbol drawn on its face.
class BarButton : public GlyphButton {
public:
    explicit BarButton(BarPart what);
    void draw(Bitmap& target, Point at, const Rect& clip) override;
    const BarPart part;
};

// The bar: a panel in the face colour holding the buttons and sliders (its children).
class TPlayButtons : public NativeControl {
public:
    static constexpr int kHeight = 46;
    static constexpr int kThumb = 16;
    static constexpr int kVolumeWidth = 50, kVolumeHeight = 20;
    static constexpr std::int32_t kVolumeMax = 10000, kVolumeStart = 5000;

    TPlayButtons();
    // Places the children for the bar's width. Controls lock held.
    void layout();
    void draw(Bitmap& target, Point at, const Rect& clip) override;
    // A press on the bar's face goes nowhere else.
    bool mousePress(const ControlMouse& m) override { return false; }

    BarButton play{BarPart::Play};
    BarButton pause{BarPart::Pause};
    BarButton stop{BarPart::Stop};
    BarButton mute{BarPart::Mute};
    SliderControl seek;
    SliderControl volume;
};

class tLogoMediaPlayer : public NativeControl, public ControlListener {
public:
    static constexpr int kTitleHeight = look::WindowFrame::kTitleHeight;

    tLogoMediaPlayer();
    ~tLogoMediaPlayer() override;

    // Controls lock held for these (drawing reads them):
    int style = 0;        // 0 none, 1 thin border, 2 sizing frame
    bool titleBar = false;
    std::string caption;  // code page 1250
    bool barShown = true;
    // The stream whose pictures the panel shows, not owned: set and cleared by the owner under
    // the controls lock, so that drawing never sees a stream that is going away.
    platform::MediaStream* stream = nullptr;

    TPlayButtons& bar() { return *m_bar; }
    PlayerOwner* owner = nullptr;  // global lock

    // The frame as the style reads: a title bar brings a thin border with it.
    look::WindowFrame windowFrame() const { return {.style = style, .titleBar = titleBar}; }
    int effectiveStyle() const { return windowFrame().shownStyle(); }
    int borderWidth() const { return windowFrame().borderWidth(); }
    // The width and height the frame adds around the client area.
    Point frameExtra() const;
    // In the control's own pixels: the client area, and the video panel (the client area less
    // the bar when it shows). Controls lock held.
    Rect clientRect() const;
    Rect panelRect() const;
    // Puts the bar at the bottom of the client area, shown or not. Controls lock held.
    void layout();
    // Drops the picture kept from the last stream. Controls lock held.
    void forgetPicture();
    // Asks for the video panel to be drawn again. Not with the controls lock held.
    void repaintPanel();

    // The bar joins the layer the player is in (after the player was put into it). Controls
    // lock held.
    void joinLayer();

    void draw(Bitmap& target, Point at, const Rect& clip) override;
    bool mousePress(const ControlMouse& m) override;

    // ---- the bar's children tell the player ----
    void controlNotice(NativeControl& control, ControlNotice notice) override;
    bool allowPress(NativeControl& control) override;

private:
    std::unique_ptr<TPlayButtons> m_bar;
    Bitmap m_picture;              // controls lock: the newest picture drawn
    std::uint64_t m_pictureSerial = 0;
};

// A frame picture scaled (nearest pixel) into `dest` of the target, within `clip`.
void drawScaledPicture(Bitmap& target, const Rect& dest, const Bitmap& picture, const Rect& clip);

} // namespace qm
