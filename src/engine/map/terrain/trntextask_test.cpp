#include "engine/map/terrain/trnint.h"

#include "engine/map/terrain/testsupport/trnblendtest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TaskRun {
    std::vector<uint32_t> phases;  // the phase of every step taken
    uint32_t units = 0;
    bool sawColorMap = false;
};

// Runs the head texture task of chunk (cx, cy) to its end, 1000 units a
// step.
TaskRun RunTask(CTerrain *terrain, uint32_t cx, uint32_t cy) {
    TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, 1, cx, cy);
    TrnTaskCurrentKey(&terrain->tasks);  // makes it the active task
    TaskRun run;
    while (TrnTaskHead(&terrain->tasks, TASK_TEXTURE)) {
        const auto *task = static_cast<const TrnTextureTask *>(TrnTaskHead(&terrain->tasks, TASK_TEXTURE));
        const uint32_t phase = task->phase;
        int32_t units = 1000;
        if (!TrnTexTaskStep(terrain, &units)) {
            ADD_FAILURE() << "phase " << phase << " could not pay 1000";
            break;
        }
        run.phases.push_back(phase);
        run.units += uint32_t(1000 - units);
        run.sawColorMap = run.sawColorMap || terrain->tex.m_colorMap;
    }
    return run;
}

TEST(TrnTexTask, PhasesRunInOrderAndTheNearChunkSkipsTheColourImage) {
    TrnBlendTestTerrain t(64, 64, {0, 1}, 2);
    t.FillTiles([](uint32_t x, uint32_t y) { return (x + y) % 7 == 0 ? 1 : 0; });
    for (uint32_t c = 0; c < 2; ++c) {
        TrnChunk *chunk = TrnChunkMgrGetOrCreate(&t.terrain->chunks, c, 1);
        TrnChunkSetPosition(chunk, c, 1, t.terrain->worldRect);
        chunk->FlagSet(CHUNK_FLAG_BUILT);
        chunk->distanceLevel = 2;
    }
    TrnChunkMgrGet(&t.terrain->chunks, 1, 1)->FlagSet(CHUNK_FLAG_NEAR);
    TrnChunkMgrGet(&t.terrain->chunks, 1, 1)->distanceLevel = 0;

    // Level 2: blend codes, shadows, one light step and the compression,
    // two colour steps at level 2 and one at level 3, the mips, the material.
    const TaskRun low = RunTask(t.terrain, 0, 1);
    const std::vector<uint32_t> phases{0, 1, 2, 2, 3, 3, 3, 4, 5};
    EXPECT_EQ(low.phases, phases);
    EXPECT_EQ(low.units, 300 + 210 + 151 + 3 * 1000 + 265 + 90);
    EXPECT_TRUE(low.sawColorMap);
    EXPECT_EQ(t.terrain->tex.blendChunk[0], 0u);
    EXPECT_EQ(t.terrain->tex.blendChunk[1], 1u);
    EXPECT_EQ(t.terrain->tex.m_colorMap, nullptr);  // handed on by the material phase

    const TaskRun near = RunTask(t.terrain, 1, 1);
    const std::vector<uint32_t> nearPhases{0, 1, 2, 2, 2, 5};
    EXPECT_EQ(near.phases, nearPhases);
    EXPECT_FALSE(near.sawColorMap);
    EXPECT_EQ(t.terrain->tex.blendChunk[0], 1u);
}

}  // namespace
