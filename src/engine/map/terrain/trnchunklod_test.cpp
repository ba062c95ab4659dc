/*
 * Checks a terrain chunk's level of detail from the camera distance to the installed model. The
 * tests call the stages by hand in their working order: the distance level, the choice of boxes
 * from distance and roughness, triangulation, the index buffer and then the install into a model.
 * The stages are tied together by chunk flags such as AWAITING_TRIANGULATION, which must be set
 * before TrnChunkTriangulate runs. Distances are scaled by a reciprocal that is read without a
 * terrain, so it is shared between worlds. One group of tests needs only a terrain, the other also
 * creates geosets and materials on a graphics device.
 */
#include "engine/map/terrain/testsupport/trnlodtest.h"

#include "base/os/osmem.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>
#include <vector>

namespace {

// Smaller z is higher, so a camera at FLAT - 300 hangs 300 units above this ground.
constexpr float FLAT = -100.0f;

class TrnChunkLodTest : public TrnLodTestFixture {
protected:
    // A flat terrain with every chunk built.
    TrnLodTestWorld *World(uint32_t chunksX, uint32_t chunksY, uint32_t quality = 0) {
        // The height function ignores its sample coordinates, so the ground itself adds no
        // roughness. Tests that want some write it into m_errorField.
        return BuiltWorld(chunksX, chunksY, quality, [](uint32_t, uint32_t) { return FLAT; });
    }
    // Rows count from the top while world y grows upwards: chunk (1, 0) lies north of chunk (1,
    // 1).
    static TrnChunk *Chunk(TrnLodTestWorld *world, uint32_t x, uint32_t y) {
        return TrnChunkMgrGet(&world->terrain->chunks, x, y);
    }
};

// Chunk (1, 1) of a 3 × 3 terrain spans x 3072..6144 and y 6144 (top)
// down to 3072. The scale 1 the fixture sets is the table reciprocal of 1,
// a little below 1: the cases keep clear of the level edges.
struct LevelCase {
    // Camera position in world units; the distance level does not depend on the camera's height.
    float x, y;
    uint32_t quality;
    int32_t level;
};

TEST_F(TrnChunkLodTest, DistanceLevelCountsChunkWidthsBeyondTheQualitysNearZone) {
    // The level is the distance beyond the near zone in chunk widths of 3072, rounded up. South:
    // 1600 − 1535.69 = 64.31, a small part of one width, gives 1. At 40000 the count would be 13,
    // which the limit cuts to 3.
    const LevelCase cases[] = {
        {4000, 5000, 0, 0},          // inside
        {6144 + 1535, 5000, 0, 0},   // still within 1535.69
        {6144 + 4700, 5000, 0, 2},   // ⌈(4700 − 1535.69) / 3072⌉
        {3072 - 4700, 5000, 0, 2},   // west
        {4000, 6144 + 4700, 1, 2},   // north
        {4000, 3072 - 1600, 1, 1},   // south
        {6144 + 40000, 5000, 0, 3},  // at most 3
        {6144 + 3071, 5000, 2, 0},   // within 3071.69 from quality 2 on
        {6144 + 3200, 5000, 4, 1},
    };
    TrnLodTestWorld *world = World(3, 3);
    TrnChunk *chunk = Chunk(world, 1, 1);
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // One chunk serves all the cases, so quality and camera are both set again before each
        // update.
        TrnTexSetQuality(&world->terrain->tex, c.quality);
        const float camera[2] = {c.x, c.y};
        TrnChunkUpdateDistanceLevel(chunk, world->terrain, camera);
        EXPECT_EQ(chunk->distanceLevel, c.level);
        // The gap to the chunk's square along one axis, zero between its two sides. The larger gap
        // counts, not the diagonal: a camera at x 6144 + 4700, y 5000 has gaps 4700 and 0, so the
        // distance is 4700 times the inverse scale. The comparison is exact, so the factor must be
        // the reciprocal the code itself uses.
        const float dx = c.x > 6144 ? c.x - 6144 : c.x < 3072 ? 3072 - c.x : 0;
        const float dy = c.y > 6144 ? c.y - 6144 : c.y < 3072 ? 3072 - c.y : 0;
        EXPECT_EQ(chunk->distance, (dx > dy ? dx : dy) * TrnLodGetScaleInv());
    }
}

