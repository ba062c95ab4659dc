/*
 * Checks placement, the view stack and the choice of detail level, both through the public setters
 * and by reading the instance and its graphics model directly. Matrices are compared with
 * hand-worked rows and with an independent cross-product formula. The view stack and the detail
 * switch are shared by the whole process, so tests set the view they depend on and undo their
 * pushes and switches. Limits guarded by asserts are checked with death tests, whose failing call
 * runs in a child process and leaves the parent's state unchanged.
 */
#include "engine/model/testsupport/mdlupdtest.h"

#include <cmath>

#include "engine/gr/grgeo.h"
#include "engine/gr/grtrans.h"

namespace {

// A suite name separate from MdlPlace, because googletest does not allow TEST and TEST_F to share
// one suite.
class MdlPlaceTest : public MdlUpdTest {};

TEST(MdlPlace, PlacementMatrixRows) {
    struct Case {
        float forward[3], up[3], scale;
        float rows[3][4];
    };
    // Nonzero in every component, so the case with scale 2 would show a translation that was
    // scaled by mistake.
    const float p[3] = {5, 6, 7};
    const Case cases[] = {
        // The default axes give the identity rotation.
        {{0, 1, 0}, {0, 0, -1}, 1, {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}},
        {{0, 1, 0}, {0, 0, -1}, 2, {{2, 0, 0, 5}, {0, 2, 0, 6}, {0, 0, 2, 7}}},
        // Facing +x with up -z.
        {{1, 0, 0}, {0, 0, -1}, 1, {{0, 1, 0, 5}, {-1, 0, 0, 6}, {0, 0, 1, 7}}},
    };
    for (const Case &c : cases) {
        float rows[3][4];
        ModelBuildPlacementMatrix(p, c.forward, c.up, c.scale, rows);
        // Negating a zero axis component gives -0, which EXPECT_FLOAT_EQ accepts as equal to 0.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(rows[r][k], c.rows[r][k]) << r << k;
    }
}

// The row form, worked out from R = F × U: r0 = (-sR.x, sR.y, -sR.z, P.x),
// r1 = (-sF.x, sF.y, -sF.z, P.y), r2 = (-sU.x, sU.y, -sU.z, P.z); axes of
// any length are taken as they are.
TEST(MdlPlace, PlacementMatrixByRowsTakesTheAxesAsGiven) {
    const float p[3] = {-3, 8, 0.5f};
    // The second pair is neither of unit length nor perpendicular, so any normalising or squaring
    // up of the axes would show.
    const float axes[][2][3] = {{{0.6f, 0.8f, 0}, {0, 0, -1}}, {{0.3f, -2, 0.5f}, {0.1f, 0.2f, -3}}};
    for (const auto &a : axes) {
        const float *f = a[0], *u = a[1];
        // F × U in the usual order. For the first pair it is (-0.8, 0.6, 0), so with s = 1.5 the
        // first wanted row is (1.2, 0.9, 0, -3).
        const float r[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
        const float s = 1.5f;
        const float want[3][4] = {{-s * r[0], s * r[1], -s * r[2], p[0]},
                                  {-s * f[0], s * f[1], -s * f[2], p[1]},
                                  {-s * u[0], s * u[1], -s * u[2], p[2]}};
        float got[3][4];
        ModelPlacementMatrix(p, f, u, s, got[0], got[1], got[2]);
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[row][k], want[row][k], 1e-5f) << row << k;
    }
}

TEST_F(MdlPlaceTest, PositionExAcceptsNearUnitAxesAndReplacesOthers) {
    HModel h = Create(Write(0x3001, MdlUpdQuad(), {}));
    // Read here so that the checks below see only lines logged by the setter.
    MdlTestLogLines(log);  // what the creation logged
    const float at[3] = {1, 2, 3}, up[3] = {0, 0, -1};
    // The squared lengths are 0.998 and 0.9801, on either side of the 0.01 tolerance.
    const float nearUnit[3] = {0.999f, 0, 0}, shortOne[3] = {0.99f, 0, 0};
    ModelSetPositionEx(h, at, nearUnit, up);
    EXPECT_TRUE(MdlTestLogLines(log).empty());
    EXPECT_EQ(Of(h)->m_forward[0], 0.999f);

    ModelSetPositionEx(h, at, shortOne, up);
    const std::vector<std::string> lines = MdlTestLogLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ModelSetPosition: Invalid forward(0.990000,0.000000,0.000000) mag 0.9801"),
              std::string::npos)
        << lines[0];
    // The rejected forward is replaced by +y, while the position from the same call is still
    // stored.
    const CModel *m = Of(h);
    EXPECT_EQ(m->m_forward[0], 0.0f);
    EXPECT_EQ(m->m_forward[1], 1.0f);
    EXPECT_EQ(m->m_up[2], -1.0f);
    EXPECT_EQ(m->m_position[2], 3.0f);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_ORIENTED);

    // Position only: a bare translation.
    ModelSetPositionOnly(h, at);
    EXPECT_FALSE(Of(h)->m_flags & MODEL_FLAG_ORIENTED);
}

