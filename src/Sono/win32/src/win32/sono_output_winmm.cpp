// "Sono WinMM Output" (type 7) on the waveform-audio functions: the whole mix
// ring is one looping wave block that the device plays forever while the
// system's mixer thread writes behind its byte position; recording cycles 100
// blocks of 5 ms through waveIn.
#include "Sono/win32/src/sono_output_winmm.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <objbase.h>
#include <ks.h>
#include <ksmedia.h>

#include <atomic>
#include <cstring>
#include <new>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output_polled.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/sono_thread.h"
#include "Sono/win32/src/sono_output_winmm_shared.h"

namespace {

// Plays the whole mix ring as one looping waveOut block and records through a ring of waveIn
// blocks. The back-end's fields are made by the first open or recording, found through a pointer
// kept behind the polled output object, and freed by WinmmClose. Playback runs open, start, stop,
// close, and the mixer polls the play cursor to know where it may write. In recording, the device
// callback counts finished blocks and wakes the record thread, which hands blocks back to the
// device. The atomic counters and the recording flag are what these two threads share, so both
// must be quiet before the capture side is released.
constexpr UINT kBlockDone = 0x3C0;  // WIM_DATA

// A wave header and one more word holding its data pointer (cleared when the
// header is let go).
struct WinmmBlock {
    // The wave functions get this member and sizeof(WAVEHDR), not the size of the whole
    // WinmmBlock.
    WAVEHDR header;
    void *data;
};

// The back-end's own fields, behind the polled output object.
struct WinmmOutput {
    bool comInitialised;
    // Null while no device is open; start, stop, close and the play cursor test it.
    HWAVEOUT waveOut;
    std::atomic<bool> playing;
    uint8_t *ring;
    WinmmBlock block;
    // Set to 1 once the open has a ring size, and zeroed by WinmmClose, which lets go of the
    // header only while it is nonzero.
    uint32_t blockCount;
    uint32_t ringBytes;

