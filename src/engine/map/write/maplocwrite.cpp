/*
 * Writes the same location lists in both stored forms, from the same angle and value codes. The
 * Stripped form keeps the codes, while the Bloated form stores them converted and adds a byte
 * length to each sub-chunk.
 */
#include "engine/map/write/maplocwrite.h"

#include "engine/map/services/mschunk.h"

MapwBytes MapwLocationsStripped(const std::vector<MapwLocationList> &lists, bool end, uint32_t magic,
                                uint32_t version) {
    MapwWriter w;
    w.Put(magic).Put(version);
    for (const MapwLocationList &list : lists) {
        w.Put(uint8_t(list.tag)).Put(uint16_t(list.records.size()));
        for (const MapwLocation &r : list.records)
            w.Put(r.x).Put(r.y).Put(r.angleCode).Put(r.valueCode);
    }
    if (end)
        w.Put(uint8_t(MS_CHUNK_TAG_END));
    return w.b;
}

MapwBytes MapwLocationsBloated(const std::vector<MapwLocationList> &lists, bool end, uint32_t magic,
                               uint32_t version) {
    MapwWriter w;
    w.Put(magic).Put(version);
    for (const MapwLocationList &list : lists) {
        // The length covers the two count bytes and the records: three records give 2 + 16 × 3 =
        // 50.
        w.Put(uint8_t(list.tag)).Put(uint32_t(2 + 16 * list.records.size())).Put(uint16_t(list.records.size()));
        for (const MapwLocation &r : list.records)
            w.Put(r.x).Put(r.y).Put(LocationsAngleFromCode(r.angleCode)).Put(LocationsValueFromCode(r.valueCode));
    }
    if (end)
        w.Put(uint8_t(MS_CHUNK_TAG_END)).Put(uint32_t(0));
    return w.b;
}
