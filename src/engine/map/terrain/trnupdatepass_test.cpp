#include "engine/map/terrain/testsupport/trnlodtest.h"

#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Coord = std::pair<uint32_t, uint32_t>;

// Camera positions by chunk: the centre of chunk (x, y) of a terrain whose
// world rectangle starts at (0, 0).
MathVec3 Centre(const CTerrain *t, float x, float y) {
    return {t->worldRect.x0 + (x + 0.5f) * TRN_CHUNK_UNITS, t->worldRect.y1 - (y + 0.5f) * TRN_CHUNK_UNITS, -2000};
}

constexpr MathVec3 AHEAD{0, 1, 0};

// A flat default terrain of chunksX × chunksY chunks.
CTerrain *Flat(uint32_t chunksX, uint32_t chunksY) {
    return TerrainCreateDefault({0, 0, float(chunksX) * TRN_CHUNK_UNITS, float(chunksY) * TRN_CHUNK_UNITS}, 0);
}

std::set<Coord> Live(const CTerrain *t) {
    std::set<Coord> out;
    for (uint32_t y = 0; y < t->gridDims[1]; ++y)
        for (uint32_t x = 0; x < t->gridDims[0]; ++x)
            if (TrnChunkMgrGet(&t->chunks, x, y))
                out.insert({x, y});
    return out;
}

std::set<Coord> InRect(const MapTileRect &r) {
    std::set<Coord> out;
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x)
            out.insert({x, y});
    return out;
}

std::vector<Coord> Queued(const CTerrain *t, uint32_t kind) {
    std::vector<Coord> out;
    const TList<TrnTask> &list = t->tasks.m_queue[kind].list;
    for (TrnTask *task = list.Head(); task; task = list.Next(task)) {
        const auto *c = static_cast<const TrnPredecimateTask *>(task);
        out.push_back({c->coord[0], c->coord[1]});
    }
    return out;
}

// Passes until nothing is queued or waits for install.
void Drain(CTerrain *t) {
    for (int i = 0; i < 100000 && (t->tasks.total || t->update.installList.Count()); ++i)
        TrnUpdatePass(t, 0);
    ASSERT_EQ(t->tasks.total, 0u);
    ASSERT_EQ(t->update.installList.Count(), 0u);
}

// Drops the queued work of chunks that were never built.
void DropTasks(CTerrain *t) {
    while (t->tasks.total) {
        TrnTaskCurrentKey(&t->tasks);
        TrnTaskCompleteHead(&t->tasks, t->tasks.m_activeTask);
    }
}

class TrnUpdatePassTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        TerrainSetWindowScale(1);
        TerrainSetLodScale(nullptr, 1.0f);
        ASSERT_EQ(TrnSplitPoolLiveLists(), 0u);
    }
    void TearDown() override {
        for (CTerrain *t : m_terrains)
            TerrainDestroy(t);
        TerrainSetWindowScale(1);
        EXPECT_EQ(TrnSplitPoolLiveLists(), 0u);
        EXPECT_EQ(TrnSplitPoolBlockCount(), 0u);
        GrDeviceTest::TearDown();
    }
    CTerrain *Keep(CTerrain *t) {
        EXPECT_NE(t, nullptr);
        m_terrains.push_back(t);
        return t;
    }
    std::vector<CTerrain *> m_terrains;
};

TEST_F(TrnUpdatePassTest, TheFirstUpdateOpensTheWindowAndBuildsItInOnePass) {
    // (0, 0) is the top-left corner of chunk (9, 9): window 1..17.
    constexpr float HALF = 9 * TRN_CHUNK_UNITS;
    CTerrain *t = Keep(TerrainCreateDefault({-HALF, -HALF, HALF, HALF}, 0));
    const uint32_t generation = t->update.generation;
    TerrainUpdate(t, {0, 0, -500}, AHEAD, 0);
    EXPECT_EQ(t->update.motion, 5000u);
    EXPECT_EQ(t->update.generation, generation + 1);
    EXPECT_EQ(t->update.cameraChunk[0], 9);
    EXPECT_EQ(t->update.cameraCell[1], 18);
    const MapTileRect w = t->update.window;
    EXPECT_EQ(std::tie(w.x0, w.y0, w.x1, w.y1), std::make_tuple(1u, 1u, 18u, 18u));
    EXPECT_EQ(Live(t), InRect(w));
    EXPECT_TRUE(t->update.flags & TRN_UPDATE_NO_PASS);

    // The camera stays in its cell: no new generation; the pass the last
    // update left out makes this one keep the jump's motion.
    TerrainUpdate(t, {10, -10, -500}, AHEAD, 1);
    EXPECT_EQ(t->update.generation, 0u);  // idle again: everything ran
    EXPECT_EQ(t->update.motion, 3u);
    EXPECT_FALSE(t->update.flags & TRN_UPDATE_NO_PASS);
    EXPECT_EQ(t->tasks.total, 0u);
    EXPECT_EQ(t->update.installList.Count(), 0u);
    for (const Coord &c : InRect(w)) {
        const TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, c.first, c.second);
        ASSERT_TRUE(ChunkIsBuilt(chunk));
        EXPECT_NE(chunk->model, nullptr) << c.first << "," << c.second;
        EXPECT_NE(chunk->lightMap, nullptr);
        EXPECT_EQ(chunk->flags & (CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_AWAITING_MODELING |
                                  CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_TEXTURING | CHUNK_FLAG_FRESH),
                  0u);
    }
    // The camera's chunk is drawn at full detail (texture quality 2).
    const TrnChunk *centre = TrnChunkMgrGet(&t->chunks, 9, 9);
    EXPECT_TRUE(centre->FlagTest(CHUNK_FLAG_NEAR | CHUNK_FLAG_MODEL_NEAR));
}

