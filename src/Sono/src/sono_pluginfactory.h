#pragma once
// The registry of a system's plug-ins (outputs, codecs and DSP units), known
// by their description records, and the creation of instances from them.

#include <cstdint>
#include <cstdio>

#include "Sono/src/dspunit.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/src/sono_waveformat.h"

class SonoSystem;
class SonoOutput;
class SonoCodec;

enum : int32_t {
    SONO_PLUGIN_OUTPUT = 0,
    SONO_PLUGIN_CODEC = 1,
    SONO_PLUGIN_DSP = 2,
};

constexpr uint32_t SONO_PLUGIN_VERSION = 0x00010100;

// ---- codecs ----
struct SonoCodecState;
typedef SonoResult (*SonoFileReadProc)(void *handle, void *buffer, uint32_t bytes, uint32_t *outRead, void *user);
typedef SonoResult (*SonoFileSeekProc)(void *handle, uint32_t position, void *user);
typedef SonoResult (*SonoMetadataProc)(SonoCodecState *state, int32_t tagType, const char *name, const void *data,
                                       uint32_t dataLength, int32_t dataType, int32_t unique);

// Every state record starts with its instance, so an operation finds its
// object from the state it is given.
struct SonoCodecState {
    SonoCodec *instance;
    int32_t subSoundCount;
    SonoWaveFormat *waveFormats;
    void *pluginData;
    void *file;
    uint32_t fileSize;
    SonoFileReadProc fileRead;
    SonoFileSeekProc fileSeek;
    SonoMetadataProc metadata;
};

struct SonoCodecDescription {
    const char *name;
    uint32_t version;
    int32_t defaultAsStream;
    uint32_t timeUnits;
    SonoResult (*open)(SonoCodecState *state, uint32_t mode, void *info);
    SonoResult (*close)(SonoCodecState *state);
    SonoResult (*read)(SonoCodecState *state, void *buffer, uint32_t bytes, uint32_t *outRead);
    SonoResult (*getLength)(SonoCodecState *state, uint32_t *outLength, uint32_t unit);
    SonoResult (*setPosition)(SonoCodecState *state, int32_t subSound, uint32_t position, uint32_t unit);
    SonoResult (*getPosition)(SonoCodecState *state, uint32_t *outPosition, uint32_t unit);
    SonoResult (*soundCreate)(SonoCodecState *state, int32_t subSound, void *sound);
    SonoResult (*getWaveFormat)(SonoCodecState *state, int32_t index, SonoWaveFormat *out);
    SonoLink link;
    int32_t type;
    int32_t instanceSize;
    void *module;
    void *operations[5];  // further operations; [0] builds the codec's own record, [1] is the point-to-memory test
};

// ---- DSP units: the mixing core's records ----
using SonoDspState = DspState;
using SonoDspParameterDesc = DspParameterDesc;
using SonoDspDescription = DspDescription;

// ---- outputs ----
// What the sound layer does with a sample record an output's createSample
// made: lock and unlock its data, and release it (its channels are stopped
// by then). softwareData: the record is a SoftwareSample that the output's
// voices read the way software voices do.
struct SonoOutputSampleOps {
    SonoResult (*lock)(void *sample, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                       uint32_t *l2);
    SonoResult (*unlock)(void *sample, void *p1, void *p2, uint32_t l1, uint32_t l2);
    SonoResult (*release)(void *sample);
    bool softwareData;
};

struct SonoOutputState {
    SonoOutput *instance;
    void *pluginData;
    SonoResult (*readFromMixer)(SonoOutputState *state, void *buffer, uint32_t length);
};

