/*
 * Builds small terrains in memory, turns them into bloated bytes and imports them, then checks the
 * terrain field by field or checks that the import is refused. The bytes come from the stripped
 * form through the bloat step, or straight from a writer of the bloated form when a test needs
 * values the stripped form cannot hold. Tests of bad input change bytes at known payload offsets.
 * Where messages matter, a log queue has to be created before the import; taking its lines
 * afterwards also destroys it.
 */
#include "engine/map/terrain/trndata.h"

#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

struct TerrainDeleter {
    void operator()(CTerrain *terrain) const { TerrainDestroy(terrain); }
};
using TerrainPtr = std::unique_ptr<CTerrain, TerrainDeleter>;

// The size follows the terrain's own dims, so rectangle and header agree. The origin differs
// between the axes, so mixed-up axes give other numbers.
MapRect RectFor(const TrnTestTerrain &t) {
    return {-1000, 2000, -1000 + float(t.dims[0] * XY_DIST), 2000 + float(t.dims[1] * XY_DIST)};
}

// Takes the long way to bloated data: the terrain is written stripped, then bloated for the
// rectangle of RectFor. The result is copied out because the buffer dies with this call.
Bytes Bloat(const TrnTestTerrain &t) {
    const Bytes stripped = TrnTestWriteStripped(t);
    TrnBloatContext context{RectFor(t), 0};
    TArray<uint8_t> buffer;
    EXPECT_TRUE(TerrainBloatData(&context, uint32_t(stripped.size()), stripped.data(), nullptr, &buffer));
    return Bytes(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

// Returns what TerrainCreate gave, null when the data was refused; the caller owns it. Whatever
// the outcome, one progress task has to be registered, so each import checks that too.
CTerrain *Import(const Bytes &bloated, const MapRect &rect, uint32_t mapFlags = 0, const char16_t *deps = u"") {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    CTerrain *terrain = TerrainCreate(rect, mapFlags, uint32_t(bloated.size()), bloated.data(), deps, &progress);
    EXPECT_EQ(progress.m_tasks.size(), 1u);
    return terrain;
}

// Offset of the payload of the first bloated sub-chunk with `tag`.
size_t PayloadAt(const Bytes &bloated, uint32_t tag, uint32_t *length = nullptr) {
    const uint8_t *cursor = bloated.data() + 8;
    const uint8_t *end = bloated.data() + bloated.size();
    uint32_t found, bytes;
    while (MsChunkReadNext(MAP_STAGE_BLOAT, &cursor, end, &found, &bytes)) {
        if (found == tag) {
            if (length)
                *length = bytes;
            return size_t(cursor - bloated.data());
        }
        // After a read the cursor stands at the payload, so the payload has to be stepped over to
        // reach the next tag.
        cursor += bytes;
    }
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

std::vector<std::string> TakeLog(HLogQueue log) {
    std::vector<std::string> lines = MapLogTestLines(log);
    LogQueueDestroy(log);
    return lines;
}

bool Contains(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

template <class T>
T GridAt(const MapTiledGrid &grid, uint32_t x, uint32_t y) {
    T value;
    memcpy(&value, MapTiledGridAt(grid, x, y), sizeof value);
    return value;
}

TEST(TerrainImport, GivesBackEverythingTheWriterStored) {
    // 64 × 96 cells make 2 × 3 chunks; the unequal sides tell swapped rows and columns apart.
    const TrnTestTerrain t = TrnTestTerrainRich(64, 96);
    const Bytes bloated = Bloat(t);
    const MapRect rect = RectFor(t);
    TerrainPtr terrain(Import(bloated, rect, TERRAIN_MAP_FLAG_SHINY_TEXTURE, u"shiny.tex\0grass\0rock\0"));
    ASSERT_TRUE(terrain);
    const CTerrain &c = *terrain;
    const uint32_t w = 64, h = 96;
    ASSERT_EQ(c.dims[0], w);
    ASSERT_EQ(c.dims[1], h);
    EXPECT_EQ(c.gridDims[0], 2u);
    EXPECT_EQ(c.gridDims[1], 3u);
    EXPECT_EQ(memcmp(&c.worldRect, &rect, sizeof rect), 0);
    EXPECT_EQ(c.mapFlags, TERRAIN_MAP_FLAG_SHINY_TEXTURE);

    // Intensities as the bloat computed them, chunk by chunk.
    uint32_t intensityBytes;
    const size_t intensityAt = PayloadAt(bloated, TRN_TAG_INTENSITY, &intensityBytes);
    ASSERT_EQ(intensityBytes, w * h);
    const TrnMap &map = c.mapMgr;
    // Every sample, the repeated east column and south row included.
    for (uint32_t y = 0; y <= h; ++y) {
        for (uint32_t x = 0; x <= w; ++x) {
            // The grids hold one column and one row more than the cells: x = 64 reads cell 63
            // again, y = 96 reads cell 95.
            const uint32_t sx = std::min(x, w - 1), sy = std::min(y, h - 1);
            const size_t row = size_t(sy) * w + sx;
            // Bloated intensities run chunk by chunk, 1024 bytes each, row by row inside. Cell
            // (33, 40) is in chunk (1, 1), so it lies at 3 · 1024 + 8 · 32 + 1 = 3329.
            const size_t chunkOrder = size_t((sy / 32) * 2 + sx / 32) * 1024 + (sy % 32) * 32 + sx % 32;
            ASSERT_EQ(TerrainGetSample(&c, x, y), t.heights[row]) << x << "," << y;
            ASSERT_EQ(GridAt<uint8_t>(map.tileIds, x, y), t.tileIds[row]) << x << "," << y;
            ASSERT_EQ(GridAt<uint8_t>(map.intensity, x, y), bloated[intensityAt + chunkOrder]) << x << "," << y;
        }
    }
    EXPECT_EQ(Bytes(map.tileTypes.Ptr(), map.tileTypes.Term()), t.tileTypes);
    uint32_t count;
    const uint32_t *surfaces = TrnMapGetTileSurfaces(&c, &count);
    EXPECT_EQ(std::vector<uint32_t>(surfaces, surfaces + count), (std::vector<uint32_t>{0x7F, 0x40, 0x3C, 4, 1, 0}));
    EXPECT_EQ(TrnMapGetSurface(&c, 0, 2), 0x3Cu);  // tile id 2
    EXPECT_EQ(Bytes(map.variants.Ptr(), map.variants.Term()), t.variants);

    for (uint32_t cy = 0; cy < 3; ++cy) {
        for (uint32_t cx = 0; cx < 2; ++cx) {
            const uint32_t i = cy * 2 + cx;
            Bytes bitmap(TRN_SHADOW_BITMAP_BYTES);
            ASSERT_TRUE(TrnMapDecodeShadowTile(&map.shadows, cx, cy, bitmap.data()));
            EXPECT_TRUE(bitmap == t.shadowBitmaps[i]) << i;
            EXPECT_EQ(Bytes(map.shadows.records[i].mask, map.shadows.records[i].mask + TRN_SHADOW_MASK_BYTES),
                      t.shadowMasks[i]);
            // Bounds over the chunk's 33 × 33 samples.
            float lo = INFINITY, hi = -INFINITY;
            // The upper ends are included because neighbouring chunks share their edge samples:
            // chunk 0 covers 0 to 32 and chunk 1 covers 32 to 64.
            for (uint32_t y = 32 * cy; y <= 32 * cy + 32; ++y)
                for (uint32_t x = 32 * cx; x <= 32 * cx + 32; ++x) {
                    lo = std::min(lo, TerrainGetSample(&c, x, y));
                    hi = std::max(hi, TerrainGetSample(&c, x, y));
                }
            TrnChunkBox box;
            TrnMapGetChunkBox(&c, cx, cy, &box);
            EXPECT_EQ(box.minZ, lo);
            EXPECT_EQ(box.maxZ, hi);
        }
    }

    EXPECT_EQ(c.update.radius, 5u);
    EXPECT_EQ(c.tex.ambient, TrnBloatLightLevel(40));
    EXPECT_EQ(c.tex.diffuse, TrnBloatLightLevel(150));
    EXPECT_EQ(c.tex.sunAngle, TrnBloatElevation(120));
    EXPECT_EQ(c.tex.shadowColor, 0xBEEFBEEFu);
    EXPECT_EQ(c.tex.normalScale, 1.5f);
    EXPECT_EQ(c.tex.shinyHeight, 200.0f);
    EXPECT_EQ(c.tex.shinyScale, 512.0f);
    EXPECT_EQ(c.tex.shinyStrength, 0.75f);
    // The first name was the shiny texture; the others are the tile textures.
    EXPECT_EQ(c.tex.tileColors.Count(), 2u);
    ASSERT_EQ(c.tex.atlas.entries.Count(), 2u);
    EXPECT_EQ(std::u16string(c.tex.atlas.entries[0]->name), u"grass");
    EXPECT_EQ(std::u16string(c.tex.atlas.entries[1]->name), u"rock");
}

TEST(TerrainImport, TakesEveryNameAsATileTextureWithoutTheShinyFlag) {
    TrnTestTerrain t = TrnTestTerrainRich(32, 32);
    // With no shiny record in the data and no flag, the first name is not set aside: grass and
    // rock both count, giving 2.
    t.shiny = false;
    TerrainPtr terrain(Import(Bloat(t), RectFor(t), 0, u"grass\0rock\0"));
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.tileColors.Count(), 2u);
    // No shiny record: the defaults stay.
    EXPECT_EQ(terrain->tex.normalScale, 1.0f);
    EXPECT_EQ(terrain->tex.shinyHeight, 0.0f);
    EXPECT_EQ(terrain->tex.shinyScale, 0.0f);
    EXPECT_EQ(terrain->tex.shinyStrength, 0.0f);
}

TEST(TerrainImport, SmallestTerrainHasItsPayloadSizes) {
    const TrnTestTerrain t = TrnTestTerrainFor(0, 0, 3072, 3072);
    const Bytes bloated = TrnTestWriteBloated(t);
    uint32_t heights = 0, variants = 0;
    PayloadAt(bloated, TRN_TAG_HEIGHTS, &heights);
    PayloadAt(bloated, TRN_TAG_VARIANTS, &variants);
    // One chunk has 32 · 32 cells with a four-byte height each: 4096 bytes. The repeated border is
    // not in the payload.
    EXPECT_EQ(heights, 4096u);
    EXPECT_EQ(variants, 256u);
    TerrainPtr terrain(Import(bloated, RectFor(t)));
    ASSERT_TRUE(terrain);
    // The far corner is the last valid sample, made from cell (31, 31) by repeating the border.
    EXPECT_EQ(TerrainGetSample(terrain.get(), 32, 32), 0.0f);
}

// Light bytes of the test terrain and what the import makes of them. When imports is false the
// three floats are not read.
struct LightCase {
    uint8_t elevation, ambient, diffuse;
    bool imports;
    float sunAngle, ambientLevel, diffuseLevel;
};

// Follows the light bytes through both steps. The bloat turns level byte 0 into a stored 0.0,
// which the import raises to 0.01; byte 255 gives 2.0 in both. Elevation 254 gives the float
// nearest a right angle, which still imports, while 255 is stored just past it and refused by the
// import.
TEST(TerrainImport, StoresTheLightOfTheHeader) {
    const LightCase cases[] = {
        {254, 0, 255, true, 1.5707964f, 0.01f, 2.0f},
        {255, 0, 255, false, 0, 0, 0},  // about 1.577, past a right angle
        {0, 255, 0, true, 0.0f, 2.0f, 0.01f},
    };
    for (const LightCase &l : cases) {
        SCOPED_TRACE(int(l.elevation));
        TrnTestTerrain t = TrnTestTerrainFor(0, 0, 3072, 3072);
        t.elevation = l.elevation;
        t.ambient = l.ambient;
        t.diffuse = l.diffuse;
        const Bytes bloated = Bloat(t);
        const size_t header = PayloadAt(bloated, TRN_TAG_HEADER);
        float stored[3];
        // Offsets 18 and 22 are not multiples of four, so the floats are copied out instead of
        // being read through a float pointer.
        memcpy(&stored[0], &bloated[header + 12], 4);
        memcpy(&stored[1], &bloated[header + 18], 4);
        memcpy(&stored[2], &bloated[header + 22], 4);
        EXPECT_EQ(stored[0], l.elevation == 254 ? 1.5707964f : l.elevation ? 1.5769806f : 0.0f);
        EXPECT_EQ(stored[1], l.ambient ? 2.0f : 0.0f);
        EXPECT_EQ(stored[2], l.diffuse ? 2.0f : 0.0f);
        TerrainPtr terrain(Import(bloated, RectFor(t)));
        ASSERT_EQ(bool(terrain), l.imports);
        if (!terrain)
            continue;
        EXPECT_EQ(terrain->tex.sunAngle, l.sunAngle);
        EXPECT_EQ(terrain->tex.ambient, l.ambientLevel);
        EXPECT_EQ(terrain->tex.diffuse, l.diffuseLevel);
    }
}

struct HeaderPatch {
    const char *name;
    uint32_t offset;  // in the header payload
    uint32_t value;
    bool imports;
    uint32_t radius;  // chunks, when it imports
};

uint32_t Bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// Patches one header field at a time in otherwise good data. 48 columns are 1.5 chunks of 32.
// Not-a-number fails every ordered comparison, so the range checks have to be written in a way
// that refuses it. Among the accepted radii, 25000 over chunks of 3072 is about 8.1 and gives 8,
// zero gives 3, and 1e30 ends at 4096.
TEST(TerrainImport, RefusesHeaderValuesItCannotUse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const HeaderPatch patches[] = {
        {"columns not whole chunks", 0, 48, false, 0},
        {"no columns", 0, 0, false, 0},
        {"no rows", 4, 0, false, 0},
        {"too many columns", 0, 8192, false, 0},
        {"far too many rows", 4, 0x80000000, false, 0},
        {"negative radius", 8, Bits(-1.0f), false, 0},
        {"radius not a number", 8, Bits(nan), false, 0},
        {"elevation below zero", 12, Bits(-0.001f), false, 0},
        {"elevation not a number", 12, Bits(nan), false, 0},
        {"no radius", 8, Bits(0.0f), true, 3},
        {"radius 25000", 8, Bits(25000.0f), true, 8},
        {"huge radius", 8, Bits(1e30f), true, 4096},
    };
    const TrnTestTerrain t = TrnTestTerrainFor(0, 0, 3072, 3072);
    const Bytes good = Bloat(t);
    const size_t header = PayloadAt(good, TRN_TAG_HEADER);
    for (const HeaderPatch &p : patches) {
        SCOPED_TRACE(p.name);
        Bytes b = good;
        memcpy(&b[header + p.offset], &p.value, 4);
        HLogQueue log = LogQueueCreate(0);
        TerrainPtr terrain(Import(b, RectFor(t)));
        const std::vector<std::string> lines = TakeLog(log);
        ASSERT_EQ(bool(terrain), p.imports);
        if (terrain) {
            EXPECT_EQ(terrain->update.radius, p.radius);
            continue;
        }
        EXPECT_TRUE(Contains(lines, "Terrain: import failed at the header.")) << testing::PrintToString(lines);
        EXPECT_TRUE(Contains(lines, "2 Terrain: Failed to import data.")) << testing::PrintToString(lines);
    }
}

TEST(TerrainImport, RefusesTileIdsWithoutATile) {
    TrnTestTerrain t = TrnTestTerrainFor(0, 0, 3072, 6144);
    t.tileTypes = {0, 1, 2};
    t.tileSurfaces = {0x80, 0x81, 0x82};  // only a bloated list holds the top bit
    t.tileIds.assign(32 * 64, 2);
    {
        TerrainPtr terrain(Import(TrnTestWriteBloated(t), RectFor(t)));
        ASSERT_TRUE(terrain);
        // Stored as 0x82, read back as 2: the top bit is not part of the surface value returned.
        EXPECT_EQ(TrnMapGetSurface(terrain.get(), 31, 63), 2u);
    }
    // Row 40, column 7, in the second chunk. Id 3 equals the tile count, so it is the smallest bad
    // value.
    t.tileIds[32 * 40 + 7] = 3;
    HLogQueue log = LogQueueCreate(0);
    EXPECT_FALSE(Import(TrnTestWriteBloated(t), RectFor(t)));
    const std::vector<std::string> lines = TakeLog(log);
    EXPECT_TRUE(Contains(lines, "tile id 3 of cell (7, 40) is not below the tile count 3")) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "Terrain: Failed to import data."));

    // Fewer surfaces than tiles.
    t.tileIds.assign(32 * 64, 0);
    t.tileSurfaces = {1, 2};
    EXPECT_FALSE(Import(TrnTestWriteBloated(t), RectFor(t)));
}

TEST(TerrainImport, RefusesAShadowStreamRunningPastItsSubChunk) {
    const TrnTestTerrain t = TrnTestTerrainRich(32, 32);
    Bytes b = Bloat(t);
    uint32_t bytes;
    const size_t at = PayloadAt(b, TRN_TAG_SHADOWS, &bytes);
    // With one chunk, the longest stream that fits is the payload less the four count bytes and
    // one mask. One more than that is the smallest overrun.
    const uint32_t count = bytes - 4 - TRN_SHADOW_MASK_BYTES + 1;
    memcpy(&b[at], &count, 4);
    EXPECT_FALSE(Import(b, RectFor(t)));
}

TEST(TerrainImport, DamagedDataGivesNoTerrain) {
    const TrnTestTerrain t = TrnTestTerrainRich(32, 32);
    const Bytes good = Bloat(t);
    std::vector<Bytes> damaged;
    // Each step cut short at its header, inside it and at its last byte.
    std::vector<size_t> cuts = {0, 3, 4, 7};
    // Offset 8 is the first tag, right after magic and version; the loop adds the tag of each
    // sub-chunk.
    std::vector<size_t> tags = {8};
    const uint8_t *cursor = good.data() + 8;
    const uint8_t *end = good.data() + good.size();
    uint32_t tag, bytes;
    while (MsChunkReadNext(MAP_STAGE_BLOAT, &cursor, end, &tag, &bytes)) {
        const size_t payload = size_t(cursor - good.data());
        tags.push_back(payload - 5);
        // A tag byte and four length bytes precede each payload. payload - 5 cuts on the boundary
        // before a sub-chunk, so data that ends tidily but too early has to be refused as well.
        for (size_t cut : {payload - 5, payload - 4, payload - 1, payload, payload + bytes / 2, payload + bytes - 1})
            if (cut < good.size())
                cuts.push_back(cut);
        cursor += bytes;
    }
    for (size_t cut : cuts)
        damaged.emplace_back(good.begin(), good.begin() + long(cut));
    // Wrong magic, version (also stored as one byte) and tags.
    for (size_t at : {size_t(0), size_t(3), size_t(4), size_t(7)}) {
        Bytes b = good;
        b[at] ^= 0x20;
        damaged.push_back(b);
    }
    Bytes shortVersion = good;
    // Removes bytes 5 to 7, which leaves one version byte at offset 4 and moves the first tag up
    // to offset 5.
    shortVersion.erase(shortVersion.begin() + 5, shortVersion.begin() + 8);
    damaged.push_back(shortVersion);
    for (size_t at : tags) {
        Bytes b = good;
        b[at] = uint8_t(b[at] == 3 ? 4 : b[at] + 1);
        damaged.push_back(b);
    }
    for (const Bytes &b : damaged) {
        HLogQueue log = LogQueueCreate(0);
        ASSERT_FALSE(Import(b, RectFor(t))) << b.size();
        ASSERT_TRUE(Contains(TakeLog(log), "Terrain: Failed to import data."));
    }
    // Random damage either imports or fails cleanly.
    std::mt19937 random(11);
    // The seed is fixed, so a failing round repeats. No outcome is asserted because a changed
    // height, say, can still import; Import checks the task count in each round, and an accepted
    // terrain is destroyed.
    for (int i = 0; i < 300; ++i) {
        Bytes b = good;
        for (int k = 0; k < 4; ++k)
            b[random() % b.size()] = uint8_t(random());
        TerrainPtr terrain(Import(b, RectFor(t)));
    }
}

}  // namespace
