#include "agentview/avfootprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "agentview/avprefs.h"
#include "agentview/testsupport/avtestview.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/testsupport/mapterraintest.h"

namespace {

TEST(AvFootprintTest, GroundAndTerrainPointsOfTheFlatDefaultMap) {
    MapTestLoadDefault();
    const MathVec3 ground = AvGroundPoint(1000, 2000, 0);
    EXPECT_EQ(ground.x, 1000);
    EXPECT_EQ(ground.y, 2000);
    EXPECT_EQ(ground.z, -100);
    // Just above the terrain: heights grow downwards.
    EXPECT_EQ(AvTerrainPoint(1000, 2000).z, -101);
    MapTestUnload();
}

struct Vtx {
    float x, y, z, u, v;
};

class AvFootprintChunkTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        AvFootprintInit();
    }
    void TearDown() override {
        AvFootprintShutdown();
        AvCharModelTest::TearDown();
    }
    static void Add(float x, float y, uint32_t kind = 0, uint32_t plane = 0, float fx = 1, float fy = 0) {
        const float foot[3] = {x, y, -100};
        const float facing[2] = {fx, fy};
        AvFootprintAdd(MapPoint{x, y, plane}, foot, facing, 1.0f, kind);
    }
    static uint32_t Count(float x = 1000, float y = 1000) {
        const AvFootprintChunk *c = AvFootprintGetChunk(x, y);
        return c ? uint32_t(c->footprints.size()) : 0;
    }
    static Vtx At(const AvFootprintChunk *c, uint32_t i) {
        const uint32_t floats = AvFootprintIsBumped() ? FOOTPRINT_FLOATS_BUMPED : FOOTPRINT_FLOATS;
        const float *f = &c->vertices[size_t(i) * floats];
        return {f[0], f[1], f[2], f[floats - 2], f[floats - 1]};
    }
};

// Any two consecutive steps closer than 3 units leave one footprint; a step
// on a prop's plane or on a surface that takes none leaves nothing, but
// still counts as the last step.
TEST_F(AvFootprintChunkTest, SpacingPlanesAndSurfaces) {
    Add(1000, 1000);
    EXPECT_EQ(Count(), 1u);
    Add(1002.9f, 1000);
    EXPECT_EQ(Count(), 1u);
    Add(1000, 1003.0f);
    EXPECT_EQ(Count(), 2u);
    Add(1100, 1000, 0, 5);
    EXPECT_EQ(Count(), 2u);
    Add(1102, 1000);  // 2 from the step on the prop
    EXPECT_EQ(Count(), 2u);
    for (uint8_t surface : {8, 12, 28, 40}) {
        MapTestSetTerrainSurface(surface);
        Add(1200 + 10.0f * surface, 1000);
        EXPECT_EQ(Count(), 2u) << int(surface);
    }
    MapTestSetTerrainSurface(4);
    Add(1500, 1000);
    EXPECT_EQ(Count(), 3u);
    // Within its half length of the map's edge: nothing.
    MapRect rect;
    MapGetRect(&rect);
    const uint32_t before = Count(rect.x0, rect.y0 + 1000);
    Add(rect.x0 + 6.9f, rect.y0 + 1000);
    EXPECT_EQ(Count(rect.x0, rect.y0 + 1000), before);
    Add(rect.x0 + 7.0f, rect.y0 + 1010);
    EXPECT_EQ(Count(rect.x0, rect.y0 + 1000), before + 1);
}

// The footprint lies on the terrain (one unit above it), 14 x 7 around the
// foot along the facing; the other foot's kinds mirror the art's columns,
// kinds 0-1 take its right half and 2-3 its left, rows by surface.
TEST_F(AvFootprintChunkTest, KindsMirrorAndPickTheArtsHalf) {
    for (uint32_t kind = 0; kind < 4; ++kind) {
        const float x = 200 + 20.0f * float(kind) + 10, y = 210;
        Add(x, y, kind, 0, 0, 1);
        const AvFootprintChunk *c = AvFootprintGetChunk(x, y);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->footprints.size(), kind + 1);
        uint32_t first = 0;
        for (uint32_t k = 0; k < kind; ++k)
            first += c->footprints[k].vertexCount;
        // Corners: -side + along, +side + along, +side - along, -side - along.
        // Facing +y on ground of normal (0, 0, -1): side = n x forward = +x.
        const float want[4][2] = {{x - 3.5f, y + 7}, {x + 3.5f, y + 7}, {x + 3.5f, y - 7}, {x - 3.5f, y - 7}};
        Vtx v[4];
        for (uint32_t i = 0; i < 4; ++i) {
            v[i] = At(c, first + i);
            EXPECT_NEAR(v[i].x, want[i][0], 1e-4f) << kind << " " << i;
            EXPECT_NEAR(v[i].y, want[i][1], 1e-4f) << kind << " " << i;
            EXPECT_EQ(v[i].z, -101.0f);
        }
        const bool mirrored = kind & 1;
        EXPECT_FLOAT_EQ(v[1].u - v[0].u, mirrored ? -0.25f : 0.25f) << kind;
        EXPECT_EQ(v[2].u, v[1].u);
        EXPECT_EQ(v[3].u, v[0].u);
        const float low = std::min(v[0].u, v[1].u);
        EXPECT_TRUE(kind < 2 ? (low == 0.5f || low == 0.75f) : (low == 0.0f || low == 0.25f)) << kind << " " << low;
        // Surface 0 without normal mapping: the lower row.
        if (!AvFootprintIsBumped()) {
            EXPECT_EQ(v[0].v, 0.5f);
            EXPECT_EQ(v[3].v, 1.0f);
        }
    }
}

