/*
 * Implements the sound manager's device interface on top of the Sono library. Init picks a device
 * name, speaker mode, buffering and output, then opens the library; the other calls need that open
 * system. CreateSound wraps sample data in a handle, DuplicateSound makes further handles on the
 * same data, and Play gives a handle its channel, through which the setters and position queries
 * then work. ReleaseSound undoes this by two reference counts, one on the handle and one on the
 * data. A single device object is created on first use and registers itself with the manager
 * during static initialisation.
 */
#include "engine/sound/sonodev.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "Sono/src/sono.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/sound/sndmain.h"

namespace {

// Upper bound for a sound created without data; CreateSound asserts on anything longer.
constexpr uint32_t kZeroBytes = 1411200;
constexpr uint32_t kModeRawMemory = 0x1849;  // raw PCM from memory, software, 2-D, loop off
// Differs from the mode above only in its two lowest bits: loop off (1) becomes loop on (2).
constexpr uint32_t kModeLoop = 0x184A;
constexpr uint32_t kMode3d = 0x80008;  // 2-D bit becomes 3-D, world relative
constexpr uint32_t kTimeUnitPcmBytes = 4;
constexpr int32_t kSoftwareVoices = 128;

// Sample data shared by a sound and its duplicates. The count is of the handles that point here,
// not of plays.
struct SoundData {
    int32_t refs;
    HSonoSound sound;
};

// What callers hold as an opaque pointer. The channel is 0 until a Play succeeds, and the setters
// do nothing while it is.
struct SndDeviceBuffer {
    int32_t refs;
    SoundData *data;
    HSonoChannel channel;
};

class CSonoDevice : public CSndDevice {
public:
    void AddRefSound(void *buffer) override;
    void *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) override;
    void Shutdown() override;
    void *DuplicateSound(void *buffer) override;
    bool HasFailed() override { return m_failed; }
    int GetHardwareBufferCount() override { return 0; }
    const char *GetDeviceName() override { return m_deviceName; }
    int GetEaxLevel() override { return m_eaxReported; }
    int GetNum2dChannels() override { return m_hw2d; }
    int GetNum3dChannels() override { return m_hw3d; }
    bool GetPlayPosition(void *buffer, uint32_t *out) override;
    int GetSpeakerMode() override { return m_optionsSpeakerMode; }
    const char *GetVendorName() override { return "Unknown Vendor"; }
    bool Init() override;
    bool Lock(void *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
              uint32_t *bytes2) override;
    void Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) override;
    bool IsPlaying(void *buffer) override;
    void ReleaseSound(void *buffer) override;
    void SetMaxEaxLevel(int level) override { m_maxEax = level; }
    void SetMaxHardwareBuffers(int) override {}
    void SetForceStereo(bool on) override { m_forceStereo = on; }
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale) override;
    void ClearFailed() override { m_failed = false; }
    void StopLooping(void *buffer) override;
    void Update() override;
    void SetFrequency(void *buffer, uint32_t hz) override;
    void UpdateListener(const SndVec3 *position, const SndVec3 *forward) override;
    void SetEnvironment(const SndEnvironment *) override {}
    void SetPan(void *buffer, float pan) override;
    void SetPosition(void *buffer, const SndVec3 *position) override;
    void SetSoundEnvironment(void *, const SndSoundEnvironment *) override {}
    void SetVolume(void *buffer, int32_t attenuation) override;
    void Unlock(void *buffer, void *part1, uint32_t bytes1, void *part2, uint32_t bytes2) override;

    int32_t outputType = 0;
    // Only the pointer is kept, so the string has to stay valid until Init has used it.
    const char *outputExtra = nullptr;
    int32_t softwareVoices = kSoftwareVoices;

private:
    bool Fail();

    HSonoSystem m_system = nullptr;
    std::recursive_mutex m_lock;
    char m_deviceName[48] = "Unknown Device";
    int32_t m_driverCount = 0;
    int m_hw2d = 0;
    int m_hw3d = 0;
    // The level found on the driver goes into the error report; the reported one is the same level
    // capped by m_maxEax. The cap is applied inside Init, so changing it later waits for the next
    // Init.
    int m_eaxFound = 0;
    int m_eaxReported = 0;
    int m_optionsSpeakerMode = 0;
    bool m_forceStereo = false;
    int m_maxEax = 3;
    float m_minFactor = 0.15f;
    float m_maxFactor = 15.0f;
    float m_defaultScale = 600.0f;
    float m_rolloff = 1.0f;
    std::atomic<bool> m_failed{false};  // read by the decode thread
    // Keeps the device section of the error report from being added again when the device is
    // reopened.
    bool m_reported = false;

