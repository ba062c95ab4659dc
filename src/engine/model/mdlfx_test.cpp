/*
 * Drives the per-frame effects of models (clouds, streaks, lightnings, wind) on small models built
 * in memory and checks the engine objects behind them. A typical test writes a model file into a
 * test archive, loads its record, pokes raw fields that the writer leaves at 0, and only then
 * creates an instance, so that the instance is built from the poked values. It then sets action
 * points or flags by hand, calls one step or pose function and reads the result through the
 * instance's handles. Step times are ticks: 600 of them make 0.006 s of particle age.
 */
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

// Writes values over a field of a loaded record (the writer leaves most
// effect fields 0).
template <class T>
void Poke(const uint8_t *at, std::initializer_list<T> values) {
    // T has to be named by the caller, because {1, 2} alone would deduce int and store integer
    // bits in a float field. Values go in back to back: two floats poked at byte 52 land at bytes
    // 52 and 56. memcpy works for any alignment of the field; the cast needs the record's storage
    // to be writable.
    auto *p = const_cast<uint8_t *>(at);
    for (T v : values) {
        std::memcpy(p, &v, sizeof(T));
        p += sizeof(T);
    }
}

// Two action points, the second at (1, 2, 3).
MdlExpSkeleton TwoPoints() {
    MdlExpSkeleton s;
    s.actionPoints.resize(2);
    // The count sits above the low byte of the flags, so two points give 0x200.
    s.bones[0].flags = 2 << 8;  // the bone carries both points
    s.actionPoints[1].position[0] = 1;
    s.actionPoints[1].position[1] = 2;
    s.actionPoints[1].position[2] = 3;
    return s;
}

class MdlFxTest : public GrDeviceTest {
protected:
    // The base class goes first, so that the device exists before any model work. Wind is global
    // and outlives a test: it is zeroed here and in TearDown, or the (1, 2, 3) set by one test
    // could act on the particles of a later one.
    void SetUp() override {
        GrDeviceTest::SetUp();
        files.Open("ksmdlfx");
        ModelSetKeepUnusedFiles(0);
        const float still[3] = {0, 0, 0};
        ModelSetWind(still);
    }
    // Runs in the reverse order of SetUp: the models are shut down while the archive and the
    // device they were built on are still there.
    void TearDown() override {
        const float still[3] = {0, 0, 0};
        ModelSetWind(still);
        ModelShutdown();
        files.Close();
        GrDeviceTest::TearDown();
    }
    // Puts the file into the archive under id and returns the name to load it by. The texture list
    // holds one name, so a layer that names a base texture must use slot 0 to pass the loader's
    // range check.
    std::u16string Write(uint32_t id, const MdlExpGeometry &g, const MdlExpSkeleton &s) {
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                                  {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({u"s0"})},
                                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0"})},
                                                                  {MDL_CHUNK_AMAT_NAMES, MdlWriteNameList({u"m0"})}});
        return MdlTestPutModel(id, file);
    }
    // Loads the file's records so that a test can fix fields before the
    // first instance is built.
    CModelGeometry *Load(const std::u16string &name) {
        CModelGeometry *g = nullptr;
        CModelSkeleton *s = nullptr;
        // Creating an instance by the same name later picks up this record, which is what carries
        // the poked fields into the instance.
        MdlLoadFile(name.c_str(), &g, &s, nullptr);
        return g;
    }
    // A model with one cloud on the root of one emitter on action point 1.
    HModel CloudModel(uint32_t id) {
        MdlExpGeometry g = MdlTestQuadGeometry();
        g.clouds = {MdlExpCloud{-1, 0, 0, 1, 1, 0}};
        g.emitters = {MdlExpEmitter{1, 0}};
        const std::u16string name = Write(id, g, TwoPoints());
        CModelGeometry *rec = Load(name);
        Poke<float>(rec->m_sClouds + 16, {1});
        Poke<float>(rec->m_sClouds + 52, {1, 2});
        // Emitters are poked in m_emitters and not in the cloud block, because the loader copies
        // them there in sorted order.
        Poke<float>(rec->m_emitters.data() + 24, {1});
        Poke<float>(rec->m_emitters.data() + 72, {1, 1});
        HModel h = ModelCreateEx(name.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // returns a handle cannot do.
        EXPECT_EQ(ModelHasGeometry(h), 1u);
        return h;
    }
    static CModel *Of(HModel h) { return MODEL_FROM_HANDLE(h); }
    static CIGrCloud *CloudOf(HModel h) { return IGrCloudFromHandle(Of(h)->m_clouds[0].cloud); }
    // A particle that lives 10 s and does not move.
    static void Seed(HModel h) {
        // Everything not set below stays 0, so the age read later is purely stepped time.
        GrCloudParticle p = {};
        p.inverseMass = 1;
        p.lifetime = 10;
        CloudOf(h)->m_particleArray.Add(p);
    }

    CRtlTestArchive files;
    const float at[3] = {0, 0, 0};
};

