/*
 * Runs the visibility update on small synthetic maps and checks each stage of its result: the
 * height grid, the occlusion sweep, the frustum clip, the reduced levels and the debug image. A
 * test shapes the terrain, publishes the map through the property slot, sets the view transforms
 * and calls the update; the window, height, sweep and level getters then describe that last
 * update. World z grows downwards, so a higher point has a smaller z throughout. The last test
 * compares the sweep bit by bit with a second, simpler tracer that reads the same height grid.
 * Library state outlives a single test, so the fixture resets it before each one.
 */
#include "engine/map/mapvis.h"

#include "base/rtl/rtlprop.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TILE = 96.0f, BLOCK = 192.0f, CHUNK = 3072.0f;

// Rows are whole 32-bit words with the lowest bit first: x = 37 is bit 5 of the row's word 1.
// wordsPerRow must match the bitmap, 13 for the 400 blocks of level 0 and 1 for the 25 of level 4.
bool Bit(const uint32_t *bits, uint32_t wordsPerRow, uint32_t x, uint32_t y) {
    return (bits[y * wordsPerRow + x / 32] >> (x % 32)) & 1;
}

// The fixture owns the map, its terrain and the device. Tests that need several maps call TearDown
// and SetUp themselves, so both have to work repeatedly within one test.
class MapVisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MapVisInit(); }
    static void TearDownTestSuite() { MapVisShutdown(); }

    // The frustum comes from the graphics transforms of a device on the
    // recording driver.
    void SetUp() override {
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        // Clears the shape of the map before, so m_height has to be assigned after SetUp and
        // before MakeMap.
        m_height = nullptr;
        // Forgets the last sweep and the cached chunks; the first Update of a test therefore
        // reports a change.
        MapVisReset();
    }
    void TearDown() override {
        // Withdraws the map from the slot before it is freed, so the slot never holds a dangling
        // pointer.
        PropSetValue(PROP_SLOT_MAP, nullptr);
        if (m_map) {
            TerrainDestroy(m_map->terrain);  // the record does not own what a test put in it
            MapDataFree(m_map);
        }
        GrFrustumRelease();
        if (m_device)
            GrDeviceDestroy(m_device);
        // Cleared pointers let a second TearDown, or one after a SetUp without MakeMap, skip what
        // is already gone.
        m_device = nullptr;
        m_map = nullptr;
        DdiRecReset();
    }
    // A square map of `chunks` chunks a side with its south-west corner at
    // (x0, y0); its terrain samples m_height when set, else lies flat at 0.
    void MakeMap(uint32_t chunks, float x0 = 0, float y0 = 0) {
        m_map = MapDataAlloc(MAP_TYPE_CLIENT);
        m_map->params.x0 = x0;
        m_map->params.y0 = y0;
        m_map->params.x1 = x0 + float(chunks) * CHUNK;
        m_map->params.y1 = y0 + float(chunks) * CHUNK;
        const MapParams &p = m_map->params;
        m_map->terrain = TerrainCreateDefault({p.x0, p.y0, p.x1, p.y1}, 0);
        ASSERT_NE(m_map->terrain, nullptr);
        // The terrain is shaped here, so a later change to m_height has no effect on this map.
        TrnTestShapeHeights(m_map->terrain, m_height ? m_height : [](float, float) { return 0.0f; });
        // Published last, when the rectangle and the terrain are complete.
        PropSetValue(PROP_SLOT_MAP, m_map);
    }
    // World z grows downwards: the camera's up is -z.
    static void Look(const float eye[3], const float target[3], float fov = PI / 2, float depth = 40000) {
        const float up[3] = {0, 0, -1};
        const float north[3] = {0, 1, 0};
        // Looking straight down, the usual up vector would be parallel to the view direction and
        // could not fix the camera's roll; north takes its place.
        bool vertical = eye[0] == target[0] && eye[1] == target[1];
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, depth, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, vertical ? north : up);
    }
    struct Result {
        uint32_t changed, water;
    };
    // Moves only the position and water plane handed to the update. The frustum stays as the last
    // Look left it, so a test can vary the two independently.
    static Result Update(float x, float y, float z, float w) {
        Result r{};
        MapVisUpdate(x, y, z, w, &r.changed, &r.water);
        return r;
    }
    // World centre of window block (x, y).
    static void BlockCentre(uint32_t x, uint32_t y, float *wx, float *wy, const CMapData *map) {
        int32_t ox, oy, cx, cy;
        MapTileRect in;
        MapVisGetWindow(&ox, &oy, &in, &cx, &cy);
        *wx = map->params.x0 + float(ox) * TILE + (float(x) + 0.5f) * BLOCK;
        *wy = map->params.y1 - float(oy) * TILE - (float(y) + 0.5f) * BLOCK;
    }

    CMapData *m_map = nullptr;
    HGrDevice m_device = nullptr;
    std::function<float(float, float)> m_height;
};

