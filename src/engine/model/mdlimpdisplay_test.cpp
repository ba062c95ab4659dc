/*
 * Checks how a model beyond its impostor distance is shown as a flat quad and how the model itself
 * comes back. Each display test writes a model, places it and runs a display step into a list that
 * is emptied first, then judges by the returned flag, the fade weight and whether the quad was
 * listed. Fading follows the model clock, so the cross-fade test moves the view, advances the
 * clock and then displays, in that order. Other tests cover the octant choice, a pool without room
 * and target sets shared between instances.
 */
#include "engine/model/testsupport/mdlimptest.h"

#include "base/rtl/rtlarray.h"
#include "engine/gr/grmodel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class MdlImpDisplayTest : public MdlImpTest {
protected:
    // Impostor distance 1000; created with the materials counted ready.
    HModel CreateFar(float x, float y) { return Create(Write(1), x, y, 0, MODEL_CREATE_NO_FADE_IN); }
    // True means the impostor stands in alone; false means the model has to be drawn, with or
    // without the quad. Emptying the list keeps a quad from an earlier call from satisfying
    // QuadListed.
    bool Display(HModel h, uint32_t flags = 0) {
        list.SetCount(0);
        return ImpostorDisplay(Of(h), &list, flags);
    }
    bool QuadListed(HModel h) {
        const HGrModel quad = ImpostorGet(Of(h)->m_impostor)->quad;
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list[i] == quad)
                return true;
        return false;
    }
    // Read as signed so that the weight before the first display shows as -1, which is distinct
    // from 0, a fully faded impostor.
    static int32_t Weight(HModel h) { return int32_t(ImpostorGetFadeWeight(Of(h)->m_impostor)); }

    TArray<HGrModel> list{8};
};

