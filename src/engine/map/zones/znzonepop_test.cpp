/*
 * Fills zone cells with props and checks the outcome against a fake host instead of a real map. A
 * populate test describes its prop entries, builds a definition and a rectangular zone from them,
 * asks for a cell at some level, and then looks at what came back through the host's callbacks.
 * The fake ground is the shared state: a cell stored by one call can be read by a later one, which
 * is how coarse props get to reject finer ones and why some tests clear it in between. Noise
 * values, cell coverage and prop orientation are also checked by direct calls.
 */
#include "engine/map/zones/znint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A flat ground at height 0 under a uniform surface, and a zone map that
// keeps what it is given.
struct Ground {
    // What Store was last given for one cell. A cell with every slot filled carries the mask 0x1F.
    struct Cell {
        std::vector<ZoneProp> props;
        uint32_t mask = 0;
    };
    std::map<std::tuple<uint32_t, int32_t, int32_t>, Cell> cells;
    uint32_t surface = 0;
    uint32_t modelsMade = 0;

    static Ground *Of(void *ctx) { return static_cast<Ground *>(ctx); }
    static const ZoneProp *Read(void *ctx, uint32_t level, int32_t x, int32_t y, uint32_t *count, uint32_t *mask) {
        // A cell that was never stored reads as null with a count and mask of zero. For a stored
        // one the pointer leads into the cell's own vector: it lasts until that cell is stored
        // again or the map is cleared, and storing other cells does not move it.
        auto it = Of(ctx)->cells.find({level, x, y});
        *count = 0;
        *mask = 0;
        if (it == Of(ctx)->cells.end())
            return nullptr;
        *count = uint32_t(it->second.props.size());
        *mask = it->second.mask;
        return it->second.props.data();
    }
    static void Store(void *ctx, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                      uint32_t mask) {
        // Replaces the whole cell, merging nothing, and copies the props, so the caller's array is
        // not needed afterwards.
        Of(ctx)->cells[{level, x, y}] = Cell{std::vector<ZoneProp>(props, props + count), mask};
    }
    static float Altitude(void *, float, float) { return 0.0f; }
    static MathVec3 Normal(void *, float, float) { return {0.0f, 0.0f, 1.0f}; }
    static void Surfaces(void *ctx, const int32_t *, uint32_t *any, uint32_t *all) {
        *any = *all = Of(ctx)->surface;
    }
    static void Heights(void *, const int32_t *, float *lo, float *hi) { *lo = *hi = 0.0f; }
    static bool Lit(void *, float, float) { return false; }
    // Only counts the request, so a test can compare modelsMade with the props it expects without
    // any model existing.
    static HModel Create(void *ctx, const char16_t *, const ZoneProp &, float, float, bool) {
        ++Of(ctx)->modelsMade;
        return nullptr;
    }

    // Carries this as the context that Of casts back, so a copied Ground would still call into the
    // original. The callbacks have to stay in the order of ZonePopHost's members.
    ZonePopHost host{this, Read, Store, Altitude, Normal, Surfaces, Heights, Lit, Create, nullptr};

    // Null means the cell was never stored, which the tests take as a cell that stayed empty.
    const Cell *Find(uint32_t level, int32_t x, int32_t y) const {
        auto it = cells.find({level, x, y});
        return it == cells.end() ? nullptr : &it->second;
    }
};

// One prop entry as a test writes it. Spacing and pattern have no default; an empty model list has
// to be given explicitly.
struct Entry {
    float spacing;
    uint8_t pattern;
    float density = 1.0f;
    float clearance = 0.0f;
    uint32_t modelFlags = 0;
    std::vector<std::u16string> models = {u"fern"};
};

struct ZonePopTest : testing::Test {
    ZoneDefs defs;
    ZoneModels models;
    ZoneList list;
    Ground ground;
    uint32_t nextId = 1;

