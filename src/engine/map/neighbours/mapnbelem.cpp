#include "engine/map/neighbours/mapnbelem.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbrecord.h"

#include <cstdint>

namespace {

// Not the element's CZones: the map only holds it as a CZones pointer.
struct MapNbZones {
    CTerrain *terrain = nullptr;
    CEnvironment *environment = nullptr;
};

CZones *AsZones(MapNbZones *zones) {
    return reinterpret_cast<CZones *>(zones);
}

MapNbZones *AsNb(CZones *zones) {
    return reinterpret_cast<MapNbZones *>(zones);
}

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
    return AsZones(Born(new MapNbZones));
}

CZones *MapNbZonesImport(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("ZonesImport %#x %u", paramFlags, bytes);
    return ChunkAccepted(MAP_ELEMENT_ZONES, bytes, data) ? AsZones(Born(new MapNbZones)) : nullptr;
}

uint32_t MapNbZonesBloat(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data,
                         TArray<uint8_t> *dest) {
    s_nb.Record("ZonesBloat %#x %u", paramFlags, bytes);
    return ChunkCopy(MAP_ELEMENT_ZONES, bytes, data, dest);
}

void MapNbZonesDestroy(CZones *zones) {
    s_nb.Record("ZonesDestroy");
    Die(AsNb(zones));
}

void ZonesSetTerrain(CZones *zones, CTerrain *terrain) {
    ASSERT(zones);
    s_nb.Record("ZonesSetTerrain %s", Flag(terrain));
    AsNb(zones)->terrain = terrain;
}

void ZonesSetEnvironment(CZones *zones, CEnvironment *environment) {
    ASSERT(zones);
    s_nb.Record("ZonesSetEnvironment %s", Flag(environment));
    AsNb(zones)->environment = environment;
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
// Test controls.

MapNbElemSettings &MapNbElemGetSettings() {
    return s_nb.settings;
}

std::vector<std::string> MapNbElemRecords() {
    return s_nb.records;
}

void MapNbElemReset() {
    s_nb.Reset();
}

uint32_t MapNbElemLiveObjects() {
    return s_live;
}
