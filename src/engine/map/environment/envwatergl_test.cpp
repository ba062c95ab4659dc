// Technique-0 water on the OpenGL back-end, seen straight down: the single
// layer (the pattern, black without a pattern texture) is blended over what
// is behind by the surface colour's alpha: pixel = layer x (1 - a) +
// background x a, at every depth of the view.
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/environment/testsupport/envwatertest.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 32, H = 32;
constexpr float DEPTH = 100;

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class WaterGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, false);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        WaterResetClocks();
        m_water = WaterCreateDefault();
        for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
            m_water->techniqueAllowed[t] = 0;  // as on a device without multi-texture
        GrTestGlPixelView(W, H, DEPTH);
    }
    void TearDown() override {
        if (!m_device)
            return;
        WaterDestroy(m_water);
        WaterResetClocks();
        GrTestGlDeviceDestroy(m_device);
    }
    // The surface at depth `height`.
    std::vector<uint32_t> Draw(float height, uint8_t alpha1, uint32_t background) {
        WaterParams p = WaterTestParams();
        p.waterLevel = -height;  // s1 = 0: the surface stays at -level
        p.waterColor1[3] = alpha1;
        uint32_t reflects = 7;
        const MathVec3 focus = {0, 0, 0}, sun = {0, 0, 1};
        const uint8_t light[3] = {255, 255, 255};
        WaterUpdate(m_water, 0.1f, focus, sun, light, p, &reflects);
        EXPECT_EQ(m_water->m_technique, 0u);
        EXPECT_EQ(reflects, 0u);
        TArray<HGrModel> models;
        WaterRender(m_water, &models);
        EXPECT_EQ(models.Count(), 1u);
        GrModelArraySetFrustum(models.Count(), models.Ptr());
        std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, background, [&] {
            GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        });
        models.Free();
        return frame;
    }

    HGrDevice m_device = nullptr;
    CMapWater *m_water = nullptr;
};

TEST_F(WaterGlTest, LayerBlendsOverTheBackgroundByTheSurfaceAlpha) {
    const uint32_t background = 0xFF2060C0;
    struct Case {
        float height;
        uint8_t alpha;
    };
    const Case cases[] = {{50, 0}, {50, 128}, {25, 64}, {90, 200}, {10, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "height " << c.height << " alpha " << int(c.alpha));
        const std::vector<uint32_t> frame = Draw(c.height, c.alpha, background);
        const float a = c.alpha / 255.0f;
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < frame.size(); ++i)
            for (int shift : {16, 8, 0}) {
                const float layer = 0;  // the solid black pattern
                const float want = layer * (1 - a) + float(Channel(background, shift)) * a;
                if (std::abs(Channel(frame[i], shift) - want) > 1 && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << i % W << "," << i / W << " channel " << shift << ": got "
                                  << Channel(frame[i], shift) << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// Technique-0 water under fog: the layer is fogged by the linear factor at
// the surface's view depth before it is blended, as every pass is, so
// pixel = (fog + (layer - fog) x f) x (1 - a) + background x a with
// f = clamp((end - depth) / (end - start), 0, 1). Opaque cases (a = 0) are
// the unfogged water colour mixed with the fog colour.
TEST_F(WaterGlTest, TechniqueZeroWaterUnderFog) {
    const uint32_t background = 0xFF2060C0, fog = 0xFF90A0B0;
    const float start = 20, end = 80;
    GrDeviceSetFog(m_device, &fog, start, end);
    struct Case {
        float height;
        uint8_t alpha;
    };
    // Before the start, inside, at the end and past it, opaque and blended.
    const Case cases[] = {{10, 0}, {35, 0}, {50, 0}, {65, 0}, {80, 0}, {90, 0}, {50, 128}, {30, 64}, {70, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "height " << c.height << " alpha " << int(c.alpha));
        const std::vector<uint32_t> frame = Draw(c.height, c.alpha, background);
        const float a = c.alpha / 255.0f;
        const float f = std::clamp((end - c.height) / (end - start), 0.0f, 1.0f);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < frame.size(); ++i)
            for (int shift : {16, 8, 0}) {
                const float layer = 0;  // the solid black pattern
                const float fogged = float(Channel(fog, shift)) + (layer - float(Channel(fog, shift))) * f;
                const float want = fogged * (1 - a) + float(Channel(background, shift)) * a;
                if (std::abs(Channel(frame[i], shift) - want) > 1.5f && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << i % W << "," << i / W << " channel " << shift << ": got "
                                  << Channel(frame[i], shift) << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// The shader material and its programs are taken by the device layer: the
// default water keeps technique 3 and draws. (The back-end does not report
// the shader-model bit, which the test sets for it.)
TEST_F(WaterGlTest, ShaderTechniqueIsAcceptedAndDraws) {
    for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
        m_water->techniqueAllowed[t] = 1;
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS) | 0x800000;
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
    WaterParams p = WaterTestParams();
    p.waterLevel = -50;
    uint32_t reflects = 0;
    const MathVec3 focus = {0, 0, 0}, sun = {0, 0, 1};
    const uint8_t light[3] = {255, 255, 255};
    HLogQueue log = LogQueueCreate(0);
    WaterUpdate(m_water, 0.1f, focus, sun, light, p, &reflects);
    ASSERT_TRUE((caps & 0x80000) && (caps & 0x8000)) << std::hex << caps;
    EXPECT_EQ(m_water->m_technique, 3u) << std::hex << caps;
    EXPECT_EQ(reflects, 1u);
    TArray<HGrModel> models;
    WaterRender(m_water, &models);
    ASSERT_EQ(models.Count(), 1u);
    GrModelArraySetFrustum(models.Count(), models.Ptr());
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, 0xFF000000, [&] {
        GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
    });
    models.Free();
    EXPECT_EQ(frame.size(), size_t(W) * H);
    EXPECT_EQ(MapLogTestLines(log), std::vector<std::string>{});  // nothing refused on the way
    LogQueueDestroy(log);
}

}  // namespace
