#include "ui/game/controls/gmclock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "engine/gr/testsupport/grtestdev.h"

namespace {

constexpr float PI = 3.14159265f;
const FrameRect UNIT{0, 0, 1, 1};

struct Triangle {
    FramePoint a, b, c;
};

std::vector<Triangle> Fan(const CGmClock &clock) {
    const auto *set = static_cast<const CIGrDynasetBuffer *>(IGrDynasetFromHandle(clock.GetDynaset()));
    const auto *v = reinterpret_cast<const GmClockVertex *>(set->m_vertices.Ptr());
    std::vector<Triangle> fan;
    for (uint32_t i = 0; i + 2 < set->m_vertexCount; i += 3)
        fan.push_back({{v[i].x, v[i].y}, {v[i + 1].x, v[i + 1].y}, {v[i + 2].x, v[i + 2].y}});
    return fan;
}

void ExpectPoint(FramePoint got, FramePoint want, const char *what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
}

using GmClockTest = GrDeviceTest;

// The fan runs from the hand clockwise to twelve o'clock, one triangle per
// corner left; every triangle starts at the centre and continues where the
// last one ended.
TEST_F(GmClockTest, FanCoversWhatIsLeftOfTheTurnFromTheHandToTwelve) {
    struct Case {
        float elapsed, seconds;
        size_t triangles;
        FramePoint hand;
    };
    const Case cases[] = {
        {0, 8, 5, {0.5f, 1}},          // nothing run: the whole square, from the top middle
        {1, 8, 4, {1, 1}},             // exactly pi/4: row 1 (strict), the hand at the top-right corner
        {2, 8, 4, {1, 0.5f}},          // a quarter: the hand at three o'clock
        {4, 8, 3, {0.5f, 0}},          // a half: six o'clock
        {7.5f, 8, 1, {0.5f + 0.5f * std::tan(2 * PI * 7.5f / 8), 1}},  // the last slice before twelve
    };
    for (const Case &c : cases) {
        CGmClock clock(0);
        HGrModel model = clock.CreateModel(UNIT);
        clock.Set(c.elapsed, c.seconds);
        const std::vector<Triangle> fan = Fan(clock);
        ASSERT_EQ(fan.size(), c.triangles) << c.elapsed;
        ExpectPoint(fan[0].b, c.hand, "hand");
        for (size_t i = 0; i < fan.size(); ++i) {
            ExpectPoint(fan[i].a, {0.5f, 0.5f}, "centre");
            if (i)
                ExpectPoint(fan[i].b, fan[i - 1].c, "continues");
        }
        ExpectPoint(fan.back().c, {0.5f, 1}, "ends at twelve");
        HandleClose(HandleToRec(model));
    }
}

TEST_F(GmClockTest, WithoutATimeOrAtTheEndTheLastFanStays) {
    CGmClock clock(0);
    HGrModel model = clock.CreateModel(UNIT);
    EXPECT_TRUE(Fan(clock).empty());  // seconds 0: the angle is not a number
    clock.Set(2, 8);
    ASSERT_EQ(Fan(clock).size(), 4u);
    EXPECT_TRUE(clock.Advance(5));
    EXPECT_EQ(Fan(clock).size(), 1u);
    EXPECT_FALSE(clock.Advance(5));  // capped at the whole time: a full turn matches no row
    EXPECT_FLOAT_EQ(clock.GetElapsed(), 8);
    EXPECT_EQ(Fan(clock).size(), 1u);
    HandleClose(HandleToRec(model));
}

TEST_F(GmClockTest, SidePointsMeetTheBorderAndBadInputAsserts) {
    const FrameRect r{10, 20, 30, 40};
    ExpectPoint(CGmClock::GetSidePoint(r, 0, -1), {10, 30 + 10}, "side 0");
    ExpectPoint(CGmClock::GetSidePoint(r, 1, 0.5f), {20 - 5, 20}, "side 1");
    ExpectPoint(CGmClock::GetSidePoint(r, 2, 1), {30, 30 + 10}, "side 2");
    ExpectPoint(CGmClock::GetSidePoint(r, 3, 1), {30, 40}, "side 3");
    EXPECT_DEATH(CGmClock::GetSidePoint(r, 4, 1), "No valid case for switch variable 'side'");
    EXPECT_DEATH(CGmClock::GetSidePoint({1, 0, 0, 1}, 3, 1), "MathRectIsValid");
    CGmClock clock(1);
    EXPECT_DEATH(clock.Set(2, 1), "elapsedSeconds <= seconds");
}

TEST_F(GmClockTest, TheSharedMaterialLivesWithTheLastClock) {
    const uint32_t before = CGmClock::GetCount();
    auto *a = new CGmClock(1);
    auto *b = new CGmClock(1);
    EXPECT_EQ(CGmClock::GetCount(), before + 2);
    delete a;
    EXPECT_EQ(CGmClock::GetCount(), before + 1);
    HGrModel model = b->CreateModel(UNIT);  // still has its material
    EXPECT_NE(model, nullptr);
    HandleClose(HandleToRec(model));
    delete b;
    EXPECT_EQ(CGmClock::GetCount(), before);
}

}  // namespace