// Runs steps out of `units` the way a pass does and reports what is left.
int32_t Steps(CTerrain *t, int32_t units) {
    uint32_t kind;
    while (units > 0 && TrnUpdateStep(t, &units, &kind)) {
    }
    return units;
}

TEST_F(TrnUpdatePassTest, EachStepPaysItsUnitsAndStopsWhenItCannot) {
    CTerrain *t = Keep(Flat(8, 8));
    // Far from the stored camera: ordinary chunks.
    t->update.generation = 1;
    TrnUpdateQueueRect(t, {0, 0, 4, 1}, 0x1);
    EXPECT_EQ(t->update.budget, 3u);
    EXPECT_EQ(Steps(t, 3000), 700);
    // Two builds done, the third waits for its geoset.
    EXPECT_EQ(Queued(t, TASK_BUILD), (std::vector<Coord>{{2, 0}, {3, 0}}));
    const auto *head = static_cast<const TrnBuildTask *>(TrnTaskHead(&t->tasks, TASK_BUILD));
    EXPECT_EQ(head->phase, 1u);
    EXPECT_TRUE(TrnChunkMgrGet(&t->chunks, 2, 0)->FlagTest(CHUNK_FLAG_AWAITING_GEOMETRY));
    EXPECT_NE(TrnChunkMgrGet(&t->chunks, 1, 0)->pendingGeoset, nullptr);
    EXPECT_EQ(TrnChunkMgrGet(&t->chunks, 1, 0)->model, nullptr);  // installed with its generation
    // The next frame resumes with the geoset.
    EXPECT_EQ(Steps(t, 970), 0);
    EXPECT_EQ(Queued(t, TASK_BUILD), (std::vector<Coord>{{3, 0}}));
    Drain(t);
    EXPECT_NE(TrnChunkMgrGet(&t->chunks, 1, 0)->model, nullptr);

    // Three light tasks use up a pass exactly; not rebuilt, each chunk costs
    // 100 for its geoset now.
    TrnUpdateRefreshRect(t, {0, 0, 4, 1}, 2);
    EXPECT_EQ(Steps(t, 3000), 0);
    EXPECT_EQ(Queued(t, TASK_LIGHT), (std::vector<Coord>{{3, 0}}));
    Drain(t);
    TrnUpdateRequeueRect(t, {0, 0, 1, 1}, 0);
    EXPECT_EQ(Steps(t, 220), 0);
    EXPECT_EQ(t->tasks.m_queue[TASK_BUILD].count, 0u);
    // Predecimate needs more than 44.
    EXPECT_EQ(Steps(t, 44), 44);
    EXPECT_EQ(Steps(t, 45), 0);
    EXPECT_EQ(t->tasks.m_queue[TASK_PREDECIMATE].count, 0u);
}

TEST_F(TrnUpdatePassTest, NoPassSpendsMoreThanItsAllowance) {
    // A flight at the default budget, each pass run step by step: a step
    // that cannot pay leaves its units; only the material of an ordinary
    // chunk may overdraw, by at most 300 (it needs 1000 of its 1300). The
    // colour steps before it pay in thousands, so a flight seldom meets that
    // case; TheLastStepOfAPass... drives it on purpose.
    CTerrain *t = Keep(Flat(12, 12));
    TrnTexSetQuality(&t->tex, 0);  // the nearest chunks take ordinary materials
    t->update.radius = 3;
    for (uint32_t frame = 0; frame < 240; ++frame) {
        const float k = float(frame) / 240.0f;
        TerrainUpdate(t, Centre(t, 2 + 7 * k, 3 + 5 * k * k), AHEAD, 0);
        if (!t->tasks.total)
            continue;
        const int32_t allowance = int32_t(1000 * std::max(t->update.budget, t->update.motion));
        t->update.motion = t->update.motion == 5000 ? 3 : std::max(t->update.motion - 1, 3u);
        int32_t units = allowance;
        for (;;) {
            const int32_t before = units;
            uint32_t kind;
            const bool more = TrnUpdateStep(t, &units, &kind);
            ASSERT_LE(units, before);
            if (units < 0) {
                EXPECT_EQ(kind, TASK_TEXTURE);
                EXPECT_GE(units, -300);
            }
            if (!more) {
                EXPECT_GE(units, 0);
            }
            if (!more || units <= 0)
                break;
        }
    }
    Drain(t);
    TrnTexSetQuality(&t->tex, 2);
}

