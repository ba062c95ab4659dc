/*
 * Composes whole client map files from the chunk writers and alters serialised ones at chosen
 * fields. MapwClientMap picks each element's writer by stage and attaches the dependency names
 * that belong to it. The stripped path chunk depends on other elements, so it is built from the
 * same terrain, props, names and outlines as they are. The altering helpers all find their target
 * by walking the chunk headers with MapwChunkOffset, then patch the bytes in place without
 * changing the file's length.
 */
#include "engine/map/testsupport/mapwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/rtl/rtlstr.h"
#include "base/services/riff.h"
#include "engine/map/props/prapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/write/mapcubewrite.h"
#include "engine/map/write/mapenvwrite.h"
#include "engine/map/write/maplocwrite.h"
#include "engine/map/write/mapoccwrite.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/write/mapshorewrite.h"
#include "engine/map/write/mapsoundwrite.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/map/write/mapzonewrite.h"
#include "engine/map/write/trnwrite.h"

MapwBytes MapwTerrainChunk(const MapRect &rect, uint32_t stage) {
    const TrnTestTerrain terrain = TrnTestTerrainFor(rect.x0, rect.y0, rect.x1, rect.y1);
    return stage == MAP_STAGE_STRIP ? TrnTestWriteStripped(terrain) : TrnTestWriteBloated(terrain);
}

namespace {

// The terrain opens its tile textures by name: one stored tile in a scratch
// folder of the process, so that a good map loads without a line.
const std::u16string &TerrainTilePath() {
    // Function statics: the folder and tile are made on first use and shared by later calls.
    // s_path is built from s_dir, so the folder has to be declared first.
    static const TrnTestTileDir s_dir;
    static const std::u16string s_path = s_dir.WriteTile("grass.divu", TrnTestTileSolid(0xFF428220), true);
    return s_path;
}

}  // namespace

std::vector<std::u16string> MapwClientDeps(uint32_t element) {
    switch (element) {
    case MAP_ELEMENT_PROPS:
        return {u"art\\props\\tree.mdl", u"art\\props\\rock.mdl"};
    case MAP_ELEMENT_TERRAIN:
        return {TerrainTilePath()};
    case MAP_ELEMENT_ZONES:
        return {u"art\\zones\\fern.mdl"};
    case MAP_ELEMENT_WATER: {  // the 32 noise layers
        std::vector<std::u16string> names;
        // The two digits come from i / 10 and i % 10, so i = 7 gives noise07.atex and i = 31 gives
        // noise31.atex.
        for (char16_t i = 0; i < 32; ++i)
            names.push_back(std::u16string(u"art\\water\\noise") + char16_t(u'0' + i / 10) + char16_t(u'0' + i % 10) +
                            u".atex");
        return names;
    }
    case MAP_ELEMENT_CUBE_MAP:
        return {u"art\\sky\\cube.dds"};
    default:
        return {};
    }
}

MapwBytes MapwPathChunk(const MapwParams &params, const std::vector<std::vector<MapwCollisionVertex>> &collision,
                        uint32_t stage) {
    const MapRect &rect = params.rect;
    if (stage == MAP_STAGE_BLOAT)
        return MapTestPathBloated(rect, MapTestPath{});
    const MathVec2 start{(rect.x0 + rect.x1) * 0.5f, (rect.y0 + rect.y1) * 0.5f};
    // The objects the map's bloat will hand the path, made from the bloated
    // forms of the client map's chunks the way the loader makes them.
    const uint32_t flags = uint32_t(params.version) << 24 | (params.flags & 0xFFFFFF);
    // These inputs have to stay in step with what MapwClientMap writes. Changing the props,
    // terrain or names there but not here would give a checksum for different data.
    MapwBytes out = PathwStrippedForChunks(
        rect, flags, MapwTerrainChunk(rect, MAP_STAGE_BLOAT), MapwDepNames(MapwClientDeps(MAP_ELEMENT_TERRAIN)),
        MapwPropsBloated({}), MapwDepNames(MapwClientDeps(MAP_ELEMENT_PROPS)), MapwCollisionChunk(collision), {start});
    if (out.empty())  // a map the bloat refuses: any checksum will do
        out = PathwStripped({start}, 0);
    return out;
}

