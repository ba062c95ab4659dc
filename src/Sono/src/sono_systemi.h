#pragma once
// The system object: root of one sound library instance. It owns the output
// back-end, the software output, the channel array, the listeners and
// speakers, the stream thread and the locks.

#include <atomic>
#include <cstdint>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_reverbi.h"
#include "Sono/src/sono_thread.h"

class SonoOutput;
class SonoSoftwareOutput;
class SonoPluginFactory;
class SonoChannel;
class SonoChannelPool;
class SonoSoundGroup;
class SonoSound;
class SonoReverb;
struct SonoGeometryManager;
struct SonoFileObservers;

// Initialisation flags.
enum : uint32_t {
    SONO_INIT_STREAM_FROM_UPDATE = 0x1,
    SONO_INIT_RIGHTHANDED = 0x2,
    SONO_INIT_SOFTWARE_DISABLE = 0x4,
    SONO_INIT_SOFTWARE_REAR_LOWPASS = 0x10,
    SONO_INIT_ENABLE_PROFILE = 0x20,
    SONO_INIT_VIRTUAL_VOICES = 0x80,
    SONO_INIT_MIX_FROM_UPDATE = 0x400000,
};

// Output types.
enum : int32_t {
    SONO_OUTPUT_AUTO = 0,
    SONO_OUTPUT_NOSOUND = 2,
    SONO_OUTPUT_NOSOUND_NRT = 4,
    SONO_OUTPUT_WAVWRITER_NRT = 5,
    SONO_OUTPUT_DSOUND = 6,
    SONO_OUTPUT_WINMM = 7,
    SONO_OUTPUT_OPENAL = 8,
    SONO_OUTPUT_WASAPI = 9,
    SONO_OUTPUT_ASIO = 10,
};

constexpr int32_t SONO_MAX_SYSTEMS = 15;
constexpr int32_t SONO_MAX_CHANNELS = 4096;
constexpr int32_t SONO_MAX_LISTENERS = 4;
constexpr int32_t SONO_SPEAKER_COUNT = 8;

enum : int32_t {
    SONO_SPEAKER_FRONT_LEFT = 0,
    SONO_SPEAKER_FRONT_RIGHT = 1,
    SONO_SPEAKER_FRONT_CENTER = 2,
    SONO_SPEAKER_LOW_FREQUENCY = 3,
    SONO_SPEAKER_BACK_LEFT = 4,
    SONO_SPEAKER_BACK_RIGHT = 5,
    SONO_SPEAKER_SIDE_LEFT = 6,
    SONO_SPEAKER_SIDE_RIGHT = 7,
};

// The output's speaker mode past the common ones (sono_common.h).
inline constexpr int32_t SONO_SPEAKERMODE_PROLOGIC = 7;

// The speaker mode a device of that many channels plays in; `otherwise` for
// counts no mode has.
int32_t SonoSpeakerModeOfChannels(int32_t channels, int32_t otherwise);

struct SonoVector {
    float x;
    float y;
    float z;
};

struct SonoSpeaker {
    int32_t id;
    float x;
    float y;
    float z;
    int32_t angle;  // degrees 0..359 clockwise from the front
    uint8_t active;
};

struct SonoListener {
    SonoVector position;
    SonoVector lastPosition;
    SonoVector velocity;
    SonoVector lastVelocity;
    SonoVector up;
    SonoVector lastUp;
    SonoVector forward;
    SonoVector lastForward;
    SonoVector right;
    uint8_t moved;
    uint8_t turned;
};

// Share of the time a piece of work takes, smoothed.
struct SonoCpuMeter {
    uint32_t startTime;
    uint32_t lastStop;
    uint32_t exclusionStart;
    uint32_t excluded;
    float busy;
    float period;
    // Written by the thread doing the work, read by any (the profiler's own thread).
    std::atomic<float> percent;
    int32_t depth;
    uint8_t running;
};
void SonoCpuMeterClear(SonoCpuMeter *meter);
void SonoCpuMeterStart(SonoCpuMeter *meter);
void SonoCpuMeterStop(SonoCpuMeter *meter, int32_t smoothing);
void SonoCpuMeterBeginExclusion(SonoCpuMeter *meter);
void SonoCpuMeterEndExclusion(SonoCpuMeter *meter);
float SonoCpuMeterGetPercent(const SonoCpuMeter *meter);

