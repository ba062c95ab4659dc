/*
 * Plays mixed blocks through the queue of a PCM device and records from another into a ring in
 * memory. WasapiOpen builds the stream, fills the queue with silence and ties it to a timer feed,
 * which from WasapiStart on works through the cursor, lock and unlock functions; the unlock is the
 * step that writes to the device. Recording runs apart from this, on a thread that drains the
 * capture device while callers read its cursor and lock parts of the ring. The stream hangs on
 * pluginData, while the device lists and the capture pointer lie behind the SonoOutput object.
 * WasapiClose ends both directions and has the device lists read afresh next time.
 */
#include "Sono/win32/src/sono_output_wasapi.h"

#include <cstring>
#include <new>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/win32/src/sono_output_wasapi_shared.h"
#include "Sono/win32/src/sono_pcm.h"

// The open render stream.
struct WasapiStream {
    // Keeps a pointer back to this stream, so the feed has to be stopped before the stream is
    // freed.
    OutputTimerFeed feed;
    const SonoPcmOps *ops;
    // Null while no device is open; the stream functions and FreeRender test it before they use
    // the device.
    void *pcm;
    bool exclusive;
    bool started;
    bool restart;  // prepared again after running dry: start with the next block
    uint32_t ringFrames;  // blockLength x blockCount: the span the cursor wraps in
    // Runs on across underruns and is not reduced to the ring, so the play cursor can be derived
    // from it at any time.
    uint64_t written;     // frames handed to the device
    uint8_t *block;       // what LockRange gives out
    // Size of block, and so the largest length a lock can grant.
    uint32_t blockBytes;
    uint32_t frameBytes;
};

