// The output device interface: the manager plays every buffer through exactly
// one current device. The null device means sound is off; the mute device
// tracks buffers and play positions like a real device but outputs nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SndVec3 {
    float x, y, z;
};

// The standard 18-byte PCM wave format, copied byte for byte.
#pragma pack(push, 1)
struct SndWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    // The mute device turns elapsed time into bytes with this. For 16-bit stereo at 44100 Hz it is
    // 44100 * 4 = 176400.
    uint32_t avgBytesPerSec;
    // Bytes for one sample of all channels: 2 channels of 16 bits make 4.
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
#pragma pack(pop)
// The fields add up to 18 bytes; without the packing above, the 4-byte alignment of the struct
// would round it up to 20.
static_assert(sizeof(SndWaveFormat) == 18);

template <class T>
struct SndEnvelopeKey {
    T value;
    uint32_t timeMs;
};

template <class T>
struct SndEnvelope {
    // A vector member means records that contain an envelope must be assigned or copied as
    // objects, not with memset or memcpy.
    std::vector<SndEnvelopeKey<T>> keys;
    uint32_t elapsedMs;
    uint32_t index;
};

// The play record handed down to instances and devices; zero it with
// SndPlayInfoClear before use.
struct SndPlayInfo {
    uint32_t flags;
    int32_t volumeOffset;
    int32_t volume;
    int32_t attenuation;
    float pan;
    // Zero after SndPlayInfoClear, not the neutral factor 1.
    float frequencyScale;
    float distanceScale;
    uint32_t durationMs;
    SndVec3 position;
    uint32_t category;
    SndEnvelope<int32_t> volumeEnv;
    SndEnvelope<float> frequencyEnv;
    SndEnvelope<float> panEnv;
};
// Assigns a fresh value-initialised record, which also empties the envelope vectors. The numeric
// members have no initialisers, so a plain local SndPlayInfo holds indeterminate values until this
// call.
void SndPlayInfoClear(SndPlayInfo *info);

// A declaration is enough because the interface passes it only by pointer.
struct SndEnvironment;
struct SndSoundEnvironment {
    int32_t occlusion;
    int32_t obstruction;
};

// Flags with any of these bits make a device buffer loop.
inline constexpr uint32_t SND_DEVICE_LOOP_BITS = 0x40004010;

// The operations in the order the manager relies on; an opaque pointer stands
// for a device buffer.
class CSndDevice {
public:
    // Virtual so that a device can be deleted through a CSndDevice pointer.
    virtual ~CSndDevice() = default;
    virtual void AddRefSound(void *buffer) = 0;
    // Returns null on failure. A buffer that is returned carries one reference, which the caller
    // gives back with ReleaseSound.
    virtual void *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) = 0;
    virtual void Shutdown() = 0;
    // Gives a further playable reference to the same sound data, or null on failure, which callers
    // must expect. The result may be the pointer that was passed in, as with the mute device, so
    // it cannot serve to tell two sounds apart. It needs its own ReleaseSound.
    virtual void *DuplicateSound(void *buffer) = 0;
    virtual bool HasFailed() = 0;
    virtual int GetHardwareBufferCount() = 0;
    virtual const char *GetDeviceName() = 0;
    virtual int GetEaxLevel() = 0;
    virtual int GetNum2dChannels() = 0;
    virtual int GetNum3dChannels() = 0;
    // The result is valid only if this returns true. The mute device reports an offset in bytes
    // from the start of the buffer.
    virtual bool GetPlayPosition(void *buffer, uint32_t *out) = 0;
    virtual int GetSpeakerMode() = 0;
    virtual const char *GetVendorName() = 0;
    virtual bool Init() = 0;
    // Makes a range of the buffer writable. The range may come back in two parts, as a ring buffer
    // needs when it wraps; the second is null with size 0 when one part covers everything. A
    // successful Lock must be followed by Unlock.
    virtual bool Lock(void *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
                      uint32_t *bytes2) = 0;
    virtual void Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) = 0;
    virtual bool IsPlaying(void *buffer) = 0;
    // Drops one reference; the pointer must not be used after the last one is gone.
    virtual void ReleaseSound(void *buffer) = 0;
    virtual void SetMaxEaxLevel(int level) = 0;
    virtual void SetMaxHardwareBuffers(int count) = 0;
    virtual void SetForceStereo(bool on) = 0;
    virtual void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale) = 0;
    virtual void ClearFailed() = 0;
    virtual void StopLooping(void *buffer) = 0;
    virtual void Update() = 0;
    virtual void SetFrequency(void *buffer, uint32_t hz) = 0;
    virtual void UpdateListener(const SndVec3 *position, const SndVec3 *forward) = 0;
    virtual void SetEnvironment(const SndEnvironment *env) = 0;
    virtual void SetPan(void *buffer, float pan) = 0;
    virtual void SetPosition(void *buffer, const SndVec3 *position) = 0;
    virtual void SetSoundEnvironment(void *buffer, const SndSoundEnvironment *env) = 0;
    virtual void SetVolume(void *buffer, int32_t attenuation) = 0;
    virtual void Unlock(void *buffer, void *part1, uint32_t bytes1, void *part2, uint32_t bytes2) = 0;
};

