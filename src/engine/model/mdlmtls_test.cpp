/*
 * Checks the cache of material sets that a geometry record keeps: sets are built on request,
 * shared by equal keys, counted by reference, and kept for a while after their last release. The
 * fixtures fill a bare geometry record by hand with textures, materials and an effect table, then
 * drive it through ModelMtlsGet and ModelMtlsRelease and look at the set and at the geometry's
 * list. The purge clock, capture mode, material variant and built-in materials are reached without
 * a geometry argument, so tests read the current clock before they step it and switch capture mode
 * off again. The last fixture loads a sample geometry chunk and builds its materials for six
 * kinds.
 */
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlmtltest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Holds two materials on two base textures: material 0 has one layer and material 1 has two.
// Models made by Model() and the point geoset made by GrModel() belong to the fixture and go in
// TearDown.
class MdlMtlsTest : public MdlMtlTest {
protected:
    void SetUp() override {
        MdlMtlTest::SetUp();
        SetBaseTextures(&m_geom, 2);
        AddMaterial(&m_geom, {{0, 6, 0x22, 0, 0, 0}});
        AddMaterial(&m_geom, {{1, 0, 0, 0, 0, 0}, {0, 6, 0x22, 4, 0, 0}});
        // Effect 5 owns the colour; effect 3 does not.
        SetEffects(0, {{3, 0, {4}, {0}, {0}, {0}}, {5, 1, {4}, {1}, {0}, {0}}}, {0xFF00FF00, 0xFFFF00FF});
    }
    void TearDown() override {
        // The models point at m_geom, so they go before the base class takes the geometry down.
        for (CModel *m : m_models)
            MdlTestDeleteBareModel(m);
        if (m_geoset)
            HandleClose(HandleToRec(m_geoset));
        MdlMtlTest::TearDown();
    }
    // instanceFlags is a by-value copy, so the result flags that ModelMtlsGet writes back are
    // dropped here; tests that need them call ModelMtlsGet themselves. Each Get takes one
    // reference, which Release gives back.
    CModelMtls *Get(int32_t kind, uint32_t instanceFlags = 0, const HGrTexture *blits = nullptr) {
        static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
        CModelMtls *s = nullptr;
        ModelMtlsGet(&m_geom, kind, blits ? blits : s_none, 0, &s, &instanceFlags);
        return s;
    }
    void Release(CModelMtls *s) { ModelMtlsRelease(&m_geom, s); }
    bool Listed(const CModelMtls *s) const {
        return std::find(m_geom.m_lMtls.begin(), m_geom.m_lMtls.end(), s) != m_geom.m_lMtls.end();
    }
    // Points at the fixture's geometry but starts without material sets or a graphics model; a
    // test adds the ones it needs.
    CModel *Model(uint32_t flags) {
        auto *m = new CModel;
        m->m_geom = &m_geom;
        m->m_flags = flags | MODEL_FLAG_HAS_GEOMETRY;
        m_models.push_back(m);
        return m;
    }
    // A graphics model of `count` submodels on one point geoset.
    HGrModel GrModel(uint32_t count) {
        // Made on first use and shared by every submodel of every later model, because only the
        // submodel count and colours matter to the callers.
        if (!m_geoset) {
            GrTestMesh mesh(GR_FVF_POSITION);
            mesh.AddPoint(0, 0, 0);
            const uint32_t group = 1, transform = 0;
            m_geoset = GrGeosetCreateGrouped(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), 0, nullptr, 1,
                                             &group, 1, &transform, 0);
        }
        std::vector<HandleRec *> geometry(count, HandleToRec(m_geoset));
        std::vector<HGrMaterial> materials(count, ModelMtlBuiltinMaterial('C'));
        return GrModelCreate(count, geometry.data(), materials.data(), nullptr, nullptr);
    }

    std::vector<CModel *> m_models;
    HGrGeoset m_geoset = nullptr;
};

