/*
 * Sends file requests to a file client, remembers those that may be cancelled, and reports
 * progress and speed. Requests go out at once in mode 0 and are otherwise batched until the flags
 * change or a call flushes them. All client calls go through the s_fc table, so a test can replace
 * it. Completion callbacks run only when DownloadGetStatus or DownloadGetProgressBytes polls;
 * DownloadPump alone neither runs them nor clears s_busy. DownloadTrackBegin records a baseline,
 * and later figures are measured from it. The state is shared, file-wide and has no locking.
 */
#include "download/dlapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/rtlprop.h"
#include "const/constview.h"
#include "download/dlarchive.h"
#include "download/dlwnd.h"

namespace {

constexpr uint32_t TRACK_HOLD = 0x1;
constexpr uint32_t TRACK_LOADING_SCREEN = 0x2;
// Marks a remembered request that has no client task, because downloads were paused when it was
// made or since.
constexpr uint32_t NOT_ISSUED = 0xFFFFFFFFu;
constexpr uint32_t AVG_PRIOR = 15360;
constexpr uint32_t SAMPLES = 8;

// Keeps its own copy of the ids so that a paused request can be issued again. The list holding the
// pointer owns it, and FreeList deletes it.
struct Request {
    TArray<uint32_t> ids{64};
    uint32_t flags = 0;
    uint32_t taskId = NOT_ISSUED;
};

// Bytes are the running total since the baseline, not the amount of one interval; TrackSpeed takes
// differences.
struct Sample {
    uint32_t bytes;
    uint32_t ms;
};

struct Tracker {
    uint32_t lastBloatIndex;
    uint32_t lastTime;
    uint32_t instantCount;
    uint32_t creditedBytes;
    uint32_t progress;
    uint32_t lastCommitTime;
    Sample samples[SAMPLES];
    uint32_t newest;
    uint32_t next;
    FcProgress baseline;
    uint32_t flags;
};

void RealSetAutoCommit(bool autoCommit) {
    if (DownloadArchiveHasInterface())
        DownloadArchiveSetAutoCommit(autoCommit);
}

uint32_t RealNow() { return TimeGetMs(); }

// Initialised by position, so the order here must match the members of DownloadFileClient.
const DownloadFileClient s_realClient = {
    FcRequestFiles, FcCancel, FcGetTaskState, FcGetProgress, FcSetMode,
    FcArchivePump,  FcStop,   RealSetAutoCommit, RealNow, FcStart,
};

const DownloadFileClient *s_fc = &s_realClient;
bool s_disabled;
bool s_busy;
bool s_paused;
uint32_t s_mode;
TArray<uint32_t> s_batch;
uint32_t s_batchFlags;
TArray<Request *> s_cancelable;
TArray<Request *> s_extra;
TArray<DownloadProc> s_completed;
TArray<DownloadProc> s_downloaded;
Tracker s_track;

void FreeList(TArray<Request *> *list) {
    for (uint32_t i = 0; i < list->Count(); ++i) {
        (*list)[i]->ids.Free();
        delete (*list)[i];
    }
    list->Free();
}

// Only cancels unfinished tasks; the entries stay, so callers that want them gone follow with
// FreeList.
void CancelList(TArray<Request *> *list) {
    for (uint32_t i = 0; i < list->Count(); ++i) {
        Request *r = (*list)[i];
        if (r->taskId != NOT_ISSUED && s_fc->state(r->taskId) < FILECLI_STATE_DONE)
            s_fc->cancel(r->taskId);
    }
}

bool ITrackIsLoadingScreenActive() { return (s_track.flags & TRACK_LOADING_SCREEN) != 0; }

uint32_t Issue(uint32_t count, const uint32_t *ids, uint32_t flags) {
    ASSERT(count && DownloadIsEnabled());
    // Low priority is allowed only for cancelable requests, and never while a loading screen is
    // tracked.
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
           (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)));
    ASSERT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive());
    // Returning before the client is called leaves the request parked; Remember stores it with
    // NOT_ISSUED, and unpausing sends it.
    if (s_paused && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return NOT_ISSUED;
    // Priority is 0, 1 or 2 in the low bits, with high winning if both priority flags are set; the
    // option bits are then added.
    uint32_t request = 1;
    if (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)
        request = 2;
    else if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
        request = 0;
    if (flags & DOWNLOAD_FLAG_NO_DEPS)
        request |= FILECLI_REQUEST_NO_DEPS;
    if (flags & DOWNLOAD_FLAG_ALL)
        request |= FILECLI_REQUEST_ALL;
    s_busy = true;
    return s_fc->request(ids, count, request);
}

