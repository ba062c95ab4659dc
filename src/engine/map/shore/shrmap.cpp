/*
 * Keeps a window of shore cells around the camera, each with two models of the strips that start
 * in it, and animates and lists them for drawing. When the camera enters another cell,
 * ShoreMapSetCamera has the window moved: cells that stay are shifted inside the grid, those left
 * behind are released and new ones are built from the chains whose bounds touch them.
 * ShoreMapAnimate then sets the texture offset and alpha of each strip from the shared clock, and
 * ShoreMapRender picks the models by the visibility bits. ShoreMapInit must come first, since the
 * other calls read the cells it clears.
 */
#include "engine/map/shore/shrmap.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/shore/shrbuild.h"
#include "engine/map/shore/shrchain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float SHORE_VIS_TILE = 96.0f;  // the visibility bits count 32 of these a cell
constexpr uint32_t SHORE_VIS_TILES_PER_CELL = 32;
constexpr uint32_t SHORE_VIS_LEVEL = 4;  // one word per row of cells
// With the camera's cell at bit 12, a 32-bit row reaches 12 cells to its left and 19 to its right.
constexpr int32_t SHORE_VIS_CENTRE = 12;  // row word and bit of the camera's cell
// Far beyond any map; they keep the cell arithmetic in MathFloor's range.
constexpr float SHORE_MAX_CELLS = 32768.0f;
constexpr float SHORE_FLOOR_LIMIT = 1048576.0f;
constexpr float SHORE_B_OFFSET = -0.65f;  // model B's texture runs shifted along the strip

// The material of strip i of a cell.
constexpr uint32_t SHORE_SORT = 6;
constexpr uint32_t SHORE_MATERIAL_FLAGS = 0x40;
constexpr uint32_t SHORE_BUFFER_OP = 7;
constexpr uint32_t SHORE_STAGE_ARGS[2] = {0xC03, 0xC};
constexpr uint32_t SHORE_STAGE_OP = 0xD;
constexpr uint32_t SHORE_STAGE_FLAGS = 0x2900;
constexpr uint32_t SHORE_LAYER_OP = 7;
constexpr uint32_t SHORE_LAYER_FLAGS = 0x2962;

