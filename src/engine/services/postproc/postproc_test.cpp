/*
 * Checks the post-processing chain from two sides. One fixture draws real frames through OpenGL,
 * reads the pixels back and compares them with arithmetic done by hand; the other records the
 * requests sent to the driver and looks at the values behind a frame. The post-processing state is
 * shared by the whole program, so tests start from PostProcReset. The usual order is reset, fade
 * in, setters, PostProcUpdate, then PostProcRenderFrame: the animated values reach a frame through
 * the update, so a setter called after it would not be seen.
 */
#include "engine/services/postproc/postproc.h"

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"

#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// ---- on llvmpipe, through the whole device layer

class PostProcPixelTest : public ::testing::Test {
protected:
    // The quarter-size targets come to 16 by 8 here, so one of their texels covers 4 by 4 pixels
    // of the frame.
    static constexpr uint32_t W = 64, H = 32;
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        // The values outlive a device, so whatever an earlier test left must go before the first
        // frame.
        PostProcReset();
        PostProcInit();
    }
    void TearDown() override {
        // Shutdown comes first, while the device is still there to release the targets on.
        // GoogleTest calls TearDown even when SetUp ended early, so this can run with a null
        // m_device.
        PostProcShutdown();
        GrTestGlDeviceDestroy(m_device);
    }
    // Draws one frame without models, which leaves the clear colour as the whole scene. The update
    // runs first so that the frame uses the values just set.
    std::vector<uint32_t> Frame(uint32_t clearColor) {
        PostProcUpdate(1.0f / 60);
        PostProcRenderFrame(0, nullptr, 0, nullptr, true, clearColor);
        return GrTestGlReadBack(m_device, W, H);
    }
    // Compares the middle pixel, index 16 * 64 + 32 = 1056, with a colour given in 0..1. Pixels
    // are packed as 0xAARRGGBB. The tolerance of 2.5 is in steps of an 8-bit channel, so being off
    // by two through rounding passes and by three fails.
    static void ExpectColor(const std::vector<uint32_t> &pixels, float r, float g, float b, const char *what) {
        const uint32_t p = pixels[(H / 2) * W + W / 2];
        const float got[3] = {float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF)};
        const float want[3] = {r * 255, g * 255, b * 255};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 2.5f) << what << " channel " << i << " pixel " << std::hex << p;
    }
    HGrDevice m_device = nullptr;
};

TEST_F(PostProcPixelTest, DeviceCanRunThePasses) {
    PostProcValues v;
    PostProcGetValues(&v);
    // A failure prints the two metrics in hex, which tells a lack of capabilities from a lack of
    // video memory.
    EXPECT_TRUE(v.supported) << std::hex << GrDeviceGetMetric(m_device, GR_METRIC_CAPS) << " "
                             << GrDeviceGetMetric(m_device, GR_METRIC_VIDEO_MEMORY);
    EXPECT_NE(PostProcGetTarget(3), nullptr);
}

