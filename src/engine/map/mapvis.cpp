// Visibility levels: a conservative horizon test over a coarse grid of
// terrain height ranges around the camera. Heights are kept per block (2 × 2
// tiles) as {top, solid}; z grows downwards, so top is the smallest z. The
// sweep traces rays from the camera block to every block of the window's
// perimeter and is redone only when the camera changes block, rises or the
// water plane moves; the frustum and the level pyramid every update.
#include "engine/map/mapvis.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapiter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grcull.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/mapint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr float TILE = 96.0f;
constexpr float BLOCK = 192.0f;
constexpr int32_t MAP_CHUNK_SIZE = 32;
constexpr int32_t BLOCKS_PER_CHUNK_X = 16, BLOCKS_PER_CHUNK_Y = 16;
// The window is 25 chunks wide (800 tiles / 32) and the camera's chunk is the middle one, so
// camera blocks run from 12 × 16 = 192 to 207 on each axis.
constexpr int32_t CAMERA_CHUNK_X = 12, CAMERA_CHUNK_Y = 12;
constexpr int32_t WINDOW_TILES = MAP_CX * 2;
// One more than the 25 chunks of a window side, so two chunks of the same window never share a
// slot under the modulo addressing.
constexpr int32_t CACHE_SIDE = 26;
// A ray that meets a hidden block in fewer steps than this makes MapVisSweep trace the other side
// of the target block as well.
constexpr int32_t NEAR_STEPS = 10;
// The sweep looks from this far above the eye, so it stays valid until the eye has risen by more
// than that.
constexpr float RISE = 50.0f;
constexpr float DEFAULT_MARGIN = 240.0f;
constexpr float INF = std::numeric_limits<float>::infinity();
// Finite, so that it differs from the -INF of the window's edge: both end a ray, but only a block
// beyond the map can still show water.
constexpr float BEYOND_MAP = -FLT_MAX;

// Heights of one map chunk, kept while the window moves. The slot is identified by chunk
// coordinates alone, not by map, so a change of map needs MapVisReset. top is the smallest top of
// its blocks.
struct ChunkSlot {
    MapVisBlock blocks[BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y];
    float top;
    bool valid;
    int32_t x, y;
};

// A point of the block grid, where corner (x, y) is shared by blocks x - 1 and x, y - 1 and y.
// Rays run from corner to corner; the same type holds block offsets.
struct Corner {
    int32_t x, y;
};

// The part of the window that lies on the map, in tiles, with the end exclusive. The window origin
// itself goes negative near the map's low edges.
MapTileRect s_intersection{};
int32_t s_originX = 0, s_originY = 0;  // window origin in tiles
bool s_originSet = false;
float s_originWorldX = 0, s_originWorldY = 0;
// The block height grid with guard rows above and below. A row's entries
// 400-415 and the guards hold the window-edge value, so a ray stepping one
// block past the grid sees what it sees at the edge and needs no clamping;
// block (x, y) is entry y × 416 + x, as is its bit in a sweep bitmap.
constexpr int32_t STRIDE = int32_t(MAP_VIS_ROW_ENTRIES);
// Tops and solids apart: a ray reads every top it passes, a solid only
// where it sees a block.
float s_topStore[(MAP_CY + 3) * MAP_VIS_ROW_ENTRIES];
float s_solidStore[(MAP_CY + 3) * MAP_VIS_ROW_ENTRIES];
float *const s_top = s_topStore + 2 * STRIDE;
float *const s_solid = s_solidStore + 2 * STRIDE;

