// Placeholders for the ground-cover clusters until they land: no texture
// table, no cluster models.
#include "engine/map/zones/znint.h"

void ZoneTexTableBuild(CZones *) {}

void ZoneClusterBuild(CZones *, int32_t, int32_t, ZoneCluster *) {}

void ZoneClusterClear(ZoneCluster *cluster) {
    cluster->model = nullptr;
    cluster->opacity = 0;
    cluster->flags = 0;
}

void ZoneClusterUpdateOpacity(const CZoneMap *, ZoneCluster *) {}

void ZoneClusterSetTexTransform(ZoneCluster *) {}

void ZoneClustersRelease(CZoneMap *map) {
    map->m_propsInvalid = 1;
}
