/*
 * Plays the mixer's output through a looping DirectSound buffer and offers voice pools, samples
 * and recording beside it. Build fills a table of functions taking a SonoOutputState, which
 * DSoundFromState turns into the shared DSoundOutput. DSoundOpen loads the library, lists drivers,
 * creates the device and makes the pools; DSoundStart then creates the mix buffer and starts the
 * polled base. DSoundPlayCursor, LockRange and UnlockRange work on that buffer. DSoundStop frees
 * it and belongs before DSoundClose, which releases pools, device and libraries.
 */
#include "Sono/win32/src/sono_output_dsound.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_file.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/sono_waveformat.h"
#include "Sono/win32/src/sono_channel_dsound.h"
#include "Sono/win32/src/sono_com.h"

namespace {

// Result codes returned here as plain numbers: 55 when the cooperative level is refused, 56 when a
// buffer or its 3-D interface can't be made, 57 when a call on an existing buffer or listener
// fails, 59 when the primary buffer rejects its format, and 60 when the library, driver or device
// can't be brought up.
constexpr SonoResult kBusy = 55;
constexpr SonoResult kNoBuffer = 56;
constexpr SonoResult kDeviceFailed = 57;
constexpr SonoResult kFormatRefused = 59;
constexpr SonoResult kInitFailed = 60;
// The union of the bits 0x200, 0x400 and 0x800 that DSoundCreateSample tests to pick a 3-D
// algorithm. Any of them makes DSoundLoad bring in the second library.
constexpr uint32_t kAlgorithmFlags = 0xE00;

// Null: the platform's runtime.
std::atomic<const DSoundRuntime *> s_runtime{nullptr};

// Reads the pointer once, so a change between the test and the return can't yield null.
const DSoundRuntime *Runtime() {
    const DSoundRuntime *rt = s_runtime.load();
    return rt ? rt : DSoundPlatformRuntime();
}

// Where DSoundOutput starts inside the state block: the size of SonoOutputPolled rounded up to a
// multiple of 16, so that a size of 100 would give 112. Build's stateSize and DSoundFromState both
// depend on this value.
constexpr size_t kOffset = (sizeof(SonoOutputPolled) + 15) & ~size_t(15);

// The two tables differ in their first byte alone. DSoundCreateSample copies one of them into the
// subFormat of an extensible wave format, kFloat for float samples and kPcm otherwise.
const uint8_t kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
const uint8_t kFloat[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// The file layer's open and close, for a file that only has to exist.
bool SonoFileOpen(const char *path, SonoDiskFile *file) {
    return file->Open(path, 0, false, nullptr) == SONO_RESULT_OK;
}
void SonoFileClose(SonoDiskFile *file) {
    file->Close();
}

// Turns a missing directory into an empty string, which DSoundLoad takes as a reason to skip its
// file check.
const char *GetSystemDirectoryA() {
    const char *d = Runtime()->systemDirectory();
    return d ? d : "";
}

void *GetDesktopWindow() {
    return Runtime()->desktopWindow;
}

// The record layer's way to load the library; RecordOf stores the output itself as the loader
// argument.
SonoResult RecordLoad(void *loader) {
    return DSoundLoad(static_cast<DSoundOutput *>(loader));
}

void FreeNames(char **names, int32_t *count) {
    // Walks the whole array rather than the current count, so every slot is null afterwards
    // whatever the count said.
    for (int32_t i = 0; i < DSOUND_MAX_DRIVERS; ++i) {
        SONO_FREE(names[i]);
        names[i] = nullptr;
    }
    *count = 0;
}

bool DSoundEnumCallback(const DSoundGuid *id, const char *description, void *user) {
    auto *o = static_cast<DSoundOutput *>(user);
    // DirectSound lists the default device first with a null identifier; it is skipped, since
    // CreateDevice reaches it through a null id. Entries beyond the array are dropped. Returning
    // true keeps the enumeration going even when one entry can't be stored.
    if (o->driverCount >= DSOUND_MAX_DRIVERS || !id)
        return true;
    const char *text = description ? description : "";
    const size_t n = std::strlen(text);
    // The description belongs to the enumerator, so the list keeps its own copy, which FreeNames
    // frees.
    char *copy = static_cast<char *>(SONO_CALLOC(uint32_t(n + 1)));
    if (!copy)
        return true;
    std::memcpy(copy, text, n + 1);  // with its terminator
    o->driverNames[o->driverCount] = copy;
    o->driverIds[o->driverCount] = *id;
    // Raised last, once name and identifier are both in the slot, so the two arrays stay in step
    // under one index.
    o->driverCount++;
    return true;
}

// Hardware 3-D voices the driver really has: none when it has none, reports
// an implausible count or only emulates.
uint32_t Hardware3d(const DSoundCaps &caps) {
    // A driver that reports 64 buffers with 60 free for streaming gives 60, while a report of 201
    // gives 0. The test looks at the maximum, but the result is the number free now, which can
    // itself be 0.
    if (caps.maxHw3dBuffers == 0 || caps.maxHw3dBuffers > 200 || (caps.flags & DSCAPS_EMULDRIVER))
        return 0;
    return caps.freeHw3dStreamingBuffers;
}

SonoResult CreateDevice(DSoundOutput *o, int32_t driver) {
    // Done once for each output, as the flag outlives DSoundClose.
    if (!o->comInitialised) {
        CoInitialize(nullptr);
        o->comInitialised = true;
    }
    if (!o->create)
        return kInitFailed;
    // An index outside the list, such as -1, becomes a null id, which DirectSound takes as the
    // default device.
    const DSoundGuid *id = driver >= 0 && driver < o->driverCount ? &o->driverIds[driver] : nullptr;
    if (o->create(id, &o->device) != DS_OK || !o->device) {
        // Cleared on failure too, so that DSoundClose doesn't release a pointer the failed call
        // may have left behind.
        o->device = nullptr;
        return kInitFailed;
    }
    return SONO_RESULT_OK;
}

SonoResult CountDrivers(SonoOutputState *state, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    DSoundOutput *o = DSoundFromState(state);
    // Uses the list already read if there is one; DSoundClose clears the flag, so the first count
    // after a close enumerates again.
    if (!o->base->driversRead)
        DSoundEnumerate(o);
    *outCount = o->driverCount;
    return SONO_RESULT_OK;
}

SonoResult DriverInfo(SonoOutputState *state, int32_t index, char *text, int32_t capacity, uint32_t *outId) {
    DSoundOutput *o = DSoundFromState(state);
    if (!o->base->driversRead)
        DSoundEnumerate(o);
    // Checked after the list is read, since driverCount means nothing before that.
    if (index < 0 || index >= o->driverCount)
        return SONO_RESULT_BAD_ARGUMENT;
    if (text && capacity > 0)
        std::snprintf(text, size_t(capacity), "%s", o->driverNames[index]);
    // The system's identifier is 32 bits: the first part of the 16 bytes.
    if (outId)
        std::memcpy(outId, o->driverIds[index].bytes, 4);
    return SONO_RESULT_OK;
}

// Measures a driver by creating its device for a moment. Each path ends in DSoundClose, which also
// empties the driver list and frees the libraries, so a later query has to load and enumerate
// again.
SonoResult DriverCapsVoices(SonoOutputState *state, int32_t index, uint32_t *outCaps, int32_t *outMinRate,
                            int32_t *outMaxRate, int32_t *outSpeakerMode, int32_t *outHw2d, int32_t *outHw3d,
                            int32_t *outTotal) {
    DSoundOutput *o = DSoundFromState(state);
    DSoundLoad(o);
    DSoundEnumerate(o);
    if (o->driverCount == 0) {
        DSoundClose(state);
        return kInitFailed;
    }
    SonoResult r = CreateDevice(o, index);
    DSoundCaps caps{};
    // DirectSound wants the structure's size filled in before GetCaps and rejects the call
    // otherwise.
    caps.size = 96;
    if (r == SONO_RESULT_OK && o->device->GetCaps(&caps) != DS_OK)
        r = kInitFailed;
    if (r != SONO_RESULT_OK) {
        DSoundClose(state);
        return r;
    }
    int32_t minRate = int32_t(caps.minSecondaryRate), maxRate = int32_t(caps.maxSecondaryRate);
    // With no free hardware streaming buffers the answer is 32, the same number of software voices
    // that DSoundOpen would make. A driver without hardware thus reports 32 2-D voices, 0 3-D
    // voices and a total of 32.
    const int32_t hw2d = caps.freeHwStreamingBuffers ? int32_t(caps.freeHwStreamingBuffers) : 32;
    const int32_t hw3d = int32_t(Hardware3d(caps));
    uint32_t bits = 0;
    if (caps.flags & DSCAPS_EMULDRIVER)
        bits |= 0x2;
    if (hw3d > 0) {
        bits |= 0x1;
    } else {
        // Without hardware 3-D the driver's rate limits are replaced by the same 100 to 200000
        // range that DSoundOpen uses.
        minRate = 100;
        maxRate = 200000;
    }
    // Version 9 is also what DSoundCreateSample asks for before it accepts more than 16 bits or
    // two channels. An emulated driver under version 9 ends up with 0x2 | 0xFC = 0xFE.
    if (o->version > 8)
        bits |= 0xFC;
    if (hw3d > 0) {
        // The probe needs the 3-D pool's rules: say there is hardware 3-D.
        o->noHardware3d = false;
        static const struct {
            int32_t level;
            uint32_t bit;
        } kLevels[3] = {{DSOUND_EAX_4, 0x400}, {DSOUND_EAX_3, 0x200}, {DSOUND_EAX_2, 0x100}};
        // Tries the highest level first and stops at the first that works, so one level bit at
        // most is reported. A failed probe is undone before the next level is tried; a successful
        // one is recorded in eaxLevel, from which DSoundClose undoes it.
        for (const auto &l : kLevels) {
            if (DSoundEaxProbe(o, l.level)) {
                bits |= l.bit;
                o->eaxLevel = l.level;
                break;
            }
            DSoundEaxUndo(o, l.level);
        }
    }
    uint32_t config = 0;
    // The caller's value goes in as the fallback, so outSpeakerMode must hold a valid mode on
    // entry; it stays as it was for a layout without a match. The mask keeps the low 16 bits, the
    // part that names the layout.
    if (outSpeakerMode && o->device->GetSpeakerConfig(&config) == DS_OK)
        *outSpeakerMode = DSoundSpeakerModeOf(config & 0xFFFF, *outSpeakerMode);
    if (outCaps)
        *outCaps = bits;
    if (outMinRate)
        *outMinRate = minRate;
    if (outMaxRate)
        *outMaxRate = maxRate;
    if (outHw2d)
        *outHw2d = hw2d;
    if (outHw3d)
        *outHw3d = hw3d;
    if (outTotal)
        *outTotal = hw2d + hw3d;
    DSoundClose(state);
    return SONO_RESULT_OK;
}

// Makes one pool and its voices. The pool, the channel array and the count are stored in the
// output as soon as they exist, so after a failure part way the caller's DSoundClose can find and
// free what was made. The caller passes a count above zero.
SonoResult MakePool(DSoundOutput *o, int32_t count, bool is3d) {
    SonoOutputPolled *base = o->base;
    SonoChannelPool *pool = SonoChannelPoolCreate();
    if (!pool)
        return SONO_RESULT_OUT_OF_MEMORY;
    (is3d ? base->pool3d : base->pool2d) = pool;
    if (SonoChannelPoolInit(pool, base->system, base, count) != SONO_RESULT_OK)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *channels = static_cast<DSoundChannel *>(SONO_CALLOC(uint32_t(sizeof(DSoundChannel) * size_t(count))));
    if (!channels)
        return SONO_RESULT_OUT_OF_MEMORY;
    (is3d ? o->channels3d : o->channels2d) = channels;
    (is3d ? o->count3d : o->count2d) = count;
    DspUnit *master = base->system ? base->system->channelGroupTarget : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // The array is raw zeroed memory, so each voice has to be constructed in place before the
        // pool is given its address.
        new (&channels[i]) DSoundChannel();
        // 3-D voices take the level found by the probe, so eaxLevel has to be settled before the
        // 3-D pool is made. 2-D voices use none.
        channels[i].SetVariant(is3d ? o->eaxLevel : DSOUND_EAX_NONE);
        SonoChannelPoolSet(pool, i, &channels[i], master);
    }
    return SONO_RESULT_OK;
}

// Undoes MakePool, whole or partial. The references name the output's own fields, so clearing them
// here makes a second call find nothing to stop or release.
void FreePool(DSoundOutput *o, bool is3d) {
    SonoOutputPolled *base = o->base;
    SonoChannelPool *&pool = is3d ? base->pool3d : base->pool2d;
    DSoundChannel *&channels = is3d ? o->channels3d : o->channels2d;
    int32_t &count = is3d ? o->count3d : o->count2d;
    // Voices stop first, then the pool releases them, and the array goes last because the voices
    // live in it.
    if (channels)
        for (int32_t i = 0; i < count; ++i)
            channels[i].StopAndReset(true, true);
    if (pool) {
        pool->Release();  // runs each voice's release
        pool = nullptr;
    }
    SONO_FREE(channels);
    channels = nullptr;
    count = 0;
}

// Brings the output up to the point where DSoundStart can run. Once the driver list is known to be
// non-empty, each failure goes through DSoundClose before it returns, so the steps must leave
// their results where that function looks for them. The unnamed parameters are ignored; the mix
// format comes from the system in DSoundStart.
SonoResult DSoundOpen(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t, int32_t *,
                int32_t *, uint32_t blockLength, int32_t blockCount, void *window) {
    DSoundOutput *o = DSoundFromState(state);
    SonoOutputPolled *base = o->base;
    SonoSystem *system = base->system;
    o->deferredPending = false;
    o->eaxLevel = DSOUND_EAX_NONE;
    o->eaxSupport = 0;
    o->eaxPropertySet = nullptr;
    o->eaxProbe = nullptr;
    // Must precede DSoundLoad, which reads these flags on the first load alone and returns early
    // once loaded.
    o->initFlags = flags;  // the loader reads the algorithm bits
    DSoundLoad(o);
    DSoundEnumerate(o);
    if (o->driverCount == 0)
        return kInitFailed;
    SonoResult r = CreateDevice(o, driver);
    if (r != SONO_RESULT_OK) {
        DSoundClose(state);
        return r;
    }
    if (!window) {
        window = GetDesktopWindow();
        // Remembered because DSoundCreateSample picks different buffer flags when the window isn't
        // the program's own.
        o->desktopWindow = true;
    }
    // Level 2 is DirectSound's priority level, which a program needs in order to set the primary
    // buffer's format below.
    if (o->device->SetCooperativeLevel(window, 2) != DS_OK) {
        DSoundClose(state);
        return kBusy;
    }
    o->speakerMode = system ? system->speakerMode : SONO_SPEAKERMODE_STEREO;
    DSoundCaps caps{};
    caps.size = 96;
    if (o->device->GetCaps(&caps) != DS_OK) {
        DSoundClose(state);
        return kInitFailed;
    }
    o->minRate = float(caps.minSecondaryRate);
    o->maxRate = float(caps.maxSecondaryRate);
    int32_t hw2d = int32_t(caps.freeHwStreamingBuffers);
    // The flag keeps the fact that the driver has none, because the count itself is replaced by 32
    // software voices on the next lines.
    o->noHardware2d = hw2d == 0;
    if (hw2d == 0)
        hw2d = 32;
    int32_t hw3d = int32_t(Hardware3d(caps));
    o->noHardware3d = hw3d == 0;
    if (hw3d == 0) {
        o->minRate = 100.0f;
        o->maxRate = 200000.0f;
        hw3d = 32;
    }
    if (system) {
        // Fewer voices than the system's minimum means no pool at all: 16 hardware voices against
        // a minimum of 32 give 0. Too many are cut to the maximum, here for 2-D and further down
        // for 3-D, where the listener is known.
        if (hw2d < system->min2dVoices)
            hw2d = 0;
        if (hw3d < system->min3dVoices)
            hw3d = 0;
        if (hw2d > system->max2dVoices)
            hw2d = system->max2dVoices;
    }
    o->blockLength = blockLength;
    const int32_t sampleRate = rate && *rate > 0 ? *rate : 44100;
    o->blockCount = DSoundBlockCountFor(blockLength, blockCount, sampleRate);
    // The blocks added beyond the request. Asking for 4 blocks of 1024 at 44100 gives 22, so 18
    // are extra; any value above 0 also makes DSoundPlayCursor report the write position.
    base->extraBlocks = uint32_t(o->blockCount - blockCount);

    DSoundBufferDesc primaryDesc{};
    // Before version 8 the descriptor ends ahead of the 16-byte algorithm field, hence 20 bytes
    // instead of 36.
    primaryDesc.size = o->version < 8 ? 20 : 36;
    primaryDesc.flags = DSBCAPS_PRIMARY | DSBCAPS_CTRL3D;
    IDirectSoundBuffer *primary = nullptr;
    if (o->device->CreateSoundBuffer(&primaryDesc, &primary) != DS_OK || !primary) {
        DSoundClose(state);
        return kNoBuffer;
    }
    // 16-bit stereo at 44100: 4 bytes a frame, and 44100 * 4 = 176400 bytes a second.
    SonoWaveFormatEx pf{};
    pf.tag = 1;
    pf.channels = 2;
    pf.rate = 44100;
    pf.bytesPerSecond = 176400;
    pf.blockAlign = 4;
    pf.bits = 16;
    if (primary->SetFormat(&pf) != DS_OK) {
        primary->Release();
        DSoundClose(state);
        return kFormatRefused;
    }
    // Stays 0 without a listener, and then neither the probe runs nor a 3-D pool is made.
    int32_t voices3d = 0;
    if (primary->QueryListener(&o->listener) == DS_OK && o->listener) {
        const int32_t limit = system ? system->max3dVoices : 1000;
        voices3d = hw3d < limit ? hw3d : limit;
    } else {
        o->listener = nullptr;
    }
    // The primary buffer was needed for its format and its listener. The listener holds a
    // reference of its own and is released in DSoundClose.
    primary->Release();
    if (voices3d > 0 && !o->noHardware3d) {
        const int32_t levels[3] = {DSOUND_EAX_4, DSOUND_EAX_3, DSOUND_EAX_2};
        // From the highest level down, undoing each failed probe before the next. This comes
        // before the pools because MakePool hands the level to the voices.
        for (int32_t level : levels) {
            if (DSoundEaxProbe(o, level)) {
                o->eaxLevel = level;
                break;
            }
            DSoundEaxUndo(o, level);
        }
    }
    if (hw2d > 0)
        r = MakePool(o, hw2d, false);
    if (r == SONO_RESULT_OK && voices3d > 0)
        r = MakePool(o, voices3d, true);
    if (r != SONO_RESULT_OK) {
        DSoundClose(state);
        return r;
    }
    o->soundMemory = 0;
    o->soundMemoryPeak = 0;
    // Differs from any setting of zero or more, so the first DSoundUpdate sends the listener's
    // settings even if nothing has moved.
    o->lastDoppler = o->lastDistance = o->lastRolloff = -1.0f;
    return SONO_RESULT_OK;
}

// Creates the ring the mixer writes into, starts the polled base and sets the ring looping. If a
// step after the creation fails, mixBuffer stays set, and the next start or stop frees it.
SonoResult DSoundStart(SonoOutputState *state) {
    DSoundOutput *o = DSoundFromState(state);
    SonoOutputPolled *base = o->base;
    // Values for an output without a system; with one, the system's software format replaces them.
    int32_t rate = 44100, format = SONO_FORMAT_PCM16, channels = 2;
    if (base->system)
        SonoSystemGetSoftwareFormat(base->system, &rate, &format, &channels, nullptr, nullptr, nullptr);
    SonoWaveFormat info{};
    info.format = format;
    info.channels = channels;
    info.frequency = rate;
    // The whole ring in sample frames: 22 blocks of 1024 make 22528, which is 90112 bytes in
    // 16-bit stereo.
    info.lengthPcm = uint32_t(o->blockCount) * o->blockLength;
    if (o->mixBuffer) {
        // Started again without a stop: the old buffer goes first.
        o->mixBuffer->buffer->Stop();
        DSoundSampleFree(o->mixBuffer);
        o->mixBuffer = nullptr;
    }
    void *made = nullptr;
    const SonoResult r = DSoundCreateSample(state, 0x2002A, &info, &made);
    if (r != SONO_RESULT_OK)
        return r;
    o->mixBuffer = static_cast<DSoundSample *>(made);
    DSoundSample *mix = o->mixBuffer;
    mix->defaultFrequency = float(rate);
    mix->format = format;
    mix->channels = channels;
    mix->system = base->system;
    if (base->system) {
        const SonoResult t = base->Start();
        if (t != SONO_RESULT_OK)
            return t;
    }
    mix->playFlags = 1;
    // DSoundCreateSample makes each buffer at 44100, so the real mix rate has to be set here.
    // Volume 0 is DirectSound's full level and pan 0 its centre; the final 1 makes the buffer
    // loop, without which playback would end after one pass.
    if (mix->buffer->SetVolume(0) != DS_OK || mix->buffer->SetFrequency(uint32_t(rate)) != DS_OK ||
        mix->buffer->SetPan(0) != DS_OK || mix->buffer->Play(0, 0, 1) != DS_OK)
        return kDeviceFailed;
    return SONO_RESULT_OK;
}

SonoResult DSoundStop(SonoOutputState *state) {
    DSoundOutput *o = DSoundFromState(state);
    if (!o->mixBuffer)
        return SONO_RESULT_NOT_INITIALISED;
    o->mixBuffer->buffer->Stop();
    // The base stops before the buffer is freed, because cursor and lock calls reach the buffer
    // through mixBuffer.
    o->base->Stop();
    DSoundSampleFree(o->mixBuffer);
    o->mixBuffer = nullptr;
    return SONO_RESULT_OK;
}

// Passes listener changes to DirectSound, refreshes the voices that need it and commits the
// deferred settings together. Without a listener, a 3-D pool or a system it succeeds and does
// nothing.
SonoResult DSoundUpdate(SonoOutputState *state) {
    DSoundOutput *o = DSoundFromState(state);
    SonoSystem *system = o->base->system;
    if (!o->listener || !o->base->pool3d || !system)
        return SONO_RESULT_OK;
    int32_t listeners = 0;
    SonoSystemGetListenerCount(system, &listeners);
    // With any number of listeners other than one, these defaults stand: at the origin, at rest,
    // looking along +z with +y up. With more than one, the loop below has every voice work out its
    // own attributes.
    SonoVector pos{0, 0, 0}, vel{0, 0, 0}, fwd{0, 0, 1}, up{0, 1, 0};
    if (listeners == 1)
        SonoSystemGetListener(system, 0, &pos, &vel, &fwd, &up);
    float doppler = 0, distance = 0, rolloff = 0;
    SonoSystemGet3dSettings(system, &doppler, &distance, &rolloff);
    const bool moved = system->listeners[0].moved || system->listeners[0].turned;
    if (doppler != o->lastDoppler || distance != o->lastDistance || rolloff != o->lastRolloff || moved) {
        const bool rh = (system->initFlags & SONO_INIT_RIGHTHANDED) != 0;
        // DirectSound is left-handed, so a right-handed program's z changes sign: (1, 2, 3)
        // becomes (1, 2, -3).
        auto v = [rh](const SonoVector &a) { return DSoundVector{a.x, a.y, rh ? -a.z : a.z}; };
        DSoundListenerParams p{};
        p.size = sizeof(p);
        p.position = v(pos);
        p.velocity = v(vel);
        p.forward = v(fwd);
        p.top = v(up);
        // The factor is the inverse of the setting, so 100 gives 0.01; a setting of 0 gives 1
        // instead of a division by zero.
        p.distanceFactor = distance != 0.0f ? 1.0f / distance : 1.0f;
        p.rolloffFactor = rolloff;
        p.dopplerFactor = doppler;
        if (o->listener->SetAllParameters(&p, DS3D_DEFERRED) != DS_OK)
            return kDeviceFailed;
        // Stored after the call has succeeded, so that changed settings are sent again on the next
        // update if it fails.
        o->lastDoppler = doppler;
        o->lastDistance = distance;
        o->lastRolloff = rolloff;
        o->deferredPending = true;
    }
    for (int32_t i = 0; i < o->count3d; ++i) {
        SonoRealChannel *voice = nullptr;
        if (o->base->pool3d->GetVoice(i, &voice) != SONO_RESULT_OK || !voice)
            return SONO_RESULT_INTERNAL;
        DSoundChannel &c = o->channels3d[i];
        const float level = c.parent ? c.parent->factors.level3d : 1.0f;
        // These voices can change without a call on the voice itself: several listeners, a rolloff
        // callback, a 3-D level other than 1 or one of these mode bits. The rest are left alone
        // here.
        if (listeners > 1 || (c.mode & 0x4200000) || system->rolloffCallback || level != 1.0f)
            c.Set3dAttributes();
    }
    // The commit follows the voice loop, so that everything deferred by then takes effect at one
    // moment. After a failure the flag stays set and the next update tries again.
    if (o->deferredPending) {
        if (o->listener->CommitDeferredSettings() != DS_OK)
            return kDeviceFailed;
        o->deferredPending = false;
    }
    return SONO_RESULT_OK;
}

// Gives out the device pointer without adding a reference. It is null before DSoundOpen and after
// DSoundClose.
SonoResult NativeHandle(SonoOutputState *state, void **outHandle) {
    if (!outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = DSoundFromState(state)->device;
    return SONO_RESULT_OK;
}

SonoResult DSoundPlayCursor(SonoOutputState *state, uint32_t *outSamples) {
    DSoundOutput *o = DSoundFromState(state);
    if (!outSamples || !o->mixBuffer)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t play = 0, write = 0;
    if (o->mixBuffer->buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return kDeviceFailed;
    // DSoundOpen sets extraBlocks when it lengthened the ring. The position reported is then the
    // one from which DirectSound allows writing, which runs ahead of the play position.
    const uint32_t bytes = o->base->extraBlocks ? write : play;
    SonoBytesToSamples(bytes, outSamples, o->mixBuffer->channels, o->mixBuffer->format);
    return SONO_RESULT_OK;
}

SonoResult LockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                     uint32_t *l2) {
    DSoundOutput *o = DSoundFromState(state);
    // The mix buffer exists between DSoundStart and DSoundStop; outside that span a lock is
    // refused.
    if (!o->mixBuffer)
        return SONO_RESULT_BAD_ARGUMENT;
    return DSoundSampleLock(o->mixBuffer, offset, length, p1, p2, l1, l2);
}

SonoResult UnlockRange(SonoOutputState *state, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    DSoundOutput *o = DSoundFromState(state);
    if (!o->mixBuffer)
        return SONO_RESULT_BAD_ARGUMENT;
    return DSoundSampleUnlock(o->mixBuffer, p1, p2, l1, l2);
}

// 3-D samples are limited to one channel, others to eight.
SonoResult SampleMaxChannels(SonoOutputState *, uint32_t mode, int32_t, int32_t *outMax) {
    if (!outMax)
        return SONO_RESULT_BAD_ARGUMENT;
    *outMax = (mode & SONO_MODE_3D) ? 1 : 8;
    return SONO_RESULT_OK;
}

SonoResult SoundMemory(SonoOutputState *state, int32_t *current, int32_t *peak, int32_t *total) {
    DSoundOutput *o = DSoundFromState(state);
    if (current)
        *current = int32_t(o->soundMemory);
    if (peak)
        *peak = int32_t(o->soundMemoryPeak);
    if (total)
        *total = 0;
    return SONO_RESULT_OK;
}

SonoResult SetReverb(SonoOutputState *state, const void *properties) {
    return DSoundEaxSetReverb(DSoundFromState(state), static_cast<const uint32_t *>(properties));
}

// ---- recording slots ----
DSoundRecord *RecordOf(SonoOutputState *state) {
    DSoundOutput *o = DSoundFromState(state);
    o->record.load = RecordLoad;
    o->record.loader = o;
    o->record.listed = o->base->recordDriversRead;
    return &o->record;
}

SonoResult RecordCountDrivers(SonoOutputState *state, int32_t *outCount) {
    DSoundRecord *r = RecordOf(state);
    const SonoResult result = DSoundRecordCountDrivers(r, outCount);
    DSoundFromState(state)->base->recordDriversRead = r->listed;
    return result;
}

SonoResult RecordDriverInfo(SonoOutputState *state, int32_t index, char *text, int32_t capacity, uint32_t *outId) {
    DSoundRecord *r = RecordOf(state);
    uint8_t id[16];
    const SonoResult result = DSoundRecordDriverInfo(r, index, text, capacity, id);
    DSoundFromState(state)->base->recordDriversRead = r->listed;
    // The identifier is copied on success alone, as the local array has no contents before that.
    // As in DriverInfo, the first 4 of its 16 bytes serve as the system's identifier.
    if (result == SONO_RESULT_OK && outId)
        std::memcpy(outId, id, 4);
    return result;
}

SonoResult RecordStart(SonoOutputState *state, int32_t driver, void *soundHandle, int32_t loop) {
    auto *sound = static_cast<SonoSound *>(soundHandle);
    if (!sound)
        return SONO_RESULT_BAD_ARGUMENT;
    DSoundOutput *o = DSoundFromState(state);
    DSoundRecord *r = RecordOf(state);
    const SonoResult result =
        DSoundRecordStart(r, driver, sound->format, sound->channels, sound->defaultFrequency, sound->length, loop != 0);
    o->base->recordDriversRead = r->listed;
    o->base->recordFormat = sound->format;
    return result;
}

SonoResult RecordStop(SonoOutputState *state) {
    return DSoundRecordStop(RecordOf(state));
}
SonoResult RecordCursor(SonoOutputState *state, uint32_t *out) {
    return DSoundRecordCursor(RecordOf(state), out);
}
SonoResult RecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                           uint32_t *l1, uint32_t *l2) {
    return DSoundRecordLockRange(RecordOf(state), offset, length, p1, p2, l1, l2);
}
SonoResult RecordUnlockRange(SonoOutputState *state, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    return DSoundRecordUnlockRange(RecordOf(state), p1, p2, l1, l2);
}

// The sound layer's view of a sample: the buffer's two parts, the second
// possibly not asked for.
SonoResult SampleLock(void *sample, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                      uint32_t *l2) {
    // Local places for the second part, so that a wrapped range is noticed even when the caller
    // passed no pointers for it.
    void *second = nullptr;
    uint32_t secondLength = 0;
    const SonoResult r = DSoundSampleLock(static_cast<DSoundSample *>(sample), offset, length, p1,
                                          p2 ? p2 : &second, l1, l2 ? l2 : &secondLength);
    if (r == SONO_RESULT_OK && !p2 && second) {
        // The caller cannot take a wrapped range: give it back untouched.
        static_cast<DSoundSample *>(sample)->buffer->Unlock(*p1, *l1, second, secondLength);
        *p1 = nullptr;
        *l1 = 0;
        return SONO_RESULT_BAD_ARGUMENT;
    }
    return r;
}
SonoResult SampleUnlock(void *sample, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    return DSoundSampleUnlock(static_cast<DSoundSample *>(sample), p1, p2, l1, l2);
}
SonoResult SampleRelease(void *sample) {
    return DSoundSampleRelease(static_cast<DSoundSample *>(sample));
}
// Static, because the description keeps just its address.
const SonoOutputSampleOps s_sampleOps = {SampleLock, SampleUnlock, SampleRelease, false};

OutputDescription Build() {
    // No DriverName, DriverCaps, OpenBasic, DriverCapsRates or RecordDriverCaps.
    OutputDescription d{};
    d.name = "Sono DirectSound Output";
    d.version = 0x10100;
    d.mixerPulls = 1;
    d.outputType = DSOUND_TYPE;
    // One block holds both objects: the polled base at the front and DSoundOutput at kOffset.
    d.stateSize = int32_t(kOffset + sizeof(DSoundOutput));
    d.CountDrivers = CountDrivers;
    d.getDriverInfo = DriverInfo;
    d.getDriverCapsFull = DriverCapsVoices;
    d.Open = DSoundOpen;
    d.Close = DSoundClose;
    d.Start = DSoundStart;
    d.Stop = DSoundStop;
    d.Update = DSoundUpdate;
    d.NativeHandle = NativeHandle;
    d.PlayCursor = DSoundPlayCursor;
    d.LockRange = LockRange;
    d.UnlockRange = UnlockRange;
    d.getSampleMaxChannels = SampleMaxChannels;
    d.createSample = DSoundCreateSample;
    d.sampleOps = &s_sampleOps;
    d.getSoundRam = SoundMemory;
    d.reverbSet = SetReverb;
    d.recordGetNumDrivers = RecordCountDrivers;
    d.recordGetDriverInfo = RecordDriverInfo;
    d.recordStart = RecordStart;
    d.recordStop = RecordStop;
    d.recordGetPosition = RecordCursor;
    d.recordLock = RecordLockRange;
    d.recordUnlock = RecordUnlockRange;
    return d;
}

// Built once at start-up, so every call to DSoundGetDescription returns the same address.
const OutputDescription s_description = Build();

}  // namespace

