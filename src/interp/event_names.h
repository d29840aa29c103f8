// Event names and class names, named once: each list generates its enumeration and the table of
// internal names (the dictionary keys of the event or class in the current language).
#pragma once

#include <cstdint>

// The events in their fixed order; X(enumerator, internal name). The order numbers the events and
// hands out their name codes (interned in this order after the low range): never reorder, insert
// or remove an event.
#define QM_EVENT_NAMES(X) \
    X(evOnCreate, "onCreate")                        /*  0 */ \
    X(evOnClean, "onClean")                          /*  1 */ \
    X(evOnClick, "onClick")                          /*  2 */ \
    X(evOnDoubleClick, "onDoubleClick")              /*  3 */ \
    X(evOnLeftDown, "onLeftDown")                    /*  4 */ \
    X(evOnRightDown, "onRightDown")                  /*  5 */ \
    X(evOnMiddleDown, "onMiddleDown")                /*  6 */ \
    X(evOnLeftUp, "onLeftUp")                        /*  7 */ \
    X(evOnRightUp, "onRightUp")                      /*  8 */ \
    X(evOnMiddleUp, "onMiddleUp")                    /*  9 */ \
    X(evOnDrag, "onDrag")                            /* 10 */ \
    X(evOnPush, "onPush")                            /* 11 */ \
    X(evOnRelease, "onRelease")                      /* 12 */ \
    X(evOnTool, "onTool")                            /* 13 */ \
    X(evOnChange, "onChange")                        /* 14 */ \
    X(evOnChanged, "onChanged")                      /* 15 */ \
    X(evOnPagelistChanged, "onPagelistChanged")      /* 16 */ \
    X(evOnMouseMove, "onMouseMove")                  /* 17 */ \
    X(evOnMouseEnter, "onMouseEnter")                /* 18 */ \
    X(evOnMouseLeave, "onMouseLeave")                /* 19 */ \
    X(evOnVoiceCommand, "onVoiceCommand")            /* 20 */ \
    X(evOnAddBehaviour, "onAddBehaviour")            /* 21 */ \
    X(evOnDeleteBehaviour, "onDeleteBehaviour")      /* 22 */ \
    X(evOnCollide, "onCollide")                      /* 23 */ \
    X(evOnBounce, "onBounce")                        /* 24 */ \
    X(evOnLoad, "onLoad")                            /* 25 */ \
    X(evOnPositionChange, "onPositionChange")        /* 26 */ \
    X(evOnPlayStateChange, "onPlayStateChange")      /* 27 */ \
    X(evOnStatusChanged, "onStatusChanged")          /* 28 */ \
    X(evOnReceive, "onReceive")                      /* 29 */ \
    X(evOnJoystickButton1Down, "onJoystickButton1Down") /* 30 */ \
    X(evOnJoystickButton1Up, "onJoystickButton1Up")  /* 31 */ \
    X(evOnJoystickButton2Down, "onJoystickButton2Down") /* 32 */ \
    X(evOnJoystickButton2Up, "onJoystickButton2Up")  /* 33 */ \
    X(evOnJoystickButton3Down, "onJoystickButton3Down") /* 34 */ \
    X(evOnJoystickButton3Up, "onJoystickButton3Up")  /* 35 */ \
    X(evOnJoystickButton4Down, "onJoystickButton4Down") /* 36 */ \
    X(evOnJoystickButton4Up, "onJoystickButton4Up")  /* 37 */ \
    X(evOnJoystickMove, "onJoystickMove")            /* 38 */ \
    X(evOnBegin, "onBegin")                          /* 39 */ \
    X(evOnComplete, "onComplete")                    /* 40 */ \
    X(evOnShowPage, "onShowPage")                    /* 41 */ \
    X(evOnHidePage, "onHidePage")                    /* 42 */ \
    X(evOnTurnToolBar, "onTurnToolBar")              /* 43 */ \
    X(evOnReceiveObject, "onReceiveObject")          /* 44 */ \
    X(evOnErase, "onErase")                          /* 45 */ \

