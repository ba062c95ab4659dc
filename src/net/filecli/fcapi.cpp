// The file client's API and request bookkeeping: tasks (one per call),
// requests (one per file id, shared by tasks), the list of requests
// outstanding at the server, the dependency-table load, progress and completion.
#include <atomic>
#include <unordered_map>
#include <vector>

#include "base/os/exe/exetimer.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/evtapi.h"
#include "net/filecli/fcint.h"

namespace {

// Bits of s_state. A lost connection clears STATE_CONNECTED alone, so the ids learned from the
// server and a loaded dependency table stay in use across reconnects.
constexpr uint32_t STATE_CONNECTED = 1;
constexpr uint32_t STATE_SERVER_INFO = 2;
constexpr uint32_t STATE_REQUESTED = 4;
constexpr uint32_t STATE_DEP_LOAD_STARTED = 8;
constexpr uint32_t STATE_DEP_LOADED = 0x10;

constexpr uint32_t TASK_NO_DEPS = 1;
constexpr uint32_t TASK_POST = 2;
constexpr uint32_t TASK_ALL = 4;

// Set once the file's data was received or found waiting in the archive; it makes the request
// count once in s_downloadIndex, even when the file is fetched a second time.
constexpr uint32_t REQ_DOWNLOADED = 0x80000000u;
// Set after a failure of the file: the next request names 0 as the old file id, so the whole file
// is sent and no delta.
constexpr uint32_t REQ_WHOLE = 0x40000000u;

constexpr uint32_t MAX_OUTSTANDING = 32;
// With more than 16 requests outstanding no new packet is begun, so refills go out in batches. Of
// 40 files, two packets of 16 reach the limit of 32; the last 8 follow when 16 have been answered.
constexpr uint32_t PACKET_START_MAX = 16;

// Every entry in a task's list owns one reference and the outstanding list owns another, so a
// request already sent outlives the cancelling of its tasks. A fileId of 0 makes the object a
// cancel marker.
struct FcRequest {
    std::atomic<int32_t> refs{0};
    uint32_t fileId = 0;
    uint32_t baseId = 0;
    uint32_t oldFileIdSent = 0;
    uint32_t flags = 0;
    bool outstanding = false;
};

// Non-empty baseIds mean the task is not expanded yet; afterwards its remaining work is in
// requests. SendPending has looked at the entries before scanIndex and not yet at those from it
// on. A sequence identifies a task only together with propContext.
struct FcTask {
    uint32_t priority;
    uint32_t sequence;
    uint32_t scanIndex;
    EventContext *eventContext;
    PropContext *propContext;
    uint32_t flags;
    TArray<uint32_t> baseIds;
    std::vector<FcRequest *> requests;
};

CRITICAL_SECTION s_apiLock;
// Sets the lock up while statics are initialised, because calls such as FcGetTaskState take it
// whether or not FcStart has run.
bool s_apiLockInit = [] {
    CritSectInit(&s_apiLock);
    return true;
}();

HArchive s_archive;
std::vector<FcTask *> s_tasks;
std::unordered_map<uint32_t, FcRequest *> s_requests;
std::vector<FcRequest *> s_outstanding;  // sending order, with cancel markers
uint32_t s_outstandingCount;
uint32_t s_state;
uint32_t s_programFileId;
uint32_t s_depTableFileId;
uint32_t s_third;
HExeTimer s_depTimer;
PropContext *s_timerContext;
FcDepScratch *s_scratch;
// Counts since FcStart. Creating a request raises s_indexTotal, and by the time it is released it
// has been counted once in s_downloadIndex and once in s_bloatIndex, so the three are equal when
// nothing is left.
uint32_t s_indexTotal;
uint32_t s_downloadIndex;
uint32_t s_satisfiedIndex;
uint32_t s_bloatIndex;
FcStopProc s_stopProc;
bool s_started;
// A file could not be stored: every state read reports the failure, since
// the file is counted as handled and would otherwise read as complete.
bool s_writeFailed;
// A finished task waits until the archive shows its writes landed.
bool s_landing;
// Marks that CompleteTasks has not asked the archive yet, so that one pass asks at most once
// however many tasks have finished.
constexpr uint32_t EXE_FILE_WRITES_UNASKED = 0xFFFFFFFFu;

// The caller holds s_apiLock. The first failure is logged and later ones are silent; the flag
// stays set until the next FcStart.
void FcOnWriteFailedLocked(uint32_t fileId) {
    if (!s_writeFailed) {
        if (fileId)
            LogMsgA(2, "FcApi: storing %#x failed; the download cannot finish", fileId);
        else
            LogMsgA(2, "FcApi: the archive could not store what was received; the download cannot finish");
    }
    s_writeFailed = true;
}

// Drops one reference and, with the last one, settles the counters, removes the request from
// s_requests and frees it. The caller must not touch req afterwards.
void Release(FcRequest *req) {
    if (--req->refs > 0)
        return;
    ASSERTMSG(!req->outstanding, "!reqLink.IsLinked()");
    if (!req->fileId) {  // a cancel marker counts nowhere
        delete req;
        return;
    }
    ++s_bloatIndex;
    // Cancelled, or found in the archive without a download: counted here, or s_downloadIndex
    // would never catch up with s_indexTotal.
    if (!(req->flags & REQ_DOWNLOADED)) {
        ++s_downloadIndex;
        ++s_satisfiedIndex;
    }
    if (req->fileId) {
        auto it = s_requests.find(req->fileId);
        if (it != s_requests.end() && it->second == req)
            s_requests.erase(it);
    }
    delete req;
}

// The list takes its own reference. Cancel markers are listed too but stay out of
// s_outstandingCount, so they neither fill the window of 32 nor make the server side busy.
void SetOutstanding(FcRequest *req) {
    if (req->outstanding)
        return;
    req->outstanding = true;
    ++req->refs;
    s_outstanding.push_back(req);
    if (req->fileId && ++s_outstandingCount == 1)
        FcSrvSetBusy(true);
}

// Clears one entry's outstanding state; the caller removes it from the list.
void ClearOutstandingEntry(FcRequest *req) {
    if (!req->outstanding)
        return;
    // Cleared before Release, which asserts that a request losing its last reference is no longer
    // outstanding, and which may free req.
    req->outstanding = false;
    if (req->fileId && --s_outstandingCount == 0)
        FcSrvSetBusy(false);
    Release(req);
}

void ClearOutstanding(FcRequest *req) {
    if (!req->outstanding)
        return;
    for (size_t i = 0; i < s_outstanding.size(); ++i) {
        if (s_outstanding[i] == req) {
            s_outstanding.erase(s_outstanding.begin() + long(i));
            break;
        }
    }
    ClearOutstandingEntry(req);
}

void ClearOutstandingRange(size_t first, size_t end) {
    // The entries are copied and taken off the list first, since ClearOutstandingEntry may free
    // them and the list must not hold freed requests.
    std::vector<FcRequest *> cleared(s_outstanding.begin() + long(first), s_outstanding.begin() + long(end));
    s_outstanding.erase(s_outstanding.begin() + long(first), s_outstanding.begin() + long(end));
    for (FcRequest *req : cleared)
        ClearOutstandingEntry(req);
}

// Ids are numbered per property context, so two contexts can both have a task 1; only the caller's
// own is found.
FcTask *TaskFind(uint32_t sequence) {
    PropContext *context = PropContextGet();
    for (FcTask *task : s_tasks) {
        if (task->sequence == sequence && task->propContext == context)
            return task;
    }
    return nullptr;
}

void DestroyContextTasks(void *);

FcTask *TaskCreate(uint32_t priority) {
    // A context's tasks go with it, also when the client was never started.
    PropRegisterDestroyProc(PROP_SLOT_FILECLI, DestroyContextTasks);
    auto *task = new FcTask{};
    task->priority = priority;
    // The last id used is kept in the context's property slot. After 0xFFFFFFFF the sum is 0 and
    // becomes 1, because FcGetTaskState takes id 0 to mean all tasks.
    uint32_t next = uint32_t(uintptr_t(PropGetValue(PROP_SLOT_FILECLI))) + 1;
    if (!next)
        next = 1;
    PropSetValue(PROP_SLOT_FILECLI, reinterpret_cast<void *>(uintptr_t(next)));
    task->sequence = next;
    task->eventContext = EventContextGetActive();
    task->propContext = PropContextGet();
    task->baseIds.SetChunk(64);
    ASSERTMSG(!TaskFind(next), "!TaskFind(sequence)");
    return task;
}

// Unlinks and frees the task without signalling its event context; completion is announced by
// CompleteTasks beforehand. Requests shared with other tasks or still outstanding survive through
// their other references.
void TaskDestroy(FcTask *task) {
    for (size_t i = 0; i < s_tasks.size(); ++i) {
        if (s_tasks[i] == task) {
            s_tasks.erase(s_tasks.begin() + long(i));
            break;
        }
    }
    for (FcRequest *req : task->requests) {
        if (req)
            Release(req);
    }
    task->baseIds.Free();
    delete task;
}

void TaskAddRequests(FcTask *task, const TArray<FcPair> &pairs) {
    for (uint32_t i = 0; i < pairs.Count(); ++i) {
        const FcPair &pair = pairs[i];
        if (!pair.fileId)
            continue;
        uint32_t oldFileId = 0;
        bool waiting = false;
        // A file the archive already has needs no request, so a task whose files are all present
        // ends up with an empty list and completes at the next CompleteTasks.
        if (FcArchiveCheck(&s_scratch, task->priority, pair.fileId, pair.baseId, &oldFileId, &waiting))
            continue;
        // One request per file id: a second task asking for the same file finds the slot filled
        // and just adds a reference.
        FcRequest *&slot = s_requests[pair.fileId];
        if (!slot) {
            slot = new FcRequest;
            slot->fileId = pair.fileId;
            slot->baseId = pair.baseId;
            ++s_indexTotal;
            // The data is already with the archive and only has to be stored, so the request
            // counts as downloaded and satisfied from the start.
            if (waiting) {
                slot->flags |= REQ_DOWNLOADED;
                ++s_downloadIndex;
                ++s_satisfiedIndex;
            }
        }
        ++slot->refs;
        task->requests.push_back(slot);
    }
}

// False while the task must wait for the dependency table.
bool TaskExpand(FcTask *task) {
    if (!task->baseIds.Count())
        return true;
    if (!(s_state & STATE_DEP_LOADED))
        return false;
    TArray<FcPair> pairs;
    if (task->flags & TASK_ALL) {
        FcDepListAll(&pairs);
    } else {
        for (uint32_t i = 0; i < task->baseIds.Count(); ++i) {
            ASSERTMSG(task->baseIds[i], "task->baseIds[i]");
            // The file id is left 0 for FcDepResolve to fill in from the table.
            pairs.Add({0, task->baseIds[i]});
        }
    }
    FcDepResolve(&pairs, &s_scratch, (task->flags & TASK_NO_DEPS) != 0);
    TaskAddRequests(task, pairs);
    pairs.Free();
    // Emptying baseIds is what marks the task as expanded; while ids remain, CompleteTasks passes
    // the task over.
    task->baseIds.Free();
    return true;
}

void LinkTask(FcTask *task, bool atHead) {
    if (atHead) {
        s_tasks.insert(s_tasks.begin(), task);
        return;
    }
    // Goes behind the tasks of equal or higher priority, which keeps call order within a priority:
    // a new 1 added to 2, 1, 1, 0 lands at index 3.
    size_t at = 0;
    while (at < s_tasks.size() && s_tasks[at]->priority >= task->priority)
        ++at;
    s_tasks.insert(s_tasks.begin() + long(at), task);
}

// Walks the tasks in list order and sends what the archive lacks, as far as the window allows. The
// caller holds s_apiLock.
void SendPending() {
    if (!(s_state & STATE_CONNECTED))
        return;
    FcRequestEntry packet[FC_REQUESTS_PER_PACKET];
    uint32_t count = 0;
    for (size_t t = 0; t < s_tasks.size(); ++t) {
        FcTask *task = s_tasks[t];
        // Stops the whole walk: tasks further down wait as well until the dependency table is
        // loaded. An urgent task at the head has no base ids and is not held up, which is how the
        // table itself gets fetched.
        if (!TaskExpand(task))
            break;
        while (task->scanIndex < task->requests.size()) {
            FcRequest *req = task->requests[task->scanIndex];
            if (req) {
                uint32_t oldFileId = 0;
                bool waiting = false;
                bool stored =
                    FcArchiveCheck(&s_scratch, task->priority, req->fileId, req->baseId, &oldFileId, &waiting);
                // The outstanding test keeps a request shared by two tasks from being sent twice.
                // Leaving the loop below keeps scanIndex on the unsent request, where the next
                // call resumes.
                if (!stored && !waiting && !req->outstanding) {
                    if (s_outstandingCount >= MAX_OUTSTANDING)
                        break;
                    if (!count && s_outstandingCount > PACKET_START_MAX)
                        break;
                    // Remembered because FcOnFileReceived must hand the archive the same old file
                    // id that the server was given.
                    req->oldFileIdSent = (req->flags & REQ_WHOLE) ? 0 : oldFileId;
                    SetOutstanding(req);
                    packet[count++] = {req->fileId, req->oldFileIdSent};
                    if (count == FC_REQUESTS_PER_PACKET) {
                        FcSrvSendRequests(count, packet);
                        count = 0;
                    }
                }
            }
            ++task->scanIndex;
        }
    }
    if (count)
        FcSrvSendRequests(count, packet);
}

// Drops finished requests and completes tasks that have none left. Normally just the entries
// already scanned by SendPending are checked; min raises that number, and 0xFFFFFFFF checks them
// all.
void CompleteTasks(uint32_t min) {
    s_landing = false;
    uint32_t writes = EXE_FILE_WRITES_UNASKED;
    for (size_t t = 0; t < s_tasks.size();) {
        FcTask *task = s_tasks[t];
        if (task->baseIds.Count()) {
            ++t;
            continue;
        }
        uint32_t limit = min == 0xFFFFFFFFu ? uint32_t(task->requests.size())
                                           : (task->scanIndex > min ? task->scanIndex : min);
        for (uint32_t i = 0; i < limit && i < task->requests.size();) {
            FcRequest *req = task->requests[i];
            bool done = !req;
            if (req) {
                uint32_t oldFileId = 0;
                bool waiting = false;
                done = FcArchiveCheck(&s_scratch, task->priority, req->fileId, req->baseId, &oldFileId, &waiting) &&
                       !waiting;
            }
            if (!done) {
                ++i;
                continue;
            }
            task->requests.erase(task->requests.begin() + i);
            --limit;
            // Keeps scanIndex on the same request after the removal: with scanIndex 3, erasing
            // entry 1 makes it 2.
            if (task->scanIndex > i)
                --task->scanIndex;
            if (req)
                Release(req);
        }
        if (!task->requests.empty()) {
            ++t;
            continue;
        }
        // A write's failure shows only when the archive next commits: the
        // task is complete once what it stored has landed.
        if (writes == EXE_FILE_WRITES_UNASKED)
            writes = FcArchiveConfirmWrites();
        if (writes == EXE_FILE_WRITES_FAILED)
            FcOnWriteFailedLocked(0);
        // Not landed also covers a failed write: the finished task then stays in the list and is
        // not reported as complete.
        s_landing = writes != EXE_FILE_WRITES_LANDED;
        if (s_landing) {
            ++t;
            continue;
        }
        if (task->eventContext) {
            EventSignal(task->eventContext, task->sequence);
            if (task->flags & TASK_POST) {
                // The id goes out with its low byte first, so task 1 is posted as 1, 0, 0, 0.
                uint8_t id[4] = {uint8_t(task->sequence), uint8_t(task->sequence >> 8),
                                 uint8_t(task->sequence >> 16), uint8_t(task->sequence >> 24)};
                EventPost(task->eventContext, 0, FILECLI_MSG_TASK_DONE, id, 4);
            }
        }
        // TaskDestroy takes the task out of s_tasks, so t already points at the next one and must
        // not advance.
        TaskDestroy(task);
    }
}

// Asks for one known file ahead of everything else. Having no base ids, the task needs no
// dependency table. Callers follow up with SendPending and CompleteTasks.
uint32_t RequestUrgent(uint32_t fileId, uint32_t baseId) {
    FcTask *task = TaskCreate(2);
    LinkTask(task, true);
    TArray<FcPair> pair;
    pair.Add({fileId, baseId});
    TaskAddRequests(task, pair);
    pair.Free();
    return task->sequence;
}

// Schedules DepTableLoad once per start, and not before files have been requested.
void StartDepTimer() {
    if ((s_state & STATE_REQUESTED) && !(s_state & STATE_DEP_LOAD_STARTED) && s_depTimer) {
        s_state |= STATE_DEP_LOAD_STARTED;
        ExeTimerSet(s_depTimer, 0, 0);
    }
}

int32_t DepTableLoad(void *) {
    CCritSectLock lock(&s_apiLock);
    if (s_depTableFileId && s_archive && !(s_state & STATE_DEP_LOADED)) {
        uint32_t error = 0;
        HFile file = FileOpenInArchive(s_archive, s_depTableFileId, 0, FILE_OPEN_READ, &error);
        if (file) {
            uint32_t bytes = 0;
            const void *data = FileLock(file, &bytes);
            uint32_t parseError = FcDepParse(bytes, data);
            FileUnlock(file, data);
            FileClose(file);
            if (parseError) {
                FcFailCorrupt(s_depTableFileId, FC_BASE_ID_DEP_TABLE, parseError);
                return EXE_TIMER_STOP;
            }
            FcArchivePrune();
            s_state |= STATE_DEP_LOADED;
        } else {
            // The archive lacks the table, so it is downloaded; FcOnDepTableStored then parses it.
            RequestUrgent(s_depTableFileId, FC_BASE_ID_DEP_TABLE);
        }
    }
    SendPending();
    CompleteTasks(0);
    return EXE_TIMER_STOP;
}

void DestroyContextTasks(void *) {
    CCritSectLock lock(&s_apiLock);
    // Relies on the context being destroyed still being the current one.
    PropContext *context = PropContextGet();
    for (size_t t = 0; t < s_tasks.size();) {
        if (s_tasks[t]->propContext == context)
            TaskDestroy(s_tasks[t]);
        else
            ++t;
    }
}


}  // namespace