// Sound is off: every create and start fails.
class CNullDevice : public CSndDevice {
public:
    void AddRefSound(void *) override {}
    void *CreateSound(uint32_t, const SndWaveFormat *, uint32_t, const void *) override { return nullptr; }
    void Shutdown() override {}
    // Null here makes SndCachePlayableBuffer give up a master, but with this device none is
    // created in the first place.
    void *DuplicateSound(void *) override { return nullptr; }
    bool HasFailed() override { return false; }
    int GetHardwareBufferCount() override { return 0; }
    const char *GetDeviceName() override { return "Unknown Device"; }
    int GetEaxLevel() override { return 0; }
    int GetNum2dChannels() override { return 0; }
    int GetNum3dChannels() override { return 0; }
    // Leaves *out unwritten, so callers must look at the return value first.
    bool GetPlayPosition(void *, uint32_t *) override { return false; }
    int GetSpeakerMode() override { return 0; }
    const char *GetVendorName() override { return "Unknown Vendor"; }
    // False tells the caller that there is no output, whereas the mute device reports success.
    bool Init() override { return false; }
    // Fails without touching the output pointers, and no Unlock is due.
    bool Lock(void *, uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *) override { return false; }
    void Play(const SndPlayInfo *, const SndWaveFormat *, void *) override {}
    bool IsPlaying(void *) override { return false; }
    void ReleaseSound(void *) override {}
    void SetMaxEaxLevel(int) override {}
    void SetMaxHardwareBuffers(int) override {}
    void SetForceStereo(bool) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearFailed() override {}
    void StopLooping(void *) override {}
    void Update() override {}
    void SetFrequency(void *, uint32_t) override {}
    void UpdateListener(const SndVec3 *, const SndVec3 *) override {}
    void SetEnvironment(const SndEnvironment *) override {}
    void SetPan(void *, float) override {}
    void SetPosition(void *, const SndVec3 *) override {}
    void SetSoundEnvironment(void *, const SndSoundEnvironment *) override {}
    void SetVolume(void *, int32_t) override {}
    void Unlock(void *, void *, uint32_t, void *, uint32_t) override {}
};

// Accepts and tracks buffers, outputs nothing. Duplicates share one record
// and so one play position.
class CMuteDevice : public CNullDevice {
public:
    // One record stands for the created sound and all its duplicates, so stopping the loop or
    // restarting through one pointer affects every holder.
    struct Buffer {
        int32_t refCount;
        SndWaveFormat format;
        // The flags as given to CreateSound. The loop state is kept apart in looping, because
        // StopLooping changes it later.
        uint32_t flags;
        bool playing;
        bool looping;
        uint32_t size;
        // Byte offset of the simulated playback. It stays below size, or at 0 for an empty buffer.
        uint32_t position;
    };
    // Deletes the buffers that were not released. Shutdown does not do this; it frees only the
    // scratch block.
    ~CMuteDevice() override;
    void AddRefSound(void *buffer) override;
    void *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) override;
    void Shutdown() override;
    void *DuplicateSound(void *buffer) override;
    bool GetPlayPosition(void *buffer, uint32_t *out) override;
    bool Init() override;
    bool Lock(void *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
              uint32_t *bytes2) override;
    void Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) override;
    bool IsPlaying(void *buffer) override;
    void ReleaseSound(void *buffer) override;
    void StopLooping(void *buffer) override;
    // Doubles as the clock of the device: play positions move only in this call. Calls that are
    // not overridden here, such as SetVolume and SetPan, remain the empty ones of CNullDevice.
    void UpdateListener(const SndVec3 *position, const SndVec3 *forward) override;
    void Unlock(void *buffer, void *part1, uint32_t bytes1, void *part2, uint32_t bytes2) override;

    // Counts records, not references: one created sound with two duplicates counts as 1.
    size_t GetBufferCount() const { return m_buffers.size(); }

private:
    // Owns the records. One leaves the list when its last reference is released, or is deleted by
    // the destructor.
    std::vector<Buffer *> m_buffers;
    // Target of every Lock. Whatever is written there is ignored, since Lock does not look at the
    // buffer or the offset.
    std::vector<uint8_t> m_scratch;
    // False until the first listener update after Init, when m_lastMs has no usable value yet.
    bool m_advanced = false;
    uint32_t m_lastMs = 0;
};

// Returns the same static object each time, which the caller must not delete. This also holds for
// the mute device.
CSndDevice *SndGetNullDevice();
CSndDevice *SndGetMuteDevice();
