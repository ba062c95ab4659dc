#include "ksworld/demoworld.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grimage.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/write/mapchunkwrite.h"
#include "engine/map/write/mapcubewrite.h"
#include "engine/map/write/mapenvwrite.h"
#include "engine/map/write/maplocwrite.h"
#include "engine/map/write/mapoccwrite.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/write/mapshorewrite.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/map/write/mapsoundwrite.h"
#include "engine/map/write/mapzonewrite.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/write/trntilewrite.h"
#include "engine/map/write/trnwrite.h"
#include "engine/model/mdlfile.h"
#include "engine/model/write/mdlwrite.h"

namespace {

// The world's other files follow the map file: tile textures, the props'
// models and their textures. Each is the form the file server sends; the
// client expands models and tile textures as it stores them.
constexpr uint32_t TILE_FILE = DEMO_WORLD_MAP_FILE + 1;
constexpr uint32_t TILES = 3;  // grass, rock, sand
constexpr uint32_t PROP_FILE = DEMO_WORLD_MAP_FILE + 0x10;
constexpr uint32_t PROP_TEXTURE_FILE = DEMO_WORLD_MAP_FILE + 0x18;
constexpr uint32_t PROP_KINDS = 2;  // standing stones, crates
constexpr uint32_t TILE_SAND = 2;
// One noise texture serves the water's 32 noise layers.
constexpr uint32_t NOISE_FILE = DEMO_WORLD_MAP_FILE + 0x20;
constexpr uint32_t NOISE_DIMS = 64;
// The sky dome's colours and the sun's disc.
constexpr uint32_t SKY_FILE = DEMO_WORLD_MAP_FILE + 0x21;
constexpr uint32_t SUN_FILE = DEMO_WORLD_MAP_FILE + 0x22;

// Two by two terrain chunks around the origin.
constexpr MapRect RECT{-3072, -3072, 3072, 3072};
// A lake in the north-east corner under the water level; hills elsewhere.
constexpr float LAKE_X = 1900, LAKE_Y = 1900, LAKE_RADIUS = 900;
constexpr float WATER_LEVEL = -40;

std::u16string Path(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return std::u16string(path, 2);
}

float Height(float x, float y) {
    float h = 160.0f * std::sin(x / 900.0f) * std::cos(y / 1100.0f) + 96.0f * std::cos((x + y) / 1500.0f);
    // Flat ground around the start point; the lake's bowl deepens to its centre.
    const float start = std::hypot(x - DEMO_WORLD_START_X, y - DEMO_WORLD_START_Y);
    h *= std::fmin(1.0f, start / 1200.0f);
    const float lake = std::hypot(x - LAKE_X, y - LAKE_Y);
    if (lake < LAKE_RADIUS * 1.6f)
        h = h * (lake / (LAKE_RADIUS * 1.6f)) - 320.0f * (1.0f - lake / (LAKE_RADIUS * 1.6f));
    return 16.0f * std::round(h / 16.0f);
}

TrnTestTerrain Terrain() {
    TrnTestTerrain t = TrnTestTerrainFor(RECT.x0, RECT.y0, RECT.x1, RECT.y1, Height);
    const float cell = (RECT.x1 - RECT.x0) / float(t.dims[0]);
    t.tileIds.resize(size_t(t.dims[0]) * t.dims[1]);
    for (uint32_t j = 0; j < t.dims[1]; ++j) {
        for (uint32_t i = 0; i < t.dims[0]; ++i) {
            const float x = RECT.x0 + cell * (float(i) + 0.5f), y = RECT.y1 - cell * (float(j) + 0.5f);
            const float h = Height(x, y);
            t.tileIds[size_t(j) * t.dims[0] + i] = uint8_t(h < WATER_LEVEL + 32 ? TILE_SAND : h > 120 ? 1 : 0);
        }
    }
    t.tileTypes = {0, 0, 0};
    t.tileSurfaces = {DEMO_WORLD_SURFACE_GRASS, DEMO_WORLD_SURFACE_ROCK, DEMO_WORLD_SURFACE_SAND};
    // Every chunk has its shadow tile: all in the sun (a map without them
    // would leave each chunk's light step a stream it cannot decode).
    const size_t chunks = size_t(t.dims[0] / 32) * (t.dims[1] / 32);
    t.shadowBitmaps.assign(chunks, std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES, 0));
    t.shadowMasks.assign(chunks, std::vector<uint8_t>(TRN_SHADOW_MASK_BYTES, 0));
    return t;
}

