// What the views need to know of the current map: its kind and the
// mission's client record.
#pragma once
#include <cstdint>

void AvMapLoad();
void AvMapUnload();
// MISSION_MAP_OUTPOST, MISSION_MAP_GAME, or MISSION_MAPS without a map.
uint32_t AvMapGetKind();
// 0 without a mission record.
uint32_t AvMapGetMissionFlags();
// The record's third word; 0 without a mission record.
uint32_t AvMapGetMissionValue();
