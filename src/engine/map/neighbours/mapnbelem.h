// Stand-ins of what the map asks of its props beyond the props element until
// the element offers it. Each records its calls (MapNbElemRecords).
#pragma once

#include "engine/map/mapapi.h"
#include "engine/map/props/prapi.h"

#include <cstdint>
#include <string>
#include <vector>


// The word a stand-in element chunk begins with (the writer's chunks): the
// element id | 0x4E420000 ('NB'), then what each import reads.
inline constexpr uint32_t MAP_NB_CHUNK_TAG = 0x4E420000;

// What the map asks of its props beyond the props element's own operations
// (the cut-scene switch, team colours, event hooks): recorded here until the
// element offers them.
using PropsEventProc = void (*)(uint32_t key, uint32_t event);
void PropsSetActive(CProps *props, uint32_t active);
void PropsSetColor(CProps *props, uint32_t index, uint32_t colour);
void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback);

// ---------------------------------------------------------------------------
// Test controls of the stand-ins.

struct MapNbElemSettings {
    bool record = true;
};
MapNbElemSettings &MapNbElemGetSettings();
// One line per call since the last reset: "PropsSetActive 0", ...
std::vector<std::string> MapNbElemRecords();
void MapNbElemReset();
