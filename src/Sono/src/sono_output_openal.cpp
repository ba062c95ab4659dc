/*
 * Plays the system's mix on one streaming OpenAL source and keeps other sources as hardware
 * voices. OpenBasic opens device and context and generates sources and buffers; Start fills the
 * stream's queue and starts the timer feed. From then on each tick asks PlayCursorOf which blocks
 * have played, mixes into memory from LockOf and queues the result in UnlockOf. Stop ends the feed
 * and empties the queue, and Close frees everything, also after a build that failed halfway. The
 * OpenAlOutput record that the slots share lies behind the SonoOutput in the same allocation.
 */
#include "Sono/src/sono_output_openal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "Sono/src/sono_channel_openal.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_openal_eax.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_feed.h"
#include "Sono/src/sono_systemi.h"

namespace {

constexpr SonoResult kDeviceFailed = 57;
// Rounds the size of the base up to a multiple of 16, so 200 would become 208. The description's
// stateSize and OpenAlOutputOf both depend on this offset.
constexpr size_t kRecordOffset = (sizeof(SonoOutput) + 15) & ~size_t(15);

// While set, this table is copied and no library is loaded. It has to stay the same from
// LoadLibrary to UnloadLibrary, since both consult it to decide whether a real library is
// involved.
std::atomic<const OpenAlEntryTable *> s_override{nullptr};

// One budget of sources per EAX level, for the reported caps and for init.
struct EaxChoice {
    const char *extension;
    int32_t level;
    uint32_t caps;
    int32_t budget;
};
// Ordered from the highest level down: both searches stop at the first extension present, so the
// order picks the best level.
const EaxChoice kEaxChoices[] = {
    {"EAX5.0", OPENAL_EAX5, 0x800, 128},
    {"EAX4.0", OPENAL_EAX4, 0x400, 64},
    {"EAX3.0", OPENAL_EAX3, 0x200, 64},
    {"EAX2.0", OPENAL_EAX2, 0x100, 32},
};
constexpr int32_t kBudgetWithoutEax = 8;

SonoResult LoadLibrary(OpenAlOutput *o) {
    if (o->libraryLoaded)
        return SONO_RESULT_OK;
    if (const OpenAlEntryTable *table = s_override.load()) {
        o->entries = *table;
    } else if (!OpenAlLoad(nullptr, &o->entries)) {
        OpenAlUnload();  // a failed load keeps the library; let it go at once
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    }
    o->libraryLoaded = true;
    return SONO_RESULT_OK;
}

void UnloadLibrary(OpenAlOutput *o) {
    if (o->libraryLoaded && !s_override.load())
        OpenAlUnload();
    o->libraryLoaded = false;
}

// Opens a device with a current context; false (nothing left open) on failure.
bool OpenCurrent(OpenAlOutput *o, const char *name, ALCdevice **outDevice, ALCcontext **outContext) {
    const OpenAlEntryTable &al = o->entries;
    ALCdevice *device = al.alcOpenDevice(name);
    if (!device)
        return false;
    ALCcontext *context = al.alcCreateContext(device, nullptr);
    if (!context) {
        al.alcCloseDevice(device);
        return false;
    }
    // Clears an older error, so that the check below sees only what making the context current
    // caused.
    al.alcGetError(device);
    al.alcMakeContextCurrent(context);
    if (al.alcGetError(device) != ALC_NO_ERROR) {
        al.alcDestroyContext(context);
        al.alcCloseDevice(device);
        return false;
    }
    *outDevice = device;
    *outContext = context;
    return true;
}

void CloseCurrent(OpenAlOutput *o, ALCdevice *device, ALCcontext *context) {
    // OpenAL does not allow the current context to be destroyed, so it is made non-current first.
    o->entries.alcMakeContextCurrent(nullptr);
    o->entries.alcDestroyContext(context);
    o->entries.alcCloseDevice(device);
}

// Opens each listed device in turn and keeps the names of those that qualify. The result, even an
// empty one, is reused until Close clears enumerated.
SonoResult Enumerate(OpenAlOutput *o) {
    if (o->enumerated)
        return SONO_RESULT_OK;
    SonoResult r = LoadLibrary(o);
    if (r != SONO_RESULT_OK)
        return r;
    const OpenAlEntryTable &al = o->entries;
    o->deviceCount = 0;
    const char *list = al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated names closed by an empty one. After the name "A" the
    // step is 2, over the letter and its terminator.
    for (const char *name = list; name && *name && o->deviceCount < OPENAL_MAX_DEVICES;
         name += std::strlen(name) + 1) {
        ALCdevice *device = nullptr;
        ALCcontext *context = nullptr;
        if (!OpenCurrent(o, name, &device, &context))
            continue;  // a device that does not open is passed over
        ALCint major = 0, minor = 0;
        al.alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
        al.alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
        al.alcGetError(device);
        // Version 1.1 or later, 2.0 included.
        if (major > 1 || (major == 1 && minor >= 1)) {
            const char *own = al.alcGetString(device, ALC_DEVICE_SPECIFIER);
            // The name an opened device reports can differ from the listed one, so two entries may
            // lead to the same device; it is stored once. A device that reports no name counts as
            // known and is left out.
            bool known = !own;
            for (int32_t i = 0; own && i < o->deviceCount && !known; ++i)
                known = std::strcmp(o->deviceNames[i], own) == 0;
            if (!known)
                std::snprintf(o->deviceNames[o->deviceCount++], sizeof(o->deviceNames[0]), "%s", own);
        }
        CloseCurrent(o, device, context);
    }
    o->enumerated = true;
    return SONO_RESULT_OK;
}

OpenAlOutput *Record(SonoOutputState *state) {
    return OpenAlOutputOf(state);
}

SonoResult CountDrivers(SonoOutputState *state, int32_t *outCount) {
    OpenAlOutput *o = Record(state);
    if (!outCount || !o)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = 0;
    const SonoResult r = Enumerate(o);
    if (r != SONO_RESULT_OK)
        return r;
    *outCount = o->deviceCount;
    return SONO_RESULT_OK;
}

SonoResult DriverName(SonoOutputState *state, int32_t id, char *name, int32_t nameLength) {
    OpenAlOutput *o = Record(state);
    if (!o)
        return SONO_RESULT_BAD_ARGUMENT;
    const SonoResult r = Enumerate(o);
    if (r != SONO_RESULT_OK)
        return r;
    if (id < 0 || id >= o->deviceCount)
        return SONO_RESULT_BAD_ARGUMENT;
    if (name && nameLength > 0)
        std::snprintf(name, size_t(nameLength), "%s", o->deviceNames[id]);  // terminated when cut
    return SONO_RESULT_OK;
}

// Opens the device for a moment to see which extensions it has. It ends with no context current,
// so it belongs before OpenBasic, which makes the playing context current.
SonoResult DriverCapsVoices(SonoOutputState *state, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                            int32_t *outMaxRate, int32_t *outSpeakerMode, int32_t *outHw2d, int32_t *outHw3d,
                            int32_t *outHwTotal) {
    OpenAlOutput *o = Record(state);
    if (!o)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = Enumerate(o);
    if (r != SONO_RESULT_OK)
        return r;
    if (id < 0 || id >= o->deviceCount)
        return SONO_RESULT_BAD_ARGUMENT;
    const char *name = o->deviceNames[id];
    uint32_t caps = 0;
    // The name alone decides between the two bits below; exactly one of them is set.
    const bool software = !std::strcmp(name, "Generic Software") || !std::strcmp(name, "DirectSound") ||
                          !std::strcmp(name, "MMSYSTEM");
    caps |= software ? 0x2 : 0x1;
    caps |= 0x10;
    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;
    if (!OpenCurrent(o, name, &device, &context))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    o->sourceBudget = kBudgetWithoutEax;
    for (const EaxChoice &c : kEaxChoices) {
        if (!o->entries.alIsExtensionPresent(c.extension))
            continue;
        caps |= c.caps;
        o->sourceBudget = c.budget;
        // A failed speaker query falls back to 2. Below EAX5 the caller's speaker mode stays
        // untouched.
        if (c.level == OPENAL_EAX5 && outSpeakerMode && OpenAlEaxSpeakerQuery(o, outSpeakerMode) != SONO_RESULT_OK)
            *outSpeakerMode = 2;
        break;
    }
    CloseCurrent(o, device, context);
    // Capability bits are added to the caller's, whereas the rates and counts below are
    // overwritten.
    if (outCaps)
        *outCaps |= caps;
    if (outMinRate)
        *outMinRate = OPENAL_RATE;
    if (outMaxRate)
        *outMaxRate = OPENAL_RATE;
    // The three counts are the same whole budget, not shares of it, and the sources that Build
    // sets aside for the mixed output are not yet taken off.
    if (outHw2d)
        *outHw2d = o->sourceBudget;
    if (outHw3d)
        *outHw3d = o->sourceBudget;
    if (outHwTotal)
        *outHwTotal = o->sourceBudget;
    return SONO_RESULT_OK;
}

// Declared early because OpenBasic calls it to clean up after a failed build.
SonoResult Close(SonoOutputState *state);

// The format values are looked up by name at run time. A channel count missing from the table,
// such as 3 or 5, gives 0, which Build reports as kDeviceFailed.
ALenum StreamFormat(OpenAlOutput *o, int32_t channels) {
    struct Name {
        int32_t channels;
        const char *name;
    };
    static const Name kNames[] = {{1, "AL_FORMAT_MONO16"}, {2, "AL_FORMAT_STEREO16"}, {4, "AL_FORMAT_QUAD16"},
                                  {6, "AL_FORMAT_51CHN16"}, {7, "AL_FORMAT_61CHN16"},  {8, "AL_FORMAT_71CHN16"}};
    for (const Name &n : kNames) {
        if (n.channels == channels)
            return o->entries.alGetEnumValue(n.name);
    }
    return 0;
}

SonoResult FeedPlayCursor(void *state, uint32_t *out);
SonoResult FeedLock(void *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                    uint32_t *l2);
SonoResult FeedUnlock(void *state, void *p1, void *p2, uint32_t l1, uint32_t l2);

// Fits SonoOutputMix to the feed's mix slot, whose untyped mixer pointer is the output state.
SonoResult MixThrough(void *mixer, void *buffer, uint32_t samples) {
    auto *state = static_cast<SonoOutputState *>(mixer);
    return SonoOutputMix(state->instance, buffer, samples);
}

// Returns at the first failure and leaves what it has made so far in the record, where Close,
// called by OpenBasic, finds it.
SonoResult Build(OpenAlOutput *o, SonoOutputState *state, int32_t index, int32_t *rate, int32_t channels,
                 int32_t *format, uint32_t blockLength, int32_t blocks) {
    const OpenAlEntryTable &al = o->entries;
    SonoResult r = Enumerate(o);
    if (r != SONO_RESULT_OK)
        return r;
    if (o->deviceCount < 1)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // An index out of range selects the first device instead of failing.
    if (index < 0 || index >= o->deviceCount)
        index = 0;
    o->outputChannels = channels;
    // Rate and sample format are fixed here whatever the caller asked for, and are written back so
    // that the caller learns them.
    o->rate = OPENAL_RATE;
    o->sampleFormat = SONO_FORMAT_PCM16;
    *rate = o->rate;
    *format = o->sampleFormat;
    o->blockCount = blocks;
    o->blockLength = int32_t(blockLength);
    // Two bytes for each 16-bit sample: 1024 stereo frames take 4096 bytes.
    o->blockBytes = 2 * channels * int32_t(blockLength);
    if (!OpenCurrent(o, o->deviceNames[index], &o->device, &o->context))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    al.alSpeedOfSound(340.0f);
    if (al.alcGetError(o->device) != ALC_NO_ERROR)
        return SONO_RESULT_OUTPUT_INIT_FAILED;

    o->eaxLevel = OPENAL_EAX_NONE;
    o->sourceBudget = kBudgetWithoutEax;
    for (const EaxChoice &c : kEaxChoices) {
        if (al.alIsExtensionPresent(c.extension)) {
            o->eaxLevel = c.level;
            o->sourceBudget = c.budget;
            break;
        }
    }
    o->eaxGet = al.alGetProcAddress("EAXGet");
    o->eaxSet = al.alGetProcAddress("EAXSet");
    // Without both entry points EAX is not used, but the source budget chosen above stays.
    if (!o->eaxGet || !o->eaxSet)
        o->eaxLevel = OPENAL_EAX_NONE;
    // Otherwise both pointers keep the null from OpenBasic, and the buffers below get no storage
    // mode.
    if (al.alIsExtensionPresent("EAX-RAM")) {
        o->eaxGetBufferMode = al.alGetProcAddress("EAXGetBufferMode");
        o->eaxSetBufferMode = al.alGetProcAddress("EAXSetBufferMode");
    }
    OpenAlEaxReset();
    if (o->eaxLevel == OPENAL_EAX5)
        OpenAlEaxContextSetup(o);  // the device works without it
    al.alGetError();
    al.alcGetError(o->device);
    SonoSystem *system = state->instance->system;
    // A positive max3dVoices can only lower the budget. The output's channels come out of the same
    // budget, so a limit of 8 with stereo output leaves at most 6 voices.
    if (system && system->max3dVoices > 0 && system->max3dVoices < o->sourceBudget)
        o->sourceBudget = system->max3dVoices;
    if (o->sourceBudget - channels < 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;

    // Zeroed memory, because it serves as silence for the buffers below and for the queue that
    // Start fills.
    o->mixBuffer = static_cast<uint8_t *>(SONO_CALLOC(uint32_t(o->blockBytes * blocks)));
    o->sources = static_cast<OpenAlSourceSlot *>(SONO_CALLOC(uint32_t(sizeof(OpenAlSourceSlot)) *
                                                             uint32_t(o->sourceBudget)));
    if (!o->mixBuffer || !o->sources)
        return SONO_RESULT_OUT_OF_MEMORY;
    typedef void (*BufferModeProc)(ALsizei, ALuint *, ALint);
    auto setBufferMode = reinterpret_cast<BufferModeProc>(o->eaxSetBufferMode);
    // An error left over from before would otherwise end the loop at its first source.
    al.alGetError();
    while (o->sourceCount < o->sourceBudget) {
        OpenAlSourceSlot &slot = o->sources[o->sourceCount];
        al.alGenSources(1, &slot.source);
        if (al.alGetError() != AL_NO_ERROR)
            break;  // fewer sources than budgeted is normal
        slot.inUse = false;
        slot.buffers = static_cast<ALuint *>(SONO_CALLOC(uint32_t(sizeof(ALuint)) * uint32_t(blocks)));
        if (!slot.buffers) {
            // The source is not yet counted, so Close would not delete it.
            al.alDeleteSources(1, &slot.source);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
        for (int32_t b = 0; b < blocks; ++b) {
            al.alGenBuffers(1, &slot.buffers[b]);
            if (al.alGetError() != AL_NO_ERROR) {
                // The remaining names are zero from the allocation, and OpenAL ignores name 0 when
                // Close deletes the list.
                slot.buffers[b] = 0;
                break;
            }
            // The storage mode is set while the buffer is still empty, before alBufferData gives
            // it contents.
            if (setBufferMode)
                setBufferMode(1, &slot.buffers[b], al.alGetEnumValue("AL_STORAGE_ACCESSIBLE"));
            al.alBufferData(slot.buffers[b], AL_FORMAT_MONO16, o->mixBuffer, ALsizei(2 * blockLength), o->rate);
            if (al.alGetError() != AL_NO_ERROR)
                break;
        }
        o->sourceCount++;
    }
    if (o->sourceCount < channels)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // Voices take the front of the array and the output takes the end: 32 sources with stereo
    // output give voices 0 to 29 and firstOutputSource 30.
    o->hardwareChannelCount = o->sourceCount - channels;
    o->firstOutputSource = o->hardwareChannelCount;
    o->outputFormat = StreamFormat(o, channels);
    if (!o->outputFormat)
        return kDeviceFailed;

    void *memory = SONO_CALLOC(sizeof(OutputTimerFeed));
    if (!memory)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Built in place because it holds an atomic and a thread object; Close therefore calls the
    // destructor by hand. The empty parentheses zero the fields not set below, among them
    // currentBlock and the priority names.
    o->feed = new (memory) OutputTimerFeed();
    SonoFeedDevice &d = o->feed->device;
    d.state = o;
    d.playCursor = FeedPlayCursor;
    d.lockRange = FeedLock;
    d.unlockRange = FeedUnlock;
    d.mix = MixThrough;
    // The mix gets the output state, while the three device slots get the OpenAL record in
    // d.state.
    d.mixer = state;
    d.blockLength = blockLength;
    d.blockCount = uint32_t(blocks);
    d.rate = o->rate;
    d.channels = channels;
    d.format = o->sampleFormat;
    // Set last, since Start, Stop and Update take it as the sign that the build is complete.
    o->initialised = true;
    return SONO_RESULT_OK;
}

SonoResult OpenBasic(SonoOutputState *state, int32_t index, uint32_t, int32_t *rate, int32_t channels,
                     int32_t *format, uint32_t blockLength, int32_t blocks, void *) {
    OpenAlOutput *o = Record(state);
    // Block length and count are later used as divisors, so zero is refused here.
    if (!o || !rate || !format || channels <= 0 || blockLength == 0 || blocks <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // Cleared before Build, so that a Close after an early failure finds nothing here from a
    // previous open.
    o->reverbSlotsReady = false;
    o->device = nullptr;
    o->context = nullptr;
    o->mixBuffer = nullptr;
    o->hardwareChannelCount = 0;
    o->channels = nullptr;
    o->sourceCount = 0;
    o->sources = nullptr;
    o->eaxGet = o->eaxSet = o->eaxGetBufferMode = o->eaxSetBufferMode = nullptr;
    const SonoResult r = Build(o, state, index, rate, channels, format, blockLength, blocks);
    if (r != SONO_RESULT_OK)
        Close(state);
    return r;
}

OpenAlSourceSlot *StreamSlot(OpenAlOutput *o) {
    return o->sources ? &o->sources[o->firstOutputSource] : nullptr;
}

// Derives the position from the count of buffers OpenAL has finished with, not from a sample-exact
// offset, so it moves in whole blocks.
SonoResult PlayCursorOf(OpenAlOutput *o, uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    OpenAlSourceSlot *slot = StreamSlot(o);
    if (!slot)
        return SONO_RESULT_NOT_INITIALISED;
    ALint processed = 0;
    o->entries.alGetSourcei(slot->source, AL_BUFFERS_PROCESSED, &processed);
    if (processed >= o->blockCount) {
        // The queue played out: start again from the write cursor.
        o->entries.alSourcePlay(slot->source);
        processed = 0;
    }
    // The played buffers follow writeCursor in the ring. With 4 blocks of 1024, writeCursor 1024
    // and 2 played buffers the position is 3072, so the feed refills blocks 1 and 2.
    const int32_t span = o->blockLength * o->blockCount;
    *out = uint32_t((processed * o->blockLength + o->writeCursor) % span);
    return SONO_RESULT_OK;
}

SonoResult LockOf(OpenAlOutput *o, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                  uint32_t *l2) {
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    *p2 = nullptr;
    *l2 = 0;
    // Added in 64 bits, so that a large offset cannot wrap around and pass the check. A range
    // beyond the end is refused, not split, which is why the second part stays empty.
    if (!o->mixBuffer || uint64_t(offset) + length > uint64_t(o->blockBytes) * uint32_t(o->blockCount)) {
        *p1 = nullptr;
        *l1 = 0;
        return SONO_RESULT_BAD_ARGUMENT;
    }
    *p1 = o->mixBuffer + offset;
    *l1 = length;
    return SONO_RESULT_OK;
}

SonoResult UnlockOf(OpenAlOutput *o, void *p1, uint32_t l1) {
    OpenAlSourceSlot *slot = StreamSlot(o);
    if (!o->mixBuffer || !slot)
        return SONO_RESULT_BAD_ARGUMENT;
    const OpenAlEntryTable &al = o->entries;
    auto *data = static_cast<uint8_t *>(p1);
    const int32_t span = o->blockLength * o->blockCount;
    // Only whole blocks are queued; a shorter rest is left out.
    while (data && l1 >= uint32_t(o->blockBytes)) {
        ALuint id = 0;
        // Takes the oldest played buffer off the queue, refills it and puts it at the end. The
        // caller has to hand in no more blocks than the source has played.
        al.alSourceUnqueueBuffers(slot->source, 1, &id);
        al.alBufferData(id, o->outputFormat, data, o->blockBytes, o->rate);
        al.alSourceQueueBuffers(slot->source, 1, &id);
        // Advances in samples, one block at a time, in step with the feed's currentBlock.
        o->writeCursor = (o->writeCursor + o->blockLength) % span;
        data += o->blockBytes;
        l1 -= uint32_t(o->blockBytes);
    }
    ALint playing = AL_STOPPED;
    al.alGetSourcei(slot->source, AL_SOURCE_STATE, &playing);
    // A source that runs out of buffers stops by itself and does not resume when new ones are
    // queued, so it is started again here.
    if (playing != AL_PLAYING)
        al.alSourcePlay(slot->source);
    return SONO_RESULT_OK;
}

// The feed's slots receive the OpenAL record itself, while the description's slots further down
// receive the output state and look the record up first.
SonoResult FeedPlayCursor(void *state, uint32_t *out) {
    return PlayCursorOf(static_cast<OpenAlOutput *>(state), out);
}

SonoResult FeedLock(void *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                    uint32_t *l2) {
    return LockOf(static_cast<OpenAlOutput *>(state), offset, length, p1, p2, l1, l2);
}

SonoResult FeedUnlock(void *state, void *p1, void *, uint32_t l1, uint32_t) {
    return UnlockOf(static_cast<OpenAlOutput *>(state), p1, l1);
}

SonoResult PlayCursor(SonoOutputState *state, uint32_t *out) {
    OpenAlOutput *o = Record(state);
    return o ? PlayCursorOf(o, out) : SONO_RESULT_BAD_ARGUMENT;
}

SonoResult LockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                     uint32_t *l2) {
    OpenAlOutput *o = Record(state);
    return o ? LockOf(o, offset, length, p1, p2, l1, l2) : SONO_RESULT_BAD_ARGUMENT;
}

SonoResult UnlockRange(SonoOutputState *state, void *p1, void *, uint32_t l1, uint32_t) {
    OpenAlOutput *o = Record(state);
    return o ? UnlockOf(o, p1, l1) : SONO_RESULT_BAD_ARGUMENT;
}

SonoResult Start(SonoOutputState *state) {
    OpenAlOutput *o = Record(state);
    if (!o || !o->initialised)
        return SONO_RESULT_NOT_INITIALISED;
    const OpenAlEntryTable &al = o->entries;
    SonoResult r = OpenAlChannelsCreate(o, state->instance);
    if (r != SONO_RESULT_OK)
        return r;
    // Matches the feed's currentBlock of 0 after the open, so both begin at the first block.
    o->writeCursor = 0;
    for (int32_t i = 0; i < o->outputChannels; ++i)
        o->sources[o->firstOutputSource + i].inUse = true;
    OpenAlSourceSlot *slot = StreamSlot(o);
    // The whole ring is queued before the feed runs, because UnlockOf takes one buffer off for
    // each one it adds.
    for (int32_t b = 0; b < o->blockCount; ++b) {
        al.alBufferData(slot->buffers[b], o->outputFormat, o->mixBuffer + size_t(b) * size_t(o->blockBytes),
                        o->blockBytes, o->rate);
        al.alSourceQueueBuffers(slot->source, 1, &slot->buffers[b]);
    }
    r = OutputTimerStart(o->feed);
    if (r != SONO_RESULT_OK)
        return r;
    // The timer is already running, so the feed's lock keeps a tick from mixing its calls on this
    // source with these.
    SonoCritEnter(o->feed->lock);
    al.alSourcef(slot->source, AL_GAIN, 1.0f);
    al.alSourcef(slot->source, AL_PITCH, 1.0f);
    al.alSourcei(slot->source, AL_LOOPING, 0);
    al.alSourcePlay(slot->source);
    SonoCritLeave(o->feed->lock);
    return SONO_RESULT_OK;
}

SonoResult Stop(SonoOutputState *state) {
    OpenAlOutput *o = Record(state);
    if (!o || !o->initialised)
        return SONO_RESULT_OK;
    // The feed ends first; a later tick could queue more buffers or start the source again.
    OutputTimerStop(o->feed);
    OpenAlSourceSlot *slot = StreamSlot(o);
    o->entries.alSourceStop(slot->source);
    // Setting buffer 0 on a stopped source detaches its whole queue, which lets Start queue the
    // same buffers anew.
    o->entries.alSourcei(slot->source, AL_BUFFER, 0);
    for (int32_t i = 0; i < o->outputChannels; ++i)
        o->sources[o->firstOutputSource + i].inUse = false;
    return SONO_RESULT_OK;
}

SonoResult Update(SonoOutputState *state) {
    OpenAlOutput *o = Record(state);
    SonoSystem *system = state ? state->instance->system : nullptr;
    if (!o || !o->initialised || !system)
        return SONO_RESULT_OK;
    const OpenAlEntryTable &al = o->entries;
    SonoVector position{0, 0, 0}, velocity{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    bool changed = false;
    // OpenAL has a single listener. With any other count the defaults above are sent, and the last
    // call tells the voices whether there are several.
    if (system->numListeners == 1) {
        const SonoListener &l = system->listeners[0];
        position = l.position;
        velocity = l.velocity;
        forward = l.forward;
        up = l.up;
        changed = l.moved || l.turned;
    }
    // Returns early unless the listener moved or turned, or a scale differs from the one sent
    // last.
    if (!changed && system->dopplerScale == o->cachedDoppler && system->distanceFactor == o->cachedDistance &&
        system->rolloffScale == o->cachedRolloff)
        return SONO_RESULT_OK;
    // OpenAL's coordinates are right-handed, so a left-handed system is mirrored along z: (1, 2,
    // 3) becomes (1, 2, -3).
    if (!(system->initFlags & SONO_INIT_RIGHTHANDED)) {
        position.z = -position.z;
        velocity.z = -velocity.z;
        forward.z = -forward.z;
        up.z = -up.z;
    }
    const ALfloat p[3] = {position.x, position.y, position.z};
    const ALfloat v[3] = {velocity.x, velocity.y, velocity.z};
    // OpenAL expects the forward vector first and the up vector after it.
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    al.alListenerfv(AL_POSITION, p);
    al.alListenerfv(AL_VELOCITY, v);
    al.alListenerfv(AL_ORIENTATION, orientation);
    // Rolloff is a property of each source in OpenAL, unlike the Doppler factor and speed of sound
    // set below.
    for (int32_t i = 0; i < o->sourceCount; ++i)
        al.alSourcef(o->sources[i].source, AL_ROLLOFF_FACTOR, system->rolloffScale);
    al.alDopplerFactor(system->dopplerScale);
    // The speed has to be in the same units as the positions: a distanceFactor of 100 gives 34000.
    al.alSpeedOfSound(system->distanceFactor * 340.0f);
    o->cachedDoppler = system->dopplerScale;
    o->cachedDistance = system->distanceFactor;
    o->cachedRolloff = system->rolloffScale;
    return OpenAlChannelsUpdate3d(o, system->numListeners > 1);
}

SonoResult PostMix(SonoOutputState *state, void *, uint32_t) {
    OpenAlOutput *o = Record(state);
    if (!o || o->hardwareChannelCount <= 0)
        return SONO_RESULT_OK;
    // Refills half of the voices in a call, rounded up, and goes on where the last call stopped.
    // Five voices give three refills, for i of 0, 2 and 4, so two successful calls reach them all.
    for (int32_t i = 0; i < o->hardwareChannelCount; i += 2) {
        if (o->postMixCursor >= o->hardwareChannelCount)
            o->postMixCursor = 0;
        // The cursor moves on even when the refill fails, so the next call begins with the
        // following voice.
        const SonoResult r = OpenAlChannelRefillAt(o, o->postMixCursor++);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SONO_RESULT_OK;
}

SonoResult NativeHandle(SonoOutputState *state, void **out) {
    OpenAlOutput *o = Record(state);
    if (!out || !o)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = o->device;
    return SONO_RESULT_OK;
}

SonoResult Close(SonoOutputState *state) {
    OpenAlOutput *o = Record(state);
    if (!o)
        return SONO_RESULT_OK;
    // The feed goes first, because its ticks use the sources and the mix buffer freed below.
    if (o->feed) {
        OutputTimerStop(o->feed);
        o->feed->~OutputTimerFeed();
        SONO_FREE(o->feed);
        o->feed = nullptr;
    }
    // The voices are released while the sources they play on still exist.
    OpenAlChannelsRelease(o, state->instance);
    const OpenAlEntryTable &al = o->entries;
    for (int32_t i = 0; i < o->sourceCount; ++i) {
        // The source is deleted before its buffers, since OpenAL refuses to delete a buffer that
        // is still attached to a source.
        al.alDeleteSources(1, &o->sources[i].source);
        if (o->sources[i].buffers) {
            al.alDeleteBuffers(o->blockCount, o->sources[i].buffers);
            SONO_FREE(o->sources[i].buffers);
        }
    }
    SONO_FREE(o->sources);
    o->sources = nullptr;
    o->sourceCount = 0;
    SONO_FREE(o->mixBuffer);
    o->mixBuffer = nullptr;
    if (o->context) {
        al.alcMakeContextCurrent(nullptr);
        al.alcDestroyContext(o->context);
    }
    if (o->device)
        al.alcCloseDevice(o->device);
    o->context = nullptr;
    o->device = nullptr;
    // The context and device are closed through the library's own entries, so it can only go after
    // them.
    UnloadLibrary(o);
    // Forces the next query to enumerate again, which also loads the library anew.
    o->enumerated = false;
    o->deviceCount = 0;
    o->initialised = false;
    return SONO_RESULT_OK;
}

SonoResult SetReverb(SonoOutputState *state, const void *properties) {
    OpenAlOutput *o = Record(state);
    if (!o)
        return SONO_RESULT_BAD_ARGUMENT;
    return OpenAlEaxSetReverb(o, static_cast<const uint32_t *>(properties));
}

SonoResult CreateSample(SonoOutputState *state, uint32_t mode, const SonoWaveFormat *format, void **sample) {
    return OpenAlSampleCreate(state, mode, format, sample);
}

// The voices read these samples as software voices do.
SonoResult SampleLock(void *sample, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                      uint32_t *l2) {
    return SoftwareSampleLock(static_cast<OpenAlSample *>(sample), offset, length, p1, p2, l1, l2);
}
SonoResult SampleUnlock(void *sample, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    return SoftwareSampleUnlock(static_cast<OpenAlSample *>(sample), p1, p2, l1, l2);
}
SonoResult SampleRelease(void *sample) {
    return OpenAlSampleRelease(static_cast<OpenAlSample *>(sample), true);
}
const SonoOutputSampleOps s_sampleOps = {SampleLock, SampleUnlock, SampleRelease, true};

OutputDescription BuildDescription() {
    OutputDescription d{};
    d.name = "Sono OpenAL Output";
    d.version = SONO_PLUGIN_VERSION;
    d.mixerPulls = 1;
    d.outputType = SONO_OUTPUT_OPENAL;
    // One allocation has to hold the base, its padding and the OpenAL record.
    d.stateSize = int32_t(kRecordOffset + sizeof(OpenAlOutput));
    d.CountDrivers = CountDrivers;
    d.DriverName = DriverName;
    d.getDriverCapsFull = DriverCapsVoices;
    d.OpenBasic = OpenBasic;
    d.Close = Close;
    d.Update = Update;
    d.NativeHandle = NativeHandle;
    d.PlayCursor = PlayCursor;
    d.LockRange = LockRange;
    d.UnlockRange = UnlockRange;
    d.Start = Start;
    d.Stop = Stop;
    d.createSample = CreateSample;
    d.sampleOps = &s_sampleOps;
    d.postMix = PostMix;
    d.reverbSet = SetReverb;
    return d;
}

const OutputDescription s_description = BuildDescription();

}  // namespace

// Valid only for an instance allocated with the stateSize of this description. A null state or
// instance gives null, which the slots above check for.
OpenAlOutput *OpenAlOutputOf(SonoOutputState *state) {
    if (!state || !state->instance)
        return nullptr;
    return reinterpret_cast<OpenAlOutput *>(reinterpret_cast<uint8_t *>(state->instance) + kRecordOffset);
}

// LoadLibrary copies the table, so a change affects the next load and not an output that is
// already loaded. Null brings back the real library.
void OpenAlSetEntryOverride(const OpenAlEntryTable *table) {
    s_override.store(table);
}

const OutputDescription *OpenAlGetDescription() {
    return &s_description;
}
