// Environment element chunks for tests: value tables of raw records, the
// global and local environments, tags and outlines.
#pragma once

#include "engine/map/environment/envdataimport.h"
#include "engine/map/write/mapchunkwrite.h"

#include <array>
#include <vector>

using MapwEnvDefinition = std::array<uint16_t, ENV_DATA_TABLES>;  // an entry of each table

struct MapwEnvLocal {
    MapwEnvDefinition definition{};
    int32_t x = 0, y = 0;
    uint32_t innerRadius = 0, outerRadius = 0;
};
struct MapwEnvTag {
    uint16_t id = 0;
    uint16_t index = ENV_DATA_GLOBAL;
    uint8_t flags = 0;
};
struct MapwEnvOutline {
    uint16_t index = 0;
    std::vector<MathVec2> points;
};

struct MapwEnvData {
    uint32_t magic = ENV_DATA_MAGIC;
    uint32_t version = ENV_DATA_VERSION;
    std::array<std::vector<MapwBytes>, ENV_DATA_TABLES> tables;  // records of each table, as stored
    MapwEnvDefinition global{};
    uint8_t skyAngle = 0;
    std::vector<MapwEnvLocal> locals;
    std::vector<MapwEnvTag> tags;
    bool outlines = false;  // tag 12 is written only when set
    std::vector<MapwEnvOutline> outlineList;
    bool end = true;
};

// Records of each table, laid out as stored; names are dependency indexes
// (ENV_DATA_NO_NAME: none), colours three bytes b, g, r.
using MapwEnvColour = std::array<uint8_t, 3>;
MapwBytes MapwEnvClouds(uint8_t opacity, uint8_t alphaBand, uint32_t height, uint8_t tiling, uint8_t scroll,
                        uint16_t texture = ENV_DATA_NO_NAME);
MapwBytes MapwEnvPostProc(uint8_t bloom, uint8_t tintFactor, uint8_t tintAmount, MapwEnvColour tint);
MapwBytes MapwEnvFog(MapwEnvColour colour, uint32_t fogStart, uint32_t fogEnd, int32_t hazeStart, int32_t hazeEnd);
MapwBytes MapwEnvLight(MapwEnvColour ambient, uint8_t ambientIntensity, MapwEnvColour sun, uint8_t sunIntensity);
MapwBytes MapwEnvExtra(uint16_t name = ENV_DATA_NO_NAME);
// wide: the 16-byte form with skyValue1 (f).
MapwBytes MapwEnvSky(uint8_t a, std::array<uint16_t, 4> names, uint8_t b, uint16_t c, uint16_t d, uint8_t e,
                     bool wide = false, uint8_t f = 0);
MapwBytes MapwEnvWater(uint8_t kind, uint32_t flags, const std::array<float, 10> &values, uint32_t colour0,
                       uint32_t colour1, uint16_t name1 = ENV_DATA_NO_NAME, uint16_t name2 = ENV_DATA_NO_NAME);
MapwBytes MapwEnvWind(uint8_t azimuth, uint8_t elevation, uint8_t gustiness, uint8_t strength);

// One entry in each table giving, as near as the format allows, the built-in
// defaults; global and locals select entry 0.
MapwEnvData MapwEnvDefaultData();
MapwBytes MapwEnvChunk(const MapwEnvData &data);