TEST_F(MapVisTest, FlatMapShowsEveryBlockInTheFrustum) {
    MakeMap(8);
    // Looking down steeply from 3000 above the middle, turned to the north-east.
    const float eye[3] = {12288 + 96, 12288 + 96, -3000};
    const float target[3] = {12288 + 2000, 12288 + 3000, 0};
    Look(eye, target);
    EXPECT_EQ(Update(eye[0], eye[1], eye[2], 1000).changed, 1u);

    int32_t ox, oy, cx, cy;
    MapTileRect in;
    MapVisGetWindow(&ox, &oy, &in, &cx, &cy);
    // Tile (129, 127) of the map; window origin (-256, -288).
    EXPECT_EQ(ox, -256);
    // Tile 127 lies in chunk row 3, and the window starts 12 chunks before the camera's: (3 - 12)
    // × 32 = -288. The camera block is then (127 + 288) / 2 = 207, rounded down.
    EXPECT_EQ(oy, -288);
    EXPECT_EQ(cx, 192);
    EXPECT_EQ(cy, 207);
    const uint32_t *level0 = MapVisGetLevel(0, 0, nullptr);
    const GrCullSpan *spans = MapVisGetSpans();
    uint32_t inFrustum = 0;
    for (int32_t y = 0; y < 400; ++y) {
        for (int32_t x = 0; x < 400; ++x) {
            // The intersection is in map tiles and a block is two tiles wide, so both sides are
            // brought to window tiles. Here x runs from block 128 up to, not including, 256. The
            // casts keep the subtraction of a negative origin signed.
            const bool onMap = x * 2 >= int32_t(in.x0) - ox && x * 2 < int32_t(in.x1) - ox &&
                               y * 2 >= int32_t(in.y0) - oy && y * 2 < int32_t(in.y1) - oy;
            const bool inSpan = x >= spans[y].first && x < spans[y].end;
            // On flat ground seen from 3000 above nothing hides anything, so the frustum alone
            // decides.
            if (onMap && inSpan) {
                ++inFrustum;
                EXPECT_TRUE(Bit(level0, 13, uint32_t(x), uint32_t(y))) << x << ", " << y;
            }
            if (!inSpan) {
                EXPECT_FALSE(Bit(level0, 13, uint32_t(x), uint32_t(y))) << x << ", " << y;
            }
        }
    }
    // Keeps the loop from passing on an empty frustum.
    EXPECT_GT(inFrustum, 1000u);
    EXPECT_TRUE(Bit(MapVisGetSweep(0), 13, uint32_t(cx), uint32_t(cy))) << "the block under the eye";
}

