#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ZonesRelease {
    void operator()(CZones *zones) const { ZonesDestroy(zones); }
};
using ZonesPtr = std::unique_ptr<CZones, ZonesRelease>;

// Appends a level-0 prop to a cell of the zone map's window.
void PutProp(CZoneMap *map, int32_t x, int32_t y, const ZoneProp &prop) {
    uint32_t count = 0, mask = 0;
    const ZoneProp *old = ZoneMapReadCell(map, 0, x, y, &count, &mask);
    std::vector<ZoneProp> props(old, old + count);
    props.push_back(prop);
    ZoneMapStoreCell(map, 0, x, y, props.data(), count + 1, (1u << (count + 1)) - 1);
}

// Frames run until no texture file waits to be read and no copy waits for
// its source.
void Settle() {
    for (uint32_t frame = 0; frame < 100000 && (GrTextureGetPendingFileCount() || GrTextureGetQueuedCount());
         ++frame) {
        ExeFileTaskDrain();
        GrTextureUpdateFrame();
    }
}

std::string Narrow(const char16_t *s) {
    std::string out;
    for (; *s; ++s)
        out.push_back(char(*s));
    return out;
}

// Log lines at severity 2 naming the budget, since the queue was made.
uint32_t BudgetWarnings(HLogQueue log) {
    uint32_t n = 0;
    int severity = 0;
    while (const char16_t *line = LogQueueRead(log, &severity))
        n += severity == 2 && Narrow(line).find("Maximum groundcover texture budget exceeded") != std::string::npos;
    return n;
}

struct AtlasCase {
    const char *name;
    std::vector<ZoneTexSize> sizes;
    ZoneTexSize atlas;
    std::vector<ZoneTexSize> positions;  // empty: not pinned
};

TEST(ZoneTexAtlas, Layouts) {
    const AtlasCase cases[] = {
        {"two 8x8 and a 16x16", {{8, 8}, {8, 8}, {16, 16}}, {32, 16}, {}},
        {"one 512x512", {{512, 512}}, {512, 512}, {{0, 0}}},
        {"one 8x8 takes class 1", {{8, 8}}, {16, 8}, {{0, 0}}},
        {"odd sizes count as 8x8", {{12, 12}, {64, 8}, {8, 16}}, {16, 16}, {}},
        {"none", {}, {0, 0}, {}},
    };
    for (const AtlasCase &c : cases) {
        std::vector<ZoneTexSize> pos(c.sizes.size(), ZoneTexSize{999, 999});
        const ZoneTexSize atlas = ZoneTexAtlasLayout(uint32_t(c.sizes.size()), c.sizes.data(), pos.data());
        EXPECT_EQ(atlas.width, c.atlas.width) << c.name;
        EXPECT_EQ(atlas.height, c.atlas.height) << c.name;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(pos[i].width, c.positions[i].width) << c.name << " " << i;
            EXPECT_EQ(pos[i].height, c.positions[i].height) << c.name << " " << i;
        }
    }
    // The two 8 x 8 share the first 16 x 8 slot; the 16 x 16 sits beside it.
    const ZoneTexSize sizes[3] = {{8, 8}, {8, 8}, {16, 16}};
    ZoneTexSize pos[3];
    ZoneTexAtlasLayout(3, sizes, pos);
    std::set<std::pair<uint32_t, uint32_t>> small{{pos[0].width, pos[0].height}, {pos[1].width, pos[1].height}};
    EXPECT_EQ(small, (std::set<std::pair<uint32_t, uint32_t>>{{0, 0}, {8, 0}}));
    EXPECT_EQ(pos[2].width, 16u);
    EXPECT_EQ(pos[2].height, 0u);
}

TEST(ZoneTexAtlas, BudgetOf256TexturesOf128) {
    HLogQueue log = LogQueueCreate(0);
    for (uint32_t count : {256u, 257u}) {
        std::vector<ZoneTexSize> sizes(count, ZoneTexSize{128, 128}), pos(count);
        const ZoneTexSize atlas = ZoneTexAtlasLayout(count, sizes.data(), pos.data());
        EXPECT_EQ(atlas.width, 2048u);
        EXPECT_EQ(atlas.height, 2048u);
        std::set<std::pair<uint32_t, uint32_t>> distinct;
        for (const ZoneTexSize &p : pos) {
            EXPECT_LE(p.width + 128, 2048u);
            EXPECT_LE(p.height + 128, 2048u);
            EXPECT_EQ(p.width % 128, 0u);
            EXPECT_EQ(p.height % 128, 0u);
            distinct.insert({p.width, p.height});
        }
        if (count == 256) {
            EXPECT_EQ(distinct.size(), 256u);  // the atlas is filled exactly
            EXPECT_EQ(BudgetWarnings(log), 0u);
        } else {
            EXPECT_EQ(distinct.size(), 1u);  // every texture at the origin
            EXPECT_EQ(pos[256].width, 0u);
            EXPECT_EQ(BudgetWarnings(log), 1u);
        }
    }
    LogQueueDestroy(log);
}

