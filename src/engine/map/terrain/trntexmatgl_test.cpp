// The chunk materials on the OpenGL back-end: a terrain seen straight down
// through an orthographic view, its pixels compared with what the material
// arithmetic gives for the lights the test sets.
#include "engine/map/terrain/trnint.h"

#include "base/rtl/rtlhandle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/write/trnwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t CHUNKS = 3;

struct Rgb {
    float r, g, b;
};

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

// Largest difference of the colour channels.
int Difference(uint32_t got, Rgb want) {
    const int w[3] = {int(std::lround(255 * std::clamp(want.r, 0.0f, 1.0f))),
                      int(std::lround(255 * std::clamp(want.g, 0.0f, 1.0f))),
                      int(std::lround(255 * std::clamp(want.b, 0.0f, 1.0f)))};
    return std::max({std::abs(Channel(got, 16) - w[0]), std::abs(Channel(got, 8) - w[1]),
                     std::abs(Channel(got, 0) - w[2])});
}

class TrnTexMatGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        MapVisInit();
        MapVisSetAllVisible();
    }
    void TearDown() override {
        if (!m_device)
            return;
        for (HGrLight light : m_lights)
            HandleClose(HandleToRec(light));
        if (m_terrain)
            TerrainDestroy(m_terrain);
        MapVisShutdown();
        GrTransformResetAll();
        GrTestGlDeviceDestroy(m_device);
    }
    // A sun shining straight down (+z) and the ambient light, ARGB.
    void Lights(uint32_t sun, uint32_t ambient) {
        HGrLight light = GrLightCreate(int32_t(GR_LIGHT_DIRECTIONAL), &sun, 1.0f);
        const float down[3] = {0, 0, 1};
        GrLightSetDirection(light, down, false);
        GrLightSetAmbient(light, &ambient, 1.0f);
        m_lights.push_back(light);
    }
    // The camera above the chunk (1, 1); chunks within `radius` of it are
    // built.
    void Build(CTerrain *terrain, uint32_t radius = 1) {
        m_terrain = terrain;
        terrain->update.radius = radius;
        const float x = terrain->worldRect.x0 + 1.5f * TRN_CHUNK_UNITS;
        const float y = terrain->worldRect.y1 - 1.5f * TRN_CHUNK_UNITS;
        TerrainUpdate(terrain, {x, y, -500}, {0, 1, 0}, 1);
        Drain();
    }
    void Drain() {
        for (int i = 0; i < 100000 && (m_terrain->tasks.total || m_terrain->update.installList.Count()); ++i)
            TrnUpdatePass(m_terrain, 0);
        ASSERT_EQ(m_terrain->tasks.total, 0u);
    }
    // Ground rectangle [x0, x1) × [y0, y1) in world units fills the view.
    std::vector<uint32_t> Draw(float x0, float y0, float x1, float y1) {
        const float rect[4] = {x0, y0, x1, y1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const float shift[3] = {0, 0, 500};
        GrTransformTranslate(GR_TRANSFORM_VIEW, shift);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        TArray<HGrModel> models;
        TerrainGetModels(m_terrain, 0, &models);
        EXPECT_GT(models.Count(), 0u);
        GrModelArraySetFrustum(models.Count(), models.Ptr());
        return GrTestGlFrame(m_device, W, H, 0xFF000000,
                             [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    }
    // The middle chunk.
    std::vector<uint32_t> DrawMiddle() {
        const float x0 = m_terrain->worldRect.x0 + TRN_CHUNK_UNITS, y1 = m_terrain->worldRect.y1 - TRN_CHUNK_UNITS;
        return Draw(x0, y1 - TRN_CHUNK_UNITS, x0 + TRN_CHUNK_UNITS, y1);
    }
    // The chunk at the top-left corner.
    std::vector<uint32_t> DrawCorner() {
        const float x0 = m_terrain->worldRect.x0, y1 = m_terrain->worldRect.y1;
        return Draw(x0, y1 - TRN_CHUNK_UNITS, x0 + TRN_CHUNK_UNITS, y1);
    }
    // Pixels whose colour is off `want(x, y)` by more than the tolerance;
    // nullopt-like skip when want returns a negative red.
    uint32_t Wrong(const std::vector<uint32_t> &frame, int tolerance,
                   const std::function<Rgb(uint32_t x, uint32_t y)> &want) {
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                const Rgb w = want(x, y);
                if (w.r < 0)
                    continue;
                const uint32_t got = frame[size_t(y) * W + x];
                if (Difference(got, w) > tolerance && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got << std::dec << " want "
                                  << w.r * 255 << " " << w.g * 255 << " " << w.b * 255;
            }
        }
        return wrong;
    }
    // The highlight mode over a solid highlight texture.
    void Highlight(uint32_t argb) {
        TrnTex &tex = m_terrain->tex;
        GrTextureClose(tex.highlightTexture);
        tex.highlightTexture = GrTextureCreateSolid(&argb);
        TrnTexSetDisplayMode(m_terrain, 3);
        Drain();
    }
    void Invalidate() {
        TrnUpdateRefreshRect(m_terrain, m_terrain->update.window, 1);
        Drain();
    }

    HGrDevice m_device = nullptr;
    CTerrain *m_terrain = nullptr;
    std::vector<HGrLight> m_lights;
};

// A default terrain is lit everywhere (intensity 255) and has no tiles: the
// white stand-in tile. Display mode 0 draws C · saturate(light · sun +
// ambient) with the sun's colour in colour0 and the ambient in colour1;
// the second version halves both and doubles the result. Tolerance 2: the
// colours pass through 8-bit vertex colours and the framebuffer.
TEST_F(TrnTexMatGlTest, PlainBlocksLightTheGround) {
    Lights(0xFF806040, 0xFF204060);
    Build(TerrainCreateDefault({0, 0, CHUNKS * TRN_CHUNK_UNITS, CHUNKS * TRN_CHUNK_UNITS}, 0));
    const Rgb lit{(128.0f + 32) / 255, (96.0f + 64) / 255, (64.0f + 96) / 255};
    for (uint32_t variant : {0u, 1u}) {
        SCOPED_TRACE(variant);
        m_terrain->tex.materialVariant = variant;
        Invalidate();
        EXPECT_EQ(Wrong(DrawMiddle(), 2, [&](uint32_t, uint32_t) { return lit; }), 0u);
        EXPECT_EQ(Wrong(DrawCorner(), 2, [&](uint32_t, uint32_t) { return lit; }), 0u);
    }
}

// Mode 4 lays the grey pass over the lit ground at half strength; mode 3
// multiplies the unlit tiles by the highlight texture in a pass of its own.
TEST_F(TrnTexMatGlTest, GreyAndHighlightModes) {
    Lights(0xFF806040, 0xFF204060);
    Build(TerrainCreateDefault({0, 0, CHUNKS * TRN_CHUNK_UNITS, CHUNKS * TRN_CHUNK_UNITS}, 0));
    const Rgb lit{(128.0f + 32) / 255, (96.0f + 64) / 255, (64.0f + 96) / 255};
    TrnTexSetDisplayMode(m_terrain, 4);
    Drain();
    const Rgb grey{0.5f * lit.r + 0.25f, 0.5f * lit.g + 0.25f, 0.5f * lit.b + 0.25f};
    EXPECT_EQ(Wrong(DrawMiddle(), 2, [&](uint32_t, uint32_t) { return grey; }), 0u);
    EXPECT_EQ(Wrong(DrawCorner(), 2, [&](uint32_t, uint32_t) { return grey; }), 0u);

    Highlight(0xFF806040);
    const Rgb shown{128.0f / 255, 96.0f / 255, 64.0f / 255};
    EXPECT_EQ(Wrong(DrawMiddle(), 2, [&](uint32_t, uint32_t) { return shown; }), 0u);
    EXPECT_EQ(Wrong(DrawCorner(), 2, [&](uint32_t, uint32_t) { return shown; }), 0u);
}

// The shine needs vertex programs, which the OpenGL device does not report
// (capability bits 0x800000 and 0x400000): shiny ground gets the plain
// block there.
TEST_F(TrnTexMatGlTest, ShinyGroundWithoutVertexPrograms) {
    Lights(0xFF806040, 0xFF204060);
    Build(TerrainCreateDefault({0, 0, CHUNKS * TRN_CHUNK_UNITS, CHUNKS * TRN_CHUNK_UNITS}, 0));
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x800000u, 0u);
    TrnTexSetShininess(m_terrain, nullptr, 0.5f, 500, 1, 1000);
    m_terrain->tex.quality = 3;
    Invalidate();
    const Rgb lit{(128.0f + 32) / 255, (96.0f + 64) / 255, (64.0f + 96) / 255};
    EXPECT_EQ(Wrong(DrawMiddle(), 2, [&](uint32_t, uint32_t) { return lit; }), 0u);
    EXPECT_EQ(m_terrain->tex.shinyTexture, nullptr);

    // Told it has them, it still takes no vertex program of a material: the
    // bumped-shine block falls back to its fixed stages, the tiles lit by
    // the vertex colour (here the same light: the ground is lit everywhere).
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS) | 0xC00000;
    GrDeviceSetMetricValue(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, caps, false);
    ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), caps);
    Invalidate();
    EXPECT_NE(m_terrain->tex.shinyTexture, nullptr);
    EXPECT_EQ(Wrong(DrawMiddle(), 2, [&](uint32_t, uint32_t) { return lit; }), 0u);
}

