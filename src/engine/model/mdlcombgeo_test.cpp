/*
 * Builds small part geosets, cloth records, clouds, emitters and planes in memory, runs the
 * geometry steps of the merge over them and compares the resulting model with values worked out by
 * hand. Most tests go through one fixture: geosets are filled, gathered into material sets, and
 * Run then calls the builders, hands out the numbers that the writers read, and calls the writers.
 * The sets, the transform remap and the destination model hang on one shared table, so the order
 * of those steps matters. Tests with several cases tear the fixture down and set it up again per
 * case. The last two tests call the group and list helpers directly.
 */
#include "engine/model/mdlcombine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "base/rtl/rtllog.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdltestlog.h"

using namespace MdlCombine;

namespace {

// Position takes 12 bytes, the group word 4, the normal 12 and one texture coordinate pair 8,
// which gives the stride of 36 below.
constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr uint32_t STRIDE = 36;

// The field order follows the vertex layout, but Add copies field by field to offsets 0, 12, 16
// and 28, so the layout does not depend on this struct's padding.
struct Vtx {
    float p[3];
    uint32_t group;
    float n[3];
    float uv[2];
};

// A part geoset built in memory: vertices of position, group, normal and one
// texture set.
struct TestGeoset {
    // Header stores pointers into these vectors. Adding to them afterwards may move their storage,
    // so a geoset must be complete before it is gathered.
    std::vector<uint8_t> verts;
    std::vector<uint16_t> idx[3];  // levels 1 and 2 empty: the level below
    // groups holds the number of transforms per vertex group, and bones holds those transforms one
    // group after another: groups {1, 2} with bones {2, 5, 3} means {2} and {5, 3}. seams holds
    // triples of vertex and two key words.
    std::vector<uint32_t> groups, bones, seams;
    uint32_t fvf = FVF, stride = STRIDE;
    MdlGeoset hdr;

