/*
 * Drives the chunk task queue through its public calls and checks the order in which tasks come
 * out, the cached counts and keys, and the reuse of records. Tests fill a Queue through Add, then
 * either drain it whole or step it by hand and read the queue's fields directly. TrnTaskCurrentKey
 * has to come before the first completion that removes a task, since it picks the active kind from
 * which the queue advances. Draining yields a string of kind letters and keys, so a whole schedule
 * is compared in one check.
 */
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ties the queue's setup and teardown to a scope, so records still queued when a test ends or
// fails early are released as well.
struct Queue {
    TrnTaskQueue q;
    Queue() { TrnTaskQueueInit(&q); }
    ~Queue() { TrnTaskQueueDestroy(&q); }

    // The coordinates are dropped for a decimate task, which has none.
    void Add(uint32_t kind, uint32_t key, uint32_t x = 0, uint32_t y = 0) {
        if (kind == TASK_DECIMATE)
            TrnTaskAddDecimate(&q, kind, key);
        else
            TrnTaskAdd(&q, kind, key, x, y);
    }
    // Runs every queued task the way the update does: ask for the key, work
    // the head of the active kind, complete it.
    std::string Drain() {
        std::string order;
        // The key is asked for because the call selects the active kind; its value is ignored. The
        // loop ends on total, as a key of 0 may be a real generation.
        while (TrnTaskCurrentKey(&q), q.total) {
            const uint32_t kind = q.m_activeTask;
            EXPECT_LT(kind, TASKS);
            // Whenever a kind is active, its head must belong to the current generation.
            EXPECT_EQ(TrnTaskHead(&q, kind)->key, q.currentKey);
            // The letters stand in kind order, so a build task of key 5 adds "B5 ". The trailing
            // space is part of the expected strings.
            order += "BPDLT"[kind] + std::to_string(q.currentKey) + " ";
            TrnTaskCompleteHead(&q, kind);
        }
        return order;
    }
};

// Within one case the keys of a kind must not fall from one add to the next, because the queue
// appends without sorting.
struct OrderCase {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> adds;  // kind, key
    const char *order;
};

// In the first case light wins with the lowest key, 4. Its completion finds texture at key 5, not
// 4, so a new selection is made; build and texture tie at 5 and build goes first, then hands on to
// texture.
TEST(TrnTask, RunsGenerationsOldestFirstAndKindsInOrder) {
    const OrderCase cases[] = {
        {"texture 5, build 5, light 4",
         {{TASK_TEXTURE, 5}, {TASK_BUILD, 5}, {TASK_LIGHT, 4}},
         "L4 B5 T5 "},
        {"equal keys: predecimate before decimate", {{TASK_DECIMATE, 3}, {TASK_PREDECIMATE, 3}}, "P3 D3 "},
        {"all kinds of one key added backwards",
         {{TASK_TEXTURE, 2}, {TASK_LIGHT, 2}, {TASK_DECIMATE, 2}, {TASK_PREDECIMATE, 2}, {TASK_BUILD, 2}},
         "B2 P2 D2 L2 T2 "},
        {"two generations interleaved",
         {{TASK_BUILD, 1}, {TASK_BUILD, 2}, {TASK_LIGHT, 1}, {TASK_TEXTURE, 1}, {TASK_TEXTURE, 2}},
         "B1 L1 T1 B2 T2 "},
        {"generation 0 is a generation", {{TASK_LIGHT, 0}, {TASK_BUILD, 1}, {TASK_LIGHT, 1}}, "L0 B1 L1 "},
        {"several tasks of one kind and key", {{TASK_BUILD, 7}, {TASK_BUILD, 7}, {TASK_LIGHT, 7}}, "B7 B7 L7 "},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue;
        for (const auto &[kind, key] : c.adds)
            queue.Add(kind, key);
        EXPECT_EQ(queue.q.total, c.adds.size());
        EXPECT_EQ(queue.Drain(), c.order);
        // The completion that brings total to 0 must also clear the key and the active kind, or
        // the next tasks added would not be selected afresh.
        EXPECT_EQ(queue.q.currentKey, 0u);
        EXPECT_EQ(queue.q.m_activeTask, TASK_NONE);
        for (const TrnTaskList &list : queue.q.m_queue) {
            EXPECT_EQ(list.count, 0u);
            EXPECT_EQ(list.key, 0u);
        }
    }
}

