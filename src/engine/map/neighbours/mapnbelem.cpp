#include "engine/map/neighbours/mapnbelem.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbrecord.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include <cstdint>

namespace {

MapNbStandIn<MapNbElemSettings> s_nb;

bool ChunkAccepted(uint32_t element, uint32_t bytes, const void *data) {
    return MapNbChunkAccepted(s_nb.settings.failImports, element, bytes, data);
}

uint32_t ChunkCopy(uint32_t element, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    return MapNbChunkCopy(s_nb.settings.failImports, element, bytes, data, dest);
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

// The zones' import and bloat: an empty zones object for a chunk the writer
// made, the chunk copied unchanged.

CZones *ZonesImport(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("ZonesImport %#x %u", paramFlags, bytes);
    if (!ChunkAccepted(MAP_ELEMENT_ZONES, bytes, data))
        return nullptr;
    CZones *zones = ZonesNew(ZoneRect{rect.x0, rect.y0, rect.x1, rect.y1}, paramFlags, true);
    ZonesFinishLoad(zones);
    return zones;
}

bool ZonesBloat(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    s_nb.Record("ZonesBloat %#x %u", paramFlags, bytes);
    return ChunkCopy(MAP_ELEMENT_ZONES, bytes, data, dest) != 0;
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
    return ZonesLiveCount();
}