    // Appends one vertex at the current stride. With a stride of 28 there is no room for texture
    // coordinates, so they are dropped rather than written past the end.
    void Add(const Vtx &v) {
        const size_t at = verts.size();
        verts.resize(at + stride);
        std::memcpy(verts.data() + at, v.p, 12);
        std::memcpy(verts.data() + at + 12, &v.group, 4);
        std::memcpy(verts.data() + at + 16, v.n, 12);
        if (stride > 28)
            std::memcpy(verts.data() + at + 28, v.uv, 8);
    }
    void Seam(uint32_t vertex, uint32_t key0, uint32_t key1) { seams.insert(seams.end(), {vertex, key0, key1}); }
    // Refills the header from the vectors at the time of the call and returns a pointer into this
    // object, which must therefore stay where it is as long as a set refers to it.
    const MdlGeoset *Header() {
        hdr.fvf = fvf;
        hdr.stride = stride;
        hdr.vertexCount = uint32_t(verts.size() / stride);
        hdr.vertices = verts.data();
        hdr.groupCount = uint32_t(groups.size());
        hdr.groups = groups.data();
        hdr.boneRefCount = uint32_t(bones.size());
        hdr.boneRefs = bones.data();
        hdr.seamCount = uint32_t(seams.size() / 3);
        hdr.seams = seams.data();
        // Levels are filled upwards because an empty one copies pointer and count from the level
        // below. With levels 1 and 2 both empty, level 2 gets level 0's list by way of level 1.
        for (int k = 0; k < 3; ++k) {
            // Level 0 counts as its own even when empty, so the fallback does not read index -1.
            const bool own = k == 0 || !idx[k].empty();
            hdr.indexes[k] = own ? idx[k].data() : hdr.indexes[k - 1];
            hdr.indexCount[k] = own ? uint32_t(idx[k].size()) : hdr.indexCount[k - 1];
        }
        return &hdr;
    }
};

// Copies through memcpy because the bytes being read need not be aligned for a float; ReadU does
// the same for words.
float ReadF(const uint8_t *p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
uint32_t ReadU(const uint8_t *p) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    return u;
}

// Expanded cloth record: one group of `transforms`, three locked vertices,
// one collider on `collider`, no reduced level.
std::vector<uint8_t> ClothRecord(const std::vector<uint32_t> &groupCounts, const std::vector<uint32_t> &transforms,
                                 uint32_t collider, uint32_t mtl = 0) {
    std::vector<uint8_t> r(MDL_CLOTH_EXPANDED_HEAD_BYTES, 0);
    // Fields are written by memcpy since some lie at odd places for their size, such as the 32-bit
    // index count at offset 22.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(r.data() + at, &v, 2); };
    // The two counts come straight from the arguments and are not checked against each other, so a
    // caller can build a record whose group counts do not add up to its transforms.
    put32(0, uint32_t(groupCounts.size()));
    put32(4, uint32_t(transforms.size()));
    put32(8, mtl);
    r[12] = 0x2;
    r[17] = 5;
    // This 16-bit field puts the 32-bit counts after it at offsets 22, 26 and 30.
    put16(20, 3);  // vertices
    put32(22, 3);  // indexes
    put32(26, 3);  // locks
    put32(30, 1);  // colliders
    // Grows the record by one word and writes it at the new end. The order of the calls below is
    // therefore the layout of the record: group counts, transforms, vertex words, positions,
    // indexes, collider.
    auto append32 = [&](uint32_t v) {
        r.resize(r.size() + 4);
        std::memcpy(r.data() + r.size() - 4, &v, 4);
    };
    for (uint32_t c : groupCounts)
        append32(c);
    for (uint32_t t : transforms)
        append32(t);
    for (int i = 0; i < 3; ++i)
        append32(0x10 + i);  // per-vertex words
    for (int i = 0; i < 9; ++i)
        append32(0);  // positions
    // Six bytes are three 16-bit indexes 0, 1, 2, low byte first.
    r.insert(r.end(), {0, 0, 1, 0, 2, 0});  // indexes: the collider starts unaligned
    // The collider is its transform followed by eight words. The words get recognisable values so
    // that a test can tell that the merge rewrites the transform and leaves the rest.
    append32(collider);
    for (int i = 0; i < 8; ++i)
        append32(0x40 + i);
    return r;
}

// Holds one merge at a time: the table, the destination it points to, and the sets and geosets it
// refers to by raw pointer.
class MdlCombGeoTest : public GrDeviceTest {
protected:
    // Also called from inside tests that run several cases, after TearDown and a fresh table.
    void SetUp() override {
        GrDeviceTest::SetUp();
        log = LogQueueCreate(0);
        dest = std::make_unique<CModelGeometry>();
        t.dest = dest.get();
        // The skeleton has sixteen bones, 0 to 15, so bone 16 is the first one beyond it.
        t.remap.resize(16);
    }
    // The release works through the table, so it comes before the destination goes and while the
    // sets still exist. Tests that restart the fixture keep to this by clearing sets and geos
    // after this call.
    void TearDown() override {
        ComboReleaseGeometry(&t);
        dest.reset();
        LogQueueDestroy(log);
        GrDeviceTest::TearDown();
    }
    // The fixture owns the set and the table gets a plain pointer. The position of the set in the
    // table is its number in the merge, so the order of the calls decides material indices and
    // which seam occurrence is first.
    ComboSet *NewSet(uint32_t fvf = FVF) {
        sets.push_back(std::make_unique<ComboSet>());
        ComboSet *s = sets.back().get();
        s->fvf = fvf;
        s->vertexSize = GrFvfGetVertexSize(fvf);
        // What is left after the 28 bytes of position, group and normal is pairs of 8 bytes: a
        // vertex of 36 bytes has one, a vertex of 28 has none.
        s->uvCount = (s->vertexSize - 28) / 8;
        t.sets.push_back(s);
        return s;
    }
    // Appending to a deque leaves references to its elements valid, so a test can hold several
    // geosets at once while the sets point at their headers.
    TestGeoset &NewGeoset() { return geos.emplace_back(); }
    // What the gathering does with a part geoset of the set.
    static void Gather(ComboSet *s, TestGeoset &g) {
        // The header is taken here, so anything a test changes in the geoset must be changed
        // before this call.
        const MdlGeoset *h = g.Header();
        s->geosets.push_back(h);
        s->vertexCount += h->vertexCount;
        // A level without its own list adds the count it took from below. Geosets of 6 and 6
        // indices, the second with 3 of its own at level 1, give 9 for that level.
        for (int k = 0; k < 3; ++k)
            s->indexCounts[k] += h->indexCount[k];
    }
    // The other steps of the merge as far as this side reads them: group
    // numbers, palette indices in bone order, material indices.
    void Run() {
        // The three builders come first because the numbering below reads the group flags and bone
        // usage they leave behind.
        ComboBuildGroups(&t);
        ComboBuildRuns(&t);
        ComboBuildSeamGroups(&t);
        // Only flagged groups get a number, counted separately per set in list order, so the
        // numbers have no gaps where a group is skipped.
        for (ComboSet *s : t.sets) {
            int32_t n = 0;
            for (GroupData *g = s->groupList; g; g = g->listNext)
                if (g->flags)
                    g->index = n++;
        }
        // Used bones get consecutive numbers in bone order and the others -1. With bones 1 and 3
        // used, bone 1 becomes 0 and bone 3 becomes 1.
        int32_t palette = 0;
        for (TransformRemap &r : t.remap)
            r.transform = r.usage == 1 ? palette++ : -1;
        // Starting at 10 keeps a material index from being mistaken for a set number in the
        // checks.
        for (size_t i = 0; i < t.sets.size(); ++i)
            t.sets[i]->mtlIndex = int32_t(10 + i);
        // The writers read the group numbers, palette indices and material indices, so they must
        // follow the three loops above.
        ComboWriteVertices(&t);
        ComboWriteIndices(&t);
        ComboCreateGeosets(&t);
        ComboWriteClouds(&t);
        ComboWriteCloths(&t);
    }
    // The handles lie level by level, with one entry per geoset in each: with two geosets, geoset
    // 1 at level 2 is entry 5.
    const GrGeosetData &Geo(uint32_t i, uint32_t level = 0) {
        return *IGrGeosetFromHandle(dest->m_geosets[size_t(level) * dest->m_geoCount + i])->m_data;
    }
    static const uint8_t *Vert(const GrGeosetData &d, uint32_t v) { return d.vertices.Ptr() + size_t(v) * d.stride; }
    static std::vector<uint16_t> Indices(const GrGeosetData &d) {
        return std::vector<uint16_t>(d.indices.Ptr(), d.indices.Ptr() + d.indices.Count());
    }
    // The transforms of output group g as palette indices.
    static std::vector<uint32_t> GroupTransforms(const GrGeosetData &d, uint32_t g) {
        // The transforms of the groups lie one after another, so the start is the sum of the
        // counts before g. With counts {1, 2}, group 1 starts at entry 1 and takes two.
        uint32_t at = 0;
        for (uint32_t k = 0; k < g; ++k)
            at += d.groupTransformCount[k];
        return std::vector<uint32_t>(d.transformIndex.Ptr() + at, d.transformIndex.Ptr() + at + d.groupTransformCount[g]);
    }
    // Valid after Run. A bone that is not used has transform -1, which turns into the largest
    // 32-bit value here and matches no real palette index.
    uint32_t Palette(uint32_t bone) const { return uint32_t(t.remap[bone].transform); }
    std::string Log() {
        std::string all;
        for (const std::string &l : MdlTestLogLines(log))
            all += l + "\n";
        return all;
    }

