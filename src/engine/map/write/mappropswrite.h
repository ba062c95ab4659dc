// Props element chunks for tests, in both stored forms, and model files with
// outlines, layer records and solids for the bloat to read.
#pragma once

#include "engine/map/props/prapi.h"
#include "engine/map/write/mapchunkwrite.h"

#include <string>
#include <utility>
#include <vector>

struct MapwStrippedProp {
    uint16_t name = 0;
    float x = 0, y = 0, z = 0;
    uint8_t a = 0, b = 0, c = 0;
    uint8_t scaleCode = 127;
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> footprint;
};
struct MapwBloatedProp {
    uint16_t name = 0;
    float position[3] = {0, 0, 0};
    float up[3] = {0, 0, -1};
    float forward[3] = {0, 1, 0};
    float scale = 1;
    float radius = 0;
    uint8_t flags = 0;
    std::vector<PropPoint> footprint;
};
struct MapwPropId {
    uint16_t id, propIndex;
};
struct MapwPropTexture {
    uint16_t propIndex, name;
};
struct MapwPropsTail {
    std::vector<MapwPropId> ids;
    bool textures = false;  // write tag 6
    uint8_t textureFormat = 0;
    std::vector<MapwPropTexture> textureNames;
    uint32_t version = PROPS_VERSION;
    uint32_t magic = PROPS_MAGIC;
    bool end = true;
};

MapwBytes MapwPropsStripped(const std::vector<MapwStrippedProp> &props, const MapwPropsTail &tail = {});
MapwBytes MapwPropsBloated(const std::vector<MapwBloatedProp> &props, const MapwPropsTail &tail = {},
                           const std::vector<PropPathPoint> &points = {}, const std::vector<uint16_t> &planes = {},
                           const std::vector<PropPoint> &portals = {});
// Dependency names as the loader passes them (each terminated, then an empty one).
std::u16string MapwDepNames(const std::vector<std::u16string> &names);

// A model file of one geoset box with its collision chunks: outline points
// {plane, flags, link, linked plane, x, y, z}, layer records {kind, value}
// and a solid of the box. Written to a file whose path is returned.
struct MapwOutlinePoint {
    uint8_t plane = 0, flags = 0, link = 0, linkedPlane = 0;
    float x = 0, y = 0, z = 0;
};
struct MapwLayerRecord {
    uint32_t kind = 0;
    float value = 0;
};
std::u16string MapwPropModelFile(const std::string &path, const std::vector<MapwOutlinePoint> &outline,
                                 const std::vector<MapwLayerRecord> &layers);

// A props object imported from a Bloated chunk of the given props.
CProps *MapwPropsMake(const MapRect &rect, const std::vector<std::u16string> &names,
                      const std::vector<MapwBloatedProp> &props, const std::vector<MapwPropId> &ids = {});
// Replaces the map's props by `count` props of a model named "prop.mdl" at
// (100 × i, 0, 0) with the ids (a prop index each).
void MapwPropsInstall(CMapData *map, uint32_t count, const std::vector<MapwPropId> &ids = {});
