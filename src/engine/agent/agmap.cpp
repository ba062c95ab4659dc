/*
 * Keeps a grid in which each cell holds a bit set of agent ids, with a separate layer of cells per
 * link. AgentMapMove clears an agent's bit in its old cells and sets it in the new ones;
 * AgentMapGather merges the cells under a rectangle into one set, which AgentBitSetNext then
 * walks. Rectangles are half-open, x1 and y1 lying one past the last cell. The caller stores each
 * agent's rectangle and must hand it back unchanged, as the map has no other record of where the
 * bits are.
 */
#include "engine/agent/agmap.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"

static uint32_t CellCount(AgentCellRect r) {
    return uint32_t(r.x1 - r.x0) * uint32_t(r.y1 - r.y0);
}

// Call it on a map without agents: the cells are resized, not laid out anew, so existing bits
// would keep their index while the row width changes.
void AgentMapSetDims(AgentMap *map, AgentCellRect dims) {
    ASSERT(dims.x1 >= dims.x0 && dims.y1 >= dims.y0);
    map->m_dims = dims;
    for (auto &layer : map->m_cells)
        layer.resize(CellCount(dims));
}

static int8_t ClampCell(float v) {
    // Written as a negated test so that NaN also ends up at -128 and never reaches the cast.
    if (!(v > -128.0f))
        return -128;
    if (v > 127.0f)
        return 127;
    return int8_t(v);
}

// A circle that just touches a cell edge takes the cells on both sides. Measured in cells, an
// extent of 1.2 to 1.8 gives 1 to 2, one cell, while 1.0 to 2.0 gives 0 to 3, three cells.
AgentCellRect AgentMapRectFor(float x, float y, float r) {
    AgentCellRect rect;
    rect.x0 = ClampCell(std::ceil((x - r) / AgentMap::CELL_SIZE) - 1.0f);
    rect.y0 = ClampCell(std::ceil((y - r) / AgentMap::CELL_SIZE) - 1.0f);
    rect.x1 = ClampCell(std::floor((x + r) / AgentMap::CELL_SIZE) + 1.0f);
    rect.y1 = ClampCell(std::floor((y + r) / AgentMap::CELL_SIZE) + 1.0f);
    return rect;
}

