// Sliders as Logo objects: creation, the range and value settings, the look settings, and the
// events a change raises.
#include <algorithm>

#include "controls/control_objects.h"
#include "graphics/graphic_objects.h"
#include "graphics/graphic_props.h"
#include "primitives/colours.h"
#include "primitives/control_support.h"

namespace qm {

namespace {

// The 32-bit signed range; the minimum is written as -2147483647 - 1 so that each literal fits in
// an int. integerOf passes these bounds to numberIn for every number a slider property takes.
constexpr std::int64_t kIntMin = -2147483647 - 1, kIntMax = 2147483647;

// Throws erInitSlider when self is not a tSlider or has no native control. Every getter and setter
// below goes through here first.
tSlider& sliderOf(tmultiobject* self) {
    auto* s = dynamic_cast<tSlider*>(self);
    if (!s || !s->native) throw eLogoException(erInitSlider);
    return *s;
}

std::int64_t integerOf(tlogoobject* v) { return numberIn(v, kIntMin, kIntMax); }

// The thumb length as the geometry uses it: a length that makes no sense draws as none or as the
// largest a control can be.
int usableThumb(std::int64_t t) { return static_cast<int>(std::clamp<std::int64_t>(t, 0, 32767)); }

// A new range or value: the native slider rebuilds it, and a change raises the events.
void rebuild(tSlider& s, std::int64_t minimum, std::int64_t maximum, std::int64_t value, bool valueSet) {
    // When setRange returns false, no event is raised.
    if (!s.slider().setRange(minimum, maximum, value)) return;
    // A slider being made (or read back) only takes the state.
    if (s.finished) s.changed(valueSet);
}

// Takes the controls lock itself, so callers must not hold it when they call this.
std::int64_t currentValue(tSlider& s) {
    std::lock_guard guard(controlsLock());
    return s.slider().value();
}

tlogoobject* getMin(tmultiobject* self) {
    tSlider& s = sliderOf(self);
    std::lock_guard guard(controlsLock());
    return makeInt(s.slider().minimum());
}
void setMin(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    const std::int64_t m = integerOf(v);
    std::int64_t maximum;
    {
        std::lock_guard guard(controlsLock());
        maximum = s.slider().maximum();
    }
    // The current value is passed on so that setRange rebuilds the slider around it with the new
    // minimum.
    rebuild(s, m, maximum, currentValue(s), false);
}
tlogoobject* getMax(tmultiobject* self) {
    tSlider& s = sliderOf(self);
    std::lock_guard guard(controlsLock());
    return makeInt(s.slider().maximum());
}
void setMax(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    const std::int64_t m = integerOf(v);
    std::int64_t minimum;
    {
        std::lock_guard guard(controlsLock());
        minimum = s.slider().minimum();
    }
    rebuild(s, minimum, m, currentValue(s), false);
}
// The value is narrowed to int32_t for makeInt.
tlogoobject* getValue(tmultiobject* self) { return makeInt(static_cast<int32_t>(currentValue(sliderOf(self)))); }
void setValue(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    const std::int64_t value = integerOf(v);
    std::int64_t minimum, maximum;
    {
        std::lock_guard guard(controlsLock());
        minimum = s.slider().minimum();
        maximum = s.slider().maximum();
    }
    // The range is passed back unchanged and only the value is new; true makes a set value raise
    // OnChanged as well.
    rebuild(s, minimum, maximum, value, true);
}

// The look settings are changed together, under the controls lock.
struct Look {
    bool vertical;
    // The length the geometry draws, already clamped by usableThumb; the length as set is kept
    // apart in thumbLengthSetting.
    int thumb;
    Rgb colour;
    bool transparent;
};
Look lookOf(tSlider& s) {
    std::lock_guard guard(controlsLock());
    SliderControl& n = s.slider();
    return {n.vertical, n.thumbLength, n.colour, n.transparent};
}
void setLook(tSlider& s, const Look& l) { s.slider().setLook(l.vertical, l.thumb, l.colour, l.transparent); }

tlogoobject* getVertical(tmultiobject* self) { return makeBool(lookOf(sliderOf(self)).vertical); }
void setVertical(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    Look l = lookOf(s);
    l.vertical = truthOf(v);
    setLook(s, l);
}
tlogoobject* getColour(tmultiobject* self) { return colourValue(static_cast<int32_t>(lookOf(sliderOf(self)).colour)); }
void setColour(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    Look l = lookOf(s);
    l.colour = rgbOfValue(v);
    setLook(s, l);
}
// Returns the setting as given, not the drawn length. For example, a setting of -5 reads back as
// -5 but draws as 0, and 40000 draws as 32767.
tlogoobject* getThumbLength(tmultiobject* self) { return makeInt(sliderOf(self).thumbLengthSetting); }
void setThumbLength(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    const std::int64_t t = integerOf(v);
    // Stored before clamping, so that the getter gives back what was set.
    s.thumbLengthSetting = static_cast<int32_t>(t);
    Look l = lookOf(s);
    l.thumb = usableThumb(t);
    setLook(s, l);
}
tlogoobject* getTransparent(tmultiobject* self) { return makeBool(lookOf(sliderOf(self)).transparent); }
void setTransparent(tmultiobject* self, tlogoobject* v) {
    tSlider& s = sliderOf(self);
    Look l = lookOf(s);
    l.transparent = truthOf(v);
    setLook(s, l);
}

// Each entry pairs a property with its getter and setter. The table is declared on each instance
// in OnCreate and added as procedures to the class in registerSliderClass.
const PropertyDef kSliderProperties[] = {
    {prMin, getMin, setMin},
    {prMax, getMax, setMax},
    {prValueSlider, getValue, setValue},
    {prVertical, getVertical, setVertical},
    {prBgcolourSlider, getColour, setColour},
    {prThumbLength, getThumbLength, setThumbLength},
    {prTransparentSlider, getTransparent, setTransparent},
};

const ControlNative<tSlider> kSliderNative;

} // namespace

tSlider::tSlider(bool instance) : tControlObject(instance), LogoControl(static_cast<tmultiobject&>(*this), erInitSlider) {
    needsPlace = true;
}

void tSlider::OnCreate(ProcessContext& cx) {
    // Classes, sliders that already have a native control, and erased ones get none.
    if (!isInstance || native || erased) return;
    ControlCreation made(cx, *this);
    InitParams& params = made.params;
    tmultiobject* cls = made.cls;
    auto n = std::make_unique<SliderControl>();
    std::int64_t minimum = 0, maximum = 100;
    // A value in the creation parameters or on the class replaces the 0..100 default.
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prMin)) minimum = integerOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prMax)) maximum = integerOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prVertical)) n->vertical = truthOf(v.get());
    if (Ref<tlogoobject> v = paramOrClass(params, cls, prBgcolourSlider)) n->colour = rgbOfValue(v.get());
    // Along the groove 150 pixels, across it the thumb and 5 more, unless the size says otherwise.
    const std::int64_t along = SliderControl::kDefaultLength, across = SliderControl::kDefaultThumbLength + 5;
    const bool vertical = n->vertical;
    // The thumb starts at the minimum's end.
    n->setRange(minimum, maximum, minimum);
    // The two lengths swap for a vertical slider: a horizontal one is along wide and across high,
    // and a vertical one is across wide and along high.
    made.place(*this, std::move(n), vertical ? across : along, vertical ? along : across);
    // The general control properties are declared first, then the slider's own.
    declareProperties(this, kControlProperties, std::size(kControlProperties));
    declareProperties(this, kSliderProperties, std::size(kSliderProperties));
}

void tSlider::OnErased() { detachNative(); }

// Changed maps to OnChange and ChangeEnded to OnChanged; other notices raise nothing.
void tSlider::controlNotice(NativeControl&, ControlNotice notice) {
    if (notice == ControlNotice::Changed) events.raiseCoalesced(this, evOnChange);
    else if (notice == ControlNotice::ChangeEnded) events.raiseCoalesced(this, evOnChanged);
}

// Called by rebuild once the slider is finished; ended adds OnChanged after OnChange.
void tSlider::changed(bool ended) {
    events.raiseCoalesced(this, evOnChange);
    if (ended) events.raiseCoalesced(this, evOnChanged);
}

void tSlider::visibilityChanged(bool shown) {
    // Only showing is reported; hiding raises nothing.
    if (shown) events.shown(this);
}

void registerSliderClass(tMainLogoObject& main) {
    // The class gets the control commands, then the general control property procedures, then the
    // slider's.
    auto* cls = makeVisibleClass<tSlider>(main, clSlider, "slider", kSliderNative);
    addPrimitives(cls->procedures, kControlCommands);
    addPropertyProcedures(cls->procedures, kControlProperties);
    addPropertyProcedures(cls->procedures, kSliderProperties);
}

} // namespace qm