TEST_F(TrnUpdatePassTest, BudgetsAndMotionSetEachPassesAllowance) {
    CTerrain *t = Keep(Flat(8, 8));
    const std::pair<uint32_t, uint32_t> budgets[] = {{0, 3}, {1, 5}, {2, 5000}};
    for (const auto &[budget, stored] : budgets) {
        TerrainSetBudget(t, budget);
        EXPECT_EQ(t->update.budget, stored);
    }
    EXPECT_DEATH(TerrainSetBudget(t, 3), "budget");
    TerrainSetBudget(t, 0);

    // Motion 10 decays by one per pass, never below 3; 5000 drops to 3.
    t->update.generation = 1;
    TrnUpdateQueueRect(t, {0, 0, 8, 8}, 0x1);
    t->update.motion = 10;
    for (uint32_t expect : {9u, 8u, 7u, 6u, 5u, 4u, 3u, 3u}) {
        t->update.flags |= TRN_UPDATE_PAUSED;
        TrnUpdatePass(t, 0);  // paused: nothing, not even the decay
        t->update.flags &= ~TRN_UPDATE_PAUSED;
        TrnUpdatePass(t, 0);
        EXPECT_EQ(t->update.motion, expect);
    }
    // Budget 0 is 3000 units, 1 is 5000: two and four ordinary builds.
    for (const auto &[budget, builds] : {std::pair{0u, 2u}, std::pair{1u, 4u}}) {
        TerrainSetBudget(t, budget);
        const uint32_t before = t->tasks.m_queue[TASK_BUILD].count;
        TrnUpdatePass(t, 0);
        EXPECT_EQ(before - t->tasks.m_queue[TASK_BUILD].count, builds);
    }
    // Budget 2 is 5,000,000 units: the rest of the grid in one pass.
    TerrainSetBudget(t, 2);
    TrnUpdatePass(t, 0);
    EXPECT_EQ(t->tasks.total, 0u);
    TrnUpdateRequeueRect(t, {0, 0, 8, 8}, 0);
    t->update.motion = 5000;
    TrnUpdatePass(t, 0);
    EXPECT_EQ(t->update.motion, 3u);
}

TEST_F(TrnUpdatePassTest, AChunkTurnedNearBesideTheCameraRaisesTheMotion) {
    CTerrain *t = Keep(Flat(8, 8));
    t->update.radius = 3;
    TerrainUpdate(t, Centre(t, 4, 4), AHEAD, 1);
    Drain(t);
    // The camera in the north-west quarter of chunk (4, 4) looks at (3, 3),
    // (4, 3), (3, 4) and (4, 4); in the south-east quarter at (5, 4), (4, 5),
    // (5, 5) and (4, 4).
    struct Case {
        float x, y;
        Coord changed;
        uint32_t motion;
    } const cases[] = {
        {4.2f, 4.2f, {3, 3}, 10}, {4.2f, 4.2f, {5, 5}, 3},  {4.8f, 4.8f, {5, 5}, 10},
        {4.8f, 4.8f, {3, 4}, 3},  {4.2f, 4.8f, {3, 5}, 10}, {4.8f, 4.2f, {5, 3}, 10},
        {-0.2f, -0.2f, {0, 0}, 10},  // off the terrain's corner: only (0, 0) is in the grid
    };
    for (const Case &c : cases) {
        TerrainUpdate(t, Centre(t, c.x - 0.5f, c.y - 0.5f), AHEAD, 0);  // settle the cell
        TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, c.changed.first, c.changed.second);
        ASSERT_NE(chunk, nullptr);
        chunk->FlagSet(CHUNK_FLAG_NEAR_CHANGED);
        // 100 units on, in the same cell: no new generation.
        const MathVec3 at = Centre(t, c.x - 0.5f, c.y - 0.5f);
        const uint32_t generation = t->update.generation;
        t->update.motion = 3;
        t->update.flags &= ~TRN_UPDATE_NO_PASS;
        TerrainUpdate(t, {at.x + 70, at.y - 70, at.z}, AHEAD, 0);
        EXPECT_EQ(t->update.motion, c.motion) << c.x << "," << c.y;
        EXPECT_EQ(t->update.generation, generation);
        chunk->FlagClear(CHUNK_FLAG_NEAR_CHANGED);
        DropTasks(t);
    }
}

