/*
 * Decodes MP3 data into device buffers on a background thread, which also refills streams and
 * fades buffers out. The start functions build a DecodeTask and queue it in s_run;
 * SndDecodeRunPass steps each queued task once and moves ended ones to s_finished, from where
 * SndDecodeCollect destroys them on its caller's thread. An owner holds a handle to a
 * CDecodeTaskRef, and that object and the task point at each other under s_lock. The owner polls
 * for the buffer with SndDecodePoll. Where both locks are needed, s_stepLock is taken before
 * s_lock.
 */
#include "engine/sound/sndthread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <time.h>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "engine/sound/dynmusic/dynmusic.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmain.h"

// Without the tag everything stays zero, so dataOffset 0 lets callers treat plain MP3 data the
// same way. The two trims sit at offsets 3 and 7, which are not aligned, hence memcpy.
SndAmpInfo SndDecodeReadAmp(const void *data, uint32_t bytes) {
    SndAmpInfo info{};
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The header is 11 bytes; shorter data cannot carry it.
    if (!p || bytes < 11 || memcmp(p, "AMP", 3) != 0)
        return info;
    memcpy(&info.startTrim, p + 3, 4);
    memcpy(&info.endTrim, p + 7, 4);
    info.dataOffset = 11;
    return info;
}

bool SndDecodeShouldStream(const void *data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_STREAM_MIN_BYTES)
        return false;
    if (flags & SND_DECODE_LOOP_BITS) {
        // A looping sound with trims must be decoded whole to loop seamlessly.
        SndAmpInfo amp = SndDecodeReadAmp(data, bytes);
        if (amp.startTrim || amp.endTrim)
            return false;
    }
    return true;
}

// Cuts samples off both ends in place. With trims of 100 and 50 and 2 bytes per sample, 200 bytes
// go from the front and 100 from the back, so 1000 bytes become 700. Trims that cover everything
// leave it empty.
void SndDecodeTrim(std::vector<uint8_t> *pcm, const SndAmpInfo &amp, uint32_t bytesPerSample) {
    // Widened to 64 bits, since a large trim times the sample size could overflow 32.
    uint64_t start = uint64_t(amp.startTrim) * bytesPerSample;
    uint64_t total = start + uint64_t(amp.endTrim) * bytesPerSample;
    if (!total)
        return;
    if (total >= pcm->size()) {
        pcm->clear();
        return;
    }
    size_t keep = pcm->size() - size_t(total);
    memmove(pcm->data(), pcm->data() + start, keep);
    pcm->resize(keep);
}

// False means only that the data could not be opened. A decoding error later on ends the loop and
// keeps what was decoded so far.
bool SndDecodeWhole(const void *data, uint32_t bytes, SndWaveFormat *format, std::vector<uint8_t> *pcm) {
    SndAmpInfo amp = SndDecodeReadAmp(data, bytes);
    const uint8_t *mp3 = static_cast<const uint8_t *>(data) + amp.dataOffset;
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    if (!Mp3Open(mp.get(), mp3, bytes - amp.dataOffset, format))
        return false;
    pcm->clear();
    pcm->reserve(size_t(bytes) * 2);
    for (;;) {
        size_t used = pcm->size();
        // The vector grows by the largest output of a call and is then cut back by the room left
        // unused: with 200 bytes of room over, it has grown by MP3_OUTPUT_BYTES - 200.
        pcm->resize(used + MP3_OUTPUT_BYTES);
        uint8_t *dst = pcm->data() + used;
        uint32_t room = MP3_OUTPUT_BYTES;
        int r = Mp3Decode(mp.get(), &dst, &room);
        pcm->resize(used + MP3_OUTPUT_BYTES - room);
        // A frame without samples (a reservoir underflow) ends decoding only
        // when the input is used up.
        if (r == 0 && mp->streamPos >= mp->inputBytes)
            break;
        if (r < 0)
            break;
    }
    SndDecodeTrim(pcm, amp, format->bitsPerSample / 8);
    return true;
}