    void SetUp() override {
        ZoneDefsInit(&defs, 1);
        ZoneModelsInit(&models);
        // The list takes the address of the definitions, and the host call below that of the
        // models, so both are initialised first and TearDown goes in reverse. The area is 8 by 8
        // cells at level 2, where a cell is 384 wide.
        ZoneListInit(&list, &defs, ZoneRect{0, 0, 3072, 3072}, true);
        ZonePopSetHost(&list, &ground.host, &models);
    }
    void TearDown() override {
        ZoneListDestroy(&list);
        ZoneModelsDestroy(&models);
        ZoneDefsDestroy(&defs);
    }
    // Flattens the entries into the parallel arrays that ZoneDefDesc points at. Thresholds, flags
    // and names have one element per model, the others one per entry; an entry without models adds
    // a count of 0 and nothing to the per-model arrays.
    uint32_t Def(const std::vector<Entry> &entries) {
        std::vector<uint32_t> fade, count, flags;
        std::vector<float> spacing, clearance, density, scale, thresholds;
        std::vector<uint8_t> pattern;
        std::u16string names;
        for (const Entry &e : entries) {
            fade.push_back(0);
            spacing.push_back(e.spacing);
            clearance.push_back(e.clearance);
            density.push_back(e.density);
            scale.push_back(0.25f);
            pattern.push_back(e.pattern);
            count.push_back(uint32_t(e.models.size()));
            for (size_t i = 0; i < e.models.size(); ++i) {
                // Cumulative shares ending at 1: three models get 1/3, 2/3 and 1.
                thresholds.push_back(float(i + 1) / float(e.models.size()));
                flags.push_back(e.modelFlags);
                names += e.models[i];
                names.push_back(u'\0');
            }
        }
        uint32_t id = nextId++;
        ZoneDefDesc desc{id, nullptr, uint32_t(entries.size()), fade.data(), spacing.data(), clearance.data(),
                         density.data(), scale.data(), pattern.data(), count.data(), thresholds.data(),
                         names.data(), flags.data()};
        EXPECT_NE(ZoneDefCreate(&defs, desc), nullptr);
        return id;
    }
    IZones::Zone *Zone(uint32_t defId, uint32_t seed, float x0 = 0, float y0 = 0, float x1 = 3072, float y1 = 3072) {
        const MathVec2 v[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        IZones::Zone *zone = ZoneAdd(&list, defId, 4, v, seed, 100.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
        EXPECT_NE(zone, nullptr);
        // EXPECT_NE reports a null zone but lets the test run on, so the insert needs its own
        // guard.
        if (zone)
            ZoneInsertPartition(&list, zone);
        return zone;
    }
};

TEST_F(ZonePopTest, SameCellGivesTheSamePropsEveryTime) {
    Zone(Def({{20.0f, 0, 1.0f}, {25.0f, 1, 1.0f, 0.0f, 0, {u"bush", u"rock", u"log"}}}), 0x5A);
    ZonePopulateCell(&list, 2, 3, 4);
    const Ground::Cell *first = ground.Find(2, 3, 4);
    ASSERT_NE(first, nullptr);
    std::vector<ZoneProp> before = first->props;
    uint32_t mask = first->mask;
    // Scrolled out and back in.
    ground.cells.clear();
    ZonePopulateCell(&list, 2, 3, 4);
    const Ground::Cell *again = ground.Find(2, 3, 4);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->props.size(), before.size());
    EXPECT_EQ(again->mask, mask);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(&again->props[i], &before[i], sizeof(ZoneProp)), 0) << i;
    // Pinned so a change to the draws or the noise shows.
    EXPECT_EQ(mask, 0x0Fu);
    // Level-2 cell (3, 4) spans x 1152 to 1536 and y 1536 to 1920, so the pinned point lies inside
    // it.
    EXPECT_FLOAT_EQ(before[0].position.x, 1481.3395f);
    EXPECT_FLOAT_EQ(before[0].position.y, 1865.5928f);
    EXPECT_EQ(before[0].modelIndex, 0);

    TArray<ZonePlacement> a, b;
    // Passing null ends a collection. The new collection into b must report the cell again in
    // full, although a has already had it.
    ZonePopSetCollect(&list, &a, false);
    ZonePopulateCell(&list, 2, 3, 4);
    ZonePopulateCell(&list, 2, 3, 4);  // already collected: reported once
    ZonePopSetCollect(&list, nullptr, false);
    ZonePopSetCollect(&list, &b, false);
    ZonePopulateCell(&list, 2, 3, 4);
    ZonePopSetCollect(&list, nullptr, false);
    ASSERT_EQ(a.Count(), before.size());
    ASSERT_EQ(b.Count(), a.Count());
    EXPECT_EQ(std::memcmp(a.Ptr(), b.Ptr(), a.Bytes()), 0);
}

TEST_F(ZonePopTest, PatternFourFillsEverySlotAtItsFarCorner) {
    const float r = 20.0f, S = 384.0f;
    Zone(Def({{r, 4}}), 3);
    ZonePopulateCell(&list, 2, 2, 5);
    const Ground::Cell *cell = ground.Find(2, 2, 5);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->props.size(), SLOTS_PER_CHUNK);
    EXPECT_EQ(cell->mask, 0x1Fu);
    // With r = 20 and cells 384 wide, x is 2 × 384 + 0.4 × 384 - 20 = 901.6 plus the slot's
    // offset, and y is 2053.6 plus its offset. The props are expected in slot order.
    for (uint32_t s = 0; s < SLOTS_PER_CHUNK; ++s) {
        EXPECT_FLOAT_EQ(cell->props[s].position.x, 2 * S + ZONE_SLOT_OFFSET[s][0] * S + 0.4f * S - r) << s;
        EXPECT_FLOAT_EQ(cell->props[s].position.y, 5 * S + ZONE_SLOT_OFFSET[s][1] * S + 0.4f * S - r) << s;
        EXPECT_EQ(cell->props[s].level, 2);
    }
    EXPECT_EQ(ground.modelsMade, SLOTS_PER_CHUNK);
}