TEST_F(MdlMtlsTest, EqualKeysShareOneSet) {
    CModelMtls *a = Get(0);
    CModelMtls *b = Get(0);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2u);
    EXPECT_EQ(a->count, 2u);
    EXPECT_EQ(m_geom.m_lMtls.size(), 1u);
    // Any part of the key makes another set.
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {nullptr, nullptr, nullptr, nullptr, nullptr, Solid(0xFF0000A5)};
    // Each entry differs from the first key in one part: effect kind 5, one instance flag, one
    // blit texture, and kind 1. With the first set that makes five.
    CModelMtls *other[] = {Get(5), Get(0, MODEL_CREATE_NO_FADE_IN), Get(0, 0, blits), Get(1)};
    for (CModelMtls *s : other) {
        EXPECT_NE(s, a);
        EXPECT_EQ(s->refCount, 1u);
    }
    EXPECT_EQ(m_geom.m_lMtls.size(), 5u);
    // Gives back one of two references. The set is still held by b, yet it must stand at the front
    // of the list.
    Release(a);
    EXPECT_EQ(m_geom.m_lMtls.front(), a) << "released last, found first";
}

TEST_F(MdlMtlsTest, ReleasedSetWaitsTenSeconds) {
    // Steps the clock before the release, so that a releaseTime left at zero would not match t.
    ModelMtlsPurge(12345);
    const uint32_t t = ModelMtlsGetClock();
    CModelMtls *a = Get(0);
    const std::vector<HGrMaterial> built = a->mtls;
    Release(a);
    EXPECT_TRUE(Listed(a));
    EXPECT_EQ(a->releaseTime, t);
    EXPECT_EQ(ModelMtlsUnusedCount(), 1u);

    ModelMtlsPurge(999999);
    // Taking the unused set again brings the unused count back to zero, and equal material handles
    // show that nothing was rebuilt. The next release starts a new wait.
    CModelMtls *again = Get(0);
    ASSERT_EQ(again, a) << "reused, not rebuilt";
    EXPECT_EQ(again->mtls, built);
    EXPECT_EQ(ModelMtlsUnusedCount(), 0u);
    Release(again);

    const uint32_t released = ModelMtlsGetClock();
    // The wait counts from the second release: 999999 ticks keep the set and one more, 1000000 in
    // all, frees it. Counted from the first release, this purge would already be far past the
    // limit.
    ModelMtlsPurge(999999);
    EXPECT_TRUE(Listed(a));
    ModelMtlsPurge(1);
    EXPECT_EQ(ModelMtlsGetClock(), released + 1000000);
    EXPECT_TRUE(m_geom.m_lMtls.empty());
    EXPECT_EQ(ModelMtlsUnusedCount(), 0u);
}

TEST_F(MdlMtlsTest, ClockPassingTwoToTheThirtyFirstFreesEveryUnusedSet) {
    CModelMtls *held = Get(0);
    CModelMtls *fresh = Get(5);
    // The difference puts the clock at exactly 0x7FFFFFF0, wherever earlier tests left it. The
    // step of 0x10 below then reaches 0x80000000, where the clock starts again from 0.
    ModelMtlsPurge(0x7FFFFFF0u - ModelMtlsGetClock());
    Release(fresh);
    ModelMtlsPurge(0x10);
    EXPECT_EQ(ModelMtlsGetClock(), 0u);
    EXPECT_FALSE(Listed(fresh)) << "freed at once though released 16 ticks ago";
    EXPECT_TRUE(Listed(held));
    Release(held);
    // The set was released at clock 0, so 999999 ticks later it is still one tick short of being
    // freed.
    ModelMtlsPurge(999999);
    EXPECT_TRUE(Listed(held));
}