    HLogQueue log = nullptr;
    ComboTable t;
    std::unique_ptr<CModelGeometry> dest;
    // Held by pointer so that growing the vector does not move a set the table already points to.
    std::vector<std::unique_ptr<ComboSet>> sets;
    std::deque<TestGeoset> geos;
};

// Two parts meeting along a seam of ten vertices: part A's vertices on
// bone 1, part B's (slightly off, other normals) on bone 2; each part has two
// vertices of its own beyond the seam.
void SeamParts(TestGeoset &a, TestGeoset &b, float bUv) {
    // Both parts use the same keys, 100 + i and 7, for seam vertex i; that pairing, not the
    // positions, is what says the vertices belong together.
    for (TestGeoset *g : {&a, &b}) {
        const bool isB = g == &b;
        g->groups = {1};
        g->bones = {isB ? 2u : 1u};
        for (uint32_t i = 0; i < 10; ++i) {
            const float off = isB ? 0.001f : 0.0f;
            // Part A's normal is (0, 0, 1) and part B's (0, 1, 0), and B is shifted by 0.001 in x
            // and z, so a check can tell whose data a merged vertex carries.
            g->Add({{float(i) + off, 0, off}, 0, {0, isB ? 1.0f : 0.0f, isB ? 0.0f : 1.0f}, {0.1f * i, isB ? bUv : 0}});
            g->Seam(i, 100 + i, 7);
        }
        // These two become vertices 10 and 11. The triangles use 10 as their common corner; 11 is
        // in no triangle and still counts towards the vertex total.
        g->Add({{0, isB ? -1.0f : 1.0f, 0}, 0, {0, 0, 1}, {0, 0}});
        g->Add({{1, isB ? -1.0f : 1.0f, 0}, 0, {0, 0, 1}, {0, 0}});
        // Nine triangles (i, i + 1, 10) make 27 indices per part, with the part's own vertex at
        // each third place.
        for (uint16_t i = 0; i < 9; ++i)
            g->idx[0].insert(g->idx[0].end(), {i, uint16_t(i + 1), 10});
    }
}

TEST_F(MdlCombGeoTest, SeamOfTenVerticesWeldsWithinTexCoordTolerance) {
    // Texture coordinates within 1/256 weld; further apart they do not.
    for (const float bUv : {0.003f, 0.5f}) {
        SCOPED_TRACE(bUv);
        // The framework has already set the fixture up, so each case first takes it down. The
        // table is replaced before SetUp, which fills in its destination and remap.
        TearDown();
        geos.clear();
        sets.clear();
        t = ComboTable{};
        SetUp();
        ComboSet *s = NewSet();
        TestGeoset &a = NewGeoset(), &b = NewGeoset();
        SeamParts(a, b, bUv);
        Gather(s, a);
        Gather(s, b);
        Run();
        // 1/256 is about 0.0039, so a difference of 0.003 welds and 0.5 does not.
        const bool weld = bUv < 1.0f / 256;
        ASSERT_EQ(dest->m_geoCount, 1u);
        const GrGeosetData &d = Geo(0);
        // Welded, ten shared vertices and two own ones per part make 14; otherwise both parts keep
        // their 12, which makes 24.
        EXPECT_EQ(d.vertexCount, weld ? 14u : 24u);
        // Every seam vertex lies at part A's exact position with its normal;
        // B's triangles point at the same positions.
        const std::vector<uint16_t> idx = Indices(d);
        ASSERT_EQ(idx.size(), 54u);
        // Part A was gathered first, so its 27 indices come first and entry 27 + k is the matching
        // corner in part B.
        for (uint32_t k = 0; k < 27; ++k) {
            const uint8_t *va = Vert(d, idx[k]), *vb = Vert(d, idx[27 + k]);
            if (k % 3 == 2)
                continue;  // the parts' own vertices
            EXPECT_EQ(std::memcmp(va, vb, 12), 0) << k;
            EXPECT_EQ(std::memcmp(va + 16, vb + 16, 12), 0) << k;
            // Position and normal agree in both cases; welding shows only in whether the two
            // corners are the same vertex.
            EXPECT_EQ(idx[k] == idx[27 + k], weld) << k;
            EXPECT_EQ(ReadF(va + 16 + 8), 1.0f);  // A's normal
        }
        // Entry 3 opens the second triangle and is seam vertex 1. An x of exactly 1 and a z of 0
        // are part A's values; B's would be 1.001 and 0.001.
        EXPECT_EQ(ReadF(Vert(d, idx[3])), 1.0f);
        EXPECT_EQ(ReadF(Vert(d, idx[3]) + 8), 0.0f);
    }
}

// The first occurrence follows the order of sets, then geosets, not the vertex number within a
// geoset. Its position and normal go to the other occurrences, across sets as well.
TEST_F(MdlCombGeoTest, EverySetTakesThePositionOfTheFirstOccurrence) {
    // The key is met first in set 0, geoset 0 (its vertex 2), although
    // geoset 1 has it at vertex 0; set 1 meets it last.
    ComboSet *s0 = NewSet(), *s1 = NewSet();
    TestGeoset &g0 = NewGeoset(), &g1 = NewGeoset(), &g2 = NewGeoset();
    for (TestGeoset *g : {&g0, &g1, &g2}) {
        g->groups = {1};
        g->bones = {1};
        g->idx[0] = {0, 1, 2};
    }
    g0.Add({{0, 0, 0}, 0, {0, 0, 1}, {0, 0}});
    g0.Add({{0, 1, 0}, 0, {0, 0, 1}, {0, 0}});
    g0.Add({{5, 5, 5}, 0, {1, 0, 0}, {0.25f, 0}});  // first occurrence
    g0.Seam(2, 42, 43);
    g1.Add({{6, 6, 6}, 0, {0, 1, 0}, {0.75f, 0}});
    g1.Add({{0, 1, 0}, 0, {0, 0, 1}, {0, 0}});
    g1.Add({{0, 2, 0}, 0, {0, 0, 1}, {0, 0}});
    g1.Seam(0, 42, 43);
    // Same texture coordinates as the first occurrence, but in another set, whose geoset has
    // vertices of its own.
    g2.Add({{7, 7, 7}, 0, {0, -1, 0}, {0.25f, 0}});
    g2.Add({{0, 1, 0}, 0, {0, 0, 1}, {0, 0}});
    g2.Add({{0, 2, 0}, 0, {0, 0, 1}, {0, 0}});
    g2.Seam(0, 42, 43);
    Gather(s0, g0);
    Gather(s0, g1);
    Gather(s1, g2);
    Run();
    ASSERT_EQ(dest->m_geoCount, 2u);
    const float expectP[3] = {5, 5, 5}, expectN[3] = {1, 0, 0};
    // Set 0: the other texture coordinates keep their own vertex; set 1's
    // occurrence is its own vertex too, all at the first position.
    EXPECT_EQ(Geo(0).vertexCount, 6u);
    // Set 0's index list is g0's three entries followed by g1's, so entry 2 is g0's seam vertex
    // and entry 3 is g1's. In set 1 the seam vertex is entry 0.
    const uint16_t seamOf[3] = {Indices(Geo(0))[2], Indices(Geo(0))[3], Indices(Geo(1))[0]};
    EXPECT_NE(seamOf[0], seamOf[1]);
    for (int k = 0; k < 3; ++k) {
        const uint8_t *v = Vert(Geo(k < 2 ? 0 : 1), seamOf[k]);
        EXPECT_EQ(std::memcmp(v, expectP, 12), 0) << k;
        EXPECT_EQ(std::memcmp(v + 16, expectN, 12), 0) << k;
    }
}

// A seam vertex on transform 3 in part A and on 3 and 4 in part B.
struct UnionCase {
    // Whether an ordinary vertex, one outside the seam, also lies on transform 4. This decides if
    // 4 counts as used and may join the union.
    bool ordinaryUsesFour;
    std::vector<uint32_t> seamGroup;  // bones of the seam vertices' output group
};

// Part A's ordinary vertices use 3. Where B's ordinary vertices use 4, the union is {3, 4}; where
// they use 5, transform 4 occurs on the seam vertex alone, is dropped from the union and stays
// unused.
TEST_F(MdlCombGeoTest, SeamVerticesShareTheUnionOfTheirUsedTransforms) {
    for (const UnionCase &c : {UnionCase{true, {3, 4}}, UnionCase{false, {3}}}) {
        SCOPED_TRACE(c.ordinaryUsesFour);
        TearDown();
        geos.clear();
        sets.clear();
        t = ComboTable{};
        SetUp();
        ComboSet *s0 = NewSet(), *s1 = NewSet();
        TestGeoset &a = NewGeoset(), &b = NewGeoset();
        a.groups = {1};
        a.bones = {3};
        a.Add({{0, 0, 0}, 0, {0, 0, 1}, {0, 0}});
        a.Add({{1, 0, 0}, 0, {0, 0, 1}, {0, 0}});
        a.Add({{2, 0, 0}, 0, {0, 0, 1}, {0, 0}});
        a.Seam(2, 9, 9);
        a.idx[0] = {0, 1, 2};
        // B: group 0 = {4, 3} (stored unsorted), group 1 = {4} or {5}.
        b.groups = {2, 1};
        b.bones = {4, 3, c.ordinaryUsesFour ? 4u : 5u};
        b.Add({{2, 0, 0}, 0, {0, 0, 1}, {0, 0}});
        b.Add({{3, 0, 0}, 1, {0, 0, 1}, {0, 0}});
        b.Add({{4, 0, 0}, 1, {0, 0, 1}, {0, 0}});
        b.Seam(0, 9, 9);
        b.idx[0] = {0, 1, 2};
        Gather(s0, a);
        Gather(s1, b);
        Run();
        ASSERT_EQ(dest->m_geoCount, 2u);
        std::vector<uint32_t> expect;
        for (uint32_t bone : c.seamGroup)
            expect.push_back(Palette(bone));
        // The same union is expected in both sets, though the seam vertex has a different place in
        // each index list. Groups are compared by palette index because that is what the geoset
        // stores.
        for (uint32_t i = 0; i < 2; ++i) {
            const GrGeosetData &d = Geo(i);
            const uint16_t seamVertex = Indices(d)[i == 0 ? 2 : 0];
            EXPECT_EQ(GroupTransforms(d, ReadU(Vert(d, seamVertex) + 12)), expect) << i;
        }
        // A group left without vertices is not written: in set 1 the
        // ordinary group and the union remain, in set 0 the union only
        // (plus {3} when the union is {3, 4}).
        EXPECT_EQ(Geo(1).groupCount, 2u);
        // When the union is {3}, it is the same group as that of A's ordinary vertices, so one
        // group remains in set 0.
        EXPECT_EQ(Geo(0).groupCount, c.ordinaryUsesFour ? 2u : 1u);
        EXPECT_EQ(t.remap[4].usage, c.ordinaryUsesFour ? 1u : 0u);
    }
}

TEST_F(MdlCombGeoTest, SeamUnionKeepsFourTransformsAndLogsEachFurtherOne) {
    ComboSet *s = NewSet();
    // Five occurrences of one seam key on transforms 1..6 (all used by the
    // first vertex of each geoset); different texture coordinates keep them
    // apart.
    const std::vector<std::vector<uint32_t>> seamBones = {{1}, {2, 3}, {4}, {5, 6}, {1, 6}};
    for (size_t i = 0; i < seamBones.size(); ++i) {
        TestGeoset &g = NewGeoset();
        // Group 0 is bone 1 and group 1 is the row of the table, so the bone list is 1 followed by
        // that row.
        g.groups = {1, uint32_t(seamBones[i].size())};
        g.bones = {1};
        g.bones.insert(g.bones.end(), seamBones[i].begin(), seamBones[i].end());
        g.Add({{0, 0, 0}, 0, {0, 0, 1}, {0, 0}});
        g.Add({{1, 0, 0}, 1, {0, 0, 1}, {0, 0}});
        // The texture coordinates of the occurrences lie at least 1 apart, far beyond the weld
        // tolerance.
        g.Add({{2, 0, 0}, 1, {0, 0, 1}, {float(i), 0}});
        g.Seam(2, 1, 2);
        g.idx[0] = {0, 1, 2};
        Gather(s, g);
    }
    Run();
    // Vertex 1 of each geoset is ordinary, so all six transforms are used:
    // the union keeps 1, 2, 3, 4 and logs 5 and 6 once each.
    const std::string log = Log();
    size_t lines = 0;
    // Searching on from one past the last hit counts the occurrences of the message. Transform 6
    // is met twice, in the fourth and the fifth geoset, and is still expected in one line.
    for (size_t at = log.find("too many seam groups for combine"); at != std::string::npos;
         at = log.find("too many seam groups for combine", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;
    const GrGeosetData &d = Geo(0);
    const uint16_t seamVertex = Indices(d)[2];
    EXPECT_EQ(GroupTransforms(d, ReadU(Vert(d, seamVertex) + 12)),
              (std::vector<uint32_t>{Palette(1), Palette(2), Palette(3), Palette(4)}));
}

// No ordinary vertex uses bone 7, so the union of used transforms would be empty and leave the
// vertex without a group. It keeps its own group instead, and bone 7 becomes used.
TEST_F(MdlCombGeoTest, SeamOnUnusedTransformsKeepsItsGroupAndMarksIt) {
    ComboSet *s = NewSet();
    TestGeoset &g = NewGeoset();
    g.groups = {1, 1};
    g.bones = {1, 7};
    g.Add({{0, 0, 0}, 0, {0, 0, 1}, {0, 0}});
    g.Add({{1, 0, 0}, 0, {0, 0, 1}, {0, 0}});
    g.Add({{2, 0, 0}, 1, {0, 0, 1}, {0, 0}});
    g.Seam(2, 5, 5);
    g.idx[0] = {0, 1, 2};
    Gather(s, g);
    Run();
    EXPECT_EQ(t.remap[7].usage, 1u);
    const GrGeosetData &d = Geo(0);
    // Group {1} was created before {7}, so the vertices keep their order and the seam vertex is
    // still number 2.
    EXPECT_EQ(GroupTransforms(d, ReadU(Vert(d, 2) + 12)), std::vector<uint32_t>{Palette(7)});
}

TEST_F(MdlCombGeoTest, RunsAreWrittenGroupAfterGroupWithTheGroupIndex) {
    ComboSet *s = NewSet();
    TestGeoset &g = NewGeoset();
    g.groups = {1, 2};
    g.bones = {2, 5, 3};
    // Group words 1, 1, 0, 0, 1: two runs of group 1 and one of group 0.
    for (uint32_t i = 0; i < 5; ++i)
        g.Add({{float(i), 0, 0}, i == 2 || i == 3 ? 0u : 1u, {0, 0, 1}, {0, 0}});
    // The reordering sends vertices 0, 1, 2, 3, 4 to 2, 3, 0, 1, 4, which turns this list into the
    // one expected below.
    g.idx[0] = {0, 1, 2, 2, 3, 4};
    Gather(s, g);
    Run();
    const GrGeosetData &d = Geo(0);
    ASSERT_EQ(d.vertexCount, 5u);
    // Group {2} was created first: vertices 2, 3, then 0, 1, 4 of {3, 5}.
    const float expectX[5] = {2, 3, 0, 1, 4};
    const uint32_t expectGroup[5] = {0, 0, 1, 1, 1};
    for (uint32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(ReadF(Vert(d, v)), expectX[v]) << v;
        EXPECT_EQ(ReadU(Vert(d, v) + 12), expectGroup[v]) << v;
    }
    EXPECT_EQ(Indices(d), (std::vector<uint16_t>{2, 3, 0, 0, 1, 4}));
    // The group was stored as {5, 3} and comes out sorted by bone. Bones 2, 3 and 5 are palette 0,
    // 1 and 2, so the group reads 1, 2.
    EXPECT_EQ(GroupTransforms(d, 1), (std::vector<uint32_t>{Palette(3), Palette(5)}));
    EXPECT_EQ(dest->m_geoHdrs[0].mtlIndex, 10u);
}

TEST_F(MdlCombGeoTest, DetailLevelsTakeTheLevelBelowWhereAGeosetHasNoListOfItsOwn) {
    ComboSet *s = NewSet();
    TestGeoset &a = NewGeoset(), &b = NewGeoset();
    for (TestGeoset *g : {&a, &b}) {
        g->groups = {1};
        g->bones = {1};
        for (uint32_t i = 0; i < 4; ++i)
            g->Add({{float(i), 0, 0}, 0, {0, 0, 1}, {0, 0}});
        g->idx[0] = {0, 1, 2, 2, 1, 3};
    }
    // A: level 1 equal in count to level 0; B: its own level 1 and level 2.
    b.idx[1] = {0, 1, 3};
    // B's vertices follow A's four, so 4 is added to each of its indices: 3, 2, 1 becomes 7, 6, 5
    // in the expected level 2.
    b.idx[2] = {3, 2, 1, 0, 1, 2, 1, 2, 3};
    Gather(s, a);
    Gather(s, b);
    Run();
    EXPECT_EQ(Indices(Geo(0, 1)), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 7}));
    EXPECT_EQ(Indices(Geo(0, 2)), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 7, 6, 5, 4, 5, 6, 5, 6, 7}));
    // With one geoset per level, handles 0 and 1 are levels 0 and 1. Their lists differ, so they
    // must be different geosets.
    EXPECT_NE(IGrGeosetFromHandle(dest->m_geosets[0]), IGrGeosetFromHandle(dest->m_geosets[1]));
    // Levels 1 and 2 share level 0's vertices.
    EXPECT_EQ(Geo(0, 1).vertexCount, 8u);
}