TEST_F(TrnChunkLodTest, DistanceLevelFlagsAndRequests) {
    struct Step {
        float x;
        // 0 asks for nothing, 1 for a rebuild of the chunk and 2 for a new texture only.
        uint32_t result;
        uint32_t flags;  // of NEAR, FULL_DETAIL, NEAR_CHANGED
    };
    constexpr uint32_t NEAR = CHUNK_FLAG_NEAR, FULL = CHUNK_FLAG_FULL_DETAIL, CHANGED = CHUNK_FLAG_NEAR_CHANGED;
    struct Case {
        uint32_t quality;
        std::vector<Step> steps;
    };
    // The first step of either list already returns a request although it lands on level 0, so a
    // chunk that has not been measured yet must not pass for one at level 0. In the second list
    // 4700 is level 1, since (4700 − 3071.69) / 3072 is about 0.53, and 40000 and 50000 are both
    // level 3, so only the first of these two asks for a texture.
    const Case cases[] = {
        // Below quality 2 level 0 is full detail on the ordinary vertices:
        // only a new level asks for a new texture.
        {0, {{4000, 2, FULL}, {4000, 0, FULL}, {6144 + 4700, 2, 0}, {6144 + 4800, 0, 0}, {4000, 2, FULL}}},
        // From quality 2 on, turning near or far rebuilds the chunk.
        {2,
         {{4000, 1, NEAR | FULL | CHANGED},
          {4500, 0, NEAR | FULL | CHANGED},
          {6144 + 4700, 1, 0},
          {6144 + 40000, 2, 0},
          {6144 + 50000, 0, 0},
          {4000, 1, NEAR | FULL | CHANGED}}},
    };
    for (const Case &c : cases) {
        TrnLodTestWorld *world = World(3, 3, c.quality);
        TrnChunk *chunk = Chunk(world, 1, 1);
        uint32_t i = 0;
        // The steps run on the same chunk in order, because each result depends on the level and
        // flags the step before left behind.
        for (const Step &s : c.steps) {
            SCOPED_TRACE("quality " + std::to_string(c.quality) + " step " + std::to_string(i++));
            const float camera[2] = {s.x, 5000};
            EXPECT_EQ(TrnChunkUpdateDistanceLevel(chunk, world->terrain, camera), s.result);
            // The mask leaves out the chunk's other flags, which this test makes no statement
            // about.
            EXPECT_EQ(chunk->flags & (NEAR | FULL | CHANGED), s.flags);
        }
    }
}

TEST_F(TrnChunkLodTest, LodScaleDividesTheDistanceAndMarksTheWindow) {
    TrnLodTestWorld *world = World(3, 3);
    TrnChunk *chunk = Chunk(world, 1, 1);
    // Cleared first, so that the mark found below can only come from setting the scale.
    world->terrain->update.flags = 0;
    TerrainSetLodScale(world->terrain, 10.0f);
    EXPECT_EQ(world->terrain->update.flags, uint32_t(TRN_UPDATE_DIRTY));
    // The expected factor goes through the same table reciprocal, because 0.1f need not equal its
    // result bit for bit.
    float tenth = 10.0f;
    MathFastReciprocal(&tenth);
    EXPECT_EQ(TrnLodGetScaleInv(), tenth);
    const float camera[2] = {6144 + 4700, 5000};
    TrnChunkUpdateDistanceLevel(chunk, world->terrain, camera);
    EXPECT_EQ(chunk->distance, 4700 * tenth);
    // About 470 after scaling, well inside the near zone of 1535.69. At scale 1 the same camera
    // gives level 2.
    EXPECT_EQ(chunk->distanceLevel, 0);

    // Below 0.1 counts as 0.1.
    float ten = 0.1f;
    MathFastReciprocal(&ten);
    for (float scale : {0.0f, -3.0f, 0.05f}) {
        // The scale is stored even without a terrain; there is just no window to mark.
        TerrainSetLodScale(nullptr, scale);
        EXPECT_EQ(TrnLodGetScaleInv(), ten);
    }
}