TEST_F(MdlMtlsTest, VariantChangeFreesUnusedSetsOnly) {
    CModelMtls *held = Get(0);
    CModelMtls *unused = Get(5);
    Release(unused);
    const std::vector<HGrMaterial> built = held->mtls;
    // The held set survives with the materials it was built with, since its holder still uses
    // them; only the set without a reference leaves the list.
    ModelSetMaterialVariant(1);
    EXPECT_EQ(ModelGetMaterialVariant(), 1u);
    EXPECT_FALSE(Listed(unused));
    ASSERT_TRUE(Listed(held));
    EXPECT_EQ(held->mtls, built);
    CModelMtls *second = Get(5);
    Release(second);
    ModelSetMaterialVariant(1);  // unchanged: nothing freed
    EXPECT_TRUE(Listed(second));
    Release(held);
}

TEST_F(MdlMtlsTest, GeometryWithoutMaterials) {
    // A local geometry without materials still gets a set, one with a count of zero, even for a
    // kind that names an effect.
    CModelGeometry empty;
    static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
    CModelMtls *s = nullptr;
    uint32_t flags = 0;
    ModelMtlsGet(&empty, 5, s_none, 0, &s, &flags);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 0u);
    EXPECT_TRUE(s->mtls.empty());
    ModelMtlsRelease(&empty, s);
    // The set is linked into the list of the local geometry, so it is freed before that geometry
    // goes out of scope.
    ModelMtlsFreeUnused();
    EXPECT_TRUE(empty.m_lMtls.empty());
}

TEST_F(MdlMtlsTest, BuildFlagsFollowTheInstanceFlags) {
    // Bit 0x2 is there by default and is dropped by MODEL_CREATE_NO_FADE_IN or by capture mode;
    // the other three flags add 0x1000, 0x100 and 0x800. With all instance bits set the three add
    // up to 0x1900, without 0x2.
    struct Case {
        uint32_t instance, capture, build;
    } cases[] = {
        {0, 0, 0x2},
        {MODEL_CREATE_NO_FADE_IN, 0, 0},
        {0, 1, 0},
        {MODEL_CREATE_IMPOSTOR_FLAG, 0, 0x1002},
        {MODEL_CREATE_TEXTURE_FLAG, 0, 0x102},
        {MODEL_CREATE_MTL_FLAG_800, 0, 0x802},
        {0xFFFFFFFF, 0, 0x1900},
    };
    for (const Case &c : cases) {
        if (c.capture)
            ModelSetCaptureMode(true);
        CModelMtls *s = Get(0, c.instance);
        EXPECT_EQ(s->buildFlags, c.build) << std::hex << c.instance;
        Release(s);
        if (c.capture)
            ModelSetCaptureMode(false);
    }
    // Each switch to capture mode was matched by a switch back, so the counter must end at zero.
    EXPECT_EQ(ModelGetCaptureCounter(), 0u);
}

TEST_F(MdlMtlsTest, ResultFlagsFollowTheHeldSet) {
    static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
    CModelMtls *s = nullptr;
    // Starts with a bit that belongs to no set, to show that a request changes the set's own flags
    // and leaves the rest of the word alone.
    uint32_t flags = MODEL_FLAG_HAS_GEOMETRY;
    // Built, then taken from the cache: 0x1000 comes and goes with the set.
    for (int round = 0; round < 2; ++round) {
        // s still points at the set from the request before, so each call exchanges one held set
        // for another. That is why a single Release at the end is enough.
        ModelMtlsGet(&m_geom, 5, s_none, 0, &s, &flags);
        EXPECT_EQ(flags, MODEL_FLAG_HAS_GEOMETRY | MODEL_FLAG_EFFECT_COLOR) << round;
        ModelMtlsGet(&m_geom, 3, s_none, 0, &s, &flags);
        EXPECT_EQ(flags, MODEL_FLAG_HAS_GEOMETRY) << round;
    }
    EXPECT_EQ(m_geom.m_lMtls.size(), 2u);
    // Kind 1 brings 0x20000000. It has no entry in the effect table, but that is not the cause:
    // kind 9 in the binary tests has none either and brings no flag.
    ModelMtlsGet(&m_geom, 1, s_none, 0, &s, &flags);
    EXPECT_EQ(flags, MODEL_FLAG_HAS_GEOMETRY | 0x20000000u);
    Release(s);
}

