/*
 * Checks the camera arithmetic on plain records, with no frame system or graphics device. Most
 * cases start from InMode, which leaves the current values at their initial state while the
 * targets already belong to the chosen mode; several expected numbers depend on that gap. Input
 * and steps are then applied by hand and the record is read back. Stored and clamped values are
 * mostly compared exactly, while smoothed or trigonometric ones get a tolerance.
 */
#include "ui/uipregamecam.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

// The mode is entered from mode 0, so InMode(3) takes the branch that resets pitch, distance and
// yaw. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
PregameCamera InMode(uint32_t mode) {
    PregameCamera cam;
    PregameCameraInit(&cam);
    EXPECT_TRUE(PregameCameraSetMode(&cam, mode));
    return cam;
}

TEST(PregameCamera, ModeTargets) {
    struct Row {
        uint32_t mode;
        uint32_t flags;
        float pitch, distance, fov;
    };
    // The pitch is written out because its constant is private to the camera's source; flags of 7
    // are pitch, yaw and zoom together.
    const Row rows[] = {
        {0, 0, 0, 100, PREGAME_FOV_WIDE},
        {1, PREGAME_CAMERA_YAW, 0.0190058f, std::bit_cast<float>(0x42F00001u), PREGAME_FOV_WIDE},
        {2, 7, 0.0190058f, 85, PREGAME_FOV_CLOSE},
        {3, 7, 0.0190058f, 100, PREGAME_FOV_WIDE},
    };
    for (const Row &r : rows) {
        const PregameCamera cam = InMode(r.mode);
        EXPECT_EQ(PregameCameraGetModeFlags(r.mode), r.flags) << r.mode;
        EXPECT_EQ(cam.pitch.target, r.pitch) << r.mode;
        EXPECT_EQ(cam.distance.target, r.distance) << r.mode;
        EXPECT_EQ(cam.fov.target, r.fov) << r.mode;
    }
    // Not 120.0: the exact bits matter to the creation framing.
    EXPECT_EQ(std::bit_cast<uint32_t>(InMode(1).distance.target), 0x42F00001u);
    // The two floats are about 0.0000076 apart, so a tolerant comparison would miss a change to
    // plain 120.
    EXPECT_NE(InMode(1).distance.target, 120.0f);

    PregameCamera cam = InMode(0);
    // 4 is the first value past the table, which catches a bound that is off by one.
    EXPECT_FALSE(PregameCameraSetMode(&cam, 4));
    EXPECT_EQ(cam.mode, 0u);
}

TEST(PregameCamera, SelectModeKeepsCreationViewUnlessLeavingLogin) {
    PregameCamera cam = InMode(2);
    // Zoom adds to the current distance, still 100 here, and not to the target of 85; hence the
    // 200 below.
    PregameZoom(&cam, 100);
    cam.yaw.target = 1.0f;
    ASSERT_TRUE(PregameCameraSetMode(&cam, 3));
    EXPECT_EQ(cam.distance.target, 200.0f);
    EXPECT_EQ(cam.yaw.target, 1.0f);
    EXPECT_EQ(cam.fov.target, PREGAME_FOV_WIDE);

    cam = InMode(0);
    // A yaw far from the front shows that entering mode 3 from mode 0 really resets it.
    cam.yaw.current = cam.yaw.target = 2.0f;
    ASSERT_TRUE(PregameCameraSetMode(&cam, 3));
    EXPECT_EQ(cam.yaw.target, 0);
    EXPECT_EQ(cam.distance.target, 100.0f);
}

TEST(PregameCamera, LoginViewTurnsAndWraps) {
    PregameCamera cam = InMode(0);
    PregameCameraStep(&cam, 2.0f);
    EXPECT_FLOAT_EQ(cam.yaw.current, 0.02f);
    EXPECT_EQ(cam.yaw.target, cam.yaw.current);
    // Just under pi, so one second's 0.01 crosses it and the yaw comes out near -3.1317. The
    // target needs no setting, as the step overwrites it.
    cam.yaw.current = 3.1415f;
    PregameCameraStep(&cam, 1.0f);
    EXPECT_NEAR(cam.yaw.current, 3.1415f + 0.01f - 6.2831855f, 1e-5f);
    EXPECT_EQ(cam.yaw.target, cam.yaw.current);
}

