/*
 * Captures sound through a DirectSound capture device into one buffer whose state sits in a
 * DSoundRecord. Driver queries and a start go through a shared list, which loads the entry points
 * and enumerates the drivers on first use. A start turns the sound's format into a wave format,
 * opens the chosen driver and creates the buffer; the cursor, lock and unlock calls then work on
 * that buffer until a stop releases it. They fail while no buffer exists, so a start must come
 * first.
 */
#include "Sono/win32/src/sono_output_dsound_record.h"

#include <cstdio>
#include <cstring>

#include "Sono/src/sono_format.h"

namespace {

constexpr SonoResult kDeviceFailed = 57;

const uint8_t kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
const uint8_t kFloat[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

bool AddDriver(const DSoundGuid *id, const char *name, void *user) {
    auto *record = static_cast<DSoundRecord *>(user);
    // The primary driver has no identifier of its own; past the list's room
    // every driver is skipped, but the enumeration goes on.
    if (record->driverCount >= DSOUND_MAX_DRIVERS || !id)
        return true;
    // A longer name is cut to 255 characters plus the terminator; a null name is stored as an
    // empty one.
    std::snprintf(record->names[record->driverCount], sizeof(record->names[0]), "%s", name ? name : "");
    std::memcpy(record->ids[record->driverCount], id->bytes, 16);
    record->driverCount++;
    return true;
}

void Load(DSoundRecord *record) {
    if (record->load)
        record->load(record->loader);
}

// Builds the list once and keeps it while listed is set, so driver indexes stay stable between a
// query and a start. Without an enumerator the list is simply empty.
void List(DSoundRecord *record) {
    if (record->listed)
        return;
    Load(record);
    record->driverCount = 0;
    if (record->enumerate)
        record->enumerate(AddDriver, record);
    record->listed = true;
}

}  // namespace

void DSoundRecordFormat(int32_t format, int32_t channels, float frequency, int32_t bits, SonoWaveFormatEx *out) {
    *out = SonoWaveFormatEx{};
    out->tag = 0xFFFE;
    out->channels = uint16_t(channels);
    out->rate = uint32_t(frequency);
    out->bits = uint16_t(bits);
    // Bytes for one sample across the channels: 16 bits and 2 channels give 4, so 44100 Hz needs
    // 176400 bytes per second.
    out->blockAlign = uint16_t(bits * channels / 8);
    out->bytesPerSecond = out->rate * out->blockAlign;
    // The extensible part after the basic header: 2 bytes of valid bits, 4 of channel mask and 16
    // of sub-format.
    out->extraSize = 22;
    out->validBits = uint16_t(bits);
    std::memcpy(out->subFormat, format == SONO_FORMAT_FLOAT ? kFloat : kPcm, 16);
}

SonoResult DSoundRecordCountDrivers(DSoundRecord *record, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    List(record);
    *outCount = record->driverCount;
    return SONO_RESULT_OK;
}

SonoResult DSoundRecordDriverInfo(DSoundRecord *record, int32_t index, char *text, int32_t capacity,
                                  uint8_t outId[16]) {
    List(record);
    if (index < 0 || index >= record->driverCount)
        return SONO_RESULT_BAD_ARGUMENT;
    if (text && capacity > 0)
        std::snprintf(text, size_t(capacity), "%s", record->names[index]);
    if (outId)
        std::memcpy(outId, record->ids[index], 16);
    return SONO_RESULT_OK;
}

SonoResult DSoundRecordStart(DSoundRecord *record, int32_t driver, int32_t format, int32_t channels, float frequency,
                             uint32_t lengthSamples, bool loop) {
    if (channels <= 0 || lengthSamples == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    List(record);
    if (driver < 0 || driver >= record->driverCount)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!record->create)
        return kDeviceFailed;
    // The old buffer and device must go first, since the pointers are overwritten below and their
    // references would be lost.
    if (record->buffer || record->device)
        DSoundRecordStop(record);
    DSoundGuid id;
    std::memcpy(id.bytes, record->ids[driver], 16);
    if (record->create(&id, &record->device) != 0 || !record->device) {
        record->device = nullptr;
        return kDeviceFailed;
    }
    int32_t bits = 0;
    SonoFormatBits(format, &bits);
    record->recordFormat = format;
    record->recordLength = lengthSamples;
    record->soundChannels = channels;
    record->soundBits = bits;
    SonoWaveFormatEx wf{};
    DSoundRecordFormat(format, channels, frequency, bits, &wf);
    record->soundBytes = uint32_t(uint64_t(wf.blockAlign) * lengthSamples);
    DSoundCaptureBufferDesc desc{28, 0, record->soundBytes, 0, &wf, 0, nullptr};
    // If this or the start below fails, the device stays in the record until the next stop or
    // start releases it.
    if (record->device->CreateCaptureBuffer(&desc, &record->buffer) != 0 || !record->buffer) {
        record->buffer = nullptr;
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
    return record->buffer->Start(loop ? 1u : 0u) == 0 ? SONO_RESULT_OK : kDeviceFailed;
}

// Releases the buffer before the device that made it. Calling it again, or with nothing started,
// does nothing and still succeeds.
SonoResult DSoundRecordStop(DSoundRecord *record) {
    if (record->buffer) {
        record->buffer->Stop();
        record->buffer->Release();
        record->buffer = nullptr;
    }
    if (record->device) {
        record->device->Release();
        record->device = nullptr;
    }
    return SONO_RESULT_OK;
}

// Turns the byte read position into samples: byte 88200 of 16-bit stereo is 705600 bits, divided
// by 16 and by 2 gives 22050.
SonoResult DSoundRecordCursor(DSoundRecord *record, uint32_t *outSamples) {
    if (!outSamples)
        return SONO_RESULT_BAD_ARGUMENT;
    *outSamples = 0;
    uint32_t capture = 0, read = 0;
    if (!record->buffer || record->buffer->GetCurrentPosition(&capture, &read) != 0)
        return kDeviceFailed;
    // Also keeps the divisions below from dividing by zero.
    if (read >= record->soundBytes || record->soundBits <= 0 || record->soundChannels <= 0)
        return kDeviceFailed;
    // 64-bit: a byte cursor times 8 overflows 32 bits past 512 MB.
    *outSamples = uint32_t(uint64_t(read) * 8 / uint32_t(record->soundBits) / uint32_t(record->soundChannels));
    return SONO_RESULT_OK;
}

// Offset and length are in bytes. A range that runs past the buffer's end comes back in two parts:
// 1000 bytes at 176000 of 176400 give 400 and then 600 from the start.
SonoResult DSoundRecordLockRange(DSoundRecord *record, uint32_t offset, uint32_t length, void **p1, void **p2,
                                 uint32_t *l1, uint32_t *l2) {
    if (!p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    *p1 = *p2 = nullptr;
    *l1 = *l2 = 0;
    // A refused lock leaves nothing to copy: say so rather than hand out
    // empty ranges as a success.
    if (!record->buffer || record->buffer->Lock(offset, length, p1, l1, p2, l2, 0) != 0) {
        *p1 = *p2 = nullptr;
        *l1 = *l2 = 0;
        return kDeviceFailed;
    }
    return SONO_RESULT_OK;
}

SonoResult DSoundRecordUnlockRange(DSoundRecord *record, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    if (!record->buffer)
        return kDeviceFailed;
    return record->buffer->Unlock(p1, l1, p2, l2) == 0 ? SONO_RESULT_OK : kDeviceFailed;
}
