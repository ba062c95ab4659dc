/*
 * Exercises the effect tables and an instance's active effects: a small effect file is built in
 * memory, written to a test archive or to disk, loaded into the tables and read back through the
 * lookups, or put on bare instances whose colours, constants and matrices are then inspected. The
 * fixture supplies the log queue, instances, geometries and geosets and releases them in
 * dependency order. The tables and the art root are process-wide state, so teardown shuts the
 * tables down and puts the ArtRoot variable back. A test that needs effect data must load it
 * before it looks an effect up.
 */
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlmtltest.h"
#include "engine/model/mdlametwrite.h"
#include "engine/model/testsupport/mdltestlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

// Effect 3 adds a colour layer and owns the submodel colour; effect 5 adds
// a table texture and a plain layer on the environment transform; both
// replace AMAT file 200, effect 3 with a fixed and an animated constant.
AmetwFile SampleFile() {
    AmetwFile f;
    // Binary replacements are listed in the order of these ids, so the second one of an effect
    // belongs to file 200.
    f.materialIds = {100, 200};
    f.textureIds = {900};
    f.colors = {0xFF00FF00, 0x80FF0000};
    f.constNames = {"effGlow", "effPulse"};
    // Float bits: the second value reads 1.0, 0.5, 0, 1.0, which the constant test looks for on
    // the submodels.
    f.constValues = {{0, 0, 0, 0}, {0x3F800000, 0x3F000000, 0, 0x3F800000}};
    AmetwEffect three;
    three.id = 3;
    three.flags = AMET_EFFECT_OWNS_COLOR;
    // Texture index 1 is the second colour. Op 1 and flags 0x8 | 0x2 are the form in the file;
    // after loading they read 3 and 0x22.
    three.layers = {{1, AMET_TEX_COLOR, 1, 0x8 | 0x2, -3}};
    AmetwBinary replace;
    replace.fileId = 300;
    // The three lists run in parallel: effGlow is fixed and takes value 1, effPulse is animated
    // and takes value 0.
    replace.constNames = {0, 1};
    replace.constTypes = {AMET_CONST_FIXED, AMET_CONST_ANIMATED};
    replace.valueIndexes = {1, 0};
    // The empty first entry leaves material 100 without a replacement.
    three.binary = {AmetwBinary(), replace};
    AmetwEffect five;
    five.id = 5;
    five.flags = AMET_EFFECT_ENV_TRANSFORM;
    // Two layers, so that a list with one free place takes the first and drops the second.
    five.layers = {{12, AMET_TEX_TABLE, 0, 0x4 | 0x1, -1}, {13, AMET_TEX_NONE, 0, 0x3, 2}};
    f.effects = {three, five};
    return f;
}

constexpr uint32_t FILE_ID = MODEL_EFFECT_FILE_ID;

