#pragma once
// Recording through the DirectSound capture interfaces. DirectSound has no
// counterpart on this platform: the capture entry points and objects come
// from a table that tests fill with capture devices of their own.

#include <cstdint>

#include "Sono/src/sono_common.h"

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

struct DSoundCaptureBufferDesc {
    uint32_t size;  // 28
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const SonoWaveFormatEx *format;
    uint32_t effectCount;
    void *effects;
};

class CDSoundCaptureBuffer {
public:
    virtual ~CDSoundCaptureBuffer() = default;
    virtual int32_t Start(uint32_t flags) = 0;  // 1: looping
    virtual int32_t Stop() = 0;
    virtual int32_t GetCurrentPosition(uint32_t *capture, uint32_t *read) = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                         uint32_t flags) = 0;
    virtual int32_t Unlock(void *p1, uint32_t l1, void *p2, uint32_t l2) = 0;
    virtual void Release() = 0;
};

class CDSoundCapture {
public:
    virtual ~CDSoundCapture() = default;
    virtual int32_t CreateCaptureBuffer(const DSoundCaptureBufferDesc *desc, CDSoundCaptureBuffer **out) = 0;
    virtual void Release() = 0;
};

// The capture entry points; null ones are missing from the runtime.
struct DSoundCaptureEntries {
    // Calls back once per capture driver (identifier null for the primary
    // one) until the callback answers false.
    int32_t (*enumerate)(bool (*callback)(const uint8_t *id, const char *name, void *user), void *user);
    int32_t (*create)(const uint8_t *id, CDSoundCapture **out);
};

// Null: the platform's table, which has no entry points.
void DSoundSetCaptureEntries(const DSoundCaptureEntries *entries);

inline constexpr int32_t DSOUND_MAX_DRIVERS = 32;

// The recording state of the DirectSound output.
struct DSoundRecord {
    bool listed;
    int32_t driverCount;
    char names[DSOUND_MAX_DRIVERS][256];
    uint8_t ids[DSOUND_MAX_DRIVERS][16];
    CDSoundCapture *device;
    CDSoundCaptureBuffer *buffer;
    int32_t recordFormat;
    uint32_t recordLength;  // samples
    int32_t soundChannels;
    int32_t soundBits;
    uint32_t soundBytes;
};

SonoResult DSoundRecordCountDrivers(DSoundRecord *record, int32_t *outCount);
SonoResult DSoundRecordDriverInfo(DSoundRecord *record, int32_t index, char *text, int32_t capacity,
                                  uint8_t outId[16]);
// The sound: its format, channels, default frequency and length in samples.
SonoResult DSoundRecordStart(DSoundRecord *record, int32_t driver, int32_t format, int32_t channels, float frequency,
                             uint32_t lengthSamples, bool loop);
SonoResult DSoundRecordStop(DSoundRecord *record);
SonoResult DSoundRecordCursor(DSoundRecord *record, uint32_t *outSamples);
SonoResult DSoundRecordLockRange(DSoundRecord *record, uint32_t offset, uint32_t length, void **p1, void **p2,
                                 uint32_t *l1, uint32_t *l2);
SonoResult DSoundRecordUnlockRange(DSoundRecord *record, void *p1, void *p2, uint32_t l1, uint32_t l2);
// The capture format of a sound (always the extensible form).
void DSoundRecordFormat(int32_t format, int32_t channels, float frequency, int32_t bits, SonoWaveFormatEx *out);
