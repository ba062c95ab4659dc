#include "agentview/avghost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "agentview/avrecords.h"
#include "agentview/avutil.h"
#include "agentview/testsupport/avtestghost.h"
#include "agentview/testsupport/avtestview.h"
#include "engine/gr/grcloud.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlint.h"

namespace {

constexpr uint32_t CHAR_FILE = 0x7610;
constexpr uint32_t EFFECT_FILE = 0x7611;
constexpr uint32_t BEAM_FILE = 0x7612;
constexpr uint32_t SEQ = 0x51;
constexpr uint32_t SEQ_OTHER = 0x52;
constexpr float SEQ_SECONDS = 1.5f;
constexpr uint32_t POINT = 0x00009A20;

class AvGhostTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        AvTestChar c;
        c.sequences = {{SEQ, SEQ_SECONDS, {}}, {SEQ_OTHER, 4.0f, {}}};
        c.actionPoints = {{POINT, {0, 0, -40}}};
        m_effect = AvTestPutChar(EFFECT_FILE, c);
        AvTestPutEffect(BEAM_FILE, POINT);
        MakeView(c, CHAR_FILE);
    }
    void TearDown() override {
        GhostShutdown();
        AvCharModelTest::TearDown();
    }
    // A ghost of the effect model at a point; with particles, its model
    // keeps a particle that lives 2 s more (its fade time).
    AvGhost *Ghost(float duration, bool particles = false, uint32_t flags = 0) {
        const float at[3] = {10, 20, 30};
        HModel model = ModelCreate(m_effect.c_str(), at);
        AvGhost *ghost = GhostCreateFromModel(model, SEQ, duration, at, flags);
        HandleClose(HandleToRec(model));
        if (ghost && particles) {
            CModel *m = MODEL_FROM_HANDLE(ghost->model);
            const float zero[3] = {};
            m->m_clouds.push_back({1, GrCloudCreate(0, 1, zero, zero, 0, GrRange{1, 2}, 0, nullptr, 0)});
            GrCloudParticle particle = {};
            particle.inverseMass = 1;
            particle.lifetime = 2;
            IGrCloudFromHandle(m->m_clouds[0].cloud)->m_particleArray.Add(particle);
        }
        return ghost;
    }
    static bool Active(const AvGhost *ghost) {
        for (const AvGhost *g = GhostGetFirst(); g; g = GhostGetNext(g))
            if (g == ghost)
                return true;
        return false;
    }
    // Ghosts have no model of their own; one is made per case.
    AvGhost *OnAgent(uint32_t file, uint32_t agent, uint32_t flags) {
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        HModel model = ModelCreate(path, m_view->m_position);
        AvGhost *ghost = GhostCreateOnAgent(model, 0, GHOST_FOREVER, agent, flags);
        HandleClose(HandleToRec(model));
        return ghost;
    }

    std::u16string m_effect;
};

// Duration 0 plays the sequence through; a model with a fade time fades
// for it before it goes, one without goes at once; +infinity never ends.
TEST_F(AvGhostTest, LivesForItsDurationThenFades) {
    struct Case {
        const char *name;
        float duration;
        bool particles;
        float fadingAt, goneAt;  // since creation; 0: never
    } cases[] = {
        {"sequence, fading", 0, true, SEQ_SECONDS, SEQ_SECONDS + 2},
        {"sequence, no fade", 0, false, 0, SEQ_SECONDS},
        {"timed, fading", 3, true, 3, 5},
        {"timed, no fade", 2, false, 0, 2},
        {"forever", GHOST_FOREVER, true, 0, 0},
    };
    for (const Case &c : cases) {
        TriggerClockReset();
        AvGhost *ghost = Ghost(c.duration, c.particles);
        ASSERT_NE(ghost, nullptr) << c.name;
        const float end = c.goneAt ? c.goneAt : 1000;
        float clock = 0;
        // Just before and just after each moment.
        const float moments[] = {c.fadingAt ? c.fadingAt - 0.01f : 0, c.fadingAt ? c.fadingAt + 0.01f : 0,
                                 end - 0.01f, end + 0.01f};
        bool wasFading = false;
        for (const float moment : moments) {
            if (moment <= clock)
                continue;
            TriggerAdvance(moment - clock);
            clock = moment;
            const bool alive = Active(ghost);
            if (c.goneAt && moment > c.goneAt) {
                EXPECT_FALSE(alive) << c.name << " at " << moment;
                continue;
            }
            ASSERT_TRUE(alive) << c.name << " at " << moment;
            const bool fading = (ghost->flags & GHOST_FLAG_FADING) != 0;
            EXPECT_EQ(fading, c.fadingAt && moment > c.fadingAt) << c.name << " at " << moment;
            wasFading = wasFading || fading;
        }
        EXPECT_EQ(wasFading, c.fadingAt != 0) << c.name;
        GhostShutdown();
        TriggerShutdown();
    }
}