bool s_Empty(const ShoreCellRect &r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

bool s_Same(const ShoreCellRect &a, const ShoreCellRect &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Cells across an extent of the map, rounded; 0 for an extent no map has.
int32_t s_CellCount(float extent) {
    const float cells = extent / SHORE_CELL_SIZE;
    // NaN fails both comparisons and gives 0 cells. An extent of 12288 gives 12288 / 3072 = 4.
    return cells >= 0 && cells <= SHORE_MAX_CELLS ? MathRound(cells) : 0;
}

// floor(value), with values outside any map (or not numbers) held in range.
int32_t s_Floor(float value) {
    if (value != value)
        return 0;
    return MathFloor(std::min(std::max(value, -SHORE_FLOOR_LIMIT), SHORE_FLOOR_LIMIT));
}

float s_Clamp(float value, float low, float high) {
    return std::min(std::max(value, low), high);
}

// A byte from a value of 0..255 that may fall outside it (or be no number).
uint8_t s_Byte(float value) {
    // NaN is not greater than 0 and becomes 0. The range is tested before the cast because
    // converting a float that does not fit the integer type is undefined.
    return value > 0 ? (value < 255 ? uint8_t(std::floor(value)) : uint8_t(255)) : uint8_t(0);
}

// Parts of outer that inner (inside it) leaves: a column strip over outer's
// height, then a row strip over inner's columns.
uint32_t s_Outside(const ShoreCellRect &outer, const ShoreCellRect &inner, ShoreCellRect strips[2]) {
    // For outer (0, 0)-(4, 4) and inner (1, 1)-(4, 4) the strips are (0, 0)-(1, 4) and (1, 0)-(4,
    // 1), so the corner cell is in one strip only. One side per axis is enough: both ends of a
    // window move the same way, so the overlap of two windows falls short of either on one side at
    // most.
    uint32_t n = 0;
    if (inner.x0 != outer.x0)
        strips[n++] = {outer.x0, outer.y0, inner.x0, outer.y1};
    else if (inner.x1 != outer.x1)
        strips[n++] = {inner.x1, outer.y0, outer.x1, outer.y1};
    if (inner.y0 != outer.y0)
        strips[n++] = {inner.x0, outer.y0, inner.x1, inner.y0};
    else if (inner.y1 != outer.y1)
        strips[n++] = {inner.x0, inner.y1, inner.x1, outer.y1};
    return n;
}

void s_ReleaseRect(ShoreMap *map, const ShoreCellRect &r) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            ShoreCellRelease(ShoreMapGetCell(map, x, y));
}

// A chain is a candidate of a cell when a point of its bounds can lie in the
// cell (x0 <= x < x1, y0 <= y < y1): a chain along a row or column of the
// map has bounds without extent across it and still draws.
bool s_Touches(const MapRect &bounds, const MapRect &cell) {
    // A chain whose points are all NaN keeps x0 at infinity, fails the first comparison and
    // becomes a candidate nowhere.
    return bounds.x0 < cell.x1 && bounds.x1 >= cell.x0 && bounds.y0 < cell.y1 && bounds.y1 >= cell.y0;
}

void s_BuildRect(ShoreMap *map, const TArray<ShoreChain *> &chains, const ShoreCellRect &r) {
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const float x0 = map->mapRect.x0 + SHORE_CELL_SIZE * float(x);
            const float y0 = map->mapRect.y0 + SHORE_CELL_SIZE * float(y);
            const MapRect cell{x0, y0, x0 + SHORE_CELL_SIZE, y0 + SHORE_CELL_SIZE};
            // The list is shared scratch space; left uncleared, it would bring the previous cell's
            // chains into this one.
            map->candidates.Clear();
            for (uint32_t i = 0; i < chains.Count(); ++i)
                if (s_Touches(chains[i]->bounds, cell))
                    map->candidates.Add(chains[i]);
            // Touching bounds are only a coarse test; ShoreBuildStrip returns null for a candidate
            // with no segment starting in the cell.
            ShoreCellBuild(ShoreMapGetCell(map, x, y), map, cell, map->candidates);
        }
    }
}

// Moves every kept cell to its offset under an origin moved by (dx, dy),
// walking away from the move so that each exchange pulls a cell not yet
// moved.
void s_Shift(ShoreGrid *grid, int32_t dx, int32_t dy) {
    grid->origin[0] += dx;
    grid->origin[1] += dy;
    const int32_t w = int32_t(grid->dims[0]), h = int32_t(grid->dims[1]);
    for (int32_t row = 0; row < h; ++row) {
        const int32_t y = dy >= 0 ? row : h - 1 - row;
        for (int32_t column = 0; column < w; ++column) {
            // With w = 4 and dx = 1, offset 0 takes from 1, 1 from 2 and 2 from 3, while 3 has no
            // source and is passed over. The released cell from offset 0 thus ends up at 3, where
            // the new column is built. A negative dx needs the opposite walk, or a cell already
            // placed would be pulled on again.
            const int32_t x = dx >= 0 ? column : w - 1 - column;
            const int32_t px = x + dx, py = y + dy;
            if (px < 0 || px >= w || py < 0 || py >= h)
                continue;
            const uint32_t a = uint32_t(x + w * y), b = uint32_t(px + w * py);
            ASSERTMSG(a < grid->cells.Count(), "index < m_count");
            ASSERTMSG(b < grid->cells.Count(), "index < m_count");
            // Exchanged, not copied: each set of handles stays in exactly one slot and is closed
            // once.
            std::swap(grid->cells.Ptr()[a], grid->cells.Ptr()[b]);
        }
    }
}

