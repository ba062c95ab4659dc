// The sight element end to end: props with model files carrying solids are
// bloated into the stored arrays, imported, and asked on random segments,
// thin and thick, beside a test of every placement's solids one by one.
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"
#include "engine/model/write/mdlcollwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Symmetric about the origin, so that the root of the tree splits at x = 0, and 144 units wider on
// each side than the positions the random test draws.
const MapRect kRect{-6144, -6144, 6144, 6144};
// Four different values, so that comparing the stored block with them would notice swapped or
// repeated words.
const uint32_t kParams[4] = {1, 2, 3, 4};

// Copied rather than cast, since the byte arrays promise no alignment for a 32-bit read.
uint32_t U32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Each solid of every placement, tested on its own.
float BruteForce(const CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t mask, float radius) {
    const StData *data = sight->data;
    // StQueryLine also replaces a zero mask with its default class; both must choose the same
    // solids for the comparison to hold.
    if (!mask)
        mask = 8;
    // 1 stands for no hit, and only smaller fractions replace it, just as StQueryLine reports a
    // hit only below 1.
    float best = 1;
    for (uint32_t k = 0; k < data->placements.Count(); ++k) {
        const StPlacement &p = data->placements[k];
        float a[3], b[3];
        for (int r = 0; r < 3; ++r) {
            // Each row holds three factors and an offset. Taking the segment into model space lets
            // the stored planes be used as they are, and a fraction along the segment is the same
            // in both spaces.
            const float *m = p.matrix + 4 * r;
            a[r] = m[0] * from.x + m[1] * from.y + m[2] * from.z + m[3];
            b[r] = m[0] * to.x + m[1] * to.y + m[2] * to.z + m[3];
        }
        const uint8_t *model = data->models.Ptr() + p.model;
        for (uint32_t s = 0; s < U32(model); ++s) {
            // The model starts with its solid count, followed by one offset per solid. The offsets
            // count from the start of the whole models array, not from the model.
            const uint8_t *solid = data->models.Ptr() + U32(model + 4 + 4 * s);
            const uint32_t flags = U32(solid), state = sight->states[k];
            // Bits 4 and 8 are the classes the mask selects; bit 1 demands state 1 and bit 2 state
            // 2. Flags 0xA under mask 0xC are tested in state 2 and skipped in states 0 and 1.
            if (!(flags & mask & 0xC) || ((flags & 1) && state != 1) || ((flags & 2) && state != 2))
                continue;
            // An enter still at -1 at the end means that no plane was crossed inwards.
            float enter = -1, exit = 1;
            bool startOut = false, endOut = false, miss = false;
            for (uint32_t i = 0; i < U32(solid + 4) && !miss; ++i) {
                float n[4];
                std::memcpy(n, solid + 8 + 16 * i, 16);
                // Positive distances lie outside, so subtracting the radius moves the plane
                // outwards: x - 10 with radius 5 becomes x - 15. The radius counts in model units
                // here; the placement's scale is not applied to it.
                const float d = radius > 0 ? n[3] - radius : n[3];
                const float s0 = n[0] * a[0] + n[1] * a[1] + n[2] * a[2] + d;
                const float s1 = n[0] * b[0] + n[1] * b[1] + n[2] * b[2] + d;
                // A solid is the space behind all its planes, so two ends in front of the same
                // plane rule out any contact.
                miss = s0 > 0 && s1 > 0;
                startOut |= s0 > 0;
                endOut |= s1 > 0;
                if (miss || (s0 < 0 && s1 < 0))
                    continue;
                // A falling distance enters through this plane, a rising one leaves. From x = -50
                // to 50 against the face at x = -10 the distances are 40 and -60, which gives 40 /
                // 100 = 0.4.
                if (s0 > s1)
                    enter = std::fmax(enter, (s0 - 1e-8f) / (s0 - s1));
                else
                    exit = std::fmin(exit, (s0 + 1e-8f) / (s0 - s1));
            }
            if (miss)
                continue;
            float t = -1;
            // A segment starting inside the solid is stopped at 0 when thick and ignores the solid
            // when thin. One starting outside must enter before it exits, unless its end is
            // inside.
            if (!startOut)
                t = radius > 0 ? 0.0f : -1.0f;
            else if ((enter < exit || !endOut) && enter > -1)
                t = std::fmax(enter, 0.0f);
            if (t >= 0 && t < best)
                best = t;
        }
    }
    return best;
}

