/*
 * Plays a ring of mixer blocks on a PCM device and records from a capture device into a second
 * ring. Playback has no thread here: WinmmOpen allocates the ring, WinmmStart fills the device and
 * starts it, and from then on each WinmmPlayCursor call moves more ring data across, so the sound
 * lasts only while the cursor is queried. Recording runs its own thread, which shares an atomic
 * block count with WinmmRecordCursor. The open output hangs on state->pluginData, while the device
 * lists and the current capture lie in the instance's memory, so recording needs no open output.
 */
#include "Sono/win32/src/sono_output_winmm.h"

#include <atomic>
#include <new>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output_polled.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/win32/src/sono_output_winmm_shared.h"
#include "Sono/win32/src/sono_pcm.h"

namespace {

struct WinmmCapture;

struct WinmmLists : SonoPcmDeviceLists {
    WinmmCapture *recording;  // while recording
};

// Recording: the capture device fills 100 blocks of 5 ms in turn; the record
// thread takes each block the device has completed.
struct WinmmCapture {
    // Kept per capture because SonoPcmSetOps can swap the table at run time: a pcm has to be
    // closed by the table that opened it.
    const SonoPcmOps *ops;
    void *pcm;
    SonoThread thread;
    std::atomic<bool> recording;
    std::atomic<uint32_t> consumed;  // blocks taken, written by the record thread only
    uint8_t *ring;
    uint32_t blockFrames;
    uint32_t blockBytes;
    uint32_t frameBytes;
};

// Rounded up to a multiple of 16 to keep the lists aligned: a size of 100 would give (100 + 15) &
// ~15 = 112.
constexpr size_t kListsOffset = (sizeof(SonoOutputPolled) + 15) & ~size_t(15);

// The device plays the ring in a loop: every cursor query hands it the ring
// bytes that follow what it already has, so the device reads ahead of the
// mixer by at most its own buffer (half the ring).
struct WinmmOutput {
    const SonoPcmOps *ops;
    void *pcm;
    bool playing;
    uint8_t *ring;
    uint32_t ringBytes;
    uint32_t ringFrames;
    uint32_t frameBytes;
    // Not wrapped to the ring: its remainder by ringFrames is the next ring frame to send, and the
    // full count less the queued frames gives the cursor.
    uint64_t written;  // frames handed to the device
    bool restart;      // prepared again after an underrun: start with the next data
};

WinmmLists *Lists(SonoOutputState *state) {
    return reinterpret_cast<WinmmLists *>(reinterpret_cast<uint8_t *>(state->instance) + kListsOffset);
}

WinmmOutput *Device(SonoOutputState *state) {
    return static_cast<WinmmOutput *>(state->pluginData);
}

// Reads the lists once and keeps them until WinmmClose clears driversRead, so an id from one call
// names the same device in the next.
void Enumerate(SonoOutputState *state) {
    if (state->instance->driversRead)
        return;
    SonoPcmReadDeviceLists(Lists(state));
    state->instance->driversRead = true;
}

// What an error of the device's open means.
WinmmRefusal Refusal(int32_t err) {
    if (err == -16)  // -EBUSY
        return WINMM_REFUSED_BUSY;
    return err == -22 ? WINMM_REFUSED_FORMAT : WINMM_REFUSED_OTHER;  // -EINVAL
}

// Tries a real open and closes it at once. The context is the device's id string, and the zero
// sizes leave buffer and period to the device. A busy device fails as well, so its formats then
// count as not taken.
bool ProbeOpens(void *context, int32_t format, int32_t, int32_t channels) {
    const SonoPcmOps *ops = SonoPcmGetOps();
    SonoPcmConfig config{format, channels, 44100, true, 0, 0};
    void *pcm = nullptr;
    if (ops->open(&pcm, static_cast<const char *>(context), false, &config) < 0)
        return false;
    ops->close(pcm);
    return true;
}

// Works after a failure at any stage of WinmmOpen, because the struct comes zeroed and pcm stays
// null until the open succeeds.
void FreeDevice(WinmmOutput *device) {
    if (device->pcm)
        device->ops->close(device->pcm);
    SONO_FREE(device->ring);
    SONO_FREE(device);
}

// One pass of "Sono Record thread": every whole block the device has ready
// goes into the next ring block.
SonoResult WinmmRecordThreadTick(void *user) {
    auto *c = static_cast<WinmmCapture *>(user);
    while (c->recording.load(std::memory_order_acquire)) {
        const int64_t ready = c->ops->avail(c->pcm);
        // An overrun, for one, is cleared by preparing and starting again. The block count is
        // kept, so the next block follows the last complete one in the ring.
        if (ready < 0) {
            if (SonoPcmIsLost(ready) || c->ops->prepare(c->pcm) < 0 || c->ops->start(c->pcm) < 0)
                return WINMM_RESULT_DEVICE_FAILED;  // a vanished device leaves the ring as it is
            continue;
        }
        // A partial block stays in the device until a later pass finds it whole.
        if (uint64_t(ready) < c->blockFrames)
            return SONO_RESULT_OK;
        // Relaxed is enough because no other thread writes the count. After 205 blocks the next
        // one goes into ring block 205 % 100 = 5.
        const uint32_t k = c->consumed.load(std::memory_order_relaxed) % WINMM_RECORD_BLOCKS;
        const int64_t got = c->ops->read(c->pcm, c->ring + size_t(k) * c->blockBytes, c->blockFrames);
        if (got < int64_t(c->blockFrames))
            return got < 0 && got != -11 ? WINMM_RESULT_DEVICE_FAILED : SONO_RESULT_OK;  // -EAGAIN: not yet
        // Counted only once the samples are in the ring: the release pairs with the acquire in
        // WinmmRecordCursor, so whoever sees the new count also sees the block.
        c->consumed.fetch_add(1, std::memory_order_release);
    }
    return SONO_RESULT_OK;
}

// The thread must be stopped or never started, as it uses pcm and ring. The destructor is called
// by hand because placement new built the object in SONO_CALLOC memory.
void FreeCapture(WinmmCapture *c) {
    if (c->pcm)
        c->ops->close(c->pcm);
    SONO_FREE(c->ring);
    c->~WinmmCapture();
    SONO_FREE(c);
}

}  // namespace