void SetBlock(int32_t index, float top, float solid) {
    s_top[index] = top;
    s_solid[index] = solid;
}
ChunkSlot s_cache[CACHE_SIDE * CACHE_SIDE];
// The smallest top of the loaded chunks; INF means that no heights are loaded and makes the next
// update build them.
float s_highest = INF;
int32_t s_lastBx = -1, s_lastBy = -1;
float s_lastH0 = INF, s_lastWater = 0;
float s_margin = DEFAULT_MARGIN;
bool s_visDataOn = true;
// Type 0 holds the blocks seen, type 1 those that show water. Both are independent of the view
// direction; the frustum is applied only when level 0 is copied out.
uint32_t s_sweep[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
std::vector<uint32_t> s_level[MAP_VIS_TYPES][MAP_VIS_LEVELS];
uint8_t s_reduce[65536];
GrCullSpan s_spans[MAP_CY];
bool s_initialised = false;
uint32_t s_chunkFills = 0;

// Sweep state shared by the rays of one sweep.
float s_h0 = 0, s_limit = 0, s_water = 0;

uint32_t LevelSide(uint32_t level) {
    return MAP_CX >> level;
}
uint32_t LevelRowWords(uint32_t level) {
    return (LevelSide(level) + 31) / 32;
}

// No camera block is -1 and every finite eye height is below INF, so the next update has to sweep
// again.
void InvalidateSweep() {
    s_lastBx = s_lastBy = -1;
    s_lastH0 = INF;
}

// Fills a slot from the terrain's vertices. A chunk of 32 tiles needs 33 vertices a side, as the
// last block shares its far edge with the next chunk: block 15 reads columns 30, 31 and 32.
// Vertices the iterator doesn't deliver stay at the zero level.
void FillChunk(const CMapData *map, ChunkSlot *slot, int32_t cx, int32_t cy) {
    constexpr int32_t V = MAP_CHUNK_SIZE + 1;
    float vertex[V * V];
    std::fill(vertex, vertex + V * V, 0.0f);
    MapGridIter it;
    const MapTileRect rect{uint32_t(cx * MAP_CHUNK_SIZE), uint32_t(cy * MAP_CHUNK_SIZE), uint32_t(cx * MAP_CHUNK_SIZE + V),
                           uint32_t(cy * MAP_CHUNK_SIZE + V)};
    ++s_chunkFills;
    MapTerrainTilesBegin(&it, rect);
    if (it.current) {
        do {
            const int32_t x = int32_t(it.x) - int32_t(rect.x0), y = int32_t(it.y) - int32_t(rect.y0);
            if (x >= 0 && x < V && y >= 0 && y < V) {
                float h;
                std::memcpy(&h, it.current, sizeof h);
                // Below the zero level counts as the zero level (water hides it).
                vertex[y * V + x] = h > 0.0f ? 0.0f : h;
            }
        } while (MapGridIterNext(&it));
    }
    for (int32_t by = 0; by < BLOCKS_PER_CHUNK_Y; ++by) {
        for (int32_t bx = 0; bx < BLOCKS_PER_CHUNK_X; ++bx) {
            const float *v = vertex + 2 * by * V + 2 * bx;
            float lo = v[0], hi = v[0];
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    lo = std::min(lo, v[j * V + i]);
                    hi = std::max(hi, v[j * V + i]);
                }
            }
            // The margin lifts the top only, so a block is judged hidden later than its bare
            // ground would be, while solid, its lowest vertex, is what may hide others. Neither
            // choice hides too much.
            slot->blocks[by * BLOCKS_PER_CHUNK_X + bx] = {lo - s_margin, hi};
        }
    }
    if (map->visData && s_visDataOn)
        MapVisDataApply(map->visData, uint32_t(cx), uint32_t(cy), slot->blocks);
    // After the vis data: raised tops must also raise the chunk's top, or a
    // ray would stop before reaching them.
    float top = INF;
    for (const MapVisBlock &b : slot->blocks)
        top = std::min(top, b.top);
    slot->top = top;
    slot->valid = true;
    slot->x = cx;
    slot->y = cy;
}

// Rebuilds the whole grid for the current origin and intersection, which must be set before.
// Everything starts as window edge, the window is then marked as beyond the map, and chunks
// overwrite the part on the map. Chunks already cached are only copied.
void MapVisBuildHeights(const CMapData *map) {
    s_highest = INF;
    std::fill(std::begin(s_topStore), std::end(s_topStore), -INF);
    std::fill(std::begin(s_solidStore), std::end(s_solidStore), -INF);
    for (int32_t y = 0; y < int32_t(MAP_CY); ++y) {
        std::fill(s_top + y * STRIDE, s_top + y * STRIDE + MAP_CX, BEYOND_MAP);
        std::fill(s_solid + y * STRIDE, s_solid + y * STRIDE + MAP_CX, BEYOND_MAP);
    }
    const int32_t cx0 = int32_t(s_intersection.x0) / MAP_CHUNK_SIZE;
    const int32_t cy0 = int32_t(s_intersection.y0) / MAP_CHUNK_SIZE;
    // Rounded up, so a map that ends inside a chunk still gets that chunk whole.
    const int32_t cx1 = (int32_t(s_intersection.x1) + MAP_CHUNK_SIZE - 1) / MAP_CHUNK_SIZE;
    const int32_t cy1 = (int32_t(s_intersection.y1) + MAP_CHUNK_SIZE - 1) / MAP_CHUNK_SIZE;
    for (int32_t cy = cy0; cy < cy1; ++cy) {
        for (int32_t cx = cx0; cx < cx1; ++cx) {
            ChunkSlot &slot = s_cache[(cy % CACHE_SIDE) * CACHE_SIDE + cx % CACHE_SIDE];
            if (!slot.valid || slot.x != cx || slot.y != cy)
                FillChunk(map, &slot, cx, cy);
            const int32_t wx = (cx * MAP_CHUNK_SIZE - s_originX) / 2;
            const int32_t wy = (cy * MAP_CHUNK_SIZE - s_originY) / 2;
            for (int32_t j = 0; j < BLOCKS_PER_CHUNK_Y; ++j) {
                const MapVisBlock *source = &slot.blocks[j * BLOCKS_PER_CHUNK_X];
                for (int32_t i = 0; i < BLOCKS_PER_CHUNK_X; ++i)
                    SetBlock((wy + j) * STRIDE + wx + i, source[i].top, source[i].solid);
            }
            s_highest = std::min(s_highest, slot.top);
        }
    }
    // The outermost ring goes last, over the chunk data, so that each ray ends at the window's
    // border even where the map continues.
    for (int32_t i = 0; i < int32_t(MAP_CX); ++i) {
        SetBlock(i, -INF, -INF);
        SetBlock((int32_t(MAP_CY) - 1) * STRIDE + i, -INF, -INF);
        SetBlock(i * STRIDE, -INF, -INF);
        SetBlock(i * STRIDE + int32_t(MAP_CX) - 1, -INF, -INF);
    }
}