// Degrees 0..359 of a point around the listener, integer arithmetic.
int32_t SonoAngleOf(int32_t x, int32_t z);

class SonoSystem {
public:
    SonoSystem();  // every default
    ~SonoSystem();

    SonoResult Init(int32_t maxChannels, uint32_t flags, void *extraDriverData);
    SonoResult Update();
    SonoResult Close(bool beforeInit);
    // Closes, releases the plug-in factory, unlinks and frees the object.
    SonoResult Release();
    SonoResult LockDsp();
    SonoResult UnlockDsp();
    SonoResult StopRecording();
    // Recording drivers of the output, and recording into a sound (from
    // the start; loop wraps at its end). 78 when the output cannot record.
    SonoResult GetRecordNumDrivers(int32_t *outCount);
    SonoResult GetRecordDriverInfo(int32_t id, char *name, int32_t nameLength, uint32_t *outDriverId);
    SonoResult StartRecording(int32_t driver, SonoSound *sound, bool loop);
    SonoResult StreamWork();
    SonoResult SetUpPlugins();

    // Output selection, drivers and the software format.
    SonoResult SetOutput(int32_t type);
    SonoResult GetOutput(int32_t *outType) const;
    SonoResult GetNumDrivers(int32_t *outCount);
    SonoResult GetDriverName(int32_t id, char *name, int32_t nameLength, uint32_t *outDriverId);
    SonoResult GetDriverCaps(int32_t id, uint32_t *outCaps, int32_t *outMinRate, int32_t *outMaxRate,
                             int32_t *outSpeakerMode);
    SonoResult SetDriver(int32_t driver);
    SonoResult GetDriver(int32_t *outDriver) const;
    SonoResult GetHardwareChannels(int32_t *out2d, int32_t *out3d, int32_t *outTotal);
    SonoResult SetSoftwareChannels(int32_t count);
    SonoResult SetDspBufferSize(uint32_t length, int32_t blocks);
    SonoResult GetDspBufferSize(uint32_t *outLength, int32_t *outBlocks) const;
    SonoResult GetSoftwareFormat(int32_t *outRate, int32_t *outFormat, int32_t *outChannels,
                                 int32_t *outMaxInputChannels, int32_t *outResampleMethod, int32_t *outBits) const;

    // Speakers.
    SonoResult SetSpeakerMode(int32_t mode);
    SonoResult GetSpeakerMode(int32_t *outMode) const;
    SonoResult SetSpeakerPosition(int32_t speaker, float x, float z, bool active);
    SonoResult SortSpeakers();

    // 3-D settings, listeners and CPU use.
    SonoResult Set3dSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    SonoResult Get3dSettings(float *outDoppler, float *outDistance, float *outRolloff) const;
    SonoResult Set3dListener(int32_t listener, const SonoVector *position, const SonoVector *velocity,
                             const SonoVector *forward, const SonoVector *up);
    SonoResult GetListener(int32_t listener, SonoVector *outPosition, SonoVector *outVelocity,
                           SonoVector *outForward, SonoVector *outUp) const;
    SonoResult GetNumListeners(int32_t *out) const;
    // 1..4, else 37.
    SonoResult Set3dNumListeners(int32_t count);
    SonoResult GetListenerRecord(int32_t index, SonoListener **out);
    SonoResult GetCpuUsage(float *outDsp, float *outStream, float *outUpdate, float *outTotal) const;

