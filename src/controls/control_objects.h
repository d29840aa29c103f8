// The Logo records of the controls: buttons, tool buttons, toolbars, sliders and text boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/control_object.h"
#include "controls/font_toolbar.h"
#include "controls/glyph_button.h"
#include "controls/slider_control.h"
#include "controls/text_box_control.h"
#include "controls/text_picture.h"
#include "objects/multiobject.h"
#include "objects/process.h"

namespace qm {

// What buttons and tool buttons share: the glyph button they own and the action they run.
class tlogobut : public tControlObject, public LogoControl {
public:
    tlogobut(bool instance, bool tool);
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    void controlNotice(NativeControl& control, ControlNotice notice) override;
    bool allowPress(NativeControl& control) override;

    GlyphButton& button() { return static_cast<GlyphButton&>(*native); }

    const bool tool;
    ProcessPtr running;                     // the running action, while it runs
    std::uint64_t actionSerial = 0;         // counts the actions started
    bool oneShot = false;
    bool useWho = true;
    bool userCanStop = true;
    Ref<tlogoobject> pictureValue;          // the picture as an image, or nil
    ControlEvents events;
};

// Button: push buttons and switches.
class tlogoswitch : public tlogobut {
public:
    explicit tlogoswitch(bool instance) : tlogobut(instance, false) {}
};

// ToolButton.
class tlogotoolbut : public tlogobut {
public:
    explicit tlogotoolbut(bool instance) : tlogobut(instance, true) {}
};

// ToolWindow: a toolbar docked to an edge of its page or pane, holding buttons.
class ttoolwindow : public tcontainerobject, public LogoControl {
public:
    explicit ttoolwindow(bool instance);
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    void visibilityChanged(bool shown) override;
    void geometryChanged() override;

    ToolbarPanel& panel() { return static_cast<ToolbarPanel&>(*native); }
};

// Slider.
class tSlider : public tControlObject, public LogoControl {
public:
    explicit tSlider(bool instance);
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    void controlNotice(NativeControl& control, ControlNotice notice) override;
    void visibilityChanged(bool shown) override;

    SliderControl& slider() { return static_cast<SliderControl&>(*native); }
    // A change of the value: onChange, and onChanged too when `ended` (a drag's end, or a value
    // set by Logo); raised as the slider raises its events.
    void changed(bool ended);

    ControlEvents events{evOnChange, evOnChanged};
    std::int32_t thumbLengthSetting = SliderControl::kDefaultThumbLength;  // as given; drawing clamps it
};

// TextBox: formatted text edited on its page, or shown as a picture among the turtles. Its
// position and size are those of its client area (the editor's frame lies around it). Every field
// is guarded by the global lock.
class ttext : public tControlObject, public LogoControl, public TextBoxOwner, public FontToolbarOwner {
public:
    explicit ttext(bool instance);
    ~ttext() override;
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;
    bool SavesProperty(PropertyRowId row) const override;

    TextBoxControl& box() { return static_cast<TextBoxControl&>(*native); }
    // The client area in its surface's pixels.
    Rect client();
    void setClient(const Rect& r);

    // The two modes (switching ends the editing of the box that edits, unless one of them stays
    // editing), shown or hidden.
    void setEditing(bool on);
    void setShown(bool on);
    // The content changed: heights fitted, the picture rendered again when it shows, and onChange
    // raised when the user changed it.
    void contentChanged(bool byUser);
    // The picture of the content as it is now (rendered from the editor), given to the picture
    // graphic; unless `always`, only when the text changed where the picture shows it.
    tLogoPicture renderPicture();
    void refreshPicture(bool always = true);
    void showToolbar(bool on);
    void restack(bool front);

    // ---- LogoControl ----
    bool takesEvents() override;
    std::optional<std::pair<Surface*, Rect>> shownArea() override;
    void geometryChanged() override;

    // ---- TextBoxOwner ----
    void keyPressed() override;
    void userChanged() override { contentChanged(true); }
    bool leaveAsked() override;
    bool toolbarKey() override;
    bool resizable() override;
    void resizedByUser(const Rect& outer) override;
    void focusEntered() override;

    // ---- FontToolbarOwner ----
    void toolbarFormat(const rich::CharFormat& format, std::uint32_t mask) override;
    void toolbarToggle(rich::FormatField field) override;
    void toolbarDone() override;

    bool shown = true;
    bool editing = false;
    bool transparent = false;
    bool stayEditing = false;
    bool growWithValue = true;
    bool toolbarWanted = false;  // the toolbar shows whenever the box does
    std::unique_ptr<TextPicture> picture;
    std::unique_ptr<FontToolbar> toolbar;
    ControlEvents events{evOnChange};

private:
    void fitOneLine();
    void grow();
    void placeToolbar();
    void applyVisibility();
};

// ---- what the files of this folder share ----

// Buttons and tool buttons (button_objects.cpp).
void registerButtonClasses(tMainLogoObject& main);
// Toolbars (toolbar_objects.cpp); told whenever a toolbar shows or hides.
void registerToolbarClass(tMainLogoObject& main);
void refitToolbars();
// Sliders (slider_object.cpp).
void registerSliderClass(tMainLogoObject& main);
// Web windows (web_object.cpp).
void registerWebClass(tMainLogoObject& main);
// Text boxes and printtotextbox (text_box_object.cpp).
void registerTextBoxClass(tMainLogoObject& main);
// The button picture of a setting: an image, a list of images or a file name (control_pictures.cpp).
ImageData controlPictureOf(tlogoobject* v, Ref<tlogoobject>& asImage);

} // namespace qm
