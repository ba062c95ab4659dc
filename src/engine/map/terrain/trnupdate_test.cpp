/*
 * Checks how the update manager turns a view distance into chunks and which tasks it queues when
 * rectangles of chunks are queued, refreshed or requeued. The tests set chunk flags and the window
 * by hand, call one entry point and then read the task lists back as key, x and y, in queue order.
 * No task is worked during a test, so lists and totals grow from call to call and later
 * expectations build on earlier ones. What is left over is completed when the terrain pointer goes
 * out of scope, before the terrain is destroyed.
 */
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <tuple>

namespace {

struct TerrainDeleter {
    void operator()(CTerrain *terrain) const {
        // Nothing runs the queued work before the camera update exists:
        // complete it here, as a pass would.
        while (terrain->tasks.total) {
            // Picks the active task, whose kind the next line needs to complete the right head.
            TrnTaskCurrentKey(&terrain->tasks);
            TrnTaskCompleteHead(&terrain->tasks, terrain->tasks.m_activeTask);
        }
        TerrainDestroy(terrain);
    }
};
using TerrainPtr = std::unique_ptr<CTerrain, TerrainDeleter>;

using Task = std::tuple<uint32_t, uint32_t, uint32_t>;  // key, x, y

// Copies the tasks of one kind in list order and leaves the queue as it was. Decimate tasks carry
// no chunk here, so their coordinates read as 0, 0.
std::vector<Task> Tasks(const CTerrain &terrain, uint32_t kind) {
    std::vector<Task> out;
    const TList<TrnTask> &list = terrain.tasks.m_queue[kind].list;
    for (TrnTask *task = list.Head(); task; task = list.Next(task)) {
        if (kind == TASK_DECIMATE) {
            out.emplace_back(task->key, 0, 0);
            continue;
        }
        // Every kind with a chunk keeps its coordinate first.
        const TrnPredecimateTask *t = static_cast<const TrnPredecimateTask *>(task);
        out.emplace_back(task->key, t->coord[0], t->coord[1]);
    }
    return out;
}

// A terrain of 4 × 3 chunks.
CTerrain *MakeTerrain() {
    return TerrainCreateDefault({0, 0, 4 * 3072, 3 * 3072}, 0);
}

constexpr uint32_t QUEUED =
    CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED | CHUNK_FLAG_LIGHT_QUEUED;

TEST(TrnUpdate, RadiusIsWholeChunksAndAtLeastThree) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, uint32_t> cases[] = {
        {24576, 8}, {25000, 8}, {0, 3},      {9215, 3},      {7680, 3},  // 2.5 rounds to even
        {10752, 4}, {13824, 4}, {30000, 10}, {-5, 3},         {nan, 3},
        {1e30f, 4096},
    };
    TrnUpdate update;
    for (const auto &[units, chunks] : cases) {
        TrnUpdateSetRadius(&update, units);
        EXPECT_EQ(update.radius, chunks) << units;
    }
}

TEST(TrnUpdate, QueueRectQueuesEachChunkOnce) {
    TerrainPtr terrain(MakeTerrain());
    CTerrain &t = *terrain;
    t.update.generation = 7;
    // Rectangles exclude their far edges: this one covers columns 1 and 2 of rows 0 and 1. Bit 0x2
    // asks for the light tasks.
    TrnUpdateQueueRect(&t, {1, 0, 3, 2}, 0x3);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const TrnChunk *chunk = TrnChunkMgrGet(&t.chunks, x, y);
            const bool inside = x >= 1 && x < 3 && y < 2;
            ASSERT_EQ(chunk != nullptr, inside) << x << "," << y;
            if (chunk) {
                EXPECT_EQ(chunk->flags, CHUNK_FLAGS_RESET | QUEUED);
            }
        }
    }
    const std::vector<Task> four = {{7, 1, 0}, {7, 2, 0}, {7, 1, 1}, {7, 2, 1}};
    for (uint32_t kind : {TASK_BUILD, TASK_PREDECIMATE, TASK_LIGHT, TASK_TEXTURE})
        EXPECT_EQ(Tasks(t, kind), four) << kind;
    EXPECT_EQ(Tasks(t, TASK_DECIMATE), (std::vector<Task>{{7, 0, 0}}));
    // Four chunks with four tasks apiece, plus a single decimate task for the whole call: 4 * 4 +
    // 1 = 17.
    EXPECT_EQ(t.tasks.total, 17u);

    // Chunks already queued get nothing; the new ones no light without 0x2.
    t.update.generation = 8;
    // All four chunks still have their build queued, so they are skipped, and a call that queues
    // nothing adds no decimate task either.
    TrnUpdateQueueRect(&t, {1, 0, 3, 2}, 0);
    EXPECT_EQ(t.tasks.total, 17u);
    TrnUpdateQueueRect(&t, {2, 1, 4, 3}, 0);
    // Of the four chunks in the rectangle, (2, 1) is already queued. The other three get build,
    // predecimate and texture tasks, and one decimate task follows, which makes 27.
    EXPECT_EQ(t.tasks.total, 17u + 3 * 3 + 1);
    EXPECT_EQ(Tasks(t, TASK_LIGHT).size(), 4u);
    EXPECT_EQ(Tasks(t, TASK_BUILD).back(), Task(8, 3, 2));
    EXPECT_EQ(TrnChunkMgrGet(&t.chunks, 3, 2)->flags,
              CHUNK_FLAGS_RESET | CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED);
    // The death test runs in a child process, so this terrain keeps its 27 tasks for the deleter
    // to complete.
    EXPECT_DEATH(TrnUpdateFinish(&t), "tasks");
}

