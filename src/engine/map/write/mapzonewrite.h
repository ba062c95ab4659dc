// Zones element chunks for tests: the stripped form the map files carry (with
// the dependency names its definitions consume) and a bloated form written
// field by field, so tests can lay out any stored coverage.
#pragma once

#include "engine/map/write/mapchunkwrite.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t MAPW_ZONES_MAGIC = 0x59220320;
inline constexpr uint32_t MAPW_ZONES_VERSION = 10;

struct MapwZoneModel {
    std::u16string name;
    float threshold = 1.0f;
    uint32_t flags = 0;
};
struct MapwZoneEntry {
    uint32_t fadeClass = 0;
    float spacing = 48.0f;
    float clearance = 0.0f;
    float density = 1.0f;
    float scale = 0.0f;
    uint8_t pattern = 4;
    std::vector<MapwZoneModel> models;
};
struct MapwZoneDef {
    uint32_t id = 1;
    std::u16string name;  // stripped form only
    std::vector<MapwZoneEntry> entries;
};
// Texture name indices count the model names in definition order.
struct MapwZoneTexture {
    uint32_t nameIndex = 0;
    uint8_t sizeClass = 0;  // 4 bits
};
struct MapwZoneTextures {
    std::vector<MapwZoneTexture> list;
    uint8_t spareNibble = 0;  // the unused high nibble of an odd count
};
struct MapwZone {
    uint32_t defId = 1;
    uint8_t seed = 0;
    uint16_t height = 32768;  // quantised: q × 50000 / 65536 − 25000
    std::vector<MathVec2> vertices;
};
struct MapwZonesData {
    std::vector<MapwZoneDef> defs;
    MapwZoneTextures textures;
    std::vector<MapwZone> zones;
};

MapwBytes MapwZonesStripped(const MapwZonesData &data);
// The model names in the order the definitions consume them, and the same as
// the loader hands them over (each ended by 0, the block by an empty name).
std::vector<std::u16string> MapwZonesDeps(const MapwZonesData &data);
std::u16string MapwZonesDepBlock(const MapwZonesData &data);
// The stripped data through the element's bloat over rect; empty if refused.
MapwBytes MapwZonesBloat(const MapwZonesData &data, const MapRect &rect);

// Bloated pieces: every field as given, unchecked.
struct MapwBloatedZone {
    uint32_t defId = 0;
    uint8_t seed = 0;
    float height = 0;
    std::vector<MathVec2> vertices;
    uint32_t coverageOffset = 0;
    int32_t box[4] = {0, 0, 0, 0};
};
// The definition record (no name), as both stages store it after the name.
MapwBytes MapwZoneDefRecord(const MapwZoneDef &def);
MapwBytes MapwZoneTexturePayload(const MapwZoneTextures &textures);
MapwBytes MapwBloatedZoneRecord(const MapwBloatedZone &zone);
// A whole bloated element: header, tags 1 to 4 and the end tag.
MapwBytes MapwZonesBloated(const std::vector<MapwZoneDef> &defs, const MapwZoneTextures &textures,
                           const std::vector<MapwBloatedZone> &zones, const MapwBytes &coverage);
