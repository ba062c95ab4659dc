// The compass's agents and quest marker headless: who gets a dot, the
// target ring, the player's arrow on the fixed dial, the quest marker and
// its rim arrow, and the burst's spring and fade.
#include "ui/game/compass/compasstarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/gr/grdyn.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "pref/prapi.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/testsupport/compasstestmission.h"
#include "ui/game/gmcontext.h"
#include "ui/game/map/maplayerobserver.h"

namespace {

// The square is 128 units a side with its middle at (64, 78). Expected positions below follow from
// that, such as the rim at 64 + 52, where 52 is 0.40625 * 128.
constexpr float RECT[4] = {0, 14, 128, 142};
constexpr float CENTRE[2] = {1000, 1500};
// Passed as both rotation and camera direction. With it north is up and east is right on the dial,
// and y grows upwards.
constexpr float UP[2] = {0, 1};
constexpr uint32_t PLAYER = CHAR_CLASS_PLAYER_BASE + 2;

class CompassTargetTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GmContextCreate();  // the agent views
        m_client = std::make_unique<CharCliTestWorld>();
        m_wire = std::make_unique<CharTestWire>();
        m_mission = std::make_unique<CCompassTestMission>();
        // The fixed-dial preference is not part of the fixture's own state, so its value is kept
        // here and put back in TearDown.
        m_fixed = PrefGetFlag(COMPASS_PREF_FIXED_DIAL);
    }
    void TearDown() override {
        PrefSetFlag(COMPASS_PREF_FIXED_DIAL, m_fixed);
        AvSelectSetManualTarget(0);
        // The target goes before the mission, the agent world, the context and the device it was
        // built on, roughly the reverse of SetUp.
        m_target.reset();
        m_mission.reset();
        m_wire.reset();
        m_client.reset();
        GmContextDestroy();
        // Null when SetUp stopped at its assertion, since gtest runs TearDown even then.
        if (m_device)
            GrDeviceDestroy(m_device);
        DdiRecReset();
        FrameTest::TearDown();
    }
    void Open() { m_target = std::make_unique<CCompassTarget>(0, RECT); }
    // An agent stands in targets once per group it matches, so the count can be above 1.
    uint32_t Dots(uint32_t agent) const {
        return uint32_t(std::count(m_target->targets.Ptr(), m_target->targets.Term(), agent));
    }
    // The number of dots an agent in range should have, worked out from the filter masks alone
    // without looking at m_target.
    static uint32_t Groups(uint32_t agent) {
        uint32_t n = 0;
        for (const MapObserverGroup &g : MAP_OBSERVER_GROUP_TABLE)
            n += AvMatchesFilter(agent, g.mask) ? 1 : 0;
        return n;
    }

    std::unique_ptr<CharCliTestWorld> m_client;
    std::unique_ptr<CharTestWire> m_wire;
    std::unique_ptr<CCompassTestMission> m_mission;
    std::unique_ptr<CCompassTarget> m_target;
    uint32_t m_fixed = 0;
    HGrDevice m_device = nullptr;
};

TEST_F(CompassTargetTest, AgentsUpToTheRimGetDotsAndTheTargetARing) {
    m_client->Enter(41, PLAYER, 0, CENTRE[0] + 4500, CENTRE[1]);  // exactly at 0.40625 of the dial
    // One unit past the limit: the range test has to take in 4500 and leave out 4501.
    m_client->Enter(42, PLAYER, 0, CENTRE[0] + 4501, CENTRE[1]);
    m_client->Enter(43, PLAYER, 0, CENTRE[0], CENTRE[1] - 1000);
    ASSERT_TRUE(AvAgentExists(41));
    ASSERT_GE(Groups(41), 1u);
    Open();
    m_target->Update(CENTRE, UP, UP, 0);
    EXPECT_EQ(Dots(41), Groups(41));
    EXPECT_EQ(Dots(42), 0u);
    EXPECT_EQ(Dots(43), Groups(43));
    const auto *set = static_cast<const CIGrDynasetBuffer *>(IGrDynasetFromHandle(m_target->dotSet));
    // Each entry of targets is one quad: four corners, and six indices for its two triangles.
    EXPECT_EQ(set->m_vertexCount, 4 * m_target->targets.Count());
    EXPECT_EQ(set->m_index.Count(), 6 * m_target->targets.Count());
    // Agent 43, 1000 units south: below the centre, drawn e = 3 units either side.
    const auto *v = reinterpret_cast<const CCompassTarget::Vertex *>(set->m_vertices.Ptr());
    // Quads stand in the order of targets, so entry n starts at vertex 4n. The first entry found
    // for 43 is enough.
    const uint32_t at = uint32_t(std::find(m_target->targets.Ptr(), m_target->targets.Term(), 43u) -
                                 m_target->targets.Ptr());
    EXPECT_NEAR(v[4 * at].x, 64 - 3, 1e-3f);
    // The first corner is the top left one. 1000 units are 1000 / 4500 * 52 = 11.56 on the dial,
    // so y is 78 - 11.56 + 3, about 69.44.
    EXPECT_NEAR(v[4 * at].y, 78 - 1000 * COMPASS_DIAL_SCALE * 128 + 3, 1e-3f);
    EXPECT_EQ(m_target->ringShown, 0u);
    // Selecting an agent is not enough for a ring: 42 lies beyond the dial, so ringShown has to
    // drop back from 1 to 0.
    for (auto [agent, ring] : {std::pair{43u, 1u}, {42u, 0u}}) {
        AvSelectSetManualTarget(agent);
        m_target->Update(CENTRE, UP, UP, 0);
        EXPECT_EQ(m_target->ringShown, ring) << agent;
    }
}

