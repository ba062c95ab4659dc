/*
 * Checks models end to end on a test device: which combined slot a world transform lands in, which
 * matrices and bounds come out, and how setters, copies and light zone references behave. The
 * fixture builds small geosets from lists of transform indices, gives their submodels one shared
 * material and closes everything after the test. Transforms go from the current matrix of a stack
 * into the model through a setter; averages and copies between slots appear once the submodel
 * transforms are read or the combiner is run. Several cases look straight into the combiner, so
 * they depend on its slot numbering and instruction layout.
 */
#include "engine/gr/grmodel.h"

#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t END = GR_COMBINER_END;

class GrModelTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        // The number of messages left is not kept per model, so a test that used it up would
        // silence the reports of later tests.
        GrCombinerResetBadTransformReports();
        m_material = GrTestMaterialCreate({1, 0, 2, 0, 4}, 1, 1);
    }
    void TearDown() override {
        // Models go first because their submodels point at the geometry and the material; the base
        // class tears down last.
        for (HGrModel m : m_models)
            HandleClose(HandleToRec(m));
        for (HandleRec *g : m_geometry)
            HandleClose(g);
        HandleClose(HandleToRec(m_material));
        GrDeviceTest::TearDown();
    }

    // A geoset of groups with the given transform lists, one vertex each at
    // x = group index.
    HandleRec *Geoset(const std::vector<std::vector<uint32_t>> &groups) {
        GrTestMesh mesh(groups.size() > 1 ? GR_FVF_POSITION | GR_FVF_GROUP : GR_FVF_POSITION);
        std::vector<uint32_t> counts, list;
        for (uint32_t g = 0; g < groups.size(); ++g) {
            mesh.AddPoint(float(g), 0, 0, g);
            // Flattens the nested lists: {{0}, {1, 4}} gives counts 1, 2 and the list 0, 1, 4.
            counts.push_back(uint32_t(groups[g].size()));
            list.insert(list.end(), groups[g].begin(), groups[g].end());
        }
        HGrGeoset h = GrGeosetCreateGrouped(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), 0, nullptr,
                                            uint32_t(groups.size()), counts.data(), uint32_t(list.size()),
                                            list.data(), 0);
        EXPECT_NE(h, nullptr);
        m_geometry.push_back(HandleToRec(h));
        return HandleToRec(h);
    }

    HGrModel Model(std::vector<HandleRec *> geometry) {
        std::vector<HGrMaterial> materials(geometry.size(), m_material);
        HGrModel m = GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr, nullptr);
        EXPECT_NE(m, nullptr);
        m_models.push_back(m);
        return m;
    }

    static void SetTranslation(HGrModel m, uint32_t index, float x, float y, float z) {
        // Overwrites the current world matrix without a push, so the translation stays on the
        // stack after the call.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float t[3] = {x, y, z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, t);
        GrModelSetTransform(m, index);
    }

    HGrMaterial m_material = nullptr;
    std::vector<HandleRec *> m_geometry;
    std::vector<HGrModel> m_models;
};

TEST_F(GrModelTest, OneGroupOneTransformNeedsNoInstructions) {
    HGrModel m = Model({Geoset({{0}})});
    GrCombiner &c = IGrModelFromHandle(m)->m_combiner;
    // Four lists, each closed by END. With one group the transform is written straight into the
    // group's slot, so there is nothing to average or copy.
    EXPECT_EQ(c.instructions, (std::vector<uint32_t>{END, END, END, END}));
    EXPECT_EQ(c.transforms.size(), 1u);
    SetTranslation(m, 0, 5, 0, 0);
    EXPECT_EQ(c.transforms[0].m[0][3], 5);
    EXPECT_EQ(c.m_combinedDirty, 1u);
}

