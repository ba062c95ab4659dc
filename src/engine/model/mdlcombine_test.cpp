/*
 * Checks how several part geometries are merged over one skeleton into a single destination model.
 * Most tests edit an MdlExpGeometry, load it, and gather the loaded parts into a table whose sets
 * group geosets, clouds and cloths by material. Tests that look at the written tables then run
 * ComboWritePaths, ComboAssignMaterials and ComboWriteMaterials in that order and read the table's
 * destination. The last fixture runs ModelCombine as a whole and also looks at what it does to the
 * skeleton, which the merge edits in place. Refused data is expected to show up as text in a log
 * queue that each test creates and destroys.
 */
#include "engine/model/mdlcombine.h"

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlcombtest.h"
#include "engine/model/testsupport/mdltestlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace MdlCombine;

namespace {

// Layer flag bits as the file writes them.
constexpr uint16_t FILE_LAYER_NO_TEXTURE = 0x10;
// A layer whose hash is not zero needs this bit as well, or its material is left out of the merge.
constexpr uint16_t FILE_LAYER_TRANSFORM = 0x40;

// Gives each test its own log queue and skeleton. A fresh skeleton matters because writing the
// materials can shorten its list of texture animations.
class MdlCombineTest : public ::testing::Test {
protected:
    void SetUp() override { log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(log); }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }
    // Looks for part of a message, so the expected text can leave out names and numbers that vary
    // with the case.
    bool Logged(const std::string &part) {
        std::vector<std::string> lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.find(part) != std::string::npos; });
    }
    // Sums over the sets, so a geoset that was left out lowers the total no matter how the
    // remaining ones are spread. Two geosets give 2 whether they share a set or have one each.
    static uint32_t GeosetTotal(const ComboTable &t) {
        uint32_t n = 0;
        for (const ComboSet *s : t.sets)
            n += uint32_t(s->geosets.size());
        return n;
    }
    // The path of a texture named by a part file outside the archive.
    static std::u16string Joined(const char16_t *file, const char16_t *name) {
        // The expected path is built with the path library itself, so the comparison does not
        // depend on which separator it writes. Both buffers hold 260 units, the size passed to the
        // calls.
        char16_t dir[260], out[260];
        PathGetDir(dir, file, 260);
        PathJoin(out, dir, name, 260);
        return out;
    }
    HLogQueue log = nullptr;
    // Each number is a bone's parent index plus one, with 0 for the root: bones 1 and 2 are both
    // children of bone 0. Bone 3 is therefore the first number out of range. The 2 is the count of
    // visibility tracks, so a third visibility list has no track to go to.
    MdlCombTestSkeleton skel{{0, 1, 1}, 2};
};