TEST_F(MapVisTest, RidgeHidesWhatTheHorizonHides) {
    // A 2000-high ridge 3000 to 3600 west of the eye; beyond it the ground
    // climbs one unit per unit westwards and comes back over the horizon.
    const float ex = 12288 + 96, ey = 12288 + 96, eyeHeight = 300;
    // d is the distance west of the eye, and the negative results are heights above the zero
    // level.
    m_height = [=](float x, float) {
        const float d = ex - x;
        if (d >= 3000 && d <= 3600)
            return -2000.0f;
        if (d > 3600)
            return -(d - 3600);
        return 0.0f;
    };
    MakeMap(8);
    const float target[3] = {ex - 100, ey, -eyeHeight};
    const float eye[3] = {ex, ey, -eyeHeight};
    Look(eye, target);
    // A water plane at z = 100000 lies far below all ground and keeps water out of this test.
    Update(ex, ey, -eyeHeight, 100000);

    int32_t ox, oy, cx, cy;
    MapTileRect in;
    MapVisGetWindow(&ox, &oy, &in, &cx, &cy);
    const uint32_t *sweep = MapVisGetSweep(0);
    // Our own horizon: the sweep starts 50 above the eye; the ridge top is
    // seen 3000 to 3600 away (give or take a block's vertices), so the
    // steepest line over it has a slope between these two.
    const float h0 = eyeHeight + 50;
    // Heights here are positive upwards: h0 is 350, so the slopes are 1650 / 3700 = 0.446 and 1650
    // / 2900 = 0.569. The true horizon lies between the two lines.
    const float slopeLow = (2000 - h0) / 3700, slopeHigh = (2000 - h0) / 2900;
    uint32_t hidden = 0, seen = 0;
    for (int32_t x = cx - 1; x >= 1; --x) {
        float wx, wy;
        BlockCentre(uint32_t(x), uint32_t(cy), &wx, &wy, m_map);
        const float dNear = ex - (wx + BLOCK / 2), dFar = ex - (wx - BLOCK / 2);
        // ex - dFar is the block's west side; past the map's west edge there is no terrain to
        // predict.
        if (ex - dFar < m_map->params.x0)
            break;
        // Skips the ridge itself and the blocks next to it, where the slope behind it has hardly
        // begun.
        if (dNear <= 3800)
            continue;
        // The block's highest point with the margin against the horizon there.
        const float topHeight = (dFar - 3600) + 240;
        const float lowestGround = dNear - 3600;
        // The slack of 200 leaves a band of blocks unchecked where the estimate cannot decide.
        // Blocks nearer than about 5990 must be hidden and those beyond about 9880 seen.
        if (topHeight < h0 + slopeLow * dNear - 200) {
            EXPECT_FALSE(Bit(sweep, 13, uint32_t(x), uint32_t(cy))) << "block " << x << " d " << dNear;
            ++hidden;
        } else if (lowestGround > h0 + slopeHigh * dFar + 200) {
            EXPECT_TRUE(Bit(sweep, 13, uint32_t(x), uint32_t(cy))) << "block " << x << " d " << dNear;
            ++seen;
        }
    }
    EXPECT_GT(hidden, 10u);
    EXPECT_GT(seen, 10u);
    // In front of the ridge everything is seen.
    for (int32_t x = cx - 1; x > cx - 14; --x)
        EXPECT_TRUE(Bit(sweep, 13, uint32_t(x), uint32_t(cy))) << x;
}

TEST_F(MapVisTest, SweepRedoneOnlyForANewBlockARiseOrNewWater) {
    m_height = [](float x, float y) { return -400 * std::sin(x / 900) * std::cos(y / 700); };
    MakeMap(8);
    const float eye[3] = {12288 + 96, 12288 + 96, -2000};
    const float target[3] = {12288 + 96, 14000, 0};
    Look(eye, target);
    EXPECT_EQ(Update(eye[0], eye[1], eye[2], 0).changed, 1u);

    struct Case {
        const char *what;
        float dx, dy, dz, w;
        uint32_t changed;
    };
    // The cases run in order on one state. Going from "down 100" to "rise 49" climbs 149 between
    // two calls yet expects no sweep, so the rise is measured from the last sweep and not from the
    // last call. The 50 matches the height above the eye at which a sweep starts. The eye begins
    // at a block's centre, so 40 either way stays in the block while 192 reaches the next.
    const Case cases[] = {
        {"same place", 0, 0, 0, 0, 0},
        {"40 sideways", 40, 0, 0, 0, 0},
        {"40 north", 0, 40, 0, 0, 0},
        {"down 100", 0, 0, 100, 0, 0},
        {"rise 49", 0, 0, -49, 0, 0},
        {"rise 51", 0, 0, -51, 0, 1},
        {"water plane moves", 0, 0, -51, 10, 1},
        {"next block", 192, 0, -51, 10, 1},
    };
    for (const Case &c : cases) {
        Result r = Update(eye[0] + c.dx, eye[1] + c.dy, eye[2] + c.dz, c.w);
        EXPECT_EQ(r.changed, c.changed) << c.what;
    }
}

