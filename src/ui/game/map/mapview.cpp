/*
 * Draws a world's map from stacked models: parchment, map chunks or a satellite picture,
 * frontiers, a pattern, drifting clouds, the walked trail and a faded edge. MapViewCreate builds
 * the layers, the setters store rects, positions and the blend amount, MapViewTick advances time
 * and requests chunks, and MapViewRender gathers the layers in renderList and draws them in runs.
 * MapViewRenderMarker has to follow MapViewRender, which picks the marker and its alpha. Map
 * positions have y growing downwards and models have it growing upwards, so y is negated wherever
 * one becomes the other.
 */
#include "ui/game/map/mapview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "agentview/avfootprint.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "const/constmission.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "ui/game/map/mapchunk.h"
#include "ui/game/map/mapfrontier.h"
#include "ui/game/map/mappos.h"

namespace {

// Must describe exactly the five floats of Vertex: a position and one pair of texture coordinates.
constexpr uint32_t FVF_UV = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
// Two triangles, wound the same way, for vertices given as bottom left, top left, bottom right,
// top right.
constexpr uint16_t QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};
constexpr float TWO_PI = 6.28318530718f;
constexpr float PATTERN_REPEAT = 192;
constexpr float CLOUD_SPAN = 6144;
constexpr float MARKER_SIZE = 24;
constexpr float MARKER_FADE_REACH = 36;
constexpr float MARKER_TURN_SECONDS = 16;
constexpr float TRAIL_CELL = 1152;
constexpr float TRAIL_HALF = 4;
constexpr uint32_t TRAIL_SORT = 15;
constexpr uint32_t EDGE_SORT = 15;
constexpr uint32_t PARCHMENT_TEXTURE_FLAGS = 48;
constexpr uint32_t PARCHMENT_MISSING = 0xFF000000;
constexpr float EDGE_BORDER_INSIDE = 85;
constexpr float EDGE_BORDER_OUTSIDE = 16;
constexpr float EDGE_SHRINK_PER_TILE = 4;

struct Vertex {
    float x, y, z, u, v;
};

// The caller owns the texture and closes it once a material holds its own reference. The builders
// check for null before closing.
HGrTexture FileTexture(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// One layer; the material keeps its own reference to the texture.
HGrMaterial LayerMaterial(HGrTexture texture, uint32_t op, uint32_t argument, int32_t transform, uint32_t sort) {
    // The transform is the slot of the model's texture transforms that this layer reads. Layers
    // whose model gets no texture transform (parchment, trail, edge) pass -1.
    return GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, MAP_VIEW_MATERIAL_FLAGS, sort);
}

// Turns a failed geometry or material into a null model, so builders need no checks of their own
// in between. Neither handle is consumed: the callers close theirs afterwards, whether or not a
// model came out.
HGrModel ModelOf(HandleRec *geometry, HGrMaterial material) {
    if (!geometry || !material)
        return nullptr;
    return GrModelCreate(1, &geometry, &material, nullptr, nullptr);
}

// Clears the handle as well, so closing the same slot a second time does nothing.
void CloseModel(HGrModel *model) {
    if (*model)
        HandleClose(HandleToRec(*model));
    *model = nullptr;
}

void SetColor(HGrModel model, uint32_t argb) {
    if (model)
        GrModelSetColor(model, &argb);
}

// Fades by alpha alone: White(128) is 0x80FFFFFF. The argument must lie in 0 to 255, which Byte
// guarantees for its results.
uint32_t White(uint32_t alpha) {
    return alpha << 24 | 0xFFFFFF;
}

// Puts one value in all four channels, so colour and alpha fade together: Grey(128) is 0x80808080.
// A value above 255 would spill into the neighbouring channels.
uint32_t Grey(uint32_t a) {
    return a << 24 | a << 16 | a << 8 | a;
}