TEST_F(TrnChunkLodTest, FullDetailGivesEveryUnitBoxAndTriangleAndThenNoChange) {
    TrnLodTestWorld *world = World(3, 3);
    const float camera[3] = {4600, 4600, FLAT - 300};
    // The camera hangs 300 units above the middle of chunk (1, 1), which puts that chunk inside
    // the near zone.
    TrnTestLodSettle(world, camera);
    TrnChunk *chunk = Chunk(world, 1, 1);
    ASSERT_TRUE(chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL));
    // 32 × 32 boxes of one cell.
    EXPECT_EQ(chunk->newBoxes.leafCount, 1024u);
    EXPECT_EQ(chunk->newBoxes.signature, 0xFFFFFFFFu);
    // The chain keeps the position of the walk itself, so a walk has to start with Begin, and two
    // walks over one chain cannot be nested.
    TrnChainWalkBegin(&chunk->newBoxes.leaves);
    uint16_t leaf;
    uint32_t leaves = 0;
    bool unit = true;
    while (TrnChainWalkNext(&chunk->newBoxes.leaves, &leaf)) {
        ++leaves;
        unit = unit && s_boxSize[leaf] == 1;
    }
    EXPECT_EQ(leaves, 1024u);
    EXPECT_TRUE(unit);
    // Index buffers are kept row by row: chunk (1, 1) of a terrain three chunks wide is 1 · 3 + 1
    // = 4.
    const std::vector<uint16_t> &indices = world->indices[4];
    // 1024 boxes, two triangles each, three indices per triangle. They draw on the 33 × 33 = 1089
    // samples of the chunk.
    EXPECT_EQ(indices.size(), 6144u);
    // Every sample once at least.
    EXPECT_EQ(std::set<uint16_t>(indices.begin(), indices.end()).size(), 1089u);

    // The same camera again must change no box, so nothing is queued, and drawnBoxes stays where
    // triangulation pointed it.
    TrnChunkUpdateLod(chunk, camera, &world->triangulation);
    EXPECT_EQ(world->triangulation.Count(), 0u);
    EXPECT_EQ(chunk->drawnBoxes, &chunk->newBoxes);
}

// Roughness of box 0 and its children (finer boxes flat), with the camera
// close enough to want boxes of one cell everywhere.
struct RoughCase {
    const char *what;
    // Roughness of box 0, then of its quarters, boxes 1 to 4.
    uint8_t parent;
    uint8_t children[4];
    // Each split replaces one leaf by four, adding three: 1 unsplit, 4 with box 0 split, 7 with
    // one quarter split as well.
    uint32_t leaves;
};