// Marks of one ray gathered a word at a time: consecutive blocks mostly
// share a word, and a store per block would chain each mark on the last.
struct MarkBuffer {
    uint32_t *bits;
    int32_t word = -1;
    uint32_t pending = 0;
    // Only blocks inside the window get here, because the guard entries end a ray before it marks
    // anything. The index is therefore never negative.
    void Set(int32_t index) {
        const int32_t w = index >> 5;
        if (w != word) {
            Flush();
            word = w;
        }
        pending |= 1u << (index & 31);
    }
    // Must also be called after the last mark, or the marks of the final word are lost. With
    // nothing pending the initial word of -1 is never used as an index.
    void Flush() {
        if (pending)
            bits[word] |= pending;
        pending = 0;
    }
};

// Offsets of the two blocks tested per step, by quadrant and major axis.
struct RayOffsets {
    Corner first, second;
};
// Example for sx > 0, sy >= 0 with x as the major axis: a step from corner (5, 5) to (6, 5) tests
// block (5, 5), and a minor step on to (6, 6) then tests (5, 6).
const RayOffsets s_offsets[4][2] = {
    {{{-1, 0}, {-1, 0}}, {{0, -1}, {-1, 0}}},    // sx > 0, sy >= 0
    {{{0, 0}, {-1, -1}}, {{-1, -1}, {-1, -1}}},  // sy > 0, sx <= 0
    {{{0, -1}, {0, -1}}, {{-1, 0}, {0, -1}}},    // sx < 0, sy <= 0
    {{{-1, -1}, {0, 0}}, {{0, 0}, {0, 0}}},      // sy < 0, sx >= 0
};

// The ray's horizon: v is the height of the sight line at step n and slope its change per major
// step. Since z grows downwards, a smaller v is a higher horizon and hides more.
struct RayState {
    float v, slope;
    int32_t n;
    bool water;
    int32_t nearestHidden;
    // Copies of the sweep's values: the bitmap stores would otherwise force
    // reloads of the globals (the build does not assume strict aliasing).
    float h0, limit, waterPlane;
    const float *top, *solid;
    MarkBuffer seen, water1;
};

// False when the ray ends at this block.
inline bool TestBlock(RayState *r, int32_t index) {
    // The line passes at or above the block's top, so nothing of it shows. The ray goes on, since
    // a higher block may follow.
    if (r->v <= r->top[index]) {
        r->nearestHidden = std::min(r->nearestHidden, r->n);
        return true;
    }
    const float solid = r->solid[index];
    if (solid < r->v) {
        // The limit lies at least 1 above the highest top, so this is meant for the edge and
        // beyond-map values. Past the map a descending line still meets the water, which is marked
        // without marking the block as seen.
        if (solid <= r->limit) {
            if (solid == BEYOND_MAP && r->slope > 0)
                r->water1.Set(index);
            return false;
        }
        ASSERTMSG(r->n, "steps");
        // Solid ground above the line becomes the new horizon. With h0 = -100 and solid = -400 at
        // step 2 the slope is -150 and v = -400; at step 3 v = -550, so a block with top -500 is
        // hidden.
        r->slope = (solid - r->h0) / float(r->n);
        r->v = solid;
    }
    r->seen.Set(index);
    // Once the line has reached the water plane, the flag stays set and all blocks seen further
    // along this ray count as showing water.
    if (r->v >= r->waterPlane)
        r->water = true;
    if (r->water)
        r->water1.Set(index);
    return true;
}