// Rects and points reach the view from positions the server sends.
bool Finite(const float *v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Rounds down and clamps, so half of 255 becomes 127 and a product beyond either end of the range
// stays a valid channel value.
uint32_t Byte(float value) {
    return uint32_t(std::clamp(std::floor(value), 0.0f, 255.0f));
}

// The model takes the world transform on top of the stack. The push and pop keep the caller's own
// transform out of it and unchanged; the geometry already lies in world coordinates.
void SetIdentityTransform(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Slot `slot` of the model's texture transforms := translate then scale.
void SetTextureTransform(HGrModel model, uint32_t slot, float tx, float ty, float sx, float sy) {
    // Layers that could not be built are null, and MapViewTick sets the cloud transforms without
    // checking.
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float t[3] = {tx, ty, 0};
    const float s[3] = {sx, sy, 1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, t);
    GrTransformScale(GR_TRANSFORM_TEXTURE, s);
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Left, bottom, right, top in model coordinates. The world's top left corner is the origin and y
// falls below it, so 4 by 3 chunks give {0, -3, 4, 0} times the chunk size.
void WholeWorldRect(const CMapView *view, float out[4]) {
    out[0] = 0;
    out[1] = -float(view->chunks[1]) * MAP_VIEW_CHUNK_UNITS;
    out[2] = float(view->chunks[0]) * MAP_VIEW_CHUNK_UNITS;
    out[3] = 0;
}

// Builds the frame of the map in one geoset. Four bands run from the outer rect inwards by the
// border, going from texture coordinate OUT to IN; four more quads fill the space out to the union
// rect with OUT at every corner, so they have one even tone. The half texel offsets sample texel
// centres: OUT hits row 0 of the ramp and IN row 31. Where the union equals the outer rect, the
// filling quads have no area.
HGrGeoset EdgeGeoset(const float outer[4], float border, const float unionRect[4]) {
    constexpr float OUT = 0.5f / MAP_VIEW_EDGE_RAMP, IN = 31.5f / MAP_VIEW_EDGE_RAMP;
    const float x0 = outer[0], y0 = outer[1], x1 = outer[2], y1 = outer[3];
    const float b = border;
    const Vertex v[16] = {
        // Outer corners.
        {x0, y0, 0, OUT, OUT}, {x1, y0, 0, OUT, OUT}, {x0, y1, 0, OUT, OUT}, {x1, y1, 0, OUT, OUT},
        // Inset from the bottom, top, left and right edges.
        {x0, y0 + b, 0, IN, IN}, {x1, y0 + b, 0, IN, IN}, {x0, y1 - b, 0, IN, IN}, {x1, y1 - b, 0, IN, IN},
        {x0 + b, y0, 0, IN, IN}, {x0 + b, y1, 0, IN, IN}, {x1 - b, y0, 0, IN, IN}, {x1 - b, y1, 0, IN, IN},
        // Union corners.
        {unionRect[0], unionRect[1], 0, OUT, OUT}, {unionRect[2], unionRect[1], 0, OUT, OUT},
        {unionRect[0], unionRect[3], 0, OUT, OUT}, {unionRect[2], unionRect[3], 0, OUT, OUT},
    };
    // Quads as (a, b, c, d) with a-b one edge and c-d the opposite one.
    constexpr uint16_t QUADS[8][4] = {
        {0, 1, 4, 5},      // bottom band
        {2, 3, 6, 7},      // top band
        {0, 2, 8, 9},      // left band
        {1, 3, 10, 11},    // right band
        {12, 13, 0, 1},    // below the outer rect
        {14, 15, 2, 3},    // above it
        {12, 14, 0, 2},    // left of it
        {13, 15, 1, 3},    // right of it
    };
    uint16_t indices[48];
    for (uint32_t q = 0; q < 8; ++q) {
        const uint16_t *k = QUADS[q];
        // The quads do not share one winding: the bottom band comes out counter-clockwise and the
        // top band clockwise. The layer therefore depends on faces being drawn from both sides.
        const uint16_t tri[6] = {k[0], k[1], k[2], k[2], k[1], k[3]};
        std::copy(tri, tri + 6, indices + q * 6);
    }
    return GrGeosetCreate(16, FVF_UV, v, 48, indices, 0);
}

// Makes the ramp texture that EdgeGeoset samples: row 0 is 255, the last row 0, and each row has
// one value throughout, so only v matters.
HGrMaterial EdgeMaterial() {
    const Coord2u dims = {MAP_VIEW_EDGE_RAMP, MAP_VIEW_EDGE_RAMP};
    ImgBits bits = GrImageAlloc(GR_FORMAT_L8, dims, 1, nullptr);
    if (!bits)
        return nullptr;
    auto *texels = static_cast<uint8_t *>(bits[0]);
    for (uint32_t r = 0; r < MAP_VIEW_EDGE_RAMP; ++r)
        std::fill_n(texels + r * MAP_VIEW_EDGE_RAMP, MAP_VIEW_EDGE_RAMP,
                    uint8_t(255 - r * 255 / (MAP_VIEW_EDGE_RAMP - 1)));
    // On success the texture owns the pixels and they must not be freed here; on failure they
    // still belong to this function.
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_L8, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    if (!texture) {
        GrImageFree(bits);
        return nullptr;
    }
    HGrMaterial material = LayerMaterial(texture, MAP_VIEW_OP_BLEND, MAP_VIEW_ARG_EDGE, -1, EDGE_SORT);
    GrTextureClose(texture);
    return material;
}

// Works out the rect the fade starts from and how far it reaches inwards. The displayed rect
// shrinks on each side by 4 units per parchment tile beyond the first along the longer side: 3 by
// 2 tiles take off 4 * (3 - 1) = 8.
void EdgeOuter(const CMapView *view, float outer[4], float *border) {
    const float shrink =
        EDGE_SHRINK_PER_TILE * (float(std::max(view->parchmentTiles[0], view->parchmentTiles[1])) - 1);
    const float *d = view->displayedWorldRect;
    outer[0] = d[0] + shrink;
    outer[1] = d[1] + shrink;
    outer[2] = d[2] - shrink;
    outer[3] = d[3] - shrink;
    // The world data rect in model coordinates.
    const ConstWorld &w = ConstWorldGetData(view->world);
    // Negating y swaps the roles of the edges: the bottom becomes the smaller value wy0 and the
    // top the larger wy1. The overlap test below is strict, so rects that merely touch get the
    // narrow border of 16 and not 85.
    const float wx0 = float(w.left), wx1 = float(w.left) + float(w.width);
    const float wy0 = -(float(w.top) + float(w.height)), wy1 = -float(w.top);
    const bool overlaps =
        std::min(d[2], wx1) - std::max(d[0], wx0) > 0 && std::min(d[3], wy1) - std::max(d[1], wy0) > 0;
    *border = overlaps ? EDGE_BORDER_INSIDE : EDGE_BORDER_OUTSIDE;
}

// The first call builds the model; later ones swap its geometry and keep the material with its
// ramp. If the first build failed, the next call tries again.
void RebuildEdge(CMapView *view) {
    float outer[4], border;
    EdgeOuter(view, outer, &border);
    if (view->edgeModel)
        MapUpdateEdgeFade(view->edgeModel, outer, border, view->unionRect);
    else
        view->edgeModel = MapBuildEdgeFade(outer, border, view->unionRect);
}

// Fills the materials row by row from the top, the order MapBuildTileGrid expects. A tile without
// a file gets a solid texture, but one whose material cannot be made costs the whole layer,
// because the grid refuses a null material.
HGrModel BuildParchment(const CMapView *view) {
    const ConstWorld &w = ConstWorldGetData(view->world);
    const uint32_t across = view->parchmentTiles[0], down = view->parchmentTiles[1];
    TArray<HGrMaterial> materials;
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            const char16_t *file = ConstWorldMapGetParchmentFile(view->world, {x, y});
            HGrTexture texture =
                file ? GrTextureCreateFromFile(file, PARCHMENT_TEXTURE_FLAGS) : GrTextureCreateSolid(&PARCHMENT_MISSING);
            materials.Add(LayerMaterial(texture, MAP_VIEW_OP_MODULATE, MAP_VIEW_ARG_TILE, -1, 0));
            if (texture)
                GrTextureClose(texture);
        }
    float rect[4];
    WholeWorldRect(view, rect);
    HGrModel model = MapBuildTileGrid(rect, across, down, w.tileSize, w.tileSize, 1, materials.Ptr());
    for (uint32_t i = 0; i < materials.Count(); ++i)
        if (materials[i])
            GrMaterialClose(materials[i]);
    if (model)
        SetIdentityTransform(model);
    return model;
}

HGrModel BuildCloud(const CMapView *view, bool twoLayers) {
    // A world without chunks has nothing to cover (and no scale for the
    // texture transforms).
    if (!view->chunks[0] || !view->chunks[1])
        return nullptr;
    float rect[4];
    WholeWorldRect(view, rect);
    HGrMaterial material;
    if (twoLayers) {
        // Each layer has its own transform slot, 0 and 1. MapViewTick moves them at different
        // speeds, so the two pictures slide over each other.
        const HGrTexture textures[2] = {FileTexture(MAP_VIEW_FILE_CLOUD_A0, 0), FileTexture(MAP_VIEW_FILE_CLOUD_A1, 0)};
        const uint32_t ops[2] = {MAP_VIEW_OP_MODULATE, MAP_VIEW_OP_MODULATE};
        const uint32_t args[2] = {MAP_VIEW_ARG_CLOUD, MAP_VIEW_ARG_CLOUD};
        const int32_t transforms[2] = {0, 1};
        material = GrMaterialCreate(2, textures, ops, args, nullptr, transforms, MAP_VIEW_MATERIAL_FLAGS, 0);
        for (HGrTexture t : textures)
            if (t)
                GrTextureClose(t);
    } else {
        HGrTexture texture = FileTexture(MAP_VIEW_FILE_CLOUD_B, 0);
        material = LayerMaterial(texture, MAP_VIEW_OP_BLEND, MAP_VIEW_ARG_CLOUD, 0, 0);
        if (texture)
            GrTextureClose(texture);
    }
    // Height over width keeps the texture's proportions: a world of 4 by 2 chunks runs u from 0 to
    // 1 and v from 0 to 0.5.
    const float v = view->chunks[0] ? float(view->chunks[1]) / float(view->chunks[0]) : 1.0f;
    HGrModel model = MapBuildQuad(rect, material, 1, v);
    if (material)
        GrMaterialClose(material);
    if (model)
        SetIdentityTransform(model);
    return model;
}

HGrModel BuildPattern(const CMapView *view) {
    if (!view->chunks[0] || !view->chunks[1])
        return nullptr;
    float rect[4];
    WholeWorldRect(view, rect);
    HGrTexture texture = FileTexture(MAP_VIEW_FILE_PATTERN, 0);
    HGrMaterial material = LayerMaterial(texture, MAP_VIEW_OP_BLEND, MAP_VIEW_ARG_CLOUD, 0, 0);
    if (texture)
        GrTextureClose(texture);
    const float v = view->chunks[0] ? float(view->chunks[1]) / float(view->chunks[0]) : 1.0f;
    HGrModel model = MapBuildQuad(rect, material, 1, v);
    if (material)
        GrMaterialClose(material);
    if (!model)
        return nullptr;
    SetIdentityTransform(model);
    // Set once, as the pattern does not move. A shorter side of 1920 units gives 1920 / 192 = 10,
    // so the texture repeats ten times over the u range of 0 to 1.
    const float scale = float(std::min(view->chunks[0], view->chunks[1])) * MAP_VIEW_CHUNK_UNITS / PATTERN_REPEAT;
    SetTextureTransform(model, 0, 0, 0, scale, scale);
    return model;
}

// The dynamic geometry starts out empty and UpdateTrail fills it. The view keeps its own handle
// beside the model's, because it needs it to lock the buffers.
void BuildTrail(CMapView *view) {
    view->trailSet = GrDynasetCreate(FVF_UV, 0);
    HGrTexture texture = FileTexture(MAP_VIEW_FILE_TRAIL, 0);
    HGrMaterial material = LayerMaterial(texture, MAP_VIEW_OP_MODULATE, MAP_VIEW_ARG_TRAIL, -1, TRAIL_SORT);
    if (texture)
        GrTextureClose(texture);
    view->trailModel = ModelOf(view->trailSet ? HandleToRec(view->trailSet) : nullptr, material);
    if (material)
        GrMaterialClose(material);
    if (view->trailModel) {
        GrModelSetCategory(view->trailModel, MAP_VIEW_RENDER_CATEGORY);
        SetIdentityTransform(view->trailModel);
    }
}

// A unit quad centred on the origin, so that MapViewRenderMarker can scale and turn it about its
// middle. It stays hidden until MapViewSetMarkers gives it a point.
HGrModel BuildMarker() {
    HGrTexture texture = FileTexture(MAP_VIEW_FILE_MARKERS, 0);
    HGrMaterial material = LayerMaterial(texture, MAP_VIEW_OP_MODULATE, MAP_VIEW_ARG_MARKER, 0, 0);
    if (texture)
        GrTextureClose(texture);
    HGrModel model = material ? GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, 1, material) : nullptr;
    if (material)
        GrMaterialClose(material);
    if (!model)
        return nullptr;
    GrModelSetVisible(model, 0);
    GrModelSetCategory(model, MAP_VIEW_RENDER_CATEGORY);
    SetTextureTransform(model, 0, 0, 0, 1, 1);
    return model;
}

HGrModel BuildSatellite(CMapView *view) {
    MapSatelliteCreate(&view->satellite, view->world);
    const MapSatelliteTiles &s = view->satellite;
    // An incomplete set of tiles gives no model at all. What was created stays in view->satellite,
    // which MapViewDestroy releases.
    if (s.materials.Count() != s.tilesX * s.tilesY)
        return nullptr;
    float rect[4];
    WholeWorldRect(view, rect);
    HGrModel model = MapBuildTileGrid(rect, s.tilesX, s.tilesY, s.size, s.size, 0, s.materials.Ptr());
    if (model) {
        SetIdentityTransform(model);
        // The grid's texture coordinates span a tile's size, while the texture is texels wide. A
        // size of 192 in 256 texels gives 0.75 and keeps sampling inside the used part.
        const float k = float(s.size) / float(s.texels);
        SetTextureTransform(model, uint32_t(MAP_SATELLITE_TRANSFORM), 0, 0, k, k);
    }
    return model;
}

// No pass before a visible rect is known: the first pass, which loads
// synchronously so that the map opens complete, must cover the view.
void RequestChunks(CMapView *view) {
    // Zero counts mean that MapViewSetVisibleRect has not accepted a rect yet. It adds one to both
    // counts, so afterwards neither is zero.
    if (!view->visibleChunkCounts[0] || !view->visibleChunkCounts[1])
        return;
    MapChunkWindow window;
    window.firstX = view->firstVisibleChunk[0];
    window.firstY = view->firstVisibleChunk[1];
    window.countX = view->visibleChunkCounts[0];
    window.countY = view->visibleChunkCounts[1];
    MapChunkCacheRequest(&view->chunkCache, window, view->time, &view->loadNow);
}

void EndRun(CMapView *view) {
    // Run i covers renderList from runEnds[i - 1] up to runEnds[i]. With the leading 0, one
    // parchment model followed by three chunks gives 0, 1, 4. Ending a run without new models
    // records an empty one.
    view->runEnds.Add(view->renderList.Count());
}

void Append(CMapView *view, HGrModel model) {
    if (model)
        view->renderList.Add(model);
}

// The trail points from the agent view's grid of walked spots, rebuilt when
// the player enters another cell. The footprints keep their rows from the
// map's south edge and a spot's height within its cell from the cell's south
// side; the view reads both from the north.
void UpdateTrail(CMapView *view) {
    if (!view->trailEnabled || !view->trailSet)
        return;
    uint32_t size[2] = {};
    const uint16_t *grid = AvGetFootprintSpotGrid(&size[0], &size[1]);
    if (!grid || !size[0] || !size[1] || !MapIsLoaded())
        return;
    if (!std::isfinite(view->playerPos.x) || !std::isfinite(view->playerPos.y))
        return;
    const float x0 = float(view->areaRect[0]), y1 = float(view->areaRect[3]);
    const float scale = MAP_WORLD_UNITS_PER_MAP_UNIT / TRAIL_CELL;
    const float cx = std::clamp((view->playerPos.x - x0) * scale, 0.0f, float(size[0] - 1));
    const float cy = std::clamp((y1 - view->playerPos.y) * scale, 0.0f, float(size[1] - 1));
    const uint32_t cell[2] = {uint32_t(std::floor(cx)), uint32_t(std::floor(cy))};
    // Staying in the same cell costs nothing once there are points. While the list is empty the
    // grid is read again on every frame, so a first walked spot shows up without a change of cell.
    if (cell[0] == view->trailCell[0] && cell[1] == view->trailCell[1] && view->trailPoints.Count())
        return;
    view->trailCell[0] = cell[0];
    view->trailCell[1] = cell[1];
    view->trailPoints.Clear();
    // The map's height places the rows, counted from its south edge, under
    // the area's north edge.
    MapRect map{};
    MapGetRect(&map);
    const float height = map.y1 - map.y0;
    for (uint32_t row = 0; row < size[1]; ++row)
        for (uint32_t j = 0; j < size[0]; ++j) {
            // Zero marks a cell not walked. Otherwise the low six bits are the spot's place
            // eastwards in the cell and the next six its place northwards, both in 63rds: 63 in
            // column 2 lies at (2 + 1) * 1152 = 3456 world units.
            const uint32_t spot = grid[size_t(row) * size[0] + j];
            if (!spot)
                continue;
            const float east = (float(j) + float(spot & 63) / 63) * TRAIL_CELL;
            const float north = (float(row) + float((spot >> 6) & 63) / 63) * TRAIL_CELL;
            view->trailPoints.Add({x0 + east / MAP_WORLD_UNITS_PER_MAP_UNIT,
                                   y1 - (height - north) / MAP_WORLD_UNITS_PER_MAP_UNIT});
        }
    // 16-bit indices: at most 16384 points. A lock of none (nothing walked
    // yet) gives no memory but must be given back all the same.
    const uint32_t count = std::min(view->trailPoints.Count(), 16384u);
    auto *v = static_cast<Vertex *>(GrDynasetLockVertices(view->trailSet, count * 4));
    for (uint32_t k = 0; v && k < count; ++k) {
        const MathVec2 p = view->trailPoints[k];
        v[k * 4 + 0] = {p.x - TRAIL_HALF, -p.y - TRAIL_HALF, 0, 0, 0};
        v[k * 4 + 1] = {p.x + TRAIL_HALF, -p.y - TRAIL_HALF, 0, 1, 0};
        v[k * 4 + 2] = {p.x - TRAIL_HALF, -p.y + TRAIL_HALF, 0, 0, 1};
        v[k * 4 + 3] = {p.x + TRAIL_HALF, -p.y + TRAIL_HALF, 0, 1, 1};
    }
    // The bounds are those of the whole world, not of the points, so they hold wherever the trail
    // runs.
    const float lo[3] = {0, -float(view->chunks[1]) * MAP_VIEW_CHUNK_UNITS, 0};
    const float hi[3] = {float(view->chunks[0]) * MAP_VIEW_CHUNK_UNITS, 0, 0};
    GrDynasetUnlockVertices(view->trailSet, lo, hi);
    uint16_t *idx = GrDynasetLockIndices(view->trailSet, count * 6);
    for (uint32_t k = 0; idx && k < count; ++k) {
        // For the last possible point, 16383, b is 65532 and b + 3 is 65535, the largest 16-bit
        // index.
        const auto b = uint16_t(k * 4);
        const uint16_t q[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3)};
        std::copy(q, q + 6, idx + k * 6);
    }
    GrDynasetUnlockIndices(view->trailSet);
}

