/*
 * Publishes the output as a table of functions and adapts the calls of the timer feed to the
 * stream functions. The feed knows the stream as an untyped pointer and expects a lock with two
 * parts, so the small adapters cast the pointer and leave the second part empty. WasapiFeedSetUp
 * hooks them into a feed, and WasapiFeedRestart moves that feed on after the queue has run empty.
 */
#include "Sono/win32/src/sono_output_wasapi_shared.h"

#include "Sono/src/sono_output.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/win32/src/sono_output_wasapi.h"

namespace {

// The mixer pointer is the output state put there by WasapiFeedSetUp, not the stream the other
// feed adapters receive.
SonoResult MixThrough(void *mixer, void *buffer, uint32_t samples) {
    auto *state = static_cast<SonoOutputState *>(mixer);
    return SonoOutputMix(state->instance, buffer, samples);
}

SonoResult FeedPlayCursor(void *stream, uint32_t *out) {
    return WasapiStreamPlayCursor(static_cast<WasapiStream *>(stream), out);
}

// The offset is ignored because the device queue takes blocks in order. The block is one piece of
// memory that does not wrap, so the second part stays empty.
SonoResult FeedLock(void *stream, uint32_t, uint32_t length, void **p1, void **p2, uint32_t *l1, uint32_t *l2) {
    *p2 = nullptr;
    *l2 = 0;
    return WasapiStreamLock(static_cast<WasapiStream *>(stream), length, p1, l1);
}

SonoResult FeedUnlock(void *stream, void *, void *, uint32_t l1, uint32_t) {
    return WasapiStreamUnlock(static_cast<WasapiStream *>(stream), l1);
}

// Before an open and after a close there is no stream, and the answer is
// SONO_RESULT_NOT_INITIALISED.
SonoResult PlayCursor(SonoOutputState *state, uint32_t *out) {
    WasapiStream *stream = WasapiStreamOf(state);
    return stream ? WasapiStreamPlayCursor(stream, out) : SONO_RESULT_NOT_INITIALISED;
}

SonoResult LockRange(SonoOutputState *state, uint32_t, uint32_t length, void **p1, void **p2, uint32_t *l1,
                     uint32_t *l2) {
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    *p2 = nullptr;
    *l2 = 0;
    WasapiStream *stream = WasapiStreamOf(state);
    return stream ? WasapiStreamLock(stream, length, p1, l1) : SONO_RESULT_NOT_INITIALISED;
}

SonoResult UnlockRange(SonoOutputState *state, void *, void *, uint32_t l1, uint32_t) {
    WasapiStream *stream = WasapiStreamOf(state);
    return stream ? WasapiStreamUnlock(stream, l1) : SONO_RESULT_NOT_INITIALISED;
}

OutputDescription Build() {
    // Cleared first, so that entries not set below stay zero.
    OutputDescription d{};
    d.name = "Sono WASAPI Output";
    d.version = SONO_PLUGIN_VERSION;
    d.mixerPulls = 0;
    d.outputType = SONO_OUTPUT_WASAPI;
    // Must cover the lists and the capture pointer as well as the SonoOutput, since the driver
    // functions reach behind the object.
    d.stateSize = WasapiStateSize();
    d.CountDrivers = WasapiCountDrivers;
    d.DriverName = WasapiDriverName;
    d.getDriverInfo = WasapiDriverInfo;
    d.getDriverCapsEx = WasapiDriverCapsRates;
    d.Open = WasapiOpen;
    d.Close = WasapiClose;
    d.Start = WasapiStart;
    d.Stop = WasapiStop;
    d.NativeHandle = WasapiNativeHandle;
    d.PlayCursor = PlayCursor;
    d.LockRange = LockRange;
    d.UnlockRange = UnlockRange;
    d.recordGetNumDrivers = WasapiRecordCountDrivers;
    d.recordGetDriverInfo = WasapiRecordDriverInfo;
    d.recordStart = WasapiRecordStart;
    d.recordStop = WasapiRecordStop;
    d.recordGetPosition = WasapiRecordCursor;
    d.recordLock = WasapiRecordLockRange;
    return d;
}

// Built during static initialisation. WasapiStateSize works from compile-time constants alone, so
// the order in which source files are initialised does not matter to it.
const OutputDescription s_description = Build();

}  // namespace

void WasapiFeedSetUp(OutputTimerFeed *feed, WasapiStream *stream, SonoOutputState *state, uint32_t blockLength,
                     int32_t blocks, int32_t rate, int32_t channels, int32_t format) {
    SonoFeedDevice &d = feed->device;
    // Goes to the cursor, lock and unlock adapters, while mixer below goes to MixThrough.
    d.state = stream;
    d.playCursor = FeedPlayCursor;
    d.lockRange = FeedLock;
    d.unlockRange = FeedUnlock;
    d.mix = MixThrough;
    d.mixer = state;
    d.blockLength = blockLength;
    // Together with blockLength this has to span the stream's ringFrames, or cursor and block
    // index would drift apart.
    d.blockCount = uint32_t(blocks);
    d.rate = rate;
    d.channels = channels;
    d.format = format;
}

// Picks the block after the one the cursor is in. With 4 blocks of 1024, cursor 2048 gives block
// 3, and cursor 3072 wraps to block 0. Both divisors must be above zero, which WasapiOpen checks.
void WasapiFeedRestart(OutputTimerFeed *feed, uint32_t samples) {
    const uint32_t blockLength = feed->device.blockLength;
    const uint32_t count = feed->device.blockCount;
    feed->currentBlock = int32_t(((samples / blockLength) % count + 1) % count);
}

const OutputDescription *WasapiGetDescription() {
    return &s_description;
}
