#include "engine/map/neighbours/mapnbelem.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbrecord.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/img/imgmem.h"
#include "engine/model/mdlapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

struct CLocations {};
struct CZones {
    CTerrain *terrain = nullptr;
    CEnvironment *environment = nullptr;
};
struct CSight {};
struct CCubeMap {
    HGrTextureCube grey = nullptr;  // made on first use
};
struct COccluders {};
struct CMapSound {
    uint32_t groups[2] = {1, 1};
};

namespace {

MapNbStandIn<MapNbElemSettings> s_nb;
uint32_t s_live;

bool ChunkAccepted(uint32_t element, uint32_t bytes, const void *data) {
    return MapNbChunkAccepted(s_nb.settings.failImports, element, bytes, data);
}

uint32_t ChunkCopy(uint32_t element, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    return MapNbChunkCopy(s_nb.settings.failImports, element, bytes, data, dest);
}

template <class T>
T *Born(T *object) {
    ++s_live;
    return object;
}

template <class T>
void Die(T *object) {
    if (!object)
        return;
    ASSERT(s_live);
    --s_live;
    delete object;
}

const char *Flag(const void *object) {
    return object ? "1" : "0";
}

}  // namespace

// ---------------------------------------------------------------------------
// Locations.

CLocations *LocationsCreate() {
    s_nb.Record("LocationsCreate");
    return Born(new CLocations);
}

CLocations *LocationsImport(uint32_t bytes, const void *data) {
    s_nb.Record("LocationsImport %u", bytes);
    return ChunkAccepted(MAP_ELEMENT_LOCATIONS, bytes, data) ? Born(new CLocations) : nullptr;
}

uint32_t LocationsBloat(uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    s_nb.Record("LocationsBloat %u", bytes);
    return ChunkCopy(MAP_ELEMENT_LOCATIONS, bytes, data, dest);
}

void LocationsDestroy(CLocations *locations) {
    s_nb.Record("LocationsDestroy");
    Die(locations);
}

// ---------------------------------------------------------------------------
// Props: the map's requests the element does not offer yet.

void PropsSetActive(CProps *props, uint32_t active) {
    ASSERT(props);
    s_nb.Record("PropsSetActive %u", active);
}

void PropsSetColor(CProps *props, uint32_t index, uint32_t colour) {
    ASSERTMSG(index < PropsGetCount(props), "propIndex < props->propArray.Count()");
    s_nb.Record("PropsSetColor %u %u", index, colour);
}

void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback) {
    ASSERTMSG(index < PropsGetCount(props), "propIndex < props->propArray.Count()");
    s_nb.Record("PropsSetEventCallback %u %u %s", index, key, callback ? "1" : "0");
}

// ---------------------------------------------------------------------------
// Zones.

CZones *ZonesCreate(const MapRect &, uint32_t paramFlags) {
    s_nb.Record("ZonesCreate %#x", paramFlags);
    return Born(new CZones);
}

CZones *ZonesImport(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("ZonesImport %#x %u", paramFlags, bytes);
    return ChunkAccepted(MAP_ELEMENT_ZONES, bytes, data) ? Born(new CZones) : nullptr;
}

uint32_t ZonesBloat(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    s_nb.Record("ZonesBloat %#x %u", paramFlags, bytes);
    return ChunkCopy(MAP_ELEMENT_ZONES, bytes, data, dest);
}

void ZonesDestroy(CZones *zones) {
    s_nb.Record("ZonesDestroy");
    Die(zones);
}

void ZonesSetTerrain(CZones *zones, CTerrain *terrain) {
    ASSERT(zones);
    s_nb.Record("ZonesSetTerrain %s", Flag(terrain));
    zones->terrain = terrain;
}

void ZonesSetEnvironment(CZones *zones, CEnvironment *environment) {
    ASSERT(zones);
    s_nb.Record("ZonesSetEnvironment %s", Flag(environment));
    zones->environment = environment;
}