// Moves the view's lower left corner to the origin and spans it at one unit per map unit. For the
// view rect {100, 200, 500, 500} the map point (500, 200) is (500, -200) in the model and lands on
// (400, 300), the upper right corner. It overwrites both transforms, so callers push them first.
void ApplyProjection(const CMapView *view) {
    const float *r = view->viewRect;
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float move[3] = {-r[0], r[3], 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, move);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    const float ortho[4] = {0, 0, r[2] - r[0], r[3] - r[1]};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, ortho, 1);
}

// Draws the parchment in a run of its own and the loaded chunks over it. A chunk's alpha is the
// product of the view's transparency t, the step's strength v and the chunk's own fade.
void ChunkStep(CMapView *view, float v, float t) {
    Append(view, view->parchmentModel);
    EndRun(view);
    for (uint32_t dy = 0; dy < view->visibleChunkCounts[1]; ++dy)
        for (uint32_t dx = 0; dx < view->visibleChunkCounts[0]; ++dx) {
            // The first visible chunk can be negative or far outside the world, so the sum is done
            // in 64 bits and checked before it becomes a cache key.
            const int64_t x = int64_t(view->firstVisibleChunk[0]) + dx, y = int64_t(view->firstVisibleChunk[1]) + dy;
            if (x < 0 || y < 0 || x >= view->chunks[0] || y >= view->chunks[1])
                continue;
            MapChunk *chunk = HashFindKey8(view->chunkCache.hash, uint32_t(x), uint32_t(y));
            // A chunk that is not there yet is left out, and the parchment below shows in its
            // place.
            if (!chunk || !chunk->model)
                continue;
            const float alpha = t * v * MapChunkGetFade(chunk);
            SetColor(chunk->model, White(Byte(alpha * 255)));
            Append(view, chunk->model);
        }
    EndRun(view);
    // Marker A is preferred in this step; B stands in when A has no point. The marker fades along
    // with the chunks.
    view->markerShown = MapViewPointIsSet(view->markerA.point) ? 0 : 1;
    view->markerAlpha = Byte(v * t * 255);
}

