/*
 * Connects the library's mixer and recorder to an ASIO driver. The description built here hands
 * out the functions for listing drivers, opening, starting and recording. AsioOpen loads a driver,
 * takes over its rate and block size and creates its buffers; from then on the driver's callbacks
 * do the work. Each callback copies the inputs into the recording ring, mixes one block of
 * interleaved floats and spreads it over the driver's separate channel buffers. The callbacks are
 * given no output to work on, so they find it through s_served, which AsioOpen sets and Close
 * clears.
 */
#include "Sono/win32/src/sono_output_asio.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Sono/src/dspsoundcard.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_feed.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"

namespace {

constexpr SonoResult kBufferFailed = 56;
constexpr SonoResult kDeviceFailed = 57;
constexpr SonoResult kNoDriver = 67;
// The AsioOutput lies behind the SonoOutput in one block, at the next multiple of 16: a size of
// 100 would put it at 112.
constexpr size_t kRecordOffset = (sizeof(SonoOutput) + 15) & ~size_t(15);
constexpr int32_t kFloatFormat = 5;
// Beyond any card made: a driver claiming more is broken, and its counts
// would overflow the arrays' sizes.
constexpr int32_t kChannelsMax = 4096;
// The largest block accepted, 65536 frames, which keeps down the sizes computed from it for the
// mix buffer and the recording ring.
constexpr int32_t kBlockMax = 1 << 16;

// The output the driver's callbacks serve (the one opened last).
std::atomic<SonoOutputState *> s_served{nullptr};

// Called by each function that needs the driver list, so whichever runs first builds it and the
// rest return early. Close destroys it, and a later call builds it anew.
SonoResult MakeList(SonoOutputState *state) {
    AsioOutput *a = AsioOutputOf(state);
    if (a->listMade)
        return SONO_RESULT_OK;
    if (AsioDriverListCreate(&a->list) != 0) {
        AsioDriverListDestroy(&a->list);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    a->listMade = true;
    state->instance->driversRead = true;  // the list goes at Close
    return SONO_RESULT_OK;
}

// Library sample formats of the driver's integer and float types.
int32_t FormatOf(int32_t type) {
    // Bit 16 is masked off, so types 2 and 18 both give format 4. A result of 0 means that
    // DspConvert has no format for the type and the caller must handle it.
    switch (type & ~16) {
    case 0:
        return 2;  // 16-bit
    case 1:
        return 3;  // 24-bit packed
    case 2:
        return 4;  // 32-bit
    case 3:
        return kFloatFormat;
    default:
        return 0;
    }
}

// Sample size used to silence a driver buffer. It covers types that FormatOf does not, and an
// unknown type gives 0, so nothing is written.
uint32_t BytesOf(int32_t type) {
    switch (type & ~16) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
        return 4;
    case 4:
        return 8;
    default:
        return 0;
    }
}

// Float samples (stride apart) into a driver buffer of type.
void ToDriver(void *dst, const float *src, int32_t type, uint32_t count, int32_t stride) {
    // The destination holds a single channel, so its step is 1 while the source steps over the
    // other channels. With a stride of 2 and src at the second mix channel, mix samples 1, 3, 5
    // and so on are taken.
    const int32_t base = type & ~16;
    if (const int32_t format = FormatOf(type)) {
        DspConvert(dst, src, format, kFloatFormat, count, 1, stride, 1.0f);
    } else if (base == 4) {
        auto *out = static_cast<double *>(dst);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = double(src[size_t(i) * size_t(stride)]);
    } else if (base >= 8 && base <= 11) {
        // These types have no conversion here, so the channel gets silence: four bytes per sample,
        // as in BytesOf.
        std::memset(dst, 0, size_t(count) * 4);
    }
}

// A driver buffer of type into float samples (stride apart).
void FromDriver(float *dst, const void *src, int32_t type, uint32_t count, int32_t stride) {
    // The reverse of ToDriver, with the strides swapped: the driver's samples are adjacent and the
    // floats are written between those of other channels.
    const int32_t base = type & ~16;
    if (const int32_t format = FormatOf(type)) {
        DspConvert(dst, src, kFloatFormat, format, count, stride, 1, 1.0f);
    } else if (base == 4) {
        const auto *in = static_cast<const double *>(src);
        for (uint32_t i = 0; i < count; ++i)
            dst[size_t(i) * size_t(stride)] = float(in[i]);
    } else if (base >= 8 && base <= 11) {
        // Cleared sample by sample, since a memset would also wipe the neighbouring channels in
        // the ring.
        for (uint32_t i = 0; i < count; ++i)
            dst[size_t(i) * size_t(stride)] = 0.0f;
    }
}

SonoResult CountDrivers(SonoOutputState *state, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    AsioOutput *a = AsioOutputOf(state);
    const SonoResult r = MakeList(state);
    if (r != SONO_RESULT_OK)
        return r;
    *outCount = AsioDriverListCount(&a->list);
    return SONO_RESULT_OK;
}

SonoResult DriverName(SonoOutputState *state, int32_t index, char *text, int32_t capacity) {
    AsioOutput *a = AsioOutputOf(state);
    const SonoResult r = MakeList(state);
    if (r != SONO_RESULT_OK)
        return r;
    // When the driver list can't give a name, the caller gets an empty string and not an error.
    if (text && capacity > 0 && AsioDriverListName(&a->list, index, text, capacity) != 0)
        text[0] = 0;
    return SONO_RESULT_OK;
}

SonoResult DriverCaps(SonoOutputState *state, int32_t, uint32_t *) {
    AsioOutput *a = AsioOutputOf(state);
    const SonoResult r = MakeList(state);
    if (r != SONO_RESULT_OK)
        return r;
    // Answers for the list as a whole: any driver at all is enough, whatever index was asked for.
    return AsioDriverListCount(&a->list) > 0 ? SONO_RESULT_OK : kNoDriver;
}

void FreeArrays(AsioOutput *a) {
    SONO_FREE(a->bufferInfos);
    SONO_FREE(a->channelInfos);
    SONO_FREE(a->mixBuffer);
    // The null pointers carry meaning: AsioBufferSwitch returns early on them, and Close takes a
    // null bufferInfos to mean the driver has no buffers to dispose of.
    a->bufferInfos = nullptr;
    a->channelInfos = nullptr;
    a->mixBuffer = nullptr;
}

void SampleRateChanged(double) {}

// Both forms of the driver's callback meet here, so the mixing is written once in
// AsioBufferSwitch.
void *SwitchWithTime(void *, int32_t index, int32_t direct) {
    AsioBufferSwitch(index, direct);
    return nullptr;
}

void PlainSwitch(int32_t index, int32_t direct) {
    int64_t position = 0, stamp = 0;
    AsioHostGetSamplePosition(&position, &stamp);  // the time is not used further
    SwitchWithTime(nullptr, index, direct);
}

// The caller's rate and format are replaced by what the driver runs at and by float, so the mixer
// has to follow the values written back. The order matters: the driver is loaded, then
// initialised, then asked for its sizes, and only then are the arrays allocated and the buffers
// created.
SonoResult AsioOpen(SonoOutputState *state, int32_t index, uint32_t, int32_t *rate, int32_t channels,
                     int32_t *format, uint32_t, int32_t, void *extra) {
    if (!rate || !format || channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    AsioOutput *a = AsioOutputOf(state);
    SonoResult r = MakeList(state);
    if (r != SONO_RESULT_OK)
        return r;
    if (AsioDriverListCount(&a->list) == 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // A negative index selects the first driver.
    if (index < 0)
        index = 0;
    char name[256];
    AsioDriverInfo info{};
    info.systemReference = extra;
    // Drivers are loaded by name, so the index is turned into one first.
    if (AsioDriverListName(&a->list, index, name, sizeof(name)) != 0 || !AsioDriverListLoad(&a->list, name))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    *format = kFloatFormat;
    // The range test on this value further down is written as a negated condition so that a NaN,
    // which fails every comparison, is refused too.
    double deviceRate = 0;
    if (AsioHostInit(&info) != 0 ||
        AsioHostGetBufferSize(&a->minimumSize, &a->maximumSize, &a->preferredSize, &a->granularity) != 0 ||
        AsioHostGetSampleRate(&deviceRate) != 0 || a->preferredSize <= 0 || a->preferredSize > kBlockMax)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // A card without a clock to follow says 0 Hz: nothing could be mixed for
    // it (and the rate must fit the system's whole number).
    if (!(deviceRate >= 1.0 && deviceRate < 2147483648.0))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    *rate = int32_t(deviceRate);
    // Called once as a probe: if the driver answers 0, AsioBufferSwitch makes the same call after
    // each block.
    a->outputReady = AsioHostOutputReady() == 0;
    // Checked before the counts are added and multiplied below. At the limit there are 8192
    // entries, far from overflowing.
    if (AsioHostGetChannels(&a->inputs, &a->outputs) != 0 || a->inputs < 0 || a->outputs < 0 ||
        a->inputs > kChannelsMax || a->outputs > kChannelsMax)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    const uint32_t total = uint32_t(a->inputs + a->outputs);
    a->bufferInfos = static_cast<AsioBufferInfo *>(SONO_CALLOC(total * uint32_t(sizeof(AsioBufferInfo))));
    a->channelInfos = static_cast<AsioChannelInfo *>(SONO_CALLOC(total * uint32_t(sizeof(AsioChannelInfo))));
    // One block of interleaved floats: 512 frames of 2 channels take 4096 bytes.
    a->mixBuffer = static_cast<float *>(SONO_CALLOC(uint32_t(a->preferredSize * channels) * 4u));
    if (!a->bufferInfos || !a->channelInfos || !a->mixBuffer) {
        FreeArrays(a);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    a->mixChannels = channels;
    // Inputs come first and outputs follow. With 2 inputs and 4 outputs, entries 0 and 1 are
    // inputs and 2 to 5 are outputs 0 to 3; AsioBufferSwitch relies on this order.
    for (int32_t i = 0; i < a->inputs; ++i)
        a->bufferInfos[i] = AsioBufferInfo{1, i, {nullptr, nullptr}};
    for (int32_t i = 0; i < a->outputs; ++i)
        a->bufferInfos[a->inputs + i] = AsioBufferInfo{0, i, {nullptr, nullptr}};
    a->callbacks = AsioCallbacks{PlainSwitch, SampleRateChanged, AsioMessage, SwitchWithTime};
    // Set before the buffers are created, so that a callback arriving from then on finds its
    // output. The callback table sits in the AsioOutput, not on the stack, because the driver is
    // given its address.
    s_served.store(state);
    if (AsioHostCreateBuffers(a->bufferInfos, int32_t(total), a->preferredSize, &a->callbacks) != 0) {
        FreeArrays(a);
        return kBufferFailed;
    }
    // Sends each mix channel to the output of the same number. With 2 channels, outputs 0 and 1
    // play and the other entries stay silent.
    for (int32_t i = 0; i < 32; ++i)
        a->channelMap[i] = i < channels ? i : ASIO_MAP_NONE;
    a->channelNameCount = 0;
    for (uint32_t i = 0; i < total; ++i) {
        AsioChannelInfo &c = a->channelInfos[i];
        c.channel = a->bufferInfos[i].channel;
        c.isInput = a->bufferInfos[i].isInput;
        if (AsioHostGetChannelInfo(&c) != 0)
            break;  // the rest keep type 0 and no name
        // The name was filled in by the driver, so its end is made certain before it is used.
        c.name[sizeof(c.name) - 1] = 0;
        if (!c.isInput && a->channelNameCount < 64)
            a->channelNames[a->channelNameCount++] = c.name;
    }
    return SONO_RESULT_OK;
}

SonoResult Close(SonoOutputState *state) {
    AsioOutput *a = AsioOutputOf(state);
    // A copy, because a failed exchange overwrites it. The exchange clears s_served only if it
    // still names this output, so one opened later keeps receiving its callbacks.
    SonoOutputState *self = state;
    s_served.compare_exchange_strong(self, nullptr);
    // The driver's buffers go before the arrays that describe them, and the list is destroyed only
    // after the driver has been shut down.
    if (a->bufferInfos)
        AsioHostDisposeBuffers();
    FreeArrays(a);
    AsioHostExit();
    if (a->listMade)
        AsioDriverListDestroy(&a->list);
    a->listMade = false;
    state->instance->driversRead = false;
    SONO_FREE(a->recordRing);
    a->recordRing = nullptr;
    a->channelNameCount = 0;
    return SONO_RESULT_OK;
}

SonoResult Start(SonoOutputState *) {
    return AsioHostStart() == 0 ? SONO_RESULT_OK : kDeviceFailed;
}

SonoResult Stop(SonoOutputState *) {
    return AsioHostStop() == 0 ? SONO_RESULT_OK : kDeviceFailed;
}

// Gives the address of the driver list inside this output's own state, so it is valid only as long
// as the output.
SonoResult NativeHandle(SonoOutputState *state, void **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = &AsioOutputOf(state)->list;
    return SONO_RESULT_OK;
}

SonoResult RecordCountDrivers(SonoOutputState *state, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    // The result is not needed: recording uses the inputs of the driver opened for playback, so
    // one device is reported in any case.
    MakeList(state);
    *outCount = 1;
    return SONO_RESULT_OK;
}

SonoResult RecordDriverInfo(SonoOutputState *state, int32_t index, char *text, int32_t capacity, uint32_t *) {
    AsioOutput *a = AsioOutputOf(state);
    const SonoResult r = MakeList(state);
    if (r != SONO_RESULT_OK)
        return r;
    if (index != 0)
        return SONO_RESULT_BAD_ARGUMENT;
    if (text && capacity > 0 && AsioDriverListName(&a->list, 0, text, capacity) != 0)
        text[0] = 0;
    return SONO_RESULT_OK;
}

SonoResult RecordStart(SonoOutputState *state, int32_t, void *soundHandle, int32_t loop) {
    auto *sound = static_cast<SonoSound *>(soundHandle);
    if (!sound || sound->channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    AsioOutput *a = AsioOutputOf(state);
    // The block size is known only after AsioOpen, and the ring is sized from it.
    if (a->preferredSize <= 0)
        return SONO_RESULT_NOT_INITIALISED;
    SonoOutput *o = state->instance;
    SONO_FREE(a->recordRing);
    // Two blocks long: with 512 frames and 2 channels that is 1024 frames, 2048 floats or 8192
    // bytes.
    a->recordRing = static_cast<float *>(SONO_CALLOC(uint32_t(2 * a->preferredSize * sound->channels) * 4u));
    if (!a->recordRing)
        return SONO_RESULT_OUT_OF_MEMORY;
    a->recordLoop = loop != 0;
    a->recordChannels = sound->channels;
    a->recordWrite = 0;
    // Counted in frames, as is recordWrite; RecordLockRange turns it into bytes.
    o->recordRingLength = uint32_t(2 * a->preferredSize);
    o->recordFormat = kFloatFormat;
    o->recordSound = sound;
    return SONO_RESULT_OK;
}

// The ring is kept, so what was recorded can still be read until the next RecordStart or Close
// frees it.
SonoResult RecordStop(SonoOutputState *) {
    return SONO_RESULT_OK;
}

SonoResult RecordCursor(SonoOutputState *state, uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = AsioOutputOf(state)->recordWrite;
    return SONO_RESULT_OK;
}

// Gives direct pointers into the ring, in two parts when the range runs past the end. With a ring
// of 8192 bytes, offset 8000 and length 500, the first part has 192 bytes and the second has 308
// from the start.
SonoResult RecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                           uint32_t *l1, uint32_t *l2) {
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    *p1 = *p2 = nullptr;
    *l1 = *l2 = 0;
    AsioOutput *a = AsioOutputOf(state);
    if (!state->instance->recordSound || !a->recordRing)
        return SONO_RESULT_INTERNAL;
    const uint32_t ringBytes = state->instance->recordRingLength * uint32_t(a->recordChannels) * 4u;
    if (offset >= ringBytes)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *ring = reinterpret_cast<uint8_t *>(a->recordRing);
    *p1 = ring + offset;
    // Added in 64 bits, since a large length could wrap a 32-bit sum and pass as fitting. The
    // second part is cut to the size of the ring.
    if (uint64_t(offset) + length > ringBytes) {
        *l1 = ringBytes - offset;
        *p2 = ring;
        *l2 = uint32_t(uint64_t(length) - *l1 > ringBytes ? ringBytes : length - *l1);
    } else {
        *l1 = length;
    }
    return SONO_RESULT_OK;
}

SonoResult RecordUnlockRange(SonoOutputState *, void *, void *, uint32_t, uint32_t) {
    // The caller worked in the ring itself, so there is nothing to copy back.
    return SONO_RESULT_OK;
}

OutputDescription Build() {
    OutputDescription d{};
    d.name = "Sono ASIO Output";
    d.version = SONO_PLUGIN_VERSION;
    d.mixerPulls = 0;
    d.outputType = SONO_OUTPUT_ASIO;
    // Must cover the SonoOutput, the padding and the AsioOutput, because AsioOutputOf reaches past
    // the first into the last.
    d.stateSize = int32_t(kRecordOffset + sizeof(AsioOutput));
    d.CountDrivers = CountDrivers;
    d.DriverName = DriverName;
    d.DriverCaps = DriverCaps;
    d.OpenBasic = AsioOpen;
    d.Close = Close;
    d.NativeHandle = NativeHandle;
    d.Start = Start;
    d.Stop = Stop;
    d.recordGetNumDrivers = RecordCountDrivers;
    d.recordGetDriverInfo = RecordDriverInfo;
    d.recordStart = RecordStart;
    d.recordStop = RecordStop;
    d.recordGetPosition = RecordCursor;
    d.recordLock = RecordLockRange;
    d.recordUnlock = RecordUnlockRange;
    return d;
}

const OutputDescription s_description = Build();

}  // namespace

AsioOutput *AsioOutputOf(SonoOutputState *state) {
    return reinterpret_cast<AsioOutput *>(reinterpret_cast<uint8_t *>(state->instance) + kRecordOffset);
}

void AsioBufferSwitch(int32_t index, int32_t) {
    SonoOutputState *state = s_served.load();
    // The driver has two halves for each channel, and index names the one to fill and read now.
    // Any other value would reach outside buffers.
    if (!state || (index != 0 && index != 1))
        return;
    AsioOutput *a = AsioOutputOf(state);
    SonoOutput *o = state->instance;
    if (!a->bufferInfos || !a->mixBuffer)
        return;
    const uint32_t block = uint32_t(a->preferredSize);
    const int32_t channels = a->mixChannels;
    auto *sound = static_cast<SonoSound *>(o->recordSound);
    if (o->recording && sound && a->recordRing) {
        for (int32_t i = 0; i < a->inputs; ++i) {
            const AsioBufferInfo &b = a->bufferInfos[i];
            // Inputs beyond the recorded sound's channels are skipped, as they have no place in a
            // ring frame.
            if (b.channel >= a->recordChannels || !b.buffers[index])
                continue;
            // The ring holds two blocks: a block starting at the write position fits.
            FromDriver(a->recordRing + size_t(a->recordWrite) * size_t(a->recordChannels) + size_t(b.channel),
                       b.buffers[index], a->channelInfos[i].type, block, a->recordChannels);
        }
        // With a block of 512 and a ring of 1024, the position goes from 0 to 512 to 1024. A
        // looping recording then returns to 0; otherwise recording ends with the position at 1024.
        a->recordWrite += block;
        if (a->recordWrite >= o->recordRingLength) {
            if (a->recordLoop)
                a->recordWrite -= o->recordRingLength;
            else
                o->recording = false;
        }
    }
    if (SonoOutputMix(o, a->mixBuffer, block) != SONO_RESULT_OK)
        return;
    // Counts the outputs that can be used, so skipped ones take no entry of channelMap.
    int32_t n = 0;
    for (int32_t i = a->inputs; i < a->inputs + a->outputs; ++i) {
        const AsioBufferInfo &b = a->bufferInfos[i];
        if (b.channel >= channels || !b.buffers[index])
            continue;
        // The map has 32 entries; outputs past them are treated as unmapped and silenced, so that
        // they don't repeat old samples.
        const int32_t m = n < 32 ? a->channelMap[n] : ASIO_MAP_NONE;
        ++n;
        const int32_t type = a->channelInfos[i].type;
        if (m == ASIO_MAP_NONE || m >= channels)
            std::memset(b.buffers[index], 0, size_t(block) * BytesOf(type));
        else
            ToDriver(b.buffers[index], a->mixBuffer + m, type, block, channels);
    }
    // Comes last, as it tells the driver that this half is completely filled.
    if (a->outputReady)
        AsioHostOutputReady();
}

int32_t AsioMessage(int32_t selector, int32_t value, void *, double *) {
    switch (selector) {
    case 1:
        // Selector 1 asks whether the selector in value is handled: 2, 3 and 5 to 9 give 1,
        // anything else, such as 4, gives 0.
        return value == 2 || value == 3 || (value >= 5 && value <= 9) ? 1 : 0;
    case 2:
        return 2;
    case 3:
    case 5:
    case 6:
    case 7:
        return 1;
    default:
        return 0;
    }
}

const OutputDescription *AsioGetDescription() {
    return &s_description;
}