// Returns the step of the nearest hidden block (INT32_MAX when none).
int32_t MapVisTraceRay(Corner s, Corner e) {
    const int32_t dx = e.x - s.x, dy = e.y - s.y;
    const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    uint32_t quadrant;
    if (sx > 0 && sy >= 0)
        quadrant = 0;
    else if (sy > 0 && sx <= 0)
        quadrant = 1;
    else if (sx < 0 && sy <= 0)
        quadrant = 2;
    else {
        ASSERTMSG(sy < 0, "dirSign.y < 0");
        ASSERTMSG(sx >= 0, "dirSign.x >= 0");
        quadrant = 3;
    }
    const RayOffsets &off = s_offsets[quadrant][xMajor ? 0 : 1];
    const int32_t major = xMajor ? std::abs(dx) : std::abs(dy);
    const int32_t minor = xMajor ? std::abs(dy) : std::abs(dx);
    const int32_t majorStep = xMajor ? sx : sy * STRIDE;
    const int32_t minorStep = xMajor ? sy * STRIDE : sx;
    const int32_t first = off.first.y * STRIDE + off.first.x;
    const int32_t second = off.second.y * STRIDE + off.second.x;

    // The infinite slope lifts v to INF on the first step, so the first block tested always sets
    // the horizon from its own solid height.
    RayState r{s_h0, INF, 0, false, INT32_MAX, s_h0, s_limit, s_water, s_top, s_solid, {s_sweep[0]}, {s_sweep[1]}};
    const float limit = s_limit;
    int32_t err = 0;
    int32_t corner = s.y * STRIDE + s.x;
    for (int32_t step = 0; step < major; ++step) {
        corner += majorStep;
        r.v += r.slope;
        ++r.n;
        // The limit is never below the eye in height terms, so a line that has reached it is level
        // or rising and stays above every loaded top: nothing further can be seen.
        if (r.v <= limit)
            break;
        if (!TestBlock(&r, corner + first))
            break;
        // The minor distance never exceeds the major one, so there is at most one minor step per
        // major step. For 4 × 2 blocks it falls on steps 2 and 4. Its block is tested with the
        // same v and n.
        err += minor;
        if (err >= major) {
            err -= major;
            corner += minorStep;
            if (!TestBlock(&r, corner + second))
                break;
        }
    }
    r.seen.Flush();
    r.water1.Flush();
    return r.nearestHidden;
}

// Fills both sweep bitmaps for a camera block; s_h0, s_water and the height grid must be current.
// Marks of all rays are combined, so a block stays hidden only if no ray saw it.
void MapVisSweep(int32_t bx, int32_t by) {
    std::memset(s_sweep, 0, sizeof s_sweep);
    s_limit = std::min(s_highest - 1.0f, s_h0);
    constexpr int32_t LAST = int32_t(MAP_CX) - 1;
    bool previousNear = false;
    auto visit = [&](int32_t x, int32_t y) {
        // a and b pick, by the target's direction, which corners of the camera and target blocks
        // the ray joins. For a target with x > bx and y > by, a = 0 and b = 1: the first ray runs
        // from (bx + 1, by) to (x, y + 1), the second from (bx, by + 1) to (x + 1, y).
        const int32_t a = (y < by || (y == by && x < bx)) ? 1 : 0;
        const int32_t b = (bx < x || (x == bx && y < by)) ? 1 : 0;
        const bool near = MapVisTraceRay({bx - a + 1, by - b + 1}, {x + a, y + b}) < NEAR_STEPS;
        // Near obstacles can hide one side of a block and not the other, so the second ray is
        // added there, and also for the target that follows such a one.
        if (near || previousNear)
            MapVisTraceRay({bx + a, by + b}, {x - a + 1, y - b + 1});
        previousNear = near;
    };
    // Once round the perimeter without a gap or repeat, starting and ending beside the camera's
    // row. Neighbours must follow each other because previousNear carries over from one target to
    // the next.
    int32_t x = LAST, y = by;
    for (; y < LAST; ++y)
        visit(x, y);
    ASSERTMSG(y == int32_t(MAP_CY) - 1, "occluder.y == MAP_CY - 1");
    for (; x > 0; --x)
        visit(x, y);
    for (; y > 0; --y)
        visit(x, y);
    for (; x < LAST; ++x)
        visit(x, y);
    for (; y < by; ++y)
        visit(x, y);
    // Every ray starts at a corner of the camera's block and tests only the
    // blocks after it: the block under the eye is seen by definition, and
    // shows water when its ground reaches the water plane.
    const int32_t camera = by * STRIDE + bx;
    s_sweep[0][camera >> 5] |= 1u << (camera & 31);
    if (s_solid[camera] >= s_water)
        s_sweep[1][camera >> 5] |= 1u << (camera & 31);
}

// Cuts the sweep down to the frustum's row spans, so turning the camera needs no new sweep. Spans
// may reach outside the window and are clamped; an empty one clears its row.
void MapVisBuildLevel0(uint32_t visType) {
    uint32_t *target = s_level[visType][0].data();
    const uint32_t *source = s_sweep[visType];
    uint32_t rows = 0;
    for (uint32_t y = 0; y < MAP_CY; ++y, ++rows) {
        const int32_t first = std::max(s_spans[y].first, 0);
        const int32_t end = std::min(s_spans[y].end, int32_t(MAP_CX));
        for (int32_t w = 0; w < int32_t(MAP_CX_DWORDS); ++w) {
            const int32_t lo = std::clamp(first - 32 * w, 0, 32);
            const int32_t hi = std::clamp(end - 32 * w, 0, 32);
            uint32_t mask = 0;
            // A span of 30 to 40 gives bits 30 and 31 in word 0 and bits 0 to 7 in word 1. A full
            // word is handled apart, as shifting 1u by 32 is undefined.
            if (hi > lo)
                mask = (hi == 32 ? ~0u : (1u << hi) - 1) & ~((1u << lo) - 1);
            *target++ = source[y * MAP_CX_DWORDS + uint32_t(w)] & mask;
        }
    }
    ASSERTMSG(rows == MAP_CY && target == s_level[visType][0].data() + s_level[visType][0].size(),
              "rows == MAP_CY");
}