TEST(PregameCamera, StepGlidesWithoutOvershoot) {
    PregameCamera cam = InMode(2);
    float last = cam.distance.current;
    // Ten seconds in all, long enough for distance and field of view to settle. The checks inside
    // allow equal values, since the glide stops moving once it arrives.
    for (int i = 0; i < 200; ++i) {
        PregameCameraStep(&cam, 0.05f);
        EXPECT_LE(cam.distance.current, last);
        EXPECT_GE(cam.distance.current, 85.0f);
        last = cam.distance.current;
    }
    EXPECT_NEAR(cam.distance.current, 85.0f, 1e-3f);
    EXPECT_NEAR(cam.fov.current, PREGAME_FOV_CLOSE, 1e-4f);
}

TEST(PregameCamera, DragStopsAtPitchBoundsAndWrapsYaw) {
    PregameCamera cam = InMode(3);
    // 10000 pixels are about 14 radians, far past either bound, so the clamp alone decides the
    // result.
    PregameCameraMouseDelta(&cam, 0, -10000, PREGAME_CAMERA_ROTATE_BUTTON);
    EXPECT_EQ(cam.pitch.current, 0.9424779f);
    EXPECT_EQ(cam.pitch.target, 0.9424779f);
    PregameCameraMouseDelta(&cam, 0, 10000, PREGAME_CAMERA_ROTATE_BUTTON);
    EXPECT_EQ(cam.pitch.current, -0.24504423f);
    EXPECT_EQ(cam.pitch.target, -0.24504423f);

    cam.yaw.current = cam.yaw.target = 3.14f;
    // 10 pixels add about 0.014, taking 3.14 past pi and round to about -3.129.
    PregameCameraMouseDelta(&cam, 10, 0, PREGAME_CAMERA_ROTATE_BUTTON);
    EXPECT_NEAR(cam.yaw.current, 3.14f + 10 * 0.0013962634f - 6.2831855f, 1e-5f);
    EXPECT_EQ(cam.yaw.target, cam.yaw.current);
    cam.yaw.current = cam.yaw.target = -3.14f;
    PregameCameraMouseDelta(&cam, -10, 0, PREGAME_CAMERA_ROTATE_BUTTON);
    EXPECT_NEAR(cam.yaw.current, -3.14f - 10 * 0.0013962634f + 6.2831855f, 1e-5f);

    // Mode 1 turns but never tilts.
    cam = InMode(1);
    // The pitch target is already 0.0190058, but no step has run, so a current pitch of 0 proves
    // that the drag did not touch it.
    PregameCameraMouseDelta(&cam, 5, -50, PREGAME_CAMERA_ROTATE_BUTTON);
    EXPECT_EQ(cam.pitch.current, 0);
    EXPECT_NE(cam.yaw.current, 0);
}

TEST(PregameCamera, ZoomStopsAtBounds) {
    PregameCamera cam = InMode(3);
    // A hundred notches ask for 1375 units more, far beyond the limit of 250.
    PregameCameraWheel(&cam, -120 * 100, false);
    EXPECT_EQ(cam.distance.current, 250.0f);
    EXPECT_EQ(cam.distance.target, 250.0f);
    PregameCameraWheel(&cam, 120 * 100, false);
    EXPECT_EQ(cam.distance.current, 85.0f);
    // One notch out from the near bound: 85 + 13.75 = 98.75.
    PregameCameraWheel(&cam, -120, false);
    EXPECT_FLOAT_EQ(cam.distance.current, 98.75f);
    // Middle-button drag: downwards moves away.
    PregameCameraMouseDelta(&cam, 0, 0.01f, PREGAME_CAMERA_ZOOM_BUTTON);
    EXPECT_FLOAT_EQ(cam.distance.current, 91.25f);
    // A dy of 0.01 took off 7.5 units above; a dy of 1 asks for 750 and is held at the near bound.
    PregameCameraMouseDelta(&cam, 0, 1, PREGAME_CAMERA_ZOOM_BUTTON);
    EXPECT_EQ(cam.distance.current, 85.0f);
}