TEST_F(GrModelTest, SharedTransformLivesInTheHighestOneTransformSlot) {
    // Slots 3 and 5 both use transform 7; 6 is used by no group.
    HGrModel m = Model({Geoset({{0}, {1}, {2}, {7}, {3}, {7}})});
    GrCombiner &c = IGrModelFromHandle(m)->m_combiner;
    EXPECT_EQ(c.m_worldToCombined[7], 5u);
    // Group slots run from 0 to 5. Transform 7 is stored in slot 5, and the last list copies it
    // with the pair 3, 5: destination first, then source.
    EXPECT_EQ(c.instructions, (std::vector<uint32_t>{END, END, END, 3, 5, END}));
    EXPECT_GE(c.m_worldToCombined[6], 6u);  // an extra slot of its own
    // Unused indices below the highest one in use still get a place, so 5 and 6 sit after the six
    // group slots.
    EXPECT_GE(c.m_worldToCombined[5], 6u);
    SetTranslation(m, 7, 1, 2, 3);
    SetTranslation(m, 6, 9, 9, 9);  // valid although no group reads it
    uint32_t n;
    const GrMatrix *xf;
    IGrModelGetSubmodelTransforms(IGrModelFromHandle(m), 0, &n, &xf);
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(xf[3].m[1][3], 2);
    EXPECT_EQ(xf[5].m[2][3], 3);
}

TEST_F(GrModelTest, TwoTransformGroupAveragesItsTransforms) {
    HGrModel m = Model({Geoset({{1, 4}})});
    CIGrModel *mdl = IGrModelFromHandle(m);
    GrCombiner &c = mdl->m_combiner;
    EXPECT_EQ(c.m_worldToCombined[1], 0u);  // the lower index keeps the group's slot
    uint32_t b = c.m_worldToCombined[4];
    EXPECT_GE(b, 1u);
    // The third list holds averages of two: the result slot, then both sources. Slot 0 is result
    // and source at once, holding transform 1 until the combiner runs and the average afterwards.
    EXPECT_EQ(c.instructions, (std::vector<uint32_t>{END, END, 0, 0, b, END, END}));
    SetTranslation(m, 1, 2, 0, 0);
    SetTranslation(m, 4, 4, 6, 0);
    uint32_t n;
    const GrMatrix *xf;
    IGrModelGetSubmodelTransforms(mdl, 0, &n, &xf);
    EXPECT_FLOAT_EQ(xf[0].m[0][3], 3);
    EXPECT_FLOAT_EQ(xf[0].m[1][3], 3);
    // The submodel's bound follows: the single vertex at x = 0 moved to (3, 3).
    EXPECT_FLOAT_EQ(mdl->m_submodel[0].bound.m_center.x, 3);
}

TEST_F(GrModelTest, AveragesOfThreeAndFourAndFlags) {
    HGrModel m = Model({Geoset({{0, 1, 2}, {0, 1, 2, 3}})});
    CIGrModel *mdl = IGrModelFromHandle(m);
    for (uint32_t t = 0; t < 4; ++t)
        SetTranslation(m, t, float(t) * 3, 0, 0);
    // Replaces transform 3, which the loop put at x = 9, with a scale of 2 and no translation.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2);
    GrModelSetTransform(m, 3);
    uint32_t n;
    const GrMatrix *xf;
    IGrModelGetSubmodelTransforms(mdl, 0, &n, &xf);
    EXPECT_FLOAT_EQ(xf[0].m[0][3], 3);  // (0 + 3 + 6) / 3
    EXPECT_FLOAT_EQ(xf[1].m[0][3], 2.25f);  // (0 + 3 + 6 + 0) / 4
    // Three unit scales and one of 2 average to 5 / 4, and the scale flag of a single source
    // carries over to the result.
    EXPECT_FLOAT_EQ(xf[1].m[0][0], 1.25f);
    EXPECT_EQ(xf[1].flags & GR_MATRIX_SCALE, GR_MATRIX_SCALE);
}

