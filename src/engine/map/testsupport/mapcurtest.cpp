/*
 * Produces map files as byte vectors: the map writer assembles a client map, one chunk may be
 * replaced to spoil it, and the result is serialised. These files share the rectangle from
 * Options, whose width is what MapCurTestIsFileMap looks for. MapCurTestBloatOf differs in that it
 * runs the engine's own MapDataBloat on bytes it is given.
 */
#include "engine/map/testsupport/mapcurtest.h"

#include "base/rtl/rtlfile.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/mapwrite.h"
#include "engine/map/zones/znint.h"

namespace {
// A map twice as wide as the default one, so the two are told apart.
MapwClientOptions Options(uint32_t stage) {
    MapwClientOptions options;
    options.stage = stage;
    // The width is 9216 + 3072 = 12288 and the height 6144. Keep the width different from
    // MAP_DEFAULT_DIMS, or MapCurTestIsFileMap can't tell the maps apart.
    options.params.rect = {-3072, -3072, 9216, 3072};
    return options;
}
}  // namespace

std::vector<uint8_t> MapCurTestBloated(const char16_t *fileName) {
    return MapwSerialize(MapwClientMap(fileName, Options(MAP_STAGE_BLOAT)));
}

std::vector<uint8_t> MapCurTestStripped(const char16_t *fileName) {
    return MapwSerialize(MapwClientMap(fileName, Options(MAP_STAGE_STRIP)));
}

std::vector<uint8_t> MapCurTestStale(const char16_t *fileName) {
    MapwFile file = MapwClientMap(fileName, Options(MAP_STAGE_BLOAT));
    // Just the header chunk is replaced, with a version one below the current.
    MapwSetData(&file, MAP_ELEMENT_HEADER, MAP_STAGE_BLOAT, MapwHeaderChunk(MAP_HEADER_VERSION - 1));
    return MapwSerialize(file);
}

std::vector<uint8_t> MapCurTestBloatOf(uint32_t fileId, const std::vector<uint8_t> &stripped) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    // A failed bloat gives an empty vector.
    if (!MapDataBloat(path, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                      &out, nullptr, 0))
        return {};
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

bool MapCurTestIsFileMap(const CMapData *map) {
    return map && map->params.x1 - map->params.x0 != MAP_DEFAULT_DIMS;
}

std::vector<uint8_t> MapCurTestBroken(const char16_t *fileName, uint32_t stage) {
    MapwFile file = MapwClientMap(fileName, Options(stage));
    // Three bytes replace the zones chunk at the file's own stage, while the other chunks stay as
    // the writer made them.
    MapwSetData(&file, MAP_ELEMENT_ZONES, stage, MapwBytes{1, 2, 3});
    return MapwSerialize(file);
}

uint32_t MapCurTestLiveObjects() {
    // Only zones objects are counted here.
    return ZonesLiveCount();
}