// The texture is opened from the file for each strip; the material keeps
// its own reference.
HGrMaterial s_Material(ShoreMap *map, const char16_t *name, uint32_t strip) {
    HGrTexture texture = GrTextureCreateFromFile(name, 0);
    if (!texture)
        return nullptr;
    HGrMaterial material = nullptr;
    if (map->materialMode) {
        const uint32_t bufferOp = SHORE_BUFFER_OP, stageCount = 2;
        const HGrTexture textures[2] = {texture, nullptr};
        const uint32_t ops[2] = {SHORE_STAGE_OP, SHORE_STAGE_OP};
        const uint32_t flags[2] = {SHORE_STAGE_FLAGS, 0};
        const int32_t arrays[2] = {0, 0};
        // The first stage uses the texture transform numbered like the strip, the one s_ApplyPhase
        // sets, so each strip can move by itself.
        const int32_t transforms[2] = {int32_t(strip), -1};
        material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, SHORE_STAGE_ARGS, textures, ops, ops, flags,
                                          arrays, transforms, SHORE_MATERIAL_FLAGS, SHORE_SORT);
        // Tried once on the device; without one it waits for the next cell.
        if (material && (map->materialMode & SHORE_MATERIAL_UNTRIED) && GrDeviceExists()) {
            // The untried bit goes before the answer is known, so the device is asked once and the
            // result holds for the strips that follow.
            map->materialMode &= ~SHORE_MATERIAL_UNTRIED;
            if (GrDeviceValidateMaterial(nullptr, material)) {
                map->materialMode |= SHORE_MATERIAL_PASSES;
            } else {
                HandleClose(HandleToRec(material));
                material = nullptr;
                map->materialMode &= ~SHORE_MATERIAL_PASSES;
            }
        }
    }
    // A second test and not an else: when the device has just refused the material above, the mode
    // is now 0 and this same call goes on to make the single-layer one.
    if (!map->materialMode) {
        const uint32_t op = SHORE_LAYER_OP, flags = SHORE_LAYER_FLAGS;
        const int32_t transform = int32_t(strip);
        material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, SHORE_MATERIAL_FLAGS, SHORE_SORT);
    }
    HandleClose(HandleToRec(texture));
    return material;
}

// Strip i of a model at phase c: the alpha swells and fades while the
// texture moves across the strip and back.
void s_ApplyPhase(HGrModel model, uint32_t strip, float phase, float along, const uint8_t color[3]) {
    float alpha = 0, offset = 0;
    ShoreWavePhase(phase, &alpha, &offset);
    const float translation[3] = {along, offset, 0};
    // The transform still holds the previous strip's translation, which would otherwise add up
    // from strip to strip.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, translation);
    GrModelSetTextureTransform(model, strip);
    // color[0] goes into the lowest byte and alpha into the highest. White light at phase 0.5 has
    // alpha 0.9, and 0.9 * 255 = 229.5 is cut to 229, giving 0xE5FFFFFF.
    const uint32_t argb = uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 |
                          uint32_t(s_Byte(alpha * 255)) << 24;
    GrModelSetSubmodelColor(model, strip, &argb);
}

}  // namespace

// Up to phase 0.5 alpha climbs from 0.5 to 0.9, mostly near the end because of the eighth power
// (at 0.25 it is still about 0.502), while the offset goes from -1 to 0.0625. After that alpha
// falls to 0 and the offset goes back to about -0.25. The halves meet at 0.5 with equal values; at
// the wrap from 1 to 0 both values jump.
void ShoreWavePhase(float phase, float *alpha, float *offset) {
    constexpr float PI = std::numbers::pi_v<float>;
    if (phase < 0.5f) {
        *alpha = std::pow(2 * phase, 8.0f) * 0.4f + 0.5f;
        *offset = std::sin(phase * PI) * 1.0625f - 1;
    } else {
        const float d = (phase - 0.5f) * PI;
        *alpha = std::cos(d) * 0.9f;
        *offset = std::cos(d / 2) * 1.0625f - 1;
    }
}

void ShoreMapInit(ShoreMap *map, const MapRect &mapRect) {
    map->mapRect = mapRect;
    // Outside the map, so that the first update always moves the window.
    map->camera = {mapRect.x0 - (mapRect.x1 - mapRect.x0), mapRect.y1 + (mapRect.y1 - mapRect.y0), 0};
    ShoreGrid &grid = map->grid;
    grid.bounds = {0, 0, s_CellCount(mapRect.x1 - mapRect.x0), s_CellCount(mapRect.y1 - mapRect.y0)};
    grid.cells.SetCountExact(SHORE_GRID_DIM * SHORE_GRID_DIM);
    // Zero bytes mean null models, null rates and no strips, the empty state that ShoreCellRelease
    // must find when the first window is built.
    std::memset(grid.cells.Ptr(), 0, grid.cells.Bytes());
}