// ---- entry points of the server side and the archive worker

void FcOnServerChange(uint32_t programFileId, uint32_t depTableFileId, uint32_t third) {
    CCritSectLock lock(&s_apiLock);
    if (!s_started)
        return;
    if (programFileId) {
        // The ids of the first connection are kept until FcStop; a reconnect does not replace
        // them.
        if (!s_programFileId) {
            s_programFileId = programFileId;
            s_depTableFileId = depTableFileId;
            s_third = third;
        }
        s_state |= STATE_CONNECTED | STATE_SERVER_INFO;
        StartDepTimer();
        SendPending();
        CompleteTasks(0);
        return;
    }
    s_state &= ~STATE_CONNECTED;
    // Scanning from 0 again lets the next connection ask for whatever was outstanding or is still
    // not stored.
    for (FcTask *task : s_tasks)
        task->scanIndex = 0;
    ClearOutstandingRange(0, s_outstanding.size());
}

// Takes ownership of data: it is freed here when refused or dropped, else passed on to
// FcArchiveStore. Returns false for a file nobody requested.
bool FcOnFileReceived(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes, uint8_t *data) {
    ASSERT(data && outputBytes && compressedBytes);
    CCritSectLock lock(&s_apiLock);
    auto it = s_requests.find(fileId);
    if (it == s_requests.end() || !s_started) {
        MemFree(data);
        return false;
    }
    FcRequest *req = it->second;
    if (!req->outstanding && (req->flags & REQ_DOWNLOADED)) {
        // A second copy of a file already handed to the worker: harmless, dropped.
        LogMsgA(1, "FcApi: file %#x arrived again, dropped", fileId);
        MemFree(data);
        return true;
    }
    FcArchiveStore(fileId, req->oldFileIdSent, crc, outputBytes, compressedBytes, data);
    if (!(req->flags & REQ_DOWNLOADED)) {
        req->flags |= REQ_DOWNLOADED;
        ++s_downloadIndex;
    }
    // May free req if its tasks were cancelled meanwhile, so req is not used below. The freed
    // place in the window is refilled at once.
    ClearOutstanding(req);
    SendPending();
    CompleteTasks(0);
    return true;
}