// Null goes back to the platform's runtime. Change it while no library is loaded: DSoundClose
// frees modules through whichever runtime is current then, which has to be the one that loaded
// them.
void DSoundSetRuntime(const DSoundRuntime *runtime) {
    s_runtime.store(runtime);
}

const DSoundRuntime *DSoundGetRuntime() {
    return Runtime();
}

const OutputDescription *DSoundGetDescription() {
    return &s_description;
}

// Finds the DirectSound part by its fixed distance from the polled base that state->instance
// points to.
DSoundOutput *DSoundFromState(SonoOutputState *state) {
    auto *base = static_cast<SonoOutputPolled *>(state->instance);
    auto *o = reinterpret_cast<DSoundOutput *>(reinterpret_cast<uint8_t *>(base) + kOffset);
    // Set by the first operation, on the caller's thread before any mixer
    // thread runs; later calls (the mixer's among them) only read it.
    if (o->base != base)
        o->base = base;
    return o;
}

// Lengthens the ring until it holds at least 500 ms. With 1024-frame blocks at 44100, 21 blocks
// give 487 ms and 22 give 510, so the answer is 22. A request that is already long enough is kept,
// a count below 1 counts as 1, and a zero block length or rate skips the loop, which would
// otherwise never end or divide by zero.
int32_t DSoundBlockCountFor(uint32_t blockLength, int32_t blockCount, int32_t rate) {
    // The 64-bit product in the loop keeps count * length * 1000 from overflowing.
    int32_t count = blockCount > 0 ? blockCount : 1;
    if (blockLength == 0 || rate <= 0)
        return count;
    while (uint64_t(count) * blockLength * 1000 / uint32_t(rate) < 500)
        ++count;
    return count;
}