void ShoreMapFree(ShoreMap *map) {
    ShoreGrid &grid = map->grid;
    for (uint32_t i = grid.cells.Count(); i-- > 0;)
        ShoreCellRelease(&grid.cells[i]);
    grid.cells.Free();
    grid.active = {0, 0, 0, 0};
    map->candidates.Free();
    map->visible.Free();
}

ShoreCell *ShoreMapGetCell(ShoreMap *map, int32_t x, int32_t y) {
    ShoreGrid &grid = map->grid;
    // The subtraction wraps for cells before the origin, so one upper test covers both sides: with
    // origin 3, x = 2 gives 0xFFFFFFFF and fails the assertion.
    const uint32_t ox = uint32_t(x - grid.origin[0]), oy = uint32_t(y - grid.origin[1]);
    ASSERTMSG(ox < grid.dims[0], "offset.x < m_gridDims.x");
    ASSERTMSG(oy < grid.dims[1], "offset.y < m_gridDims.y");
    return &grid.cells[ox + grid.dims[0] * oy];
}

void ShoreCellRelease(ShoreCell *cell) {
    HandleCloseSafe(HandleToRec(cell->models[0]));
    HandleCloseSafe(HandleToRec(cell->models[1]));
    // Cells are released again when they are rebuilt or the map is freed, so handles left here
    // would be closed twice.
    cell->models[0] = cell->models[1] = nullptr;
    cell->count = 0;
    MemFree(cell->rates);
    cell->rates = nullptr;
}

void ShoreMapSetCamera(ShoreMap *map, const TArray<ShoreChain *> &chains, const MathVec3 &camera) {
    const MapRect &r = map->mapRect;
    const float x = s_Clamp(camera.x, r.x0, r.x1), y = s_Clamp(camera.y, r.y0, r.y1);
    if (x == map->camera.x && y == map->camera.y)
        return;
    // The old cell has to be worked out before the stored camera is overwritten. On a map 4 cells
    // wide the starting camera lies in column -4 and row 8, which no clamped position can match.
    const int32_t oldX = s_Floor((map->camera.x - r.x0) / SHORE_CELL_SIZE);
    const int32_t oldY = s_Floor((map->camera.y - r.y0) / SHORE_CELL_SIZE);
    map->camera = {x, y, camera.z};
    // On the far edge of the map this gives one cell past the last, such as 4 of 0..3. It serves
    // only as the centre of the window, which is cut to the map's bounds.
    const int32_t cx = s_Floor((x - r.x0) / SHORE_CELL_SIZE), cy = s_Floor((y - r.y0) / SHORE_CELL_SIZE);
    if (cx != oldX || cy != oldY)
        ShoreMapMoveWindow(map, chains, cx, cy);
}

