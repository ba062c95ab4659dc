#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/services/riff.h"
#include "engine/map/environment/env.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/zones/znint.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/shore/shrchain.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/write/mapcubewrite.h"
#include "engine/map/write/mapenvwrite.h"
#include "engine/map/write/maplocwrite.h"
#include "engine/map/write/mapoccwrite.h"
#include "engine/map/write/mapshorewrite.h"
#include "engine/map/write/mapsoundwrite.h"
#include "engine/map/testsupport/mapwrite.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr const char16_t *kName = u"maps\\island.map";

std::string Narrow(const std::u16string &s) {
    return std::string(s.begin(), s.end());
}

std::vector<float> s_reported;
void Record(uint32_t zero, uint32_t, float progress) {
    EXPECT_EQ(zero, 0u);
    s_reported.push_back(progress);
}

class MapFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = LogQueueCreate(0);
        s_reported.clear();
        MsProgressInit(&progress, Record, 7);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        EXPECT_EQ(ZonesLiveCount(), 0u);
    }

    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        int severity;
        while (const char16_t *line = LogQueueRead(log, &severity))
            out.push_back(Narrow(line));
        return out;
    }
    // Lines other than the chunk-file reader's own notes.
    std::vector<std::string> MapLines() {
        std::vector<std::string> out;
        for (auto &line : Lines())
            if (line.rfind("Riff:", 0) != 0)
                out.push_back(line);
        return out;
    }

    CMapData *Load(const MapwBytes &bytes, const char16_t *name = kName) {
        return MapDataLoad(MAP_TYPE_CLIENT, name, uint32_t(bytes.size()), bytes.data(), &progress);
    }

    HLogQueue log = nullptr;
    MsProgress progress;
};

// Drops the reports after the first one at `from` up to the next one at `to`:
// the steps an element reports inside its own share.
// Drops the inner reports of a step between its reports at `from` and `to`;
// `outer` reports at `to` are the steps' own (inner steps may end exactly
// where they do).
void DropBetween(std::vector<float> *reports, float from, float to, size_t outer = 1) {
    const auto at = [](float value) { return [value](float r) { return std::fabs(r - value) < 1e-5f; }; };
    const auto first = std::find_if(reports->begin(), reports->end(), at(from));
    ASSERT_NE(first, reports->end());
    auto last = std::find_if(first + 1, reports->end(), at(to));
    ASSERT_NE(last, reports->end());
    auto runEnd = last;
    while (runEnd != reports->end() && at(to)(*runEnd))
        ++runEnd;
    ASSERT_GE(size_t(runEnd - last), outer);
    reports->erase(first + 1, runEnd - std::ptrdiff_t(outer));
}

// Every element a client map holds once it is built.
void ExpectComplete(const CMapData *map) {
    EXPECT_TRUE(map->terrain && map->zones && map->props && map->water && map->path && map->environment &&
                map->locations && map->collision && map->light && map->shore && map->sight && map->sound &&
                map->cubeMap && map->occluders && map->pathEngine);
}