TEST(TrnTask, AdvanceStaysInTheGenerationAndPassedKindsWait) {
    Queue queue;
    queue.Add(TASK_BUILD, 5);
    queue.Add(TASK_PREDECIMATE, 5);
    // Makes build the active kind, which the completion below needs in order to advance.
    EXPECT_EQ(TrnTaskCurrentKey(&queue.q), 5u);
    EXPECT_EQ(queue.q.m_activeTask, TASK_BUILD);

    // The last build task of key 5 hands on to the predecimate task directly.
    TrnTaskCompleteHead(&queue.q, TASK_BUILD);
    EXPECT_EQ(queue.q.m_activeTask, TASK_PREDECIMATE);
    EXPECT_EQ(queue.q.currentKey, 5u);

    // A build task of the running generation comes after build has been
    // passed: it waits until the generation is selected again, after the
    // remaining kinds of key 5 but before the newer generation.
    queue.Add(TASK_BUILD, 5, 9, 9);
    queue.Add(TASK_LIGHT, 5);
    queue.Add(TASK_TEXTURE, 6);
    // After light, texture is at key 6 and so is not part of generation 5. The selection then
    // compares build at 5 with texture at 6 and goes back to build.
    EXPECT_EQ(queue.Drain(), "P5 L5 B5 T6 ");
}

// An empty list returns before the removal, so the unsigned counts cannot wrap below 0 and the
// active kind stays light.
TEST(TrnTask, CompletingAnEmptyKindChangesNothing) {
    Queue queue;
    queue.Add(TASK_LIGHT, 3);
    EXPECT_EQ(TrnTaskCurrentKey(&queue.q), 3u);
    TrnTaskCompleteHead(&queue.q, TASK_BUILD);
    EXPECT_EQ(queue.q.m_activeTask, TASK_LIGHT);
    EXPECT_EQ(queue.q.total, 1u);
    EXPECT_EQ(TrnTaskHead(&queue.q, TASK_BUILD), nullptr);
}

