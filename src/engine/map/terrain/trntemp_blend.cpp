// Temporary: the corner-mask table until the tile textures bring theirs.
#include "engine/map/terrain/trnint.h"

namespace {
constexpr uint16_t R = TRN_TILE_ROT;
constexpr uint16_t N = TRN_TILE_NONE;
}  // namespace

const uint16_t tileVar[16][2] = {
    {0 | R, 0}, {3 | R, N}, {1, N},     {0 | R, N}, {1 | R, N}, {2, N},     {1 | R, 1}, {2, 1},
    {3, N},     {3 | R, 3}, {2 | R, N}, {0 | R, 3}, {0, N},     {0, 3 | R}, {0, 1},     {2 | R, 2},
};