TEST_F(MapVisTest, WaterBelowSightIsNotSeenButBeyondTheEdgeIs) {
    // A map wider than the window: its edges are the window's, never water.
    MakeMap(26);
    const float mid = 13 * CHUNK + 96;
    const float eye[3] = {mid, mid, -1500};
    const float down[3] = {mid + 10, mid + 3000, 0};
    Look(eye, down);
    // The plane at z = 1000 is below the flat ground at 0, so the ground covers it everywhere.
    Result r = Update(eye[0], eye[1], eye[2], 1000);
    EXPECT_EQ(r.water, 0u);
    const uint32_t *end = nullptr;
    const uint32_t *level4 = MapVisGetLevel(1, 4, &end);
    for (const uint32_t *w = level4; w < end; ++w)
        EXPECT_EQ(*w, 0u);
    const uint32_t *mapEnd = nullptr;
    EXPECT_EQ(MapVisGetMap(1, 4, &mapEnd), level4);  // the elements' name for it
    EXPECT_EQ(mapEnd, end);

    // The water plane at the ground: every seen block shows water.
    r = Update(eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(r.water, 1u);
    EXPECT_EQ(r.changed, 1u);

    // A small map seen looking down over its edge: beyond it is water.
    TearDown();
    SetUp();
    MakeMap(2);
    const float edgeEye[3] = {3072, 5900, -3000};
    const float over[3] = {3072, 9000, 0};
    Look(edgeEye, over);
    // The plane is again below the ground, so the water reported can come only from beyond the
    // north edge at y = 6144.
    r = Update(edgeEye[0], edgeEye[1], edgeEye[2], 1000);
    EXPECT_EQ(r.water, 1u);
}

TEST_F(MapVisTest, CameraOutsideTheMapIsClampedToItsEdge) {
    MakeMap(4, -3072, -3072);
    const float eye[3] = {0, 0, -3000}, target[3] = {0, 0, 0};
    Look(eye, target);
    // x = 9216 is exactly the east edge, one past the last tile column, 127.
    Update(9216, 0, -3000, 0);
    int32_t ox1, oy1, cx1, cy1;
    MapTileRect in1;
    MapVisGetWindow(&ox1, &oy1, &in1, &cx1, &cy1);
    // Far east of the map: the same window and block, nothing to redo.
    EXPECT_EQ(Update(50000, 0, -3000, 0).changed, 0u);
    int32_t ox2, oy2, cx2, cy2;
    MapTileRect in2;
    MapVisGetWindow(&ox2, &oy2, &in2, &cx2, &cy2);
    EXPECT_EQ(ox1, ox2);
    EXPECT_EQ(cx1, cx2);
    EXPECT_EQ(cy1, cy2);
    // Tile column 128 (the east edge): window origin (4 - 12) × 32.
    EXPECT_EQ(ox1, (4 - 12) * 32);
    EXPECT_EQ(in1.x0, 0u);
    EXPECT_EQ(in1.x1, 128u);
    EXPECT_EQ(cx1, 192);
}

TEST_F(MapVisTest, HeightsCoverTheMapAndMarkWhatLiesBeyond) {
    // Rising one unit per unit east, below the zero level in the west half.
    m_height = [](float x, float) { return 3072 - x; };
    MakeMap(2);
    const float eye[3] = {3072 + 96, 3072 + 96, -3000}, target[3] = {3072 + 96, 3072 + 96, 0};
    Look(eye, target);
    MapVisSetMargin(100);
    Update(eye[0], eye[1], eye[2], 0);
    int32_t ox, oy, cx, cy;
    MapTileRect in;
    MapVisGetWindow(&ox, &oy, &in, &cx, &cy);
    auto at = [](int32_t x, int32_t y) { return MapVisGetHeight(uint32_t(x), uint32_t(y)); };
    // The origin is negative here because the window starts outside the map; halving turns tiles
    // into blocks.
    const int32_t bx0 = -ox / 2, by0 = -oy / 2;  // the map's first block
    // West half: under the zero level, counted as 0.
    EXPECT_EQ(at(bx0, by0).solid, 0.0f);
    EXPECT_EQ(at(bx0, by0).top, -100.0f);
    // Block 20 east: vertices at x = 3840..4032, z = -768..-960.
    EXPECT_FLOAT_EQ(at(bx0 + 20, by0 + 3).top, -960.0f - 100);
    EXPECT_FLOAT_EQ(at(bx0 + 20, by0 + 3).solid, -768.0f);
    // Beyond the map and the window's edge.
    EXPECT_EQ(at(bx0 - 1, by0).top, -3.4028235e38f);
    // Two chunks are 32 blocks, so bx0 + 32 is the first block past the east edge. The two marker
    // values differ because a sweep may show water beyond the map but not at the window's rim.
    EXPECT_EQ(at(bx0 + 32, by0 + 31).solid, -3.4028235e38f);
    EXPECT_EQ(at(0, 5).top, -INFINITY);
    EXPECT_EQ(at(5, 399).solid, -INFINITY);
}

TEST_F(MapVisTest, WindowMoveRefillsOnlyTheChunksThatEnter) {
    MakeMap(30);
    // Taking the count also clears it, so this drops the fills of earlier work and each later read
    // covers one Update.
    MapVisTakeChunkFills();
    auto reads = [] { return MapVisTakeChunkFills(); };
    const float eye[3] = {14 * CHUNK + 96, 14 * CHUNK + 96, -3000}, target[3] = {14 * CHUNK + 96, 14 * CHUNK + 96, 0};
    Look(eye, target);
    // Camera column 14 puts chunk columns 2 to 26 in the window, all on the map, as are the rows.
    Update(eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(reads(), 25u * 25u);
    Update(eye[0] + CHUNK, eye[1], eye[2], 0);
    EXPECT_EQ(reads(), 25u) << "one new column of chunks";
    Update(eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(reads(), 0u) << "26 slots a side keep the column that left";
    // The window now spans columns 4 to 28. Column 27 is still cached from the first move, and 28
    // modulo 26 gives slot 2.
    Update(eye[0] + 2 * CHUNK, eye[1], eye[2], 0);
    EXPECT_EQ(reads(), 25u) << "only column 28 is new; it takes the slot of column 2";
    MapVisReset();
    Update(eye[0] + 2 * CHUNK, eye[1], eye[2], 0);
    EXPECT_EQ(reads(), 625u) << "a reset empties the cache";
}

TEST_F(MapVisTest, LevelsReduceTwoByTwo) {
    m_height = [](float x, float y) { return -600 * std::sin(x / 500) * std::sin(y / 800); };
    MakeMap(8);
    const float eye[3] = {12288 + 96, 12288 + 96, -700};
    const float target[3] = {12288 - 3000, 12288 + 4000, 0};
    Look(eye, target);
    Update(eye[0], eye[1], eye[2], -100);
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        for (uint32_t level = 1; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t side = 400 >> level, words = (side + 31) / 32;
            const uint32_t prevWords = ((side * 2) + 31) / 32;
            const uint32_t *prev = MapVisGetLevel(t, level - 1, nullptr);
            const uint32_t *end = nullptr;
            const uint32_t *cur = MapVisGetLevel(t, level, &end);
            ASSERT_EQ(size_t(end - cur), size_t(side * words));
            for (uint32_t y = 0; y < side; ++y) {
                // Runs over the padding bits too, which must stay clear: level 1 has 200 blocks in
                // 7 words, so bits 200 to 223 are checked against false.
                for (uint32_t x = 0; x < words * 32; ++x) {
                    bool want = false;
                    if (x < side) {
                        want = Bit(prev, prevWords, 2 * x, 2 * y) || Bit(prev, prevWords, 2 * x + 1, 2 * y) ||
                               Bit(prev, prevWords, 2 * x, 2 * y + 1) || Bit(prev, prevWords, 2 * x + 1, 2 * y + 1);
                    }
                    ASSERT_EQ(Bit(cur, words, x, y), want) << t << " level " << level << " " << x << ", " << y;
                }
            }
        }
    }
    // Setting everything visible must also leave the padding clear, which is checked on the last
    // row of each level.
    MapVisSetAllVisible();
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t side = 400 >> level, words = (side + 31) / 32;
            const uint32_t *cur = MapVisGetLevel(t, level, nullptr);
            for (uint32_t x = 0; x < words * 32; ++x)
                EXPECT_EQ(Bit(cur, words, x, side - 1), x < side) << level << " " << x;
        }
    }
}

