/*
 * Drives ModelGetClusterInfo with model and texture files written to a scratch folder, and checks
 * which files get described, how they share textures and which flags come out. The fixture fills
 * the outputs with marker values before a query, so an entry the call skipped shows up as a wrong
 * value. A test writes its files first, runs Describe, then compares the fixture's output vectors
 * and the log lines drained from a queue opened in SetUp. Handles from a query belong to the
 * fixture and stay open until the next Describe or TearDown.
 */
#include "engine/model/mdlint.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// With these defaults a described plant reports cluster flags 2: bit 0x10 of mdlFvf raises 2, and
// class flag 0x1000 raises 1.
MdlExpGeometry Plant(uint32_t mdlFvf = 0x1 | 0x10, uint32_t classFlags = 0) {
    return MdlTestClusterGeometry(mdlFvf, classFlags);
}

// Swaps the layered material for one binary material, so the material total stays at 1 and
// ClusterFit skips its layered checks.
MdlExpGeometry BinaryPlant() {
    MdlExpGeometry g = Plant();
    g.materials.clear();
    g.layers.clear();
    g.binaryMaterials.push_back(MdlExpBinaryMaterial{});
    return g;
}

// Cuts each UTF-16 unit down to one char, so the text survives intact for ASCII paths and
// messages.
std::string Narrow(const std::u16string &s) {
    return std::string(s.begin(), s.end());
}

class MdlClusterTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        log = LogQueueCreate(0);
        // Released records have to leave the cache for the tests that expect a count of zero.
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        // Handles are closed first, while the model code and the graphics base are still up; the
        // base goes down last.
        Release();
        LogQueueDestroy(log);
        ModelShutdown();
        EXPECT_EQ(ModelFileCacheCount(), 0u);
        GrTexTest::TearDown();
    }
    // Writes a model file (geometry only) under the scratch folder.
    std::u16string Model(const std::string &name, const MdlExpGeometry &g, const std::vector<std::u16string> &textures) {
        std::filesystem::create_directories(std::filesystem::path(m_dir + "/" + name).parent_path());
        WriteBytes(name.c_str(), MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                               {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList(textures)},
                                                {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})}}));
        return Path(name.c_str());
    }
    std::u16string Texture(const std::string &name, uint32_t side) {
        std::filesystem::create_directories(std::filesystem::path(m_dir + "/" + name).parent_path());
        return WriteFile(name.c_str(), GR_FORMAT_ARGB8888, Coord2u{side, side}, 1, 0xFF808080u);
    }
    // Runs the query; every output entry starts as a marker that must be
    // overwritten.
    void Describe(const std::vector<std::u16string> &names) {
        Release();
        const size_t n = names.size();
        // These pointers borrow from names, which outlives the call; ModelGetClusterInfo also
        // holds them in its texture keys while it runs.
        std::vector<const char16_t *> p;
        for (const std::u16string &s : names)
            p.push_back(s.c_str());
        // Null and 0 would not do as start values, because the call itself writes them for files
        // it leaves out.
        geosets.assign(n, HGrGeoset(marker));
        textures.assign(n, HGrTexture(marker));
        indexes.assign(n, 77);
        flags.assign(n, 77);
        textureCount = 77;
        ModelGetClusterInfo(uint32_t(n), p.data(), geosets.data(), indexes.data(), textures.data(), &textureCount,
                            flags.data());
    }
    void Release() {
        // The marker is no real handle and must not be closed. Each slot is nulled before its
        // handle goes, here and for the textures.
        for (HGrGeoset &g : geosets)
            if (g != HGrGeoset(marker))
                HandleCloseSafe(HandleToRec(std::exchange(g, nullptr)));
        for (HGrTexture &t : textures)
            if (t && t != HGrTexture(marker))
                GrTextureClose(std::exchange(t, nullptr));
        geosets.clear();
        textures.clear();
    }
    // One side is enough to tell the textures apart, because Texture writes squares.
    static uint32_t Side(HGrTexture t) {
        uint32_t d[2] = {}, levels, f;
        DdiTextureGetInfo(GrTextureGetId(t), d, &levels, &f);
        return d[0];
    }
    // Lines logged since the last call: {severity, text}.
    std::vector<std::pair<int, std::string>> Lines() {
        std::vector<std::pair<int, std::string>> out;
        int severity = 0;
        // Reading uses the lines up, so a test that checks several things calls this once and
        // keeps the result.
        while (const char16_t *line = LogQueueRead(log, &severity))
            out.emplace_back(severity, Narrow(line));
        return out;
    }
    uint32_t Count(const std::vector<std::pair<int, std::string>> &lines, int severity, const std::string &text) {
        uint32_t n = 0;
        // Adds one per matching line, however often the text occurs in it.
        for (const auto &[s, l] : lines)
            n += s == severity && l.find(text) != std::string::npos;
        return n;
    }

    HLogQueue log = nullptr;
    // A texture handle never made: outputs left at it were not written.
    void *marker = reinterpret_cast<void *>(uintptr_t(0x10));
    std::vector<HGrGeoset> geosets;
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> indexes, flags;
    uint32_t textureCount = 0;
};