class ModelEffectTest : public GrDeviceTest {
protected:
    // Unsets ArtRoot so that a test starts from the default root whatever the environment holds.
    // The old value is copied first, because unsetenv may invalidate the pointer that getenv
    // returned.
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdleff");
        log = LogQueueCreate(0);
        const char *root = getenv("ArtRoot");
        if (root)
            savedRoot = root;
        unsetenv("ArtRoot");
        m_material = GrTestMaterialCreate({1, 0, 2, 0, 4}, 1, 1);
    }
    // The order matters: instances go before the geometries they point to, and the tables are shut
    // down while the graphics device still stands, since that closes their textures.
    void TearDown() override {
        for (CModel *m : m_instances)
            MdlTestDeleteBareModel(m);
        m_geoms.clear();
        for (HandleRec *g : m_geosets)
            HandleClose(g);
        HandleClose(HandleToRec(m_material));
        // The tables, and the built-ins an instance's sets brought up.
        ModelMtlsShutdown();
        if (savedRoot)
            setenv("ArtRoot", savedRoot->c_str(), 1);
        else
            unsetenv("ArtRoot");
        LogQueueDestroy(log);
        files.Close();
        GrDeviceTest::TearDown();
    }

    // A graphics model of `count` one-triangle geosets.
    HGrModel GrModel(uint32_t count) {
        std::vector<HandleRec *> geometry;
        for (uint32_t i = 0; i < count; ++i) {
            GrTestMesh mesh(GR_FVF_POSITION);
            mesh.AddPoint(0, 0, 0);
            mesh.AddPoint(1, 0, 0);
            mesh.AddPoint(0, 1, 0);
            mesh.Triangle(0, 1, 2);
            HGrGeoset g = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                         mesh.indices.data(), 0);
            EXPECT_NE(g, nullptr);
            // The fixture keeps the handle from GrGeosetCreate and closes it in teardown, after
            // the instances are gone.
            m_geosets.push_back(HandleToRec(g));
            geometry.push_back(HandleToRec(g));
        }
        std::vector<HGrMaterial> materials(count, m_material);
        return GrModelCreate(count, geometry.data(), materials.data(), nullptr, nullptr);
    }

    // Outlives the instances on it, whose sets it holds.
    CModelGeometry &NewGeometry() { return *m_geoms.emplace_back(std::make_unique<CModelGeometry>()); }
    // An instance with geometry (no submodels unless the test adds them).
    CModel *Instance(CModelGeometry *geom) {
        // The test fills in a skeleton or graphics model where it needs one; teardown deletes the
        // instance.
        auto *m = new CModel;
        m->m_geom = geom;
        m->m_flags = MODEL_FLAG_HAS_GEOMETRY;
        m_instances.push_back(m);
        return m;
    }

    // Widened from bytes to integers, so that a mismatch prints as numbers and not as characters.
    static std::vector<uint32_t> Ids(const CModel *m) { return {m->m_effects, m->m_effects + 4}; }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    std::optional<std::string> savedRoot;
    HGrMaterial m_material = nullptr;
    std::vector<HandleRec *> m_geosets;
    std::vector<CModel *> m_instances;
    std::vector<std::unique_ptr<CModelGeometry>> m_geoms;
};

TEST_F(ModelEffectTest, LoadsTheArchiveTableWithItsTexturesAndColours) {
    MdlTestWriteStream(FILE_ID, 0, AmetwWrite(SampleFile()));
    setenv("ArtRoot", "/srv/art/", 1);
    ModelEffectsLoad(FILE_ID, nullptr);
    // The pointer stays good through the reloads below, which refill the same table.
    const ModelEffectTable *t = ModelEffectTableGet(0);
    ASSERT_NE(t->header, nullptr);
    EXPECT_EQ(t->textures.size(), 1u);
    ASSERT_EQ(t->colorTextures.size(), 2u);
    EXPECT_NE(t->colorTextures[0], nullptr);
    EXPECT_EQ(ModelEffectTableGet(1)->header, nullptr);
    EXPECT_EQ(std::u16string(ModelEffectArtRoot()), u"/srv/art/");
    // Converted once, at load.
    AmetLayered three = AmetGetLayered(t->header, 0);
    EXPECT_EQ(three.texOps[0], 3u);
    EXPECT_EQ(three.layerFlags[0], 0x22u);

    // Without the variable the root is the default.
    unsetenv("ArtRoot");
    // The root is read during a successful load, so unsetting the variable shows after this call
    // and not before.
    ModelEffectsLoad(FILE_ID, nullptr);
    EXPECT_EQ(std::u16string(ModelEffectArtRoot()), u"C:\\art\\");

    // Loading nothing empties both tables (their textures closed).
    ModelEffectsLoad(0, nullptr);
    EXPECT_EQ(t->header, nullptr);
    EXPECT_TRUE(t->bytes.empty());
    EXPECT_TRUE(t->textures.empty());
    EXPECT_TRUE(t->colorTextures.empty());
    // None of the loads above failed, and asking for no file is not logged as a failure.
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ModelEffectTest, RefusedOrMissingFilesLeaveTheTableEmpty) {
    Bytes twelve = AmetwWrite(SampleFile());
    twelve.resize(12);
    MdlTestWriteStream(FILE_ID, 0, twelve);
    ModelEffectsLoad(FILE_ID, nullptr);
    const ModelEffectTable *t = ModelEffectTableGet(0);
    EXPECT_EQ(t->header, nullptr);
    EXPECT_TRUE(t->bytes.empty());
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The first line comes from the reader, the second from ModelEffectsInitialize, which prints
    // an id path as a number.
    EXPECT_EQ(lines[1], "ModelEffectsInitialize() failed on file '0x0325af'");

    AmetwFile v2 = SampleFile();
    // This file is whole; its version alone gets it refused.
    v2.version = 2;
    MdlTestWriteStream(FILE_ID, 0, AmetwWrite(v2));
    ModelEffectsLoad(FILE_ID, nullptr);
    EXPECT_EQ(t->header, nullptr);
    // Two lines again and not four: the earlier call to Lines() took its lines off the queue.
    EXPECT_EQ(Lines().size(), 2u);

    const std::u16string missing = u"/nonexistent/effects.amet";
    ModelEffectsLoad(0, missing.c_str());
    EXPECT_EQ(ModelEffectTableGet(1)->header, nullptr);
    lines = Lines();
    // How many lines the reader adds for a missing file is left open; the last one must name the
    // path.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ModelEffectsInitialize() failed on file '/nonexistent/effects.amet'");

    // No table: a lookup finds nothing.
    ModelMtlLayers layers;
    EXPECT_FALSE(ModelEffectGetLayers(t, 3, &layers, 0, nullptr, nullptr));
    EXPECT_EQ(layers.count, 0u);
}