// Across a cell corner the footprint is cut by both grid lines and the
// diagonals into pieces that each lie in one terrain triangle, with nothing
// lost.
TEST_F(AvFootprintChunkTest, CutAtACellCornerIntoTerrainTriangles) {
    Add(960, 960);
    const AvFootprintChunk *c = AvFootprintGetChunk(960, 960);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->indices.size() % 3, 0u);
    EXPECT_GE(c->indices.size() / 3, 6u);
    double area = 0;
    for (size_t t = 0; t < c->indices.size(); t += 3) {
        const Vtx a = At(c, c->indices[t]), b = At(c, c->indices[t + 1]), d = At(c, c->indices[t + 2]);
        area += std::fabs(double(b.x - a.x) * (d.y - a.y) - double(d.x - a.x) * (b.y - a.y)) / 2;
        const float cx = (a.x + b.x + d.x) / 3, cy = (a.y + b.y + d.y) / 3;
        const float col = std::floor(cx / FOOTPRINT_CELL), row = std::floor(cy / FOOTPRINT_CELL);
        const float diag = cy - cx - (row - col) * FOOTPRINT_CELL;
        for (const Vtx &p : {a, b, d}) {
            EXPECT_GE(p.x, col * FOOTPRINT_CELL - 1e-3f);
            EXPECT_LE(p.x, (col + 1) * FOOTPRINT_CELL + 1e-3f);
            EXPECT_GE(p.y, row * FOOTPRINT_CELL - 1e-3f);
            EXPECT_LE(p.y, (row + 1) * FOOTPRINT_CELL + 1e-3f);
            const float side = p.y - p.x - (row - col) * FOOTPRINT_CELL;
            EXPECT_GE(side * (diag > 0 ? 1 : -1), -1e-3f) << p.x << "," << p.y;
            EXPECT_EQ(p.z, -101.0f);
        }
    }
    EXPECT_NEAR(area, 14.0 * 7.0, 1e-3);
    // Inside one cell only the cell's diagonal cuts.
    Add(1000, 1010);
    const AvFootprintRecord last = AvFootprintGetChunk(1000, 1010)->footprints.back();
    EXPECT_EQ(last.indexCount, 3u * (1 + 3));  // a triangle and a pentagon
}

// A chunk of 512 vertices takes new footprints over its oldest ones; what it
// draws never reaches a dropped footprint.
TEST_F(AvFootprintChunkTest, FullChunkRecyclesItsOldest) {
    uint32_t added = 0;
    for (uint32_t i = 0; i < 300; ++i, ++added)
        Add(100 + 5.0f * float(i % 100), 100 + 20.0f * float(i / 100));
    const AvFootprintChunk *c = AvFootprintGetChunk(100, 100);
    ASSERT_NE(c, nullptr);
    EXPECT_LE(c->vertexCount, FOOTPRINT_CHUNK_VERTICES);
    EXPECT_GT(c->vertexCount, FOOTPRINT_CHUNK_VERTICES - 40);
    EXPECT_LT(c->footprints.size(), added);
    // The live footprints lie ahead of the free run, oldest first.
    std::set<uint32_t> live;
    uint32_t position = (c->vertexIndex + c->freeAhead) % c->vertexCount;
    uint32_t indices = 0, vertices = 0;
    for (const AvFootprintRecord &r : c->footprints) {
        for (uint32_t k = 0; k < r.vertexCount; ++k)
            live.insert((position + k) % c->vertexCount);
        position = (position + r.vertexCount) % c->vertexCount;
        indices += r.indexCount;
        vertices += r.vertexCount;
    }
    EXPECT_EQ(vertices + c->freeAhead, c->vertexCount);
    EXPECT_EQ(c->indices.size(), indices);
    for (uint16_t i : c->indices)
        ASSERT_TRUE(live.count(i)) << i;
    // The newest footprint's corners are where it was left.
    const float x = 100 + 5.0f * 99, y = 100 + 20.0f * 2;
    float sx = 0, sy = 0;
    const uint32_t newest = (c->vertexIndex + c->vertexCount - c->footprints.back().vertexCount) % c->vertexCount;
    for (uint32_t k = 0; k < 4; ++k) {
        const Vtx v = At(c, (newest + k) % c->vertexCount);
        sx += v.x / 4;
        sy += v.y / 4;
    }
    EXPECT_NEAR(sx, x, 1e-3f);
    EXPECT_NEAR(sy, y, 1e-3f);
}

