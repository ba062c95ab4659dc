// The terrain element's import: bloated data to a ready terrain. Each step
// reads one sub-chunk in the stored order; the header step makes the terrain
// the later steps fill.
#include "engine/map/terrain/trndata.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float MIN_LIGHT_LEVEL = 0.01f;
constexpr float MAX_ELEVATION = 1.5707964f;

struct ImportContext {
    MapRect worldRect;
    uint32_t mapFlags;
    CTerrain *terrain;
};

using ImportProc = bool (*)(const uint8_t **cursor, const uint8_t *end, ImportContext *context);

uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const uint8_t *p) {
    const uint32_t bits = ReadU32(p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t CellCount(const CTerrain *terrain) {
    return uint64_t(terrain->dims[0]) * terrain->dims[1];
}

// The sub-chunk of `tag` with at least `needed` payload bytes: *payload and
// *bytes describe it and the cursor moves past it.
bool ReadChunk(uint32_t tag, uint64_t needed, const uint8_t **cursor, const uint8_t *end, const uint8_t **payload,
               uint32_t *bytes) {
    if (!MsChunkRead(MAP_STAGE_RAW, cursor, end, tag, bytes) || *bytes < needed)
        return false;
    *payload = *cursor;
    *cursor += *bytes;
    return true;
}

// One block of 1024 entries a chunk, chunks in row order; then the border.
void ReadGrid(MapTiledGrid *grid, const uint32_t dims[2], const uint8_t *data) {
    const uint32_t blockBytes = CHUNK_SIZE * CHUNK_SIZE * grid->entrySize;
    for (uint32_t by = 0; by < dims[1] / CHUNK_SIZE; ++by) {
        for (uint32_t bx = 0; bx < dims[0] / CHUNK_SIZE; ++bx) {
            memcpy(grid->tiles[by * grid->tilesPerRow + bx], data, blockBytes);
            data += blockBytes;
        }
    }
    MapTiledGridFillBorders(grid, dims[0], dims[1]);
}

bool ImportPreamble(const uint8_t **cursor, const uint8_t *end, ImportContext *) {
    if (end - *cursor < 8 || ReadU32(*cursor) != TERRAIN_DATA_MAGIC || ReadU32(*cursor + 4) != TERRAIN_DATA_VERSION)
        return false;
    *cursor += 8;
    return true;
}

bool ImportHeader(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    const uint8_t *p;
    uint32_t bytes;
    if (!ReadChunk(TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES, cursor, end, &p, &bytes))
        return false;
    const uint32_t dims[2] = {ReadU32(p), ReadU32(p + 4)};
    const float radius = ReadF32(p + 8);
    const float elevation = ReadF32(p + 12);
    const uint16_t shadowColor = uint16_t(p[16] | p[17] << 8);
    const float ambient = ReadF32(p + 18);
    const float diffuse = ReadF32(p + 22);
    // Comparisons written so that a value that is not a number fails too.
    if (uint64_t(dims[0]) * dims[1] > TRN_MAX_CELLS || dims[0] % CHUNK_SIZE || dims[1] % CHUNK_SIZE ||
        !(radius >= 0.0f) || !(elevation >= 0.0f && elevation <= MAX_ELEVATION))
        return false;
    // The grids are built for 1 to 4096 cells an axis.
    if (!dims[0] || !dims[1] || dims[0] > TERRAIN_MAX_DIMS || dims[1] > TERRAIN_MAX_DIMS)
        return false;
    CTerrain *terrain = TrnTerrainConstruct(dims, context->mapFlags, context->worldRect);
    if (!terrain)
        return false;
    context->terrain = terrain;
    TrnUpdateSetRadius(&terrain->update, radius);
    TrnTexSetAmbient(terrain, std::max(MIN_LIGHT_LEVEL, ambient));
    TrnTexSetSunAngle(terrain, elevation);
    TrnTexSetShadowColor565(terrain, shadowColor);
    TrnTexSetDiffuse(terrain, std::max(MIN_LIGHT_LEVEL, diffuse));
    return true;
}

bool ImportHeights(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    CTerrain *terrain = context->terrain;
    const uint8_t *p;
    uint32_t bytes;
    const uint64_t n = CellCount(terrain);
    if (!ReadChunk(TRN_TAG_HEIGHTS, 4 * n, cursor, end, &p, &bytes))
        return false;
    // The bloat stores whole numbers; anything not finite would poison every
    // query over it.
    for (uint64_t i = 0; i < n; ++i) {
        if (!std::isfinite(ReadF32(p + 4 * i))) {
            LogMsgA(2, "Terrain: height %llu is not a number.", static_cast<unsigned long long>(i));
            return false;
        }
    }
    ReadGrid(&terrain->mapMgr.heights, terrain->dims, p);
    TrnMapUpdateAllChunkBounds(terrain);
    return true;
}

bool ImportTileIds(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    CTerrain *terrain = context->terrain;
    const uint8_t *p;
    uint32_t bytes;
    if (!ReadChunk(TRN_TAG_TILE_IDS, CellCount(terrain), cursor, end, &p, &bytes))
        return false;
    ReadGrid(&terrain->mapMgr.tileIds, terrain->dims, p);
    return true;
}

// {u8 count, count bytes}.
bool ReadList(uint32_t tag, const uint8_t **cursor, const uint8_t *end, const uint8_t **values, uint32_t *count) {
    const uint8_t *p;
    uint32_t bytes;
    if (!ReadChunk(tag, 1, cursor, end, &p, &bytes) || bytes < 1u + p[0])
        return false;
    *count = p[0];
    *values = p + 1;
    return true;
}

bool ImportTileTypes(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    const uint8_t *values;
    uint32_t count;
    if (!ReadList(TRN_TAG_TILE_TYPES, cursor, end, &values, &count))
        return false;
    TrnMapSetTileTypes(&context->terrain->mapMgr, count, values);
    return true;
}

// Tile ids index the tile tables wherever a cell's ground is looked up: every
// id must name a tile, and every tile must have a surface.
bool ImportTileSurfaces(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    TrnMap *map = &context->terrain->mapMgr;
    const uint8_t *values;
    uint32_t count;
    if (!ReadList(TRN_TAG_TILE_SURFACES, cursor, end, &values, &count))
        return false;
    TrnMapSetTileSurfaces(map, count, values);
    return TrnMapCheckTileIds(map);
}

bool ImportVariants(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    const uint8_t *p;
    uint32_t bytes;
    const uint64_t needed = CellCount(context->terrain) / 4;
    return ReadChunk(TRN_TAG_VARIANTS, needed, cursor, end, &p, &bytes) &&
           TrnMapReadVariants(&context->terrain->mapMgr, p, bytes);
}

bool ImportIntensity(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    CTerrain *terrain = context->terrain;
    const uint8_t *p;
    uint32_t bytes;
    if (!ReadChunk(TRN_TAG_INTENSITY, CellCount(terrain), cursor, end, &p, &bytes))
        return false;
    ReadGrid(&terrain->mapMgr.intensity, terrain->dims, p);
    return true;
}

bool ImportShadows(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    const uint8_t *p;
    uint32_t bytes;
    return ReadChunk(TRN_TAG_SHADOWS, 0, cursor, end, &p, &bytes) &&
           TrnMapReadShadows(&context->terrain->mapMgr.shadows, p, bytes);
}

bool ImportShiny(const uint8_t **cursor, const uint8_t *end, ImportContext *context) {
    const uint8_t *saved = *cursor;
    const uint8_t *p;
    uint32_t bytes;
    if (!MsChunkRead(MAP_STAGE_RAW, cursor, end, TRN_TAG_SHINY, &bytes)) {
        *cursor = saved;
        return true;
    }
    if (bytes < TRN_SHINY_BYTES)
        return false;
    p = *cursor;
    *cursor += bytes;
    const float normalScale = ReadF32(p + 1);
    const float height = ReadF32(p + 5);
    const float scale = ReadF32(p + 9);
    const float strength = ReadF32(p + 13);
    TrnTexSetShininess(context->terrain, nullptr, strength, scale, normalScale, height);
    return true;
}

bool ImportEnd(const uint8_t **cursor, const uint8_t *end, ImportContext *) {
    const MapImportContext endContext{MAP_STAGE_RAW};
    return MapImportEnd(&endContext, cursor, end);
}

struct ImportStep {
    ImportProc proc;
    float cost;
    const char *name;
};

// The shares add up to the whole run; the end step takes 0.08 so that the
// import never reports past its own share (the progress bar would step back).
const ImportStep s_importSteps[] = {
    {ImportPreamble, 0.04f, "preamble"},
    {ImportHeader, 0.1f, "header"},
    {ImportHeights, 0.1f, "heights"},
    {ImportTileIds, 0.1f, "tile ids"},
    {ImportTileTypes, 0.1f, "tile types"},
    {ImportTileSurfaces, 0.1f, "tile surfaces"},
    {ImportVariants, 0.1f, "variation map"},
    {ImportIntensity, 0.12f, "intensities"},
    {ImportShadows, 0.12f, "shadows"},
    {ImportShiny, 0.04f, "shininess"},
    {ImportEnd, 0.08f, "end"},
};

size_t NameChars(const char16_t *name) {
    size_t n = 0;
    while (name[n])
        ++n;
    return n;
}

// The first name is the shiny texture when the map says so; the others,
// in order, are the tile textures. False when the tiles do not fit.
bool ImportDependencies(CTerrain *terrain, const char16_t *deps) {
    const char16_t *names = deps;
    if ((terrain->mapFlags & TERRAIN_MAP_FLAG_SHINY_TEXTURE) && *names) {
        const TrnTex &tex = terrain->tex;
        TrnTexSetShininess(terrain, names, tex.shinyStrength, tex.shinyScale, tex.normalScale, tex.shinyHeight);
        names += NameChars(names) + 1;
    }
    uint32_t count = 0;
    const char16_t *name = names;
    while (*name) {
        name += NameChars(name) + 1;
        ++count;
    }
    return TrnTexSetTextures(terrain, count, names);
}

}  // namespace

CTerrain *TerrainImportData(const MapRect &worldRect, uint32_t mapFlags, uint32_t dataLength, const void *data,
                            const char16_t *deps, MsProgress *progress) {
    ASSERTMSG(!dataLength || data, "!dataLength || data");
    ASSERTMSG(deps, "paths");
    ImportContext context{worldRect, mapFlags, nullptr};
    const uint8_t *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor + dataLength;
    for (const ImportStep &step : s_importSteps) {
        if (!MsProgressRun(progress, step.cost, [&] { return cursor && step.proc(&cursor, end, &context); })) {
            LogMsgA(2, "Terrain: import failed at the %s.", step.name);
            if (context.terrain)
                TerrainDestroy(context.terrain);
            return nullptr;
        }
    }
    if (!ImportDependencies(context.terrain, deps)) {
        LogMsgA(2, "Terrain: import failed at the tile textures.");
        TerrainDestroy(context.terrain);
        return nullptr;
    }
    return context.terrain;
}
