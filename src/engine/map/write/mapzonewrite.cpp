/*
 * Builds zone element data in the Stripped and Bloated forms, along with the dependency names that
 * go with it. Definition records and the texture payload are shared by both forms. A Bloated chunk
 * can come from MapwZonesBloat, which runs the engine's own conversion on Stripped bytes, or from
 * MapwZonesBloated, which writes given zones and coverage directly, so the caller has to keep
 * those two consistent.
 */
#include "engine/map/write/mapzonewrite.h"

#include "engine/map/zones/znapi.h"

namespace {

void PutName(MapwBytes *out, const std::u16string &name) {
    for (char16_t c : name)
        MapwPut(out, uint16_t(c));
    // The terminator is written even for an empty name, since no length is stored.
    MapwPut(out, uint16_t(0));
}

void PutChunk(MapwBytes *out, uint8_t tag, const MapwBytes &payload) {
    MapwPut(out, tag);
    MapwPut(out, uint32_t(payload.size()));
    out->insert(out->end(), payload.begin(), payload.end());
}

}  // namespace

MapwBytes MapwZoneDefRecord(const MapwZoneDef &def) {
    MapwBytes out;
    uint32_t models = 0;
    // The total over all entries goes in the head, because the model arrays at the end are shared
    // by the entries.
    for (const MapwZoneEntry &e : def.entries)
        models += uint32_t(e.models.size());
    MapwPut(&out, uint32_t(def.entries.size()));
    MapwPut(&out, models);
    // Each field is stored as its own array over all entries, so these loops must keep both their
    // order and the same entry order.
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, e.fadeClass);
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, e.spacing);
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, e.clearance);
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, e.density);
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, e.scale);
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, e.pattern);
    // These counts divide the flat model arrays among the entries. Two entries with 2 and 1 models
    // store 2, 1, then three thresholds, then three flags.
    for (const MapwZoneEntry &e : def.entries)
        MapwPut(&out, uint32_t(e.models.size()));
    for (const MapwZoneEntry &e : def.entries)
        for (const MapwZoneModel &m : e.models)
            MapwPut(&out, m.threshold);
    for (const MapwZoneEntry &e : def.entries)
        for (const MapwZoneModel &m : e.models)
            MapwPut(&out, m.flags);
    return out;
}

MapwBytes MapwZoneTexturePayload(const MapwZoneTextures &textures) {
    MapwBytes out;
    const size_t count = textures.list.size();
    MapwPut(&out, uint8_t(count));
    // With no textures the payload is the count byte alone.
    if (!count)
        return out;
    for (const MapwZoneTexture &t : textures.list)
        MapwPut(&out, t.nameIndex);
    // Two size classes share a byte, the even index in the low nibble. Classes 3, 5, 7 with a
    // spare nibble of 0 give 0x53 and 0x07; the spare is used only for an odd count.
    for (size_t i = 0; i < count; i += 2) {
        uint8_t high = i + 1 < count ? textures.list[i + 1].sizeClass : textures.spareNibble;
        MapwPut(&out, uint8_t((textures.list[i].sizeClass & 0xF) | (high & 0xF) << 4));
    }
    return out;
}

MapwBytes MapwBloatedZoneRecord(const MapwBloatedZone &zone) {
    MapwBytes out;
    MapwPut(&out, zone.defId);
    MapwPut(&out, zone.seed);
    MapwPut(&out, zone.height);
    MapwPut(&out, uint32_t(zone.vertices.size()));
    for (const MathVec2 &v : zone.vertices) {
        MapwPut(&out, v.x);
        MapwPut(&out, v.y);
    }
    // Offset and box exist only in the Bloated record; the fields before them match a Stripped
    // zone.
    MapwPut(&out, zone.coverageOffset);
    for (int32_t b : zone.box)
        MapwPut(&out, b);
    return out;
}

MapwBytes MapwZonesStripped(const MapwZonesData &data) {
    MapwBytes out;
    MapwPut(&out, MAPW_ZONES_MAGIC);
    MapwPut(&out, uint8_t(MAPW_ZONES_VERSION));
    // Tags 1 and 3 have no length here, while tags 2 and 255 do, so the definitions and zones can
    // be passed over only by parsing them.
    MapwPut(&out, uint8_t(1));
    MapwPut(&out, uint32_t(data.defs.size()));
    for (const MapwZoneDef &def : data.defs) {
        MapwPut(&out, def.id);
        // The name is stored between id and record in the Stripped form only.
        PutName(&out, def.name);
        const MapwBytes record = MapwZoneDefRecord(def);
        out.insert(out.end(), record.begin(), record.end());
    }
    PutChunk(&out, 2, MapwZoneTexturePayload(data.textures));
    MapwPut(&out, uint8_t(3));
    MapwPut(&out, uint32_t(data.zones.size()));
    for (const MapwZone &z : data.zones) {
        MapwPut(&out, z.defId);
        MapwPut(&out, z.seed);
        MapwPut(&out, z.height);
        MapwPut(&out, uint32_t(z.vertices.size()));
        for (const MathVec2 &v : z.vertices) {
            MapwPut(&out, v.x);
            MapwPut(&out, v.y);
        }
    }
    PutChunk(&out, 255, {});
    return out;
}

std::vector<std::u16string> MapwZonesDeps(const MapwZonesData &data) {
    std::vector<std::u16string> names;
    for (const MapwZoneDef &def : data.defs)
        for (const MapwZoneEntry &e : def.entries)
            for (const MapwZoneModel &m : e.models)
                names.push_back(m.name);
    return names;
}

std::u16string MapwZonesDepBlock(const MapwZonesData &data) {
    std::u16string block;
    for (const std::u16string &name : MapwZonesDeps(data)) {
        block += name;
        block += char16_t(0);
    }
    return block;  // c_str() adds the empty name that ends the block
}

MapwBytes MapwZonesBloat(const MapwZonesData &data, const MapRect &rect) {
    const MapwBytes stripped = MapwZonesStripped(data);
    TArray<uint8_t> out;
    // A failed conversion gives an empty result, which callers can test for.
    if (!ZonesBloat(rect, 0, uint32_t(stripped.size()), stripped.data(), &out))
        return {};
    return MapwBytes(out.Ptr(), out.Ptr() + out.Count());
}

MapwBytes MapwZonesBloated(const std::vector<MapwZoneDef> &defs, const MapwZoneTextures &textures,
                           const std::vector<MapwBloatedZone> &zones, const MapwBytes &coverage) {
    MapwBytes out;
    MapwPut(&out, MAPW_ZONES_MAGIC);
    MapwPut(&out, MAPW_ZONES_VERSION);
    MapwBytes payload;
    MapwPut(&payload, uint32_t(defs.size()));
    for (const MapwZoneDef &def : defs) {
        MapwPut(&payload, def.id);
        const MapwBytes record = MapwZoneDefRecord(def);
        payload.insert(payload.end(), record.begin(), record.end());
    }
    PutChunk(&out, 1, payload);
    PutChunk(&out, 2, MapwZoneTexturePayload(textures));
    // The buffer is reused, so the definitions must be cleared out before the zones are collected.
    payload.clear();
    MapwPut(&payload, uint32_t(zones.size()));
    for (const MapwBloatedZone &z : zones) {
        const MapwBytes record = MapwBloatedZoneRecord(z);
        payload.insert(payload.end(), record.begin(), record.end());
    }
    PutChunk(&out, 3, payload);
    // The coverage bytes are copied as given; nothing here compares them with the zones' coverage
    // offsets.
    PutChunk(&out, 4, coverage);
    PutChunk(&out, 255, {});
    return out;
}
