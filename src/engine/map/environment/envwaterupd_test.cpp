/*
 * Drives WaterUpdate frame by frame on a recording test device and checks what follows from it:
 * surface height, chosen technique, material shown, shader constants and the requests of the
 * reflection pass. The fixture sets screen, view and clocks before it makes the water, and tests
 * start from WaterTestParams and change the few scalars they need. Results are read from the
 * water's own fields or from the driver's recorded log and constants. The last test runs without
 * the fixture, because it needs that no device exists.
 */
#include "engine/map/environment/envwater.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/environment/testsupport/envwatertest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

const MathVec3 FOCUS = {100, 200, 0};
const MathVec3 SUN = {0.3f, 0.4f, 0.866f};
const uint8_t LIGHT[3] = {255, 128, 64};

class WaterUpdateTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        WaterTestSetScreen(1280, 1024, WATER_TEST_CAPS, 0x8000000);
        WaterTestSetView();
        // The clocks are not tied to one water object, so they are reset both here and in
        // TearDown; otherwise phases left by one test would shift the heights of the next.
        WaterResetClocks();
        m_water = WaterCreateDefault();
    }
    void TearDown() override {
        // The water goes before the base class takes down the device it was built on.
        WaterDestroy(m_water);
        WaterResetClocks();
        GrDeviceTest::TearDown();
    }
    uint32_t Update(float seconds, const WaterParams &p) {
        // Starts at a value no test expects, so an update that leaves the flag unwritten cannot
        // pass for 0 or 1.
        uint32_t reflects = 7;
        WaterUpdate(m_water, seconds, FOCUS, SUN, LIGHT, p, &reflects);
        return reflects;
    }
    std::vector<HGrModel> Rendered() {
        TArray<HGrModel> list;
        WaterRender(m_water, &list);
        std::vector<HGrModel> out(list.Ptr(), list.Term());
        list.Free();
        return out;
    }
    // The noise layer the disc shows, -1 when none of them.
    int ShownLayer() {
        // Finds the layer by identity: the material of submodel 0 is compared with each noise
        // material in turn.
        CIGrMaterial *shown = IGrModelFromHandle(m_water->m_model)->m_submodel.at(0).material;
        for (uint32_t i = 0; i < WATER_NOISE_LAYERS; ++i)
            if (IGrMaterialFromHandle(m_water->m_material[i]) == shown)
                return int(i);
        return -1;
    }
    // The value of a named device constant, from the driver's side.
    std::vector<float> Constant(const char *name) {
        const uint32_t reg = GrMatConstRegister(name);
        uint32_t count = 0;
        const float *values = nullptr;
        DdiRecGetCallbacks(GrDeviceGetId(m_device))->queryShaderConstants(GrDeviceGetId(m_device), &count, &values);
        // Registers are four floats wide. A register outside the reported range gives an empty
        // vector, on which the callers' at() throws instead of reading stray memory.
        if (!values || reg >= count)
            return {};
        return std::vector<float>(values + size_t(reg) * 4, values + size_t(reg) * 4 + 4);
    }
    CMapWater *m_water = nullptr;
};

TEST_F(WaterUpdateTest, WavesMoveTheSurfaceAboutTheLevel) {
    WaterParams p = WaterTestParams();
    p.waterLevel = 100;
    for (int frame = 0; frame < 20; ++frame) {
        Update(0.37f, p);
        EXPECT_EQ(WaterGetHeight(m_water), -100.0f) << frame;  // s1 = 0: exactly the level
    }
    // The frames above advanced the phases too, while the expected phases below start from zero.
    WaterResetClocks();
    p.s[0] = 3;
    const float speeds[4] = {4.586267f, 2.327106f, 0.933609f, 0.286120f};
    float phase[4] = {};
    for (int frame = 0; frame < 30; ++frame) {
        Update(0.5f, p);
        float sum = 0;
        // Wave k has weight k/4, so wave 0 adds nothing. First frame: the phases are about 2.293,
        // 1.164, 0.467 and 0.143, the sum is 0.107 + 0.225 + 0.230 = 0.562, and the height is 2 *
        // 0.562 * 3 - 100, about -96.63.
        for (int k = 3; k >= 0; --k) {
            phase[k] += 0.5f * speeds[k];
            // One subtraction is enough, as the largest step is 0.5 * 4.586, about 2.29, well
            // below a full turn.
            if (phase[k] >= 2 * std::numbers::pi_v<float>)
                phase[k] -= 2 * std::numbers::pi_v<float>;
            sum += std::sin(phase[k]) * float(k) * 0.25f;
        }
        EXPECT_FLOAT_EQ(WaterGetHeight(m_water), 2 * sum * 3 - 100) << frame;
    }
}

