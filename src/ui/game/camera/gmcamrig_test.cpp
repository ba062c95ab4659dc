#include "ui/game/camera/gmcamrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "base/rtl/rtlprop.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/map/testsupport/mapterraintest.h"

namespace {

constexpr float FOV = 1.3089970f;
constexpr float DEG = 3.1415927f / 180;

class GmCamRigTest : public testing::Test {
protected:
    void SetUp() override {
        RigInit(&rig, FOV);
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        m_previousProp = PropContextGet();
        PropContextSet(m_prop);
    }
    void TearDown() override {
        MapTestUnload();
        PropContextSet(m_previousProp);
        PropContextDestroy(m_prop);
    }
    // The default map with its terrain shaped by the function; its
    // rectangle.
    static MapRect ShapedMap(const std::function<float(float x, float y)> &height) {
        MapTestLoadDefault();
        MapTestShapeTerrain(height);
        MapRect rect;
        return *MapGetRect(&rect);
    }
    // The pitch 0.2 at 400 from a focus 20 above 0, lifted over the profile.
    static float Lift(std::initializer_list<MathVec3> points) {
        TArray<MathVec3> line;
        for (const MathVec3 &p : points)
            line.Add(p);
        return GmCamLiftOverProfile(line, 0.2f, 400, MathVec3{0, 0, -20});
    }
    // A rig holding still: wanted values equal the current ones.
    void Hold(float yaw, float pitch, float distance) {
        rig.yaw = rig.yawTarget = yaw;
        rig.pitch = rig.pitchTarget = pitch;
        rig.distance = rig.distanceTarget = distance;
    }
    void Update(const MathVec3 &focus, float dt = 0.1f, float rate = GMCAM_STANDARD_RATE) {
        RigUpdate(&rig, &lines, dt, rate, focus, MathVec2{1, 0}, FOV);
    }

    GmCamRig rig;
    TArray<MathVec3> lines{21};
    PropContext *m_prop = nullptr, *m_previousProp = nullptr;
};

TEST_F(GmCamRigTest, PitchCurveRunsFromTheMinimumToTheMaximumDistance) {
    EXPECT_NEAR(RigPitchCurve(&rig, 25), -22.5f * DEG, 1e-5f);
    EXPECT_NEAR(RigPitchCurve(&rig, 900), 30 * DEG, 1e-5f);
    EXPECT_NEAR(RigPitchCurve(&rig, 5), rig.pitchMin, 1e-6f);
    EXPECT_NEAR(RigPitchCurve(&rig, 5000), rig.pitchMax, 1e-6f);
    // Fastest near the minimum distance.
    const float early = RigPitchCurve(&rig, 75) - RigPitchCurve(&rig, 25);
    const float late = RigPitchCurve(&rig, 900) - RigPitchCurve(&rig, 850);
    EXPECT_GT(early, late * 5);
}

TEST_F(GmCamRigTest, FirstUpdateFillsTheYawsAndSnapsTheTrackers) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    RigUpdate(&rig, &lines, 0.1f, GMCAM_STANDARD_RATE, MathVec3{100, 200, -50}, MathVec2{0, 1}, FOV);
    EXPECT_NEAR(rig.yawTarget, 3.1415927f / 2, 1e-6f);
    EXPECT_EQ(rig.yaw, rig.yawTarget);
    EXPECT_EQ(rig.m_persistentAngle, rig.yawTarget);
    EXPECT_FLOAT_EQ(rig.focusTracker.current.x, 100);
    EXPECT_FLOAT_EQ(rig.focusTracker.current.z, -50);
    // The camera stands behind the focus along the yaw.
    EXPECT_LT(rig.positionTracker.current.y, 200);
    EXPECT_NEAR(rig.positionTracker.current.x, 100, 1e-3f);
    EXPECT_FLOAT_EQ(rig.resetTimer, 0.1f);
    EXPECT_EQ(rig.walkTimer, GMCAM_UNSET);
}

TEST_F(GmCamRigTest, TheStandardRateIsEasedBackTo) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    Update(MathVec3{0, 0, -100}, 0.1f, 0.2f);
    EXPECT_FLOAT_EQ(rig.rate, 0.2f);
    Update(MathVec3{0, 0, -100}, 0.1f);
    EXPECT_NEAR(rig.rate, 0.2f + 0.1f * 5.8f, 1e-6f);
    Update(MathVec3{0, 0, -100}, 0.1f, 3);
    EXPECT_FLOAT_EQ(rig.rate, 3);
}