TEST_F(TrnChunkLodTest, SmoothChildrenMergeBackAndRoughOnesStaySplit) {
    const RoughCase cases[] = {
        {"flat", 0, {0, 0, 0, 0}, 1},
        {"children within 6 below their parent", 6, {0, 6, 3, 2}, 1},
        {"a child 7 below", 7, {0, 6, 3, 2}, 4},
        {"a child rougher than its parent", 5, {0, 6, 3, 2}, 4},
        // A quarter 7 above its flat children is split again.
        {"a rough quarter", 7, {7, 6, 3, 2}, 7},
    };
    // A single chunk has no neighbours, so the leaf count depends on its own roughness and the
    // camera alone.
    TrnLodTestWorld *world = World(1, 1);
    TrnChunk *chunk = Chunk(world, 0, 0);
    const float camera[3] = {1536, 1536, FLAT - 10};
    for (const RoughCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The field has an entry for each box that can be split; boxes of one cell have none.
        // Clearing it removes the values of the previous case. The children of box b are 4b + 1 to
        // 4b + 4, hence 1 to 4 for box 0.
        std::memset(chunk->m_errorField, 0, TRN_SPLITTABLE_BOXES);
        chunk->m_errorField[0] = c.parent;
        for (uint32_t i = 0; i < 4; ++i)
            chunk->m_errorField[1 + i] = c.children[i];
        TrnChunkUpdateLod(chunk, camera, &world->triangulation);
        EXPECT_EQ(chunk->newBoxes.leafCount, c.leaves);
        // Works off what the update queued, so the next case starts from a settled chunk.
        TrnTestLodDrain(world);
    }
}

TEST_F(TrnChunkLodTest, ABoxRougherThan40IsSplitOneLevelBeyondTheDistance) {
    struct Case {
        uint8_t box0, box1;
        uint32_t leaves;
    };
    TrnLodTestWorld *world = World(1, 1);
    TrnChunk *chunk = Chunk(world, 0, 0);
    // Far enough that the distance wants no split at all.
    const float camera[3] = {1536, 1536, -300000};
    // The limit is strict: 40 leaves a box whole and 41 splits it. Box 1 is judged by its own
    // value once box 0 is split, so 41 over 40 stops at 4 leaves and 41 over 41 gives 7. Even 255
    // goes no deeper here, because the boxes below box 1 are flat.
    for (const Case c : {Case{40, 0, 1}, Case{41, 0, 4}, Case{41, 40, 4}, Case{41, 41, 7}, Case{255, 255, 7}}) {
        SCOPED_TRACE(std::to_string(c.box0) + ", " + std::to_string(c.box1));
        std::memset(chunk->m_errorField, 0, TRN_SPLITTABLE_BOXES);
        chunk->m_errorField[0] = c.box0;
        chunk->m_errorField[1] = c.box1;
        TrnChunkUpdateLod(chunk, camera, &world->triangulation);
        EXPECT_EQ(chunk->newBoxes.leafCount, c.leaves);
        TrnTestLodDrain(world);
    }
}

TEST_F(TrnChunkLodTest, ChangedBoxesQueueTheNeighboursOnTheirBorders) {
    TrnLodTestWorld *world = World(3, 3);
    // Far away: no chunk is at full detail and the distance wants no split.
    const float camera[3] = {4600, 300000, -300000};
    // Settling first empties the queue of the work left from building, so that the sets below hold
    // only what a split adds.
    TrnTestLodSettle(world, camera);
    TrnChunk *chunk = Chunk(world, 1, 1);
    struct Case {
        const char *what;
        uint32_t box;
        std::set<std::pair<uint32_t, uint32_t>> queued;
    };
    // The order matters, as roughness stays in place from case to case: box 2 can split only after
    // box 0, and box 11 only after box 2. Box 11 is the bottom-left child of the top-right
    // quarter, so it touches the middle of the chunk and no border. The last case uses an index
    // past the field to mean that nothing is written.
    const Case cases[] = {
        {"box 0 splits", 0, {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}},
        {"the top-right quarter splits", 2, {{1, 1}, {2, 1}, {1, 0}}},
        {"an inner box of that quarter splits", 4 * 2 + 3, {{1, 1}}},
        {"nothing changes", TRN_SPLITTABLE_BOXES, {}},
    };
    chunk->m_errorField[0] = 41;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.box < TRN_SPLITTABLE_BOXES)
            chunk->m_errorField[c.box] = 41;
        TrnChunkUpdateLod(chunk, camera, &world->triangulation);
        // A set, because neither the order of the queue nor a repeated entry matters here.
        std::set<std::pair<uint32_t, uint32_t>> queued;
        for (uint32_t i = 0; i < world->triangulation.Count(); ++i)
            queued.insert({world->triangulation[i].x, world->triangulation[i].y});
        EXPECT_EQ(queued, c.queued);
        TrnTestLodDrain(world);
        ASSERT_EQ(TrnTestLodCheckMeshes(*world), "");
    }
}

