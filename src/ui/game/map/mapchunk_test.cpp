#include "ui/game/map/mapchunk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/rtl/testsupport/rtltestarchive.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclimarker.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

constexpr uint32_t WORLD = 2;  // 2 x 2 chunks, one satellite tile
constexpr uint32_t WIDE_WORLD = 0;  // 4 x 3 chunks, 2 x 1 satellite tiles
constexpr uint64_t FULL_ALPHA = ~uint64_t(0);

// Polls until cond holds; the bound only stops a broken run from hanging.
template <class F>
bool WaitFor(F cond) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::yield();
    }
    return true;
}

MapExploredGrid Grid(uint32_t width, uint32_t height, std::vector<uint32_t> *words,
                     std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
    words->assign(width * height / 32, 0);
    for (auto [x, y] : cells)
        (*words)[(x + y * width) / 32] |= 1u << ((x + y * width) % 32);
    return {width, height, words->data(), uint32_t(words->size())};
}

uint32_t Nibble(uint64_t alpha, uint32_t row, uint32_t column) {
    return uint32_t(alpha >> (4 * (row * 4 + column))) & 15;
}

TEST(MapExploredTest, CornersAndBlockAlphaFollowTheExploredNeighbours) {
    std::vector<uint32_t> words;
    // A fully explored neighbourhood: corners 1, every nibble 15.
    MapExploredGrid grid =
        Grid(32, 4, &words, {{4, 0}, {5, 0}, {6, 0}, {4, 1}, {5, 1}, {6, 1}, {4, 2}, {5, 2}, {6, 2}});
    EXPECT_EQ(MapExploredGetNeighbourBits(grid, 5, 1), 0x1FFu);
    float e[4];
    MapExploredGetCorners(0x1FF, e);
    for (float corner : e)
        EXPECT_EQ(corner, 1.0f);
    EXPECT_EQ(MapExploredGetBlockAlpha(0x1FF), FULL_ALPHA);

    // A lone explored cell: its corners 1/4, a flat block; its right
    // neighbour falls off from 3 to 0 away from it.
    grid = Grid(32, 4, &words, {{10, 2}});
    EXPECT_EQ(MapExploredGetNeighbourBits(grid, 10, 2), 0x10u);
    MapExploredGetCorners(0x10, e);
    for (float corner : e)
        EXPECT_EQ(corner, 0.25f);
    EXPECT_EQ(MapExploredGetBlockAlpha(0x10), 0x3333333333333333u);
    const uint32_t right = MapExploredGetNeighbourBits(grid, 11, 2);
    EXPECT_EQ(right, 1u << 3);
    for (uint32_t row = 0; row < 4; ++row)
        for (auto [column, nibble] : {std::pair{0u, 3u}, {1u, 2u}, {2u, 1u}, {3u, 0u}})
            EXPECT_EQ(Nibble(MapExploredGetBlockAlpha(right), row, column), nibble) << row << ", " << column;
    EXPECT_EQ(MapExploredGetBlockAlpha(0), 0u);
    EXPECT_EQ(MapExploredGetNeighbourBits(grid, 20, 0), 0u);

    // Cells outside the grid (and beyond its words) are unexplored: the
    // corners of an explored edge cell reach at most 2/4, a corner 1/4.
    std::vector<uint32_t> all(4, ~0u);
    const MapExploredGrid full{32, 4, all.data(), 4};
    MapExploredGetCorners(MapExploredGetNeighbourBits(full, 0, 0), e);
    EXPECT_EQ(e[0], 0.25f);
    EXPECT_EQ(e[1], 0.5f);
    EXPECT_EQ(e[2], 0.5f);
    EXPECT_EQ(e[3], 1.0f);
    MapExploredGetCorners(MapExploredGetNeighbourBits(full, 31, 3), e);
    EXPECT_EQ(e[3], 0.25f);
    const MapExploredGrid shortWords{32, 4, all.data(), 2};  // rows 2 and 3 not stored
    EXPECT_EQ(MapExploredGetNeighbourBits(shortWords, 5, 2), 0x7u);
    const MapExploredGrid empty{32, 4, nullptr, 0};
    EXPECT_EQ(MapExploredGetNeighbourBits(empty, 5, 2), 0u);
}