// Two parts land in one set only when their raw material records, their visibility and their files
// agree. Each row after the first changes one of these in the second part and expects a second
// set.
TEST_F(MdlCombineTest, EqualMaterialsShareOneSet) {
    struct Case {
        const char *name;
        // Edits the second part only; the first is loaded unchanged with the helper's default
        // textures.
        std::function<void(MdlExpGeometry *)> second;
        std::vector<std::u16string> secondTextures;
        size_t sets;
    };
    const Case cases[] = {
        {"equal records and files", [](MdlExpGeometry *) {}, {u"t0", u"t1"}, 1},
        {"another visibility track", [](MdlExpGeometry *g) { g->visLists = {{0, 0}}; }, {u"t0", u"t1"}, 2},
        // The same file at another position of the part's list: the raw path words differ.
        {"same file, other list position", [](MdlExpGeometry *g) { g->layers[0].slot = 1; }, {u"t1", u"t0"}, 2},
        {"another file", [](MdlExpGeometry *g) { g->layers[0].slot = 1; }, {u"t0", u"t1"}, 2},
        {"another texture operation", [](MdlExpGeometry *g) { g->layers[0].op = 2; }, {u"t0", u"t1"}, 2},
        {"another material mode", [](MdlExpGeometry *g) { g->materials[0].mode = 3; }, {u"t0", u"t1"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdlExpGeometry b = MdlCombTestPart();
        c.second(&b);
        auto pa = MdlCombTestLoadPart(MdlCombTestPart());
        auto pb = MdlCombTestLoadPart(b, c.secondTextures);
        MdlCombTestTable tb(&skel.s);
        tb.Gather({pa.get(), pb.get()});
        // Asserted rather than expected, because the lines below index sets[0].
        ASSERT_EQ(tb.t.sets.size(), c.sets);
        EXPECT_EQ(GeosetTotal(tb.t), 2u);
        // Each part brings one geoset of 3 vertices and 3 indices. In a shared set they add up to
        // 3 + 3 = 6; otherwise the first set holds the first part's 3 alone.
        EXPECT_EQ(tb.t.sets[0]->vertexCount, c.sets == 1 ? 6u : 3u);
        EXPECT_EQ(tb.t.sets[0]->indexCounts[0], c.sets == 1 ? 6u : 3u);
        EXPECT_EQ(tb.t.layeredMtlCount, c.sets);
    }
    // The same file at another position resolves to one merged path.
    auto pa = MdlCombTestLoadPart(MdlCombTestPart());
    MdlExpGeometry b = MdlCombTestPart();
    // Slot 1 of the list t1, t0 is t0, the same file that the first part names through slot 0.
    b.layers[0].slot = 1;
    auto pb = MdlCombTestLoadPart(b, {u"t1", u"t0"});
    MdlCombTestTable tb(&skel.s);
    tb.Gather({pa.get(), pb.get()});
    ASSERT_EQ(tb.t.sets.size(), 2u);
    // Sets are told apart by the raw slot numbers, but paths are registered by file. The two sets
    // therefore stay separate while pointing at one path entry.
    EXPECT_EQ(tb.t.sets[0]->texPathIndex, tb.t.sets[1]->texPathIndex);
    EXPECT_EQ(tb.t.texPathCount, 1u);
}

// The same rule for binary materials: the position in the material file list, the texture slot,
// the constant's track key and the UV animation hash all take part in the comparison, as does the
// file's name without regard to case.
TEST_F(MdlCombineTest, EqualBinaryMaterialsShareOneSet) {
    auto part = [] {
        MdlExpGeometry g;
        g.binaryMaterials = {MdlExpBinaryMaterial{0, 0, 0, 1, 1, 1}};
        g.binaryLayers = {MdlExpLayer{}};
        g.consts = {MdlExpConst{0x4, 0x101, "glow"}};
        g.refFlags = {0};
        g.refHashes = {4};
        g.geosets.push_back(MdlCombTestGeoset(0, 0));
        return g;
    };
    // The second part gets its own list of material files in amats. In the second row index 1 of
    // x, m0 names the same file as the first part does, yet the different index is enough to keep
    // the sets apart.
    struct Case {
        const char *name;
        std::function<void(MdlExpGeometry *)> second;
        std::vector<std::u16string> amats;
        size_t sets;
    };
    const Case cases[] = {
        {"equal records and files", [](MdlExpGeometry *) {}, {u"M0"}, 1},
        {"same material file, other list position", [](MdlExpGeometry *g) { g->binaryMaterials[0].amat = 1; },
         {u"x", u"m0"}, 2},
        {"another material file", [](MdlExpGeometry *) {}, {u"m1"}, 2},
        {"another texture", [](MdlExpGeometry *g) { g->binaryLayers[0].slot = 1; }, {u"m0"}, 2},
        {"another constant track", [](MdlExpGeometry *g) { g->consts[0].key = 0x102; }, {u"m0"}, 2},
        {"another UV animation", [](MdlExpGeometry *g) { g->refHashes = {5}; }, {u"m0"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdlExpGeometry b = part();
        c.second(&b);
        auto pa = MdlCombTestLoadPart(part());
        auto pb = MdlCombTestLoadPart(b, {u"t0", u"t1"}, u"", c.amats);
        MdlCombTestTable tb(&skel.s);
        tb.Gather({pa.get(), pb.get()});
        // Each part has one binary material with one constant, so the counts of sets, materials
        // and constants move together: 1 when shared, 2 when not.
        EXPECT_EQ(tb.t.sets.size(), c.sets);
        EXPECT_EQ(tb.t.binaryMtlCount, c.sets);
        EXPECT_EQ(tb.t.binaryMtlConstCount, c.sets);
    }
}

// Five parts give four paths. Parts 1 and 2 differ only in letter case within one folder, part 3
// has the same name in another folder, part 4 comes from the archive and gets no folder, and part
// 5 names a full path that is kept as it is.
TEST_F(MdlCombineTest, TexturePathsIgnoreCaseAndKeepFolders) {
    char16_t archived[3];
    BuildArchiveFilePath(0x1234, archived);
    auto p1 = MdlCombTestLoadPart(MdlCombTestPart(), {u"Skin.dds"}, u"C:\\art\\a\\p1.mdl");
    auto p2 = MdlCombTestLoadPart(MdlCombTestPart(), {u"SKIN.DDS"}, u"C:\\art\\a\\p2.mdl");
    auto p3 = MdlCombTestLoadPart(MdlCombTestPart(), {u"skin.dds"}, u"C:\\art\\b\\p3.mdl");
    auto p4 = MdlCombTestLoadPart(MdlCombTestPart(), {u"skin.dds"}, archived);
    auto p5 = MdlCombTestLoadPart(MdlCombTestPart(), {u"C:\\tex\\x.dds"}, u"C:\\art\\b\\p5.mdl");
    MdlCombTestTable tb(&skel.s);
    // The order of the parts decides the order of the names checked below, and also whose spelling
    // is kept for a path that two parts share.
    tb.Gather({p1.get(), p2.get(), p3.get(), p4.get(), p5.get()});
    // Gathering only registers the paths in the table; this step writes them to the destination's
    // name list.
    ComboWritePaths(&tb.t);
    const MdlNameList &names = tb.dest.m_baseTexNames;
    ASSERT_EQ(names.count, 4u);
    EXPECT_EQ(std::u16string(names.names[0]), Joined(u"C:\\art\\a\\p1.mdl", u"Skin.dds"));  // first registration's case
    EXPECT_EQ(std::u16string(names.names[1]), Joined(u"C:\\art\\b\\p3.mdl", u"skin.dds"));
    EXPECT_EQ(std::u16string(names.names[2]), u"skin.dds");  // archive parts have no folder
    EXPECT_EQ(std::u16string(names.names[3]), u"C:\\tex\\x.dds");
    // Parts 1 and 2 are one material on one file.
    ASSERT_EQ(tb.t.sets.size(), 4u);
    EXPECT_EQ(tb.t.sets[0]->geosets.size(), 2u);
}

// Texture words keep 7 bits of path index, 0x7F meaning no file.
TEST_F(MdlCombineTest, MaterialsPastThe127thTexturePathAreLeftOut) {
    // Holds the loaded parts until the end of the test, because Gather is handed bare pointers and
    // does not own them.
    std::vector<std::unique_ptr<CModelGeometry>> owned;
    std::vector<CModelGeometry *> parts;
    // Each part names a file of its own, so every one asks for a new path. Paths 0 to 126 fit; the
    // parts with tex127, tex128 and tex129 are left out, 130 - 127 = 3.
    for (int i = 0; i < 130; ++i) {
        std::u16string name = u"tex";
        for (char c : std::to_string(i))
            name += char16_t(c);
        owned.push_back(MdlCombTestLoadPart(MdlCombTestPart(), {name}));
        parts.push_back(owned.back().get());
    }
    MdlCombTestTable tb(&skel.s);
    tb.Gather(parts);
    ComboWritePaths(&tb.t);
    ComboAssignMaterials(&tb.t);
    ComboWriteMaterials(&tb.t);
    EXPECT_EQ(tb.t.sets.size(), 127u);
    ASSERT_EQ(tb.dest.m_baseTexNames.count, 127u);
    EXPECT_EQ(std::u16string(tb.dest.m_baseTexNames.names[126]), u"tex126");
    // The highest index that can be written is 126, as 127 (0x7F) already means no file.
    EXPECT_EQ(tb.dest.m_layeredMtls.texSlot.back(), 126u);
    const std::vector<std::string> lines = Lines();
    // One message for each of the three parts left out, not one for the whole merge.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("more than 127 texture paths"), std::string::npos);
}

// A blit slot has one path for the whole merged model. The first material to use the slot sets it,
// and later materials on that slot take it over whatever file they name themselves.
TEST_F(MdlCombineTest, BlitSlotPathComesFromTheFirstMaterialUsingIt) {
    // Blit byte 3 names slot 2.
    MdlExpGeometry a = MdlCombTestPart();
    // The blit bytes of the layers are set together with this flag, and the merged table is
    // expected to carry the flag on.
    a.blitSlotFlag = 1;
    a.layers[0].blit = 3;
    MdlExpGeometry b = a;
    // Without this change the two materials would have equal blit and slot values and differ only
    // by file; the other mode makes them separate sets for a reason that has nothing to do with
    // the texture.
    b.materials[0].mode = 3;  // another material on the same slot
    auto pa = MdlCombTestLoadPart(a, {u"first.dds"});
    auto pb = MdlCombTestLoadPart(b, {u"second.dds"});
    MdlCombTestTable tb(&skel.s);
    tb.Gather({pa.get(), pb.get()});
    ComboWritePaths(&tb.t);
    ComboAssignMaterials(&tb.t);
    ComboWriteMaterials(&tb.t);
    ASSERT_EQ(tb.t.sets.size(), 2u);
    // Path 0 is first.dds. The second material also samples slot 2, so second.dds is not
    // registered: the name list has one entry and both texture words are 0.
    EXPECT_EQ(tb.t.blitSlotPath[2], 0);
    EXPECT_EQ(tb.t.blitSlotUsedCount, 1u);
    ASSERT_EQ(tb.dest.m_baseTexNames.count, 1u);
    EXPECT_EQ(std::u16string(tb.dest.m_baseTexNames.names[0]), u"first.dds");
    EXPECT_EQ(tb.dest.m_layeredMtls.blitSlotFlag, 1u);
    EXPECT_EQ(tb.dest.m_layeredMtls.texSlot, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(tb.dest.m_layeredMtls.blitSlot, (std::vector<uint32_t>{2, 2}));
}

// With flag 0x10 set, whatever uses a material that samples an empty blit slot is dropped, and
// silently, as the log stays empty. Without the flag the same part is merged whole.
TEST_F(MdlCombineTest, BlitFilterLeavesOutGeometryOfUnboundSlots) {
    // Material 0 samples slot 2 (unbound), material 1 slot 0 (bound), material 2 no slot.
    MdlExpGeometry g;
    g.blitSlotFlag = 1;
    g.materials.assign(3, MdlExpMaterial{});
    g.layers.assign(3, MdlExpLayer{});
    g.layers[0].blit = 3;
    g.layers[1].blit = 1;
    g.layers[2].blit = 0;
    for (uint16_t m = 0; m < 3; ++m)
        g.geosets.push_back(MdlCombTestGeoset(m, 0));
    // Of the two clouds, one uses material 0 and the other material 2; of the two cloths, one uses
    // material 0 and the other material 1. Material 0 is the one on the unbound slot, so the
    // filter takes one of each.
    g.clouds = {MdlExpCloud{-1, 0}, MdlExpCloud{-1, 2}};
    g.emitters = {MdlExpEmitter{}, MdlExpEmitter{}};
    g.cloths = {MdlCombTestCloth(0, 1), MdlCombTestCloth(1, 1)};
    auto part = MdlCombTestLoadPart(g);
    int fake = 0;
    // Slot 0 gets the address of a local variable so that it is not null. The other entries are
    // null, since an initialiser list shorter than the array zeroes the rest.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {reinterpret_cast<HGrTexture>(&fake)};

    for (uint32_t flags : {0u, 0x10u}) {
        SCOPED_TRACE(flags);
        MdlCombTestTable tb(&skel.s, flags);
        // Must be set before Gather, which decides there what to leave out.
        tb.t.blitTexs = blits;
        tb.Gather({part.get()});
        // Three materials, of which the filter drops the one on slot 2. The materials on slot 0
        // and on no slot stay.
        const size_t kept = flags ? 2 : 3;
        ASSERT_EQ(tb.t.sets.size(), kept);
        EXPECT_EQ(GeosetTotal(tb.t), kept);
        size_t clouds = 0, cloths = 0;
        for (const ComboSet *s : tb.t.sets) {
            clouds += s->clouds.size();
            cloths += s->cloths.size();
        }
        EXPECT_EQ(clouds, flags ? 1u : 2u);
        EXPECT_EQ(cloths, flags ? 1u : 2u);
        EXPECT_TRUE(Lines().empty());
    }
}

// A part must match the skeleton in both its model signature and its visibility signature. A part
// that fails either is passed over without a message: its result is 0 and neither its geosets nor
// its class flags reach the destination.
TEST_F(MdlCombineTest, PartsOfAnotherSkeletonAreSkipped) {
    // The copies are taken before a's class flags are set, so 0x21 belongs to a alone and can be
    // recognised in the results.
    MdlExpGeometry a = MdlCombTestPart(), otherModel = a, otherVis = a;
    a.classFlags = 0x21;
    otherModel.modelSignature = 7;
    otherModel.classFlags = 0x100;
    otherVis.visSignature = 7;
    auto pa = MdlCombTestLoadPart(a), pm = MdlCombTestLoadPart(otherModel), pv = MdlCombTestLoadPart(otherVis);

    MdlCombTestTable tb(&skel.s, 0x4);
    // The accepted part stands between the two skipped ones, which shows that results keep the
    // order of the input and are not packed together.
    tb.Gather({pm.get(), pa.get(), pv.get()});
    EXPECT_EQ(tb.results, (std::vector<uint32_t>{0, 0x21, 0}));
    EXPECT_EQ(tb.dest.m_classFlags, 0x21u);
    EXPECT_EQ(tb.t.sets.size(), 1u);
    EXPECT_EQ(GeosetTotal(tb.t), 1u);
    EXPECT_TRUE(Lines().empty());

    // Only skipped parts: nothing at all.
    MdlCombTestTable none(&skel.s);
    // The later steps still run on a table without any sets and must leave empty tables behind.
    none.Gather({pm.get(), pv.get()});
    ComboWritePaths(&none.t);
    ComboAssignMaterials(&none.t);
    ComboWriteMaterials(&none.t);
    EXPECT_EQ(none.results, (std::vector<uint32_t>{0, 0}));
    EXPECT_TRUE(none.t.sets.empty());
    EXPECT_EQ(none.dest.m_baseTexNames.count, 0u);
    EXPECT_EQ(none.dest.m_amatNames.count, 0u);
    EXPECT_EQ(none.dest.m_layeredMtls.mtlCount, 0u);
    EXPECT_EQ(none.dest.m_binaryMtls.mtlCount, 0u);
}

// Part data the merge cannot take is logged and that entry, geometry or
// material left out; the rest of the part is merged.
TEST_F(MdlCombineTest, UnmergeablePartDataIsLeftOut) {
    struct Case {
        const char *name;
        std::function<void(MdlExpGeometry *)> edit;
        const char *logged;
        // A case that damages the second geoset expects 1 here; a case about visibility or effects
        // leaves both geosets in and expects 2.
        uint32_t geosets;   // merged, of two
        // The track number plus one, with 0 for no track: a geoset listed on track 0 gets 1.
        uint8_t visByte;    // of the first set
    };
    const Case cases[] = {
        {"light visibility entry",
         [](MdlExpGeometry *g) {
             g->lights.resize(1);
             // Visibility lists are pairs of kind and index: here light 0, then geoset 0. The
             // light's pair is refused, but the geoset's pair after it still counts, hence the
             // expected byte of 1.
             g->visLists = {{1, 0, 0, 0}};
         },
         "unsupported visobject", 2, 1},
        {"visibility entry of kind 5", [](MdlExpGeometry *g) { g->visLists = {{5, 0}}; }, "kind 5", 2, 0},
        {"visibility list beyond the tracks", [](MdlExpGeometry *g) { g->visLists = {{}, {}, {0, 0}}; },
         "beyond the skeleton's tracks", 2, 0},
        {"lights", [](MdlExpGeometry *g) { g->lights.resize(2); }, "lights, lightnings and streaks", 2, 0},
        {"streaks",
         [](MdlExpGeometry *g) {
             g->streakSystems.resize(1);
             g->streaks = {0};
         },
         "lights, lightnings and streaks", 2, 0},
        {"lightnings", [](MdlExpGeometry *g) { g->lightnings.resize(1); }, "lights, lightnings and streaks", 2, 0},
        {"another vertex format in a set", [](MdlExpGeometry *g) {
             // Both geosets use material 0 and so want the same set. The first one fixes the set's
             // vertex format and the second, now different, is left out.
             g->geosets[1].mdlFvf |= 0x20;  // a second texture set
             // The format decides how the vertex bytes are laid out, so they have to be written
             // again whenever its bits change. Otherwise the part would be damaged in a way the
             // case is not about.
             g->geosets[1].vertices = MdlWriteTestVertices(g->geosets[1].mdlFvf, 3);
         },
         "another vertex format", 1, 0},
        {"diffuse colours", [](MdlExpGeometry *g) {
             g->geosets[1].mdlFvf |= 0x8;
             g->geosets[1].vertices = MdlWriteTestVertices(g->geosets[1].mdlFvf, 3);
         },
         "vertex format", 1, 0},
        {"no normals", [](MdlExpGeometry *g) {
             g->geosets[1].mdlFvf &= ~0x4u;
             g->geosets[1].vertices = MdlWriteTestVertices(g->geosets[1].mdlFvf, 3);
         },
         "vertex format", 1, 0},
        {"index beyond the vertices", [](MdlExpGeometry *g) { g->geosets[1].indexes[0] = {0, 1, 3}; },
         "index beyond the vertices", 1, 0},
        {"bone beyond the skeleton", [](MdlExpGeometry *g) { g->geosets[1].boneRefs = {3}; },
         "transform beyond the skeleton", 1, 0},
        {"group of five transforms", [](MdlExpGeometry *g) {
             // The group's count and the five bone references agree, so the limit of four
             // transforms is the one rule broken here. The next case breaks the sum instead.
             g->geosets[1].groups = {5};
             g->geosets[1].boneRefs = {0, 1, 2, 0, 1};
         },
         "more than four transforms", 1, 0},
        {"group counts that do not add up", [](MdlExpGeometry *g) { g->geosets[1].boneRefs = {0, 1}; },
         "do not add up", 1, 0},
        {"vertex group beyond the groups", [](MdlExpGeometry *g) {
             // The group number of the first vertex is stored 12 bytes into it. The geoset has one
             // group, number 0, so 1 is the first value out of range.
             const uint32_t one = 1;
             std::memcpy(g->geosets[1].vertices.data() + 12, &one, 4);
         },
         "vertex group beyond the groups", 1, 0},
        {"seam without texture coordinates", [](MdlExpGeometry *g) {
             g->geosets[1].mdlFvf = 0x7;
             g->geosets[1].vertices = MdlWriteTestVertices(0x7, 3);
             g->geosets[1].seams = {0, 1, 2};
         },
         "seam vertices without texture coordinates", 1, 0},
        {"seam entries out of order", [](MdlExpGeometry *g) { g->geosets[1].seams = {1, 1, 2, 0, 1, 2}; },
         "seam entries out of order", 1, 0},
    };
    // The first geoset stays intact in each case, which is how the loop shows that one bad entry
    // does not take the rest of the part with it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdlExpGeometry g = MdlCombTestPart();
        g.geosets.push_back(MdlCombTestGeoset(0, 1));
        c.edit(&g);
        auto part = MdlCombTestLoadPart(g);
        // Called for its effect on the log, not its result: messages from loading or from earlier
        // cases should not satisfy the check below.
        Lines();
        MdlCombTestTable tb(&skel.s);
        tb.Gather({part.get()});
        // One matching line is enough. The light visibility case, for instance, also adds a light,
        // which the merge reports separately.
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(GeosetTotal(tb.t), c.geosets);
        ASSERT_FALSE(tb.t.sets.empty());
        EXPECT_EQ(tb.t.sets[0]->visByte, c.visByte);
        EXPECT_EQ(tb.results[0], 0u);  // class flags 0: merged, not skipped
    }
}

// Damages either the second material or an effect. A refused material takes its geoset with it,
// and a refused effect leaves the geosets alone.
TEST_F(MdlCombineTest, UnmergeableMaterialsAndEffectsAreLeftOut) {
    struct Case {
        const char *name;
        std::function<void(MdlExpGeometry *)> edit;
        const char *logged;
    };
    const Case cases[] = {
        {"16 shaders",
         [](MdlExpGeometry *g) {
             // Material 0 has one layer of its own, so 16 more for material 1 make the 17 that the
             // layer list is resized to.
             g->materials[1].layerCount = 16;
             g->layers.resize(17);
         },
         "16 or more shaders"},
        {"texture animation without a texture transform", [](MdlExpGeometry *g) { g->layers[1].hash = 5; },
         "without a texture transform"},
        {"cloud of negative scale",
         [](MdlExpGeometry *g) {
             g->clouds = {MdlExpCloud{-1, 0}};
             g->clouds[0].scale = -1;
             // The cloud gets the emitter it counts on, so the scale is the one thing wrong with
             // it.
             g->emitters.resize(1);
         },
         "negative scale"},
        {"cloud on a bone beyond the skeleton",
         [](MdlExpGeometry *g) {
             g->clouds = {MdlExpCloud{3, 0}};
             g->emitters.resize(1);
         },
         "cloud 0"},
        {"cloth on a bone beyond the skeleton", [](MdlExpGeometry *g) { g->cloths = {MdlCombTestCloth(0, 3)}; },
         "cloth 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdlExpGeometry g = MdlCombTestPart();
        g.materials.push_back(MdlExpMaterial{});
        g.layers.push_back(MdlExpLayer{});
        g.geosets.push_back(MdlCombTestGeoset(1, 1));
        c.edit(&g);
        auto part = MdlCombTestLoadPart(g);
        Lines();
        MdlCombTestTable tb(&skel.s);
        tb.Gather({part.get()});
        EXPECT_TRUE(Logged(c.logged));
        size_t effects = 0;
        for (const ComboSet *s : tb.t.sets)
            effects += s->clouds.size() + s->cloths.size();
        EXPECT_EQ(effects, 0u);
        // At least one, because the cases differ: the two about materials lose the second geoset,
        // the others keep both.
        EXPECT_GE(GeosetTotal(tb.t), 1u);
    }
    // A transform flag makes the animated layer mergeable.
    MdlExpGeometry g = MdlCombTestPart();
    g.layers[0].hash = 5;
    g.layers[0].flags |= FILE_LAYER_TRANSFORM;
    auto part = MdlCombTestLoadPart(g);
    MdlCombTestTable tb(&skel.s);
    tb.Gather({part.get()});
    EXPECT_EQ(GeosetTotal(tb.t), 1u);
}

// A cloud owns a run of emitters counted in file order, although the loader sorts them by key. The
// test checks that the merge finds the right ones again and that each cloud's planes follow in the
// same way.
TEST_F(MdlCombineTest, CloudsTakeTheirEmittersInOrdinalOrderAndTheirPlanes) {
    MdlExpGeometry g = MdlCombTestPart();
    g.clouds = {MdlExpCloud{-1, 0}, MdlExpCloud{2, 0}};
    g.clouds[0].emitterCount = 2;
    g.clouds[0].planeCount = 1;
    g.clouds[1].planeCount = 2;
    // The loader sorts emitters by their key byte: cloud 0's emitters come 2nd and 3rd.
    g.emitters = {MdlExpEmitter{5, 10}, MdlExpEmitter{9, 11}, MdlExpEmitter{1, 12}};
    g.planes = {MdlExpPlane{{1, 0, 0, 0}, 0.5f, 1}, MdlExpPlane{{0, 1, 0, 0}, 0.25f, 2},
                MdlExpPlane{{0, 0, 1, 0}, 0.125f, 3}};
    auto part = MdlCombTestLoadPart(g);
    MdlCombTestTable tb(&skel.s);
    tb.Gather({part.get()});
    ASSERT_EQ(tb.t.sets.size(), 1u);
    const ComboSet &s = *tb.t.sets[0];
    ASSERT_EQ(s.clouds.size(), 2u);
    ASSERT_EQ(s.emitters.size(), 3u);
    // Byte 20 of an emitter record holds the second number given above, which serves here as a
    // name for the emitter.
    EXPECT_EQ(MdlRead32(s.emitters[0] + 20), 10u);
    EXPECT_EQ(MdlRead32(s.emitters[1] + 20), 11u);
    EXPECT_EQ(MdlRead32(s.emitters[2] + 20), 12u);
    EXPECT_EQ(s.emitterCloud, (std::vector<uint32_t>{0, 0, 1}));
    // Each plane's drag and type go into arrays beside the planes. Cloud 0 has one plane and cloud
    // 1 two, so their entries are 0 and then 1 to 2.
    EXPECT_EQ(s.drags, (std::vector<float>{0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(s.types, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(MdlReadF32(s.planes[2] + 8), 1.0f);
}

// Follows two similar parts through all the steps up to the written tables, to check how indices
// are renumbered when some materials are shared and others are not.
TEST_F(MdlCombineTest, MaterialTablesAndTextureAnimations) {
    MdlExpGeometry a;
    a.materials = {MdlExpMaterial{0x1, 2, 0x55, 0, 1}, MdlExpMaterial{0, 0, 0, 0, 2}};
    a.layers = {MdlExpLayer{}, MdlExpLayer{}, MdlExpLayer{}};
    a.layers[0].hash = 7;
    a.layers[0].flags |= FILE_LAYER_TRANSFORM;
    a.layers[1].slot = 0x81;  // a cube texture: the high bit stays
    a.layers[2].flags |= FILE_LAYER_NO_TEXTURE;
    a.layers[2].slot = 0x7E;  // names nothing: a layer without a file
    a.binaryMaterials = {MdlExpBinaryMaterial{0, 0, 0x66, 1, 2, 1}};
    a.binaryLayers = {MdlExpLayer{}};
    a.binaryLayers[0].slot = 1;
    a.consts = {MdlExpConst{0x4, 0x101, "glow"}, MdlExpConst{0x2, 0x102, "tint"}};
    a.refFlags = {1};
    a.refHashes = {9};
    // Geosets number the layered materials first and the binary ones after them, so 0 and 1 are
    // the layered materials and 2 is the binary one.
    for (uint16_t m = 0; m < 3; ++m)
        a.geosets.push_back(MdlCombTestGeoset(m, 0));
    MdlExpGeometry b = a;
    b.binaryMaterials[0].colourKey = 0x77;  // another binary material
    // Takes away the animation of b's first material, so hash 7 comes from a alone.
    b.layers[0].hash = 0;
    auto pa = MdlCombTestLoadPart(a, {u"a0", u"a1"}, u"", {u"fx.amat"});
    auto pb = MdlCombTestLoadPart(b, {u"b0", u"a1"}, u"", {u"FX.AMAT"});

    // Four animations, of which two should survive: 9 is named by the binary materials and 7 by
    // a's first layer. Nothing names 3, and a hash of 0 means no animation, so the entry with id 0
    // goes too.
    skel.s.m_texAnims.resize(4);
    skel.s.m_texAnims[0].id = 9;
    skel.s.m_texAnims[1].id = 3;
    skel.s.m_texAnims[2].id = 0;
    skel.s.m_texAnims[3].id = 7;
    skel.s.m_texAnimCount = 4;

    MdlCombTestTable tb(&skel.s);
    tb.Gather({pa.get(), pb.get()});
    ComboWritePaths(&tb.t);
    ComboAssignMaterials(&tb.t);
    ComboWriteMaterials(&tb.t);

    // Layered sets: a's two, b's first (no animation); b's second equals a's.
    // Binary sets: a's and b's, numbered after every layered set.
    ASSERT_EQ(tb.t.sets.size(), 5u);
    // Sets stand in the order they were first met: a's two layered, a's binary, b's layered, b's
    // binary. Layered sets take numbers 0 to 2 and binary ones 3 and 4, which puts 3 before 2 in
    // this list.
    std::vector<int32_t> indices;
    for (const ComboSet *s : tb.t.sets)
        indices.push_back(s->mtlIndex);
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 3, 2, 4}));

    const MdlNameList &tex = tb.dest.m_baseTexNames;
    ASSERT_EQ(tex.count, 3u);
    EXPECT_EQ(std::u16string(tex.names[0]), u"a0");
    EXPECT_EQ(std::u16string(tex.names[1]), u"a1");
    EXPECT_EQ(std::u16string(tex.names[2]), u"b0");
    ASSERT_EQ(tb.dest.m_amatNames.count, 1u);

    const MdlLayeredMtls &L = tb.dest.m_layeredMtls;
    ASSERT_EQ(L.mtlCount, 3u);
    // One layer for a's first material, two for the second and one for b's first: 1 + 2 + 1 = 4.
    ASSERT_EQ(L.layerCount, 4u);
    EXPECT_EQ(L.mtls[0].layerCount, 1u);
    EXPECT_EQ(L.mtls[0].modeCode, pa->m_layeredMtls.mtls[0].modeCode);
    EXPECT_EQ(L.mtls[0].colourTrackKey, 0x55u);
    EXPECT_EQ(L.mtls[0].colourTrackRow, 0u);
    // The hashes are carried over, while the index fields beside them are written as 0.
    EXPECT_EQ(L.texTransformHash, (std::vector<uint32_t>{7, 0, 0, 0}));
    EXPECT_EQ(L.texTransformIndex, (std::vector<uint32_t>{0, 0, 0, 0}));
    // File a0 is path 0. Slot 0x81 is path 1 with its cube bit kept, the layer without a texture
    // becomes 0x7F whatever its slot said, and b0 is path 2, although b called it slot 0.
    EXPECT_EQ(L.texSlot, (std::vector<uint32_t>{0, 0x81, 0x7F, 2}));
    EXPECT_EQ(L.flags[2], pa->m_layeredMtls.flags[2]);
    EXPECT_EQ(L.blitSlot[0], MODEL_NUM_TEX_BLITIDS);  // no slot, in its low five bits

    const MdlBinaryMtls &B = tb.dest.m_binaryMtls;
    ASSERT_EQ(B.mtlCount, 2u);
    EXPECT_EQ(B.layerCount, 2u);
    EXPECT_EQ(B.constCount, 4u);
    EXPECT_EQ(B.transformRefCount, 2u);
    EXPECT_EQ(B.mtls[0].amatIndex, 0u);
    EXPECT_EQ(B.mtls[1].amatIndex, 0u);  // the same file, in other case
    EXPECT_EQ(B.mtls[1].colourTrackKey, 0x77u);
    // Each binary material has two constants, so the second one's range starts at 2 and ends
    // before 4. The end is exclusive.
    EXPECT_EQ(B.mtls[1].firstConst, 2u);
    EXPECT_EQ(B.mtls[1].endConst, 4u);
    EXPECT_EQ(B.layers[0].texSlot, 1u);
    EXPECT_EQ(B.layers[1].texSlot, 1u);
    EXPECT_STREQ(B.consts[3].name, "tint");
    EXPECT_EQ(B.consts[3].trackKey, 0x102u);
    EXPECT_EQ(B.consts[3].trackRow, 0u);
    EXPECT_EQ(B.consts[3].reg, pb->m_binaryMtls.consts[1].reg);
    EXPECT_EQ(B.transformRefs[1].hash, 9u);
    EXPECT_EQ(B.transformRefs[1].texTransformSlot, 0u);

    // The skeleton keeps the animations named by a shader or a UV animation.
    ASSERT_EQ(skel.s.m_texAnimCount, 2u);
    // The kept animations move together without changing their order.
    EXPECT_EQ(skel.s.m_texAnims[0].id, 9u);
    EXPECT_EQ(skel.s.m_texAnims[1].id, 7u);
}

TEST_F(MdlCombineTest, NumberingGroupsSkipsUnusedOnesAndLogsPast255) {
    MdlCombTestTable tb(&skel.s);
    auto *set = new ComboSet;
    tb.t.sets.push_back(set);
    // Sized once before linking, because the list holds pointers into the vector that a later
    // growth would break.
    std::vector<GroupData> groups(300);
    for (size_t i = 0; i < groups.size(); ++i) {
        // Group 1 gets no vertices, so it keeps -1 and uses up no number. The 299 others get 0 to
        // 298, which is why the last one has 298 and not 299.
        groups[i].flags = i == 1 ? 0 : GROUP_HAS_VERTICES;
        if (i)
            groups[i - 1].listNext = &groups[i];
    }
    set->groupList = &groups[0];
    ComboNumberGroups(&tb.t);
    EXPECT_EQ(groups[0].index, 0);
    EXPECT_EQ(groups[1].index, -1);
    EXPECT_EQ(groups[2].index, 1);
    EXPECT_EQ(groups[299].index, 298);
    // Numbering goes on past the limit; the excess is reported by this flag and a single message.
    EXPECT_TRUE(tb.t.tooManyGroups);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Too many groups for 'skel.mdl'"}));
}

// The whole merge on the recording device: the material side, part results
// and the skeleton; geometry and seams have their own tests.
class MdlCombineModelTest : public GrDeviceTest {
protected:
    // The device is set up before the queue is made, and TearDown undoes the two in the opposite
    // order.
    void SetUp() override {
        GrDeviceTest::SetUp();
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        GrDeviceTest::TearDown();
    }
    HLogQueue log = nullptr;
};

TEST_F(MdlCombineModelTest, MergesPartsOverTheSkeleton) {
    // Bones: 0 root, 1 child, 2 child of 1, 3 child of 0; the parts skin 2 and 0.
    MdlCombTestSkeleton skel({0, 1, 2, 1}, 1, {{0x11, 0, 0, 0, 3, 1}});
    MdlExpGeometry a = MdlCombTestPart();
    a.classFlags = 0x1;
    // Skins bone 2, which keeps bone 1 in the skeleton too, as its parent.
    a.geosets[0].boneRefs = {2};
    MdlExpGeometry b = MdlCombTestPart();
    b.classFlags = 0x4;
    b.clouds = {MdlExpCloud{-1, 0}};  // on the model root
    b.emitters.resize(1);
    b.visLists = {{0, 0}};
    auto pa = MdlCombTestLoadPart(a), pb = MdlCombTestLoadPart(b);
    CModelGeometry dest;
    CModelGeometry *parts[] = {pa.get(), pb.get()};
    uint32_t results[2] = {};
    ModelCombine(&dest, &skel.s, 2, parts, nullptr, results);

    EXPECT_EQ(results[0], 0x1u);
    EXPECT_EQ(results[1], 0x4u);
    // The flags of the merged parts are joined bit by bit: 0x1 | 0x4 = 0x5.
    EXPECT_EQ(dest.m_classFlags, 0x5u);
    EXPECT_EQ(dest.m_modelSignature, skel.s.m_modelSignature);
    // a's geoset; b's cloud (its material took the cloud look); b's geoset on track 1.
    EXPECT_EQ(dest.m_layeredMtls.mtlCount, 3u);
    EXPECT_EQ(dest.m_baseTexNames.count, 1u);
    // Every bone stays: 0 and 2 skinned, 1 as 2's parent, 3 for the action point.
    ASSERT_EQ(skel.s.m_geoAnimCount, 4u);
    EXPECT_EQ(skel.s.m_bones[0].flags, 0x100u);                // one emitter
    EXPECT_EQ(skel.s.m_bones[1].flags, 0x10000000u);           // hierarchy only
    EXPECT_EQ(skel.s.m_bones[2].flags, 0u);
    // The low bits count the levels to step back from the bone before. Bone 2 lies two levels
    // below the root, and bone 3 hangs from the root, so the count is 2. The 0x100 stands for its
    // one action point.
    EXPECT_EQ(skel.s.m_bones[3].flags, 0x10000000u | 0x100u | 2u);  // back to the root
    EXPECT_EQ(dest.m_neededTransforms, 2u);  // a root-bone cloud: the palette count
    // The emitter (bone 0) sorts before the skeleton's point (bone 3), and the
    // point's visibility entry names its merged position.
    ASSERT_EQ(skel.s.m_actionPointCount, 2u);
    // Skips the first record, the emitter's, and reads the fifth word of the second one, which is
    // the bone number.
    EXPECT_EQ(MdlRead32(skel.s.m_actionPoints + MDL_ACTION_POINT_BYTES + 16), 3u);
    ASSERT_EQ(dest.m_visListCount, 1u);
    const MdlVisList &v = dest.m_visLists[0];
    ASSERT_EQ(v.count, 2u);
    // Again pairs of kind and index: action point 1, then geoset 1. Both were number 0 in their
    // own source and moved up by one in the merge.
    EXPECT_EQ(std::vector<uint32_t>(v.entries, v.entries + 4), (std::vector<uint32_t>{3, 1, 0, 1}));
    EXPECT_EQ(dest.m_lightningSystemCount, 0u);
}

TEST_F(MdlCombineModelTest, OnlySkippedPartsGiveAnEmptyResult) {
    MdlCombTestSkeleton skel({0, 1}, 2, {{0x41, 0, 0, 0, 1, 0}});
    MdlExpGeometry a = MdlCombTestPart();
    a.modelSignature = 1;
    auto pa = MdlCombTestLoadPart(a);
    CModelGeometry dest;
    CModelGeometry *parts[] = {pa.get()};
    // Starts at 7 so that the 0 expected below must have been written by the call.
    uint32_t results[1] = {7};
    ModelCombine(&dest, &skel.s, 1, parts, nullptr, results);
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(dest.m_geoCount, 0u);
    EXPECT_EQ(dest.m_layeredMtls.mtlCount, 0u);
    EXPECT_EQ(dest.m_baseTexNames.count, 0u);
    // The skeleton's two tracks still get their lists, even with nothing to put in them.
    ASSERT_EQ(dest.m_visListCount, 2u);
    EXPECT_EQ(dest.m_visLists[0].count + dest.m_visLists[1].count, 0u);
    // Nothing skins a bone: only the action point's bone and its parent stay.
    EXPECT_EQ(skel.s.m_geoAnimCount, 2u);
    EXPECT_EQ(skel.s.m_actionPointCount, 1u);
    EXPECT_TRUE(MdlTestLogLines(log).empty());
}

// When the bone order cannot be used, the merge gives up as a whole: the result for the part is 0
// in spite of its flag 0x8, the destination's tables are empty and the skeleton keeps its bones.
TEST_F(MdlCombineModelTest, SkeletonItCannotUseLeavesTheResultEmpty) {
    // Bone 1's parent comes after it.
    MdlCombTestSkeleton skel({0, 3, 1}, 1);
    MdlExpGeometry a = MdlCombTestPart();
    a.classFlags = 0x8;
    // Skinning bone 1 makes the merge need it, and with it its parent, bone 2.
    a.geosets[0].boneRefs = {1};
    a.visLists = {{0, 0}};
    auto pa = MdlCombTestLoadPart(a);
    CModelGeometry dest;
    // Set beforehand to show that a failed merge leaves this field alone while the class flags end
    // up 0.
    dest.m_geometryFlags = 0x4;
    CModelGeometry *parts[] = {pa.get()};
    uint32_t results[1] = {};
    // Remembers where the bones are stored, so the check afterwards can tell that the array was
    // not replaced.
    const MdlBone *bones = skel.s.m_bones.data();
    ModelCombine(&dest, &skel.s, 1, parts, nullptr, results);
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(dest.m_geoCount, 0u);
    EXPECT_EQ(dest.m_visListCount, 0u);
    EXPECT_EQ(dest.m_layeredMtls.mtlCount, 0u);
    EXPECT_EQ(dest.m_classFlags, 0u);
    EXPECT_EQ(dest.m_geometryFlags, 0x4u);
    EXPECT_EQ(skel.s.m_geoAnimCount, 3u);
    EXPECT_EQ(skel.s.m_bones.data(), bones);
    const std::vector<std::string> lines = MdlTestLogLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not an ancestor"), std::string::npos);
}

}  // namespace