// A test fills m_props with props whose models it wrote through Model, then calls BloatAndImport.
// The models must be real files because the bloat finds them by the names the props carry.
class StBuildTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/stbuildXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + m_dir;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // A model file whose collision stream holds these plane groups.
    std::u16string Model(const std::string &name, const std::vector<MdlwPlaneGroup> &groups) {
        const MdlBytes stream = MdlwCollisionStream({}, {}, {}, MdlwPlaneGroupsChunk(groups));
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a bloat reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
        // Widens byte by byte, which is right only while the path is plain ASCII.
        return std::u16string(path.begin(), path.end());
    }
    // Centred on the origin with x, y and z as half sizes, so a box of 10 placed at x = 100 spans
    // 90 to 110.
    static MdlwPlaneGroup Box(uint32_t kind, float x, float y, float z) {
        const float lo[3] = {-x, -y, -z}, hi[3] = {x, y, z};
        return MdlwBoxPlanes(kind, lo, hi);
    }
    // A prop as the props element exports it.
    struct TestProp {
        std::u16string model;
        float position[3] = {0, 0, 0};
        float forward[3] = {0, 1, 0};
        float up[3] = {0, 0, 1};
        float scale = 1;
        uint16_t id = 0;  // 0: none
        uint8_t flags = 0;
    };
    // The id is cut to 16 bits, so ids above 65535 would collide; 0 leaves the prop without one.
    static TestProp Prop(const std::u16string &model, float x, float y, uint32_t id = 0) {
        TestProp p;
        p.model = model;
        p.position[0] = x;
        p.position[1] = y;
        p.id = uint16_t(id);
        return p;
    }
    // A props object imported from a bloated props chunk of m_props.
    CProps *MakeProps() {
        std::vector<std::u16string> names;
        std::vector<MapwBloatedProp> props;
        std::vector<MapwPropId> ids;
        for (const TestProp &p : m_props) {
            const auto at = std::find(names.begin(), names.end(), p.model);
            MapwBloatedProp b;
            // For a name not seen yet this is names.size(), the index the push below gives it. It
            // must be taken before that push, which may invalidate the iterator.
            b.name = uint16_t(at - names.begin());
            if (at == names.end())
                names.push_back(p.model);
            std::copy(p.position, p.position + 3, b.position);
            std::copy(p.forward, p.forward + 3, b.forward);
            std::copy(p.up, p.up + 3, b.up);
            b.scale = p.scale;
            b.flags = p.flags;
            // props.size() is this prop's own index only because the prop is pushed afterwards.
            if (p.id)
                ids.push_back({p.id, uint16_t(props.size())});
            props.push_back(b);
        }
        return props.empty() ? PropsCreate(kRect) : MapwPropsMake(kRect, names, props, ids);
    }
    // Bloats the stripped chunk with the props set up and imports the result.
    CSight *BloatAndImport(TArray<uint8_t> *bloated) {
        // Returns null when the props, the bloat or the import fail; otherwise the caller destroys
        // the sight. The bloated bytes stay with the caller for comparing or importing again.
        CProps *props = MakeProps();
        if (!props)
            return nullptr;
        const MapwBytes stripped = MapwSightChunk(MAP_STAGE_STRIP);
        const bool ok = StBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), props, nullptr, nullptr, bloated);
        // The import below works from the bloated bytes alone, so the props can go first.
        PropsDestroy(props);
        if (!ok)
            return nullptr;
        return StCreate(kParams, kRect, bloated->Count(), bloated->Ptr());
    }
    std::string m_dir;
    std::vector<TestProp> m_props;
};

}  // namespace

TEST_F(StBuildTest, NoPlacementsBloatToAnEmptyRoot) {
    TArray<uint8_t> out;
    CSight *sight = BloatAndImport(&out);
    ASSERT_NE(sight, nullptr);
    const MapwBytes want = MapwSightChunk(MAP_STAGE_BLOAT, MapwSightNodes({MapwSightNode{0, 0, 0, {}}}));
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), want);
    // A start value no query returns. Reading 1 afterwards shows that the root was there, because
    // StQueryLine leaves the fraction alone when there are no nodes.
    float t = 5;
    EXPECT_FALSE(StQueryLine(sight, {-100, 0, 0}, {100, 0, 0}, 0, &t, 0));
    EXPECT_EQ(t, 1.0f);
    StDestroy(sight);

    // A stripped chunk of another magic fails the bloat.
    MapwBytes bad = MapwSightChunk(MAP_STAGE_STRIP);
    bad[0] ^= 1;
    TArray<uint8_t> none;
    CProps *props = PropsCreate(kRect);
    EXPECT_FALSE(StBloat(kRect, 0, uint32_t(bad.size()), bad.data(), props, nullptr, nullptr, &none));
    PropsDestroy(props);
}