TEST_F(MdlMtlsTest, ImpostorInstanceLosesItsBuildFlagWithABlitTexture) {
    CModel *m = Model(MODEL_CREATE_IMPOSTOR_FLAG);
    ModelMtlsGet(&m_geom, 0, m->blitTexs, 0, &m->m_iOpaqueMtls, &m->m_flags);
    // The translucent request writes its result flags to a copy, so m_flags keeps only what the
    // opaque set reported.
    uint32_t scratch = m->m_flags;
    ModelMtlsGet(&m_geom, MODEL_MTL_KIND_TRANSLUCENT, m->blitTexs, 0, &m->m_iTranslucentMtls, &scratch);
    EXPECT_EQ(m->m_iTranslucentMtls->buildFlags, 0x1002u);

    const HGrTexture blit = Solid(0xFF0000B0);
    ModelInstSetBlitTexture(m, 0, blit);
    ASSERT_NE(m->blitTexs[0], nullptr);
    EXPECT_NE(m->blitTexs[0], blit) << "the instance keeps its own handle";
    EXPECT_EQ(GrTextureViewFromHandle(m->blitTexs[0]), GrTextureViewFromHandle(blit));
    // Only the translucent set loses 0x1000, going from 0x1002 to 0x2; the opaque set is rebuilt
    // for the new texture with its build flags as before.
    EXPECT_EQ(m->m_iTranslucentMtls->buildFlags, 0x2u);
    EXPECT_EQ(m->m_iOpaqueMtls->buildFlags, 0x1002u);
    EXPECT_EQ(m->m_iOpaqueMtls->blitTexs[0], m->blitTexs[0]);
    EXPECT_EQ(m->m_flags & 0x20000000u, 0u);
    // Material 1 draws its first layer from blit slot 0 now.
    const HGrMaterial drawn = m->m_iOpaqueMtls->mtls[1];
    EXPECT_EQ(IGrMaterialFromHandle(drawn)->m_textureSet->m_textures[0], GrTextureViewFromHandle(blit));

    ModelInstSetBlitTexture(m, 0, nullptr);
    EXPECT_NE(m->blitTexs[0], nullptr) << "the emptied slot takes the file's default texture again";
    // Slot 6 is the first one past the end, as the valid slots are 0 to 5.
    EXPECT_DEATH(ModelInstSetBlitTexture(m, 6, nullptr), "blitTexId<MODEL_NUM_TEX_BLITIDS");
}