// Two tiles of solid colours meet along a cell line: tile 0 (red) west of
// sample column 48, tile 1 (of the higher type, blue-green) from it on, so
// that cell column 47, which has both, shows tile 1 whole (its texels are
// all opaque). The terrain is 5 chunks wide, 3 high, the camera above chunk
// (1, 1). The lower half of every chunk of the middle chunk row lies in
// shadow (cell masks set), the sun stands straight above (intensity 255
// everywhere else). Colours are exact in 5-6-5, so the DXT tiles, the
// composited low-detail textures and the light map's alpha steps carry them
// unchanged; the pixels next to the tile line and to the shadow line, where
// filtering mixes the two sides, and the chunk's edge rows (see Want) are
// left out; tolerance 3 for the 8-bit vertex colours and products.
class TrnTexMatGlTilesTest : public TrnTexMatGlTest {
protected:
    static constexpr uint32_t WIDE = 5;  // chunks west to east
    static constexpr uint32_t RED = 0xFFFF0000, TEAL = 0xFF0082FF;
    static constexpr uint32_t SUN = 0xFF806040, AMBIENT = 0xFF204060;
    static Rgb Of(uint32_t argb) {
        return {float(argb >> 16 & 0xFF) / 255, float(argb >> 8 & 0xFF) / 255, float(argb & 0xFF) / 255};
    }
    static Rgb Times(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
    static Rgb Plus(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

    void SetUp() override {
        TrnTexMatGlTest::SetUp();
        if (!m_device)
            return;
        Lights(SUN, AMBIENT);
        const float width = WIDE * TRN_CHUNK_UNITS, side = CHUNKS * TRN_CHUNK_UNITS;
        TrnTestTerrain t = TrnTestTerrainFor(0, 0, width, side);
        const uint32_t n = t.dims[0];
        t.tileIds.assign(size_t(n) * t.dims[1], 0);
        for (uint32_t y = 0; y < t.dims[1]; ++y)
            for (uint32_t x = 48; x < n; ++x)
                t.tileIds[size_t(y) * n + x] = 1;
        t.tileTypes = {0, 1};
        t.tileSurfaces = {0, 0};
        t.elevation = 254;  // straight above
        for (uint32_t cy = 0; cy < CHUNKS; ++cy) {
            for (uint32_t cx = 0; cx < WIDE; ++cx) {
                t.shadowBitmaps.push_back(std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES, 0));
                std::vector<uint8_t> mask(TRN_SHADOW_MASK_BYTES, 0);
                if (cy == 1)
                    std::fill(mask.begin() + 64, mask.end(), 0xFF);  // cell rows 16 to 31
                t.shadowMasks.push_back(mask);
            }
        }
        const std::vector<uint8_t> stripped = TrnTestWriteStripped(t);
        const MapRect rect{0, 0, width, side};
        TrnBloatContext context{rect, 0};
        TArray<uint8_t> bloated;
        ASSERT_TRUE(TerrainBloatData(&context, uint32_t(stripped.size()), stripped.data(), nullptr, &bloated));
        const std::u16string names = TrnTestNameList({m_dir.WriteTile("red.divu", TrnTestTileSolid(RED), false),
                                                      m_dir.WriteTile("teal.divu", TrnTestTileSolid(TEAL), true)});
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        CTerrain *terrain = TerrainCreate(rect, 0, bloated.Count(), bloated.Ptr(), names.c_str(), &progress);
        ASSERT_NE(terrain, nullptr);
        Build(terrain, 3);
        // Chunks within a chunk's width of the camera's chunk (1, 1) are near
        // (full detail) at texture quality 2, those beyond low-detail ones.
        ASSERT_EQ(terrain->tex.quality, 2u);
        for (uint32_t cx = 0; cx < WIDE; ++cx) {
            const TrnChunk *chunk = TrnChunkMgrGet(&terrain->chunks, cx, 1);
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_NEAR), cx <= 2) << cx;
        }
    }
    // Pixel (x, y) of chunk (cx, 1) seen whole: its colour by the tile and
    // the shadow there, or a negative red next to a line.
    Rgb Want(uint32_t cx, uint32_t x, uint32_t y, const std::function<Rgb(Rgb tile, bool shadow)> &look) {
        const uint32_t cell = cx * 32 + x / 2;  // 2 pixels a cell
        if (cx == 1 && (x == 29 || x == 30))
            return {-1, 0, 0};
        // The OpenGL back-end leaves textures repeating whatever address
        // mode a sampler asks: at the coarse mip the view reads, the light
        // map's edge rows mix with the opposite edge.
        if (y == 31 || y == 32 || y == 0 || y == 63)
            return {-1, 0, 0};
        return look(Of(cell >= 47 ? TEAL : RED), y >= 32);
    }
    std::vector<uint32_t> DrawChunk(uint32_t cx) {
        const float x0 = m_terrain->worldRect.x0 + float(cx) * TRN_CHUNK_UNITS;
        const float y1 = m_terrain->worldRect.y1 - TRN_CHUNK_UNITS;
        return Draw(x0, y1 - TRN_CHUNK_UNITS, x0 + TRN_CHUNK_UNITS, y1);
    }
    void Expect(const std::function<Rgb(Rgb tile, bool shadow)> &look) {
        for (uint32_t cx = 0; cx < WIDE; ++cx) {
            SCOPED_TRACE(cx);
            EXPECT_EQ(Wrong(DrawChunk(cx), 3, [&](uint32_t x, uint32_t y) { return Want(cx, x, y, look); }), 0u);
        }
    }

    TrnTestTileDir m_dir;
};

// Mode 0: C · saturate(light · sun + ambient), light 1 or 0.
TEST_F(TrnTexMatGlTilesTest, LitAndShadowedTilesThroughThePlainBlock) {
    const Rgb sun = Of(SUN), ambient = Of(AMBIENT);
    Expect([&](Rgb tile, bool shadow) { return Times(tile, shadow ? ambient : Plus(sun, ambient)); });
}

// Mode 1 adds the overview texture to the unlit tiles; mode 3 multiplies
// them by the highlight texture. Neither reads the light map.
TEST_F(TrnTexMatGlTilesTest, OverlayAndHighlightModes) {
    const uint32_t overlayArgb = 0xFF204000;
    HGrTexture overlay = GrTextureCreateSolid(&overlayArgb);
    TrnTexSetOverlay(m_terrain, overlay);
    GrTextureClose(overlay);
    TrnTexSetDisplayMode(m_terrain, 1);
    Drain();
    Expect([&](Rgb tile, bool) { return Plus(tile, Of(overlayArgb)); });

    const uint32_t highlight = 0xFF808040;
    Highlight(highlight);
    Expect([&](Rgb tile, bool) { return Times(tile, Of(highlight)); });
}

}  // namespace