TEST(ZoneClusterOpacity, FollowsTheDistanceToTheCentre) {
    // D = 1: far 96 x (1920 / 96 + 3) = 2208, near 1440; D = 2: 7968, 7200.
    const struct {
        uint32_t density;
        float distance;
        uint8_t byte;
    } cases[] = {{1, 0, 255},    {1, 1440, 255}, {1, 1824, 128}, {1, 2207, 0},   {1, 2208, 0},
                 {1, 2209, 0},   {1, 1500, 235}, {2, 7200, 255}, {2, 7584, 128}, {2, 7969, 0}};
    for (const auto &c : cases) {
        auto map = std::make_unique<CZoneMap>();
        map->density = c.density;
        ZoneCluster cluster{};
        cluster.x = 100;
        cluster.y = -50;
        cluster.opacity = 77;
        // Along a diagonal; the height does not count.
        map->camera = {100 + c.distance * 0.6f, -50 - c.distance * 0.8f, 5000};
        ZoneClusterUpdateOpacity(map.get(), &cluster);
        EXPECT_NEAR(cluster.opacity, c.byte, 1) << c.density << " " << c.distance;
    }
}

// Level-0 props put straight into the zone map's cells.
struct Cells {
    CZoneMap *map = nullptr;

    void Put(int32_t x, int32_t y, uint32_t texture, float z) {
        ZoneProp p{};
        p.texture = texture;
        p.position = {float(x) * 96 + 40, float(y) * 96 + 40, z};
        p.forward = {0, 1, 0};
        p.up = {0, 0, 1};
        PutProp(map, x, y, p);
    }
};

class ZoneClusterTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        ModelSetKeepUnusedFiles(0);
        // World 0..6144 x 0..6144: level-0 bounds 0..64 cells, the window
        // the grid's 48 cells from the origin.
        zones.reset(ZonesNew({0, 0, 6144, 6144}, 0, true));
        ASSERT_EQ(zones->map.levels[0].bounds.x1, 64);
        zones->map.levels[0].window = {0, 0, 48, 48};
        cells.map = &zones->map;
    }
    void TearDown() override {
        ZoneClustersRelease(&zones->map);
        if (def)
            ZoneDefRelease(def);
        zones.reset();
        ModelShutdown();
        GrTexTest::TearDown();
    }
    // One referenced definition of one level-0 entry naming the models.
    void Define(const std::vector<std::u16string> &models, const std::vector<ZoneTexSize> &sizes) {
        const uint32_t fade = 0, count = uint32_t(models.size());
        const float spacing = 8, clearance = 0, density = 1, scale = 0;
        const uint8_t pattern = 4;
        std::vector<float> thresholds;
        std::vector<uint32_t> flags(models.size(), 0);
        std::u16string names;
        std::vector<const char16_t *> listed;
        for (size_t i = 0; i < models.size(); ++i) {
            thresholds.push_back(float(i + 1) / float(models.size()));
            names += models[i];
            names.push_back(u'\0');
        }
        for (const std::u16string &m : models)
            listed.push_back(m.c_str());
        const ZoneDefDesc desc{1,       nullptr,  1,     &fade,          &spacing,     &clearance, &density,
                               &scale,  &pattern, &count, thresholds.data(), names.data(), flags.data()};
        def = ZoneDefCreate(&zones->defs, desc);
        ASSERT_NE(def, nullptr);
        ZoneDefAddRef(def);
        ZoneModelsSetTextures(&zones->models, count, listed.data(), sizes.data());
    }

    // A quad fit for a cluster (culling off, one alpha-tested layer of
    // blend 7) naming one texture, written under the scratch folder.
    std::u16string ClusterModel(const std::string &name, uint32_t classFlags, const std::u16string &texture) {
        const MdlExpGeometry g = MdlTestClusterGeometry(0x1 | 0x10, classFlags);
        std::filesystem::create_directories(std::filesystem::path(m_dir + "/" + name).parent_path());
        WriteBytes(name.c_str(), MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                               {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({texture})},
                                                {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})}}));
        return Path(name.c_str());
    }

    Cells cells;
    ZonesPtr zones;
    ZoneDef *def = nullptr;
};