// Settles the requests sent before the cancel. With A, B, C, marker, D outstanding and B
// acknowledged, C and the marker are cleared, while A and B can still arrive and D was sent after
// the cancel. An id that is not found clears everything up to the marker.
void FcOnCancelAck(uint32_t fileId) {
    CCritSectLock lock(&s_apiLock);
    size_t marker = 0;
    while (marker < s_outstanding.size() && s_outstanding[marker]->fileId)
        ++marker;
    size_t first = 0;
    for (size_t i = 0; i < marker; ++i) {
        if (s_outstanding[i]->fileId == fileId) {
            first = i + 1;
            break;
        }
    }
    size_t end = marker < s_outstanding.size() ? marker + 1 : marker;
    ClearOutstandingRange(first, end);
    for (FcTask *task : s_tasks)
        task->scanIndex = 0;
}

uint32_t FcOnDepTableStored(uint32_t baseId, const void *data, uint32_t bytes) {
    if (baseId != FC_BASE_ID_DEP_TABLE) {
        // The older table id is converted like the table but never loaded.
        LogMsgA(1, "FcApi: table of base id %#x stored, not loaded", baseId);
        return 0;
    }
    CCritSectLock lock(&s_apiLock);
    uint32_t error = FcDepParse(bytes, data);
    if (error)
        return error;
    // Waiting tasks are not expanded here; that happens at the next SendPending.
    FcArchivePrune();
    s_state |= STATE_DEP_LOADED;
    return 0;
}

