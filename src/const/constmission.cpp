/*
 * Gives checked access to the mission, chapter and world records and finds the file of a world map
 * tile. The three tile getters go through TileFile, which checks the tile against the world's
 * dimensions and then reads a row-major file list. A mission table or a single world can be
 * replaced at run time; the pointers to them are kept, not copied, so the caller's data must live
 * until it is taken out again.
 */
#include "const/constmission.h"

#include "base/os/exe/errdump/ederror.h"
#include "const/constmissiondata.h"

namespace {
const ConstWorldOverride *s_worldOverride = nullptr;
// WORLDS means no override. Lookups assert world < WORLDS first, so this value never matches and
// the null pointer above is never followed.
uint32_t s_worldOverridden = WORLDS;

// The values index the override's files array, so their order must stay chunk, parchment,
// satellite.
enum TileStyle : uint32_t { STYLE_CHUNK, STYLE_PARCHMENT, STYLE_SATELLITE };

const char16_t *TileFile(uint32_t world, ConstWorldTile tile, uint32_t style) {
    ASSERTMSG(world < WORLDS, "world < WORLDS");
    // Comes before the tile checks, so worlds without tiles give null whatever the tile.
    if (world >= WORLDS_WITH_TILES)
        return nullptr;
    // Goes through the getter so that an overridden world is checked against its own dimensions.
    const ConstWorld &data = ConstWorldGetData(world);
    uint32_t cx;
    switch (style) {
        case STYLE_CHUNK:
            ASSERTMSG(tile.x < data.chunkCX, "chunk.x < worldData.chunkCX");
            ASSERTMSG(tile.y < data.chunkCY, "chunk.y < worldData.chunkCY");
            cx = data.chunkCX;
            break;
        case STYLE_PARCHMENT:
            ASSERTMSG(tile.x < data.parchmentCX, "parchment.x < worldData.parchmentCX");
            ASSERTMSG(tile.y < data.parchmentCY, "parchment.y < worldData.parchmentCY");
            cx = data.parchmentCX;
            break;
        default:
            ASSERTMSG(tile.x < data.satelliteCX, "satellite.x < worldData.satelliteCX");
            ASSERTMSG(tile.y < data.satelliteCY, "satellite.y < worldData.satelliteCY");
            cx = data.satelliteCX;
            break;
    }
    const ConstWorldMapFiles files =
        world == s_worldOverridden ? s_worldOverride->files[style] : ConstWorldMapTileData(world, style);
    // In a world 8 chunks wide, tile {7, 5} is 7 + 5 * 8 = 47. Without the column check above, {8,
    // 0} would pass for {0, 1}.
    uint32_t offset = tile.x + tile.y * cx;
    // Catches a file list shorter than the dimensions promise.
    ASSERTMSG(offset < files.count, "offset < files.count");
    return files.files[offset];
}

const uint32_t *ChapterText(uint32_t chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return ConstChapterTextData(chapter);
}
const ConstMission *s_missionTable = nullptr;
}  // namespace

void ConstMissionUseTable(const ConstMission *table) {
    s_missionTable = table;
}

const ConstMission &ConstMissionGetClientData(uint32_t mission) {
    ASSERTMSG(mission < MISSIONS, "index < arrsize(s_missionClientData)");
    // The table is chosen on each call; a reference taken before a swap still points into the
    // earlier table.
    return (s_missionTable ? s_missionTable : ConstMissionData())[mission];
}

const ConstMissionChapter &ConstMissionGetChapterData(uint32_t index) {
    ASSERTMSG(index < MISSION_CHAPTER_RECORDS, "index < arrsize(s_missionChapterData)");
    return ConstMissionChapterData()[index];
}

const uint32_t *ConstMissionGetWorldMissions(uint32_t index, uint32_t *count) {
    ASSERTMSG(index < MISSION_WORLD_LISTS, "index < arrsize(s_worldMissions)");
    return ConstMissionWorldListData(index, count);
}

const ConstWorld &ConstWorldGetData(uint32_t world) {
    ASSERTMSG(world < WORLDS, "index < arrsize(s_worldData)");
    return world == s_worldOverridden ? s_worldOverride->data : ConstWorldData()[world];
}

void ConstWorldUseData(uint32_t world, const ConstWorldOverride *data) {
    ASSERTMSG(world < WORLDS_WITH_TILES, "world < WORLDS_WITH_TILES");
    s_worldOverride = data;
    // There is one slot: a second override replaces the first, and null clears it whichever world
    // is given.
    s_worldOverridden = data ? world : WORLDS;
}

const char16_t *ConstWorldMapGetChunkFile(uint32_t world, ConstWorldTile chunk) {
    return TileFile(world, chunk, STYLE_CHUNK);
}

const char16_t *ConstWorldMapGetParchmentFile(uint32_t world, ConstWorldTile parchment) {
    return TileFile(world, parchment, STYLE_PARCHMENT);
}

const char16_t *ConstWorldMapGetSatelliteFile(uint32_t world, ConstWorldTile satellite) {
    return TileFile(world, satellite, STYLE_SATELLITE);
}

uint32_t ConstChapterGetProductNameId(uint32_t chapter) {
    return ChapterText(chapter)[0];
}

uint32_t ConstChapterGetSkillGroupNameId(uint32_t chapter) {
    return ChapterText(chapter)[1];
}

uint32_t ConstChapterGetNameId(uint32_t chapter) {
    return ChapterText(chapter)[2];
}

uint32_t ConstChapterGetLabelId(uint32_t chapter) {
    // The same text as the skill group name, so changing that entry changes both.
    return ChapterText(chapter)[1];
}