// Maps DirectSound's speaker layout numbers to modes. Headphones, number 1, count as stereo, both
// 7.1 layouts share one mode, and an unlisted number returns the caller's fallback.
int32_t DSoundSpeakerModeOf(uint32_t config, int32_t otherwise) {
    switch (config) {
    case 2:
        return SONO_SPEAKERMODE_MONO;
    case 3:
        return SONO_SPEAKERMODE_QUAD;
    case 5:
        return SONO_SPEAKERMODE_SURROUND;
    case 6:
        return SONO_SPEAKERMODE_5POINT1;
    case 7:
    case 8:
        return SONO_SPEAKERMODE_7POINT1;
    case 1:
    case 4:
        return SONO_SPEAKERMODE_STEREO;
    default:
        return otherwise;
    }
}

// Loads the library and finds its entry points once; DSoundClose resets the flag. The version it
// settles on, 3, 8 or 9, later decides descriptor sizes and accepted formats. After a failure
// loaded stays false but the module is kept, so another call looks for the functions again without
// loading twice.
SonoResult DSoundLoad(DSoundOutput *o) {
    if (o->loaded)
        return SONO_RESULT_OK;
    const DSoundRuntime *rt = Runtime();
    if (!o->module)
        o->module = rt->load("dsound.dll");
    if ((o->initFlags & kAlgorithmFlags) && !o->module3d)
        o->module3d = rt->load("dsound3d.dll");
    o->version = 3;
    void *create = o->module ? rt->resolve(o->module, "DirectSoundCreate8") : nullptr;
    if (create) {
        o->version = 8;
    } else {
        create = o->module ? rt->resolve(o->module, "DirectSoundCreate") : nullptr;
        // Past this point the module can't be null, since create was found in it, so the lookups
        // below need no check.
        if (!create)
            return kInitFailed;
    }
    o->create = reinterpret_cast<DSoundCreateFn>(create);
    o->enumerate = reinterpret_cast<DSoundEnumerateFn>(rt->resolve(o->module, "DirectSoundEnumerateA"));
    const char *directory = GetSystemDirectoryA();
    // The version rises to 9 when the newer entry point was found and d3d9.dll exists in the
    // system directory. The file is opened and closed, not loaded.
    if (o->version >= 8 && directory[0]) {
        char path[260 + 16];
        std::snprintf(path, sizeof(path), "%s/d3d9.dll", directory);
        SonoDiskFile file;
        if (SonoFileOpen(path, &file)) {
            SonoFileClose(&file);
            o->version = 9;
        }
    }
    void *capture = rt->resolve(o->module, "DirectSoundCaptureCreate8");
    if (!capture)
        capture = rt->resolve(o->module, "DirectSoundCaptureCreate");
    o->record.create = reinterpret_cast<DSoundCaptureCreateFn>(capture);
    o->record.enumerate = reinterpret_cast<DSoundEnumerateFn>(rt->resolve(o->module, "DirectSoundCaptureEnumerateA"));
    o->loaded = true;
    return SONO_RESULT_OK;
}