TEST_F(TrnUpdatePassTest, TheWindowRadiusScalesUpToTwelveAndClipsToTheGrid) {
    CTerrain *t = Keep(Flat(40, 40));
    struct Case {
        uint32_t scale;
        float x, y;
        MapTileRect window;
    } const cases[] = {
        {1, 20, 20, {12, 12, 29, 29}},   // radius 8
        {2, 21, 21, {9, 9, 34, 34}},     // 16 capped to 12
        {2, 1, 0.2f, {0, 0, 14, 13}},    // near the corner (0, 0)
        {1, 39, 39, {31, 31, 40, 40}},   // the far corner
        {1, -30, 20, {0, 0, 0, 0}},      // far west: nothing
    };
    for (const Case &c : cases) {
        TerrainSetWindowScale(c.scale);
        TerrainUpdate(t, Centre(t, c.x, c.y), AHEAD, 0);
        const MapTileRect &w = t->update.window;
        EXPECT_EQ(std::tie(w.x0, w.y0, w.x1, w.y1), std::tie(c.window.x0, c.window.y0, c.window.x1, c.window.y1))
            << c.scale << " " << c.x;
        EXPECT_EQ(Live(t), InRect(w));
        DropTasks(t);
    }
}

// Marks every live chunk so that kept ones can be told from new ones.
void MarkLive(CTerrain *t) {
    DropTasks(t);
    for (const Coord &c : Live(t)) {
        TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, c.first, c.second);
        chunk->FlagClear(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED);
        chunk->distanceLevel = 7;
    }
}

TEST_F(TrnUpdatePassTest, AMoveReleasesAndQueuesExactlyTheChunksThatLeaveAndEnter) {
    CTerrain *t = Keep(Flat(30, 30));
    t->update.radius = 3;
    struct Move {
        uint32_t scale;
        float x, y;
    } const moves[] = {
        {1, 10, 10}, {1, 11, 10}, {1, 12, 11}, {1, 11, 13},  // single steps and a diagonal
        {2, 12, 13},                                       // grows on every side
        {1, 13, 12},                                       // shrinks on every side while moving
        {2, 11, 12}, {2, 9, 12},                           // a larger window moves
        {1, 25, 25}, {1, 2, 2},                            // jumps with no overlap
    };
    for (const Move &m : moves) {
        MarkLive(t);
        const std::set<Coord> before = Live(t);
        TerrainSetWindowScale(m.scale);
        TerrainUpdate(t, Centre(t, m.x, m.y), AHEAD, 0);
        const std::set<Coord> after = InRect(t->update.window);
        ASSERT_EQ(Live(t), after) << m.x << "," << m.y;
        std::vector<Coord> entered;
        for (const Coord &c : after) {
            const TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, c.first, c.second);
            if (before.count(c)) {
                EXPECT_EQ(chunk->distanceLevel, 7) << "kept " << c.first << "," << c.second;
                EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
            } else {
                entered.push_back(c);
                EXPECT_EQ(chunk->distanceLevel, -1);
            }
        }
        std::vector<Coord> built = Queued(t, TASK_BUILD);
        std::sort(built.begin(), built.end());
        EXPECT_EQ(built, entered) << m.x << "," << m.y;
        EXPECT_EQ(Queued(t, TASK_TEXTURE).size(), entered.size());
    }
}

// Runs steps of 1000 units until `until` holds.
template <class Until>
bool RunUntil(CTerrain *t, Until until) {
    for (int i = 0; i < 100000 && t->tasks.total; ++i) {
        int32_t units = 1000;
        uint32_t kind;
        TrnUpdateStep(t, &units, &kind);
        if (until())
            return true;
    }
    return false;
}