TEST_F(MapFileTest, LoadsEveryElementOfABloatedFileAndDestroysThemInReverseOrder) {
    MapwClientOptions options;
    options.params.version = 2;
    const MapwBytes bytes = MapwSerialize(MapwClientMap(kName, options));
    CMapData *map = Load(bytes);
    ASSERT_NE(map, nullptr);
    ExpectComplete(map);
    EXPECT_NE(map->visData, nullptr);
    EXPECT_EQ(map->type, uint32_t(MAP_TYPE_CLIENT));
    EXPECT_EQ(map->params.x0, -3072.0f);
    EXPECT_EQ(map->params.y1, 3072.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map->params.masked[i], options.params.block[i]);  // unmasked under the same name
    EXPECT_EQ(ModelGetMaterialVariant(), 0u);                        // version 2
    EXPECT_TRUE(MapLines().empty());
    // Elements load in the list's order; the terrain joins the zones, the
    // environment gets the terrain and water and joins the zones.
    ASSERT_NE(map->zones, nullptr);
    EXPECT_EQ(map->zones->list.m_zones.Count(), 0u);
    EXPECT_EQ(map->zones->map.mapFlags, 0x2000000u);
    EXPECT_EQ(map->zones->list.m_terrain, map->terrain);
    EXPECT_EQ(map->zones->list.m_environment, map->environment);
    // The environment chunk carries the built-in look.
    EXPECT_EQ(map->environment->envGlobal.flags, ENV_GROUP_ALL);
    EXPECT_EQ(map->environment->envGlobal.water.waterType, 1u);
    EXPECT_EQ(map->environment->envGlobal.fog.fogColor[2], 96);
    // The path element's ground plane; the path engine has no library to
    // give it a mesh.
    ASSERT_NE(map->path, nullptr);
    EXPECT_TRUE(PathIsPointOnMap(map->path, MapPoint{0, 0, 0}));
    ASSERT_NE(map->pathEngine, nullptr);
    EXPECT_FALSE(PathEngineHasMesh(map->pathEngine));
    ASSERT_EQ(map->locations->lists[0].Count(), 1u);
    EXPECT_EQ(map->locations->lists[0][0].angle, 1.5707964f);
    // The terrain imported over the map's rectangle with its flags and its
    // one dependency name as the tile texture.
    const CTerrain *terrain = map->terrain;
    EXPECT_EQ(terrain->dims[0], 64u);
    EXPECT_EQ(terrain->dims[1], 64u);
    EXPECT_EQ(terrain->worldRect.x0, -3072.0f);
    EXPECT_EQ(terrain->worldRect.y1, 3072.0f);
    EXPECT_EQ(terrain->mapFlags, 0x2000000u);
    EXPECT_EQ(terrain->tex.tileColors.Count(), 1u);
    EXPECT_EQ(TerrainGetSample(terrain, 64, 64), 0.0f);
    // Progress moves in equal steps, one per element; the terrain (element 7)
    // and the path (element 10) report their import steps inside their own.
    DropBetween(&s_reported, 6.0f / 19, 7.0f / 19);
    DropBetween(&s_reported, 9.0f / 19, 10.0f / 19);
    ASSERT_EQ(s_reported.size(), 19u);
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_NEAR(s_reported[i], float(i + 1) / 19.0f, 1e-5f);

    // A second map loads completely while the first is alive.
    CMapData *second = Load(MapwSerialize(MapwClientMap(kName)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ModelGetMaterialVariant(), 1u);
    MapDataDestroy(second);

    EXPECT_EQ(ZonesLiveCount(), 1u);
    MapDataDestroy(map);
    EXPECT_EQ(ZonesLiveCount(), 0u);
    EXPECT_EQ(ModelGetMaterialVariant(), 0u);
}

// The shore's chains name their textures by index into the element's own
// dependency list.
TEST_F(MapFileTest, ShoreChainsTakeTheirTexturesFromTheShoreDependencies) {
    MapwFile file = MapwClientMap(kName);
    MapwSetData(&file, MAP_ELEMENT_SHORE, 2,
                MapwShoreChunk({{1, 10, 0.5f, 2, {{0, 0}, {96, 0}, {96, 96}}, 1}, {0, 0, 1, 0, {{5, 5}, {6, 6}}, 0}}));
    MapwSetDeps(&file, MAP_ELEMENT_SHORE, 2, {u"art\\shore\\foam.tga", u"art\\shore\\surf.tga"});
    CMapData *map = Load(MapwSerialize(file));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->shore->chains.Count(), 2u);
    EXPECT_EQ(std::u16string(map->shore->chains[0]->texture), u"art\\shore\\surf.tga");
    EXPECT_EQ(map->shore->chains[0]->loop, 1u);
    EXPECT_EQ(std::u16string(map->shore->chains[1]->texture), u"art\\shore\\foam.tga");
    EXPECT_TRUE(MapLines().empty());
    MapDataDestroy(map);
}

// The map sound names its sounds by index into its own dependency list;
// unusable source records are left out.
TEST_F(MapFileTest, MapSoundTakesItsNamesFromTheSoundDependencies) {
    MapwFile file = MapwClientMap(kName);
    MapwSoundChunk chunk;
    chunk.defaultB = 0;
    chunk.sources = {{1, MAP_SOUND_NO_NAME, 100, -200, 10, 30, 20}, {7, 7, 0, 0, 0, 30, 20}};
    MapwSetData(&file, MAP_ELEMENT_SOUND, 2, MapwMapSoundChunk(chunk));
    MapwSetDeps(&file, MAP_ELEMENT_SOUND, 2, {u"sound\\wind.wav", u"sound\\surf.wav"});
    CMapData *map = Load(MapwSerialize(file));
    ASSERT_NE(map, nullptr);
    const CMapSound *sound = map->sound;
    EXPECT_EQ(sound->defaults.nameA, nullptr);
    EXPECT_EQ(std::u16string(sound->defaults.nameB), u"sound\\wind.wav");
    ASSERT_EQ(sound->sources.Count(), 1u);
    EXPECT_EQ(std::u16string(sound->sources[0].nameA), u"sound\\surf.wav");
    EXPECT_EQ(sound->sources[0].x, 100.0f);
    EXPECT_EQ(sound->sources[0].middleSq, 400.0f);
    EXPECT_TRUE(MapLines().empty());
    MapDataDestroy(map);
}

