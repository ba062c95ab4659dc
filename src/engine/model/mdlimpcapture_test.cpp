/*
 * Checks the impostor capture in three steps: the camera ring and shared view rectangle of a
 * target set, the state left behind by one capture, and the pixels its material gives. The first
 * two tests create a model and reach its set through the impostor record, so the set's geometry is
 * already filled in when they read it. The last test needs no model: it builds a cell texture by
 * hand, draws it on a quad through the OpenGL back-end and compares the centre pixel with a blend
 * worked out on the CPU.
 */
#include "engine/model/testsupport/mdlimptest.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/testsupport/mdlpixtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using MdlImpCaptureTest = MdlImpTest;

TEST_F(MdlImpCaptureTest, CamerasRingTheSetAtTheImpostorDistance) {
    ImpostorsInitialize();
    HModel h = Create(Write(1, 20, 60, 0, 1000), 100, 200, 30);
    const ImpostorTargetSet *set = SetOf(h);
    // Entry 0 of the angle table times the distance 1000, added to the position. Up is negative z,
    // so a camera 205.4 above an origin at 30 stands at -175.4.
    EXPECT_NEAR(set->targets[0].camera[0], 100 + 892.399f, 1e-3f);
    EXPECT_NEAR(set->targets[0].camera[1], 200 - 369.644f, 1e-3f);
    EXPECT_NEAR(set->targets[0].camera[2], 30 - 205.4f, 1e-4f);
    for (const ImpostorTarget &t : set->targets) {
        // The table's rows have length 0.9659258, not 1, so the ring is narrower than the impostor
        // distance. ImpostorMakeQuad relies on the same factor through IMP_RING.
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
    // ImpostorCapture asserts that the angle already holds a cell and a render target, so the cell
    // has to be taken first.
    ASSERT_TRUE(ImpostorCellAcquire(id, 5));
    const uint32_t fogColour = 0xFF102030;
    // Fog and haze get non-zero values because the capture sets both to zero; with zeros here a
    // missing restore would go unnoticed.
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
    // The capture pushes the projection and view stacks; a push without its pop would show as a
    // higher level here.
    for (uint32_t t = 0; t < 3; ++t)
        EXPECT_EQ(GrTransformGetPushLevel(t), levels[t]) << t;
    HandleClose(HandleToRec(h));
}

// The cell's material on the OpenGL back-end, as the quad draws it: no
// normals, no vertex colour, no light in the scene. Each pixel is the cell's
// texel blended over the background by the quad colour's alpha; a material
// that takes the lit vertex colour draws the quad black and opaque instead.
TEST(MdlImpCaptureGlTest, CellMaterialShowsTheTexelFadedByTheQuadColour) {
    constexpr uint32_t W = 16, H = 16;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device)
        GR_TEST_NO_GL("no OpenGL here");
    GrTestGlPixelView(W, H, 100);
    const uint32_t texel = 0xFFC06020, background = 0xFF204080;
    HGrTexture cell = GrTextureCreateSolid(&texel);
    HGrMaterial material = ImpostorCreateMaterial(cell);
    ASSERT_NE(material, nullptr);
    HandleRec *geometry = nullptr;
    const uint32_t white = 0xFFFFFFFF;
    HGrModel quad = MdlTestViewQuad(W, H, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), white, material, white, &geometry);
    // The material samples through texture transform 0, so the quad needs one; the identity leaves
    // its coordinates unchanged.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(quad, 0);
    for (const uint32_t alpha : {255u, 128u, 0u}) {
        const uint32_t colour = 0x00FFFFFF | alpha << 24;
        GrModelSetColor(quad, &colour);
        const std::vector<uint32_t> pixels =
            GrTestGlFrame(device, W, H, background, [&] { GrDeviceRenderModels(device, 1, &quad, 0); });
        const uint32_t got = pixels[(H / 2) * W + W / 2];
        const float a = float(alpha) / 255.0f;
        // For alpha 128 the channel at shift 16 mixes 0xC0 over 0x20: 192 * 0.502 + 32 * 0.498 is
        // about 112.3. The tolerance leaves room for rounding in the blend.
        for (int shift : {0, 8, 16}) {
            const float want = float((texel >> shift) & 0xFF) * a + float((background >> shift) & 0xFF) * (1 - a);
            EXPECT_NEAR(float((got >> shift) & 0xFF), want, 2.5f)
                << "alpha " << alpha << " channel " << shift << " pixel " << std::hex << got;
        }
    }
    HandleClose(HandleToRec(quad));
    HandleClose(geometry);
    GrMaterialClose(material);
    GrTextureClose(cell);
    GrTestGlDeviceDestroy(device);
}

}  // namespace
