// The chunk task queues: one list per task kind, each ordered by the
// generation key its tasks were queued with. One generation is worked at a
// time, its kinds in kind order; then the oldest generation still queued.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"

#include <new>

namespace {

// Every record that names a chunk keeps its coordinate right after the
// shared head, so removal by chunk reads it the same way for each kind.
static_assert(LIST_LINK_OFFSET(TrnBuildTask, coord) == sizeof(TrnTask));
static_assert(LIST_LINK_OFFSET(TrnPredecimateTask, coord) == sizeof(TrnTask));
static_assert(LIST_LINK_OFFSET(TrnLightTask, coord) == sizeof(TrnTask));
static_assert(LIST_LINK_OFFSET(TrnTextureTask, coord) == sizeof(TrnTask));

struct TaskKindInfo {
    size_t size;
    const char *typeName;
};
// Indexed by task kind, so the rows must stand in the order of the TASK_ constants: the size is
// what the pool is asked for before a record of that kind is constructed in the memory.
constexpr TaskKindInfo s_taskKinds[TASKS] = {
    {sizeof(TrnBuildTask), "TrnBuildTask"},
    {sizeof(TrnPredecimateTask), "TrnPredecimateTask"},
    {sizeof(TrnDecimateTask), "TrnDecimateTask"},
    {sizeof(TrnLightTask), "TrnLightTask"},
    {sizeof(TrnTextureTask), "TrnTextureTask"},
};

// Control must not pass the assertion, because what follows is declared unreachable.
[[noreturn]] void TaskBadKind() {
    ASSERTMSG(false, "No valid case for switch variable 'taskType'");
    __builtin_unreachable();
}

// Decimate tasks carry no coordinate, so their kind ends in the default case with the invalid
// ones.
const uint32_t *TaskCoord(uint32_t kind, const TrnTask *task) {
    switch (kind) {
        case TASK_BUILD:
            return static_cast<const TrnBuildTask *>(task)->coord;
        case TASK_PREDECIMATE:
            return static_cast<const TrnPredecimateTask *>(task)->coord;
        case TASK_LIGHT:
            return static_cast<const TrnLightTask *>(task)->coord;
        case TASK_TEXTURE:
            return static_cast<const TrnTextureTask *>(task)->coord;
        default:
            TaskBadKind();
    }
}

// Picks the list whose head has the lowest key. The strict comparison leaves a tie to the earlier
// kind: with texture 5, build 5 and light 4 queued it takes light, and once that is done build
// before texture. Only heads are compared, so the tasks of one kind have to be queued with keys
// that never fall.
void TaskSelectNext(TrnTaskQueue *queue) {
    if (!queue->total) {
        queue->currentKey = 0;
        return;
    }
    uint32_t bestTask = TASK_NONE;
    uint32_t bestKey = 0;
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        const TrnTaskList &list = queue->m_queue[kind];
        // TASK_NONE, not a key of 0, marks that nothing is found yet, because 0 is a valid
        // generation.
        if (list.count && (bestTask == TASK_NONE || list.key < bestKey)) {
            bestTask = kind;
            bestKey = list.key;
        }
    }
    ASSERT(bestTask != TASK_NONE);
    queue->m_activeTask = bestTask;
    queue->currentKey = bestKey;
}

// The active kind has no more tasks of the current key: the next kind of the
// same generation, else the oldest generation still queued.
void TaskAdvance(TrnTaskQueue *queue) {
    ASSERT(queue->m_activeTask < TASKS);
    // Kinds before the active one are not looked at here. A build task added for the running
    // generation after build was passed is picked up by the TaskSelectNext below.
    uint32_t kind = queue->m_activeTask + 1;
    for (; kind < TASKS; ++kind) {
        const TrnTaskList &list = queue->m_queue[kind];
        if (list.count && list.key == queue->currentKey)
            break;
    }
    if (kind < TASKS) {
        queue->m_activeTask = kind;
        return;
    }
    queue->m_activeTask = TASK_NONE;
    if (!queue->total)
        queue->currentKey = 0;
    else
        TaskSelectNext(queue);
}

// Leaves the active kind and the current key alone, so tasks added to an idle queue wait for
// TrnTaskCurrentKey to choose among them.
void TaskAppend(TrnTaskQueue *queue, uint32_t kind, TrnTask *task) {
    TrnTaskList &list = queue->m_queue[kind];
    ASSERT(list.list.m_linkOffset != LINK_OFFSET_UNINIT);
    list.list.LinkTail(task);
    // The list's key mirrors its head, so only the first task of an empty list sets it: after keys
    // 1 and 2 it stays 1 until the first is removed.
    if (!list.count++)
        list.key = task->key;
    ++queue->total;
}

// Unlinks one record and gives it back to its pool; true when the kind's
// queue no longer starts with the current key.
bool TaskRemove(TrnTaskQueue *queue, uint32_t kind, TrnTask *task) {
    TrnTaskList &list = queue->m_queue[kind];
    list.list.UnlinkNode(task);
    SparePoolFree(&queue->pools[kind], task);
    --list.count;
    --queue->total;
    // The record is back in its pool by now, so the answer comes from the new head. An empty list
    // also gives true.
    const TrnTask *head = list.list.Head();
    list.key = head ? head->key : 0;
    return !head || head->key != queue->currentKey;
}

}  // namespace