// No level above 0 has a list of its own, so one geoset serves all three. The handles still
// differ, one per level.
TEST_F(MdlCombGeoTest, ThreeEqualLevelsAreThreeHandlesOfOneGeoset) {
    ComboSet *s = NewSet();
    TestGeoset &a = NewGeoset();
    a.groups = {1};
    a.bones = {1};
    for (uint32_t i = 0; i < 3; ++i)
        a.Add({{float(i), 0, 0}, 0, {0, 0, 1}, {0, 0}});
    a.idx[0] = {0, 1, 2};
    Gather(s, a);
    Run();
    ASSERT_EQ(dest->m_geosets.size(), 3u);
    EXPECT_NE(dest->m_geosets[0], dest->m_geosets[1]);
    EXPECT_NE(dest->m_geosets[1], dest->m_geosets[2]);
    EXPECT_EQ(IGrGeosetFromHandle(dest->m_geosets[0]), IGrGeosetFromHandle(dest->m_geosets[1]));
    EXPECT_EQ(IGrGeosetFromHandle(dest->m_geosets[0]), IGrGeosetFromHandle(dest->m_geosets[2]));
}

TEST_F(MdlCombGeoTest, ClothOnlySetHasNoGeosetButItsClothIsWritten) {
    ComboSet *geo = NewSet(), *cloth = NewSet();
    TestGeoset &a = NewGeoset();
    a.groups = {1};
    a.bones = {1};
    for (uint32_t i = 0; i < 3; ++i)
        a.Add({{float(i), 0, 0}, 0, {0, 0, 1}, {0, 0}});
    a.idx[0] = {0, 1, 2};
    Gather(geo, a);
    // The record carries material 99, which the merge must replace with the index of the set, here
    // 11 for the second set.
    const std::vector<uint8_t> rec = ClothRecord({2}, {7, 5}, 6, 99);
    cloth->cloths.push_back(rec.data());
    Run();
    EXPECT_EQ(dest->m_geoCount, 1u);
    EXPECT_EQ(dest->m_geoHdrs[0].mtlIndex, 10u);
    ASSERT_EQ(dest->m_clothCount, 1u);
    const uint8_t *c = dest->m_clothHdrs[0];
    // The first eight bytes are the group count and the transform total, which the merge leaves as
    // they were.
    EXPECT_EQ(std::memcmp(c, rec.data(), 8), 0);
    EXPECT_EQ(MdlRead32(c + 8), 11u);  // the set's material
    // One group count of 4 bytes lies between the head and the transforms.
    const size_t transformsAt = MDL_CLOTH_EXPANDED_HEAD_BYTES + 4;
    EXPECT_EQ(MdlRead32(c + transformsAt), Palette(7));
    EXPECT_EQ(MdlRead32(c + transformsAt + 4), Palette(5));
    // Skips two transforms (8 bytes), three vertex words (12), three positions (36) and three
    // 16-bit indexes (6).
    const size_t colliderAt = transformsAt + 8 + 12 + 36 + 6;
    EXPECT_EQ(MdlRead32(c + colliderAt), Palette(6));
    EXPECT_EQ(std::memcmp(c + colliderAt + 4, rec.data() + colliderAt + 4, 32), 0);
    EXPECT_EQ(t.remap[5].usage, 1u);
    EXPECT_EQ(t.remap[6].usage, 1u);
    EXPECT_EQ(t.remap[7].usage, 1u);
    // Bones 1, 5, 6 and 7 are used, so they are palette 0 to 3. The cloth's transforms and its
    // collider both count as use.
    EXPECT_EQ(Palette(5), 1u);  // bone 1 is palette 0
}