// The extra list wins when both cancelable flags are set. A request with neither flag is not
// stored, so it cannot be cancelled or paused from here.
void Remember(uint32_t count, const uint32_t *ids, uint32_t flags, uint32_t taskId) {
    TArray<Request *> *list = nullptr;
    if (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA)
        list = &s_extra;
    else if (flags & DOWNLOAD_FLAG_CANCELABLE)
        list = &s_cancelable;
    if (!list)
        return;
    Request *r = new Request;
    r->ids.AddRange(ids, count);
    r->flags = flags;
    r->taskId = taskId;
    list->Add(r);
}

void ITrackBegin(bool hold, bool loadingScreen) {
    s_fc->setAutoCommit(false);
    s_track = Tracker{};
    s_track.flags = (hold ? TRACK_HOLD : 0) | (loadingScreen ? TRACK_LOADING_SCREEN : 0);
    // Pump before taking the baseline, so that work the client has already finished is counted in
    // it and not as new progress.
    s_fc->pump();
    s_fc->progress(&s_track.baseline);
    s_track.lastBloatIndex = s_track.baseline.bloatIndex;
    s_track.lastTime = s_track.lastCommitTime = s_fc->nowMs();
    // Points at an empty slot, so the first byte received exceeds it and makes a sample.
    s_track.newest = SAMPLES - 1;
    s_track.next = 0;
}

void ITrackEnd() {
    // Turning auto-commit on commits what is pending.
    s_fc->setAutoCommit(true);
    // Only the flags are cleared: the baseline stays, and byte counts are still measured from it
    // until the next ITrackBegin.
    s_track.flags = 0;
}

uint32_t ITrackGetProgress(const FcProgress &p) {
    Tracker &t = s_track;
    // While held or waiting, the last value is repeated, which keeps the bar from moving on
    // incomplete totals.
    if ((t.flags & TRACK_HOLD) || p.waiting)
        return t.progress;
    if (p.indexTotal == p.bloatIndex) {
        t.progress = DOWNLOAD_PROGRESS_DONE;
        return t.progress;
    }
    // Once done, progress stays done until a new ITrackBegin, even if more files are requested.
    if (t.progress == DOWNLOAD_PROGRESS_DONE)
        return t.progress;
    const FcProgress &b = t.baseline;
    uint32_t files = (p.downloadIndex - b.downloadIndex) - (p.satisfiedIndex - b.satisfiedIndex);
    uint64_t avg = AVG_PRIOR;
    if (files) {
        avg = (p.totalBytes - b.totalBytes - p.currentBytes) / files;
        if (files < 32)
            avg = (int64_t(files) * (int64_t(avg) - AVG_PRIOR) + 491520) >> 5;
    }
    uint32_t downloadingFile = (p.indexTotal != p.downloadIndex && p.currentTotal != 0) ? 1 : 0;
    // A record that contradicts itself is the file client's fault: give no
    // progress for it rather than ending the process.
    if (p.downloadIndex + downloadingFile > p.indexTotal)
        return t.progress;
    uint32_t now = s_fc->nowMs();
    uint32_t steps = (now - t.lastTime) / 10;
    uint32_t expanded = p.bloatIndex - t.lastBloatIndex;
    // Up to one file per 10 ms counts as real work. The excess is treated as instant and left out
    // of the cap: 50 files in 30 ms add 47.
    if (steps < expanded)
        t.instantCount += expanded - steps;
    t.lastBloatIndex = p.bloatIndex;
    t.lastTime = now;
    int64_t n = int64_t(p.indexTotal) - t.instantCount - b.bloatIndex;
    int64_t cap = DOWNLOAD_PROGRESS_DONE;
    // Limits progress to the share of files expanded, counting one extra and rounding: 49 of 100
    // with none instant gives (50 * 4096 + 50) / 100 = 2048.
    if (n > 0)
        cap = ((int64_t(p.bloatIndex) - t.instantCount - b.bloatIndex + 1) * 4096 + n / 2) / n;
    uint32_t received = p.totalBytes - b.totalBytes;
    // Each step is bought with received bytes at the price of the estimated remainder spread over
    // the steps left. With 409500 bytes remaining at progress 0 a step costs 100, so 50000
    // uncredited bytes buy 500 steps if the cap allows. Stopping at 4095 keeps left above zero.
    while (t.progress < cap && t.progress < 4095) {
        uint64_t remaining = uint64_t(received - t.creditedBytes) +
                             (p.currentTotal > p.currentBytes ? p.currentTotal - p.currentBytes : 0) +
                             uint64_t(p.indexTotal - p.downloadIndex - downloadingFile) * avg +
                             (p.downloadIndex + downloadingFile == p.indexTotal ? 0 : 131072);
        uint64_t left = 4095 - t.progress;
        uint64_t stepBytes = (remaining + left - 1) / left;
        if (uint64_t(received - t.creditedBytes) < stepBytes)
            break;
        ++t.progress;
        t.creditedBytes += uint32_t(stepBytes);
    }
    return t.progress;
}

