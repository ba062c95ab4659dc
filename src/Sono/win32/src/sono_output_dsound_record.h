#pragma once
// Recording through the DirectSound capture interfaces (device objects of
// sono_dsound_api.h). The output's loader fills the entry points; a record
// without a loader uses the ones it was given.

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/win32/src/sono_dsound_api.h"

inline constexpr int32_t DSOUND_MAX_DRIVERS = 32;

// The recording state of the DirectSound output.
struct DSoundRecord {
    // Loads the runtime and fills the entry points; null: they are set already.
    SonoResult (*load)(void *loader);
    void *loader;
    DSoundEnumerateFn enumerate;
    DSoundCaptureCreateFn create;
    bool listed;
    int32_t driverCount;
    char names[DSOUND_MAX_DRIVERS][256];
    uint8_t ids[DSOUND_MAX_DRIVERS][16];
    IDirectSoundCapture *device;
    IDirectSoundCaptureBuffer *buffer;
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