void TrnTaskQueueInit(TrnTaskQueue *queue) {
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        TrnTaskList &list = queue->m_queue[kind];
        // TaskAppend asserts that this offset is set.
        list.list.SetLinkOffset(LIST_LINK_OFFSET(TrnTask, link));
        list.count = 0;
        list.key = 0;
        SparePoolInit(&queue->pools[kind]);
    }
    queue->currentKey = 0;
    queue->m_activeTask = TASK_NONE;
    queue->total = 0;
}

void TrnTaskQueueDestroy(TrnTaskQueue *queue) {
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        TrnTaskList &list = queue->m_queue[kind];
        // Records are only unlinked here; their memory goes with the whole pool just below.
        while (TrnTask *task = list.list.Head()) {
            list.list.UnlinkNode(task);
                }
        SparePoolFreeAll(&queue->pools[kind]);
        ASSERTMSG(!list.list.Head(), "!m_queue.Head()");
        list.count = 0;
        list.key = 0;
    }
    queue->currentKey = 0;
    queue->m_activeTask = TASK_NONE;
    queue->total = 0;
}

void TrnTaskAdd(TrnTaskQueue *queue, uint32_t kind, uint32_t key, uint32_t x, uint32_t y) {
    // Checked before the kind indexes the pools and the table. It also leaves texture as the sole
    // kind for the default case further down.
    if (kind >= TASKS || kind == TASK_DECIMATE)
        TaskBadKind();
    void *memory = SparePoolAlloc(&queue->pools[kind], s_taskKinds[kind].size, s_taskKinds[kind].typeName);
    TrnTask *task = nullptr;
    switch (kind) {
        case TASK_BUILD: {
            auto *build = new (memory) TrnBuildTask();
            build->coord[0] = x;
            build->coord[1] = y;
            build->phase = 0;
            task = build;
            break;
        }
        case TASK_PREDECIMATE: {
            auto *predecimate = new (memory) TrnPredecimateTask();
            predecimate->coord[0] = x;
            predecimate->coord[1] = y;
            task = predecimate;
            break;
        }
        case TASK_LIGHT: {
            auto *light = new (memory) TrnLightTask();
            light->coord[0] = x;
            light->coord[1] = y;
            task = light;
            break;
        }
        default: {
            auto *texture = new (memory) TrnTextureTask();
            texture->coord[0] = x;
            texture->coord[1] = y;
            texture->phase = 0;
            texture->step = 0;
            task = texture;
            break;
        }
    }
    // Set before the append, which may copy it into the list's key.
    task->key = key;
    TaskAppend(queue, kind, task);
}

void TrnTaskAddDecimate(TrnTaskQueue *queue, uint32_t kind, uint32_t key) {
    ASSERTMSG(kind == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    void *memory = SparePoolAlloc(&queue->pools[kind], s_taskKinds[kind].size, s_taskKinds[kind].typeName);
    auto *task = new (memory) TrnDecimateTask();
    task->key = key;
    task->phase = 0;
    TaskAppend(queue, kind, task);
}

uint32_t TrnTaskCurrentKey(TrnTaskQueue *queue) {
    // Chooses only when no kind is active, so a task with an older key queued meanwhile does not
    // interrupt the running generation. An empty queue returns 0, which is also a valid
    // generation: total tells the two apart.
    if (queue->total && queue->m_activeTask == TASK_NONE)
        TaskSelectNext(queue);
    return queue->currentKey;
}

TrnTask *TrnTaskHead(const TrnTaskQueue *queue, uint32_t kind) {
    ASSERT(kind < TASKS);
    return queue->m_queue[kind].list.Head();
}

// TaskAdvance starts from the active kind and asserts that there is one, so call TrnTaskCurrentKey
// first and pass m_activeTask. An empty list returns before any count is touched.
void TrnTaskCompleteHead(TrnTaskQueue *queue, uint32_t kind) {
    ASSERT(kind < TASKS);
    TrnTask *head = queue->m_queue[kind].list.Head();
    if (!head)
        return;
    if (TaskRemove(queue, kind, head))
        TaskAdvance(queue);
}

void TrnTaskRemoveChunkTasks(TrnTaskQueue *queue, uint32_t kind, uint32_t x, uint32_t y) {
    if (kind >= TASKS || kind == TASK_DECIMATE)
        TaskBadKind();
    TrnTaskList &list = queue->m_queue[kind];
    TrnTask *task = list.list.Head();
    while (task) {
        // Read first, because TaskRemove frees the record that holds the link.
        TrnTask *next = list.list.Next(task);
        const uint32_t *coord = TaskCoord(kind, task);
        // The order of the tests matters: TaskRemove runs only for a matching chunk, and the
        // active kind is tested after it, so that tasks of other kinds are removed too but do not
        // move the queue on.
        if (coord[0] == x && coord[1] == y && TaskRemove(queue, kind, task) && kind == queue->m_activeTask)
            TaskAdvance(queue);
        task = next;
    }
}