MapwFile MapwClientMap(const char16_t *fileName, const MapwClientOptions &options) {
    const uint32_t stage = options.stage;
    MapwFile file;
    file.fileType = 3;
    MapwSetData(&file, MAP_ELEMENT_HEADER, stage, MapwHeaderChunk());
    MapwSetData(&file, MAP_ELEMENT_PARAMS, stage, MapwParamsChunk(options.params, fileName));
    // Chunks are appended in the order they are set, so this table also fixes their order in the
    // file, after header and parameters.
    static const uint32_t s_elements[] = {
        MAP_ELEMENT_PROPS,     MAP_ELEMENT_ZONES,   MAP_ELEMENT_CUBE_MAP,  MAP_ELEMENT_TERRAIN,
        MAP_ELEMENT_WATER,     MAP_ELEMENT_PATH,    MAP_ELEMENT_ENVIRONMENT, MAP_ELEMENT_LOCATIONS,
        MAP_ELEMENT_SHORE,     MAP_ELEMENT_SIGHT,   MAP_ELEMENT_SOUND,     MAP_ELEMENT_OCCLUDERS,
        MAP_ELEMENT_PATH_ENGINE,
    };
    // One copy serves both the zones chunk and its dependency names below, so the two cannot
    // disagree.
    const MapwZonesData zones = options.zones ? *options.zones : MapwZonesData{};
    for (uint32_t element : s_elements) {
        MapwBytes data;
        if (element == MAP_ELEMENT_TERRAIN)
            data = MapwTerrainChunk(options.params.rect, stage);
        else if (element == MAP_ELEMENT_SHORE)
            data = MapwShoreChunk({});
        else if (element == MAP_ELEMENT_SOUND)
            data = MapwMapSoundChunk({});
        else if (element == MAP_ELEMENT_ENVIRONMENT)
            data = MapwEnvChunk(MapwEnvDefaultData());
        else if (element == MAP_ELEMENT_OCCLUDERS)
            data = MapwOccludersChunk({});
        else if (element == MAP_ELEMENT_CUBE_MAP)
            data = MapwCubeMapsChunk({});
        else if (element == MAP_ELEMENT_LOCATIONS)
            data = stage == MAP_STAGE_STRIP ? MapwLocationsStripped({{0, {{96, -96, 64, 2}}}})
                                            : MapwLocationsBloated({{0, {{96, -96, 64, 2}}}});
        else if (element == MAP_ELEMENT_SIGHT)
            data = MapwSightChunk(stage == MAP_STAGE_STRIP ? MAP_STAGE_STRIP : MAP_STAGE_BLOAT,
                                  MapwSightNodes({MapwSightNode{}}));
        else if (element == MAP_ELEMENT_PATH)
            data = MapwPathChunk(options.params, options.collision, stage);
        else if (element == MAP_ELEMENT_ZONES)
            data = stage == MAP_STAGE_STRIP ? MapwZonesStripped(zones) : MapwZonesBloat(zones, options.params.rect);
        else if (element == MAP_ELEMENT_PROPS)
            data = stage == MAP_STAGE_BLOAT ? MapwPropsBloated({}) : MapwPropsStripped({});
        else
            data = MapwElementChunk(element);
        MapwSetData(&file, element, stage, std::move(data));
        // Zone names follow the zones data in use; the other elements take their fixed lists. An
        // empty list adds no dependency chunk at all.
        const auto deps = element == MAP_ELEMENT_ZONES ? MapwZonesDeps(zones) : MapwClientDeps(element);
        if (!deps.empty())
            MapwSetDeps(&file, element, stage, deps);
    }
    // These are the outlines already given to MapwPathChunk, whose stripped checksum covers them.
    MapwSetData(&file, MAP_ELEMENT_COLLISION, stage, MapwCollisionChunk(options.collision));
    MapwSetData(&file, MAP_ELEMENT_MISSION, stage, MapwMissionChunk(options.mission));
    MapwSetData(&file, MAP_ELEMENT_LIGHT, stage, MapwLightChunk(options.lights));
    if (options.visData) {
        const float w = options.params.rect.x1 - options.params.rect.x0;
        const float h = options.params.rect.y1 - options.params.rect.y0;
        // Rounds up, so that a rectangle ending partway through a chunk still gets a table entry
        // for it.
        const uint32_t cx = uint32_t((w + MAP_CHUNK_DIMS - 1) / MAP_CHUNK_DIMS);
        const uint32_t cy = uint32_t((h + MAP_CHUNK_DIMS - 1) / MAP_CHUNK_DIMS);
        uint8_t blocks[256] = {};
        // One raised block among zeros exercises both code forms: 17 zeros, a single 5 and 238
        // zeros become the bytes 0, 0, 15, 5, 0, 0, 236.
        blocks[17] = 5;
        // Only chunk (0, 0) has a record; the rest of the table stays at -1.
        const MapwBytes blob = MapwVisBlob(cx, cy, {{0, 0, -100.0f, -10.0f, MapwVisCodes(blocks)}});
        MapwSetData(&file, MAP_ELEMENT_VIS_DATA, stage, MapwVisDataChunk(300.0f, blob));
    }
    return file;
}