TEST_F(TrnChunkLodTest, IndexBuffersUseAPrefixOfTheVertices) {
    TrnLodTestWorld *world = World(2, 1);
    TrnChunk *flat = Chunk(world, 0, 0);
    const float camera[3] = {1536, 1536, -300000};
    // Far above flat ground the update leaves box 0 as the only leaf. It also has to run first,
    // because triangulation asserts the flag that a change of boxes sets.
    TrnChunkUpdateLod(flat, camera, &world->triangulation);
    TrnChunkTriangulate(flat, world->terrain->gridDims, &world->triangulation, &world->sendLog);
    flat->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    TrnChunkBuildIndices(flat);
    ASSERT_EQ(flat->m_indexBuffer.indexCount, 6u);
    // The two root triangles over the four corners.
    const std::vector<uint16_t> roots(flat->m_indexBuffer.indices, flat->m_indexBuffer.indices + 6);
    EXPECT_EQ(roots, (std::vector<uint16_t>{1, 2, 0, 3, 0, 2}));
    // Only as many vertices as the highest index needs: index 3 makes it 4. The corners come first
    // in the vertex order, which is what keeps this prefix short.
    EXPECT_EQ(flat->m_indexBuffer.vertexCount, 4u);
    EXPECT_FALSE(flat->FlagTest(CHUNK_FLAG_AWAITING_MODELING));

    // No leaf list yet: no index at all.
    TrnChunk *empty = Chunk(world, 1, 0);
    empty->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    TrnChunkBuildIndices(empty);
    EXPECT_EQ(empty->m_indexBuffer.indexCount, 0u);
    // With no index the count is still 1, as if the highest index were 0.
    EXPECT_EQ(empty->m_indexBuffer.vertexCount, 1u);
    EXPECT_NE(empty->m_indexBuffer.indices, nullptr);
    // Even an empty buffer is allocated, so it is freed here and its pointer cleared, which keeps
    // anything later from using or freeing it again.
    MemFree(empty->m_indexBuffer.indices);
    empty->m_indexBuffer.indices = nullptr;

    // A near chunk draws its own geometry.
    empty->FlagSet(CHUNK_FLAG_AWAITING_MODELING | CHUNK_FLAG_NEAR);
    TrnChunkBuildIndices(empty);
    EXPECT_EQ(empty->m_indexBuffer.indexCount, 4096u);
    EXPECT_EQ(empty->m_indexBuffer.indices, nullptr);
}

// Installing into models on the recording device.
class TrnChunkInstallTest : public GrDeviceTest {
protected:
    // The device has to exist before any chunk work that may create resources on it. Only chunk
    // (1, 1) of the 4 × 4 terrain is built, so its neighbours take no part in the triangulation.
    void SetUp() override {
        GrDeviceTest::SetUp();
        ASSERT_EQ(TrnSplitPoolLiveLists(), 0u);
        CTerrain *terrain = TrnTestLodTerrain(4, 4, [](uint32_t, uint32_t) { return FLAT; });
        ASSERT_NE(terrain, nullptr);
        TrnLodTestWorldInit(&m_world, terrain);
        m_chunk = TrnTestLodBuildChunk(&m_world, 1, 1);
    }
    // The world goes before the device, since its chunks hold handles to models, geosets and
    // materials. The pool count is read after that and must be back at the zero SetUp found, or a
    // split list was leaked.
    void TearDown() override {
        TrnLodTestWorldFree(&m_world);
        EXPECT_EQ(TrnSplitPoolLiveLists(), 0u);
        GrDeviceTest::TearDown();
    }

