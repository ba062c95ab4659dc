// The zone map: five level grids of placed props around the viewer. Each
// grid is a torus of cell words, so the window follows the camera by
// clearing the cells that leave it and populating the ones that enter;
// the props live in five pools by cell size and never move.
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoray.h"
#include "engine/gr/grid.h"
#include "engine/map/mapapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Upper end of the animation phase, which ZoneMapDraw wraps into [0, 2π).
constexpr float ZONE_TWO_PI = 6.2831855f;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
// Counted in level-0 cells of 96 units, so a move of more than 3072 units along either axis counts
// as a jump in ZoneMapUpdateView.
constexpr int32_t ZONE_JUMP_CELLS = 32;
// Slightly different speeds keep equal models from moving in step; ZoneMapAnimTime deals them out
// in turn.
constexpr float ZONE_ANIM_FACTOR[4] = {1.0f, 1.01f, 0.99f, 1.005f};
// An occluding prop fades to this opacity and no further, so it stays faintly visible.
constexpr float ZONE_FADE_MIN = 0.2f;
// Seconds a fully opaque prop must occlude before it starts to fade. OccludedStep puts the timer
// back to this value once the opacity has returned to 1.
constexpr float ZONE_FADE_HOLD = 1.5f;
// Seconds a faded prop must be clear of the view before its opacity rises again, which stops
// flicker when the line of sight grazes it.
constexpr float ZONE_FADE_RETURN = 0.5f;
constexpr float ZONE_OCCLUDER_HEIGHT = 36.0f;
// Camera cells are kept well inside what the cell arithmetic can hold.
constexpr float ZONE_CELL_LIMIT = 1e8f;

// Inverted boxes count as empty too, and BoxIntersect relies on that to report boxes that don't
// meet.
bool BoxEmpty(const ZoneBox &b) {
    return b.x0 >= b.x1 || b.y0 >= b.y1;
}