void SatelliteStep(CMapView *view, float x, float t) {
    // At full strength the satellite picture stands alone, so it has to bring the parchment.
    // Otherwise ChunkStep has already added it.
    if (x == 1) {
        Append(view, view->parchmentModel);
        EndRun(view);
    }
    const uint32_t c = Byte(t * 255 * x);
    SetColor(view->satelliteModel, White(c));
    Append(view, view->satelliteModel);
    EndRun(view);
    // While both steps run, this one comes second and its marker and alpha replace those that
    // ChunkStep chose.
    view->markerShown = 1;
    view->markerAlpha = c;
}

}  // namespace

MathVec2 MapViewUnsetPoint() {
    constexpr float INF = std::numeric_limits<float>::infinity();
    return {INF, INF};
}

bool MapViewPointIsSet(MathVec2 point) {
    // Unset means positive infinity in both coordinates. A point with one infinite coordinate or a
    // NaN counts as set, so drawing and angle code test for finite values separately.
    return !(std::isinf(point.x) && point.x > 0 && std::isinf(point.y) && point.y > 0);
}

// Covers rect with one picture, u and v being the texture extent across and down. The material
// stays the caller's; a null one yields a null model.
HGrModel MapBuildQuad(const float rect[4], HGrMaterial material, float u, float v) {
    // The picture's top row at the rect's top edge.
    const Vertex vertices[4] = {
        {rect[0], rect[1], 0, 0, v},
        {rect[0], rect[3], 0, 0, 0},
        {rect[2], rect[1], 0, u, v},
        {rect[2], rect[3], 0, u, 0},
    };
    HGrGeoset geoset = GrGeosetCreate(4, FVF_UV, vertices, 6, QUAD_INDICES, 0);
    HGrModel model = ModelOf(geoset ? HandleToRec(geoset) : nullptr, material);
    if (geoset)
        HandleClose(HandleToRec(geoset));
    return model;
}

