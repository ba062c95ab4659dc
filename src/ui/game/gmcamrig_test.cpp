#include "ui/game/gmcamrig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/game/neighbours/gmnbworld.h"

namespace {

// 75 degrees in radians.
constexpr float FOV = 1.3089970f;
constexpr float DEG = 3.1415927f / 180;

class GmCamRigTest : public testing::Test {
protected:
    void SetUp() override {
        RigInit(&rig, FOV);
        // The world is registered by address, so TearDown must unregister it before the fixture's
        // member goes away.
        GmNbWorldSet(&world);
    }
    void TearDown() override { GmNbWorldSet(nullptr); }
    // A rig holding still: wanted values equal the current ones.
    void Hold(float yaw, float pitch, float distance) {
        // With no gap between wanted and current values, smoothing has nothing to do and any
        // change comes from the rule under test.
        rig.yaw = rig.yawTarget = yaw;
        rig.pitch = rig.pitchTarget = pitch;
        rig.distance = rig.distanceTarget = distance;
    }
    void Update(const MathVec3 &focus, float dt = 0.1f, float rate = GMCAM_STANDARD_RATE) {
        // The direction (1, 0) is yaw 0, which puts the camera on the negative x side of the
        // focus.
        RigUpdate(&rig, &lines, dt, rate, focus, MathVec2{1, 0}, FOV);
    }

    GmCamRig rig;
    GmNbWorld world;
    TArray<MathVec3> lines{21};
};

TEST_F(GmCamRigTest, PitchCurveRunsFromTheMinimumToTheMaximumDistance) {
    EXPECT_NEAR(RigPitchCurve(&rig, 25), -22.5f * DEG, 1e-5f);
    EXPECT_NEAR(RigPitchCurve(&rig, 900), 30 * DEG, 1e-5f);
    // Distances outside 25 to 900 take the pitch limit at that end instead of running on along the
    // curve.
    EXPECT_NEAR(RigPitchCurve(&rig, 5), rig.pitchMin, 1e-6f);
    EXPECT_NEAR(RigPitchCurve(&rig, 5000), rig.pitchMax, 1e-6f);
    // Fastest near the minimum distance.
    const float early = RigPitchCurve(&rig, 75) - RigPitchCurve(&rig, 25);
    const float late = RigPitchCurve(&rig, 900) - RigPitchCurve(&rig, 850);
    // Both stretches are 50 long, so the pitch gained over each can be compared directly.
    EXPECT_GT(early, late * 5);
}

TEST_F(GmCamRigTest, FirstUpdateFillsTheYawsAndSnapsTheTrackers) {
    // Terrain and collision are switched off so that the expected positions follow from yaw, pitch
    // and distance alone.
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    RigUpdate(&rig, &lines, 0.1f, GMCAM_STANDARD_RATE, MathVec3{100, 200, -50}, MathVec2{0, 1}, FOV);
    // The direction (0, 1) is a quarter turn, so the yaw fills in as pi / 2 and the camera ends up
    // at a smaller y than the focus.
    EXPECT_NEAR(rig.yawTarget, 3.1415927f / 2, 1e-6f);
    EXPECT_EQ(rig.yaw, rig.yawTarget);
    EXPECT_EQ(rig.m_persistentAngle, rig.yawTarget);
    EXPECT_FLOAT_EQ(rig.focusTracker.current.x, 100);
    EXPECT_FLOAT_EQ(rig.focusTracker.current.z, -50);
    // The camera stands behind the focus along the yaw.
    EXPECT_LT(rig.positionTracker.current.y, 200);
    EXPECT_NEAR(rig.positionTracker.current.x, 100, 1e-3f);
    // The reset timer has run for exactly this one step, while the walk timer is still unset.
    EXPECT_FLOAT_EQ(rig.resetTimer, 0.1f);
    EXPECT_EQ(rig.walkTimer, GMCAM_UNSET);
}

TEST_F(GmCamRigTest, TheStandardRateIsEasedBackTo) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    // A rate other than the standard one applies at once, as 0.2 does here and 3 does at the end.
    Update(MathVec3{0, 0, -100}, 0.1f, 0.2f);
    EXPECT_FLOAT_EQ(rig.rate, 0.2f);
    Update(MathVec3{0, 0, -100}, 0.1f);
    // Going back to the standard rate takes time: one step of 0.1 gives 0.2 + 0.58 = 0.78.
    EXPECT_NEAR(rig.rate, 0.2f + 0.1f * 5.8f, 1e-6f);
    Update(MathVec3{0, 0, -100}, 0.1f, 3);
    EXPECT_FLOAT_EQ(rig.rate, 3);
}