    // An ordinary chunk's geoset: 1089 vertices, no indices.
    void GiveGeoset() {
        // The vertices are all zero: these tests look at counts and handles, not at positions.
        std::vector<uint8_t> vertices(TRN_STAGING_VERTICES * TRN_VERTEX_BYTES);
        HGrGeoset geoset = GrGeosetCreate(TRN_STAGING_VERTICES, 261, vertices.data(), 0, nullptr, 0);
        ASSERT_NE(geoset, nullptr);
        TrnChunkSetPendingGeoset(m_chunk, geoset);
        // The chunk holds on to the geoset as its pending one, so the reference from creation is
        // given up here.
        HandleClose(HandleToRec(geoset));
    }
    void GiveMaterial() {
        const uint32_t argb = 0xFF808080;
        HGrMaterial material = GrMaterialCreateSolidColor(&argb);
        ASSERT_NE(material, nullptr);
        TrnChunkSetPendingMaterial(m_chunk, material);
        HandleClose(HandleToRec(material));
    }
    // Far away the flat chunk is its two root triangles.
    void Index() {
        const float camera[3] = {4600, 300000, -300000};
        TrnChunkUpdateLod(m_chunk, camera, &m_world.triangulation);
        TrnChunkTriangulate(m_chunk, m_world.terrain->gridDims, &m_world.triangulation, &m_world.sendLog);
        // The chunk was triangulated directly above, so its entry in the queue is dropped instead
        // of being worked off.
        m_world.triangulation.Clear();
        m_chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
        TrnChunkBuildIndices(m_chunk);
    }
    // Looked up anew on each call, because an install can replace the chunk's geoset.
    CIGrGeoset *Geoset() const { return IGrGeosetFromHandle(m_chunk->geoset); }

    TrnLodTestWorld m_world;
    // Belongs to m_world. A test may point it at another chunk for the helpers above, but must put
    // it back.
    TrnChunk *m_chunk = nullptr;
};

TEST_F(TrnChunkInstallTest, TheModelComesWithGeosetAndMaterialAndTakesTheIndices) {
    Index();
    GiveGeoset();
    m_chunk->FlagSet(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_NEAR_CHANGED);
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    // No material yet: nothing to draw, and the indices wait for the model.
    EXPECT_EQ(m_chunk->model, nullptr);
    EXPECT_NE(m_chunk->pendingGeoset, nullptr);
    EXPECT_NE(m_chunk->m_indexBuffer.indices, nullptr);
    EXPECT_FALSE(m_chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_NEAR_CHANGED));
    // A newer buffer replaces the waiting one.
    m_chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    // The camera has not moved, so the update finds no change. The flag set by hand above is what
    // lets the triangulation pass its assertion.
    Index();
    EXPECT_NE(m_chunk->m_indexBuffer.indices, nullptr);

    GiveMaterial();
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    ASSERT_NE(m_chunk->model, nullptr);
    EXPECT_EQ(m_chunk->pendingGeoset, nullptr);
    EXPECT_EQ(m_chunk->pendingMaterial, nullptr);
    EXPECT_FALSE(m_chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR));
    EXPECT_EQ(m_chunk->m_indexBuffer.indices, nullptr);
    // Six indices make two triangles, and of the geoset's 1089 vertices only the four corners are
    // in use.
    EXPECT_EQ(m_chunk->triangleCount, 2u);
    EXPECT_EQ(IGrGeosetGetIndexCount(Geoset()), 6u);
    EXPECT_EQ(IGrGeosetGetVertexCount(Geoset()), 4u);

    // A rebuilt ordinary geoset goes into the same model.
    const HGrModel model = m_chunk->model;
    GiveGeoset();
    // Remembered now, because the install moves the handle from pendingGeoset to geoset. No new
    // material is needed for this: the model keeps the one it has.
    const HGrGeoset next = m_chunk->pendingGeoset;
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    EXPECT_EQ(m_chunk->model, model);
    EXPECT_EQ(m_chunk->geoset, next);
    EXPECT_EQ(IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0), Geoset());

    // Later buffers go straight to the installed geoset.
    m_chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    Index();
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    EXPECT_EQ(IGrGeosetGetIndexCount(Geoset()), 6u);
}