// The scene is the clear colour (0.8, 0.4, 0.2): every pass sees one flat
// colour, so the middle pixel is the passes' arithmetic alone.
TEST_F(PostProcPixelTest, PassesGiveTheExpectedPixels) {
    // These are the channels of the clear colour 0xFFCC6633 used in the loop: 204, 102 and 51 out
    // of 255.
    const float r = 0xCC / 255.0f, g = 0x66 / 255.0f, b = 0x33 / 255.0f;
    // Comes to 0.2392 + 0.2348 + 0.0228 = 0.4968, the level all three channels share once fully
    // desaturated.
    const float grey = 0.299f * r + 0.587f * g + 0.114f * b;
    // Contrast scales the distance from middle grey, so 0.5 stays fixed. The grey of 0.4968 lies
    // close to it and at contrast 1.5 moves only to 0.4952.
    auto contrast = [](float v, float c) { return (v - 0.5f) * c + 0.5f; };
    const uint8_t orange[3] = {255, 128, 0};
    const float o[3] = {1, 128 / 255.0f, 0};
    // A bloom of 0.5 is expected to weigh 0.498 in the composites without tint. The case that
    // joins tint and bloom uses the bare 0.5 instead, so the two must not be merged.
    const float bloom = 0.5f * 0.98f + 0.008f;
    // The wanted colours are written unclamped. In "tint after half desaturation" the blend with
    // grey happens twice: (r + grey) / 2 blended with grey again gives (r + 3 * grey) / 4, for red
    // (0.8 + 1.4904) / 4 = 0.573. Additive bloom is weakened by what is already bright: 0.4968 +
    // 0.4968 * 0.498 * 0.5032 = 0.621, where the plain kind would give 0.744.
    struct Case {
        const char *name;
        std::function<void()> setup;
        float want[3];
    } cases[] = {
        {"fully desaturated", [] { PostProcSetSaturation(1, 1); }, {grey, grey, grey}},
        {"half desaturated", [] { PostProcSetSaturation(0.5f, 1); },
         {(r + grey) / 2, (g + grey) / 2, (b + grey) / 2}},
        {"grey with contrast 1.5", [] { PostProcSetSaturation(1, 1.5f); },
         {contrast(grey, 1.5f), contrast(grey, 1.5f), contrast(grey, 1.5f)}},
        {"orange tint at half strength", [&] { PostProcSetTint(1, orange, 0.5f); },
         {r * o[0] * 0.5f, g * o[1] * 0.5f, b * o[2] * 0.5f}},
        {"quarter tint", [&] { PostProcSetTint(0.25f, orange, 1); },
         {r * (0.75f + 0.25f * o[0]), g * (0.75f + 0.25f * o[1]), b * (0.75f + 0.25f * o[2])}},
        {"tint after desaturation", [&] { PostProcSetSaturation(1, 1); PostProcSetTint(1, orange, 1); },
         {grey * o[0], grey * o[1], grey * o[2]}},
        // The saturation is taken once more by the tint composite.
        {"tint after half desaturation", [&] { PostProcSetSaturation(0.5f, 1); PostProcSetTint(1, orange, 1); },
         {(r + 3 * grey) / 4 * o[0], (g + 3 * grey) / 4 * o[1], (b + 3 * grey) / 4 * o[2]}},
        // The glow of a flat scene is the scene: scene x (1 + bloom).
        {"bloom", [] { PostProcSetBloom(0.5f, false); },
         {r * (1 + bloom), g * (1 + bloom), b * (1 + bloom)}},
        // The tint composite adds the glow by the bloom as it stands.
        {"quarter tint with bloom", [&] { PostProcSetTint(0.25f, orange, 1); PostProcSetBloom(0.5f, false); },
         {r * (0.75f + 0.25f * o[0] + 0.5f), g * (0.75f + 0.25f * o[1] + 0.5f), b * (0.75f + 0.25f * o[2] + 0.5f)}},
        {"bloom of the half desaturated scene", [] { PostProcSetSaturation(0.5f, 1); PostProcSetBloom(0.5f, false); },
         {(r + grey) / 2 * (1 + bloom), (g + grey) / 2 * (1 + bloom), (b + grey) / 2 * (1 + bloom)}},
        {"additive bloom of the grey scene", [] { PostProcSetSaturation(1, 1); PostProcSetBloom(0.5f, true); },
         {grey + grey * bloom * (1 - grey), grey + grey * bloom * (1 - grey), grey + grey * bloom * (1 - grey)}},
    };
    for (const Case &c : cases) {
        // Without the reset a case would inherit the animations of the one before it.
        PostProcReset();
        // A fade of zero seconds is complete with the next update, so the wanted colours need no
        // fade factor.
        PostProcFadeIn(0);
        c.setup();
        std::vector<uint32_t> pixels = Frame(0xFFCC6633);
        // A channel of the frame cannot exceed 1: red under bloom is 0.8 * 1.498 = 1.198 and reads
        // back as 255.
        ExpectColor(pixels, std::min(1.0f, c.want[0]), std::min(1.0f, c.want[1]), std::min(1.0f, c.want[2]),
                    c.name);
    }
}