TEST_F(MapVisTest, DebugImageShowsWaterAndDarkensHiddenBlocks) {
    // Under the water plane (z 100) west of x = 2000; a wall at x 3500..4000
    // hides what lies east of it from a low eye.
    m_height = [](float x, float) {
        if (x < 2000)
            return 200.0f;
        return x >= 3500 && x <= 4000 ? -3000.0f : 0.0f;
    };
    MakeMap(2);
    const float eye[3] = {3072 + 96, 3072 + 96, -100}, target[3] = {4000, 3072 + 96, -100};
    Look(eye, target);
    Update(eye[0], eye[1], eye[2], 100);
    TArray<HGrModel> boxes, quad;
    MapVisDebugDraw(&boxes, &quad);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(quad.Count(), 1u);

    int32_t ox, oy, cx, cy;
    MapTileRect in;
    MapVisGetWindow(&ox, &oy, &in, &cx, &cy);
    const uint16_t *image = MapVisDebugGetImage();
    const uint32_t *level0 = MapVisGetLevel(0, 0, nullptr);
    const uint32_t *level4 = MapVisGetLevel(0, 4, nullptr);
    // Halves the brightness of an RGB565 colour and mixes the channels towards grey. For 0x7BEF
    // the channels are 15, 31, 15: red becomes (31 + 60 + 30) >> 4 = 7, green 122 >> 3 = 15 and
    // blue 7.
    auto darken = [](uint16_t c) {
        const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        return uint16_t(((g + 4 * r + 2 * b) >> 4) << 11 | ((2 * (g + r + b)) >> 3) << 5 | ((g + 2 * r + 4 * b) >> 4));
    };
    uint32_t water = 0, shaded = 0;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            // Tile corner of the texel in the map: water west of x = 2000.
            const int32_t tx = ox + int32_t(2 * x), ty = oy + int32_t(2 * y);
            uint16_t want = 0x5555;
            // Two chunks are 64 tiles a side. The texel takes its colour from its tile corner:
            // tile 20 at x = 1920 is water, tile 22 at 2112 is not.
            if (tx >= 0 && tx < 64 && ty >= 0 && ty < 64)
                want = float(tx) * 96 < 2000 ? 13201 : 0x7BEF;
            // Counted before darkening, which would change the colour.
            water += want == 13201;
            if (!Bit(level0, 13, x, y))
                want = darken(want);
            // One level 4 block covers 16 × 16 texels. It is clear only when all its level 0
            // blocks are, so such a texel is darkened twice.
            if (!Bit(level4, 1, x >> 4, y >> 4))
                want = darken(want);
            ASSERT_EQ(image[y * 256 + x], want) << x << ", " << y;
            // Counts ground darkened exactly once: hidden itself, but in a level 4 block that has
            // something visible.
            shaded += want == darken(0x7BEF);
        }
    }
    EXPECT_GT(water, 0u);
    EXPECT_GT(shaded, 0u) << "ground behind the wall, hidden only at level 0";
    MapVisDebugFree();
}

}  // namespace

