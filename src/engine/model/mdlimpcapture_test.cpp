#include "engine/model/testsupport/mdlimptest.h"

#include "engine/gr/grtrans.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using MdlImpCaptureTest = MdlImpTest;

TEST_F(MdlImpCaptureTest, CamerasRingTheSetAtTheImpostorDistance) {
    ImpostorsInitialize();
    HModel h = Create(Write(1, 20, 60, 0, 1000), 100, 200, 30);
    const ImpostorTargetSet *set = SetOf(h);
    EXPECT_NEAR(set->targets[0].camera[0], 100 + 892.399f, 1e-3f);
    EXPECT_NEAR(set->targets[0].camera[1], 200 - 369.644f, 1e-3f);
    EXPECT_NEAR(set->targets[0].camera[2], 30 - 205.4f, 1e-4f);
    for (const ImpostorTarget &t : set->targets) {
        EXPECT_NEAR(std::hypot(t.camera[0] - 100, t.camera[1] - 200), 965.9258f, 1e-2f);
        EXPECT_NEAR(t.camera[2], 30 - 205.4f, 1e-4f);
    }
    // The box is symmetric across the line of sight, and lies beyond the
    // near depth's plane seen from the ring.
    EXPECT_NEAR(set->viewRect[0], -set->viewRect[2], 1e-3f);
    EXPECT_LT(set->viewRect[1], set->viewRect[3]);
    EXPECT_GT(set->nearDepth, 965.9f);
    EXPECT_LT(set->nearDepth, 965.9f + 2 * 20 + 60);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlImpCaptureTest, CaptureRestoresTheDeviceAndMakesTheMaterial) {
    ImpostorsInitialize();
    HModel h = Create(Write(1), 0, 0);
    const uint32_t id = ImpostorGet(Of(h)->m_impostor)->targetId;
    ASSERT_TRUE(ImpostorCellAcquire(id, 5));
    const uint32_t fogColour = 0xFF102030;
    GrDeviceSetFog(m_device, &fogColour, 10, 20);
    GrDeviceSetHaze(m_device, 30, 40);
    uint32_t colour[2];
    float fog[2][2], haze[2][2];
    GrDeviceGetFog(m_device, &colour[0], fog[0], haze[0]);
    uint32_t levels[3];
    for (uint32_t t = 0; t < 3; ++t)
        levels[t] = GrTransformGetPushLevel(t);
    const uint32_t before = ImpostorGetCaptureCount();
    const uint32_t live = ModelGetLiveCount();

    ImpostorCapture(id, 5);

    EXPECT_EQ(ImpostorGetCaptureCount(), before + 1);
    EXPECT_EQ(ModelGetLiveCount(), live);  // the temporary instance is gone
    EXPECT_NE(SetOf(h)->targets[5].mtl, nullptr);
    GrDeviceGetFog(m_device, &colour[1], fog[1], haze[1]);
    EXPECT_EQ(colour[1], colour[0]);
    EXPECT_EQ(fog[1][0], fog[0][0]);
    EXPECT_EQ(fog[1][1], fog[0][1]);
    EXPECT_EQ(haze[1][0], haze[0][0]);
    EXPECT_EQ(haze[1][1], haze[0][1]);
    for (uint32_t t = 0; t < 3; ++t)
        EXPECT_EQ(GrTransformGetPushLevel(t), levels[t]) << t;
    HandleClose(HandleToRec(h));
}

}  // namespace
