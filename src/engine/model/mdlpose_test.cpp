/*
 * Checks skeletal posing from the bottom up: first the key search, quaternion blend and quaternion
 * matrix on bare arrays, then whole models whose slot matrices are compared with values worked out
 * by hand. The fixture packs a geometry and a skeleton into a chunk file, stores it in the test
 * archive under a fresh id, creates a model from it, poses it at a chosen time and reads the
 * transforms back from the graphics model. A lineage member has to be stored before the model that
 * names it, because its file name goes into the model's chunks. Matrix rows multiply column
 * vectors, and the translation sits in the fourth column.
 */
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlupdtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// It is the cosine as well, so (0, 0, H, H) is a unit quaternion for a quarter turn about z.
constexpr float H = 0.70710678f;  // sin 45 degrees

// The search returns the first key of a span and how far into it the time lies. An inner key opens
// the later span (10 gives index 1, fraction 0), while the last key closes the last span (30 gives
// index 2, fraction 1, not index 3), so index + 1 is a key the caller may read.
TEST(MdlKeySearchTest, ClampsOutsideTheKeysAndFindsTheSpanInside) {
    const int32_t two[2] = {0, 1000};
    const int32_t four[4] = {0, 10, 20, 30};
    struct Case {
        const int32_t *times;
        uint32_t count;
        int32_t t;
        uint32_t index;
        float fraction;
    } cases[] = {
        {two, 2, -5, 0, 0},     {two, 2, 250, 0, 0.25f}, {two, 2, 5000, 0, 1},   {two, 2, 1000, 0, 1},
        {four, 4, 10, 1, 0},    {four, 4, 25, 2, 0.5f},  {four, 4, 29, 2, 0.9f}, {four, 4, -1, 0, 0},
        {four, 4, 30, 2, 1},
    };
    for (const Case &c : cases) {
        // Neither start value is an expected result, so an output the search leaves unwritten
        // fails the case.
        uint32_t i = 99;
        float f = -1;
        ModelKeySearch(c.times, c.count, c.t, &i, &f);
        EXPECT_EQ(i, c.index) << c.t;
        EXPECT_FLOAT_EQ(f, c.fraction) << c.t;
    }
}

// q and -q are the same rotation. Their dot product is -1, so the blend has to flip one sign
// first; a plain average of the two would be the zero vector, which cannot be normalised.
TEST(MdlQuatTest, OppositeSignsBlendToTheFirstAndFarFromUnitIsNormalisedExactly) {
    const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f}, minus[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
    float out[4];
    ModelQuatBlend(q, minus, 0.5f, out);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(out[c], 0.5f);
    // Squared length 0.5 before normalising: outside [0.9, 1.1], so 1/sqrt.
    const float a[4] = {0, 0, 0, 1}, b[4] = {0, 0, 1, 0};
    ModelQuatBlend(a, b, 0.5f, out);
    EXPECT_FLOAT_EQ(out[2], 1 / std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(out[3], 1 / std::sqrt(2.0f));
    // Close to unit length the two Newton steps are used: near, not exact.
    const float c0[4] = {0, 0, 0.2f, 0.98f}, c1[4] = {0, 0, 0.3f, 0.954f};
    // The midpoint is (0, 0, 0.25, 0.967) with squared length 0.0625 + 0.9351 = 0.9976, inside the
    // range that takes the Newton steps.
    ModelQuatBlend(c0, c1, 0.5f, out);
    const float n = out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3];
    EXPECT_NEAR(n, 1.0f, 1e-5f);
}