// The ending's callback runs once, when destruction starts.
TEST_F(AvGhostTest, CallbackWhenDestructionStarts) {
    static int s_calls = 0;
    static AvGhost *s_ghost = nullptr;
    s_calls = 0;
    AvGhost *ghost = Ghost(1, true);
    s_ghost = ghost;
    GhostSetCallback(ghost, [](AvGhost *g) {
        EXPECT_EQ(g, s_ghost);
        ++s_calls;
    });
    TriggerAdvance(0.99f);
    EXPECT_EQ(s_calls, 0);
    TriggerAdvance(0.02f);
    EXPECT_EQ(s_calls, 1);
    TriggerAdvance(5);
    EXPECT_EQ(s_calls, 1);
    EXPECT_FALSE(Active(ghost));

    // A callback that destroys its ghost itself ends it there.
    ghost = Ghost(1, true);
    s_ghost = ghost;
    GhostSetCallback(ghost, [](AvGhost *g) {
        ++s_calls;
        GhostDestroy(g);
    });
    TriggerAdvance(1.01f);
    EXPECT_EQ(s_calls, 2);
    EXPECT_FALSE(Active(ghost));
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
}

// Destroying a ghost cancels its pending triggers and frees the actions
// that wait on them; a queued sequence change runs when due.
TEST_F(AvGhostTest, DestroyCancelsTriggersAndFreesWaitingActions) {
    AvGhost *ghost = Ghost(5);
    GhostQueueSequence(ghost, 1, SEQ_OTHER);
    GhostQueueSequence(ghost, 2, SEQ);
    EXPECT_EQ(TriggerGetQueuedCount(), 3u);
    EXPECT_EQ(ViewRecordsInUse(), 2u);
    TriggerAdvance(1.5f);
    EXPECT_EQ(TriggerGetQueuedCount(), 2u);
    EXPECT_EQ(ViewRecordsInUse(), 1u);
    GhostDestroy(ghost);
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
    EXPECT_EQ(ViewRecordsInUse(), 0u);
    EXPECT_EQ(ghost->model, nullptr);
    // Again, or after the end: nothing.
    GhostDestroy(ghost);
    GhostUpdateAll(0.1f, nullptr);
    GhostDestroy(ghost);
    EXPECT_EQ(GhostGetActiveCount(), 0u);
}

// A ghost destroyed during a frame is reused only from the next frame on.
TEST_F(AvGhostTest, DeadGhostsAreReusedNextFrame) {
    AvGhost *first = Ghost(GHOST_FOREVER);
    GhostDestroy(first);
    AvGhost *second = Ghost(GHOST_FOREVER);
    EXPECT_NE(second, first);
    TArray<HGrModel> models;
    EXPECT_TRUE(GhostUpdateAll(0.05f, &models));
    EXPECT_EQ(models.Count(), 1u);
    AvGhost *third = Ghost(GHOST_FOREVER);
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->flags, 0u);
    EXPECT_EQ(third->triggers.Head(), nullptr);
    EXPECT_EQ(GhostGetActiveCount(), 2u);
}

TEST_F(AvGhostTest, CreationAtPointsAndAgents) {
    // Centred on the body and on the water at once: refused.
    EXPECT_EQ(Ghost(1, false, GHOST_FLAG_CENTER_ON_BODY | GHOST_FLAG_WATER_EFFECT), nullptr);
    EXPECT_EQ(GhostCreateFromModel(nullptr, 0, 1, m_view->m_position, 0), nullptr);

    m_view->m_position[0] = 100;
    m_view->m_position[1] = 50;
    m_view->m_position[2] = -10;
    m_view->m_cylinder[1][1] = 60;
    struct Case {
        uint32_t agent, flags;
        float z;
    } cases[] = {{7, 0, -10}, {7, GHOST_FLAG_CENTER_ON_BODY, -40}, {99, 0, 0}};
    for (const Case &c : cases) {
        AvGhost *ghost = OnAgent(BEAM_FILE, c.agent, c.flags);
        ASSERT_NE(ghost, nullptr);
        const float x = c.agent == 7 ? 100.0f : 0.0f;
        EXPECT_EQ(ghost->position[0], x) << c.agent << " " << c.flags;
        EXPECT_EQ(ghost->position[2], c.z) << c.agent << " " << c.flags;
        char at[48];
        snprintf(at, sizeof(at), " at=%.1f,%.1f,%.1f", double(x), c.agent == 7 ? 50.0 : 0.0, double(c.z));
        EXPECT_EQ(AvTestGhostLine(ghost),
                  "0x7612 flags=0x" + std::to_string(c.flags) + " source=0 target=0 key=0x0 scale=1.00 ends=inf" + at);
        GhostDestroy(ghost);
    }

    // A file still loading makes no ghost unless told not to wait.
    char16_t path[3];
    BuildArchiveFilePath(EFFECT_FILE, path);
    const float at[3] = {1, 2, 3};
    AvGhost *fromFile = GhostCreateFromFile(path, SEQ, 0, at, GHOST_FLAG_NO_PRELOAD);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(AvTestGhostLine(fromFile), "0x7611 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.50 at=1.0,2.0,3.0");
    GhostSetScale(fromFile, 0);
    EXPECT_EQ(ModelGetScale(fromFile->model), 1.0f);
    GhostSetScale(fromFile, 2);
    EXPECT_EQ(ModelGetScale(fromFile->model), 2.0f);
}

