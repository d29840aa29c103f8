// The property rows of the internal code table, named once: the row list with the internal name
// of each row, the enumeration it generates, and the rows built at start-up for the current language.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Every row in its fixed order; X(enumerator, internal name). An empty internal name leaves the
// row empty. The row numbers are part of the language (saved forms write them): never reorder,
// insert or remove a row; a new property takes an empty row or goes at the end. The same name
// may serve two rows (xCor and yCor of controls and of turtles); the first row answers to it.
#define QM_PROPERTY_ROWS(X) \
    X(prName, "name")                            /*   0 */ \
    X(prAPos, "aPos")                            /*   1 */ \
    X(prXCor, "xCor")                            /*   2 */ \
    X(prYCor, "yCor")                            /*   3 */ \
    X(prPos, "pos")                              /*   4 */ \
    X(prSize, "size")                            /*   5 */ \
    X(prWidth, "width")                          /*   6 */ \
    X(prHeight, "height")                        /*   7 */ \
    X(prHint, "hint")                            /*   8 */ \
    X(prEnabled, "enabled")                      /*   9 */ \
    X(prShown, "shown")                          /*  10 */ \
    X(prValue, "value")                          /*  11 */ \
    X(prRichText, "richText")                    /*  12 */ \
    X(prFontText, "font_text")                   /*  13 */ \
    X(prColour, "colour")                        /*  14 */ \
    X(prBgcolourText, "bgcolour_text")           /*  15 */ \
    X(prEditing, "editing")                      /*  16 */ \
    X(prTransparent, "transparent")              /*  17 */ \
    X(prStayEditing, "stayEditing")              /*  18 */ \
    X(prActivePage, "activePage")                /*  19 */ \
    X(prCaptionWindow, "caption_window")         /*  20 */ \
    X(prCaption, "caption")                      /*  21 */ \
    X(prOneShot, "oneShot")                      /*  22 */ \
    X(prStyle, "style")                          /*  23 */ \
    X(prDown, "down")                            /*  24 */ \
    X(prAllUp, "allUp")                          /*  25 */ \
    X(prFlat, "flat")                            /*  26 */ \
    X(prGroup, "group")                          /*  27 */ \
    X(prPicture, "picture")                      /*  28 */ \
    X(prUnused29, "")                            /*  29 */ \
    X(prMin, "min")                              /*  30 */ \
    X(prMax, "max")                              /*  31 */ \
    X(prValueSlider, "value_slider")             /*  32 */ \
    X(prVertical, "vertical")                    /*  33 */ \
    X(prOrigin, "origin")                        /*  34 */ \
    X(prBgLineColour, "bgLineColour")            /*  35 */ \
    X(prBgLineWidth, "bgLineWidth")              /*  36 */ \
    X(prBgPicture, "bgPicture")                  /*  37 */ \
    X(prPageWho, "pageWho")                      /*  38 */ \
    X(prBgColour, "bgColour")                    /*  39 */ \
    X(prHeading, "heading")                      /*  40 */ \
    X(prHomeState, "homeState")                  /*  41 */ \
    X(prTurtleXCor, "xCor")                      /*  42 */ \
    X(prTurtleYCor, "yCor")                      /*  43 */ \
    X(prFillColour, "fillColour")                /*  44 */ \
    X(prFillPattern, "fillPattern")              /*  45 */ \
    X(prPen, "pen")                              /*  46 */ \
    X(prPenColour, "penColour")                  /*  47 */ \
    X(prPenWidth, "penWidth")                    /*  48 */ \
    X(prPenPattern, "penPattern")                /*  49 */ \
    X(prRangeStyle, "rangeStyle")                /*  50 */ \
    X(prRange, "range")                          /*  51 */ \
    X(prFrame, "frame")                          /*  52 */ \
    X(prShape, "shape")                          /*  53 */ \
    X(prShapeScale, "shapeScale")                /*  54 */ \
    X(prShapeColour, "shapeColour")              /*  55 */ \
    X(prAnimation, "animation")                  /*  56 */ \
    X(prFont, "font")                            /*  57 */ \
    X(prTransparentClick, "transparentClick")    /*  58 */ \
    X(prParentHandle, "parentHandle")            /*  59 */ \
    X(prFullPicture, "fullPicture")              /*  60 */ \
    X(prVoiceMenu, "voiceMenu")                  /*  61 */ \
    X(prMainvoiceMenu, "mainvoiceMenu")          /*  62 */ \
    X(prFrameItem, "frameItem")                  /*  63 */ \
    X(prAutoDrag, "autoDrag")                    /*  64 */ \
    X(prSensitive, "sensitive")                  /*  65 */ \
    X(prWindowState, "windowState")              /*  66 */ \
    X(prX, "x")                                  /*  67 */ \
    X(prY, "y")                                  /*  68 */ \
    X(prZ, "z")                                  /*  69 */ \
    X(prR, "r")                                  /*  70 */ \
    X(prU, "u")                                  /*  71 */ \
    X(prV, "v")                                  /*  72 */ \
    X(prRangeX, "rangeX")                        /*  73 */ \
    X(prRangeY, "rangeY")                        /*  74 */ \
    X(prRangeZ, "rangeZ")                        /*  75 */ \
    X(prRangeR, "rangeR")                        /*  76 */ \
    X(prRangeU, "rangeU")                        /*  77 */ \
    X(prRangeV, "rangeV")                        /*  78 */ \
    X(prDeadZoneX, "deadZoneX")                  /*  79 */ \
    X(prDeadZoneY, "deadZoneY")                  /*  80 */ \
    X(prDeadZoneZ, "deadZoneZ")                  /*  81 */ \
    X(prDeadZoneR, "deadZoneR")                  /*  82 */ \
    X(prDeadZoneU, "deadZoneU")                  /*  83 */ \
    X(prDeadZoneV, "deadZoneV")                  /*  84 */ \
    X(prAxesCount, "axesCount")                  /*  85 */ \
    X(prButtonCount, "buttonCount")              /*  86 */ \
    X(prPov, "pov")                              /*  87 */ \
    X(prButton1, "button1")                      /*  88 */ \
    X(prButton2, "button2")                      /*  89 */ \
    X(prButton3, "button3")                      /*  90 */ \
    X(prButton4, "button4")                      /*  91 */ \
    X(prButton5, "button5")                      /*  92 */ \
    X(prButton6, "button6")                      /*  93 */ \
    X(prButton7, "button7")                      /*  94 */ \
    X(prButton8, "button8")                      /*  95 */ \
    X(prButton9, "button9")                      /*  96 */ \
    X(prButton10, "button10")                    /*  97 */ \
    X(prButton11, "button11")                    /*  98 */ \
    X(prButton12, "button12")                    /*  99 */ \
    X(prButton13, "button13")                    /* 100 */ \
    X(prButton14, "button14")                    /* 101 */ \
    X(prButton15, "button15")                    /* 102 */ \
    X(prButton16, "button16")                    /* 103 */ \
    X(prButton17, "button17")                    /* 104 */ \
    X(prButton18, "button18")                    /* 105 */ \
    X(prButton19, "button19")                    /* 106 */ \
    X(prButton20, "button20")                    /* 107 */ \
    X(prButton21, "button21")                    /* 108 */ \
    X(prButton22, "button22")                    /* 109 */ \
    X(prButton23, "button23")                    /* 110 */ \
    X(prButton24, "button24")                    /* 111 */ \
    X(prButton25, "button25")                    /* 112 */ \
    X(prButton26, "button26")                    /* 113 */ \
    X(prButton27, "button27")                    /* 114 */ \
    X(prButton28, "button28")                    /* 115 */ \
    X(prButton29, "button29")                    /* 116 */ \
    X(prButton30, "button30")                    /* 117 */ \
    X(prButton31, "button31")                    /* 118 */ \
    X(prButton32, "button32")                    /* 119 */ \
    X(prFrameMode, "frameMode")                  /* 120 */ \
    X(prBgcolourSlider, "bgcolour_slider")       /* 121 */ \
    X(prThumbLength, "thumbLength")              /* 122 */ \
    X(prBgLinePattern, "bgLinePattern")          /* 123 */ \
    X(prSelection, "selection")                  /* 124 */ \
    X(prSelectedText, "selectedText")            /* 125 */ \
    X(prVelocityXY, "velocityXY")                /* 126 */ \
    X(prVelocity, "velocity")                    /* 127 */ \
    X(prAngle, "angle")                          /* 128 */ \
    X(prPrompt, "prompt")                        /* 129 */ \
    X(prReadlistPrompt, "readlistPrompt")        /* 130 */ \
    X(prShownRange, "shownRange")                /* 131 */ \
    X(prDotName, ".name")                        /* 132 */ \
    X(prSwitch, "switch")                        /* 133 */ \
    X(prUseWho, "useWho")                        /* 134 */ \
    X(prTransparentSlider, "transparent_slider") /* 135 */ \
    X(prFilename, "filename")                    /* 136 */ \
    X(prShowbuttonsMm, "showbuttons_mm")         /* 137 */ \
    X(prAddress, "address")                      /* 138 */ \
    X(prMaximizedWeb, "maximized_web")           /* 139 */ \
    X(prStyleWeb, "style_web")                   /* 140 */ \
    X(prHost, "host")                            /* 141 */ \
    X(prUserID, "userID")                        /* 142 */ \
    X(prPortEmail, "port_email")                 /* 143 */ \
    X(prAttachments, "attachments")              /* 144 */ \
    X(prBody, "body")                            /* 145 */ \
    X(prFromAddress, "fromAddress")              /* 146 */ \
    X(prFromName, "fromName")                    /* 147 */ \
    X(prReplyTo, "replyTo")                      /* 148 */ \
    X(prSubject, "subject")                      /* 149 */ \
    X(prToAddress, "toAddress")                  /* 150 */ \
    X(prToBlindCarbonCopy, "toBlindCarbonCopy")  /* 151 */ \
    X(prToCarbonCopy, "toCarbonCopy")            /* 152 */ \
    X(prShowToolbar, "showToolbar")              /* 153 */ \
    X(prServer, "server")                        /* 154 */ \
    X(prDelayScale, "delayScale")                /* 155 */ \
    X(prPosition, "position")                    /* 156 */ \
    X(prPlayState, "playState")                  /* 157 */ \
    X(prStyleNet, "style_net")                   /* 158 */ \
    X(prPort, "port")                            /* 159 */ \
    X(prControlledObject, "controlledObject")    /* 160 */ \
    X(prAlign, "align")                          /* 161 */ \
    X(prOrder, "order")                          /* 162 */ \
    X(prCaptionWeb, "caption_web")               /* 163 */ \
    X(prShowTitleBar, "showTitleBar")            /* 164 */ \
    X(prCaptionMm, "caption_mm")                 /* 165 */ \
    X(prShowtitlebarMm, "showtitlebar_mm")       /* 166 */ \
    X(prMaximized, "maximized")                  /* 167 */ \
    X(prStyleMm, "style_mm")                     /* 168 */ \
    X(prRunEnabled, "runEnabled")                /* 169 */ \
    X(prNickName, "nickName")                    /* 170 */ \
    X(prMyPlace, "myPlace")                      /* 171 */ \
    X(prNumber, "number")                        /* 172 */ \
    X(prBorderColour, "borderColour")            /* 173 */ \
    X(prAcceptCommands, "acceptCommands")        /* 174 */ \
    X(prAcceptKeyMenu, "acceptKeyMenu")          /* 175 */ \
    X(prKeyMenu, "keyMenu")                      /* 176 */ \
    X(prAcceptVoiceMenu, "acceptVoiceMenu")      /* 177 */ \
    X(prFrozen, "frozen")                        /* 178 */ \
    X(prUserCanStop, "userCanStop")              /* 179 */ \
    X(prGrowWithValue, "growWithValue")          /* 180 */ \
    X(prOneLine, "oneLine")                      /* 181 */ \
    X(prScreenState, "screenState")              /* 182 */ \
    X(prMainbarShown, "mainbarShown")            /* 183 */ \
    X(prPaintbarShown, "paintbarShown")          /* 184 */ \
    X(prUnused185, "")                           /* 185 */ \
    X(prUnused186, "")                           /* 186 */ \
    X(prUnused187, "")                           /* 187 */ \
    X(prUnused188, "")                           /* 188 */ \
    X(prUnused189, "")                           /* 189 */ \
    X(prUnused190, "")                           /* 190 */ \
    X(prUnused191, "")                           /* 191 */ \
    X(prUnused192, "")                           /* 192 */ \
    X(prUnused193, "")                           /* 193 */ \
    X(prUnused194, "")                           /* 194 */ \

