/*
 * Drives a cloth through its public calls on the test device and compares particles, drawn
 * vertices, constraints and the step accumulator with numbers worked out by hand. The fixture
 * builds a cloth and a model around it; a test then places the model, simulates, and reads either
 * the raw particles or the vertices written for drawing. Those two can differ: interpolation
 * between steps, for instance, shows in the drawn ones alone. Failing assertions are checked with
 * death tests, whose statement runs in a child process, so the parent's cloth stays as it was.
 */
#include "engine/gr/grcloth.h"

#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// One thirtieth of a second, rounded to float. As the default dt of Sim it makes one call equal
// one fixed step.
constexpr float DT = 0.033333335f;  // one step
// DT squared: an acceleration times this is the distance that one step adds.
constexpr float H2 = 0.0011111113f;
const float NONE[3] = {0, 0, 0};
// Gravity of 9 / h^2 would be odd; 9 units/s^2 moves 0.01 in the first step.
const float FALL[3] = {0, 0, -9.0f};

struct Vec {
    float x, y, z;
};

// Owns one material for the whole test and one cloth with its model at a time. The cloth's on/off
// switch is global, so it is set again in TearDown in case a test left it off.
class GrClothTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrClothEnable(true);
        m_material = GrTestMaterialCreate({1, 0, 2, 0, 4}, 1, 1);
    }
    void TearDown() override {
        Drop();
        HandleClose(HandleToRec(m_material));
        GrClothEnable(true);
        GrDeviceTest::TearDown();
    }

    // One texture set; the vertex's u is its index.
    void Make(const std::vector<Vec> &points, uint32_t locked, const std::vector<uint16_t> &indices = {},
              uint32_t flags = 0, uint32_t texSets = 1) {
        // Lets a test call Make repeatedly, as the table-driven ones do in their loops, without
        // leaking the previous pair.
        Drop();
        std::vector<float> data;
        // A vertex is laid out as x, y, z followed by two floats per texture set, so one set gives
        // 5 floats.
        for (size_t i = 0; i < points.size(); ++i) {
            data.insert(data.end(), {points[i].x, points[i].y, points[i].z});
            for (uint32_t s = 0; s < texSets; ++s)
                data.insert(data.end(), {float(i), float(s)});
        }
        // Puts each vertex in transform group 0, which is the single transform that Place moves.
        std::vector<uint32_t> groups(points.size(), 0);
        m_cloth = GrClothCreate(texSets, uint32_t(points.size()), data.data(), uint32_t(indices.size()),
                                indices.data(), locked, groups.data(), 0, nullptr, 0, nullptr, flags);
        ASSERT_NE(m_cloth, nullptr);
        HandleRec *geometry = HandleToRec(m_cloth);
        m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        ASSERT_NE(m_model, nullptr);
        // Gives the model a known transform before the first Sim reads the attachment from it.
        Place(0, 0, 0);
    }
    // Closes the model before the cloth it was built from. Clearing both members makes a second
    // call harmless, which Make and TearDown rely on.
    void Drop() {
        if (m_model)
            HandleClose(HandleToRec(m_model));
        if (m_cloth)
            HandleClose(HandleToRec(m_cloth));
        m_model = nullptr;
        m_cloth = nullptr;
    }
    CIGrCloth *Cloth() { return IGrClothFromHandle(m_cloth); }
    // Loads the world transform and has the model take it over. Callers here scale only with a
    // zero translation, so the order of the two calls does not affect the results.
    void Place(float x, float y, float z, float scale = 1) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float t[3] = {x, y, z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, t);
        if (scale != 1)
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
        GrModelSetTransform(m_model, 0);
    }
    // The defaults isolate one effect at a time: one whole step, one pass over constraints and
    // colliders, and no outside acceleration.
    void Sim(float dt = DT, uint32_t iterations = 1, const float *accel = NONE, float response = 1) {
        GrClothSimulate(m_cloth, dt, iterations, m_model, 0, accel, response);
    }
    // Reads the simulated position on the active LOD, so after GrClothSetLod the same index refers
    // to the other level's particles.
    Vec Particle(uint32_t i) {
        const GrClothPoint &p = Cloth()->m_cps[Cloth()->m_lodLevel].positions[i];
        return {p.x, p.y, p.z};
    }
    // The drawn vertices (position, normal, first texture set) under the
    // model's transforms.
    struct Out {
        std::vector<float> v;
        std::vector<uint16_t> indices;
        // Counted in floats, not bytes, because v is indexed by it directly.
        uint32_t stride;
        Vec Pos(uint32_t i) const { return {v[i * stride], v[i * stride + 1], v[i * stride + 2]}; }
        Vec Normal(uint32_t i) const { return {v[i * stride + 3], v[i * stride + 4], v[i * stride + 5]}; }
    };
    Out Output() {
        CIGrCloth *c = Cloth();
        Out out;
        out.stride = GrFvfGetVertexSize(c->GetVertexFvf()) / 4;
        uint32_t n = c->GetVertexCount();
        // Filler values that no test expects, so that a vertex or an index left unwritten fails a
        // comparison instead of passing as zero.
        out.v.assign(size_t(n) * out.stride, -999);
        out.indices.assign(c->GetIndexCount(), 0xFFFF);
        uint32_t count;
        const GrMatrix *xf;
        IGrModelGetSubmodelTransforms(IGrModelFromHandle(m_model), 0, &count, &xf);
        uint32_t transformed = 0;
        c->OutputVertices(n, out.v.data(), c->GetVertexFvf(), uint32_t(out.indices.size()), out.indices.data(), xf,
                          nullptr, &transformed, 0);
        EXPECT_EQ(transformed, 1u);
        return out;
    }

    HGrMaterial m_material = nullptr;
    HGrCloth m_cloth = nullptr;
    HGrModel m_model = nullptr;
};

