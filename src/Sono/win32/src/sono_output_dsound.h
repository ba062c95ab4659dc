#pragma once
// The DirectSound output: one looping mix buffer that the system's mixer
// thread fills behind the device's cursor, the driver's hardware voices as
// 2-D and 3-D hardware channels, EAX listener reverb, and capture. Runs over
// the device objects of sono_dsound_api.h; the system does not offer it as an
// output (callers take its description).

#include <cstdint>

#include "Sono/src/sono_output_polled.h"
#include "Sono/win32/src/sono_dsound_api.h"
#include "Sono/win32/src/sono_output_dsound_record.h"

class DSoundChannel;
struct DSoundSample;
struct SonoWaveFormat;

inline constexpr int32_t DSOUND_TYPE = 6;

// EAX level codes.
inline constexpr int32_t DSOUND_EAX_NONE = 0;
inline constexpr int32_t DSOUND_EAX_4 = 2;
inline constexpr int32_t DSOUND_EAX_3 = 3;
inline constexpr int32_t DSOUND_EAX_2 = 4;

// Lives in the output object behind its polled base (zeroed with it).
struct DSoundOutput {
    SonoOutputPolled *base;
    bool loaded;
    bool comInitialised;
    bool desktopWindow;
    bool deferredPending;
    uint32_t initFlags;
    int32_t version;  // 3, 8 or 9
    void *module;
    void *module3d;
    DSoundCreateFn create;
    DSoundEnumerateFn enumerate;
    IDirectSound *device;
    IDirectSound3DListener *listener;
    int32_t eaxLevel;
    uint32_t eaxSupport;
    IKsPropertySet *eaxPropertySet;
    DSoundSample *eaxProbe;
    bool noHardware2d;
    bool noHardware3d;
    float minRate;
    float maxRate;
    uint32_t blockLength;
    int32_t blockCount;
    float lastDoppler;
    float lastDistance;
    float lastRolloff;
    int32_t speakerMode;
    DSoundChannel *channels2d;
    int32_t count2d;
    DSoundChannel *channels3d;
    int32_t count3d;
    DSoundSample *mixBuffer;
    uint32_t soundMemory;
    uint32_t soundMemoryPeak;
    int32_t driverCount;
    char *driverNames[DSOUND_MAX_DRIVERS];
    DSoundGuid driverIds[DSOUND_MAX_DRIVERS];
    DSoundRecord record;
};

const OutputDescription *DSoundGetDescription();

// The object behind an operation's state record.
DSoundOutput *DSoundFromState(SonoOutputState *state);

SonoResult DSoundLoad(DSoundOutput *output);
SonoResult DSoundEnumerate(DSoundOutput *output);
SonoResult DSoundClose(SonoOutputState *state);
// mode: the sound's mode word; info may be null (only the empty sample is
// made); *sample null allocates one.
SonoResult DSoundCreateSample(SonoOutputState *state, uint32_t mode, const SonoWaveFormat *info, void **sample);

// The mix buffer's blocks: at least 500 ms of them. Returns the count.
int32_t DSoundBlockCountFor(uint32_t blockLength, int32_t blockCount, int32_t rate);
// The speaker mode of a speaker configuration; otherwise when unknown.
int32_t DSoundSpeakerModeOf(uint32_t config, int32_t otherwise);