TEST(MapExploredTest, ChunkGeometryIsSixteenQuadsSquareShadedAtTheCorners) {
    std::vector<uint32_t> words;
    // Chunk (1, 1) starts at cell (16, 16); explore its first cell only.
    const MapExploredGrid grid = Grid(64, 64, &words, {{16, 16}});
    std::vector<float> v(MAP_CHUNK_GEOSET_VERTICES * 7);
    std::vector<uint16_t> ix(MAP_CHUNK_GEOSET_INDICES);
    MapChunkBuildGeosetData(1, 1, grid, v.data(), ix.data());
    // The first quad: the chunk's top-left cell, y negated.
    const float quad[4][7] = {
        {512, -512, 0, 0, 0, 0.25f, 0.25f},
        {544, -512, 0, 1.0f / 16, 0, 0.25f, 0.25f},
        {512, -544, 0, 0, 1.0f / 16, 0.25f, 0.25f},
        {544, -544, 0, 1.0f / 16, 1.0f / 16, 0.25f, 0.25f},
    };
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t f = 0; f < 7; ++f)
            EXPECT_FLOAT_EQ(v[k * 7 + f], quad[k][f]) << k << " " << f;
    // The second quad (cell 17, 16): only its left corners touch the cell.
    EXPECT_EQ(v[4 * 7 + 5], 0.25f);
    EXPECT_EQ(v[5 * 7 + 5], 0.0f);
    EXPECT_EQ(v[6 * 7 + 5], 0.25f);
    EXPECT_EQ(v[7 * 7 + 5], 0.0f);
    // The last quad: the bottom-right cell, at the chunk's far corner.
    const float *last = &v[(MAP_CHUNK_GEOSET_VERTICES - 1) * 7];
    EXPECT_EQ(last[0], 1024.0f);
    EXPECT_EQ(last[1], -1024.0f);
    EXPECT_EQ(last[3], 1.0f);
    EXPECT_EQ(last[4], 1.0f);
    EXPECT_EQ((std::vector<uint16_t>(ix.begin(), ix.begin() + 12)),
              (std::vector<uint16_t>{0, 3, 2, 0, 1, 3, 4, 7, 6, 4, 5, 7}));
    EXPECT_EQ(ix.back(), 1023);
}

TEST(MapExploredTest, HashFindKey8MatchesBothWords) {
    CMapChunkCache cache;
    MapChunk a, b;
    a.m_value = uint64_t(3) | uint64_t(5) << 32;
    b.m_value = uint64_t(5) | uint64_t(3) << 32;
    cache.hash.Add(&a);
    cache.hash.Add(&b);
    EXPECT_EQ(HashFindKey8(cache.hash, 3, 5), &a);
    EXPECT_EQ(HashFindKey8(cache.hash, 5, 3), &b);
    EXPECT_EQ(HashFindKey8(cache.hash, 3, 3), nullptr);
    EXPECT_EQ(a.hashLink.m_hash, HashKey8(a.m_value));
    a.hashLink.Unlink();
    b.hashLink.Unlink();
}

class MapChunkCacheTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_log = LogQueueCreate(0);
        m_archive.Open("mapchunk");
        world = std::make_unique<CharCliTestWorld>();
        map = std::make_unique<CMapTestWorld>();
        CMapTestWorld::WriteRamp();
        for (auto [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}})
            CMapTestWorld::WriteImage(CMapTestWorld::ChunkFileId(WORLD, x, y), 0xFF336699, 16, 16);
        CMapTestWorld::SetExploredAll(32, 32);
        m_textures = GrTextureGetLiveCount();
    }
    void TearDown() override {
        if (cache.created)
            MapChunkCacheDestroy(&cache);
        EXPECT_EQ(GrTextureGetLiveCount(), m_textures);
        map.reset();
        world.reset();
        m_archive.Close();
        LogQueueDestroy(m_log);
        DdiRecSetFaults(0);
        GrDeviceTest::TearDown();
    }
    MapChunk *Chunk(uint32_t x, uint32_t y) { return HashFindKey8(cache.hash, x, y); }
    uint32_t Count() {
        uint32_t n = 0;
        for (MapChunk *c = cache.hash.Head(); c; c = cache.hash.Next(c))
            ++n;
        return n;
    }
    static bool InList(const TList<MapChunk> &list, const MapChunk *chunk) {
        for (MapChunk *c = list.Head(); c; c = list.Next(c))
            if (c == chunk)
                return true;
        return false;
    }
    // Requests the whole world without loading at once and waits for the
    // files of the chunks that have one.
    void RequestAll(float time) {
        uint32_t loadNow = 0;
        MapChunkCacheRequest(&cache, {0, 0, 2, 2}, time, &loadNow);
        for (MapChunk *c = cache.loadList.Head(); c; c = cache.loadList.Next(c))
            ASSERT_TRUE(WaitFor([c] { return FileIsReady(c->file); }));
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CMapTestWorld> map;
    CRtlTestArchive m_archive;
    CMapChunkCache cache;
    HLogQueue m_log = nullptr;
    uint32_t m_textures = 0;
};