// A white spot on black, drawn as the frame's scene: the glow, made at
// quarter size, brightens the spot's surroundings evenly on every side,
// fading with the distance, and leaves the far corners as they were.
TEST_F(PostProcPixelTest, BloomBrightensAroundABrightSpot) {
    // The pixel view replaces the current transforms; pushing them first lets the pops at the end
    // put back what was there.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTestGlPixelView(W, H, 100);
    // Pixels 28..35 across, 12..19 down: two by two texels of the quarter size.
    const float v[4][5] = {{28, 12, 1, 0, 0}, {36, 12, 1, 1, 0}, {36, 20, 1, 1, 1}, {28, 20, 1, 0, 1}};
    // Both triangles are listed in both windings, so the quad shows whichever side is culled.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    HGrGeoset quad = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 12, indices, 0);
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateSolidColor(&white);
    HandleRec *geometry = HandleToRec(quad);
    HGrModel spot = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERT_NE(spot, nullptr);
    GrModelSetTransform(spot, 0);
    GrModelSetFrustum(spot);

    // Draws the spot over black with the given bloom. Everything else is the same in each call, so
    // two results differ by the glow alone.
    auto frame = [&](float bloom) {
        PostProcReset();
        PostProcFadeIn(0);
        PostProcSetBloom(bloom, false);
        PostProcUpdate(1.0f / 60);
        PostProcRenderFrame(1, &spot, 0, nullptr, true, 0xFF000000);
        return GrTestGlReadBack(m_device, W, H);
    };
    // The frame without bloom is the reference that shows where the spot itself ends.
    const std::vector<uint32_t> plain = frame(0), glow = frame(1);
    // White on black has equal channels, so the lowest byte, blue, stands for the brightness.
    auto at = [](const std::vector<uint32_t> &p, uint32_t x, uint32_t y) { return int(p[y * W + x] & 0xFF); };
    // The spot keeps its edges: every pass reads its source at pixel centres.
    for (const std::vector<uint32_t> *p : {&plain, &glow}) {
        // The first and last pixels the spot covers, at opposite corners. A source read half a
        // texel off would mix in black at one of them.
        EXPECT_EQ(at(*p, 28, 12), 255);
        EXPECT_EQ(at(*p, 35, 19), 255);
    }
    // The pixels just left and right of the spot are black without bloom, so any light found there
    // below comes from the glow.
    EXPECT_EQ(at(plain, 27, 15), 0);
    EXPECT_EQ(at(plain, 36, 15), 0);
    int last = 255;
    // Steps 1, 3, 5 and 7 pixels out from each edge: to the right x goes from 36 to 42, to the
    // left from 27 to 21, downwards y from 20 to 26 and upwards from 11 to 5. Starting at 255,
    // each reading to the right must be darker than the one before, yet still above 8 at the
    // farthest.
    for (uint32_t d = 1; d <= 7; d += 2) {
        const int right = at(glow, 35 + d, 15), left = at(glow, 28 - d, 15);
        const int down = at(glow, 31, 19 + d), up = at(glow, 31, 12 - d);
        EXPECT_GT(right, 8) << d;
        EXPECT_LT(right, last) << d;
        // The sides may differ by 8 steps, since the glow is made of coarse 4 by 4 texels. A blur
        // or composite shifted by a texel would push opposite sides apart.
        EXPECT_NEAR(left, right, 8) << d;
        EXPECT_NEAR(up, down, 8) << d;
        EXPECT_NEAR(up, right, 8) << d;
        last = right;
    }
    // The nearest corner is 28 pixels across and 12 down from the spot, beyond the reach of the
    // blur but for a rounding step or two.
    for (uint32_t x : {0u, W - 1})
        for (uint32_t y : {0u, H - 1})
            EXPECT_LE(at(glow, x, y), 2) << x << " " << y;

    // The model is closed before the material and the geoset it was built from.
    HandleClose(HandleToRec(spot));
    GrMaterialClose(material);
    HandleClose(HandleToRec(quad));
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Overlays are drawn over the composed frame against the scene's depth: a
// plane behind the scene's spot shows around it and not over it.
TEST_F(PostProcPixelTest, OverlaysDrawAgainstTheScenesDepth) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTestGlPixelView(W, H, 100);
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    // Builds a one-colour rectangle at depth z. The quad and material handles go back through the
    // pointers because the caller has to close them after the frame.
    auto model = [&](float x0, float y0, float x1, float y1, float z, uint32_t argb, HGrGeoset *quad,
                     HGrMaterial *material) {
        const float v[4][5] = {{x0, y0, z, 0, 0}, {x1, y0, z, 1, 0}, {x1, y1, z, 1, 1}, {x0, y1, z, 0, 1}};
        *quad = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 12, indices, 0);
        *material = GrMaterialCreateSolidColor(&argb);
        HandleRec *geometry = HandleToRec(*quad);
        HGrModel m = GrModelCreate(1, &geometry, material, nullptr, nullptr);
        GrModelSetTransform(m, 0);
        GrModelSetFrustum(m);
        return m;
    };
    HGrGeoset spotQuad, planeQuad;
    HGrMaterial spotMaterial, planeMaterial;
    // The spot at depth 10 lies in front of the plane at 50. The plane is drawn later and covers
    // the whole frame, so only the depth test can keep it off the spot.
    HGrModel spot = model(28, 12, 36, 20, 10, 0xFFFFFFFF, &spotQuad, &spotMaterial);
    HGrModel plane = model(0, 0, W, H, 50, 0xFF0000FF, &planeQuad, &planeMaterial);
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(plane, nullptr);

    PostProcReset();
    PostProcFadeIn(0);
    // Bloom sends the scene through the off-screen targets. The overlay then has to meet the depth
    // written there, which is the case worth checking.
    PostProcSetBloom(0.5f, false);
    PostProcUpdate(1.0f / 60);
    PostProcRenderFrame(1, &spot, 1, &plane, true, 0xFF000000);
    const std::vector<uint32_t> pixels = GrTestGlReadBack(m_device, W, H);
    // Exact blue: the overlay comes after the composite, so the glow does not tint it. The mask
    // drops alpha, which does not matter here.
    EXPECT_EQ(pixels[2 * W + 2] & 0xFFFFFF, 0x0000FFu);    // the plane, far from the spot
    EXPECT_EQ(pixels[15 * W + 31] & 0xFFFFFF, 0xFFFFFFu);  // the spot, in front of it

    for (HGrModel m : {spot, plane})
        HandleClose(HandleToRec(m));
    for (HGrMaterial m : {spotMaterial, planeMaterial})
        GrMaterialClose(m);
    for (HGrGeoset q : {spotQuad, planeQuad})
        HandleClose(HandleToRec(q));
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// ---- values and frame flow on the recording driver