TEST_F(ModelEffectTest, PathTableRootsItsTexturesAtTheArtRoot) {
    AmetwFile f;
    // With no file id flag, the table names its textures by path.
    f.flags = 0;
    f.texturePaths = {u"spark.dds"};
    AmetwEffect e;
    e.id = 4;
    e.layers = {{0, AMET_TEX_TABLE, 0, 0x5, 0}};
    f.effects = {e};
    const std::string path = files.Dir() + "/effects.amet";
    Bytes bytes = AmetwWrite(f);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // load opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
    // Root and texture path are joined with nothing between them, hence the trailing slash.
    setenv("ArtRoot", (files.Dir() + "/").c_str(), 1);
    const std::u16string path16(path.begin(), path.end());
    ModelEffectsLoad(0, path16.c_str());
    const ModelEffectTable *t = ModelEffectTableGet(1);
    ASSERT_NE(t->header, nullptr);
    EXPECT_EQ(ModelEffectTableGet(0)->header, nullptr);
    EXPECT_EQ(t->textures.size(), 1u);
    // Cutting the 12 characters of effects.amet leaves the directory with its slash.
    EXPECT_EQ(std::u16string(ModelEffectArtRoot()), std::u16string(path16.begin(), path16.end() - 12));
    ModelMtlLayers layers;
    EXPECT_TRUE(ModelEffectGetLayers(t, 4, &layers, 0, nullptr, nullptr));
    // The test writes no spark.dds, so this checks that layer and table agree on the texture, not
    // that it loaded.
    EXPECT_EQ(layers.textures[0], t->textures[0]);
}