    // DSP units, channel groups and the graph's connection requests.
    // 37 for a null description or out (out cleared first); 49 without the software mixer.
    SonoResult CreateDsp(const DspDescription *description, DspUnit **outUnit);
    // Keeps the description's type, size, category and factory words.
    SonoResult CreateDspWithCategory(const DspDescription *description, DspUnit **outUnit, bool clearOut);
    // 1: a mixer unit; else the first registered description of the type (66 when none).
    SonoResult CreateDspByType(int32_t type, DspUnit **outUnit);
    SonoResult CreateChannelGroup(const char *name, ChannelGroup **outGroup);
    SonoResult GetMasterChannelGroup(ChannelGroup **out) const;  // 77 when there is none
    SonoResult GetDspHead(DspUnit **out) const;                  // 33 without a sound-card unit
    // Applies the queued connection changes; the mixer calls it before each mix.
    SonoResult FlushConnectionRequests(bool takeConnectionLock);

    // Reverbs: the main and ambient reverbs and the ones placed in the world.
    SonoResult SetReverbProperties(const SonoReverbProperties *properties, bool force);
    SonoResult SetReverbAmbientProperties(const SonoReverbProperties *properties, bool force);
    SonoResult StoreAmbientProperties(const SonoReverbProperties *properties);
    SonoResult LoadAmbientProperties(SonoReverbProperties *out) const;
    int32_t CountReverbs(int32_t mode) const;
    SonoResult SetReverbsActive(bool active);
    SonoResult GetReverbsActive(bool *out) const;
    // Presence of the world reverbs at listener 0 and the ambient blend.
    SonoResult UpdateReverbs();

    SonoLink link;  // in the library's list of systems
    uint32_t initThreadId;
    uint32_t initFlags;
    bool initialised;
    bool pluginsSetUp;
    SonoLink channelFreeList;
    SonoChannel *channels;
    int32_t channelCount;
    SonoLink audibilityList;

    SonoOutput *output;
    int32_t outputType;
    int32_t outputPluginIndex;
    int32_t driver;

    int32_t sampleRate;
    int32_t sampleFormat;
    int32_t outputChannels;
    int32_t maxInputChannels;
    int32_t resampleMethod;
    uint32_t dspBlockLength;
    uint32_t dspBufferLength;
    float *mixBuffer[2];  // the graph's two scratch buffers

    DspGraph graph;  // locks, request queue, connection and speaker-level pools
    HSonoLock sampleLock;
    HSonoLock soundReleaseLock;
    HSonoLock streamListLock;
    HSonoLock streamUpdateLock;
    HSonoLock streamChannelLock;

    DspUnit *soundCardUnit;
    DspUnit *channelGroupTarget;
    SonoSoftwareOutput *softwareOutput;
    SonoOutput *emulatedOutput;     // the emulated output: voices that play nothing
    SonoChannelPool *emulatedPool;  // its pool
    bool mixing;
    bool outputOpened;  // the back-end's init ran; close must undo it

    SonoPluginFactory *pluginFactory;
    char pluginPath[256];
    int32_t pluginPositions[3];  // [0] the wav codec's position

    float dopplerScale;
    float distanceFactor;
    float rolloffScale;
    SonoRolloffCallback rolloffCallback = nullptr;  // the caller's distance to volume, over every rolloff
    int32_t numListeners;
    SonoListener listeners[SONO_MAX_LISTENERS];

    SonoSpeaker speakers[SONO_SPEAKER_COUNT];
    SonoSpeaker *speakerOrder[SONO_SPEAKER_COUNT];
    int32_t speakerMode;

    int32_t softwareChannels;
    int32_t min2dVoices;
    int32_t max2dVoices;
    int32_t min3dVoices;
    int32_t max3dVoices;
    uint32_t streamFileBuffer;
    uint32_t streamFileBufferUnit;
    uint32_t streamDecodeBufferMs;
    float rearLowpassMinAngle;
    float rearLowpassMaxAngle;
    float rearLowpassCutoff;
    float audibilityThreshold;

