#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// One geoset of `n` vertices on one plain material of one layer.
MdlExpGeometry OneGeoset(uint32_t n = 4, std::vector<uint16_t> l1 = {}, std::vector<uint16_t> l2 = {}) {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    MdlExpGeoset s;
    s.vertexCount = n;
    s.mdlFvf = 0x1 | 0x10;  // position, one texture set
    s.vertices = MdlWriteTestVertices(s.mdlFvf, n);
    s.indexes[0] = {0, 1, 2, 2, 1, 3};
    s.indexes[1] = std::move(l1);
    s.indexes[2] = std::move(l2);
    g.geosets.push_back(s);
    return g;
}

class MdlBuildTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlbuild");
        log = LogQueueCreate(0);
        LogThrottleReset();
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        ModelSetKeepUnusedFiles(0);
        // Also closes the built-in materials the first build made.
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // Writes the expanded stream of a file id and answers its path. A
    // sequence of lineage member k needs lineage name k (1-based), which must
    // name a file with a valid skeleton (see WriteLineage).
    std::u16string Write(uint32_t id, const MdlExpGeometry &g, const MdlExpSkeleton &s,
                         const std::vector<std::u16string> &sounds = {u"s0"},
                         const std::vector<std::u16string> &textures = {u"t0", u"t1"},
                         const std::vector<std::u16string> &lineage = {}) {
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                                  {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(sounds)},
                                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList(textures)},
                                                                  {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})},
                                                                  {MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList(lineage)},
                                                                  {MDL_CHUNK_EVENT_MODEL_NAMES, MdlWriteNameList({u"e0"})}});
        return MdlTestPutModel(id, file);
    }
    // A skeleton-only file for the lineage of the sample skeleton, whose
    // second sequence plays lineage member 1.
    std::u16string WriteLineage(uint32_t id, const MdlExpSkeleton &s = {}) {
        return MdlTestPutModel(id, MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)}}));
    }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    static CIGrModel *Gr(HModel h) { return IGrModelFromHandle(Of(h)->m_grModel); }

    CRtlTestArchive files;
    HLogQueue log = nullptr;
    const float at[3] = {10, 20, 30};
};

// The placeholder column: 4 sides of radius 36 from z -72 to 0.
void ExpectPlaceholder(HModel h) {
    const CModel *m = MODEL_FROM_HANDLE(h);
    EXPECT_EQ(ModelHasGeometry(h), 0u);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    CIGrModel *gr = IGrModelFromHandle(m->m_grModel);
    ASSERT_NE(gr, nullptr);
    ASSERT_EQ(gr->m_submodel.size(), 1u);
    const CIGrGeoset *geo = gr->m_submodel[0].geoset;
    ASSERT_NE(geo, nullptr);
    const GrGeosetData *d = geo->m_data;
    EXPECT_EQ(d->vertexCount, 4u * 4 + 6);
    EXPECT_EQ(d->indices.Count(), 12u * 4);
    float zMin = 1e9f, zMax = -1e9f, rMax = 0;
    for (uint32_t i = 0; i < d->vertexCount; ++i) {
        const float *v = reinterpret_cast<const float *>(&d->vertices[i * d->stride]);
        zMin = std::min(zMin, v[2]);
        zMax = std::max(zMax, v[2]);
        rMax = std::max(rMax, std::hypot(v[0], v[1]));
    }
    EXPECT_FLOAT_EQ(zMin, -72.0f);
    EXPECT_FLOAT_EQ(zMax, 0.0f);
    EXPECT_NEAR(rMax, 36.0f, 1e-4f);
    EXPECT_TRUE(m->m_lights.empty());
    EXPECT_TRUE(m->m_placedSounds.empty());
    EXPECT_TRUE(m->m_clouds.empty());
}

TEST_F(MdlBuildTest, FileMissingOrWithoutSequencesDrawsThePlaceholder) {
    // Not in the archive.
    char16_t missing[3];
    BuildArchiveFilePath(0x7777, missing);
    HModel a = ModelCreate(missing, at);
    ASSERT_NE(a, nullptr);
    ExpectPlaceholder(a);
    EXPECT_EQ(Of(a)->m_position[1], 20.0f);

    // Geosets, but a skeleton without sequences.
    MdlExpSkeleton noSeq;
    noSeq.sequences.clear();
    HModel b = ModelCreate(Write(0x1001, OneGeoset(), noSeq).c_str(), at);
    EXPECT_NE(Of(b)->m_geom->m_geoCount, 0u);
    ExpectPlaceholder(b);
    HandleClose(HandleToRec(a));
    HandleClose(HandleToRec(b));
}