// Always fills the whole count: what the data cannot supply becomes silence, and the result is
// then false. Mp3Decode itself moves dest forward and lowers count. Looping data is opened again
// from its start and goes on without a gap in the buffer.
bool SndStreamDecodeInto(Mp3Stream *mp, const void *data, uint32_t bytes, uint32_t flags, uint8_t *dest,
                         uint32_t count) {
    bool reopened = false;
    while (count) {
        uint8_t *before = dest;
        int r = Mp3Decode(mp, &dest, &count);
        if (r > 0) {
            // Output has come since the last reopening, so the data may be started over once more
            // at its next end.
            reopened = false;
            continue;
        }
        if (r == 0 && mp->streamPos < mp->inputBytes)
            continue;  // a frame without samples; more follow
        // The end of the data (or a frame too large for what is left, which
        // whole frames in a multiple-of-frame buffer never give).
        if (r == 0 && (flags & SND_DECODE_LOOP_BITS) && !reopened && before == dest) {
            SndAmpInfo amp = SndDecodeReadAmp(data, bytes);
            if (Mp3Open(mp, static_cast<const uint8_t *>(data) + amp.dataOffset, bytes - amp.dataOffset,
                        nullptr)) {
                // Data that decodes to nothing must not loop forever.
                reopened = true;
                continue;
            }
        }
        memset(dest, 0, count);
        return false;
    }
    return true;
}

// Works out how much of the ring may be overwritten: the space from the write offset forward to
// the play cursor, less a guard, in whole blocks. With 10000 bytes, writing at 8000 and playing at
// 3000, 5000 are free; a guard of 64 and blocks of 1000 would give 4000. Equal positions count as
// full, so the answer is 0.
uint32_t SndStreamRefillBytes(uint32_t writeOffset, uint32_t playCursor, uint32_t bufferBytes, uint32_t block) {
    if (!bufferBytes || !block)
        return 0;
    uint32_t free = playCursor >= writeOffset ? playCursor - writeOffset : bufferBytes - writeOffset + playCursor;
    if (free <= block + SND_STREAM_GUARD)
        return 0;
    uint32_t write = (free - SND_STREAM_GUARD) / block * block;
    return write > bufferBytes ? 0 : write;
}

namespace {

enum TaskKind { TASK_WHOLE, TASK_STREAM, TASK_FADE };

class CDecodeTaskRef;

struct DecodeTask {
    // Null once the owner has closed the handle, and from the start for fades, which have none.
    // Guarded by s_lock.
    CDecodeTaskRef *ref;
    TaskKind kind;
    uint32_t flags;
    // The task's own reference, released in Destroy; SndDecodePoll adds another for the owner.
    void *buffer;
    // Set after buffer and format are written, so a poll that sees it true may read them.
    std::atomic<bool> done{false};
    SndWaveFormat format{};
    uint32_t bufferBytes;
    CSndMeter *meter;
    // A stream with a completion set ends at its next step, and Destroy then calls it.
    SndDecodeDoneProc proc;
    void *param;
    // Whole decodes and streams.
    std::unique_ptr<Mp3Stream> mp;
    // Not copied: streams and whole decodes read the caller's memory while they run.
    const uint8_t *data;
    uint32_t size;
    SndAmpInfo amp;
    std::vector<uint8_t> pcm;
    // Next ring position to fill, kept below bufferBytes.
    uint32_t writeOffset;
    // Refills are whole multiples of this.
    uint32_t block;
    // Streams from the outside music library.
    uint32_t source;
    // Fades.
    uint32_t fadeMs;
    uint32_t startMs;
    int32_t startAttenuation;
};

std::mutex s_lock;
// Held by the thread while it steps a task: closing a task's handle waits
// for the step, so the owner may free the task's data once the close
// returns (the thread never takes it while holding s_lock).
std::mutex s_stepLock;
std::condition_variable s_wake;
// Remembers a wake-up under s_lock, so one sent while the thread is busy is not lost.
bool s_wakeSet;
std::list<DecodeTask *> s_run;
// Ended tasks whose owner may still have to poll for the result.
std::list<DecodeTask *> s_finished;
HExeThread s_decodeThread;
// The running thread's CPU clock, for measuring its load.
clockid_t s_cpuClock;
std::atomic<bool> s_cpuClockSet{false};
std::atomic<bool> s_running;
// Stopping destroys the tasks without telling their owners, which are going too.
bool s_stopping;
std::atomic<uint32_t> s_wholeCount;
uint32_t s_lastCollectMs;
bool s_collectedOnce;

class CDecodeTaskRef : public CHandleObject {
public:
    ~CDecodeTaskRef() override {
        // Same order as in a pass, where StepStream takes s_lock inside the step; the reverse
        // could deadlock.
        std::lock_guard<std::mutex> step(s_stepLock);
        std::lock_guard<std::mutex> hold(s_lock);
        if (m_task)
            m_task->ref = nullptr;
    }
    DecodeTask *m_task = nullptr;
};

const uint8_t *Mp3Data(const DecodeTask *t) {
    return t->data + t->amp.dataOffset;
}

// Cuts the owner's link first, so a later poll finds no task. The completion runs after the
// resources are released and with s_lock free, so it may itself call functions here that take that
// lock.
void Destroy(DecodeTask *t) {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (t->ref)
            t->ref->m_task = nullptr;
    }
    if (t->meter)
        SndMeterRelease(t->meter);
    if (t->buffer)
        SndDevice()->ReleaseSound(t->buffer);
    if (t->kind == TASK_WHOLE)
        --s_wholeCount;
    if (t->source)
        SndDynMusicStop(t->source);
    if (t->proc && !s_stopping)
        t->proc(t->param);
    delete t;
}