void ShoreMapMoveWindow(ShoreMap *map, const TArray<ShoreChain *> &chains, int32_t cx, int32_t cy) {
    ShoreGrid &grid = map->grid;
    const ShoreCellRect &b = grid.bounds;
    ShoreCellRect next{std::max(cx - SHORE_WINDOW_HALF, b.x0), std::max(cy - SHORE_WINDOW_HALF, b.y0),
                       std::min(cx + SHORE_WINDOW_HALF, b.x1), std::min(cy + SHORE_WINDOW_HALF, b.y1)};
    // One form for every empty window, so that s_Same finds two of them equal.
    if (s_Empty(next))
        next = {0, 0, 0, 0};
    const ShoreCellRect active = grid.active;
    // Near an edge, or on a map smaller than the window, the centre can change while the cut
    // rectangle stays the same.
    if (s_Same(next, active))
        return;
    const ShoreCellRect kept{std::max(active.x0, next.x0), std::max(active.y0, next.y0),
                             std::min(active.x1, next.x1), std::min(active.y1, next.y1)};
    if (!s_Empty(active) && !s_Empty(next) && !s_Empty(kept)) {
        ShoreCellRect strips[2];
        // The order matters: the old cells are released while the grid still has its old origin,
        // then the shift sets the new origin, and only then can ShoreMapGetCell find the slots of
        // the new cells.
        const uint32_t released = s_Outside(active, kept, strips);
        for (uint32_t i = 0; i < released; ++i)
            s_ReleaseRect(map, strips[i]);
        s_Shift(&grid, next.x0 - active.x0, next.y0 - active.y0);
        const uint32_t built = s_Outside(next, kept, strips);
        for (uint32_t i = 0; i < built; ++i)
            s_BuildRect(map, chains, strips[i]);
    } else {
        // Nothing overlaps, so no cell is worth moving. The loop releases the slots by index,
        // whatever the origin, so the origin can be set first.
        grid.origin[0] = next.x0;
        grid.origin[1] = next.y0;
        for (uint32_t i = 0; i < grid.cells.Count(); ++i)
            ShoreCellRelease(&grid.cells[i]);
        s_BuildRect(map, chains, next);
    }
    grid.active = next;
}