public:
    int32_t openedOutput = -1;  // the library's output after the last Init, -1 none
};

uint8_t s_zeros[kZeroBytes];
// Zero before any constructor runs, so the registration below can create the device during static
// initialisation.
CSonoDevice *s_device;

SndDeviceBuffer *Sound(void *buffer) {
    auto *b = static_cast<SndDeviceBuffer *>(buffer);
    ASSERTMSG(b, "sonosound");
    return b;
}

// The manager sets a sound's volume before it plays it, and keeps setting a
// sound whose play failed: a buffer without a channel takes nothing. A null
// buffer is the caller's fault.
SndDeviceBuffer *ForChannel(void *buffer) {
    auto *b = static_cast<SndDeviceBuffer *>(buffer);
    ASSERTMSG(b, "sonosound");
    return b;
}

void Destroy(SndDeviceBuffer *b) {
    ASSERTMSG(b->refs == 0, "!m_refCount");
    delete b;
}

}  // namespace

bool CSonoDevice::Fail() {
    LogMsgA(2, "Unable to initialize Sono.");
    return false;
}

bool CSonoDevice::Init() {
    if (!SndGetWindow())
        return Fail();
    // A system left over from an Init that failed later on is used again; only Shutdown releases
    // it.
    if (!m_system) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (SonoSystemCreate(&m_system) != SONO_RESULT_OK) {
            m_system = nullptr;
            return Fail();
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::strcpy(m_deviceName, "Unknown Device");
    SonoSystemGetNumDrivers(m_system, &m_driverCount);
    // "Primary Sound Driver" is an alias for the default device, not a product name. Its
    // capabilities are remembered so that the loop can find the real driver behind it, which works
    // only for drivers listed after the alias.
    uint32_t rememberedCaps = 0;
    int32_t rememberedMin = 0, rememberedMax = 0, rememberedMode = 2;
    for (int32_t i = 0; i < m_driverCount; ++i) {
        char name[128] = {};
        SonoSystemGetDriverName(m_system, i, name, sizeof(name), nullptr);
        uint32_t caps = 0;
        int32_t minRate = 0, maxRate = 0, mode = 0;
        SonoSystemGetDriverCaps(m_system, i, &caps, &minRate, &maxRate, &mode);
        if (std::strcmp(name, "Primary Sound Driver") == 0) {
            rememberedCaps = caps;
            rememberedMin = minRate;
            rememberedMax = maxRate;
            rememberedMode = mode;
            continue;
        }
        // The first driver with identical values wins, so of two equal cards the earlier one gives
        // the name. If none matches, the name stays "Unknown Device" and the EAX levels keep their
        // previous values.
        if (caps == rememberedCaps && minRate == rememberedMin && maxRate == rememberedMax && mode == rememberedMode) {
            std::memcpy(m_deviceName, name, sizeof(m_deviceName) - 1);
            m_deviceName[sizeof(m_deviceName) - 1] = 0;
            // The highest bit set decides: caps of 0x300 give 3. With the default cap of 3, a
            // driver with 0x400 is found as 4 but reported as 3.
            m_eaxFound = (caps & 0x400) ? 4 : (caps & 0x200) ? 3 : (caps & 0x100) ? 2 : 0;
            m_eaxReported = m_eaxFound < m_maxEax ? m_eaxFound : m_maxEax;
            break;
        }
    }
    // From here on the settings follow driver 0, whichever driver supplied the name above.
    uint32_t caps = 0;
    int32_t speakerMode = 0;
    if (SonoSystemSetSoftwareChannels(m_system, softwareVoices) != SONO_RESULT_OK ||
        SonoSystemGetDriverCaps(m_system, 0, &caps, nullptr, nullptr, &speakerMode) != SONO_RESULT_OK)
        return Fail();
    // Derived from the driver's own mode, so the value given to the options stays the same when
    // stereo is forced on the next line.
    m_optionsSpeakerMode = speakerMode == 4 ? 2 : speakerMode == 5 ? 3 : speakerMode == 6 ? 4 : 0;
    SonoSystemSetSpeakerMode(m_system, m_forceStereo ? 2 : speakerMode);
    const int quality = SndGetQuality();
    // The first condition that holds decides, so a driver with bit 0x2 gets 10 buffers whatever
    // the variable or the quality says. More buffers ride out longer stalls but add delay: at 48
    // kHz, 4 blocks of 1024 are about 85 ms and 10 are about 213 ms.
    const int32_t buffers = (caps & 0x2)                      ? 10
                            : SndGetVariable(SND_VAR_FASTBUF) ? 4
                            : quality <= 1                    ? 8
                            : quality == 2                    ? 6
                                                              : 4;
    SonoSystemSetDspBufferSize(m_system, 1024, buffers);
    // The start-up's options pick an output by variable; an output set on
    // the device itself (a wav file for tests and tools) comes first.
    if (outputType) {
        SonoSystemSetOutput(m_system, outputType);
    } else if (SndGetVariable(SND_VAR_WINMM)) {
        // This output replaces the buffer count chosen above with 10.
        SonoSystemSetOutput(m_system, 7);
        SonoSystemSetDspBufferSize(m_system, 1024, 10);
    } else if (SndGetVariable(SND_VAR_ASIO)) {
        SonoSystemSetOutput(m_system, 10);
    }
    if (SonoSystemInit(m_system, 128, 0, const_cast<char *>(outputExtra)) != SONO_RESULT_OK)
        return Fail();
    int32_t total = 0;
    if (SonoSystemGetHardwareChannels(m_system, &m_hw2d, &m_hw3d, &total) != SONO_RESULT_OK)
        return Fail();
    // Not a reason to fail: the output is only needed for its name, which then reads "none".
    if (SonoSystemGetOutput(m_system, &openedOutput) != SONO_RESULT_OK)
        openedOutput = -1;
    if (m_reported)
        return true;
    m_reported = true;
    int32_t driver = 0;
    SonoSystemGetDriver(m_system, &driver);
    static const char *const kEax[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    char text[256];
    std::snprintf(text, sizeof(text),
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n", m_hw3d,
                  m_hw2d, kEax[m_eaxFound >= 0 && m_eaxFound <= 5 ? m_eaxFound : 0], int(m_driverCount));
    ErrReportAddSection("DirectSound Device Info", text);
    return true;
}

// Handles are not freed here. They should be released first, because ReleaseSound still passes
// their sounds and channels to the library.
void CSonoDevice::Shutdown() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    openedOutput = -1;
    if (m_system) {
        SonoSystemRelease(m_system);
        m_system = nullptr;
    }
}

void CSonoDevice::AddRefSound(void *buffer) {
    ++Sound(buffer)->refs;
}

// Returns a handle with one reference, or null if the library refuses the sound. The data is taken
// as 16-bit whatever the format's bitsPerSample says.
void *CSonoDevice::CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) {
    uint32_t mode = (flags & SND_DEVICE_LOOP_BITS) ? kModeLoop : kModeRawMemory;
    // Added, not or-ed: 0x1849 + 0x80008 = 0x81851, where the carry turns the 2-D bit 0x8 into the
    // 3-D bit 0x10. An or would leave the 2-D bit set.
    if (flags & SND_FLAG_3D)
        mode += kMode3d;
    SonoCreateSoundInfo info{};
    info.size = sizeof(info);
    info.length = bytes;
    info.channels = format->channels;
    info.defaultFrequency = int32_t(format->samplesPerSec);
    info.format = 2;  // 16-bit PCM
    HSonoSound sound = nullptr;
    SonoResult r;
    {
        // The lock also covers s_zeros, which all data-less sounds share.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!data) {
            ASSERTMSG(sizeof(s_zeros) >= bytes, "arrsize(buffer) >= bytes");
            std::memset(s_zeros, 0, sizeof(s_zeros));
            data = s_zeros;
        }
        r = SonoSystemCreateSound(m_system, static_cast<const char *>(data), mode, &info, &sound);
    }
    if (r != SONO_RESULT_OK || !sound)
        return nullptr;
    auto *b = new SndDeviceBuffer{1, new SoundData{1, sound}, 0};
    return b;
}

