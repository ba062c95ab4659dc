#include "engine/map/shore/shrmap.h"

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/shore/shrchain.h"
#include "engine/map/testsupport/maplogtest.h"
#include "engine/map/write/mapshorewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float CELL = SHORE_CELL_SIZE;
constexpr uint32_t BUILT = 1;  // tag of the models made before a move
const char16_t kDeps[] = u"foam.tga\0";

// A short chain inside cell (x, y) of a map whose corner is at the origin.
MapwShoreChain InCell(int32_t x, int32_t y, float waveRate = 0) {
    const float x0 = float(x) * CELL + 1000, y0 = float(y) * CELL + 1000;
    return MapwShoreChain{0, 1, 1, waveRate, {{x0, y0}, {x0 + 200, y0 + 50}}, 0};
}

class ShoreMapTest : public GrDeviceTest {
protected:
    static void SetUpTestSuite() { MapVisInit(); }
    static void TearDownTestSuite() { MapVisShutdown(); }
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        MapVisSetAllVisible();
    }
    void TearDown() override {
        ShoreDestroy(m_shore);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceTest::TearDown();
    }
    // The shore over (0, 0, width, height) with the chains; their textures
    // are 64 × 64 so that no file is read.
    void Make(float width, float height, const std::vector<MapwShoreChain> &chains) {
        const MapwBytes chunk = MapwShoreChunk(chains);
        m_shore = ShoreCreate(MapRect{0, 0, width, height}, uint32_t(chunk.size()), chunk.data(), kDeps);
        ASSERT_NE(m_shore, nullptr);
        for (uint32_t i = 0; i < m_shore->chains.Count(); ++i)
            m_shore->chains[i]->textureSize[0] = m_shore->chains[i]->textureSize[1] = 64;
    }
    // A map of 30 × 30 cells with a chain in each.
    void MakeGrid() {
        std::vector<MapwShoreChain> chains;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 30; ++x)
                chains.push_back(InCell(x, y));
        Make(30 * CELL, 30 * CELL, chains);
    }
    void LookAt(float x, float y, float z = -500) { ShoreUpdate(m_shore, 0, 0, MathVec3{x, y, z}); }
    void LookAtCell(int32_t x, int32_t y) { LookAt((float(x) + 0.5f) * CELL, (float(y) + 0.5f) * CELL); }
    ShoreCell *Cell(int32_t x, int32_t y) { return ShoreMapGetCell(&m_shore->map, x, y); }
    const ShoreCellRect &Active() const { return m_shore->map.grid.active; }
    // Cells of storage that hold models.
    uint32_t BuiltCells() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_shore->map.grid.cells.Count(); ++i)
            n += m_shore->map.grid.cells[i].models[0] != nullptr;
        return n;
    }
    void TagAll() {
        for (uint32_t i = 0; i < m_shore->map.grid.cells.Count(); ++i)
            for (HGrModel m : m_shore->map.grid.cells[i].models)
                if (m)
                    GrModelSetTag(m, BUILT);
    }
    static uint32_t Tag(HGrModel model) { return IGrModelGetTag(IGrModelFromHandle(model)); }
    std::vector<HGrModel> Rendered() {
        TArray<HGrModel> list;
        ShoreRender(m_shore, &list);
        return std::vector<HGrModel>(list.Ptr(), list.Term());
    }

    PropContext *m_context = nullptr;
    CShore *m_shore = nullptr;
};