// A plain tracer kept as the reference for the sweep: the sweep's ray loop
// is tuned for speed and must mark exactly the blocks this one marks.
class ReferenceSweep {
public:
    ReferenceSweep(int32_t bx, int32_t by, float h0, float water)
        : m_bx(bx), m_by(by), m_h0(h0), m_water(water), m_limit(std::min(MapVisGetHighest() - 1.0f, h0)) {
        for (uint32_t y = 0; y < SIDE; ++y) {
            for (uint32_t x = 0; x < SIDE; ++x)
                m_grid[y * SIDE + x] = MapVisGetHeight(x, y);
        }
        Run();
    }
    const uint32_t *Bits(uint32_t visType) const { return m_bits[visType]; }

private:
    static constexpr int32_t SIDE = 400, WORDS = 13;
    struct Corner {
        int32_t x, y;
    };

    // Rows and columns past the window read its edge (0 and 399 hold -inf).
    const MapVisBlock &Block(int32_t x, int32_t y) const {
        return m_grid[std::clamp(y, 0, SIDE - 1) * SIDE + std::clamp(x, 0, SIDE - 1)];
    }
    void Mark(uint32_t visType, int32_t x, int32_t y) {
        m_bits[visType][y * WORDS + x / 32] |= 1u << (x % 32);
    }