TEST_F(MapFileTest, DefaultMapBuildsEveryDefaultableElementInEqualSteps) {
    CMapData *map = MapDataCreateDefault(MAP_TYPE_CLIENT, MathVec2{6144, 6144}, &progress);
    ASSERT_NE(map, nullptr);
    ExpectComplete(map);
    EXPECT_EQ(map->visData, nullptr);
    EXPECT_EQ(map->params.x0, -3072.0f);
    EXPECT_EQ(map->params.x1, 3072.0f);
    EXPECT_EQ(map->mission.points[0].size(), 1u);
    EXPECT_EQ(map->renderFlags, 0xFFFFFFFFu);
    // The terrain gets the rectangle and flags derived before it: flat, and
    // with the second material variant of flag 0x20.
    const CTerrain *terrain = map->terrain;
    EXPECT_EQ(terrain->worldRect.x0, -3072.0f);
    EXPECT_EQ(terrain->worldRect.y0, -3072.0f);
    EXPECT_EQ(terrain->worldRect.x1, 3072.0f);
    EXPECT_EQ(terrain->mapFlags, 0x3000020u);
    EXPECT_EQ(terrain->tex.materialVariant, 1u);
    EXPECT_EQ(TerrainGetSample(terrain, 10, 20), -100.0f);
    ASSERT_EQ(s_reported.size(), 19u);
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_NEAR(s_reported[i], float(i + 1) / 19.0f, 1e-5f);
    MapDataDestroy(map);
}

TEST_F(MapFileTest, MissingChunksAreDefaultedExceptTheHeader) {
    MapwFile file = MapwClientMap(kName);
    MapwRemove(&file, MAP_ELEMENT_WATER, MAP_STAGE_BLOAT, false);
    MapwRemove(&file, MAP_ELEMENT_WATER, MAP_STAGE_BLOAT, true);
    MapwRemove(&file, MAP_ELEMENT_VIS_DATA, MAP_STAGE_BLOAT, false);
    CMapData *map = Load(MapwSerialize(file));
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->water, nullptr);
    EXPECT_EQ(map->visData, nullptr);
    MapDataDestroy(map);

    MapwRemove(&file, MAP_ELEMENT_HEADER, MAP_STAGE_BLOAT, false);
    MsProgressInit(&progress, Record, 7);
    EXPECT_EQ(Load(MapwSerialize(file)), nullptr);
    EXPECT_EQ(MapLines(), (std::vector<std::string>{"Map 'maps\\island.map' missing chunk 'Header Bloated Data'"}));

    // The failed element's share is left open for the default map that
    // replaces the file: built with the same tracker it stays inside it.
    ASSERT_EQ(progress.m_tasks.size(), 2u);
    s_reported.clear();
    MsProgressSetFraction(&progress, 0.0f);
    map = MapDataCreateDefault(MAP_TYPE_CLIENT, MathVec2{6144, 6144}, &progress);
    ASSERT_EQ(s_reported.size(), 20u);
    EXPECT_EQ(s_reported.front(), 0.0f);
    EXPECT_NEAR(s_reported.back(), 1.0f / 19.0f, 1e-6f);
    MapDataDestroy(map);
}

// The terrain takes an empty name list when its chunk has none.
TEST_F(MapFileTest, TerrainWithoutDependencyNamesHasNoTileTextures) {
    MapwFile file = MapwClientMap(kName);
    MapwRemove(&file, MAP_ELEMENT_TERRAIN, MAP_STAGE_BLOAT, true);
    CMapData *map = Load(MapwSerialize(file));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->terrain->tex.tileColors.Count(), 0u);
    EXPECT_TRUE(MapLines().empty());
    MapDataDestroy(map);
}

TEST_F(MapFileTest, AnEmptyDependencyListWithoutDataCallsTheLoadNotTheDefault) {
    MapwFile file = MapwClientMap(kName);
    MapwRemove(&file, MAP_ELEMENT_PROPS, MAP_STAGE_BLOAT, false);
    MapwSetDeps(&file, MAP_ELEMENT_PROPS, MAP_STAGE_BLOAT, {});
    EXPECT_EQ(Load(MapwSerialize(file)), nullptr);
    EXPECT_EQ(MapLines(), (std::vector<std::string>{"Map 'maps\\island.map' corrupt chunk 'Props Bloated Data'"}));
}