TEST_F(ZoneClusterTest, ABlockWithoutTexturedPropsBuildsNothing) {
    cells.Put(0, 0, 0, 10);
    cells.Put(1, 2, 0, 10);
    cells.Put(3, 3, 7, 10);  // past the (empty) table
    ZoneCluster cluster{};
    ZoneClusterBuild(zones.get(), 0, 0, &cluster);
    EXPECT_EQ(cluster.model, nullptr);
}

TEST_F(ZoneClusterTest, MissingClusterModelsGetTheWhitePlaceholder) {
    Define({Path("missing/grass.mdl"), Path("missing/fern.mdl")}, {{16, 16}, {32, 16}});
    ZoneTexTableBuild(zones.get());
    ASSERT_EQ(zones->map.texTable.Count(), 3u);
    ASSERT_NE(zones->map.atlas, nullptr);
    const ZoneTexEntry &e0 = zones->map.texTable.Ptr()[0];
    EXPECT_EQ(e0.geoset, nullptr);
    // Classes 2 and 3 in a 32 x 32 atlas: the 16 x 16 under the first half's
    // split at the origin, the 32 x 16 in the second half.
    const ZoneTexEntry &grass = zones->map.texTable.Ptr()[1], &fern = zones->map.texTable.Ptr()[2];
    for (const ZoneTexEntry *e : {&grass, &fern}) {
        EXPECT_NE(e->geoset, nullptr);
        EXPECT_EQ(e->clusterFlags, 0u);
        EXPECT_EQ(e->u[1], 0.0f);
        EXPECT_EQ(e->v[0], 0.0f);
    }
    EXPECT_EQ(grass.u[0], 0.5f);
    EXPECT_EQ(grass.v[1], 0.5f);
    EXPECT_EQ(grass.u[2], 0.0f);
    EXPECT_EQ(grass.v[2], 0.0f);
    EXPECT_EQ(fern.u[0], 1.0f);
    EXPECT_EQ(fern.v[1], 0.5f);
    EXPECT_EQ(fern.u[2], 0.0f);
    EXPECT_EQ(fern.v[2], 0.5f);

    // Block (32, 28): cells 32..35 x 28..31, in the tile from cell 32 west
    // and cell 0 south (bounds y1 64: tiles [32, 64) and [0, 32)).
    cells.Put(32, 28, 1, 10);
    cells.Put(35, 31, 2, 20);
    cells.Put(33, 29, 0, 60);  // counts in the height sum only
    ZoneCluster cluster{};
    ZoneClusterBuild(zones.get(), 32, 28, &cluster);
    ASSERT_NE(cluster.model, nullptr);
    EXPECT_EQ(cluster.x, 32 * 96 + 192.0f);
    EXPECT_EQ(cluster.y, 28 * 96 + 192.0f);
    EXPECT_EQ(cluster.z, 45.0f);
    EXPECT_EQ(cluster.lightU, -32 * 96.0f);
    EXPECT_EQ(cluster.lightV, -0.0f);
    EXPECT_EQ(cluster.opacity, 255);
    EXPECT_EQ(cluster.flags & CLUSTER_FLAG_MULTITEXTURED, 0);  // no light map here
    CIGrModel *model = IGrModelFromHandle(cluster.model);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_category, 8u);
    ASSERT_EQ(model->m_submodel.size(), 1u);
    EXPECT_EQ(model->m_submodel[0].color, 0xFFFFFFFFu);
    // Half way through the fade the submodel's alpha follows.
    zones->map.camera = {cluster.x + 1824, cluster.y, 0};
    ZoneClusterUpdateOpacity(&zones->map, &cluster);
    EXPECT_EQ(model->m_submodel[0].color, 0x80FFFFFFu);

    ZoneCluster upper{};
    cells.Put(4, 36, 1, 0);
    ZoneClusterBuild(zones.get(), 4, 36, &upper);
    EXPECT_EQ(upper.lightU, -0.0f);
    EXPECT_EQ(upper.lightV, -32 * 96.0f);

    ZoneClusterClear(&cluster);
    EXPECT_EQ(cluster.model, nullptr);
    ZoneCluster *held = ZoneMapClusterAt(&zones->map, 4, 36);
    ASSERT_NE(held, nullptr);
    *held = upper;
    zones->map.m_propsInvalid = 0;
    ZoneClustersRelease(&zones->map);
    EXPECT_EQ(held->model, nullptr);
    EXPECT_EQ(zones->map.texTable.Count(), 0u);
    EXPECT_EQ(zones->map.atlas, nullptr);
    EXPECT_EQ(zones->map.m_propsInvalid, 1u);
}