TEST_F(GmCamRigTest, UnderTheFocusTheCameraStaysWithin60) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    Hold(0, -0.5235988f, 400);
    Update(MathVec3{0, 0, -1000});
    EXPECT_NEAR(rig.distance, 120, 1e-2f);
    // Not below the minimum distance.
    rig.minDistance = 150;
    Hold(0, -0.5235988f, 400);
    Update(MathVec3{0, 0, -1000});
    EXPECT_NEAR(rig.distance, 150, 1e-3f);
}

TEST_F(GmCamRigTest, PlaneLiftRaisesFocusAndCameraTogether) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    // Focus at 0 goes to -20; a pitch that puts the camera at -5 lifts all by -15.
    const float pitch = std::asin(-0.15f);
    Hold(0, pitch, 100);
    Update(MathVec3{0, 0, 0});
    EXPECT_NEAR(rig.focusTracker.current.z, -35, 1e-3f);
    EXPECT_NEAR(rig.positionTracker.current.z, -20, 1e-3f);
    EXPECT_NEAR(rig.farTracker.current.z, -20, 1e-3f);
    EXPECT_NEAR(rig.positionTracker.current.x, -100 * std::cos(pitch), 1e-3f);
    EXPECT_NEAR(rig.farTracker.current.x, 100 * std::cos(pitch), 1e-3f);
}

TEST_F(GmCamRigTest, ACameraBehindAnObstacleIsPulledInFrontOfIt) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN;
    // Far below the ground stays out of the way; across the camera's line
    // stand a solid of the class the camera keeps in front of (4) from 20 to
    // 30 behind the focus, and one of another class nearer.
    const MapRect r = ShapedMap([](float, float) { return 1000.0f; });
    const float x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
    ASSERT_TRUE(MapTestSetSight(MapwSightBoxesChunk({{{x - 30, y - 10, -110}, {x - 20, y + 10, -90}, 0x4},
                                                     {{x - 15, y - 10, -110}, {x - 10, y + 10, -90}, 0x8}})));
    Hold(0, 0, 400);
    Update(MathVec3{x, y, -100});
    EXPECT_NEAR(rig.positionTracker.current.x, x - 20, 1e-2f);
    EXPECT_NEAR(rig.positionTracker.current.z, -100, 1e-3f);
    // Closer than 55 nothing is asked: the camera stays behind the solid.
    Hold(0, 0, 50);
    rig.minDistance = 10;
    Update(MathVec3{x, y, -100});
    EXPECT_NEAR(rig.positionTracker.goal.x, x - 50, 1e-3f);
}