TEST_F(TrnUpdatePassTest, ReleasingChunksMidWorkDropsTheirTasksAndLeavesNothingBehind) {
    CTerrain *t = Keep(Flat(24, 24));
    t->update.radius = 3;
    const auto jumpAway = [t](float x, float y) {
        TerrainUpdate(t, Centre(t, x, y), AHEAD, 0);
        EXPECT_EQ(Live(t), InRect(t->update.window));
        const uint32_t live = uint32_t(Live(t).size());
        // Only the new window's work is left.
        EXPECT_EQ(t->tasks.m_queue[TASK_BUILD].count, live);
        EXPECT_EQ(t->tasks.m_queue[TASK_PREDECIMATE].count, live);
        EXPECT_EQ(t->tasks.m_queue[TASK_TEXTURE].count, live);
        EXPECT_GE(t->tasks.m_queue[TASK_DECIMATE].count, 1u);
        EXPECT_EQ(t->update.installList.Count(), 0u);
    };

    // A near chunk between its build phases.
    TerrainUpdate(t, Centre(t, 5, 5), AHEAD, 0);
    ASSERT_TRUE(RunUntil(t, [t] { return t->update.detailedVertices != nullptr; }));
    const auto *build = static_cast<const TrnBuildTask *>(TrnTaskHead(&t->tasks, TASK_BUILD));
    const TrnChunk *near = TrnChunkMgrGet(&t->chunks, build->coord[0], build->coord[1]);
    EXPECT_TRUE(near->FlagTest(CHUNK_FLAG_AWAITING_GEOMETRY | CHUNK_FLAG_NEAR));
    jumpAway(20, 20);
    EXPECT_EQ(t->update.detailedVertices, nullptr);

    // A chunk in its blending phase, its light image made.
    ASSERT_TRUE(RunUntil(t, [t] {
        const auto *task = static_cast<const TrnTextureTask *>(TrnTaskHead(&t->tasks, TASK_TEXTURE));
        return task && task->phase == 3 && t->tex.m_lightMap;
    }));
    ASSERT_GT(t->update.installList.Count(), 0u);
    jumpAway(5, 18);
    EXPECT_EQ(t->tex.m_lightMap, nullptr);
    Drain(t);

    // Neighbours of a released chunk forget it: move one column east.
    TerrainUpdate(t, Centre(t, 6, 18), AHEAD, 1);
    const TrnChunk *west = TrnChunkMgrGet(&t->chunks, 3, 18);
    ASSERT_NE(west, nullptr);
    EXPECT_EQ(west->neighbours[0], nullptr);
    EXPECT_EQ(west->splitsReceived & 0x1, 0);
    EXPECT_NE(west->neighbours[1], nullptr);
}

TEST_F(TrnUpdatePassTest, DestroyingATerrainWithWorkQueuedLeaksNothing) {
    // Queued, half done, and paused; the leak check of the test run and the
    // split pool's counts (TearDown) see what is left.
    for (int variant = 0; variant < 3; ++variant) {
        CTerrain *t = Flat(12, 12);
        TerrainUpdate(t, Centre(t, 5, 5), AHEAD, 0);
        if (variant == 1) {
            int32_t units = 40000;
            uint32_t kind;
            while (units > 0 && TrnUpdateStep(t, &units, &kind)) {
            }
            EXPECT_GT(t->tasks.total, 0u);
        }
        if (variant == 2)
            TerrainSetPaused(t, false);
        TerrainDestroy(t);
    }
}

TEST_F(TrnUpdatePassTest, APausedTerrainMovesItsWindowButRunsNothingUntilResumed) {
    CTerrain *t = Keep(Flat(12, 12));
    t->update.radius = 3;
    TerrainSetPaused(t, false);
    TerrainUpdate(t, Centre(t, 5, 5), AHEAD, 1);
    EXPECT_EQ(Live(t), InRect(t->update.window));
    const uint32_t total = t->tasks.total;
    EXPECT_GT(total, 0u);
    TrnUpdateFinish(t);
    EXPECT_EQ(t->tasks.total, total);
    // A query settles the chunk it reads all the same, and leaves the pause.
    TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, 5, 5);
    TrnUpdateSettleChunk(t, chunk, 3);
    EXPECT_TRUE(ChunkIsBuilt(chunk));
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBORS));
    EXPECT_TRUE(t->update.flags & TRN_UPDATE_PAUSED);
    TerrainSetPaused(t, true);
    Drain(t);
}

TEST_F(TrnUpdatePassTest, TheLastStepOfAPassInstallsWhatItFinishedEvenWithNoUnitsLeft) {
    CTerrain *t = Keep(Flat(8, 8));
    TrnTexSetQuality(&t->tex, 0);  // level 0 without near geometry
    t->update.radius = 3;
    TerrainUpdate(t, Centre(t, 4, 4), AHEAD, 1);
    Drain(t);
    TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, 4, 4);
    ASSERT_EQ(chunk->distanceLevel, 0);
    ASSERT_FALSE(chunk->FlagTest(CHUNK_FLAG_NEAR));
    const HGrMaterial before = chunk->material;
    // Relight and run every step before the material, whose pass then has
    // 1000 units: the level-0 material needs 1000 and costs 1300.
    TrnUpdateRefreshRect(t, {4, 4, 5, 5}, 2);
    for (;;) {
        const auto *task = static_cast<const TrnTextureTask *>(TrnTaskHead(&t->tasks, TASK_TEXTURE));
        ASSERT_NE(task, nullptr);
        if (t->tasks.m_activeTask == TASK_TEXTURE && task->phase == 5)
            break;
        int32_t units = 1000;
        uint32_t kind;
        TrnUpdateStep(t, &units, &kind);
    }
    EXPECT_EQ(t->tasks.total, 1u);
    TrnUpdatePass(t, 1);
    EXPECT_EQ(t->tasks.total, 0u);
    EXPECT_EQ(t->update.installList.Count(), 0u);
    EXPECT_EQ(chunk->pendingMaterial, nullptr);
    EXPECT_NE(chunk->material, before);
    TrnTexSetQuality(&t->tex, 2);
}