uint32_t TrackSpeed(uint32_t now) {
    const Tracker &t = s_track;
    uint64_t bytesSum = 0, timeSum = 0;
    uint32_t pairs = 0;
    // Starts at next, the oldest slot once the ring is full, and compares neighbours. Empty slots
    // hold zero bytes and are skipped, so at least two samples are needed for a speed.
    for (uint32_t k = 0; k + 1 < SAMPLES; ++k) {
        const Sample &a = t.samples[(t.next + k) % SAMPLES];
        const Sample &b = t.samples[(t.next + k + 1) % SAMPLES];
        if (!a.bytes)
            continue;
        bytesSum += b.bytes - a.bytes;
        timeSum += b.ms - a.ms;
        ++pairs;
    }
    if (!pairs)
        return 0;
    uint32_t sinceNewest = now - t.samples[t.newest].ms;
    uint64_t twiceMean = 2 * timeSum / pairs;
    // A stall lowers the speed once it outlasts twice the mean gap. Two gaps totalling 200 ms and
    // 2000 bytes give 10000 bytes per second, but 500 ms after the newest sample the time becomes
    // 500 ms and the speed 4000.
    if (sinceNewest > twiceMean)
        timeSum += sinceNewest - twiceMean;
    if (!timeSum)
        return 0;
    return uint32_t((bytesSum * 1000 + timeSum / 2) / timeSum);
}

void ITrackGetStatus(uint32_t state, const FcProgress &p, DownloadStatus *out, uint32_t *progressOut) {
    Tracker &t = s_track;
    *out = DownloadStatus{};
    out->filesLeft = -1;
    if (s_disabled) {
        uint32_t v = (t.flags & TRACK_HOLD) ? 0 : 100;
        out->percent = out->changeCode = v;
        if (progressOut)
            *progressOut = v ? DOWNLOAD_PROGRESS_DONE : 0;
        out->phase = DOWNLOAD_PHASE_DONE;
        return;
    }
    uint32_t now = s_fc->nowMs();
    // Auto-commit is off during tracking, so pending data is committed here about every five
    // seconds. The unsigned difference still works when the clock wraps.
    if (now - t.lastCommitTime > 4999) {
        // Turning auto-commit off again commits what is pending.
        s_fc->setAutoCommit(false);
        t.lastCommitTime = now;
    }
    uint32_t progress = ITrackGetProgress(p);
    if (progressOut)
        *progressOut = progress;
    // Rounds down: 4095 gives 99, so unfinished work does not show 100.
    out->percent = (progress * 100) >> 12;
    uint32_t received = p.totalBytes - t.baseline.totalBytes;
    // Samples only when the total grows, so a stall leaves the newest time old for TrackSpeed to
    // notice.
    if (received > t.samples[t.newest].bytes) {
        t.samples[t.next] = Sample{received, now};
        t.newest = t.next;
        t.next = (t.next + 1) % SAMPLES;
    }
    switch (state) {
    case FILECLI_STATE_LOOKUP:
    case FILECLI_STATE_CONNECTING:
        out->phase = DOWNLOAD_PHASE_CONNECTING;
        break;
    case FILECLI_STATE_CONNECTED:
    case FILECLI_STATE_DONE:
        if (p.indexTotal != p.downloadIndex)
            out->phase = DOWNLOAD_PHASE_DOWNLOADING;
        else if (p.indexTotal != p.bloatIndex)
            out->phase = DOWNLOAD_PHASE_DECOMPRESSING;
        else
            out->phase = progress == DOWNLOAD_PROGRESS_DONE ? DOWNLOAD_PHASE_DONE : DOWNLOAD_PHASE_CONNECTING;
        out->bytes = received;
        out->speed = TrackSpeed(now);
        out->filesLeft = ((t.flags & TRACK_HOLD) || p.waiting) ? -1 : int32_t(p.indexTotal - p.bloatIndex);
        break;
    case FILECLI_STATE_NO_SERVER:
    case FILECLI_STATE_WRITE_FAILURE:
        out->phase = DOWNLOAD_PHASE_FAILED;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'state'");
    }
    // One number for spotting a changed status. The progress part keeps whole percents in the top
    // seven bits: 2048 * 819200 is 50 * 2^25. The parts are summed, so different statuses can
    // share a code.
    out->changeCode = out->phase * 0x400000u + ((progress * 819200u) & 0xFE000000u) + out->bytes + out->speed +
                      uint32_t(out->filesLeft);
}