// Reads the list afresh. Old names go first, so repeated calls don't add duplicates. The flag is
// set even if nothing was found, and callers judge by driverCount.
SonoResult DSoundEnumerate(DSoundOutput *o) {
    DSoundLoad(o);
    FreeNames(o->driverNames, &o->driverCount);
    if (o->enumerate)
        o->enumerate(DSoundEnumCallback, o);
    o->base->driversRead = true;
    return SONO_RESULT_OK;
}

// Takes everything down in reverse order and also serves as the clean-up for a failed open, so
// each part is tested before it is released.
SonoResult DSoundClose(SonoOutputState *state) {
    DSoundOutput *o = DSoundFromState(state);
    if (o->eaxLevel != DSOUND_EAX_NONE || o->eaxProbe || o->eaxPropertySet)
        DSoundEaxUndo(o, o->eaxLevel);
    // Voices and listener go before the device they came from, and the libraries last, because the
    // code behind those objects lives in them.
    FreePool(o, false);
    FreePool(o, true);
    if (o->listener) {
        o->listener->Release();
        o->listener = nullptr;
    }
    if (o->device) {
        o->device->Release();
        o->device = nullptr;
    }
    const DSoundRuntime *rt = Runtime();
    if (o->module3d)
        rt->free(o->module3d);
    if (o->module)
        rt->free(o->module);
    o->module3d = o->module = nullptr;
    // Makes the next DSoundLoad start over, which also lets it act on new algorithm flags.
    o->loaded = false;
    o->create = nullptr;
    o->enumerate = nullptr;
    FreeNames(o->driverNames, &o->driverCount);
    for (auto &name : o->record.names)
        name[0] = '\0';
    o->record.driverCount = 0;
    o->record.listed = false;
    o->base->driversRead = false;
    o->base->recordDriversRead = false;
    return SONO_RESULT_OK;
}

