/*
 * Checks bloat and import against data built by the map writer, which can produce both the
 * stripped and the bloated form of the same lists. Good data must bloat to exactly the writer's
 * bytes and then import with the right values and order. Damaged data must fail in both functions
 * and leave the output array as it was.
 */
#include "engine/map/locations/locapi.h"

#include "engine/map/write/maplocwrite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

CLocations *Import(const MapwBytes &b) {
    return LocationsImport(uint32_t(b.size()), b.data());
}

// Bloats and imports the result; null when either fails.
CLocations *BloatImport(const MapwBytes &stripped, TArray<uint8_t> *out) {
    // The bloated bytes stay in out, so a test can compare them as well; the caller destroys the
    // returned locations.
    if (!LocationsBloat(uint32_t(stripped.size()), stripped.data(), out))
        return nullptr;
    return LocationsImport(out->Count(), out->Ptr());
}

}  // namespace

TEST(Locations, HeaderWithEndGivesTwoEmptyLists) {
    TArray<uint8_t> out;
    CLocations *l = BloatImport(MapwLocationsStripped({}), &out);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->lists[0].Count(), 0u);
    EXPECT_EQ(l->lists[1].Count(), 0u);
    EXPECT_EQ(l->lists[0].Chunk(), 16u);
    LocationsDestroy(l);
    // The bloated form is the writer's, byte for byte.
    const MapwBytes want = MapwLocationsBloated({});
    EXPECT_EQ(MapwBytes(out.Ptr(), out.Ptr() + out.Count()), want);
}

TEST(Locations, BloatConvertsCodesAndJoinsListsOfOneTagInOrder) {
    const std::vector<MapwLocationList> lists = {
        {0, {{1, 2, 64, 65535}, {3, 4, 0, 0}}},
        {1, {{-5, 6, 255, 1}}},
        {0, {{7, 8, 1, 2}, {9, 10, 2, 3}, {11, 12, 3, 4}}},
    };
    TArray<uint8_t> out;
    out.Add(0xAB);  // appended to
    const MapwBytes stripped = MapwLocationsStripped(lists);
    ASSERT_EQ(LocationsBloat(uint32_t(stripped.size()), stripped.data(), &out), 1u);
    EXPECT_EQ(out[0], 0xAB);
    const MapwBytes want = MapwLocationsBloated(lists);
    ASSERT_EQ(out.Count(), 1 + want.size());
    EXPECT_EQ(memcmp(out.Ptr() + 1, want.data(), want.size()), 0);

    // Skips the 0xAB byte that was there before the bloat.
    CLocations *l = LocationsImport(out.Count() - 1, out.Ptr() + 1);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->lists[0].Count(), 5u);
    ASSERT_EQ(l->lists[1].Count(), 1u);
    EXPECT_EQ(l->lists[0].Alloc(), 5u);  // trimmed to the count
    EXPECT_EQ(l->lists[0][0].angle, 1.5707964f);
    EXPECT_EQ(l->lists[0][0].value, 65534.0f);
    // 65535 * 65535/65536 is 65534.0000153. Floats near this value are 1/256 apart, so the product
    // rounds to 65534 exactly.
    EXPECT_NEAR(double(LocationsValueFromCode(65535)), 65534.0000153, 1e-3);
    const float xs[] = {1, 3, 7, 9, 11};  // both tag-0 sub-chunks, in file order
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(l->lists[0][i].x, xs[i]) << i;
    EXPECT_EQ(l->lists[1][0].x, -5.0f);
    // The highest code gives about 6.2586, one step short of a full turn, so no code repeats angle
    // 0.
    EXPECT_EQ(l->lists[1][0].angle, 255 * std::bit_cast<float>(0x3CC90FDBu));
    LocationsDestroy(l);
}

TEST(Locations, DamagedDataFailsBothImportAndBloat) {
    const std::vector<MapwLocationList> good = {{0, {{1, 2, 3, 4}}}};
    // Each kind of damage is built in both forms, since bloat reads the stripped one and import
    // the bloated one.
    struct Case {
        const char *what;
        MapwBytes stripped, bloated;
    };
    MapwBytes shortStripped = MapwLocationsStripped(good), shortBloated = MapwLocationsBloated(good);
    shortStripped.resize(shortStripped.size() - 4);
    shortBloated.resize(shortBloated.size() - 8);
    const Case cases[] = {
        {"tag 2", MapwLocationsStripped({{2, {}}}), MapwLocationsBloated({{2, {}}})},
        {"no end", MapwLocationsStripped(good, false), MapwLocationsBloated(good, false)},
        {"wrong magic", MapwLocationsStripped(good, true, 1), MapwLocationsBloated(good, true, 1)},
        {"version 1", MapwLocationsStripped(good, true, LOCATIONS_MAGIC, 1),
         MapwLocationsBloated(good, true, LOCATIONS_MAGIC, 1)},
        {"records cut", shortStripped, shortBloated},
        {"header cut", MapwBytes{0xF8, 0x23, 0x09}, MapwBytes{0xF8, 0x23, 0x09}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TArray<uint8_t> out;
        // A byte already present shows that a failed bloat neither appends to the array nor clears
        // it.
        out.Add(1);
        EXPECT_EQ(LocationsBloat(uint32_t(c.stripped.size()), c.stripped.data(), &out), 0u);
        EXPECT_EQ(out.Count(), 1u);  // nothing half-written
        EXPECT_EQ(Import(c.bloated), nullptr);
    }
}