void Submit(DecodeTask *t) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_run.push_back(t);
    s_wakeSet = true;
    s_wake.notify_one();
}

HDecodeTask MakeHandle(DecodeTask *t) {
    auto *ref = new CDecodeTaskRef;
    ref->m_task = t;
    t->ref = ref;
    return HandleFromRec<HDecodeTask>(HandleCreate(ref, "HDecodeTask", HANDLE_KEY_DECODETASK, nullptr, nullptr));
}

// Decodes a limited number of frames per call and returns true while more remain, so a long file
// does not hold up refills of streams in the same queue.
bool StepWhole(DecodeTask *t) {
    uint32_t steps = SndGetDecodeSteps();
    for (uint32_t i = 0; i < steps; ++i) {
        size_t used = t->pcm.size();
        t->pcm.resize(used + MP3_OUTPUT_BYTES);
        uint8_t *dst = t->pcm.data() + used;
        uint32_t room = MP3_OUTPUT_BYTES;
        int r = Mp3Decode(t->mp.get(), &dst, &room);
        t->pcm.resize(used + MP3_OUTPUT_BYTES - room);
        // Goes on after a frame without samples while input remains. The end of input and an error
        // both fall through, and what was decoded becomes the buffer.
        if (r > 0 || (r == 0 && t->mp->streamPos < t->mp->inputBytes))
            continue;
        SndDecodeTrim(&t->pcm, t->amp, t->format.bitsPerSample / 8);
        t->bufferBytes = uint32_t(t->pcm.size());
        // Without any samples no buffer is made; done is still set, and the owner's poll gets
        // null.
        if (!t->pcm.empty())
            t->buffer = SndDevice()->CreateSound(t->flags, &t->format, t->bufferBytes, t->pcm.data());
        if (t->meter && !t->pcm.empty())
            SndMeterFeed(t->meter, reinterpret_cast<const int16_t *>(t->pcm.data()), t->bufferBytes);
        // Swapping with an empty vector gives the memory back, which clear would not.
        std::vector<uint8_t>().swap(t->pcm);
        t->done = true;
        return false;
    }
    return true;
}

// Fills all of count, with silence after the end, and returns whether more data follows. The meter
// is fed the silence too, so it keeps in step with the buffer.
bool Fill(DecodeTask *t, uint8_t *dest, uint32_t count) {
    bool more;
    if (t->source) {
        // A short answer means the library's stream has ended.
        uint32_t got = SndDynMusicGetData(t->source, dest, count);
        more = got == count;
        if (!more)
            memset(dest + got, 0, count - got);
    } else {
        more = SndStreamDecodeInto(t->mp.get(), t->data, t->size, t->flags, dest, count);
    }
    if (t->meter)
        SndMeterFeed(t->meter, reinterpret_cast<const int16_t *>(dest), count);
    return more;
}