std::vector<std::u16string> TileNames() {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < TILES; ++i)
        names.push_back(Path(TILE_FILE + i));
    return names;
}

std::vector<std::u16string> PropNames() {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < PROP_KINDS; ++i)
        names.push_back(Path(PROP_FILE + i));
    return names;
}

// A dozen props: stones on a ring around the start, crates by the lake.
std::vector<MapwStrippedProp> Props() {
    std::vector<MapwStrippedProp> props;
    for (uint32_t i = 0; i < 8; ++i) {
        const float a = 6.2831853f * float(i) / 8.0f;
        MapwStrippedProp p;
        p.name = 0;
        p.x = std::round(1500.0f * std::cos(a));
        p.y = std::round(1500.0f * std::sin(a));
        p.z = Height(p.x, p.y);
        p.c = uint8_t(i * 32);
        props.push_back(p);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        MapwStrippedProp p;
        p.name = 1;
        p.x = 700.0f + 150.0f * float(i);
        p.y = 300.0f - 90.0f * float(i % 2);
        p.z = Height(p.x, p.y);
        props.push_back(p);
    }
    return props;
}

std::vector<MapwBloatedProp> BloatedProps(const std::vector<MapwStrippedProp> &stripped) {
    std::vector<MapwBloatedProp> props;
    for (const MapwStrippedProp &s : stripped) {
        MapwBloatedProp p;
        p.name = s.name;
        p.position[0] = s.x;
        p.position[1] = s.y;
        p.position[2] = s.z;
        props.push_back(p);
    }
    return props;
}

// The shore: a ring along the lake's water line.
MapwShoreChain Shore() {
    MapwShoreChain chain;
    chain.flags = 1;
    chain.height = WATER_LEVEL;
    chain.opacity = 0.8f;
    chain.waveRate = 0.5f;
    for (uint32_t i = 0; i < 24; ++i) {
        const float a = 6.2831853f * float(i) / 24.0f;
        chain.points.push_back({LAKE_X + LAKE_RADIUS * std::cos(a), LAKE_Y + LAKE_RADIUS * std::sin(a)});
    }
    return chain;
}

// The environment's dependency names, by the indexes its records use.
enum : uint16_t { ENV_NAME_SKY, ENV_NAME_SUN, ENV_NAME_CLOUDS };
std::vector<std::u16string> EnvNames() {
    return {Path(SKY_FILE), Path(SUN_FILE), Path(NOISE_FILE)};
}

// A blue sky over a pale horizon, thin clouds, a light haze from the middle
// distance, a warm sun and the lake's water.
MapwEnvData Environment() {
    const uint16_t none = ENV_DATA_NO_NAME;
    MapwEnvData d;
    d.tables[0] = {MapwEnvClouds(96, 40, 3000, 4, 8, ENV_NAME_CLOUDS)};
    d.tables[1] = {MapwEnvPostProc(24, 0, 0, {255, 255, 255})};
    d.tables[2] = {MapwEnvFog({200, 180, 150}, 2500, 9000, 1500, 7000)};
    d.tables[3] = {MapwEnvLight({200, 180, 170}, 90, {170, 220, 255}, 200)};
    d.tables[4] = {MapwEnvExtra()};
    // Dome texture, haze scale, cloud scroll (32768: none) and the sun's size.
    d.tables[5] = {MapwEnvSky(64, {ENV_NAME_SKY, none, none, ENV_NAME_SUN}, 60, 32768 + 400, 32768 + 150, 20)};
    d.tables[6] = {MapwEnvWater(1, 7, {WATER_LEVEL, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f}, 0xC0406080u, 0x60304050u)};
    d.tables[7] = {MapwEnvWind(40, 10, 30, 20)};
    return d;
}

// The stripped path element whose checksum is what the map's bloat builds
// from the terrain and props, so the downloaded map bloats and loads.
MapwBytes PathChunk(const MapwParams &params, const TrnTestTerrain &trn, const MapwBytes &collision) {
    const uint32_t flags = uint32_t(params.version) << 24 | (params.flags & 0xFFFFFF);
    // The path reads the heights only: no tile textures to open here.
    return PathwStrippedForChunks(RECT, flags, TrnTestWriteBloated(trn), MapwDepNames({}),
                                  MapwPropsBloated(BloatedProps(Props())), MapwDepNames(PropNames()), collision,
                                  {{DEMO_WORLD_START_X, DEMO_WORLD_START_Y}});
}