// The new handle has its own channel, so both can play at once, but the samples are shared: data
// written through Lock on one is heard from the other too.
void *CSonoDevice::DuplicateSound(void *buffer) {
    SndDeviceBuffer *b = Sound(buffer);
    ++b->data->refs;
    return new SndDeviceBuffer{1, b->data, 0};
}

bool CSonoDevice::GetPlayPosition(void *buffer, uint32_t *out) {
    SndDeviceBuffer *b = Sound(buffer);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Before the first successful Play there is no position, and *out is left as it was.
    if (!b->channel)
        return false;
    // Bytes: the stream refill compares this with byte offsets of its data.
    return SonoChannelGetPosition(b->channel, out, kTimeUnitPcmBytes) == SONO_RESULT_OK;
}

bool CSonoDevice::Lock(void *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
                       uint32_t *bytes2) {
    auto *b = static_cast<SndDeviceBuffer *>(buffer);
    ASSERTMSG(b && b->data && b->data->sound, "sonosound && sonosound->GetSound()");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The library takes both pointers first and then both lengths, unlike this interface, which
    // pairs each pointer with its length. Unlock has the same difference.
    return SonoSoundLock(b->data->sound, offset, bytes, part1, part2, bytes1, bytes2) == SONO_RESULT_OK;
}

