// Maps ("missions": towns, outposts, explorable areas and missions), the
// worlds of the world map with their tiles, and the chapters (campaigns).
#pragma once
#include <cstdint>

#include "const/constids.h"

inline constexpr uint32_t MISSION_FLAG_UI = 0x10;
inline constexpr uint32_t MISSION_FLAG_PARTY_SIZE = 0x100;
inline constexpr uint32_t MISSION_FLAG_HIDDEN = 0x10000;
inline constexpr uint32_t MISSION_FLAG_RESTRICTED_SKILLS = 0x40000;
inline constexpr uint32_t MISSION_FLAG_NO_PARTY_PROMPT = 0x80000;
inline constexpr uint32_t MISSION_FLAG_OPTION_LIST = 0x100000;
inline constexpr uint32_t MISSION_FLAG_SUCCESSOR = 0x8000000;
inline constexpr uint32_t MISSION_LOCATION_BIT_NONE = 1440;
inline constexpr uint32_t MISSION_CHAPTER_RECORDS = 6;
inline constexpr uint32_t MISSION_WORLD_LISTS = 6;
inline constexpr uint32_t WORLDS_WITH_TILES = 7;

struct ConstRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct ConstMission {
    uint32_t chapter;
    uint32_t world;
    uint32_t loadingArt;
    uint32_t type;
    uint32_t flags;
    uint32_t previewFileId;
    uint32_t requiredPartySize;
    uint32_t maxPartySize;
    uint32_t partySizeOffset;
    uint32_t secondPartyLimit;
    uint32_t guildThreshold;
    uint32_t mapDisplayState;
    uint32_t minLevel;
    uint32_t maxLevel;
    uint32_t locationBit;
    uint32_t successor;
    int32_t mapX;
    int32_t mapY;
    ConstRect mapRect;
    ConstRect mapRectAlt;
    uint32_t overlayFileId;
    uint32_t unread[2];
    uint32_t nameId;
    uint32_t descId;
};

struct ConstMissionChapter {
    uint32_t missions[3];  // MISSIONS = none
    uint32_t count;
    const uint32_t *chapters;
};

struct ConstWorld {
    uint32_t chapter;
    uint32_t chunkCX;
    uint32_t chunkCY;
    uint32_t parchmentCX;
    uint32_t parchmentCY;
    uint32_t tileSize;
    uint32_t satelliteCX;
    uint32_t satelliteCY;
    int32_t left;
    int32_t top;
    uint32_t width;
    uint32_t height;
};

struct ConstWorldTile {
    uint32_t x;
    uint32_t y;
};

// A style's tiles: archive-id paths, null for a tile that does not exist.
struct ConstWorldMapFiles {
    uint32_t count;
    const char16_t *const *files;
};

const ConstMission &ConstMissionGetClientData(uint32_t mission);
// Tests put a mission table of their own (MISSIONS records) in place of the
// built-in one; null goes back to it.
void ConstMissionUseTable(const ConstMission *table);
const ConstMissionChapter &ConstMissionGetChapterData(uint32_t index);
const uint32_t *ConstMissionGetWorldMissions(uint32_t index, uint32_t *count);
const ConstWorld &ConstWorldGetData(uint32_t world);
// Tests put a world of their own (its record and its chunk, parchment and
// satellite tile lists, row-major, one path or null per tile) in place of a
// built-in world that has tiles, for one world at a time; null goes back to
// the built-in worlds.
struct ConstWorldOverride {
    ConstWorld data;
    ConstWorldMapFiles files[3];
};
void ConstWorldUseData(uint32_t world, const ConstWorldOverride *data);
const char16_t *ConstWorldMapGetChunkFile(uint32_t world, ConstWorldTile chunk);
const char16_t *ConstWorldMapGetParchmentFile(uint32_t world, ConstWorldTile parchment);
const char16_t *ConstWorldMapGetSatelliteFile(uint32_t world, ConstWorldTile satellite);
uint32_t ConstChapterGetProductNameId(uint32_t chapter);
uint32_t ConstChapterGetSkillGroupNameId(uint32_t chapter);
uint32_t ConstChapterGetNameId(uint32_t chapter);
// The chapter's label on character select: the second text of the chapter.
uint32_t ConstChapterGetLabelId(uint32_t chapter);
