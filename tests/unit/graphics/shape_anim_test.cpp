// The shape animator's timetable on a clock the test moves: order of plans, parking of hidden
// pages' plans with the time they have left, removal, 64-bit times, and the cycle of a turtle whose
// paint plans a step that the animator carries out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/surface/surface.h"
#include "graphics/surface/turtle.h"
#include "graphics/shape_anim.h"

namespace qm {
namespace {

// A shape that records its steps.
class FakeShape : public AnimatedShape {
public:
    explicit FakeShape(std::vector<int>& log, int id, Surface* surface = nullptr)
        : m_log(log), m_id(id), m_surface(surface) {}
    Surface* animationSurface() const override { return m_surface; }
    std::optional<Rect> animationStep() override {
        m_log.push_back(m_id);
        return std::nullopt;
    }

private:
    std::vector<int>& m_log;
    int m_id;
    Surface* m_surface;
};

class ShapeAnimTest : public ::testing::Test {
protected:
    // Carries out every plan due by the clock, as the thread would.
    void runDue() {
        while (anim.stepDue()) {
        }
    }
    std::int64_t now = 1000;
    tShapeAnim anim{[this] { return now; }};
    std::vector<int> log;
    FakeShape a{log, 1}, b{log, 2}, c{log, 3};
};

TEST_F(ShapeAnimTest, PlansRunInDueOrderAndTheNewestOfEqualTimesFirst) {
    anim.schedule(50, &a, nullptr);
    anim.schedule(20, &b, nullptr);
    anim.schedule(50, &c, nullptr);
    EXPECT_EQ(anim.planned(), 3u);
    EXPECT_EQ(anim.nextDue(), 1020);
    now = 1019;
    runDue();
    EXPECT_TRUE(log.empty());
    now = 1050;
    runDue();
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(anim.planned(), 0u);
}

TEST_F(ShapeAnimTest, ASecondPlanReplacesTheFirstAndRemovedPlansNeverRun) {
    anim.schedule(10, &a, nullptr);
    anim.schedule(30, &a, nullptr);
    anim.schedule(20, &b, nullptr);
    EXPECT_EQ(anim.planned(), 2u);
    anim.remove(&b);
    anim.remove(&c);  // nothing planned: nothing happens
    now = 1025;
    runDue();
    EXPECT_TRUE(log.empty());
    now = 1030;
    runDue();
    EXPECT_EQ(log, (std::vector<int>{1}));
}

// Times past 2^32 milliseconds (49.7 days) still order as times: a plan made after the wrap of a
// 32-bit tick count is not taken before older ones.
TEST_F(ShapeAnimTest, TimesBeyondThirtyTwoBitsKeepTheirOrder) {
    now = (std::int64_t{1} << 32) - 10;
    anim.schedule(5, &a, nullptr);   // due before the 32-bit wrap
    anim.schedule(30, &b, nullptr);  // due after it
    now += 6;
    runDue();
    EXPECT_EQ(log, (std::vector<int>{1}));
    now += 30;
    runDue();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(ShapeAnimTest, PlansOfAHiddenPageWaitWithTheTimeTheyHadLeft) {
    auto page1 = std::make_unique<Surface>(10, 10), page2 = std::make_unique<Surface>(10, 10);
    anim.pageShown(page1.get());
    anim.schedule(100, &a, page1.get());
    anim.schedule(300, &b, page2.get());  // another page's: parked at once
    EXPECT_EQ(anim.planned(), 1u);
    EXPECT_EQ(anim.parked(), 1u);
    now += 60;  // a has 40 ms left
    anim.pageShown(page2.get());
    EXPECT_EQ(anim.planned(), 1u);
    EXPECT_EQ(anim.nextDue(), now + 300);
    now += 1000;  // a second on the other page: a's time does not run down meanwhile
    anim.pageShown(page1.get());
    EXPECT_EQ(anim.nextDue(), now + 40);
    EXPECT_EQ(anim.parked(), 1u);
    runDue();
    EXPECT_TRUE(log.empty());
    now += 40;
    runDue();
    EXPECT_EQ(log, (std::vector<int>{1}));
    // No page shown: every plan is active.
    anim.pageShown(nullptr);
    EXPECT_EQ(anim.planned(), 1u);
    EXPECT_EQ(anim.parked(), 0u);
}

ImageData threeSteps(bool loop) {
    tLogoFrame frame;
    const std::int32_t delays[] = {100, 200, 50};
    for (std::int32_t d : delays) frame.steps.push_back(*makePicture(*Bitmap::create(4, 4, kBlack), std::nullopt, 2, 2, d));
    ImageData image;
    image.frames.push_back(std::make_shared<const tLogoFrame>(std::move(frame)));
    image.info.headingStyle = false;
    image.info.loop = loop;
    return image;
}

// The cycle of one turtle: a paint plans its step with the picture's delay times the delay scale,
// the step repaints the turtle, and the next paint plans the next step.
class AnimatedTurtleTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { setShapeScheduler(&anim); }
    void TearDown() override { setShapeScheduler(nullptr); }
    void paint() {
        Bitmap out;
        surface.paint(out, surface.takeDirty());
    }
    std::int64_t now = 5000;
    tShapeAnim anim{[this] { return now; }};
    Surface surface{40, 40};
};

TEST_P(AnimatedTurtleTest, StepsFollowTheDelaysAndStopAtTheEndUnlessLooping) {
    const bool loop = GetParam();
    Turtle t(surface);
    t.setShown(true);
    t.setShapeImage(threeSteps(loop));
    t.setDelayScale(1.5);
    paint();
    ASSERT_EQ(anim.nextDue(), 5150);  // 100 x 1.5
    now = 5149;
    EXPECT_FALSE(anim.stepDue());
    now = 5150;
    EXPECT_TRUE(anim.stepDue());
    EXPECT_EQ(t.frameItem(), 1u);
    EXPECT_EQ(anim.planned(), 0u);
    paint();
    EXPECT_EQ(anim.nextDue(), 5450);  // 200 x 1.5
    paint();                          // a paint with nothing new plans nothing new
    EXPECT_EQ(anim.nextDue(), 5450);
    now = 5450;
    EXPECT_TRUE(anim.stepDue());
    EXPECT_EQ(t.frameItem(), 2u);
    paint();
    if (loop) {
        EXPECT_EQ(anim.nextDue(), 5450 + 75);  // 50 x 1.5
        now = 5525;
        EXPECT_TRUE(anim.stepDue());
        EXPECT_EQ(t.frameItem(), 0u);
    } else {
        EXPECT_EQ(anim.planned(), 0u);  // the last step: nothing more to plan
        t.setAnimation(false);
        t.setAnimation(true);
        paint();
        EXPECT_EQ(anim.planned(), 0u);
        EXPECT_EQ(t.frameItem(), 2u);
    }
    // Animation off drops the plan; a turtle going away drops it too.
    t.setFrameItem(0);
    paint();
    EXPECT_EQ(anim.planned(), 1u);
    t.setAnimation(false);
    EXPECT_EQ(anim.planned(), 0u);
    t.setAnimation(true);
    paint();
    EXPECT_EQ(anim.planned(), 1u);
}

TEST_P(AnimatedTurtleTest, ATurtleGoneTakesItsPlanWith) {
    {
        Turtle t(surface);
        t.setShown(true);
        t.setShapeImage(threeSteps(GetParam()));
        paint();
        EXPECT_EQ(anim.planned(), 1u);
    }
    EXPECT_EQ(anim.planned(), 0u);
    now += 1000;
    EXPECT_FALSE(anim.stepDue());
}

INSTANTIATE_TEST_SUITE_P(Loop, AnimatedTurtleTest, ::testing::Bool());

} // namespace
} // namespace qm