    // State of one ray: v is the horizon's z at the current step, slope its change per step, n the
    // steps taken and nearest the first step that met a hidden block.
    struct Ray {
        float v, slope;
        int32_t n, nearest;
        bool water;
    };
    // Returns false when the ray must end.
    bool Test(Ray &r, int32_t x, int32_t y) {
        const MapVisBlock &b = Block(x, y);
        // The top is at or below the horizon, so the block is hidden. The ray goes on, as a higher
        // block may follow.
        if (r.v <= b.top) {
            r.nearest = std::min(r.nearest, r.n);
            return true;
        }
        if (b.solid < r.v) {
            // No ground on the map reaches above the limit, so only the two marker values get here
            // and end the ray. Beyond the map there is water, seen only while the horizon still
            // slopes down.
            if (b.solid <= m_limit) {
                if (b.solid == -FLT_MAX && r.slope > 0)
                    Mark(1, x, y);
                return false;
            }
            // Redraws the horizon from the start height through this block. From -350, a solid
            // height of -2000 at step 16 gives -1650 / 16 = -103.1 a step, so the next block must
            // rise above z = -2103.1 to be seen. n is at least 1, because Trace counts the step
            // before testing.
            r.slope = (b.solid - m_h0) / float(r.n);
            r.v = b.solid;
        }
        Mark(0, x, y);
        // A horizon at or under the water plane means the surface is in sight. The flag then stays
        // set, so every later block seen on this ray is marked for water as well.
        if (r.v >= m_water)
            r.water = true;
        if (r.water)
            Mark(1, x, y);
        return true;
    }
    // Walks a line between two grid corners and tests each block it passes. The offsets turn the
    // corner just reached into the block just crossed, by direction and by axis. Returns the step
    // of the first hidden block, or INT32_MAX if there was none.
    int32_t Trace(Corner s, Corner e) {
        static const Corner offsets[4][2][2] = {
            {{{-1, 0}, {-1, 0}}, {{0, -1}, {-1, 0}}},
            {{{0, 0}, {-1, -1}}, {{-1, -1}, {-1, -1}}},
            {{{0, -1}, {0, -1}}, {{-1, 0}, {0, -1}}},
            {{{-1, -1}, {0, 0}}, {{0, 0}, {0, 0}}},
        };
        const int32_t dx = e.x - s.x, dy = e.y - s.y;
        const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int32_t quadrant = sx > 0 && sy >= 0 ? 0 : sy > 0 && sx <= 0 ? 1 : sx < 0 && sy <= 0 ? 2 : 3;
        const Corner *off = offsets[quadrant][xMajor ? 0 : 1];
        const int32_t major = xMajor ? std::abs(dx) : std::abs(dy);
        const int32_t minor = xMajor ? std::abs(dy) : std::abs(dx);
        // The infinite slope puts the first horizon at +inf, so the first block on the map is seen
        // and sets a real slope.
        Ray r{m_h0, INFINITY, 0, INT32_MAX, false};
        Corner c = s;
        int32_t err = 0;
        for (int32_t step = 0; step < major; ++step) {
            (xMajor ? c.x : c.y) += xMajor ? sx : sy;
            r.v += r.slope;
            ++r.n;
            // At the limit the horizon is no lower than the start height and above every top. It
            // can only climb further, so nothing more can be seen.
            if (r.v <= m_limit || !Test(r, c.x + off[0].x, c.y + off[0].y))
                break;
            err += minor;
            // From (5, 5) to (9, 7) major is 4 and minor 2, so y advances after steps 2 and 4. The
            // blocks tested are (5, 5), (6, 5), (6, 6), (7, 6), (8, 6) and (8, 7). The extra block
            // shares the step count of the one before it.
            if (err >= major) {
                err -= major;
                (xMajor ? c.y : c.x) += xMajor ? sy : sx;
                if (!Test(r, c.x + off[1].x, c.y + off[1].y))
                    break;
            }
        }
        return r.nearest;
    }
    // Traces up to two crossing rays between opposite corners of the camera block and the target.
    // For camera (200, 200) and target (399, 200) they run from (201, 200) to (399, 201) and from
    // (200, 201) to (400, 200). The second is needed only when the first, or the first ray of the
    // previous target, met a hidden block within 9 steps.
    void Visit(int32_t x, int32_t y, bool *previousNear) {
        const int32_t bx = m_bx, by = m_by;
        const int32_t a = (y < by || (y == by && x < bx)) ? 1 : 0;
        const int32_t b = (bx < x || (x == bx && y < by)) ? 1 : 0;
        const bool near = Trace({bx - a + 1, by - b + 1}, {x + a, y + b}) < 10;
        if (near || *previousNear)
            Trace({bx + a, by + b}, {x - a + 1, y - b + 1});
        *previousNear = near;
    }
    // Goes once round the border, starting east of the camera and turning south first. Each loop
    // stops short of its corner and the next begins there, so no block is visited twice. The order
    // matters because previousNear passes from one target to the next.
    void Run() {
        bool previousNear = false;
        int32_t x = SIDE - 1, y = m_by;
        for (; y < SIDE - 1; ++y)
            Visit(x, y, &previousNear);
        for (; x > 0; --x)
            Visit(x, y, &previousNear);
        for (; y > 0; --y)
            Visit(x, y, &previousNear);
        for (; x < SIDE - 1; ++x)
            Visit(x, y, &previousNear);
        for (; y < m_by; ++y)
            Visit(x, y, &previousNear);
        // The camera's own block is marked whatever the rays found.
        Mark(0, m_bx, m_by);
        if (Block(m_bx, m_by).solid >= m_water)
            Mark(1, m_bx, m_by);
    }