// Pins the turning direction that the later tests rely on: row 0 picks y and row 1 picks -x, so
// the point (1, 0, 0) goes to (0, -1, 0) before (7, 8, 9) is added.
TEST(MdlQuatTest, MatrixRowsOfAQuarterTurnAboutZ) {
    const float q[4] = {0, 0, H, H}, t[3] = {7, 8, 9};
    float rows[3][4];
    ModelQuatMatrix(q, t, rows);
    const float expect[3][4] = {{0, 1, 0, 7}, {-1, 0, 0, 8}, {0, 0, 1, 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rows[r][c], expect[r][c], 1e-6f) << r << "," << c;
}

// A bone with constant translation v (two keys), optionally rotation keys.
MdlExpBone Bone(std::initializer_list<float> pivot, std::initializer_list<float> v, uint32_t flags = 0) {
    MdlExpBone b;
    std::copy(pivot.begin(), pivot.end(), b.pivot);
    b.flags = flags;
    // With an empty v the bone gets no translation keys at all, which leaves the tests free to add
    // their own tracks.
    if (v.size()) {
        b.posTimes = {0, 1000};
        b.positions.assign(v.begin(), v.end());
        b.positions.insert(b.positions.end(), v.begin(), v.end());
    }
    return b;
}

class MdlPoseTest : public MdlUpdTest {
protected:
    // One geoset skinned to transforms 0 .. slots - 1.
    static MdlExpGeometry Geometry(uint32_t slots) {
        MdlExpGeometry g;
        g.materials.push_back(MdlExpMaterial{});
        g.layers.push_back(MdlExpLayer{});
        MdlExpGeoset s;
        s.vertexCount = 4;
        s.mdlFvf = 0x1 | 0x2 | 0x10;  // position, group word, one texture set
        s.vertices = MdlWriteTestVertices(s.mdlFvf, 4);
        s.indexes[0] = {0, 1, 2, 2, 1, 3};
        // Each group holds a single bone reference, so two slots give groups {1, 1} and references
        // {0, 1}.
        s.groups.assign(slots, 1);
        s.boneRefs.clear();
        for (uint32_t i = 0; i < slots; ++i)
            s.boneRefs.push_back(i);
        g.geosets.push_back(s);
        return g;
    }
    CModel *Create(const MdlExpGeometry &g, const MdlExpSkeleton &s, std::vector<std::u16string> lineage = {}) {
        return CreateFrom(Write(g, s, std::move(lineage)));
    }
    CModel *CreateFrom(const std::u16string &name) { return Of(MdlUpdTest::Create(name, MODEL_CREATE_NO_SOUNDS)); }
    std::u16string Write(const MdlExpGeometry &g, const MdlExpSkeleton &s, std::vector<std::u16string> lineage = {}) {
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                                  {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({})},
                                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})},
                                                                  {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({})},
                                                                  {MDL_CHUNK_LINEAGE_NAMES, MdlWriteNameList(lineage)},
                                                                  {MDL_CHUNK_EVENT_MODEL_NAMES, MdlWriteNameList({})}});
        return Put(file);
    }
    std::u16string Put(const MdlBytes &file) {
        // Ids count up within a test, so files never overwrite each other. The order of the calls
        // shows in log text: the first file is 0x2000, the second 0x2001.
        const uint32_t id = nextId++;
        return MdlTestPutModel(id, file);
    }
    static void Pose(CModel *m, int32_t time, float ratio = 0) {
        // A negative time wraps in the cast and is expected to be read back as signed: -5 must
        // clamp to the first key rather than count as a huge time past the last one.
        m->m_play.time = uint32_t(time);
        // Posing starts from the current world transform, so identity here keeps leftovers of an
        // earlier test out of the slots.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const uint32_t level = GrTransformGetPushLevel(GR_TRANSFORM_WORLD);
        ModelPose(m, ratio);
        // Each matrix the bones push has to be popped again, whatever pop counts the skeleton
        // carries; a level left behind would shift everything drawn afterwards.
        EXPECT_EQ(GrTransformGetPushLevel(GR_TRANSFORM_WORLD), level);
    }
    static const GrMatrix &Slot(const CModel *m, uint32_t slot) {
        return *IGrModelGetWorldTransform(IGrModelFromHandle(m->m_grModel), slot);
    }
    static void ExpectTranslation(const GrMatrix &g, float x, float y, float z) {
        EXPECT_NEAR(g.m[0][3], x, 1e-4f);
        EXPECT_NEAR(g.m[1][3], y, 1e-4f);
        EXPECT_NEAR(g.m[2][3], z, 1e-4f);
    }

    uint32_t nextId = 0x2000;
};

