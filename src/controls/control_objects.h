// The Logo records of the controls: buttons, tool buttons, toolbars and sliders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/control_object.h"
#include "controls/glyph_button.h"
#include "controls/slider_control.h"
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

// ---- what the files of this folder share ----

// Buttons and tool buttons (button_objects.cpp).
void registerButtonClasses(tMainLogoObject& main);
// Toolbars (toolbar_objects.cpp); told whenever a toolbar shows or hides.
void registerToolbarClass(tMainLogoObject& main);
void refitToolbars();
// Sliders (slider_object.cpp).
void registerSliderClass(tMainLogoObject& main);
// The button picture of a setting: an image, a list of images or a file name (control_pictures.cpp).
ImageData controlPictureOf(tlogoobject* v, Ref<tlogoobject>& asImage);

} // namespace qm