void ZonesSetActive(CZones *zones, uint32_t active) {
    ASSERT(zones);
    s_nb.Record("ZonesSetActive %u", active);
}

void ZonesSetDetailLevel(uint32_t level) {
    s_nb.Record("ZonesSetDetailLevel %u", level);
}

void ZonesUpdate(CZones *zones, const MathVec3 &eye, const MathVec3 &target) {
    ASSERT(zones);
    s_nb.Record("ZonesUpdate %g %g %g %g %g %g", eye.x, eye.y, eye.z, target.x, target.y, target.z);
}

void ZonesRenderGather(CZones *zones, uint32_t pass, float, float wind, uint32_t updateCount,
                       TArray<HGrModel> *models) {
    ASSERT(zones);
    ASSERT(models);
    s_nb.Record("ZonesRenderGather %u %g %u", pass, wind, updateCount);
}

// ---------------------------------------------------------------------------
// Sight.

CSight *SightCreate(const uint32_t[4], const MapParams *) {
    s_nb.Record("SightCreate");
    return Born(new CSight);
}

CSight *SightImport(const uint32_t[4], const MapParams *, uint32_t bytes, const void *data) {
    s_nb.Record("SightImport %u", bytes);
    return ChunkAccepted(MAP_ELEMENT_SIGHT, bytes, data) ? Born(new CSight) : nullptr;
}

uint32_t SightBloat(const MapParams *, uint32_t paramFlags, uint32_t bytes, const void *data, CProps *props,
                    CZones *zones, MsProgress *, TArray<uint8_t> *dest) {
    s_nb.Record("SightBloat %#x %u %s %s", paramFlags, bytes, Flag(props), Flag(zones));
    return ChunkCopy(MAP_ELEMENT_SIGHT, bytes, data, dest);
}

void SightDestroy(CSight *sight) {
    s_nb.Record("SightDestroy");
    Die(sight);
}

bool SightTest(const CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *distance,
               float limit) {
    ASSERT(sight);
    ASSERT(distance);
    s_nb.Record("SightTest %g %g %g %g %g %g %#x %g", from.x, from.y, from.z, to.x, to.y, to.z, flags, limit);
    if (!s_nb.settings.sight.blocks)
        return false;
    *distance = s_nb.settings.sight.distance;
    return true;
}

void SightSetState(CSight *sight, uint32_t key, uint32_t state) {
    ASSERT(sight);
    s_nb.Record("SightSetState %u %u", key, state);
}

// ---------------------------------------------------------------------------
// Cube map, occluders, map sound.

CCubeMap *CubeMapCreate() {
    s_nb.Record("CubeMapCreate");
    return Born(new CCubeMap);
}

CCubeMap *CubeMapImport(uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("CubeMapImport %u", bytes);
    return ChunkAccepted(MAP_ELEMENT_CUBE_MAP, bytes, data) ? Born(new CCubeMap) : nullptr;
}

void CubeMapDestroy(CCubeMap *cubeMap) {
    s_nb.Record("CubeMapDestroy");
    if (cubeMap)
        HandleCloseSafe(HandleToRec(cubeMap->grey));
    Die(cubeMap);
}

COccluders *OccludersCreate() {
    s_nb.Record("OccludersCreate");
    return Born(new COccluders);
}

COccluders *OccludersImport(uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("OccludersImport %u", bytes);
    return ChunkAccepted(MAP_ELEMENT_OCCLUDERS, bytes, data) ? Born(new COccluders) : nullptr;
}

void OccludersDestroy(COccluders *occluders) {
    s_nb.Record("OccludersDestroy");
    Die(occluders);
}

CMapSound *MapSoundCreate(const MapRect &, CEnvironment *environment) {
    s_nb.Record("MapSoundCreate %s", Flag(environment));
    return Born(new CMapSound);
}