// Each damage leaves no map, no live element and the listed lines.
TEST_F(MapFileTest, DamagedFilesFailWithOneChunkErrorAndBuildNothing) {
    struct Case {
        const char *what;
        std::function<void(MapwFile *)> damage;
        std::vector<std::string> lines;
    };
    const std::string prefix = "Map 'maps\\island.map' ";
    const std::u16string longName(260, u'a');
    const std::vector<Case> cases = {
        {"header version",
         [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_HEADER, 2, MapwHeaderChunk(4)); },
         {"Map incorrect header version (found 4, expected 3)", prefix + "corrupt chunk 'Header Bloated Data'"}},
        {"header magic", [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_HEADER, 2, MapwHeaderChunk(3, 1)); },
         {prefix + "corrupt chunk 'Header Bloated Data'"}},
        {"short parameters", [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_PARAMS, 2, MapwBytes(16, 0)); },
         {prefix + "corrupt chunk 'Map Parameters Bloated Data'"}},
        {"sight magic",
         [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_SIGHT, 2, MapwElementChunk(MAP_ELEMENT_SHORE)); },
         {prefix + "corrupt chunk 'Sight Bloated Data'"}},
        {"shore opacity above 1",
         [](MapwFile *f) {
             MapwSetData(f, MAP_ELEMENT_SHORE, 2, MapwShoreChunk({{0, 0, 1.5f, 0, {{0, 0}, {96, 0}}, 0}}));
             MapwSetDeps(f, MAP_ELEMENT_SHORE, 2, {u"art\\shore\\foam.tga"});
         },
         {prefix + "corrupt chunk 'Shore Bloated Data'"}},
        {"map sound index beyond its names",
         [](MapwFile *f) {
             MapwSoundChunk chunk;
             chunk.defaultA = 1;
             MapwSetData(f, MAP_ELEMENT_SOUND, 2, MapwMapSoundChunk(chunk));
             MapwSetDeps(f, MAP_ELEMENT_SOUND, 2, {u"sound\\wind.wav"});
         },
         {prefix + "corrupt chunk 'Sound Bloated Data'"}},
        {"dependency signature",
         [](MapwFile *f) { MapwSetDepsRaw(f, MAP_ELEMENT_TERRAIN, 2, MapwPathListRaw({u"a"}, 0x12345678)); },
         {"MapPath: Invalid signature (expected 29939830, found 12345678)",
          prefix + "corrupt chunk 'Terrain Bloated Dependencies'"}},
        {"dependency name too long",
         [&](MapwFile *f) { MapwSetDepsRaw(f, MAP_ELEMENT_WATER, 2, MapwPathListRaw({u"ok", longName})); },
         {"MapPath: Invalid filename '" + Narrow(longName) + "'",
          prefix + "corrupt chunk 'Water Bloated Dependencies'"}},
        {"dependency list too short", [](MapwFile *f) { MapwSetDepsRaw(f, MAP_ELEMENT_ZONES, 2, {0x30, 0x98}); },
         {"MapPath: Invalid size", prefix + "corrupt chunk 'Zones Bloated Dependencies'"}},
        {"locations without their end",
         [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_LOCATIONS, 2, MapwLocationsBloated({}, false)); },
         {prefix + "corrupt chunk 'Locations Bloated Data'"}},
        {"cube-map version 1",
         [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_CUBE_MAP, 2, MapwCubeMapsChunk({}, UINT32_MAX, true, 1)); },
         {prefix + "corrupt chunk 'CubeMap Bloated Data'"}},
        {"occluder points cut",
         [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_OCCLUDERS, 2, MapwOccludersChunk({}, 1)); },
         {prefix + "corrupt chunk 'Occluders Bloated Data'"}},
        {"environment tag on a missing record",
         [](MapwFile *f) {
             MapwEnvData env = MapwEnvDefaultData();
             env.tags = {{1, 0, 0}};
             MapwSetData(f, MAP_ELEMENT_ENVIRONMENT, 2, MapwEnvChunk(env));
         },
         {prefix + "corrupt chunk 'Environment Bloated Data'"}},
        {"light count raised",
         [](MapwFile *f) {
             MapwBytes light = MapwLightChunk({{1, 2, 3, 4, 5, {1, 2, 3}, 4}});
             light[5] = 2;
             MapwSetData(f, MAP_ELEMENT_LIGHT, 2, light);
         },
         {prefix + "corrupt chunk 'Light Bloated Data'"}},
        {"path data refused", [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_PATH, 2, {1, 2, 3, 4}); },
         {"Path: load failed: bad header.", prefix + "corrupt chunk 'Path Bloated Data'"}},
        {"terrain magic",
         [](MapwFile *f) {
             MapwBytes terrain = MapwTerrainChunk({-3072, -3072, 3072, 3072}, MAP_STAGE_BLOAT);
             terrain[0] ^= 1;
             MapwSetData(f, MAP_ELEMENT_TERRAIN, 2, terrain);
         },
         {"Terrain: import failed at the preamble.", "Terrain: Failed to import data.",
          prefix + "corrupt chunk 'Terrain Bloated Data'"}},
        {"terrain names without data", [](MapwFile *f) { MapwRemove(f, MAP_ELEMENT_TERRAIN, 2, false); },
         {"Terrain: no data to import.", prefix + "corrupt chunk 'Terrain Bloated Data'"}},
        // Without a terrain chunk the map's rectangle must admit a default
        // terrain (at most 4096 samples a side, not inverted).
        {"rectangle too wide for a terrain",
         [](MapwFile *f) {
             MapwParams params;
             params.rect = {0, 0, 4097 * 96, 3072};
             MapwSetData(f, MAP_ELEMENT_PARAMS, 2, MapwParamsChunk(params, kName));
             MapwRemove(f, MAP_ELEMENT_TERRAIN, 2, false);
             MapwRemove(f, MAP_ELEMENT_TERRAIN, 2, true);
         },
         {"Props ignore the map rectangle (0, 0, 393312, 3072)", "Zones ignore the map rectangle (0, 0, 393312, 3072)",
          "Terrain: the map rectangle (0, 0, 393312, 3072) does not fit a terrain.",
          prefix + "missing chunk 'Terrain Bloated Data'"}},
        {"inverted rectangle",
         [](MapwFile *f) {
             MapwParams params;
             params.rect = {3072, 0, 0, 3072};
             MapwSetData(f, MAP_ELEMENT_PARAMS, 2, MapwParamsChunk(params, kName));
             MapwRemove(f, MAP_ELEMENT_TERRAIN, 2, false);
             MapwRemove(f, MAP_ELEMENT_TERRAIN, 2, true);
         },
         {"Props ignore the map rectangle (3072, 0, 0, 3072)", "Zones ignore the map rectangle (3072, 0, 0, 3072)",
          "Terrain: the map rectangle (3072, 0, 0, 3072) does not fit a terrain.",
          prefix + "missing chunk 'Terrain Bloated Data'"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapwFile file = MapwClientMap(kName);
        c.damage(&file);
        EXPECT_EQ(Load(MapwSerialize(file)), nullptr);
        EXPECT_EQ(MapLines(), c.lines);
        EXPECT_EQ(ZonesLiveCount(), 0u);
        EXPECT_EQ(progress.m_tasks.size(), 2u);  // the failing element's task stays open
        MsProgressInit(&progress, Record, 7);
    }
}

