// Cloud layers drawn on the OpenGL back-end, looking straight up at the disc:
// a pixel shows the cloud texel faded by the disc's vertex alpha and the
// layer's alpha from the camera's distance to it, over a black sky; where
// the terrain reaches the layer the alpha texture cuts it away.
#include "base/os/exe/exefileq.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/envcloudtest.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "engine/map/testsupport/mapterraintest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr uint32_t CLOUD = 0xC0F08040;  // alpha 192
constexpr float HEIGHT = 3000;

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class EnvCloudsGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        m_file = std::make_unique<CEnvCloudTestFile>(CLOUD);
        ASSERT_TRUE(m_file->Written());
        // Held for the whole test, so the layers share a texture already read.
        m_texture = GrTextureCreateFromFile(m_file->Path(), 0);
        for (int i = 0; i < 1000 && !GrTextureViewIsReady(GrTextureViewFromHandle(m_texture)); ++i) {
            ExeFileTaskDrain();
            GrTextureUpdateFrame();
        }
        ASSERT_TRUE(GrTextureViewIsReady(GrTextureViewFromHandle(m_texture)));
        EnvCloudsInit(&m_env.clouds);
        m_env.clouds.environment = &m_env;
        m_env.envGlobal.flags = ENV_GROUP_ALL;
        m_env.envGlobal.clouds = EnvCloudGroup{0.9f, 0.0f, HEIGHT, 1.0f, 0.0f, m_file->Path()};
    }
    void TearDown() override {
        if (!m_device)
            return;
        EnvCloudsFree(&m_env.clouds);
        HandleCloseSafe(HandleToRec(m_texture));
        m_file.reset();
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTestGlDeviceDestroy(m_device);
    }
    // Looks up at the layer from below the camera point: the projection spans
    // `span` world units across the frame, centred on the disc's centre.
    std::vector<uint32_t> Draw(const MathVec3 &camera, float span) {
        m_env.clouds.selection.Clear();
        EnvCloudsAddWeight(&m_env.clouds, -1, 1.0f);
        EnvCloudsUpdate(&m_env.clouds, 0, MathVec3{1, 0, 0});
        TArray<HGrModel> models;
        EnvCloudsRender(&m_env.clouds, camera, &models);
        EXPECT_EQ(models.Count(), 1u);
        const float rect[4] = {-span / 2, -span / 2, span / 2, span / 2};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 100);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const float lift[3] = {0, 0, HEIGHT + 50};
        GrTransformTranslate(GR_TRANSFORM_VIEW, lift);
        GrModelArraySetFrustum(models.Count(), models.Ptr());
        return GrTestGlFrame(m_device, W, H, BACKGROUND,
                             [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    }

    HGrDevice m_device = nullptr;
    std::unique_ptr<CEnvCloudTestFile> m_file;
    HGrTexture m_texture = nullptr;
    CEnvironment m_env;
};

TEST_F(EnvCloudsGlTest, LayerShowsItsTextureAtTheDistanceAlpha) {
    // 400 units below the layer: d = 0.8, alpha = truncate(0.64 * 0.9 * 255) = 146.
    const uint32_t alpha = uint32_t(0.8f * 0.8f * 0.9f * 255.0f);
    ASSERT_EQ(alpha, 146u);
    const std::vector<uint32_t> frame = Draw({5000, -7000, -(HEIGHT - 400)}, float(W));
    // Near the centre the disc's vertex alpha is 255 (less than 0.1 lower).
    const float k = (192.0f / 255.0f) * (float(alpha) / 255.0f);
    const int want[3] = {int(std::lround(0xF0 * k)), int(std::lround(0x80 * k)), int(std::lround(0x40 * k))};
    uint32_t wrong = 0;
    for (uint32_t py = 8; py < H - 8; ++py)
        for (uint32_t px = 8; px < W - 8; ++px) {
            const uint32_t got = frame[size_t(py) * W + px];
            const int have[3] = {Channel(got, 16), Channel(got, 8), Channel(got, 0)};
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(have[c] - want[c]) <= 2;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << ": got " << std::hex << got << std::dec << " want "
                              << want[0] << "," << want[1] << "," << want[2];
        }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(EnvCloudsGlTest, TerrainReachingTheLayerCutsItAway) {
    const MapRect rect{-6144, 3072, 12288, 15360};
    // East of the middle the ground rises through the layer.
    const float middle = 3072;
    CMapTestCurrent current;
    CMapData *map = current.Install(rect);
    MapTestShapeTerrain([&](float x, float) { return x < middle ? 0.0f : -2 * HEIGHT; }, map);
    CTerrain *terrain = map->terrain;
    m_env.envGlobal.clouds.alphaBand = 0.1f;
    EnvCloudsBuildAlphaTextures(&m_env.clouds, terrain);
    ASSERT_NE(m_env.clouds.alphaTextures[0], nullptr);
    // One pixel is 96 units: the alpha texture's texels are two pixels wide.
    const float span = 96.0f * W;
    const float cameraY = (rect.y0 + rect.y1) / 2;
    const std::vector<uint32_t> frame = Draw({middle, cameraY, 0}, span);
    ASSERT_EQ(m_env.clouds.layerUsesAlpha[0], 1u);
    const float k = (192.0f / 255.0f) * (uint32_t(0.9f * 255.0f) / 255.0f);
    uint32_t lit = 0, cut = 0;
    for (uint32_t py = 8; py < H - 8; ++py) {
        for (uint32_t px = 4; px < W / 2 - 6; ++px) {
            // Vertex alpha falls from 255 at the centre to 247 at 4679 units.
            const int red = Channel(frame[size_t(py) * W + px], 16);
            lit += red >= int(0xF0 * k * 246 / 255) - 1 && red <= int(std::lround(0xF0 * k)) + 1;
        }
        for (uint32_t px = W / 2 + 6; px < W - 4; ++px)
            cut += frame[size_t(py) * W + px] == BACKGROUND;
    }
    const uint32_t rows = H - 16;
    EXPECT_EQ(lit, rows * (W / 2 - 10));
    EXPECT_EQ(cut, rows * (W / 2 - 10));
    EnvCloudsFree(&m_env.clouds);
}

}  // namespace