TEST_F(TrnChunkInstallTest, NearGeometryWaitsForANearMaterialAndMakesANewModel) {
    GiveGeoset();
    GiveMaterial();
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    const HGrModel ordinary = m_chunk->model;
    ASSERT_NE(ordinary, nullptr);

    m_chunk->FlagSet(CHUNK_FLAG_NEAR);
    GiveGeoset();
    // Setting the pending geoset records whether the chunk was near at that moment, so NEAR has to
    // be set before the geoset is given.
    EXPECT_TRUE(m_chunk->FlagTest(CHUNK_FLAG_GEOSET_NEAR));
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    // The only material given so far came before the chunk turned near, so the ordinary model goes
    // on being drawn and the near geoset waits.
    EXPECT_EQ(m_chunk->model, ordinary);
    EXPECT_NE(m_chunk->pendingGeoset, nullptr);

    GiveMaterial();
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    EXPECT_NE(m_chunk->model, nullptr);
    EXPECT_EQ(m_chunk->pendingGeoset, nullptr);
    EXPECT_EQ(m_chunk->pendingMaterial, nullptr);
    EXPECT_TRUE(m_chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR));

    // Level-of-detail indices are no use to a near model.
    m_chunk->FlagClear(CHUNK_FLAG_NEAR);
    Index();
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    EXPECT_EQ(m_chunk->m_indexBuffer.indices, nullptr);
    EXPECT_EQ(m_chunk->triangleCount, 0u);
}

