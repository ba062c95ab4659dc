/*
 * Checks the glow first as plain arithmetic, through the alpha and part functions, and then as a
 * live frame. The frame test broadcasts render ticks with chosen durations instead of waiting, and
 * reads alpha and world transforms back from the model, so its checks depend on the running total
 * of the ticks before them.
 */
#include "ui/game/controls/gmctlskcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

TEST(GmCtlSkillCaptureMath, AlphaRisesOverATenthHoldsAndFallsOverTheLastTenth) {
    struct Case {
        float elapsed;
        uint32_t alpha;
    };
    // 0.15 s and 2.85 s are the midpoints of the two fades; 4 s shows that time past the end stays
    // transparent.
    const Case cases[] = {
        {0, 0}, {0.15f, 127}, {0.3f, 255}, {1.5f, 255}, {2.6f, 255}, {2.85f, 127}, {3, 0}, {4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmCtlSkillCaptureAlpha(c.elapsed), c.alpha) << c.elapsed;
}

TEST(GmCtlSkillCaptureMath, PartsTurnAndShrinkAtTheirOwnRates) {
    constexpr float PI = std::numbers::pi_v<float>;
    struct Case {
        uint32_t part;
        float f, angle, scale;
    };
    const Case cases[] = {
        {0, 0, 0, 1},          {0, 1, PI, 0.75f},        {1, 1, -3 * PI / 5, 0.75f},
        {1, 0.5f, -0.3f * PI, 0.875f}, {2, 0, 0, 1.5f}, {2, 1, PI / 2, 0.75f},
    };
    for (const Case &c : cases) {
        const GmCtlSkillCapturePart p = GmCtlSkillCaptureGetPart(c.part, c.f);
        EXPECT_NEAR(p.angle, c.angle, 1e-5f) << c.part << " at " << c.f;
        EXPECT_NEAR(p.scale, c.scale, 1e-5f) << c.part << " at " << c.f;
    }
}

class GmCtlSkillCaptureTest : public CtlTest {
protected:
    // Reaches the glow because it registered for this message when it was created.
    static void Render(float seconds) {
        const FrameMsgRenderBegin begin{seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
    }
};

TEST_F(GmCtlSkillCaptureTest, GlowDrawsOnLayer4FadesAndRemovesItselfAfterThreeSeconds) {
    const FrameId f = Make(GmCtlSkillCaptureProc, 0, {0, 0, 64, 64});
    EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u);
    Update();
    const HGrModel *models = nullptr;
    ASSERT_EQ(FrameContentGetModels(f, GM_CTL_SKILL_CAPTURE_LAYER, &models), 1u);
    for (uint32_t layer = 0; layer < 4; ++layer)
        EXPECT_EQ(FrameContentGetModels(f, layer, &models), 0u) << layer;
    ASSERT_EQ(FrameContentGetModels(f, GM_CTL_SKILL_CAPTURE_LAYER, &models), 1u);
    const HGrModel model = models[0];
    EXPECT_EQ(FrameTestModelAlpha(model), 0u);
    Render(0.3f);
    // The fade-in ends at a tenth of 3 s, so this one tick brings full alpha.
    EXPECT_EQ(FrameTestModelAlpha(model), 255u);
    // Halfway: each part centred on the frame, at its own size and turn
    // (about the axis into the screen).
    Render(1.2f);
    for (uint32_t p = 0; p < 3; ++p) {
        const GmCtlSkillCapturePart part = GmCtlSkillCaptureGetPart(p, 0.5f);
        const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(model), p);
        EXPECT_NEAR(m->m[0][3], 32, 0.01f) << p;
        EXPECT_NEAR(m->m[1][3], 32, 0.01f) << p;
        // For part 0 the scale is 0.8 * 64 * 0.875 = 44.8. Its angle is a quarter turn, so m[0][0]
        // is near 0 and m[1][0] near 44.8.
        const float scale = 0.8f * 64 * part.scale;
        EXPECT_NEAR(m->m[0][0], scale * std::cos(part.angle), 0.01f) << p;
        EXPECT_NEAR(m->m[1][0], scale * std::sin(part.angle), 0.01f) << p;
    }
    Render(1.5f);
    ASSERT_TRUE(FrameIsValid(f));  // exactly 3 s: transparent, still there
    EXPECT_EQ(FrameTestModelAlpha(model), 0u);
    // The smallest step past 3 s is enough, as the end test is a strict comparison.
    Render(0.001f);
    EXPECT_FALSE(FrameIsValid(f));
}

}  // namespace