TEST_F(ModelEffectTest, LayersAreAppendedUpToSixteen) {
    MdlTestWriteStream(FILE_ID, 0, AmetwWrite(SampleFile()));
    ModelEffectsLoad(FILE_ID, nullptr);
    const ModelEffectTable *t = ModelEffectTableGet(0);

    ModelMtlLayers layers;
    // One layer is already there, so the effect's layer must land at index 1 and leave index 0
    // alone.
    layers.count = 1;
    // A bit set beforehand must survive, as the lookup adds flags and does not assign them.
    uint32_t flags = 0x4;
    const uint8_t *record = nullptr;
    ASSERT_TRUE(ModelEffectGetLayers(t, 3, &layers, 7, &flags, &record));
    EXPECT_EQ(record, AmetGetLayered(t->header, 0).record);
    EXPECT_EQ(flags, 0x4u | MODEL_FLAG_EFFECT_COLOR);
    ASSERT_EQ(layers.count, 2u);
    EXPECT_EQ(layers.textures[1], t->colorTextures[1]);
    EXPECT_EQ(layers.texOps[1], 3u);
    EXPECT_EQ(layers.flags[1], 0x22u);
    EXPECT_EQ(layers.coordSources[1], -3);
    // Slot 7 was passed in, but effect 3 lacks the environment flag, so its layer gets transform
    // 0.
    EXPECT_EQ(layers.transforms[1], 0);

    // Effect 5's layers take the environment slot; one more than the
    // sixteenth is dropped.
    layers.count = 15;
    flags = 0;
    ASSERT_TRUE(ModelEffectGetLayers(t, 5, &layers, 7, &flags, nullptr));
    EXPECT_EQ(flags, MODEL_FLAG_ENV_TEX_TRANSFORM);
    ASSERT_EQ(layers.count, 16u);
    // Index 15 takes the first layer of effect 5, the one with the table texture; its op 12 reads
    // 6 after loading.
    EXPECT_EQ(layers.textures[15], t->textures[0]);
    EXPECT_EQ(layers.texOps[15], 6u);
    EXPECT_EQ(layers.flags[15], 0x9u);
    EXPECT_EQ(layers.transforms[15], 7);
    EXPECT_EQ(layers.textures[16], nullptr);

    layers.count = 0;
    // Effects 3 and 5 are in the file, but the pair has no entry of its own, and a lookup does not
    // fall back to single effects.
    EXPECT_FALSE(ModelEffectGetLayers(t, 0x0305, &layers, 0, &flags, nullptr));
    EXPECT_FALSE(ModelEffectGetLayers(t, 4, &layers, 0, &flags, nullptr));
    EXPECT_EQ(layers.count, 0u);
}

TEST_F(ModelEffectTest, ActiveEffectsKeepTheFourLargestIds) {
    CModelGeometry &geom = NewGeometry();
    CModel *m = Instance(&geom);
    ModelInstEffectAdd(m, 5);
    EXPECT_EQ(ModelEffectKey(m), 5u);
    ModelInstEffectAdd(m, 3);
    // The largest id sits in the low byte: 5 followed by 3 gives 0x0305, although 3 was added
    // last.
    EXPECT_EQ(ModelEffectKey(m), 0x0305u);
    ModelInstEffectRemove(m, 5);
    EXPECT_EQ(ModelEffectKey(m), 3u);
    ModelInstEffectRemove(m, 3);
    EXPECT_EQ(ModelEffectKey(m), 0u);

    for (uint32_t id : {9, 8, 7, 6})
        ModelInstEffectAdd(m, id);
    EXPECT_EQ(Ids(m), (std::vector<uint32_t>{9, 8, 7, 6}));
    // The 6 is pushed out for good: removing 9 further down leaves an empty slot and does not
    // bring it back.
    ModelInstEffectAdd(m, 10);
    EXPECT_EQ(Ids(m), (std::vector<uint32_t>{10, 9, 8, 7}));
    ModelInstEffectAdd(m, 255);
    EXPECT_EQ(Ids(m), (std::vector<uint32_t>{255, 10, 9, 8}));
    ModelInstEffectRemove(m, 9);
    EXPECT_EQ(Ids(m), (std::vector<uint32_t>{255, 10, 8, 0}));
    ModelInstEffectAdd(m, 1);
    EXPECT_EQ(Ids(m), (std::vector<uint32_t>{255, 10, 8, 1}));
    EXPECT_NE(m->m_iOpaqueMtls, nullptr);
    // Ids 255, 10, 8, 1 pack to 0x01080AFF, which stays positive as a signed kind.
    EXPECT_EQ(m->m_iOpaqueMtls->kind, int32_t(ModelEffectKey(m)));
}