// A tolerance of 0 demands exact equality, which the tests use for values that must not be touched
// by arithmetic.
void ExpectVec(const Vec &got, const Vec &want, float tol, const char *what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST_F(GrClothTest, FreeParticlesFallByVerletSteps) {
    // Vertex 0 pinned at the origin, vertex 1 free. The first step only
    // places the particles (no velocity kept): z = -a h^2; after that each
    // step adds one more a h^2 of speed: -0.01 x (1, 2, 4, 7, 11).
    Make({{0, 0, 0}, {1, 0, 0}}, 1);
    // The distances between entries are 0.01, 0.02, 0.03 and 0.04: the speed grows by 0.01 per
    // step, starting from nothing after the placing step.
    const float want[] = {-0.01f, -0.02f, -0.04f, -0.07f, -0.11f};
    for (float z : want) {
        Sim(DT, 1, FALL);
        ExpectVec(Particle(1), {1, 0, z}, 1e-5f, "free");
        ExpectVec(Particle(0), {0, 0, 0}, 0, "pinned");
    }
    Out out = Output();
    ExpectVec(out.Pos(1), {1, 0, -0.11f}, 1e-5f, "drawn");
    // Float 6 follows three floats of position and three of normal. Make stored the vertex index
    // there.
    EXPECT_EQ(out.v[1 * out.stride + 6], 1.0f);  // texture u of vertex 1
    EXPECT_EQ(Cloth()->GetTag(), 0u);
}

// Pinned particles are put back on their transform during the iterations, so with none they drift
// like free ones: 0.01 per step, 0.02 after two.
TEST_F(GrClothTest, WithoutIterationsPinnedParticlesFallToo) {
    Make({{0, 0, 0}, {1, 0, 0}}, 1);
    Sim(DT, 0, FALL);
    Sim(DT, 0, FALL);
    ExpectVec(Particle(0), {0, 0, -0.02f}, 1e-5f, "pinned, not placed");
    // Drawn pinned vertices still sit on their transform.
    ExpectVec(Output().Pos(0), {0, 0, 0}, 0, "drawn pinned");
}

TEST_F(GrClothTest, ConstraintPullsByItsLengthEstimate) {
    // d = 2, rest 1: |d| is estimated as (1 + 4) / 2 = 2.5 and 1/|d| as 2/5,
    // so each end moves 0.5 x 0.4 x 1.5 = 0.3 of d; the pinned end returns.
    Make({{0, 0, 0}, {2, 0, 0}}, 1);
    const uint16_t pair[1][2] = {{1, 0}};
    const float rest = 1;
    GrClothSetConstraints(m_cloth, 0, 1, pair, &rest);
    Sim();
    // 0.3 of d = 2 is 0.6, hence 2 - 0.6 = 1.4. An exact length would give a correction of 0.5 and
    // end at 1.5, outside the tolerance, so this pins down the estimate itself.
    ExpectVec(Particle(1), {1.4f, 0, 0}, 6e-3f, "after one pass");
    ExpectVec(Particle(0), {0, 0, 0}, 0, "pinned");
    // At rest length the estimate is exact: nothing moves (but the table).
    Make({{0, 0, 0}, {0, 1, 0}}, 1);
    GrClothSetConstraints(m_cloth, 0, 1, pair, &rest);
    Sim();
    ExpectVec(Particle(1), {0, 1, 0}, 3e-3f, "at rest");
}

// The order is by first index, then by second, and the rest length travels with its pair: {0, 1}
// came last with length 1 and ends up first. {1, 2} and {2, 1} both survive, so pairs are neither
// flipped nor merged.
TEST_F(GrClothTest, ConstraintsAreSortedAndChecked) {
    Make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1);
    const uint16_t pairs[4][2] = {{2, 1}, {0, 2}, {1, 2}, {0, 1}};
    const float rest[4] = {4, 3, 2, 1};
    GrClothSetConstraints(m_cloth, 0, 4, pairs, rest);
    const TArray<GrClothConstraint> &c = Cloth()->m_cps[0].constraints;
    const uint32_t want[4][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i].index[0], want[i][0]);
        EXPECT_EQ(c[i].index[1], want[i][1]);
    }
    EXPECT_EQ(c[0].restLength, 1);
    // With three vertices the highest valid index is 2, so 3 is the first value that must be
    // refused.
    const uint16_t bad[1][2] = {{0, 3}};
    EXPECT_DEATH(GrClothSetConstraints(m_cloth, 0, 1, bad, rest), "curr->index\\[1\\] < m_count");
}

