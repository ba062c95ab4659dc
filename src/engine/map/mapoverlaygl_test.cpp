// Overlays drawn on the OpenGL back-end over a flat patch of the terrain
// stand-in: each pixel shows the texel at 0.5 + S·R·(P − centre) of its
// ground point P, with the pulse alpha of the clock the test drives.
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/mapovltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t TEXELS = 16;
constexpr uint32_t BACKGROUND = 0xFF000000;
// The view moves the world so that pixel (px, py) shows ground point
// (px + 100, py + 1 + 200); the ground lies 10 units in front.
constexpr float VIEW_SHIFT[3] = {-100, -200, 10};

// Texel (x, y): red and green grow with u and v, so that bilinear sampling
// at (u, v) inside the texture gives red 256·u and green 256·v.
uint32_t Texel(uint32_t x, uint32_t y) {
    return 0xFF000080u | (16 * x + 8) << 16 | (16 * y + 8) << 8;
}

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class MapOverlayGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, false);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        m_map = new MapOvlTestMap;
        uint32_t *palette = nullptr;
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{TEXELS, TEXELS}, 1, &palette);
        for (uint32_t y = 0; y < TEXELS; ++y)
            for (uint32_t x = 0; x < TEXELS; ++x)
                static_cast<uint32_t *>(bits[0])[y * TEXELS + x] = Texel(x, y);
        m_texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{TEXELS, TEXELS}, 1, 0);
        GrImageFree(bits);
        GrTestGlPixelView(W, H, 100);
        GrTransformTranslate(GR_TRANSFORM_VIEW, VIEW_SHIFT);
    }
    void TearDown() override {
        if (!m_device)
            return;
        HandleCloseSafe(HandleToRec(m_overlay));
        HandleCloseSafe(HandleToRec(m_texture));
        delete m_map;
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTestGlDeviceDestroy(m_device);
    }
    // Renders the overlays at the clock and reads the frame back.
    std::vector<uint32_t> Draw(float elapsed) {
        TArray<HGrModel> models;
        MapOverlayRender(m_map->map, elapsed, &models);
        EXPECT_EQ(models.Count(), 1u);
        GrModelArraySetFrustum(models.Count(), models.Ptr());
        return GrTestGlFrame(m_device, W, H, BACKGROUND,
                             [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    }
    // Compares every pixel whose texture coordinate lies inside the texture
    // with the texel there, scaled by alpha / 255 over the black background.
    // Answers how many pixels were compared.
    uint32_t Check(const std::vector<uint32_t> &frame, const MapOverlay *o, float alpha) {
        const MapRect &r = o->shape;
        const float cx = o->position.x + r.x0 + (r.x1 - r.x0) / 2, cy = o->position.y + r.y0 + (r.y1 - r.y0) / 2;
        const float s = o->direction[0], c = o->direction[1];
        const float su = o->scaleFactor * o->texScale[0], sv = o->scaleFactor * o->texScale[1];
        uint32_t compared = 0, wrong = 0;
        for (uint32_t py = 0; py < H; ++py)
            for (uint32_t px = 0; px < W; ++px) {
                // The device samples pixel centres at whole coordinates (rows counted
                // from the top): pixel (px, py) shows x = px and y = py + 1.
                const float x = float(px) - VIEW_SHIFT[0], y = float(py) + 1.0f - VIEW_SHIFT[1];
                const float dx = x - cx, dy = y - cy;
                const float u = 0.5f + su * (c * dx + s * dy), v = 0.5f + sv * (-s * dx + c * dy);
                if (u < 0.05f || u > 0.95f || v < 0.05f || v > 0.95f)
                    continue;
                ++compared;
                const uint32_t got = frame[size_t(H - 1 - py) * W + px];  // rows top first
                const float k = alpha / 255.0f;
                const int want[3] = {int(std::lround(256 * u * k)), int(std::lround(256 * v * k)),
                                     int(std::lround(128 * k))};
                const int have[3] = {Channel(got, 16), Channel(got, 8), Channel(got, 0)};
                bool ok = true;
                for (int i = 0; i < 3; ++i)
                    ok = ok && std::abs(have[i] - want[i]) <= 6;
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << px << "," << py << " u " << u << " v " << v << ": got " << std::hex
                                  << got << std::dec << " want " << want[0] << "," << want[1] << "," << want[2];
            }
        EXPECT_EQ(wrong, 0u) << "of " << compared;
        return compared;
    }

    HGrDevice m_device = nullptr;
    MapOvlTestMap *m_map = nullptr;
    HGrTexture m_texture = nullptr;
    HMapOverlay m_overlay = nullptr;
};

TEST_F(MapOverlayGlTest, CircleShowsItsTextureAroundTheCentre) {
    const uint32_t flags = 0;
    m_overlay = MapOverlayCreateCircle(14, 1, &m_texture, &flags);
    MapOverlaySetPosition(m_overlay, MapPathPoint{124, 228, 0, 0}, 0, 1);
    const std::vector<uint32_t> frame = Draw(0);
    EXPECT_GT(Check(frame, MapOvlTestObject(m_overlay), 255), 400u);
}

TEST_F(MapOverlayGlTest, TurnedRectangleWithPulseFollowsTheClock) {
    const uint32_t flags = MAP_OVERLAY_PULSE | MAP_OVERLAY_TEXOP_ALT;
    m_overlay = MapOverlayCreateRect(MapRect{-20, -10, 20, 10}, 1, &m_texture, &flags);
    const float angle = 0.5f;
    MapOverlaySetPosition(m_overlay, MapPathPoint{132, 232, 0, 0}, std::sin(angle), std::cos(angle));
    const MapOverlayParam rate = {0, 2, 0.25f};
    MapOverlaySetParams(m_overlay, 1, &rate);
    const MapOverlay *o = MapOvlTestObject(m_overlay);
    double clock = 0;
    for (const float step : {0.0f, 1.0f, 1.5f}) {
        clock += step;
        const std::vector<uint32_t> frame = Draw(step);
        const float k = std::sin(float(clock) * 0.25f * 2 * std::numbers::pi_v<float>);
        const float alpha = std::round(255.0f * (1.0f - (k + 1.0f) * 0.5f * 0.5f));
        SCOPED_TRACE(clock);
        EXPECT_GT(Check(frame, o, alpha), 300u);
    }
}

}  // namespace