void CSonoDevice::Unlock(void *buffer, void *part1, uint32_t bytes1, void *part2, uint32_t bytes2) {
    auto *b = static_cast<SndDeviceBuffer *>(buffer);
    ASSERTMSG(b && b->data && b->data->sound, "sonosound && sonosound->GetSound()");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SonoSoundUnlock(b->data->sound, part1, part2, bytes1, bytes2);
}

// Starts the channel paused, applies volume, loop, pan, frequency and 3-D placement, and only then
// lets it run, so nothing is heard with default settings. If the library gives no channel, the
// handle stays as it was.
void CSonoDevice::Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) {
    auto *b = static_cast<SndDeviceBuffer *>(buffer);
    ASSERTMSG(b && b->data && b->data->sound, "sonosound && sonosound->GetSound()");
    HSonoChannel channel = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (SonoSystemPlaySound(m_system, -1, b->data->sound, true, &channel) != SONO_RESULT_OK)
            return;
        b->channel = channel;  // the decode thread's setters read it under the lock
    }
    // Has to follow the assignment of b->channel, since SetVolume reaches the channel through the
    // handle. It also clamps the value.
    SetVolume(buffer, info->attenuation);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (info->flags & SND_DEVICE_LOOP_BITS)
        SonoChannelSetLoopCount(channel, -1);
    if (info->flags & SND_FLAG_PAN)
        SonoChannelSetPan(channel, info->pan);
    // The scale is relative to the format's rate: 48000 with a scale of 0.5 plays at 24000 Hz.
    if (info->flags & SND_FLAG_FREQUENCY)
        SonoChannelSetFrequency(channel, float(format->samplesPerSec) * info->frequencyScale);
    if (!m_failed && (info->flags & SND_FLAG_3D)) {
        // The scale sets both distances: with the default values, 600 * 0.15 = 90 for the minimum
        // and 600 * 15 = 9000 for the maximum.
        const float scale = (info->flags & SND_FLAG_DISTANCE_SCALE) ? info->distanceScale : m_defaultScale;
        SonoChannelSet3dMinMaxDistance(channel, scale * m_minFactor, scale * m_maxFactor);
        const float position[3] = {info->position.x, info->position.y, info->position.z};
        // Velocity is given as zero here and in the later position updates, so movement causes no
        // Doppler shift.
        const float still[3] = {0, 0, 0};
        SonoChannelSet3dAttributes(channel, position, still);
    }
    SonoChannelSetPaused(channel, false);
}

bool CSonoDevice::IsPlaying(void *buffer) {
    auto *b = static_cast<SndDeviceBuffer *>(buffer);
    ASSERTMSG(b, "sonosound && sonosound->GetChannel()");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!b->channel)
        return false;
    bool playing = false;
    SonoChannelIsPlaying(b->channel, &playing);
    return playing;
}

// Drops one reference to the handle; the last one also gives up its share of the data. With a
// sound and one duplicate, releasing the sound takes the data count from 2 to 1 and the samples
// stay; releasing the duplicate then frees them.
void CSonoDevice::ReleaseSound(void *buffer) {
    SndDeviceBuffer *b = Sound(buffer);
    if (b->refs == 1) {
        SoundData *d = b->data;
        if (d->refs == 1 && d->sound) {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            SonoSoundRelease(d->sound);
            d->sound = nullptr;
        }
        ASSERTMSG(d->refs > 0, "prevCount");
        if (--d->refs == 0)
            delete d;
        b->data = nullptr;
    }
    if (--b->refs == 0) {
        // Stopping is explicit because a duplicate may keep the samples alive, and the channel
        // would otherwise play on with no handle to control it.
        if (b->channel) {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            SonoChannelStop(b->channel);
        }
        Destroy(b);
    }
}