// The chunks around the view point are drawn.
TEST_F(AvFootprintChunkTest, CollectsTheChunksAroundTheViewPoint) {
    MapRect rect;
    MapGetRect(&rect);
    const float x = rect.x0 + 1000, y = rect.y0 + 1000;
    Add(x, y);
    Add(x + FOOTPRINT_CHUNK, y + FOOTPRINT_CHUNK);
    EXPECT_EQ(AvFootprintGetChunkCount(), 2u);
    TArray<HGrModel> models;
    AvSetViewPoint({x - 3 * FOOTPRINT_CHUNK, y, -500}, {x, y, 0});
    AvFootprintCollect(&models);
    EXPECT_EQ(models.Count(), 0u);
    AvSetViewPoint({x, y, -500}, {x, y, 0});
    AvFootprintCollect(&models);
    ASSERT_EQ(models.Count(), 2u);
    EXPECT_EQ(models[0], AvFootprintGetChunk(x, y)->model);
    EXPECT_NE(models[0], nullptr);
    AvSetViewPoint({x - FOOTPRINT_CHUNK, y, -500}, {x, y, 0});
    models.Clear();
    AvFootprintCollect(&models);
    EXPECT_EQ(models.Count(), 1u);
    models.Free();
}

// One spot a cell, none within a cell's size of another; a spot keeps its
// place in 63rds of the cell.
TEST_F(AvFootprintChunkTest, SpotGrid) {
    uint32_t w = 0, h = 0;
    const uint16_t *grid = AvGetFootprintSpotGrid(&w, &h);
    ASSERT_NE(grid, nullptr);
    MapRect rect;
    MapGetRect(&rect);
    EXPECT_EQ(w, uint32_t(std::floor((rect.x1 - rect.x0) / 1152)) + 1);
    EXPECT_EQ(h, uint32_t(std::floor((rect.y1 - rect.y0) / 1152)) + 1);
    auto cell = [&](uint32_t cx, uint32_t cy) { return grid[size_t(cy) * w + cx]; };
    const float x = rect.x0 + 1152 * 1.5f, y = rect.y0 + 1152 * 1.25f;
    AvFootprintMarkSpot(x, y);
    const uint16_t first = cell(1, 1);
    EXPECT_EQ(first, 0x8000 | (uint32_t(0.25f * 63) << 6) | uint32_t(0.5f * 63));
    AvFootprintMarkSpot(x + 100, y);  // the cell holds one
    EXPECT_EQ(cell(1, 1), first);
    AvFootprintMarkSpot(x + 1100, y);  // next cell, too near
    EXPECT_EQ(cell(2, 1), 0u);
    AvFootprintMarkSpot(x + 1160, y);
    EXPECT_NE(cell(2, 1), 0u);
    AvFootprintMarkSpot(rect.x0 - 10, y);  // off the map
    AvFootprintMarkSpot(rect.x1 + 2000, y);
    uint32_t marked = 0;
    for (uint32_t i = 0; i < w * h; ++i)
        marked += grid[i] ? 1 : 0;
    EXPECT_EQ(marked, 2u);
}

// ---- On the OpenGL back-end.

constexpr uint32_t GL_W = 128, GL_H = 128;
constexpr uint32_t GROUND = 0xFFC08040;
constexpr uint32_t ART = 0xFF404040;

