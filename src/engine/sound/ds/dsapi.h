// The DirectSound objects the DirectSound device drives. This platform has no
// DirectSound: the interfaces keep the calls and results the device relies on,
// and a library stand-in (DsDevSetLibrary) supplies the objects, which the
// tests fake.
#pragma once
#include <cstdint>

#include "engine/sound/snddevice.h"

using HRESULT = int32_t;
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005);
inline constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078);
inline constexpr HRESULT DSERR_BUFFERLOST = int32_t(0x88780096);

inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
inline constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
inline constexpr uint32_t DSBPLAY_LOOPING = 0x1;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
inline constexpr int32_t DSBVOLUME_MAX = 0;
inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr uint32_t DSSCL_NORMAL = 1;
inline constexpr uint32_t DSSCL_PRIORITY = 2;
inline constexpr uint32_t DSSPEAKER_STEREO = 4;
inline constexpr uint32_t DS3D_DEFERRED = 1;

struct DsGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool DsGuidEqual(const DsGuid &a, const DsGuid &b);

// size is 36 with the 3-D algorithm identifier, 20 for the older form.
struct DSBUFFERDESC {
    uint32_t size;
    uint32_t flags;
    uint32_t bufferBytes;
    const SndWaveFormat *format;
    DsGuid algorithm;
};

class IDirectSound3DBuffer {
public:
    virtual uint32_t Release() = 0;
    virtual HRESULT SetMinDistance(float distance, uint32_t apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, uint32_t apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, uint32_t apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};

class IDirectSound3DListener {
public:
    virtual uint32_t Release() = 0;
    virtual HRESULT SetDistanceFactor(float factor, uint32_t apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, uint32_t apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, uint32_t apply) = 0;
    // May throw, as the driver's code behind it may fault.
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListener() = default;
};

// Support bits of QuerySupport.
inline constexpr uint32_t KSPROPERTY_SUPPORT_GET = 0x1;
inline constexpr uint32_t KSPROPERTY_SUPPORT_SET = 0x2;

class IKsPropertySet {
public:
    virtual uint32_t Release() = 0;
    virtual HRESULT QuerySupport(const DsGuid &set, uint32_t id, uint32_t *support) = 0;
    virtual HRESULT Set(const DsGuid &set, uint32_t id, const void *instance, uint32_t instanceBytes,
                        const void *data, uint32_t bytes) = 0;

protected:
    ~IKsPropertySet() = default;
};

class IDirectSoundBuffer8 {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HRESULT GetCaps(uint32_t *flags, uint32_t *bytes) = 0;
    virtual HRESULT GetFormat(SndWaveFormat *format) = 0;
    virtual HRESULT SetFormat(const SndWaveFormat *format) = 0;
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
                         uint32_t *bytes2, uint32_t flags) = 0;
    virtual HRESULT Unlock(void *part1, uint32_t bytes1, void *part2, uint32_t bytes2) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual HRESULT GetStatus(uint32_t *status) = 0;
    virtual HRESULT GetCurrentPosition(uint32_t *play, uint32_t *write) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetPan(int32_t pan) = 0;
    virtual HRESULT SetFrequency(uint32_t hz) = 0;
    // The interfaces this buffer also offers (with a reference), or null.
    virtual IDirectSound3DBuffer *Query3dBuffer() = 0;
    virtual IDirectSound3DListener *QueryListener() = 0;
    virtual IKsPropertySet *QueryPropertySet() = 0;

protected:
    ~IDirectSoundBuffer8() = default;
};

class IDirectSound8 {
public:
    virtual uint32_t Release() = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer8 **out) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8 *source, IDirectSoundBuffer8 **out) = 0;
    virtual HRESULT GetSpeakerConfig(uint32_t *config) = 0;
    virtual HRESULT SetSpeakerConfig(uint32_t config) = 0;
    virtual HRESULT SetCooperativeLevel(void *window, uint32_t level) = 0;

protected:
    ~IDirectSound8() = default;
};

// What the driver file's version block gives.
struct DsDriverInfo {
    uint32_t versionBytes;  // size of the whole block
    uint32_t versionMS;
    uint32_t versionLS;
    bool englishUnicode;  // the translation list holds (1033, 1200)
    char companyName[128];
};

// An enumerated output device; the primary driver comes without identifier.
using DsEnumCallback = bool (*)(const DsGuid *id, const char *description, const char *module, void *context);

// What loading "dsound.dll" would give: its entry points, null when missing,
// and the platform's reading of a driver file's version block.
struct DsLibrary {
    HRESULT (*DirectSoundCreate8)(IDirectSound8 **out);
    HRESULT (*DirectSoundEnumerateA)(DsEnumCallback callback, void *context);
    HRESULT (*GetDeviceID)(const DsGuid *in, DsGuid *out);
    bool (*GetDriverInfo)(const char *path, DsDriverInfo *info);
};
// The identifier GetDeviceID resolves to the default playback device.
inline constexpr DsGuid DSDEVID_DefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED,
                                                   {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