void ExpectRect(const ShoreCellRect &r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

TEST_F(ShoreMapTest, TheWindowFollowsTheCameraKeepingTheCellsItStillCovers) {
    MakeGrid();
    EXPECT_EQ(BuiltCells(), 0u);  // nothing before the first update
    LookAtCell(15, 15);
    ExpectRect(Active(), 10, 10, 20, 20);
    EXPECT_EQ(BuiltCells(), 100u);
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 20; ++x) {
            ASSERT_NE(Cell(x, y)->models[0], nullptr) << x << "," << y;
            ASSERT_NE(Cell(x, y)->models[1], nullptr);
            EXPECT_EQ(Cell(x, y)->count, 1u);
        }
    TagAll();

    // The same camera, or another point of the same cell, builds nothing.
    LookAtCell(15, 15);
    LookAt(15.9f * CELL, 15.1f * CELL);
    EXPECT_EQ(Tag(Cell(10, 10)->models[0]), BUILT);
    EXPECT_EQ(m_shore->map.camera.x, 15.9f * CELL);

    // One cell east: the west column goes, an east column comes, the other
    // 90 cells keep their models.
    LookAtCell(16, 15);
    ExpectRect(Active(), 11, 10, 21, 20);
    EXPECT_EQ(BuiltCells(), 100u);
    for (int32_t y = 10; y < 20; ++y) {
        for (int32_t x = 11; x < 21; ++x) {
            const uint32_t want = x < 20 ? BUILT : 0;
            ASSERT_NE(Cell(x, y)->models[0], nullptr);
            EXPECT_EQ(Tag(Cell(x, y)->models[0]), want) << x << "," << y;
            EXPECT_EQ(Tag(Cell(x, y)->models[1]), want);
        }
    }
    // One cell south-west at once: a column and a row.
    TagAll();
    LookAtCell(15, 14);
    ExpectRect(Active(), 10, 9, 20, 19);
    EXPECT_EQ(BuiltCells(), 100u);
    for (int32_t y = 9; y < 19; ++y)
        for (int32_t x = 10; x < 20; ++x)
            EXPECT_EQ(Tag(Cell(x, y)->models[0]), x >= 11 && y >= 10 ? BUILT : 0) << x << "," << y;

    // A jump past the window rebuilds everything, clipped to the map.
    TagAll();
    LookAtCell(2, 27);
    ExpectRect(Active(), 0, 22, 7, 30);
    EXPECT_EQ(BuiltCells(), 56u);
    for (int32_t y = 22; y < 30; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(Tag(Cell(x, y)->models[0]), 0u);
}

TEST_F(ShoreMapTest, ACameraOutsideTheMapActsAsTheNearestPointOfIt) {
    MakeGrid();
    LookAt(-5000, 1e7f, -300);
    EXPECT_EQ(m_shore->map.camera.x, 0.0f);
    EXPECT_EQ(m_shore->map.camera.y, 30 * CELL);
    EXPECT_EQ(m_shore->map.camera.z, -300.0f);
    ExpectRect(Active(), 0, 25, 5, 30);
    EXPECT_EQ(BuiltCells(), 25u);
}

// Cells count by rounding; a map narrower than the window clips it.
TEST_F(ShoreMapTest, SmallMapsClipTheWindowAndRoundTheirCellCount) {
    struct Case {
        float width, height;
        int32_t cellsX, cellsY;
    } cases[] = {
        {3.4f * CELL, 2 * CELL, 3, 2}, {3.6f * CELL, 1.4f * CELL, 4, 1}, {0.4f * CELL, CELL, 0, 1},
        {-2 * CELL, CELL, 0, 1},  // an inverted rectangle holds no cell
        {1e30f, CELL, 0, 1},      // nor does one no map can have
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Make(c.width, c.height, {InCell(0, 0), InCell(2, 1)});
        EXPECT_EQ(m_shore->map.grid.bounds.x1, c.cellsX);
        EXPECT_EQ(m_shore->map.grid.bounds.y1, c.cellsY);
        LookAt(c.width / 2, c.height / 2);
        if (c.cellsX)
            ExpectRect(Active(), 0, 0, c.cellsX, c.cellsY);
        else
            ExpectRect(Active(), 0, 0, 0, 0);  // no cell at all: nothing to build
        EXPECT_EQ(BuiltCells(), c.cellsX ? (c.cellsY > 1 ? 2u : 1u) : 0u);
        EXPECT_TRUE(Rendered().size() == 2 * BuiltCells());
        ShoreDestroy(m_shore);
        m_shore = nullptr;
    }
}

// Only chains with a segment starting in a cell draw there; a chain along a
// row of the map (no extent across it) draws too.
TEST_F(ShoreMapTest, CellsHoldTheStripsOfTheChainsThatStartSegmentsInThem) {
    const MapwShoreChain crossing{0, 1, 1, 0, {{1000, 1000}, {7000, 1500}}, 0};  // passes through cell (1, 0)
    const MapwShoreChain level{0, 1, 1, 0.5f, {{1000, 2000}, {2000, 2000}, {2500, 2000}}, 0};
    Make(4 * CELL, 2 * CELL, {crossing, level, InCell(3, 1, 4)});
    LookAtCell(1, 1);
    ShoreCell *first = Cell(0, 0);
    ASSERT_EQ(first->count, 2u);
    EXPECT_EQ(first->rates[0], 0.0f);
    EXPECT_EQ(first->rates[1], 2.0f);
    EXPECT_EQ(IGrModelFromHandle(first->models[0])->m_submodel.size(), 2u);
    EXPECT_EQ(Cell(1, 0)->models[0], nullptr);  // a candidate, without a point in it
    EXPECT_EQ(Cell(1, 0)->models[1], nullptr);
    EXPECT_EQ(Cell(3, 1)->rates[0], 0.25f);
}

// Phase 0.5 for a still chain; half a cycle between A and B otherwise.
TEST_F(ShoreMapTest, AnimationSetsEachStripsTextureOffsetAndAlpha) {
    Make(2 * CELL, CELL, {InCell(0, 0), InCell(1, 0, 2)});
    LookAtCell(0, 0);
    ShoreUpdate(m_shore, 0.125f, -50, MathVec3{0.5f * CELL, 0.5f * CELL, -500});
    struct Want {
        int32_t cell;
        uint32_t model;
        float along, offset;
        uint32_t alpha;
    } wants[] = {
        // A chain with a wave rate of 0 shows both models at phase 0.5.
        {0, 0, 0, 0.0625f, 229},
        {0, 1, -0.65f, 0.0625f, 229},
        // Rate 2 after 0.125 s: A at phase 0.25, B at 0.75.
        {1, 0, 0, std::sin(0.25f * 3.14159265f) * 1.0625f - 1, 127},
        {1, 1, -0.65f, std::cos(0.125f * 3.14159265f) * 1.0625f - 1, 162},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.cell * 2 + w.model);
        CIGrModel *model = IGrModelFromHandle(Cell(w.cell, 0)->models[w.model]);
        ASSERT_GE(model->m_textureTransforms.size(), 1u);
        const GrMatrix &t = model->m_textureTransforms[0];
        EXPECT_NEAR(t.m[0][3], w.along, 1e-6f);
        EXPECT_NEAR(t.m[1][3], w.offset, 1e-5f);
        EXPECT_EQ(t.m[0][0], 1.0f);
        EXPECT_EQ(model->m_submodel[0].color, w.alpha << 24 | 0xFFFFFF) << std::hex << model->m_submodel[0].color;
        // The water level below 0 lowers the strips with the water.
        EXPECT_EQ(IGrModelGetWorldTransform(model, 0)->m[2][3], -50.0f);
    }
    ShoreUpdate(m_shore, 0, 50, MathVec3{0.5f * CELL, 0.5f * CELL, -500});
    EXPECT_EQ(IGrModelGetWorldTransform(IGrModelFromHandle(Cell(0, 0)->models[0]), 0)->m[2][3], 0.0f);
    EXPECT_EQ(m_shore->map.time, 0.125);
}

