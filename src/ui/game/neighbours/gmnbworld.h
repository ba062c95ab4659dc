// Stand-ins of the map and terrain services the game screen's camera uses,
// until the game screen reaches the map and terrain libraries: tests give
// the world they stand for (rectangle, height grid, altitude, segment hits,
// terrain profiles); without one the world is flat terrain at height 0 with
// nothing in the way and no grid.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"

struct GmNbWorld {
    float rect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
    // The terrain height grid: cells of 96 units, columns from x0, rows from
    // y1 downwards; (columns + 1) x (rows + 1) corner heights, row by row.
    uint32_t columns = 0, rows = 0;
    std::vector<float> corners;
    std::function<float(float x, float y, uint32_t plane)> altitude;
    // Hit test of the segment from-to: the fraction of the way to the hit.
    std::function<bool(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *fraction, float radius)>
        segment;
    // The terrain under the horizontal segment from-to, in order, both ends
    // included.
    std::function<void(const MathVec2 &from, const MathVec2 &to, TArray<MathVec3> *points)> profile;
};

// The world the queries answer from until the next call; null: the flat
// world. The record must outlive its use.
void GmNbWorldSet(const GmNbWorld *world);

float GmNbMapGetAltitude(float x, float y, uint32_t plane);
void GmNbMapGetRect(float out[4]);
bool GmNbMapQuerySegment(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *fraction, float radius);
void GmNbTrnQueryLine(const MathVec2 &from, const MathVec2 &to, TArray<MathVec3> *points);
// The height grid: its size in cells and the height at a corner.
void GmNbMapGridGetSize(uint32_t *columns, uint32_t *rows);
float GmNbMapGridGetHeight(uint32_t column, uint32_t row);
// The map's per-frame terrain work budget, level 0-2 (recorded).
void GmNbMapSetTerrainBudget(uint32_t level);