    int32_t m_bx, m_by;
    float m_h0, m_water, m_limit;
    std::vector<MapVisBlock> m_grid = std::vector<MapVisBlock>(SIDE * SIDE);
    uint32_t m_bits[2][SIDE * WORDS] = {};
};

TEST_F(MapVisTest, SweepMarksWhatAPlainTracerMarks) {
    struct Case {
        const char *what;
        uint32_t chunks;
        std::function<float(float, float)> height;
        float ex, ey, eyeAbove, water;
    };
    const auto hills = [](float x, float y) {
        return -(700 * std::sin(x / 1700) * std::cos(y / 2300) + 350 * std::sin((x + 2 * y) / 900) +
                 150 * std::cos(x / 310) * std::sin(y / 270)) - 500;
    };
    const auto ridges = [](float x, float y) {
        return -1200 * std::fabs(std::sin(x / 2500 + y / 4000)) + 300 * std::cos(y / 600);
    };
    const auto valleys = [](float x, float y) { return 900 * std::sin(x / 1300) * std::sin(y / 1100) - 200; };
    const Case cases[] = {
        {"hills, low eye", 25, hills, 12.5f * CHUNK + 96, 12.5f * CHUNK + 96, 250, 0},
        {"hills, high eye, water seen", 25, hills, 12.5f * CHUNK + 1000, 12.5f * CHUNK - 700, 2500, -300},
        {"ridges, wider than the window", 27, ridges, 13.5f * CHUNK + 300, 13.5f * CHUNK + 5000, 150, 0},
        {"valleys, small map with water beyond", 6, valleys, 2 * CHUNK + 200, 4 * CHUNK + 900, 600, -100},
        {"valleys, eye at the corner", 6, valleys, 50, 50, 400, 200},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        m_height = c.height;
        MakeMap(c.chunks);
        // Ground under the zero level counts as 0 in the height grid, so the eye is placed above
        // the higher of the two.
        const float ez = std::min(0.0f, c.height(c.ex, c.ey)) - c.eyeAbove;
        const float eye[3] = {c.ex, c.ey, ez};
        const float target[3] = {c.ex + 1000, c.ey + 600, ez + 150};
        Look(eye, target);
        ASSERT_EQ(Update(eye[0], eye[1], eye[2], c.water).changed, 1u) << c.what;
        int32_t ox, oy, cx, cy;
        MapTileRect in;
        MapVisGetWindow(&ox, &oy, &in, &cx, &cy);
        // Starts 50 above the eye, as the library's sweep does, and uses the camera block the
        // library reported.
        const ReferenceSweep reference(cx, cy, ez - 50, c.water);
        for (uint32_t t = 0; t < 2; ++t) {
            const uint32_t *sweep = MapVisGetSweep(t);
            uint32_t differ = 0, marked = 0;
            for (uint32_t i = 0; i < 400 * 13; ++i) {
                // The exclusive or leaves one bit for each block on which the two disagree.
                differ += uint32_t(std::popcount(sweep[i] ^ reference.Bits(t)[i]));
                marked += uint32_t(std::popcount(sweep[i]));
            }
            EXPECT_EQ(differ, 0u) << c.what << ", type " << t;
            // Two empty bitmaps would agree as well, so a minimum of marked blocks is required.
            EXPECT_GT(marked, t == 0 ? 1000u : 50u) << c.what << ", type " << t;
        }
    }
}