TEST_F(GrModelTest, BadTransformsBecomeIdentity) {
    HGrModel m = Model({Geoset({{0}})});
    CIGrModel *mdl = IGrModelFromHandle(m);
    // The limit is exclusive: 999999 passes, 1000000 of either sign does not. NaN needs a case of
    // its own, since every ordered comparison with it is false.
    const struct {
        float x;
        bool kept;
    } cases[] = {{999999, true}, {1000000, false}, {-1000000, false}, {std::nanf(""), false}};
    for (auto c : cases) {
        SetTranslation(m, 0, 0, c.x, 0);
        EXPECT_EQ(mdl->m_combiner.transforms[0].m[1][3] != 0, c.kept) << c.x;
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float huge[3] = {1e30f, 1, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, huge);
    GrModelSetTransform(m, 0);
    EXPECT_EQ(mdl->m_combiner.transforms[0].m[0][0], 1);
    // Only the first eight reports are logged; later ones are still replaced.
    for (int i = 0; i < 10; ++i)
        SetTranslation(m, 0, 2e6f, 0, 0);
    EXPECT_EQ(mdl->m_combiner.transforms[0].m[0][3], 0);
    // The geoset uses transform 0 alone, so index 1 is already out of range and asserts.
    EXPECT_DEATH(GrModelSetTransform(m, 1), "index < m_worldToCombined.Count");
}

TEST_F(GrModelTest, InvalidInstructionRebuilds) {
    HGrModel m = Model({Geoset({{0}, {0}})});
    CIGrModel *mdl = IGrModelFromHandle(m);
    std::vector<uint32_t> good = mdl->m_combiner.instructions;
    // Both groups share transform 0: it lives in slot 1 and is copied to slot 0.
    ASSERT_EQ(good, (std::vector<uint32_t>{END, END, END, 0, 1, END}));
    // Only slots 0 and 1 exist, so 40 is no valid source. Recombining then builds the list again
    // instead of reading past the transforms.
    mdl->m_combiner.instructions[4] = 40;
    IGrModelRecombine(mdl);
    EXPECT_EQ(mdl->m_combiner.instructions, good);
    // The rebuild leaves the model dirty, so the next recombine runs the new list.
    EXPECT_EQ(mdl->m_combiner.m_combinedDirty, 1u);
    SetTranslation(m, 0, 7, 0, 0);
    IGrModelRecombine(mdl);
    EXPECT_EQ(mdl->m_combiner.transforms[0].m[0][3], 7);
}

TEST_F(GrModelTest, SettersAndConstants) {
    HGrModel m = Model({Geoset({{0}}), Geoset({{0}})});
    CIGrModel *mdl = IGrModelFromHandle(m);
    const uint32_t argb = 0x11223344;
    GrModelSetColor(m, &argb);
    GrModelSetAlpha(m, 0x80);
    // Alpha replaces the top byte only: 0x11223344 becomes 0x80223344.
    EXPECT_EQ(mdl->m_submodel[1].color, 0x80223344u);
    const float a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2}, c[4] = {3, 3, 3, 3};
    GrModelSetSubmodelConstant(m, 0, 5, a);
    GrModelSetSubmodelConstant(m, 0, 9, b);
    GrModelSetSubmodelConstant(m, 0, 2, c);
    GrModelSetSubmodelConstant(m, 0, 5, c);
    const auto &k = mdl->m_submodel[0].constants;
    // Four calls leave three entries because the second write to key 5 replaces its value; key 2,
    // added after 5 and 9, still sorts first.
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0].key, 2u);
    EXPECT_EQ(k[1].value[0], 3);
    EXPECT_EQ(k[2].key, 9u);
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(IGrMaterialFromHandle(m_material), &info);
    EXPECT_EQ(mdl->m_submodel[1].shaderId, info.shaderId);
    EXPECT_EQ(mdl->m_submodel[1].sortOrder, 4u);
    EXPECT_DEATH(GrModelSetSubmodelVisible(m, 2, 0), "index < m_submodel.Count");

    GrModelSetTag(m, HandleKey("frme"));
    GrModelSetCategory(m, 6);
    HGrModel copy = GrModelCopy(m);
    m_models.push_back(copy);
    CIGrModel *cp = IGrModelFromHandle(copy);
    // A copy starts with tag 0 and category 0, and its submodels carry the copy's own id, while
    // the constants come along.
    EXPECT_EQ(IGrModelGetTag(cp), 0u);
    EXPECT_EQ(cp->m_category, 0u);
    EXPECT_EQ(cp->m_submodel[0].modelId, cp->m_id);
    EXPECT_EQ(cp->m_submodel[0].constants.size(), 3u);
    EXPECT_EQ(GrModelGetTagById(mdl->m_id), uint32_t(HandleKey("frme")));
}