// Needs a successful Init first. The rolloff goes to the library at once, while the factors and
// the default scale are only stored and read by the next 3-D Play; channels already running keep
// their distances.
void CSonoDevice::Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale) {
    ASSERTMSG(m_system, "s_system");
    m_minFactor = minFactor;
    m_maxFactor = maxFactor;
    m_defaultScale = defaultScale;
    m_rolloff = rolloff;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SonoSystemSet3dSettings(m_system, 1.0f, 0.0254f, rolloff);
}

void CSonoDevice::StopLooping(void *buffer) {
    SndDeviceBuffer *b = ForChannel(buffer);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Clears the loop count instead of stopping the channel, so the current pass can play to its
    // end.
    if (b->channel)
        SonoChannelSetLoopCount(b->channel, 0);
}

void CSonoDevice::Update() {
    ASSERTMSG(m_system, "s_system");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SonoSystemUpdate(m_system);
}

void CSonoDevice::SetFrequency(void *buffer, uint32_t hz) {
    SndDeviceBuffer *b = ForChannel(buffer);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (b->channel)
        SonoChannelSetFrequency(b->channel, float(hz));
}

void CSonoDevice::UpdateListener(const SndVec3 *position, const SndVec3 *forward) {
    ASSERTMSG(m_system, "s_system");
    const float p[3] = {position->x, position->y, position->z};
    const float still[3] = {0, 0, 0};
    const float f[3] = {forward->x, forward->y, forward->z};
    // Up is negative z so that, facing (0, 1, 0), positive x lies on the listener's right.
    // Flipping the sign would swap left and right for 3-D sounds.
    const float up[3] = {0, 0, -1};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SonoSystemSet3dListener(m_system, 0, p, still, f, up);
}

void CSonoDevice::SetPan(void *buffer, float pan) {
    SndDeviceBuffer *b = ForChannel(buffer);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (b->channel)
        SonoChannelSetPan(b->channel, pan);
}

void CSonoDevice::SetPosition(void *buffer, const SndVec3 *position) {
    ASSERTMSG(m_system, "s_system");
    SndDeviceBuffer *b = ForChannel(buffer);
    const float p[3] = {position->x, position->y, position->z};
    const float still[3] = {0, 0, 0};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (b->channel)
        SonoChannelSet3dAttributes(b->channel, p, still);
}

void CSonoDevice::SetVolume(void *buffer, int32_t attenuation) {
    SndDeviceBuffer *b = ForChannel(buffer);
    // Keeps the value between -10000 and 0, so a sound can be made quieter but never amplified.
    if (attenuation < -10000)
        attenuation = -10000;
    if (attenuation > 0)
        attenuation = 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Turns hundredths of a decibel into the library's linear volume: -602 gives 10^-0.301, about
    // 0.5, and -10000 gives 0.00001.
    if (b->channel)
        SonoChannelSetVolume(b->channel, std::pow(10.0f, float(attenuation) / 2000.0f));
}

// Creates the device without a lock; the registration below calls it during static initialisation,
// so later callers find the pointer already set.
CSndDevice *SndGetSonoDevice() {
    if (!s_device)
        s_device = new CSonoDevice();
    return s_device;
}

namespace {

// The manager finds this device under setting 1 from start-up on.
[[maybe_unused]] const bool s_registered = (SndRegisterDevice(SND_DEVICE_LIBRARY, SndGetSonoDevice()), true);

}  // namespace

void SonoDeviceSetSoftwareVoices(int32_t count) {
    // The cast holds because SndGetSonoDevice only ever creates a CSonoDevice. Zero and negative
    // counts restore the default of 128.
    static_cast<CSonoDevice *>(SndGetSonoDevice())->softwareVoices = count > 0 ? count : kSoftwareVoices;
}

const char *SonoDeviceGetOutputName() {
    // Names the output the library reported after opening, which can differ from the one
    // requested.
    switch (static_cast<CSonoDevice *>(SndGetSonoDevice())->openedOutput) {
    case 2:
        return "no sound";
    case 4:
        return "no sound (non-real-time)";
    case 5:
        return "wav writer (non-real-time)";
    case 6:
        return "DirectSound";
    case 7:
        return "system audio, mixer-pulled (ALSA)";
    case 8:
        return "OpenAL";
    case 9:
        return "system audio, timer-fed (ALSA)";
    case 10:
        return "ASIO";
    case -1:
        return "none";
    default:
        return "other";
    }
}

// Only stores the request; a device that is already open keeps its output until Init runs again.
void SonoDeviceSetOutput(int32_t outputType, const char *extraDriverData) {
    auto *device = static_cast<CSonoDevice *>(SndGetSonoDevice());
    device->outputType = outputType;
    device->outputExtra = extraDriverData;
}