// Changes that change nothing leave the material set alone: a rebuild would
// release the stand-in set put in place here.
TEST_F(ModelEffectTest, ChangesThatChangeNothingDoNotRebuild) {
    CModelGeometry &geom = NewGeometry();
    CModel *m = Instance(&geom);
    for (uint32_t id : {9, 8, 7, 6})
        ModelInstEffectAdd(m, id);
    // The real set is put aside and restored at the end, so that deleting the instance releases it
    // and not the local one.
    CModelMtls *built = m->m_iOpaqueMtls;
    CModelMtls standIn;
    m->m_iOpaqueMtls = &standIn;
    struct Case {
        bool add;
        uint32_t id;
    };
    // In turn: too small for a full list, already first, already last, the empty id; then removals
    // of an absent id, of the empty id and of another absent one.
    for (Case c : {Case{true, 2}, Case{true, 9}, Case{true, 6}, Case{true, 0}, Case{false, 5}, Case{false, 0},
                   Case{false, 200}}) {
        if (c.add)
            ModelInstEffectAdd(m, c.id);
        else
            ModelInstEffectRemove(m, c.id);
        EXPECT_EQ(Ids(m), (std::vector<uint32_t>{9, 8, 7, 6})) << c.add << " " << c.id;
        EXPECT_EQ(m->m_iOpaqueMtls, &standIn) << c.add << " " << c.id;
    }
    m->m_iOpaqueMtls = built;
}

TEST_F(ModelEffectTest, AnInstanceWithoutGeometryIgnoresEffects) {
    CModel *m = Instance(nullptr);
    // With the geometry flag clear, both calls must return before the rebuild, which reads through
    // the null geometry pointer.
    m->m_flags = 0;
    ModelInstEffectAdd(m, 5);
    ModelInstEffectRemove(m, 5);
    EXPECT_EQ(ModelEffectKey(m), 0u);
    EXPECT_EQ(m->m_iOpaqueMtls, nullptr);
    // Parameters are kept, with nothing pushed.
    const uint32_t tint[4] = {0x3F800000, 0, 0, 0};
    // Parameter 3 would raise MODEL_FLAG_PUSH_COLORS on an instance with geometry; here the flags
    // must stay 0.
    ModelInstSetEffectParam(m, 3, tint);
    EXPECT_EQ(m->m_effectParams[3][0], 1.0f);
    EXPECT_EQ(m->m_flags, 0u);
}

