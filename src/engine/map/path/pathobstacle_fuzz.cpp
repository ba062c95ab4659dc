// Fuzz target over the stored obstacle grid: any bytes as the payload of the
// obstacle sub-chunk. A grid that reads must give every cell a run inside its
// circles, and its point and ray queries must stay within them.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/map/path/pathint.h"
#include "fuzz/fuzzseed.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::vector<uint8_t> Written(const MapRect &rect, const std::vector<PathObstacleInput> &placements) {
    TArray<uint8_t> out;
    PathObstacleBuildWrite(rect, placements.data(), uint32_t(placements.size()), &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const MapRect rect{0, 0, 3072, 2048};
    seeds->push_back(Written(rect, {}));
    seeds->push_back(Written(rect, {{50, 50, 10}, {1020, 1030, 40}, {3000, 2000, 200}, {1500, 900, 0}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    PathObstacleGrid grid;
    const uint8_t *cursor = data;
    if (!PathObstacleRead(&grid, &cursor, data + size))
        return 0;
    Check(cursor >= data && cursor <= data + size);
    Check(grid.cells.Count() == grid.columns * grid.rows);
    const PathCircle *begin = grid.circles.Ptr(), *end = begin + grid.circles.Count();
    for (uint32_t i = 0; i < grid.cells.Count(); ++i) {
        const PathObstacleCell &c = grid.cells[i];
        Check(!c.count || (c.first >= begin && c.first + c.count <= end));
    }
    // Queries over a rectangle the grid's cells cover.
    const MapRect rect{0, 0, float(grid.columns) * PATH_OBSTACLE_CELL, float(grid.rows) * PATH_OBSTACLE_CELL};
    const MathVec2 probes[] = {{1, 1}, {rect.x1 * 0.5f, rect.y1 * 0.5f}, {rect.x1 - 1, rect.y1 - 1}};
    for (const MathVec2 &p : probes) {
        PathObstacleTestPoint(&grid, rect, p.x, p.y);
        MathVec2 centre{};
        float radius = 0;
        const float t = PathObstacleRayGrid(&grid, rect, p, MathVec2{0.6f, -0.8f}, 10, rect, &centre, &radius);
        Check(t >= 0 || std::isnan(t));
    }
    return 0;
}
