#pragma once
// "Sono OpenAL Output" (type 8): the software mix streamed as a queue of
// 16-bit blocks on one OpenAL source, and the sources left over offered as
// hardware voices placed in 3-D by OpenAL.

#include <cstdint>

#include "Sono/src/sono_openal_table.h"
#include "Sono/src/sono_pluginfactory.h"

inline constexpr int32_t OPENAL_MAX_DEVICES = 32;
inline constexpr int32_t OPENAL_RATE = 44100;

struct OutputTimerFeed;
class OpenAlChannel;
class SonoChannelPool;

struct OpenAlSourceSlot {
    bool inUse;  // a voice or the mix stream owns the source
    ALuint source;
    ALuint *buffers;  // blockCount ids
};

// EAX levels, best first.
enum EaxLevel : int32_t {
    OPENAL_EAX_NONE = 0,
    OPENAL_EAX5 = 1,
    OPENAL_EAX4 = 2,
    OPENAL_EAX3 = 3,
    OPENAL_EAX2 = 4,
};

struct OpenAlOutput {
    bool enumerated;
    OpenAlEntryTable entries;
    bool libraryLoaded;
    bool initialised;
    ALCdevice *device;
    ALCcontext *context;
    int32_t deviceCount;
    char deviceNames[OPENAL_MAX_DEVICES][256];
    int32_t blockCount;
    int32_t blockLength;
    int32_t blockBytes;
    int32_t writeCursor;
    uint8_t *mixBuffer;
    int32_t hardwareChannelCount;
    OpenAlChannel *channels;
    void *channelMemory;  // the allocation the aligned voices sit in
    SonoChannelPool *pool;
    int32_t sourceCount;
    OpenAlSourceSlot *sources;
    int32_t firstOutputSource;
    int32_t rate;
    int32_t sampleFormat;
    ALenum outputFormat;
    int32_t sourceBudget;
    int32_t outputChannels;
    int32_t eaxLevel;
    bool reverbSlotsReady;
    void *eaxSet;
    void *eaxGet;
    void *eaxSetBufferMode;
    void *eaxGetBufferMode;
    OutputTimerFeed *feed;
    int32_t postMixCursor;  // round robin over the hardware voices
    // 3-D settings of the last update, kept per output.
    float cachedDoppler;
    float cachedDistance;
    float cachedRolloff;
};

// The output record behind a plug-in state (null for a null state).
OpenAlOutput *OpenAlOutputOf(SonoOutputState *state);

// Puts a table of entry points in place of loading the runtime (tests);
// null restores loading.
void OpenAlSetEntryOverride(const OpenAlEntryTable *table);

const OutputDescription *OpenAlGetDescription();