TEST_F(MdlCombGeoTest, ClothGroupsAreWrittenWithTheGeosetOfTheirSet) {
    ComboSet *s = NewSet();
    TestGeoset &a = NewGeoset();
    a.groups = {1};
    a.bones = {1};
    for (uint32_t i = 0; i < 3; ++i)
        a.Add({{float(i), 0, 0}, 0, {0, 0, 1}, {0, 0}});
    a.idx[0] = {0, 1, 2};
    Gather(s, a);
    const std::vector<uint8_t> rec = ClothRecord({1, 1}, {5, 7}, 5);
    s->cloths.push_back(rec.data());
    Run();
    // Groups in creation order: {5} (cloth, also the collider), {7}, {1}.
    const GrGeosetData &d = Geo(0);
    // The cloth's groups hold no vertices of the geoset and are written all the same, ahead of the
    // geoset's own group, whose vertices therefore carry group 2.
    ASSERT_EQ(d.groupCount, 3u);
    EXPECT_EQ(GroupTransforms(d, 0), std::vector<uint32_t>{Palette(5)});
    EXPECT_EQ(GroupTransforms(d, 1), std::vector<uint32_t>{Palette(7)});
    EXPECT_EQ(ReadU(Vert(d, 0) + 12), 2u);
}

// 16 bytes of an obstacle plane: its number.
std::vector<uint8_t> Plane(uint32_t n) {
    // The number in the first word is enough to tell afterwards which plane was kept.
    std::vector<uint8_t> p(MDL_PLANE_BYTES, 0);
    std::memcpy(p.data(), &n, 4);
    return p;
}