int64_t MapwChunkOffset(const MapwBytes &file, uint32_t id, uint32_t *bytes) {
    size_t at = RIFF_HEADER_BYTES;
    // A chunk header is 8 bytes, id then size; a shorter tail ends the search. The size itself is
    // not checked against the file, so the returned range may run past the end after
    // MapwRaiseChunkSize.
    while (at + 8 <= file.size()) {
        uint32_t chunkId, size;
        memcpy(&chunkId, file.data() + at, 4);
        memcpy(&size, file.data() + at + 4, 4);
        if (chunkId == id) {
            if (bytes)
                *bytes = size;
            return int64_t(at + 8);
        }
        // The size excludes the 8-byte header, and chunks follow without padding: a header at 100
        // with size 20 puts the next one at 128. With a raised size, the walk no longer lands on
        // the chunks after it.
        at += 8 + size_t(size);
    }
    return -1;
}

void MapwRaiseChunkSize(MapwBytes *file, uint32_t id, uint32_t delta) {
    const int64_t at = MapwChunkOffset(*file, id);
    // A failed ASSERT leaves only this function, with the file untouched; the calling test goes on
    // unless it checks for fatal failures.
    ASSERT_GE(at, 0) << "no chunk " << std::hex << id;
    uint32_t size;
    // The size field is the second half of the header, so it sits 4 bytes before the data.
    memcpy(&size, file->data() + at - 4, 4);
    // Unsigned addition wraps, so a delta of 0xFFFFFFFF lowers the size by 1.
    size += delta;
    memcpy(file->data() + at - 4, &size, 4);
}

namespace {

// Adds delta to the little-endian field at offset in chunk id's data.
template <class T>
void RaiseField(MapwBytes *file, uint32_t id, uint32_t offset, T delta) {
    uint32_t bytes = 0;
    const int64_t at = MapwChunkOffset(*file, id, &bytes);
    ASSERT_GE(at, 0) << "no chunk " << std::hex << id;
    // The whole field must lie inside the chunk: a 32-bit field at offset 6 needs at least 10
    // bytes of data. Otherwise the write would reach the next chunk.
    ASSERT_LE(offset + sizeof(T), bytes);
    T v;
    // memcpy is used because the field may lie at an unaligned address.
    memcpy(&v, file->data() + at + offset, sizeof v);
    // Small types are added as int, so the cast brings the sum back to T: for 16 bits, 0xFFFF plus
    // 2 is stored as 1.
    v = T(v + delta);
    memcpy(file->data() + at + offset, &v, sizeof v);
}

}  // namespace

void MapwRaiseU16(MapwBytes *file, uint32_t id, uint32_t offset, uint16_t delta) {
    RaiseField(file, id, offset, delta);
}

void MapwRaiseU32(MapwBytes *file, uint32_t id, uint32_t offset, uint32_t delta) {
    RaiseField(file, id, offset, delta);
}
