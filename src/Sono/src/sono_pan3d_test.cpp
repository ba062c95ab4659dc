/*
 * Checks the gains that Pan3dCompute gives for a source placed around a listener who faces along z
 * with two speakers. Both tests start from one ready-made input and change a few fields. Gains are
 * square roots of the angular share, so the squares of a pair sum to one.
 */
#include "Sono/src/sono_pan3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Sono/src/dspspeaker.h"

namespace {

// Speakers are in order of angle: index 1 at 30 degrees, index 0 at 330, so the front pair wraps
// through zero.
const Pan3dSpeaker kStereo[2] = {{1, 30}, {0, 330}};

Pan3dInput Stereo(Pan3dVector source, int inputs) {
    Pan3dInput in{};
    in.listenerCount = 1;
    in.forward = {0, 0, 1};
    in.right = {1, 0, 0};
    in.speakerMode = SONO_SPEAKERMODE_STEREO;
    in.speakerExists[0] = in.speakerExists[1] = true;
    in.sorted = kStereo;
    in.sortedCount = 2;
    in.maxInputChannels = 6;
    in.position = source;
    in.level3d = 1.0f;
    in.mode = SONO_MODE_3D;
    in.inputs = inputs;
    return in;
}

TEST(Pan3d, MonoSourcesLandBetweenTheEnclosingSpeakers) {
    const float h = std::sqrt(0.5f);
    const float at = 1.4142135f / 2.0f;
    struct Case {
        const char *what;
        Pan3dVector source;
        int listeners;
        float level3d;
        float fl, fr, angle;
    } cases[] = {
        {"ahead: the wrapping pair", {0, 0, 5}, 1, 1.0f, h, h, 0.0f},
        {"at the listener", {0, 0, 0}, 1, 1.0f, at, at, 90.0f},
        {"two listeners", {3, 0, 5}, 2, 1.0f, at, at, 0.0f},
        {"2-D, centred", {3, 0, 5}, 1, 0.0f, h, h, 30.964f},
        {"right: 60 of 300 degrees past FR", {5, 0, 0}, 1, 1.0f, std::sqrt(0.2f), std::sqrt(0.8f), 90.0f},
    };
    for (const Case &c : cases) {
        Pan3dInput in = Stereo(c.source, 1);
        in.listenerCount = c.listeners;
        in.level3d = c.level3d;
        Pan3dResult out;
        ASSERT_EQ(Pan3dCompute(&in, &out), SONO_RESULT_OK) << c.what;
        ASSERT_TRUE(out.useMix) << c.what;
        EXPECT_NEAR(out.mix[0], c.fl, 1e-4f) << c.what;
        EXPECT_NEAR(out.mix[1], c.fr, 1e-4f) << c.what;
        for (int k = 2; k < 8; ++k)
            EXPECT_EQ(out.mix[k], 0.0f) << c.what << " speaker " << k;
        // The angle is compared for one listener only, so the value listed for two is ignored
        // here.
        if (c.listeners == 1) {
            EXPECT_NEAR(out.angle, c.angle, 1e-2f) << c.what;
        }
    }
}

TEST(Pan3d, SpreadTurnsStereoChannelsApartAndBadVectorsAreRefused) {
    Pan3dInput in = Stereo({0, 0, 5}, 2);
    in.spread = 90.0f;
    Pan3dResult out;
    ASSERT_EQ(Pan3dCompute(&in, &out), SONO_RESULT_OK);
    ASSERT_FALSE(out.useMix);
    ASSERT_EQ(out.rows, 2);
    // Channel 0 at 315 degrees, channel 1 at 45, both in the pair (FR 30, FL 330).
    EXPECT_NEAR(out.levels[0][0], std::sqrt(285.0f / 300.0f), 1e-4f);
    // The first index is the speaker and the second the channel: channel 0 at 315 is 285 of 300
    // degrees past FR, so FR keeps 15/300.
    EXPECT_NEAR(out.levels[1][0], std::sqrt(15.0f / 300.0f), 1e-4f);
    EXPECT_NEAR(out.levels[0][1], std::sqrt(15.0f / 300.0f), 1e-4f);
    EXPECT_NEAR(out.levels[1][1], std::sqrt(285.0f / 300.0f), 1e-4f);

    in.forward = {0, 0, 2};
    EXPECT_EQ(Pan3dCompute(&in, &out), SONO_RESULT_BAD_VECTOR);
    in.forward = {0, 0, 1};
    in.inputs = 0;
    EXPECT_EQ(Pan3dCompute(&in, &out), SONO_RESULT_BAD_HANDLE);
    in.mode = 0;
    // inputs is still 0, so this OK shows that a mode without the 3-D flag is let through ahead of
    // the inputs check.
    EXPECT_EQ(Pan3dCompute(&in, &out), SONO_RESULT_OK);
    EXPECT_FALSE(out.useMix);
    EXPECT_EQ(out.rows, 0);
}

}  // namespace
