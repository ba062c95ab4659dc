// Agent map: the world cut into square cells, each keeping per layer a bit
// set of the agent ids present there, so neighbour searches touch only the
// cells of one rectangle instead of every agent.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlarray.h"


// Cell rectangle; x1 and y1 are exclusive; empty when x0 == x1 or y0 == y1.
struct AgentCellRect {
    int8_t x0, y0, x1, y1;
};

inline bool operator==(const AgentCellRect &a, const AgentCellRect &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

struct AgentMap {
    static constexpr float CELL_SIZE = 2048.0f;
    static constexpr uint32_t LINKS = 2;  // 0 presence, 1 reach

    AgentCellRect m_dims{0, 0, 0, 0};
    // One bit set per cell and layer; a cell's last word is never zero.
    std::vector<std::vector<uint32_t>> m_cells[LINKS];
};

using AgentBitSet = TArray<uint32_t>;

void AgentMapSetDims(AgentMap *map, AgentCellRect dims);
AgentCellRect AgentMapRectFor(float x, float y, float r);
void AgentMapClamp(const AgentMap *map, AgentCellRect *rect);
// Moves the agent's bits of one layer from the stored rectangle to the new
// one (clamped first); false when nothing changed.
bool AgentMapMove(AgentMap *map, uint32_t link, uint32_t agent, AgentCellRect *stored, AgentCellRect rect);
// Empties result and ORs into it the layer's bit set of every cell of rect.
void AgentMapGather(const AgentMap *map, AgentBitSet *result, uint32_t link, AgentCellRect rect);
bool AgentMapContains(const AgentMap *map, float x, float y);
void AgentMapDestroy(AgentMap *map);

// Ascending iteration over a bit set: the first id at or after from, or
// UINT32_MAX when none is left.
uint32_t AgentBitSetNext(const AgentBitSet *set, uint32_t from);