TEST_F(MdlPoseTest, TranslationKeysClampAndInterpolate) {
    MdlExpSkeleton s;
    s.bones[0].posTimes = {0, 1000};
    s.bones[0].positions = {0, 0, 0, 10, 0, 0};
    CModel *m = Create(Geometry(1), s);
    // A skeleton that fails the match check still yields a model, but a placeholder without this
    // flag. Asserting it first keeps a badly built test skeleton from looking like a posing error.
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    // Time 250 is a quarter of the way from 0 to 1000, so x is 0.25 * 10 = 2.5; the times outside
    // the keys hold the end values.
    for (auto [t, x] : {std::pair{-5, 0.0f}, {250, 2.5f}, {5000, 10.0f}}) {
        Pose(m, t);
        ExpectTranslation(Slot(m, 0), x, 0, 0);
    }
}

TEST_F(MdlPoseTest, PopCountZeroInheritsTheFullMatrixAndOneStartsFromTheParentsStart) {
    // Bone 0 ends at a translation of (10, 0, 0) once its pivot is taken back.
    MdlExpSkeleton s;
    // Bone 0 has no rotation or scale, so its pivot (1, 2, 3) cancels out. It is there to show
    // that the pivot does not leak into the child.
    s.bones = {Bone({1, 2, 3}, {10, 0, 0}), Bone({}, {0, 20, 0})};
    for (auto [pops, x] : {std::pair{0u, 10.0f}, {1u, 0.0f}}) {
        // The low bits of the flags hold the pop count. With 0, bone 1 is a child of bone 0 and
        // lands at (10, 20, 0); with 1, bone 0's matrix is dropped first, the two are siblings and
        // bone 1 lands at (0, 20, 0).
        s.bones[1].flags = pops;
        s.boneWord = int32_t(2 - pops);
        CModel *m = Create(Geometry(2), s);
        ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) << pops;
        Pose(m, 0);
        ExpectTranslation(Slot(m, 0), 10, 0, 0);
        ExpectTranslation(Slot(m, 1), x, 20, 0);
    }
}

TEST_F(MdlPoseTest, ABoneWithoutASlotLeavesItsNumberToTheNext) {
    MdlExpSkeleton s;
    // Bit 0x10000000 keeps bone 0 from writing a slot, but it still passes its matrix down. Bone 1
    // therefore writes slot 0, and with its parent's 5 included.
    s.bones = {Bone({}, {5, 0, 0}, 0x10000000), Bone({}, {0, 7, 0})};
    CModel *m = Create(Geometry(2), s);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    Pose(m, 0);
    ExpectTranslation(Slot(m, 0), 5, 7, 0);
}

TEST_F(MdlPoseTest, RotationKeysTurnAboutThePivot) {
    MdlExpSkeleton s;
    MdlExpBone b = Bone({1, 0, 0}, {});
    b.rotTimes = {0, 1000};
    b.rotations = {0, 0, 0, 1, 0, 0, 1, 0};  // a half turn about z over the track
    s.bones = {b};
    CModel *m = Create(Geometry(1), s);
    // Halfway between (0, 0, 0, 1) and (0, 0, 1, 0) the normalised blend is (0, 0, H, H), a
    // quarter turn.
    Pose(m, 500);
    // A quarter turn about the pivot (1, 0, 0): the origin goes to (1, 1, 0).
    const GrMatrix &g = Slot(m, 0);
    // Relative to the pivot the origin is (-1, 0, 0); the rows turn that to (0, 1, 0), and adding
    // the pivot back gives (1, 1, 0).
    ExpectTranslation(g, 1, 1, 0);
    EXPECT_NEAR(g.m[0][1], 1, 1e-4f);
    EXPECT_NEAR(g.m[1][0], -1, 1e-4f);
}