// Boxes that don't overlap give an inverted result, so test it with BoxEmpty before using its
// edges.
ZoneBox BoxIntersect(const ZoneBox &a, const ZoneBox &b) {
    return ZoneBox{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool BoxContains(const ZoneBox &b, int32_t x, int32_t y) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

// The % operator keeps the sign of v, so negative remainders are lifted by size: Wrap(-1, 48) is
// 47. The size must not be 0.
int32_t Wrap(int64_t v, uint32_t size) {
    int64_t m = v % int64_t(size);
    return int32_t(m < 0 ? m + size : m);
}

// Storage index of cell (x, y) of a level's torus.
uint32_t CellIndex(const ZoneLevelGrid &g, int32_t x, int32_t y) {
    // A scroll adds the same step to origin and offset, so a cell that stays in the window keeps
    // its slot. With origin 10 and offset 0, cell 12 is in column 2; after a scroll by 4 it is 12
    // - 14 + 4, still 2. Cells a full grid width apart share a slot, so callers must stay within
    // the window.
    int32_t c = Wrap(int64_t(x) - g.originX + g.offsetX, g.width);
    int32_t r = Wrap(int64_t(y) - g.originY + g.offsetY, g.height);
    return uint32_t(r) * g.width + uint32_t(c);
}

uint32_t CellCount(uint32_t word) {
    // The count fills the top three bits of the word, so no mask is needed. A count of 0 marks an
    // empty cell.
    return word >> ZONE_CELL_COUNT_SHIFT;
}

ZoneProp *RunAt(CZoneMap *map, uint32_t count, uint32_t index) {
    // The count picks the pool and must be 1 to SLOTS_PER_CHUNK; 0 would wrap the pool index.
    return &map->pools[count - 1][index];
}

// A free run keeps the index of the next free run in its first four bytes, -1 ending the chain.
// Copying the bytes avoids reading a ZoneProp through an int pointer.
int32_t RunNext(const ZoneProp *run) {
    int32_t next;
    std::memcpy(&next, run, sizeof(next));
    return next;
}

void RunSetNext(ZoneProp *run, int32_t next) {
    std::memcpy(run, &next, sizeof(next));
}

// A run of count records; -1 when the pool cannot address more.
int32_t RunAlloc(CZoneMap *map, uint32_t count) {
    int32_t &head = map->freeHeads[count - 1];
    TArray<ZoneProp> &pool = map->pools[count - 1];
    // Freed runs are reused first, the latest one foremost. They fit exactly because each pool
    // holds runs of a single length.
    if (head != -1) {
        int32_t index = head;
        head = RunNext(&pool[uint32_t(index)]);
        return index;
    }
    uint32_t index = pool.Count();
    // The index has to fit the 24 low bits of a cell word, which caps a pool at 16777216 records.
    if (index + count > ZONE_CELL_INDEX_MASK + 1)
        return -1;
    pool.SetCount(index + count);
    return int32_t(index);
}

// The link overwrites the start of the first record, where its model handle lies, so the models
// must be closed before a run comes here.
void RunFree(CZoneMap *map, uint32_t count, uint32_t index) {
    RunSetNext(RunAt(map, count, index), map->freeHeads[count - 1]);
    map->freeHeads[count - 1] = int32_t(index);
}

// Closes the models of a stored cell and returns its run.
void CellRelease(CZoneMap *map, uint32_t *word) {
    uint32_t count = CellCount(*word);
    if (count) {
        uint32_t index = *word & ZONE_CELL_INDEX_MASK;
        ZoneProp *run = RunAt(map, count, index);
        // Level-0 props carry a texture index and no model, so they have nothing to close.
        for (uint32_t i = 0; i < count; ++i)
            if (run[i].level != 0 && run[i].model) {
                HandleClose(HandleToRec(run[i].model));
                run[i].model = nullptr;
            }
        RunFree(map, count, index);
    }
    *word = 0;
}

// Height is ignored: fades and the draw distance depend on the distance in plan only.
float HorizontalDistSq(const CZoneMap *map, const ZoneProp &prop) {
    float dx = prop.position.x - map->camera.x, dy = prop.position.y - map->camera.y;
    return dx * dx + dy * dy;
}

float Sqrt(float v) {
    MathSqrt(&v);
    return v;
}

float FadeRamp(float d, float near, float far) {
    // Written as a negation so that a NaN bound also ends here, and so that equal bounds never
    // divide by zero.
    if (!(far > near))
        return 0.0f;
    // With near 1000 and far 2000, a distance of 1250 gives 0.75.
    return std::clamp((far - d) / (far - near), 0.0f, 1.0f);
}

int32_t CellOf(float v, float size) {
    // floor, not truncation, so that positions just below 0 fall in cell -1 instead of sharing
    // cell 0.
    float c = std::floor(v / size);
    // The negated comparison is also true for NaN, which thus becomes the lower limit. Converting
    // NaN or an out-of-range float to int32_t would be undefined.
    if (!(c > -ZONE_CELL_LIMIT))
        c = -ZONE_CELL_LIMIT;
    if (!(c < ZONE_CELL_LIMIT))
        c = ZONE_CELL_LIMIT;
    return int32_t(c);
}

// Bit position of a cell (or block) counted from the bounds' west or north
// edge in the camera-centred visibility map, tiles of 1 << shift bits.
int64_t VisBit(int64_t fromEdge, uint32_t shift, int32_t cameraTile) {
    // The map spans 25 tiles with the camera's tile at number 12. With shift 4, camera tile 1 and
    // cell 37, the cell is bit 5 of tile 2, so the result is 5 + (2 - 1 + 12) * 16 = 213.
    int64_t inTile = fromEdge & ((int64_t(1) << shift) - 1);
    return inTile + (((fromEdge >> shift) - cameraTile + 12) << shift);
}

// One mip of the direct and the reflection visibility maps, each with its end pointer so that
// VisTest can bound its reads.
struct VisMaps {
    const uint32_t *normal, *normalEnd;
    const uint32_t *reflect, *reflectEnd;
    uint32_t bitsPerRow, wordsPerRow;
};

bool VisGet(uint32_t visLevel, VisMaps *vis) {
    ASSERTMSG(visLevel < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
    if (visLevel >= MAP_VIS_MIP_LEVELS)
        return false;
    vis->normal = MapVisGetMap(0, visLevel, &vis->normalEnd);
    vis->reflect = MapVisGetMap(1, visLevel, &vis->reflectEnd);
    // The side halves with each mip. Rows start on a word boundary: 400 bits take 13 words and 200
    // bits take 7.
    vis->bitsPerRow = 400u >> visLevel;
    vis->wordsPerRow = (vis->bitsPerRow + 31) / 32;
    // No visibility yet (before the map's first frame): nothing is seen.
    return vis->normal && vis->reflect;
}

// Direct (bit 0) and reflection (bit 1) visibility of a bit; 0 outside the maps.
uint32_t VisTest(const VisMaps &vis, int64_t col, int64_t row) {
    // Cells further than the maps reach give negative or too large positions. They must go before
    // the conversion to size_t below.
    if (col < 0 || row < 0 || col >= vis.bitsPerRow || row >= vis.bitsPerRow)
        return 0;
    size_t word = size_t(row) * vis.wordsPerRow + size_t(col) / 32;
    uint32_t bit = 1u << (col % 32);
    uint32_t seen = 0;
    if (vis.normal + word < vis.normalEnd && (vis.normal[word] & bit))
        seen |= 1;
    if (vis.reflect + word < vis.reflectEnd && (vis.reflect[word] & bit))
        seen |= 2;
    return seen;
}

// Adds the props of a level's visible cells to the direct list, the reflection list or both. The
// level must be 1 to 4, as its visibility mip is level - 1.
void GatherProps(CZoneMap *map, uint32_t level) {
    VisMaps vis;
    if (!VisGet(level - 1, &vis))
        return;
    const ZoneLevelGrid &g = map->levels[level];
    const ZoneBox &w = g.window;
    // A visibility tile is 32 level-0 cells wide, which is 16 cells at level 1 and 2 at level 4.
    uint32_t shift = 5 - level;
    for (int32_t y = w.y1 - 1; y >= w.y0; --y) {
        // Map rows count from the north edge while y grows northward, so the northernmost cell,
        // bounds.y1 - 1, becomes row 0.
        int64_t row = VisBit(int64_t(g.bounds.y1) - 1 - y, shift, map->cameraTileY);
        for (int32_t x = w.x0; x < w.x1; ++x) {
            uint32_t word = g.cells[CellIndex(g, x, y)];
            uint32_t count = CellCount(word);
            if (!count)
                continue;
            uint32_t seen = VisTest(vis, VisBit(int64_t(x) - g.bounds.x0, shift, map->cameraTileX), row);
            if (!seen)
                continue;
            // The lists keep pointers into the pools, so they hold only until cells are cleared or
            // stored. m_propsInvalid marks them stale.
            ZoneProp *run = RunAt(map, count, word & ZONE_CELL_INDEX_MASK);
            for (uint32_t i = 0; i < count; ++i) {
                if (seen & 1)
                    map->visibleProps[0].Add(&run[i]);
                if (seen & 2)
                    map->visibleProps[1].Add(&run[i]);
            }
        }
    }
}

// Tests each 4 × 4 block with a single visibility bit. Mip 1 has 8 bits per tile of 32 cells,
// hence 4 cells to a bit and the shift of 3 below.
void GatherClusters(CZoneMap *map) {
    VisMaps vis;
    if (!VisGet(1, &vis))
        return;
    const ZoneLevelGrid &g = map->levels[0];
    const ZoneBox &w = g.window;
    if (BoxEmpty(w))
        return;
    int64_t firstCol = (int64_t(w.x0) - g.bounds.x0) / 4;
    int64_t blockRow = (int64_t(g.bounds.y1) - w.y1) / 4;
    for (int32_t y = w.y1; y > w.y0; y -= 4, ++blockRow) {
        int64_t row = VisBit(blockRow, 3, map->cameraTileY);
        int64_t blockCol = firstCol;
        for (int32_t x = w.x0; x < w.x1; x += 4, ++blockCol) {
            uint32_t seen = VisTest(vis, VisBit(blockCol, 3, map->cameraTileX), row);
            if (!seen)
                continue;
            // The southernmost block may be cut short by the window, so the lookup cell is held at
            // the window's edge. Without that it would wrap to another block's record.
            ZoneCluster *cluster = ZoneMapClusterAt(map, x, std::max(y - 4, w.y0));
            // A record without a model has nothing to draw.
            if (!cluster || !cluster->model)
                continue;
            if (seen & 1)
                map->visibleClusters[0].Add(cluster);
            if (seen & 2)
                map->visibleClusters[1].Add(cluster);
        }
    }
}

void SetDirection(CZoneMap *map) {
    float dx = map->target.x - map->camera.x, dy = map->target.y - map->camera.y, dz = map->target.z - map->camera.z;
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    map->distance = dist;
    // When camera and target coincide the direction is zero and the distance 0, which makes
    // Occludes give up early.
    map->direction = dist > 0.0f ? MathVec3{dx / dist, dy / dist, dz / dist} : MathVec3{};
}

// Rebuilds both pairs of visible lists from the current windows. It must run after scrolling,
// because the lists point at stored props and cluster records.
void Gather(CZoneMap *map) {
    SetDirection(map);
    const ZoneRect &wr = map->world;
    // A camera outside the world is moved to its edge, so the tile numbers below count from inside
    // the world.
    float cx = std::clamp(map->camera.x, wr.x0, wr.x1), cy = std::clamp(map->camera.y, wr.y0, wr.y1);
    // 32 cells of 96 units make one visibility tile of 3072 units; the row below counts from the
    // north edge.
    map->cameraTileX = CellOf(cx - wr.x0, 96.0f) >> 5;
    map->cameraTileY = CellOf(wr.y1 - cy, 96.0f) >> 5;
    for (auto &list : map->visibleProps)
        list.SetCount(0);
    // Level 0 is left out because its props are drawn through the clusters.
    for (uint32_t level = 1; level < ZONE_LEVEL_COUNT; ++level)
        GatherProps(map, level);
    for (auto &list : map->visibleClusters)
        list.SetCount(0);
    GatherClusters(map);
    // ZoneMapDraw refuses to run until this flag is cleared.
    map->m_propsInvalid = 0;
}

// The parts of a that lie outside b, as up to four rectangles: whole
// columns first, then rows over b's columns.
uint32_t BoxOutside(const ZoneBox &a, const ZoneBox &b, ZoneBox out[4]) {
    if (BoxEmpty(a))
        return 0;
    ZoneBox o = BoxIntersect(a, b);
    // Boxes that don't meet leave a whole, as one part.
    if (BoxEmpty(o)) {
        out[0] = a;
        return 1;
    }
    uint32_t n = 0;
    // The parts never overlap, so callers clear or fill each cell once. For a = {0, 0, 10, 10} and
    // b = {2, 3, 12, 13} they are {0, 0, 2, 10} and {2, 0, 10, 3}; the other two are empty and
    // dropped.
    ZoneBox parts[4] = {{a.x0, a.y0, o.x0, a.y1}, {o.x1, a.y0, a.x1, a.y1}, {o.x0, a.y0, o.x1, o.y0},
                        {o.x0, o.y1, o.x1, a.y1}};
    for (const ZoneBox &p : parts)
        if (!BoxEmpty(p))
            out[n++] = p;
    return n;
}

// Maps (x0, y0) to slot 0 and so changes the slot of other cells. Use it only on a grid whose
// cells are cleared, or old words would turn up under new coordinates.
void SetOrigin(ZoneLevelGrid *g, int32_t x0, int32_t y0) {
    g->originX = x0;
    g->originY = y0;
    g->offsetX = 0;
    g->offsetY = 0;
}

// One timer serves both directions. While the prop occludes, it runs down to 0 and then the
// opacity drops by 2 per second, from 1 to 0.2 in 0.4 s. Once clear, the timer climbs to 0.5 and
// then the opacity rises by 4 per second, regaining 1 in 0.2 s.
void OccludedStep(ZoneProp *prop, float dt, bool occluding) {
    float &t = prop->occlusionTimer, &o = prop->opacity;
    if (occluding) {
        // The exact comparison works because the countdown below is clamped to 0.
        if (t == 0.0f) {
            // Without this test the max would lift an opacity already under the minimum up to it.
            if (o > ZONE_FADE_MIN)
                o = std::max(o - 2.0f * dt, ZONE_FADE_MIN);
        } else {
            t = std::max(t - dt, 0.0f);
        }
    } else if (t < ZONE_FADE_RETURN) {
        t = std::min(t + dt, ZONE_FADE_RETURN);
    } else if (o < 1.0f) {
        o += 4.0f * dt;
        // The timer is rearmed only at full opacity, so a prop that blocks the view again while
        // still returning fades without the full wait.
        if (o >= 1.0f) {
            o = 1.0f;
            t = ZONE_FADE_HOLD;
        }
    }
}

// Tells whether the prop's models stand between camera and target. Cheap rejections come first,
// then a test in plan, and the ray test against the given models last.
bool Occludes(const CZoneMap *map, const ZoneProp &prop, const HGrModel *models, uint32_t count) {
    // The models are those the prop has just added to the render list, so a prop that added none
    // cannot occlude.
    if (!count || map->occlusionSuspended || !prop.entry || !(map->distance > 0.0f))
        return false;
    const ZoneModelInfo *info = prop.modelIndex < prop.entry->modelCount ? prop.entry->models[prop.modelIndex] : nullptr;
    // Models of 36 units or less in height, and those flagged exempt, never fade for the view.
    if (!info || info->fadeExempt || !(info->height > ZONE_OCCLUDER_HEIGHT))
        return false;
    float t1 = 0, t2 = 0;
    // A circle as wide as the entry's spacing, tested against the camera-target line in plan,
    // spares most props the ray test.
    MathCircle circle{prop.position.x, prop.position.y, prop.entry->spacing};
    MathVec2 from{map->camera.x, map->camera.y};
    MathVec2 d{map->target.x - map->camera.x, map->target.y - map->camera.y};
    if (!MathIntersectSegmentCircle(circle, from, d, &t1, &t2))
        return false;
    const float start[3] = {map->camera.x, map->camera.y, map->camera.z};
    const float dir[3] = {map->direction.x, map->direction.y, map->direction.z};
    for (uint32_t i = 0; i < count; ++i) {
        // Restarted for every model, since the call takes the distance by pointer. It is a length
        // along the unit direction, so it ends at the target.
        float dist = map->distance;
        if (GrModelIntersectRay(models[i], start, dir, 0.0f, &dist, 0))
            return true;
    }
    return false;
}

// Beyond the fade start the distance alone sets the opacity, replacing any occlusion fade. Within
// it, level 1 stays opaque and levels 2 to 4 take the occlusion fade.
void UpdateOpacity(CZoneMap *map, ZoneProp *prop, float dt, const HGrModel *models, uint32_t count) {
    float before = prop->opacity;
    // A prop without an entry fades over the whole way from the camera.
    float near = prop->entry ? prop->entry->fadeStart : 0.0f;
    float far = ZoneLevelFar(prop->level, map->density);
    float d2 = HorizontalDistSq(map, *prop);
    if (d2 > near * near)
        prop->opacity = FadeRamp(Sqrt(d2), near, far);
    else if (prop->level == 1)
        prop->opacity = 1.0f;
    else
        OccludedStep(prop, dt, Occludes(map, *prop, models, count));
    ASSERTMSG(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERTMSG(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
    prop->opacity = std::clamp(prop->opacity, 0.0f, 1.0f);
    // The model is told only of changes, with the opacity scaled to 0..255.
    if (prop->opacity != before && prop->model)
        ModelSetOpacity(prop->model, MathRoundUnsigned(prop->opacity * 255.0f));
}

// Gives a level a new window from scratch. The caller must have cleared the old cells, as the
// origin is reset without releasing anything.
void ZoneMapRefill(CZones *zones, uint32_t level, const ZoneBox &window) {
    ZoneLevelGrid &g = zones->map.levels[level];
    SetOrigin(&g, window.x0, window.y0);
    // Set before filling, because ZoneMapReadCell answers only for cells inside the window. Empty
    // windows are stored as all zeros so that ZoneMapScroll can compare boxes bytewise.
    g.window = BoxEmpty(window) ? ZoneBox{} : window;
    if (!BoxEmpty(window))
        ZoneMapFill(zones, level, window);
}

}  // namespace

float ZoneLevelFar(uint32_t level, uint32_t density) {
    // The camera can stand anywhere in the centre cell, so a window of n cells each way covers
    // only n - 1 cells for certain. Level 1 at density 1 has n = 4416 / 192 + 1 = 24, giving 192 *
    // 23 = 4416.
    return float(ZoneLevelCellSize(level) * (ZoneLevelHalfSize(level, density) - 1));
}

float ZoneMapPlacedOpacity(const CZoneMap *map, const ZoneProp &prop) {
    float far = ZoneLevelFar(prop.level, map->density);
    float near = prop.entry ? prop.entry->fadeStart : 0.0f;
    float d2 = HorizontalDistSq(map, prop);
    // The far test comes first, so a prop out of range gets 0 even if its fade start lies further
    // out. Squared distances save the root except within the ramp.
    if (d2 >= far * far)
        return 0.0f;
    if (d2 <= near * near)
        return 1.0f;
    return FadeRamp(Sqrt(d2), near, far);
}

float ZoneMapAnimTime(const ZoneProp &prop, uint32_t frameStamp, float elapsed, uint32_t *counter) {
    // A prop seen in both passes of a frame advances in the first one only, and the counter does
    // not move for the second.
    if (prop.animStamp == int32_t(frameStamp))
        return 0.0f;
    ++*counter;
    // The counter is raised before use: a pass with frame stamp 8 starts with factor 1, which is
    // 1.01.
    return elapsed * ZONE_ANIM_FACTOR[*counter % 4];
}

void ZoneMapFadeOccluded(ZoneProp *prop, float dt, bool occluding) {
    OccludedStep(prop, dt, occluding);
}

void ZoneMapInit(CZoneMap *map, const ZoneRect &rect, uint32_t mapFlags, uint32_t density, bool withLevels) {
    map->world = rect;
    map->mapFlags = mapFlags;
    map->density = density ? density : 1;
    map->phase = 0.0f;
    map->afsRegister = -1;
    // Bit 0 set: the cluster programs have not been tested yet.
    map->shaderFlags = 1;
    map->m_propsInvalid = 1;
    map->occlusionSuspended = 0;
    map->atlas = nullptr;
    for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k) {
        map->pools[k].SetChunk(4);
        map->freeHeads[k] = -1;
    }
    // Without levels the cell arrays stay empty, which the other functions check before they touch
    // a grid.
    if (!withLevels)
        return;
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneLevelGrid &g = map->levels[level];
        uint32_t side = 2 * ZoneLevelHalfSize(level, map->density);
        float S = float(ZoneLevelCellSize(level));
        g.window = ZoneBox{};
        g.bounds = ZoneBox{MathRound(rect.x0 / S), MathRound(rect.y0 / S), MathRound(rect.x1 / S),
                           MathRound(rect.y1 / S)};
        g.width = g.height = side;
        g.cells.SetCountExact(side * side);
        // A zero word is an empty cell.
        std::memset(g.cells.Ptr(), 0, g.cells.Bytes());
        SetOrigin(&g, 0, 0);
    }
    // One record for each 4 × 4 block: a 48 × 48 grid has 144.
    uint32_t blocks = (map->levels[0].width / 4) * (map->levels[0].height / 4);
    map->clusters.SetCountExact(blocks);
    std::memset(static_cast<void *>(map->clusters.Ptr()), 0, map->clusters.Bytes());
    for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k)
        map->pools[k].SetChunk(ZONE_PROP_POOL_STEP);
    // Starts a full world size to the west and north of the world, so that the first view inside
    // it counts as a camera move and fills the windows.
    map->camera = {rect.x0 - (rect.x1 - rect.x0), rect.y1 + (rect.y1 - rect.y0), 0.0f};
    map->target = {};
    SetDirection(map);
}

void ZoneMapDestroy(CZoneMap *map) {
    for (ZoneLevelGrid &g : map->levels) {
        // The cells go before the pools, since the model handles to close lie in the pool records.
        for (uint32_t i = 0; i < g.cells.Count(); ++i)
            if (g.cells[i])
                CellRelease(map, &g.cells[i]);
        g.cells.Free();
        g.window = ZoneBox{};
    }
    ZoneClustersRelease(map);
    map->clusters.Free();
    map->texTable.Free();
    for (auto &pool : map->pools)
        pool.Free();
    for (auto &list : map->visibleProps)
        list.Free();
    for (auto &list : map->visibleClusters)
        list.Free();
}

const ZoneProp *ZoneMapReadCell(const CZoneMap *map, uint32_t level, int32_t x, int32_t y, uint32_t *count,
                                uint32_t *slotMask) {
    *count = 0;
    *slotMask = 0;
    if (level >= ZONE_LEVEL_COUNT)
        return nullptr;
    const ZoneLevelGrid &g = map->levels[level];
    // Outside the window the torus would return the word of some other cell.
    if (!g.cells.Count() || !BoxContains(g.window, x, y))
        return nullptr;
    uint32_t word = g.cells[CellIndex(g, x, y)];
    uint32_t n = CellCount(word);
    if (!n)
        return nullptr;
    // The three count bits can hold up to 7, but there are only five pools.
    ASSERTMSG(n <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    if (n > SLOTS_PER_CHUNK)
        return nullptr;
    *count = n;
    *slotMask = (word >> ZONE_CELL_SLOT_SHIFT) & 0x1F;
    return &map->pools[n - 1][word & ZONE_CELL_INDEX_MASK];
}

// Copies the props into a run and takes over their model handles. The cell must lie in the window,
// or the torus would overwrite another cell's slot.
void ZoneMapStoreCell(CZoneMap *map, uint32_t level, int32_t x, int32_t y, const ZoneProp *props, uint32_t count,
                      uint32_t slotMask) {
    ASSERTMSG(count, "propCount");
    ASSERTMSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    if (!count || count > SLOTS_PER_CHUNK || level >= ZONE_LEVEL_COUNT)
        return;
    ZoneLevelGrid &g = map->levels[level];
    if (!g.cells.Count())
        return;
    uint32_t &word = g.cells[CellIndex(g, x, y)];
    // Released before allocating, so that the old run can be reused at once when the count is the
    // same.
    if (word)
        CellRelease(map, &word);
    int32_t index = RunAlloc(map, count);
    if (index < 0) {
        LogMsg(2, u"Zones: too many props at level %u, cell (%d, %d) left empty", level, x, y);
        // The handles were handed over with the props, so they are closed here when there is no
        // room to keep them.
        for (uint32_t i = 0; i < count; ++i)
            if (props[i].level != 0 && props[i].model)
                HandleClose(HandleToRec(props[i].model));
        return;
    }
    std::memcpy(static_cast<void *>(RunAt(map, count, uint32_t(index))), props, count * sizeof(ZoneProp));
    // Index 5, slot mask 00101 and count 2 pack to 0x45000005.
    word = uint32_t(index) | ((slotMask & 0x1F) << ZONE_CELL_SLOT_SHIFT) | (count << ZONE_CELL_COUNT_SHIFT);
}

ZoneCluster *ZoneMapClusterAt(CZoneMap *map, int32_t x, int32_t y) {
    const ZoneLevelGrid &g = map->levels[0];
    if (!g.width || !g.height)
        return nullptr;
    uint32_t c = uint32_t(Wrap(int64_t(x) - g.originX + g.offsetX, g.width));
    uint32_t r = uint32_t(Wrap(int64_t(y) - g.originY + g.offsetY, g.height));
    // Width × (row rounded down to 4) / 16 is blocks per row times block row. In a 48-wide grid,
    // row 9 and column 13 give 24 + 3 = record 27. The cells of a block share a record only if the
    // block starts on a torus row and column divisible by 4.
    uint32_t index = (g.width * (r & ~3u)) / 16 + c / 4;
    return index < map->clusters.Count() ? &map->clusters[index] : nullptr;
}

void ZoneMapFill(CZones *zones, uint32_t level, const ZoneBox &rect) {
    CZoneMap *map = &zones->map;
    // The terrain host places nothing until the map has a terrain.
    bool populate = zones->list.m_terrain || map->host.ctx != zones;
    for (int32_t y = rect.y0; populate && y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            ZonePopulateCell(&zones->list, level, x, y);
    if (level != 0)
        return;
    // Clusters are built from the props of their cells, so they come after the whole rectangle is
    // populated.
    for (int32_t y = rect.y0; y < rect.y1; y += 4)
        for (int32_t x = rect.x0; x < rect.x1; x += 4) {
            ZoneCluster *cluster = ZoneMapClusterAt(map, x, y);
            if (!cluster)
                continue;
            // A record still holding a model is emptied first, so that the build does not drop the
            // old one.
            if (cluster->model)
                ZoneClusterClear(cluster);
            ZoneClusterBuild(zones, x, y, cluster);
        }
}

// Finds cells through the current origin and offset, so it must run before a scroll changes them.
// The window itself is left to the caller.
void ZoneMapClear(CZones *zones, uint32_t level, const ZoneBox &rect) {
    CZoneMap *map = &zones->map;
    ZoneLevelGrid &g = map->levels[level];
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            uint32_t &word = g.cells[CellIndex(g, x, y)];
            if (word)
                CellRelease(map, &word);
        }
    if (level != 0)
        return;
    for (int32_t y = rect.y0; y < rect.y1; y += 4)
        for (int32_t x = rect.x0; x < rect.x1; x += 4)
            if (ZoneCluster *cluster = ZoneMapClusterAt(map, x, y))
                ZoneClusterClear(cluster);
}

// Centres a level's window on cell (cx, cy), given in that level's own cells, and reuses what the
// old and new windows share.
void ZoneMapScroll(CZones *zones, uint32_t level, int32_t cx, int32_t cy) {
    ZoneLevelGrid &g = zones->map.levels[level];
    if (!g.cells.Count())
        return;
    int64_t n = g.width / 2;
    // The window is clipped to the world, so it shrinks near the edges and is empty when the
    // camera is far outside.
    ZoneBox want{int32_t(std::max<int64_t>(cx - n, g.bounds.x0)), int32_t(std::max<int64_t>(cy - n, g.bounds.y0)),
                 int32_t(std::min<int64_t>(cx + n, g.bounds.x1)), int32_t(std::min<int64_t>(cy + n, g.bounds.y1))};
    if (BoxEmpty(want))
        want = ZoneBox{};
    const ZoneBox old = g.window;
    // An unchanged window needs no work, as happens when both are clipped to the same edges.
    if (std::memcmp(&want, &old, sizeof(want)) == 0)
        return;
    ZoneBox parts[4];
    ZoneBox overlap = BoxIntersect(old, want);
    if (!BoxEmpty(old) && !BoxEmpty(want) && !BoxEmpty(overlap)) {
        // The leaving cells are cleared first, while the old origin still finds them and before
        // entering cells need their slots.
        uint32_t count = BoxOutside(old, want, parts);
        for (uint32_t i = 0; i < count; ++i)
            ZoneMapClear(zones, level, parts[i]);
        // Moving from 10..58 to 14..62 in a 48-wide grid, cell 20 stays in column 10, while cells
        // 58 to 61 wrap into columns 0 to 3, just vacated by 10 to 13.
        g.originX += want.x0 - old.x0;
        g.originY += want.y0 - old.y0;
        g.offsetX = Wrap(int64_t(g.offsetX) + want.x0 - old.x0, g.width);
        g.offsetY = Wrap(int64_t(g.offsetY) + want.y0 - old.y0, g.height);
        // The new window must be in place before the fill, so that the cells it stores can be read
        // back.
        g.window = want;
        count = BoxOutside(want, old, parts);
        for (uint32_t i = 0; i < count; ++i)
            ZoneMapFill(zones, level, parts[i]);
        return;
    }
    // With nothing shared, the old window is emptied and the grid starts over at the new one.
    if (!BoxEmpty(old))
        ZoneMapClear(zones, level, old);
    ZoneMapRefill(zones, level, want);
}

void ZoneMapUpdateView(CZones *zones, const MathVec3 &camera, const MathVec3 &target) {
    CZoneMap *map = &zones->map;
    if (!std::isfinite(camera.x) || !std::isfinite(camera.y) || !std::isfinite(camera.z) ||
        !std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
    {
        // A broken view keeps the last one; lists gone stale since are
        // gathered from it, so the frame can still be drawn.
        if (map->m_propsInvalid)
            Gather(map);
        return;
    }
    if (camera.x == map->camera.x && camera.y == map->camera.y) {
        // Turning the view leaves the windows as they are; only the direction and the lists need
        // renewing.
        if (target.x != map->target.x || target.y != map->target.y || target.z != map->target.z) {
            map->target = target;
            map->m_propsInvalid = 1;
        }
    } else {
        // The old cells are taken before the camera is overwritten below.
        int32_t ox = CellOf(map->camera.x, 96.0f), oy = CellOf(map->camera.y, 96.0f);
        int32_t nx = CellOf(camera.x, 96.0f), ny = CellOf(camera.y, 96.0f);
        map->camera = camera;
        map->target = target;
        map->m_propsInvalid = 1;
        if (map->levels[0].cells.Count() && (ox != nx || oy != ny)) {
            bool near = std::abs(int64_t(nx) - ox) <= ZONE_JUMP_CELLS && std::abs(int64_t(ny) - oy) <= ZONE_JUMP_CELLS;
            // Runs from coarse to fine, with level 0 last, so that coarser windows are in place
            // when finer cells are populated; ZoneMapCollect keeps the same order. After a jump
            // every level is scrolled, otherwise just those whose centre cell changed.
            for (uint32_t level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
                if (!near || (ox >> level) != (nx >> level) || (oy >> level) != (ny >> level))
                    ZoneMapScroll(zones, level, nx >> level, ny >> level);
            if (near) {
                // Level 0 moves in steps of four cells to suit its 4 × 4 clusters: camera cell 37
                // centres the window on 36.
                if (ox / 4 != nx / 4 || oy / 4 != ny / 4)
                    ZoneMapScroll(zones, 0, 4 * (nx / 4), 4 * (ny / 4));
            } else {
                ZoneMapScroll(zones, 0, nx & ~3, ny & ~3);
            }
        }
    }
    if (map->m_propsInvalid)
        Gather(map);
}

// Appends the models of one pass, 0 direct or 1 reflection, to the render list. Pass 0 also steps
// the props' opacity, so fades advance once a frame even for props seen in both passes.
void ZoneMapDraw(CZones *zones, uint32_t pass, float elapsed, float rate, uint32_t frameStamp,
                 TArray<HGrModel> *renderList) {
    CZoneMap *map = &zones->map;
    ASSERTMSG(!map->m_propsInvalid, "!m_propsInvalid");
    if (map->m_propsInvalid || pass > 1)
        return;
    TArray<ZoneProp *> &props = map->visibleProps[pass];
    uint32_t counter = frameStamp;
    for (uint32_t i = 0; i < props.Count(); ++i) {
        ZoneProp *prop = props[i];
        ASSERTMSG(prop->level > 0, "prop->mipLevel > 0");
        if (prop->level == 0 || prop->level >= ZONE_LEVEL_COUNT)
            continue;
        if (pass == 0) {
            float far = ZoneLevelFar(prop->level, map->density);
            // Cells reach past the far distance, so props in visible cells can still lie beyond
            // it. They are skipped with neither animation nor opacity step.
            if (!(HorizontalDistSq(map, *prop) < far * far))
                continue;
        }
        // Marks where this prop's models begin in the list, so that the occlusion test sees them
        // and not those of earlier props.
        uint32_t first = renderList->Count();
        if (prop->model)
            ModelUpdate(prop->model, ZoneMapAnimTime(*prop, frameStamp, elapsed, &counter), renderList,
                        pass == 0 ? 0 : MODEL_UPDATE_KEEP_LOD);
        if (pass == 0)
            UpdateOpacity(map, prop, elapsed, renderList->Ptr() + first, renderList->Count() - first);
        // Stamped after ZoneMapAnimTime has compared the old stamp; the other way round no model
        // would ever advance.
        prop->animStamp = int32_t(frameStamp);
    }
    TArray<ZoneCluster *> &clusters = map->visibleClusters[pass];
    for (uint32_t i = 0; i < clusters.Count(); ++i) {
        ZoneCluster *cluster = clusters[i];
        ZoneClusterUpdateOpacity(map, cluster);
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
            ZoneClusterSetTexTransform(cluster);
        if (cluster->opacity && cluster->model)
            renderList->Add(cluster->model);
    }
    // Phase 6 advanced by 0.5 wraps to about 0.217. fmod keeps the sign, so a negative result is
    // raised by 2π below.
    float phase = std::fmod(map->phase + elapsed * rate, ZONE_TWO_PI);
    // A NaN would otherwise carry over into every later frame.
    if (!std::isfinite(phase))
        phase = 0.0f;
    else if (phase < 0.0f)
        phase += ZONE_TWO_PI;
    map->phase = phase;
    if (!GrDeviceExists())
        return;
    // The register is looked up once, on the first draw with a device, and then kept.
    if (map->afsRegister < 0)
        map->afsRegister = int32_t(GrMatConstRegister("znAfs"));
    const float afs[4] = {16.0f, 0.2f, 0.0f, phase};
    GrDeviceSetShaderConstant(nullptr, uint32_t(map->afsRegister), afs);
}

// Gathers placements over the whole world by moving the level grids across it block by block, then
// restores the windows around the viewer. minLevel must be below ZONE_LEVEL_COUNT.
void ZoneMapCollect(CZones *zones, uint32_t minLevel, bool skipEmpty, TArray<ZonePlacement> *placements) {
    CZoneMap *map = &zones->map;
    if (!map->levels[0].cells.Count())
        return;
    ZonePopSetCollect(&zones->list, placements, skipEmpty);
    ZoneBox saved[ZONE_LEVEL_COUNT] = {};
    // Counts from the coarsest level down to minLevel inclusive; the decrement inside the test
    // keeps the unsigned index from wrapping.
    for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
        ZoneLevelGrid &g = map->levels[level];
        saved[level] = g.window;
        if (!BoxEmpty(g.window))
            ZoneMapClear(zones, level, g.window);
        g.window = ZoneBox{};
    }
    const ZoneLevelGrid &base = map->levels[minLevel];
    const ZoneBox &b = base.bounds;
    ZoneBox rect[ZONE_LEVEL_COUNT];
    // Each step covers one full grid of the finest collected level, so a block's cells never share
    // a slot.
    for (int64_t by = b.y0; by < b.y1; by += base.height)
        for (int64_t bx = b.x0; bx < b.x1; bx += base.width) {
            rect[minLevel] = ZoneBox{int32_t(bx), int32_t(by), int32_t(std::min<int64_t>(bx + base.width, b.x1)),
                                     int32_t(std::min<int64_t>(by + base.height, b.y1))};
            for (uint32_t j = minLevel + 1; j < ZONE_LEVEL_COUNT; ++j) {
                const ZoneBox &f = rect[j - 1];
                const ZoneLevelGrid &g = map->levels[j];
                const ZoneBox &cb = g.bounds;
                // Covers the finer block at half resolution, with an extra cell on the low side
                // and the high side rounded up: 10..58 becomes 4..29.
                ZoneBox r{std::max((f.x0 >> 1) - 1, cb.x0), std::max((f.y0 >> 1) - 1, cb.y0),
                          std::min((f.x1 + 1) >> 1, cb.x1), std::min((f.y1 + 1) >> 1, cb.y1)};
                // The halved block always fits the coarser grid; kept so on any map.
                r.x1 = std::min<int32_t>(r.x1, r.x0 + int32_t(g.width));
                r.y1 = std::min<int32_t>(r.y1, r.y0 + int32_t(g.height));
                rect[j] = r;
            }
            for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minLevel;)
                ZoneMapRefill(zones, level, rect[level]);
            // Cleared only after all levels are filled, so the coarser cells stay readable while
            // the finer ones are populated.
            for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
                if (!BoxEmpty(rect[level]))
                    ZoneMapClear(zones, level, rect[level]);
                map->levels[level].window = ZoneBox{};
            }
        }
    // Collecting ends before the refill, so that the restored windows add no placements.
    ZonePopSetCollect(&zones->list, nullptr, false);
    for (uint32_t level = ZONE_LEVEL_COUNT; level-- > minLevel;)
        ZoneMapRefill(zones, level, saved[level]);
    // The visible lists still point at props released above, so they must be gathered anew before
    // the next draw.
    map->m_propsInvalid = 1;
}