TEST_F(MdlPlaceTest, WorldTransformComposesPlacementAndScale) {
    HModel h = Create(Write(0x3002, MdlUpdQuad(), {}));
    // ModelSetPosition takes no up vector; this one equals the default it stores and is needed
    // only to build the expected matrix. With scale 2 the rows are (0,2,0,10), (-2,0,0,20) and
    // (0,0,2,30).
    const float at[3] = {10, 20, 30}, forward[3] = {1, 0, 0}, up[3] = {0, 0, -1};
    ModelSetPosition(h, at, forward);
    ModelSetScale(h, 2);
    EXPECT_EQ(ModelGetScale(h), 2.0f);
    ModelApplyWorldTransform(Of(h), true);
    const GrMatrix *w = IGrModelGetWorldTransform(Gr(h), 0);
    float expected[3][4];
    ModelBuildPlacementMatrix(at, forward, up, 2, expected);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(w->m[r][k], expected[r][k], 1e-5f) << r << k;

    // Without axes and with scale 1, only the translation is applied to the identity, so the
    // rotation part can be compared exactly.
    ModelSetPositionOnly(h, at);
    ModelSetScale(h, 1);
    ModelApplyWorldTransform(Of(h), true);
    w = IGrModelGetWorldTransform(Gr(h), 0);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w->m[r][k], r == k ? 1.0f : 0.0f);
        EXPECT_EQ(w->m[r][3], at[r]);
    }
}

TEST_F(MdlPlaceTest, BadScaleAsserts) {
    // The threadsafe style starts the child by running the test binary afresh, which is sound even
    // when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HModel h = Create(Write(0x3003, MdlUpdQuad(), {}));
    EXPECT_DEATH(ModelSetScale(h, 0), "scale>0");
    // The upper bound itself must fail, as the check is a strict less-than.
    EXPECT_DEATH(ModelSetScale(h, 10000.0f), "scale<10000.0f");
}

TEST_F(MdlPlaceTest, ViewStraightDownKeepsTheRotations) {
    // Gives both rotations known values that differ from the identity, so the later comparison can
    // tell kept from reset. A level view has no tilt, which is why the two matrices agree.
    ModelSetView(1, 2, 3, 1, 0, 0);  // looking along +x: n = (-1, 0, 0), r = (0, 1)
    float facing[3][4], upright[3][4];
    ModelGetViewRotations(facing, upright);
    const float f[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    const float u[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(facing[r][k], f[r][k]) << r << k;
            EXPECT_FLOAT_EQ(upright[r][k], u[r][k]) << r << k;
        }

    // With no horizontal part the rotations must stay bit for bit the same, while the eye still
    // moves.
    ModelSetView(7, 8, 9, 0, 0, -1);
    float eye[3], keptFacing[3][4], keptUpright[3][4];
    ModelGetView(eye, nullptr);
    EXPECT_EQ(eye[0], 7.0f);
    EXPECT_EQ(eye[2], 9.0f);
    ModelGetViewRotations(keptFacing, keptUpright);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(keptFacing[r][k], facing[r][k]);
            EXPECT_EQ(keptUpright[r][k], upright[r][k]);
        }
}

TEST(MdlPlace, ViewStackHoldsNineEntries) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModelSetView(1, 1, 1, 0, 1, 0);
    // The base entry plus eight pushes gives nine, the most the assert allows.
    for (int i = 0; i < 8; ++i)
        ModelPushView();
    // Changes only the top copy; the base must still read 1 after the pops.
    ModelSetView(5, 5, 5, 0, 1, 0);
    // The tenth entry is added only in the child process, so eight pops are enough to bring the
    // parent back to the base.
    EXPECT_DEATH(ModelPushView(), "s_modelView.Count\\(\\)<MODEL_VIEW_ABUSE");
    for (int i = 0; i < 8; ++i)
        ModelPopView();
    float eye[3];
    ModelGetView(eye, nullptr);
    EXPECT_EQ(eye[0], 1.0f) << "the base entry is untouched by the pushed ones";
    // Popping the last remaining entry must fail.
    EXPECT_DEATH(ModelPopView(), "s_modelView.Count\\(\\)");
}