void RunCallbacks(TArray<DownloadProc> *set) {
    // Taken out first: a callback may register again.
    TArray<DownloadProc> procs;
    procs.AddArray(*set);
    set->Free();
    // Runs from last to first, which for sets filled by AddProc means descending address, not
    // order of registration.
    for (uint32_t i = procs.Count(); i-- > 0;)
        procs[i]();
    procs.Free();
}

uint32_t PollProgress(FcProgress *p) {
    // Batched ids must reach the client first, or the counts could look complete while files still
    // wait here.
    DownloadFlushBatch();
    s_fc->pump();
    uint32_t state = s_fc->progress(p);
    if (p->downloadIndex == p->indexTotal) {
        s_busy = false;
        RunCallbacks(&s_downloaded);
        if (state == FILECLI_STATE_DONE) {
            // With everything finished there is nothing left to cancel, but while paused the lists
            // hold parked requests that unpausing must send.
            if (!s_paused) {
                FreeList(&s_cancelable);
                FreeList(&s_extra);
            }
            RunCallbacks(&s_completed);
        }
    }
    return state;
}

// Keeps the set sorted by address through a binary search, so registering the same callback twice
// has no effect and RemoveProc can stop at its first match.
void AddProc(TArray<DownloadProc> *set, DownloadProc proc) {
    uint32_t lo = 0, hi = set->Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if ((*set)[mid] == proc)
            return;
        if (reinterpret_cast<uintptr_t>((*set)[mid]) < reinterpret_cast<uintptr_t>(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    *set->Insert(lo) = proc;
}

void RemoveProc(TArray<DownloadProc> *set, DownloadProc proc) {
    for (uint32_t i = 0; i < set->Count(); ++i) {
        if ((*set)[i] == proc) {
            set->Delete(i);
            return;
        }
    }
}

void RequestManifest(uint32_t manifest, uint32_t flags) {
    uint32_t count = 0;
    const uint32_t *ids = ConstManifestGet(manifest, &count);
    DownloadRequestFiles(count, ids, flags);
}

}  // namespace

bool DownloadRun(bool installMode, bool imageFlag, bool discFlag, uint32_t installerArg, bool fqdnFlag) {
    ASSERTMSG(PropContextGet() != nullptr, "!PropIsDefault()");
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    if (s_disabled)
        return true;
    // The client is started before DownloadSetMode, which calls into it.
    s_fc->start(DownloadArchiveGetInterface(), fqdnFlag ? 1 : 0);
    DownloadSetMode(0);
    return DownloadSplashRun(installMode, imageFlag, discFlag, installerArg);
}

void DownloadCloseProgress() { DownloadProgressDestroy(); }

void DownloadRequestsShutdown() {
    s_fc->stop();
    FreeList(&s_cancelable);
    FreeList(&s_extra);
    s_batch.Free();
    s_completed.Free();
    s_downloaded.Free();
}

bool DownloadPump() {
    DownloadFlushBatch();
    return s_fc->pump();
}

void DownloadRequestFiles(uint32_t count, const uint32_t *fileIds, uint32_t flags) {
    if (count && !s_disabled) {
        // A batch has a single flags value, so a request with other flags first sends out the old
        // batch.
        if (s_batch.Count() && (s_mode == 0 || flags != s_batchFlags))
            DownloadFlushBatch();
        if (s_mode) {
            s_batch.AddRange(fileIds, count);
            s_batchFlags = flags;
            return;
        }
        uint32_t taskId = Issue(count, fileIds, flags);
        Remember(count, fileIds, flags, taskId);
    }
    // Reached in mode 0, and also with no files or while disabled, so the hold is still released.
    // A batched request returns earlier, and its hold lasts until DownloadFlushBatch issues it.
    if (flags & DOWNLOAD_FLAG_TRACK_START)
        s_track.flags &= ~TRACK_HOLD;
}

void DownloadFlushBatch() {
    if (!s_batch.Count())
        return;
    uint32_t flags = s_batchFlags;
    uint32_t taskId = Issue(s_batch.Count(), s_batch.Ptr(), flags);
    Remember(s_batch.Count(), s_batch.Ptr(), flags, taskId);
    s_batch.Clear();
    if (flags & DOWNLOAD_FLAG_TRACK_START)
        s_track.flags &= ~TRACK_HOLD;
}

void DownloadCancelAll() {
    // Turns a cancelable batch into remembered tasks so that the lists below cover it; a batch
    // that is not cancelable is simply issued.
    DownloadFlushBatch();
    CancelList(&s_cancelable);
    CancelList(&s_extra);
    FreeList(&s_cancelable);
    FreeList(&s_extra);
}

void DownloadSetEnabled(bool enabled) {
    s_disabled = !enabled;
    if (!enabled) {
        // Batched ids would otherwise be issued while disabled.
        s_batch.Clear();
        // Drops the records without cancelling their tasks. Empty lists also mean that unpausing
        // cannot reach the enabled assertion in Issue.
        FreeList(&s_cancelable);
        FreeList(&s_extra);
    }
}

bool DownloadIsEnabled() { return !s_disabled; }
bool DownloadIsBusy() { return s_busy; }

void DownloadSetMode(uint32_t mode) {
    static const uint32_t s_fcMode[] = {1, 0x40000002, 0x40000002, 1, 0xC0000002};
    ASSERTMSG(mode < 5, "No valid case for switch variable 'mode'");
    // Sends the batch while the client is still in the old mode.
    DownloadFlushBatch();
    s_mode = mode;
    s_fc->setMode(s_fcMode[mode]);
}

void DownloadSetPaused(bool paused) {
    // Must be set before the loop: on unpausing, Issue would otherwise still refuse these
    // cancelable requests.
    s_paused = paused;
    TArray<Request *> *lists[] = {&s_cancelable, &s_extra};
    for (TArray<Request *> *list : lists) {
        for (uint32_t i = 0; i < list->Count();) {
            Request *r = (*list)[i];
            if (paused) {
                uint32_t state = r->taskId == NOT_ISSUED ? 0 : s_fc->state(r->taskId);
                if (r->taskId != NOT_ISSUED && state >= FILECLI_STATE_DONE) {
                    r->ids.Free();
                    delete r;
                    list->Delete(i);
                    // No increment here, because another entry now sits at index i.
                    continue;
                }
                if (r->taskId != NOT_ISSUED) {
                    s_fc->cancel(r->taskId);
                    r->taskId = NOT_ISSUED;
                }
            } else {
                r->taskId = Issue(r->ids.Count(), r->ids.Ptr(), r->flags);
            }
            ++i;
        }
    }
}

void DownloadCallWhenDone(DownloadProc proc, bool completed) {
    // Flushing sets s_busy if anything was batched; otherwise the callback could run at once,
    // ahead of those files.
    DownloadFlushBatch();
    if (!s_busy) {
        proc();
        return;
    }
    AddProc(completed ? &s_completed : &s_downloaded, proc);
}

void DownloadCancelCallback(DownloadProc proc) {
    DownloadFlushBatch();
    RemoveProc(&s_completed, proc);
    RemoveProc(&s_downloaded, proc);
}

void DownloadRequestExtraManifests() {
    CancelList(&s_extra);
    FreeList(&s_extra);
    RequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    // The extra flag is required as well as a list choice: Issue asserts that low-priority
    // requests are cancelable.
    RequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequestManifest1() {
    CancelList(&s_extra);
    FreeList(&s_extra);
    // Flags of 0 leave this request unremembered, so later calls that cancel the extra list do not
    // touch it.
    RequestManifest(1, 0);
}

void DownloadTrackBegin(bool hold, bool loadingScreen) {
    // Issues the batch before the baseline is taken.
    DownloadFlushBatch();
    ITrackBegin(hold, loadingScreen);
}

void DownloadTrackEnd() { ITrackEnd(); }

bool DownloadIsLoadingScreenActive() { return ITrackIsLoadingScreenActive(); }

void DownloadGetProgressBytes(uint32_t *bytes) {
    FcProgress p{};
    uint32_t state = PollProgress(&p);
    *bytes = 0;
    if (state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_DONE)
        *bytes = p.totalBytes - s_track.baseline.totalBytes;
}

void DownloadGetStatus(DownloadStatus *status, uint32_t *progress) {
    FcProgress p{};
    uint32_t state = PollProgress(&p);
    ITrackGetStatus(state, p, status, progress);
}

// Resets requests, callbacks, mode and tracking so one test cannot affect the next; null restores
// the real client. Old tasks are not cancelled.
void DownloadTestSetFileClient(const DownloadFileClient *client) {
    FreeList(&s_cancelable);
    FreeList(&s_extra);
    s_batch.Free();
    s_completed.Free();
    s_downloaded.Free();
    s_fc = client ? client : &s_realClient;
    s_disabled = s_busy = s_paused = false;
    s_mode = 0;
    s_batchFlags = 0;
    s_track = Tracker{};
    s_track.newest = SAMPLES - 1;
}
