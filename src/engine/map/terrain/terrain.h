// The client terrain: the height field of the current map, sampled every 96
// units in chunks of 32 × 32 cells, with its tile, intensity and shadow data.
// The map owns one terrain as its terrain element and reaches it only
// through these functions.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapiter.h"

#include <cstdint>

struct CTerrain;
struct MsProgress;
HANDLE_DECLARE(HGrTexture);

inline constexpr uint32_t XY_DIST = 96;       // units between samples
inline constexpr uint32_t CHUNK_SIZE = 32;    // cells per chunk side
inline constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
inline constexpr float TRN_CHUNK_UNITS = 3072.0f;
inline constexpr uint32_t TERRAIN_MAX_DIMS = 4096;  // cells per axis
inline constexpr uint32_t TERRAIN_DATA_MAGIC = 0x87821134;
inline constexpr uint32_t TERRAIN_DATA_VERSION = 17;

inline constexpr int32_t TERRAIN_TYPE_CLIENT = 0;

// Preferences (process-wide).
inline constexpr int32_t TERRAIN_PREF_REFLECTIONS = 1;
inline constexpr int32_t TERRAIN_PREF_TEX_QUALITY = 2;

// ---------------------------------------------------------------------------
// Creation (terrain element of the map loader).

// A flat terrain for a map without a terrain chunk; null when the map
// rectangle is wider or taller than 4096 samples.
CTerrain *TerrainCreateDefault(const MapRect &worldRect, uint32_t mapFlags);
// From bloated element data; null (logged) when the data do not import.
// deps: zero-terminated wide names ended by an empty one.
CTerrain *TerrainCreate(const MapRect &worldRect, uint32_t mapFlags, uint32_t dataLength, const void *data,
                        const char16_t *deps, MsProgress *progress);
void TerrainDestroy(CTerrain *terrain);

// What a bloat run hands the terrain: the map rectangle and its flags.
struct TrnBloatContext {
    MapRect mapRect;
    uint32_t mapFlags;
};
// Stripped element data to bloated data appended to `buffer`; false (logged)
// when the stripped data are damaged.
bool TerrainBloatData(const TrnBloatContext *context, uint32_t stripLength, const void *stripData,
                      MsProgress *progress, TArray<uint8_t> *buffer);

// ---------------------------------------------------------------------------
// Preferences.

int32_t TerrainPrefGet(int32_t pref);
void TerrainPrefSet(int32_t pref, int32_t value);
void TerrainApplyPrefs(CTerrain *terrain);
// Multiplies the radius of the live-chunk window; 0 means 1.
void TerrainSetWindowScale(uint32_t scale);

void TrnToggleDebugView(CTerrain *terrain);

// Level-of-detail scale (process-wide; below 0.1 counts as 0.1): a larger
// scale makes the same distance coarser. With a terrain, its chunks are
// evaluated again. The map's detail preference sets 10 or 1.
void TerrainSetLodScale(CTerrain *terrain, float scale);

// ---------------------------------------------------------------------------
// Per frame: the window of live chunks follows the camera and their queued
// work runs within the budget.

HANDLE_DECLARE(HGrModel);

// Moves the window with the camera; with runPass, runs one update pass. The
// direction is not used.
void TerrainUpdate(CTerrain *terrain, const MathVec3 &camera, const MathVec3 &direction, uint32_t runPass);
// 0: 3000 units a pass, 1: 5000, 2: 5,000,000 (in effect unbounded); a
// camera that moves far or fast raises a pass's units for a while. Until
// the first call a pass has 3000 units.
void TerrainSetBudget(CTerrain *terrain, uint32_t budget);
// false: passes do nothing until resumed; the window still moves.
void TerrainSetPaused(CTerrain *terrain, bool run);
// Appends the models of the built window chunks that the map's visibility
// of the view (0 direct, 1 reflection) shows.
void TerrainGetModels(CTerrain *terrain, uint32_t view, TArray<HGrModel> *models);

// ---------------------------------------------------------------------------
// The stored grids (rect in samples, x1 and y1 exclusive, up to dims + 1).

void TrnMapHeightIterBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
void TrnMapTileIterBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
// The heights of samples x < dims.x, y < dims.y, row-major.
void TrnMapCopyHeights(const CTerrain *terrain, uint32_t dims[2], TArray<float> *heights);
// Surface code of the tile covering cell (x, y).
uint32_t TrnMapGetSurface(const CTerrain *terrain, uint32_t x, uint32_t y);
const uint32_t *TrnMapGetTileSurfaces(const CTerrain *terrain, uint32_t *count);

// ---------------------------------------------------------------------------
// What the map asks of its terrain (checked: a client terrain, rectangles
// inside the sample grid).