TEST_F(TrnUpdatePassTest, MaterialPhasesPayByLevel) {
    CTerrain *t = Keep(Flat(8, 8));
    t->update.radius = 3;
    TerrainUpdate(t, Centre(t, 4, 4), AHEAD, 1);
    Drain(t);
    TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, 4, 4);
    TrnTextureTask task{};
    task.coord[0] = 4;
    task.coord[1] = 4;
    struct Case {
        int32_t level, budget;
        uint32_t built;
        int32_t left;
    } const cases[] = {
        {0, 1000, 1, -300}, {0, 999, 0, 999}, {1, 1000, 1, 100}, {1, 899, 0, 899},
        {2, 90, 1, 0},      {3, 49, 0, 49},   {3, 50, 1, 0},
    };
    for (const Case &c : cases) {
        chunk->textureLevel = c.level;
        int32_t budget = c.budget;
        EXPECT_EQ(TrnTexBuildLowMaterial(t, &task, &budget), c.built) << c.level << " " << c.budget;
        EXPECT_EQ(budget, c.left);
    }
    chunk->textureLevel = 0;
    for (const auto &[budget0, built, left] : {std::tuple{499, 0u, 499}, std::tuple{500, 1u, 0}}) {
        int32_t budget = budget0;
        EXPECT_EQ(TrnTexBuildFullMaterial(t, &task, &budget), built);
        EXPECT_EQ(budget, left);
    }
    EXPECT_NE(chunk->pendingMaterial, nullptr);
}

TEST_F(TrnUpdatePassTest, ModelsOfVisibleBuiltChunksOnly) {
    CTerrain *t = Keep(Flat(10, 10));
    TArray<HGrModel> models;
    TerrainGetModels(t, 0, &models);  // an empty window
    EXPECT_EQ(models.Count(), 0u);

    t->update.radius = 3;
    TerrainUpdate(t, Centre(t, 4, 4), AHEAD, 1);
    Drain(t);
    MapVisInit();
    MapVisSetAllVisible();
    TerrainGetModels(t, 0, &models);
    EXPECT_EQ(models.Count(), 49u);
    EXPECT_EQ(models[0], TrnChunkMgrGet(&t->chunks, 1, 1)->model);
    EXPECT_EQ(models[48], TrnChunkMgrGet(&t->chunks, 7, 7)->model);

    // Chunk (5, 3) is row 3 − 4 + 12 and bit 5 − 4 + 12 of the level-4 map.
    auto *rows = const_cast<uint32_t *>(MapVisGetLevel(1, 4, nullptr));
    rows[11] &= ~(1u << 13);
    models.Clear();
    TerrainGetModels(t, 1, &models);
    EXPECT_EQ(models.Count(), 48u);
    EXPECT_EQ(std::count(models.Ptr(), models.Term(), TrnChunkMgrGet(&t->chunks, 5, 3)->model), 0);

    // The chunk-border display adds each chunk's border model.
    TrnToggleDebugView(t);
    models.Clear();
    TerrainGetModels(t, 0, &models);
    EXPECT_EQ(models.Count(), 98u);
    TrnToggleDebugView(t);
    models.Free();
    MapVisShutdown();
}