    HWAVEIN waveIn;
    SonoThread recordThread;
    std::atomic<bool> recording;
    std::atomic<uint32_t> consumed;   // written by the record thread only
    std::atomic<uint32_t> completed;  // written by the device callback only
    WinmmBlock recordBlocks[WINMM_RECORD_BLOCKS];
    // One allocation cut into WINMM_RECORD_BLOCKS equal slices, one for each header in
    // recordBlocks.
    uint8_t *recordRing;
    uint32_t recordBlockBytes;
    // Zero until the first recording start; WinmmRecordCursor divides by it and refuses while it
    // is zero.
    uint32_t recordFrameBytes;
};

// Rounds the polled object's size up to the next multiple of 16, so a size of 200 gives 208 and a
// size of 208 stays.
constexpr size_t kOffset = (sizeof(SonoOutputPolled) + 15) & ~size_t(15);

// The output object is zero-filled when made and holds a pointer to the
// back-end's fields, made by the first open or recording and freed by Close.
WinmmOutput *&Slot(SonoOutputState *state) {
    // Returns a reference, so Device can store the new pointer in place and WinmmClose can clear
    // it.
    return *reinterpret_cast<WinmmOutput **>(reinterpret_cast<uint8_t *>(state->instance) + kOffset);
}

// Makes the fields on first use and returns the same ones afterwards. Null means the allocation
// failed, and the next call tries again.
WinmmOutput *Device(SonoOutputState *state) {
    WinmmOutput *&device = Slot(state);
    if (!device) {
        if (void *memory = SONO_CALLOC(sizeof(WinmmOutput)))
            device = new (memory) WinmmOutput();
    }
    return device;
}

// Null when nothing was opened yet.
WinmmOutput *Existing(SonoOutputState *state) {
    return Slot(state);
}

// Plain PCM for up to 16 bits and 2 channels, else the extensible record;
// recording always takes the extensible one.
WAVEFORMATEXTENSIBLE FormatRecord(int32_t format, int32_t bits, int32_t channels, uint32_t rate, bool extensible) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.nChannels = WORD(channels);
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = WORD(bits);
    // Bytes in one frame: 16 bits and 2 channels give 4, 24 bits and 2 channels give 6.
    f.Format.nBlockAlign = WORD(bits * channels / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    if (!extensible && bits <= 16 && channels <= 2) {
        f.Format.wFormatTag = WAVE_FORMAT_PCM;
        return f;
    }
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // The 22 bytes are the part of WAVEFORMATEXTENSIBLE that follows its WAVEFORMATEX.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = WORD(bits);
    // A zero mask assigns the channels to no particular speaker positions.
    f.dwChannelMask = 0;
    f.SubFormat = format == SONO_FORMAT_FLOAT ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

// What a refusal of the device's open means.
WinmmRefusal Refusal(MMRESULT err) {
    if (err == MMSYSERR_ALLOCATED)
        return WINMM_REFUSED_BUSY;
    return err == WAVERR_BADFORMAT ? WINMM_REFUSED_FORMAT : WINMM_REFUSED_OTHER;
}

// Tests a format by really opening the device at 44100 Hz and closing it again. The context is the
// device number itself carried in a pointer, not an address.
bool ProbeOpens(void *context, int32_t format, int32_t bits, int32_t channels) {
    WAVEFORMATEXTENSIBLE f = FormatRecord(format, bits, channels, 44100, false);
    HWAVEOUT h = nullptr;
    if (waveOutOpen(&h, UINT(uintptr_t(context)), &f.Format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    waveOutClose(h);
    return true;
}

// Device callback thread: counts the finished block and wakes the record thread.
void CALLBACK CaptureCallback(HWAVEIN, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // The user value is the WinmmOutput that WinmmRecordStart passed to waveInOpen, so it must
    // outlive the open capture device.
    auto *device = reinterpret_cast<WinmmOutput *>(user);
    // Other messages, such as open and close, are passed over, and so are the blocks that
    // waveInReset hands back after the recording flag is cleared.
    if (message != kBlockDone || !device->recording.load(std::memory_order_acquire))
        return;
    // The release here pairs with the acquire in WinmmRecordThreadTick. The callback makes no
    // waveIn call itself, because wave functions called from inside it can deadlock.
    device->completed.fetch_add(1, std::memory_order_release);
    SonoThreadWake(&device->recordThread, 0);
}

// One pass of "Sono Record thread": the block the device finished last stays
// out of the queue; the one before it goes back to the device.
SonoResult WinmmRecordThreadTick(void *user) {
    auto *device = static_cast<WinmmOutput *>(user);
    // Loops until it has caught up, so one wake is enough for several finished blocks, and leaves
    // early once recording is switched off.
    while (device->recording.load(std::memory_order_acquire) &&
           device->consumed.load(std::memory_order_relaxed) < device->completed.load(std::memory_order_acquire)) {
        const uint32_t k = device->consumed.load(std::memory_order_relaxed) % WINMM_RECORD_BLOCKS;
        waveInUnprepareHeader(device->waveIn, &device->recordBlocks[k].header, sizeof(WAVEHDR));
        // The block before k in the ring. With 100 blocks, the first pass has k = 0 and queues
        // block 99, which the start kept back; the next has k = 1 and queues block 0. The queue
        // thus stays in ring order.
        const uint32_t j = k == 0 ? WINMM_RECORD_BLOCKS - 1 : k - 1;
        waveInPrepareHeader(device->waveIn, &device->recordBlocks[j].header, sizeof(WAVEHDR));
        waveInAddBuffer(device->waveIn, &device->recordBlocks[j].header, sizeof(WAVEHDR));
        // Counted after the block is back in the queue; the release pairs with the acquire in
        // WinmmRecordCursor.
        device->consumed.fetch_add(1, std::memory_order_release);
    }
    return SONO_RESULT_OK;
}

// The recording flag must be off and the record thread stopped or not yet started, since both use
// the headers and the ring freed here. Also serves as clean-up for a start that failed halfway.
void ReleaseCapture(WinmmOutput *device) {
    if (device->waveIn) {
        // The reset makes the device give back the blocks it still holds; without it they could be
        // neither unprepared nor the device closed.
        waveInReset(device->waveIn);
        for (WinmmBlock &b : device->recordBlocks) {
            // Skips headers that were not prepared, such as the one block kept out of the queue.
            if (b.header.dwFlags & WHDR_PREPARED)
                waveInUnprepareHeader(device->waveIn, &b.header, sizeof(WAVEHDR));
            b.data = nullptr;
        }
        waveInClose(device->waveIn);
        device->waveIn = nullptr;
    }
    // Freed after the device is closed, when it can no longer write into the ring.
    SONO_FREE(device->recordRing);
    device->recordRing = nullptr;
}

}  // namespace

// Bytes the output object needs: the aligned polled part and one pointer, as the fields themselves
// are allocated separately.
int32_t WinmmStateSize() {
    return int32_t(kOffset + sizeof(WinmmOutput *));
}

SonoResult WinmmCountDrivers(SonoOutputState *, int32_t *outCount) {
    if (outCount)
        *outCount = int32_t(waveOutGetNumDevs());
    return SONO_RESULT_OK;
}

SonoResult WinmmDriverName(SonoOutputState *, int32_t id, char *name, int32_t nameLength) {
    // Zeroed first, so the name is an empty terminated string if the query does not fill it in.
    WAVEOUTCAPSA caps{};
    waveOutGetDevCapsA(UINT(id), &caps, sizeof(caps));
    SonoCopyName(caps.szPname, name, nameLength);
    return SONO_RESULT_OK;
}

// Adds its bits to what is already in outCaps, so the caller must set a starting value.
SonoResult WinmmDriverCaps(SonoOutputState *, int32_t id, uint32_t *outCaps) {
    if (!outCaps)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCaps |= WinmmProbeCaps(ProbeOpens, reinterpret_cast<void *>(uintptr_t(UINT(id))));
    return SONO_RESULT_OK;
}

// Opens the device, then builds and prepares the looping block without playing it; WinmmStart
// queues it. When a step after waveOutOpen fails, the handle stays in the fields and WinmmClose
// lets it go.
SonoResult WinmmOpen(SonoOutputState *state, int32_t driver, uint32_t, int32_t *rate, int32_t channels,
                     int32_t *format, uint32_t, int32_t, void *) {
    if (!rate || !format || channels <= 0 || *rate <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    WinmmOutput *device = Device(state);
    if (!device)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The flag pairs one successful CoInitialize with one CoUninitialize in WinmmClose. A refusal
    // does not stop the open.
    if (!device->comInitialised && SUCCEEDED(CoInitialize(nullptr)))
        device->comInitialised = true;
    int32_t bits = 0;
    SonoResult r = SonoFormatBits(*format, &bits);
    if (r != SONO_RESULT_OK)
        return r;
    WAVEFORMATEXTENSIBLE f = FormatRecord(*format, bits, channels, uint32_t(*rate), false);
    // A negative number or one past the last device falls back to device 0.
    const UINT id = driver < 0 || driver >= int32_t(waveOutGetNumDevs()) ? 0 : UINT(driver);
    // No callback is asked for, because the play position is polled.
    const MMRESULT opened = waveOutOpen(&device->waveOut, id, &f.Format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        device->waveOut = nullptr;
        return WinmmPlayRefused(Refusal(opened));
    }
    uint32_t blockLength = 0;
    int32_t blocks = 0;
    r = SonoSystemGetDspBufferSize(state->instance->system, &blockLength, &blocks);
    if (r == SONO_RESULT_OK && (blockLength == 0 || blocks <= 0))
        r = SONO_RESULT_BAD_ARGUMENT;
    // The ring holds all mix blocks: 4 blocks of 1024 frames in 16-bit stereo make 4096 frames of
    // 4 bytes, or 16384 bytes.
    if (r == SONO_RESULT_OK)
        r = SonoSamplesToBytes(blockLength * uint32_t(blocks), &device->ringBytes, channels, *format);
    if (r != SONO_RESULT_OK)
        return r;
    device->blockCount = 1;
    device->ring = static_cast<uint8_t *>(SONO_CALLOC(device->ringBytes));
    if (!device->ring)
        return SONO_RESULT_OUT_OF_MEMORY;
    WAVEHDR &h = device->block.header;
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(device->ring);
    h.dwBufferLength = device->ringBytes;
    h.dwUser = 0;
    // Both flags on one header make this block the whole loop, and the loop count below is the
    // largest a DWORD holds.
    h.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    h.dwLoops = 0xFFFFFFFFu;
    device->block.data = device->ring;
    // The header must be prepared before waveOutWrite takes it, and ring and length must not
    // change while it is.
    if (waveOutPrepareHeader(device->waveOut, &h, sizeof(h)) != MMSYSERR_NOERROR) {
        device->playing = false;
        return WINMM_RESULT_BUFFER_FAILED;
    }
    state->pluginData = device;
    return SONO_RESULT_OK;
}

// Needs a successful WinmmOpen first, as it queues the header prepared there.
SonoResult WinmmStart(SonoOutputState *state) {
    WinmmOutput *device = Existing(state);
    if (!device || !device->waveOut)
        return SONO_RESULT_NOT_INITIALISED;
    device->playing = true;
    if (waveOutWrite(device->waveOut, &device->block.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        device->playing = false;
        return WINMM_RESULT_DEVICE_FAILED;
    }
    return SONO_RESULT_OK;
}

SonoResult WinmmStop(SonoOutputState *state) {
    WinmmOutput *device = Existing(state);
    if (!device)
        return SONO_RESULT_OK;
    device->playing = false;
    // A looping block does not end by itself; the reset takes it back and sets the play position
    // to zero. The header stays prepared, so WinmmStart can queue it again.
    if (device->waveOut)
        waveOutReset(device->waveOut);
    return SONO_RESULT_OK;
}

// Undoes open and recording in reverse and frees the fields. A second call finds the slot null and
// returns OK.
SonoResult WinmmClose(SonoOutputState *state) {
    WinmmOutput *device = Existing(state);
    if (!device)
        return SONO_RESULT_OK;
    // Comes first because the record thread and the capture callback use the fields that are freed
    // below.
    WinmmRecordStop(state);
    device->playing = false;
    if (device->waveOut) {
        // The reset must precede unprepare and close, which both fail while the block is still
        // queued.
        waveOutReset(device->waveOut);
        if (device->blockCount) {
            waveOutUnprepareHeader(device->waveOut, &device->block.header, sizeof(WAVEHDR));
            device->block.header.dwFlags &= ~DWORD(WHDR_PREPARED);
            device->block.data = nullptr;
        }
        waveOutClose(device->waveOut);
        device->waveOut = nullptr;
    }
    device->blockCount = 0;
    // The device reads the ring directly, so it is freed only after the device is closed.
    SONO_FREE(device->ring);
    device->ring = nullptr;
    if (device->comInitialised) {
        CoUninitialize();
        device->comInitialised = false;
    }
    // The fields were built by placement new in SONO_CALLOC memory, so the destructor and the free
    // are separate steps.
    device->~WinmmOutput();
    SONO_FREE(device);
    Slot(state) = nullptr;
    state->pluginData = nullptr;
    return SONO_RESULT_OK;
}

// Gives the HWAVEOUT, or null with an OK result when nothing is open.
SonoResult WinmmNativeHandle(SonoOutputState *state, void **outHandle) {
    if (!outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = Existing(state) ? Existing(state)->waveOut : nullptr;
    return SONO_RESULT_OK;
}

// Frames played since the start; the mixer reduces it to the ring.
SonoResult WinmmPlayCursor(SonoOutputState *state, uint32_t *outSamples) {
    if (!outSamples)
        return SONO_RESULT_BAD_ARGUMENT;
    WinmmOutput *device = Existing(state);
    if (!device || !device->waveOut)
        return SONO_RESULT_NOT_INITIALISED;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device->waveOut, &time, sizeof(time)) != MMSYSERR_NOERROR)
        return WINMM_RESULT_DEVICE_FAILED;
    // The device counts bytes, so the mix format turns them into frames: 17640 bytes * 8 / 16 bits
    // / 2 channels is 4410 frames.
    int32_t format = 0, channels = 0, bits = 0;
    if (SonoSystemGetSoftwareFormat(state->instance->system, nullptr, &format, &channels, nullptr, nullptr,
                                    nullptr) != SONO_RESULT_OK ||
        SonoFormatBits(format, &bits) != SONO_RESULT_OK || bits <= 0 || channels <= 0)
        return SONO_RESULT_INTERNAL;
    *outSamples = uint32_t(time.u.cb) * 8u / uint32_t(bits) / uint32_t(channels);
    return SONO_RESULT_OK;
}

SonoResult WinmmLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                          uint32_t *l2) {
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    WinmmOutput *device = Existing(state);
    if (!device)
        return SONO_RESULT_NOT_INITIALISED;
    return SonoRingLockWrapped(device->ring, device->ringBytes, offset, length, p1, p2, l1, l2);
}

// ---- recording ----

SonoResult WinmmRecordCountDrivers(SonoOutputState *, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = int32_t(waveInGetNumDevs());
    return SONO_RESULT_OK;
}

// The last parameter is left unwritten, and a failed query gives an empty name from the zeroed
// record.
SonoResult WinmmRecordDriverInfo(SonoOutputState *, int32_t id, char *name, int32_t nameLength, uint32_t *) {
    WAVEINCAPSA caps{};
    waveInGetDevCapsA(UINT(id), &caps, sizeof(caps));
    SonoCopyName(caps.szPname, name, nameLength);
    return SONO_RESULT_OK;
}

SonoResult WinmmRecordStop(SonoOutputState *state) {
    WinmmOutput *device = Existing(state);
    // Nothing to do when neither a device nor a ring is held, so starting and closing can call
    // this freely.
    if (!device || (!device->waveIn && !device->recordRing))
        return SONO_RESULT_OK;
    // The order matters: with the flag off the callback ignores further blocks, then the thread
    // ends, and only then do headers and ring go.
    device->recording.store(false, std::memory_order_release);
    SonoThreadStop(&device->recordThread);
    ReleaseCapture(device);
    state->instance->recording = false;
    return SONO_RESULT_OK;
}

SonoResult WinmmRecordStart(SonoOutputState *state, int32_t index, void *soundHandle, int32_t) {
    auto *sound = static_cast<SonoSound *>(soundHandle);
    if (!sound || sound->length == 0 || sound->channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // A running recording is ended first, since its device, ring and thread are all reused.
    WinmmRecordStop(state);
    WinmmOutput *device = Device(state);
    if (!device)
        return SONO_RESULT_OUT_OF_MEMORY;
    int32_t bits = 0;
    SonoResult r = SonoFormatBits(sound->format, &bits);
    if (r != SONO_RESULT_OK)
        return r;
    if (bits <= 0)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    const uint32_t rate = sound->defaultFrequency > 0 ? uint32_t(sound->defaultFrequency) : 0;
    WAVEFORMATEXTENSIBLE f = FormatRecord(sound->format, bits, sound->channels, rate, true);
    const uint32_t blockFrames = WinmmRecordBlockFrames(rate);
    if (blockFrames == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // For 16-bit mono at 44100 Hz a block is 220 frames of 2 bytes, so 440 bytes, and the 100
    // blocks make a ring of 44000 bytes.
    device->recordBlockBytes = blockFrames * f.Format.nBlockAlign;
    device->recordFrameBytes = f.Format.nBlockAlign;
    SonoOutput *o = state->instance;
    o->recordFormat = sound->format;
    o->recordRate = int32_t(rate);
    // Counted in frames, while WinmmRecordLockRange takes its offset and length in bytes.
    o->recordRingLength = blockFrames * WINMM_RECORD_BLOCKS;
    // The recording flag gates the callback until the blocks are in place.
    device->recording = false;
    const MMRESULT opened = waveInOpen(&device->waveIn, UINT(index), &f.Format, DWORD_PTR(CaptureCallback),
                                       DWORD_PTR(device), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) {
        device->waveIn = nullptr;
        return WinmmRecordRefused(Refusal(opened));
    }
    device->recordRing = static_cast<uint8_t *>(SONO_CALLOC(size_t(device->recordBlockBytes) * WINMM_RECORD_BLOCKS));
    if (!device->recordRing) {
        ReleaseCapture(device);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    // Header i points at slice i, so block numbers translate directly into ring positions.
    for (int32_t i = 0; i < WINMM_RECORD_BLOCKS; ++i) {
        WinmmBlock &b = device->recordBlocks[i];
        b.header = WAVEHDR{};
        b.header.lpData = reinterpret_cast<LPSTR>(device->recordRing + size_t(i) * device->recordBlockBytes);
        b.header.dwBufferLength = device->recordBlockBytes;
        b.header.dwBytesRecorded = device->recordBlockBytes;
        b.header.dwUser = DWORD_PTR(i);
        b.data = b.header.lpData;
    }
    // Stops one short on purpose: the last block stays out of the queue and is the first one
    // WinmmRecordThreadTick adds.
    for (int32_t i = 0; i < WINMM_RECORD_BLOCKS - 1; ++i) {
        WAVEHDR *h = &device->recordBlocks[i].header;
        if (waveInPrepareHeader(device->waveIn, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(device->waveIn, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            device->recording = false;
            ReleaseCapture(device);
            return WINMM_RESULT_BUFFER_FAILED;
        }
    }
    // Both counters are zeroed before the flag goes up, so the callback and the thread start from
    // the same count.
    device->consumed = 0;
    device->completed = 0;
    device->recording = true;
    r = SonoThreadStart(&device->recordThread, "Sono Record thread", WinmmRecordThreadTick, device,
                        SONO_THREAD_PRIORITY_TIME_CRITICAL, 0, 0, true, 0);
    if (r != SONO_RESULT_OK) {
        device->recording = false;
        ReleaseCapture(device);
        return r;
    }
    // Started last, when the blocks are queued and the thread is there to be woken; no block is
    // filled before this call.
    if (waveInStart(device->waveIn) != MMSYSERR_NOERROR) {
        WinmmRecordStop(state);
        return WINMM_RESULT_RECORD_FAILED;
    }
    return SONO_RESULT_OK;
}

// The start of the block to be handled next, in frames: 103 blocks consumed leave 3, and 3 * 440
// bytes / 2 gives frame 660. It moves in whole blocks and still answers after a stop.
SonoResult WinmmRecordCursor(SonoOutputState *state, uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    WinmmOutput *device = Existing(state);
    if (!device)
        return SONO_RESULT_NOT_INITIALISED;
    if (device->recordFrameBytes == 0)
        return SONO_RESULT_INTERNAL;
    *out = device->consumed.load(std::memory_order_acquire) % WINMM_RECORD_BLOCKS * device->recordBlockBytes /
           device->recordFrameBytes;
    return SONO_RESULT_OK;
}

// Without a device it passes a null ring of size 0 and leaves the answer to SonoRingLockChecked.
SonoResult WinmmRecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                uint32_t *l1, uint32_t *l2) {
    const WinmmOutput *device = Existing(state);
    return SonoRingLockChecked(device ? device->recordRing : nullptr,
                               device ? device->recordBlockBytes * WINMM_RECORD_BLOCKS : 0, offset, length, p1, p2, l1,
                               l2);
}