// The tile surfaces table.
const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count);
// Grey of the cell's light intensity, alpha 255.
void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]);
// Heights of the samples of rect ∩ vertexRect every 2^level samples; heights
// may be null to count them only.
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count);
// Iterators over the samples' heights (floats stored as 32-bit cells) and the
// tile ids of a rectangle (sample / cell coordinates from the terrain's
// top-left corner: columns from x0 east, rows from y1 south).
void TerrainTilesBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
void TerrainTileTypesBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
// Display mode 1 (the overview texture over the tiles) or 0.
void TerrainShowOverview(CTerrain *terrain, uint32_t on);
// Keeps a duplicate of the handle (closing the one it held).
void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture);

// ---------------------------------------------------------------------------
// Tile textures.

// The stored form of a plain DXT3 256 × 256 texture file: the "divu" high
// tile with its mips, the chunk file of the low tile and average colour, the
// trailer. 1 on success (appended to out); 0, nothing appended, for anything
// else.
uint32_t TrnTexBloatFile(uint32_t bytes, const void *data, TArray<uint8_t> *out);
// The average colour (RGB565) of each tile texture by tile index (the map's
// visibility code reads them).
const uint16_t *TrnTexGetTileColors(const CTerrain *terrain, uint32_t *count);
// Every frame from the map, with the environment's light: colours are B, G,
// R bytes.
void TrnTexSetLightConstants(CTerrain *terrain, const uint8_t diffuseColor[3], float diffuseScale,
                             const uint8_t ambientColor[3], float ambientScale, const MathVec3 &lightDir);

// Cells per axis and the world rectangle of the height field.
void TerrainGetDims(const CTerrain *terrain, uint32_t dims[2]);
const MapRect &TerrainGetWorldRect(const CTerrain *terrain);
// Height of sample (x, y), x ≤ dims.x, y ≤ dims.y (z grows downwards).
float TerrainGetSample(const CTerrain *terrain, uint32_t x, uint32_t y);

// ---------------------------------------------------------------------------
// Queries. z grows downwards: the highest ground is the smallest z and the
// normal of level ground is (0, 0, −1).

HANDLE_DECLARE(HGrGeoset);

// The highest ground under a circle (radius below 1 counts as 1) and the
// mean normal of the cell triangles it touches; false (altitude 0) when it
// touches none. Either output may be null.
bool TerrainQueryAltitude(const CTerrain *terrain, const MathCircle &circle, float *altitude, MathVec3 *normal);
// The same on the triangulation currently drawn.
bool TerrainQueryAltitudeLod(CTerrain *terrain, const MathCircle &circle, float *altitude);
// The sample nearest to a point; false more than half a cell off the terrain.
bool TerrainNearestSample(const CTerrain *terrain, const MathVec2 &point, int32_t coord[2]);
// The samples a world rectangle covers once re-centred on the sample grid,
// rounded outward to `alignment` (a power of two). centre and size may be
// null; a centre off the terrain's west or north edge is negative, stored in
// two's complement.
bool TerrainVertexRect(const CTerrain *terrain, const MapRect &worldRect, uint32_t alignment, MapTileRect *vertexRect,
                       uint32_t centre[2], int32_t size[2]);
// Element 0: the chunk (3072, 3072); 1: the sample spacing (96, 96).
void TerrainGetCellSize(float out[2], int32_t element);
MapTileRect *TerrainGetVertexRectAll(MapTileRect *out, const CTerrain *terrain);
// Whether the chunk's light map is fully lit at the point.
bool TerrainIsPointLit(const CTerrain *terrain, const MathVec2 &point);

// The drawn triangles under a circle or a convex quadrilateral (clockwise)
// as a geoset of position-only vertices. The checksum of the triangles is
// kept by the caller: when it did not change the geoset stays and changed is
// 0. No triangles: a null geoset, checksum 0, changed 1.
void TerrainGetGeometryCircle(CTerrain *terrain, const MathCircle &circle, HGrGeoset *geoset, uint32_t *checksum,
                              uint32_t *changed);
void TerrainGetGeometryQuad(CTerrain *terrain, const MathVec2 quad[4], HGrGeoset *geoset, uint32_t *checksum,
                            uint32_t *changed);
// Unit normals: of the cell triangle under a point, or weighted over a
// circle. (0, 0, −1) off the terrain.
void TerrainGetNormal(const CTerrain *terrain, const MathVec2 &point, MathVec3 *normal);
void TerrainGetNormalCircle(const CTerrain *terrain, const MathCircle &circle, MathVec3 *normal);

// The first hit of a ray (distance limited to 40000) or a segment on the
// ground seen from above.
bool TerrainIntersectRay(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, float *distance);
bool TerrainIntersectSegment(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &end, float *fraction);
// Appends the polyline along a 2-D segment on the drawn surface; false when
// the segment misses the terrain.
bool TerrainGetLine(CTerrain *terrain, const MathVec2 &start, const MathVec2 &end, TArray<MathVec3> *vertices);

// A duplicate of the light-map texture of the chunk holding sample (x, y)
// (null when none) and, when asked, the chunk's level (0 without a record).
HGrTexture TrnTexGetLightMap(const CTerrain *terrain, uint32_t x, uint32_t y, uint32_t *level);
