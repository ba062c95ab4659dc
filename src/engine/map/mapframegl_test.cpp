// The default map's scene on the OpenGL back-end: a ground overlay gathered
// by MapRenderScene shows its texture over the clear colour the scene asks
// for, and MapRenderView draws into a render-target texture without
// moving the map's camera.
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapint.h"
#include "engine/map/testsupport/mapdefaulttest.h"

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
        // The camera straight above the overlay, looking down (+z).
        MapUpdate(0, m_eye, m_target, m_up, nullptr);
    }
    void TearDown() override {
        if (!m_device)
            return;
        HandleCloseSafe(HandleToRec(m_overlay));
        HandleCloseSafe(HandleToRec(m_texture));
        MapTestUnload();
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

TEST_F(MapFrameGlTest, SceneShowsTheOverlayOverTheSceneClearColour) {
    const uint32_t flags = 0;
    m_overlay = MapOverlayCreateCircle(RADIUS, 1, &m_texture, &flags);
    MapOverlaySetPosition(m_overlay, MapPathPoint{CENTRE_X, CENTRE_Y, 0, 0}, 0, 1);
    uint32_t colour = 0;
    auto draw = [&] {
        TArray<HGrModel> models;
        uint32_t clear = 0;
        MapRenderScene(0, &models, nullptr, &clear, &colour);
        EXPECT_EQ(clear, 1u);  // the flat default ground lies at the water level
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
    EXPECT_EQ(colour, 0xFF102030u);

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

TEST_F(MapFrameGlTest, RenderViewDrawsIntoATextureAndKeepsTheCamera) {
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

}  // namespace
