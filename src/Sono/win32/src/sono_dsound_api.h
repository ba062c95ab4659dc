#pragma once
// The device objects the DirectSound output, its hardware voices and its
// recording talk to. A runtime table resolves the entry points by name, and
// the objects are small virtual interfaces, so tests put fake sound cards
// (with faults) behind them. On Linux the platform's runtime resolves
// nothing, which the output reports as a missing library; on Windows the
// system's objects stand behind the interfaces.

#include <cstdint>

#include "Sono/src/sono_common.h"

// Device-call results the library looks at; every other non-zero is a failure.
inline constexpr int32_t DS_OK = 0;
inline constexpr int32_t DSERR_INVALIDPARAM = -2147024809;  // 0x80070057
inline constexpr int32_t DSERR_OUTOFMEMORY = -2147024882;   // 0x8007000E
inline constexpr int32_t DSERR_BUFFERLOST = 2;               // what a lock of a lost buffer answers

struct SonoWaveFormatEx {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bits;
    uint16_t extraSize;
    uint16_t validBits;
    uint32_t channelMask;
    uint8_t subFormat[16];
};

// The driver capabilities the output reads (the record is 96 bytes).
struct DSoundCaps {
    uint32_t size;
    uint32_t flags;  // 0x20: emulated driver
    uint32_t minSecondaryRate;
    uint32_t maxSecondaryRate;
    uint32_t freeHwStreamingBuffers;
    uint32_t maxHw3dBuffers;
    uint32_t freeHw3dStreamingBuffers;
};
inline constexpr uint32_t DSCAPS_EMULDRIVER = 0x20;

struct DSoundBufferDesc {
    uint32_t size;  // 36, or 20 before version 8
    uint32_t flags;
    uint32_t bufferBytes;
    const SonoWaveFormatEx *format;
    int32_t algorithm;  // 0 default, 1 no virtualisation, 2 full HRTF, 3 light HRTF
};

// Buffer flags.
inline constexpr uint32_t DSBCAPS_PRIMARY = 0x1;
inline constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
inline constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_GETPOS2 = 0x10000;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr uint32_t DSBCAPS_LOCDEFER = 0x40000;

struct DSoundVector {
    float x, y, z;
};

// 64 bytes each, as the device takes them.
struct DSound3dBufferParams {
    uint32_t size;
    DSoundVector position;
    DSoundVector velocity;
    uint32_t insideConeAngle;
    uint32_t outsideConeAngle;
    DSoundVector coneOrientation;
    int32_t coneOutsideVolume;
    float minDistance;
    float maxDistance;
    uint32_t mode;  // 0 normal, 1 head-relative
};
struct DSoundListenerParams {
    uint32_t size;
    DSoundVector position;
    DSoundVector velocity;
    DSoundVector forward;
    DSoundVector top;
    float distanceFactor;
    float rolloffFactor;
    float dopplerFactor;
};
static_assert(sizeof(DSound3dBufferParams) == 64 && sizeof(DSoundListenerParams) == 64, "64-byte records");

// Apply now or on the next commit.
inline constexpr uint32_t DS3D_IMMEDIATE = 0;
inline constexpr uint32_t DS3D_DEFERRED = 1;

struct DSoundGuid {
    uint8_t bytes[16];
};
bool operator==(const DSoundGuid &a, const DSoundGuid &b);

class IKsPropertySet {
public:
    virtual ~IKsPropertySet() = default;
    virtual int32_t Get(const DSoundGuid &set, uint32_t id, void *instance, uint32_t instanceBytes, void *data,
                        uint32_t dataBytes, uint32_t *outBytes) = 0;
    virtual int32_t Set(const DSoundGuid &set, uint32_t id, void *instance, uint32_t instanceBytes, const void *data,
                        uint32_t dataBytes) = 0;
    // outSupport bit 0x1 get, 0x2 set.
    virtual int32_t QuerySupport(const DSoundGuid &set, uint32_t id, uint32_t *outSupport) = 0;
    virtual void Release() = 0;
};

class IDirectSound3DBuffer {
public:
    virtual ~IDirectSound3DBuffer() = default;
    virtual int32_t GetAllParameters(DSound3dBufferParams *out) = 0;
    virtual int32_t SetAllParameters(const DSound3dBufferParams *params, uint32_t apply) = 0;
    virtual int32_t SetMinDistance(float distance, uint32_t apply) = 0;
    virtual int32_t SetMaxDistance(float distance, uint32_t apply) = 0;
    virtual int32_t SetMode(uint32_t mode, uint32_t apply) = 0;
    virtual int32_t QueryPropertySet(IKsPropertySet **out) = 0;
    virtual void Release() = 0;
};