TEST(TrnTask, RemoveChunkTasks) {
    struct Case {
        const char *name;
        uint32_t kind;
        uint32_t x, y;
        uint32_t active;  // after the removal
        uint32_t key;
        uint32_t left;    // tasks of the kind left
        // Expected key of the kind's list: that of its remaining head, or 0 when it is empty.
        uint32_t listKey;
    };
    // Queued before each case: build (1,1) 4, build (2,2) 4, light (1,1) 4,
    // light (2,2) 4, light (1,1) 5, predecimate (3,3) 4; the build kind is
    // active with key 4.
    const Case cases[] = {
        {"a kind that is not active", TASK_LIGHT, 1, 1, TASK_BUILD, 4, 1, 4},
        {"a kind that is not active is emptied", TASK_PREDECIMATE, 3, 3, TASK_BUILD, 4, 0, 0},
        {"no task of the chunk", TASK_BUILD, 3, 3, TASK_BUILD, 4, 2, 4},
        {"the active kind keeps a task of the key", TASK_BUILD, 1, 1, TASK_BUILD, 4, 1, 4},
        {"the texture kind is empty", TASK_TEXTURE, 1, 1, TASK_BUILD, 4, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue;
        queue.Add(TASK_BUILD, 4, 1, 1);
        queue.Add(TASK_BUILD, 4, 2, 2);
        queue.Add(TASK_LIGHT, 4, 1, 1);
        queue.Add(TASK_LIGHT, 4, 2, 2);
        queue.Add(TASK_LIGHT, 5, 1, 1);
        queue.Add(TASK_PREDECIMATE, 4, 3, 3);
        ASSERT_EQ(TrnTaskCurrentKey(&queue.q), 4u);
        const uint32_t before = queue.q.total;
        TrnTaskRemoveChunkTasks(&queue.q, c.kind, c.x, c.y);
        EXPECT_EQ(queue.q.m_activeTask, c.active);
        EXPECT_EQ(queue.q.currentKey, c.key);
        EXPECT_EQ(queue.q.m_queue[c.kind].count, c.left);
        EXPECT_EQ(queue.q.m_queue[c.kind].key, c.listKey);
        uint32_t count = 0;
        // Walks the links themselves, so that the cached count is checked against what the list
        // really holds.
        for (TrnTask *t = TrnTaskHead(&queue.q, c.kind); t; t = queue.q.m_queue[c.kind].list.Next(t)) {
            const auto *task = static_cast<TrnLightTask *>(t);  // coordinates lie alike in every kind
            EXPECT_FALSE(task->coord[0] == c.x && task->coord[1] == c.y);
            ++count;
        }
        EXPECT_EQ(count, c.left);
        // The total must equal the sum of the list counts, because the queue's decision that it is
        // empty rests on it.
        uint32_t total = 0;
        for (const TrnTaskList &list : queue.q.m_queue)
            total += list.count;
        EXPECT_EQ(queue.q.total, total);
        EXPECT_LE(queue.q.total, before);
    }
}

TEST(TrnTask, RemovingTheActiveKindsLastTaskOfTheKeyAdvances) {
    Queue queue;
    queue.Add(TASK_BUILD, 4, 1, 1);
    queue.Add(TASK_LIGHT, 4, 2, 2);
    queue.Add(TASK_TEXTURE, 4, 1, 1);
    queue.Add(TASK_TEXTURE, 5, 2, 2);
    ASSERT_EQ(TrnTaskCurrentKey(&queue.q), 4u);
    // Empties build, so the queue advances within key 4 to light, passing the kinds that have no
    // tasks.
    TrnTaskRemoveChunkTasks(&queue.q, TASK_BUILD, 1, 1);
    EXPECT_EQ(queue.q.m_activeTask, TASK_LIGHT);
    TrnTaskCompleteHead(&queue.q, TASK_LIGHT);
    EXPECT_EQ(queue.q.m_activeTask, TASK_TEXTURE);
    // The head of the active kind goes and the next one is of a newer key:
    // the newer generation is selected.
    TrnTaskRemoveChunkTasks(&queue.q, TASK_TEXTURE, 1, 1);
    EXPECT_EQ(queue.q.m_activeTask, TASK_TEXTURE);
    EXPECT_EQ(queue.q.currentKey, 5u);
    EXPECT_EQ(queue.q.m_queue[TASK_TEXTURE].key, 5u);
    // Removes the last task of all, so there is nothing to select and the queue goes back to its
    // idle state.
    TrnTaskRemoveChunkTasks(&queue.q, TASK_TEXTURE, 2, 2);
    EXPECT_EQ(queue.q.m_activeTask, TASK_NONE);
    EXPECT_EQ(queue.q.currentKey, 0u);
    EXPECT_EQ(queue.q.total, 0u);
}

TEST(TrnTask, RecordsAreFilledAndReusedFromTheirPools) {
    Queue queue;
    queue.Add(TASK_TEXTURE, 1, 7, 8);
    auto *texture = static_cast<TrnTextureTask *>(TrnTaskHead(&queue.q, TASK_TEXTURE));
    EXPECT_EQ(texture->key, 1u);
    EXPECT_EQ(texture->coord[0], 7u);
    EXPECT_EQ(texture->coord[1], 8u);
    EXPECT_EQ(texture->phase, 0u);
    EXPECT_EQ(texture->step, 0u);
    // Marks the record, so that a reuse without clearing would show in the checks below.
    texture->phase = 5;
    texture->step = 1234;
    // Selects texture; without an active kind the completion would fail the assertion in
    // TaskAdvance.
    TrnTaskCurrentKey(&queue.q);
    TrnTaskCompleteHead(&queue.q, TASK_TEXTURE);

    // The freed record serves the next task of its kind, cleared again.
    queue.Add(TASK_TEXTURE, 2, 3, 4);
    auto *again = static_cast<TrnTextureTask *>(TrnTaskHead(&queue.q, TASK_TEXTURE));
    // Only the address is compared: the old pointer must not be read as the earlier task once that
    // is completed.
    EXPECT_EQ(again, texture);
    EXPECT_EQ(again->key, 2u);
    EXPECT_EQ(again->phase, 0u);
    EXPECT_EQ(again->step, 0u);

    queue.Add(TASK_BUILD, 2, 5, 6);
    auto *build = static_cast<TrnBuildTask *>(TrnTaskHead(&queue.q, TASK_BUILD));
    EXPECT_EQ(build->coord[0], 5u);
    EXPECT_EQ(build->coord[1], 6u);
    EXPECT_EQ(build->phase, 0u);
    queue.Add(TASK_DECIMATE, 2);
    EXPECT_EQ(static_cast<TrnDecimateTask *>(TrnTaskHead(&queue.q, TASK_DECIMATE))->phase, 0u);
    // Destroying with tasks queued frees them all (the leak check watches).
}

// Each death statement runs in a child process, so the queue here stays empty and can serve all
// three. The kind is checked before a record is allocated.
TEST(TrnTaskDeath, KindsOutsideTheirAddCallsAssert) {
    Queue queue;
    EXPECT_DEATH(TrnTaskAdd(&queue.q, TASK_DECIMATE, 1, 0, 0), "No valid case for switch variable 'taskType'");
    EXPECT_DEATH(TrnTaskAdd(&queue.q, TASK_NONE, 1, 0, 0), "No valid case for switch variable 'taskType'");
    EXPECT_DEATH(TrnTaskAddDecimate(&queue.q, TASK_BUILD, 1), "taskType == TASK_DECIMATE");
}

}  // namespace