TEST_F(MdlFxTest, CloudsStepOncePerFiveMillisecondsWithTheAccumulatedTime) {
    HModel h = CloudModel(0x2001);
    CModel *m = Of(h);
    Seed(h);
    m->m_clouds[0].active = 0;  // switched off: the particle alone keeps it alive
    CIGrCloud *c = CloudOf(h);
    // Cleared so that a later 1 can only come from the steps below.
    c->updated = 0;
    EXPECT_TRUE(ModelStepClouds(m, 200));
    EXPECT_TRUE(ModelStepClouds(m, 200));
    // Two calls make 400 ticks, or 4 ms. That is short of 5 ms, so the time is only saved up and
    // the particle does not age.
    EXPECT_EQ(c->updated, 0u);
    EXPECT_EQ(c->m_particleArray[0].age, 0.0f);
    EXPECT_TRUE(ModelStepClouds(m, 200));
    EXPECT_EQ(c->updated, 1u);
    ASSERT_EQ(c->m_particleArray.Count(), 1u);  // nothing emitted
    // The third call brings the sum to 600 ticks. The step takes all 6 ms at once and carries no 1
    // ms over, so the saved time is 0 afterwards.
    EXPECT_FLOAT_EQ(c->m_particleArray[0].age, 0.006f);
    EXPECT_EQ(m->m_cloudStepTime, 0u);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlFxTest, AliveWhileAnEmitterIsActiveOrParticlesLive) {
    struct Case {
        uint32_t cloudOn, pointOn;
        bool seeded, alive;
    };
    const Case cases[] = {
        {1, 1, false, true},   // an active emitter
        {0, 1, false, false},  // cloud switched off
        {1, 0, false, false},  // action point switched off
        {0, 0, true, true},    // the particles outlive the emitter
    };
    uint32_t id = 0x2100;
    for (const Case &k : cases) {
        // A fresh id gives each case its own file and record, so no state is shared between cases.
        HModel h = CloudModel(++id);
        CModel *m = Of(h);
        m->m_clouds[0].active = k.cloudOn;
        m->m_actionPoints[1].active = k.pointOn;
        // This test runs no pose walk, so the points are placed at the origin by hand.
        for (ModelActionPoint &ap : m->m_actionPoints)
            ap.position[0] = ap.position[1] = ap.position[2] = 0;
        if (k.seeded)
            Seed(h);
        // 500 ticks reach the 5 ms limit in a single call, so the answer comes from a real step
        // and not from one that is still waiting.
        EXPECT_EQ(ModelStepClouds(m, 500), k.alive) << id;
        HandleClose(HandleToRec(h));
    }
}

TEST_F(MdlFxTest, ParticleLifetimeWalksLinkedModelsAndStopHidesThem) {
    // No clouds and no links: nothing left.
    HModel plain = ModelCreateEx(Write(0x2201, MdlTestQuadGeometry(), TwoPoints()).c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
    EXPECT_EQ(ModelGetParticleLifetime(plain, false), 0.0f);

    HModel child = CloudModel(0x2202);
    Seed(child);
    CModel *p = Of(plain), *c = Of(child);
    c->m_refCount.fetch_add(1);  // the parent's reference, dropped with it
    // The vector is handed over to the parent model; the test does not delete it.
    p->m_actionPoints[1].links = new std::vector<CModel *>{c};

    // With false the call only asks: the 10 s come from the child's particle through the link, and
    // emitters and flags stay as they are.
    EXPECT_FLOAT_EQ(ModelGetParticleLifetime(plain, false), 10.0f);
    EXPECT_EQ(CloudOf(child)->emitters.size(), 1u);
    EXPECT_FALSE(p->m_flags & MODEL_FLAG_GEOSETS_HIDDEN);

    // With true it also stops: parent and child are hidden and the child's emitters go, but the
    // living particle stays and still gives 10 s.
    EXPECT_FLOAT_EQ(ModelGetParticleLifetime(plain, true), 10.0f);
    EXPECT_TRUE(p->m_flags & MODEL_FLAG_GEOSETS_HIDDEN);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_GEOSETS_HIDDEN);
    EXPECT_TRUE(CloudOf(child)->emitters.empty());
    CloudOf(child)->m_particleArray[0].age = 4;
    // What counts is the life that remains: 10 s less 4 s of age.
    EXPECT_FLOAT_EQ(ModelStopEmitters(p), 6.0f);
    HandleClose(HandleToRec(plain));
    HandleClose(HandleToRec(child));
}