void FcOnFileFailed(uint32_t fileId, uint32_t baseId) {
    if (!PropContextGet())
        return;
    CCritSectLock lock(&s_apiLock);
    if (!s_started)
        return;
    auto it = s_requests.find(fileId);
    if (it != s_requests.end()) {
        FcRequest *req = it->second;
        // The first failure asks for the whole file; if that fails too, the current server is
        // dropped.
        if (req->flags & REQ_WHOLE)
            FcSrvDropCurrent();
        else
            req->flags |= REQ_WHOLE;
    }
    // The earlier task's scan has already passed this request. The new task starts at scanIndex 0,
    // which gets the file sent for again.
    RequestUrgent(fileId, baseId);
    SendPending();
    CompleteTasks(0);
}

void FcOnWriteFailed(uint32_t fileId) {
    CCritSectLock lock(&s_apiLock);
    FcOnWriteFailedLocked(fileId);
}

// Returns true while finished tasks wait for their writes to land.
bool FcKick(bool complete) {
    CCritSectLock lock(&s_apiLock);
    if (!s_started)
        return false;
    SendPending();
    if (complete || s_landing)
        CompleteTasks(0);
    return s_landing;
}

void FcFailCorrupt(uint32_t fileId, uint32_t baseId, uint32_t error) {
    if (!error)
        return;
    char16_t reason[128];
    StrPrintf(reason, 128, u"File %#x:%#x corrupt (%u)", fileId, baseId, error);
    LogMsg(3, u"%s", reason);
    FcStopProc stop;
    {
        CCritSectLock lock(&s_apiLock);
        // Falls back to the archive side's own handle when the client holds none.
        HArchive archive = s_archive ? s_archive : FcArchiveGet();
        if (archive) {
            FileDelete(archive, fileId);
            FileDelete(archive, FC_BASE_ID_DEP_TABLE);
            ArchiveSetAutoCommit(archive, true);
        }
        // The table is no longer trusted: nothing more is expanded from it.
        FcDepFreeAll();
        s_state &= ~STATE_DEP_LOADED;
        stop = s_stopProc;
    }
    if (stop)
        stop(reason);
}