TEST_F(CompassTargetTest, TheFixedDialDrawsThePlayerAsAnArrowNotADot) {
    m_client->EnterControlled(50, 7);
    ASSERT_EQ(AvGetControlledAgent(), 50u);
    float p[3];
    AvGetPosition(p, 50);
    // Centring the dial on the player keeps agent 50 in range, so the preference alone decides
    // between dots and arrow.
    const float centre[2] = {p[0], p[1]};
    Open();
    PrefSetFlag(COMPASS_PREF_FIXED_DIAL, 0);
    m_target->Update(centre, UP, UP, 0);
    EXPECT_EQ(m_target->arrowShown, 0u);
    EXPECT_EQ(Dots(50), Groups(50));
    // Changed on a live target, so Update has to read the preference itself and not rely on its
    // value at construction.
    PrefSetFlag(COMPASS_PREF_FIXED_DIAL, 1);
    m_target->Update(centre, UP, UP, 0);
    EXPECT_EQ(m_target->arrowShown, 1u);
    EXPECT_EQ(Dots(50), 0u);
}

TEST_F(CompassTargetTest, AFarQuestIsAPulsingRimArrowAndANearOneAFadedSpinningMarker) {
    Open();
    const float far[2] = {CENTRE[0] + 4600, CENTRE[1]};
    m_target->SetQuestMarker(3, far, false);
    float lo = 10, hi = 0;
    // 64 steps of a quarter second give samples close to both ends of the pulse, which the bounds
    // of 1.45 and 1.55 below depend on.
    for (int i = 0; i < 64; ++i) {
        m_target->Update(CENTRE, UP, UP, 0.25f);
        ASSERT_EQ(m_target->questOnRim, 1u);
        lo = std::min(lo, m_target->questScale);
        hi = std::max(hi, m_target->questScale);
        EXPECT_EQ(m_target->questArgb, 0xFFFFFFFFu);
    }
    EXPECT_GE(lo, 1.4f);
    EXPECT_LE(hi, 1.6f);
    EXPECT_LT(lo, 1.45f);
    EXPECT_GT(hi, 1.55f);
    // On the rim towards the east, the arrow's angle pointing there.
    EXPECT_NEAR(m_target->questAt[0], 64 + 52, 0.25f);
    EXPECT_NEAR(m_target->questAt[1], 78, 1e-3f);
    EXPECT_NEAR(m_target->questAngle, 0, 1e-5f);
    const float near[2] = {CENTRE[0] + 500, CENTRE[1]};
    m_target->SetQuestMarker(3, near, false);
    m_target->Update(CENTRE, UP, UP, 1);
    // Read after the update, so the angle and scale expected below use the same phase the marker
    // was drawn with, whatever its rate.
    const float phase = m_target->phase;
    EXPECT_EQ(m_target->questOnRim, 0u);
    // 500 units are 500 / 4500 * 0.40625 = 0.0451 of the dial. Divided by COMPASS_QUEST_FADE that
    // is 0.444, and 0.444 * 255 = 113.3 gives alpha 113 over plain white.
    EXPECT_EQ(m_target->questArgb, 113u << 24 | 0xFFFFFF);
    EXPECT_NEAR(m_target->questAngle, phase, 1e-5f);
    EXPECT_NEAR(m_target->questScale, 1 + 0.2f * std::sin(8 * phase), 1e-5f);
    // Hiding keeps the quest id; the marker is seen to be gone after the next update.
    m_target->HideQuestMarker();
    EXPECT_EQ(m_target->QuestId(), 3u);
    m_target->Update(CENTRE, UP, UP, 1);
    EXPECT_EQ(m_target->questShown, 0u);
}

// Runs on a bare struct with a null model and no fixture, so the step has to do its sums without a
// device.
TEST(CompassQuestEffect, TheBurstGrowsFadesAndEndsAfterASecond) {
    CCompassQuestEffect e;
    e.baseSize = 65;
    float peak = 0;
    uint32_t steps = 0;
    while (!CompassQuestEffectUpdate(&e, 0.05f, 65, 65)) {
        peak = std::max(peak, e.scale);
        ++steps;
        // Stops a burst that never reports its end: 40 steps would be two seconds, twice its
        // length.
        ASSERT_LT(steps, 40u);
        if (e.age > 0.2f && e.age < 0.85f) {
            // Between fading in and fading out the alpha holds at floor(0.85 * 255) = 216.
            EXPECT_EQ(e.argb >> 24, uint32_t(std::floor(0.85f * 255))) << e.age;
        }
    }
    EXPECT_GT(peak, 0.5f);
    // The spring may approach its target scale of 1 but not overshoot it.
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(e.age, 1.0f);
    EXPECT_EQ(e.argb >> 24, 0u);  // faded out at the end
}

}  // namespace