TEST_F(ModelEffectTest, EnvironmentEffectUsesTheSlotAfterTheIdentityTransform) {
    MdlTestWriteStream(FILE_ID, 0, AmetwWrite(SampleFile()));
    ModelEffectsLoad(FILE_ID, nullptr);
    CModelGeometry &geom = NewGeometry();
    geom.m_geometryFlags = MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // One plain one-layer material, which takes the effect's layers.
    MdlLayeredMtls &l = geom.m_layeredMtls;
    l.mtlCount = l.layerCount = 1;
    l.mtls.resize(1);
    l.mtls[0].layerCount = 1;
    l.blitSlot = {6};
    l.flags = {0};
    l.coordSource = {0};
    l.texTransformHash = {0};
    l.texTransformIndex = {0};
    l.texOp = {0};
    l.texSlot = {0};
    CModelSkeleton skel;
    skel.m_texAnimCount = 2;
    skel.m_texAnims.resize(2);
    CModel *m = Instance(&geom);
    m->m_skel = &skel;
    m->m_grModel = GrModel(1);
    // Three slots come before it: two for the texture animations and one for the identity
    // transform.
    ASSERT_EQ(ModelEnvironmentSlot(m), 3u);

    ModelMtlLayers layers;
    // A direct lookup first, to show that the layer carries the slot which the matrix is written
    // to below.
    ASSERT_TRUE(ModelEffectGetLayers(ModelEffectTableGet(0), 5, &layers, ModelEnvironmentSlot(m), nullptr, nullptr));
    EXPECT_EQ(layers.transforms[0], 3);

    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    ModelInstEffectAdd(m, 5);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_ENV_TEX_TRANSFORM);
    const CIGrModel *gm = IGrModelFromHandle(m->m_grModel);
    // Slot 3 is the last one, with the three before it making four.
    ASSERT_EQ(gm->m_textureTransforms.size(), 4u);
    const GrMatrix &env = gm->m_textureTransforms[3];
    // Maps environment coordinates (-1, 1) and (1, -1) to (0, 0) and (1, 1).
    float points[2][3] = {{-1, 1, 0}, {1, -1, 0}};
    // Loading the stored matrix and running points through it tests the mapping itself, whatever
    // order its parts were combined in.
    GrTransformLoad(GR_TRANSFORM_TEXTURE, &env);
    GrTransformPoints(GR_TRANSFORM_TEXTURE, false, 2, points);
    EXPECT_FLOAT_EQ(points[0][0], 0.0f);
    EXPECT_FLOAT_EQ(points[0][1], 0.0f);
    EXPECT_FLOAT_EQ(points[1][0], 1.0f);
    EXPECT_FLOAT_EQ(points[1][1], 1.0f);
    // The caller's texture matrix is left as it was.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);

    // A geometry that sets up its own projection transform keeps it.
    CModelGeometry &projected = NewGeometry();
    projected.m_geometryFlags = MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    CModel *p = Instance(&projected);
    p->m_grModel = GrModel(1);
    // A copy and not a reference, so that it keeps the matrices from before the effect is added.
    const std::vector<GrMatrix> before = IGrModelFromHandle(p->m_grModel)->m_textureTransforms;
    ModelInstEffectAdd(p, 5);
    const std::vector<GrMatrix> &after = IGrModelFromHandle(p->m_grModel)->m_textureTransforms;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(memcmp(after[i].m, before[i].m, sizeof(after[i].m)), 0) << i;
}

TEST_F(ModelEffectTest, ParameterColourGoesOnGeosetsAndCloths) {
    CModelGeometry &geom = NewGeometry();
    // Submodels 0 and 1 are the geosets, 2 is the cloud and 3 the cloth, four in all to match the
    // graphics model below.
    geom.m_geoCount = 2;
    geom.m_cloudCount = 1;
    geom.m_clothCount = 1;
    CModel *m = Instance(&geom);
    m->m_grModel = GrModel(4);
    const CIGrModel *gm = IGrModelFromHandle(m->m_grModel);
    // Reads the colours afresh at each call, so the same check serves before and after a change.
    auto colors = [&] {
        std::vector<uint32_t> c;
        for (const GrSubmodel &s : gm->m_submodel)
            c.push_back(s.color);
        return c;
    };
    float rgb[4] = {1.0f, 0.5f, 0.2f, 1.0f};
    uint32_t value[4];
    memcpy(value, rgb, sizeof(value));

    // Without an effect owning the colour the parameter is only kept.
    ModelInstSetEffectParam(m, 0, value);
    EXPECT_EQ(colors(), std::vector<uint32_t>(4, 0xFFFFFFFF));
    EXPECT_EQ(m->m_effectParams[0][1], 0.5f);

    // Set by hand in place of an effect, so no table needs to be loaded.
    m->m_flags |= MODEL_FLAG_EFFECT_COLOR;
    ModelInstSetEffectParam(m, 0, value);
    // 0.5 becomes 127, or 0x7F, and 0.2 becomes 51, or 0x33. The third submodel, the cloud, stays
    // white.
    EXPECT_EQ(colors(), (std::vector<uint32_t>{0xFFFF7F33, 0xFFFF7F33, 0xFFFFFFFF, 0xFFFF7F33}));

    // Out-of-range components saturate.
    float wild[4] = {2.0f, -1.0f, 0.999f, 0};
    memcpy(value, wild, sizeof(value));
    ModelInstSetEffectParam(m, 0, value);
    // 2.0 is held at FF, -1.0 at 00, and 0.999 * 255 = 254.7 is cut to 254, or FE.
    EXPECT_EQ(colors()[0], 0xFFFF00FEu);

    // A graphics model shorter than its geometry is coloured as far as it goes.
    CModel *shorter = Instance(&geom);
    // One submodel against the four that the geometry counts: the loops must stop at the end of
    // the graphics model.
    shorter->m_grModel = GrModel(1);
    shorter->m_flags |= MODEL_FLAG_EFFECT_COLOR;
    ModelInstSetEffectParam(shorter, 0, value);
    EXPECT_EQ(IGrModelFromHandle(shorter->m_grModel)->m_submodel[0].color, 0xFFFF00FEu);

    EXPECT_FALSE(m->m_flags & MODEL_FLAG_PUSH_COLORS);
    ModelInstSetEffectParam(m, 3, value);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_PUSH_COLORS);
    // Parameters 1 and 2 have no effect on the submodels; the check is that they are stored.
    ModelInstSetEffectParam(m, 1, value);
    ModelInstSetEffectParam(m, 2, value);
    EXPECT_EQ(m->m_effectParams[2][0], 2.0f);
}

