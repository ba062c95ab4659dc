#include "engine/gr/grcloud.h"

#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrand.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdyn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The generator worked out on its own, to know which values the cloud drew.
struct Lcg {
    uint32_t state = 1;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

const float ZERO[3] = {0, 0, 0};
constexpr GrRange NONE{0, 0};

class GrCloudTest : public GrFxTest {
protected:
    HGrCloud Make(uint32_t flags = GR_CLOUD_QUAD_GEOMETRY, GrRange life = {10, 10}, float size = 1,
                  const float *accel = ZERO, float drag = 0, const float *force = ZERO) {
        HGrCloud h = GrCloudCreate(0, size, force, accel, drag, life, 0, nullptr, flags);
        m_owned.push_back(HandleToRec(h));
        return h;
    }
    // A one-shot emitter at pos: a zero shape range and no random speed.
    uint32_t AddPointEmitter(HGrCloud h, const float pos[3], const float velocity[3], float period = 1,
                             GrRange mass = {1, 1}, uint32_t shape = GR_CLOUD_SHAPE_RING) {
        uint32_t e = GrCloudAddEmitter(h, shape, period, NONE, velocity, NONE, NONE, NONE, mass);
        Place(h, e, pos);
        return e;
    }
    static void Place(HGrCloud h, uint32_t emitter, const float pos[3]) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrMatrix *w = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        w->m[0][3] = pos[0], w->m[1][3] = pos[1], w->m[2][3] = pos[2];
        GrCloudSetEmitterTransform(h, emitter);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    static uint32_t Update(HGrCloud h, float dt, uint32_t enabledCount = 1) {
        static const uint32_t on[4] = {1, 1, 1, 1};
        return GrCloudUpdate(h, dt, nullptr, enabledCount, on);
    }
    static GrCloudParticle Particle(const float pos[3], float age = 0, float lifetime = 10, uint32_t variant = 0) {
        GrCloudParticle p{};
        std::memcpy(p.position, pos, sizeof(p.position));
        p.age = age;
        p.lifetime = lifetime;
        p.inverseMass = 1;
        p.variant = variant;
        return p;
    }
    // The cloud's output under the current view, written by hand.
    static std::vector<CloudVertex> Output(CIGrCloud *c, std::vector<uint16_t> *indices = nullptr,
                                           uint32_t pass = 0) {
        std::vector<CloudVertex> v(c->GetVertexCount());
        std::vector<uint16_t> ix(c->GetIndexCount());
        GrMatrix m;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        m = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        uint32_t transformed = 0;
        c->OutputVertices(uint32_t(v.size()), v.data(), CloudVertex::Fvf, uint32_t(ix.size()), ix.data(), &m,
                          GrFrustumGetCurrent(), &transformed, pass);
        EXPECT_EQ(transformed, 1u);
        if (indices)
            *indices = ix;
        return v;
    }
    static float IdentityScale() {
        float s = 1;
        MathSqrt(&s);
        return s;
    }
};

TEST_F(GrCloudTest, RangeDrawsAndRandomVectorsFollowTheGenerator) {
    Lcg ref;
    EXPECT_FLOAT_EQ(GrRangeDraw(GrRangeStore({1, 3})), float(ref.Next() * 2.0 / 32767.0 + 1));
    // No spread, no draw; a zero range gives the zero vector without one.
    EXPECT_EQ(GrRangeDraw(GrRangeStore({2, 2})), 2.0f);
    float v[3] = {9, 9, 9};
    GrRangeRandomVector(v, GrRangeStore(NONE));
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0f);
    EXPECT_EQ(Rand(), ref.Next());

