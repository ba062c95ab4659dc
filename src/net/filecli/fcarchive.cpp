// The file client's archive worker: one work record per file id that a task
// needs and the archive lacks. It offers older stored versions as delta
// sources, takes received data, decompresses and checks it, has it converted,
// stores it under its file id and base id, and removes stale versions.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exetimer.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "net/filecli/fcint.h"

namespace {

constexpr uint32_t OLD_BIT = 0x80000000u;
constexpr uint32_t KIND_UNKNOWN = 0x80000000u;
constexpr uint32_t KIND_CLIENT_CONTEXT = 1;
constexpr uint32_t KIND_NO_YIELD = 2;
constexpr uint32_t QUEUE_CLIENT = 0;
constexpr uint32_t QUEUE_BG = 1;
constexpr uint32_t TRAILER_BYTES = 12;
// Guards the loops that walk link ranges while deleting from them.
constexpr uint32_t MAX_LINK_STEPS = 64;

struct FcReceived {
    uint32_t oldFileId;
    uint32_t crc;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint8_t *data;
};

enum StepResult : uint32_t { STEP_IDLE = 0, STEP_DONE = 1, STEP_WAIT = 2, STEP_CLIENT = 3 };

struct FcWork {
    TLink workLink;  // in one of the two queues
    bool marker;     // a queue's priority marker, not a file
    uint32_t fileId;
    uint32_t priority;
    uint32_t baseId;
    uint32_t oldFileId;
    // The saved older version and stream 255 are read in the background: a
    // step that needs one returns "waiting" until its load has finished.
    bool deltaFileOpened;
    HFile deltaFile;
    bool savedFileOpened;
    HFile savedFile;
    bool savedDataOnDisk;
    uint32_t crc;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t incrementalBloat;
    bool bloatRunning;
    uint8_t *data;
    // The received stream once it decoded without an older version: stored
    // as it is when the data is not converted, so it is not compressed again.
    uint8_t *packed;
    uint32_t packedBytes;
    // CrcCompute(0) of the decompressed data that the packed stream decodes to.
    uint32_t outputCrc;
    uint32_t kind;
    uint32_t queue;
    // While a step runs with the archive lock released, the stepping thread
    // owns every field above from oldFileId on; other threads see only this
    // flag and leave data that arrives meanwhile in the hand-over below, which
    // the stepping thread takes once it holds the lock again.
    bool busy;
    FcReceived handover;
    // Set by a step whose data was refused: the request side hears of it
    // once the record is no longer busy, so it asks for the file again.
    bool failed;
};

CRITICAL_SECTION s_archLock;
bool s_archLockInit = [] {
    CritSectInit(&s_archLock);
    return true;
}();

HArchive s_archive;
CExeArchiveObj *s_archiveObj;
HExeTimer s_worker;
std::atomic<bool> s_running;
uint32_t s_limit;
bool s_yield;
// Read by steps on either thread without the lock.
std::atomic<EventContext *> s_clientContext;
std::unordered_map<uint32_t, FcWork *> s_work;
// From the head: the records of priority 2, marker 2, those of priority 1,
// marker 1, those of priority 0, marker 0; oldest first within a priority.
TList<FcWork> s_pending[2] = {TList<FcWork>(LIST_LINK_OFFSET(FcWork, workLink)),
                               TList<FcWork>(LIST_LINK_OFFSET(FcWork, workLink))};
FcWork s_markers[2][FILECLI_NUM_PRIORITY];
FcDepScratch *s_workScratch;
std::atomic<FcFileKindProc> s_kindProc;
std::atomic<FcBloatProc> s_bloatProc;

// A wake that arrives while the worker runs must not be lost to the delay
// that run returns.
std::atomic<bool> s_wakeRequested;

void Wake() {
    s_wakeRequested = true;
    if (s_worker)
        ExeTimerSet(s_worker, 0, EXE_TIMER_SET_EARLIER_ONLY);
}

constexpr int32_t LANDING_CHECK_MS = 5;

void SetUpQueues() {
    for (uint32_t q = 0; q < 2; ++q) {
        for (uint32_t p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            s_markers[q][p].marker = true;
            s_markers[q][p].priority = p;
            s_pending[q].LinkTail(&s_markers[q][p]);
        }
    }
}

// The first record from `from` on, markers skipped.
FcWork *QueueFirst(uint32_t queue, FcWork *from) {
    while (from && from->marker)
        from = s_pending[queue].Next(from);
    return from;
}

// After the records of its priority, before those of lower ones.
void Enqueue(FcWork *rec, uint32_t queue) {
    rec->queue = queue;
    s_pending[queue].Link(rec, LIST_LINK_BEFORE, &s_markers[queue][rec->priority]);
}

bool LinkRange(uint32_t id, uint32_t *lo, uint32_t *hi) {
    *lo = *hi = 0;
    if (!ExeFileGetLinkRange(s_archiveObj, id, lo, hi)) {
        *lo = *hi = 0;
        return false;
    }
    return true;
}

bool WriteStream(uint32_t fileId, uint32_t streamId, const void *data, uint32_t bytes) {
    ExeFileRec *opened = nullptr;
    bool ok = ExeFileWrite(s_archiveObj, fileId, streamId, data, bytes, 0, &opened);
    ExeFileClose(&opened);
    return ok;
}

void FreePacked(FcWork *rec) {
    MemFree(rec->packed);
    rec->packed = nullptr;
    rec->packedBytes = 0;
}

// Keeps an id's content as a saved older version, out of the way of the new one.
void FcArchiveSaveOld(uint32_t id) {
    ExeFileLink(s_archiveObj, id | OLD_BIT, id);
    ExeFileDelete(s_archiveObj, id);
}

// Starts the load of the saved older version; false when there is none.
bool OpenDelta(FcWork *rec) {
    if (!rec->deltaFileOpened) {
        uint32_t error = 0;
        rec->deltaFile = FileOpenInArchive(s_archive, rec->oldFileId | OLD_BIT, 0, FILE_OPEN_READ, &error);
        rec->deltaFileOpened = rec->deltaFile != nullptr;
    }
    return rec->deltaFileOpened;
}

void CloseDelta(FcWork *rec) {
    if (rec->deltaFileOpened)
        FileClose(rec->deltaFile);
    rec->deltaFile = nullptr;
    rec->deltaFileOpened = false;
}

void CloseSaved(FcWork *rec) {
    if (rec->savedFileOpened)
        FileClose(rec->savedFile);
    rec->savedFile = nullptr;
    rec->savedFileOpened = false;
}

void FreeRecord(FcWork *rec) {
    CloseDelta(rec);
    CloseSaved(rec);
    s_work.erase(rec->fileId);
    FreePacked(rec);
    MemFree(rec->data);
    MemFree(rec->handover.data);
    delete rec;
}

uint32_t FcFileKind(uint32_t bytes, const void *data) {
    FcFileKindProc proc = s_kindProc;
    return proc ? (proc(bytes, data) & 3) : 0;
}

void FcBloat(uint32_t fileId, uint32_t bytes, const void *data, bool *failed, TArray<uint8_t> *newData,
             uint32_t *state) {
    s_bloatProc.load()(fileId, bytes, data, failed, newData, state);
}

bool FcWorkSetPriority(FcWork *rec, uint32_t priority) {
    ASSERTMSG(rec->workLink.IsLinked(), "rec->workLink.IsLinked()");
    if (rec->priority >= priority)
        return false;
    TArray<FcPair> pairs;
    pairs.Add({rec->fileId, rec->baseId});
    FcDepResolve(&pairs, &s_workScratch, false);
    bool found = false;
    for (uint32_t i = 0; i < pairs.Count(); ++i)
        found |= pairs[i].fileId == rec->fileId;
    if (!found)
        pairs.Add({rec->fileId, rec->baseId});
    for (uint32_t i = 0; i < pairs.Count(); ++i) {
        auto it = s_work.find(pairs[i].fileId);
        if (it == s_work.end() || it->second->priority >= priority)
            continue;
        FcWork *r = it->second;
        r->priority = priority;
        Enqueue(r, r->queue);
    }
    pairs.Free();
    return true;
}

void FcWorkSaveToDisk(FcWork *rec) {
    if (!rec->data || rec->savedDataOnDisk)
        return;
    uint32_t n = rec->compressedBytes ? rec->compressedBytes : rec->outputBytes;
    ASSERTMSG(n, "bytes");
    uint32_t padded = (n + 3) & ~3u;
    auto *buf = static_cast<uint8_t *>(MEMALLOCZ(padded + TRAILER_BYTES));
    memcpy(buf, rec->data, n);
    FcPutU32(buf + padded, rec->crc);
    FcPutU32(buf + padded + 4, rec->outputBytes);
    FcPutU32(buf + padded + 8, rec->compressedBytes);
    if (WriteStream(rec->fileId, 255, buf, padded + TRAILER_BYTES))
        rec->savedDataOnDisk = true;
    MemFree(buf);
}

// Takes the data of the loaded stream 255 and closes it; false when it is
// not sound.
bool ReadSaved(FcWork *rec) {
    HFile file = rec->savedFile;
    uint32_t bytes = 0;
    const auto *p = static_cast<const uint8_t *>(FileLock(file, &bytes));
    bool ok = false;
    if (p && bytes > TRAILER_BYTES) {
        uint32_t crc = FcGetU32(p + bytes - 12);
        uint32_t output = FcGetU32(p + bytes - 8);
        uint32_t compressed = FcGetU32(p + bytes - 4);
        uint32_t n = compressed ? compressed : output;
        // The sizes are held to the server's limits: a damaged trailer must
        // not have the output buffer made from it.
        bool sound = n && n <= bytes - TRAILER_BYTES && output && output <= FC_MAX_FILE_BYTES &&
                     (!compressed || compressed <= output);
        if (sound && !compressed) {
            // Data saved after decompression is checked again before it is stored.
            uint8_t id[4];
            FcPutU32(id, rec->fileId);
            sound = CrcCompute(CrcCompute(0, p, n), id, 4) == crc;
        }
        if (sound) {
            rec->crc = crc;
            rec->outputBytes = output;
            rec->compressedBytes = compressed;
            rec->data = static_cast<uint8_t *>(MEMDUP(p, n));
            ok = true;
        }
    }
    FileUnlock(file, p);
    CloseSaved(rec);
    if (!ok) {
        LogMsgA(2, "FcArchive: saved data of %#x unreadable", rec->fileId);
        rec->savedDataOnDisk = false;
    }
    return ok;
}

// Drops the files of an old dependency table that the new one no longer names.
void DropRemovedFiles(const void *oldData, uint32_t oldBytes, const void *newData, uint32_t newBytes) {
    TArray<FcPair> oldPairs, newPairs;
    if (!FcDepLoadSorted(oldBytes, oldData, &oldPairs) && !FcDepLoadSorted(newBytes, newData, &newPairs)) {
        uint32_t j = 0;
        for (uint32_t i = 0; i + 1 < oldPairs.Count(); ++i) {
            while (newPairs[j].baseId < oldPairs[i].baseId)
                ++j;
            if (newPairs[j].baseId == oldPairs[i].baseId)
                continue;
            ExeFileDelete(s_archiveObj, oldPairs[i].fileId);
            ExeFileDelete(s_archiveObj, oldPairs[i].baseId);
            ExeFileDelete(s_archiveObj, oldPairs[i].fileId | OLD_BIT);
            ExeFileDelete(s_archiveObj, oldPairs[i].baseId | OLD_BIT);
        }
    }
    oldPairs.Free();
    newPairs.Free();
}

// Runs with the archive lock released; false when the data was refused.
bool FcArchiveDecompress(FcWork *rec) {
    const void *deltaData = nullptr;
    uint32_t deltaBytes = 0;
    if (rec->oldFileId) {
        ASSERTMSG(rec->deltaFileOpened, "deltaFileOpened");
        deltaData = FileLock(rec->deltaFile, &deltaBytes);
    }
    auto *output = static_cast<uint8_t *>(MEMALLOC(rec->outputBytes));
    bool ok = CmpDecompress(output, rec->outputBytes, rec->data, rec->compressedBytes, deltaData, deltaBytes) != 0;
    if (ok) {
        uint8_t id[4];
        FcPutU32(id, rec->fileId);
        // The data's own CRC is kept: the archive stores it with a stream
        // kept as it is, so the data is read for a CRC once.
        rec->outputCrc = CrcCompute(0, output, rec->outputBytes);
        uint32_t crc = CrcCompute(rec->outputCrc, id, 4);
        ok = crc == rec->crc;
        if (!ok)
            LogMsgA(2, "FcArchive: file %#x fails its CRC", rec->fileId);
    } else {
        LogMsgA(2, "FcArchive: file %#x does not decompress", rec->fileId);
    }
    if (ok && deltaData && (rec->baseId == FC_BASE_ID_DEP_TABLE || rec->baseId == FC_BASE_ID_DEP_TABLE_OLD))
        DropRemovedFiles(deltaData, deltaBytes, output, rec->outputBytes);
    if (deltaData)
        FileUnlock(rec->deltaFile, deltaData);
    CloseDelta(rec);
    rec->oldFileId = 0;
    FreePacked(rec);
    if (ok && !deltaData) {
        rec->packed = rec->data;
        rec->packedBytes = rec->compressedBytes;
    } else {
        MemFree(rec->data);
    }
    rec->data = nullptr;
    if (!ok) {
        MemFree(output);
        rec->savedDataOnDisk = false;
        return false;
    }
    rec->data = output;
    rec->compressedBytes = 0;
    return true;
}

uint32_t FcArchiveBloat(FcWork *rec, bool yield, bool final) {
    if (!rec->bloatRunning) {
        ASSERTMSG(!rec->savedFileOpened, "!rec->savedFileOpened");
        CloseDelta(rec);
        rec->oldFileId = 0;
        rec->savedDataOnDisk = false;
        ExeFileDelete(s_archiveObj, rec->fileId);
    }
    bool isTable = rec->baseId == FC_BASE_ID_DEP_TABLE || rec->baseId == FC_BASE_ID_DEP_TABLE_OLD;
    bool failed = false;
    TArray<uint8_t> newData;
    // Tables are stored as received: they are never converted.
    if (s_bloatProc && !isTable) {
        for (;;) {
            bool sliced = rec->bloatRunning || yield;
            FcBloat(rec->fileId, rec->outputBytes, rec->data, &failed, &newData,
                    sliced ? &rec->incrementalBloat : nullptr);
            rec->bloatRunning = sliced && rec->incrementalBloat;
            if (!rec->bloatRunning)
                break;
            if (!final)
                return STEP_IDLE;
        }
    }
    if (failed) {
        newData.Free();
        MemFree(rec->data);
        FreePacked(rec);
        rec->data = nullptr;
        rec->savedDataOnDisk = false;
        rec->failed = true;
        return STEP_IDLE;
    }
    bool written;
    if (newData.Count()) {
        written = WriteStream(rec->fileId, 0, newData.Ptr(), newData.Count());
    } else if (rec->packed) {
        ExeFileRec *opened = nullptr;
        written = ExeFileWritePacked(s_archiveObj, rec->fileId, 0, rec->data, rec->outputBytes, rec->outputCrc,
                                     rec->packed, rec->packedBytes, &opened);
        ExeFileClose(&opened);
    } else {
        written = WriteStream(rec->fileId, 0, rec->data, rec->outputBytes);
    }
    if (!written) {
        LogMsgA(2, "FcArchive: file %#x not written", rec->fileId);
        FcOnWriteFailed(rec->fileId);
    }
    newData.Free();
    FreePacked(rec);
    uint32_t lo, hi;
    for (uint32_t step = 0; step < MAX_LINK_STEPS && LinkRange(rec->baseId | OLD_BIT, &lo, &hi) && hi > rec->fileId;
         ++step)
        ExeFileDelete(s_archiveObj, hi);
    if (rec->baseId != rec->fileId && !ExeFileLink(s_archiveObj, rec->baseId, rec->fileId))
        LogMsgA(2, "FcArchive: base id %#x not linked to %#x", rec->baseId, rec->fileId);
    if (isTable)
        FcFailCorrupt(rec->fileId, rec->baseId, FcOnDepTableStored(rec->baseId, rec->data, rec->outputBytes));
    return STEP_DONE;
}

// Runs with the archive lock released; the running flag keeps steps apart.
uint32_t FcArchiveStep(FcWork *rec, bool yield, bool final) {
    if (final && !rec->bloatRunning) {
        FcWorkSaveToDisk(rec);
        return STEP_DONE;
    }
    if (rec->savedDataOnDisk && !rec->data) {
        if (!rec->savedFileOpened) {
            uint32_t error = 0;
            rec->savedFile = FileOpenInArchive(s_archive, rec->fileId, 255, FILE_OPEN_READ, &error);
            if (!rec->savedFile) {
                rec->savedDataOnDisk = false;
                return STEP_IDLE;
            }
            rec->savedFileOpened = true;
        }
        if (!FileIsReady(rec->savedFile))
            return STEP_WAIT;
        if (!ReadSaved(rec)) {
            ExeFileDelete(s_archiveObj, rec->fileId);
            rec->failed = true;
            return STEP_IDLE;
        }
    }
    if (rec->data && rec->compressedBytes) {
        if (rec->oldFileId) {
            // Without its older version the data is tried as it is: the CRC decides.
            if (!OpenDelta(rec))
                rec->oldFileId = 0;
            else if (!FileIsReady(rec->deltaFile))
                return STEP_WAIT;
        }
        if (!FcArchiveDecompress(rec)) {
            rec->failed = true;
            return STEP_IDLE;
        }
    }
    if (!rec->data)
        return STEP_IDLE;
    if (rec->kind & KIND_UNKNOWN)
        rec->kind = FcFileKind(rec->outputBytes, rec->data);
    if (rec->kind & KIND_CLIENT_CONTEXT) {
        if (!s_clientContext) {
            // Kept on disk and in the queue: freeing it would only make the
            // next check find the saved data and queue it again, endlessly.
            FcWorkSaveToDisk(rec);
            return STEP_IDLE;
        }
        if (EventContextGetActive() != s_clientContext)
            return STEP_CLIENT;
    }
    if (yield && (rec->kind & KIND_NO_YIELD))
        return STEP_IDLE;
    return FcArchiveBloat(rec, yield, final);
}

// Takes received data into a record the lock holder owns; false when the
// record cannot take it now.
bool TakeReceived(FcWork *rec, const FcReceived &received) {
    if (rec->data || rec->savedDataOnDisk || rec->savedFileOpened || rec->bloatRunning)
        return false;
    if (received.oldFileId != rec->oldFileId) {
        CloseDelta(rec);
        rec->oldFileId = received.oldFileId;
    }
    // The older version loads while the rest of the transfer goes on.
    if (rec->oldFileId)
        OpenDelta(rec);
    rec->crc = received.crc;
    rec->outputBytes = received.outputBytes;
    rec->compressedBytes = received.compressedBytes;
    rec->data = received.data;
    if (rec->priority < s_limit)
        FcWorkSaveToDisk(rec);
    else
        Wake();
    return true;
}

// Called and returns with the archive lock held; the record belongs to the
// calling thread while the step runs without the lock.
uint32_t StepUnlocked(FcWork *rec, bool yield, bool final) {
    rec->busy = true;
    CritSectLeave(&s_archLock);
    uint32_t result = FcArchiveStep(rec, yield, final);
    CritSectEnter(&s_archLock);
    rec->busy = false;
    if (rec->failed) {
        rec->failed = false;
        uint32_t fileId = rec->fileId, baseId = rec->baseId;
        CritSectLeave(&s_archLock);
        FcOnFileFailed(fileId, baseId);
        CritSectEnter(&s_archLock);
    }
    if (rec->handover.data) {
        FcReceived received = rec->handover;
        rec->handover = {};
        if (result == STEP_DONE || (final && result == STEP_IDLE) || !TakeReceived(rec, received)) {
            LogMsgA(1, "FcArchive: data of %#x not expected now, dropped", rec->fileId);
            MemFree(received.data);
        }
    }
    return result;
}

// Processes the first record that has something to do. Bit 0 of the result
// asks for a completion check, bit 1 to run again soon.
uint32_t FcArchiveRun(uint32_t queue, bool final) {
    // The lock is released while a step runs: the cursor moves on from the
    // record's place at the time the step returns.
    for (FcWork *rec = QueueFirst(queue, s_pending[queue].Head()); rec;) {
        if (!final) {
            if (s_yield && (rec->kind & KIND_NO_YIELD) && !(rec->kind & KIND_UNKNOWN))
                return 0;
            if (rec->priority < s_limit)
                return 0;
        }
        // Nothing received yet: nothing to do for this one now.
        if (!final && !rec->data && !rec->savedDataOnDisk) {
            rec = QueueFirst(queue, s_pending[queue].Next(rec));
            continue;
        }
        uint32_t result = StepUnlocked(rec, s_yield && !final, final);
        switch (result) {
        case STEP_IDLE:
            if (final) {
                FreeRecord(rec);
                return 3;
            }
            rec = QueueFirst(queue, s_pending[queue].Next(rec));
            break;
        case STEP_DONE:
            FreeRecord(rec);
            return 3;
        case STEP_WAIT:
            return 2;
        case STEP_CLIENT: {
            ASSERTMSG(queue == QUEUE_BG, "thread == THREAD_BG");
            FcWork *next = QueueFirst(queue, s_pending[queue].Next(rec));
            Enqueue(rec, QUEUE_CLIENT);
            rec = next;
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'state'", __FILE__, __LINE__);
        }
    }
    return 0;
}

int32_t FcArchiveWorker(void *) {
    if (s_running.exchange(true))
        return 1;
    s_wakeRequested = false;
    uint32_t result;
    bool yield;
    {
        CCritSectLock lock(&s_archLock);
        result = FcArchiveRun(QUEUE_BG, false);
        yield = s_yield;
    }
    bool landing = FcKick(result & 1);
    s_running = false;
    if (result & 2)
        return yield ? 1 : 0;
    if (s_wakeRequested)
        return 0;
    // A finished task waits for the commit that shows its writes landed.
    return landing ? LANDING_CHECK_MS : EXE_TIMER_STOP;
}

void FinishQueue(uint32_t queue) {
    while (FcWork *rec = QueueFirst(queue, s_pending[queue].Head())) {
        uint32_t result = StepUnlocked(rec, false, true);
        if (result == STEP_WAIT)
            continue;
        FreeRecord(rec);
    }
}

void FcArchiveOnExit(const EventInfo *, const void *) {
    if (EventContextGetActive() != s_clientContext)
        return;
    while (s_running.exchange(true)) {
    }
    {
        CCritSectLock lock(&s_archLock);
        if (s_archiveObj)
            FinishQueue(QUEUE_CLIENT);
        s_clientContext = nullptr;
    }
    s_running = false;
}

}  // namespace

void FcSetConversion(FcFileKindProc kind, FcBloatProc bloat) {
    CCritSectLock lock(&s_archLock);
    s_kindProc = kind;
    s_bloatProc = bloat;
}

void FcArchiveSetClientContext() {
    CCritSectLock lock(&s_archLock);
    s_clientContext = EventContextGetActive();
    if (s_clientContext)
        EventRegister(EVENT_EXIT, FcArchiveOnExit, 0);
}

void FcArchiveStart(HArchive archive) {
    CCritSectLock lock(&s_archLock);
    s_archive = archive;
    s_archiveObj = archive ? FileGetArchiveObject(archive) : nullptr;
    s_limit = 0;
    s_yield = false;
    SetUpQueues();
    ExeTimerCreate(&s_worker, FcArchiveWorker, 0, nullptr, FcGetTimerContext());
}

void FcArchiveStop() {
    HExeTimer timer;
    {
        CCritSectLock lock(&s_archLock);
        timer = s_worker;
        s_worker = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    while (s_running.exchange(true)) {
    }
    {
        CCritSectLock lock(&s_archLock);
        // A client context still running hands its work over here: it is
        // written to disk like the background queue's.
        if (s_archiveObj) {
            FinishQueue(QUEUE_BG);
            FinishQueue(QUEUE_CLIENT);
        }
        for (uint32_t q = 0; q < 2; ++q) {
            while (FcWork *rec = QueueFirst(q, s_pending[q].Head()))
                FreeRecord(rec);
        }
        s_clientContext = nullptr;
        s_archive = nullptr;
        s_archiveObj = nullptr;
        FcDepFreeScratch(s_workScratch);
        s_workScratch = nullptr;
    }
    s_running = false;
}

HArchive FcArchiveGet() {
    return s_archive;
}

bool FcArchiveCheck(FcDepScratch **, uint32_t priority, uint32_t fileId, uint32_t baseId, uint32_t *oldFileId,
                    bool *waiting) {
    ASSERTMSG(priority < FILECLI_NUM_PRIORITY, "priority < FILECLI_NUM_PRIORITY");
    ASSERTMSG(int32_t(fileId) > 0, "(int) fileId > 0");
    ASSERTMSG(int32_t(baseId) > 0, "(int) baseId > 0");
    *oldFileId = 0;
    *waiting = false;
    CCritSectLock lock(&s_archLock);
    if (!s_archiveObj)
        return false;
    auto it = s_work.find(fileId);
    if (it != s_work.end()) {
        FcWork *rec = it->second;
        if (FcWorkSetPriority(rec, priority))
            Wake();
        // A record in a step holds its data (or is written to disk at exit).
        *oldFileId = rec->busy ? 0 : rec->oldFileId;
        *waiting = rec->busy || rec->data || rec->savedDataOnDisk;
        return false;
    }
    uint32_t lo, hi;
    if (ExeFileExists(s_archiveObj, fileId, 0) && LinkRange(fileId, &lo, &hi) &&
        lo == (baseId < fileId ? baseId : fileId) && hi == (baseId < fileId ? fileId : baseId))
        return true;

    uint32_t id = baseId;
    uint32_t old = 0;
    for (uint32_t step = 0; step < MAX_LINK_STEPS; ++step) {
        LinkRange(id, &lo, &hi);
        if (!lo) {
            if (id & OLD_BIT)
                break;
            id = baseId | OLD_BIT;
            continue;
        }
        if ((lo & ~OLD_BIT) < baseId) {
            ExeFileDelete(s_archiveObj, lo);
            continue;
        }
        if ((hi & ~OLD_BIT) > fileId) {
            ExeFileDelete(s_archiveObj, hi);
            continue;
        }
        bool savedLo = false;
        if (lo != fileId && !(lo & OLD_BIT)) {
            FcArchiveSaveOld(lo);
            savedLo = true;
        }
        if (hi != fileId && !(hi & OLD_BIT) && hi != lo) {
            FcArchiveSaveOld(hi);
            continue;
        }
        if (savedLo)
            continue;
        if (hi == fileId)
            break;
        if (!ExeFileExists(s_archiveObj, hi, 0)) {
            ExeFileDelete(s_archiveObj, hi);
            continue;
        }
        if ((hi & ~OLD_BIT) < fileId)
            old = hi & ~OLD_BIT;
        else if ((lo & ~OLD_BIT) < fileId)
            old = lo & ~OLD_BIT;
        break;
    }
    auto *rec = new FcWork{};
    rec->fileId = fileId;
    rec->priority = priority;
    rec->baseId = baseId;
    rec->oldFileId = old;
    rec->kind = KIND_UNKNOWN;
    rec->savedDataOnDisk = ExeFileExists(s_archiveObj, fileId, 255);
    s_work[fileId] = rec;
    Enqueue(rec, QUEUE_BG);
    *oldFileId = old;
    if (rec->savedDataOnDisk) {
        *waiting = true;
        if (priority >= s_limit)
            Wake();
    }
    return false;
}

void FcArchiveStore(uint32_t fileId, uint32_t oldFileId, uint32_t crc, uint32_t outputBytes,
                    uint32_t compressedBytes, uint8_t *data) {
    ASSERTMSG(fileId, "fileId");
    ASSERT(data && outputBytes && compressedBytes);
    CCritSectLock lock(&s_archLock);
    auto it = s_work.find(fileId);
    FcReceived received{oldFileId, crc, outputBytes, compressedBytes, data};
    if (s_archiveObj && it != s_work.end()) {
        FcWork *rec = it->second;
        ASSERTMSG(rec->workLink.IsLinked(), "rec->workLink.IsLinked()");
        if (rec->busy && !rec->handover.data) {
            rec->handover = received;  // taken when the step ends
            return;
        }
        if (!rec->busy && TakeReceived(rec, received))
            return;
    }
    if (s_archiveObj)
        LogMsgA(1, "FcArchive: data of %#x not expected now, dropped", fileId);
    MemFree(data);
}

void FcArchiveSetPriority(uint32_t limit, bool yield) {
    CCritSectLock lock(&s_archLock);
    s_limit = limit;
    s_yield = yield;
    Wake();
}

void FcArchiveResetQueues() {
    CCritSectLock lock(&s_archLock);
    for (uint32_t q = 0; q < 2; ++q) {
        for (FcWork *rec = s_pending[q].Head(); rec; rec = s_pending[q].Next(rec)) {
            if (!rec->marker)
                rec->priority = 0;
        }
        // Every old record now sits in the priority-0 section, in its order.
        s_pending[q].LinkHead(&s_markers[q][1]);
        s_pending[q].LinkHead(&s_markers[q][2]);
    }
}

bool FcArchivePump() {
    {
        CCritSectLock lock(&s_archLock);
        if (!s_archiveObj)
            return false;
        ASSERTMSG(s_clientContext.load(), "s_clientContext");
        ASSERTMSG(s_clientContext.load() == EventContextGetActive(), "s_clientContext == EventContextGetActive()");
    }
    if (s_running.exchange(true))
        return false;
    uint32_t result;
    {
        CCritSectLock lock(&s_archLock);
        result = FcArchiveRun(QUEUE_CLIENT, false);
    }
    s_running = false;
    FcKick(result & 1);
    return result & 1;
}

uint32_t FcArchiveConfirmWrites() {
    CCritSectLock lock(&s_archLock);
    if (!s_archiveObj)
        return EXE_FILE_WRITES_LANDED;
    ExeFileWriteState state = ExeFileConfirmWrites(s_archiveObj);
    if (state == EXE_FILE_WRITES_PENDING && s_worker)
        ExeTimerSet(s_worker, LANDING_CHECK_MS, EXE_TIMER_SET_EARLIER_ONLY);
    return state;
}

void FcArchivePrune() {
    CCritSectLock lock(&s_archLock);
    if (!s_archiveObj)
        return;
    ExeFileSetAutoCommit(s_archiveObj, false);
    TArray<FcPair> pairs;
    FcDepListAll(&pairs);
    std::sort(pairs.Ptr(), pairs.Term(), [](const FcPair &a, const FcPair &b) { return a.baseId < b.baseId; });
    TArray<ExeArchiveFileRec> files;
    ExeFileListFiles(s_archiveObj, &files);
    std::sort(files.Ptr(), files.Term(),
              [](const ExeArchiveFileRec &a, const ExeArchiveFileRec &b) { return a.lowestFileId < b.lowestFileId; });
    uint32_t j = 0, previous = 0;
    for (uint32_t i = 0; i < files.Count(); ++i) {
        const ExeArchiveFileRec &f = files[i];
        if ((f.lowestFileId & OLD_BIT) || f.lowestFileId < 0x2000 || f.lowestFileId == previous)
            continue;
        previous = f.lowestFileId;
        while (j < pairs.Count() && pairs[j].baseId < f.lowestFileId)
            ++j;
        if (j < pairs.Count() && pairs[j].baseId == f.lowestFileId) {
            if (pairs[j].fileId != f.highestFileId) {
                FcArchiveSaveOld(f.lowestFileId);
                FcArchiveSaveOld(f.highestFileId);
            }
            ++j;
        }
    }
    files.Free();
    pairs.Free();
    ExeFileSetAutoCommit(s_archiveObj, true);
}