TEST_F(ShoreMapTest, WavePhasesFollowTheirTwoCurves) {
    struct Case {
        float phase, alpha, offset;
    } cases[] = {
        {0, 0.5f, -1},
        {0.25f, 0.5015625f, 0.0625f * std::sqrt(0.5f) * 17 - 1},
        {0.5f, 0.9f, 0.0625f},
        {1, 0, std::cos(3.14159265f / 4) * 1.0625f - 1},
    };
    for (const Case &c : cases) {
        float alpha = -1, offset = -1;
        ShoreWavePhase(c.phase, &alpha, &offset);
        EXPECT_NEAR(alpha, c.alpha, 1e-6f) << c.phase;
        EXPECT_NEAR(offset, c.offset, 1e-6f) << c.phase;
    }
}

// The light's colour reaches the strips with the next animation step; a sun
// below the horizon darkens it to black rather than wrapping the bytes.
TEST_F(ShoreMapTest, LightColourIsClampedAndReachesTheStripsAtTheNextUpdate) {
    Make(CELL, CELL, {InCell(0, 0)});
    LookAtCell(0, 0);
    const uint8_t white[3] = {255, 255, 255}, purple[3] = {255, 0, 255}, grey[3] = {64, 64, 64};
    struct Case {
        MathVec3 direction;
        const uint8_t *diffuse, *ambient;
        float diffuseScale, ambientScale;
        uint32_t rgb;
    } cases[] = {
        {{0, 0, 0.5f}, purple, grey, 1, 0, 0x7F007F},
        {{0.6f, 0, -1}, white, grey, 1, 0.5f, 0},  // e · diffuse + ambient < 0
        {{0, 0, 1}, white, grey, 2, 1, 0xFFFFFF},  // above 1: full
        {{1, 0, 0}, white, white, 1, 0.5f, 0x7F7F7F},
    };
    for (const Case &c : cases) {
        ShoreSetLight(m_shore, c.direction, c.diffuse, c.diffuseScale, c.ambient, c.ambientScale);
        EXPECT_EQ(m_shore->map.lightDir.x, c.direction.x);
        const uint32_t before = IGrModelFromHandle(Cell(0, 0)->models[0])->m_submodel[0].color;
        ShoreUpdate(m_shore, 0, 0, MathVec3{0.5f * CELL, 0.5f * CELL, -500});
        const uint32_t after = IGrModelFromHandle(Cell(0, 0)->models[1])->m_submodel[0].color;
        EXPECT_EQ(after & 0xFFFFFF, c.rgb) << std::hex << after << " before " << before;
    }
}

