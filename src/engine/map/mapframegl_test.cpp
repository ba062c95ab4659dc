// The default map's scene on the OpenGL back-end with the real environment:
// a ground overlay gathered by MapRenderScene shows its texture over the
// clear colour the scene asks for, technique-0 water is blended over it, and MapRenderView draws into a render-target texture without
// moving the map's camera.
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/mapint.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "engine/map/testsupport/mapenvtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t OVERLAY_COLOUR = 0xFF20C040;
constexpr uint32_t TEXELS = 16;
// Pixel (px, py) shows ground point (px + 100, py + 1 + 200); the ground
// lies 10 units in front.
constexpr float VIEW_SHIFT[3] = {-100, -200, 10};
constexpr float CENTRE_X = 132, CENTRE_Y = 232, RADIUS = 14;

// The environment of these scenes: fog of FOG_COLOUR (bytes blue, green,
// red) from 1000 to 20000, far beyond the ground, no haze, no sky layers,
// and water at level 0 that the waves do not move, whose surface colour has
// alpha `alpha` (0: not drawn; colour 0 keeps its default alpha).
constexpr uint8_t FOG_BYTES[3] = {0xC0, 0x80, 0x40};
constexpr uint32_t FOG_COLOUR = 0xFF4080C0;
void UseEnvironment(uint8_t alpha) {
    MapTestUseEnvironment([=](CEnvironment *env) {
        EnvSettings &g = env->envGlobal;
        g.fog = {{FOG_BYTES[0], FOG_BYTES[1], FOG_BYTES[2]}, 1000, 20000, 0, 0};
        g.water.waterLevel = 0;
        g.water.scalars[0] = 0;
        g.water.waterColor1[3] = alpha;
        if (!alpha)
            g.water.waterColor0[3] = 0;
        return true;
    });
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

class MapFrameGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        MapVisInit();
        MapTestLoadDefault();
        MapTestShapeTerrain([](float, float) { return 0.0f; });  // at the water level
        // The terrain's passes stay paused, so no chunk is built and it draws
        // nothing over the clear colour; its window still follows the camera.
        MapSetTerrainFlag(0);
        PixelView();
        // Opaque inside a transparent one-texel ring.
        uint32_t *palette = nullptr;
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{TEXELS, TEXELS}, 1, &palette);
        for (uint32_t y = 0; y < TEXELS; ++y)
            for (uint32_t x = 0; x < TEXELS; ++x) {
                const bool ring = x == 0 || y == 0 || x == TEXELS - 1 || y == TEXELS - 1;
                static_cast<uint32_t *>(bits[0])[y * TEXELS + x] = ring ? 0 : OVERLAY_COLOUR;
            }
        m_texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{TEXELS, TEXELS}, 1, 0);
        GrImageFree(bits);
        WaterResetClocks();
    }
    // The camera straight above the overlay, looking down (+z), 10 units
    // above the ground and the water plane.
    void Begin(uint8_t alpha) {
        UseEnvironment(alpha);
        MapUpdate(0, m_eye, m_target, m_up, nullptr);
    }
    void TearDown() override {
        if (!m_device)
            return;
        HandleCloseSafe(HandleToRec(m_overlay));
        HandleCloseSafe(HandleToRec(m_texture));
        MapTestUnload();
        WaterResetClocks();
        MapVisShutdown();
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTestGlDeviceDestroy(m_device);
    }
    static void PixelView() {
        GrTestGlPixelView(W, H, 100);
        GrTransformTranslate(GR_TRANSFORM_VIEW, VIEW_SHIFT);
    }

    HGrDevice m_device = nullptr;
    HGrTexture m_texture = nullptr;
    HMapOverlay m_overlay = nullptr;
    const MathVec3 m_eye{CENTRE_X, CENTRE_Y, -10}, m_target{CENTRE_X, CENTRE_Y, 0}, m_up{0, 1, 0};
};