TEST_F(StBuildTest, ModelsAreSharedByNameAndPropsOf0x80OrWithoutSolidsAreLeftOut) {
    const std::u16string box = Model("box.mdl", {Box(4, 10, 10, 10)});
    std::u16string upper = box;
    // The directory is upper-cased too, so on a case-sensitive file system this path names no
    // file. Its prop gets a placement only if names are matched without regard to case.
    for (char16_t &c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    const std::u16string empty = Model("empty.mdl", {});
    // Two opposite planes through z = 0: no thickness, and no bound in x or y.
    const std::u16string flat = Model("flat.mdl", {MdlwPlaneGroup{0, {0, 0, 1, 0, 0, 0, -1, 0}}});
    m_props = {Prop(box, 0, 0, 7), Prop(upper, 100, 0), Prop(empty, 200, 0), Prop(flat, 300, 0),
               Prop(box, 400, 0)};
    m_props[4].flags = 0x80;
    TArray<uint8_t> out;
    CSight *sight = BloatAndImport(&out);
    ASSERT_NE(sight, nullptr);
    // Only the first two props remain; the empty model, the flat one and the prop with flag 0x80
    // are gone.
    ASSERT_EQ(sight->data->placements.Count(), 2u);
    EXPECT_EQ(sight->data->placements[0].model, sight->data->placements[1].model);
    // One model for both placements: its solid count, one offset, the solid's flags and plane
    // count, and six planes, 4 + 4 + 8 + 96 = 112 bytes.
    EXPECT_EQ(sight->data->models.Count(), 4u + 4 + 8 + 6 * 16);
    EXPECT_EQ(U32(sight->data->models.Ptr() + 8), 0x8u);  // kind 4
    // Ids reach their placement; a missing id changes nothing.
    StSetState(sight, 7, 2);
    StSetState(sight, 99, 1);
    // Summed over both placements so that the test does not depend on their order: 2 from id 7 and
    // 0 from the other.
    uint32_t set = 0;
    for (uint32_t k = 0; k < 2; ++k)
        set += sight->states[k];
    EXPECT_EQ(set, 2u);
    float t = 0;
    EXPECT_TRUE(StQueryLine(sight, {-50, 0, 0}, {50, 0, 0}, 0, &t, 0));
    // The box begins at x = -10, 40 units into a segment of 100.
    EXPECT_NEAR(t, 0.4f, 1e-5f);
    // These two segments run through the flat prop at x = 300 and the flagged one at x = 400,
    // neither of which may block.
    EXPECT_FALSE(StQueryLine(sight, {250, 0, 0}, {350, 0, 0}, 0, &t, 0));
    EXPECT_FALSE(StQueryLine(sight, {350, 0, 0}, {450, 0, 0}, 0, &t, 0));
    StDestroy(sight);
}

TEST_F(StBuildTest, CoincidingPlacementsOfNoAreaStopSplitting) {
    // A solid that is a single point: every bound has no area.
    const std::u16string point = Model("point.mdl", {MdlwPlaneGroup{4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                                        -1, -1, -1, 0}}});
    // Eight exceeds the five placements a leaf is content with, yet no split can part bounds that
    // coincide, so the build has to give up dividing.
    for (int i = 0; i < 8; ++i)
        m_props.push_back(Prop(point, 1000, 1000));
    TArray<uint8_t> out;
    CSight *sight = BloatAndImport(&out);
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->data->placements.Count(), 8u);
    StDestroy(sight);
}