bool OpenStream(DecodeTask *t) {
    CSndDevice *device = SndDevice();
    t->flags |= SND_FLAG_STREAMING;
    if (t->source) {
        // Four seconds in whole sample frames, refilled a hundredth at a time.
        if (!SndDynMusicGetFormat(t->source, &t->format) || !t->format.blockAlign)
            return false;
        // For 44100 Hz, stereo, 16 bits this gives 705600 bytes and a block of 7056.
        uint32_t bytes = uint32_t(uint64_t(t->format.avgBytesPerSec) * 4000 / 1000);
        t->bufferBytes = bytes / t->format.blockAlign * t->format.blockAlign;
        t->block = t->bufferBytes / 100;
        if (!t->block)
            return false;
    } else {
        if (!Mp3Open(t->mp.get(), Mp3Data(t), t->size - t->amp.dataOffset, &t->format))
            return false;
        // A block is one decoded frame, so offsets in the ring stay on frame boundaries.
        t->block = Mp3GetFrameBytes(t->format.samplesPerSec, t->format.channels, t->format.bitsPerSample / 8);
        t->bufferBytes = t->block * SND_STREAM_FRAMES;
    }
    t->buffer = device->CreateSound(t->flags, &t->format, t->bufferBytes, nullptr);
    if (!t->buffer)
        return false;
    if (t->meter)
        SndMeterInit(t->meter, &t->format, t->bufferBytes);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (device->Lock(t->buffer, 0, t->bufferBytes, &p1, &b1, &p2, &b2)) {
        bool more = Fill(t, static_cast<uint8_t *>(p1), b1);
        if (p2 && b2) {
            if (more)
                Fill(t, static_cast<uint8_t *>(p2), b2);
            else
                memset(p2, 0, b2);
        }
        device->Unlock(t->buffer, p1, b1, p2, b2);
    }
    // The whole ring has just been filled, so the next write belongs at its start, once the play
    // cursor has moved on.
    t->writeOffset = 0;
    return true;
}

// True keeps the stream in the queue, also when the position cannot be read this time; a failed
// lock ends it.
bool Refill(DecodeTask *t) {
    CSndDevice *device = SndDevice();
    uint32_t play = 0;
    if (!device->GetPlayPosition(t->buffer, &play))
        return true;
    uint32_t write = SndStreamRefillBytes(t->writeOffset, play, t->bufferBytes, t->block);
    if (!write)
        return true;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (!device->Lock(t->buffer, t->writeOffset, write, &p1, &b1, &p2, &b2))
        return false;
    bool more = Fill(t, static_cast<uint8_t *>(p1), b1);
    // The locked range may run past the ring's end and come in two parts: 4000 bytes at 8000 of
    // 10000 are 2000 at the end and 2000 at the start. If the data ended in the first part, the
    // second is only silenced.
    if (p2 && b2) {
        if (more)
            more = Fill(t, static_cast<uint8_t *>(p2), b2);
        else
            memset(p2, 0, b2);
    }
    device->Unlock(t->buffer, p1, b1, p2, b2);
    bool wrapped = t->writeOffset + write >= t->bufferBytes;
    t->writeOffset = (t->writeOffset + write) % t->bufferBytes;
    if (more || !wrapped)
        return true;
    // The data has ended and the silence behind it reaches the buffer end:
    // the buffer plays out once.
    device->StopLooping(t->buffer);
    return false;
}

bool StepStream(DecodeTask *t) {
    {
        // An owner that closed the handle may have freed the data.
        std::lock_guard<std::mutex> hold(s_lock);
        if (!t->ref)
            return false;
    }
    bool ok;
    if (t->buffer) {
        ok = Refill(t);
    } else {
        ok = OpenStream(t);
        // Set even when opening failed, so that the owner's poll returns with no buffer and does
        // not wait forever.
        t->done = true;
    }
    // A completion may have been set during the step, since that needs only s_lock; the stream
    // then ends here.
    std::lock_guard<std::mutex> hold(s_lock);
    return ok && t->ref && !t->proc;
}

// The factor falls evenly from 1 to 0: 250 ms into a fade of 1000 it is 0.75. Its attenuation is
// added to the starting one. The last step sets the factor 0 before the task ends, and a length of
// 0 gets there at once.
bool StepFade(DecodeTask *t) {
    uint32_t elapsed = ExeTimeGetMs() - t->startMs;
    float f = t->fadeMs ? 1.0f - float(elapsed) / float(t->fadeMs) : 0.0f;
    if (f < 0.0f)
        f = 0.0f;
    SndDevice()->SetVolume(t->buffer, SndVolumeToAttenuation(f) + t->startAttenuation);
    return f > 0.0f;
}

bool Step(DecodeTask *t) {
    switch (t->kind) {
    case TASK_WHOLE:
        return StepWhole(t);
    case TASK_STREAM:
        return StepStream(t);
    case TASK_FADE:
        return StepFade(t);
    }
    return false;
}

uint32_t Period(const DecodeTask *t) {
    switch (t->kind) {
    case TASK_WHOLE:
        return SND_DECODE_WHOLE_PERIOD_MS;
    case TASK_STREAM:
        return SND_DECODE_STREAM_PERIOD_MS;
    case TASK_FADE:
        return SND_DECODE_FADE_PERIOD_MS;
    }
    return SND_DECODE_INFINITE;
}

