/*
 * Answers altitude, rectangle, segment, terrain line and grid queries from one borrowed world
 * record behind a file-wide pointer. The pointer, and the callback where one is needed, is tested
 * on each query, so a null world or an unset callback gives flat ground.
 */
#include "ui/game/neighbours/gmnbworld.h"

#include "main/neighbours/nbrecord.h"

namespace {
const GmNbWorld *s_world;
}  // namespace

void GmNbWorldSet(const GmNbWorld *world) {
    s_world = world;
}

float GmNbMapGetAltitude(float x, float y, uint32_t plane) {
    return s_world && s_world->altitude ? s_world->altitude(x, y, plane) : 0.0f;
}

void GmNbMapGetRect(float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = s_world ? s_world->rect[i] : 0.0f;
}

// Without a hit test the result is false and fraction is left unwritten.
bool GmNbMapQuerySegment(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *fraction, float radius) {
    return s_world && s_world->segment && s_world->segment(from, to, flags, fraction, radius);
}

void GmNbTrnQueryLine(const MathVec2 &from, const MathVec2 &to, TArray<MathVec3> *points) {
    if (s_world && s_world->profile) {
        s_world->profile(from, to, points);
        return;
    }
    points->Add(MathVec3{from.x, from.y, 0});
    points->Add(MathVec3{to.x, to.y, 0});
}

void GmNbMapGridGetSize(uint32_t *columns, uint32_t *rows) {
    *columns = s_world ? s_world->columns : 0;
    *rows = s_world ? s_world->rows : 0;
}

float GmNbMapGridGetHeight(uint32_t column, uint32_t row) {
    // The tests use > because there is one more corner than cells each way: with 4 columns, column
    // 4 is valid and corner (4, 1) has index 1 * 5 + 4 = 9.
    if (!s_world || column > s_world->columns || row > s_world->rows)
        return 0.0f;
    const size_t index = size_t(row) * (s_world->columns + 1) + column;
    return index < s_world->corners.size() ? s_world->corners[index] : 0.0f;
}

void GmNbMapSetTerrainBudget(uint32_t level) {
    NbRecord("MapSetTerrainBudget(%u)", level);
}