// The drawn meshes of every built chunk as the installed index buffers give
// them, read back from the geosets.
void ReadMeshes(CTerrain *t, TrnLodTestWorld *world, std::vector<std::vector<uint16_t>> *indices) {
    TrnLodTestWorldInit(world, t);
    indices->assign(size_t(t->gridDims[0]) * t->gridDims[1], {});
    for (uint32_t cy = 0; cy < t->gridDims[1]; ++cy) {
        for (uint32_t cx = 0; cx < t->gridDims[0]; ++cx) {
            const TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, cx, cy);
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            const uint32_t slot = cy * t->gridDims[0] + cx;
            std::vector<TrnLodTestTriangle> &mesh = world->meshes[slot];
            const int32_t ox = int32_t(CHUNK_SIZE * cx), oy = int32_t(CHUNK_SIZE * cy);
            ASSERT_NE(chunk->geoset, nullptr);
            const GrGeosetData *data = IGrGeosetFromHandle(chunk->geoset)->m_data;
            const std::vector<uint16_t> index(data->indices.Ptr(), data->indices.Term());
            (*indices)[slot] = index;
            if (chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR)) {
                // Four vertices a cell, the cells row by row.
                for (size_t i = 0; i + 2 < index.size(); i += 3) {
                    TrnLodTestTriangle tri;
                    for (uint32_t k = 0; k < 3; ++k) {
                        const uint32_t cell = index[i + k] / 4, corner = index[i + k] % 4;
                        tri[k] = {ox + int32_t(cell % CHUNK_SIZE + corner % 2), oy + int32_t(cell / CHUNK_SIZE + corner / 2)};
                    }
                    mesh.push_back(tri);
                }
                continue;
            }
            TrnTestLodAppendMesh(index, ox, oy, &mesh);
        }
    }
}

// A flight over rough ground at the default budget, stopping at each
// waypoint until the queues drain; the meshes are checked there. The window
// changes size on the way.
std::vector<std::vector<std::vector<uint16_t>>> Fly(CTerrain *t, std::string *fault) {
    t->update.radius = 3;
    const float path[][2] = {{1.5f, 1.5f}, {4, 2.2f}, {6.4f, 5.1f}, {3.3f, 6.6f}, {0.2f, 3.9f}};
    std::vector<std::vector<std::vector<uint16_t>>> out;
    float from[2] = {path[0][0], path[0][1]};
    uint32_t leg = 0;
    for (const auto &to : path) {
        // The window grows and shrinks again on the way (radius 6, then 3).
        TerrainSetWindowScale(leg == 2 || leg == 3 ? 2 : 1);
        ++leg;
        for (int frame = 0; frame <= 8; ++frame) {
            const float k = float(frame) / 8.0f;
            const MathVec3 camera = Centre(t, from[0] + k * (to[0] - from[0]), from[1] + k * (to[1] - from[1]));
            TerrainUpdate(t, {camera.x, camera.y, -1500}, AHEAD, 1);
        }
        from[0] = to[0];
        from[1] = to[1];
        Drain(t);
        TrnLodTestWorld world;
        std::vector<std::vector<uint16_t>> indices;
        ReadMeshes(t, &world, &indices);
        if (fault->empty())
            *fault = TrnTestLodCheckMeshes(world);
        out.push_back(indices);
    }
    return out;
}

TEST_F(TrnUpdatePassTest, CameraFlightsOverRoughGroundLeaveNoCracksAndRepeatExactly) {
    for (uint32_t seed : {1u, 5u}) {
        CTerrain *a = Keep(TrnTestLodTerrain(8, 8, [seed](uint32_t c, uint32_t r) {
            return TrnTestLodRoughHeight(c, r, seed);
        }));
        std::string fault;
        const auto first = Fly(a, &fault);
        EXPECT_EQ(fault, "") << "seed " << seed;
        CTerrain *b = Keep(TrnTestLodTerrain(8, 8, [seed](uint32_t c, uint32_t r) {
            return TrnTestLodRoughHeight(c, r, seed);
        }));
        std::string again;
        EXPECT_TRUE(Fly(b, &again) == first) << "seed " << seed;
    }
}

}  // namespace

namespace {

// What a settled terrain shows: per built chunk its levels, nearness and
// installed indices.
struct ChunkShown {
    int32_t distanceLevel, textureLevel;
    bool near;
    std::vector<uint16_t> indices;
    bool operator==(const ChunkShown &) const = default;
};

std::map<Coord, ChunkShown> Shown(const CTerrain *t) {
    std::map<Coord, ChunkShown> out;
    for (uint32_t y = 0; y < t->gridDims[1]; ++y) {
        for (uint32_t x = 0; x < t->gridDims[0]; ++x) {
            const TrnChunk *chunk = TrnChunkMgrGet(&t->chunks, x, y);
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            ChunkShown &s = out[{x, y}];
            s.distanceLevel = chunk->distanceLevel;
            s.textureLevel = chunk->textureLevel;
            s.near = chunk->FlagTest(CHUNK_FLAG_NEAR);
            if (chunk->geoset) {
                const GrGeosetData *data = IGrGeosetFromHandle(chunk->geoset)->m_data;
                s.indices.assign(data->indices.Ptr(), data->indices.Term());
            }
        }
    }
    return out;
}

// Where a decimate task stands.
std::tuple<const TrnTask *, uint32_t, uint32_t, uint32_t, uint32_t> DecimateProgress(const CTerrain *t) {
    const auto *task = static_cast<const TrnDecimateTask *>(TrnTaskHead(&t->tasks, TASK_DECIMATE));
    const TrnUpdate &u = t->update;
    return {task, task ? task->phase : 0, u.triangulationIndex, u.sendIndex, u.modelingIndex};
}

int32_t ChunkOf(float offset) {
    return int32_t(std::floor(offset / TRN_CHUNK_UNITS));
}

}  // namespace