int32_t WinmmStateSize() {
    return int32_t(kListsOffset + sizeof(WinmmLists));
}

SonoResult WinmmCountDrivers(SonoOutputState *state, int32_t *outCount) {
    Enumerate(state);
    return SonoPcmCountDevices(Lists(state), false, outCount);
}

SonoResult WinmmDriverName(SonoOutputState *state, int32_t id, char *name, int32_t nameLength) {
    Enumerate(state);
    if (id < 0 || id >= Lists(state)->renderCount)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoCopyName(Lists(state)->render[id].name, name, nameLength);
    return SONO_RESULT_OK;
}

// The formats a device takes, found by opening it at 44100 Hz.
SonoResult WinmmDriverCaps(SonoOutputState *state, int32_t id, uint32_t *outCaps) {
    if (!outCaps)
        return SONO_RESULT_BAD_ARGUMENT;
    // The caps bits are added to those already in outCaps, so the caller sets the starting value.
    Enumerate(state);
    if (id < 0 || id >= Lists(state)->renderCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCaps |= WinmmProbeCaps(ProbeOpens, const_cast<char *>(Lists(state)->render[id].id));
    return SONO_RESULT_OK;
}

// The ring's block length and count come from the system, as the mixer
// thread that fills it reads them.
SonoResult WinmmOpen(SonoOutputState *state, int32_t driver, uint32_t, int32_t *rate, int32_t channels,
                     int32_t *format, uint32_t, int32_t, void *) {
    uint32_t blockLength = 0;
    int32_t blocks = 0;
    const SonoResult sized = SonoSystemGetDspBufferSize(state->instance->system, &blockLength, &blocks);
    if (sized != SONO_RESULT_OK)
        return sized;
    if (!rate || !format || channels <= 0 || blockLength == 0 || blocks <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    Enumerate(state);
    // Checked before the fallback to index 0, which needs at least one entry.
    if (Lists(state)->renderCount == 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    if (driver < 0 || driver >= Lists(state)->renderCount)
        driver = 0;
    int32_t bits = 0;
    SonoResult r = SonoFormatBits(*format, &bits);
    if (r != SONO_RESULT_OK)
        return r;
    auto *device = static_cast<WinmmOutput *>(SONO_CALLOC(sizeof(WinmmOutput)));
    if (!device)
        return SONO_RESULT_OUT_OF_MEMORY;
    device->ops = SonoPcmGetOps();
    // With 4 blocks of 1024 frames the ring holds 4096 frames. In 16-bit stereo that is 16384
    // bytes, so frameBytes is 4, and the device is asked for a buffer of 2048 frames in periods of
    // 1024.
    device->ringFrames = blockLength * uint32_t(blocks);
    r = SonoSamplesToBytes(device->ringFrames, &device->ringBytes, channels, *format);
    if (r != SONO_RESULT_OK) {
        FreeDevice(device);
        return r;
    }
    device->frameBytes = device->ringBytes / device->ringFrames;
    SonoPcmConfig config{*format, channels, uint32_t(*rate), true, device->ringFrames / 2, blockLength};
    const int32_t err = device->ops->open(&device->pcm, Lists(state)->render[driver].id, false, &config);
    if (err < 0) {
        device->pcm = nullptr;
        FreeDevice(device);
        return WinmmPlayRefused(Refusal(err));
    }
    device->ring = static_cast<uint8_t *>(SONO_CALLOC(device->ringBytes));
    if (!device->ring) {
        FreeDevice(device);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    // Stored last, so that each earlier return leaves pluginData as it was.
    state->pluginData = device;
    return SONO_RESULT_OK;
}

namespace {

// Hands the device the ring bytes after the ones it has, as far as it has room.
SonoResult Pump(WinmmOutput *device) {
    int64_t space = device->ops->avail(device->pcm);
    // An underrun ends up here: the stream is prepared and asked for its room again. Preparing
    // does not start it, which is what restart records.
    if (space < 0) {
        if (SonoPcmIsLost(space) || device->ops->prepare(device->pcm) < 0)
            return WINMM_RESULT_DEVICE_FAILED;
        device->restart = true;
        space = device->ops->avail(device->pcm);
        if (space < 0)
            return WINMM_RESULT_DEVICE_FAILED;
    }
    bool wrote = false;
    while (space > 0) {
        // Each write ends at the ring's end at the latest, and the loop goes round for the rest.
        // With 4096 ring frames, 4000 written and room for 300, it sends 96 frames from 4000, then
        // 204 from 0.
        const uint32_t at = uint32_t(device->written % device->ringFrames);
        uint32_t n = device->ringFrames - at;
        if (uint64_t(n) > uint64_t(space))
            n = uint32_t(space);
        const int64_t w = device->ops->write(device->pcm, device->ring + size_t(at) * device->frameBytes, n);
        if (w == -11)  // -EAGAIN: full after all
            break;
        // Only a lost device is reported. Other errors are left to the next call, which asks for
        // the room afresh and can prepare the stream.
        if (w < 0)
            return SonoPcmIsLost(w) ? WINMM_RESULT_DEVICE_FAILED : SONO_RESULT_OK;
        if (w == 0)
            break;
        device->written += uint64_t(w);
        space -= w;
        wrote = true;
    }
    // Started only once it holds data, because ALSA refuses to start an empty playback buffer. If
    // nothing was written, restart stays set for a later call.
    if (wrote && device->playing && device->restart) {
        if (device->ops->start(device->pcm) < 0)
            return WINMM_RESULT_DEVICE_FAILED;
        device->restart = false;
    }
    return SONO_RESULT_OK;
}

}  // namespace

// Fills the device before starting it. On failure playing is taken back, so that WinmmPlayCursor
// does not pump a stream that never started.
SonoResult WinmmStart(SonoOutputState *state) {
    WinmmOutput *device = Device(state);
    if (!device)
        return SONO_RESULT_NOT_INITIALISED;
    device->playing = true;
    device->restart = false;
    SonoResult r = Pump(device);
    if (r == SONO_RESULT_OK && device->ops->start(device->pcm) < 0)
        r = WINMM_RESULT_DEVICE_FAILED;
    if (r != SONO_RESULT_OK)
        device->playing = false;
    return r;
}

SonoResult WinmmStop(SonoOutputState *state) {
    WinmmOutput *device = Device(state);
    if (!device)
        return SONO_RESULT_OK;
    device->playing = false;
    device->ops->drop(device->pcm);
    return SONO_RESULT_OK;
}

// Ends recording first, whether or not an output is open. Clearing driversRead makes the next
// query list the devices afresh, so an id from before may then mean another device.
SonoResult WinmmClose(SonoOutputState *state) {
    WinmmRecordStop(state);
    if (WinmmOutput *device = Device(state)) {
        device->playing = false;
        device->ops->drop(device->pcm);
        FreeDevice(device);
        state->pluginData = nullptr;
    }
    state->instance->driversRead = false;
    return SONO_RESULT_OK;
}

SonoResult WinmmNativeHandle(SonoOutputState *state, void **outHandle) {
    if (!outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = Device(state) ? Device(state)->pcm : nullptr;
    return SONO_RESULT_OK;
}

// Frames played, not reduced to the ring (the mixer does that); counted in
// frames in 64 bits, so no byte count overflows on the way.
SonoResult WinmmPlayCursor(SonoOutputState *state, uint32_t *outSamples) {
    WinmmOutput *device = Device(state);
    if (!outSamples)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!device)
        return SONO_RESULT_NOT_INITIALISED;
    // Pumping comes before the delay query, so that written and queued both include the frames
    // just sent.
    const SonoResult r = device->playing ? Pump(device) : SONO_RESULT_OK;
    if (r != SONO_RESULT_OK)
        return r;
    int64_t queued = device->ops->delay(device->pcm);
    // A passing error counts as nothing queued, which puts the cursor at the end of the written
    // data.
    if (queued < 0) {
        if (SonoPcmIsLost(queued))
            return WINMM_RESULT_DEVICE_FAILED;
        queued = 0;
    }
    *outSamples = WinmmPlayCursorOf(device->written, queued, device->ringFrames);
    return SONO_RESULT_OK;
}

SonoResult WinmmLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                          uint32_t *l2) {
    WinmmOutput *device = Device(state);
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!device)
        return SONO_RESULT_NOT_INITIALISED;
    return SonoRingLockWrapped(device->ring, device->ringBytes, offset, length, p1, p2, l1, l2);
}

// ---- recording ----

SonoResult WinmmRecordCountDrivers(SonoOutputState *state, int32_t *outCount) {
    Enumerate(state);
    return SonoPcmCountDevices(Lists(state), true, outCount);
}

// Capture devices give no identifier.
SonoResult WinmmRecordDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength, uint32_t *) {
    Enumerate(state);
    if (id < 0 || id >= Lists(state)->captureCount)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoCopyName(Lists(state)->capture[id].name, name, nameLength);
    return SONO_RESULT_OK;
}

// Here c is a reference to the slot in the lists, so setting it null marks recording as stopped
// and makes a second call do nothing. The thread is stopped before the stream is dropped and
// freed, because it works through the same struct.
SonoResult WinmmRecordStop(SonoOutputState *state) {
    WinmmCapture *&c = Lists(state)->recording;
    if (!c)
        return SONO_RESULT_OK;
    c->recording.store(false, std::memory_order_release);
    SonoThreadStop(&c->thread);
    c->ops->drop(c->pcm);
    FreeCapture(c);
    c = nullptr;
    state->instance->recording = false;
    return SONO_RESULT_OK;
}

SonoResult WinmmRecordStart(SonoOutputState *state, int32_t index, void *soundHandle, int32_t) {
    auto *sound = static_cast<SonoSound *>(soundHandle);
    if (!sound || sound->length == 0 || sound->channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    WinmmRecordStop(state);
    Enumerate(state);
    WinmmLists *lists = Lists(state);
    if (lists->captureCount == 0)
        return WINMM_RESULT_BUFFER_FAILED;
    if (index < 0 || index >= lists->captureCount)
        index = 0;
    int32_t bits = 0;
    SonoResult r = SonoFormatBits(sound->format, &bits);
    if (r != SONO_RESULT_OK || bits <= 0)
        return r != SONO_RESULT_OK ? r : SONO_RESULT_UNSUPPORTED_FORMAT;
    const uint32_t rate = sound->defaultFrequency > 0 ? uint32_t(sound->defaultFrequency) : 0;
    void *memory = SONO_CALLOC(sizeof(WinmmCapture));
    if (!memory)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The empty parentheses zero the plain members, so FreeCapture can run after any later step
    // that fails.
    auto *c = new (memory) WinmmCapture();
    c->ops = SonoPcmGetOps();
    c->frameBytes = uint32_t(bits / 8 * sound->channels);
    // At 44100 Hz a block is 220 frames, or 880 bytes in 16-bit stereo. The ring then holds 22000
    // frames and the device is asked for a buffer of 11000.
    c->blockFrames = WinmmRecordBlockFrames(rate);
    c->blockBytes = c->blockFrames * c->frameBytes;
    // Rates below 200 Hz, 0 included, give empty blocks, and the thread's loop would never run out
    // of those.
    if (c->blockFrames == 0) {
        FreeCapture(c);
        return SONO_RESULT_BAD_ARGUMENT;
    }
    SonoPcmConfig config{sound->format, sound->channels, rate, true, c->blockFrames * WINMM_RECORD_BLOCKS / 2,
                         c->blockFrames};
    const int32_t err = c->ops->open(&c->pcm, lists->capture[index].id, true, &config);
    if (err < 0) {
        c->pcm = nullptr;
        FreeCapture(c);
        return WinmmRecordRefused(Refusal(err));
    }
    c->ring = static_cast<uint8_t *>(SONO_CALLOC(c->blockBytes * WINMM_RECORD_BLOCKS));
    if (!c->ring) {
        FreeCapture(c);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    SonoOutput *o = state->instance;
    o->recordFormat = sound->format;
    o->recordRate = int32_t(rate);
    o->recordRingLength = c->blockFrames * WINMM_RECORD_BLOCKS;
    // Set before the thread exists, or its first pass could find the flag false and read nothing.
    c->recording.store(true, std::memory_order_release);
    const uint32_t periodMs = 5;
    if (SonoThreadStart(&c->thread, "Sono Record thread", WinmmRecordThreadTick, c, 3, 0, 0, false, periodMs) !=
        SONO_RESULT_OK) {
        FreeCapture(c);
        return WINMM_RESULT_RECORD_FAILED;
    }
    // Stored before the device starts, so that WinmmRecordStop can undo a failed start, thread
    // included.
    lists->recording = c;
    if (c->ops->start(c->pcm) < 0) {
        WinmmRecordStop(state);
        return WINMM_RESULT_RECORD_FAILED;
    }
    return SONO_RESULT_OK;
}

// Counts in frames and moves by whole blocks, staying below the ring's length: 205 blocks of 220
// frames give 5 * 220 = 1100.
SonoResult WinmmRecordCursor(SonoOutputState *state, uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    WinmmCapture *c = Lists(state)->recording;
    if (!c)
        return SONO_RESULT_NOT_INITIALISED;
    if (c->frameBytes == 0)
        return SONO_RESULT_INTERNAL;
    *out = c->consumed.load(std::memory_order_acquire) % WINMM_RECORD_BLOCKS * c->blockFrames;
    return SONO_RESULT_OK;
}

SonoResult WinmmRecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                uint32_t *l1, uint32_t *l2) {
    const WinmmCapture *c = Lists(state)->recording;
    return SonoRingLockChecked(c ? c->ring : nullptr, c ? c->blockBytes * WINMM_RECORD_BLOCKS : 0, offset, length, p1,
                               p2, l1, l2);
}