// Truncations, raised chunk sizes and random bytes: each load gives a map or
// null with exactly one chunk error (or the file-type line), never more.
TEST_F(MapFileTest, TruncatedRaisedAndRandomFilesNeverLeaveHalfAMap) {
    const MapwBytes good = MapwSerialize(MapwClientMap(kName));
    auto check = [&](const MapwBytes &bytes) {
        CMapData *map = Load(bytes);
        uint32_t mapLines = 0;
        for (const auto &line : Lines())
            if (line.rfind("Map '", 0) == 0)
                ++mapLines;
        if (map) {
            EXPECT_EQ(mapLines, 0u);
            MapDataDestroy(map);
        } else {
            EXPECT_EQ(mapLines, 1u);
        }
        EXPECT_EQ(ZonesLiveCount(), 0u);
        return map != nullptr;
    };

    // The chunk reader drops a chunk that runs past the end and all after
    // it, so what a cut leaves depends on the chunk it falls in and where in
    // its header or data: cut each chunk at its start, inside its id, inside
    // its size, after its header, one byte into its data and one byte short
    // of its end.
    std::vector<size_t> cuts;
    for (size_t n = 1; n < RIFF_HEADER_BYTES; ++n)
        cuts.push_back(n);
    for (size_t at = RIFF_HEADER_BYTES; at + 8 <= good.size();) {
        uint32_t size = 0;
        std::memcpy(&size, good.data() + at + 4, 4);
        for (size_t k : {size_t(0), size_t(3), size_t(6), size_t(8), size_t(9), size_t(8) + size - 1})
            if (k < 8 + size_t(size))
                cuts.push_back(at + k);
        at += 8 + size_t(size);
    }
    cuts.push_back(good.size() - 1);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t n : cuts)
        check(MapwBytes(good.begin(), good.begin() + ptrdiff_t(n)));
    // Cut inside the header: nothing is left to load.
    EXPECT_FALSE(check(MapwBytes(good.begin(), good.begin() + 12)));
    for (const MapwChunk &c : MapwClientMap(kName).chunks) {
        MapwBytes raised = good;
        MapwRaiseChunkSize(&raised, c.id, 3);
        check(raised);
    }
    // Counts raised inside chunks: a light list that runs out fails the map;
    // vis data whose blob runs out is dropped and the map loads.
    MapwBytes lights = good;
    MapwRaiseU16(&lights, MapChunkId(MAP_ELEMENT_LIGHT, MAP_STAGE_BLOAT, false), 5, 1);
    EXPECT_FALSE(check(lights));
    MapwBytes vis = good;
    MapwRaiseU32(&vis, MapChunkId(MAP_ELEMENT_VIS_DATA, MAP_STAGE_BLOAT, false), 12, 1);
    EXPECT_TRUE(check(vis));

    std::mt19937 random(66);
    for (int i = 0; i < 300; ++i) {
        MapwBytes bytes = good;
        const int flips = 1 + int(random() % 8);
        for (int k = 0; k < flips; ++k)
            bytes[5 + random() % (bytes.size() - 5)] = uint8_t(random());
        check(bytes);
    }
}