TEST_F(MdlBuildTest, InstancesShareRecordsAndGeosets) {
    const std::u16string name = Write(0x1002, OneGeoset(), MdlExpSkeleton{});
    HModel a = ModelCreate(name.c_str(), at);
    ASSERT_EQ(ModelHasGeometry(a), 1u);
    CModelGeometry *g = Of(a)->m_geom;
    ASSERT_TRUE(g->m_bound);
    const std::vector<HGrGeoset> geosets = g->m_geosets;
    ASSERT_EQ(geosets.size(), 3u);
    const int32_t refs = IGrGeosetFromHandle(geosets[0])->m_refCount.load();

    HModel b = ModelCreate(name.c_str(), at);
    EXPECT_EQ(Of(b)->m_geom, g);
    EXPECT_EQ(Of(b)->m_skel, Of(a)->m_skel);
    EXPECT_EQ(g->m_instanceCount, 2u);
    EXPECT_EQ(Of(a)->m_skel->m_instanceCount, 2u);
    EXPECT_EQ(g->m_geosets, geosets);  // no second binding or geoset creation
    EXPECT_GT(IGrGeosetFromHandle(geosets[0])->m_refCount.load(), refs);
    EXPECT_EQ(Gr(a)->m_submodel[0].geoset, Gr(b)->m_submodel[0].geoset);
    EXPECT_EQ(ModelGetLiveCount(), 2u);

    HandleClose(HandleToRec(a));
    EXPECT_EQ(g->m_instanceCount, 1u);
    HandleClose(HandleToRec(b));
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

TEST_F(MdlBuildTest, DetailLevelsShareOrMakeGeosets) {
    struct Case {
        std::vector<uint16_t> l1, l2;
        bool oneAndZero, twoAndOne;
    };
    const Case cases[] = {
        {{}, {}, true, true},                      // equal counts on all three levels
        {{0, 1, 2}, {}, false, true},              // level 1 its own, level 2 as level 1
        {{0, 1, 2}, {1, 2, 3, 0, 1, 2}, false, false},
    };
    uint32_t id = 0x1100;
    for (const Case &c : cases) {
        HModel h = ModelCreate(Write(++id, OneGeoset(4, c.l1, c.l2), MdlExpSkeleton{}).c_str(), at);
        const std::vector<HGrGeoset> &l = Of(h)->m_geom->m_geosets;
        ASSERT_EQ(l.size(), 3u);
        CIGrGeoset *o[3] = {IGrGeosetFromHandle(l[0]), IGrGeosetFromHandle(l[1]), IGrGeosetFromHandle(l[2])};
        EXPECT_EQ(o[0] == o[1], c.oneAndZero) << id;
        EXPECT_EQ(o[1] == o[2], c.twoAndOne) << id;
        // Levels of their own still draw the vertices of level 0.
        for (CIGrGeoset *x : o)
            EXPECT_EQ(x->m_data->vertices.Count(), o[0]->m_data->vertices.Count());
        EXPECT_EQ(o[2]->m_data->indices.Count(), c.l2.empty() ? (c.l1.empty() ? 6u : 3u) : 6u) << id;
        HandleClose(HandleToRec(h));
    }
}

TEST_F(MdlBuildTest, ColoursFlagsAndBlitTextures) {
    MdlExpSkeleton s;
    s.flags = MODEL_SKELETON_FLAG_IMPOSTOR;
    const std::u16string name = Write(0x1003, OneGeoset(), s);
    const uint32_t red = 0xFFFF0000;
    HGrTexture t = GrTextureCreateSolid(&red);
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {nullptr, t, nullptr, nullptr, nullptr, t};
    for (uint32_t flags : {0u, MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_FADE_IN}) {
        HModel h = ModelCreateEx(name.c_str(), at, flags, blits);
        const CModel *m = Of(h);
        EXPECT_EQ(Gr(h)->m_submodel[0].color, 0xFF66667Fu);
        // No impostor is made (none of either kind yet).
        EXPECT_FALSE(m->m_flags & MODEL_FLAG_IMPOSTOR);
        EXPECT_EQ(m->m_impostorDistance, std::numeric_limits<float>::infinity());
        EXPECT_EQ(m->m_flags & ~0x1000000u & ~0x40000u, flags | MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);
        EXPECT_EQ(m->m_stateFlags, (flags & MODEL_CREATE_NO_FADE_IN) ? 0x21u : 0x1u);
        EXPECT_EQ(m->blitTexs[0], nullptr);
        EXPECT_NE(m->blitTexs[1], nullptr);
        EXPECT_NE(m->blitTexs[1], t);  // a handle of its own
        EXPECT_EQ(GrModelGetTagById(IGrIdObjectGetId(Gr(h))), 0xF0000000u | 0x1003u);
        HandleClose(HandleToRec(h));
    }
    // The caller's handles stay its own: closing one after creation leaves
    // the instance's copy alone.
    HModel h = ModelCreateEx(name.c_str(), at, 0, blits);
    HandleClose(HandleToRec(t));
    EXPECT_NE(HandleGetObject(HandleToRec(Of(h)->blitTexs[5]), HANDLE_KEY_GRTEXTURE), nullptr);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlBuildTest, OpacityBelowFullTakesTheTranslucentSet) {
    HModel h = ModelCreate(Write(0x1004, OneGeoset(), MdlExpSkeleton{}).c_str(), at);
    CModel *m = Of(h);
    ASSERT_NE(m->m_iTranslucentMtls, m->m_iOpaqueMtls);
    auto material = [&] { return Gr(h)->m_submodel[0].material; };
    CIGrMaterial *opaque = material();
    m->m_appliedOpacity = 254;
    ModelSelectMaterials(m);
    CIGrMaterial *translucent = material();
    EXPECT_NE(translucent, opaque);
    m->m_flags |= MODEL_FLAG_EFFECT_COLOR;  // the opaque set stays on
    ModelSelectMaterials(m);
    EXPECT_EQ(material(), opaque);
    m->m_flags &= ~MODEL_FLAG_EFFECT_COLOR;
    m->m_appliedOpacity = 255;
    ModelSelectMaterials(m);
    EXPECT_EQ(material(), opaque);

    // A rebuild of a half-transparent model (as the composite builder does
    // it) puts the translucent materials on at once, its colours at its alpha.
    HandleClose(HandleToRec(m->m_grModel));
    m->m_grModel = nullptr;
    ModelMtlsRelease(m->m_geom, m->m_iOpaqueMtls);
    ModelMtlsRelease(m->m_geom, m->m_iTranslucentMtls);
    m->m_iOpaqueMtls = m->m_iTranslucentMtls = nullptr;
    m->m_appliedOpacity = 128;
    ModelBuildInstance(m);
    EXPECT_EQ(material(), translucent);
    EXPECT_EQ(Gr(h)->m_submodel[0].color, 0x8066667Fu);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlBuildTest, PlacedSoundsUnlessAskedNot) {
    MdlExpSkeleton s;
    MdlExpSoundEvent placed;
    placed.offset[0] = 5;
    MdlExpSoundEvent inSequence;
    inSequence.seqIndex = 0;
    s.soundEvents = {inSequence, placed};
    const std::u16string name = Write(0x1005, OneGeoset(), s);
    for (uint32_t flags : {0u, MODEL_CREATE_NO_SOUNDS}) {
        HModel h = ModelCreateEx(name.c_str(), at, flags, nullptr);
        const CModel *m = Of(h);
        if (flags) {
            EXPECT_TRUE(m->m_placedSounds.empty());
            EXPECT_FALSE(m->m_flags & MODEL_FLAG_SOUNDS_3D);
        } else {
            ASSERT_EQ(m->m_placedSounds.size(), 1u);
            EXPECT_EQ(m->m_placedSounds[0].offset[0], 5.0f);
            EXPECT_TRUE(m->m_flags & MODEL_FLAG_SOUNDS_3D);
        }
        HandleClose(HandleToRec(h));
    }
}

TEST_F(MdlBuildTest, EveryComponentKindIsBuiltAndAMissingScaleTrackIsLogged) {
    MdlExpGeometry g = MdlExpSampleGeometry();
    for (MdlExpCloud &c : g.clouds)
        c.scaleKey = 0xABCD;  // the skeleton has no such track
    MdlExpSkeleton s = MdlExpSampleSkeleton();
    // The first bone carries the action points the emitters (1, 3) and the
    // streaks (0) hang on; the lineage member has the same bones.
    s.actionPoints.resize(4);
    s.bones[0].flags = 4 << 8;
    s.bones[1].flags = 0;
    MdlExpSkeleton lineage;
    lineage.bones = s.bones;
    const std::u16string name =
        Write(0x1006, g, s, {u"s0", u"s1"}, {u"t0", u"t1"}, {WriteLineage(0x10FF, lineage)});
    {
        // The writer leaves the effect parameters 0, which the graphics core
        // refuses; give them working values in the loaded record.
        CModelGeometry *rec = nullptr;
        CModelSkeleton *skel = nullptr;
        MdlLoadFile(name.c_str(), &rec, &skel, nullptr);
        ASSERT_NE(rec->m_cloudCount, 0u);
        auto put = [](const uint8_t *at, std::initializer_list<float> values) {
            auto *p = const_cast<uint8_t *>(at);
            for (float v : values) {
                std::memcpy(p, &v, 4);
                p += 4;
            }
        };
        for (uint32_t i = 0; i < rec->m_cloudCount; ++i) {
            put(rec->m_sClouds + MDL_CLOUD_BYTES * i + 16, {1});
            put(rec->m_sClouds + MDL_CLOUD_BYTES * i + 52, {1, 2});
        }
        for (uint32_t i = 0; i < rec->m_emitterCount; ++i) {
            put(rec->m_emitters.data() + MDL_EMITTER_BYTES * i + 24, {1});
            put(rec->m_emitters.data() + MDL_EMITTER_BYTES * i + 72, {1, 1});
        }
        for (uint32_t i = 0; i < rec->m_streakCount; ++i)
            put(rec->m_streaks + MDL_STREAK_BYTES * i + 68, {1, 1, 1});
        // The first build finds them broken as written; nothing was made yet.
    }
    HModel a = ModelCreateEx(name.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
    const CModel *m = Of(a);
    const CModelGeometry *geom = m->m_geom;
    ASSERT_EQ(ModelHasGeometry(a), 1u) << ::testing::PrintToString(MdlTestLogLines(log));
    EXPECT_EQ(Gr(a)->m_submodel.size(), ModelSubmodelCount(geom));
    EXPECT_EQ(m->m_clouds.size(), geom->m_cloudCount);
    EXPECT_EQ(m->m_iCloths.size(), geom->m_clothCount);
    EXPECT_EQ(m->m_iLightnings.size(), geom->m_lightningSystemCount);
    EXPECT_EQ(m->m_streaks.size(), geom->m_streakSystemCount);
    EXPECT_EQ(m->m_lights.size(), geom->m_lightCount);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_CONTINUOUS);
    HModel b = ModelCreateEx(name.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
    uint32_t missing = 0;
    for (const std::string &line : MdlTestLogLines(log))
        missing += line.find("missing cloud scale anim") != std::string::npos;
    EXPECT_EQ(missing, 1u);  // throttled by its line
    HandleClose(HandleToRec(a));
    HandleClose(HandleToRec(b));
}

// Parameters the graphics core would stop the process for come from the
// file: the model is drawn as the placeholder instead, with a log line.
TEST_F(MdlBuildTest, EffectRecordsTheCoreRefusesGiveThePlaceholder) {
    // Zero lifetimes and periods as written; 33 targets on one lightning; a
    // collider of an unknown kind.
    MdlExpGeometry targets = OneGeoset();
    targets.lightnings = {MdlExpLightningSystem{0, 1, 33}};
    MdlExpGeometry collider = OneGeoset();
    collider.hasCloths = true;
    MdlExpCloth cloth;
    cloth.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    cloth.indexes = {0, 1, 2};
    cloth.lockCount = 3;
    cloth.vertexWords = {0, 0, 0};
    cloth.colliderCount = 1;
    collider.cloths = {cloth};
    const MdlExpGeometry cases[] = {MdlExpSampleGeometry(), targets, collider};
    const std::u16string lineage = WriteLineage(0x12FF);
    uint32_t id = 0x1200;
    for (const MdlExpGeometry &g : cases) {
        const std::u16string name = Write(++id, g, MdlExpSampleSkeleton(), {u"s0", u"s1"}, {u"t0", u"t1"}, {lineage});
        CModelGeometry *rec = nullptr;
        CModelSkeleton *skel = nullptr;
        MdlLoadFile(name.c_str(), &rec, &skel, nullptr);
        ASSERT_NE(ModelSubmodelCount(rec), rec->m_geoCount) << id;  // the file loaded with its effects
        if (g.hasCloths) {
            // The writer's colliders are zero bytes: make the kind unknown.
            const uint8_t *h = rec->m_clothHdrs[0];
            const uint32_t at = MDL_CLOTH_EXPANDED_HEAD_BYTES + 4 * 3 + 3 * 12 + 2 * 3;
            const uint32_t kind = 7;
            std::memcpy(const_cast<uint8_t *>(h) + at + 4, &kind, 4);
        }
        HModel h = ModelCreateEx(name.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
        ExpectPlaceholder(h);
        const std::vector<std::string> lines = MdlTestLogLines(log);
        ASSERT_EQ(lines.size(), 1u) << id;
        EXPECT_NE(lines[0].find("model cannot be drawn"), std::string::npos);
        HandleClose(HandleToRec(h));
        LogThrottleReset();
    }
}

TEST_F(MdlBuildTest, TickAdvancesAndWrapsTheClock) {
    const uint32_t start = ModelGetClock();
    ModelTickTicks(0xFFFFFFF0u);
    ModelTickTicks(0x20);
    EXPECT_EQ(ModelGetClock() - start, 0x10u);
}

}  // namespace