TEST_F(ZonePopTest, LayersShareTheSlotsAndUnusableEntriesAreSkipped) {
    // The first entry's pattern is unknown and the second has no models; the
    // third takes every slot, leaving none to the fourth.
    uint32_t id = Def({{20.0f, 9}, {21.0f, 4, 1.0f, 0.0f, 0, {}}, {22.0f, 4}, {23.0f, 4}});
    Zone(id, 1);
    ZonePopulateCell(&list, 2, 4, 4);
    const Ground::Cell *cell = ground.Find(2, 4, 4);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->props.size(), SLOTS_PER_CHUNK);
    // A prop points back at its definition's entry, so comparing addresses is enough to tell which
    // entry supplied it.
    const ZoneDef *def = ZoneDefsFind(&defs, id);
    for (const ZoneProp &prop : cell->props)
        EXPECT_EQ(prop.entry, &def->entries[2]);
}

TEST_F(ZonePopTest, NoiseDecidesPatternTwo) {
    // At even integer points half the frequency lands on the table's nodes.
    EXPECT_FLOAT_EQ(ZoneNoise({6, 0}, 0.5f), 0.6449f);
    EXPECT_FLOAT_EQ(ZoneNoise({0, 2}, 0.5f), 0.8260f);
    // x = 1 scales to 0.5, halfway between nodes 0 and 1, hence the mean of their values.
    EXPECT_FLOAT_EQ(ZoneNoise({1, 0}, 0.5f), (0.0607f + 0.5044f) / 2);
    EXPECT_FLOAT_EQ(ZoneNoise({-2, 0}, 0.5f), 0.3855f);  // wraps

    // Seed 0: the noise point is the cell; 2 × 0.8993 > 1 leaves the cell empty.
    ASSERT_FLOAT_EQ(ZoneNoise({6, 8}, 0.5f), 0.8993f);
    ASSERT_FLOAT_EQ(ZoneNoise({14, 8}, 0.5f), 0.4658f);
    Zone(Def({{10.0f, 2}}), 0);
    ZonePopulateCell(&list, 1, 6, 8);
    EXPECT_EQ(ground.Find(1, 6, 8), nullptr);
    // 0.9316 stays below 1, so the same zone does fill this cell; the empty one above was the
    // noise's doing.
    ZonePopulateCell(&list, 1, 14, 8);  // 2 × 0.4658
    EXPECT_NE(ground.Find(1, 14, 8), nullptr);
}