// The render list follows the map's visibility bits of level 4: rows from
// the top of the window, each from the west, model A before model B.
TEST_F(ShoreMapTest, RenderAppendsTheVisibleCellsModelsInRowsFromTheTop) {
    Make(4 * CELL, 3 * CELL, {InCell(0, 0), InCell(2, 0), InCell(1, 2), InCell(3, 2)});
    LookAt(1.5f * CELL, 0.5f * CELL);
    const std::vector<HGrModel> want{Cell(1, 2)->models[0], Cell(1, 2)->models[1], Cell(3, 2)->models[0],
                                     Cell(3, 2)->models[1], Cell(0, 0)->models[0], Cell(0, 0)->models[1],
                                     Cell(2, 0)->models[0], Cell(2, 0)->models[1]};
    EXPECT_EQ(Rendered(), want);
    EXPECT_EQ(m_shore->map.visible.Count(), 8u);

    // Hide cell (2, 0): camera cell column 1, row 2 from the top; the cell's
    // row word is (3 - 1 - 0) - 2 + 12 and its bit 2 - 1 + 12.
    const uint32_t *end = nullptr;
    auto *bits = const_cast<uint32_t *>(MapVisGetLevel(0, 4, &end));
    ASSERT_EQ(end - bits, 25);
    bits[12] &= ~(1u << 13);
    std::vector<HGrModel> hidden = want;
    hidden.erase(hidden.begin() + 6, hidden.end());
    TArray<HGrModel> list;
    list.Add(nullptr);  // the caller's list is appended to
    ShoreRender(m_shore, &list);
    ASSERT_EQ(list.Count(), 7u);
    EXPECT_EQ(std::vector<HGrModel>(list.Ptr() + 1, list.Term()), hidden);
    MapVisSetAllVisible();
}