TEST_F(MdlCombGeoTest, CloudsAndEmittersAreWrittenAndTheEmittersOrderedByActionPoint) {
    ComboSet *s0 = NewSet(), *s1 = NewSet();
    // Set 0: cloud A on bone 3 with emitters e0, e1 and one plane; set 1:
    // cloud B on the root (-1) with emitter e2, cloud C on bone 0 with e3.
    auto cloud = [](int32_t bone, uint32_t emitters, uint32_t planes) {
        // Filling with 0xCC shows which bytes the merge leaves alone. The bone is at offset 4, and
        // the counts of the cloud's emitters and planes at 80 and 84.
        std::vector<uint8_t> c(MDL_CLOUD_BYTES, 0xCC);
        std::memcpy(c.data() + 4, &bone, 4);
        std::memcpy(c.data() + 80, &emitters, 4);
        std::memcpy(c.data() + 84, &planes, 4);
        return c;
    };
    std::vector<uint8_t> cA = cloud(3, 2, 1), cB = cloud(-1, 1, 0), cC = cloud(0, 1, 0);
    std::vector<std::vector<uint8_t>> e(4, std::vector<uint8_t>(MDL_EMITTER_BYTES, 0));
    // A tag in byte 40 lets an emitter be recognised after sorting.
    for (uint32_t i = 0; i < 4; ++i)
        e[i][40] = uint8_t(0xE0 + i);
    std::vector<uint8_t> plane = Plane(77);
    s0->clouds = {cA.data()};
    s0->emitters = {e[0].data(), e[1].data()};
    s0->emitterCloud = {0, 0};
    s0->planes = {plane.data()};
    s0->drags = {0.5f};
    s0->types = {2};
    s1->clouds = {cB.data(), cC.data()};
    s1->emitters = {e[2].data(), e[3].data()};
    // These cloud numbers count within the set. In the output set 1's clouds follow the one of set
    // 0, so 0 and 1 become 1 and 2.
    s1->emitterCloud = {0, 1};
    // One action point per emitter, in gathering order over the sets: e0 gets 4, e1 gets 1, e2
    // gets 3 and e3 gets 1.
    t.emitterActPtMap = {4, 1, 3, 1};
    t.remap[1].usage = 1;  // so that bone 3 is palette 1
    Run();
    EXPECT_EQ(t.remap[3].usage, 1u);
    EXPECT_EQ(t.remap[0].usage, 0u);  // bone 0 is not marked, nor rewritten
    ASSERT_EQ(dest->m_cloudCount, 3u);
    ASSERT_EQ(dest->m_emitterCount, 4u);
    ASSERT_EQ(dest->m_planeCount, 1u);
    const uint8_t *c = dest->m_sClouds;
    EXPECT_EQ(MdlReadI32(c + 4), int32_t(Palette(3)));
    EXPECT_EQ(MdlRead32(c + 8), 10u);
    EXPECT_EQ(MdlReadI32(c + MDL_CLOUD_BYTES + 4), -1);
    EXPECT_EQ(MdlRead32(c + MDL_CLOUD_BYTES + 8), 11u);
    // Bone 0 is written as 0 although its remap entry is -1 here, being unused; the root's -1 is
    // kept as well.
    EXPECT_EQ(MdlReadI32(c + 2 * MDL_CLOUD_BYTES + 4), 0);
    EXPECT_EQ(c[12], 0xCC);
    EXPECT_EQ(MdlRead32(dest->m_planes), 77u);
    EXPECT_EQ(dest->m_planeDrags[0], 0.5f);
    EXPECT_EQ(dest->m_planeTypes[0], 2u);
    // In gathering order in the block, with their action points.
    const uint8_t *eb = c + 3 * MDL_CLOUD_BYTES;
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(eb[MDL_EMITTER_BYTES * i + 40], 0xE0 + i);
        EXPECT_EQ(MdlRead32(eb + MDL_EMITTER_BYTES * i + 16), t.emitterActPtMap[i]);
    }
    // Sorted by action point: e1 (1), e3 (1), e2 (3), e0 (4).
    const uint8_t expectTag[4] = {0xE1, 0xE3, 0xE2, 0xE0};
    // Emitters with equal action points keep their gathering order, so e1 comes before e3. The
    // rank is the place among the emitters of the same cloud: e0 is second in cloud 0, after e1,
    // and gets 1.
    const uint8_t expectCloud[4] = {0, 2, 1, 0};
    const uint8_t expectRank[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dest->m_emitters[MDL_EMITTER_BYTES * i + 40], expectTag[i]) << i;
        EXPECT_EQ(dest->m_emitterCloud[i], expectCloud[i]) << i;
        EXPECT_EQ(dest->m_emitterRank[i], expectRank[i]) << i;
    }
}