    const float up[3] = {0, 0, 1};
    for (int i = 0; i < 300; ++i) {
        GrRangeRandomVector(v, GrRangeStore({0, 2}));  // inside the ball of radius 2
        EXPECT_LE(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 4.0f);
        GrRangeRandomVector(v, GrRangeStore({2, 2}));  // on the sphere of radius 2
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 2.0f, 0.02f);
        GrRangeRandomHemisphere(v, GrRangeStore({1, 3}), up);
        float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_GE(v[2], 0.0f);
        EXPECT_GT(r, 0.98f);
        EXPECT_LT(r, 3.02f);
    }
    EXPECT_DEATH(GrRangeStore({2, 1}), "range.min <= range.max");
}

struct PathCase {
    const char *name;
    float velocity[3];
    float accel[3];
    float force[3];
    float drag;
    GrRange mass;
    float want[3][3];  // positions after 1, 2 and 3 steps of 0.5 s
};

TEST_F(GrCloudTest, ParticlesFollowHandWorkedSteps) {
    // Born at (3, 4, 5); each step is dv = (a - drag v) dt, p += (v + dv / 2) dt.
    const PathCase cases[] = {
        {"gravity: z = 5 + 5t - 5t^2",
         {1, 0, 5}, {0, 0, -10}, {0, 0, 0}, 0, {1, 1},
         {{3.5f, 4, 6.25f}, {4, 4, 5}, {4.5f, 4, 1.25f}}},
        {"drag 0.5 slows 2, 1.5, 1.125",
         {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, {1, 1},
         {{3.875f, 4, 5}, {4.53125f, 4, 5}, {5.0234375f, 4, 5}}},
        {"force over mass 2 cancels gravity",
         {0, 0, 1}, {0, 0, -10}, {0, 0, 20}, 0, {2, 2},
         {{3, 4, 5.5f}, {3, 4, 6}, {3, 4, 6.5f}}},
    };
    const float at[3] = {3, 4, 5};
    for (const PathCase &c : cases) {
        HGrCloud h = Make(GR_CLOUD_QUAD_GEOMETRY, {10, 10}, 1, c.accel, c.drag, c.force);
        AddPointEmitter(h, at, c.velocity, 1, c.mass);
        CIGrCloud *cloud = IGrCloudFromHandle(h);
        // The first update emits at once and steps the particle by the 0.5 s
        // it has lived; later ones only step (the emitter is switched off).
        for (int step = 0; step < 3; ++step) {
            EXPECT_EQ(Update(h, 0.5f, step == 0 ? 1 : 0), 1u);
            ASSERT_EQ(cloud->m_particleArray.Count(), 1u) << c.name;
            const GrCloudParticle &p = cloud->m_particleArray[0];
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(p.position[k], c.want[step][k]) << c.name << " step " << step << " axis " << k;
            EXPECT_FLOAT_EQ(p.age, 0.5f * float(step + 1));
        }
    }
}

TEST_F(GrCloudTest, ObstaclePlanesAnswerByType) {
    struct Case {
        uint32_t type;
        float startZ;
        uint32_t alive;
        float z, vz;
    } cases[] = {
        // Down at 4 from z = 1 for 0.5 s: the plane z = 0 is met half way.
        {GR_CLOUD_OBSTACLE_BOUNCE, 1, 1, 0.5f, 2},
        {GR_CLOUD_OBSTACLE_DAMP, 1, 1, -0.5f, -2},
        {GR_CLOUD_OBSTACLE_STOP, 1, 1, 0, 0},
        {GR_CLOUD_OBSTACLE_KILL, 1, 0, 0, 0},
        // Starting on the plane is no crossing.
        {GR_CLOUD_OBSTACLE_BOUNCE, 0, 1, -2, -4},
    };
    const float plane[1][4] = {{0, 0, 1, 0}};
    const float half = 0.5f;
    const float down[3] = {0, 0, -4};
    for (const Case &c : cases) {
        HGrCloud h = Make();
        GrCloudSetObstacles(h, 1, plane, &c.type, &half);
        const float at[3] = {0, 0, c.startZ};
        AddPointEmitter(h, at, down);
        EXPECT_EQ(Update(h, 0.5f), c.alive) << c.type;
        CIGrCloud *cloud = IGrCloudFromHandle(h);
        ASSERT_EQ(cloud->m_particleArray.Count(), c.alive);
        if (!c.alive)
            continue;
        EXPECT_FLOAT_EQ(cloud->m_particleArray[0].position[2], c.z) << c.type;
        EXPECT_FLOAT_EQ(cloud->m_particleArray[0].velocity[2], c.vz) << c.type;
    }
}

TEST_F(GrCloudTest, EmittersFollowTheirPathAndSkipParticlesThatWouldBeDead) {
    HGrCloud h = Make();
    AddPointEmitter(h, ZERO, ZERO, 0.25f);
    Update(h, 0);  // marks the cloud updated: later placements are moves
    const float to[3] = {1, 0, 0};
    Place(h, 0, to);
    Update(h, 1);
    // From rest at 0 to 1 at speed 1: H(s) = 2s^2 - s^3, one particle per
    // quarter second, each as old as the time since its birth.
    CIGrCloud *cloud = IGrCloudFromHandle(h);
    ASSERT_EQ(cloud->m_particleArray.Count(), 5u);
    const float wantX[5] = {0, 0.109375f, 0.375f, 0.703125f, 1};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(cloud->m_particleArray[i].position[0], wantX[i]) << i;
        EXPECT_FLOAT_EQ(cloud->m_particleArray[i].age, 1 - 0.25f * float(i)) << i;
    }
    EXPECT_LT(cloud->emitters[0].accumulator, 0.25f);

    // A 5 s frame with period 0.1 and life 1 makes about ten (the float
    // steps decide the last), not fifty-one.
    HGrCloud longFrame = Make(GR_CLOUD_QUAD_GEOMETRY, {1, 1});
    AddPointEmitter(longFrame, ZERO, ZERO, 0.1f);
    Update(longFrame, 5);
    CIGrCloud *lf = IGrCloudFromHandle(longFrame);
    EXPECT_GE(lf->m_particleArray.Count(), 9u);
    EXPECT_LE(lf->m_particleArray.Count(), 11u);
    for (uint32_t i = 0; i < lf->m_particleArray.Count(); ++i)
        EXPECT_LE(lf->m_particleArray[i].age, 1.0f);

    // A frame ten million periods long skips past the rounding table's
    // range instead of failing; what is made still lives.
    HGrCloud huge = Make(GR_CLOUD_QUAD_GEOMETRY, {0.01f, 0.01f});
    AddPointEmitter(huge, ZERO, ZERO, 1e-6f);
    Update(huge, 10);
    CIGrCloud *hc = IGrCloudFromHandle(huge);
    EXPECT_GT(hc->m_particleArray.Count(), 9000u);
    EXPECT_LT(hc->m_particleArray.Count(), 11000u);
}