TEST_F(TrnChunkInstallTest, TheOverlayModeMapsTheChunkOntoItsShareOfTheOverlay) {
    GiveGeoset();
    GiveMaterial();
    // Set before the install, which is where the model gets its texture transforms.
    m_world.terrain->tex.m_displayMode = 1;
    TrnChunkInstallModel(m_chunk, m_world.terrain);
    uint32_t count = 0;
    const GrMatrix *matrices = nullptr;
    IGrModelGetTextureTransforms(IGrModelFromHandle(m_chunk->model), &count, &matrices);
    ASSERT_GE(count, 1u);
    // Chunk (1, 1) of 4 × 4: a quarter, starting a 64th of a chunk early.
    EXPECT_FLOAT_EQ(matrices[0].m[0][0], 0.25f);
    EXPECT_FLOAT_EQ(matrices[0].m[1][1], 0.25f);
    // The offset is in the last column: one chunk of 0.25 less 0.25 / 64, which is 0.24609375.
    EXPECT_FLOAT_EQ(matrices[0].m[0][3], 0.25f - 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(matrices[0].m[1][3], 0.25f - 1.0f / 256.0f);
    m_world.terrain->tex.m_displayMode = 0;
}

TEST_F(TrnChunkInstallTest, BorderRidgesFollowTheDebugView) {
    struct Case {
        uint32_t x, y;
        // The green pair; next to the outer chunks a blue middle column and
        // row, unless they run along the terrain's edge.
        uint32_t submodels;
    };
    m_world.terrain->debugView = 1;
    for (const Case c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{1, 1, 3}, Case{2, 2, 3}, Case{0, 2, 1}, Case{1, 3, 1}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        TrnChunk *chunk = TrnTestLodBuildChunk(&m_world, c.x, c.y);
        TrnChunkUpdateBorderModel(chunk, m_world.terrain);
        ASSERT_NE(chunk->borderModel, nullptr);
        CIGrModel *model = IGrModelFromHandle(chunk->borderModel);
        ASSERT_EQ(model->m_submodel.size(), c.submodels);
        const auto *green = static_cast<const CIGrGeoset *>(IGrModelGetSubmodelGeometry(model, 0));
        // Two ridges of 32 segments, 12 indices (four triangles) per segment: 768 in all. A blue
        // submodel is a single ridge with 384.
        EXPECT_EQ(IGrGeosetGetIndexCount(green), 2u * 32 * 12);
        for (uint32_t i = 1; i < c.submodels; ++i) {
            const auto *blue = static_cast<const CIGrGeoset *>(IGrModelGetSubmodelGeometry(model, i));
            EXPECT_EQ(IGrGeosetGetIndexCount(blue), 32u * 12);
        }
        // The first vertex: above the chunk's top-left sample, 12 units north.
        const float *v = reinterpret_cast<const float *>(green->m_data->vertices.Ptr());
        EXPECT_EQ(v[0], chunk->origin[0]);
        EXPECT_EQ(v[1], chunk->origin[1] + 12.0f);
        // Neighbouring chunks share their border samples, so chunk c.x starts at sample 32 · c.x.
        // Subtracting 50 raises the ridge, as smaller z is higher.
        EXPECT_EQ(v[2], TerrainGetSample(m_world.terrain, 32 * c.x, 32 * c.y) - 50.0f);
        // Kept while the view stays on.
        const HGrModel kept = chunk->borderModel;
        TrnChunkUpdateBorderModel(chunk, m_world.terrain);
        EXPECT_EQ(chunk->borderModel, kept);
    }
    m_world.terrain->debugView = 0;
    TrnChunk *chunk = TrnChunkMgrGet(&m_world.terrain->chunks, 1, 1);
    // With the view off the same call drops the model it made before.
    TrnChunkUpdateBorderModel(chunk, m_world.terrain);
    EXPECT_EQ(chunk->borderModel, nullptr);
}

TEST_F(TrnChunkInstallTest, InstalledIndexBuffersOfARoughTerrainHaveNoCracks) {
    CTerrain *terrain = TrnTestLodTerrain(4, 3, [](uint32_t c, uint32_t r) { return TrnTestLodRoughHeight(c, r, 11); });
    ASSERT_NE(terrain, nullptr);
    TrnTexSetQuality(&terrain->tex, 0);  // no near chunks: every chunk is indexed
    TrnLodTestWorld world;
    TrnLodTestWorldInit(&world, terrain);
    TrnTestLodBuildAll(&world);
    world.install = true;
    // GiveGeoset and GiveMaterial work on m_chunk, so it visits the chunks of the second world in
    // turn. It is put back afterwards, because that world is freed at the end of the test.
    TrnChunk *const kept = m_chunk;
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            m_chunk = TrnChunkMgrGet(&terrain->chunks, x, y);
            GiveGeoset();
            GiveMaterial();
        }
    }
    m_chunk = kept;
    // From 300 units to nearly 20000 above one another and over different corners, so that moving
    // between them makes chunks both finer and coarser while neighbours differ in detail.
    const float cameras[][3] = {{2000, 5000, -400}, {9000, 3000, -3000}, {6000, 9000, -20000}, {12000, 1000, -600}};
    for (const auto &camera : cameras) {
        TrnTestLodSettle(&world, camera);
        ASSERT_EQ(TrnTestLodCheckMeshes(world), "");
        for (uint32_t i = 0; i < 12; ++i) {
            // Chunk i is column i % 4 of row i / 4, the same numbering as world.indices.
            const TrnChunk *chunk = TrnChunkMgrGet(&terrain->chunks, i % 4, i / 4);
            EXPECT_EQ(chunk->triangleCount * 3, world.indices[i].size());
        }
    }
    // TearDown frees only m_world and then expects no live split list, so this world has to be
    // freed here.
    TrnLodTestWorldFree(&world);
}

}  // namespace