TEST_F(GrClothTest, CollidersPushFreeParticlesOut) {
    // FastInvSqrt(1) is about 0.996: axes come out a little short.
    const float axisZ[3] = {0, 0, 1};
    // One collider against one free particle. Inside a sphere or cylinder the particle is moved
    // outwards by an estimated factor, not exactly to the surface: 0.5 x 1.6 = 0.8 for radius 1.
    // The cylinder works on the distance from its axis, so z stays at 2, and it does not reach
    // behind its centre. Cases that need no push use tolerance 0.
    struct Case {
        const char *name;
        uint32_t type;
        float centre[3];
        float radius;
        Vec start, want;
        float tol;
    } cases[] = {
        // q = 0.25: s = 1 / (1.25 / 2) = 1.6.
        {"sphere", GR_CLOTH_COLLIDER_SPHERE, {0, 0, 0}, 1, {0.5f, 0, 0}, {0.8f, 0, 0}, 1e-5f},
        {"outside the sphere", GR_CLOTH_COLLIDER_SPHERE, {0, 0, 0}, 1, {1.5f, 0, 0}, {1.5f, 0, 0}, 0},
        // Radius and particle doubled by the transform: q = 1/16, R^2 = 1/4, s = 1.6.
        {"sphere scaled by its transform", GR_CLOTH_COLLIDER_SPHERE, {0, 0, 0}, 0.25f, {0, 0.125f, 0},
         {0, 0.4f, 0}, 2e-3f},
        {"cylinder", GR_CLOTH_COLLIDER_CYLINDER, {0, 0, 0}, 1, {0.5f, 0, 2}, {0.8f, 0, 2}, 0.03f},
        {"behind the cylinder's start", GR_CLOTH_COLLIDER_CYLINDER, {0, 0, 0}, 1, {0.5f, 0, -1}, {0.5f, 0, -1}, 0},
        {"below the plane", GR_CLOTH_COLLIDER_PLANE, {0, 0, 1}, 0, {0.3f, 0, 0.5f}, {0.3f, 0, 1}, 0.01f},
        {"above the plane", GR_CLOTH_COLLIDER_PLANE, {0, 0, 1}, 0, {0.3f, 0, 2}, {0.3f, 0, 2}, 0},
    };
    for (const Case &c : cases) {
        // Pinned vertex 0 sits inside every collider and stays.
        Make({{0, 0, 0.25f}, c.start}, 1);
        // The case's name selects the doubled transform, so renaming that case changes what it
        // tests.
        bool scaled = std::strstr(c.name, "scaled") != nullptr;
        Place(0, 0, 0, scaled ? 2 : 1);
        GrClothAddCollider(m_cloth, c.type, 0, c.centre, axisZ, c.radius);
        Sim();
        ExpectVec(Particle(1), c.want, c.tol, c.name);
        // Under the doubled transform the pinned vertex belongs at z = 0.5, so the fixed
        // expectation holds for the unscaled cases alone.
        if (!scaled)
            ExpectVec(Particle(0), {0, 0, 0.25f}, 0, c.name);
    }
}