PropContext *FcGetTimerContext() {
    return s_timerContext;
}

// ---- API

void FcStart(HArchive archive, uint32_t nameFlags) {
    {
        CCritSectLock lock(&s_apiLock);
        ASSERT(!s_started);
        PropRegisterDestroyProc(PROP_SLOT_FILECLI, DestroyContextTasks);
        s_archive = archive;
        s_started = true;
        s_state = 0;
        s_writeFailed = false;
        s_landing = false;
        s_indexTotal = s_downloadIndex = s_satisfiedIndex = s_bloatIndex = 0;
        FcArchiveSetClientContext();
        s_timerContext = PropContextCreate(PROP_CONTEXT_NO_CREATE);
        FcArchiveStart(archive);
        ExeTimerCreate(&s_depTimer, DepTableLoad, EXE_TIMER_STOP, nullptr, s_timerContext);
    }
    FcSrvStart(nameFlags);
}

void FcStop() {
    FcSrvStop();
    HExeTimer timer;
    {
        CCritSectLock lock(&s_apiLock);
        timer = s_depTimer;
        s_depTimer = nullptr;
    }
    // Waits for a running DepTableLoad, which takes s_apiLock; holding the lock here would
    // deadlock.
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    FcArchiveStop();
    {
        CCritSectLock lock(&s_apiLock);
        ClearOutstandingRange(0, s_outstanding.size());
        while (!s_tasks.empty())
            TaskDestroy(s_tasks.front());
        if (s_timerContext)
            PropContextDestroy(s_timerContext);
        s_timerContext = nullptr;
        s_archive = nullptr;
        s_programFileId = s_depTableFileId = s_third = 0;
        s_state = 0;
        s_started = false;
        FcDepFreeScratch(s_scratch);
        s_scratch = nullptr;
    }
    FcDepFreeAll();
}