// The sky dome (no layers in this environment) lies beyond the view's depth
// and the water surface is not drawn (alpha 0): only the overlay covers the
// clear colour.
TEST_F(MapFrameGlTest, SceneShowsTheOverlayOverTheSceneClearColour) {
    Begin(0);
    const uint32_t flags = 0;
    m_overlay = MapOverlayCreateCircle(RADIUS, 1, &m_texture, &flags);
    MapOverlaySetPosition(m_overlay, MapPathPoint{CENTRE_X, CENTRE_Y, 0, 0}, 0, 1);
    uint32_t colour = 0;
    auto draw = [&] {
        TArray<HGrModel> models;
        uint32_t clear = 0;
        MapRenderScene(0, &models, nullptr, &clear, &colour);
        EXPECT_EQ(clear, 1u);  // the level ground lies at the water level
        return GrTestGlFrame(m_device, W, H, colour,
                             [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    };

    // Hidden, nothing covers the clear colour.
    MapOverlayHide(m_overlay);
    uint32_t wrong = 0;
    for (uint32_t got : draw()) {
        if (got != colour && wrong++ < 5)
            ADD_FAILURE() << "got " << std::hex << got << " want " << colour;
    }
    EXPECT_EQ(colour, FOG_COLOUR);

    // Shown, the texture's opaque inside covers the middle of the disc.
    MapOverlayShow(m_overlay);
    const std::vector<uint32_t> frame = draw();
    uint32_t inside = 0;
    for (uint32_t py = 0; py < H; ++py) {
        for (uint32_t px = 0; px < W; ++px) {
            const float dx = float(px) - VIEW_SHIFT[0] - CENTRE_X, dy = float(py) + 1 - VIEW_SHIFT[1] - CENTRE_Y;
            // The texture spans the disc's bounding square.
            if (std::max(std::fabs(dx), std::fabs(dy)) >= RADIUS * 0.75f)
                continue;
            ++inside;
            const uint32_t got = frame[size_t(H - 1 - py) * W + px];
            if (!Near(got, OVERLAY_COLOUR, 2) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << ": got " << std::hex << got;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, 350u);
}

// As above: neither the sky nor the (undrawn) water covers a texel.
TEST_F(MapFrameGlTest, RenderViewDrawsIntoATextureAndKeepsTheCamera) {
    Begin(0);
    const uint32_t flags = 0;
    m_overlay = MapOverlayCreateCircle(RADIUS, 1, &m_texture, &flags);
    MapOverlaySetPosition(m_overlay, MapPathPoint{CENTRE_X, CENTRE_Y, 0, 0}, 0, 1);
    HGrTexture target = GrTextureCreateRenderTarget(Coord2u{W, H}, false);
    ASSERT_NE(target, nullptr);
    CMapData *map = MapGetCurrent();
    const MathVec3 eye{CENTRE_X + 10, CENTRE_Y, -20};
    MapRenderView(eye, m_target, m_up, target);
    EXPECT_EQ(map->lastEye.x, m_eye.x);
    EXPECT_EQ(map->lastEye.z, m_eye.z);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_TRUE(map->renderFlags & MAP_RENDER_OVERLAYS);

    // Overlays are off in such a view: every texel is the scene's clear colour.
    TArray<HGrModel> models;
    uint32_t clear = 0, colour = 0;
    MapRenderScene(0, &models, nullptr, &clear, &colour);
    GrDeviceSetRenderTarget(m_device, target, false);
    std::vector<uint32_t> texels(size_t(W) * H, 0);
    const uint32_t size[2] = {W, H};
    GrDeviceReadBack(m_device, 0, size, texels.data());
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    GrDeviceEndFrame(m_device);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        if (!Near(texels[i], colour, 1) && wrong++ < 5)
            ADD_FAILURE() << "texel " << i << ": got " << std::hex << texels[i] << " want " << colour;
    }
    EXPECT_EQ(wrong, 0u);
    HandleCloseSafe(HandleToRec(target));
}

// Without multi-texture the water takes technique 0: its one layer (the
// pattern, solid black without a pattern file) is blended over the scene's
// clear colour, the fog colour, by the surface alpha a: pixel = 0 x (1 - a)
// + fog x a. The camera looks straight down at the water plane 10 units
// away, well short of where the fog starts.
TEST_F(MapFrameGlTest, TechniqueZeroWaterBlendsOverTheFogColour) {
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps & ~0x80000u);
    for (uint8_t alpha : {uint8_t(0x80), uint8_t(0x40)}) {
        SCOPED_TRACE(int(alpha));
        Begin(alpha);
        ASSERT_EQ(MapGetCurrent()->water->m_technique, 0u);
        TArray<HGrModel> models;
        uint32_t clear = 0, colour = 0;
        MapRenderScene(0, &models, nullptr, &clear, &colour);
        ASSERT_EQ(clear, 1u);
        EXPECT_EQ(colour, FOG_COLOUR);
        ASSERT_EQ(models.Count(), 2u);  // the sky dome, then the water
        EXPECT_EQ(models[1], MapGetCurrent()->water->m_model);
        const std::vector<uint32_t> frame = GrTestGlFrame(
            m_device, W, H, colour, [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });

        const float a = alpha / 255.0f;
        uint32_t want = 0;
        for (int shift : {0, 8, 16})
            want |= uint32_t(std::lround(float(FOG_COLOUR >> shift & 0xFF) * a)) << shift;
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < W * H; ++i) {
            if (!Near(frame[i], want, 2) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << i % W << "," << i / W << ": got " << std::hex << frame[i] << " want "
                              << want;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