namespace {

// Answers -EINVAL from the device in WasapiOpen, so that a refused format can be told from a
// device that would not open.
constexpr SonoResult kFormatRefused = 59;

// The device lists live in the output object itself, behind its base, so
// that listing before an open leaves nothing to free.
using WasapiLists = SonoPcmDeviceLists;

// Rounded up to a multiple of 16 to keep the lists aligned: an object of 100 bytes would put them
// at 112.
constexpr size_t kListsOffset = (sizeof(SonoOutput) + 15) & ~size_t(15);

// The capture stream drained into a ring of our own by a periodic thread.
struct WasapiCapture {
    const SonoPcmOps *ops;
    void *pcm;
    SonoThread timer;
    // Held while the timer thread drains the device and while the cursor is read.
    HSonoLock lock;
    uint8_t *ring;
    uint8_t *packet;  // one read of device frames
    uint32_t ringFrames;
    uint32_t frameBytes;  // of the sound
    uint32_t deviceFrameBytes;
    uint32_t packetFrames;
    // Frame index of the next write, from 0 to ringFrames - 1.
    uint32_t writePos;
    // The sound is mono but the device opened in stereo only, so a device frame is twice as long
    // as a ring frame.
    bool monoFromStereo;
};

WasapiLists *Lists(SonoOutputState *state) {
    return reinterpret_cast<WasapiLists *>(reinterpret_cast<uint8_t *>(state->instance) + kListsOffset);
}

WasapiStream *Render(SonoOutputState *state) {
    return static_cast<WasapiStream *>(state->pluginData);
}

// Gives a reference to the pointer slot behind the lists, so callers can both read and replace it.
// The slot must be null before the first recording, because WasapiRecordStop takes any other value
// for a live capture.
WasapiCapture *&Capture(SonoOutputState *state) {
    static_assert(sizeof(void *) == 8);
    return *reinterpret_cast<WasapiCapture **>(reinterpret_cast<uint8_t *>(state->instance) + kListsOffset +
                                                 ((sizeof(WasapiLists) + 15) & ~size_t(15)));
}

SonoResult WasapiEnumerate(SonoOutputState *state) {
    SonoOutput *output = state->instance;
    // The lists are read once and kept until WasapiClose clears the flag, so device indices keep
    // their meaning in between.
    if (output->driversRead)
        return SONO_RESULT_OK;
    SonoPcmReadDeviceLists(Lists(state));
    output->driversRead = true;
    return SONO_RESULT_OK;
}

// 32-bit FNV-1a over the bytes of the device id. The same id string gives the same number even if
// the device moves to another index.
uint32_t IdOf(const char *id) {
    uint32_t h = 2166136261u;
    for (const char *p = id; *p; ++p)
        h = (h ^ uint8_t(*p)) * 16777619u;
    return h;
}

// Also takes a stream that WasapiOpen left half built, which is why pcm may be null. The object
// was placed in SONO_CALLOC memory, so its destructor is called by hand before the memory goes
// back.
void FreeRender(WasapiStream *render) {
    if (render->pcm)
        render->ops->close(render->pcm);
    SONO_FREE(render->block);
    render->~WasapiStream();
    SONO_FREE(render);
}

// Reads until the device has nothing more to give, copying each packet into the ring and
// overwriting the oldest frames once the ring is full. RecordTick calls it with the lock held,
// since it moves writePos.
SonoResult WasapiCaptureDrain(WasapiCapture *capture) {
    for (;;) {
        const int64_t ready = capture->ops->avail(capture->pcm);
        if (ready < 0) {
            // A lost device ends the drain. Any other error is met by preparing and starting the
            // stream again, after which the loop asks for the frame count anew.
            if (SonoPcmIsLost(ready) || capture->ops->prepare(capture->pcm) < 0 || capture->ops->start(capture->pcm) < 0)
                return WASAPI_RESULT_DEVICE_FAILED;
            continue;
        }
        if (ready == 0)
            return SONO_RESULT_OK;
        // The packet buffer holds packetFrames at most; whatever is left is fetched on the next
        // round.
        const uint32_t want = uint64_t(ready) < capture->packetFrames ? uint32_t(ready) : capture->packetFrames;
        const int64_t got = capture->ops->read(capture->pcm, capture->packet, want);
        if (got < 0)
            return got == -11 ? SONO_RESULT_OK : WASAPI_RESULT_DEVICE_FAILED;  // -EAGAIN: nothing after all
        if (got == 0)
            return SONO_RESULT_OK;
        // Source and ring advance by their own frame sizes. With 16-bit mono from a stereo device,
        // 2 bytes are copied and src moves on by 4, which skips the second channel.
        const uint8_t *src = capture->packet;
        for (uint32_t i = 0; i < uint32_t(got); ++i) {
            // Mono from a stereo device keeps the first channel of every frame.
            std::memcpy(capture->ring + size_t(capture->writePos) * capture->frameBytes, src, capture->frameBytes);
            src += capture->deviceFrameBytes;
            if (++capture->writePos >= capture->ringFrames)
                capture->writePos = 0;
        }
    }
}

SonoResult RecordTick(void *user) {
    auto *capture = static_cast<WasapiCapture *>(user);
    SonoCritEnter(capture->lock);
    if (capture->pcm)
        WasapiCaptureDrain(capture);  // a failing device leaves the ring as it is
    SonoCritLeave(capture->lock);
    return SONO_RESULT_OK;
}

// The timer thread must not be running any more, as it uses all that is freed here. The lock may
// still be null when WasapiRecordStart failed early.
void FreeCapture(WasapiCapture *capture) {
    if (capture->pcm)
        capture->ops->close(capture->pcm);
    if (capture->lock)
        SonoCritDestroy(capture->lock);
    SONO_FREE(capture->ring);
    SONO_FREE(capture->packet);
    capture->~WasapiCapture();
    SONO_FREE(capture);
}

}  // namespace

// Room for the SonoOutput, the lists and the capture pointer, laid out as Lists and Capture
// expect; the three have to be changed together.
int32_t WasapiStateSize() {
    return int32_t(kListsOffset + ((sizeof(WasapiLists) + 15) & ~size_t(15)) + sizeof(void *));
}

WasapiStream *WasapiStreamOf(SonoOutputState *state) {
    return Render(state);
}

SonoResult WasapiCountDrivers(SonoOutputState *state, int32_t *outCount) {
    WasapiEnumerate(state);
    return SonoPcmCountDevices(Lists(state), false, outCount);
}

SonoResult WasapiDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength, uint32_t *outId) {
    WasapiEnumerate(state);
    const WasapiLists *lists = Lists(state);
    if (id < 0 || id >= lists->renderCount)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoCopyName(lists->render[id].name, name, nameLength);
    if (outId)
        *outId = IdOf(lists->render[id].id);
    return SONO_RESULT_OK;
}