namespace qm {

// A property row. Deliberately a scoped enumeration: a bare number does not convert to it, so a row
// is always written by its name (prHeading); rowIndex() gives the number where a table needs one.
enum class PropertyRowId : int {
// Each X(id, name) row expands to its enumerator and a comma, and the name is dropped. With no
// explicit values, every enumerator's number is its place in the list: prName is 0, prUnused29 is
// 29 and prUnused194 is 194. This is why inserting or reordering a row renumbers every row after
// it.
#define QM_PROPERTY_ROW_ENUM(id, name) id,
    // The trailing comma left after the last row is allowed in an enumerator list, so every row
    // expands the same way with no special last case.
    QM_PROPERTY_ROWS(QM_PROPERTY_ROW_ENUM)
#undef QM_PROPERTY_ROW_ENUM
};

// The rows by their short names: qm::prHeading is PropertyRowId::prHeading.
#define QM_PROPERTY_ROW_CONSTANT(id, name) inline constexpr PropertyRowId id = PropertyRowId::id;
// One inline constexpr constant per row, named from the id rather than the internal name. Two rows
// sharing the name "xCor" still get distinct constants, prXCor (2) and prTurtleXCor (42). Being
// inline, each constant is one entity in every translation unit that includes this header.
QM_PROPERTY_ROWS(QM_PROPERTY_ROW_CONSTANT)
#undef QM_PROPERTY_ROW_CONSTANT

constexpr int kPropertyRowCount = 0
#define QM_PROPERTY_ROW_COUNT(id, name) +1
    QM_PROPERTY_ROWS(QM_PROPERTY_ROW_COUNT)
#undef QM_PROPERTY_ROW_COUNT
    ;

// The static_cast is the only way from the scoped enumeration to a number. It is constexpr, so it
// also serves the static_asserts below. Rows are numbered from 0 with no gaps, so each enumerator
// maps into 0..kPropertyRowCount-1.
constexpr int rowIndex(PropertyRowId row) { return static_cast<int>(row); }

// The count expands every row to "+1" after a leading 0, so 195 rows give 195. Adding or removing
// a row fails here at compile time until this number is changed on purpose.
static_assert(kPropertyRowCount == 195);
// Spot checks at scattered rows, including the empty row 29. Inserting or removing any row before
// one of them shifts its number and stops compilation, which guards the numbers written in saved
// forms.
static_assert(rowIndex(prName) == 0 && rowIndex(prPos) == 4 && rowIndex(prUnused29) == 29);
// The check on prTurtleXCor at 42 also confirms that the second row named "xCor" has its own
// number, apart from prXCor at 2.
static_assert(rowIndex(prHeading) == 40 && rowIndex(prTurtleXCor) == 42 && rowIndex(prPenColour) == 47);
// These checks cover the last of the button rows, the row whose name starts with a dot, and a row
// near the end of the named block.
static_assert(rowIndex(prButton32) == 119 && rowIndex(prDotName) == 132 && rowIndex(prFrozen) == 178);
// The last named row is 184 and the last empty row is 194, so rows 185 through 194 are the empty
// rows left at the end for new properties.
static_assert(rowIndex(prPaintbarShown) == 184 && rowIndex(prUnused194) == 194);

// The internal names by row ("" for an empty row).
extern const char* const kPropertyRowNames[kPropertyRowCount];
// This reads the generated array at rowIndex(row) with no bound check. A row made from an
// enumerator or from propertyRowFromIndex is in range. An empty row gives the empty string, not
// null.
inline const char* propertyRowName(PropertyRowId row) { return kPropertyRowNames[rowIndex(row)]; }
// The row of a number read from outside (a saved form), or nothing when no row has that number.
constexpr std::optional<PropertyRowId> propertyRowFromIndex(int64_t index) {
    // The range test must come before the cast: a cast number with no row would make rowIndex
    // index past kPropertyRowNames. For example, -1 and 195 both give nothing, while 40 gives
    // prHeading. The int64_t parameter lets a large number read from a saved form be compared
    // without first being narrowed.
    if (index < 0 || index >= kPropertyRowCount) return std::nullopt;
    // A number that names an empty row (29 or 185 to 194) still yields a row here. A caller that
    // needs a real property must also check that propertyRow(row).code is nonzero.
    return static_cast<PropertyRowId>(index);
}

// These are the codes a row answers to once it is built for the current language. Only the first
// spelling's code and setter have fields of their own; the vectors start empty.
struct PropertyRow {
    // A zero code marks an empty row, as described for propertyRow below; the default member
    // initialiser makes a row empty until it is built.
    int32_t code = 0;                 // the first spelling
    int32_t setter = 0;               // the setter of the first spelling
    std::vector<int32_t> extraSetters;
    std::vector<int32_t> extraGetters;
    std::vector<int32_t> synonyms;
};

// The row as built for the current language; an empty row has code 0.
const PropertyRow& propertyRow(PropertyRowId row);
// The row of a property code (any spelling), or nothing.
std::optional<PropertyRowId> propertyRowOf(int32_t code);

// Class names: a synonym maps to the code of the class's first word.
int32_t classNameCode(int32_t code);

} // namespace qm