TEST_F(GrClothTest, UnknownColliderIsFatalOnlyWithIterations) {
    Make({{0, 0, 0}, {1, 0, 0}}, 1);
    const float c[3] = {0, 0, 0}, a[3] = {0, 0, 1};
    // Adding a collider does not check its type; the switch over types is reached during an
    // iteration, so the first Sim below, with none, passes.
    GrClothAddCollider(m_cloth, 3, 0, c, a, 1);
    Sim(DT, 0);
    EXPECT_DEATH(Sim(DT, 1), "No valid case for switch variable 'curr->type'");
}

TEST_F(GrClothTest, FixedStepAccumulator) {
    Make({{0, 0, 0}, {1, 0, 0}}, 1);
    Sim(0, 1, FALL);  // reset pending: a step runs
    ExpectVec(Particle(1), {1, 0, -0.01f}, 1e-6f, "placed");
    Sim(0, 1, FALL);  // nothing pending: nothing runs
    ExpectVec(Particle(1), {1, 0, -0.01f}, 1e-6f, "dt 0");

    // The accumulator holds the time left until the next step. 0.01 - 0.02 is below zero, so a
    // step runs and one DT is added: 0.0233333. The next call leaves 0.0033333 and runs nothing.
    Cloth()->m_accumulator = 0.01f;
    Sim(0.02f, 1, FALL);
    EXPECT_NEAR(Cloth()->m_accumulator, 0.0233333f, 1e-6f);
    ExpectVec(Particle(1), {1, 0, -0.02f}, 1e-6f, "stepped");
    Sim(0.02f, 1, FALL);
    EXPECT_NEAR(Cloth()->m_accumulator, 0.0033333f, 1e-6f);
    ExpectVec(Particle(1), {1, 0, -0.02f}, 1e-6f, "no step");
    // The frame lies 0.9 of the way from the step before to the last one.
    ExpectVec(Output().Pos(1), {1, 0, -0.01f - 0.9f * 0.01f}, 1e-5f, "interpolated");

    // A long frame runs one step only, and the accumulator never goes negative.
    Sim(1.0f, 1, FALL);
    // 0.0033333 - 1 + 0.0333333 is far below zero and is clamped to 0, which drops the rest of the
    // long frame instead of catching up.
    EXPECT_EQ(Cloth()->m_accumulator, 0);
    ExpectVec(Particle(1), {1, 0, -0.04f}, 1e-5f, "one step");
}

// Brackets the distance at which a move of the attachment counts as a jump: 41 units carry the
// free particle along to 1 + 41 = 42, while 40 units push it back by 1200 x H2 = 1.3333, to about
// -0.3333.
TEST_F(GrClothTest, AttachmentJumpsCarryTheCloth) {
    struct Case {
        float jump;
        float freeX;
    } cases[] = {
        // 41 units: moved rigidly, no velocity, no drag.
        {41, 42},
        // 40 units is a move: drag -(40 x 30) / 1 over h^2 leaves the free particle behind.
        {40, 1 - 1200 * H2},
    };
    for (const Case &c : cases) {
        Make({{0, 0, 0}, {1, 0, 0}}, 1);
        Place(0, 0, 0);
        // Uses up the pending reset, so that the next Sim sees a real move of the attachment.
        Sim();
        Place(c.jump, 0, 0);
        Sim();
        ExpectVec(Particle(1), {c.freeX, 0, 0}, 1e-4f, "free");
        ExpectVec(Particle(0), {c.jump, 0, 0}, 1e-5f, "pinned");
    }
}