// Octants count from -x over +y to +x and back below. A direction with x = 0 belongs to the
// positive x side: (0, 1) gives 2, not 1.
TEST_F(MdlImpDisplayTest, OctantOfADirection) {
    struct Case {
        float x, y;
        uint32_t angle;
    };
    const Case cases[] = {
        {0.5f, 0.8f, 2}, {-0.9f, 0.1f, 0}, {0.9f, -0.1f, 4}, {-0.5f, 0.8f, 1}, {0.5f, -0.8f, 5},
        {-0.5f, -0.8f, 6}, {0.9f, 0.1f, 3}, {-0.9f, -0.1f, 7}, {0, 1, 2}, {0, -1, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImpostorOctant(c.x, c.y), c.angle) << c.x << ", " << c.y;
}

TEST_F(MdlImpDisplayTest, FirstSeenFarShowsTheImpostorAtOnce) {
    ImpostorsInitialize();
    HModel h = CreateFar(2000, 0);
    EXPECT_EQ(Weight(h), -1);
    EXPECT_TRUE(Display(h));
    EXPECT_EQ(Weight(h), 150000);
    EXPECT_TRUE(QuadListed(h));
    EXPECT_EQ(list.Count(), 1u);
    // The eye sees the model along +x: angle 0's cell was captured.
    const ImpostorTarget &t = SetOf(h)->targets[ImpostorOctant(1, 0)];
    EXPECT_EQ(t.status, IMP_STATUS_HELD);
    EXPECT_EQ(ImpostorGet(Of(h)->m_impostor)->shownMtl, t.mtl);
    // Repack counts requests only when their stamp equals the clock it is given, so count and
    // stamp have to be written together.
    EXPECT_EQ(t.requestCount, 1u);
    EXPECT_EQ(t.requestStamp, ModelGetClock());
    // The cell is sampled 0.006 inside its edges, upside down.
    const GrMatrix &tex = IGrModelFromHandle(ImpostorGet(Of(h)->m_impostor)->quad)->m_textureTransforms[0];
    // For a cell from 0 to 0.25 on both axes, u runs from 0.006 to 0.244 and v from 0.994 down to
    // 0.756.
    EXPECT_NEAR(tex.m[0][0], t.cell[2] - t.cell[0] - 0.012f, 1e-6f);
    EXPECT_NEAR(tex.m[1][1], -(t.cell[3] - t.cell[1] - 0.012f), 1e-6f);
    EXPECT_NEAR(tex.m[0][3], t.cell[0] + 0.006f, 1e-6f);
    EXPECT_NEAR(tex.m[1][3], 1 - (t.cell[1] + 0.006f), 1e-6f);
    HandleClose(HandleToRec(h));
}

// From the frame the model comes inside its switch distance, the impostor's
// alpha falls and the model's rises linearly over 1.5 s of model time.
TEST_F(MdlImpDisplayTest, WalkingCloserCrossFadesOverOneAndAHalfSeconds) {
    ImpostorsInitialize();
    HModel h = CreateFar(2000, 0);
    ASSERT_TRUE(Display(h));
    ModelSetView(1500, 0, 0, 1, 0, 0);  // 500 away: inside
    struct Step {
        uint32_t ticks;
        int32_t weight;
        uint32_t modelAlpha;
        bool impostorOnly;
    };
    // The weight is 150000 less the ticks spent inside, stopping at 0. The quad's alpha is 255 *
    // weight / 150000 cut to a whole number and the model gets the rest: 75000 gives 127 and 128.
    // The first step adds no ticks, so the quad still stands alone although the eye is already
    // inside.
    const Step steps[] = {
        {0, 150000, 0, true},      {30000, 120000, 51, false}, {45000, 75000, 128, false},
        {60000, 15000, 230, false}, {15000, 0, 255, false},     {10000, 0, 255, false},
    };
    for (const Step &s : steps) {
        ModelTickTicks(s.ticks);
        EXPECT_EQ(Display(h), s.impostorOnly) << s.ticks;
        EXPECT_EQ(Weight(h), s.weight) << s.ticks;
        if (s.weight && !s.impostorOnly) {
            EXPECT_EQ(Of(h)->m_appliedOpacity, s.modelAlpha) << s.weight;
            EXPECT_EQ(ImpostorGet(Of(h)->m_impostor)->alpha, 255 - s.modelAlpha) << s.weight;
        }
        EXPECT_EQ(QuadListed(h), s.weight != 0) << s.weight;
    }
    EXPECT_EQ(Of(h)->m_appliedOpacity, 255u);
    // Back out: the impostor fades in again, and the update that keeps the
    // level of detail freezes the fade.
    ModelSetView(0, 0, 0, 1, 0, 0);
    ModelTickTicks(50000);
    EXPECT_FALSE(Display(h));
    EXPECT_EQ(Weight(h), 50000);
    ModelTickTicks(50000);
    EXPECT_FALSE(Display(h, MODEL_UPDATE_KEEP_LOD));
    EXPECT_EQ(Weight(h), 50000);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlImpDisplayTest, NoRoomAndNoCellDrawsTheModel) {
    ImpostorSheetsCreate(1, 32, 32);
    HModel other = Create(Write(2), 0, 0);
    // This cell fills the only sheet, so the far model below finds no place for its own.
    ASSERT_TRUE(ImpostorCellAcquire(ImpostorGet(Of(other)->m_impostor)->targetId, 0));
    HModel h = CreateFar(2000, 0);
    EXPECT_FALSE(Display(h));
    EXPECT_EQ(Weight(h), 0);
    EXPECT_EQ(list.Count(), 0u);
    ModelTickTicks(100000);
    EXPECT_FALSE(Display(h));
    EXPECT_EQ(Weight(h), 0);
    HandleClose(HandleToRec(h));
    HandleClose(HandleToRec(other));
}

TEST_F(MdlImpDisplayTest, TurningChangesTheSetOnlyAcrossAnOctant) {
    ImpostorsInitialize();
    HModel h = CreateFar(2000, 0);
    auto turn = [&](float degrees) {
        const float r = degrees * 3.14159265f / 180, f[3] = {std::sin(r), std::cos(r), 0};
        ModelSetPosition(h, Of(h)->m_position, f);
        return ImpostorGet(Of(h)->m_impostor)->targetId;
    };
    // Octant 2 spans 0 to 45 degrees from +y towards +x.
    const uint32_t first = turn(5);
    EXPECT_EQ(ImpostorSetGet(first)->angleKey, 2u);
    EXPECT_EQ(turn(35), first);
    // Another instance keeps the first set alive across the switch.
    HModel other = CreateFar(-2000, 0);
    EXPECT_EQ(ImpostorGet(Of(other)->m_impostor)->targetId, first);
    EXPECT_EQ(ImpostorSetGet(first)->count, 2u);
    // ImpostorSetRelease recycles the id of a set nobody uses, so differing ids prove a switch
    // only while the first set is still held.
    const uint32_t second = turn(65);
    EXPECT_NE(second, first);
    EXPECT_EQ(ImpostorSetGet(second)->angleKey, 3u);
    EXPECT_EQ(ImpostorSetGet(second)->count, 1u);
    EXPECT_EQ(ImpostorSetGet(first)->count, 1u);
    HandleClose(HandleToRec(other));
    EXPECT_TRUE(Display(h));
    HandleClose(HandleToRec(h));
}

TEST_F(MdlImpDisplayTest, UprightModelsHaveNoTilt) {
    ImpostorsInitialize();
    HModel h = CreateFar(2000, 0);
    const ModelImpostor *imp = ImpostorGet(Of(h)->m_impostor);
    // A quaternion and its negative are the same rotation, hence the absolute value of the last
    // component.
    for (const float *q : {imp->tiltA, imp->tiltB}) {
        EXPECT_FLOAT_EQ(q[0], 0);
        EXPECT_FLOAT_EQ(q[1], 0);
        EXPECT_FLOAT_EQ(q[2], 0);
        EXPECT_FLOAT_EQ(std::fabs(q[3]), 1);
    }
    HandleClose(HandleToRec(h));
}

}  // namespace