TEST_F(MdlPoseTest, BillboardsKeepScaleAndTranslationAndTakeTheViewsRotation) {
    ModelPushView();  // the view stack is global: leave it as found
    ModelSetView(0, 0, 0, 0, 0.6f, -0.8f);
    // Column 1 is where the bone's y axis goes: (0, -0.6, 0.8), straight back against the view
    // direction (0, 0.6, -0.8).
    const float facing[3][3] = {{-1, 0, 0}, {0, -0.6f, 0.8f}, {0, 0.8f, 0.6f}};
    // The upright kind uses the horizontal part of the view alone, so z stays (0, 0, 1) and y
    // turns to (0, -1, 0).
    const float upright[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    for (uint32_t bit : {0x40000000u, 0x80000000u, 0xC0000000u}) {
        MdlExpSkeleton s;
        MdlExpBone parent = Bone({}, {});
        // The parent's quarter turn must vanish from the billboard's axes, while its scale of 2
        // must survive in them.
        parent.rotTimes = {0, 1000};
        parent.rotations = {0, 0, H, H, 0, 0, H, H};
        parent.scaleTimes = {0, 1000};
        parent.scales = {2, 2, 2, 2, 2, 2};
        s.bones = {parent, Bone({}, {1, 0, 0}, bit)};
        CModel *m = Create(Geometry(2), s);
        Pose(m, 0);
        const GrMatrix &g = Slot(m, 1);
        // With both bits set the upright kind wins.
        const float(*expect)[3] = bit & 0x80000000u ? upright : facing;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(g.m[r][c], 2 * expect[r][c], 1e-4f) << std::hex << bit << " " << r << c;
        // The position still follows the parent in full: (1, 0, 0) scaled by 2 and given the
        // quarter turn is (0, -2, 0).
        ExpectTranslation(g, 0, -2, 0);
    }
    ModelPopView();
}

TEST_F(MdlPoseTest, TwoPosesBlendByRatioAndRatioZeroIgnoresThePrevious) {
    MdlExpSkeleton lin;
    lin.bones = {Bone({}, {0, 10, 0})};
    const std::u16string member = Put(MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                                    {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(lin)}}));
    MdlExpSkeleton s;
    s.bones = {Bone({}, {10, 0, 0})};
    s.sequences.push_back(MdlExpSequence{1, 2});
    CModel *m = Create(Geometry(1), s, {member});
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    // Sequence 1 is the one that plays from the lineage member, so the previous pose comes from a
    // different skeleton than the current one.
    m->m_prevPlay.sequence = &m->m_skel->m_sequences[1];
    Pose(m, 0, 0.25f);
    // The ratio is the weight of the previous pose: 0.75 * (10, 0, 0) + 0.25 * (0, 10, 0).
    ExpectTranslation(Slot(m, 0), 7.5f, 2.5f, 0);
    // Ratio 0 takes the one-pose path even when the previous skeleton is gone.
    CModelSkeleton *kept = m->m_skel->m_lineage[0];
    m->m_skel->m_lineage[0] = nullptr;
    Pose(m, 0, 0);
    // Put back before any check runs, so that the skeleton is whole again when the model is
    // released.
    m->m_skel->m_lineage[0] = kept;
    ExpectTranslation(Slot(m, 0), 10, 0, 0);
}