// Rest lengths follow the transform's scale on both LODs, including the one that is not active: 1
// becomes 2 and 3 becomes 6.
TEST_F(GrClothTest, ScaleFollowsTheAttachment) {
    Make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1);
    const uint16_t pairs0[2][2] = {{0, 1}, {1, 2}};
    const float rest0[2] = {1, 1};
    GrClothSetConstraints(m_cloth, 0, 2, pairs0, rest0);
    const uint16_t tri[3] = {0, 1, 0};
    const float weights[1][3] = {{0, 1, 0}};
    const uint16_t triples[1][3] = {{0, 1, 0}};
    GrClothAddLod(m_cloth, 2, 3, tri, weights, triples);
    const uint16_t pairs1[1][2] = {{0, 1}};
    const float rest1[1] = {3};
    GrClothSetConstraints(m_cloth, 1, 1, pairs1, rest1);

    // The matrix's scale comes from a table root: within a percent.
    Place(0, 0, 0, 2);
    Sim();
    const float doubled = Cloth()->m_cps[0].constraints[1].restLength;
    EXPECT_NEAR(doubled, 2, 2e-2f);
    EXPECT_NEAR(Cloth()->m_cps[1].constraints[0].restLength, 6, 6e-2f);
    // In float 2 + 1e-9f rounds to 2, so the scale is the same as before and the rest length must
    // stay equal bit for bit.
    Place(0, 0, 0, 2 + 1e-9f);
    Sim();
    EXPECT_EQ(Cloth()->m_cps[0].constraints[0].restLength, doubled);
    Place(0, 0, 0, 3);
    Sim();
    // Going from scale 2 to 3 gives 3, not 6: the scales do not pile up.
    EXPECT_NEAR(Cloth()->m_cps[0].constraints[0].restLength, 3, 2e-2f);
    EXPECT_NEAR(Cloth()->m_cps[1].constraints[0].restLength, 9, 6e-2f);
}

TEST_F(GrClothTest, DoubleSidedClothDrawsItsBack) {
    // A 10 x 10 sheet in the z = 0 plane; 20 triangles facing +z.
    std::vector<Vec> points;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            points.push_back({float(x), float(y), 0});
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < 20; ++i)
        indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 10)});
    Make(points, 1, indices, GR_CLOTH_DOUBLE_SIDED);
    EXPECT_EQ(Cloth()->GetVertexCount(), 200u);
    EXPECT_EQ(Cloth()->GetIndexCount(), 120u);
    Sim();
    Out out = Output();
    // The back's indices follow the 60 of the front. Each triangle is stored in reverse order to
    // turn its winding, and shifted by 100 to the back's own copies of the vertices.
    for (uint32_t i = 0; i < 60; i += 3) {
        EXPECT_EQ(out.indices[60 + i], indices[i + 2] + 100);
        EXPECT_EQ(out.indices[60 + i + 1], indices[i + 1] + 100);
        EXPECT_EQ(out.indices[60 + i + 2], indices[i] + 100);
    }
    // Vertex 1 is in triangles 0 and 1 (twice the area 0.5 each, +z) and
    // the winding of triangle 1 (1, 2, 11): normal sum (0, 0, 2).
    ExpectVec(out.Normal(1), {0, 0, 2}, 1e-5f, "front normal");
    ExpectVec(out.Normal(101), {0, 0, -2}, 1e-5f, "back normal");
    ExpectVec(out.Pos(101), out.Pos(1), 0, "back position");
    // The triangles reach index 19 + 10 = 29 at most, so vertex 99 keeps a zero normal.
    ExpectVec(out.Normal(99), {0, 0, 0}, 0, "no triangle");
}

// Without the flag the normal would be the raw cross product of two edges of length 3, (0, 0, 9).
// The tolerance allows for an approximate root.
TEST_F(GrClothTest, NormalisedNormals) {
    Make({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, 1, {0, 1, 2}, GR_CLOTH_NORMALIZE);
    Sim();
    Vec n = Output().Normal(2);
    EXPECT_NEAR(n.z, 1, 2e-3f);
    EXPECT_EQ(n.x, 0);
}

TEST_F(GrClothTest, SixteenBitIndicesNeverWrap) {
    // Two sides of 40000 vertices would need indices up to 79999: the cloth
    // keeps its front only. More than 65536 vertices cannot be drawn at all.
    std::vector<float> data(70000 * 5, 0);
    const uint16_t tri[3] = {39997, 39998, 39999};
    HGrCloth c = GrClothCreate(1, 40000, data.data(), 3, tri, 0, nullptr, 0, nullptr, 0, nullptr,
                               GR_CLOTH_DOUBLE_SIDED);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(IGrClothFromHandle(c)->GetVertexCount(), 40000u);
    EXPECT_EQ(IGrClothFromHandle(c)->GetIndexCount(), 3u);
    HandleClose(HandleToRec(c));
    EXPECT_EQ(GrClothCreate(1, 70000, data.data(), 3, tri, 0, nullptr, 0, nullptr, 0, nullptr, 0), nullptr);
    // Index 5 is one past the last of 5 vertices. Here a bad index gives a null handle, not a
    // failed assertion.
    const uint16_t bad[3] = {0, 1, 5};
    EXPECT_EQ(GrClothCreate(1, 5, data.data(), 3, bad, 0, nullptr, 0, nullptr, 0, nullptr, 0), nullptr);
}

TEST_F(GrClothTest, SwitchOffStopsAndHides) {
    Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, {0, 1, 2});
    Sim(DT, 1, FALL);
    GrClothEnable(false);
    EXPECT_EQ(Cloth()->GetVertexCount(), 0u);
    EXPECT_EQ(Cloth()->GetIndexCount(), 0u);
    Sim(DT, 1, FALL);
    // The particle stays where the single step before the switch left it; switching back on goes
    // on from there without a reset.
    ExpectVec(Particle(1), {1, 0, -0.01f}, 1e-6f, "stopped");
    GrClothEnable(true);
    EXPECT_EQ(Cloth()->GetVertexCount(), 3u);
    Sim(DT, 1, FALL);
    ExpectVec(Particle(1), {1, 0, -0.02f}, 1e-6f, "resumed");
}