TEST(GrFxRound, RoundsToNearestEvenBeyondTheTableAndClampsBelowZero) {
    const struct {
        float in;
        uint32_t out;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {0.4f, 0}, {5e6f, 5000000}, {6e9f, 0xFFFFFFFFu}, {-3, 0}, {std::nanf(""), 0}};
    for (auto c : cases)
        EXPECT_EQ(GrFxRoundUnsigned(c.in), c.out) << c.in;
}

TEST_F(GrCloudTest, ModelEmittersSpawnOnTheModelsVertices) {
    GrTestMesh mesh(GR_FVF_POSITION | GR_FVF_NORMAL);
    GrTestVertex vertex;
    vertex.pos[0] = 7, vertex.pos[1] = 8, vertex.pos[2] = 9;  // the normal points up
    const uint32_t v0 = mesh.Add(vertex);
    mesh.Triangle(uint16_t(v0), uint16_t(v0), uint16_t(v0));
    HGrGeoset geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                      mesh.indices.data(), 0);
    m_owned.push_back(HandleToRec(geoset));
    HGrMaterial material = GrTestMaterialCreate({1, 0, 1, 0, 12}, 1, 1);
    m_owned.push_back(HandleToRec(material));
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    m_owned.push_back(HandleToRec(model));

    HGrCloud h = Make();
    const GrRange ranges[2] = {NONE, {1, 1}};
    for (uint32_t e = 0; e < 2; ++e) {
        GrCloudAddEmitter(h, GR_CLOUD_SHAPE_MODEL, 1, ranges[e], ZERO, NONE, NONE, NONE, {1, 1});
        const uint32_t sub = 0;
        GrCloudSetEmitterModel(h, e, model, 1, &sub);
    }
    GrCloudSetEmitterModel(h, 2, model, 1, &v0);  // past the last emitter: ignored
    GrCloudSetEmitterTransform(h, 2);
    Update(h, 0.5f, 2);
    CIGrCloud *cloud = IGrCloudFromHandle(h);
    ASSERT_EQ(cloud->m_particleArray.Count(), 2u);
    // Emitters run from the last down: particle 0 has the hemisphere offset
    // of radius 1 above the vertex, particle 1 sits on it.
    const float *lifted = cloud->m_particleArray[0].position;
    EXPECT_GE(lifted[2], 9.0f);
    EXPECT_NEAR(std::hypot(lifted[0] - 7, lifted[1] - 8, lifted[2] - 9), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(cloud->m_particleArray[1].position[0], 7);
    EXPECT_FLOAT_EQ(cloud->m_particleArray[1].position[2], 9);
    // Stopping the emitters lets the model go with them.
    GrCloudStopEmitters(h);
    EXPECT_TRUE(cloud->emitters.empty());
}