TEST_F(MdlPoseTest, KeptKeyHintsGiveTheFullSearchsPoseWhateverWayTimeMoves) {
    // Uneven keys on all three blocks, two poses of the one skeleton blended.
    MdlExpSkeleton s;
    MdlExpBone b = Bone({1, 2, 3}, {});
    // The spans range from 1 to 700 units, so a small step in time may stay inside a span or jump
    // over several.
    b.posTimes = b.rotTimes = b.scaleTimes = {0, 7, 40, 41, 300, 1000};
    for (int i = 0; i < 6; ++i) {
        const float f = float(i);
        b.positions.insert(b.positions.end(), {f, 2 * f, -f});
        // A unit quaternion about z whose half angle grows by a third of a radian per key, so no
        // two spans give the same rotation.
        b.rotations.insert(b.rotations.end(), {0, 0, std::sin(f / 3), std::cos(f / 3)});
        b.scales.insert(b.scales.end(), {1 + f / 4, 1, 1 + f / 8});
    }
    s.bones = {b, Bone({}, {0, 1, 0})};
    CModel *m = Create(Geometry(2), s);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    // Both poses read the same tracks but at separate times, so a hint that suits one may be far
    // off for the other.
    m->m_prevPlay.sequence = m->m_play.sequence;
    // Forward by frames, across keys, looping back, past both ends, and the
    // two poses trading times as when a new sequence starts.
    const std::pair<int32_t, int32_t> times[] = {{0, 500},  {3, 503},   {7, 507},   {8, 600},  {40, 999},
                                                  {41, 1000}, {42, 1200}, {299, -4},  {300, 0},  {301, 6},
                                                  {999, 40},  {1000, 41}, {1500, 41}, {5, 1500}, {-9, 5},
                                                  {40, 300},  {300, 40},  {41, 299},  {700, 41}, {6, 700}};
    for (auto [t1, t2] : times) {
        for (float ratio : {0.0f, 0.3f}) {
            m->m_prevPlay.time = uint32_t(t2);
            Pose(m, t1, ratio);
            // Copied by value, because Slot returns a reference and the second Pose writes the
            // same slots.
            GrMatrix kept[2] = {Slot(m, 0), Slot(m, 1)};
            const std::vector<uint32_t> hints = m->m_keyHints;
            // Hints past every track force the binary search.
            std::fill(m->m_keyHints.begin(), m->m_keyHints.end(), 0xFFFFFFFFu);
            Pose(m, t1, ratio);
            // The bytes must be identical, not merely close. At a key such as 7, a kept hint could
            // answer with the end of span 0 where the full search gives the start of span 1; the
            // two are nearly the same pose but may round differently.
            for (uint32_t slot = 0; slot < 2; ++slot)
                EXPECT_EQ(std::memcmp(kept[slot].m, Slot(m, slot).m, sizeof(kept[slot].m)), 0)
                    << t1 << " " << t2 << " " << ratio << " slot " << slot;
            // Restores what the hinted pose left, so the next step again starts from carried-over
            // hints and not from those the forced search wrote.
            m->m_keyHints = hints;
        }
    }
}

TEST_F(MdlPoseTest, DeformersBlendTheirBonesOverTheCurrentPose) {
    MdlExpSkeleton s;
    s.bones = {Bone({}, {10, 0, 0}), Bone({}, {0, 4, 0})};
    // Popping bone 0 makes bone 1 a sibling, so bone 0's translation of 10 stays out of the
    // numbers for slot 1.
    s.bones[1].flags = 1;
    s.boneWord = 1;
    // The deformer sequence plays a pose whose bone 1 moves along z.
    const std::u16string member = [&] {
        MdlExpSkeleton d;
        d.bones = {Bone({}, {}), Bone({}, {0, 0, 8})};
        d.bones[1].flags = 1;
        return Put(MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(d)}}));
    }();
    s.sequences.push_back(MdlExpSequence{1, 2});
    CModel *m = Create(Geometry(2), s, {member});
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    // The override names one bone and has a playing state of its own. Its weight is the share of
    // the deformer's pose: half of (0, 4, 0) and half of (0, 0, 8) make (0, 2, 4).
    ModelBoneOverride d;
    d.bone = 1;
    d.state.sequence = &m->m_skel->m_sequences[1];
    d.weight = 0.5f;
    m->m_boneOverrides = {d};
    Pose(m, 0, 0.75f);  // the ratio plays no part for a deformed bone
    // Bone 0 has no override. Had the deformer's still bone 0 been blended in, x would have
    // dropped to 5.
    ExpectTranslation(Slot(m, 0), 10, 0, 0);
    ExpectTranslation(Slot(m, 1), 0, 2, 4);
}