class PostProcTest : public GrDeviceTest {
protected:
    // PostProcInit is not called here. Tests that look at values alone run without it, and those
    // that render call Support first.
    void SetUp() override {
        GrDeviceTest::SetUp();
        PostProcReset();
    }
    void TearDown() override {
        // Also runs after tests that never called PostProcInit, so shutting down has to be
        // harmless in that state.
        PostProcShutdown();
        GrDeviceTest::TearDown();
    }
    // Describes a 64 by 32 windowed mode with 64 MB of video memory and shader level 3. The two
    // variants differ in a single capability bit, 0x80000, so that bit alone decides between them.
    // Init comes last, once the metrics it depends on are in place.
    void Support(bool on) {
        const uint32_t mode = GR_MODE_WINDOWED;
        GrDeviceSetMode(m_device, mode);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_CAPS, on ? 0x84000 : 0x4000);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_VIDEO_MEMORY, 64u << 20);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_SHADER_LEVEL, 3);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 64);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 32);
        PostProcInit();
    }
    static PostProcValues Values() {
        PostProcValues v;
        PostProcGetValues(&v);
        return v;
    }
    // Types of the requests one frame sends.
    static std::vector<uint32_t> FrameRequests() {
        // Requests from setup or an earlier frame would otherwise be counted too. The frame is
        // left open: the caller has to call GrDeviceEndFrame before asking for another.
        DdiRecClearLog();
        PostProcRenderFrame(0, nullptr, 0, nullptr, true, 0xFF102030);
        return LoggedTypes();
    }
    static bool Has(const std::vector<uint32_t> &types, uint32_t type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

TEST_F(PostProcTest, FadingOutAtOnceFallsBackToTheBaseValues) {
    const uint8_t red[3] = {255, 0, 0};
    PostProcFadeIn(0);
    PostProcSetSaturation(0.8f, 1.2f);
    PostProcSetTint(0.5f, red, 0.9f);
    PostProcSetBloomTarget(1);
    PostProcUpdate(0.1f);
    PostProcValues v = Values();
    // Bloom, saturation and tint are running, 1 + 4 + 8. The bloom parameters, bit 2, were never
    // set.
    EXPECT_EQ(v.groups, 0x1u | 0x4u | 0x8u);
    // The first target of a group is taken at once; smooth movement starts with the second one.
    EXPECT_FLOAT_EQ(v.saturation[0], 0.8f);
    EXPECT_EQ(v.passMask, POSTPROC_PASS_BLOOM | POSTPROC_PASS_SATURATION | POSTPROC_PASS_TINT);

    const uint8_t green[3] = {0, 255, 0};
    // Set while the tint animation runs, the base stays hidden until the fade-out has stopped the
    // group.
    PostProcSetTintBase(0.25f, green, 1);
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    v = Values();
    EXPECT_EQ(v.groups, 0u);
    EXPECT_EQ(v.fade, 0);
    EXPECT_EQ(v.saturation[0], 0);
    EXPECT_EQ(v.saturation[1], 1);
    EXPECT_EQ(v.tint[0], 0.25f);
    EXPECT_EQ(v.tintColor[1], 1);
    EXPECT_EQ(v.bloom, 0);
    // The pass mask follows the values and not the groups: the base tint of 0.25 still wants its
    // pass although nothing is animated any more.
    EXPECT_EQ(v.passMask, POSTPROC_PASS_TINT);
}

TEST_F(PostProcTest, TintNowTakesEffectAtOnceAndLeavesARunningTintToItsUpdate) {
    // In blue, green, red order: 255 / 255 = 1 for red, 102 / 255 = 0.4 for green and 51 / 255 =
    // 0.2 for blue.
    const uint8_t bgr[3] = {51, 102, 255};
    PostProcSetTintNow(0.5f, bgr, 0.75f);
    PostProcValues v = Values();
    EXPECT_EQ(v.tint[0], 0.5f);
    EXPECT_EQ(v.tint[1], 0.75f);
    EXPECT_EQ(v.tintColor[0], 1.0f);  // red first
    EXPECT_EQ(v.tintColor[1], 0.4f);
    EXPECT_EQ(v.tintColor[2], 0.2f);
    EXPECT_EQ(v.passMask, POSTPROC_PASS_TINT);
    PostProcUpdate(0.1f);  // no fade: the values stay
    EXPECT_EQ(Values().tint[1], 0.75f);

    const uint8_t white[3] = {255, 255, 255}, neutral[3] = {255, 255, 255};
    PostProcFadeIn(0);
    PostProcSetTint(1, white, 1);
    PostProcUpdate(0.1f);
    PostProcSetTintNow(0, neutral, 1);
    EXPECT_EQ(Values().tint[0], 1.0f);  // the running tint keeps the frame's values
    // Ending the animation uncovers the base set above, amount 0 and factor 1, which is neutral
    // and wants no pass.
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    v = Values();
    EXPECT_EQ(v.tint[0], 0);
    EXPECT_EQ(v.tint[1], 1);
    EXPECT_EQ(v.passMask, 0u);
}

// A tint counts when its amount is above 1/512, about 0.00195, or its factor is below 0.98; either
// is enough. Both limits are exclusive, as is the 1/512 for bloom: a value exactly on the limit
// draws nothing.
TEST_F(PostProcTest, PassMaskThresholds) {
    const uint8_t white[3] = {255, 255, 255};
    struct Case {
        const char *name;
        float tintAmount, tintFactor, bloom, saturation;
        uint32_t mask;
    } cases[] = {
        {"nothing", 0, 1, 0, 0, 0},
        {"tint amount 0, factor 0.97", 0, 0.97f, 0, 0, POSTPROC_PASS_TINT},
        {"tint factor 0.98", 0, 0.98f, 0, 0, 0},
        {"tint amount above 1/512", 0.002f, 1, 0, 0, POSTPROC_PASS_TINT},
        {"bloom at 1/512", 0, 1, 1.0f / 512, 0, 0},
        {"bloom", 0, 1, 0.01f, 0, POSTPROC_PASS_BLOOM},
        {"saturation", 0, 1, 0, 0.01f, POSTPROC_PASS_SATURATION},
    };
    for (const Case &c : cases) {
        PostProcReset();
        PostProcFadeIn(0);
        PostProcSetTint(c.tintAmount, white, c.tintFactor);
        PostProcSetBloom(c.bloom, false);
        // The other cases leave the saturation group unstarted, so its bit can come from this
        // setter alone.
        if (c.saturation > 0)
            PostProcSetSaturation(c.saturation, 1);
        PostProcUpdate(0.016f);
        EXPECT_EQ(Values().passMask, c.mask) << c.name;
    }
}

TEST_F(PostProcTest, ValuesMoveSmoothlyAndFadeScalesThem) {
    PostProcFadeIn(0.5f);
    PostProcSetSaturation(1, 1);
    PostProcSetBloomParams(4, 2, 3);
    PostProcUpdate(0.1f);
    PostProcValues v = Values();
    EXPECT_GT(v.fade, 0);
    EXPECT_LT(v.fade, 1);
    // The saturation target is already 1, so what shows is the fade between the base 0 and that
    // target.
    EXPECT_NEAR(v.saturation[0], v.fade, 1e-6f);  // lerp(0, 1, fade)
    EXPECT_FLOAT_EQ(v.bloomParams[1], 2);  // started at (0, b, rate)
    EXPECT_GT(v.bloomParams[0], 0);
    EXPECT_LT(v.bloomParams[0], 4);
    // The phase advances by the rate times the elapsed time, here 3 * 0.1 = 0.3, and is not scaled
    // by the fade.
    EXPECT_NEAR(v.phase, 0.1f * 3, 1e-5f);
    float last = v.fade;
    // Five seconds in all, ten times the fade's length. The fade must never step back, and it may
    // end just short of 1, hence the tolerance.
    for (int i = 0; i < 100; ++i) {
        PostProcUpdate(0.05f);
        EXPECT_GE(Values().fade, last);
        last = Values().fade;
    }
    EXPECT_NEAR(last, 1, 1e-3f);
    // A new target is approached, not jumped to.
    PostProcSetSaturation(0.5f, 1);
    PostProcUpdate(0.05f);
    v = Values();
    // One step of 0.05 s has left the old value 1 without reaching the new target 0.5.
    EXPECT_GT(v.saturation[0], 0.5f);
    EXPECT_LT(v.saturation[0], 1);
}

// Every full-screen pass drawn has an effect: the saturation merges into the
// composite, a tint without bloom makes no glow, and the scene is drawn
// straight into the target the passes read.
TEST_F(PostProcTest, OnlyPassesWithAnEffectAreDrawn) {
    Support(true);
    const uint8_t amber[3] = {255, 190, 90};
    // A count of 1 is the composite alone, 4 adds the three quads that make the glow. In
    // "distortion" no bloom is set, but the distortion parameters still need the glow. All effects
    // together cost no more than bloom by itself.
    struct Case {
        const char *name;
        std::function<void()> setup;
        uint32_t quads;  // the passes' quads: downsample and two blurs for a glow, one composite
    } cases[] = {
        {"saturation", [] { PostProcSetSaturation(0.5f, 1.2f); }, 1},
        {"tint", [&] { PostProcSetTint(0.3f, amber, 0.95f); }, 1},
        {"tint with saturation", [&] { PostProcSetSaturation(0.5f, 1); PostProcSetTint(0.3f, amber, 0.95f); }, 1},
        {"bloom", [] { PostProcSetBloom(0.4f, false); }, 4},
        {"everything", [&] {
             PostProcSetSaturation(0.4f, 1.1f);
             PostProcSetTint(0.3f, amber, 0.95f);
             PostProcSetBloom(0.4f, false);
         }, 4},
        {"distortion", [&] { PostProcSetBloomParams(0.1f, 0.2f, 1); PostProcSetTint(0.3f, amber, 1); }, 4},
    };
    for (const Case &c : cases) {
        PostProcReset();
        PostProcFadeIn(0);
        c.setup();
        PostProcUpdate(0.016f);
        const std::vector<uint32_t> types = FrameRequests();
        // The frame has no models, so every geoset drawn belongs to a pass.
        EXPECT_EQ(std::count(types.begin(), types.end(), DDI_CMD_DRAW_GEOSET), c.quads) << c.name;
        EXPECT_FALSE(Has(types, DDI_CMD_COPY_TARGET)) << c.name;
        // FrameRequests left the frame open, and the next case starts a new one.
        GrDeviceEndFrame(m_device);
    }
}

TEST_F(PostProcTest, UnsupportedDevicesDrawDirectlyWithTheBrighteningQuad) {
    Support(false);
    // Initialising succeeds without support; it just makes no targets, and callers must expect
    // null from PostProcGetTarget.
    EXPECT_TRUE(PostProcIsInitialised());
    EXPECT_FALSE(Values().supported);
    EXPECT_EQ(PostProcGetTarget(3), nullptr);
    PostProcFadeIn(0);
    PostProcSetSaturation(1, 1);
    PostProcUpdate(0.016f);
    // Bloom 0: the frame is the scene alone.
    std::vector<uint32_t> types = FrameRequests();
    EXPECT_TRUE(Has(types, DDI_CMD_CLEAR));
    EXPECT_FALSE(Has(types, DDI_CMD_SET_RENDER_TARGET));
    EXPECT_FALSE(Has(types, DDI_CMD_DRAW_BATCH));
    GrDeviceEndFrame(m_device);
    // With bloom the quad brightens the frame.
    PostProcSetBloom(0.5f, false);
    PostProcUpdate(0.016f);
    types = FrameRequests();
    EXPECT_TRUE(Has(types, DDI_CMD_DRAW_BATCH));
    EXPECT_FALSE(Has(types, DDI_CMD_COPY_TARGET));
    GrDeviceEndFrame(m_device);
    // Not while a debug mode draws.
    GrDeviceSetDebugMode(m_device, 1);
    // There is no update in between and bloom is still 0.5, so the debug mode is the only reason
    // for the quad to vanish.
    types = FrameRequests();
    EXPECT_FALSE(Has(types, DDI_CMD_DRAW_BATCH));
    GrDeviceEndFrame(m_device);
    GrDeviceSetDebugMode(m_device, 0);
}

TEST_F(PostProcTest, SupportedDevicesRunThePassesUnlessSwitchedOff) {
    Support(true);
    EXPECT_TRUE(Values().supported);
    ASSERT_NE(PostProcGetTarget(1), nullptr);
    ASSERT_NE(PostProcGetTarget(2), nullptr);
    ASSERT_NE(PostProcGetTarget(3), nullptr);
    // Index 4 is within POSTPROC_TARGETS and still gives null, as does 0 for the back buffer. A
    // valid index does not promise a texture.
    EXPECT_EQ(PostProcGetTarget(4), nullptr);
    EXPECT_EQ(PostProcGetTarget(0), nullptr);
    PostProcFadeIn(0);
    PostProcSetSaturation(1, 1);
    PostProcUpdate(0.016f);
    std::vector<uint32_t> types = FrameRequests();
    EXPECT_TRUE(Has(types, DDI_CMD_SET_RENDER_TARGET));
    EXPECT_TRUE(Has(types, DDI_CMD_DRAW_BATCH));
    GrDeviceEndFrame(m_device);

    // Each case flips one switch and leaves the other at its working setting.
    struct Case {
        const char *name;
        uint32_t debugMode, shaderLevel;
    } off[] = {{"debug mode 2", 2, 3}, {"shader level 0", 0, 0}};
    for (const Case &c : off) {
        GrDeviceSetDebugMode(m_device, c.debugMode);
        // Changed after PostProcInit, with the targets already made: the decision has to be taken
        // anew for each frame and not remembered from initialising.
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL, c.shaderLevel);
        // Saturation is still 1 from above, so the passes are wanted and only the switch holds
        // them back.
        types = FrameRequests();
        EXPECT_FALSE(Has(types, DDI_CMD_COPY_TARGET)) << c.name;
        EXPECT_FALSE(Has(types, DDI_CMD_SET_RENDER_TARGET)) << c.name;
        GrDeviceEndFrame(m_device);
        // Both switches go back, or the next case would be off for two reasons at once.
        GrDeviceSetDebugMode(m_device, 0);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL, 3);
    }
}

}  // namespace