// Lays tiles in rows from the rect's top left corner and makes one model with a submodel per tile,
// materials in the same order. The scale comes from the width alone and rect[1] is not read, so
// the bottom follows from the tile heights. A width of 1024 with 2 tiles of 256 texels gives 2
// units per texel, and with a shared border of 1 each tile is 2 * 255 = 510 wide.
HGrModel MapBuildTileGrid(const float rect[4], uint32_t across, uint32_t down, uint32_t tileW, uint32_t tileH,
                          uint32_t sharedBorder, const HGrMaterial *materials) {
    // Rejects what would divide by zero, and tiles no larger than their border, whose unsigned
    // subtraction would give zero or wrap round.
    if (!across || !down || tileW <= sharedBorder || tileH <= sharedBorder)
        return nullptr;
    const float perTexel = (rect[2] - rect[0]) / (float(across) * float(tileW));
    const float w = perTexel * float(tileW - sharedBorder), h = perTexel * float(tileH - sharedBorder);
    const float u0 = 0.5f / float(tileW), u1 = 1 - u0, v0 = 0.5f / float(tileH), v1 = 1 - v0;
    const uint32_t count = across * down;
    TArray<HandleRec *> geosets;
    for (uint32_t r = 0; r < down; ++r)
        for (uint32_t c = 0; c < across; ++c) {
            // A shared border makes each tile one texel narrower than its
            // picture: its texture coordinates run from the first texel's
            // centre to the last's, and the neighbour repeats that texel.
            const float x0 = rect[0] + w * float(c), x1 = x0 + w;
            const float top = rect[3] - h * float(r), bottom = top - h;
            const Vertex vertices[4] = {
                {x0, bottom, 0, u0, v1},
                {x0, top, 0, u0, v0},
                {x1, bottom, 0, u1, v1},
                {x1, top, 0, u1, v0},
            };
            HGrGeoset g = GrGeosetCreate(4, FVF_UV, vertices, 6, QUAD_INDICES, 0);
            geosets.Add(g ? HandleToRec(g) : nullptr);
        }
    bool complete = true;
    // One missing geoset or material drops the whole grid. The geosets are closed either way,
    // while the materials remain the caller's.
    for (uint32_t i = 0; i < count; ++i)
        complete = complete && geosets[i] && materials[i];
    HGrModel model = complete ? GrModelCreate(count, geosets.Ptr(), materials, nullptr, nullptr) : nullptr;
    for (uint32_t i = 0; i < geosets.Count(); ++i)
        if (geosets[i])
            HandleClose(geosets[i]);
    return model;
}

