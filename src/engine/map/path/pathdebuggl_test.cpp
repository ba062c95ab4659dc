// The path debug model on the OpenGL back-end: the four walls of a
// one-trapezoid ground, seen through a view that shears height into the
// picture so upright walls show as bands, are drawn where the test puts them.
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/testsupport/mapquerytest.h"
#include "engine/map/testsupport/mapterraintest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t W = 128, H = 128;
constexpr uint32_t WALL_COLOUR = 0xFF20C040;
constexpr uint32_t BACKGROUND = 0xFF000000;
// Screen = (x + K z + SHIFT, y + K z + SHIFT), depth z + DEPTH_SHIFT: a wall
// from height -100 to 100 covers 20 pixels across its line in x and y.
constexpr float K = 0.1f;
constexpr float SHIFT = 10.0f;
constexpr float DEPTH_SHIFT = 150.0f;
constexpr float DEPTH = 400.0f;
constexpr float HALF = 100.0f * K;
// Pixels this close to a wall's outline are not judged.
constexpr float MARGIN = 1.5f;

struct Corner {
    float x, y;
};

// The trapezoid, in world units (pixels before the shift).
constexpr float TOP_Y = 90, BOTTOM_Y = 30;
constexpr float TOP_XL = 40, TOP_XR = 90, BOTTOM_XL = 20, BOTTOM_XR = 100;

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// Signed distance of p inside the convex polygon (positive inside).
float InsideBy(const std::vector<Corner> &poly, Corner p) {
    float best = INFINITY;
    // Orientation: positive area means counter-clockwise.
    float area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Corner a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    const float sign = area > 0 ? 1.0f : -1.0f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Corner a = poly[i], b = poly[(i + 1) % poly.size()];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len = std::hypot(ex, ey);
        const float d = sign * (ex * (p.y - a.y) - ey * (p.x - a.x)) / len;
        best = std::min(best, d);
    }
    return best;
}

// The band a wall from a to b covers on the screen.
std::vector<Corner> Band(Corner a, Corner b) {
    return {{a.x - HALF + SHIFT, a.y - HALF + SHIFT},
            {b.x - HALF + SHIFT, b.y - HALF + SHIFT},
            {b.x + HALF + SHIFT, b.y + HALF + SHIFT},
            {a.x + HALF + SHIFT, a.y + HALF + SHIFT}};
}

class PathDebugGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        // A pixel test without GL fails: it must not pass without drawing.
        if (!m_device)
            FAIL() << "no OpenGL here";
        CMapData *map = m_map.Install(MapRect{0, 0, 3072, 3072});
        MapTestShapeTerrain([](float, float) { return 0.0f; }, map);
        PathwTrapezoid t;
        t.topY = TOP_Y;
        t.bottomY = BOTTOM_Y;
        t.topXLeft = TOP_XL;
        t.topXRight = TOP_XR;
        t.bottomXLeft = BOTTOM_XL;
        t.bottomXRight = BOTTOM_XR;
        PathwData data;
        data.startPoints = {{60, 60}};
        data.maps = {PathwMapFromTrapezoids({t})};
        data.propTable = {0};
        const std::vector<uint8_t> bytes = PathwBloated(data);
        m_path = PathLoad(map->params.masked, uint32_t(bytes.size()), bytes.data(), nullptr);
        ASSERT_NE(m_path, nullptr);
    }
    void TearDown() override {
        if (m_path)
            PathDestroy(m_path);
        m_map.Remove();
        if (m_device) {
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTestGlDeviceDestroy(m_device);
        }
    }

    HGrDevice m_device = nullptr;
    CMapTestCurrent m_map;
    CPath *m_path = nullptr;
};

TEST_F(PathDebugGlTest, OneTrapezoidShowsItsFourWalls) {
    PathToggleDebugModel(m_path, WALL_COLOUR);
    ASSERT_NE(m_path->debugModel, nullptr);
    TArray<HGrModel> models;
    PathAddDebugModel(m_path, &models);
    ASSERT_EQ(models.Count(), 1u);

    GrTestGlPixelView(W, H, DEPTH);
    const float r0[4] = {1, 0, K, SHIFT}, r1[4] = {0, 1, K, SHIFT}, r2[4] = {0, 0, 1, DEPTH_SHIFT};
    GrTransformMultiply(GR_TRANSFORM_VIEW, r0, r1, r2);
    GrModelArraySetFrustum(models.Count(), models.Ptr());
    const std::vector<uint32_t> frame = GrTestGlFrame(
        m_device, W, H, BACKGROUND, [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    ASSERT_EQ(frame.size(), size_t(W) * H);

    const Corner tl{TOP_XL, TOP_Y}, tr{TOP_XR, TOP_Y}, bl{BOTTOM_XL, BOTTOM_Y}, br{BOTTOM_XR, BOTTOM_Y};
    const std::vector<std::vector<Corner>> walls = {Band(tl, bl), Band(tr, br), Band(tl, tr), Band(bl, br)};
    uint32_t wrong = 0, onWall[4] = {}, clear = 0;
    for (uint32_t py = 0; py < H; ++py) {
        for (uint32_t px = 0; px < W; ++px) {
            const Corner centre{float(px) + 0.5f, float(py) + 0.5f};
            float deepest = -INFINITY;
            int wall = -1;
            for (size_t i = 0; i < walls.size(); ++i) {
                const float d = InsideBy(walls[i], centre);
                if (d > deepest) {
                    deepest = d;
                    wall = int(i);
                }
            }
            if (std::fabs(deepest) < MARGIN)
                continue;
            const uint32_t got = frame[size_t(H - 1 - py) * W + px];
            const bool inside = deepest > 0;
            const uint32_t want = inside ? WALL_COLOUR : BACKGROUND;
            if (!Near(got, want, 2)) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "pixel " << px << "," << py << ": got " << std::hex << got << " want " << want;
            } else if (inside) {
                ++onWall[wall];
            } else {
                ++clear;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    // Every wall shows: each band is at least 12 pixels across.
    for (uint32_t n : onWall)
        EXPECT_GT(n, 300u);
    EXPECT_GT(clear, 5000u);

    // The second switch frees the model.
    PathToggleDebugModel(m_path, WALL_COLOUR);
    EXPECT_EQ(m_path->debugModel, nullptr);
}

}  // namespace