// Creates a sample or gives an existing one a buffer. A null *outSample means allocate; a non-null
// one is reused and stays the caller's if a step fails. With no info the result is an empty sample
// without a buffer, for which no device is needed.
SonoResult DSoundCreateSample(SonoOutputState *state, uint32_t mode, const SonoWaveFormat *info, void **outSample) {
    if (!outSample)
        return SONO_RESULT_BAD_ARGUMENT;
    DSoundOutput *o = DSoundFromState(state);
    int32_t bits = 0;
    if (info) {
        SonoFormatBits(info->format, &bits);
        // Zero bits marks a format without a fixed sample size, which a DirectSound buffer can't
        // hold. Two such formats ask the caller to fall back to software; the others are refused.
        if (bits == 0 && info->format != SONO_FORMAT_NONE)
            return info->format == SONO_FORMAT_BLOCK64 || info->format == SONO_FORMAT_FRAMES2
                       ? SONO_RESULT_NEEDS_SOFTWARE
                       : SONO_RESULT_UNSUPPORTED_FORMAT;
        if (o->version < 9 && (bits > 16 || info->channels > 2))
            return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
    auto *sample = static_cast<DSoundSample *>(*outSample);
    if (!sample) {
        sample = static_cast<DSoundSample *>(SONO_CALLOC(sizeof(DSoundSample)));
        if (!sample)
            return SONO_RESULT_OUT_OF_MEMORY;
        sample->soundGroupVolume = 1.0f;
        sample->system = o->base->system;
    }
    if (!info) {
        *outSample = sample;
        return SONO_RESULT_OK;
    }
    if (!o->device) {
        if (!*outSample)
            DSoundSampleFree(sample);
        return SONO_RESULT_NOT_INITIALISED;
    }
    sample->format = info->format;
    sample->mode = mode;
    sample->channels = info->channels;
    sample->defaultFrequency = float(info->frequency);
    // Computed in 64 bits, so the product can't overflow before the division by 8. 22528 frames of
    // 16-bit stereo give 22528 * 16 / 8 * 2 = 90112 bytes.
    const uint32_t bytes = uint32_t(uint64_t(info->lengthPcm) * uint32_t(bits) / 8 * uint32_t(info->channels));
    // The two values differ in the bit 0x8000 alone, added when DSoundOpen had to use the desktop
    // window.
    uint32_t flags = o->desktopWindow ? 0x180A0u : 0x100A0u;
    const bool unique = (mode & SONO_MODE_UNIQUE) != 0;
    // Leaves the choice between hardware and software to the moment of playing; a unique sample
    // gets a fixed place below instead, and the two flags must not be mixed.
    if (!unique)
        flags |= DSBCAPS_LOCDEFER;
    sample->software = true;
    DSoundBufferDesc desc{};
    desc.size = o->version < 8 ? 20 : 36;
    // *outSample is still null here for a sample allocated above, which tells it from one the
    // caller passed in. That is why the pointer is stored at the very end.
    auto fail = [&](SonoResult r) {
        if (!*outSample)
            DSoundSampleFree(sample);
        return r;
    };
    if (mode & SONO_MODE_3D) {
        flags |= DSBCAPS_CTRL3D;
        if (!o->noHardware3d)
            sample->software = false;
        if (unique)
            flags |= o->noHardware3d ? DSBCAPS_LOCSOFTWARE : DSBCAPS_LOCHARDWARE;
        // The algorithm matters for software 3-D alone. If several bits are set the first test
        // wins, so flags of 0x600 give 2; with none set the field stays 0.
        if (o->noHardware3d) {
            if (o->initFlags & 0x200)
                desc.algorithm = 2;
            else if (o->initFlags & 0x400)
                desc.algorithm = 3;
            else if (o->initFlags & 0x800)
                desc.algorithm = 1;
        }
        if (info->channels > 2 || (info->format != SONO_FORMAT_PCM8 && info->format != SONO_FORMAT_PCM16))
            return fail(SONO_RESULT_UNSUPPORTED_FORMAT);
    } else {
        // Pan control is asked for in this branch alone, because DirectSound doesn't allow it
        // together with 3-D control.
        flags |= DSBCAPS_CTRLPAN;
        if (!o->noHardware2d && bits <= 16 && info->channels <= 2)
            sample->software = false;
        if (unique)
            flags |= o->noHardware2d ? DSBCAPS_LOCSOFTWARE : DSBCAPS_LOCHARDWARE;
    }
    SonoWaveFormatEx wf{};
    // Up to two channels of at most 16 bits fit the old PCM header. Anything larger needs the
    // extensible one, which the version check above has already limited to version 9.
    const bool plain = o->version < 9 || (mode & SONO_MODE_3D) || (info->channels <= 2 && bits <= 16);
    wf.channels = uint16_t(info->channels);
    // A fixed rate for every buffer; the true one is kept in defaultFrequency and applied through
    // SetFrequency, as DSoundStart does.
    wf.rate = 44100;
    wf.bits = uint16_t(bits);
    wf.blockAlign = uint16_t(bits * info->channels / 8);
    wf.bytesPerSecond = wf.rate * wf.blockAlign;
    if (plain) {
        wf.tag = 1;
    } else {
        static const uint32_t kMasks[8] = {0, 0x4, 0x3, 0x33, 0x37, 0x3F, 0x63F, 0};
        wf.tag = 0xFFFE;
        // The bytes that follow the basic header: 2 for the valid bits, 4 for the channel mask and
        // 16 for the sub-format.
        wf.extraSize = 22;
        wf.validBits = uint16_t(bits);
        uint32_t mask = info->channelMask & 0xFFFFF;
        // The sound's own mask wins. If it names no speakers, the system's speaker mode picks one
        // from the table, and a mode outside 0 to 7 leaves it at 0.
        if (!mask && o->speakerMode >= 0 && o->speakerMode < 8)
            mask = kMasks[o->speakerMode];
        wf.channelMask = mask;
        std::memcpy(wf.subFormat, info->format == SONO_FORMAT_FLOAT ? kFloat : kPcm, 16);
    }
    desc.flags = flags;
    desc.bufferBytes = bytes;
    desc.format = &wf;
    if (o->device->CreateSoundBuffer(&desc, &sample->buffer) != DS_OK || !sample->buffer) {
        // Cleared so that the clean-up doesn't meet a buffer that was never made.
        sample->buffer = nullptr;
        return fail(kNoBuffer);
    }
    sample->output = o;
    sample->lengthBytes = bytes;
    o->soundMemory += bytes;
    if (o->soundMemory > o->soundMemoryPeak)
        o->soundMemoryPeak = o->soundMemory;
    // A 3-D sample that isn't unique gets no 3-D interface here, so buffer3d stays unset for it.
    if ((mode & SONO_MODE_3D) && unique) {
        if (sample->buffer->Query3dBuffer(&sample->buffer3d) != DS_OK || !sample->buffer3d) {
            sample->buffer3d = nullptr;
            return fail(kNoBuffer);
        }
    }
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // DirectSound doesn't promise the contents of a new buffer, so it is filled with zeros. A lock
    // that fails is passed over, while an unlock that fails ends the creation.
    if (sample->buffer->Lock(0, bytes, &p1, &l1, &p2, &l2, 0) == DS_OK) {
        if (p1)
            std::memset(p1, 0, l1);
        if (p2)
            std::memset(p2, 0, l2);
        if (sample->buffer->Unlock(p1, l1, p2, l2) != DS_OK)
            return fail(kDeviceFailed);
    }
    sample->buffer->SetCurrentPosition(0);
    sample->lengthSamples = info->lengthPcm;
    *outSample = sample;
    return SONO_RESULT_OK;
}