TEST_F(MapFileTest, OnlyChunkFileTypesOneAndThreeAreMaps) {
    MapwFile file = MapwClientMap(kName);
    file.fileType = 2;
    const MapwBytes bytes = MapwSerialize(file);
    EXPECT_EQ(Load(bytes), nullptr);
    TArray<uint8_t> out;
    EXPECT_EQ(MapDataBloat(kName, uint32_t(bytes.size()), bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                           &out, nullptr, 0),
              0u);
    EXPECT_EQ(out.Count(), 0u);
    const std::string line = "Map 'maps\\island.map' is not a valid riff type";
    EXPECT_EQ(MapLines(), (std::vector<std::string>{line, line}));

    file.fileType = 1;
    CMapData *map = Load(MapwSerialize(file));
    ASSERT_NE(map, nullptr);
    MapDataDestroy(map);
}

const char16_t *Upper(const char16_t *name, uint32_t size, char16_t *buffer, uint32_t user) {
    EXPECT_EQ(size, MAP_PATH_MAX);
    EXPECT_EQ(user, 42u);
    buffer[0] = u'#';
    uint32_t i = 0;
    for (; name[i] && i + 2 < size; ++i)
        buffer[i + 1] = name[i] >= u'a' && name[i] <= u'z' ? char16_t(name[i] - 32) : name[i];
    buffer[i + 1] = 0;
    return buffer;
}

TEST_F(MapFileTest, BloatingAStrippedFileGivesTheBloatedFile) {
    MapwClientOptions options;
    options.stage = MAP_STAGE_STRIP;
    const MapwBytes stripped = MapwSerialize(MapwClientMap(kName, options));
    TArray<uint8_t> out;
    out.Add(0xAB);  // appended to, not replaced
    ASSERT_EQ(MapDataBloat(kName, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                           &progress, &out, nullptr, 0),
              1u);
    EXPECT_EQ(out.Chunk(), 0x20000u);
    // Later bloats get what earlier ones left in the bloat state, which is
    // destroyed at the end.
    EXPECT_TRUE(MapLines().empty());
    EXPECT_EQ(ZonesLiveCount(), 0u);  // the bloat state's objects are gone
    ASSERT_GT(out.Count(), 1u);
    EXPECT_EQ(out[0], 0xAB);

    // The stand-ins copy their chunks and the terrain's bloat makes what the
    // writer's bloated form holds: the result holds the bloated file's
    // chunks, dependency lists included, and nothing else. The path element
    // is built from the terrain, so only its presence is compared here.
    const MapwFile bloated = MapwClientMap(kName);
    HRiff riff = RiffOpen(0, out.Count() - 1, out.Ptr() + 1);
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(RiffGetFileType(riff), 3);
    uint32_t expectedBytes = RIFF_HEADER_BYTES;
    for (const MapwChunk &c : bloated.chunks) {
        uint32_t bytes = 0;
        const auto *data = static_cast<const uint8_t *>(RiffChunkLock(riff, c.id, &bytes));
        ASSERT_NE(data, nullptr) << std::hex << c.id;
        if (c.id != MapChunkId(MAP_ELEMENT_PATH, MAP_STAGE_BLOAT, false)) {
            EXPECT_EQ(MapwBytes(data, data + bytes), c.data) << std::hex << c.id;
        }
        RiffChunkUnlock(riff, c.id);
        expectedBytes += bytes + 8;
    }
    EXPECT_EQ(RiffGetBytes(riff), expectedBytes);
    HandleClose(HandleToRec(riff));

    CMapData *map = Load(MapwBytes(out.Ptr() + 1, out.Ptr() + out.Count()));
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(PathIsPointOnMap(map->path, MapPoint{0, 0, 0}));
    MapDataDestroy(map);

    // A name mapper rewrites every dependency name.
    TArray<uint8_t> mappedOut;
    ASSERT_EQ(MapDataBloat(kName, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                           &progress, &mappedOut, Upper, 42),
              1u);
    riff = RiffOpen(0, mappedOut.Count(), mappedOut.Ptr());
    uint32_t bytes = 0;
    const void *deps = RiffChunkLock(riff, MapChunkId(MAP_ELEMENT_PROPS, MAP_STAGE_BLOAT, true), &bytes);
    ASSERT_NE(deps, nullptr);
    std::vector<char16_t> names;
    ASSERT_EQ(MapPath(bytes, deps, &names), 1u);
    const std::u16string expected = u"#ART\\PROPS\\TREE.MDL" + std::u16string(1, 0) + u"#ART\\PROPS\\ROCK.MDL";
    EXPECT_EQ(std::u16string(names.begin(), names.end() - 1), expected);
    RiffChunkUnlock(riff, MapChunkId(MAP_ELEMENT_PROPS, MAP_STAGE_BLOAT, true));
    HandleClose(HandleToRec(riff));
}