std::vector<uint8_t> MapFile() {
    const uint32_t stage = MAP_STAGE_STRIP;
    const std::u16string name = Path(DEMO_WORLD_MAP_FILE);
    MapwParams params;
    params.rect = RECT;
    MapwFile file;
    file.fileType = 3;
    MapwSetData(&file, MAP_ELEMENT_HEADER, stage, MapwHeaderChunk());
    MapwSetData(&file, MAP_ELEMENT_PARAMS, stage, MapwParamsChunk(params, name.c_str()));

    const std::vector<MapwStrippedProp> props = Props();
    MapwSetData(&file, MAP_ELEMENT_PROPS, stage, MapwPropsStripped(props));
    MapwSetDeps(&file, MAP_ELEMENT_PROPS, stage, PropNames());
    MapwSetData(&file, MAP_ELEMENT_ZONES, stage, MapwZonesStripped({}));
    MapwSetData(&file, MAP_ELEMENT_CUBE_MAP, stage, MapwCubeMapsChunk({}));
    const TrnTestTerrain terrain = Terrain();
    MapwSetData(&file, MAP_ELEMENT_TERRAIN, stage, TrnTestWriteStripped(terrain));
    MapwSetDeps(&file, MAP_ELEMENT_TERRAIN, stage, TileNames());

    // Water: reflections on, the noise layers.
    MapwBytes water;
    MapwPut(&water, uint32_t(1));
    MapwPut(&water, uint8_t(1));
    MapwSetData(&file, MAP_ELEMENT_WATER, stage, water);
    MapwSetDeps(&file, MAP_ELEMENT_WATER, stage, std::vector<std::u16string>(WATER_NOISE_LAYERS, Path(NOISE_FILE)));

    const MapwBytes collision = MapwCollisionChunk({});
    MapwSetData(&file, MAP_ELEMENT_PATH, stage, PathChunk(params, terrain, collision));
    MapwSetData(&file, MAP_ELEMENT_ENVIRONMENT, stage, MapwEnvChunk(Environment()));
    MapwSetDeps(&file, MAP_ELEMENT_ENVIRONMENT, stage, EnvNames());
    const int8_t angle = int8_t(std::lround(DEMO_WORLD_START_ANGLE * 128.0f / 3.14159265f));
    MapwSetData(&file, MAP_ELEMENT_LOCATIONS, stage,
                MapwLocationsStripped({{0, {{DEMO_WORLD_START_X, DEMO_WORLD_START_Y, uint8_t(angle), 1}}}}));
    MapwSetData(&file, MAP_ELEMENT_SHORE, stage, MapwShoreChunk({Shore()}));
    MapwSetDeps(&file, MAP_ELEMENT_SHORE, stage, {Path(TILE_FILE + TILE_SAND)});
    MapwSetData(&file, MAP_ELEMENT_SIGHT, stage, MapwSightChunk(MAP_STAGE_STRIP, MapwSightNodes({MapwSightNode{}})));
    // The ambience fills the map (default A); the music plays on channel B.
    MapwSoundChunk sound;
    sound.defaultA = 0;
    sound.defaultB = 1;
    MapwSetData(&file, MAP_ELEMENT_SOUND, stage, MapwMapSoundChunk(sound));
    MapwSetDeps(&file, MAP_ELEMENT_SOUND, stage, {Path(DEMO_WORLD_AMBIENCE_FILE), Path(DEMO_WORLD_MUSIC_FILE)});
    MapwSetData(&file, MAP_ELEMENT_OCCLUDERS, stage, MapwOccludersChunk({}));
    MapwSetData(&file, MAP_ELEMENT_PATH_ENGINE, stage, MapwElementChunk(MAP_ELEMENT_PATH_ENGINE));
    MapwSetData(&file, MAP_ELEMENT_COLLISION, stage, collision);

    MapwMission mission;
    mission.eye = {DEMO_WORLD_START_X, DEMO_WORLD_START_Y - 800, -600};
    mission.target = {DEMO_WORLD_START_X, DEMO_WORLD_START_Y, 0};
    mission.points[0] = {{int32_t(DEMO_WORLD_START_X), int32_t(DEMO_WORLD_START_Y), angle, 0}};
    MapwSetData(&file, MAP_ELEMENT_MISSION, stage, MapwMissionChunk(mission));
    MapwSetData(&file, MAP_ELEMENT_LIGHT, stage, MapwLightChunk({{0, 0, -400, 200, 900, {255, 220, 160}, 180}}));
    return MapwSerialize(file);
}