// Sleeps without a limit while there is nothing to do, otherwise for the shortest period among the
// tasks, and less if a submit wakes it. A failed device ends it.
uint32_t ThreadMain(ExeThread *) {
    if (pthread_getcpuclockid(pthread_self(), &s_cpuClock) == 0)
        s_cpuClockSet = true;
    uint32_t wait = SND_DECODE_INFINITE;
    while (s_running) {
        {
            std::unique_lock<std::mutex> hold(s_lock);
            if (wait == SND_DECODE_INFINITE)
                s_wake.wait(hold, [] { return s_wakeSet; });
            else
                s_wake.wait_for(hold, std::chrono::milliseconds(wait), [] { return s_wakeSet; });
            s_wakeSet = false;
        }
        if (!s_running)
            break;
        wait = SndDecodeRunPass();
        if (SndDevice()->HasFailed())
            break;
    }
    return 0;
}

DecodeTask *NewDecoderTask(TaskKind kind, const void *data, uint32_t bytes, uint32_t flags, CSndMeter *meter) {
    // Tasks may be made and run before the thread starts: the decoder's tables must be ready.
    Mp3Startup();
    auto *t = new DecodeTask{};
    t->kind = kind;
    t->flags = flags;
    t->meter = meter;
    t->data = static_cast<const uint8_t *>(data);
    t->size = bytes;
    t->amp = SndDecodeReadAmp(data, bytes);
    t->mp = std::make_unique<Mp3Stream>();
    return t;
}

}  // namespace

// Returns how long the caller may wait until the next pass, or infinite when no task remains in
// need of steps.
uint32_t SndDecodeRunPass() {
    size_t count;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        // The count is fixed beforehand, so tasks put back or newly submitted wait at the end for
        // the next pass and none is stepped twice.
        count = s_run.size();
    }
    uint32_t wait = SND_DECODE_INFINITE;
    for (size_t i = 0; i < count; ++i) {
        DecodeTask *t;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            if (s_run.empty())
                break;
            t = s_run.front();
            s_run.pop_front();
        }
        bool more;
        {
            // The step runs without s_lock, so submitting and polling need not wait for decoding.
            std::lock_guard<std::mutex> step(s_stepLock);
            more = Step(t);
        }
        std::lock_guard<std::mutex> hold(s_lock);
        if (more) {
            wait = Period(t) < wait ? Period(t) : wait;
            s_run.push_back(t);
        } else {
            s_finished.push_back(t);
        }
    }
    return wait;
}

void SndDecodeThreadStart() {
    Mp3Startup();
    SndDynMusicLoad();
    ASSERT(!s_decodeThread);
    s_running = true;
    s_decodeThread = ExeThreadCreate(ThreadMain, nullptr, u"DsDecodeThread");
}

void SndDecodeThreadStop() {
    if (s_decodeThread) {
        s_running = false;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            s_wakeSet = true;
            s_wake.notify_one();
        }
        // Cleared before the thread ends, because its CPU clock is of no use after that.
        s_cpuClockSet = false;
        // The thread must be gone before the lists are emptied: a task being stepped is in neither
        // list.
        ExeWaitAndCloseHandle(s_decodeThread);
        s_decodeThread = nullptr;
    }
    s_running = false;
    std::list<DecodeTask *> all;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        all.splice(all.end(), s_run);
        all.splice(all.end(), s_finished);
    }
    s_stopping = true;
    for (DecodeTask *t : all)
        Destroy(t);
    s_stopping = false;
    s_collectedOnce = false;
    // Comes after the tasks are destroyed, as that may still stop sources in the library.
    SndDynMusicUnload();
}

bool SndDecodeThreadIsRunning() {
    return s_running;
}

bool SndDecodeThreadCpuTime(uint64_t *ns) {
    timespec ts;
    if (!s_cpuClockSet || clock_gettime(s_cpuClock, &ts) != 0)
        return false;
    *ns = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    return true;
}