TEST_F(ModelEffectTest, FixedConstantsGoOnTheSubmodelsOfTheirMaterial) {
    MdlTestWriteStream(FILE_ID, 0, AmetwWrite(SampleFile()));
    ModelEffectsLoad(FILE_ID, nullptr);
    const AmetHeader *h = ModelEffectTableGet(0)->header;
    CModelGeometry &geom = NewGeometry();
    geom.m_geoCount = 3;
    geom.m_geoHdrs.resize(3);
    // Geosets 0 and 2 share material 1, which has a replacement; geoset 1 uses material 0, which
    // has none.
    geom.m_geoHdrs[0].mtlIndex = 1;
    geom.m_geoHdrs[1].mtlIndex = 0;
    geom.m_geoHdrs[2].mtlIndex = 1;
    CModel *m = Instance(&geom);
    m->m_grModel = GrModel(3);
    CModelMtls set;
    set.geom = &geom;
    set.kind = 3;
    set.effectTable = h;
    // Entries go by material index: null for material 0, and for material 1 the second binary of
    // effect 3.
    set.effectEntries = {nullptr, AmetBinaryEntryAt(h, uint32_t(AmetFindEffect(h, 3)), 1)};
    // ModelApplyEffectConstants asserts that the instance has an opaque set, even though the set
    // is passed in as well.
    m->m_iOpaqueMtls = &set;
    ModelApplyEffectConstants(m, &set);
    // The set is a local, so it is taken off the instance before teardown deletes that.
    m->m_iOpaqueMtls = nullptr;

    const uint32_t glow = GrMatConstRegister("effGlow"), pulse = GrMatConstRegister("effPulse");
    const CIGrModel *gm = IGrModelFromHandle(m->m_grModel);
    for (uint32_t s = 0; s < 3; ++s) {
        const auto &constants = gm->m_submodel[s].constants;
        if (s == 1) {
            EXPECT_TRUE(constants.empty());
            continue;
        }
        ASSERT_EQ(constants.size(), 1u) << s;
        EXPECT_EQ(constants[0].key, glow);
        EXPECT_NE(constants[0].key, pulse);  // animated: left to the per-frame update
        // The values come through value index 1, the float bits 0x3F800000 and 0x3F000000 of the
        // sample file.
        EXPECT_EQ(constants[0].value[0], 1.0f);
        EXPECT_EQ(constants[0].value[1], 0.5f);
        EXPECT_EQ(constants[0].value[3], 1.0f);
    }
}

}  // namespace
