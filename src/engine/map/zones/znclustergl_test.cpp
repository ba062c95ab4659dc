// Ground-cover clusters drawn on the OpenGL back-end: a pattern-4 definition
// fills a 4 x 4 block of level-0 cells with one sprite per slot, the cluster
// of the block covers each sprite's pixels with every material the device
// takes, and fades with the distance to the camera.
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include "base/os/exe/exefileq.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

struct ZonesRelease {
    void operator()(CZones *zones) const { ZonesDestroy(zones); }
};
using ZonesPtr = std::unique_ptr<CZones, ZonesRelease>;

constexpr uint32_t W = 448, H = 448;  // a unit a pixel: one block and its sprites' reach
constexpr float WORLD = 3072;         // one partition cell and more; block (0, 0) is drawn
constexpr uint32_t BACKGROUND = 0xFF000000;
constexpr float S = 96;
constexpr float SPACING = 8;  // level 0
constexpr float GROUND = 10;  // in front of the view
constexpr float REF_HEIGHT = 100;  // the ground lies well below it
constexpr float HALF = 16;    // the placeholder sprite is 32 x 32

// A flat ground and a store of what the population gives the cells.
struct Ground {
    std::map<std::tuple<uint32_t, int32_t, int32_t>, std::vector<ZoneProp>> cells;

    static Ground *Of(void *ctx) { return static_cast<Ground *>(ctx); }
    static const ZoneProp *Read(void *ctx, uint32_t level, int32_t x, int32_t y, uint32_t *count, uint32_t *mask) {
        auto it = Of(ctx)->cells.find({level, x, y});
        *count = 0;
        *mask = 0;
        if (it == Of(ctx)->cells.end())
            return nullptr;
        *count = uint32_t(it->second.size());
        *mask = (1u << *count) - 1;
        return it->second.data();
    }
    static void Store(void *ctx, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                      uint32_t) {
        Of(ctx)->cells[{level, x, y}] = std::vector<ZoneProp>(props, props + count);
    }
    static float Altitude(void *, float, float) { return GROUND; }
    static MathVec3 Normal(void *, float, float) { return {0, 0, 1}; }
    static void Surfaces(void *, const int32_t *, uint32_t *any, uint32_t *all) { *any = *all = 0; }
    static void Heights(void *, const int32_t *, float *lo, float *hi) { *lo = *hi = GROUND; }
    static bool Lit(void *, float, float) { return false; }

    ZonePopHost host{this, Read, Store, Altitude, Normal, Surfaces, Heights, Lit, nullptr, nullptr};
};