CMapSound *MapSoundImport(const MapRect &, uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("MapSoundImport %u", bytes);
    return ChunkAccepted(MAP_ELEMENT_SOUND, bytes, data) ? Born(new CMapSound) : nullptr;
}

void MapSoundDestroy(CMapSound *sound) {
    s_nb.Record("MapSoundDestroy");
    Die(sound);
}

void MapSoundSetGroups(CMapSound *sound, uint32_t first, uint32_t second) {
    ASSERT(sound);
    s_nb.Record("MapSoundSetGroups %u %u", first, second);
    sound->groups[0] = first;
    sound->groups[1] = second;
}

// ---------------------------------------------------------------------------
// Test controls.

MapNbElemSettings &MapNbElemGetSettings() {
    return s_nb.settings;
}

std::vector<std::string> MapNbElemRecords() {
    return s_nb.records;
}

void MapNbElemReset() {
    s_nb.Reset();
    MapNbElemGetFrameSettings() = MapNbFrameSettings{};
}

uint32_t MapNbElemLiveObjects() {
    return s_live;
}

// ---------------------------------------------------------------------------
// What the map's frame and its forwards call.

namespace {

MapNbFrameSettings s_frame;



}  // namespace


HGrTextureCube CubeMapFindNearest(CCubeMap *cubeMap, const MathVec3 &point) {
    ASSERT(cubeMap);
    s_nb.Record("CubeMapFindNearest %g %g %g", point.x, point.y, point.z);
    const MapNbCubeEntry *best = nullptr;
    float bestSq = 0;
    for (const MapNbCubeEntry &e : s_frame.cubeEntries) {
        const float dx = e.position.x - point.x, dy = e.position.y - point.y, dz = e.position.z - point.z;
        const float sq = dx * dx + dy * dy + dz * dz;
        if (!best || sq < bestSq) {
            best = &e;
            bestSq = sq;
        }
    }
    if (best)
        return best->texture;
    if (!cubeMap->grey) {
        ImgCubeBits bits = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1);
        for (uint32_t face = 0; face < 6; ++face) {
            auto *texels = static_cast<uint32_t *>(bits[face][0]);
            for (uint32_t i = 0; i < 16; ++i)
                texels[i] = 0xFF808080;
        }
        cubeMap->grey = GrTextureCubeCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    }
    return cubeMap->grey;
}

HGrTextureCube CubeMapGetTexture(CCubeMap *cubeMap, uint32_t kind) {
    s_nb.Record("CubeMapGetTexture %u", kind);
    if (!cubeMap || kind != 1 || s_frame.cubeEntries.empty() || !s_frame.cubeEntries[0].usable)
        return nullptr;
    return HandleFromRec<HGrTextureCube>(HandleDuplicate(HandleToRec(s_frame.cubeEntries[0].texture)));
}

void OccludersGetClipPlanes(COccluders *occluders, const MathVec3 &eye, float (*planes)[4], uint32_t *count) {
    ASSERT(occluders);
    ASSERT(planes);
    ASSERT(count);
    s_nb.Record("OccludersGetClipPlanes %g %g %g", eye.x, eye.y, eye.z);
    *count = 0;
    for (const std::array<float, 4> &p : s_frame.clipPlanes) {
        if (*count == OCCLUDERS_MAX_PLANES)
            break;
        memcpy(planes[(*count)++], p.data(), sizeof(float) * 4);
    }
}

void OccludersRenderGather(COccluders *occluders, TArray<HGrModel> *models) {
    ASSERT(occluders);
    ASSERT(models);
    s_nb.Record("OccludersRenderGather");
}

void OccludersToggleDebug() {
    s_nb.Record("OccludersToggleDebug");
    LogMsgA(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}

void MapSoundUpdate(CMapSound *sound, const MathVec3 &target) {
    ASSERT(sound);
    s_nb.Record("MapSoundUpdate %g %g %g", target.x, target.y, target.z);
}

MapNbFrameSettings &MapNbElemGetFrameSettings() {
    return s_frame;
}