TEST_F(MdlMtlsTest, ComplexityColoursCountTheParts) {
    // The colour follows the plain sum of the four counts, limited to 15: 3 + 0 + 1 + 0 is 4, 4 +
    // 2 + 1 + 1 is 8, and 10 + 4 + 6 + 0 is 20 and so takes the colour of 15. A sum of zero gives
    // white.
    struct Case {
        uint32_t geosets, clouds, cloths, lightnings, colour;
    } cases[] = {
        {3, 0, 1, 0, 0xFF33FF33},
        {0, 0, 0, 0, 0xFFFFFFFF},
        {4, 2, 1, 1, 0xFF99FF00},
        {5, 3, 2, 1, 0xFFFFCC00},
        {10, 4, 6, 0, 0xFFFF0000},  // 20, counted as 15
    };
    // Geosets and cloths take their materials again: their heads name
    // material 0.
    const uint8_t clothHead[46] = {};
    for (const Case &c : cases) {
        m_geom.m_geoCount = c.geosets;
        m_geom.m_geoHdrs.assign(c.geosets, MdlGeoset{});
        m_geom.m_cloudCount = c.clouds;
        m_geom.m_clothCount = c.cloths;
        m_geom.m_clothHdrs.assign(c.cloths, clothHead);
        m_geom.m_lightningSystemCount = c.lightnings;
        CModel *m = Model(0);
        ModelMtlsGet(&m_geom, 0, m->blitTexs, 0, &m->m_iOpaqueMtls, &m->m_flags);
        const uint32_t n = ModelSubmodelCount(&m_geom);
        // With no parts there is no graphics model to colour, and the display mode must still
        // change.
        if (n)
            m->m_grModel = GrModel(n);
        EXPECT_EQ(ModelInstSetDisplayMode(m, 2), 1u);
        EXPECT_EQ(m->m_displayMode, 2u);
        EXPECT_EQ(m->m_iOpaqueMtls->kind, MODEL_MTL_KIND_COMPLEXITY);
        EXPECT_NE(m->m_flags & MODEL_FLAG_EFFECT_COLOR, 0u);
        for (uint32_t i = 0; i < m->m_iOpaqueMtls->count; ++i)
            EXPECT_TRUE(Same(m->m_iOpaqueMtls->mtls[i], ModelMtlBuiltinMaterial('I')));
        if (n) {
            const CIGrModel *gm = IGrModelFromHandle(m->m_grModel);
            for (uint32_t i = 0; i < n; ++i) {
                // Submodels stand in the order geosets, clouds, cloths, lightnings. For {4, 2, 1,
                // 1}, submodels 0 to 3 and 6 take the colour, while 4, 5 and 7 stay white.
                const bool coloured = i < c.geosets || (i >= c.geosets + c.clouds && i < c.geosets + c.clouds + c.cloths);
                EXPECT_EQ(gm->m_submodel[i].color, coloured ? c.colour : 0xFFFFFFFF) << n << " " << i;
            }
        }
        // An unknown mode returns 0 and leaves mode 2 in force.
        EXPECT_EQ(ModelInstSetDisplayMode(m, 3), 0u);
        EXPECT_EQ(m->m_displayMode, 2u);
        EXPECT_EQ(ModelInstSetDisplayMode(m, 0), 1u);
        EXPECT_EQ(m->m_iOpaqueMtls->kind, 0);
        Release(m->m_iOpaqueMtls);
        // The reference is gone, so the model must not keep pointing at the set while the next
        // case builds its own.
        m->m_iOpaqueMtls = nullptr;
    }
}

TEST_F(MdlMtlsTest, MipViewModeMakesTheDisplayTexturesOnce) {
    CModel *m = Model(0);
    ModelMtlsGet(&m_geom, 0, m->blitTexs, 0, &m->m_iOpaqueMtls, &m->m_flags);
    EXPECT_EQ(ModelInstSetDisplayMode(m, 1), 1u);
    ASSERT_EQ(m_geom.m_mipViewTexs.size(), 2u);
    // The geometry owns the display textures, one for each of the two base textures. The same
    // handle after the mip-view set was freed and rebuilt shows that they were not made again.
    const HGrTexture first = m_geom.m_mipViewTexs[0];
    EXPECT_EQ(m->m_iOpaqueMtls->kind, MODEL_MTL_KIND_MIP_VIEW);
    EXPECT_EQ(IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0])->m_textureSet->m_textures[0],
              GrTextureViewFromHandle(first));
    EXPECT_EQ(ModelInstSetDisplayMode(m, 0), 1u);
    ModelSetMaterialVariant(1);  // frees the mip-view set
    EXPECT_EQ(ModelInstSetDisplayMode(m, 1), 1u);
    EXPECT_EQ(m_geom.m_mipViewTexs[0], first);
}