// The light map the clusters get: none, or a solid one whose alpha is the
// shadow.
HGrTexture s_light = nullptr;
HGrTexture LightSource(const uint32_t *) {
    return s_light ? GrTextureDuplicate(s_light) : nullptr;
}

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class ZoneClusterGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        GrTestGlPixelView(W, H, 100);
        ModelSetKeepUnusedFiles(0);
        zones.reset(ZonesNew({0, 0, WORLD, WORLD}, 0, true));
        ZonePopSetHost(&zones->list, &ground.host, &zones->models);
        zones->map.levels[0].window = zones->map.levels[0].bounds;
        ZoneClusterSetLightSource(LightSource);

        // One level-0 entry of pattern 4 naming a model file that is not
        // there: its sprite is the white placeholder.
        const char16_t *name = u"nowhere/tuft.mdl";
        const ZoneTexSize size{32, 32};
        ZoneModelsSetTextures(&zones->models, 1, &name, &size);
        const uint32_t fade = 0, count = 1, flags = 0;
        const float spacing = SPACING, clearance = 0, density = 1, scale = 0, threshold = 1;
        const uint8_t pattern = 4;
        const char16_t names[] = u"nowhere/tuft.mdl";
        const ZoneDefDesc desc{1, nullptr, 1, &fade, &spacing, &clearance, &density, &scale, &pattern, &count,
                               &threshold, names, &flags};
        m_def = ZoneDefCreate(&zones->defs, desc);
        ASSERT_NE(m_def, nullptr);
        ZoneDefAddRef(m_def);
        const MathVec2 v[4] = {{-200, -200}, {-200, 3300}, {3300, 3300}, {3300, -200}};
        IZones::Zone *zone = ZoneAdd(&zones->list, 1, 4, v, 7, REF_HEIGHT, ZONE_COVERAGE_COMPUTE, ZoneBox{});
        ASSERT_NE(zone, nullptr);
        ZoneInsertPartition(&zones->list, zone);
        ZoneTexTableBuild(zones.get());
        ASSERT_EQ(zones->map.texTable.Count(), 2u);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                ZonePopulateCell(&zones->list, 0, x, y);
    }
    void TearDown() override {
        if (!m_device)
            return;
        ZoneClusterClear(&cluster);
        ZoneClustersRelease(&zones->map);
        ZoneClusterSetLightSource(nullptr);
        if (s_light)
            GrTextureClose(s_light);
        s_light = nullptr;
        if (m_def)
            ZoneDefRelease(m_def);
        zones.reset();
        ModelShutdown();
        ExeFileTaskDrain();
        GrTestGlDeviceDestroy(m_device);
    }
    void Caps(uint32_t bits) { GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, bits); }
    // Where the sprites stand: cell origin + (slot offset + 0.4) x S - r.
    static std::vector<MathVec2> Expected() {
        std::vector<MathVec2> out;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                for (uint32_t s = 0; s < SLOTS_PER_CHUNK; ++s)
                    out.push_back({float(x) * S + (ZONE_SLOT_OFFSET[s][0] + 0.4f) * S - SPACING,
                                   float(y) * S + (ZONE_SLOT_OFFSET[s][1] + 0.4f) * S - SPACING});
        return out;
    }
    // Lays the sprites flat, facing the view: the quad's height runs along +y.
    void LayFlat() {
        for (auto &[key, props] : ground.cells)
            for (ZoneProp &p : props) {
                p.forward = {0, 0, 1};
                p.up = {0, -1, 0};
            }
    }
    std::vector<uint32_t> Draw() {
        ZoneCluster &c = cluster;
        GrModelSetFrustum(c.model);
        EXPECT_TRUE(GrTestGlWaitForMaterials({c.model}));
        return GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { GrDeviceRenderModels(m_device, 1, &c.model, 0); });
    }
    // The pixel showing world point (x, y).
    static uint32_t At(const std::vector<uint32_t> &frame, float x, float y) {
        const uint32_t px = uint32_t(x), row = uint32_t(float(H) - y);
        return frame[size_t(row) * W + px];
    }
    // Every sprite's middle shows `grey` (within a margin); the ground far
    // from every sprite shows the background.
    void ExpectSprites(const std::vector<uint32_t> &frame, int grey, const char *what) {
        ExpectSprites(frame, [grey](float, float) { return grey; }, what);
    }
    // greyAt gives the grey expected at a world point, or -1 to look away.
    void ExpectSprites(const std::vector<uint32_t> &frame, const std::function<int(float, float)> &greyAt,
                       const char *what) {
        ASSERT_EQ(frame.size(), size_t(W) * H);
        uint32_t wrong = 0;
        const std::vector<MathVec2> at = Expected();
        for (const MathVec2 &p : at)
            for (float dx : {-8.0f, 0.0f, 8.0f})
                for (float dy : {8.0f, 16.0f, 24.0f}) {
                    const int grey = greyAt(p.x + dx, p.y + dy);
                    if (grey < 0)
                        continue;
                    const uint32_t got = At(frame, p.x + dx, p.y + dy);
                    for (int shift : {0, 8, 16})
                        if (std::abs(Channel(got, shift) - grey) > 12 && wrong++ < 5)
                            ADD_FAILURE() << what << ": sprite at " << p.x << "," << p.y << " shows " << std::hex
                                          << got;
                }
        for (uint32_t row = 2; row < H - 2; row += 3)
            for (uint32_t px = 2; px < W - 2; px += 3) {
                const float x = float(px), y = float(H) - float(row);
                bool near = false;
                for (const MathVec2 &p : at)
                    near = near || (x > p.x - HALF - 3 && x < p.x + HALF + 3 && y > p.y - 3 && y < p.y + 2 * HALF + 3);
                const uint32_t got = frame[size_t(row) * W + px];
                if (!near && got != BACKGROUND && wrong++ < 5)
                    ADD_FAILURE() << what << ": ground at " << x << "," << y << " shows " << std::hex << got;
            }
        EXPECT_EQ(wrong, 0u) << what;
    }
    // The population's cells, as the test last arranged them, into the zone
    // map, and the block's cluster built from them.
    void Build() {
        ZoneClusterClear(&cluster);
        for (const auto &[key, props] : ground.cells)
            ZoneMapStoreCell(&zones->map, std::get<0>(key), std::get<1>(key), std::get<2>(key), props.data(),
                             uint32_t(props.size()), (1u << props.size()) - 1);
        zones->map.shaderFlags = 1;
        ZoneClusterBuild(zones.get(), 0, 0, &cluster);
        ASSERT_NE(cluster.model, nullptr);
        if (cluster.flags & CLUSTER_FLAG_MULTITEXTURED)
            ZoneClusterSetTexTransform(&cluster);
    }
    void Light(float ambient, float lit) {
        const float a[4] = {ambient, ambient, ambient, 1}, l[4] = {lit, lit, lit, 1};
        GrDeviceSetShaderConstant(nullptr, GrMatConstRegister("lightAmbient"), a);
        GrDeviceSetShaderConstant(nullptr, GrMatConstRegister("lightDiffusePlusAmbient"), l);
    }

    HGrDevice m_device = nullptr;
    Ground ground;
    ZonesPtr zones;
    ZoneDef *m_def = nullptr;
    ZoneCluster cluster{};
};