TEST_F(MdlPlaceTest, LevelOfDetailByDistance) {
    // Level-2 header flag on the geoset; three index lists of their own.
    HModel h = Create(Write(0x3004, MdlUpdQuad(0x1, {0, 1, 2}, {1, 2, 3, 0, 1, 2}), {}));
    CModel *m = Of(h);
    const std::vector<HGrGeoset> &l = m->m_geom->m_geosets;
    auto level = [&] { return m->m_stateFlags & MODEL_STATE_LOD_MASK; };
    auto geoset = [&] { return Gr(h)->m_submodel[0].geoset; };
    // Creation leaves the model at level 0, so the first case below is a real change.
    ASSERT_EQ(level(), 1u);

    struct Case {
        float distance;
        uint32_t mask;
        size_t list;
        uint32_t visible;
    };
    // Size 72 (the default cylinder): level 1 from 500, level 2 from 1250.
    const Case cases[] = {{600, 2, 1, 1}, {499, 1, 0, 1}, {1300, 4, 2, 0}, {1000, 2, 1, 1}};
    // Each case picks a different level from the one before, which is why every step must set the
    // dirty flag. The squares 360000, 249001, 1690000 and 1000000 fall on either side of the
    // limits 250000 and 1562500.
    for (const Case &c : cases) {
        ModelSetView(0, -c.distance, 0, 0, 1, 0);
        m->m_flags &= ~MODEL_FLAG_DIRTY;
        ModelApplyLevelOfDetail(m, 0);
        EXPECT_EQ(level(), c.mask) << c.distance;
        EXPECT_EQ(geoset(), IGrGeosetFromHandle(l[c.list])) << c.distance;
        EXPECT_EQ(Gr(h)->m_submodel[0].visible, c.visible) << c.distance;
        EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY) << c.distance;
    }

    // Unchanged level: nothing to do. Kept level: no choice at all.
    m->m_flags &= ~MODEL_FLAG_DIRTY;
    // The view is still at 1000, so the mask stays 2 and the model is not marked dirty.
    ModelApplyLevelOfDetail(m, 0);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_DIRTY);
    ModelSetView(0, -1300, 0, 0, 1, 0);
    // At 1300 a fresh choice would give mask 4; keeping the level leaves 2.
    ModelApplyLevelOfDetail(m, MODEL_UPDATE_KEEP_LOD);
    EXPECT_EQ(level(), 2u);

    // Switched off: full detail at any distance, until switched on again.
    ModelSetView(0, -1300, 0, 0, 1, 0);
    ModelDisableLod(true);
    ModelApplyLevelOfDetail(m, 0);
    EXPECT_EQ(level(), 1u);
    // Undoes the switch for later tests too; the unchanged view then yields mask 4 again.
    ModelDisableLod(false);
    ModelApplyLevelOfDetail(m, 0);
    EXPECT_EQ(level(), 4u);
}

TEST_F(MdlPlaceTest, HiddenGeosetsAndCloudsShowAgain) {
    HModel h = Create(Write(0x3005, MdlUpdQuad(), {}));
    CModel *m = Of(h);
    ModelApplyLevelOfDetail(m, MODEL_UPDATE_HIDE_GEOSETS | MODEL_UPDATE_HIDE_CLOUDS);
    EXPECT_EQ(Gr(h)->m_submodel[0].visible, 0u);
    EXPECT_TRUE(m->m_stateFlags & MODEL_STATE_GEOSETS_HIDDEN);
    EXPECT_TRUE(m->m_stateFlags & MODEL_STATE_CLOUDS_HIDDEN);
    // Passing no hide flags restores visibility, because the state bits recorded the earlier
    // hiding.
    ModelApplyLevelOfDetail(m, 0);
    EXPECT_EQ(Gr(h)->m_submodel[0].visible, 1u);
    EXPECT_FALSE(m->m_stateFlags & (MODEL_STATE_GEOSETS_HIDDEN | MODEL_STATE_CLOUDS_HIDDEN));
    // Stopped emitters keep the geosets hidden whatever the caller asks.
    m->m_flags |= 0x100000;
    // The caller passes no hide flag, so the hiding comes from the instance's own flags.
    ModelApplyLevelOfDetail(m, 0);
    EXPECT_EQ(Gr(h)->m_submodel[0].visible, 0u);
}

}  // namespace