TEST_F(StBuildTest, TreeQueriesEqualTestingEveryPlacement) {
    // Solids of kinds 0, 1, 2 and 4 are mixed so that the masks and states used below select
    // different ones.
    const std::u16string models[] = {
        Model("a.mdl", {Box(4, 30, 20, 50)}),
        Model("b.mdl", {Box(0, 8, 8, 8), MdlwBoxPlanes(1, std::array<float, 3>{20, -5, -5}.data(),
                                                       std::array<float, 3>{40, 5, 5}.data())}),
        Model("c.mdl", {Box(2, 120, 15, 40)}),
    };
    // The fixed seed lets a failing index be run again with the same library.
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> pos(-6000, 6000), unit(-1, 1), scale(0.5f, 3), height(-200, 200);
    for (int i = 0; i < 1500; ++i) {
        // Ids begin at 1 because 0 means none.
        TestProp p = Prop(models[i % 3], pos(rng), pos(rng), uint32_t(i + 1));
        const float a = unit(rng) * 3.14159f;
        // Angle 0 gives (0, 1), the default forward of an unturned prop.
        p.forward[0] = std::sin(a);
        p.forward[1] = std::cos(a);
        p.position[2] = height(rng) * 0.1f;
        p.scale = scale(rng);
        m_props.push_back(p);
    }
    TArray<uint8_t> out;
    CSight *sight = BloatAndImport(&out);
    ASSERT_NE(sight, nullptr);
    ASSERT_EQ(sight->data->placements.Count(), 1500u);
    // Every third id changes state: odd ones such as 1 and 7 go to 2, even ones such as 4 and 10
    // to 1. The remaining placements stay at 0, so all three states occur.
    for (uint32_t id = 1; id <= 1500; id += 3)
        StSetState(sight, id, 1 + id % 2);
    uint32_t hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const MathVec3 from{pos(rng), pos(rng), height(rng)};
        // Short segments mostly stay within a few leaves, while long ones cross many splits.
        const float len = i % 2 ? 300.0f : 3000.0f;
        const MathVec3 to{from.x + unit(rng) * len, from.y + unit(rng) * len, height(rng)};
        const uint32_t mask = uint32_t(i % 4) * 4;  // 0, 4, 8, 12
        // A third of the queries are thin by this choice, and so are multiples of 7. The others go
        // up to 30; i = 8 gives 1 * 5 = 5.
        const float radius = i % 3 == 0 ? 0.0f : float(i % 7) * 5;
        float t = 2;
        const bool hit = StQueryLine(sight, from, to, mask, &t, radius);
        const float want = BruteForce(sight, from, to, mask, radius);
        ASSERT_EQ(hit, want < 1) << i;
        // Exact equality is intended. Both sides compute fractions of the whole segment with the
        // same operations in the same order, and the tree only decides which placements are
        // tested. Reordering the arithmetic in BruteForce or StSolidTest alone can break this.
        ASSERT_EQ(t, want) << i;
        hits += hit;
    }
    // Guards against agreement by missing everything: more than one query in ten must hit.
    EXPECT_GT(hits, 300u);
    // Importing the bloated bytes again gives the same arrays.
    CSight *again = StCreate(kParams, kRect, out.Count(), out.Ptr());
    ASSERT_NE(again, nullptr);
    // Equal counts come first so that the memcmp below stays inside both arrays.
    EXPECT_EQ(again->data->nodes.Count(), sight->data->nodes.Count());
    EXPECT_EQ(std::memcmp(again->data->nodes.Ptr(), sight->data->nodes.Ptr(), sight->data->nodes.Count()), 0);
    EXPECT_EQ(std::memcmp(again->data->paramBlock, kParams, 16), 0);
    StDestroy(again);
    StDestroy(sight);
}

