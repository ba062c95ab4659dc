/*
 * Builds light chunks byte by byte, loads them, and checks both the stored records and the
 * graphics lights made from them. The default zone's light list is shared state, so each test
 * counts it before loading and compares against that count. A successful load must add one light
 * per record, a refused one none, and freeing must bring the count back.
 */
#include "engine/map/mapint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    template <typename T> Bytes &Put(T v) {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        b.insert(b.end(), p, p + sizeof(v));
        return *this;
    }
};

// One record as stored in the chunk, before the loader turns the integers into floats.
struct RawLight {
    int32_t x, y, z;
    uint32_t nearRange, farRange;
    uint8_t colour[3];
    uint8_t intensity;
};

// A negative count writes the real number of records; another value lets the header disagree with
// the data that follows.
std::vector<uint8_t> LightChunk(const std::vector<RawLight> &lights, int count = -1, uint8_t version = MAP_LIGHT_VERSION,
                                uint32_t magic = MAP_LIGHT_MAGIC) {
    Bytes w;
    w.Put(magic).Put(version).Put(uint16_t(count < 0 ? lights.size() : size_t(count)));
    for (const RawLight &l : lights) {
        // The order must match the offsets the loader reads: position at 0, ranges at 12, colour
        // at 20, intensity at 23.
        w.Put(l.x).Put(l.y).Put(l.z).Put(l.nearRange).Put(l.farRange);
        w.Put(l.colour[0]).Put(l.colour[1]).Put(l.colour[2]).Put(l.intensity);
    }
    return w.b;
}

// Lights of the default zone (ranged or not, the zone keeps them in its list
// while it has no partition).
size_t ZoneLights() {
    size_t n = 0;
    if (const CGrLightZone *zone = GrLightZoneGetDefault())
        for (const CGrLight *l = zone->m_head; l; l = l->m_next)
            ++n;
    return n;
}

TEST(MapLight, LoadConvertsEachRecordAndMakesItsGraphicsLight) {
    const std::vector<RawLight> raw = {
        {-100, 200, -300, 50, 400, {255, 128, 0}, 200},
        {7, 8, 9, 0, 0xFFFFFFFF, {10, 20, 30}, 0},
    };
    const std::vector<uint8_t> chunk = LightChunk(raw);
    MapLight *light = MapLightCreate();
    const size_t before = ZoneLights();
    ASSERT_TRUE(MapLightLoad(light, uint32_t(chunk.size()), chunk.data()));
    ASSERT_EQ(light->records.size(), 2u);
    ASSERT_EQ(light->lights.size(), 2u);
    EXPECT_EQ(ZoneLights(), before + 2);

    const MapLightRecord &a = light->records[0];
    EXPECT_EQ(a.x, -100.0f);
    EXPECT_EQ(a.y, 200.0f);
    EXPECT_EQ(a.z, -300.0f);
    EXPECT_EQ(a.intensity, 200 * 0.234375f - 30.0f);  // 16.875
    EXPECT_EQ(a.nearRange, 50.0f);
    EXPECT_EQ(a.farRange, 400.0f);
    EXPECT_EQ(a.colour[0], 255);
    EXPECT_EQ(a.colour[2], 0);
    const MapLightRecord &b = light->records[1];
    EXPECT_EQ(b.intensity, -30.0f);
    // 0xFFFFFFFF has no exact float and rounds up to 2^32. Read as signed it would be -1.
    EXPECT_EQ(b.farRange, 4294967296.0f);  // the range is unsigned

    const CGrLight *g = GrLightGetObject(light->lights[0]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_type, 1u);
    EXPECT_EQ(g->m_position[0], -100.0f);
    EXPECT_EQ(g->m_position[1], 200.0f);
    EXPECT_EQ(g->m_position[2], -300.0f);
    EXPECT_EQ(g->m_near, 50.0f);
    EXPECT_EQ(g->m_far, 400.0f);
    EXPECT_FLOAT_EQ(g->m_color[0], 16.875f);  // blue byte 255 at the intensity
    // The light stores each colour scaled by the intensity: 128 * 16.875 / 255 is about 8.47.
    EXPECT_FLOAT_EQ(g->m_color[1], 128 * 16.875f / 255);
    EXPECT_EQ(g->m_color[2], 0.0f);

    MapLightFree(light);
    EXPECT_EQ(ZoneLights(), before);
}

TEST(MapLight, EmptyCountLoadsWithNoLights) {
    // Just the 7 header bytes, the shortest chunk that loads.
    const std::vector<uint8_t> chunk = LightChunk({});
    MapLight *light = MapLightCreate();
    const size_t before = ZoneLights();
    EXPECT_TRUE(MapLightLoad(light, uint32_t(chunk.size()), chunk.data()));
    EXPECT_TRUE(light->records.empty());
    EXPECT_TRUE(light->lights.empty());
    EXPECT_EQ(ZoneLights(), before);
    MapLightFree(light);
}

TEST(MapLight, RefusedChunksMakeNoLights) {
    const RawLight one = {1, 2, 3, 4, 5, {6, 7, 8}, 9};
    // 7 + 2 * 24 = 55 bytes. Cut to 6 it passes the magic and version tests but lacks the full
    // header; cut to 54 its first record is whole, yet nothing may be kept.
    const std::vector<uint8_t> good = LightChunk({one, one});
    const std::vector<std::pair<const char *, std::vector<uint8_t>>> cases = {
        {"4 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
        {"no count", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
        {"last record cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"count past the records", LightChunk({one}, 2)},
        {"magic", LightChunk({one}, -1, MAP_LIGHT_VERSION, MAP_LIGHT_MAGIC + 1)},
        {"version", LightChunk({one}, -1, 1)},
    };
    const size_t before = ZoneLights();
    for (const auto &[what, chunk] : cases) {
        MapLight *light = MapLightCreate();
        EXPECT_FALSE(MapLightLoad(light, uint32_t(chunk.size()), chunk.data())) << what;
        EXPECT_TRUE(light->records.empty()) << what;
        EXPECT_EQ(ZoneLights(), before) << what;
        // A light whose load was refused still has to be freed.
        MapLightFree(light);
    }
}

}  // namespace
