// The map, world, world-map and chapter tables' contents: a placeholder set,
// generated here in one place per table, until the game's map data replaces
// this file. The sizes and list lengths are the game's.
#include <array>

#include "const/constmission.h"
#include "const/constmissiondata.h"

namespace {
// The sample outpost (map 55) has its own map picture in the world's files.
constexpr uint32_t OUTPOST_MAP = 55;
constexpr uint32_t OUTPOST_MAP_PICTURE = 0x7D023;
// The sample world's two places (maps 55 and 121) lie in world 1, whose
// world-map pictures the sample world ships: the outpost in the middle, the
// landing on the south-west bay. Each place covers 64 x 64 map units, the
// size of its map.
constexpr uint32_t LANDING_MAP = 121;
constexpr uint32_t SAMPLE_WORLD = 1;
constexpr int32_t OUTPOST_AT[2] = {736, 704};
constexpr int32_t LANDING_AT[2] = {512, 912};
constexpr int32_t PLACE_HALF = 32;
// The sample world's mission (map 122), entered from the outpost: an
// instanced mission (type 2: a game map shown on the world map but not
// travelled to from it) east of the outpost, in the same world.
constexpr uint32_t MISSION_MAP = 122;
constexpr uint32_t MISSION_TYPE_INSTANCED = 2;
constexpr int32_t MISSION_AT[2] = {896, 832};
// The sample world's three places have preview pictures in the world's
// files (the mission picture control shows them, as on the observer's match card).
constexpr uint32_t OUTPOST_PREVIEW = 0x7D024;
constexpr uint32_t LANDING_PREVIEW = 0x7D025;
constexpr uint32_t MISSION_PREVIEW = 0x7D026;

constexpr ConstMission MissionRow(uint32_t id) {
    ConstMission m{};
    m.chapter = id % 6;
    m.world = id % 9;
    m.loadingArt = id % 27;
    m.type = id % 22;
    m.previewFileId = 0;
    m.requiredPartySize = 0;
    m.maxPartySize = 1 + id % 12;
    m.partySizeOffset = 1;
    m.secondPartyLimit = m.maxPartySize;
    m.minLevel = 1;
    m.maxLevel = 20;
    m.locationBit = MISSION_LOCATION_BIT_NONE;
    m.successor = MISSIONS;
    m.mapX = int32_t(id * 16 % 4096);
    m.mapY = int32_t(id * 16 / 4096 * 64);
    m.mapRect = {m.mapX - 32, m.mapY - 32, m.mapX + 32, m.mapY + 32};
    m.mapRectAlt = m.mapRect;
    m.nameId = 98000 + id;
    m.descId = 99000 + id;
    m.overlayFileId = id == OUTPOST_MAP ? OUTPOST_MAP_PICTURE : 0;
    if (id == MISSION_MAP)
        m.type = MISSION_TYPE_INSTANCED;
    if (id == OUTPOST_MAP || id == LANDING_MAP || id == MISSION_MAP) {
        const int32_t *at = id == OUTPOST_MAP ? OUTPOST_AT : id == LANDING_MAP ? LANDING_AT : MISSION_AT;
        m.previewFileId = id == OUTPOST_MAP ? OUTPOST_PREVIEW : id == LANDING_MAP ? LANDING_PREVIEW : MISSION_PREVIEW;
        m.world = SAMPLE_WORLD;
        m.mapX = at[0];
        m.mapY = at[1];
        m.mapRect = {at[0] - PLACE_HALF, at[1] - PLACE_HALF, at[0] + PLACE_HALF, at[1] + PLACE_HALF};
        m.mapRectAlt = m.mapRect;
    }
    return m;
}

constexpr std::array<ConstMission, MISSIONS> BuildMissions() {
    std::array<ConstMission, MISSIONS> missions{};
    for (uint32_t id = 0; id < MISSIONS; ++id)
        missions[id] = MissionRow(id);
    return missions;
}
constexpr std::array<ConstMission, MISSIONS> s_missionClientData = BuildMissions();

constexpr uint32_t s_chapterList[MISSION_CHAPTER_RECORDS][2] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
constexpr ConstMissionChapter s_missionChapterData[MISSION_CHAPTER_RECORDS] = {
    {{10, MISSIONS, MISSIONS}, 2, s_chapterList[0]}, {{11, MISSIONS, MISSIONS}, 1, s_chapterList[1]},
    {{12, MISSIONS, MISSIONS}, 1, s_chapterList[2]}, {{13, MISSIONS, MISSIONS}, 1, s_chapterList[3]},
    {{14, MISSIONS, MISSIONS}, 1, s_chapterList[4]}, {{15, 16, MISSIONS}, 1, s_chapterList[5]},
};

constexpr uint32_t s_worldMissionCounts[MISSION_WORLD_LISTS] = {362, 15, 168, 183, 123, 24};
constexpr std::array<uint32_t, 875> BuildWorldMissions() {
    std::array<uint32_t, 875> ids{};
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i + 1;
    return ids;
}
constexpr std::array<uint32_t, 875> s_worldMissionIds = BuildWorldMissions();

constexpr ConstWorld s_worldData[WORLDS] = {
    {0, 4, 3, 2, 2, 512, 2, 1, 0, 0, 2048, 1536},    {1, 3, 3, 2, 2, 512, 1, 1, 0, 0, 1536, 1536},
    {0, 2, 2, 1, 1, 512, 1, 1, 0, 0, 1024, 1024},    {2, 3, 2, 2, 1, 512, 1, 1, 0, 0, 1536, 1024},
    {3, 3, 2, 2, 1, 512, 1, 1, 0, 0, 1536, 1024},    {4, 2, 2, 1, 1, 512, 1, 1, 0, 0, 1024, 1024},
    {5, 2, 1, 1, 1, 512, 1, 1, 0, 0, 1024, 512},     {0, 0, 0, 0, 0, 512, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 512, 0, 0, 0, 0, 0, 0},
};

// Archive-id paths of the tiles: two characters that encode the file id.
struct TilePath {
    char16_t chars[3];
};
constexpr TilePath Path(uint32_t fileId) {
    return {{char16_t(0x100 + (fileId - 1) % 0xFF00), char16_t(0x100 + (fileId - 1) / 0xFF00), 0}};
}

constexpr uint32_t TILE_SLOTS = 12;  // the largest placeholder style: 4 x 3
struct TileStyle {
    TilePath paths[TILE_SLOTS];
};
constexpr std::array<std::array<TileStyle, 3>, WORLDS_WITH_TILES> BuildPaths() {
    std::array<std::array<TileStyle, 3>, WORLDS_WITH_TILES> p{};
    for (uint32_t w = 0; w < WORLDS_WITH_TILES; ++w)
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t t = 0; t < TILE_SLOTS; ++t)
                p[w][s].paths[t] = Path(600000 + w * 1000 + s * 100 + t);
    return p;
}
constexpr auto s_tilePaths = BuildPaths();