TEST_F(GmCamRigTest, UnderTheFocusTheCameraStaysWithin60) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    // The pitch is -30 degrees, so the camera hangs below the focus by half its distance.
    Hold(0, -0.5235988f, 400);
    Update(MathVec3{0, 0, -1000});
    // 60 / sin 30 = 120, the longest distance that keeps the drop at 60.
    EXPECT_NEAR(rig.distance, 120, 1e-2f);
    // Not below the minimum distance.
    rig.minDistance = 150;
    Hold(0, -0.5235988f, 400);
    Update(MathVec3{0, 0, -1000});
    // The minimum distance wins over the drop limit: 150 leaves the camera 75 below the focus.
    EXPECT_NEAR(rig.distance, 150, 1e-3f);
}

TEST_F(GmCamRigTest, PlaneLiftRaisesFocusAndCameraTogether) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_COLLIDE;
    // Focus at 0 goes to -20; a pitch that puts the camera at -5 lifts all by -15.
    const float pitch = std::asin(-0.15f);
    // At distance 100 this pitch puts the camera 100 x 0.15 = 15 below the focus, at -20 + 15 =
    // -5.
    Hold(0, pitch, 100);
    Update(MathVec3{0, 0, 0});
    // The focus takes the same lift as the camera, -20 - 15 = -35, which keeps the angle between
    // them.
    EXPECT_NEAR(rig.focusTracker.current.z, -35, 1e-3f);
    EXPECT_NEAR(rig.positionTracker.current.z, -20, 1e-3f);
    // The far point shares the camera's height but lies on the other side of the focus, about 98.9
    // away along x against the camera's -98.9.
    EXPECT_NEAR(rig.farTracker.current.z, -20, 1e-3f);
    EXPECT_NEAR(rig.positionTracker.current.x, -100 * std::cos(pitch), 1e-3f);
    EXPECT_NEAR(rig.farTracker.current.x, 100 * std::cos(pitch), 1e-3f);
}

TEST_F(GmCamRigTest, ACameraBehindAnObstacleIsPulledInFrontOfIt) {
    rig.flags = GMCAM_FLAG_NO_TERRAIN;
    uint32_t queries = 0;
    // Reports a hit a quarter of the way along and checks that the rig asks with flags 4 and a
    // zero radius.
    world.segment = [&](const MathVec3 &, const MathVec3 &, uint32_t flags, float *fraction, float radius) {
        ++queries;
        EXPECT_EQ(flags, 4u);
        EXPECT_EQ(radius, 0.0f);
        *fraction = 0.25f;
        return true;
    };
    Hold(0, 0, 400);
    Update(MathVec3{0, 0, -100});
    EXPECT_EQ(queries, 1u);
    // A quarter of 400 leaves the camera 100 behind the focus.
    EXPECT_NEAR(rig.positionTracker.current.x, -100, 1e-3f);
    EXPECT_NEAR(rig.positionTracker.current.z, -100, 1e-3f);
    // Closer than 55 nothing is asked.
    Hold(0, 0, 50);
    rig.minDistance = 10;
    Update(MathVec3{0, 0, -100});
    // The count has not moved, so the update at distance 50 made no query.
    EXPECT_EQ(queries, 1u);
}