TEST_F(MdlPoseTest, ActionPointsTakeTheBoneFrameAndPlaceLinkedModels) {
    MdlExpSkeleton s;
    // Bits 8 and up count the action points that the bone places, here one.
    MdlExpBone b = Bone({}, {100, 0, 0}, 1 << 8);
    b.rotTimes = {0, 1000};
    b.rotations = {0, 0, H, H, 0, 0, H, H};
    s.bones = {b};
    s.actionPoints.resize(1);
    s.actionPoints[0].key = 0xBEEF;
    s.actionPoints[0].position[0] = 5;
    CModel *m = Create(Geometry(1), s);
    CModel *placed = Create(Geometry(1), MdlExpSkeleton{});
    CModel *plain = Create(Geometry(1), MdlExpSkeleton{});
    placed->m_flags |= MODEL_FLAG_LINK_PLACED;
    // Cleared beforehand, so finding these flags set afterwards proves that posing set them.
    placed->m_flags &= ~(MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);
    // The links are attached by hand, one model of each kind on the same action point, so that a
    // single pose covers both.
    m->m_actionPoints[0].links = new std::vector<CModel *>{placed, plain};
    Pose(m, 0);
    // The hand-made list comes off before the checks, so that releasing the models does not meet
    // it.
    m->m_actionPoints[0].links->clear();
    delete m->m_actionPoints[0].links;
    m->m_actionPoints[0].links = nullptr;

    // Rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) at (100, 0, 0): the action point
    // (5, 0, 0) lands at (100, -5, 0) and the forward (0, 1, 0) turns to x.
    const ModelActionPoint &ap = m->m_actionPoints[0];
    EXPECT_EQ(ap.key, 0xBEEFu);
    EXPECT_NEAR(ap.position[0], 100, 1e-4f);
    EXPECT_NEAR(ap.position[1], -5, 1e-4f);
    EXPECT_NEAR(ap.direction[0], 1, 1e-4f);
    EXPECT_NEAR(ap.direction[1], 0, 1e-4f);
    EXPECT_NEAR(placed->m_position[0], 100, 1e-4f);
    EXPECT_NEAR(placed->m_position[1], -5, 1e-4f);
    EXPECT_NEAR(placed->m_forward[0], 1, 1e-4f);
    EXPECT_NEAR(placed->m_up[2], -1, 1e-4f);
    EXPECT_TRUE(placed->m_flags & MODEL_FLAG_DIRTY);
    EXPECT_TRUE(placed->m_flags & MODEL_FLAG_ORIENTED);
    // The other kind is stored relative to the parent and keeps the local spot.
    EXPECT_FLOAT_EQ(plain->m_position[0], 5);
    // Pose was called for the parent alone, so this slot also shows that posing carries on into
    // models linked this way.
    ExpectTranslation(Slot(plain, 0), 100, -5, 0);
}