TEST_F(GrModelTest, ReplacingGeometryKeepsTransformsThatStillExist) {
    HGrModel m = Model({Geoset({{0}, {1}, {2}})});
    SetTranslation(m, 0, 1, 0, 0);
    SetTranslation(m, 2, 3, 0, 0);
    GrModelSetSubmodelGeoset(m, 0, Geoset({{1, 0}}));
    CIGrModel *mdl = IGrModelFromHandle(m);
    // The highest index in the new geoset is 1, so transform 2 is dropped. Transform 0 keeps its x
    // = 1 through the change of slots.
    EXPECT_EQ(mdl->m_combiner.m_worldToCombined.size(), 2u);
    EXPECT_EQ(IGrModelGetWorldTransform(mdl, 0)->m[0][3], 1);
    uint32_t n;
    const GrMatrix *xf;
    IGrModelGetSubmodelTransforms(mdl, 0, &n, &xf);
    EXPECT_FLOAT_EQ(xf[0].m[0][3], 0.5f);  // transform 1 was identity
    // A refused geometry handle leaves the model as it was.
    GrModelSetSubmodelGeoset(m, 0, nullptr);
    EXPECT_EQ(mdl->m_combiner.m_worldToCombined.size(), 2u);
}

TEST_F(GrModelTest, DynasetBoundsFollowTheSet) {
    HGrDynaset d = GrDynasetCreate(GR_FVF_POSITION, 0);
    m_geometry.push_back(HandleToRec(d));
    HGrModel m = Model({HandleToRec(d)});
    CIGrModel *mdl = IGrModelFromHandle(m);
    EXPECT_EQ(mdl->m_submodel[0].dynasetId, int32_t(IGrDynasetFromHandle(d)->m_id));
    EXPECT_EQ(mdl->m_submodel[0].geosetId, -1);
    GrDynasetLockVertices(d, 0);
    // The bounds come from the corners given on unlock; no vertex is written here.
    const float lo[3] = {4, 4, 4}, hi[3] = {6, 6, 6};
    GrDynasetUnlockVertices(d, lo, hi);
    SetTranslation(m, 0, 10, 0, 0);
    uint32_t n;
    const float(*spheres)[4];
    GrModelGetBoundSpheres(m, &n, &spheres);
    ASSERT_EQ(n, 1u);
    EXPECT_FLOAT_EQ(spheres[0][0], 15);
    float radius, z[2];
    const float centre[2] = {15, 5};
    GrBoundModelsCylinder(1, &m, centre, &radius, z);
    // Half of each side of the box is 1, so the sphere around it has radius sqrt(3), about 1.732.
    // The cylinder is centred on the sphere and gets the same radius.
    EXPECT_NEAR(radius, 1.732f, 0.03f);
    EXPECT_FLOAT_EQ(z[0], 5 - spheres[0][3]);
}

