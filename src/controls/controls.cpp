// Registering the controls' classes.
#include "controls/controls.h"

#include "controls/control_objects.h"

namespace qm {

// Registers the five groups of control classes, each through its own function declared in
// control_objects.h.
void registerControlClasses(tMainLogoObject& main) {
    registerButtonClasses(main);
    registerToolbarClass(main);
    registerSliderClass(main);
    registerTextBoxClass(main);
    registerWebClass(main);
}

} // namespace qm