TEST_F(MdlPoseTest, EmittersStreakEndsAndLightsHangOnTheirBones) {
    MdlExpGeometry g = Geometry(1);
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    // Cloud 0 on bone 0, cloud 1 on the root; one emitter each on action point 0.
    g.clouds = {MdlExpCloud{0, 1, 0, 1, 1, 0}, MdlExpCloud{-1, 1, 0, 1, 1, 0}};
    g.emitters = {MdlExpEmitter{0, 0}, MdlExpEmitter{0, 0}};
    g.streakSystems = {MdlExpStreakSystem{1, -1}};
    g.streaks = {0};
    g.lights.resize(2);
    g.lights[0].vector[2] = 0;
    g.lights[0].vector[1] = 5;  // type 0: a position
    g.lights[1].type = 1;       // a direction
    g.lights[1].vector[0] = 1;
    g.lights[1].vector[2] = 0;
    MdlExpSkeleton s;
    // Bit 0x4000000 makes a bone take the next light of the geometry, so bone 0 moves light 0 and
    // bone 1 moves light 1.
    MdlExpBone b = Bone({}, {10, 0, 0}, 1 << 8 | 0x4000000);
    b.rotTimes = {0, 1000};
    b.rotations = {0, 0, H, H, 0, 0, H, H};
    // Bone 1 would take slot 1, which is the root's.
    s.bones = {b, Bone({}, {}, 0x4000000)};
    s.actionPoints.resize(1);
    s.actionPoints[0].position[1] = 5;
    const std::u16string name = Write(g, s);
    {
        // The writer leaves the effect parameters 0, which the graphics core
        // refuses; the loaded record gets working ones, and the streak its
        // offset and direction.
        CModelGeometry *rec = nullptr;
        CModelSkeleton *skel = nullptr;
        // Loaded ahead of the create so that the create finds this same shared record; values
        // patched in after the build would come too late.
        MdlLoadFile(name.c_str(), &rec, &skel, nullptr);
        // The record's bytes are patched in place with memcpy, which needs no float alignment at
        // these offsets.
        auto put = [](const uint8_t *at, std::initializer_list<float> values) {
            auto *p = const_cast<uint8_t *>(at);
            for (float v : values) {
                std::memcpy(p, &v, 4);
                p += 4;
            }
        };
        for (uint32_t i = 0; i < rec->m_cloudCount; ++i)
            put(rec->m_sClouds + MDL_CLOUD_BYTES * i + 52, {1, 2});
        for (uint32_t i = 0; i < rec->m_emitterCount; ++i) {
            put(rec->m_emitters.data() + MDL_EMITTER_BYTES * i + 24, {1});
            put(rec->m_emitters.data() + MDL_EMITTER_BYTES * i + 72, {1, 1});
        }
        put(rec->m_streaks + MDL_STREAK_OFFSET_OFFSET, {1, 0, 0, 0, 1, 0});
        put(rec->m_streaks + 68, {1, 1, 1});
    }
    CModel *m = CreateFrom(name);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    // The geometry asks for one bone slot, so slot 1 lies past the bones' range and belongs to the
    // root.
    ASSERT_EQ(m->m_geom->m_neededTransforms, 1u);
    // A bone's slot is stored after its action points are placed: emitters
    // relative to slot 0 see the previous frame's, so pose twice.
    Pose(m, 0);
    // Slot 0 is still identity during the first pose, so the relative position equals the world
    // position: 10 + 5 = 15.
    ExpectTranslation(IGrCloudFromHandle(m->m_clouds[0].cloud)->emitters[0].transform, 15, 0, 0);
    Pose(m, 0);

    // Bone 0: rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) at (10, 0, 0); the action
    // point (0, 5, 0) is at (15, 0, 0).
    EXPECT_NEAR(m->m_actionPoints[0].position[0], 15, 1e-4f);
    const GrMatrix &onBone = IGrCloudFromHandle(m->m_clouds[0].cloud)->emitters[0].transform;
    const GrMatrix &onRoot = IGrCloudFromHandle(m->m_clouds[1].cloud)->emitters[0].transform;
    // From the second pose on, slot 0 holds the bone's matrix. Taking it out leaves the action
    // point's own (0, 5, 0) and no rotation.
    ExpectTranslation(onBone, 0, 5, 0);  // relative to slot 0
    EXPECT_NEAR(onBone.m[0][0], 1, 1e-4f);
    // The root's matrix is identity, so this emitter keeps the full position and the bone's
    // quarter turn.
    ExpectTranslation(onRoot, 15, 0, 0);
    EXPECT_NEAR(onRoot.m[0][1], 1, 1e-4f);
    float streak[6];
    std::memcpy(streak, &m->m_streakEmitterStates[1], sizeof(streak));
    // The patched offset (1, 0, 0) and direction (0, 1, 0) are both turned by bone 0, and its
    // position is not added to either.
    const float turned[6] = {0, -1, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(streak[i], turned[i], 1e-4f) << i;
    const CGrLight *position = GrLightGetObject(m->m_lights[0]);
    const CGrLight *direction = GrLightGetObject(m->m_lights[1]);
    // Light 0 is a position, so it turns and moves: (0, 5, 0) becomes (5, 0, 0), plus 10 in x.
    EXPECT_NEAR(position->m_position[0], 15, 1e-4f);
    // Bone 1 has no pop and thus inherits bone 0's turn, which takes the direction (1, 0, 0) to
    // (0, -1, 0).
    EXPECT_NEAR(direction->m_position[1], -1, 1e-4f);
    // The root slot keeps the identity the build stored.
    ExpectTranslation(Slot(m, 1), 0, 0, 0);
    EXPECT_FLOAT_EQ(Slot(m, 1).m[0][0], 1);
}

TEST_F(MdlPoseTest, SkeletonsThatDoNotMatchTheGeometryBuildThePlaceholder) {
    // Emitters on action points 0 and 1, streaks hanging from action point 0.
    auto geometry = [](uint8_t emitterAp) {
        MdlExpGeometry g = Geometry(1);
        g.materials.push_back(MdlExpMaterial{});
        g.layers.push_back(MdlExpLayer{});
        g.clouds = {MdlExpCloud{-1, 1, 0, 1, 2, 0}};
        g.emitters = {MdlExpEmitter{0, 0}, MdlExpEmitter{emitterAp, 0}};
        return g;
    };
    // The first case is the valid base, and each later one breaks a single rule. In the second,
    // the bone places action points 0 and 1 and the skeleton has three, but the emitter asks for
    // number 2.
    struct Case {
        const char *what;
        uint8_t emitterAp;
        uint32_t boneFlags, actionPoints;
        bool match;
    } cases[] = {
        {"both action points announced", 1, 2 << 8, 2, true},
        {"an emitter on an action point no bone places", 2, 2 << 8, 3, false},
        {"more action points announced than the skeleton has", 1, 3 << 8, 2, false},
        {"a pop below the first bone", 1, (2 << 8) | 1, 2, false},
        {"a light the geometry does not have", 1, (2 << 8) | 0x4000000, 2, false},
    };
    for (const Case &c : cases) {
        MdlExpSkeleton s;
        s.bones[0].flags = c.boneFlags;
        s.actionPoints.resize(c.actionPoints);
        const MdlExpGeometry g = geometry(c.emitterAp);
        CModelGeometry geom;
        CModelSkeleton skel;
        MdlTestGeometryNames(&geom);
        // Both chunks have to load without error on their own, so that a refusal can come from
        // nothing but the way they fit together.
        ASSERT_EQ(MdlTestLoadGeometry(&geom, MdlWriteGeometryChunk(g)), 0u) << c.what;
        ASSERT_EQ(MdlTestLoadSkeleton(&skel, MdlWriteSkeletonChunk(s)), 0u) << c.what;
        EXPECT_EQ(ModelCheckSkeletonMatch(&geom, &skel), c.match) << c.what;
    }
    // A lineage member with fewer bones than the model's.
    MdlExpSkeleton two;
    // The member is written from a default skeleton, which has one bone, against the two bones
    // here.
    two.bones = {Bone({}, {}), Bone({}, {})};
    two.sequences.push_back(MdlExpSequence{1, 2});
    const std::u16string member = Put(MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                                    {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk({})}}));
    CModel *m = Create(Geometry(2), two, {member});
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_HAS_GEOMETRY);
    // The member took id 0x2000, so 0x2001 in the message is the model itself and not the lineage
    // file.
    EXPECT_EQ(MdlTestLogLines(log).back(), std::string("0x002001: skeleton does not match the geometry, placeholder used"));
    // Posing the placeholder is harmless.
    Pose(m, 0);
}

}  // namespace