TEST_F(GrClothTest, MissingWriterIsFatal) {
    // The cloth is created and simulated with five texture sets; the failure comes when its
    // vertices are to be written.
    Make({{0, 0, 0}, {1, 0, 0}}, 1, {}, 0, 5);
    Sim();
    EXPECT_DEATH(Output(), "output");
}

TEST_F(GrClothTest, CoarseLodSharesItsPrefixAndRebuildsTheRest) {
    Make({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}}, 1, {0, 1, 3, 0, 3, 2});
    const uint16_t tri[3] = {0, 1, 2};
    const float weights[1][3] = {{0.25f, 0.25f, 0.5f}};
    const uint16_t triples[1][3] = {{0, 1, 2}};
    // The coarse level keeps fine vertices 0 to 2 as its own. Fine vertex 3 is not simulated there
    // and is rebuilt from the weights and the three indices given for it.
    GrClothAddLod(m_cloth, 3, 3, tri, weights, triples);
    EXPECT_DEATH(GrClothAddLod(m_cloth, 3, 3, tri, weights, triples), "m_numLodLevels == 1");
    Sim(DT, 1, FALL);

    GrClothSetLod(m_cloth, 7);  // clamped to the coarse LOD
    EXPECT_EQ(Cloth()->m_lodLevel, 1u);
    EXPECT_EQ(Cloth()->GetVertexCount(), 3u);
    EXPECT_EQ(Cloth()->m_accumulator, 0);
    ExpectVec(Particle(2), {0, 2, -0.01f}, 1e-6f, "copied");
    Sim(DT, 1, FALL);  // no velocity carried over: starts again from rest
    ExpectVec(Particle(2), {0, 2, -0.02f}, 1e-6f, "coarse step");

    GrClothSetLod(m_cloth, 0);
    // 0.25 (0, 0, 0) pinned + 0.25 (2, 0, -0.02) + 0.5 (0, 2, -0.02).
    ExpectVec(Particle(3), {0.5f, 1, -0.015f}, 1e-6f, "rebuilt");
    ExpectVec(Particle(1), {2, 0, -0.02f}, 1e-6f, "shared");
    // The normals are resized with the level: back to four after three on the coarse one.
    EXPECT_EQ(Cloth()->m_normals.Count(), 4u);
}

TEST_F(GrClothTest, SoftLockBlendsTowardsTheRigidShape) {
    std::vector<float> data = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0};
    const uint32_t groups[3] = {0, 0, 0};
    m_cloth = GrClothCreate(1, 3, data.data(), 0, nullptr, 1, groups, 0, nullptr, 0, nullptr, GR_CLOTH_SOFT_LOCK);
    HandleRec *geometry = HandleToRec(m_cloth);
    m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
    Place(0, 0, 0);
    // There is one weight per unlocked vertex, so two for vertices 1 and 2. Weight 1 draws the
    // rigid position, and 0.5 draws the middle between z = 0 and z = -0.02. A count of 3 fails the
    // assertion below.
    const float weights[2] = {1, 0.5f};
    GrClothSetSoftLock(m_cloth, 2, weights);
    EXPECT_DEATH(GrClothSetSoftLock(m_cloth, 3, weights), "count == m_cps\\[0\\].GetPositionCount\\(\\)");
    Sim(DT, 1, FALL);
    Sim(DT, 1, FALL);  // free particles at z = -0.02
    Out out = Output();
    ExpectVec(out.Pos(1), {1, 0, 0}, 1e-6f, "rigid");
    ExpectVec(out.Pos(2), {2, 0, -0.01f}, 1e-6f, "half way");
}

}  // namespace
