// Temporary: stands in for functions of the path code not written yet, until
// the branches meet. Weak, so a branch that merges this one with the real
// definitions links without removing this file first.
#include "engine/map/path/pathint.h"

#include "engine/map/services/mschunk.h"

#include <algorithm>
#include <cmath>

__attribute__((weak)) bool PathObstacleRead(PathObstacleGrid *grid, const uint8_t **cursor, const uint8_t *end) {
    if (end - *cursor < 6)
        return false;
    const uint32_t columns = MsLoad<uint16_t>(*cursor);
    const uint32_t rows = MsLoad<uint16_t>(*cursor + 2);
    const uint32_t circles = MsLoad<uint16_t>(*cursor + 4);
    const uint64_t cells = uint64_t(columns) * rows;
    if (uint64_t(end - *cursor) < 6 + cells * 3 + uint64_t(circles) * 12)
        return false;
    const uint8_t *p = *cursor + 6;
    grid->columns = columns;
    grid->rows = rows;
    grid->circles.SetCountExact(circles);
    for (uint32_t i = 0; i < circles; ++i) {
        const uint8_t *c = p + cells * 3 + i * 12;
        grid->circles[i] = {MsLoad<float>(c), MsLoad<float>(c + 4), MsLoad<float>(c + 8)};
    }
    grid->cells.SetCountExact(uint32_t(cells));
    for (uint32_t i = 0; i < cells; ++i, p += 3) {
        const uint32_t count = p[0];
        const uint32_t first = MsLoad<uint16_t>(p + 1);
        if (first + count > circles)
            return false;
        grid->cells[i] = {count, grid->circles.Ptr() + first};
    }
    *cursor += 6 + cells * 3 + uint64_t(circles) * 12;
    return true;
}

// The ground gathers only its seeds; there are no prop planes.
__attribute__((weak)) bool PathSegmentsCollect(uint32_t, const MapRect &, uint32_t, uint32_t startCount,
                                               const MathVec2 *startPoints, const CTerrain *, const CProps *,
                                               const MapCollision *, MsProgress *, TArray<PathSegment> *,
                                               TArray<PathPortalInput> *, TArray<PathSeed> *seeds,
                                               TArray<uint16_t> *planeTable) {
    for (uint32_t i = 0; i < startCount; ++i)
        seeds->Add({double(startPoints[i].x), double(startPoints[i].y), 0});
    planeTable->Add(0);
    return true;
}

// One ground map: a square trapezoid around the seeds, found from a sink root.
__attribute__((weak)) bool PathMapsBuild(uint32_t stage, uint32_t, uint32_t, const PathSegment *, uint32_t,
                                         const PathPortalInput *, uint32_t seedCount, const PathSeed *seeds,
                                         MsProgress *, TArray<uint8_t> *out) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (uint32_t i = 0; i < seedCount; ++i) {
        const float x = float(seeds[i].x), y = float(seeds[i].y);
        x0 = i ? std::min(x0, x) : x;
        x1 = i ? std::max(x1, x) : x;
        y0 = i ? std::min(y0, y) : y;
        y1 = i ? std::max(y1, y) : y;
    }
    x0 -= 100, y0 -= 100, x1 += 100, y1 += 100;
    MsPut(out, uint32_t(1));
    MsChunkWrite(stage, PATH_TAG_COUNTS, 32, nullptr, out);
    const uint32_t counts[8] = {seedCount, 0, 1, 0, 0, 1, 0, 0};
    for (uint32_t c : counts)
        MsPut(out, c);
    MsChunkWrite(stage, PATH_TAG_SEEDS, seedCount * 16, nullptr, out);
    for (uint32_t i = 0; i < seedCount; ++i) {
        MsPut(out, float(seeds[i].x));
        MsPut(out, float(seeds[i].y));
    }
    MsChunkWrite(stage, PATH_TAG_VERTICES, 0, nullptr, out);
    MsChunkWrite(stage, PATH_TAG_TRAPEZOIDS, PATH_TRAPEZOID_RECORD_BYTES, nullptr, out);
    for (int i = 0; i < 4; ++i)
        MsPut(out, PATH_INDEX_NONE);
    MsPut(out, PATH_PORTAL_NONE);
    MsPut(out, PATH_PORTAL_NONE);
    for (float v : {y1, y0, x0, x1, x0, x1})
        MsPut(out, v);
    MsChunkWrite(stage, PATH_TAG_ROOT, 1, nullptr, out);
    MsPut(out, uint8_t(SINK_NODE));
    MsChunkWrite(stage, PATH_TAG_X_NODES, 0, nullptr, out);
    MsChunkWrite(stage, PATH_TAG_Y_NODES, 0, nullptr, out);
    MsChunkWrite(stage, PATH_TAG_SINK_NODES, 4, nullptr, out);
    MsPut(out, uint32_t(0));
    MsChunkWrite(stage, PATH_TAG_PORTAL_LIST, 0, nullptr, out);
    MsChunkWrite(stage, PATH_TAG_PORTALS, 0, nullptr, out);
    return true;
}

// A grid of empty cells over the rectangle.
__attribute__((weak)) void PathObstacleBuildWrite(const MapRect &rect, const PathObstacleInput *, uint32_t,
                                                  TArray<uint8_t> *out) {
    const uint16_t columns = uint16_t(std::ceil((rect.x1 - rect.x0) / PATH_OBSTACLE_CELL));
    const uint16_t rows = uint16_t(std::ceil((rect.y1 - rect.y0) / PATH_OBSTACLE_CELL));
    MsPut(out, columns);
    MsPut(out, rows);
    MsPut(out, uint16_t(0));
    for (uint32_t i = 0; i < uint32_t(columns) * rows; ++i) {
        MsPut(out, uint8_t(0));
        MsPut(out, uint16_t(0));
    }
}