void ShoreCellBuild(ShoreCell *cell, ShoreMap *map, const MapRect &rect, const TArray<ShoreChain *> &candidates) {
    ShoreCellRelease(cell);
    TArray<HandleRec *> geosets;
    TArray<HGrMaterial> materials;
    TArray<float> rates;
    for (uint32_t c = 0; c < candidates.Count(); ++c) {
        ShoreChain *chain = candidates[c];
        // ShoreBuildStrip asserts at least two points.
        if (ShoreChainGetPointCount(chain) < 2)
            continue;
        uint32_t size[2];
        ShoreChainGetTextureSize(chain, size);
        HGrGeoset geoset = ShoreBuildStrip(rect, chain->points.Count(), chain->points.Ptr(), chain->height,
                                           chain->loop, size, chain->opacity);
        if (!geoset)
            continue;
        // The number of strips kept so far is the index this one will have. Skipped chains do not
        // count, so the texture transform, the submodel and the entry in rates all share one
        // index.
        HGrMaterial material = s_Material(map, chain->texture, geosets.Count());
        if (!material) {
            HandleClose(HandleToRec(geoset));
            continue;
        }
        geosets.Add(HandleToRec(geoset));
        materials.Add(material);
        // What is stored is the period in seconds: a wave rate of 0.5 becomes 2. A rate of 0 stays
        // 0 and marks a still strip.
        rates.Add(chain->waveRate != 0 ? 1 / chain->waveRate : 0);
    }
    const uint32_t count = geosets.Count();
    if (!count)
        return;
    HGrModel a = GrModelCreate(count, geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    HGrModel b = a ? GrModelCopy(a) : nullptr;
    // The references held here are dropped whether or not the models were made.
    for (uint32_t i = 0; i < count; ++i) {
        HandleClose(geosets[i]);
        HandleClose(HandleToRec(materials[i]));
    }
    // A cell has both models or neither: ShoreMapAnimate tests only the first and then uses both.
    if (!a || !b) {
        HandleCloseSafe(HandleToRec(a));
        HandleCloseSafe(HandleToRec(b));
        return;
    }
    cell->count = count;
    // The local array ends with this function, so the cell gets a copy, which ShoreCellRelease
    // frees.
    cell->rates = static_cast<float *>(MEMDUP(rates.Ptr(), rates.Bytes()));
    cell->models[0] = a;
    cell->models[1] = b;
    // The strip's vertices are already in map coordinates, so the models start with the identity.
    // The push and pop give the caller its own transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(a, 0);
    GrModelSetTransform(b, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ShoreMapAnimate(ShoreMap *map, float elapsed, float waterLevel) {
    // Summed as a double, since in a float short frame times would lose precision as the clock
    // grows.
    map->time += double(elapsed);
    ShoreGrid &grid = map->grid;
    // Only a level below zero moves the strips: -10 lowers them by 10, while 10 leaves them in
    // place.
    const float translation[3] = {0, 0, waterLevel <= 0 ? waterLevel : 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, translation);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (uint32_t c = 0; c < grid.cells.Count(); ++c) {
        const ShoreCell &cell = grid.cells[c];
        if (!cell.models[0])
            continue;
        GrModelSetTransform(cell.models[0], 0);
        GrModelSetTransform(cell.models[1], 0);
        for (uint32_t i = 0; i < cell.count; ++i) {
            // The period from ShoreCellBuild. Zero must be caught before the division; it holds
            // both models at phase 0.5, where alpha is highest.
            const double r = cell.rates[i];
            // With a period of 2 s at time 2.5 s model A is at phase 0.25 and model B, half a
            // period ahead, at 0.75, so one swells while the other fades.
            const float a = r == 0 ? 0.5f : float(std::fmod(map->time / r, 1.0));
            const float b = r == 0 ? 0.5f : float(std::fmod((map->time + r / 2) / r, 1.0));
            s_ApplyPhase(cell.models[0], i, a, 0, map->lightColor);
            s_ApplyPhase(cell.models[1], i, b, SHORE_B_OFFSET, map->lightColor);
        }
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ShoreMapSetLight(ShoreMap *map, const MathVec3 &direction, const uint8_t diffuse[3], float diffuseScale,
                      const uint8_t ambient[3], float ambientScale) {
    map->lightDir = direction;
    const float e = direction.z;
    for (int k = 0; k < 3; ++k) {
        // With direction.z 0.5, diffuse 201, ambient 50 and both scales 1 the sum is 100.5 + 50 =
        // 150.5, stored as 150. Sums above 255 are held at 255.
        const float d = float(diffuse[k]) * diffuseScale / 255, a = float(ambient[k]) * ambientScale / 255;
        // A light from below the horizon would make this negative: black.
        map->lightColor[k] = s_Byte((e * d + a) * 255);
    }
}

void ShoreMapRender(ShoreMap *map, TArray<HGrModel> *models) {
    map->visible.Clear();
    const ShoreGrid &grid = map->grid;
    const ShoreCellRect &a = grid.active;
    if (!s_Empty(a)) {
        const MapRect &r = map->mapRect;
        // Counted in tiles first, then in cells: 3500 units from the left edge is tile 36, and 36
        // / 32 is cell 1.
        const int32_t cx = s_Floor((map->camera.x - r.x0) / SHORE_VIS_TILE) / int32_t(SHORE_VIS_TILES_PER_CELL);
        // Visibility rows count down from the top edge while cell rows count up from the bottom,
        // hence the distance from y1.
        const int32_t ry = s_Floor((r.y1 - map->camera.y) / SHORE_VIS_TILE) / int32_t(SHORE_VIS_TILES_PER_CELL);
        const uint32_t *end = nullptr;
        const uint32_t *bits = MapVisGetLevel(0, SHORE_VIS_LEVEL, &end);
        // Without visibility bits there are no rows, each word below reads as 0 and nothing is
        // listed.
        const int64_t rows = bits ? end - bits : 0;
        for (int32_t y = a.y1 - 1; y >= a.y0; --y) {
            // On a map 4 rows high, y = 3 is row 0 from the top; with the camera in row 1 that is
            // word 0 - 1 + 12 = 11.
            const int64_t w = int64_t(grid.bounds.y1 - 1 - y) - ry + SHORE_VIS_CENTRE;
            const uint32_t word = w >= 0 && w < rows ? bits[w] : 0;
            for (int32_t x = a.x0; x < a.x1; ++x) {
                const int64_t b = int64_t(x) - cx + SHORE_VIS_CENTRE;
                // The range is tested before the shift, because shifting a 32-bit word by 32 or
                // more, or by a negative count, is undefined.
                if (b < 0 || b >= 32 || !(word >> b & 1))
                    continue;
                const ShoreCell *cell = ShoreMapGetCell(map, x, y);
                if (cell->models[0])
                    map->visible.Add(cell->models[0]);
                if (cell->models[1])
                    map->visible.Add(cell->models[1]);
            }
        }
    }
    // Added to the caller's list, which is not cleared here; the handles still belong to the
    // cells.
    models->AddArray(map->visible);
}