TEST_F(GmCamRigTest, TrackersJumpAt500AndSmoothBelow) {
    GmCamTracker t;
    // A fresh tracker takes its first goal as it stands.
    GmCamTrackerMove(&t, 0.05f, GMCAM_UNSET, 10, MathVec3{0, 0, 0}, true);
    EXPECT_FLOAT_EQ(t.current.x, 0);
    GmCamTrackerMove(&t, 0.05f, GMCAM_UNSET, 10, MathVec3{600, 0, 0}, true);
    // A gap of 600 is over the jump limit, so it is covered in a single step.
    EXPECT_FLOAT_EQ(t.current.x, 600);
    GmCamTrackerMove(&t, 0.05f, GMCAM_UNSET, 10, MathVec3{600 + 499, 0, 0}, true);
    // Rate 10 over 0.05 seconds covers half of the gap: 600 + 249.5 = 849.5.
    EXPECT_NEAR(t.current.x, 600 + 499 * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(t.goal.x, 1099);
    // A speed limit caps the step.
    GmCamTrackerMove(&t, 0.05f, 100, 10, MathVec3{1099, 0, 0}, true);
    // Half of the remaining 249.5 would be 124.75, but 100 per second over 0.05 seconds allows 5,
    // giving 854.5.
    EXPECT_NEAR(t.current.x, 600 + 499 * 0.5f + 5, 1e-3f);
}

TEST_F(GmCamRigTest, SphereRestsOnASlopedCell) {
    // Terrain z = 0.5 x over ten cells each way.
    world.rect[0] = 0, world.rect[1] = 0, world.rect[2] = 960, world.rect[3] = 960;
    world.columns = world.rows = 10;
    // Ten cells have eleven corners a side, added row by row, 96 apart.
    for (uint32_t r = 0; r <= 10; ++r)
        for (uint32_t c = 0; c <= 10; ++c)
            world.corners.push_back(0.5f * float(c) * 96);
    // 10 above the slope: raised until the sphere of 50 rests on it.
    MathVec3 p{500, 470, 240};
    GmCamPushOut(&p, 50);
    // The ground at x = 500 is at 250. A sphere of 50 on a slope of 0.5 needs 50 x sqrt(1.25) =
    // 55.9 of height, so z becomes about 194.1.
    EXPECT_NEAR(p.z, 250 - 50 * std::sqrt(1.25f), 1e-2f);
    EXPECT_FLOAT_EQ(p.x, 500);
    // High above it, or outside the map, nothing moves.
    MathVec3 high{500, 470, 100};
    // At z = 100 the point is 150 above the ground, well over the 55.9 needed.
    GmCamPushOut(&high, 50);
    EXPECT_FLOAT_EQ(high.z, 100);
    MathVec3 outside{-5, 470, 240};
    GmCamPushOut(&outside, 50);
    EXPECT_FLOAT_EQ(outside.z, 240);
}

TEST_F(GmCamRigTest, SlopeLiftRaisesTheLineOverNearTerrain) {
    const MathVec3 focus{0, 0, -20};
    world.profile = [&](const MathVec2 &from, const MathVec2 &to, TArray<MathVec3> *points) {
        // Steps per unit of the 400 distance, so that the second point lands 50 away whatever the
        // direction.
        const float dx = (to.x - from.x) / 400, dy = (to.y - from.y) / 400;
        points->Add(MathVec3{from.x, from.y, -20});
        points->Add(MathVec3{from.x + 50 * dx, from.y + 50 * dy, -120});  // 100 above the focus at 50
    };
    // s0 = -tan 0.2; the point at 50: z' = -100 - 50 x 40 / 400 = -105, s = -2.1.
    EXPECT_NEAR(GmCamSlopeLift(&rig, &lines, 1, 0, 0.2f, 400, focus), -std::atan(-2.1f), 1e-5f);
    // Nearer than 25 the terrain does not lift.
    world.profile = [&](const MathVec2 &from, const MathVec2 &, TArray<MathVec3> *points) {
        points->Add(MathVec3{from.x, from.y, -20});
        points->Add(MathVec3{from.x - 20, from.y, -120});
    };
    EXPECT_FLOAT_EQ(GmCamSlopeLift(&rig, &lines, 1, 0, 0.2f, 400, focus), 0.2f);
}

// Profiles come from map files: one too short, or one whose points turn
// back towards the focus, keeps the pitch.
TEST_F(GmCamRigTest, ABrokenTerrainProfileKeepsThePitch) {
    const MathVec3 focus{0, 0, -20};
    world.profile = [&](const MathVec2 &from, const MathVec2 &, TArray<MathVec3> *points) {
        points->Add(MathVec3{from.x, from.y, -20});
    };
    // One point spans no stretch of ground, and the pitch of 0.2 comes back as given.
    EXPECT_FLOAT_EQ(GmCamSlopeLift(&rig, &lines, 1, 0, 0.2f, 400, focus), 0.2f);
    world.profile = [&](const MathVec2 &from, const MathVec2 &, TArray<MathVec3> *points) {
        points->Add(MathVec3{from.x, from.y, -20});
        points->Add(MathVec3{from.x - 300, from.y, 500});    // low: no lift
        points->Add(MathVec3{from.x - 300, from.y, -1000});  // a cliff beyond the circle
        points->Add(MathVec3{from.x - 200, from.y, -500});   // back towards the focus
    };
    EXPECT_FLOAT_EQ(GmCamSlopeLift(&rig, &lines, 1, 0, 0.2f, 400, focus), 0.2f);
}

TEST_F(GmCamRigTest, YawPitchAndDistanceStepsKeepTheirLimits) {
    rig.flags = GMCAM_FLAG_REMEMBER;
    rig.yawTarget = rig.yaw = 3.0f;
    // 3.0 + 0.5 passes pi and wraps to about -2.78. The current yaw shifts by the same full turn,
    // to about -3.28, so the gap between them stays 0.5 and smoothing does not go the long way
    // round.
    RigAddYaw(&rig, 0.5f, false);
    EXPECT_NEAR(rig.yawTarget, 3.5f - 6.2831855f, 1e-5f);
    EXPECT_EQ(rig.m_persistentAngle, rig.yawTarget);
    // The current yaw is unwrapped to within pi of the wanted one.
    EXPECT_NEAR(rig.yaw, 3.0f - 6.2831855f, 1e-5f);
    rig.pitchMode = 0;
    RigAddPitch(&rig, 2, true);
    EXPECT_EQ(rig.pitchMode, 1u);
    // The step of 2 is cut to 54 degrees and, with the last argument true, reaches the current
    // pitch too.
    EXPECT_NEAR(rig.pitch, 0.9424779f, 1e-6f);
    RigAddDistance(&rig, 1000, false);
    EXPECT_EQ(rig.distanceTarget, 900.0f);
    // The remembered distance takes the limited value, not the 1000 that was asked for.
    EXPECT_EQ(rig.rememberedDistance, 900.0f);
    RigAddDistance(&rig, -2000, true);
    EXPECT_EQ(rig.distance, 25.0f);
    float tension = 0;
    // Agent 0 is refused, and the tension must be left as it was.
    EXPECT_FALSE(RigFaceAgent(&rig, 0, 7, &tension));
    EXPECT_EQ(tension, 0.0f);
}

TEST_F(GmCamRigTest, AngleSmoothingTakesTheShortWayRound) {
    // From 3.0 to -3.0 the short way is forward across pi, about 0.283; rate 5 over 0.1 seconds
    // covers half of it.
    EXPECT_NEAR(GmCamSmoothAngle(3.0f, -3.0f, 5, 0.1f), 3.0f + 0.5f * (6.2831855f - 6.0f), 1e-5f);
    // 20 x 0.1 = 2 would overshoot, so the step stops at the goal.
    EXPECT_NEAR(GmCamSmoothAngle(0.0f, 1.0f, 20, 0.1f), 1.0f, 1e-6f);
    // Whole turns are dropped: four turns plus 0.5 is already at the goal of 0.5.
    EXPECT_NEAR(GmCamSmoothAngle(4 * 6.2831855f + 0.5f, 0.5f, 1, 0.1f), 0.5f, 1e-4f);
}

}  // namespace