// Level-0 cells map to squares two cells wide, rounding down: cells -1, -3 and -5 fall in squares
// -1, -2 and -3, where truncation would give 0, -1 and -2. A square is 192 wide, so square -2
// spans -384 to -192 and holds the zone's edge.
TEST_F(ZonePopTest, LevelZeroCoverageReadsTheSquareLeftOfTheOrigin) {
    // The fixture's list starts at 0, so negative cells need a list of their own. It uses the
    // fixture's definitions and is therefore destroyed before TearDown frees them.
    ZoneList wide;
    ZoneListInit(&wide, &defs, ZoneRect{-1536, -1536, 1536, 1536}, true);
    uint32_t id = Def({{5.0f, 4}});
    const MathVec2 v[4] = {{-300, -300}, {-300, 300}, {300, 300}, {300, -300}};
    IZones::Zone *zone = ZoneAdd(&wide, id, 4, v, 0, 100.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(ZoneCellCoverage(&wide, zone, 0, -1, 0), ZONE_COVER_INSIDE);  // square -1
    EXPECT_EQ(ZoneCellCoverage(&wide, zone, 0, -3, 0), ZONE_COVER_EDGE);    // square -2 holds x = -300
    EXPECT_EQ(ZoneCellCoverage(&wide, zone, 0, -5, 0), ZONE_COVER_OUTSIDE);
    EXPECT_EQ(ZoneCellCoverage(&wide, zone, 2, -1, 0), ZONE_COVER_EDGE);  // squares -2, -1: part edge
    ZoneListDestroy(&wide);
}

TEST_F(ZonePopTest, TerrainAndCoarserPropsReject) {
    uint32_t plain = Def({{20.0f, 4}});
    uint32_t allowed = Def({{20.0f, 4, 1.0f, 0.0f, ZONE_MODEL_ALLOW_SURFACE_2}});
    // The zones meet at x = 1536. Level-2 cell 1 spans 384 to 768 in the first, and cell 5 spans
    // 1920 to 2304 in the second, whose model allows the surface.
    Zone(plain, 0, 0, 0, 1536, 3072);
    Zone(allowed, 0, 1536, 0, 3072, 3072);
    ground.surface = 0x2;
    ZonePopulateCell(&list, 2, 1, 1);
    EXPECT_EQ(ground.Find(2, 1, 1), nullptr);
    ZonePopulateCell(&list, 2, 5, 1);
    EXPECT_NE(ground.Find(2, 5, 1), nullptr);
    ground.surface = 0;

    // A level-4 prop with clearance 500 in the level-3 cell's own level-4 cell.
    ZoneListClear(&list);
    uint32_t id = Def({{40.0f, 4}, {200.0f, 4, 1.0f, 500.0f}});
    Zone(id, 0);
    // The coarse level has to be filled first, because the level-3 call learns of its props from
    // the stored cells.
    ZonePopulateCell(&list, 4, 0, 0);
    ASSERT_NE(ground.Find(4, 0, 0), nullptr);
    ZonePopulateCell(&list, 3, 1, 1);
    EXPECT_EQ(ground.Find(3, 1, 1), nullptr);
    // With the coarse cell forgotten the same call succeeds, which pins the rejection on the
    // clearance.
    ground.cells.clear();
    ZonePopulateCell(&list, 3, 1, 1);
    EXPECT_NE(ground.Find(3, 1, 1), nullptr);
}

TEST_F(ZonePopTest, LevelZeroTakesTheTextureIndexOrNone) {
    const char16_t *texNames[] = {u"grass", u"fern"};
    const ZoneTexSize sizes[] = {{16, 16}, {16, 16}};
    ZoneModelsSetTextures(&models, 2, texNames, sizes);
    Zone(Def({{5.0f, 4, 1.0f, 0.0f, 0, {u"fern"}}, {6.0f, 4, 1.0f, 0.0f, 0, {u"moss"}}}), 0);
    ZonePopulateCell(&list, 0, 10, 10);
    const Ground::Cell *cell = ground.Find(0, 10, 10);
    ASSERT_NE(cell, nullptr);
    // The name at index 1 is stored as 2, leaving 0 for none. The fern entry comes first with
    // pattern 4 and takes every slot, so no moss prop turns up.
    for (const ZoneProp &prop : cell->props)
        EXPECT_EQ(prop.texture, 2u);
    EXPECT_EQ(ground.modelsMade, 0u);

    ZoneListClear(&list);
    Zone(Def({{5.0f, 4, 1.0f, 0.0f, 0, {u"moss"}}}), 0);
    ground.cells.clear();
    ZonePopulateCell(&list, 0, 10, 10);
    cell = ground.Find(0, 10, 10);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->props[0].texture, 0u);  // not in the stored list: no sprite
}

// The cell is still stored while a collector is set; only the report and the model creation are
// held back.
TEST_F(ZonePopTest, CollectionLeavesOutUnreportedModelsAndMakesNone) {
    Zone(Def({{20.0f, 4, 1.0f, 0.0f, ZONE_MODEL_NOT_COLLECTED}}), 0);
    TArray<ZonePlacement> out;
    ZonePopSetCollect(&list, &out, false);
    ZonePopulateCell(&list, 2, 2, 2);
    ZonePopSetCollect(&list, nullptr, false);
    ASSERT_NE(ground.Find(2, 2, 2), nullptr);
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_EQ(ground.modelsMade, 0u);
}

TEST(ZoneOrient, FollowsTheFlagsAndFallsBackUpright) {
    MathVec3 f, u;
    ZoneOrientProp({0, 0, 1}, 0, 0.0f, &f, &u);
    EXPECT_EQ(f.y, 1.0f);
    EXPECT_EQ(u.z, -1.0f);
    // The horizontal part (3, 4) has length 5, so forward is expected at 3/5 = 0.6 and 4/5 = 0.8.
    ZoneOrientProp({3, 4, 5}, ZONE_MODEL_STEEP, 1.0f, &f, &u);
    EXPECT_NEAR(f.x, 0.6f, 0.01f);
    EXPECT_NEAR(f.y, 0.8f, 0.01f);
    EXPECT_EQ(u.z, -1.0f);
    // A vertical normal leaves nothing horizontal to normalise, so forward falls back to near +x
    // while up follows the normal to +z.
    ZoneOrientProp({0, 0, 1}, ZONE_MODEL_STEEP | ZONE_MODEL_FOLLOW_NORMAL, 0.0f, &f, &u);  // no horizontal part
    EXPECT_EQ(u.z, 1.0f);
    EXPECT_NEAR(f.x, 1.0f, 0.01f);
}

}  // namespace