uint32_t FcRequestFiles(const uint32_t *baseIds, uint32_t count, uint32_t flags) {
    ASSERT(baseIds || !count);
    CCritSectLock lock(&s_apiLock);
    s_state |= STATE_REQUESTED;
    if (s_state & STATE_SERVER_INFO)
        StartDepTimer();
    FcTask *task = TaskCreate(flags & 3);
    ASSERTMSG((flags & 3) < FILECLI_NUM_PRIORITY, "priority < FILECLI_NUM_PRIORITY");
    LinkTask(task, false);
    if (count)
        task->baseIds.AddRange(baseIds, count);
    if (flags & FILECLI_REQUEST_NO_DEPS)
        task->flags |= TASK_NO_DEPS;
    if (flags & FILECLI_REQUEST_POST)
        task->flags |= TASK_POST;
    if (flags & FILECLI_REQUEST_ALL)
        task->flags |= TASK_ALL;
    // An "all files" task expands from the table even without base ids.
    if ((flags & FILECLI_REQUEST_ALL) && !count)
        task->baseIds.Add(FC_BASE_ID_DEP_TABLE);
    // Copied now because CompleteTasks may complete and free the task, as it does for an empty
    // request.
    uint32_t id = task->sequence;
    SendPending();
    CompleteTasks(0);
    return id;
}