TEST_F(ZoneClusterGlTest, OneSpritePerSlotCoveredByEachMaterial) {
    // The population put one sprite in every slot where the test expects it.
    const std::vector<MathVec2> expected = Expected();
    size_t k = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            auto it = ground.cells.find({0u, x, y});
            ASSERT_NE(it, ground.cells.end()) << x << "," << y;
            ASSERT_EQ(it->second.size(), SLOTS_PER_CHUNK);
            for (const ZoneProp &p : it->second) {
                EXPECT_EQ(p.texture, 1u);
                EXPECT_FLOAT_EQ(p.position.x, expected[k].x) << k;
                EXPECT_FLOAT_EQ(p.position.y, expected[k].y) << k;
                EXPECT_FLOAT_EQ(p.position.z, GROUND);
                ++k;
            }
        }
    LayFlat();

    // No light map: the single-texture material.
    Build();
    EXPECT_EQ(cluster.flags, 0);
    ExpectSprites(Draw(), 255, "fallback");

    // A light map whose alpha is 0 lights fully; 255 leaves the ambient light.
    const uint32_t open = 0x00FFFFFF, shadow = 0xFFFFFFFF;
    s_light = GrTextureCreateSolid(&open);
    Light(0.25f, 1.0f);
    const uint32_t base = GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & ~0x200u;
    Caps(base | 0x808000);  // material data and programs
    Build();
    EXPECT_EQ(cluster.flags, CLUSTER_FLAG_MULTITEXTURED);
    ExpectSprites(Draw(), 255, "material data, lit");
    GrTextureClose(s_light);
    s_light = GrTextureCreateSolid(&shadow);
    Build();
    ExpectSprites(Draw(), 64, "material data, shadowed");

    // No material data: the program material where the device validates it,
    // else the single-texture material for the rest of the map.
    Caps(base | 0x808200);
    Build();
    const bool validated = (zones->map.shaderFlags & 0x2) != 0;
    EXPECT_EQ(cluster.flags, validated ? CLUSTER_FLAG_MULTITEXTURED : 0);
    // The device layer does not draw program materials yet (it never asks the
    // core for their programs): only a refused one is drawn here.
    if (!validated)
        ExpectSprites(Draw(), 255, "programs refused");
    // Validated once: later clusters take the programs without asking again.
    ZoneCluster second{};
    ZoneClusterBuild(zones.get(), 0, 0, &second);
    EXPECT_EQ(second.flags, validated ? CLUSTER_FLAG_MULTITEXTURED : 0);
    ZoneClusterClear(&second);
}

// The light map spans the 3072-unit terrain tile from its west and south
// edges: u grows with x, v falls with y (row 0 is the tile's north edge).
TEST_F(ZoneClusterGlTest, LightMapFollowsTheTile) {
    LayFlat();
    Light(0.25f, 1.0f);
    Caps((GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & ~0x200u) | 0x808000);
    constexpr uint32_t SIDE = 64;           // 48 units a texel
    constexpr float EDGE = 192, BLUR = 40;  // filtering reaches half a texel past the edge
    for (bool alongX : {true, false}) {
        // Shadow (alpha 255) west of x = 192, or south of y = 192.
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{SIDE, SIDE}, 1, nullptr);
        for (uint32_t row = 0; row < SIDE; ++row)
            for (uint32_t col = 0; col < SIDE; ++col) {
                const bool shadow = alongX ? col < 4 : row >= SIDE - 4;
                static_cast<uint32_t *>(bits[0])[row * SIDE + col] = shadow ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        if (s_light)
            GrTextureClose(s_light);
        s_light = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{SIDE, SIDE}, 1, 0);
        GrImageFree(bits);
        Build();
        ASSERT_EQ(cluster.flags, CLUSTER_FLAG_MULTITEXTURED);
        ExpectSprites(
            Draw(),
            [&](float x, float y) {
                const float at = alongX ? x : y;
                return at < EDGE - BLUR ? 64 : at > EDGE + BLUR ? 255 : -1;
            },
            alongX ? "light map along x" : "light map along y");
    }
}

TEST_F(ZoneClusterGlTest, FadesWithTheCamerasDistance) {
    LayFlat();
    Build();
    // D = 1: opaque to 1440 units from the block's centre, gone at 2208.
    const float dx[] = {1440, 1824, 2100};
    const int grey[] = {255, 128, 35};
    for (uint32_t i = 0; i < 3; ++i) {
        zones->map.camera = {cluster.x + dx[i], cluster.y, 0};
        ZoneClusterUpdateOpacity(&zones->map, &cluster);
        ExpectSprites(Draw(), grey[i], "fading");
    }
    zones->map.camera = {cluster.x, cluster.y + 2209, 0};
    ZoneClusterUpdateOpacity(&zones->map, &cluster);
    EXPECT_EQ(cluster.opacity, 0);  // not drawn at all
}

}  // namespace