TEST_F(MapFileTest, BloatProgressSplitsTheTerrainInHalvesAndThePropsNineToOne) {
    MapwClientOptions options;
    options.stage = MAP_STAGE_STRIP;
    const MapwBytes stripped = MapwSerialize(MapwClientMap(kName, options));
    TArray<uint8_t> out;
    ASSERT_EQ(MapDataBloat(kName, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                           &progress, &out, nullptr, 0),
              1u);
    // Props are element 3 of 19, terrain element 7: two inner reports each
    // before the element's own. The terrain's bloat and import report their
    // own steps inside their halves, which are left out here.
    const float step = 1.0f / 19.0f;
    DropBetween(&s_reported, step * 6, step * 6.5f);
    DropBetween(&s_reported, step * 6.5f, step * 7, 2);  // the half's report and the element's
    DropBetween(&s_reported, step * 9, step * 10);        // the path's build and import
    std::vector<float> expected;
    for (uint32_t i = 0; i < 19; ++i) {
        if (i == 2) {
            expected.push_back(step * (2 + 0.9f));
            expected.push_back(step * 3);
        }
        if (i == 6) {
            expected.push_back(step * 6.5f);
            expected.push_back(step * 7);
        }
        expected.push_back(step * float(i + 1));
    }
    ASSERT_EQ(s_reported.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(s_reported[i], expected[i], 1e-5f) << i;
}

TEST_F(MapFileTest, BloatFailuresAppendNothingAndDestroyTheBloatState) {
    struct Case {
        const char *what;
        std::function<void(MapwFile *)> damage;
        std::string line;
    };
    const std::string prefix = "Map 'maps\\island.map' ";
    const std::vector<Case> cases = {
        {"collision vertices beyond the header",
         [](MapwFile *f) {
             MapwSetData(f, MAP_ELEMENT_COLLISION, 1, MapwCollisionChunk({{{0, 0, 1}, {1, 1, 1}}}, 1));
         },
         prefix + "corrupt chunk 'Collision Stripped Data'"},
        {"no header", [](MapwFile *f) { MapwRemove(f, MAP_ELEMENT_HEADER, 1, false); },
         prefix + "missing chunk 'Header Stripped Data'"},
        {"no terrain for the path",
         [](MapwFile *f) {
             MapwRemove(f, MAP_ELEMENT_TERRAIN, 1, false);
             MapwRemove(f, MAP_ELEMENT_TERRAIN, 1, true);
         },
         prefix + "corrupt chunk 'Path Stripped Data'"},
        {"bad dependency list",
         [](MapwFile *f) { MapwSetDepsRaw(f, MAP_ELEMENT_CUBE_MAP, 1, MapwPathListRaw({u"x"}, MAP_PATH_SIGNATURE, 2)); },
         prefix + "corrupt chunk 'CubeMap Stripped Dependencies'"},
        {"props refused", [](MapwFile *f) { MapwSetData(f, MAP_ELEMENT_PROPS, 1, {9, 9, 9, 9}); },
         prefix + "corrupt chunk 'Props Stripped Data'"},
        {"terrain cut short",
         [](MapwFile *f) {
             MapwBytes terrain = MapwTerrainChunk({-3072, -3072, 3072, 3072}, MAP_STAGE_STRIP);
             terrain.resize(terrain.size() / 2);
             MapwSetData(f, MAP_ELEMENT_TERRAIN, 1, terrain);
         },
         prefix + "corrupt chunk 'Terrain Stripped Data'"},
        {"terrain names without data", [](MapwFile *f) { MapwRemove(f, MAP_ELEMENT_TERRAIN, 1, false); },
         prefix + "corrupt chunk 'Terrain Stripped Data'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapwClientOptions options;
        options.stage = MAP_STAGE_STRIP;
        MapwFile file = MapwClientMap(kName, options);
        c.damage(&file);
        const MapwBytes bytes = MapwSerialize(file);
        TArray<uint8_t> out;
        EXPECT_EQ(MapDataBloat(kName, uint32_t(bytes.size()), bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                               &progress, &out, nullptr, 0),
                  0u);
        EXPECT_EQ(out.Count(), 0u);
        const auto lines = MapLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(ZonesLiveCount(), 0u);
        EXPECT_EQ(progress.m_tasks.size(), 2u);
        MsProgressInit(&progress, Record, 7);
    }
}

TEST_F(MapFileTest, TerrainWithoutZonesStillBloats) {
    MapwClientOptions options;
    options.stage = MAP_STAGE_STRIP;
    MapwFile file = MapwClientMap(kName, options);
    MapwRemove(&file, MAP_ELEMENT_ZONES, 1, false);
    MapwRemove(&file, MAP_ELEMENT_ZONES, 1, true);
    const MapwBytes bytes = MapwSerialize(file);
    TArray<uint8_t> out;
    ASSERT_EQ(MapDataBloat(kName, uint32_t(bytes.size()), bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                           &out, nullptr, 0),
              1u);
    CMapData *map = Load(MapwBytes(out.Ptr(), out.Ptr() + out.Count()));
    ASSERT_NE(map, nullptr);  // the zones come from their default
    ASSERT_NE(map->zones, nullptr);
    EXPECT_EQ(map->zones->map.mapFlags, 0x3000020u);
    MapDataDestroy(map);
}

// A stripped client map stores the checksum of the path data its own terrain,
// props and outlines build: bloated and loaded, its path data match; another
// stored checksum sets the data-check flag.
TEST_F(MapFileTest, AStrippedMapsPathDataMatchUnlessItsChecksumDiffers) {
    for (const bool wrong : {false, true}) {
        SCOPED_TRACE(wrong);
        MapwClientOptions options;
        options.stage = MAP_STAGE_STRIP;
        MapwFile file = MapwClientMap(kName, options);
        if (wrong) {
            MapwBytes path = *MapwFind(file, MapChunkId(MAP_ELEMENT_PATH, MAP_STAGE_STRIP, false));
            path[path.size() - 6] ^= 1;  // the checksum's low byte, before the flag byte and the end tag
            MapwSetData(&file, MAP_ELEMENT_PATH, MAP_STAGE_STRIP, path);
        }
        const MapwBytes stripped = MapwSerialize(file);
        TArray<uint8_t> out;
        ASSERT_EQ(MapDataBloat(kName, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                               &progress, &out, nullptr, 0),
                  1u);
        CMapData *map = Load(MapwBytes(out.Ptr(), out.Ptr() + out.Count()));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(PathDataMatches(map->path), !wrong);
        MapDataDestroy(map);
        MsProgressInit(&progress, Record, 7);
    }
}

// ---------------------------------------------------------------------------
// File-name lists.

class MapPathTest : public MapFileTest {};

TEST_F(MapPathTest, ReadsNamesAndRefusesBadLists) {
    const std::u16string name259(259, u'n'), name260(260, u'n');
    struct Case {
        const char *what;
        MapwBytes bytes;
        bool ok;
        std::u16string names;  // read names, joined with '|'
        std::string line;
    };
    MapwBytes trailing = MapwPathList({u"a.mdl", u"b"});
    trailing.insert(trailing.end(), {'x', 0, 'y'});  // an unterminated name and an odd byte
    const std::vector<Case> cases = {
        {"two names", MapwPathList({u"a.mdl", u"b"}), true, u"a.mdl|b", ""},
        {"no names", MapwPathList({}), true, u"", ""},
        {"259 characters", MapwPathList({name259}), true, name259, ""},
        {"old signature", MapwPathListRaw({u"old"}, MAP_PATH_SIGNATURE_OLD), true, u"old", ""},
        {"bytes after the last zero", trailing, true, u"a.mdl|b", ""},
        {"260 characters", MapwPathListRaw({u"ok", name260}), false, u"", "MapPath: Invalid filename '" +
                                                                             Narrow(name260) + "'"},
        {"empty name", MapwPathListRaw({u"ok", u""}), false, u"", "MapPath: Invalid filename ''"},
        {"4 bytes", {0x30, 0x98, 0x93, 0x29}, false, u"", "MapPath: Invalid size"},
        {"signature", MapwPathListRaw({u"a"}, 0x1234), false, u"",
         "MapPath: Invalid signature (expected 29939830, found 1234)"},
        {"version", MapwPathListRaw({u"a"}, MAP_PATH_SIGNATURE, 2), false, u"",
         "MapPath: Invalid version (found 2, expected 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char16_t> list = {u'z', 0};  // what the list held before stays
        EXPECT_EQ(MapPath(uint32_t(c.bytes.size()), c.bytes.data(), &list), c.ok ? 1u : 0u);
        std::u16string got(list.begin() + 2, list.end());
        std::replace(got.begin(), got.end(), u'\0', u'|');
        if (!got.empty())
            got.pop_back();  // the last name's zero
        EXPECT_EQ(got, c.names);
        EXPECT_EQ(list[0], u'z');
        const auto lines = Lines();
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST_F(MapPathTest, NameCheckAndPrintedNames) {
    EXPECT_FALSE(MapPathNameValid(u""));
    EXPECT_TRUE(MapPathNameValid(u"a"));
    EXPECT_TRUE(MapPathNameValid(std::u16string(259, u'a').c_str()));
    EXPECT_FALSE(MapPathNameValid(std::u16string(260, u'a').c_str()));

    char16_t id[3];
    BuildArchiveFilePath(0x1234, id);
    MapDataLogChunkError(2, id, "missing", u"Light", MAP_STAGE_STRIP, 1);
    MapDataLogChunkError(1, u"plain.map", "corrupt", u"Terrain", MAP_STAGE_RAW, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Map '0x001234' missing chunk 'Light Stripped Dependencies'",
                                                 "Map 'plain.map' corrupt chunk 'Terrain Raw Data'"}));
}

}  // namespace