uint32_t FcRequestProgramFile() {
    CCritSectLock lock(&s_apiLock);
    ASSERTMSG(s_programFileId, "s_programFileId");
    uint32_t id = RequestUrgent(s_programFileId, FC_BASE_ID_PROGRAM);
    SendPending();
    CompleteTasks(0);
    return id;
}

void FcCancel(uint32_t taskId) {
    CCritSectLock lock(&s_apiLock);
    if (FcTask *task = TaskFind(taskId))
        TaskDestroy(task);
    // A task that only waits for its writes to land wants nothing more from
    // the server.
    bool wanted = false;
    for (const FcTask *task : s_tasks)
        wanted |= task->baseIds.Count() || !task->requests.empty();
    if (!wanted) {
        // Listed behind the requests sent so far, so that FcOnCancelAck can tell them from those
        // sent after the cancel.
        auto *marker = new FcRequest;
        SetOutstanding(marker);
        FcSrvSendCancel();
    }
    FcArchiveResetQueues();
    // Checks the requests not yet scanned as well.
    CompleteTasks(0xFFFFFFFFu);
}

// A finished task no longer exists, so an id that is not found reads as done. Id 0 asks about the
// tasks of all contexts together.
uint32_t FcGetTaskState(uint32_t taskId) {
    CCritSectLock lock(&s_apiLock);
    if (s_writeFailed)
        return FILECLI_STATE_WRITE_FAILURE;
    if (taskId ? !TaskFind(taskId) : s_tasks.empty())
        return FILECLI_STATE_DONE;
    return FcSrvGetState();
}