// Halves a level in both directions: a cell is set when any of its four children is, so nothing
// visible is lost. The level below must be built first.
void BuildLevel(uint32_t visType, uint32_t level) {
    const std::vector<uint32_t> &src = s_level[visType][level - 1];
    std::vector<uint32_t> &dst = s_level[visType][level];
    const uint32_t srcWords = LevelRowWords(level - 1);
    const uint32_t rows = LevelSide(level);
    uint32_t *target = dst.data();
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t *a = src.data() + 2 * r * srcWords;
        const uint32_t *b = a + srcWords;
        for (uint32_t w = 0; w < srcWords; w += 2) {
            uint32_t out = uint32_t(s_reduce[a[w] >> 16] | s_reduce[b[w] >> 16]) << 8 |
                           (s_reduce[a[w] & 0xFFFF] | s_reduce[b[w] & 0xFFFF]);
            // Rows can have an odd number of words, as level 0 has 13, and the upper half of the
            // last target word then stays zero.
            if (w + 1 < srcWords) {
                const uint32_t hi = uint32_t(s_reduce[a[w + 1] >> 16] | s_reduce[b[w + 1] >> 16]) << 8 |
                                    (s_reduce[a[w + 1] & 0xFFFF] | s_reduce[b[w + 1] & 0xFFFF]);
                out |= hi << 16;
            }
            *target++ = out;
        }
    }
    ASSERTMSG(target == dst.data() + dst.size(), "target == (word *)s_level[visType][level].Term()");
}

}  // namespace

// Must run before MapVisUpdate. It sizes the level bitmaps and builds the table that joins each
// pair of 16 bits into one of 8: binary 1001 becomes 11, because both pairs hold a set bit.
void MapVisInit() {
    for (uint32_t i = 0; i < 65536; ++i) {
        uint8_t bits = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            if ((i >> (2 * k)) & 3)
                bits |= uint8_t(1u << k);
        }
        s_reduce[i] = bits;
    }
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t cols = LevelSide(level), rows = LevelSide(level);
            ASSERTMSG(cols << level == MAP_CX, "cols << level == MAP_CX");
            ASSERTMSG(rows << level == MAP_CY, "rows << level == MAP_CY");
            s_level[t][level].assign(size_t(rows) * LevelRowWords(level), 0);
        }
    }
    s_initialised = true;
    MapVisReset();
}

// Swapping with an empty vector releases the storage, which clear() need not do. Pointers from
// MapVisGetLevel are invalid from here on.
void MapVisShutdown() {
    MapVisDebugFree();
    for (auto &levels : s_level) {
        for (auto &level : levels)
            std::vector<uint32_t>().swap(level);
    }
    s_initialised = false;
}

// Returns the chunks filled since the last call and restarts the count at zero.
uint32_t MapVisTakeChunkFills() {
    return std::exchange(s_chunkFills, 0u);
}

// Drops cached heights and forces a rebuild and a sweep on the next update. The level bitmaps keep
// their last contents until then, and the margin returns to its default.
void MapVisReset() {
    for (ChunkSlot &slot : s_cache)
        slot.valid = false;
    s_highest = INF;
    s_originSet = false;
    InvalidateSweep();
    s_margin = DEFAULT_MARGIN;
}

// The cached heights include the vis data, so they must be discarded; the reset also puts the
// margin back to its default.
void MapVisToggleVisData() {
    s_visDataOn = !s_visDataOn;
    MapVisReset();
}

// Applies to chunks filled from now on; cached ones keep the margin they were built with. Set it
// after a MapVisReset, which would overwrite it.
void MapVisSetMargin(float margin) {
    s_margin = margin;
}

float MapVisGetMargin() {
    return s_margin;
}

