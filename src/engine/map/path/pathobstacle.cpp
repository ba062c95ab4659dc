// Static obstacles: the ground cover's collision circles filed in 1024-unit
// cells over the map rectangle, built and stored at bloat time, read with the
// path data, and asked whether a point stands in one and where a moving
// circle first touches one.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/path/pathint.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Room a placement's record claims around its circle.
constexpr float OBSTACLE_MARGIN = 100.0f;
// What the stored form can count.
constexpr uint32_t OBSTACLE_CELL_MAX = 0xFF;
constexpr uint32_t OBSTACLE_TOTAL_MAX = 0xFFFF;
constexpr uint32_t OBSTACLE_DIM_MAX = 0xFFFF;
// Far beyond any terrain (4096 cells of 96 units a side is 384 cells).
constexpr uint32_t OBSTACLE_CELLS_MAX = 1u << 20;
// One byte for the cell's circle count and a 16-bit index of its first circle.
constexpr uint32_t OBSTACLE_CELL_BYTES = 3;
constexpr uint32_t OBSTACLE_CIRCLE_BYTES = 12;

// Writes the low byte first whatever the machine's order; GetU16 is the matching reader.
void PutU16(TArray<uint8_t> *out, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    out->AddRange(b, 2);
}

void PutF32(TArray<uint8_t> *out, float v) {
    uint8_t b[4];
    memcpy(b, &v, 4);
    out->AddRange(b, 4);
}