uint32_t FcGetProgress(FcProgress *progress) {
    ASSERTMSG(progress, "progress");
    CCritSectLock lock(&s_apiLock);
    FcSrvGetProgress(progress);
    progress->downloadIndex = s_downloadIndex;
    progress->satisfiedIndex = s_satisfiedIndex;
    progress->bloatIndex = s_bloatIndex;
    progress->indexTotal = s_indexTotal;
    bool pendingBaseIds = false;
    for (FcTask *task : s_tasks)
        pendingBaseIds |= task->baseIds.Count() != 0;
    // Stored files whose writes have not yet landed are not complete either.
    progress->waiting = pendingBaseIds || !(s_state & STATE_SERVER_INFO) || s_landing;
    if (s_writeFailed)
        return FILECLI_STATE_WRITE_FAILURE;
    // Cancelled files still on their way keep s_requests filled, so done is not reported before
    // they are settled.
    if (s_programFileId && s_tasks.empty() && s_requests.empty()) {
        ASSERTMSG(progress->downloadIndex == s_indexTotal, "progress->downloadIndex == s_indexTotal");
        ASSERTMSG(progress->bloatIndex == s_indexTotal, "progress->bloatIndex == s_indexTotal");
        return FILECLI_STATE_DONE;
    }
    return FcSrvGetState();
}

uint32_t FcGetProgramState(uint32_t *fileId) {
    CCritSectLock lock(&s_apiLock);
    *fileId = s_programFileId;
    if (s_writeFailed)
        return FILECLI_STATE_WRITE_FAILURE;
    return s_programFileId ? FILECLI_STATE_DONE : FcSrvGetState();
}

void FcSetMode(uint32_t mode) {
    // Bits 0-1 and bit 30 go to the archive side, bit 31 to the server side as 0 or 1.
    FcArchiveSetPriority(mode & 3, (mode & 0x40000000u) != 0);
    FcSrvSetMode(mode >> 31);
}

void FcSetStopProc(FcStopProc proc) {
    s_stopProc = proc;
}
