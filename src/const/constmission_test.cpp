/*
 * Checks the mission and world records, their bounds and the two ways of replacing built-in data.
 * The first tests walk the built-in tables and confirm that stored ids are valid indices. The
 * replacement tests install local data, read it back through the ordinary getters and then restore
 * the built-in data. That last step matters, as the replacement is global state and would
 * otherwise reach later tests in the same process through a dangling pointer.
 */
#include "const/constmission.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/rtlfile.h"

TEST(ConstMission, RecordsAndBounds) {
    const ConstMission &last = ConstMissionGetClientData(MISSIONS - 1);
    EXPECT_LE(last.maxPartySize, 12u);
    EXPECT_DEATH(ConstMissionGetClientData(MISSIONS), "index < arrsize\\(s_missionClientData\\)");
    EXPECT_DEATH(ConstMissionGetChapterData(6), "index < arrsize\\(s_missionChapterData\\)");
    EXPECT_DEATH(ConstWorldGetData(WORLDS), "index < arrsize\\(s_worldData\\)");
    EXPECT_DEATH(ConstChapterGetNameId(CHAPTERS), "chapter < CHAPTERS");
    for (uint32_t id = 0; id < MISSIONS; ++id) {
        const ConstMission &m = ConstMissionGetClientData(id);
        // MISSIONS means no successor, so a mission with the flag must name a real one.
        ASSERT_FALSE((m.flags & MISSION_FLAG_SUCCESSOR) && m.successor == MISSIONS) << id;
        ASSERT_LT(m.chapter, CHAPTERS) << id;
    }
}

TEST(ConstMission, ATestsOwnTableStandsInForTheBuiltInOne) {
    // Needs the full MISSIONS records, because the getter checks the id against that constant and
    // not against the table's size.
    std::vector<ConstMission> table(MISSIONS, ConstMission{});
    table[5].world = 3;
    table[5].mapX = 77;
    const uint32_t builtInX = uint32_t(ConstMissionGetClientData(5).mapX);
    ConstMissionUseTable(table.data());
    EXPECT_EQ(&ConstMissionGetClientData(5), &table[5]);
    EXPECT_EQ(ConstMissionGetClientData(5).mapX, 77);
    // The bounds check holds for a replacement table as well.
    EXPECT_DEATH(ConstMissionGetClientData(MISSIONS), "s_missionClientData");
    ConstMissionUseTable(nullptr);
    EXPECT_EQ(uint32_t(ConstMissionGetClientData(5).mapX), builtInX);
}

TEST(ConstMission, WorldListsHaveTheirSizes) {
    const uint32_t sizes[MISSION_WORLD_LISTS] = {362, 15, 168, 183, 123, 24};
    for (uint32_t i = 0; i < MISSION_WORLD_LISTS; ++i) {
        uint32_t count = 0;
        const uint32_t *ids = ConstMissionGetWorldMissions(i, &count);
        EXPECT_EQ(count, sizes[i]);
        for (uint32_t n = 0; n < count; ++n)
            ASSERT_LT(ids[n], MISSIONS);
    }
    // The index is checked before the list is looked up, so the null count plays no part.
    EXPECT_DEATH(ConstMissionGetWorldMissions(6, nullptr), "index < arrsize\\(s_worldMissions\\)");
}

