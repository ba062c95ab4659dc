// The box quadtree of a chunk: box 0 is the chunk, the children of b are
// 4b + 1 .. 4b + 4 (top-left, top-right, bottom-left, bottom-right), down to
// boxes of one cell. Neighbours wrap around the chunk so that a border box
// names its neighbour's number in the adjacent chunk. The boxes of one size
// are also strung on a closed Moore curve, the order in which leaves are
// drawn.
#include "engine/map/terrain/trnlod.h"

#include <algorithm>

TrnPoint s_triSquareOrigin[TRN_TRIANGLES];
int32_t s_boxSize[TRN_BOXES + 1];
TrnPoint s_boxOrigin[TRN_BOXES];
int32_t s_boxNeighbor[DIRECTIONS][TRN_BOXES + 1];
int32_t s_boxOnBorder[DIRECTIONS][TRN_BOXES + 1];
int32_t s_boxBorderMask[TRN_BOXES + 1];
int32_t s_boxTriBitOffset[TRN_BOXES + 1];
int32_t s_boxTriPair[TRN_BOXES][2];
uint8_t s_boxCurveFirst[TRN_SPLITTABLE_BOXES];
int32_t s_boxCurveNext[TRN_BOXES + 1];

// Indexed by 2 · (sibling position) + (t AND 1); box 0 counts as position 3.
const uint32_t s_edgeOfTriangle[8] = {
    EDGE_LEFT, EDGE_TOP, EDGE_TOP, EDGE_RIGHT, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT, EDGE_BOTTOM,
};

namespace {

constexpr int32_t SIDE = 32;
constexpr uint32_t BOX_DEPTHS = 6;  // sizes 32, 16, 8, 4, 2, 1

uint32_t DepthFirstBox(uint32_t depth) {
    return ((1u << (2 * depth)) - 1) / 3;
}

// Box of a depth whose top-left corner is (x, y), wrapped around the chunk.
int32_t BoxAt(const int32_t *boxAtCell, uint32_t depth, int32_t x, int32_t y) {
    int32_t size = SIDE >> depth;
    int32_t perRow = 1 << depth;
    x = (x + SIDE) % SIDE;
    y = (y + SIDE) % SIDE;
    return boxAtCell[DepthFirstBox(depth) + uint32_t((y / size) * perRow + x / size)];
}

// Hilbert refinement: a box entered at corner `entry` and left at the
// adjacent corner `exit` visits its children entry, entry', exit', exit,
// where ' is the corner across the other axis. Corners are child positions
// (bit 0: right half, bit 1: bottom half).
void CurveVisit(uint32_t box, uint32_t depth, uint32_t entry, uint32_t exit, int32_t *order[BOX_DEPTHS]) {
    *order[depth]++ = int32_t(box);
    if (depth + 1 == BOX_DEPTHS)
        return;
    uint32_t across = (entry ^ exit) ^ 3;
    uint32_t entry2 = entry ^ across, exit2 = exit ^ across;
    s_boxCurveFirst[box] = uint8_t(entry);
    CurveVisit(4 * box + 1 + entry, depth + 1, entry, entry2, order);
    CurveVisit(4 * box + 1 + entry2, depth + 1, entry, exit, order);
    CurveVisit(4 * box + 1 + exit2, depth + 1, entry, exit, order);
    CurveVisit(4 * box + 1 + exit, depth + 1, exit2, exit, order);
}

}  // namespace