class IDirectSound3DListener {
public:
    virtual ~IDirectSound3DListener() = default;
    virtual int32_t SetAllParameters(const DSoundListenerParams *params, uint32_t apply) = 0;
    virtual int32_t CommitDeferredSettings() = 0;
    virtual void Release() = 0;
};

class IDirectSoundBuffer {
public:
    virtual ~IDirectSoundBuffer() = default;
    virtual int32_t GetCurrentPosition(uint32_t *outPlay, uint32_t *outWrite) = 0;
    virtual int32_t SetCurrentPosition(uint32_t position) = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                         uint32_t flags) = 0;
    virtual int32_t Unlock(void *p1, uint32_t l1, void *p2, uint32_t l2) = 0;
    virtual int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;  // flags 1: looping
    virtual int32_t Stop() = 0;
    virtual int32_t Restore() = 0;
    virtual int32_t SetVolume(int32_t hundredthsDb) = 0;
    virtual int32_t SetPan(int32_t hundredthsDb) = 0;
    virtual int32_t SetFrequency(uint32_t hz) = 0;
    virtual int32_t GetStatus(uint32_t *outStatus) = 0;  // bit 0x1 playing
    virtual int32_t SetFormat(const SonoWaveFormatEx *format) = 0;
    virtual int32_t AcquireResources(uint32_t flags) = 0;
    virtual int32_t Query3dBuffer(IDirectSound3DBuffer **out) = 0;
    virtual int32_t QueryListener(IDirectSound3DListener **out) = 0;
    virtual void Release() = 0;
};

class IDirectSound {
public:
    virtual ~IDirectSound() = default;
    virtual int32_t GetCaps(DSoundCaps *caps) = 0;
    virtual int32_t SetCooperativeLevel(void *window, uint32_t level) = 0;
    virtual int32_t CreateSoundBuffer(const DSoundBufferDesc *desc, IDirectSoundBuffer **out) = 0;
    virtual int32_t DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **out) = 0;
    virtual int32_t GetSpeakerConfig(uint32_t *outConfig) = 0;
    virtual void Release() = 0;
};

struct DSoundCaptureBufferDesc {
    uint32_t size;  // 28
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const SonoWaveFormatEx *format;
    uint32_t effectCount;
    void *effects;
};

class IDirectSoundCaptureBuffer {
public:
    virtual ~IDirectSoundCaptureBuffer() = default;
    virtual int32_t Start(uint32_t flags) = 0;  // 1: looping
    virtual int32_t Stop() = 0;
    virtual int32_t GetCurrentPosition(uint32_t *capture, uint32_t *read) = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                         uint32_t flags) = 0;
    virtual int32_t Unlock(void *p1, uint32_t l1, void *p2, uint32_t l2) = 0;
    virtual void Release() = 0;
};

class IDirectSoundCapture {
public:
    virtual ~IDirectSoundCapture() = default;
    virtual int32_t CreateCaptureBuffer(const DSoundCaptureBufferDesc *desc, IDirectSoundCaptureBuffer **out) = 0;
    virtual void Release() = 0;
};

// Entry points the loader resolves by name.
using DSoundEnumCallbackFn = bool (*)(const DSoundGuid *id, const char *description, void *user);
using DSoundCreateFn = int32_t (*)(const DSoundGuid *id, IDirectSound **out);
using DSoundEnumerateFn = int32_t (*)(DSoundEnumCallbackFn callback, void *user);
using DSoundCaptureCreateFn = int32_t (*)(const DSoundGuid *id, IDirectSoundCapture **out);

// The runtime behind the library names: load a module (null when absent),
// resolve a name in it, free it; the system directory (empty: unknown) and
// the desktop window.
struct DSoundRuntime {
    void *(*load)(const char *module);
    void *(*resolve)(void *module, const char *name);
    void (*free)(void *module);
    const char *(*systemDirectory)();
    void *desktopWindow;
};

// Null puts back the platform's runtime.
void DSoundSetRuntime(const DSoundRuntime *runtime);
const DSoundRuntime *DSoundGetRuntime();
// Each platform gives its own (sono_dsound_platform.cpp): none on Linux,
// where nothing loads; the system's dsound.dll on Windows.
const DSoundRuntime *DSoundPlatformRuntime();