TEST_F(MapChunkCacheTest, TheFirstPassLoadsAtOnceWithoutFading) {
    MapChunkCacheCreate(&cache, WORLD);
    EXPECT_NE(cache.rampTexture, nullptr);
    uint32_t loadNow = 1;
    // The window reaches past the world: only its chunks are made.
    MapChunkCacheRequest(&cache, {-1, 0, 4, 3}, 2.0f, &loadNow);
    EXPECT_EQ(loadNow, 0u);
    EXPECT_EQ(Count(), 4u);
    for (auto [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}}) {
        MapChunk *c = Chunk(x, y);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->model, nullptr) << x << ", " << y;
        EXPECT_NE(c->file, nullptr);  // kept open until evicted
        EXPECT_EQ(c->fadeLeft, 0.0f);
        EXPECT_EQ(MapChunkGetFade(c), 1.0f);
        EXPECT_EQ(c->lastUsed, 2.0f);
    }
    // No file for the last chunk: it stays without a model, in no list.
    MapChunk *missing = Chunk(1, 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->file, nullptr);
    EXPECT_EQ(missing->model, nullptr);
    EXPECT_TRUE(cache.loadList.Empty());
    EXPECT_TRUE(cache.fadeList.Empty());
    EXPECT_EQ(cache.m_materialFlags, MAP_CHUNK_MATERIAL_VALID);
}

TEST_F(MapChunkCacheTest, BackgroundLoadsBecomeOneModelPerTickAndFadeIn) {
    MapChunkCacheCreate(&cache, WORLD);
    RequestAll(0.0f);
    EXPECT_EQ(Count(), 4u);
    MapChunk *a = Chunk(0, 0), *b = Chunk(1, 0), *c = Chunk(0, 1);
    EXPECT_TRUE(InList(cache.loadList, a) && InList(cache.loadList, b) && InList(cache.loadList, c));
    MapChunkCacheTick(&cache, 0.0f);
    EXPECT_NE(a->model, nullptr);
    EXPECT_EQ(b->model, nullptr);
    EXPECT_TRUE(InList(cache.fadeList, a));
    EXPECT_FALSE(InList(cache.loadList, a));
    MapChunkCacheTick(&cache, 0.1f);
    EXPECT_NE(b->model, nullptr);
    EXPECT_EQ(c->model, nullptr);
    EXPECT_FLOAT_EQ(a->fadeLeft, 0.15f);
    EXPECT_FLOAT_EQ(MapChunkGetFade(a), 0.4f);
    EXPECT_FLOAT_EQ(b->fadeLeft, 0.15f);  // faded in the tick that made it
    MapChunkCacheTick(&cache, 0.15f);
    EXPECT_FALSE(InList(cache.fadeList, a));
    EXPECT_EQ(MapChunkGetFade(a), 1.0f);
    EXPECT_NE(c->model, nullptr);
    EXPECT_TRUE(cache.loadList.Empty());
}