SonoResult WasapiDriverName(SonoOutputState *state, int32_t id, char *name, int32_t nameLength) {
    return WasapiDriverInfo(state, id, name, nameLength, nullptr);
}

SonoResult WasapiDriverCapsRates(SonoOutputState *state, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                 int32_t *outMaxRate, int32_t *outSpeakerMode) {
    WasapiEnumerate(state);
    const WasapiLists *lists = Lists(state);
    if (id < 0 || id >= lists->renderCount)
        return SONO_RESULT_BAD_ARGUMENT;
    const SonoPcmOps *ops = SonoPcmGetOps();
    // The open call may change config.rate to what the device runs at, and that rate is what gets
    // reported below.
    SonoPcmConfig config{SONO_FORMAT_PCM16, 2, 48000, false, 0, 0};
    void *pcm = nullptr;
    if (ops->open(&pcm, lists->render[id].id, false, &config) < 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // Closed before the second probe, so that the device is not held by the first one when it is
    // opened with six channels.
    ops->close(pcm);
    SonoPcmConfig wide{SONO_FORMAT_PCM16, 6, config.rate, false, 0, 0};
    const bool surround = ops->open(&pcm, lists->render[id].id, false, &wide) >= 0;
    if (surround)
        ops->close(pcm);
    if (outCaps)
        *outCaps = surround ? 0xFC : 0xF8;
    // Minimum and maximum are the same value, the one rate found by the stereo probe.
    if (outMinRate)
        *outMinRate = int32_t(config.rate);
    if (outMaxRate)
        *outMaxRate = int32_t(config.rate);
    if (outSpeakerMode)
        *outSpeakerMode = surround ? 5 : 2;
    return SONO_RESULT_OK;
}

SonoResult WasapiOpen(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t channels,
                      int32_t *format, int32_t *speakerMode, uint32_t blockLength, int32_t blocks, void *) {
    if (!rate || !format || channels <= 0 || blockLength == 0 || blocks <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = WasapiEnumerate(state);
    if (r != SONO_RESULT_OK)
        return r;
    const WasapiLists *lists = Lists(state);
    if (lists->renderCount == 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // An index out of range falls back to the first device here, whereas WasapiRecordStart refuses
    // it.
    if (driver < 0 || driver >= lists->renderCount)
        driver = 0;
    int32_t bits = 0;
    r = SonoFormatBits(*format, &bits);
    if (r != SONO_RESULT_OK)
        return r;
    // A mode of 0 is left alone; any other is matched to the channel count.
    if (speakerMode && *speakerMode != 0)
        *speakerMode = SonoSpeakerModeOfChannels(channels, *speakerMode);

    void *memory = SONO_CALLOC(sizeof(WasapiStream));
    if (!memory)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *render = new (memory) WasapiStream();
    render->ops = SonoPcmGetOps();
    render->exclusive = (flags & WASAPI_FLAG_EXCLUSIVE) != 0;
    // A whole number of blocks, so that the cursor and the feed's block index wrap at the same
    // point.
    render->ringFrames = blockLength * uint32_t(blocks);
    SonoPcmConfig config{*format, channels, uint32_t(*rate), false, render->ringFrames, blockLength};
    const int32_t err = render->ops->open(&render->pcm, lists->render[driver].id, false, &config);
    if (err < 0) {
        // The open failed, so there is no device for FreeRender to close.
        render->pcm = nullptr;
        FreeRender(render);
        return err == -22 ? kFormatRefused : SONO_RESULT_OUTPUT_INIT_FAILED;  // -EINVAL
    }
    // The device may run at its own rate; the mix follows it.
    *rate = int32_t(config.rate);
    // 16-bit stereo gives 4 bytes a frame, and a block of 1024 frames then takes 4096 bytes.
    render->frameBytes = uint32_t(bits / 8 * channels);
    render->blockBytes = render->frameBytes * blockLength;
    render->block = static_cast<uint8_t *>(SONO_CALLOC(render->blockBytes));
    if (!render->block) {
        FreeRender(render);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    // The queue starts full of silence, so the first blocks mixed go after it.
    const uint32_t prime = config.bufferFrames < render->ringFrames ? config.bufferFrames : render->ringFrames;
    // Writes the zeroed block until the smaller of device buffer and ring is filled. For 3000
    // frames and blocks of 1024 the writes are 1024, 1024 and 952. They count as written, so the
    // cursor starts near 0. A write that takes nothing ends the loop without failing the open.
    for (uint32_t done = 0; done < prime;) {
        const uint32_t n = prime - done < blockLength ? prime - done : blockLength;
        const int64_t w = render->ops->write(render->pcm, render->block, n);
        if (w <= 0)
            break;
        done += uint32_t(w);
        render->written += uint64_t(w);
    }
    WasapiFeedSetUp(&render->feed, render, state, blockLength, blocks, *rate, channels, *format);
    state->pluginData = render;
    return SONO_RESULT_OK;
}

// Works out the position from frames written minus frames still queued, reduced to the ring. An
// underrun is repaired on the way by preparing the device, which then waits for WasapiStreamUnlock
// to start it.
SonoResult WasapiStreamPlayCursor(WasapiStream *render, uint32_t *outSamples) {
    if (!outSamples || !render->pcm)
        return SONO_RESULT_BAD_ARGUMENT;
    int64_t queued = render->ops->delay(render->pcm);
    if (queued < 0) {
        if (SonoPcmIsLost(queued))
            return WASAPI_RESULT_DEVICE_FAILED;
        // Ran dry: start over from an empty queue.
        if (render->ops->prepare(render->pcm) < 0)
            return WASAPI_RESULT_DEVICE_FAILED;
        render->restart = true;
        queued = 0;
    }
    // The device may report more delay than was written; without this limit the unsigned
    // subtraction below would wrap to a huge number.
    if (uint64_t(queued) > render->written)
        queued = int64_t(render->written);
    // With 10240 frames written, 3072 queued and a ring of 4096, 7168 have been played and the
    // cursor stands at 3072.
    const uint64_t played = render->written - uint64_t(queued);
    const uint32_t samples = uint32_t(played % render->ringFrames);
    *outSamples = samples;
    // Nothing is queued any more, so the feed is moved to the block after the cursor.
    if (queued == 0)
        WasapiFeedRestart(&render->feed, samples);
    return SONO_RESULT_OK;
}

// Hands out the stream's one block buffer if the device has room for length bytes. No room is not
// an error: the result is OK with a null pointer and length 0, so callers must check these and not
// the result alone.
SonoResult WasapiStreamLock(WasapiStream *render, uint32_t length, void **p1, uint32_t *l1) {
    *p1 = nullptr;
    *l1 = 0;
    if (!render->pcm)
        return SONO_RESULT_BAD_ARGUMENT;
    int64_t space = render->ops->avail(render->pcm);
    if (space < 0) {
        if (SonoPcmIsLost(space) || render->ops->prepare(render->pcm) < 0)
            return WASAPI_RESULT_DEVICE_FAILED;
        // A prepared device does not run yet; the flag makes the next unlock start it once a block
        // is in the queue.
        render->restart = true;
        space = render->ops->avail(render->pcm);
        if (space < 0)
            return WASAPI_RESULT_DEVICE_FAILED;
    }
    const uint32_t samples = render->frameBytes ? length / render->frameBytes : 0;
    // A block that fits exactly in the free space is taken.
    if (samples == 0 || length > render->blockBytes || uint64_t(samples) > uint64_t(space))
        return SONO_RESULT_OK;
    *p1 = render->block;
    *l1 = length;
    return SONO_RESULT_OK;
}

// Writes the block filled since the lock to the device. A length below one frame writes nothing
// and still returns OK.
SonoResult WasapiStreamUnlock(WasapiStream *render, uint32_t l1) {
    if (!render->pcm)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint32_t frames = render->frameBytes ? l1 / render->frameBytes : 0;
    if (frames == 0)
        return SONO_RESULT_OK;
    int64_t w = render->ops->write(render->pcm, render->block, frames);
    if (w == -32 && render->ops->prepare(render->pcm) >= 0) {  // -EPIPE: underrun, start again
        render->restart = true;
        w = render->ops->write(render->pcm, render->block, frames);
    }
    if (w < 0)
        return WASAPI_RESULT_DEVICE_FAILED;
    // Counts the frames the device really took, since the cursor is derived from this total.
    render->written += uint64_t(w);
    // The start comes after the write, so the device has frames to play. Before WasapiStart the
    // flag just stays set.
    if (render->started && render->restart) {
        if (render->ops->start(render->pcm) < 0)
            return WASAPI_RESULT_DEVICE_FAILED;
        render->restart = false;
    }
    return SONO_RESULT_OK;
}

SonoResult WasapiStart(SonoOutputState *state) {
    WasapiStream *render = Render(state);
    if (!render)
        return SONO_RESULT_NOT_INITIALISED;
    // Set before the timer thread exists: only that thread reads it then.
    render->started = true;
    if (render->ops->start(render->pcm) < 0) {
        render->started = false;
        return WASAPI_RESULT_DEVICE_FAILED;
    }
    // The feed starts last, on a device that is already running. If its thread cannot be created,
    // the device is dropped again and the stream counts as stopped.
    const SonoResult r = OutputTimerStart(&render->feed);
    if (r != SONO_RESULT_OK) {
        render->started = false;
        render->ops->drop(render->pcm);
    }
    return r;
}

SonoResult WasapiStop(SonoOutputState *state) {
    WasapiStream *render = Render(state);
    if (!render || !render->started)
        return SONO_RESULT_OK;
    // The feed is stopped ahead of the drop, so that it does not write into a stream being shut
    // down. Calling this when nothing was started returns OK.
    OutputTimerStop(&render->feed);
    render->started = false;
    return render->ops->drop(render->pcm) < 0 ? WASAPI_RESULT_DEVICE_FAILED : SONO_RESULT_OK;
}

// Gives the PCM device handle, or null with an OK result when no stream is open. The stream keeps
// ownership.
SonoResult WasapiNativeHandle(SonoOutputState *state, void **outHandle) {
    if (!outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = Render(state) ? Render(state)->pcm : nullptr;
    return SONO_RESULT_OK;
}

// ---- recording ----

SonoResult WasapiRecordCountDrivers(SonoOutputState *state, int32_t *outCount) {
    WasapiEnumerate(state);
    return SonoPcmCountDevices(Lists(state), true, outCount);
}

SonoResult WasapiRecordDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength,
                                  uint32_t *outId) {
    WasapiEnumerate(state);
    const WasapiLists *lists = Lists(state);
    if (id < 0 || id >= lists->captureCount)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoCopyName(lists->capture[id].name, name, nameLength);
    if (outId)
        *outId = IdOf(lists->capture[id].id);
    return SONO_RESULT_OK;
}

// Does nothing when no recording runs, so WasapiRecordStart and WasapiClose call it without
// asking. The reference lets it clear the slot once the capture is freed.
SonoResult WasapiRecordStop(SonoOutputState *state) {
    WasapiCapture *&capture = Capture(state);
    if (!capture)
        return SONO_RESULT_OK;
    SonoThreadStop(&capture->timer);  // waits for a drain in progress
    SonoCritEnter(capture->lock);
    capture->ops->drop(capture->pcm);
    SonoCritLeave(capture->lock);
    FreeCapture(capture);
    capture = nullptr;
    return SONO_RESULT_OK;
}

// Takes format, channels and rate from the sound, but the frames go to a ring of the capture's
// own. A recording already running is ended first, even if this one then fails.
SonoResult WasapiRecordStart(SonoOutputState *state, int32_t driver, void *soundHandle, int32_t) {
    auto *sound = static_cast<SonoSound *>(soundHandle);
    if (!sound || sound->length == 0 || sound->channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    WasapiRecordStop(state);
    WasapiEnumerate(state);
    const WasapiLists *lists = Lists(state);
    if (lists->captureCount == 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    if (driver < 0 || driver >= lists->captureCount)
        return SONO_RESULT_BAD_ARGUMENT;
    const char *deviceId = lists->capture[driver].id;
    int32_t bits = 0;
    SonoResult r = SonoFormatBits(sound->format, &bits);
    if (r != SONO_RESULT_OK)
        return r;
    void *memory = SONO_CALLOC(sizeof(WasapiCapture));
    if (!memory)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *capture = new (memory) WasapiCapture();
    capture->ops = SonoPcmGetOps();
    // With the fallback of 44100 the device is asked for a buffer of 22050 frames and periods of
    // 441.
    const uint32_t rate = sound->defaultFrequency > 0 ? uint32_t(sound->defaultFrequency) : 44100;
    // Half a second of device buffer, drained every 10 ms.
    SonoPcmConfig config{sound->format, sound->channels, rate, false, rate / 2, rate / 100};
    int32_t err = capture->ops->open(&capture->pcm, deviceId, true, &config);
    // Some devices refuse one channel; they are tried again in stereo and the drain then keeps the
    // first channel.
    if (err < 0 && sound->channels == 1) {
        config = SonoPcmConfig{sound->format, 2, rate, false, rate / 2, rate / 100};
        err = capture->ops->open(&capture->pcm, deviceId, true, &config);
        capture->monoFromStereo = err >= 0;
    }
    if (err < 0) {
        capture->pcm = nullptr;
        FreeCapture(capture);
        return err == -22 ? SONO_RESULT_UNSUPPORTED_FORMAT : SONO_RESULT_OUTPUT_INIT_FAILED;
    }
    capture->frameBytes = uint32_t(bits / 8 * sound->channels);
    capture->deviceFrameBytes = capture->frameBytes * (capture->monoFromStereo ? 2u : 1u);
    // Sized from the buffer the open call left in config, which may differ from the half second
    // asked for.
    capture->ringFrames = config.bufferFrames;
    capture->packetFrames = config.bufferFrames;
    capture->ring = static_cast<uint8_t *>(SONO_CALLOC(capture->frameBytes * capture->ringFrames));
    capture->packet = static_cast<uint8_t *>(SONO_CALLOC(capture->deviceFrameBytes * capture->packetFrames));
    // Ring, packet and lock must all exist before the thread starts, since its first tick uses
    // them.
    r = capture->ring && capture->packet ? SonoCritCreate(&capture->lock, 0) : SONO_RESULT_OUT_OF_MEMORY;
    if (r == SONO_RESULT_OK && capture->ops->start(capture->pcm) < 0)
        r = SONO_RESULT_OUTPUT_INIT_FAILED;
    // Being the last step that can fail, the thread is not running on the error path below and the
    // capture can be freed at once.
    if (r == SONO_RESULT_OK &&
        SonoThreadStart(&capture->timer, "Sono record timer", RecordTick, capture, 3, 0, 0, false, 10) != SONO_RESULT_OK)
        r = SONO_RESULT_OUTPUT_INIT_FAILED;
    if (r != SONO_RESULT_OK) {
        FreeCapture(capture);
        return r;
    }
    SonoOutput *output = state->instance;
    // The rate the device settled on, which can differ from the sound's.
    output->recordRate = int32_t(config.rate);
    output->recordFormat = sound->format;
    output->recordRingLength = capture->ringFrames;
    // Stored only when everything runs, so the other record functions do not meet a half-built
    // capture.
    Capture(state) = capture;
    return SONO_RESULT_OK;
}

// Reports the frame index where the next recorded frame will go. The lock keeps the drain from
// moving it during the read.
SonoResult WasapiRecordCursor(SonoOutputState *state, uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    WasapiCapture *capture = Capture(state);
    if (!capture)
        return SONO_RESULT_NOT_INITIALISED;
    SonoCritEnter(capture->lock);
    *out = capture->writePos;
    SonoCritLeave(capture->lock);
    return SONO_RESULT_OK;
}

SonoResult WasapiRecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                 uint32_t *l1, uint32_t *l2) {
    const WasapiCapture *capture = Capture(state);
    // The ring size is passed in bytes while WasapiRecordCursor counts frames: frame 100 of a
    // 16-bit mono ring lies at byte 200. Without a capture a null ring of size 0 is passed on.
    return SonoRingLockChecked(capture ? capture->ring : nullptr,
                               capture ? capture->frameBytes * capture->ringFrames : 0, offset, length, p1, p2, l1, l2);
}

SonoResult WasapiClose(SonoOutputState *state) {
    // Feed and record thread are ended before anything they use is freed.
    WasapiStop(state);
    WasapiRecordStop(state);
    if (WasapiStream *render = Render(state)) {
        FreeRender(render);
        state->pluginData = nullptr;
    }
    state->instance->driversRead = false;
    return SONO_RESULT_OK;
}