TEST_F(MdlCombGeoTest, SetPastSixtyFiveThousandVerticesLeavesTheOverflowingGeosetOut) {
    // 40,000 + 25,535 fit and leave no room for the third geoset; with one
    // vertex more the second is left out instead (no index wraps) and the
    // third fits.
    for (const uint32_t second : {25535u, 25536u}) {
        SCOPED_TRACE(second);
        TearDown();
        geos.clear();
        sets.clear();
        t = ComboTable{};
        SetUp();
        ComboSet *s = NewSet();
        for (const uint32_t n : {40000u, second, 3u}) {
            TestGeoset &g = NewGeoset();
            g.groups = {1};
            g.bones = {1};
            // The zero fill gives each vertex group 0. The vertex number is then written over the
            // first position word, so a merged vertex can be traced back to its source.
            g.verts.resize(size_t(n) * STRIDE);
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(g.verts.data() + size_t(i) * STRIDE, &i, 4);
            // The last vertex is indexed on purpose: in the full set it becomes 40000 + 25534 =
            // 65534, which still fits 16 bits.
            g.idx[0] = {0, 1, uint16_t(n - 1)};
            Gather(s, g);
        }
        Run();
        const bool fits = second == 25535;
        const GrGeosetData &d = Geo(0);
        // 40000 + 25535 is exactly 65535. With 25536 the second geoset is skipped and the third
        // still goes in, giving 40003.
        EXPECT_EQ(d.vertexCount, fits ? 65535u : 40003u);
        EXPECT_EQ(Indices(d), (std::vector<uint16_t>{0, 1, 39999, 40000, 40001, uint16_t(fits ? 65534 : 40002)}));
        EXPECT_EQ(ReadU(Vert(d, Indices(d).back())), fits ? 25534u : 2u);
        const std::string log = Log();
        EXPECT_NE(log.find(fits ? "geoset 2 of a material set left out: more than 65535 vertices"
                                : "geoset 1 of a material set left out: more than 65535 vertices"),
                  std::string::npos)
            << log;
    }
}

// Part data that would stop the merge: the geoset is left out with a log
// line, the good one is merged.
struct BadGeoset {
    // Names the case in a failure; logged is a piece of the line the merge must write for it.
    const char *what;
    const char *logged;
    // Changes a good geoset in one respect. A plain function pointer is enough because the lambdas
    // capture nothing.
    void (*spoil)(TestGeoset &g);
};