TEST_F(ZoneClusterTest, ClusterModelsShareTheirTextureInTheAtlas) {
    std::filesystem::create_directories(m_dir + "/plants");
    WriteFile("plants/leaf.dds", GR_FORMAT_ARGB8888, Coord2u{32, 32}, 1, 0xFF808080u);
    // Geometry class flag 0x1000 gives cluster flag bit 0: the alpha variant.
    Define({ClusterModel("plants/a.mdl", 0, u"leaf.dds"), ClusterModel("plants/b.mdl", 0x1000, u"leaf.dds"),
            Path("plants/none.mdl")},
           {{32, 32}, {32, 32}, {16, 8}});
    ZoneTexTableBuild(zones.get());
    ASSERT_EQ(zones->map.texTable.Count(), 4u);
    const ZoneTexEntry *e = zones->map.texTable.Ptr();
    EXPECT_NE(e[1].geoset, nullptr);
    EXPECT_NE(e[2].geoset, nullptr);
    EXPECT_NE(e[3].geoset, nullptr);
    EXPECT_EQ(e[1].clusterFlags & 1, 0u);
    EXPECT_EQ(e[2].clusterFlags & 1, 1u);
    EXPECT_EQ(e[3].clusterFlags, 0u);
    // Leaf (class 4) and the placeholder (class 1) in a 64 x 32 atlas: the
    // leaf in the second half, the placeholder at the origin.
    for (uint32_t k : {1u, 2u}) {
        EXPECT_EQ(e[k].u[0], 0.5f) << k;
        EXPECT_EQ(e[k].u[2], 0.5f) << k;
        EXPECT_EQ(e[k].v[1], 1.0f) << k;
        EXPECT_EQ(e[k].v[2], 0.0f) << k;
    }
    EXPECT_EQ(e[3].u[0], 0.25f);
    EXPECT_EQ(e[3].v[1], 0.25f);
    EXPECT_EQ(e[3].u[2], 0.0f);
    EXPECT_EQ(e[3].v[2], 0.0f);

    // An alpha sprite in the block makes the instances carry their
    // positions: sets 1 (zero) and 2 (x, y) beside the atlas coordinates.
    cells.Put(8, 8, 1, 0);
    cells.Put(9, 9, 2, 0);
    ZoneCluster cluster{};
    ZoneClusterBuild(zones.get(), 8, 8, &cluster);
    ASSERT_NE(cluster.model, nullptr);
    // Built again, table and cluster alike, nothing is left behind (counted
    // once the texture files are read and the copies into the atlas made).
    Settle();
    const uint32_t textures = GrTextureGetLiveCount();
    ZoneTexTableBuild(zones.get());
    ZoneClusterBuild(zones.get(), 8, 8, &cluster);
    ASSERT_NE(cluster.model, nullptr);
    Settle();
    EXPECT_EQ(GrTextureGetLiveCount(), textures);
    const GrGeosetData &data = *IGrModelFromHandle(cluster.model)->m_submodel[0].geoset->m_data;
    EXPECT_EQ(data.vertexFvf & GR_FVF_TEXCOORD_MASK, 0x700u);
    EXPECT_EQ(data.vertexCount, 8u);
    ZoneClusterClear(&cluster);
}

// Props carry their name's number in the stored texture list, which may
// name the textures in another order than the definitions.
TEST_F(ZoneClusterTest, EntriesFollowTheStoredTextureNumbers) {
    const std::u16string grass = Path("missing/grass.mdl"), fern = Path("missing/fern.mdl");
    Define({grass, fern}, {{16, 16}, {32, 16}});
    const char16_t *stored[2] = {fern.c_str(), grass.c_str()};
    const ZoneTexSize sizes[2] = {{32, 16}, {16, 16}};
    ZoneModelsSetTextures(&zones->models, 2, stored, sizes);
    ZoneTexTableBuild(zones.get());
    ASSERT_EQ(zones->map.texTable.Count(), 3u);
    EXPECT_EQ(zones->map.texTable.Ptr()[1].u[0], 1.0f);  // the fern, 32 wide in a 32-wide atlas
    EXPECT_EQ(zones->map.texTable.Ptr()[2].u[0], 0.5f);  // the grass
}

}  // namespace