class AvFootprintGlTest : public MdlTestGlFixture {
protected:
    AvFootprintGlTest() : MdlTestGlFixture(GL_W, GL_H, 100, "ksavfootgl") {}
    void SetUp() override {
        MdlTestGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Footprints pick their art's column at random.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetModeContext();
        TimeSetContext(uint64_t(1) << 40, 1000);
        MapTestLoadDefault();
        MapGetRect(&m_rect);
        // The art: one even colour, as the archive file with or without
        // normal mapping.
        const std::string file = m_files.Dir() + "/foot.atex";
        m_texels = MdlTestWriteAtex(std::u16string(file.begin(), file.end()), 16, [](uint32_t, uint32_t) { return ART; });
        ASSERT_FALSE(m_texels.empty());
        // Our file layer writes behind the caller: let it finish first.
        ExeFileTaskDrain();
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        for (uint32_t id : {FOOTPRINT_TEXTURE, FOOTPRINT_TEXTURE_BUMPED})
            MdlTestWriteStream(id, 0, bytes);
        AvFootprintInit();
        m_ready = true;
    }
    void TearDown() override {
        if (m_ready)
            AvFootprintShutdown();
        if (m_prop) {
            MapTestUnload();
            PropContextSet(m_previous);
            PropContextDestroy(m_prop);
        }
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        MdlTestGlFixture::TearDown();
    }
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    MapRect m_rect{};
    std::vector<uint32_t> m_texels;
    bool m_ready = false;
};

// Footprints on flat ground darken exactly the rectangles they cover: the
// art times the ground inside, the ground untouched outside.
TEST_F(AvFootprintGlTest, FootprintsOnFlatGroundDarkenTheirRectangles) {
    // Pixel (px, py) shows ground point (px + ox, py + oy); the ground lies
    // 10 units in front of the eye.
    const float ox = m_rect.x0 + 1000, oy = m_rect.y0 + 1000;
    const float shift[3] = {-ox, -oy, 111};
    struct Print {
        float x, y, fx, fy, scale;
        uint32_t kind;
    } prints[] = {
        {40, 40, 1, 0, 3, 0},           // 42 x 21 along x
        {90, 85, 0.6f, 0.8f, 2.5f, 3},  // turned, the other foot: 35 x 17.5
    };
    for (const Print &p : prints) {
        const float foot[3] = {ox + p.x, oy + p.y, -100};
        const float facing[2] = {p.fx, p.fy};
        AvFootprintAdd(MapPoint{foot[0], foot[1], 0}, foot, facing, p.scale, p.kind);
    }
    TArray<HGrModel> models;
    AvSetViewPoint({ox + 64, oy + 64, -500}, {ox + 64, oy + 64, 0});
    AvFootprintCollect(&models);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_TRUE(GrTestGlWaitForMaterials({models[0]}));
    GrTestGlPixelView(GL_W, GL_H, 100);
    GrTransformTranslate(GR_TRANSFORM_VIEW, shift);
    GrModelArraySetFrustum(models.Count(), models.Ptr());
    const std::vector<uint32_t> frame = GrTestGlFrame(
        m_device, GL_W, GL_H, GROUND, [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    models.Free();
    ASSERT_EQ(m_texels.size(), 16u * 16u);
    // The art multiplies the ground by twice its colour: a grey of 0x80
    // leaves it as it is.
    uint32_t darkened = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const uint32_t c = std::min<uint32_t>(
            255, uint32_t(std::lround(float(GROUND >> shift & 0xFF) * float(m_texels[0] >> shift & 0xFF) * 2 / 255)));
        darkened |= c << shift;
    }
    // Tolerance: 3 levels a channel; a band of 1.5 pixels around each
    // footprint's edge (rasterisation of the edge) is not compared.
    uint32_t inside = 0, outside = 0, wrong = 0;
    for (uint32_t py = 0; py < GL_H; ++py)
        for (uint32_t px = 0; px < GL_W; ++px) {
            const float x = float(px), y = float(py) + 1.0f;
            bool in = false, near = false;
            for (const Print &p : prints) {
                const float len = std::hypot(p.fx, p.fy);
                const float fx = p.fx / len, fy = p.fy / len;
                const float along = std::fabs((x - p.x) * fx + (y - p.y) * fy);
                const float across = std::fabs((x - p.x) * -fy + (y - p.y) * fx);
                const float halfLength = FOOTPRINT_HALF_LENGTH * p.scale, halfWidth = FOOTPRINT_HALF_WIDTH * p.scale;
                if (along < halfLength - 1.5f && across < halfWidth - 1.5f)
                    in = true;
                else if (along < halfLength + 1.5f && across < halfWidth + 1.5f)
                    near = true;
            }
            if (near && !in)
                continue;
            const uint32_t want = in ? darkened : GROUND;
            ++(in ? inside : outside);
            const uint32_t got = frame[size_t(GL_H - 1 - py) * GL_W + px];
            bool ok = true;
            for (int shift : {0, 8, 16})
                ok = ok && std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) <= 3;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << std::hex << ": got 0x" << got << ", want 0x" << want;
        }
    EXPECT_EQ(wrong, 0u);
    // 39 x 18 and 32 x 14, less what the band takes.
    EXPECT_GT(inside, 1000u);
    EXPECT_GT(outside, 12000u);
}

}  // namespace