// Built chunks as the build task leaves them, no work queued.
TrnChunk *BuiltChunk(CTerrain *t, uint32_t x, uint32_t y, uint32_t extra = 0) {
    // Sets flags alone; extra adds the state a test needs, such as near or texture queued.
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&t->chunks, x, y);
    chunk->FlagSet(CHUNK_FLAG_BUILT | extra);
    return chunk;
}

TEST(TrnUpdate, RefreshRectRequeuesBuiltChunksOnly) {
    TerrainPtr terrain(MakeTerrain());
    CTerrain &t = *terrain;
    TrnChunk *near = BuiltChunk(&t, 0, 0, CHUNK_FLAG_NEAR);
    TrnChunk *far = BuiltChunk(&t, 1, 0);
    TrnChunk *textured = BuiltChunk(&t, 2, 0, CHUNK_FLAG_TEXTURE_QUEUED);
    TrnChunkMgrGetOrCreate(&t.chunks, 3, 0);  // not built
    const uint32_t generation = t.update.generation;

    // Relight: a light task for every built chunk, a texture task where none waits.
    TrnUpdateRefreshRect(&t, {0, 0, 4, 3}, 2);
    const uint32_t g1 = generation + 1;
    EXPECT_EQ(t.update.generation, g1);
    EXPECT_EQ(Tasks(t, TASK_LIGHT), (std::vector<Task>{{g1, 0, 0}, {g1, 1, 0}, {g1, 2, 0}}));
    // The chunk at (2, 0) already waits for its texture and gets the light task alone.
    EXPECT_EQ(Tasks(t, TASK_TEXTURE), (std::vector<Task>{{g1, 0, 0}, {g1, 1, 0}}));
    EXPECT_TRUE(Tasks(t, TASK_BUILD).empty());
    EXPECT_TRUE(Tasks(t, TASK_DECIMATE).empty());
    EXPECT_FALSE(near->FlagTest(CHUNK_FLAG_LIGHT_QUEUED));
    EXPECT_TRUE(far->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));

    // Rebuild: the near chunk is built again, with one decimate task.
    near->FlagClear(CHUNK_FLAG_TEXTURE_QUEUED);
    // Flag 1 rebuilds near chunks. The two far ones still have their texture queued from before,
    // so they get nothing new.
    TrnUpdateRefreshRect(&t, {0, 0, 4, 1}, 1);
    const uint32_t g2 = generation + 2;
    EXPECT_EQ(Tasks(t, TASK_BUILD), (std::vector<Task>{{g2, 0, 0}}));
    EXPECT_EQ(Tasks(t, TASK_PREDECIMATE), (std::vector<Task>{{g2, 0, 0}}));
    EXPECT_EQ(Tasks(t, TASK_TEXTURE).back(), Task(g2, 0, 0));
    EXPECT_EQ(Tasks(t, TASK_DECIMATE), (std::vector<Task>{{g2, 0, 0}}));
    EXPECT_TRUE(near->FlagTest(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED));
    EXPECT_FALSE(textured->FlagTest(CHUNK_FLAG_BUILD_QUEUED));

    // An empty window refreshes nothing.
    const uint32_t total = t.tasks.total;
    // No camera update has run, so the window is still empty and the refresh returns before it
    // visits a chunk.
    TrnUpdateRefreshRect(&t, t.update.window, 2);
    EXPECT_EQ(t.tasks.total, total);
}

TEST(TrnUpdate, RequeueRectRebuildsTheTwoColumnsEastOfIt) {
    TerrainPtr terrain(MakeTerrain());
    CTerrain &t = *terrain;
    // Set by hand, as no camera moves it here. It ends at row 2, while the rectangle requeued
    // below reaches row 3.
    t.update.window = {0, 0, 4, 2};
    BuiltChunk(&t, 1, 1, CHUNK_FLAG_NEAR);
    BuiltChunk(&t, 2, 0);
    BuiltChunk(&t, 3, 0, CHUNK_FLAG_NEAR);  // a third column: left alone
    const uint32_t g = t.update.generation + 1;
    TrnUpdateRequeueRect(&t, {0, 0, 1, 3}, 0);
    EXPECT_EQ(t.update.generation, g);
    // The requeued rectangle is not cut to the window, so (0, 2) is built too. The strip east of
    // it is cut: columns 1 and 2, rows 0 and 1, where (1, 1) is near and rebuilt.
    EXPECT_EQ(Tasks(t, TASK_BUILD), (std::vector<Task>{{g, 0, 0}, {g, 0, 1}, {g, 0, 2}, {g, 1, 1}}));
    // The strip is visited row by row, so (2, 0), which is far and gets a texture task alone,
    // comes before (1, 1).
    EXPECT_EQ(Tasks(t, TASK_TEXTURE), (std::vector<Task>{{g, 0, 0}, {g, 0, 1}, {g, 0, 2}, {g, 2, 0}, {g, 1, 1}}));
    // One decimate task comes from queueing the rectangle and one from rebuilding in the strip,
    // both under the same generation.
    EXPECT_EQ(Tasks(t, TASK_DECIMATE), (std::vector<Task>{{g, 0, 0}, {g, 0, 0}}));
    EXPECT_TRUE(Tasks(t, TASK_LIGHT).empty());

    // A rect reaching the window's east edge refreshes nothing beside it.
    const uint32_t total = t.tasks.total;
    TrnUpdateRequeueRect(&t, {3, 0, 4, 1}, 0);
    // Build, predecimate and texture for the one chunk, plus a decimate task. Being built already
    // does not stop a requeue; a build still queued would.
    EXPECT_EQ(t.tasks.total, total + 4);
    EXPECT_EQ(Tasks(t, TASK_BUILD).back(), Task(g + 1, 3, 0));
    EXPECT_EQ(Tasks(t, TASK_TEXTURE).back(), Task(g + 1, 3, 0));
}

}  // namespace