HGrModel MapBuildEdgeFade(const float outer[4], float border, const float unionRect[4]) {
    HGrGeoset geoset = EdgeGeoset(outer, border, unionRect);
    HGrMaterial material = EdgeMaterial();
    HGrModel model = ModelOf(geoset ? HandleToRec(geoset) : nullptr, material);
    if (geoset)
        HandleClose(HandleToRec(geoset));
    if (material)
        GrMaterialClose(material);
    if (model)
        SetIdentityTransform(model);
    return model;
}

void MapUpdateEdgeFade(HGrModel model, const float outer[4], float border, const float unionRect[4]) {
    if (!model)
        return;
    HGrGeoset geoset = EdgeGeoset(outer, border, unionRect);
    if (!geoset)
        return;
    // Replaces the geometry only, so the material and transform survive. If no new geoset could be
    // made, the old one stays in use.
    GrModelSetSubmodelGeoset(model, 0, HandleToRec(geoset));
    HandleClose(HandleToRec(geoset));
}

// Expects a freshly constructed view. World sizes and rects are stored first because the builders
// below read them from the view; the edge, for one, needs parchmentTiles, displayedWorldRect and
// unionRect.
void MapViewCreate(CMapView *view, uint32_t world, uint32_t flags) {
    const ConstWorld &w = ConstWorldGetData(world);
    view->world = world;
    view->flags = flags;
    view->parchmentTiles[0] = w.parchmentCX;
    view->parchmentTiles[1] = w.parchmentCY;
    view->satelliteTiles[0] = w.satelliteCX;
    view->satelliteTiles[1] = w.satelliteCY;
    // The world is chunkCX chunks wide at 8 units per texel, shared out over the satellite tiles.
    // Worlds without satellite tiles get 0 instead of a division by zero.
    view->satelliteTexels = w.satelliteCX ? w.chunkCX * uint32_t(MAP_VIEW_CHUNK_UNITS) / 8 / w.satelliteCX : 0;
    view->chunks[0] = w.chunkCX;
    view->chunks[1] = w.chunkCY;
    // The markers need the explicit unset value, because a point of {0, 0} would count as set.
    view->markerA.point = MapViewUnsetPoint();
    view->markerB.point = MapViewUnsetPoint();
    view->displayedWorldRect[0] = float(w.left);
    view->displayedWorldRect[1] = -(float(w.top) + float(w.height));
    view->displayedWorldRect[2] = float(w.left) + float(w.width);
    view->displayedWorldRect[3] = -float(w.top);
    std::copy(view->displayedWorldRect, view->displayedWorldRect + 4, view->unionRect);
    view->frontierModels.SetChunk(64);
    view->runEnds.SetChunk(64);
    view->renderList.SetChunk(64);
    view->trailPoints.SetChunk(32);

    MapChunkCacheCreate(&view->chunkCache, world);

    if (flags & MAP_VIEW_FLAG_CLOUDS) {
        view->cloudModelA = BuildCloud(view, true);
        view->cloudModelB = BuildCloud(view, false);
    }
    view->patternModel = BuildPattern(view);
    RebuildEdge(view);
    view->parchmentModel = BuildParchment(view);
    view->satelliteModel = BuildSatellite(view);
    MapFrontierSetCreate(&view->frontierSet, world);
    MapFrontierSetCollectModels(&view->frontierSet, &view->frontierModels);
    BuildTrail(view);
    view->markerA.model = BuildMarker();
    view->markerB.model = BuildMarker();
    // MapViewRender reads runs as pairs of neighbouring entries, so the list must begin with 0
    // before the first frame. The tick of 0 seconds then gives the clouds their first transforms.
    view->runEnds.Add(0);
    MapViewTick(view, 0);
}

// Closes what the view owns, the collected frontier models included. The entries of renderList are
// borrowed from the layers and the chunk cache, so that list is cleared without closing them.
void MapViewDestroy(CMapView *view) {
    for (HGrModel *m : {&view->cloudModelA, &view->cloudModelB, &view->patternModel, &view->edgeModel,
                        &view->trailModel, &view->parchmentModel, &view->satelliteModel, &view->markerA.model,
                        &view->markerB.model})
        CloseModel(m);
    for (uint32_t i = 0; i < view->frontierModels.Count(); ++i)
        CloseModel(&view->frontierModels[i]);
    view->frontierModels.Clear();
    MapSatelliteDestroy(&view->satellite);
    if (view->trailSet)
        HandleClose(HandleToRec(view->trailSet));
    view->trailSet = nullptr;
    MapFrontierSetDestroy(&view->frontierSet);
    MapChunkCacheDestroy(&view->chunkCache);
    view->renderList.Clear();
    view->runEnds.Clear();
    view->trailPoints.Clear();
}

void MapViewTick(CMapView *view, float seconds) {
    // Time moves first, so that the chunk request and the eviction both work with the new value.
    view->time += seconds;
    MapChunkCacheTick(&view->chunkCache, seconds);
    RequestChunks(view);
    MapChunkCacheEvict(&view->chunkCache, view->time);
    if (view->flags & MAP_VIEW_FLAG_CLOUDS) {
        const float g = float(std::min(view->chunks[0], view->chunks[1])) * MAP_VIEW_CHUNK_UNITS / CLOUD_SPAN;
        const float t = view->time;
        // The offset counts in texture repeats and does not depend on the scale: at 0.01 per
        // second a picture has drifted one full repeat after 100 seconds, the second layer of
        // model A after 200.
        SetTextureTransform(view->cloudModelA, 0, -0.01f * t, 0.01f * t, g, g);
        SetTextureTransform(view->cloudModelB, 0, -0.01f * t, 0.01f * t, 3 * g, 3 * g);
        SetTextureTransform(view->cloudModelA, 1, -0.005f * t, 0.005f * t, 1.5f * g, 1.5f * g);
    }
    if (MapViewPointIsSet(view->markerB.point)) {
        // A full turn takes 16 seconds, so 4 seconds take off a quarter. One added turn brings the
        // angle back into range for steps shorter than 16 seconds.
        view->markerB.angle -= seconds * TWO_PI / MARKER_TURN_SECONDS;
        if (view->markerB.angle < 0)
            view->markerB.angle += TWO_PI;
    }
}