TEST(ConstMission, WorldMapTiles) {
    // Worlds 7 and 8 have no tiles: null for any tile, never an assertion.
    EXPECT_EQ(ConstWorldMapGetChunkFile(7, {0, 0}), nullptr);
    EXPECT_EQ(ConstWorldMapGetSatelliteFile(8, {100, 100}), nullptr);
    // Unlike worlds 7 and 8, an id past the last world is an error and not just a world without
    // tiles.
    EXPECT_DEATH(ConstWorldMapGetChunkFile(WORLDS, {0, 0}), "world < WORLDS");
    for (uint32_t w = 0; w < WORLDS_WITH_TILES; ++w) {
        const ConstWorld &data = ConstWorldGetData(w);
        for (uint32_t y = 0; y < data.chunkCY; ++y)
            for (uint32_t x = 0; x < data.chunkCX; ++x) {
                // Asking for each chunk in range also proves that the file list covers the
                // dimensions, since a short list would hit the offset assertion.
                const char16_t *file = ConstWorldMapGetChunkFile(w, {x, y});
                if (file) {
                    EXPECT_NE(ExtractArchiveFileId(file, nullptr), 0u);
                }
            }
        // The first column past the edge; the line after it does the same with the first row past
        // the edge.
        EXPECT_DEATH(ConstWorldMapGetParchmentFile(w, {data.parchmentCX, 0}), "parchment.x < worldData.parchmentCX");
        EXPECT_DEATH(ConstWorldMapGetChunkFile(w, {0, data.chunkCY}), "chunk.y < worldData.chunkCY");
    }
    // A tile that does not exist yields null.
    const ConstWorld &w0 = ConstWorldGetData(0);
    EXPECT_EQ(ConstWorldMapGetChunkFile(0, {w0.chunkCX - 1, w0.chunkCY - 1}), nullptr);
}

TEST(ConstMission, ATestsOwnWorldStandsInForABuiltInOne) {
    // An 8 x 6 chunk world in place of world 2 (2 x 2): the tile lists
    // follow the record's dims, a null path stays a missing tile.
    static const char16_t *const chunks[48] = {u"\x0101\x0100", nullptr};
    // Static like the chunk list, because the override below stores pointers to both arrays.
    static const char16_t *const parchment[1] = {u"\x0102\x0100"};
    // The record agrees with itself: 8 chunks of 512 make the width 4096, 6 make the height 3072,
    // and 8 * 6 = 48 is the length of the chunk list. The satellite size is 0 by 0 with an empty
    // list.
    const ConstWorldOverride world{{0, 8, 6, 1, 1, 512, 0, 0, 0, 0, 4096, 3072},
                                   {{48, chunks}, {1, parchment}, {0, nullptr}}};
    const ConstWorld builtIn = ConstWorldGetData(2);
    ConstWorldUseData(2, &world);
    EXPECT_EQ(&ConstWorldGetData(2), &world.data);
    // Compares pointers, not text: the getter must return the very path from the list.
    EXPECT_EQ(ConstWorldMapGetChunkFile(2, {0, 0}), chunks[0]);
    // Place 7 + 5 * 8 = 47, the last in the list, which is null because the initializer names just
    // the first two.
    EXPECT_EQ(ConstWorldMapGetChunkFile(2, {7, 5}), nullptr);
    EXPECT_EQ(ConstWorldMapGetParchmentFile(2, {0, 0}), parchment[0]);
    // Place 8 would still lie inside the list, so it takes the column check to reject this tile.
    EXPECT_DEATH(ConstWorldMapGetChunkFile(2, {8, 0}), "chunk.x < worldData.chunkCX");
    // With a satellite width of 0 even the first tile is out of range.
    EXPECT_DEATH(ConstWorldMapGetSatelliteFile(2, {0, 0}), "satellite.x < worldData.satelliteCX");
    // Other worlds keep their tiles; worlds without tiles take no override.
    EXPECT_NE(ConstWorldMapGetChunkFile(1, {2, 2}), nullptr);
    // A death test runs its statement in a child process, so world 2 stays overridden here.
    EXPECT_DEATH(ConstWorldUseData(7, &world), "world < WORLDS_WITH_TILES");
    // Must come before the local override goes out of scope.
    ConstWorldUseData(2, nullptr);
    EXPECT_EQ(ConstWorldGetData(2).chunkCX, builtIn.chunkCX);
    EXPECT_EQ(ConstWorldGetData(2).chunkCY, builtIn.chunkCY);
}