TEST_F(MdlFxTest, TwoRunsOfTheSameFramesGiveTheSameParticles) {
    // Mixes frames below 500 ticks that must add up, an empty frame and long ones up to 30000
    // ticks (0.3 s).
    const uint32_t frames[] = {200, 200, 200, 1700, 0, 9000, 30000, 450, 4500};
    auto run = [&](uint32_t id) {
        // Seeding inside the run restarts the random sequence; otherwise the second run would go
        // on where the first one stopped.
        RandSeed(77);
        HModel h = CloudModel(id);
        CloudOf(h)->emitters[0].period = 0.005f;
        for (ModelActionPoint &ap : Of(h)->m_actionPoints)
            ap.position[0] = ap.position[1] = ap.position[2] = 0;
        std::vector<float> out;
        for (uint32_t t : frames)
            ModelStepClouds(Of(h), t);
        const CIGrCloud *c = CloudOf(h);
        for (uint32_t i = 0; i < c->m_particleArray.Count(); ++i) {
            const GrCloudParticle &p = c->m_particleArray.Ptr()[i];
            out.insert(out.end(), {p.position[0], p.position[1], p.position[2], p.age, p.lifetime});
        }
        HandleClose(HandleToRec(h));
        return out;
    };
    const std::vector<float> first = run(0x2601);
    // Two empty lists would compare equal, so the comparison below proves something only if
    // particles exist.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(run(0x2602), first);
}

TEST_F(MdlFxTest, WindIsCopied) {
    float wind[3] = {1, 2, 3};
    ModelSetWind(wind);
    // Had the setter kept the caller's pointer, the wind would now read 9.
    wind[0] = 9;
    EXPECT_EQ(ModelGetWind()[0], 1.0f);
    EXPECT_EQ(ModelGetWind()[2], 3.0f);
}

TEST_F(MdlFxTest, ThePoseWalkPlacesEmittersAtTheirActionPointRelativeToTheCloudSlot) {
    HModel h = CloudModel(0x2301);
    CModel *m = Of(h);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {10, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    // Taken after the test's own push and move, so the walk must pop as much as it pushes and
    // leave the matrix alone.
    const uint32_t level = GrTransformGetPushLevel(GR_TRANSFORM_WORLD);
    ModelPose(m, 0);
    EXPECT_EQ(GrTransformGetPushLevel(GR_TRANSFORM_WORLD), level);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3], 10.0f);
    // The root slot holds the identity: the emitter sits at its point (1, 2,
    // 3), not at point 0 of the same bone, in world space.
    const GrMatrix &t = CloudOf(h)->emitters[0].transform;
    // The world's move of 10 plus the point's x of 1; y and z come from the point alone.
    EXPECT_FLOAT_EQ(t.m[0][3], 11.0f);
    EXPECT_FLOAT_EQ(t.m[1][3], 2.0f);
    EXPECT_FLOAT_EQ(t.m[2][3], 3.0f);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlFxTest, StreaksFollowTheirEndsAndTakeTheirColourTrack) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.streakSystems = {MdlExpStreakSystem{0, -1}};
    g.streaks = {0};
    MdlExpSkeleton s = TwoPoints();
    MdlExpTrack colour;
    colour.key = 0xC0107;
    colour.times = {0, 1000};
    colour.values = {0, 100, 200, 255, 100, 200, 0, 255};  // R, G, B, A
    s.colourTracks = {colour};
    const std::u16string name = Write(0x2401, g, s);
    CModelGeometry *rec = Load(name);
    const uint8_t *r = rec->m_streaks;
    Poke<uint32_t>(r, {0x8, 0, 0, 0, 1});  // follows the sequence; points 0 and 1
    Poke<float>(r + 44, {1, 0, 0, 0, 0, 2});
    Poke<float>(r + 68, {1, 1, 1});
    // The same key as the track in the skeleton, which ties the streak to its colours.
    Poke<uint32_t>(r + 80, {0xC0107});
    HModel h = ModelCreateEx(name.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    CModel *m = Of(h);

    // The pose walk turns the ends through the bone: a quarter turn about z
    // takes the offset x to y and keeps the direction along z.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // These rows turn (1, 0, 0) into (0, 1, 0) and also move x by 50. The x of 0 expected below
    // shows that the offset is rotated but not moved.
    const float r0[4] = {0, -1, 0, 50}, r1[4] = {1, 0, 0, 0}, r2[4] = {0, 0, 1, 0};
    GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
    ModelPose(m, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    float state[6];
    std::memcpy(state, &m->m_streakEmitterStates[1], sizeof(state));
    EXPECT_NEAR(state[0], 0, 1e-6f);
    EXPECT_NEAR(state[1], 1, 1e-6f);
    EXPECT_NEAR(state[5], 2, 1e-6f);

    const float a[3] = {5, 6, 7}, b[3] = {-1, -2, -3};
    // Overwritten after the walk, so edges equal to a and b can only come from the points' current
    // positions.
    std::memcpy(m->m_actionPoints[0].position, a, sizeof(a));
    std::memcpy(m->m_actionPoints[1].position, b, sizeof(b));
    // Halfway gives red (0 + 100) / 2 = 50 = 0x32, green 150 = 0x96 and blue 100 = 0x64. The
    // opacity of 51 is 0x33 in the top byte.
    m->m_play.time = 500;
    m->m_appliedOpacity = 51;
    ModelStepStreaks(m, 1000);
    const GrStreakEmitter *e = IGrStreakFromHandle(m->m_streaks[0])->m_emitters[0];
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e->currentEdge[0][k], a[k]);
        EXPECT_EQ(e->currentEdge[1][k], b[k]);
    }
    // Halfway between the keys, alpha 255 x 51 / 255.
    EXPECT_EQ(e->color, 0x33329664u);
    HandleClose(HandleToRec(h));
}