void TrnBoxTablesInit() {
    int32_t boxAtCell[TRN_BOXES];
    s_boxSize[0] = SIDE;
    s_boxOrigin[0] = {0, 0};
    s_boxTriBitOffset[0] = 0;
    boxAtCell[0] = 0;
    for (uint32_t depth = 1; depth < BOX_DEPTHS; ++depth) {
        for (uint32_t b = DepthFirstBox(depth); b < DepthFirstBox(depth + 1); ++b) {
            uint32_t parent = (b - 1) / 4, k = (b - 1) % 4;
            int32_t size = SIDE >> depth;
            s_boxSize[b] = size;
            s_boxOrigin[b] = {s_boxOrigin[parent].x + int32_t(k & 1) * size,
                              s_boxOrigin[parent].y + int32_t(k >> 1) * size};
            s_boxTriBitOffset[b] = s_boxTriBitOffset[parent] + int32_t(k) * 4 * size * size;
            uint32_t perRow = 1u << depth;
            boxAtCell[DepthFirstBox(depth) + uint32_t(s_boxOrigin[b].y / size) * perRow +
                      uint32_t(s_boxOrigin[b].x / size)] = int32_t(b);
        }
    }
    s_boxSize[TRN_BOXES] = 0;

    for (uint32_t depth = 0; depth < BOX_DEPTHS; ++depth) {
        for (uint32_t b = DepthFirstBox(depth); b < DepthFirstBox(depth + 1); ++b) {
            TrnPoint o = s_boxOrigin[b];
            int32_t size = s_boxSize[b];
            s_boxNeighbor[0][b] = BoxAt(boxAtCell, depth, o.x - size, o.y);
            s_boxNeighbor[1][b] = BoxAt(boxAtCell, depth, o.x + size, o.y);
            s_boxNeighbor[2][b] = BoxAt(boxAtCell, depth, o.x, o.y - size);
            s_boxNeighbor[3][b] = BoxAt(boxAtCell, depth, o.x, o.y + size);
            s_boxOnBorder[0][b] = o.x == 0;
            s_boxOnBorder[1][b] = o.x + size == SIDE;
            s_boxOnBorder[2][b] = o.y == 0;
            s_boxOnBorder[3][b] = o.y + size == SIDE;
            s_boxBorderMask[b] = 0;
            for (uint32_t d = 0; d < DIRECTIONS; ++d)
                s_boxBorderMask[b] |= s_boxOnBorder[d][b] << d;
        }
    }

    // Each triangle's aligned square; on level 2·depth that square is a box,
    // which the triangle and its base neighbour tile.
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t) {
        const TrnTriVerts &tri = s_triVerts[t];
        int32_t xs[3] = {s_vertCoords[tri.apex].x, s_vertCoords[tri.first].x, s_vertCoords[tri.second].x};
        int32_t ys[3] = {s_vertCoords[tri.apex].y, s_vertCoords[tri.first].y, s_vertCoords[tri.second].y};
        int32_t span = s_triSpan[t];
        s_triSquareOrigin[t] = {*std::min_element(xs, xs + 3) / span * span,
                                *std::min_element(ys, ys + 3) / span * span};
    }
    for (uint32_t depth = 0; depth < BOX_DEPTHS; ++depth) {
        uint32_t first = (2u << (2 * depth)) - 2, last = (2u << (2 * depth + 1)) - 2;
        for (uint32_t t = first; t < last; ++t) {
            int32_t b = BoxAt(boxAtCell, depth, s_triSquareOrigin[t].x, s_triSquareOrigin[t].y);
            const TrnTriVerts &tri = s_triVerts[t];
            int32_t left = s_boxOrigin[b].x;
            int32_t onLeft = (s_vertCoords[tri.apex].x == left) + (s_vertCoords[tri.first].x == left) +
                             (s_vertCoords[tri.second].x == left);
            s_boxTriPair[b][onLeft == 2 ? 0 : 1] = int32_t(t);
        }
    }
}

void TrnBoxCurveInit() {
    int32_t orderStore[TRN_BOXES];
    int32_t *order[BOX_DEPTHS];
    for (uint32_t depth = 0; depth < BOX_DEPTHS; ++depth)
        order[depth] = orderStore + DepthFirstBox(depth);

    // Box 0 walks its quadrants clockwise from the top-left; the curve
    // enters and leaves the top ones at their bottom corners and the bottom
    // ones at their top corners, closing on the chunk's left side.
    *order[0]++ = 0;
    s_boxCurveFirst[0] = 0;
    CurveVisit(1, 1, 2, 3, order);
    CurveVisit(2, 1, 2, 3, order);
    CurveVisit(4, 1, 1, 0, order);
    CurveVisit(3, 1, 1, 0, order);

    for (uint32_t depth = 0; depth < BOX_DEPTHS; ++depth) {
        uint32_t first = DepthFirstBox(depth), end = DepthFirstBox(depth + 1);
        ASSERT(order[depth] == orderStore + end);
        for (uint32_t i = first; i < end; ++i)
            s_boxCurveNext[orderStore[i]] = orderStore[i + 1 < end ? i + 1 : first];
    }
    s_boxCurveNext[TRN_BOXES] = 0;
}

// Whichever table file is linked first, both are filled before use.
[[maybe_unused]] static const bool s_boxTablesBuilt = (TrnLodTablesInit(), true);