TEST_F(GrCloudTest, ColourAndSizeRampsAreBakedPerSixtiethOfLife) {
    HGrCloud h = Make(GR_CLOUD_QUAD_GEOMETRY, {0.5f, 1});
    CIGrCloud *c = IGrCloudFromHandle(h);
    const float times[2] = {0, 1};
    const uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF};
    GrCloudSetColorRamp(h, 2, times, colors);
    ASSERT_EQ(c->colorTable.Count(), 61u);
    EXPECT_FLOAT_EQ(c->tableRate, 60);
    EXPECT_EQ(c->colorTable[0], 0xFF000000u);
    EXPECT_EQ(c->colorTable[30], 0xFF7F7F7Fu);  // channels truncated

    // Keys from 0.5 s: the first colour before, halfway at 0.75 s.
    const float late[2] = {0.5f, 1};
    const uint32_t redBlue[2] = {0xFFFF0000, 0xFF0000FF};
    GrCloudSetColorRamp(h, 2, late, redBlue);
    EXPECT_EQ(c->colorTable[10], 0xFFFF0000u);
    EXPECT_EQ(c->colorTable[45], 0xFF7F007Fu);

    const uint32_t one = 0xFF336699;
    GrCloudSetColorRamp(h, 1, times, &one);
    EXPECT_EQ(c->colorTable.Count(), 1u);
    EXPECT_EQ(c->tableRate, 0.0f);

    // A size ramp widens the lone colour to a full table.
    const float sizes[2] = {2, 4};
    GrCloudSetScaleRamp(h, 2, times, sizes);
    ASSERT_EQ(c->scaleTable.Count(), 61u);
    ASSERT_EQ(c->colorTable.Count(), 61u);
    EXPECT_EQ(c->colorTable[60], one);
    EXPECT_FLOAT_EQ(c->scaleTable[30], 3);
    EXPECT_FLOAT_EQ(c->size, 4);
    GrCloudSetScaleRamp(h, 1, times, sizes);
    EXPECT_EQ(c->scaleTable.Count(), 0u);
    EXPECT_FLOAT_EQ(c->size, 2);
}