TEST_F(MdlMtlsTest, ReadinessAsksEveryGeosetMaterial) {
    m_geom.m_geoCount = 2;
    m_geom.m_geoHdrs.resize(2);
    m_geom.m_geoHdrs[1].mtlIndex = 1;
    CModel *m = Model(0);
    ModelMtlsGet(&m_geom, 0, m->blitTexs, 0, &m->m_iOpaqueMtls, &m->m_flags);
    EXPECT_TRUE(ModelMaterialsReady(m));
    // The set holds materials 0 and 1, so index 2 fails the assertion. The index stays wrong for
    // the capture check below, which shows that capture mode answers before it looks at the
    // materials.
    m_geom.m_geoHdrs[1].mtlIndex = 2;
    EXPECT_DEATH(ModelMaterialsReady(m), "mtls\\[mtlIndex\\]");
    ModelSetCaptureMode(true);
    EXPECT_TRUE(ModelMaterialsReady(m)) << "capture does not wait";
    ModelSetCaptureMode(false);
}

TEST_F(MdlMtlsTest, ReleaseOfAnUnheldSetAsserts) {
    CModelMtls *s = Get(0);
    Release(s);
    // A death test runs its statement in a child process, so the failing calls leave this
    // process's sets alone and the last Release still finds a reference.
    EXPECT_DEATH(Release(s), "mtl->refCount");
    CModelGeometry other;
    CModelMtls *t = Get(0);
    EXPECT_DEATH(ModelMtlsRelease(&other, t), "m_lMtls.IsLinked\\(mtl\\)");
    EXPECT_DEATH(ModelMtlsDestroy(t), "!refCount");
    Release(t);
}

}  // namespace

namespace {

// Two binary materials share five constants in half-open ranges: material 0 has constants 0 and 1,
// material 1 has 2 to 4.
class MdlMtlsBinaryTest : public MdlMtlTest {
protected:
    void SetUp() override {
        MdlMtlTest::SetUp();
        SetBaseTextures(&m_geom, 1);
        MdlBinaryMtls &b = m_geom.m_binaryMtls;
        b.mtlCount = 2;
        b.constCount = 5;
        b.mtls.resize(2);
        b.mtls[0].firstConst = 0;
        b.mtls[0].endConst = 2;
        b.mtls[1].firstConst = 2;
        b.mtls[1].endConst = 5;
        // One AMAT name for both (its file need not exist: the material waits for it).
        const uint8_t names[] = {1, 0, 0, 0, 'm', 0, '0', 0, 0, 0};
        ASSERT_TRUE(MdlNameListLoad(&m_geom.m_amatNames, names, sizeof(names)));
        SetEffects(0, {{3, 0, {4}, {0}, {0}, {0}}, {5, 1, {4}, {0}, {0}, {0}}}, {0xFF00FF00});
    }
    CModelMtls *Get(int32_t kind) {
        static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
        CModelMtls *s = nullptr;
        uint32_t flags = 0;
        ModelMtlsGet(&m_geom, kind, s_none, 0, &s, &flags);
        return s;
    }
};

// Without an effect entry a binary material animates all of its own
// constants, except in the translucent and impostor sets.
TEST_F(MdlMtlsBinaryTest, AnimRangesByKind) {
    // The set keeps one flat index list, and material i uses the part from animStart[i] to
    // animEnd[i]. The ends {2, 5} split five indexes into 2 and 3; the ends {0, 0} leave both
    // materials without animation.
    struct Case {
        int32_t kind;
        std::vector<uint32_t> indexes, ends;
    } cases[] = {
        {0, {0, 1, 2, 3, 4}, {2, 5}},
        {3, {0, 1, 2, 3, 4}, {2, 5}},
        {MODEL_MTL_KIND_MIP_VIEW, {0, 1, 2, 3, 4}, {2, 5}},
        {MODEL_MTL_KIND_TRANSLUCENT, {}, {0, 0}},
        {MODEL_MTL_KIND_IMPOSTOR_PASS, {}, {0, 0}},
    };
    for (const Case &c : cases) {
        CModelMtls *s = Get(c.kind);
        ASSERT_EQ(s->count, 2u);
        EXPECT_EQ(s->animIndexes, c.indexes) << c.kind;
        EXPECT_EQ(s->animStart[1], s->animEnd[0]) << c.kind;
        EXPECT_EQ(s->animEnd, c.ends) << c.kind;
        ModelMtlsRelease(&m_geom, s);
    }
}

TEST_F(MdlMtlsBinaryTest, BinaryMaterialsTakeTheEffectColourFlag) {
    CModelMtls *owns = Get(5);
    CModelMtls *plain = Get(3);
    CModelMtls *missing = Get(9);
    EXPECT_EQ(owns->resultFlags, MODEL_FLAG_EFFECT_COLOR);
    EXPECT_EQ(plain->resultFlags, 0u);
    EXPECT_EQ(missing->resultFlags, 0u);
    // As with layered materials, kind 1 has its own flag although the table has no entry for it.
    EXPECT_EQ(Get(1)->resultFlags, 0x20000000u);
}

TEST_F(MdlMtlsBinaryTest, ShutdownClosesBuiltinsTablesAndUnusedSets) {
    CModelMtls *s = Get(5);
    EXPECT_TRUE(ModelMtlBuiltinsReady());
    // Shutdown is to free the unused sets, so the reference is given back first.
    ModelMtlsRelease(&m_geom, s);
    ModelMtlsShutdown();
    EXPECT_FALSE(ModelMtlBuiltinsReady());
    EXPECT_EQ(ModelEffectTableGet(0)->header, nullptr);
    EXPECT_EQ(ModelMtlsUnusedCount(), 0u);
    EXPECT_TRUE(m_geom.m_lMtls.empty());
    // The next request makes the built-ins again.
    s = Get(0);
    EXPECT_TRUE(ModelMtlBuiltinsReady());
    ModelMtlsRelease(&m_geom, s);
}

}  // namespace