// The built-in classes whose words the dictionary gives, with the internal name of each.
#define QM_CLASS_NAMES(X) \
    X(clButton, "button")                            /*  0 */ \
    X(clColorSlider, "colorslider")                  /*  1 */ \
    X(clColourButton, "colourbutton")                /*  2 */ \
    X(clJoystick, "joystick")                        /*  3 */ \
    X(clMain, "main")                                /*  4 */ \
    X(clMainWindow, "mainwindow")                    /*  5 */ \
    X(clMediaPlayer, "mediaplayer")                  /*  6 */ \
    X(clMelodyButton, "melodybutton")                /*  7 */ \
    X(clNet, "net")                                  /*  8 */ \
    X(clPage, "page")                                /*  9 */ \
    X(clPageSwitch, "pageswitch")                    /* 10 */ \
    X(clPane, "pane")                                /* 11 */ \
    X(clSeparator, "separator")                      /* 12 */ \
    X(clSlider, "slider")                            /* 13 */ \
    X(clSwitch, "switch")                            /* 14 */ \
    X(clTextBox, "textbox")                          /* 15 */ \
    X(clToolbar, "toolbar")                          /* 16 */ \
    X(clToolButton, "toolbutton")                    /* 17 */ \
    X(clToolWindow, "toolwindow")                    /* 18 */ \
    X(clTurtle, "turtle")                            /* 19 */ \
    X(clWeb, "web")                                  /* 20 */ \
    X(clWidthSwitch, "widthswitch")                  /* 21 */ \
    X(clWindow, "window")                            /* 22 */ \

namespace qm {

// An event. A scoped enumeration, so that neither a bare number nor a misspelt name compiles where
// an event is expected; eventIndex() gives its place in the fixed order.
enum class EventId : int {
#define QM_EVENT_ENUM(id, name) id,
    QM_EVENT_NAMES(QM_EVENT_ENUM)
#undef QM_EVENT_ENUM
};
// The events by their short names: qm::evOnClick is EventId::evOnClick.
#define QM_EVENT_CONSTANT(id, name) inline constexpr EventId id = EventId::id;
QM_EVENT_NAMES(QM_EVENT_CONSTANT)
#undef QM_EVENT_CONSTANT

constexpr int kEventCount = 0
#define QM_EVENT_COUNT(id, name) +1
    QM_EVENT_NAMES(QM_EVENT_COUNT)
#undef QM_EVENT_COUNT
    ;
constexpr int eventIndex(EventId e) { return static_cast<int>(e); }

inline constexpr const char* kEventNames[kEventCount] = {
#define QM_EVENT_NAME(id, name) name,
    QM_EVENT_NAMES(QM_EVENT_NAME)
#undef QM_EVENT_NAME
};
// The internal name of an event ("onClick").
constexpr const char* eventName(EventId e) { return kEventNames[eventIndex(e)]; }
// The name code of an event in the current language: its first dictionary word.
int32_t eventCode(EventId e);

static_assert(kEventCount == 46);
static_assert(eventIndex(evOnCreate) == 0 && eventIndex(evOnClick) == 2 && eventIndex(evOnLeftDown) == 4);
static_assert(eventIndex(evOnLeftUp) == 7 && eventIndex(evOnMouseMove) == 17 && eventIndex(evOnErase) == 45);

// A built-in class, by its internal name.
enum class ClassNameId : int {
#define QM_CLASS_ENUM(id, name) id,
    QM_CLASS_NAMES(QM_CLASS_ENUM)
#undef QM_CLASS_ENUM
};
#define QM_CLASS_CONSTANT(id, name) inline constexpr ClassNameId id = ClassNameId::id;
QM_CLASS_NAMES(QM_CLASS_CONSTANT)
#undef QM_CLASS_CONSTANT

constexpr int kClassNameCount = 0
#define QM_CLASS_COUNT(id, name) +1
    QM_CLASS_NAMES(QM_CLASS_COUNT)
#undef QM_CLASS_COUNT
    ;
inline constexpr const char* kClassNames[kClassNameCount] = {
#define QM_CLASS_NAME(id, name) name,
    QM_CLASS_NAMES(QM_CLASS_NAME)
#undef QM_CLASS_NAME
};
// The internal name of a class ("turtle"), its key in the dictionary group "class".
constexpr const char* className(ClassNameId c) { return kClassNames[static_cast<int>(c)]; }

static_assert(kClassNameCount == 23);

} // namespace qm