TEST_F(MdlClusterTest, SameFolderTextureInAnyCaseCountsOnce) {
    Texture("A/leaf.dds", 32);
    Describe({Model("A/a.mdl", Plant(), {u"leaf.dds"}), Model("A/b.mdl", Plant(), {u"LEAF.DDS"}),
              Model("A/c.mdl", Plant(), {u"Leaf.Dds"})});
    EXPECT_EQ(textureCount, 1u);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 0, 0}));
    for (HGrGeoset g : geosets)
        EXPECT_NE(g, nullptr);
    // Sharing stops at the texture: each file has its own record and so its own geoset.
    EXPECT_NE(geosets[0], geosets[1]);
    EXPECT_EQ(Side(textures[0]), 32u);  // opened in the models' folder
    // Three files gave one key, so the two spare entries must have gone from the marker to null.
    EXPECT_EQ(textures[1], nullptr);
    EXPECT_EQ(textures[2], nullptr);
    EXPECT_EQ(flags, (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(Count(Lines(), 2, "GetClusterInfo failed"), 0u);
}

TEST_F(MdlClusterTest, FoldersAndNamesMakeTexturesDistinct) {
    Texture("A/leaf.dds", 32);
    Texture("B/leaf.dds", 64);
    Texture("A/sub/leaf.dds", 128);
    const std::u16string absolute = Path("B/leaf.dds");
    // Keys compare the folder and the name as text. The absolute path and the relative name in B
    // reach the same 64-pixel file, yet their names differ, so they get separate indexes 1 and 2.
    Describe({Model("A/p.mdl", Plant(), {u"leaf.dds"}),
              Model("B/q.mdl", Plant(), {u"leaf.dds"}),        // another folder
              Model("A/r.mdl", Plant(), {absolute}),           // absolute: its own folder
              Model("A/s.mdl", Plant(), {u"sub\\leaf.dds"}),   // another name
              Model("A/t.mdl", Plant(), {u"LEAF.dds", u"x"})});  // the first name counts
    // Stops the test on a mismatch, since Side below needs four open textures.
    ASSERT_EQ(textureCount, 4u);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(Side(textures[0]), 32u);
    EXPECT_EQ(Side(textures[1]), 64u);
    EXPECT_EQ(Side(textures[2]), 64u);
    EXPECT_EQ(Side(textures[3]), 128u);
    EXPECT_EQ(textures[4], nullptr);
}

// Each case fails ClusterFit and is queried between two good files, to show that a rejected file
// neither ends the loop nor disturbs its neighbours.
TEST_F(MdlClusterTest, UnfitFileIsLoggedWhileTheOthersAreDescribed) {
    const struct {
        const char *what;
        MdlExpGeometry g;
        std::vector<std::u16string> textures;
    } cases[] = {
        {"two geosets",
         [] {
             MdlExpGeometry g = Plant();
             g.geosets.push_back(g.geosets[0]);
             return g;
         }(),
         {u"t"}},
        {"two materials",
         [] {
             MdlExpGeometry g = Plant();
             // One layered plus one binary material: the limit of 1 applies to the sum of both
             // kinds.
             g.binaryMaterials.push_back(MdlExpBinaryMaterial{});
             return g;
         }(),
         {u"t"}},
        {"blit slots",
         [] {
             MdlExpGeometry g = Plant();
             g.blitSlotFlag = 1;
             return g;
         }(),
         {u"t"}},
        {"render flag beyond culling",
         [] {
             MdlExpGeometry g = Plant();
             g.materials[0].flags = 0x1 | 0x2;
             return g;
         }(),
         {u"t"}},
        {"layer flag beyond alpha test",
         [] {
             MdlExpGeometry g = Plant();
             g.layers[0].flags = 0x20 | 0x1 | 0x4;
             return g;
         }(),
         {u"t"}},
        {"another blend", [] {
             MdlExpGeometry g = Plant();
             g.layers[0].op = 0;
             return g;
         }(),
         {u"t"}},
        {"material without layers",
         [] {
             MdlExpGeometry g = Plant();
             // With no layers there may be no first flags or texOp entry, so ClusterFit has to
             // test the layer counts before it reads them.
             g.materials[0].layerCount = 0;
             g.layers.clear();
             return g;
         }(),
         {u"t"}},
        // Would pass every material check, but names no texture.
        {"no texture name", BinaryPlant(), {}},
        {"empty texture name", BinaryPlant(), {u""}},
    };
    // Both good files name the same texture in the same folder, so one key serves them. The count
    // is of keys, which is why leaf.dds need not be written here.
    const std::u16string good = Model("A/good.mdl", Plant(), {u"leaf.dds"});
    const std::u16string other = Model("A/other.mdl", Plant(), {u"leaf.dds"});
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new file name for each case keeps one case's model from standing in for another's.
        const std::u16string bad = Model("A/bad" + std::to_string(n++) + ".mdl", c.g, c.textures);
        Describe({good, bad, other});
        EXPECT_NE(geosets[0], nullptr);
        EXPECT_EQ(geosets[1], nullptr);
        EXPECT_NE(geosets[2], nullptr);
        // The rejected file also reads 0, which is a valid index too; its null geoset is what
        // marks it as left out.
        EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(flags[1], 0u);
        EXPECT_EQ(textureCount, 1u);
        const auto lines = Lines();
        EXPECT_EQ(Count(lines, 2, "Model: GetClusterInfo failed on '" + Narrow(bad) + "' (undefined)"), 1u);
        // Together with the line above, this shows that neither good file was reported.
        EXPECT_EQ(Count(lines, 2, "GetClusterInfo failed"), 1u);
    }
}

