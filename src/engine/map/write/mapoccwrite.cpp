/*
 * Writes one occluder sub-chunk under the header, each record being a one-byte point count, an id
 * and the points; a count override alters the stored number but not the records written.
 */
#include "engine/map/write/mapoccwrite.h"

#include "engine/map/services/mschunk.h"

MapwBytes MapwOccludersChunk(const std::vector<MapwOccluder> &occluders, uint32_t count, bool end, uint32_t version,
                             uint32_t magic) {
    MapwWriter w;
    w.Put(magic).Put(version).Put(uint8_t(0)).Put(uint16_t(count == UINT32_MAX ? occluders.size() : count));
    for (const MapwOccluder &o : occluders) {
        w.Put(uint8_t(o.points.size())).Put(o.id);
        for (const OccluderPoint &p : o.points)
            w.Put(p.x).Put(p.y).Put(p.z);
    }
    if (end)
        w.Put(uint8_t(MS_CHUNK_TAG_END));
    return w.b;
}
