// Where missions lie on their world map, how world positions become map
// positions, whether a map block is explored, the ports a player can sail to,
// who holds a contested location and what travel and display rights a
// location has. Plain functions without state of their own; UI thread.
//
// Map units: 96 world units each, x east, y south (image rows).
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "const/constmission.h"

inline constexpr float MAP_WORLD_UNITS_PER_MAP_UNIT = 96.0f;
inline constexpr uint32_t MAP_BLOCK_SIZE = 32;     // explored cell edge, map units
inline constexpr uint32_t MAP_CHUNK_SIZE = 512;    // chunk edge, map units
inline constexpr float MAP_MISSION_POS_LIFT = 35.0f;  // markers stand above a placed location

// Mission record fields the map reads (ConstMission).
inline constexpr uint32_t MAP_MISSION_FLAG_NEVER_LOCKED = 0x10000;
inline constexpr uint32_t MAP_MISSION_FLAG_HIDE = 0x20;
inline constexpr uint32_t MAP_MISSION_FLAG_OWN_PICTURE = 0x40000;
inline constexpr uint32_t MAP_MISSION_FLAG_SUCCESSOR = 0x8000000;
inline constexpr uint32_t MAP_MISSION_TYPE_SHOW_ONLY = 2;
inline constexpr uint32_t MAP_MISSION_TYPE_NONE = 14;
inline constexpr uint32_t MAP_MISSION_TYPE_SECOND_A = 17;
inline constexpr uint32_t MAP_MISSION_TYPE_SECOND_B = 18;
inline constexpr uint32_t MAP_MISSION_TYPE_GUILD_HALL = 4;
inline constexpr uint32_t MAP_FACTION_WORLD = 2;   // the world of the two rival factions
inline constexpr uint32_t MAP_FACTION_NONE = 4;    // no owner / contested
inline constexpr uint32_t MAP_PORT_EXTRA_MISSION = 857;
inline constexpr uint32_t MAP_PORT_NO_CHAPTER_WORLD = 3;

// MapMissionGetTravelFlags bits.
inline constexpr uint32_t MAP_TRAVEL_FLAG_TRAVEL = 1;  // travel and the info popup
inline constexpr uint32_t MAP_TRAVEL_FLAG_SECOND = 2;  // location tag
inline constexpr uint32_t MAP_TRAVEL_FLAG_SHOW = 4;    // location tag, also for the active quest

// A ConstRect is empty unless left < right and top < bottom.
bool MapRectIsEmpty(const ConstRect &rect);
// All four words 0: the record has no such rectangle.
bool MapRectIsNone(const ConstRect &rect);

// ((wx - R.x0) / 96 + m.x0, (R.y1 - wy) / 96 + m.y0) with R the current map's
// world rectangle; (m.x0, m.y0) for an empty m.
MathVec2 *MapWorldToMap(MathVec2 *out, const ConstRect &m, const MathVec2 &world);
// The game rectangle on a game map, else the outpost rectangle, each falling
// back to the other when all 0.
ConstRect *MapMissionGetMapRect(ConstRect *out, uint32_t mission);
// The marker point of a mission on the current world's map: its explicit
// position lifted by MAP_MISSION_POS_LIFT, else the centre of its map rect;
// (+inf, +inf) for MISSIONS, an empty m, another world or no place at all.
MathVec2 *MapMissionGetWorldMapPos(MathVec2 *out, const ConstRect &m, uint32_t mission);
// Where the location tag stands: the explicit position, else the map rect's centre.
MathVec2 *MapMissionGetTagPos(MathVec2 *out, uint32_t mission);
// True on a map without an explored grid; a block outside the grid (server
// positions may lie anywhere) counts as unexplored.
bool MapIsBlockExplored(const MathVec2 &mapPoint);
bool MapIsInstanceMode();
bool MapMissionUsesTrail(uint32_t mapKind, uint32_t missionFlags);
// Fills portList with the missions the character can sail to from sourceWorld.
void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t> *portList);
// 0 or 1 = the faction holding the location, MAP_FACTION_NONE otherwise.
uint32_t MapMissionGetFactionOwner(uint32_t mission);
// Team colour id for ConstColorGetTeamColorInfo: 0 -> 1, 1 -> 2, else 5.
uint32_t MapFactionGetColorId(uint32_t owner);
uint32_t MapMissionGetTravelFlags(uint32_t mission);
// MISSIONS when no quest is active (or its mission is beyond the table).
uint32_t MapGetActiveQuestMission();
// Mission ids beyond the table (MISSIONS included) name no location: no
// rect, no tag position, no owner, no travel bits.