// Brings the levels up to date for an eye position. changed reports a new height grid or sweep,
// not a mere turn of the frustum. Without a current map both results are 0 and the levels stay as
// they were.
void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterPlane, uint32_t *changed, uint32_t *waterVisible) {
    ASSERTMSG(s_initialised, "s_initialised");
    *changed = 0;
    *waterVisible = 0;
    const CMapData *map = MapGetCurrent();
    if (!map)
        return;
    const MapParams &p = map->params;
    const float x = std::clamp(eyeX, p.x0, p.x1);
    const float y = std::clamp(eyeY, p.y0, p.y1);
    // Tile columns grow with world x, rows against world y. With x0 = -3072 an eye at x = 0 is in
    // tile 32.
    const int32_t tx = int32_t(std::floor((x - p.x0) / TILE));
    const int32_t ty = int32_t(std::floor((p.y1 - y) / TILE));

    // The origin moves by whole chunks. Tile 32 is in chunk 1, so the origin is (1 - 12) × 32 =
    // -352, and the camera is 384 tiles into the window, which is block 192.
    const int32_t ox = (tx / MAP_CHUNK_SIZE - CAMERA_CHUNK_X) * MAP_CHUNK_SIZE;
    const int32_t oy = (ty / MAP_CHUNK_SIZE - CAMERA_CHUNK_Y) * MAP_CHUNK_SIZE;
    const int32_t widthTiles = int32_t(std::lround((p.x1 - p.x0) / TILE));
    const int32_t heightTiles = int32_t(std::lround((p.y1 - p.y0) / TILE));
    s_intersection = {uint32_t(std::max(ox, 0)), uint32_t(std::max(oy, 0)),
                      uint32_t(std::max(0, std::min(widthTiles, ox + WINDOW_TILES))),
                      uint32_t(std::max(0, std::min(heightTiles, oy + WINDOW_TILES)))};

    if (!s_originSet || ox != s_originX || oy != s_originY || s_highest == INF) {
        s_originX = ox;
        s_originY = oy;
        s_originSet = true;
        s_originWorldX = p.x0 + float(ox) * TILE;
        s_originWorldY = p.y1 - float(oy) * TILE;
        MapVisBuildHeights(map);
        InvalidateSweep();
        *changed = 1;
    }

    auto cameraBlock = [](int32_t d) { return d >= WINDOW_TILES - 2 ? int32_t(MAP_CX) - 2 : std::max(d / 2, 1); };
    const int32_t bx = cameraBlock(tx - ox), by = cameraBlock(ty - oy);
    ASSERTMSG(bx >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X, "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(by >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y, "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERTMSG(bx < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X, "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(by < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y, "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");

    // A higher viewpoint sees more, so the old sweep still serves an eye that sinks or rises by up
    // to RISE. Swept for an eye at -100, it holds down to -150 and is redone above that.
    if (bx != s_lastBx || by != s_lastBy || eyeZ < s_lastH0 || waterPlane != s_lastWater) {
        s_lastBx = bx;
        s_lastBy = by;
        s_lastH0 = eyeZ - RISE;
        s_lastWater = waterPlane;
        *changed = 1;
        s_h0 = s_lastH0;
        s_water = waterPlane;
        MapVisSweep(bx, by);
    }

    GrCullFrustumRows({BLOCK, BLOCK}, {0, int32_t(MAP_CY)}, s_spans, nullptr,
                      {s_originWorldX, s_originWorldY}, true);

    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        MapVisBuildLevel0(t);
        for (uint32_t level = 1; level < MAP_VIS_LEVELS; ++level)
            BuildLevel(t, level);
    }
    // Every set bit of level 0 survives into the coarsest level, so testing its few words is
    // enough.
    for (uint32_t word : s_level[1][MAP_VIS_LEVELS - 1]) {
        if (word) {
            *waterVisible = 1;
            break;
        }
    }
}

// The pointer leads into the live bitmap, which the next update overwrites in place. Each row
// starts on a new word, LevelRowWords(level) words after the last; end may be null.
const uint32_t *MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t **end) {
    ASSERTMSG(visType < MAP_VIS_TYPES, "visType < MAP_VIS_TYPES");
    ASSERTMSG(level < MAP_VIS_LEVELS, "level < MAP_VIS_LEVELS");
    const std::vector<uint32_t> &bits = s_level[visType][level];
    if (end)
        *end = bits.data() + bits.size();
    return bits.data();
}

const uint32_t *MapVisGetMap(uint32_t kind, uint32_t level, const uint32_t **end) {
    return MapVisGetLevel(kind, level, end);
}