// Every tile exists except the last chunk of world 0, left out to stand for
// the holes of real tile sets.
using TileList = std::array<const char16_t *, TILE_SLOTS>;
constexpr std::array<std::array<TileList, 3>, WORLDS_WITH_TILES> BuildLists() {
    std::array<std::array<TileList, 3>, WORLDS_WITH_TILES> lists{};
    for (uint32_t w = 0; w < WORLDS_WITH_TILES; ++w)
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t t = 0; t < TILE_SLOTS; ++t)
                lists[w][s][t] = s_tilePaths[w][s].paths[t].chars;
    lists[0][0][11] = nullptr;
    return lists;
}
constexpr auto s_tileLists = BuildLists();

constexpr uint32_t s_chapterText[CHAPTERS][3] = {
    {98900, 98910, 98920}, {98901, 98911, 98921}, {98902, 98912, 98922},
    {98903, 98913, 98923}, {98904, 98914, 98924}, {98905, 98915, 98925},
};
}  // namespace

const ConstMission *ConstMissionData() {
    return s_missionClientData.data();
}

const ConstMissionChapter *ConstMissionChapterData() {
    return s_missionChapterData;
}

const uint32_t *ConstMissionWorldListData(uint32_t index, uint32_t *count) {
    uint32_t first = 0;
    for (uint32_t i = 0; i < index; ++i)
        first += s_worldMissionCounts[i];
    *count = s_worldMissionCounts[index];
    return &s_worldMissionIds[first];
}

const ConstWorld *ConstWorldData() {
    return s_worldData;
}

ConstWorldMapFiles ConstWorldMapTileData(uint32_t world, uint32_t style) {
    const ConstWorld &w = s_worldData[world];
    uint32_t count = style == 0 ? w.chunkCX * w.chunkCY : style == 1 ? w.parchmentCX * w.parchmentCY
                                                                     : w.satelliteCX * w.satelliteCY;
    return {count, s_tileLists[world][style].data()};
}

const uint32_t *ConstChapterTextData(uint32_t chapter) {
    return s_chapterText[chapter];
}