TEST_F(MapChunkCacheTest, ChunksNotAskedForTenSecondsAreEvictedAndLoadAgain) {
    MapChunkCacheCreate(&cache, WORLD);
    uint32_t loadNow = 1;
    MapChunkCacheRequest(&cache, {0, 0, 2, 2}, 1.0f, &loadNow);
    MapChunk *kept = Chunk(0, 0);
    HGrModel model = kept->model;
    // Scrolled away from the rest and back within 10 s: nothing reloads.
    MapChunkCacheRequest(&cache, {0, 0, 1, 1}, 6.0f, &loadNow);
    MapChunkCacheEvict(&cache, 10.99f);
    EXPECT_EQ(Count(), 4u);
    MapChunkCacheEvict(&cache, 11.0f);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Chunk(0, 0), kept);
    MapChunkCacheRequest(&cache, {0, 0, 1, 1}, 15.0f, &loadNow);
    EXPECT_EQ(kept->model, model);
    MapChunkCacheEvict(&cache, 24.99f);
    EXPECT_EQ(Count(), 1u);
    MapChunkCacheEvict(&cache, 25.0f);
    EXPECT_EQ(Count(), 0u);
    // Back after 10 s: loaded again in the background, fading in over 0.25 s.
    RequestAll(30.0f);
    MapChunk *again = Chunk(0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->model, nullptr);
    MapChunkCacheTick(&cache, 0.0f);
    EXPECT_NE(again->model, nullptr);
    EXPECT_EQ(again->fadeLeft, MAP_CHUNK_FADE_SECONDS);
    MapChunkCacheTick(&cache, 0.25f);
    EXPECT_FALSE(InList(cache.fadeList, again));
}

TEST_F(MapChunkCacheTest, BrokenImagesAndRefusedMaterialsLeaveChunksWithoutModels) {
    CMapTestWorld::WriteBytes(CMapTestWorld::ChunkFileId(WORLD, 1, 0), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'});
    MapChunkCacheCreate(&cache, WORLD);
    uint32_t loadNow = 1;
    MapChunkCacheRequest(&cache, {1, 0, 1, 1}, 0.0f, &loadNow);
    MapChunk *broken = Chunk(1, 0);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->model, nullptr);
    EXPECT_EQ(broken->file, nullptr);
    std::vector<std::u16string> lines;
    EXPECT_EQ(RtlTestLogCount(m_log, &lines, u"does not decode"), 1u);
    EXPECT_EQ(cache.m_materialFlags, MAP_CHUNK_MATERIAL_UNTESTED);

    // The device refuses the chunk material: the layer goes off for good.
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    RequestAll(0.0f);
    MapChunkCacheTick(&cache, 0.0f);
    EXPECT_EQ(cache.m_materialFlags, MAP_CHUNK_MATERIAL_OFF);
    EXPECT_EQ(Chunk(0, 0)->model, nullptr);
    EXPECT_EQ(RtlTestLogCount(m_log, &lines, u"refuses the chunk material"), 1u);
    MapChunkCacheTick(&cache, 0.0f);
    EXPECT_EQ(Chunk(0, 1)->model, nullptr);
    MapChunkCacheEvict(&cache, 100.0f);
    RequestAll(100.0f);
    EXPECT_EQ(Count(), 0u);  // nothing more is requested
}

TEST_F(MapChunkCacheTest, ExploredRefreshRebuildsOnlyLoadedChunksInRange) {
    MapChunkCacheCreate(&cache, WORLD);
    uint32_t loadNow = 1;
    MapChunkCacheRequest(&cache, {0, 0, 1, 2}, 0.0f, &loadNow);
    HGrModel model = Chunk(0, 0)->model;
    ASSERT_NE(model, nullptr);
    CMapTestWorld::SetExplored(32, 32, {{3, 3}});
    // Map units around (100, 100): chunk range 0..1 both ways.
    MapExploredRefreshArea(&cache, nullptr, 100, 100, 110, 110);
    EXPECT_EQ(Chunk(0, 0)->model, model);
    MapExploredRefreshArea(&cache, nullptr, -1e30f, NAN, INFINITY, 1e30f);  // nonsense stays harmless
    EXPECT_EQ(Count(), 2u);
}

