// Temporary definition until the ground tile map lands on this branch;
// deleted at merge. Weak, so a merge of the real one links before this file
// goes.
#include "engine/map/path/pathint.h"

namespace {

bool Inside(const PathTrapezoid &t, float x, float y) {
    if (y > t.topY || y < t.bottomY)
        return false;
    const float h = t.topY - t.bottomY;
    const float f = h > 0 ? (y - t.bottomY) / h : 1.0f;
    const float left = t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
    const float right = t.bottomXRight + (t.topXRight - t.bottomXRight) * f;
    return x >= left && x <= right;
}

}  // namespace

// ---------------------------------------------------------------------------
// The ground's walkable tiles: a tile whose centre a ground trapezoid holds.

__attribute__((weak)) void PathGroundTileMap(const CPath *path, const MathVec2 &origin, const uint32_t tileDims[2],
                                             uint8_t *tiles) {
    const CPathStaticData *d = path->staticData;
    if (!d->map.Count())
        return;
    const PathMap &m = d->map[0];
    for (uint32_t j = 0; j < tileDims[1]; ++j) {
        for (uint32_t i = 0; i < tileDims[0]; ++i) {
            const float x = origin.x + 96.0f * float(i) + 48.0f, y = origin.y - 96.0f * float(j) - 48.0f;
            for (uint32_t k = 0; k < m.trapezoidCount; ++k) {
                if (Inside(m.trapezoids[k], x, y)) {
                    tiles[j * tileDims[0] + i] = 0;
                    break;
                }
            }
        }
    }
}