// Collects the layers from the lowest to the highest, then draws them run by run. Every colour is
// set anew on each frame, because amount and transparency may have changed since the last one.
void MapViewRender(CMapView *view) {
    UpdateTrail(view);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    ApplyProjection(view);

    const float t = view->m_transparency;
    const uint32_t a0 = Byte(t * 255);
    SetColor(view->parchmentModel, White(a0));
    // An amount of 0 shows the satellite picture alone, 1 the chunks alone, and values between
    // show both. The fourth root makes the chunks come in early: at 0.0625 they already have a
    // strength of 0.5.
    if (view->amount == 0) {
        SatelliteStep(view, 1, t);
    } else {
        ChunkStep(view, std::sqrt(std::sqrt(view->amount)), t);
        if (view->amount < 1)
            SatelliteStep(view, 1 - view->amount, t);
    }
    for (uint32_t i = 0; i < view->frontierModels.Count(); ++i) {
        SetColor(view->frontierModels[i], White(a0));
        Append(view, view->frontierModels[i]);
    }
    EndRun(view);
    const uint32_t a = Byte(view->amount * 255 * t);
    SetColor(view->patternModel, Grey(a));
    Append(view, view->patternModel);
    EndRun(view);
    if (view->flags & MAP_VIEW_FLAG_CLOUDS) {
        // Clouds are full up to an amount of 0.75, half at 0.85 and gone from 0.95 on. The second
        // cloud model goes the other way and grows with the amount.
        const float fade = std::clamp(1 - (view->amount - 0.75f) / 0.2f, 0.0f, 1.0f);
        SetColor(view->cloudModelA, White(Byte(fade * 255 * t)));
        SetColor(view->cloudModelB, Grey(a));
        Append(view, view->cloudModelB);
        Append(view, view->cloudModelA);
    }
    if (view->trailEnabled && view->trailPoints.Count()) {
        SetColor(view->trailModel, Grey(a));
        Append(view, view->trailModel);
    }
    SetColor(view->edgeModel, Grey(a0));
    Append(view, view->edgeModel);
    EndRun(view);

    if (view->renderList.Count())
        GrModelArraySetFrustum(view->renderList.Count(), view->renderList.Ptr());
    if (GrDeviceExists())
        for (uint32_t i = 1; i < view->runEnds.Count(); ++i) {
            const uint32_t from = view->runEnds[i - 1], to = view->runEnds[i];
            // Empty runs are not sent to the device, but the observer below gets them too, so the
            // position of a run keeps its meaning.
            if (to > from)
                GrDeviceRenderModels(nullptr, to - from, view->renderList.Ptr() + from, 0);
        }
    MapViewRunObserver observer = MapViewGetRunObserver();
    if (observer.proc)
        for (uint32_t i = 1; i < view->runEnds.Count(); ++i)
            observer.proc(observer.context, view->renderList.Ptr() + view->runEnds[i - 1],
                          view->runEnds[i] - view->runEnds[i - 1]);
    // The pointers given to the observer reach into this list, so they hold only during the call.
    view->renderList.Clear();
    view->runEnds.Clear();
    view->runEnds.Add(0);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapViewRenderMarker(CMapView *view) {
    // Both markerShown and markerAlpha are left by the last MapViewRender; a value above 1 selects
    // no marker.
    if (view->markerShown > 1)
        return;
    MapViewMarker &marker = view->markerShown == 0 ? view->markerA : view->markerB;
    if (!MapViewPointIsSet(marker.point) || !marker.model)
        return;
    // Points come from server positions: one that is not a finite place is
    // not drawn, nor is a marker without a usable size.
    const float scale = MARKER_SIZE * view->markerScale;
    // The comparison is written so that a NaN scale fails it and is refused together with zero,
    // negative and huge ones.
    if (!std::isfinite(marker.point.x) || !std::isfinite(marker.point.y) || !std::isfinite(marker.angle) ||
        !(scale > 0 && scale < 10000))
        return;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    ApplyProjection(view);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The quad is turned and scaled about its own centre and only then moved to the point, which
    // is why the translation is set up first.
    const float at[3] = {marker.point.x, -marker.point.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    const float axis[3] = {0, 0, -1};
    GrTransformRotate(GR_TRANSFORM_WORLD, marker.angle, axis);
    GrModelSetTransform(marker.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    uint32_t alpha = view->markerAlpha;
    if (view->amount == 1) {
        const float dx = view->playerPos.x - marker.point.x, dy = view->playerPos.y - marker.point.y;
        const float d2 = dx * dx + dy * dy;
        // With only the chunks showing, the marker fades as the player comes near: full at 36
        // units, half at 18 and invisible on the spot.
        if (d2 <= MARKER_FADE_REACH * MARKER_FADE_REACH)
            alpha = Byte(float(alpha) * std::sqrt(d2) / MARKER_FADE_REACH);
    }
    SetColor(marker.model, White(alpha));
    GrModelArraySetFrustum(1, &marker.model);
    if (GrDeviceExists())
        GrDeviceRenderModels(nullptr, 1, &marker.model, 0);
    MapViewRunObserver observer = MapViewGetRunObserver();
    if (observer.proc)
        observer.proc(observer.context, &marker.model, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapViewSetVisibleRect(CMapView *view, const float rect[4]) {
    if (!Finite(rect, 4))
        return;
    // Counts beyond the world (plus the one extra) and origins far outside
    // it request nothing more; the clamps keep the conversions defined.
    auto count = [](float size, uint32_t chunks) {
        // The extra one covers a rect that does not start on a chunk border. A width of 2.5 chunks
        // gives 3 + 1 = 4, and starting at 0.8 it does reach chunks 0 to 3.
        return uint32_t(std::clamp(std::ceil(size / MAP_VIEW_CHUNK_UNITS), 0.0f, float(chunks))) + 1;
    };
    auto first = [](float origin) {
        return int32_t(std::clamp(std::floor(origin / MAP_VIEW_CHUNK_UNITS), -1e6f, 1e6f));
    };
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    // The counts change only when the size differs from the stored one by more than 0.01, so
    // rounding noise while the map is dragged does not make them jump.
    if (std::fabs(w - view->lastVisibleSize[0]) > 0.01f || std::fabs(h - view->lastVisibleSize[1]) > 0.01f) {
        view->lastVisibleSize[0] = w;
        view->lastVisibleSize[1] = h;
        view->visibleChunkCounts[0] = count(w, view->chunks[0]);
        view->visibleChunkCounts[1] = count(h, view->chunks[1]);
    }
    view->visibleOrigin[0] = rect[0];
    view->visibleOrigin[1] = rect[1];
    view->firstVisibleChunk[0] = first(rect[0]);
    view->firstVisibleChunk[1] = first(rect[1]);
    RequestChunks(view);
}

void MapViewSetViewRect(CMapView *view, const float rect[4]) {
    if (!Finite(rect, 4))
        return;
    std::copy(rect, rect + 4, view->viewRect);
    // The union rect only grows here, and the edge is rebuilt just when it did. The rect's y
    // values trade places on negation: {0, 0, 400, 300} becomes {0, -300, 400, 0}.
    const float grown[4] = {std::min(view->unionRect[0], rect[0]), std::min(view->unionRect[1], -rect[3]),
                            std::max(view->unionRect[2], rect[2]), std::max(view->unionRect[3], -rect[1])};
    if (!std::equal(grown, grown + 4, view->unionRect)) {
        std::copy(grown, grown + 4, view->unionRect);
        RebuildEdge(view);
    }
}

void MapViewSetWorldRect(CMapView *view, const float rect[4]) {
    if (!Finite(rect, 4))
        return;
    const float model[4] = {rect[0], -rect[3], rect[2], -rect[1]};
    if (std::equal(model, model + 4, view->displayedWorldRect))
        return;
    std::copy(model, model + 4, view->displayedWorldRect);
    // Starts the union afresh from the new rect. The current view rect is no longer part of it
    // until MapViewSetViewRect is called again.
    std::copy(model, model + 4, view->unionRect);
    RebuildEdge(view);
}

void MapViewSetAreaRect(CMapView *view, const uint32_t rect[4]) {
    // Only stored. MapViewSetMarkers reads it for marker A's angle, so it should be set before the
    // markers.
    std::copy(rect, rect + 4, view->areaRect);
}

void MapViewSetPlayerPos(CMapView *view, MathVec2 point) {
    // A position of exactly (0, 0) stands for none yet. The first real one sets the markers again,
    // because A's angle depends on the player; later moves leave the angle alone.
    const bool first = view->playerPos.x == 0 && view->playerPos.y == 0;
    view->playerPos = point;
    if (first)
        MapViewSetMarkers(view, view->markerMission, view->markerA.point, view->markerB.point);
}

void MapViewSetMarkers(CMapView *view, uint32_t mission, MathVec2 a, MathVec2 b) {
    view->markerMission = mission;
    view->markerA.point = a;
    view->markerB.point = b;
    view->markerA.angle = 0;
    const uint32_t *r = view->areaRect;
    if (r[0] < r[2] && r[1] < r[3] && std::isfinite(a.x) && std::isfinite(a.y)) {
        const MathVec2 c = {a.x - (float(r[0]) + float(r[2])) / 2, a.y - (float(r[1]) + float(r[3])) / 2};
        const MathVec2 p = {a.x - view->playerPos.x, a.y - view->playerPos.y};
        // A points away from the area's centre, unless the player is on the far side of it, where
        // the direction from the player counts. With the area {0, 0, 100, 100} and A at (90, 50),
        // c is (40, 0). A player at (10, 50) gives p = (80, 0) and keeps c; one at (120, 50) gives
        // (-30, 0), a negative product, and turns the marker half round.
        const MathVec2 d = c.x * p.x + c.y * p.y < 0 ? p : c;
        view->markerA.angle = std::atan2(-d.y, d.x);
    }
    const MapViewMarker *markers[2] = {&view->markerA, &view->markerB};
    for (uint32_t i = 0; i < 2; ++i) {
        HGrModel model = markers[i]->model;
        if (!model)
            continue;
        const bool set = MapViewPointIsSet(markers[i]->point);
        GrModelSetVisible(model, set ? 1 : 0);
        if (set)
            SetTextureTransform(model, 0, i == 0 ? 0.5f : 0.0f, 0, 0.5f, 1);
    }
}

void MapViewClearMarkers(CMapView *view) {
    // Goes through MapViewSetMarkers so that the marker models are hidden too.
    MapViewSetMarkers(view, MAP_VIEW_NO_MISSION, MapViewUnsetPoint(), MapViewUnsetPoint());
}

void MapViewSetTransparency(CMapView *view, float value) {
    ASSERTMSG(value >= 0.0f && value <= 1.0f, "m_transparency >= 0.0f && m_transparency <= 1.0f");
    view->m_transparency = value;
}

void MapViewSetAmount(CMapView *view, float amount) {
    ASSERTMSG(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f");
    view->amount = amount;
}

void MapViewSetMarkerScale(CMapView *view, float scale) {
    view->markerScale = scale;
}

void MapViewSetTrailEnabled(CMapView *view, uint32_t enabled) {
    view->trailEnabled = enabled;
}

void MapViewRefreshExplored(CMapView *view, const float rect[4]) {
    MapExploredRefreshArea(&view->chunkCache, &view->satellite, rect[0], rect[1], rect[2], rect[3]);
}

void MapViewRefreshFrontiers(CMapView *view) {
    // The view owns the collected models, so the old ones are closed before the set is updated and
    // its models are collected anew.
    for (uint32_t i = view->frontierModels.Count(); i-- > 0;)
        CloseModel(&view->frontierModels[i]);
    view->frontierModels.Clear();
    MapFrontierSetUpdate(&view->frontierSet);
    MapFrontierSetCollectModels(&view->frontierSet, &view->frontierModels);
}

namespace {
// One observer serves all views. A null proc, the initial state, means that nobody is watching.
MapViewRunObserver s_observer;
}  // namespace

void MapViewSetRunObserver(MapViewRunObserver observer) {
    s_observer = observer;
}

MapViewRunObserver MapViewGetRunObserver() {
    return s_observer;
}