TEST_F(TrnUpdatePassTest, AWindowMoveLeavesAHalfDoneDecimateToThePassesAndEndsTheSame) {
    // Two flights over rough ground at the default budget, 100 units a
    // frame. The reference finishes a decimate task in work before each
    // window move, at once, as the camera update once did; the other leaves
    // it to the passes, the bands that left waiting for it. Each waypoint
    // is then drained: both show the same chunks, levels and meshes.
    const auto rough = [](uint32_t c, uint32_t r) { return TrnTestLodRoughHeight(c, r, 3); };
    const float path[][2] = {{2.5f, 2.5f}, {8.5f, 2.8f}, {8.2f, 8.5f}, {3.1f, 6.5f}};
    std::vector<std::map<Coord, ChunkShown>> shown[2];
    std::vector<float> left[2];
    uint32_t deferred = 0;
    for (int finishFirst = 0; finishFirst < 2; ++finishFirst) {
        CTerrain *t = Keep(TrnTestLodTerrain(12, 12, rough));
        t->update.radius = 3;
        TerrainUpdate(t, Centre(t, path[0][0], path[0][1]), AHEAD, 1);
        for (size_t leg = 1; leg < std::size(path); ++leg) {
            const float *from = path[leg - 1], *to = path[leg];
            const float length = std::hypot(to[0] - from[0], to[1] - from[1]) * TRN_CHUNK_UNITS;
            const int frames = int(length / 100);
            for (int frame = 1; frame <= frames; ++frame) {
                const float k = float(frame) / float(frames);
                const MathVec3 camera = Centre(t, from[0] + k * (to[0] - from[0]), from[1] + k * (to[1] - from[1]));
                const bool moves = ChunkOf(camera.x - t->worldRect.x0) != t->update.cameraChunk[0] ||
                                   ChunkOf(t->worldRect.y1 - camera.y) != t->update.cameraChunk[1];
                if (finishFirst && moves) {
                    int32_t units = 5000000;
                    uint32_t kind;
                    while (t->tasks.m_activeTask == TASK_DECIMATE && TrnUpdateStep(t, &units, &kind)) {
                    }
                }
                const bool decimating = t->tasks.m_activeTask == TASK_DECIMATE;
                const auto progress = DecimateProgress(t);
                const MapTileRect was = t->update.window;
                TerrainUpdate(t, camera, AHEAD, 0);
                // A query over a chunk that left sees it as released.
                const std::set<Coord> now = InRect(t->update.window);
                for (const Coord &c : InRect(was)) {
                    if (now.count(c))
                        continue;
                    if (t->update.pendingReleaseCount) {
                        EXPECT_NE(TrnChunkMgrGet(&t->chunks, c.first, c.second), nullptr);
                        EXPECT_EQ(TrnUpdateLiveChunk(t, c.first, c.second), nullptr);
                    }
                    const MathVec3 at = Centre(t, float(c.first), float(c.second));
                    float altitude = 0;
                    TerrainQueryAltitudeLod(t, MathCircle{at.x, at.y, 10}, &altitude);
                    left[finishFirst].push_back(altitude);
                    break;
                }
                // The camera update itself runs no step of a decimate in work.
                if (decimating) {
                    ASSERT_TRUE(DecimateProgress(t) == progress) << leg << ":" << frame;
                }
                if (!finishFirst && moves && decimating) {
                    ++deferred;
                    // The chunks that left stay until the decimate completes.
                    EXPECT_GT(t->update.pendingReleaseCount, 0u);
                    EXPECT_GT(Live(t).size(), InRect(t->update.window).size());
                }
                TrnUpdatePass(t, 0);
                if (!t->update.pendingReleaseCount) {
                    EXPECT_EQ(Live(t), InRect(t->update.window)) << leg << ":" << frame;
                }
            }
            Drain(t);
            EXPECT_EQ(Live(t), InRect(t->update.window));
            shown[finishFirst].push_back(Shown(t));
        }
    }
    EXPECT_GT(deferred, 0u);
    EXPECT_EQ(left[0], left[1]);
    ASSERT_EQ(shown[0].size(), shown[1].size());
    for (size_t i = 0; i < shown[0].size(); ++i)
        EXPECT_TRUE(shown[0][i] == shown[1][i]) << "waypoint " << i + 1;
}
