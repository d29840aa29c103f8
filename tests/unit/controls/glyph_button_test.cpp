// The glyph button: the picture frame chosen by paint state with its fall-backs, and every state
// drawn differently from every other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/glyph_button.h"

namespace qm {
namespace {

// An image of `count` frames of 8 x 8, each one flat colour.
ImageData framesOf(int count) {
    // Builds the picture one frame at a time, and each frame holds a single step with an 8 x 8
    // colour bitmap.
    ImageData d;
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<tLogoFrame>();
        tLogoPicture p;
        // Red is 40 times the frame index, so frames 0, 1 and 2 are 0, 40 and 80 and can be told
        // apart. The counts used here stay below 7, so 40 * i still fits a byte.
        p.colour = std::make_shared<const Bitmap>(*Bitmap::create(8, 8, rgb(static_cast<std::uint8_t>(40 * i), 0, 0)));
        frame->steps.push_back(p);
        d.frames.push_back(frame);
    }
    return d;
}

// One row of the table: the paint-state flags copied onto the button, and the frame index
// pictureFrame() must return.
struct FrameCase {
    const char* what;
    int frames;
    bool enabled, hot, mouseDown, down, isSwitch;
    int expected;  // from 0; -1 none
};

class PictureFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PictureFrame, ChosenByPaintState) {
    const FrameCase& c = GetParam();
    GlyphButton b;
    b.picture = framesOf(c.frames);
    b.enabled = c.enabled;
    b.hot = c.hot;
    b.mouseDown = c.mouseDown;
    b.down = c.down;
    b.isSwitch = c.isSwitch;
    EXPECT_EQ(b.pictureFrame(), c.expected) << c.what;
}

// Read together, the rows say this. A disabled button always shows frame 0. Latched needs both
// down and isSwitch; down on a push button gives frame 1, the same as pressed. A missing frame
// falls back to the next lower one, down to 0. Frames past the third are never chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFrame,
    ::testing::Values(
        //         what                     frames enabled hot    pressed down   switch  frame
        FrameCase{"no picture",                 0, true,  false, false, false, false, -1},
        FrameCase{"up",                         3, true,  false, false, false, false, 0},
        FrameCase{"hot",                        3, true,  true,  false, false, false, 1},
        FrameCase{"pressed",                    3, true,  false, true,  false, false, 1},
        FrameCase{"latched",                    3, true,  false, false, true,  true,  2},
        FrameCase{"latched, no third frame",    2, true,  false, false, true,  true,  1},
        FrameCase{"latched, one frame",         1, true,  false, false, true,  true,  0},
        FrameCase{"hot, one frame",             1, true,  true,  false, false, false, 0},
        FrameCase{"disabled and hot",           3, false, true,  false, false, false, 0},
        FrameCase{"disabled and latched",       3, false, false, false, true,  true,  0},
        FrameCase{"push button held down",      3, true,  false, false, true,  false, 1},
        FrameCase{"a fourth frame is unused",   4, true,  false, false, true,  true,  2}),
    [](const ::testing::TestParamInfo<FrameCase>& info) {
        // Test names must be identifiers, so every non-alphanumeric becomes '_'. For example,
        // "hot, one frame" becomes "hot__one_frame", which keeps the names distinct.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The frames are 8x8, 20x4, 3x12 and 50x50. The first three give a width of max(8,20,3) = 20 and a
// height of max(8,4,12) = 12. The 50x50 frame is ignored.
TEST(GlyphButtonPicture, FullPictureSizeIsTheLargestOfTheFirstThreeFrames) {
    GlyphButton b;
    b.picture = framesOf(1);
    auto wide = std::make_shared<tLogoFrame>();
    // One picture is reused: push_back copies p into each frame before its colour is replaced for
    // the next frame.
    tLogoPicture p;
    p.colour = std::make_shared<const Bitmap>(*Bitmap::create(20, 4, kBlack));
    wide->steps.push_back(p);
    auto tall = std::make_shared<tLogoFrame>();
    p.colour = std::make_shared<const Bitmap>(*Bitmap::create(3, 12, kBlack));
    tall->steps.push_back(p);
    auto huge = std::make_shared<tLogoFrame>();
    p.colour = std::make_shared<const Bitmap>(*Bitmap::create(50, 50, kBlack));
    huge->steps.push_back(p);
    b.picture.frames.push_back(wide);
    b.picture.frames.push_back(tall);
    b.picture.frames.push_back(huge);  // the fourth: not counted
    EXPECT_EQ(b.pictureSize(), (Point{20, 12}));
}

// Every state a person must tell apart looks different from every other.
TEST(GlyphButtonLook, EveryStateDrawnDifferently) {
    struct State {
        const char* what;
        bool flat, hot, mouseDown, down, isSwitch, enabled;
    };
    // The nine states cover normal and flat buttons, each up, hot, pressed and latched, plus
    // disabled. The caption "Go" is drawn in every state.
    const State states[] = {
        {"up", false, false, false, false, false, true},
        {"hot", false, true, false, false, false, true},
        {"pressed", false, false, true, false, false, true},
        {"latched", false, false, false, true, true, true},
        {"disabled", false, false, false, false, false, false},
        {"flat", true, false, false, false, false, true},
        {"flat hot", true, true, false, false, false, true},
        {"flat pressed", true, false, true, false, false, true},
        {"flat latched", true, false, false, true, true, true},
    };
    std::vector<Bitmap> looks;
    for (const State& s : states) {
        // Each state gets a fresh white target, so a comparison only sees the drawing for that
        // state.
        Bitmap target = *Bitmap::create(60, 40, kWhite);
        GlyphButton b;
        b.rect = Rect::fromSize(5, 5, 50, 30);
        b.visible = true;
        b.caption = "Go";
        b.flat = s.flat;
        b.hot = s.hot;
        b.mouseDown = s.mouseDown;
        b.down = s.down;
        b.isSwitch = s.isSwitch;
        b.enabled = s.enabled;
        b.draw(target, {5, 5}, target.bounds());
        looks.push_back(std::move(target));
    }
    // Compares every pair of the nine looks, which is 36 pairs. The scan of a pair stops at the
    // first pixel that differs.
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j) {
            bool differ = false;
            for (int y = 0; y < 40 && !differ; ++y)
                for (int x = 0; x < 60 && !differ; ++x) differ = looks[i].pixel(x, y) != looks[j].pixel(x, y);
            EXPECT_TRUE(differ) << states[i].what << " looks like " << states[j].what;
        }
    // Nothing is drawn outside the button.
    for (const Bitmap& b : looks) {
        // (4,4) and (55,35) lie one pixel outside the opposite corners of the 50 x 30 button
        // placed at (5,5).
        EXPECT_EQ(b.pixel(4, 4), kWhite);
        EXPECT_EQ(b.pixel(55, 35), kWhite);
    }
}

} // namespace
} // namespace qm