// Tile textures as a map ships them: grass, rock, sand.
std::vector<uint8_t> TileFile(uint32_t tile) {
    static const uint32_t s_colours[TILES][4] = {
        {0xFF428220, 0xFF3A7A18, 0xFF4A8A28, 0xFF428220},
        {0xFF808080, 0xFF707870, 0xFF888890, 0xFF787878},
        {0xFFC8B080, 0xFFD0B888, 0xFFC0A878, 0xFFC8B080},
    };
    TrnTestTile t;
    for (uint32_t q = 0; q < 4; ++q)
        t.colors[q] = s_colours[tile][q];
    return TrnTestTilePlain(t);
}

// An uncompressed DDS of one level whose texels come from texel(x, y).
std::vector<uint8_t> Dds(uint32_t dim, const std::function<uint32_t(uint32_t x, uint32_t y)> &texel) {
    const Coord2u dims{dim, dim};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto *p = static_cast<uint32_t *>(bits[0]);
    for (uint32_t y = 0; y < dim; ++y)
        for (uint32_t x = 0; x < dim; ++x)
            p[y * dim + x] = texel(x, y);
    TArray<uint8_t> out;
    const bool written = GrImageWrite(&out, u"texture.dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1);
    GrImageFree(bits);
    ASSERTMSG(written, "a world texture");
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Grey value noise for the water's ripples, from a fixed seed.
std::vector<uint8_t> NoiseFile() {
    uint32_t seed = 0x2545F491u;
    return Dds(NOISE_DIMS, [&](uint32_t, uint32_t) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t v = 96 + (seed >> 24) / 2;
        return 0xFF000000u | v << 16 | v << 8 | v;
    });
}

// The dome's ramp: deep blue overhead fading to a pale horizon, down the
// texture; across it (around the dome) it is the same, so the dome shows no
// seam where its texture wraps.
std::vector<uint8_t> SkyFile() {
    return Dds(64, [](uint32_t, uint32_t y) {
        const float t = float(y) / 63.0f;
        const auto mix = [t](float top, float horizon) { return uint32_t(top + (horizon - top) * t) & 0xFF; };
        return 0xFF000000u | mix(60, 200) << 16 | mix(110, 215) << 8 | mix(200, 230);
    });
}

// The sun: a warm white disc with a soft edge in its alpha.
std::vector<uint8_t> SunFile() {
    return Dds(64, [](uint32_t x, uint32_t y) {
        const float r = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
        const auto alpha = uint32_t(255.0f * std::clamp(1.5f - 1.5f * r, 0.0f, 1.0f));
        return alpha << 24 | 0xFFF0D0u;
    });
}

// Stones: grey with darker streaks; crates: planks with dark seams.
std::vector<uint8_t> PropTextureFile(uint32_t kind) {
    return Dds(64, [kind](uint32_t x, uint32_t y) -> uint32_t {
        if (kind == 0)
            return (x + 2 * y) % 23 < 3 ? 0xFF5A5A5Eu : 0xFF8C8C90u;
        return y % 16 == 0 || x == 0 || x == 63 ? 0xFF4A3018u : 0xFF9A6A38u;
    });
}

// A box of w x w x h units standing on the origin (heights grow towards
// negative z), both windings so that either culling shows it, its texture
// once across each face.
MdlwGeoset Box(float w, float h) {
    static const float s_faces[6][4][3] = {
        {{-1, -1, 0}, {1, -1, 0}, {-1, -1, 1}, {1, -1, 1}}, {{1, 1, 0}, {-1, 1, 0}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, 1, 0}, {-1, -1, 0}, {-1, 1, 1}, {-1, -1, 1}}, {{1, -1, 0}, {1, 1, 0}, {1, -1, 1}, {1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},   {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}},
    };
    static const float s_normals[6][3] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    MdlwGeoset g;
    g.setCount = 1;
    for (uint32_t f = 0; f < 6; ++f) {
        const auto base = uint16_t(4 * f);
        for (uint32_t v = 0; v < 4; ++v) {
            g.positions.insert(g.positions.end(), {s_faces[f][v][0] * w / 2, s_faces[f][v][1] * w / 2,
                                                   -s_faces[f][v][2] * h});
            g.normals.insert(g.normals.end(), {s_normals[f][0], s_normals[f][1], -s_normals[f][2]});
            g.coords.insert(g.coords.end(), {float(v % 2), float(v / 2)});
        }
        g.indexes.insert(g.indexes.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                           uint16_t(base + 1), uint16_t(base + 3), base, uint16_t(base + 2),
                                           uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3),
                                           uint16_t(base + 1)});
    }
    g.groupVertices = {24};
    return g;
}