TEST_F(MdlCombGeoTest, UnfitGeosetsAreLeftOutAndLogged) {
    // The cases are chosen so that other rules still hold. The empty group comes with counts {0,
    // 1} for one bone, which add up, bone 16 is the first beyond sixteen, and the bad index sits
    // in level 1 to show that the upper levels are checked too.
    const BadGeoset cases[] = {
        {"five transforms", "more than four",
         [](TestGeoset &g) {
             // Five bones for a count of five: the counts agree, and the limit of four transforms
             // is what fails.
             g.groups = {5};
             g.bones = {1, 2, 3, 4, 5};
         }},
        {"no transforms", "no or more than four", [](TestGeoset &g) { g.groups = {0, 1}; }},
        {"counts", "do not add up", [](TestGeoset &g) { g.bones = {1, 2}; }},
        {"bone", "beyond the skeleton", [](TestGeoset &g) { g.bones = {16}; }},
        {"vertex group", "vertex group beyond", [](TestGeoset &g) { std::memset(g.verts.data() + 12, 1, 1); }},
        {"seam order", "seam entries",
         [](TestGeoset &g) {
             // Both vertices exist; it is their descending order that makes the seam entries
             // unfit.
             g.Seam(1, 1, 1);
             g.Seam(0, 2, 2);
         }},
        {"seam beyond", "seam entries", [](TestGeoset &g) { g.Seam(3, 1, 1); }},
        {"index", "index beyond", [](TestGeoset &g) { g.idx[1] = {0, 1, 3}; }},
    };
    for (const BadGeoset &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        geos.clear();
        sets.clear();
        t = ComboTable{};
        SetUp();
        ComboSet *s = NewSet();
        for (int k = 0; k < 2; ++k) {
            TestGeoset &g = NewGeoset();
            g.groups = {1};
            g.bones = {1};
            // The x position is the number of the geoset, so a value of 1 in the result proves
            // that the second one was kept.
            for (uint32_t i = 0; i < 3; ++i)
                g.Add({{float(k), 0, 0}, 0, {0, 0, 1}, {0, 0}});
            g.idx[0] = {0, 1, 2};
            // Must come before Gather, which copies the counts into the header and the set.
            if (k == 0)
                c.spoil(g);
            Gather(s, g);
        }
        Run();
        // The totals gathered for the set included the bad geoset, so 3 vertices and 3 indices
        // also show that its share was taken out again.
        ASSERT_EQ(dest->m_geoCount, 1u);
        EXPECT_EQ(Geo(0).vertexCount, 3u);
        EXPECT_EQ(ReadF(Vert(Geo(0), 0)), 1.0f);
        EXPECT_EQ(Geo(0).indices.Count(), 3u);
        const std::string log = Log();
        EXPECT_NE(log.find("geoset 0 of a material set left out"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(MdlCombGeoTest, SeamsWithoutTextureCoordinatesLeaveTheGeosetOutAndAnEmptySetHasNoGeoset) {
    // This format is 28 bytes with no texture pair, so the set's uvCount is 0 and a seam entry
    // makes the geoset unfit.
    constexpr uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    ComboSet *s = NewSet(fvf);
    TestGeoset &g = NewGeoset();
    g.fvf = fvf;
    g.stride = 28;
    g.groups = {1};
    g.bones = {1};
    for (uint32_t i = 0; i < 3; ++i)
        g.Add({{float(i), 0, 0}, 0, {0, 0, 1}, {0, 0}});
    g.idx[0] = {0, 1, 2};
    g.Seam(0, 1, 1);
    Gather(s, g);
    Run();
    EXPECT_EQ(dest->m_geoCount, 0u);
    // Gathering had counted 3 vertices; leaving out the one geoset brings the set to 0, and a set
    // without vertices gets no geoset.
    EXPECT_EQ(s->vertexCount, 0u);
    EXPECT_NE(Log().find("without texture coordinates"), std::string::npos);
}

TEST_F(MdlCombGeoTest, UnfitClothsAndCloudsAreLeftOutWithTheirEmittersAndPlanes) {
    ComboSet *s = NewSet();
    const std::vector<uint8_t> bad = ClothRecord({1, 1}, {5, 6, 7}, 5);   // counts 2 for 3 transforms
    const std::vector<uint8_t> far = ClothRecord({1}, {5}, 20);           // collider beyond the skeleton
    const std::vector<uint8_t> good = ClothRecord({1}, {8}, 8);
    s->cloths = {bad.data(), far.data(), good.data()};
    std::vector<uint8_t> c0(MDL_CLOUD_BYTES, 0), c1(MDL_CLOUD_BYTES, 0);
    const int32_t badBone = 40, goodBone = 2;
    const uint32_t one = 1;
    std::memcpy(c0.data() + 4, &badBone, 4);
    std::memcpy(c1.data() + 4, &goodBone, 4);
    // One emitter and one plane per cloud. Planes carry no cloud number, so they are matched by
    // these counts in order, and p0 belongs to the first cloud.
    for (std::vector<uint8_t> *c : {&c0, &c1}) {
        std::memcpy(c->data() + 80, &one, 4);
        std::memcpy(c->data() + 84, &one, 4);
    }
    // Filled with a different byte each, so the first byte tells which emitter remained.
    std::vector<uint8_t> e0(MDL_EMITTER_BYTES, 0xA0), e1(MDL_EMITTER_BYTES, 0xA1);
    std::vector<uint8_t> p0 = Plane(100), p1 = Plane(101);
    s->clouds = {c0.data(), c1.data()};
    s->emitters = {e0.data(), e1.data()};
    s->emitterCloud = {0, 1};
    s->planes = {p0.data(), p1.data()};
    s->drags = {0.25f, 0.75f};
    s->types = {1, 3};
    t.emitterActPtMap = {6};  // the merge sees the emitters that remain
    Run();
    ASSERT_EQ(dest->m_clothCount, 1u);
    EXPECT_EQ(MdlRead32(dest->m_clothHdrs[0] + MDL_CLOTH_EXPANDED_HEAD_BYTES + 4), Palette(8));
    ASSERT_EQ(dest->m_cloudCount, 1u);
    ASSERT_EQ(dest->m_emitterCount, 1u);
    EXPECT_EQ(MdlReadI32(dest->m_sClouds + 4), int32_t(Palette(2)));
    EXPECT_EQ(dest->m_emitters[0], 0xA1);
    // The kept emitter belonged to cloud 1, which is cloud 0 once the unfit one is gone.
    EXPECT_EQ(dest->m_emitterCloud[0], 0);
    ASSERT_EQ(dest->m_planeCount, 1u);
    EXPECT_EQ(MdlRead32(dest->m_planes), 101u);
    EXPECT_EQ(dest->m_planeDrags[0], 0.75f);
    EXPECT_EQ(dest->m_planeTypes[0], 3u);
    // Bone 5 occurs only in the two rejected cloths. A rejected cloth must not mark bones as used,
    // or they would take up palette entries.
    EXPECT_EQ(t.remap[5].usage, 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("cloth 0 of a material set left out: group transform counts do not add up"), std::string::npos)
        << log;
    EXPECT_NE(log.find("cloth 1 of a material set left out: a collider transform beyond"), std::string::npos) << log;
    EXPECT_NE(log.find("cloud 0 of a material set left out"), std::string::npos) << log;
}

TEST(MdlCombGeoGroups, GroupsAreFoundByTheirSortedTransforms) {
    ComboSet s;
    // a and b are the same set in different order, and five is one over the limit of four.
    const uint32_t a[] = {4, 3}, b[] = {3, 4}, c[] = {3}, five[] = {1, 2, 3, 4, 5};
    GroupData *ga = GroupFindOrCreate(&s, a, 2);
    ASSERT_NE(ga, nullptr);
    EXPECT_EQ(GroupFindOrCreate(&s, b, 2), ga);
    EXPECT_EQ(ga->transforms[0], 3u);
    EXPECT_EQ(ga->key, GroupKey(b, 2));
    // The key takes in the sorted transforms one by one, by exclusive or and then a shift: 3 gives
    // 24, 24 with 4 is 28, and shifted again 224.
    EXPECT_EQ(GroupKey(b, 2), ((3u << 3) ^ 4u) << 3);
    GroupData *gc = GroupFindOrCreate(&s, c, 1);
    EXPECT_NE(gc, ga);
    // Too many transforms give null, and the counts below show that the set was left unchanged.
    EXPECT_EQ(GroupFindOrCreate(&s, five, 5), nullptr);
    EXPECT_EQ(s.groupCount, 2u);
    // The total counts transforms per group, two for {3, 4} and one for {3}, and the repeated
    // lookup added nothing.
    EXPECT_EQ(s.transformTotal, 3u);
    EXPECT_EQ(s.groupList, ga);
    EXPECT_EQ(ga->listNext, gc);
    // The release takes a table, so the set is put into one for this purpose.
    ComboTable t;
    t.sets.push_back(&s);
    ComboReleaseGeometry(&t);
}

// The links are inside the elements, so removal needs no search. The middle, the tail and the last
// remaining element are taken out in turn, because each changes different ends of the list.
TEST(MdlCombGeoGroups, CopyVertexListsUnlinkFromAnyPosition) {
    CopyVertex v[3];
    CopyVertexList list;
    for (CopyVertex &cv : v)
        ListAppend(&list, &cv);
    ListRemove(&list, &v[1]);
    EXPECT_EQ(list.head, &v[0]);
    EXPECT_EQ(v[0].next, &v[2]);
    EXPECT_EQ(v[2].prev, &v[0]);
    ListRemove(&list, &v[2]);
    EXPECT_EQ(list.tail, &v[0]);
    ListRemove(&list, &v[0]);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

}  // namespace