// Both files drop out in ModelLoadClusterParts: the missing one has no stream, the empty one has
// no submodels and is released there. Their records are null, so ClusterFit and its message are
// not reached.
TEST_F(MdlClusterTest, MissingAndEmptyFilesGiveNothingQuietly) {
    MdlExpGeometry empty;
    Describe({Path("A/none.mdl"), Model("A/empty.mdl", empty, {u"t"}), Model("A/ok.mdl", Plant(), {u"t"})});
    EXPECT_EQ(geosets[0], nullptr);
    EXPECT_EQ(geosets[1], nullptr);
    EXPECT_NE(geosets[2], nullptr);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(textureCount, 1u);
    EXPECT_EQ(Count(Lines(), 2, "GetClusterInfo failed"), 0u);
    // Every record loaded for the call is gone; the geoset handle stays good.
    EXPECT_EQ(ModelFileCacheCount(), 0u);
    EXPECT_NE(IGrGeosetFromHandle(geosets[2]), nullptr);
}

TEST_F(MdlClusterTest, RecordOfALiveInstanceSurvives) {
    const std::u16string name = Model("A/ok.mdl", Plant(), {u"t"});
    const float at[3] = {};
    HModel h = ModelCreate(name.c_str(), at);
    // Taken before the query, so that the lookup afterwards can tell this record from a reloaded
    // one.
    CModelGeometry *g = MODEL_FROM_HANDLE(h)->m_geom;
    Describe({name});
    EXPECT_EQ(ModelFileCacheFind(MDL_FILE_KIND_GEOMETRY, name.c_str()), g);
    // The query adds an instance and releases it again, so the count must return to the 1 held by
    // h.
    EXPECT_EQ(g->m_instanceCount, 1u);
    ASSERT_NE(geosets[0], nullptr);
    // The output is a duplicate handle to the record's own geoset, not a second geoset.
    EXPECT_EQ(IGrGeosetFromHandle(geosets[0]), IGrGeosetFromHandle(g->m_geosets[0]));
    HandleClose(HandleToRec(h));
}

// The culling message is a notice, not a rejection: the layered file is still described. A count
// of 1 without a name, then with the layered file's name, shows that the binary file caused none.
TEST_F(MdlClusterTest, BinaryMaterialSkipsTheLayerChecksAndTheCullingMessage) {
    MdlExpGeometry culled = Plant();
    culled.materials[0].flags = 0;  // culling left on
    const std::u16string binary = Model("A/bin.mdl", BinaryPlant(), {u"t"});
    const std::u16string layered = Model("A/cull.mdl", culled, {u"t"});
    Describe({binary, layered});
    EXPECT_NE(geosets[0], nullptr);
    EXPECT_NE(geosets[1], nullptr);
    const auto lines = Lines();
    EXPECT_EQ(Count(lines, 1, "doesn't use GR_MATERIAL_DISABLE_CULLING"), 1u);
    EXPECT_EQ(Count(lines, 1, "ClusterModel '" + Narrow(layered) + "' doesn't use GR_MATERIAL_DISABLE_CULLING"), 1u);
    EXPECT_EQ(Count(lines, 2, "GetClusterInfo failed"), 0u);
}

// Covers the four flag combinations: neither bit gives 0, mdlFvf 0x10 gives 2, class flag 0x1000
// gives 1, both give 3. A.DDS matches a.dds, so the indexes alternate 0, 1, 0, 1.
TEST_F(MdlClusterTest, FlagsAndTheTextureOutputsPastTheCount) {
    // Four files, two textures: outputs 2 and 3 are cleared.
    Describe({Model("A/f0.mdl", Plant(0x1, 0), {u"a.dds"}), Model("A/f1.mdl", Plant(0x11, 0), {u"b.dds"}),
              Model("A/f2.mdl", Plant(0x1, 0x1000), {u"A.DDS"}), Model("A/f3.mdl", Plant(0x11, 0x1000), {u"b.dds"})});
    EXPECT_EQ(textureCount, 2u);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 0, 1}));
    EXPECT_NE(textures[0], nullptr);
    EXPECT_NE(textures[1], nullptr);
    EXPECT_EQ(textures[2], nullptr);
    EXPECT_EQ(textures[3], nullptr);
    // 0x1: class flag 0x1000; 0x2: texture coordinates in the vertex format.
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 2, 1, 3}));
}

}  // namespace