HDecodeTask SndDecodeStartWhole(const void *data, uint32_t bytes, uint32_t flags, CSndMeter *meter) {
    DecodeTask *t = NewDecoderTask(TASK_WHOLE, data, bytes, flags, meter);
    ++s_wholeCount;
    if (!Mp3Open(t->mp.get(), Mp3Data(t), bytes - t->amp.dataOffset, &t->format)) {
        // Nothing to decode: the task ends at its first step without a buffer.
        t->format = SndWaveFormat{1, 1, 22050, 44100, 2, 16, 0};
    }
    t->pcm.reserve(size_t(bytes) * 2);
    if (meter)
        SndMeterInit(meter, &t->format, bytes * 2);
    // The handle is made before the submit: once queued, the task belongs to the thread, and a
    // stream without a ref would end at its first step. The other start functions keep the same
    // order.
    HDecodeTask h = MakeHandle(t);
    Submit(t);
    return h;
}

HDecodeTask SndDecodeStartDynamic(uint32_t source) {
    ASSERTMSG(source, "m_context");
    auto *t = new DecodeTask{};
    t->kind = TASK_STREAM;
    t->flags = SND_FLAG_STREAMING;
    // The task takes over the source, and Destroy stops it.
    t->source = source;
    HDecodeTask h = MakeHandle(t);
    Submit(t);
    return h;
}

HDecodeTask SndDecodeStartStream(const void *data, uint32_t bytes, uint32_t flags, CSndMeter *meter) {
    DecodeTask *t = NewDecoderTask(TASK_STREAM, data, bytes, flags | SND_FLAG_STREAMING, meter);
    HDecodeTask h = MakeHandle(t);
    Submit(t);
    return h;
}

// False means not ready yet. True with a null buffer means there is none, and bytes and format are
// then left unwritten. Except for a stream that has its buffer, true also closes the handle, so
// the caller must not use it again.
bool SndDecodePoll(HDecodeTask task, void **buffer, uint32_t *bytes, SndWaveFormat *format) {
    ASSERTMSG(task, "handle");
    ASSERTMSG(format, "wfx");
    auto *ref = HandleGetObjectT<CDecodeTaskRef>(task, HANDLE_KEY_DECODETASK);
    DecodeTask *t;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        t = ref->m_task;
    }
    *buffer = nullptr;
    if (!t) {
        HandleClose(HandleToRec(task));
        return true;
    }
    if (!t->done)
        return false;
    bool keepsRunning = (t->flags & SND_FLAG_STREAMING) && t->buffer;
    if (t->buffer) {
        // The caller gets a reference of its own, as the task drops its one when it is destroyed.
        SndDevice()->AddRefSound(t->buffer);
        *buffer = t->buffer;
        *bytes = t->bufferBytes;
        *format = t->format;
    }
    if (!keepsRunning)
        HandleClose(HandleToRec(task));
    return true;
}

// If the task is already gone, the completion runs at once on the calling thread, outside the
// lock; otherwise it runs when the task is destroyed.
void SndDecodeSetCompletion(HDecodeTask task, SndDecodeDoneProc proc, void *param) {
    auto *ref = HandleGetObjectT<CDecodeTaskRef>(task, HANDLE_KEY_DECODETASK);
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (ref->m_task) {
            ref->m_task->proc = proc;
            ref->m_task->param = param;
            return;
        }
    }
    if (proc)
        proc(param);
}

void SndDecodeFadeOut(void *buffer, uint32_t fadeMs, int32_t startAttenuation) {
    ASSERTMSG(buffer, "buffer");
    // Keeps the buffer for the length of the fade, even if the sound that owned it lets go
    // meanwhile.
    SndDevice()->AddRefSound(buffer);
    auto *t = new DecodeTask{};
    t->kind = TASK_FADE;
    t->buffer = buffer;
    t->fadeMs = fadeMs;
    t->startMs = ExeTimeGetMs();
    t->startAttenuation = startAttenuation;
    Submit(t);
}

// Does nothing if called again within a stream period; the signed difference allows for a wrapping
// clock. Ended tasks with an open handle and no completion stay for their owner to poll.
void SndDecodeCollect(uint32_t nowMs) {
    if (s_collectedOnce && int32_t(nowMs - s_lastCollectMs) < int32_t(SND_DECODE_STREAM_PERIOD_MS))
        return;
    s_collectedOnce = true;
    s_lastCollectMs = nowMs;
    std::list<DecodeTask *> dead;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        for (auto it = s_finished.begin(); it != s_finished.end();) {
            if (!(*it)->ref || (*it)->proc) {
                dead.push_back(*it);
                it = s_finished.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock, since Destroy takes s_lock itself and the mutex is not recursive.
    for (DecodeTask *t : dead)
        Destroy(t);
}

uint32_t SndDecodeWholeCount() {
    return s_wholeCount;
}