namespace {

using MdlMtlsLoadedTest = MdlMtlTest;

// The writer's sample geometry, loaded as the file loader does: every kind
// builds a material for every index from the converted fields.
TEST_F(MdlMtlsLoadedTest, EveryKindBuildsTheSampleGeometry) {
    MdlTestGeometryNames(&m_geom);
    ASSERT_EQ(MdlTestLoadGeometry(&m_geom, MdlWriteGeometryChunk(MdlExpSampleGeometry())), 0u);
    for (uint32_t i = 0; i < m_geom.m_baseTexNames.count; ++i) {
        // A different colour for each name, 0xFF000020, 0xFF000021 and so on, keeps the textures
        // apart.
        const uint32_t argb = 0xFF000020u + i;
        m_geom.m_baseTexs.push_back(GrTextureCreateSolid(&argb));  // closed with the sets
    }
    // The second field is 3 here, where the other tests use 1 and get the colour flag alone; kind
    // 5 must now report MODEL_FLAG_ENV_TEX_TRANSFORM as well.
    SetEffects(0, {{5, 3, {4}, {0}, {0x22}, {-1}}}, {0xFF00FF00});
    // One index range covers the layered and the binary materials, so a set's count is the sum of
    // both.
    const uint32_t count = m_geom.m_layeredMtls.mtlCount + m_geom.m_binaryMtls.mtlCount;
    ASSERT_EQ(count, 3u);
    static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
    for (int32_t kind : {0, 5, MODEL_MTL_KIND_TRANSLUCENT, MODEL_MTL_KIND_IMPOSTOR_PASS, MODEL_MTL_KIND_MIP_VIEW,
                         MODEL_MTL_KIND_COMPLEXITY}) {
        CModelMtls *s = nullptr;
        uint32_t flags = 0;
        ModelMtlsGet(&m_geom, kind, s_none, 0, &s, &flags);
        ASSERT_EQ(s->count, count) << kind;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_NE(IGrMaterialFromHandle(s->mtls[i]), nullptr) << kind << " " << i;
        if (kind == 5) {
            EXPECT_EQ(flags, MODEL_FLAG_EFFECT_COLOR | MODEL_FLAG_ENV_TEX_TRANSFORM);
        }
        ModelMtlsRelease(&m_geom, s);
    }
}

}  // namespace