TEST_F(WaterUpdateTest, VisibilityAndReflectionFollowTheColourAlphas) {
    struct Case {
        const char *what;
        // The scalars are counted from 1 in names and comments but from 0 in the array, so s8 is
        // p.s[7].
        float s8;
        uint8_t alpha0, alpha1;
        bool drawn;
        uint32_t reflects;
    };
    const Case cases[] = {
        {"both alphas 0", 0, 0, 0, false, 0},
        {"colour 1 only", 0, 0, 40, true, 0},
        {"colour 0 only", 0, 40, 0, true, 1},
        {"colour 1 opaque", 1, 128, 255, true, 0},
        {"translucent, sun", 1, 128, 128, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WaterParams p = WaterTestParams();
        p.s[7] = c.s8;
        p.waterColor0[3] = c.alpha0;
        p.waterColor1[3] = c.alpha1;
        EXPECT_EQ(Update(0.1f, p), c.reflects);
        EXPECT_EQ(m_water->m_technique, c.s8 != 0 ? 4u : 3u);
        EXPECT_EQ(Rendered().size(), c.drawn ? 1u : 0u);
    }
    // Technique 0 never asks for the reflection pass.
    m_water->techniqueAllowed[1] = m_water->techniqueAllowed[2] = 0;
    m_water->techniqueAllowed[3] = m_water->techniqueAllowed[4] = 0;
    WaterSetReflectQuality(m_water, 1);
    // Both alphas are 128 by default, as in the last case above that did ask for a reflection, so
    // the 0 comes from the technique and not from the colours.
    WaterParams p = WaterTestParams();
    EXPECT_EQ(Update(0.1f, p), 0u);
    EXPECT_EQ(m_water->m_technique, 0u);
}

TEST_F(WaterUpdateTest, ColourZeroAlphaStaysInsideTheOpenRange) {
    struct Case {
        uint8_t alpha, sent;
    };
    // The two ends are moved inwards by one, 0 to 1 and 255 to 254, while a value between them
    // passes unchanged.
    for (const Case c : {Case{0, 1}, Case{255, 254}, Case{77, 77}}) {
        SCOPED_TRACE(int(c.alpha));
        WaterParams p = WaterTestParams();
        p.waterColor0[3] = c.alpha;
        p.s[6] = 0;  // technique 2: the colour texture
        Update(0.1f, p);
        ASSERT_EQ(m_water->m_technique, 2u);
        EXPECT_EQ(m_water->lastColor[3], c.sent);
        EXPECT_EQ(m_water->lastColor[0], p.waterColor0[0]);
        p.s[6] = 0.5f;  // technique 3: the shader constants
        // A nonzero s[7] raises technique 3 to 4. It also scales the specular colour checked
        // below: 2 * 64 / 255, about 0.502.
        p.s[7] = 2;
        Update(0.1f, p);
        ASSERT_EQ(m_water->m_technique, 4u);
        EXPECT_FLOAT_EQ(Constant("waterAbsorption").at(3), c.sent / 255.0f);
        // Colour bytes and constant components run in opposite order: byte 2 lands in component 0,
        // and byte 0 in component 2.
        EXPECT_FLOAT_EQ(Constant("waterAbsorption").at(0), p.waterColor0[2] / 255.0f);
        EXPECT_EQ(Constant("waterFresnel"), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_FLOAT_EQ(Constant("waterPattern").at(2), p.waterColor1[0] / 255.0f);
        EXPECT_FLOAT_EQ(Constant("waterSpecularColor").at(0), 2 * LIGHT[2] / 255.0f);
        EXPECT_EQ(Constant("waterSpecularColor").at(3), 1.0f);
    }
}

TEST_F(WaterUpdateTest, NoiseLayersCycleOnceEveryThreeSeconds) {
    WaterParams p = WaterTestParams();
    p.s[2] = 0;  // technique 1
    p.s[6] = 0;
    Update(0, p);
    ASSERT_EQ(m_water->m_technique, 1u);
    EXPECT_EQ(ShownLayer(), 0);
    std::vector<int> shown;
    // A layer lasts 3/32 = 0.09375 s, so steps of 0.05 s cannot skip one, and recording changes
    // alone yields each layer once.
    const float step = 1.0f / 20;  // shorter than 3/32 s
    for (int frame = 0; frame < 60; ++frame) {
        Update(step, p);
        if (ShownLayer() != (shown.empty() ? 0 : shown.back()))
            shown.push_back(ShownLayer());
    }
    // Sixty float steps may add up to slightly less than 3 s; the extra frame makes the wrap to
    // layer 0 certain.
    Update(step, p);  // 3 s and a frame: back at the start
    if (ShownLayer() != shown.back())
        shown.push_back(ShownLayer());
    std::vector<int> want;
    for (int i = 1; i < 32; ++i)
        want.push_back(i);
    want.push_back(0);
    EXPECT_EQ(shown, want);

    // s2 = 0 stops the animation where it is.
    for (int frame = 0; frame < 4; ++frame)
        Update(step, p);
    // About 0.25 s into the cycle this is layer 2, so holding still differs from falling back to
    // layer 0. The 40 frames below would pass some 21 layers if time still ran.
    const int kept = ShownLayer();
    p.s[1] = 0;
    for (int frame = 0; frame < 40; ++frame) {
        Update(step, p);
        ASSERT_EQ(ShownLayer(), kept);
    }
}

TEST_F(WaterUpdateTest, ReflectionPassDrawsIntoTheTargetAboveTheSurface) {
    WaterParams p = WaterTestParams();
    p.waterLevel = 40;
    Update(0.1f, p);
    ASSERT_NE(m_water->reflectionTarget, nullptr);
    HGrModel model = m_water->m_model;
    GrModelArraySetFrustum(1, &model);
    // Drops what was recorded so far, so that the log holds the reflection pass alone.
    DdiRecClearLog();
    WaterRenderReflection(m_water, &model, 1);
    GrDeviceFlush(nullptr);
    std::vector<const DdiRecRequest *> requests;
    for (const DdiRecRequest &r : DdiRecGetLog())
        if (r.type == DDI_CMD_SET_RENDER_TARGET || r.type == DDI_CMD_SET_CLIP_PLANES || r.type == DDI_CMD_CLEAR)
            requests.push_back(&r);
    // The pass has to undo its own state: without the last two requests, later drawing would still
    // go to the reflection texture and be clipped.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0]->type, DDI_CMD_SET_RENDER_TARGET);
    EXPECT_EQ(requests[0]->Word(8), GrTextureGetId(m_water->reflectionTarget));
    EXPECT_EQ(requests[1]->type, DDI_CMD_SET_CLIP_PLANES);
    EXPECT_EQ(requests[1]->Word(12), 1u);
    EXPECT_EQ(requests[1]->Float(16 + 8), -1.0f);
    // With s[0] at 0 the height is -40, so the plane's last term is -39. Heights grow downwards,
    // so -z - 39 >= 0 keeps everything above the surface and one unit below it.
    EXPECT_EQ(requests[1]->Float(16 + 12), WaterGetHeight(m_water) + 1);
    EXPECT_EQ(requests[2]->type, DDI_CMD_CLEAR);
    EXPECT_EQ(requests[2]->Word(8), 2u);
    EXPECT_EQ(requests[3]->type, DDI_CMD_SET_RENDER_TARGET);
    EXPECT_EQ(requests[3]->Word(8), 0xFFFFFFFFu);  // the back buffer
    EXPECT_EQ(requests[4]->type, DDI_CMD_SET_CLIP_PLANES);
    EXPECT_EQ(requests[4]->Word(12), 0u);
}

}  // namespace

namespace {

// Without a device (headless runs) the surface still moves but nothing is
// built and no reflection is asked for.
TEST(WaterHeadlessTest, UpdateWithoutADeviceMovesTheSurfaceOnly) {
    ASSERT_FALSE(GrDeviceExists());
    WaterResetClocks();
    CMapWater *w = WaterCreateDefault();
    WaterParams p = WaterTestParams();
    p.waterLevel = 12;
    uint32_t reflects = 7;
    WaterUpdate(w, 0.5f, FOCUS, SUN, LIGHT, p, &reflects);
    EXPECT_EQ(WaterGetHeight(w), -12.0f);
    EXPECT_EQ(reflects, 0u);
    EXPECT_EQ(w->m_model, nullptr);
    EXPECT_EQ(w->m_technique, WATER_TECHNIQUE_NONE);
    WaterDestroy(w);
    WaterResetClocks();
}

}  // namespace
