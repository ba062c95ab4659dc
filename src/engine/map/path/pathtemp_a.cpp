// Temporary: stands in for functions of the path code not written yet, until
// the branches meet. Weak, so a branch that merges this one with the real
// definitions links without removing this file first.
#include "engine/map/path/pathint.h"

#include "engine/map/services/mschunk.h"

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