uint32_t PassStages(HGrModel model) {
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(IGrModelFromHandle(model)->m_submodel[0].material, &info);
    uint32_t counts[8] = {16, 16, 16, 16, 16, 16, 16, 16}, flags = 0, last = 0;  // capacities per pass
    DdiStageDef stages[17] = {};
    GrShaderGetPass(info.shaderId, 0, counts, stages, &flags, &last);
    return counts[0];
}

// The two-stage material is tried once on the device; refused, every strip
// of the element takes the one-layer material from then on.
TEST_F(ShoreMapTest, ADeviceThatRefusesTheTwoStageMaterialGetsOneLayerFromThenOn) {
    Make(30 * CELL, CELL, {InCell(0, 0), InCell(1, 0), InCell(20, 0)});
    LookAtCell(0, 0);
    EXPECT_EQ(m_shore->map.materialMode, SHORE_MATERIAL_PASSES);
    const uint32_t twoStage = PassStages(Cell(1, 0)->models[0]);

    ShoreDestroy(m_shore);
    Make(30 * CELL, CELL, {InCell(0, 0), InCell(1, 0), InCell(20, 0)});
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    LookAtCell(0, 0);
    DdiRecSetFaults(0);
    EXPECT_EQ(m_shore->map.materialMode, 0u);
    const uint32_t oneLayer = PassStages(Cell(0, 0)->models[0]);
    EXPECT_NE(oneLayer, twoStage);
    EXPECT_EQ(PassStages(Cell(1, 0)->models[0]), oneLayer);
    LookAtCell(20, 0);  // accepted now, but not asked again
    EXPECT_EQ(m_shore->map.materialMode, 0u);
    EXPECT_EQ(PassStages(Cell(20, 0)->models[0]), oneLayer);
}

// The texture's size comes from its file once; without one the strip is laid
// out as 128 × 128, said once.
TEST_F(ShoreMapTest, ChainTextureSizeIsReadFromItsFileOnce) {
    char dir[64];
    std::snprintf(dir, sizeof dir, "%s/ksshoreXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const std::string folder = mkdtemp(dir);
    constexpr Coord2u dims{32, 256};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    char16_t path[600];
    OsPathFromNative(path, (folder + "/foam.tga").c_str(), 600);
    ASSERT_TRUE(GrImageWriteFile(path, bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
    GrImageFree(bits);
    ExeFileTaskDrain();

    HLogQueue log = LogQueueCreate(0);
    const MathVec2 points[2] = {{0, 0}, {1, 1}};
    ShoreChain *found = ShoreChainCreate(0, 0, 1, 0, 2, points, path);
    ShoreChain *missing = ShoreChainCreate(0, 0, 1, 0, 2, points, u"no such foam.tga");
    uint32_t size[2] = {};
    for (int twice = 0; twice < 2; ++twice) {
        ShoreChainGetTextureSize(found, size);
        EXPECT_EQ(size[0], 32u);
        EXPECT_EQ(size[1], 256u);
        ShoreChainGetTextureSize(missing, size);
        EXPECT_EQ(size[0], 128u);
        EXPECT_EQ(size[1], 128u);
    }
    EXPECT_EQ(MapLogTestLines(log),
              std::vector<std::string>{"2 Could not get texture dimensions for shore texture.\n"});
    LogQueueDestroy(log);
    ShoreChainDestroy(found);
    ShoreChainDestroy(missing);
    std::filesystem::remove_all(folder);
}

}  // namespace