static int8_t Clamp8(int8_t v, int8_t lo, int8_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void AgentMapClamp(const AgentMap *map, AgentCellRect *rect) {
    ASSERTMSG(rect->x1 >= rect->x0, "rect->x1 >= rect->x0");
    ASSERTMSG(rect->y1 >= rect->y0, "rect->y1 >= rect->y0");
    const AgentCellRect &d = map->m_dims;
    // A rectangle wholly outside shrinks to an empty one at the edge: 6 to 8 in a map of 0 to 4
    // becomes 4 to 4.
    rect->x0 = Clamp8(rect->x0, d.x0, d.x1);
    rect->x1 = Clamp8(rect->x1, d.x0, d.x1);
    rect->y0 = Clamp8(rect->y0, d.y0, d.y1);
    rect->y1 = Clamp8(rect->y1, d.y0, d.y1);
    ASSERTMSG(rect->x1 >= rect->x0, "rect->x1 >= rect->x0");
    ASSERTMSG(rect->y1 >= rect->y0, "rect->y1 >= rect->y0");
}

static void CheckRect(const AgentMap *map, uint32_t link, AgentCellRect r) {
    ASSERTMSG(link < AgentMap::LINKS, "link < LINKS");
    ASSERT(r.x1 >= r.x0 && r.y1 >= r.y0);
    ASSERTMSG(r.x0 >= map->m_dims.x0, "rect.x0 >= m_dims.x0");
    ASSERTMSG(r.y0 >= map->m_dims.y0, "rect.y0 >= m_dims.y0");
    ASSERTMSG(r.x1 <= map->m_dims.x1, "rect.x1 <= m_dims.x1");
    ASSERTMSG(r.y1 <= map->m_dims.y1, "rect.y1 <= m_dims.y1");
}

template <class F>
static void ForCells(AgentMap *map, uint32_t link, AgentCellRect r, F f) {
    CheckRect(map, link, r);
    uint32_t width = uint32_t(map->m_dims.x1 - map->m_dims.x0);
    // Cells lie row by row, counted from the map's corner because coordinates may be negative.
    // With dims -2, -1, 3, 2 the width is 5, and cell (0, 0) has index 1 x 5 + 2 = 7.
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            f(map->m_cells[link][uint32_t(y - map->m_dims.y0) * width + uint32_t(x - map->m_dims.x0)]);
}

// An empty stored rectangle inserts the agent and an empty rect removes it. Even an empty stored
// one must lie within the map's dims, or CheckRect asserts. False means that nothing changed.
bool AgentMapMove(AgentMap *map, uint32_t link, uint32_t agent, AgentCellRect *stored, AgentCellRect rect) {
    AgentMapClamp(map, &rect);
    if (rect == *stored)
        return false;
    uint32_t word = agent / 32, bit = 1u << (agent % 32);
    // Clearing comes before setting: in the other order, cells covered by both rectangles would
    // lose the agent.
    ForCells(map, link, *stored, [&](std::vector<uint32_t> &cell) {
        if (word >= cell.size())
            return;
        cell[word] &= ~bit;
        // Trailing zero words are dropped, so a cell is only as long as its highest id needs,
        // which also bounds the work in AgentMapGather.
        while (!cell.empty() && !cell.back())
            cell.pop_back();
    });
    ForCells(map, link, rect, [&](std::vector<uint32_t> &cell) {
        if (cell.size() <= word)
            cell.resize(word + 1, 0);
        cell[word] |= bit;
    });
    *stored = rect;
    return true;
}

// An agent lying in several cells appears once. The result is exact only to whole cells, so
// callers who need a distance must test it themselves.
void AgentMapGather(const AgentMap *map, AgentBitSet *result, uint32_t link, AgentCellRect rect) {
    AgentMapClamp(map, &rect);
    result->Clear();
    ForCells(const_cast<AgentMap *>(map), link, rect, [&](std::vector<uint32_t> &cell) {
        uint32_t n = uint32_t(cell.size());
        if (result->Count() < n) {
            uint32_t old = result->Count();
            result->SetCount(n);
            for (uint32_t i = old; i < n; ++i)
                (*result)[i] = 0;
        }
        // Fetched after the growth above, which may move the storage.
        uint32_t *out = result->Ptr();
        for (uint32_t i = 0; i < n; ++i)
            out[i] |= cell[i];
    });
}

bool AgentMapContains(const AgentMap *map, float x, float y) {
    return x >= map->m_dims.x0 * AgentMap::CELL_SIZE && y >= map->m_dims.y0 * AgentMap::CELL_SIZE &&
           x <= map->m_dims.x1 * AgentMap::CELL_SIZE && y <= map->m_dims.y1 * AgentMap::CELL_SIZE;
}

void AgentMapDestroy(AgentMap *map) {
    for (auto &layer : map->m_cells) {
        layer.clear();
        layer.shrink_to_fit();
    }
    // With zero dims later rectangles clamp to empty ones and touch no cell.
    map->m_dims = {0, 0, 0, 0};
}

// The search includes from itself, so a walk goes on with the last result plus 1 until UINT32_MAX.
// With bits 1 and 4 set and from 2, the mask hides bit 1 and the answer is 4.
uint32_t AgentBitSetNext(const AgentBitSet *set, uint32_t from) {
    uint32_t word = from / 32;
    if (word >= set->Count())
        return UINT32_MAX;
    uint32_t bits = set->Ptr()[word] & (~0u << (from % 32));
    for (;;) {
        // The test is needed because __builtin_ctz is undefined for 0.
        if (bits)
            return word * 32 + uint32_t(__builtin_ctz(bits));
        if (++word >= set->Count())
            return UINT32_MAX;
        bits = set->Ptr()[word];
    }
}