TEST_F(MapChunkCacheTest, TheServersExploredImageGivesTheSameGrid) {
    CharTestWire wire;
    // A run of 300 explored cells (longer than one code byte), lone cells,
    // and a second band.
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    for (uint32_t i = 10; i < 310; ++i)
        cells.push_back({i % 64, i / 64});
    cells.insert(cells.end(), {{63, 15}, {0, 16}, {5, 31}});
    CMapTestWorld::SendExplored(&wire, 64, 32, cells, 1);
    const MapExploredGrid grid = MapExploredGetGrid();
    ASSERT_EQ(grid.width, 64u);
    ASSERT_EQ(grid.height, 32u);
    uint32_t explored = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            explored += MapExploredTest(grid, int32_t(x), int32_t(y));
    EXPECT_EQ(explored, cells.size());
    for (const auto &[x, y] : cells)
        EXPECT_TRUE(MapExploredTest(grid, int32_t(x), int32_t(y))) << x << ", " << y;
    // Walking marks the cells around the character.
    CMapTestWorld::SendExplore(&wire, 40, 20);
    EXPECT_EQ(MapExploredGetNeighbourBits(MapExploredGetGrid(), 40, 20), 0x1FFu);
}

// Satellite tiles: DXT3 blocks of 16 bytes, alpha in the first 8.
class MapSatelliteTest : public MapChunkCacheTest {
protected:
    void TearDown() override {
        MapSatelliteDestroy(&tiles);
        MapChunkCacheTest::TearDown();
    }
    static void Settle() {
        ASSERT_TRUE(WaitFor([] {
            GrTextureUpdateFrame();
            return !GrTextureGetQueuedCount() && !GrTextureGetPendingFileCount();
        }));
    }
    // The 16 bytes of texel block (bx, by) of the whole picture.
    std::vector<uint8_t> Block(uint32_t bx, uint32_t by) {
        const uint32_t tile = (bx * 4) / tiles.size + (by * 4) / tiles.size * tiles.tilesX;
        void *bits = nullptr;
        GrFormat format = GR_FORMATS;
        Coord2u dims{0, 0};
        GrTextureGetLevel(tiles.textures[tile], 0, &bits, &format, &dims);
        EXPECT_EQ(format, GR_FORMAT_DXT3);
        if (!bits)
            return {};
        const uint32_t lx = bx % (tiles.size / 4), ly = by % (tiles.size / 4);
        const uint8_t *p = static_cast<const uint8_t *>(bits) + (ly * (dims.x / 4) + lx) * 16;
        return std::vector<uint8_t>(p, p + 16);
    }
    uint64_t Alpha(uint32_t bx, uint32_t by) {
        const std::vector<uint8_t> b = Block(bx, by);
        uint64_t a = 0;
        if (b.size() == 16)
            std::memcpy(&a, b.data(), 8);
        return a;
    }

    MapSatelliteTiles tiles;
};

TEST_F(MapSatelliteTest, AlphaFollowsTheGridAndKeepsThePicturesColour) {
    const uint32_t s = CMapTestWorld::SatelliteSize(WIDE_WORLD);
    CMapTestWorld::WriteImage(CMapTestWorld::SatelliteFileId(WIDE_WORLD, 0, 0), 0xFF4080C0, s, s, GR_FORMAT_DXT3);
    // The second tile has no picture: only its alpha is written.
    CMapTestWorld::SetExplored(2 * s / 4, s / 4,
                               {{5, 5}, {6, 5}, {7, 5}, {5, 6}, {6, 6}, {7, 6}, {5, 7}, {6, 7}, {7, 7}});
    MapSatelliteCreate(&tiles, WIDE_WORLD);
    ASSERT_EQ(tiles.textures.Count(), 2u);
    EXPECT_EQ(tiles.size, s);
    EXPECT_EQ(tiles.materials.Count(), 2u);
    Settle();
    EXPECT_EQ(Alpha(6, 6), FULL_ALPHA);
    EXPECT_EQ(Alpha(20, 20), 0u);
    EXPECT_EQ(Alpha(4, 6), MapExploredGetBlockAlpha(1u << 5 | 1u << 2 | 1u << 8));
    // The colour half is the picture's.
    const std::vector<uint8_t> dark = Block(20, 20), lit = Block(6, 6);
    ASSERT_EQ(dark.size(), 16u);
    ASSERT_EQ(lit.size(), 16u);
    const std::vector<uint8_t> colour(dark.begin() + 8, dark.end()), explored(lit.begin() + 8, lit.end());
    EXPECT_EQ(colour, explored);
    EXPECT_NE(colour, std::vector<uint8_t>(8, 0));

    // An update straddling the tiles' seam writes both, each clipped to its tile.
    const uint32_t seam = s / 4;  // the first block column of the second tile
    CMapTestWorld::Explore(seam - 1, 2);
    CMapTestWorld::Explore(seam, 2);
    MapViewUpdateSatelliteAlpha(&tiles, s - 6, 5, s + 7, 13);
    Settle();
    auto expected = [](uint32_t bx, uint32_t by) {
        return MapExploredGetBlockAlpha(MapExploredGetNeighbourBits(MapExploredGetGrid(), int32_t(bx), int32_t(by)));
    };
    EXPECT_EQ(Alpha(seam - 1, 2), expected(seam - 1, 2));
    EXPECT_EQ(Alpha(seam, 2), expected(seam, 2));
    EXPECT_NE(Alpha(seam, 2), 0u);
    EXPECT_EQ(Alpha(6, 6), FULL_ALPHA);  // outside the update: kept
}