TEST_F(GrCloudTest, QuadsReachTheDriverFacingTheCamera) {
    HGrCloud h = Make(GR_CLOUD_QUAD_GEOMETRY, {10, 10}, 2);
    CIGrCloud *c = IGrCloudFromHandle(h);
    const float p0[3] = {0, 0, 10}, p1[3] = {1, 2, 12};
    c->m_particleArray.Add(Particle(p0));
    c->m_particleArray.Add(Particle(p1));
    const float lo[3] = {-2, -2, 8}, hi[3] = {3, 4, 14};
    GrDynasetSetBounds(c, lo, hi);
    const uint32_t color = 0xFF8001FF;
    GrCloudSetColorRamp(h, 1, lo, &color);

    std::vector<GrTestDynasetDraw> draws = Draw(HandleToRec(h));
    ASSERT_EQ(draws.size(), 1u);
    const GrTestDynasetDraw &d = draws[0];
    EXPECT_EQ(d.fvf, CloudVertex::Fvf);
    EXPECT_EQ(d.transformed, 1u);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
    ASSERT_EQ(d.vertexCount, 8u);
    std::vector<CloudVertex> v(8);
    std::memcpy(v.data(), d.vertices.data(), d.vertices.size());
    // The view looks along +z: corners lie in x and y, half the size times
    // the model's scale from the particle.
    float h2 = 0.5f * IdentityScale() * 2;
    const float corner[4][2] = {{-h2, h2}, {h2, h2}, {h2, -h2}, {-h2, -h2}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 2; ++i) {
        const float *p = i ? p1 : p0;
        for (int k = 0; k < 4; ++k) {
            const CloudVertex &x = v[4 * i + k];
            EXPECT_FLOAT_EQ(x.x, p[0] + corner[k][0]);
            EXPECT_FLOAT_EQ(x.y, p[1] + corner[k][1]);
            EXPECT_FLOAT_EQ(x.z, p[2]);
            EXPECT_EQ(x.color, color);
            EXPECT_EQ(x.u, uv[k][0]);
            EXPECT_EQ(x.v, uv[k][1]);
        }
    }
    // A material that halves the colour halves every channel: 255 -> 127,
    // 128 -> 64, 1 -> 0.
    draws = Draw(HandleToRec(h), GR_FX_PASS_HALF_COLOR);
    ASSERT_EQ(draws.size(), 1u);
    std::memcpy(v.data(), draws[0].vertices.data(), draws[0].vertices.size());
    EXPECT_EQ(v[0].color, 0x7F40007Fu);

    // Looking along +x instead, the quad turns to face the new view.
    const float eye[3] = {0, 0, 0}, target[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    v = Output(c);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, p0[0]);
        EXPECT_NEAR(std::fabs(v[k].z - p0[2]), h2, 1e-5f);
    }
}