// Lasts only until the next update with a current map.
void MapVisSetAllVisible() {
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t side = LevelSide(level), words = LevelRowWords(level);
            uint32_t *row = s_level[t][level].data();
            for (uint32_t r = 0; r < side; ++r, row += words) {
                for (uint32_t w = 0; w < words; ++w) {
                    // The bits past the row's end stay zero: level 1 has 200 cells in 7 words, so
                    // its last word gets 200 - 192 = 8 bits.
                    const uint32_t bits = std::min(32u, side - 32 * w);
                    row[w] = bits == 32 ? ~0u : (1u << bits) - 1;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Inspection for tests, the debug view and the benchmark.

MapVisBlock MapVisGetHeight(uint32_t x, uint32_t y) {
    // Takes block coordinates in the window, not on the map; guard entries can't be reached.
    ASSERTMSG(x < MAP_CX && y < MAP_CY, "x < MAP_CX && y < MAP_CY");
    const int32_t index = int32_t(y) * STRIDE + int32_t(x);
    return {s_top[index], s_solid[index]};
}

float MapVisGetHighest() {
    return s_highest;
}

// The bits before the frustum is applied.
const uint32_t *MapVisGetSweep(uint32_t visType) {
    return s_sweep[visType];
}

void MapVisGetWindow(int32_t *originX, int32_t *originY, MapTileRect *intersection, int32_t *cameraX,
                     int32_t *cameraY) {
    *originX = s_originX;
    *originY = s_originY;
    *intersection = s_intersection;
    *cameraX = s_lastBx;
    *cameraY = s_lastBy;
}

// The spans as the culling gave them, not yet clamped to the window.
const GrCullSpan *MapVisGetSpans() {
    return s_spans;
}

// ---------------------------------------------------------------------------
// Debug view.

namespace {

constexpr uint16_t DEBUG_EMPTY = 0x5555;
constexpr uint16_t DEBUG_WATER = 13201;
// Stands in for a tile's texture colour until the terrain textures are loaded.
constexpr uint16_t DEBUG_GROUND = 0x7BEF;
// Gives up to 33 × 33 boxes. The camera block lies between 192 and 207, so the range stays inside
// the window without clamping.
constexpr int32_t DEBUG_BOX_REACH = 16;
constexpr uint32_t DEBUG_VISIBLE = 0xFF00FF00, DEBUG_HIDDEN = 0xFFFF0000, DEBUG_CAMERA = 0xFF0000FF;

uint16_t s_debugImage[MAP_VIS_DEBUG_CY * MAP_VIS_DEBUG_CX];
std::vector<uint16_t> s_shade;  // 65536 entries once built
HGrTexture s_debugTexture = nullptr;
HGrMaterial s_debugQuadMaterial = nullptr;
HGrMaterial s_debugBoxMaterial = nullptr;
HGrModel s_debugQuad = nullptr;
HGrModel s_debugBoxes = nullptr;

void BuildShadeTable() {
    s_shade.resize(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
        const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        // Green has six bits and so counts double in the red and blue sums. Each channel blends in
        // the others at about half brightness: white (31, 63, 31) becomes (15, 31, 15).
        const uint32_t r2 = (g + 4 * r + 2 * b) >> 4, g2 = (2 * (g + r + b)) >> 3, b2 = (g + 2 * r + 4 * b) >> 4;
        s_shade[c] = uint16_t(r2 << 11 | g2 << 5 | b2);
    }
}

// One texel per 2 × 2 tiles from the window origin: water where the tile's
// corner lies below the water plane.
void MapVisDebugPaint(const CMapData *map) {
    std::fill(std::begin(s_debugImage), std::end(s_debugImage), DEBUG_EMPTY);
    const MapParams &p = map->params;
    const int32_t widthTiles = int32_t(std::lround((p.x1 - p.x0) / TILE));
    const int32_t heightTiles = int32_t(std::lround((p.y1 - p.y0) / TILE));
    const MapTileRect rect{uint32_t(std::max(s_originX, 0)), uint32_t(std::max(s_originY, 0)),
                           uint32_t(std::clamp(s_originX + 2 * int32_t(MAP_VIS_DEBUG_CX), 0, widthTiles)),
                           uint32_t(std::clamp(s_originY + 2 * int32_t(MAP_VIS_DEBUG_CY), 0, heightTiles))};
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    MapGridIter it;
    MapTerrainTilesBegin(&it, rect);
    if (!it.current)
        return;
    do {
        const int32_t tx = int32_t(it.x) - s_originX, ty = int32_t(it.y) - s_originY;
        // Only the even tile of each 2 × 2 group is painted. The continue still advances the
        // iterator, since that happens in the loop condition.
        if ((tx | ty) & 1)
            continue;
        const uint32_t xImage = uint32_t(tx / 2), yImage = uint32_t(ty / 2);
        ASSERTMSG(xImage < MAP_VIS_DEBUG_CX, "xImage < DEBUG_CX");
        ASSERTMSG(yImage < MAP_VIS_DEBUG_CY, "yImage < DEBUG_CY");
        float h;
        std::memcpy(&h, it.current, sizeof h);
        // Compares with the water plane of the last sweep, so an update has to come first.
        s_debugImage[yImage * MAP_VIS_DEBUG_CX + xImage] = h > s_lastWater ? DEBUG_WATER : DEBUG_GROUND;
    } while (MapGridIterNext(&it));
}

// Darkens the texels whose block is hidden at a level of vis type 0.
void MapVisDebugShade(uint32_t level) {
    const uint32_t levelMask = (1u << level) - 1;
    ASSERTMSG(!(MAP_VIS_DEBUG_CY & levelMask), "!(DEBUG_CY & levelMask)");
    const uint32_t *bits = s_level[0][level].data();
    const uint32_t words = LevelRowWords(level);
    for (uint32_t y = 0; y < MAP_VIS_DEBUG_CY; ++y) {
        const uint32_t *row = bits + (y >> level) * words;
        for (uint32_t x = 0; x < MAP_VIS_DEBUG_CX; ++x) {
            const uint32_t cell = x >> level;
            if (!((row[cell >> 5] >> (cell & 31)) & 1)) {
                uint16_t &texel = s_debugImage[y * MAP_VIS_DEBUG_CX + x];
                texel = s_shade[texel];
            }
        }
    }
}

void Close(HandleRec *rec) {
    HandleCloseSafe(rec);
}

}  // namespace

const uint16_t *MapVisDebugGetImage() {
    return s_debugImage;
}

// Rebuilds the debug models from the last update's results; it does nothing before the first sweep
// or without a map. Either list may be null.
void MapVisDebugDraw(TArray<HGrModel> *boxes, TArray<HGrModel> *quad) {
    const CMapData *map = MapGetCurrent();
    if (!map || s_lastBx < 0)
        return;
    if (s_shade.empty())
        BuildShadeTable();
    MapVisDebugPaint(map);
    // Blocks hidden even at the coarsest level are darkened twice, those hidden only at level 0
    // once, and visible ones not at all.
    MapVisDebugShade(0);
    MapVisDebugShade(MAP_VIS_LEVELS - 1);

    // The image as a one-level texture on a unit quad (one texel per 1/256).
    Close(HandleToRec(s_debugTexture));
    Close(HandleToRec(s_debugQuadMaterial));
    void *levels[1] = {s_debugImage};
    s_debugTexture = GrTextureCreate(levels, GR_FORMAT_RGB565, Coord2u{MAP_VIS_DEBUG_CX, MAP_VIS_DEBUG_CY}, 1,
                                     GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t op = 0, flags = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
    const int32_t coords = 0, transform = -1;
    s_debugQuadMaterial = GrMaterialCreate(1, &s_debugTexture, &op, &flags, &coords, &transform, 0, GR_SORT_DEFAULT);
    Close(HandleToRec(s_debugQuad));
    s_debugQuad = GrBuildQuadModel(0, 0, 1, 1, 0, 1, s_debugQuadMaterial);

    // Boxes from top to solid for the blocks near the camera.
    if (!s_debugBoxMaterial) {
        const uint32_t white = 0xFFFFFFFF;
        s_debugBoxMaterial = GrMaterialCreateSolidColor(&white);
    }
    std::vector<HandleRec *> geometry;
    std::vector<HGrMaterial> materials;
    std::vector<uint32_t> colours;
    const uint32_t *level0 = s_level[0][0].data();
    for (int32_t y = s_lastBy - DEBUG_BOX_REACH; y <= s_lastBy + DEBUG_BOX_REACH; ++y) {
        for (int32_t x = s_lastBx - DEBUG_BOX_REACH; x <= s_lastBx + DEBUG_BOX_REACH; ++x) {
            const int32_t index = y * STRIDE + x;
            const float top = s_top[index], solid = s_solid[index];
            // Skips the window's edge too, whose -INF is below BEYOND_MAP; an infinite box would
            // be the result otherwise.
            if (!(top > BEYOND_MAP) || !(solid > BEYOND_MAP))
                continue;  // beyond the map
            // Rows run against world y, so the low corner of a block is the edge it shares with
            // row y + 1.
            const float wx = s_originWorldX + float(x) * BLOCK, wy = s_originWorldY - float(y + 1) * BLOCK;
            HGrGeoset box = GrBuildBoxGeoset(MathVec3{wx, wy, std::min(top, solid)},
                                             MathVec3{wx + BLOCK, wy + BLOCK, std::max(top, solid)});
            if (!box)
                continue;
            geometry.push_back(HandleToRec(box));
            materials.push_back(s_debugBoxMaterial);
            const bool seen = (level0[y * int32_t(MAP_CX_DWORDS) + (x >> 5)] >> (x & 31)) & 1;
            colours.push_back(x == s_lastBx && y == s_lastBy ? DEBUG_CAMERA : seen ? DEBUG_VISIBLE : DEBUG_HIDDEN);
        }
    }
    Close(HandleToRec(s_debugBoxes));
    s_debugBoxes = geometry.empty() ? nullptr
                                    : GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(),
                                                    nullptr, colours.data());
    // This function's own geoset handles are closed only after GrModelCreate has read them.
    for (HandleRec *g : geometry)
        Close(g);
    if (boxes && s_debugBoxes)
        boxes->Add(s_debugBoxes);
    if (quad && s_debugQuad)
        quad->Add(s_debugQuad);
}

// Clearing the handles lets MapVisDebugDraw create everything anew, above all the box material,
// which it makes only when null.
void MapVisDebugFree() {
    Close(HandleToRec(s_debugBoxes));
    Close(HandleToRec(s_debugQuad));
    Close(HandleToRec(s_debugQuadMaterial));
    Close(HandleToRec(s_debugBoxMaterial));
    Close(HandleToRec(s_debugTexture));
    s_debugBoxes = nullptr;
    s_debugQuad = nullptr;
    s_debugQuadMaterial = nullptr;
    s_debugBoxMaterial = nullptr;
    s_debugTexture = nullptr;
}