    ChannelGroupSystem channelGroups;
    ChannelGroup *masterChannelGroup;  // every channel's group unless given another
    SonoLink soundGroups;  // active: a sound of the group plays
    SonoLink idleSoundGroups;
    SonoSoundGroup *masterSoundGroup;

    const SonoFileObservers *fileObservers = nullptr;  // the caller's, told of every file's work
    SonoLink streams;
    SonoLink *streamCurrent;
    SonoLink *streamNext;
    SonoLink streamSounds;
    SonoThread streamThread;
    bool streamThreadStarted;
    SonoSharedBlock scratch;

    SonoCpuMeter cpuDsp;
    SonoCpuMeter cpuStream;
    SonoCpuMeter cpuUpdate;

    uint64_t mixerClock;  // samples mixed (or counted without a software mixer)
    uint32_t elapsedMs;
    uint32_t lastUpdateTime;
    uint32_t lastDeviceCheck;
    SonoLink updateUnits;
    int32_t index;  // 1..15

    SonoReverb *mainReverb = nullptr;
    SonoReverb *ambientReverb = nullptr;
    SonoLink reverbs3d = {&reverbs3d, &reverbs3d, nullptr};
    bool reverbs3dActive = false;  // a world reverb blends into the ambient one
    SonoReverbProperties storedAmbient = SONO_REVERB_DEFAULT_PROPERTIES;
    SonoGeometryManager *geometry = nullptr;  // occludes 3-D channels and world reverbs when set
    bool reverbsChanged = false;              // a world reverb moved, came or went since the last update
};

// Makes a DSP unit through the system's plug-in factory: in the storage
// *inOutUnit points at (unless clearFirst, or it is null), else a new one.
// 49 when the system runs without a DSP graph (init flag 0x4).
SonoResult SonoSystemCreateUnit(SonoSystem *system, const DspDescription *description, DspUnit **inOutUnit,
                                bool clearFirst);

// The system's settings under the plain names the outputs read them by.
// Every out may be null except the listener count's; a null system answers 77.
inline SonoResult SonoSystemGetSoftwareFormat(const SonoSystem *system, int32_t *outRate, int32_t *outFormat,
                                              int32_t *outChannels, int32_t *outMaxInputChannels,
                                              int32_t *outResampleMethod, int32_t *outBits) {
    return system ? system->GetSoftwareFormat(outRate, outFormat, outChannels, outMaxInputChannels,
                                              outResampleMethod, outBits)
                  : SONO_RESULT_NOT_INITIALISED;
}
inline SonoResult SonoSystemGetDspBufferSize(const SonoSystem *system, uint32_t *outBlockLength,
                                             int32_t *outBlockCount) {
    return system ? system->GetDspBufferSize(outBlockLength, outBlockCount) : SONO_RESULT_NOT_INITIALISED;
}
inline SonoResult SonoSystemGetListenerCount(const SonoSystem *system, int32_t *outCount) {
    return system ? system->GetNumListeners(outCount) : SONO_RESULT_NOT_INITIALISED;
}
// 37 for an index outside 0..3.
inline SonoResult SonoSystemGetListener(const SonoSystem *system, int32_t index, SonoVector *outPosition,
                                        SonoVector *outVelocity, SonoVector *outForward, SonoVector *outUp) {
    return system ? system->GetListener(index, outPosition, outVelocity, outForward, outUp)
                  : SONO_RESULT_NOT_INITIALISED;
}
inline SonoResult SonoSystemGet3dSettings(const SonoSystem *system, float *outDopplerScale, float *outDistanceFactor,
                                          float *outRolloffScale) {
    return system ? system->Get3dSettings(outDopplerScale, outDistanceFactor, outRolloffScale)
                  : SONO_RESULT_NOT_INITIALISED;
}

// The library-wide lock shared by every system (created by the first init).
HSonoLock SonoGetLibraryLock();

// Walks the library's list of systems; null when the pointer names none.
SonoSystem *SonoFindSystem(const void *system);
SonoSystem *SonoFindSystemByIndex(int32_t index);
