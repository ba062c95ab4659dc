// The current map of the calling event context: making a map current from
// its archive file (re-bloating a stale bloated stream once), the default
// map, writing bloated files back into the archive, dropping the map, and
// the cut-scene switch.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/evtapi.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/znapi.h"
#include "engine/sound/sndmain.h"

namespace {

// Stream 0 holds the map as delivered, stream 1 the bloated map made from it.
constexpr uint32_t MAP_STREAM_STRIPPED = 0;
constexpr uint32_t MAP_STREAM_BLOATED = 1;
constexpr uint32_t MAP_BLOAT_GROWTH = 256;
constexpr uint32_t MAP_STOP_FADE_MS = 500;
constexpr uint32_t MAP_TERRAIN_BUDGET_NORMAL = 0;
constexpr uint32_t MAP_TERRAIN_BUDGET_CINEMATIC = 1;

// How a map is named in log lines: an archive file by its id, any other
// file by its path.
struct MapPrintName {
    char text[MAP_PATH_MAX * 3 + 16];
};

void MapPrintNameOfId(MapPrintName *out, uint32_t fileId) {
    StrPrintfA(out->text, sizeof(out->text), "%#08x", fileId);
}

void MapPrintNameOf(MapPrintName *out, const char16_t *fileName, uint32_t fileId) {
    if (fileId)
        MapPrintNameOfId(out, fileId);
    else
        StrPrintfA(out->text, sizeof(out->text), "%S", fileName);
}

void MapSetCurrent(CMapData *map) {
    PropSetValue(PROP_SLOT_MAP, map);
}

// The map in a file's bloated stream (or an ordinary file), null when it is
// missing, empty or does not load.
CMapData *MapLoadStream(const char16_t *fileName, uint32_t fileId, uint32_t type, MsProgress *progress) {
    HFile file = fileId ? FileOpenInArchive(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_READ, nullptr)
                        : FileOpen(fileName, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    CMapData *map = nullptr;
    if (data && bytes)
        map = MapDataLoad(type, fileName, bytes, data, progress);
    FileUnlock(file, data);
    FileClose(file);
    return map;
}

// Bloats stream 0 of the file into stream 1; false when stream 0 is missing
// or empty or does not bloat.
bool MapRebloatFromStripped(uint32_t fileId, uint32_t type) {
    HFile file = FileOpenInArchive(nullptr, fileId, MAP_STREAM_STRIPPED, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    bool ok = false;
    if (data && bytes) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> bloated(MAP_BLOAT_GROWTH);
        ok = MapFileRebloat(fileId, type, bytes, data, &bloated, &progress) != 0;
    }
    FileUnlock(file, data);
    FileClose(file);
    return ok;
}

}  // namespace

CMapData *MapGetCurrent() {
    return static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
}

CMapData *MapFileLoad(const char16_t *fileName, uint32_t type, MsProgress *progress) {
    ASSERTMSG(fileName, "fileName");
    if (!StrCmp(fileName, u"(null)"))
        return MapDataCreateDefault(type, MathVec2{MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, progress);
    const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    MapPrintName name;
    MapPrintNameOf(&name, fileName, fileId);
    // A bloated stream that does not load is made again from stream 0, once.
    for (uint32_t attempt = 1;; ++attempt) {
        if (CMapData *map = MapLoadStream(fileName, fileId, type, progress))
            return map;
        if (attempt == 2 || !fileId)
            break;
        LogMsgA(1, "Map file '%s' failed to load.  Attempting to re-bloat.", name.text);
        if (!MapRebloatFromStripped(fileId, type))
            break;
    }
    if (!EventContextIsPlayback())
        LogMsgA(2, "Map '%s' failed to load", name.text);
    return nullptr;
}

uint32_t MapFileRebloat(uint32_t fileId, uint32_t type, uint32_t bytes, const void *data, TArray<uint8_t> *dest,
                        MsProgress *progress) {
    ASSERTMSG(dest, "dest");
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    dest->Clear();
    if (!MapDataBloat(path, bytes, data, type, MAP_STAGE_BLOAT, progress, dest, nullptr, 0))
        return 0;
    MapPrintName name;
    MapPrintNameOfId(&name, fileId);
    HFile file = FileOpenInArchive(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        if (!EventContextIsPlayback())
            LogMsgA(2, "Map '%s' could not be opened for writing", name.text);
        return 0;
    }
    // An archive that stopped committing keeps nothing: the stream would be
    // stale again on the next load, so the run counts as failed.
    const bool written = FileWrite(file, dest->Ptr(), dest->Count());
    FileClose(file);
    if (!written && !EventContextIsPlayback())
        LogMsgA(2, "Map '%s' could not be written", name.text);
    return written ? 1 : 0;
}

uint32_t MapBloatFile(uint32_t fileId, uint32_t bytes, const void *data, TArray<uint8_t> *out,
                      MapProgressProc progress, uint32_t user) {
    MsProgress tracker;
    MsProgressInit(&tracker, progress, user);
    TArray<uint8_t> scratch(MAP_BLOAT_GROWTH);
    return MapFileRebloat(fileId, MAP_TYPE_CLIENT, bytes, data, out ? out : &scratch, &tracker);
}

uint32_t MapBloatTerrainTexture(uint32_t bytes, const void *data, TArray<uint8_t> *out) {
    return TrnTexBloatFile(bytes, data, out);
}

uint32_t MapLoad(const char16_t *fileName, MapProgressProc progress, uint32_t user) {
    ASSERTMSG(fileName, "filename");
    MapVisReset();
    MsProgress tracker;
    MsProgressInit(&tracker, progress, user);
    CMapData *map = MapFileLoad(fileName, MAP_TYPE_CLIENT, &tracker);
    if (!map) {
        if (!EventContextIsPlayback())
            LogMsgA(2, "Creating default map");
        MsProgressSetFraction(&tracker, 0.0f);
        map = MapDataCreateDefault(MAP_TYPE_CLIENT, MathVec2{MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, &tracker);
    }
    // The new map is complete before the old one goes.
    if (CMapData *old = MapGetCurrent())
        MapDataDestroy(old);
    MapSetCurrent(map);
    return 1;
}

void MapUnload() {
    MapVisDebugFree();
    SndStopAll(MAP_STOP_FADE_MS);
    if (CMapData *map = MapGetCurrent())
        MapDataDestroy(map);
    MapSetCurrent(nullptr);
}

void MapCinematicBegin() {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    map->cinematic = 1;
    TerrainSetBudget(map->terrain, MAP_TERRAIN_BUDGET_CINEMATIC);
    PropsSetFading(map->props, false);
    ZonesEnableOcclusionFade(map->zones, 0);
    MapSoundEnable(map->sound, false, true);
}

void MapCinematicEnd() {
    CMapData *map = MapGetCurrent();
    if (!map)
        return;
    map->cinematic = 0;
    TerrainSetBudget(map->terrain, MAP_TERRAIN_BUDGET_NORMAL);
    TerrainSetPaused(map->terrain, true);
    PropsSetFading(map->props, true);
    ZonesEnableOcclusionFade(map->zones, 1);
    MapSoundEnable(map->sound, true, true);
}

HGrTextureCube MapGetCubeMapAt(float x, float y, float z) {
    return MapGetNearestCubeMap(MathVec3{x, y, z});
}