struct SonoOutputDescription {
    const char *name;
    uint32_t version;
    int32_t mixerPulls;  // the mixer thread reads PlayCursor and fills blocks through LockRange
    SonoResult (*CountDrivers)(SonoOutputState *state, int32_t *outCount);
    SonoResult (*DriverName)(SonoOutputState *state, int32_t id, char *name, int32_t nameLength);
    SonoResult (*DriverCaps)(SonoOutputState *state, int32_t id, uint32_t *outCaps);
    SonoResult (*OpenBasic)(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t channels,
                       int32_t *format, uint32_t blockLength, int32_t blocks, void *extra);
    SonoResult (*Close)(SonoOutputState *state);
    SonoResult (*Update)(SonoOutputState *state);
    SonoResult (*NativeHandle)(SonoOutputState *state, void **outHandle);
    SonoResult (*PlayCursor)(SonoOutputState *state, uint32_t *outPcm);
    SonoResult (*LockRange)(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                       uint32_t *l2);
    SonoResult (*UnlockRange)(SonoOutputState *state, void *p1, void *p2, uint32_t l1, uint32_t l2);
    SonoLink link;
    int32_t outputType;
    int32_t stateSize;
    void *module;
    // Further operations of the output layer.
    SonoResult (*getSampleMaxChannels)(SonoOutputState *state, uint32_t mode, int32_t format, int32_t *outMax);
    SonoResult (*getDriverInfo)(SonoOutputState *state, int32_t id, char *name, int32_t nameLength,
                                uint32_t *outDriverId);
    SonoResult (*getDriverCapsEx)(SonoOutputState *state, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                  int32_t *outMaxRate, int32_t *outSpeakerMode);
    SonoResult (*getDriverCapsFull)(SonoOutputState *state, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                    int32_t *outMaxRate, int32_t *outSpeakerMode, int32_t *outHw2d,
                                    int32_t *outHw3d, int32_t *outHwTotal);
    SonoResult (*Open)(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t channels,
                         int32_t *format, int32_t *speakerMode, uint32_t blockLength, int32_t blocks, void *extra);
    SonoResult (*Start)(SonoOutputState *state);
    SonoResult (*Stop)(SonoOutputState *state);
    SonoResult (*createSample)(SonoOutputState *state, uint32_t mode, const SonoWaveFormat *format, void **sample);
    SonoResult (*getSoundRam)(SonoOutputState *state, int32_t *current, int32_t *maximum, int32_t *total);
    SonoResult (*reverbSet)(SonoOutputState *state, const void *properties);
    SonoResult (*reverbGet)(SonoOutputState *state, void *properties);
    SonoResult (*postMix)(SonoOutputState *state, void *buffer, uint32_t length);
    SonoResult (*recordGetNumDrivers)(SonoOutputState *state, int32_t *outCount);
    SonoResult (*recordGetDriverInfo)(SonoOutputState *state, int32_t id, char *name, int32_t nameLength,
                                      uint32_t *outDriverId);
    // driver: one of the listed recording drivers.
    SonoResult (*recordStart)(SonoOutputState *state, int32_t driver, void *sound, int32_t loop);
    SonoResult (*recordGetPosition)(SonoOutputState *state, uint32_t *outPcm);
    SonoResult (*recordStop)(SonoOutputState *state);
    SonoResult (*recordLock)(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                             uint32_t *l1, uint32_t *l2);
    SonoResult (*recordUnlock)(SonoOutputState *state, void *p1, void *p2, uint32_t l1, uint32_t l2);
    void *reserved[2];
    // Set with createSample; a sample made without it cannot be used.
    const SonoOutputSampleOps *sampleOps;
};
// The name the back-ends know the record by.
using OutputDescription = SonoOutputDescription;

class SonoPluginFactory {
public:
    SonoPluginFactory();
    SonoResult SetSystem(SonoSystem *system);
    SonoResult SetPluginPath(const char *path);  // 37 for 256 characters or more

    SonoResult RegisterCodec(const SonoCodecDescription *description, int32_t *outKind, int32_t *outPosition);
    SonoResult RegisterDsp(const SonoDspDescription *description, int32_t *outKind, int32_t *outPosition);
    SonoResult RegisterOutput(const SonoOutputDescription *description, int32_t *outKind, int32_t *outPosition);

