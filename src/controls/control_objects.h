// The Logo records of buttons, tool buttons and toolbars, for the files of this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "objects/multiobject.h"
#include "controls/native_controls.h"
#include "objects/process.h"

namespace qm {

// What buttons and tool buttons share: the glyph button they own and the action they run.
class tlogobut : public tControlObject {
public:
    tlogobut(bool instance, bool tool);
    ~tlogobut() override;
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;

    const bool tool;
    std::unique_ptr<GlyphButton> native;    // instances, once created
    std::shared_ptr<ControlLayer> layer;    // the layer of the surface it is drawn on
    ProcessPtr running;                     // the running action, while it runs
    std::uint64_t actionSerial = 0;         // counts the actions started
    bool oneShot = false;
    bool useWho = true;
    bool userCanStop = true;
    std::string hint;
    Ref<tlogoobject> pictureValue;          // the picture as an image, or nil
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
class ttoolwindow : public tcontainerobject {
public:
    explicit ttoolwindow(bool instance);
    ~ttoolwindow() override;
    void OnCreate(ProcessContext& cx) override;
    void OnErased() override;

    std::unique_ptr<ToolbarPanel> native;
    std::shared_ptr<ControlLayer> layer;
    std::string hint;
};

} // namespace qm