// A prop's model in the packed form the file server sends: one box on one
// plain material, a still skeleton of one bone.
std::vector<uint8_t> PropFile(uint32_t kind) {
    MdlwGeometry g;
    g.header24 = MdlBytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    g.materials = MdlBytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    g.geosets.push_back(kind == 0 ? Box(90, 260) : Box(110, 110));
    MdlwSkeleton s = MdlwSampleSkeleton();
    s.bones[0].rotCodes = std::vector<uint16_t>(6, 32768);  // both keys unturned
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_PACKED_GEOMETRY, MdlwGeometryChunk(g)},
                                               {MDL_CHUNK_PACKED_SKELETON, MdlwSkeletonChunk(s)},
                                               {MDL_CHUNK_PACKED_BASE_TEX_NAMES,
                                                MdlwNameList({Path(PROP_TEXTURE_FILE + kind)})}});
}

// The map picture: the ground's colours, north up.
std::vector<uint8_t> MinimapFile() {
    const float texel = float(RECT.x1 - RECT.x0) / float(DEMO_WORLD_MINIMAP_SIDE);
    return Dds(DEMO_WORLD_MINIMAP_SIDE, [texel](uint32_t x, uint32_t y) {
        return DemoWorldGroundColour(float(RECT.x0) + (float(x) + 0.5f) * texel,
                                     float(RECT.y1) - (float(y) + 0.5f) * texel);
    });
}

}  // namespace

uint32_t DemoWorldGroundColour(float x, float y) {
    const float h = Height(x, y);
    const auto rgb = [](float r, float g, float b) {
        const auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); };
        return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
    };
    if (h < WATER_LEVEL) {
        const float depth = std::clamp((WATER_LEVEL - h) / 280.0f, 0.0f, 1.0f);
        return rgb(40 - 20 * depth, 90 - 40 * depth, 150 - 30 * depth);
    }
    if (h < WATER_LEVEL + 32)
        return rgb(196, 180, 120);
    if (h > 120)
        return rgb(120 + h / 8, 104 + h / 10, 80 + h / 12);
    const float k = 0.8f + h / 400.0f;
    return rgb(60 * k, 140 * k, 50 * k);
}

std::vector<uint8_t> DemoWorldDds(uint32_t dim, const std::function<uint32_t(uint32_t x, uint32_t y)> &texel) {
    return Dds(dim, texel);
}

std::vector<DemoWorldFile> DemoWorldFiles() {
    // The map comes last: its expansion reads the props' models.
    std::vector<DemoWorldFile> files;
    for (uint32_t i = 0; i < TILES; ++i)
        files.push_back({TILE_FILE + i, TileFile(i)});
    for (uint32_t i = 0; i < PROP_KINDS; ++i) {
        files.push_back({PROP_FILE + i, PropFile(i)});
        files.push_back({PROP_TEXTURE_FILE + i, PropTextureFile(i)});
    }
    files.push_back({NOISE_FILE, NoiseFile()});
    files.push_back({SKY_FILE, SkyFile()});
    files.push_back({SUN_FILE, SunFile()});
    files.push_back({DEMO_WORLD_MINIMAP_FILE, MinimapFile()});
    for (DemoWorldFile &f : DemoWorldMapFiles())
        files.push_back(std::move(f));
    for (DemoWorldFile &f : DemoWorldPreviewFiles())
        files.push_back(std::move(f));
    files.push_back({DEMO_WORLD_MAP_FILE, MapFile()});
    return files;
}