TEST(PregameCamera, InputIgnoredWhereNotAllowed) {
    PregameCamera cam = InMode(0);
    const PregameCamera before = cam;
    PregameCameraWheel(&cam, 120, false);
    PregameCameraMouseDelta(&cam, 40, 40, PREGAME_CAMERA_ROTATE_BUTTON);
    PregameCameraMouseDelta(&cam, 40, 40, PREGAME_CAMERA_ZOOM_BUTTON);
    EXPECT_EQ(cam.distance.current, before.distance.current);
    EXPECT_EQ(cam.yaw.current, before.yaw.current);
    EXPECT_EQ(cam.pitch.current, before.pitch.current);

    cam = InMode(3);
    PregameCameraWheel(&cam, 120, true);
    // Movement with no button held changes nothing, even though mode 3 allows every kind of input.
    PregameCameraMouseDelta(&cam, 40, 40, 0);
    EXPECT_EQ(cam.distance.current, 100.0f);
    EXPECT_EQ(cam.pitch.current, 0);
    // Mode 1 does not zoom.
    cam = InMode(1);
    PregameCameraWheel(&cam, 120, false);
    // The current distance is still the initial 100; the mode's own distance has only reached the
    // target.
    EXPECT_EQ(cam.distance.current, 100.0f);
}

TEST(PregameCamera, ComputeOrbitsTheLookAtPoint) {
    PregameCamera cam;
    PregameCameraInit(&cam);
    // Only targets are changed, so the record now holds two different views and the useTargets
    // argument decides which one comes out.
    cam.offset.target[0] = 0;
    cam.offset.target[1] = 35;
    cam.yaw.target = 0.5f;
    cam.pitch.target = 0.3f;
    cam.distance.target = 120;
    MathVec3 eye, at;
    const MathVec3 stage = {10, 20, -5};
    PregameComputeCamera(cam, stage, true, &eye, &at);
    EXPECT_FLOAT_EQ(at.x, 10);
    EXPECT_FLOAT_EQ(at.y, 20);
    EXPECT_FLOAT_EQ(at.z, -40);  // up is -z
    const float dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 120.0f, 1e-3f);
    EXPECT_NEAR(dz, -120.0f * std::sin(0.3f), 1e-3f);
    // Yaw is measured from the y axis, hence atan2 with x first.
    EXPECT_NEAR(std::atan2(dx, dy), 0.5f, 1e-5f);

    // The current values: the login view's lateral offset.
    PregameComputeCamera(cam, stage, false, &eye, &at);
    EXPECT_FLOAT_EQ(at.x, 10);
    // The current yaw is 0, so the lateral -50 falls wholly on y, and the height of 75 gives z =
    // -5 - 75.
    EXPECT_FLOAT_EQ(at.y, 20 - 50);
    EXPECT_FLOAT_EQ(at.z, -80);
    EXPECT_FLOAT_EQ(eye.y, at.y + 100);
}

TEST(PregameCamera, HeightFraming) {
    PregameCamera cam = InMode(3);
    const float none[2] = {0, 0};
    // The height of 180 is dropped along with the two empty variant heights.
    PregameCameraSetHeights(&cam, 180, none);
    EXPECT_EQ(cam.charHeight, 70.0f);
    EXPECT_EQ(cam.variantHeights[0], 70.0f);
    EXPECT_EQ(cam.variantHeights[1], 70.0f);
    EXPECT_EQ(PregameCameraHeightOffset(cam, 200), 35.0f);  // the span holds it: centred
    EXPECT_EQ(PregameCameraHeightOffset(cam, 60), 40.0f);   // too tall: head kept in view

    const float heights[2] = {50, 90};
    PregameCameraSetHeights(&cam, 80, heights);
    // Mode 3 frames the character's own height of 80, not the variants, and the span of 100 holds
    // it: 80 / 2.
    EXPECT_EQ(PregameCameraHeightOffset(cam, 100), 40.0f);
    ASSERT_TRUE(PregameCameraSetMode(&cam, 1));
    EXPECT_EQ(PregameCameraHeightOffset(cam, 100), 90.0f - 40.0f);  // second variant, 0.8 of the span
}

TEST(PregameCamera, WindStaysHorizontalWithFixedStrength) {
    for (float t : {0.0f, 0.37f, 1.5f, 12.25f}) {
        const MathVec3 w = PregameWindAt(t);
        EXPECT_EQ(w.z, 0);
        // The tolerance leaves room for the fast normalisation to be slightly off unit length.
        EXPECT_NEAR(std::sqrt(w.x * w.x + w.y * w.y), 5.6f, 0.1f) << t;
    }
    const MathVec3 w0 = PregameWindAt(0);
    // At time 0 the x sine is 0 and the y sine is positive, so the wind points along +y.
    EXPECT_NEAR(w0.x, 0, 1e-6f);
    EXPECT_GT(w0.y, 0);
}

}  // namespace