// Following the agent: its action point, or its position; a beam whose
// target has no animated view keeps following its source only.
TEST_F(AvGhostTest, FollowsAndBeams) {
    auto *other = MakeView(8, m_effect, std::array<float, 3>{300, 0, 0}.data());
    m_view->SetFlags(AV_VIEW_FLAG_ANIMATED, true);
    m_view->m_facing[0] = 0;
    m_view->m_facing[1] = 1;
    ModelUpdate(m_view->m_model, 0, nullptr, 0);
    MathVec3 point;
    ASSERT_TRUE(AvModelGetActionPoint(m_view->m_model, POINT, &point));

    AvGhost *ghost = OnAgent(BEAM_FILE, 7, 0);
    GhostAttachToAgent(ghost, 7);
    GhostSetBeamTarget(ghost, 8);
    char line[128];
    snprintf(line, sizeof(line), "0x7612 flags=0xe0 source=7 target=8 key=0x9a20 scale=1.00 ends=inf at=0.0,0.0,%.1f",
             double(m_view->m_position[2]));
    EXPECT_EQ(AvTestGhostLine(ghost), line);
    struct Case {
        bool targetAnimated;
        MathVec3 at;
    } cases[] = {{false, point}, {true, {m_view->m_position[0], m_view->m_position[1], m_view->m_position[2]}}};
    for (const Case &c : cases) {
        other->SetFlags(AV_VIEW_FLAG_ANIMATED, c.targetAnimated);
        GhostUpdateAll(0.05f, nullptr);
        EXPECT_EQ(ghost->position[0], c.at.x) << c.targetAnimated;
        EXPECT_EQ(ghost->position[1], c.at.y) << c.targetAnimated;
        EXPECT_EQ(ghost->position[2], c.at.z) << c.targetAnimated;
        // It turns with its source.
        EXPECT_EQ(ghost->facing[0], 0.0f);
        EXPECT_EQ(ghost->facing[1], 1.0f);
        EXPECT_FALSE(ghost->flags & GHOST_FLAG_MOVED);
    }
}

TEST_F(AvGhostTest, FacesItsTargetOrAGivenFacing) {
    MakeView(8, m_effect, std::array<float, 3>{13, 24, 0}.data());
    AvGhost *ghost = Ghost(GHOST_FOREVER);  // at (10, 20)
    GhostSetFaceTarget(ghost, 8);
    GhostUpdateAll(0.05f, nullptr);
    EXPECT_FLOAT_EQ(ghost->facing[0], 0.6f);
    EXPECT_FLOAT_EQ(ghost->facing[1], 0.8f);
    GhostSetFacing(ghost, 0, 0);  // no facing: the default one
    EXPECT_FALSE(ghost->flags & GHOST_FLAG_FACE_TARGET);
    GhostUpdateAll(0.05f, nullptr);
    EXPECT_EQ(ghost->facing[0], 1.0f);
    EXPECT_EQ(ghost->facing[1], 0.0f);
}

// A water effect stays on the water surface while its agent moves, is the
// agent's water effect until its end starts, and goes with the ghost.
TEST_F(AvGhostTest, WaterEffectsStayOnTheSurface) {
    AvGhost *ghost = OnAgent(BEAM_FILE, 7, GHOST_FLAG_WATER_EFFECT);
    EXPECT_EQ(GhostFindWaterEffect(7), nullptr);
    GhostAttachToAgent(ghost, 7);
    EXPECT_EQ(GhostFindWaterEffect(7), ghost);
    const float level = MapGetWaterLevel();
    for (const float x : {0.0f, 250.0f, 900.0f}) {
        m_view->m_position[0] = x;
        m_view->m_position[2] = level + 30;
        GhostUpdateAll(0.05f, nullptr);
        EXPECT_EQ(ghost->position[0], x);
        EXPECT_EQ(ghost->position[2], level - 0.5f);
    }
    GhostDestroyAfter(ghost, 0);
    EXPECT_EQ(GhostFindWaterEffect(7), nullptr);
    EXPECT_TRUE(Active(ghost));
    TriggerAdvance(0.01f);
    EXPECT_FALSE(Active(ghost));

    // Destroyed at once: its entry goes too.
    AvGhost *second = OnAgent(BEAM_FILE, 7, GHOST_FLAG_WATER_EFFECT);
    GhostAttachToAgent(second, 7);
    GhostDestroy(second);
    EXPECT_EQ(GhostFindWaterEffect(7), nullptr);
}

}  // namespace