uint32_t GetU16(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// Copied bytewise because the circles follow a 6-byte header and 3-byte cells, so a float can
// start at an unaligned address.
float GetF32(const uint8_t *p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

// Appends the block PathObstacleRead expects: columns, rows and total as 16-bit words, then the
// cell records row by row, then the circles as x, y and radius in the same cell order. Without a
// usable grid only the header is written, all zero.
void PathObstacleBuildWrite(const MapRect &rect, const PathObstacleInput *placements, uint32_t count,
                            TArray<uint8_t> *out) {
    ASSERTMSG(out, "buffer");
    uint32_t columns = 0, rows = 0;
    const float w = (rect.x1 - rect.x0) / PATH_OBSTACLE_CELL, h = (rect.y1 - rect.y0) / PATH_OBSTACLE_CELL;
    if (w > 0 && h > 0 && w <= float(OBSTACLE_DIM_MAX) && h <= float(OBSTACLE_DIM_MAX) &&
        double(w) * double(h) <= double(OBSTACLE_CELLS_MAX)) {
        columns = MathCeilUnsigned(w);
        rows = MathCeilUnsigned(h);
    } else if (!(w <= 0 || h <= 0)) {
        // An empty rectangle gets a 0 x 0 grid silently; one too large for the stored form gets
        // the same grid and this message.
        LogMsgA(1, "PathObstacleBuild: grid of %g x %g cells cannot be stored, no obstacles kept", double(w),
                double(h));
    }

    // Records in placement order per cell; the stored form counts a cell's
    // circles in a byte and all of them in a word, so the first ones that
    // fit are kept.
    std::vector<std::vector<PathCircle>> cells(size_t(columns) * rows);
    uint32_t total = 0;
    bool dropped = false;
    for (uint32_t i = 0; i < count && columns && rows; ++i) {
        const PathObstacleInput &p = placements[i];
        // Written as a negation so that NaN is caught together with negative radii.
        if (!(p.radius >= 0) || !std::isfinite(p.radius)) {
            LogMsgA(1, "PathObstacleBuild: placement %u at (%g, %g) has radius %g, skipped", i, double(p.x),
                    double(p.y), double(p.radius));
            continue;
        }
        if (p.radius == 0)
            continue;
        // The circle is filed in the cells that its box, widened by 100, overlaps.
        // PathObstacleRayGrid visits only the cells along the mover's centre line and relies on
        // this to meet circles beside it.
        const float reach = p.radius + OBSTACLE_MARGIN;
        const float xmin = std::fmax(p.x - reach, rect.x0), xmax = std::fmin(p.x + reach, rect.x1);
        const float ymin = std::fmax(p.y - reach, rect.y0), ymax = std::fmin(p.y + reach, rect.y1);
        if (!(xmin < xmax && ymin < ymax))
            continue;
        // First column inclusive, last exclusive. With x0 at 0, a circle at x 1000 with radius 50
        // reaches from 850 to 1150, giving c0 = 0 and c1 = 2, so columns 0 and 1.
        const uint32_t c0 = MathFloorUnsigned((xmin - rect.x0) / PATH_OBSTACLE_CELL);
        const uint32_t c1 = std::min(MathCeilUnsigned((xmax - rect.x0) / PATH_OBSTACLE_CELL), columns);
        // Rows count down from the top edge y1, so the largest y gives the first row. CellAt has
        // to use the same direction.
        const uint32_t r0 = MathFloorUnsigned((rect.y1 - ymax) / PATH_OBSTACLE_CELL);
        const uint32_t r1 = std::min(MathCeilUnsigned((rect.y1 - ymin) / PATH_OBSTACLE_CELL), rows);
        for (uint32_t r = r0; r < r1; ++r) {
            for (uint32_t c = c0; c < c1; ++c) {
                std::vector<PathCircle> &cell = cells[size_t(r) * columns + c];
                // Only this cell goes without the circle; the loop goes on, and other cells may
                // still take it while the total has room.
                if (cell.size() >= OBSTACLE_CELL_MAX || total >= OBSTACLE_TOTAL_MAX) {
                    dropped = true;
                    continue;
                }
                cell.push_back(PathCircle{p.x, p.y, p.radius});
                // Counts stored copies, not placements: a circle filed in four cells adds four.
                ++total;
            }
        }
    }
    if (dropped)
        LogMsgA(1, "PathObstacleBuild: more than %u circles in a cell or %u in all, the later ones dropped",
                OBSTACLE_CELL_MAX, OBSTACLE_TOTAL_MAX);

    PutU16(out, columns);
    PutU16(out, rows);
    PutU16(out, total);
    uint32_t first = 0;
    for (const std::vector<PathCircle> &cell : cells) {
        out->Add(uint8_t(cell.size()));
        // Running index into the circle list: cells holding 2, 0 and 3 circles store 0, 2 and 2.
        PutU16(out, first);
        first += uint32_t(cell.size());
    }
    for (const std::vector<PathCircle> &cell : cells) {
        for (const PathCircle &c : cell) {
            PutF32(out, c.x);
            PutF32(out, c.y);
            PutF32(out, c.radius);
        }
    }
}

// Moves the cursor past the block only on success. A block that is too short leaves the grid as it
// was, while a bad cell run empties it.
bool PathObstacleRead(PathObstacleGrid *grid, const uint8_t **cursor, const uint8_t *end) {
    ASSERT(grid && cursor);
    const uint8_t *p = *cursor;
    if (!p || !end || end - p < 6)
        return false;
    const uint32_t columns = GetU16(p), rows = GetU16(p + 2), total = GetU16(p + 4);
    p += 6;
    const size_t cellCount = size_t(columns) * rows;
    // Both size checks come before the arrays are sized, so the counts in the data cannot ask for
    // more entries than there are bytes to fill them.
    if (size_t(end - p) < cellCount * OBSTACLE_CELL_BYTES)
        return false;
    const uint8_t *cellBytes = p;
    p += cellCount * OBSTACLE_CELL_BYTES;
    if (size_t(end - p) < size_t(total) * OBSTACLE_CIRCLE_BYTES)
        return false;

    // Sized and filled before the cells, which keep pointers into this array; resizing it later
    // would leave them dangling.
    grid->circles.SetCount(total);
    for (uint32_t i = 0; i < total; ++i, p += OBSTACLE_CIRCLE_BYTES)
        grid->circles[i] = PathCircle{GetF32(p), GetF32(p + 4), GetF32(p + 8)};
    grid->cells.SetCount(uint32_t(cellCount));
    for (size_t i = 0; i < cellCount; ++i) {
        const uint8_t *c = cellBytes + i * OBSTACLE_CELL_BYTES;
        // With total 5, a run of 2 from index 3 fits and a run of 2 from index 4 does not. Both
        // values are small enough that their sum cannot wrap.
        const uint32_t n = c[0], first = GetU16(c + 1);
        // Each cell's run must lie within the circles.
        if (first + n > total) {
            grid->cells.SetCount(0);
            grid->circles.SetCount(0);
            grid->columns = grid->rows = 0;
            return false;
        }
        grid->cells[uint32_t(i)] = PathObstacleCell{n, n ? grid->circles.Ptr() + first : nullptr};
    }
    grid->columns = columns;
    grid->rows = rows;
    *cursor = p;
    return true;
}

namespace {

// The cell of a point inside the rectangle, or null outside the grid.
const PathObstacleCell *CellAt(const PathObstacleGrid *grid, const MapRect &rect, float x, float y) {
    // Floors before any conversion to unsigned: a point just left of x0 gives -1 and is rejected,
    // where plain truncation would put it in column 0.
    const float fc = std::floor((x - rect.x0) / PATH_OBSTACLE_CELL);
    const float fr = std::floor((rect.y1 - y) / PATH_OBSTACLE_CELL);
    // The negated form also sends NaN to null, and the range is settled before the casts below.
    if (!(fc >= 0 && fr >= 0 && fc < float(grid->columns) && fr < float(grid->rows)))
        return nullptr;
    const uint32_t column = uint32_t(fc), row = uint32_t(fr);
    if (size_t(row) * grid->columns + column >= grid->cells.Count())
        return nullptr;
    return &grid->cells[row * grid->columns + column];
}

}  // namespace

// Looks at a single cell, which is enough because a circle is filed in the cells it covers, not
// just in that of its centre. Points on the rectangle's border count as outside.
bool PathObstacleTestPoint(const PathObstacleGrid *grid, const MapRect &rect, float x, float y) {
    ASSERT(grid);
    if (!(x > rect.x0 && x < rect.x1 && y > rect.y0 && y < rect.y1))
        return false;
    const PathObstacleCell *cell = CellAt(grid, rect, x, y);
    if (!cell)
        return false;
    for (uint32_t i = 0; i < cell->count; ++i) {
        const PathCircle &c = cell->first[i];
        const float dx = x - c.x, dy = y - c.y;
        // Strict, so a point on the rim is free: radius 50 at distance 50 compares 2500 > 2500.
        if (c.radius * c.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

// Returns the travel up to contact as a multiple of direction, which is a distance only if
// direction has unit length. 0 means the mover already overlaps a circle; infinity means no
// contact, with the centre at infinity and radius 0.
float PathObstacleRayGrid(const PathObstacleGrid *grid, const MapRect &rect, const MathVec2 &start,
                          const MathVec2 &direction, float moverRadius, const MapRect &search, MathVec2 *obstacleCenter,
                          float *obstacleRadius) {
    ASSERT(grid);
    ASSERTMSG(obstacleCenter, "obstacleCenter");
    ASSERTMSG(obstacleRadius, "obstacleRadius");
    constexpr float INF = std::numeric_limits<float>::infinity();
    *obstacleCenter = MathVec2{INF, INF};
    *obstacleRadius = 0;
    // Without a direction there is no travel, and dd, the divisor in the contact formula, would be
    // zero.
    if (direction.x == 0 && direction.y == 0)
        return INF;
    if (!grid->columns || !grid->rows || grid->cells.Count() < grid->columns * grid->rows)
        return INF;

    GridWalker walker;
    GridWalkInit(&walker, GridWalkRect{rect.x0, rect.y0, rect.x1, rect.y1}, grid->columns, grid->rows);
    if (!GridWalkBeginBounded(&walker, start, direction, GridWalkRect{search.x0, search.y0, search.x1, search.y1}))
        return INF;

    const float dd = direction.x * direction.x + direction.y * direction.y;
    float best = INF;
    do {
        const uint32_t column = walker.cell[0], row = walker.cell[1];
        if (column >= grid->columns || row >= grid->rows)
            break;
        const PathObstacleCell &cell = grid->cells[row * grid->columns + column];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathCircle &c = cell.first[i];
            const float vx = start.x - c.x, vy = start.y - c.y;
            const float o = vx * direction.x + vy * direction.y;
            // Tested before the overlap check, so a mover that stands in a circle but heads away
            // from its centre is not held by it.
            if (o >= 0)
                continue;  // moving away from its centre
            const float reach = moverRadius + c.radius;
            const float vv = vx * vx + vy * vy;
            if (reach * reach > vv) {
                // The mover already overlaps it.
                *obstacleCenter = MathVec2{c.x, c.y};
                *obstacleRadius = c.radius;
                return 0;
            }
            // Solves |v + t * direction| = reach and takes the smaller root, the first touch. For
            // v (-10, 0), direction (2, 0) and reach 4: o = -20, dd = 4, rest = 84, disc = 64, so
            // t = (20 - 8) / 4 = 3 and the mover stops 4 from the centre.
            const float rest = vv - reach * reach;
            float t = INF;
            const float disc = o * o - dd * rest;
            // A path that merely grazes the circle has disc 0 and counts as a miss.
            if (disc > 0)
                t = (-o - std::sqrt(disc)) / dd;
            if (t < best) {
                best = t;
                *obstacleCenter = MathVec2{c.x, c.y};
                *obstacleRadius = c.radius;
            }
        }
        if (best < INF)
            return best;
    } while (GridWalkNext(&walker));
    return INF;
}