TEST_F(GrCloudTest, TrianglesFlipbooksRotationAndSorting) {
    HGrCloud tri = Make(0, {10, 10}, 2);
    CIGrCloud *t = IGrCloudFromHandle(tri);
    const float p[3] = {1, 2, 10};
    t->m_particleArray.Add(Particle(p));
    EXPECT_EQ(t->GetIndexCount(), 0u);
    std::vector<CloudVertex> v = Output(t);
    ASSERT_EQ(v.size(), 3u);
    float e = IdentityScale() * 2;
    const float want[3][4] = {{0, 1.5f * e, 0.5f, -1}, {e, -0.5f * e, 1.5f, 1}, {-e, -0.5f * e, -0.5f, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, p[0] + want[k][0]);
        EXPECT_FLOAT_EQ(v[k].y, p[1] + want[k][1]);
        EXPECT_EQ(v[k].u, want[k][2]);
        EXPECT_EQ(v[k].v, want[k][3]);
    }

    // 4 cells across, first cell 2, 4 frames at 10 a second: age 0 shows
    // frame 2 (cell 4: column 0, row 1); age 0.1 frame 3 (cell 5).
    HGrCloud book = Make(0);
    GrCloudSetFlipbook(book, 4, 4, 2, 4, 10);
    CIGrCloud *b = IGrCloudFromHandle(book);
    EXPECT_TRUE(b->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    b->m_particleArray.Add(Particle(p, 0));
    b->m_particleArray.Add(Particle(p, 0.1f));
    v = Output(b);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.25f);
    EXPECT_EQ(v[2].u, 0.25f);
    EXPECT_EQ(v[2].v, 0.5f);
    EXPECT_EQ(v[4].u, 0.25f);
    EXPECT_EQ(v[4].v, 0.25f);

    // Planar rotation by variant: 4 turns (90 degrees) puts corner 0 at -y.
    HGrCloud rot = Make(GR_CLOUD_PLANAR_ROTATED);
    CIGrCloud *r = IGrCloudFromHandle(rot);
    EXPECT_TRUE(r->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    r->m_particleArray.Add(Particle(ZERO, 0, 10, 4));
    v = Output(r);
    EXPECT_NEAR(v[0].x, 0, 1e-6f);
    EXPECT_FLOAT_EQ(v[0].y, -0.5f * IdentityScale());
    EXPECT_FLOAT_EQ(v[1].x, -0.5f * IdentityScale());

    // A sorting pass leaves the array far to near (the view looks along +z).
    HGrCloud sorted = Make();
    CIGrCloud *s = IGrCloudFromHandle(sorted);
    for (float z : {3.0f, 9.0f, 1.0f, 7.0f, 5.0f}) {
        const float at[3] = {0, 0, z};
        s->m_particleArray.Add(Particle(at));
    }
    Output(s, nullptr, 0x20000);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(s->m_particleArray[i].position[2], 9.0f - 2 * float(i));
}

TEST_F(GrCloudTest, OnlyWhatSixteenBitIndicesReachIsDrawn) {
    HGrCloud h = Make();
    CIGrCloud *c = IGrCloudFromHandle(h);
    const uint32_t total = 20000;
    for (uint32_t i = 0; i < total; ++i) {
        const float at[3] = {float(i), 0, 10};
        c->m_particleArray.Add(Particle(at));
    }
    EXPECT_EQ(c->GetVertexCount(), 65536u);
    EXPECT_EQ(c->GetIndexCount(), 6u * 16384u);
    std::vector<uint16_t> indices;
    std::vector<CloudVertex> v = Output(c, &indices);
    // The last particles are drawn; every index reaches its own vertex.
    EXPECT_FLOAT_EQ(v[0].x + 0.5f * IdentityScale(), float(total - 16384));
    EXPECT_FLOAT_EQ(v.back().x + 0.5f * IdentityScale(), float(total - 1));
    for (size_t i = 0; i < indices.size(); i += 6)
        ASSERT_EQ(indices[i], 4 * (i / 6)) << i;
    // Triangles need no indices: every particle is drawn.
    c->m_flags = 0;
    EXPECT_EQ(c->GetVertexCount(), 3 * total);
}

TEST_F(GrCloudTest, LifetimesStoppingAndBounds) {
    HGrCloud h = Make(GR_CLOUD_QUAD_GEOMETRY, {1, 3});
    CIGrCloud *c = IGrCloudFromHandle(h);
    const float at[3] = {0, 0, 10};
    c->m_particleArray.Add(Particle(at, 0.5f, 2.0f));
    c->m_particleArray.Add(Particle(at, 2.9f, 3.0f));
    GrCloudAddEmitter(h, GR_CLOUD_SHAPE_SPHERE, 1, NONE, ZERO, NONE, NONE, NONE, {1, 1});
    EXPECT_FLOAT_EQ(GrCloudStopEmitters(h), 1.5f);
    EXPECT_TRUE(c->emitters.empty());

    // dt 0 moves nothing and keeps the bounds.
    c->m_particleArray.Clear();
    c->m_particleArray.Add(Particle(at, 0.5f, 1.0f));
    GrBound before = c->m_bound;
    EXPECT_EQ(Update(h, 0), 1u);
    EXPECT_EQ(std::memcmp(&before, &c->m_bound, sizeof(before)), 0);
    // Reaching its lifetime exactly a particle lives; past it, it dies, and
    // the empty cloud's bounds are cleared.
    EXPECT_EQ(Update(h, 0.5f), 1u);
    EXPECT_EQ(c->m_particleArray[0].age, 1.0f);
    EXPECT_FLOAT_EQ(c->m_bound.m_center.z, 10);
    EXPECT_EQ(Update(h, 0.001f), 0u);
    EXPECT_EQ(c->m_bound.m_sphereRadius, 0.0f);
    EXPECT_EQ(c->m_bound.m_center.z, 0.0f);
}

TEST_F(GrCloudTest, MisuseIsFatal) {
    HGrCloud h = Make();
    const float t = 0;
    const uint32_t color = 0;
    EXPECT_DEATH(GrCloudCreate(0, 1, ZERO, ZERO, 0, {0, 1}, 0, nullptr, 0), "particleLifetime.min > 0");
    EXPECT_DEATH(GrCloudCreate(0, 1, ZERO, ZERO, 0, {1, 1}, 0.5f, nullptr, 0), "rebirthCloudPtr \\|\\| !rebirth");
    EXPECT_DEATH(GrCloudAddEmitter(h, 0, 0, NONE, ZERO, NONE, NONE, NONE, {1, 1}), "period > 0");
    EXPECT_DEATH(GrCloudAddEmitter(h, 0, 1, NONE, ZERO, NONE, NONE, NONE, {0, 1}), "particleMass.min > 0");
    HGrCloud badShape = Make();
    AddPointEmitter(badShape, ZERO, ZERO, 1, {1, 1}, 7);
    EXPECT_DEATH(Update(badShape, 0.5f), "switch variable 'emitter->shape'");
    HGrCloud badPlane = Make();
    const float plane[1][4] = {{0, 0, 1, 0}};
    const uint32_t type = 9;
    GrCloudSetObstacles(badPlane, 1, plane, &type, &t);
    const float above[3] = {0, 0, 1}, down[3] = {0, 0, -4};
    AddPointEmitter(badPlane, above, down);
    EXPECT_DEATH(Update(badPlane, 0.5f), "switch variable 'obstacle->type'");
    EXPECT_DEATH(GrCloudSetColorRamp(h, 0, &t, &color), "rampKeyCount");
    EXPECT_DEATH(GrCloudSetScaleRamp(h, 1, &t, nullptr), "rampScale");
    // Plain dynasets share the id type; geosets share the key.
    HGrDynaset plain = GrDynasetCreate(CloudVertex::Fvf, 0);
    m_owned.push_back(HandleToRec(plain));
    EXPECT_DEATH(Update(reinterpret_cast<HGrCloud>(plain), 1), "CIGrCloud");
    HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION, ZERO, 0, nullptr, 0);
    m_owned.push_back(HandleToRec(geoset));
    EXPECT_DEATH(Update(reinterpret_cast<HGrCloud>(geoset), 1), "ptr->m_type == type");
    CIGrCloud *c = IGrCloudFromHandle(h);
    uint32_t transformed;
    GrMatrix m{};
    EXPECT_DEATH(c->OutputVertices(0, nullptr, 0x105, 0, nullptr, &m, GrFrustumGetCurrent(), &transformed, 0),
                 "vertexFvf == CloudVertex::Fvf");
    // A cloud keeps its rebirth cloud alive past that cloud's handle.
    HGrCloud child = GrCloudCreate(0, 1, ZERO, ZERO, 0, {1, 1}, 0, nullptr, 0);
    HGrCloud parent = GrCloudCreate(0, 1, ZERO, ZERO, 0, {1, 1}, 0.25f, child, 0);
    HandleClose(HandleToRec(child));
    EXPECT_EQ(IGrCloudFromHandle(parent)->rebirthProbability, MathRoundUnsigned(0.25f * 32767));
    HandleClose(HandleToRec(parent));
}

}  // namespace