TEST_F(MdlFxTest, LightningsTakePointsKindsAndEffectVectors) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.lightnings = {MdlExpLightningSystem{0, 1, 1}};
    const std::u16string name = Write(0x2501, g, TwoPoints());
    CModelGeometry *rec = Load(name);
    Poke<uint32_t>(rec->m_lightningSources, {1, 1});  // point 1, kind 1
    Poke<uint32_t>(rec->m_lightningTargets, {0, 2});  // point 0, kind 2
    HModel h = ModelCreateEx(name.c_str(), at, MODEL_CREATE_NO_SOUNDS, nullptr);
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    CModel *m = Of(h);
    const float p0[3] = {1, 2, 3}, p1[3] = {4, 5, 6};
    std::memcpy(m->m_actionPoints[0].position, p0, sizeof(p0));
    std::memcpy(m->m_actionPoints[1].position, p1, sizeof(p1));
    // Vector 1 serves the source and vector 2 the target; 15 and 40 differ from all point
    // coordinates, so a mix-up would show.
    m->m_effectParams[1][0] = 15;
    m->m_effectParams[2][2] = 40;
    CIGrLightning *l = IGrLightningFromHandle(m->m_iLightnings[0]);

    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {10, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    struct Case {
        uint32_t flags, sourceKind;
        float source[3], target[3];
        uint32_t shape;
    };
    // In the last case the world's move of 10 along x is taken off: (15, 0, 0) becomes (5, 0, 0)
    // and (0, 0, 40) becomes (-10, 0, 40). Without flags the point positions pass through
    // unchanged.
    const Case cases[] = {
        {0, 1, {4, 5, 6}, {1, 2, 3}, 1},
        {0, 7, {4, 5, 6}, {1, 2, 3}, 0},     // an unknown kind is passed as 0
        {0x1, 1, {4, 5, 6}, {1, 2, 40}, 1},  // the target's height from the effect vector
        {0x2, 1, {5, 0, 0}, {-10, 0, 40}, 1},  // the effect vectors in model space
    };
    for (const Case &c : cases) {
        // The instance exists already, so this relies on the step reading flags and kind from the
        // record at each call.
        Poke<uint32_t>(rec->m_lightningSystems, {c.flags});
        Poke<uint32_t>(rec->m_lightningSources + 4, {c.sourceKind});
        ModelStepLightnings(m, 100);
        EXPECT_EQ(l->m_sources[0].shape, c.shape) << c.flags;
        EXPECT_EQ(l->m_targets[0].shape, 2u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(l->m_sources[0].position[k], c.source[k]) << c.flags << " " << k;
            EXPECT_FLOAT_EQ(l->m_targets[0].position[k], c.target[k]) << c.flags << " " << k;
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose(HandleToRec(h));
}

}  // namespace