TEST_F(GrModelTest, LightZoneReferencesFollowModelsAndCopies) {
    struct Zone : CHandleObject {};
    auto *zone = new Zone;
    HandleRec *rec = HandleCreate(zone, "HGrLightZone", HANDLE_KEY_GRLIGHTZONE, nullptr, nullptr);
    HGrModel m = Model({Geoset({{0}})});
    GrModelArraySetLightZone(1, &m, HandleFromRec<HGrLightZone>(rec));
    HGrModel copy = GrModelCopy(m);
    // The handle, the model and the copy each hold one reference.
    EXPECT_EQ(zone->m_refCount.load(), 3);
    GrModelArraySetDefaultLightZone(1, &m);
    EXPECT_EQ(IGrModelFromHandle(m)->m_lightZone, nullptr);
    // The copy is not put in m_models, as TearDown would then close it a second time.
    HandleClose(HandleToRec(copy));
    EXPECT_EQ(zone->m_refCount.load(), 1);
    HandleClose(rec);
}

TEST_F(GrModelTest, TextureTransformsFromEitherTextureStack) {
    HGrModel m = Model({Geoset({{0}})});
    const float three[3] = {3, 0, 0}, four[3] = {4, 0, 0};
    // The pushes keep the earlier matrices of both stacks, and the pops restore them before the
    // results are read, so the model must hold its own values.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, three);
    GrTransformPush(GR_TRANSFORM_STAGE);
    GrTransformSetIdentity(GR_TRANSFORM_STAGE);
    GrTransformTranslate(GR_TRANSFORM_STAGE, four);
    GrModelSetTextureTransform(m, 0);
    GrModelSetTextureTransform4(m, 2);
    GrTransformPop(GR_TRANSFORM_STAGE, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    uint32_t count = 0;
    const GrMatrix *matrices = nullptr;
    IGrModelGetTextureTransforms(IGrModelFromHandle(m), &count, &matrices);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(matrices[0].m[0][3], 3);
    EXPECT_EQ(matrices[1].m[0][3], 0);  // grown, never set: the identity
    EXPECT_EQ(matrices[1].m[0][0], 1);
    EXPECT_EQ(matrices[2].m[0][3], 4);
    IGrModelGetStageTransforms(IGrModelFromHandle(m), &count, &matrices);
    EXPECT_EQ(count, 0u);
}

TEST_F(GrModelTest, UsingTheCurrentLightZoneKeepsItAfterTheSelectionMoves) {
    const uint32_t white = 0xFFFFFFFF;
    HGrLight defaultLight = GrLightCreate(0, &white, 1);  // makes the default zone
    HGrLightZone zone = GrLightZoneCreate(0);
    HGrModel models[2] = {Model({Geoset({{0}})}), Model({Geoset({{0}})})};
    GrLightZoneSetCurrent(zone);
    GrModelArrayUseLightZone(2, models);
    GrLightZoneResetCurrent();
    CGrLightZone *zonePtr = HandleGetObjectT<CGrLightZone>(zone, HANDLE_KEY_GRLIGHTZONE);
    EXPECT_EQ(IGrModelFromHandle(models[0])->m_lightZone, zonePtr);
    EXPECT_EQ(IGrModelFromHandle(models[1])->m_lightZone, zonePtr);
    // One reference for the handle and one for each model; the selection was reset and adds none.
    EXPECT_EQ(zonePtr->m_refCount.load(), 3);
    GrModelArrayUseLightZone(1, models);  // the default zone now
    EXPECT_EQ(IGrModelFromHandle(models[0])->m_lightZone, GrLightZoneGetDefault());
    EXPECT_EQ(zonePtr->m_refCount.load(), 2);
    GrModelArraySetDefaultLightZone(2, models);
    EXPECT_EQ(zonePtr->m_refCount.load(), 1);
    HandleClose(HandleToRec(zone));
    HandleClose(HandleToRec(defaultLight));
}

TEST_F(GrModelTest, MissingGeometryGivesNoModel) {
    HandleRec *geometry[2] = {Geoset({{0}}), nullptr};
    HGrMaterial materials[2] = {m_material, m_material};
    // One null entry refuses the whole model; no smaller model with just the valid submodel is
    // made.
    EXPECT_EQ(GrModelCreate(2, geometry, materials, nullptr, nullptr), nullptr);
}

}  // namespace
