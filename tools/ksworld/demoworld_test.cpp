/*
 * Checks the sample world at two levels. The plain tests work on the generated files themselves:
 * ids, sizes, and texels read straight out of the DDS bytes, which are compared with the colour
 * functions and with the ids the mission and world tables name. The fixture goes further and puts
 * the same files through the store step into a test archive, loads the map from there and queries
 * the running map. Both levels share one world, built on first use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "const/constmission.h"
#include "download/dlarchive.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "ksdata/datashell.h"
#include "ksworld/demoworld.h"
#include "ksworld/demoworldstore.h"

namespace {

// Builds the world once per process. Because each call returns the same vector, begin() and end()
// taken from separate calls form a valid range, which the searches below rely on.
const std::vector<DemoWorldFile> &World() {
    static const std::vector<DemoWorldFile> s_world = DemoWorldFiles();
    return s_world;
}

TEST(DemoWorld, IsTheSameOnEveryCallSmallAndApartFromTheShellData) {
    // Compares a fresh build with the kept one, so a generator that carried state such as a noise
    // seed from call to call would fail here.
    EXPECT_EQ(DemoWorldFiles(), World());
    size_t bytes = 0;
    std::set<uint32_t> ids;
    for (const DemoWorldFile &f : World()) {
        EXPECT_FALSE(f.second.empty()) << f.first;
        // insert reports false in second when the id is already there, which catches two files
        // claiming one archive id.
        EXPECT_TRUE(ids.insert(f.first).second) << "file " << f.first << " twice";
        bytes += f.second.size();
    }
    EXPECT_TRUE(ids.count(DEMO_WORLD_MAP_FILE));
    // The limit is 20 MiB, summed over the files as they are sent, not as the client expands them.
    EXPECT_LT(bytes, 20u << 20);
    std::vector<DataFile> shell;
    std::string error;
    // Fatal on failure, since an unfilled shell list would let the loop below pass without
    // comparing anything.
    ASSERT_TRUE(DataShellBuild(std::string(KS_SOURCE_DIR) + "/data/fonts", &shell, &error)) << error;
    for (const DataFile &f : shell)
        EXPECT_FALSE(ids.count(f.fileId)) << "file " << f.fileId << " is the shell's too";
}

// The outpost's map names its map picture, and the picture shows the
// sample map's colours: grass at the start point in the middle, the lake's
// water in the north-east (top right), north up.
TEST(DemoWorld, MapPictureShowsTheGrassAndTheLake) {
    EXPECT_EQ(ConstMissionGetClientData(DEMO_WORLD_MAP).overlayFileId, DEMO_WORLD_MINIMAP_FILE);
    const auto found = std::find_if(World().begin(), World().end(),
                                    [](const DemoWorldFile &f) { return f.first == DEMO_WORLD_MINIMAP_FILE; });
    ASSERT_NE(found, World().end());
    // An uncompressed 32-bit picture after the 128-byte header.
    const std::vector<uint8_t> &dds = found->second;
    const uint32_t side = DEMO_WORLD_MINIMAP_SIDE;
    // For a side of 64 this is 128 + 4 * 4096 = 16512 bytes. It must hold before at() indexes the
    // data, as at() has no bounds check.
    ASSERT_EQ(dds.size(), 128u + 4u * side * side);
    const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t *p = &dds[128 + 4 * (size_t(y) * side + x)];
        // Texels lie in memory as blue, green, red, alpha, so the indexes are reversed to hand
        // back red, green, blue.
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    // At 96 units a texel, (32, 32) is centred on (48, -48), where the ground height rounds to 0
    // and the grass comes out as 48, 112, 40. Texel (52, 12) is centred on (1968, 1872), close to
    // the lake's centre at (1900, 1900).
    const auto middle = at(side / 2, side / 2), lake = at(side * 13 / 16, side * 3 / 16);
    EXPECT_GT(middle[1], middle[0] + 40);
    EXPECT_GT(middle[1], middle[2] + 40);
    EXPECT_GT(lake[2], lake[0] + 40);
    EXPECT_GT(lake[2], lake[1]);
}

// Each sample place's map record names a preview picture of its own, and
// the world ships it: the world map's land around the place, the place in
// the middle.
TEST(DemoWorld, EachPlaceHasItsPreviewPicture) {
    std::set<uint32_t> pictures;
    for (const uint32_t place : {DEMO_WORLD_MAP, DEMO_WORLD_SECOND_MAP, DEMO_WORLD_MISSION}) {
        const ConstMission &m = ConstMissionGetClientData(place);
        // The three places may not share a picture.
        EXPECT_TRUE(pictures.insert(m.previewFileId).second) << place;
        const auto found = std::find_if(World().begin(), World().end(),
                                        [&](const DemoWorldFile &f) { return f.first == m.previewFileId; });
        ASSERT_NE(found, World().end()) << place;
        const std::vector<uint8_t> &dds = found->second;
        const uint32_t side = DEMO_WORLD_PREVIEW_SIDE;
        ASSERT_EQ(dds.size(), 128u + 4u * side * side) << place;
        // With an even side the picture's middle falls on a corner between four texels; this is
        // the one right of and below it.
        const uint8_t *p = &dds[128 + 4 * (size_t(side / 2) * side + side / 2)];
        // The alpha byte is not read but set to opaque, to match the form of the colour function's
        // result.
        const uint32_t middle = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        // One texel covers 192 / 64 = 3 map units, so its centre lies 1.5 units from the place on
        // both axes. The comparison is exact, so the picture has to be sampled at texel centres
        // too.
        const float half = DEMO_WORLD_PREVIEW_UNITS / float(side) / 2;
        EXPECT_EQ(middle, DemoWorldMapColour(float(m.mapX) + half, float(m.mapY) + half)) << place;
    }
}

// The world map of the places' world: every tile its table names is
// shipped, and the map shows the land where the places and the roads are.
TEST(DemoWorld, WorldMapTilesAreTheWorldsAndShowTheLand) {
    const ConstMission &outpost = ConstMissionGetClientData(DEMO_WORLD_MAP);
    const ConstMission &landing = ConstMissionGetClientData(DEMO_WORLD_SECOND_MAP);
    // One world's tile table is used for both places from here on.
    ASSERT_EQ(outpost.world, landing.world);
    const uint32_t world = outpost.world;
    const ConstWorld &w = ConstWorldGetData(world);
    const auto shipped = [](const char16_t *path) {
        // A tile without a path becomes id 0 and so fails unless the world holds a file 0.
        const uint32_t id = path ? ExtractArchiveFileId(path, nullptr) : 0;
        return std::any_of(World().begin(), World().end(), [id](const DemoWorldFile &f) {
            return f.first == id && f.second.size() > 128 && f.second[0] == 'D' && f.second[1] == 'D';
        });
    };
    for (uint32_t y = 0; y < w.parchmentCY; ++y)
        for (uint32_t x = 0; x < w.parchmentCX; ++x)
            EXPECT_TRUE(shipped(ConstWorldMapGetParchmentFile(world, {x, y}))) << "parchment " << x << "," << y;
    for (uint32_t y = 0; y < w.chunkCY; ++y)
        for (uint32_t x = 0; x < w.chunkCX; ++x)
            EXPECT_TRUE(shipped(ConstWorldMapGetChunkFile(world, {x, y}))) << "chunk " << x << "," << y;
    // An empty satellite grid would make the loops below pass without a single check.
    ASSERT_GT(w.satelliteCX * w.satelliteCY, 0u);
    for (uint32_t y = 0; y < w.satelliteCY; ++y)
        for (uint32_t x = 0; x < w.satelliteCX; ++x)
            EXPECT_TRUE(shipped(ConstWorldMapGetSatelliteFile(world, {x, y}))) << "satellite " << x << "," << y;

    enum Kind { WATER, GREEN, ROAD, RED, PLANKS, ROCK };
    // Sorts a colour by which channels lead and by how much. The order matters: 200, 100, 50 meets
    // both the red and the road test and counts as RED because that comes first. Of the browns,
    // 200, 160, 110 is PLANKS and 150, 120, 90 is ROAD; whatever matches nothing, such as grey, is
    // ROCK.
    const auto kind = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        if (b > r + 40 && b > g)
            return WATER;
        if (r > g + 80 && r > b + 80)
            return RED;
        if (g > r + 30 && g > b + 30)
            return GREEN;
        if (r > g + 25 && g > b + 25)
            return r > 180 ? PLANKS : ROAD;
        return ROCK;
    };
    const float ox = float(outpost.mapX), oy = float(outpost.mapY);
    const float lx = float(landing.mapX), ly = float(landing.mapY);
    // Positions are in map units with y growing southwards, so subtracting from y moves north. The
    // offset 19.8 is the lake centre's 1900 terrain units divided by 96.
    struct Probe {
        const char *what;
        float x, y;
        Kind want;
    } probes[] = {
        {"the outpost's mark", ox, oy, RED},
        {"the landing's mark", lx, ly, PLANKS},
        {"the outpost map's own lake (north-east of its start)", ox + 19.8f, oy - 19.8f, WATER},
        {"the outpost map's grass south of its start", ox, oy + 10, GREEN},
        {"the bay south-west of the landing", lx - 80, ly + 90, WATER},
        {"the sea in the west", 20, oy, WATER},
        {"the sea in the south", ox, float(w.height) - 20, WATER},
        {"the mere north-east of the outpost", ox + 80, oy - 80, WATER},
        {"the road leaving the outpost south-west", ox - 30, oy + 45, ROAD},
        {"the hills in the north", ox, 60, ROCK},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(kind(DemoWorldMapColour(p.x, p.y)), p.want) << p.what << std::hex << " " << DemoWorldMapColour(p.x, p.y);
}

// The world as the client holds it after downloading it.
class DemoWorldLoaded : public testing::Test {
protected:
    // The world is built before the log queue exists, so the queue covers storing and loading.
    // Storing must precede MapLoad, which reads the map from the archive. A failed ASSERT here
    // skips the test body, but TearDown still runs.
    void SetUp() override {
        World();
        m_log = LogQueueCreate(0);
        m_archive.Open("demoworld");
        std::string error;
        ASSERT_TRUE(DemoWorldStore(World(), &error)) << error << " " << testing::PrintToString(Lines());
        // Models are recognised by their bytes rather than by id, so a new prop kind joins the
        // list by itself.
        for (const DemoWorldFile &f : World())
            if (DownloadGetFileType(uint32_t(f.second.size()), f.second.data()) == DOWNLOAD_FILE_MODEL)
                m_models.push_back(f.first);
        ASSERT_EQ(MapLoad(MdlTestArchivePath(DEMO_WORLD_MAP_FILE).c_str(), nullptr, 0), 1u);
        m_map = MapGetCurrent();
        ASSERT_NE(m_map, nullptr);
    }
    // Undoes SetUp backwards: the map goes while its archive is still open, and the log queue goes
    // last.
    void TearDown() override {
        MapUnload();
        m_archive.Close();
        LogQueueDestroy(m_log);
    }
    // Reads until the queue has no more, so a later call returns just the lines logged since. Each
    // entry is the severity, a space and the text, with every UTF-16 unit narrowed to one char.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        int severity = 0;
        while (const char16_t *l = LogQueueRead(m_log, &severity))
            out.push_back(std::to_string(severity) + " " + std::string(l, l + std::char_traits<char16_t>::length(l)));
        return out;
    }

    CRtlTestArchive m_archive;
    HLogQueue m_log = nullptr;
    // Borrowed from the map engine; not to be used after MapUnload.
    CMapData *m_map = nullptr;
    std::vector<uint32_t> m_models;
};

TEST_F(DemoWorldLoaded, TheOutpostLoadsWithHillsWaterPropsAndAWalkableStart) {
    // Every file expands and every texture opens.
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    // Not the default map: the outpost's two by two chunks.
    EXPECT_EQ(m_map->params.x1 - m_map->params.x0, 2 * float(MAP_CHUNK_DIMS));
    EXPECT_EQ(m_map->params.y1 - m_map->params.y0, 2 * float(MAP_CHUNK_DIMS));

    float lo = 1e9f, hi = -1e9f;
    // Takes 15 by 15 samples, staying 272 units inside the map's edges. They include the start, at
    // height 0, and (2000, 2000) in the lake's bowl, at -304.
    for (float x = -2800; x <= 2800; x += 400) {
        for (float y = -2800; y <= 2800; y += 400) {
            const float a = MapGetTerrainAltitude({x, y}, 0);
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
    }
    EXPECT_GT(hi - lo, 200.0f);

    EXPECT_TRUE(MapIsPointWalkable({DEMO_WORLD_START_X, DEMO_WORLD_START_Y, 0}));
    // A textured sky with a sun.
    const EnvSkyGroup &sky = m_map->environment->envGlobal.sky;
    EXPECT_NE(sky.layerTextures[0], nullptr);
    EXPECT_NE(sky.texture, nullptr);
    EXPECT_GT(sky.skyValue3, 0.0f);
    // The lake's floor lies under the water, the start above it.
    EXPECT_EQ(EnvGetWaterType(m_map->environment), 1u);
    // The level is set at -40. The bowl's centre is at -320, well below the -140 asked for, and
    // the start is at 0.
    const float water = EnvGetWaterLevel(m_map->environment);
    EXPECT_LT(MapGetTerrainAltitude({1900, 1900}, 0), water - 100);
    EXPECT_GT(MapGetTerrainAltitude({DEMO_WORLD_START_X, DEMO_WORLD_START_Y}, 0), water);
    // Eight stones and four crates, made from two models.
    EXPECT_EQ(PropsGetCount(m_map->props), 12u);
    EXPECT_EQ(m_models.size(), 2u);
    for (uint32_t id : m_models)
        EXPECT_FALSE(MdlTestReadStream(id, MDL_STREAM_EXPANDED).empty()) << id;
}

}  // namespace
