// Colours given back as the project's "colourstyle" asks, and colour names following the
// language.
#include <gtest/gtest.h>

#include "primitives/colours.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "interp/name_codes.h"
#include "test_engine.h"

namespace qm {
namespace {

// Swaps the outer bytes, so a colour written as 0xRRGGBB becomes red in the low byte: 0xFF0000
// turns into 0x0000FF and 0x123456 into 0x563412. Every colour passed to colourValue or compared
// with colourOfName here goes through it.
constexpr uint32_t hexColour(uint32_t rrggbb) {
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

// One case: the colourstyle setting to store, the colour in 0xRRGGBB form, and the show text
// colourValue must give.
struct GivenBack {
    int style;  // -1: the setting is absent
    uint32_t rrggbb;
    const char* shown;
};

class ColourValueTest : public testing::EngineFixture, public ::testing::WithParamInterface<GivenBack> {};

TEST_P(ColourValueTest, FollowsColourstyle) {
    const GivenBack& c = GetParam();
    // A style of -1 stores nothing, so that case reads the variable's absence on the fixture's
    // freshly started engine.
    if (c.style >= 0) engine.mainObject().variables.Set(nameCodes().intern("colourstyle"), makeInt(c.style));
    Ref<tlogoobject> v = colourValue(static_cast<int32_t>(hexColour(c.rrggbb)));
    EXPECT_EQ(v->ShowText(true), c.shown);
}

// Style 0 and an absent setting give a palette number when the colour is one, else a list of red,
// green and blue. Style 1 gives a family name, with a shade number after it unless it is the plain
// shade, and falls back to the list. Style 2 always gives the list. Style 7 reads here like style
// 0.
INSTANTIATE_TEST_SUITE_P(Styles, ColourValueTest,
                         ::testing::Values(GivenBack{-1, 0xFF0000, "12"}, GivenBack{0, 0xFF0000, "12"},
                                           GivenBack{0, 0x123456, "[18 52 86]"}, GivenBack{0, 0xC0C0C0, "7"},
                                           GivenBack{0, 0xFF4040, "[255 64 64]"}, GivenBack{1, 0xFF0000, "red"},
                                           GivenBack{1, 0xFF4040, "red7"}, GivenBack{1, 0x800000, "red3"},
                                           GivenBack{1, 0xFFFFFF, "white"}, GivenBack{1, 0xC0C0C0, "lightGrey"},
                                           GivenBack{1, 0x383838, "grey3"}, GivenBack{1, 0x000080, "blue3"},
                                           GivenBack{1, 0x123456, "[18 52 86]"}, GivenBack{1, 0x808000, "yellow3"},
                                           GivenBack{2, 0xFF0000, "[255 0 0]"}, GivenBack{7, 0x00FF00, "10"}));

using ColourTest = testing::EngineFixture;

// Negative colours come back as the same number from both colourValue and paletteColour, while
// paletteColour(16) gives 0.
TEST_F(ColourTest, SystemColoursStayNegative) {
    Ref<tlogoobject> v = colourValue(-5);
    EXPECT_EQ(v->ShowText(true), "-5");
    EXPECT_EQ(paletteColour(-5), -5);
    EXPECT_EQ(paletteColour(16), 0);
}

// The other spelling holds a word that is not a number, and red still shows as palette number 12.
TEST_F(ColourTest, ANameThatIsNotANumberSettingReadsAsStyleZero) {
    engine.mainObject().variables.Set(nameCodes().intern("colorstyle"), makeWord("names"));
    Ref<tlogoobject> v = colourValue(static_cast<int32_t>(hexColour(0xFF0000)));
    EXPECT_EQ(v->ShowText(true), "12");
}

// Names are held as code-page 1250 bytes, so the Czech name is converted before lookup and the
// shown name after. Once Czech is loaded the English name throws.
TEST_F(ColourTest, NamesFollowTheLanguage) {
    ASSERT_TRUE(setLanguage("czech"));
    reloadColourNames();
    EXPECT_EQ(colourOfName(utf8ToCp1250("červená"), nullptr), hexColour(0xFF0000));
    EXPECT_THROW(colourOfName("red", nullptr), eLogoException);
    // The setting's variable has a Czech name too.
    engine.mainObject().variables.Set(nameCodes().intern(firstWord("name", "colourstyle")), makeInt(1));
    Ref<tlogoobject> v = colourValue(static_cast<int32_t>(hexColour(0xFF4040)));
    EXPECT_EQ(cp1250ToUtf8(v->ShowText(true)), "červená7");

    // English is set and its names reloaded again, and red must then be found under its English
    // name.
    ASSERT_TRUE(setLanguage("english"));
    reloadColourNames();
    EXPECT_EQ(colourOfName("red", nullptr), hexColour(0xFF0000));
}

// Every shade of every family must read back through colourOfValue to the colour that produced it.
TEST_F(ColourTest, EveryFamilyShadeNamesItselfBack) {
    engine.mainObject().variables.Set(nameCodes().intern("colourstyle"), makeInt(1));
    // The first family holding a colour names it, so a colour shared by two families
    // (grey 1 is black, grey 12 white) reads back as the earlier name.
    for (int32_t f = 0; f < kFamilyCount; ++f)
        for (int32_t s = 1; s <= kShadeCount; ++s) {
            const uint32_t rgb = familyColour(f, s);
            Ref<tlogoobject> v = colourValue(static_cast<int32_t>(rgb));
            EXPECT_EQ(colourOfValue(v.get()), rgb) << "family " << f << " shade " << s << " " << v->ShowText(true);
        }
}

} // namespace
} // namespace qm