TEST_F(StBuildTest, ASixthSmallPlacementSplitsALeafAndStraddlersGoBothWays) {
    const std::u16string box = Model("box.mdl", {Box(4, 10, 10, 10)});
    // Five placements stay in the root; the sixth splits it at x = 0, and
    // the one across x = 0 is listed on both sides.
    m_props = {Prop(box, 0, 100), Prop(box, -500, 0), Prop(box, 500, 0), Prop(box, -500, 500),
               Prop(box, 500, 500)};
    // A node is four words, the two child offsets, the split and the placement count, followed by
    // that many placement indices.
    const auto nodeWords = [](const CSight *sight, uint32_t offset, uint32_t word) {
        return U32(sight->data->nodes.Ptr() + offset + 4 * word);
    };
    TArray<uint8_t> five;
    CSight *sight = BloatAndImport(&five);
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->data->nodes.Count(), 16u + 5 * 4);
    // Offset 0 is the root itself, so as a child it means there is none.
    EXPECT_EQ(nodeWords(sight, 0, 0), 0u);
    EXPECT_EQ(nodeWords(sight, 0, 3), 5u);
    StDestroy(sight);

    m_props.push_back(Prop(box, -500, -500));
    TArray<uint8_t> six;
    sight = BloatAndImport(&six);
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->data->placements.Count(), 6u);
    EXPECT_EQ(nodeWords(sight, 0, 3), 0u);  // the root keeps none
    const uint32_t low = nodeWords(sight, 0, 0), high = nodeWords(sight, 0, 1);
    ASSERT_NE(low, 0u);
    ASSERT_NE(high, 0u);
    // Written root first, then the high side: the high leaf holds 3, the low one 4.
    EXPECT_EQ(high, 16u);
    // High holds the two boxes at x = 500 and low the three at x = -500; the box at x = 0 adds one
    // to each.
    EXPECT_EQ(nodeWords(sight, high, 3), 3u);
    EXPECT_EQ(nodeWords(sight, low, 3), 4u);
    float t = 0;
    EXPECT_TRUE(StQueryLine(sight, {-100, 100, 0}, {100, 100, 0}, 8, &t, 0));
    // The straddling box begins at x = -10, 90 units into a segment of 200. Both leaves list it,
    // and the query's stamp keeps it from being tested twice.
    EXPECT_NEAR(t, 0.45f, 1e-5f);
    StDestroy(sight);
}

// Zone props of level 1 and up whose model has a size and solids block sight
// like props, turned only about their up axis.
TEST_F(StBuildTest, ZonePropsOfLevelOneAndUpBlockSight) {
    const MdlBytes stream =
        MdlwCollisionStream({}, {}, MdlwCylindersChunk({{20, 100, 0, 1}}), MdlwPlaneGroupsChunk({Box(4, 10, 10, 10)}));
    const std::string path = m_dir + "/bush.mdl";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
    const std::u16string bush(path.begin(), path.end());
    CZones *zones = ZonesCreate(kRect, 0);
    CTerrain *terrain = TerrainCreateDefault(kRect, 0);
    ZonesSetTerrain(zones, terrain);
    // Level-1 bushes (spacing 12) and level-0 tufts of the same model (too
    // fine for sight).
    const std::u16string names = bush + u'\0' + bush + u'\0';
    const uint32_t fade[2] = {}, count[2] = {1, 1}, flags[2] = {1, 1};
    const float spacing[2] = {12, 5}, zero[2] = {}, density[2] = {1, 1}, scale[2] = {}, thresholds[2] = {1, 1};
    const uint8_t pattern[2] = {4, 4};
    // The description only points at the arrays above, so they have to be alive when it is used.
    const ZoneDefDesc desc{1,     nullptr, 2,     fade,       spacing,      zero, density,
                           scale, pattern, count, thresholds, names.data(), flags};
    ASSERT_NE(ZoneDefCreate(&zones->defs, desc), nullptr);
    const MathVec2 v[4] = {{0, 0}, {0, 768}, {768, 768}, {768, 0}};
    IZones::Zone *zone = ZoneAdd(&zones->list, 1, 4, v, 5, 0.0f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    ASSERT_NE(zone, nullptr);
    ZoneInsertPartition(&zones->list, zone);
    TArray<ZonePlacement> expected;
    ZonesCollectPlacements(zones, 1, true, &expected);
    // Without placements the loop at the end would check nothing.
    ASSERT_GT(expected.Count(), 0u);

    // m_props is empty in this test, so whatever ends up in the sight comes from the zones.
    CProps *props = MakeProps();
    const MapwBytes stripped = MapwSightChunk(MAP_STAGE_STRIP);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(StBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), props, zones, nullptr, &bloated));
    PropsDestroy(props);
    CSight *sight = StCreate(kParams, kRect, bloated.Count(), bloated.Ptr());
    ASSERT_NE(sight, nullptr);
    // Equality also shows that the level-0 tufts were left out.
    EXPECT_EQ(sight->data->placements.Count(), expected.Count());
    float t = 0;
    for (uint32_t i = 0; i < expected.Count(); ++i) {
        const MathVec3 &p = expected[i].position;
        // Any bush along the line satisfies this, not just the one at p; the count above covers
        // the rest.
        EXPECT_TRUE(StQueryLine(sight, {p.x, p.y - 300, p.z}, {p.x, p.y + 300, p.z}, 0, &t, 0)) << i;
    }
    StDestroy(sight);
    // The zones were handed the terrain, so they are destroyed before it.
    ZonesDestroy(zones);
    TerrainDestroy(terrain);
}