TEST_F(MapSatelliteTest, AGridThatDoesNotFitThePictureIsLoggedAndShadedWhereItOverlaps) {
    // The picture is two tiles wide; the grid covers only the first.
    const uint32_t width = CMapTestWorld::SatelliteSize(WIDE_WORLD) / 4;
    CMapTestWorld::SetExploredAll(width, 8);
    MapSatelliteCreate(&tiles, WIDE_WORLD);
    Settle();
    std::vector<std::u16string> lines;
    EXPECT_EQ(RtlTestLogCount(m_log, &lines, u"does not match"), 1u);
    EXPECT_EQ(Alpha(1, 1), FULL_ALPHA);
    EXPECT_NE(Alpha(width - 1, 1), 0u);
    EXPECT_EQ(Alpha(width + 1, 1), 0u);
    EXPECT_EQ(Alpha(1, 9), 0u);
    // Refreshes around a point far outside write nothing and end nothing.
    MapExploredRefreshArea(nullptr, &tiles, 1e9f, 1e9f, 1e9f + 5, 1e9f + 5);
    MapExploredRefreshArea(nullptr, &tiles, NAN, NAN, NAN, NAN);
    Settle();
    EXPECT_EQ(Alpha(1, 1), FULL_ALPHA);
    EXPECT_EQ(RtlTestLogCount(m_log, &lines, u"does not match"), 1u);  // said once, not at every step
}

}  // namespace

// A world whose satellite tiles come to no power of two (world 1: three
// chunks on one tile, 192 texels) keeps each in the corner of a texture of
// the next power of two: the picture's colour and its explored alpha.
TEST_F(MapSatelliteTest, TilesOfNoPowerOfTwoFillTheCornerOfTheNextOne) {
    constexpr uint32_t ODD_WORLD = 1;
    const uint32_t s = CMapTestWorld::SatelliteSize(ODD_WORLD);
    ASSERT_EQ(s, 192u);
    CMapTestWorld::WriteImage(CMapTestWorld::SatelliteFileId(ODD_WORLD, 0, 0), 0xFF4080C0, 256, 256, GR_FORMAT_DXT3);
    CMapTestWorld::SetExploredAll(s / 4, s / 4);
    MapSatelliteCreate(&tiles, ODD_WORLD);
    ASSERT_EQ(tiles.textures.Count(), 1u);
    EXPECT_EQ(tiles.size, s);
    EXPECT_EQ(tiles.texels, 256u);
    Settle();
    void *bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    GrTextureGetLevel(tiles.textures[0], 0, &bits, &format, &dims);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(dims.y, 256u);
    for (uint32_t b : {1u, 20u, 46u})
        EXPECT_EQ(Alpha(b, b), FULL_ALPHA) << b;
    EXPECT_NE(Alpha(47, 47), 0u);  // the picture's last block, shaded at the grid's edge
    const std::vector<uint8_t> corner = Block(47, 47);
    ASSERT_EQ(corner.size(), 16u);
    EXPECT_NE(std::vector<uint8_t>(corner.begin() + 8, corner.end()), std::vector<uint8_t>(8, 0));
    std::vector<std::u16string> lines;
    EXPECT_EQ(RtlTestLogCount(m_log, &lines, u"satellite"), 0u);
}