TEST_F(GmCamRigTest, TrackersJumpAt500AndSmoothBelow) {
    GmCamTracker t;
    GmCamTrackerMove(&t, 0.05f, GMCAM_UNSET, 10, MathVec3{0, 0, 0}, true);
    EXPECT_FLOAT_EQ(t.current.x, 0);
    GmCamTrackerMove(&t, 0.05f, GMCAM_UNSET, 10, MathVec3{600, 0, 0}, true);
    EXPECT_FLOAT_EQ(t.current.x, 600);
    GmCamTrackerMove(&t, 0.05f, GMCAM_UNSET, 10, MathVec3{600 + 499, 0, 0}, true);
    EXPECT_NEAR(t.current.x, 600 + 499 * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(t.goal.x, 1099);
    // A speed limit caps the step.
    GmCamTrackerMove(&t, 0.05f, 100, 10, MathVec3{1099, 0, 0}, true);
    EXPECT_NEAR(t.current.x, 600 + 499 * 0.5f + 5, 1e-3f);
}

TEST_F(GmCamRigTest, SphereRestsOnASlopedCell) {
    // Terrain z = 0.5 x from the map's west edge.
    MapTestLoadDefault();
    MapRect r;
    MapGetRect(&r);
    MapTestShapeTerrain([&](float x, float) { return 0.5f * (x - r.x0); });
    // 10 above the slope: raised until the sphere of 50 rests on it.
    const float ground = MapGetTerrainAltitude(MathVec2{r.x0 + 500, r.y1 - 470}, 0);
    EXPECT_NEAR(ground, 250, 1);
    MathVec3 p{r.x0 + 500, r.y1 - 470, ground - 10};
    GmCamPushOut(&p, 50);
    EXPECT_NEAR(p.z, ground - 50 * std::sqrt(1.25f), 1e-2f);
    EXPECT_FLOAT_EQ(p.x, r.x0 + 500);
    // High above it, or outside the map, nothing moves.
    MathVec3 high{r.x0 + 500, r.y1 - 470, 100};
    GmCamPushOut(&high, 50);
    EXPECT_FLOAT_EQ(high.z, 100);
    MathVec3 outside{r.x0 - 5, r.y1 - 470, 240};
    GmCamPushOut(&outside, 50);
    EXPECT_FLOAT_EQ(outside.z, 240);
}

TEST_F(GmCamRigTest, SlopeLiftRaisesTheLineOverNearTerrain) {
    const MathVec3 focus{0, 0, -20};
    // s0 = -tan 0.2; the point at 50: z' = -100 - 50 x 40 / 400 = -105, s = -2.1.
    EXPECT_NEAR(Lift({{0, 0, -20}, {-50, 0, -120}}), -std::atan(-2.1f), 1e-5f);
    // Nearer than 25 the terrain does not lift.
    EXPECT_FLOAT_EQ(Lift({{0, 0, -20}, {-20, 0, -120}}), 0.2f);
    // Without a map the ground is flat at 0, just under this focus: no lift.
    EXPECT_FLOAT_EQ(GmCamSlopeLift(&rig, &lines, 1, 0, 0.2f, 400, focus), 0.2f);
}

// Profiles come from map files: one too short, or one whose points turn
// back towards the focus, keeps the pitch.
TEST_F(GmCamRigTest, ABrokenTerrainProfileKeepsThePitch) {
    EXPECT_FLOAT_EQ(Lift({{0, 0, -20}}), 0.2f);
    EXPECT_FLOAT_EQ(Lift({{0, 0, -20},
                          {-300, 0, 500},     // low: no lift
                          {-300, 0, -1000},   // a cliff beyond the circle
                          {-200, 0, -500}}),  // back towards the focus
                    0.2f);
}

TEST_F(GmCamRigTest, YawPitchAndDistanceStepsKeepTheirLimits) {
    rig.flags = GMCAM_FLAG_REMEMBER;
    rig.yawTarget = rig.yaw = 3.0f;
    RigAddYaw(&rig, 0.5f, false);
    EXPECT_NEAR(rig.yawTarget, 3.5f - 6.2831855f, 1e-5f);
    EXPECT_EQ(rig.m_persistentAngle, rig.yawTarget);
    // The current yaw is unwrapped to within pi of the wanted one.
    EXPECT_NEAR(rig.yaw, 3.0f - 6.2831855f, 1e-5f);
    rig.pitchMode = 0;
    RigAddPitch(&rig, 2, true);
    EXPECT_EQ(rig.pitchMode, 1u);
    EXPECT_NEAR(rig.pitch, 0.9424779f, 1e-6f);
    RigAddDistance(&rig, 1000, false);
    EXPECT_EQ(rig.distanceTarget, 900.0f);
    EXPECT_EQ(rig.rememberedDistance, 900.0f);
    RigAddDistance(&rig, -2000, true);
    EXPECT_EQ(rig.distance, 25.0f);
    float tension = 0;
    EXPECT_FALSE(RigFaceAgent(&rig, 0, 7, &tension));
    EXPECT_EQ(tension, 0.0f);
}

TEST_F(GmCamRigTest, AngleSmoothingTakesTheShortWayRound) {
    EXPECT_NEAR(GmCamSmoothAngle(3.0f, -3.0f, 5, 0.1f), 3.0f + 0.5f * (6.2831855f - 6.0f), 1e-5f);
    EXPECT_NEAR(GmCamSmoothAngle(0.0f, 1.0f, 20, 0.1f), 1.0f, 1e-6f);
    EXPECT_NEAR(GmCamSmoothAngle(4 * 6.2831855f + 0.5f, 0.5f, 1, 0.1f), 0.5f, 1e-4f);
}

}  // namespace