    SonoResult GetNumCodecs(int32_t *outCount) const;
    SonoResult GetNumDsps(int32_t *outCount) const;
    SonoResult GetNumOutputs(int32_t *outCount) const;
    // 66 for a position at or past the end.
    SonoResult GetCodec(int32_t position, SonoCodecDescription **out) const;
    SonoResult GetDsp(int32_t position, SonoDspDescription **out) const;
    SonoResult GetOutput(int32_t position, SonoOutputDescription **out) const;

    SonoResult Unload(int32_t kind, int32_t position);
    // Unloads every description and frees the factory.
    SonoResult Release();

    SonoResult CreateDsp(const SonoDspDescription *description, DspUnit **inOutUnit);
    SonoResult CreateOutput(const SonoOutputDescription *description, SonoOutput **outOutput);

    SonoSystem *system;
    char pluginPath[256];
    SonoLink codecs;
    DspListNode dsps;
    SonoLink outputs;
};

// Allocates and constructs an empty factory; null when memory runs out.
SonoPluginFactory *SonoPluginFactoryCreate();

// Put in place of a codec's missing get-wave-format operation.
SonoResult SonoDefaultGetWaveFormat(SonoCodecState *state, int32_t index, SonoWaveFormat *out);

// The built-in plug-ins in their fixed registration order. An entry whose
// builder is null is not available on this platform (yet) and is skipped.
struct SonoBuiltinPlugin {
    int32_t kind;
    const char *name;
    int32_t type;
    const void *(*build)();  // returns the static description to register
};
extern const SonoBuiltinPlugin g_sonoBuiltinPlugins[];
extern const int32_t g_sonoBuiltinPluginCount;
// The outputs of the platform the library is built for, registered ahead of
// the built-in plug-ins above; each platform's folder gives its own list.
extern const SonoBuiltinPlugin g_sonoPlatformOutputs[];
extern const int32_t g_sonoPlatformOutputCount;

// A lock of `length` bytes at `offset` of a back-end's ring buffer: the part
// up to the ring's end, then the part from its start. The length is cut to
// the ring's size. An offset past the ring is refused (37) and an empty ring
// is not set up (77), both with nothing locked; SonoRingLockWrapped takes
// the offset round the ring instead, for play cursors that count on.
inline SonoResult SonoRingLock(uint8_t *ring, uint32_t ringBytes, uint32_t offset, uint32_t length, void **p1,
                               void **p2, uint32_t *l1, uint32_t *l2) {
    *p1 = *p2 = nullptr;
    *l1 = *l2 = 0;
    if (!ring || ringBytes == 0)
        return SONO_RESULT_NOT_INITIALISED;
    if (offset >= ringBytes)
        return SONO_RESULT_BAD_ARGUMENT;
    if (length > ringBytes)
        length = ringBytes;
    *p1 = ring + offset;
    if (length > ringBytes - offset) {
        *l1 = ringBytes - offset;
        *p2 = ring;
        *l2 = length - *l1;
    } else {
        *l1 = length;
    }
    return SONO_RESULT_OK;
}

// SonoRingLock for a caller's pointers, which may be null (37).
inline SonoResult SonoRingLockChecked(uint8_t *ring, uint32_t ringBytes, uint32_t offset, uint32_t length, void **p1,
                                      void **p2, uint32_t *l1, uint32_t *l2) {
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    return SonoRingLock(ring, ringBytes, offset, length, p1, p2, l1, l2);
}

// A driver's name into the caller's text of `capacity` bytes: cut to fit and
// always terminated (a null name gives an empty one; no text, nothing).
inline void SonoCopyName(const char *name, char *text, int32_t capacity) {
    if (text && capacity > 0)
        std::snprintf(text, size_t(capacity), "%s", name ? name : "");
}

inline SonoResult SonoRingLockWrapped(uint8_t *ring, uint32_t ringBytes, uint32_t offset, uint32_t length, void **p1,
                                      void **p2, uint32_t *l1, uint32_t *l2) {
    return SonoRingLock(ring, ringBytes, ringBytes ? offset % ringBytes : offset, length, p1, p2, l1, l2);
}
