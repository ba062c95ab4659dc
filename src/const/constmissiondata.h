// Where the map tables' contents live; only the accessors read it.
#pragma once
#include <cstdint>

#include "const/constmission.h"

const ConstMission *ConstMissionData();
const ConstMissionChapter *ConstMissionChapterData();
const uint32_t *ConstMissionWorldListData(uint32_t index, uint32_t *count);
const ConstWorld *ConstWorldData();
// Style 0 chunks, 1 parchment, 2 satellite; worlds below WORLDS_WITH_TILES.
ConstWorldMapFiles ConstWorldMapTileData(uint32_t world, uint32_t style);
const uint32_t *ConstChapterTextData(uint32_t chapter);
