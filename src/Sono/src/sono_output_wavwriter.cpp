/*
 * Implements two outputs that need no sound device, and wraps both as plug-ins. The no-sound
 * output is a ring in memory whose play cursor is worked out from elapsed time, so a mixer thread
 * can follow it like a real device. The wave writer has no clock: each update mixes one block and
 * appends it to a file. The plug-in hooks allocate a private record on open, keep it in the
 * state's pluginData, and pass later calls on to the plain functions above them.
 */
#include "Sono/src/sono_output_wavwriter.h"

#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_os.h"
#include "Sono/src/sono_sample.h"

namespace {

// Writes the low byte first, as wave files need, whatever the byte order of the machine: 0x1234 is
// stored as 34 12.
void Put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v & 0xffff);
    Put16(p + 2, v >> 16);
}

// Sub-format GUIDs 0000000x-0000-0010-8000-00aa00389b71 as stored in a file.
void PutSubFormat(uint8_t *p, uint32_t code) {
    // The first group of the GUID is the code and is written apart. The two short groups after it
    // are stored low byte first, the last eight bytes in the order they are printed.
    static const uint8_t kTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    Put32(p, code);
    std::memcpy(p + 4, kTail, sizeof(kTail));
}

}  // namespace

SonoResult NoSoundOpen(NoSoundOutput *output, int32_t rate, int32_t channels, int32_t format, uint32_t blockLength,
                       uint32_t blockCount) {
    if (!output || channels <= 0 || rate <= 0 || SoftwareSampleBytesPerSample(format) == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // Blocks x samples x channels x sample width: 4 blocks of 1024 in 16-bit stereo make 16384
    // bytes. The product is 64 bits wide so that the limit below sees sizes that would wrap in 32.
    const uint64_t bytes =
        uint64_t(blockLength) * blockCount * uint32_t(channels) * SoftwareSampleBytesPerSample(format);
    // Zero catches an empty block length or block count, which the first check lets through.
    if (bytes == 0 || bytes > 0x7fffffffu)
        return SONO_RESULT_BAD_ARGUMENT;
    output->ring = static_cast<uint8_t *>(SONO_CALLOC(uint32_t(bytes)));
    if (!output->ring)
        return SONO_RESULT_OUT_OF_MEMORY;
    output->ringBytes = uint32_t(bytes);
    output->rate = rate;
    // The time origin: the play cursor counts from this moment.
    return SonoOsGetMilliseconds(&output->startMs);
}

// Frees the ring but not the record, which belongs to the caller. With the ring pointer cleared,
// NoSoundLockRange refuses further requests.
SonoResult NoSoundClose(NoSoundOutput *output) {
    if (!output)
        return SONO_RESULT_BAD_ARGUMENT;
    SONO_FREE(output->ring);
    output->ring = nullptr;
    output->ringBytes = 0;
    return SONO_RESULT_OK;
}

// Gives the samples played since opening, not a place in the ring. At 48 kHz, 43 ms after opening,
// it is 48000 x 43 / 1000 = 2064.
SonoResult NoSoundPlayCursor(NoSoundOutput *output, uint32_t *outSamples) {
    if (!output || !outSamples)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t now = 0;
    const SonoResult r = SonoOsGetMilliseconds(&now);
    if (r != SONO_RESULT_OK)
        return r;
    // Unsigned subtraction, so the difference stays right when the millisecond counter wraps past
    // 32 bits.
    const uint32_t elapsed = now - output->startMs;
    *outSamples = uint32_t(uint64_t(uint32_t(output->rate)) * elapsed / 1000u);
    return SONO_RESULT_OK;
}

// Returns the range in one piece, or in two when it passes the end of the ring. In a ring of 16384
// bytes, 4096 bytes at offset 14336 give 2048 at the end and 2048 at the start.
SonoResult NoSoundLockRange(NoSoundOutput *output, uint32_t offset, uint32_t length, void **ptr1, void **ptr2,
                            uint32_t *len1, uint32_t *len2) {
    if (!output || !output->ring || !ptr1 || !ptr2 || !len1 || !len2 || length > output->ringBytes)
        return SONO_RESULT_BAD_ARGUMENT;
    // The offset may lie beyond the ring and is wrapped; the length may not, and was checked
    // above.
    offset %= output->ringBytes;
    *ptr1 = output->ring + offset;
    if (uint64_t(offset) + length > output->ringBytes) {
        *len1 = output->ringBytes - offset;
        *ptr2 = output->ring;
        *len2 = length - *len1;
    } else {
        *len1 = length;
        *ptr2 = nullptr;
        *len2 = 0;
    }
    return SONO_RESULT_OK;
}

// Prepares the record and its block buffer without touching the disk; the file is created in
// WavWriterStart. The mixer pointer is kept and handed back to mix at each update.
SonoResult WavWriterOpen(WavWriterOutput *output, int32_t rate, int32_t format, int32_t channels,
                         uint32_t blockLength, const char *fileName, SonoMixProc mix, void *mixer) {
    if (!output)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint32_t width = SoftwareSampleBytesPerSample(format);
    // The limits also keep the block size within 32 bits: 2^20 samples of 32 channels at 4 bytes
    // each are 2^27 bytes.
    if (width == 0 || channels <= 0 || channels > 32 || rate <= 0 || blockLength == 0 || blockLength > (1u << 20))
        return SONO_RESULT_BAD_ARGUMENT;
    *output = WavWriterOutput{};
    output->rate = rate;
    output->format = format;
    output->channels = channels;
    output->bits = int32_t(width * 8);
    output->blockLength = blockLength;
    output->blockBytes = blockLength * uint32_t(channels) * width;
    output->mix = mix;
    output->mixer = mixer;
    output->block = static_cast<uint8_t *>(SONO_CALLOC(output->blockBytes));
    if (!output->block)
        return SONO_RESULT_OUT_OF_MEMORY;
    const char *name = fileName ? fileName : SONO_WAV_DEFAULT_NAME;
    // Copies at most one character less than the array holds. The record was cleared above, so a
    // longer name is cut short and still ends in a zero.
    std::strncpy(output->fileName, name, sizeof(output->fileName) - 1);
    return SONO_RESULT_OK;
}

SonoResult WavWriterClose(WavWriterOutput *output) {
    if (!output)
        return SONO_RESULT_BAD_ARGUMENT;
    SONO_FREE(output->block);
    output->block = nullptr;
    return SONO_RESULT_OK;
}

// Lays out a fixed header of 68 bytes: the RIFF tag, a 40-byte format chunk, and the head of the
// data chunk. The sizes come from dataBytes, so the result is right for the data written up to the
// call.
void WavWriterBuildHeader(const WavWriterOutput *output, uint8_t h[SONO_WAV_HEADER_BYTES]) {
    std::memset(h, 0, SONO_WAV_HEADER_BYTES);
    const bool isFloat = output->format == 5;
    // Floating point with more than two channels needs the extensible tag 0xFFFE. Other float data
    // uses 3, integer samples use 1.
    const uint32_t tag = isFloat && output->channels > 2 ? 0xFFFE : isFloat ? 3 : 1;
    const uint32_t bits = uint32_t(output->bits);
    const uint32_t channels = uint32_t(output->channels);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, hence 68 - 8 = 60 on top of the data.
    Put32(h + 4, output->dataBytes + 60);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    // The chunk is 40 bytes long for plain tags too, their unused part staying zero, so the
    // samples start at byte 68 in every case.
    Put32(h + 16, 40);
    Put16(h + 20, tag);
    Put16(h + 22, channels);
    Put32(h + 24, uint32_t(output->rate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 48 kHz gives 192000 and 4.
    Put32(h + 28, bits * uint32_t(output->rate) * channels / 8);
    Put16(h + 32, bits * channels / 8);
    Put16(h + 34, bits);
    if (tag == 0xFFFE) {
        // The extension has 22 bytes: 2 for the valid bits, 4 for the speaker mask, which stays
        // zero, and 16 for the sub-format.
        Put16(h + 36, 22);
        Put16(h + 38, bits);
        PutSubFormat(h + 44, isFloat ? 3 : 1);
    }
    std::memcpy(h + 60, "data", 4);
    Put32(h + 64, output->dataBytes);
}

SonoResult WavWriterWriteHeader(WavWriterOutput *output) {
    if (!output || !output->file)
        return SONO_RESULT_BAD_ARGUMENT;
    uint8_t header[SONO_WAV_HEADER_BYTES];
    WavWriterBuildHeader(output, header);
    // Writes over the start of the file and leaves the position just behind the header. That suits
    // the first block after a start and the closing of the file, but a call between two updates
    // would make the next block overwrite the first.
    if (std::fseek(output->file, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof(header), output->file) != sizeof(header))
        return SONO_RESULT_NOT_FOUND;
    return SONO_RESULT_OK;
}

SonoResult WavWriterStart(WavWriterOutput *output) {
    if (!output)
        return SONO_RESULT_BAD_ARGUMENT;
    output->file = std::fopen(output->fileName, "wb");
    if (!output->file)
        return SONO_RESULT_NOT_FOUND;
    // The first header claims no data and mainly reserves the 68 bytes; WavWriterStop writes it
    // again with the real sizes.
    output->dataBytes = 0;
    return WavWriterWriteHeader(output);
}

SonoResult WavWriterUpdate(WavWriterOutput *output) {
    if (!output || !output->block || !output->mix)
        return SONO_RESULT_OK;
    // The mix comes before the file check, so the mixer still runs when no file is open. A failed
    // mix adds nothing to the file and is not reported to the caller.
    if (output->mix(output->mixer, output->block, output->blockLength) != SONO_RESULT_OK || !output->file)
        return SONO_RESULT_OK;
    const size_t written = std::fwrite(output->block, 1, output->blockBytes, output->file);
    // Counts the bytes the file took, so that the final header agrees with them after a short
    // write.
    output->dataBytes += uint32_t(written);
    return SONO_RESULT_OK;
}

SonoResult WavWriterStop(WavWriterOutput *output) {
    if (!output || !output->file)
        return SONO_RESULT_OK;
    // The sizes are known by now, so the header is rewritten while the file is still open. The
    // file is closed even if that fails, and the failure is returned.
    const SonoResult r = WavWriterWriteHeader(output);
    std::fclose(output->file);
    output->file = nullptr;
    return r;
}

// ---- the two outputs as plug-ins ----

namespace {

SonoResult CountDrivers(SonoOutputState *, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    *outCount = 1;
    return SONO_RESULT_OK;
}

void CopyName(const char *from, char *name, int32_t nameLength) {
    if (name && nameLength > 0) {
        // Copies up to the last place of the buffer, which then gets the terminator: a buffer of 6
        // turns "NoSound Driver" into "NoSou".
        std::strncpy(name, from, size_t(nameLength) - 1);
        name[nameLength - 1] = 0;
    }
}

SonoResult NoSoundDriverName(SonoOutputState *, int32_t, char *name, int32_t nameLength) {
    CopyName("NoSound Driver", name, nameLength);
    return SONO_RESULT_OK;
}

SonoResult WavDriverName(SonoOutputState *, int32_t, char *name, int32_t nameLength) {
    CopyName(SONO_WAV_DEFAULT_NAME, name, nameLength);
    return SONO_RESULT_OK;
}

SonoResult DriverCaps(SonoOutputState *, int32_t, uint32_t *outCaps) {
    // Adds to the caller's bits instead of replacing them, so the caller should set the value
    // before the call.
    if (outCaps)
        *outCaps |= 0xFC;
    return SONO_RESULT_OK;
}

SonoResult NoSoundOpenSlot(SonoOutputState *state, int32_t, uint32_t, int32_t *rate, int32_t channels,
                           int32_t *format, uint32_t blockLength, int32_t blocks, void *) {
    if (!rate || !format || blocks <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *record = static_cast<NoSoundOutput *>(SONO_CALLOC(sizeof(NoSoundOutput)));
    if (!record)
        return SONO_RESULT_OUT_OF_MEMORY;
    const SonoResult r = NoSoundOpen(record, *rate, channels, *format, blockLength, uint32_t(blocks));
    if (r != SONO_RESULT_OK) {
        SONO_FREE(record);
        return r;
    }
    // Set once opening has succeeded, so after a failure the close hook finds no record of this
    // attempt.
    state->pluginData = record;
    return SONO_RESULT_OK;
}

SonoResult NoSoundCloseSlot(SonoOutputState *state) {
    auto *record = static_cast<NoSoundOutput *>(state->pluginData);
    if (record) {
        NoSoundClose(record);
        SONO_FREE(record);
        state->pluginData = nullptr;
    }
    return SONO_RESULT_OK;
}

SonoResult NoSoundPlayCursorSlot(SonoOutputState *state, uint32_t *outSamples) {
    // Before opening and after closing the record is null, which NoSoundPlayCursor answers with a
    // bad argument; the lock hook below relies on the same kind of check.
    return NoSoundPlayCursor(static_cast<NoSoundOutput *>(state->pluginData), outSamples);
}

SonoResult NoSoundLockRangeSlot(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                uint32_t *l1, uint32_t *l2) {
    return NoSoundLockRange(static_cast<NoSoundOutput *>(state->pluginData), offset, length, p1, p2, l1, l2);
}

// The writer's mix callback. The mixer pointer it gets is the state that WavOpenSlot passed to
// WavWriterOpen.
SonoResult MixThroughState(void *mixer, void *buffer, uint32_t samples) {
    auto *state = static_cast<SonoOutputState *>(mixer);
    return SonoOutputMix(state->instance, buffer, samples);
}

SonoResult WavOpenSlot(SonoOutputState *state, int32_t, uint32_t, int32_t *rate, int32_t channels, int32_t *format,
                       uint32_t blockLength, int32_t, void *extra) {
    if (!rate || !format)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *record = static_cast<WavWriterOutput *>(SONO_CALLOC(sizeof(WavWriterOutput)));
    if (!record)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The extra driver data is taken as the file name; null selects the default name.
    const SonoResult r = WavWriterOpen(record, *rate, *format, channels, blockLength,
                                       static_cast<const char *>(extra), MixThroughState, state);
    if (r != SONO_RESULT_OK) {
        SONO_FREE(record);
        return r;
    }
    state->pluginData = record;
    return SONO_RESULT_OK;
}

// Null before opening and after closing, so callers either check it or pass it to a function that
// accepts null.
WavWriterOutput *Writer(SonoOutputState *state) {
    return static_cast<WavWriterOutput *>(state->pluginData);
}

SonoResult WavCloseSlot(SonoOutputState *state) {
    if (WavWriterOutput *record = Writer(state)) {
        // Stopping comes first: it completes the header and closes the file, both of which need
        // the record. On a writer that was already stopped it does nothing.
        WavWriterStop(record);
        WavWriterClose(record);
        SONO_FREE(record);
        state->pluginData = nullptr;
    }
    return SONO_RESULT_OK;
}

SonoResult WavUpdateSlot(SonoOutputState *state) {
    // Without a record this returns success and mixes nothing.
    return WavWriterUpdate(Writer(state));
}

SonoResult WavNativeHandleSlot(SonoOutputState *state, void **outHandle) {
    if (!outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    *outHandle = Writer(state) ? Writer(state)->file : nullptr;
    return SONO_RESULT_OK;
}

SonoResult WavStartSlot(SonoOutputState *state) {
    return Writer(state) ? WavWriterStart(Writer(state)) : SONO_RESULT_NOT_INITIALISED;
}

SonoResult WavStopSlot(SonoOutputState *state) {
    return WavWriterStop(Writer(state));
}

OutputDescription BuildNoSound() {
    OutputDescription d{};
    d.name = "Sono NoSound Output";
    d.version = 0x00010100;
    // Marks the output as one whose device is polled, so the factory builds the object with a
    // mixer thread that uses PlayCursor and LockRange.
    d.mixerPulls = 1;
    d.CountDrivers = CountDrivers;
    d.DriverName = NoSoundDriverName;
    d.DriverCaps = DriverCaps;
    d.OpenBasic = NoSoundOpenSlot;
    d.Close = NoSoundCloseSlot;
    d.PlayCursor = NoSoundPlayCursorSlot;
    d.LockRange = NoSoundLockRangeSlot;
    d.outputType = 2;
    d.stateSize = sizeof(SonoOutput);
    return d;
}

// Leaves mixerPulls at 0, so no mixer thread is made and the file grows by one block for each call
// of the Update hook, however fast the calls come.
OutputDescription BuildWavWriter() {
    OutputDescription d{};
    d.name = "Sono WavWriter Output - Non real-time";
    d.version = 0x00010100;
    d.CountDrivers = CountDrivers;
    d.DriverName = WavDriverName;
    d.DriverCaps = DriverCaps;
    d.OpenBasic = WavOpenSlot;
    d.Close = WavCloseSlot;
    d.Update = WavUpdateSlot;
    d.NativeHandle = WavNativeHandleSlot;
    d.Start = WavStartSlot;
    d.Stop = WavStopSlot;
    d.outputType = 5;
    d.stateSize = sizeof(SonoOutput);
    return d;
}

// Built once during static initialisation and then shared as constants; an output that needs to
// change a hook works on its own copy.
const OutputDescription s_noSound = BuildNoSound();
const OutputDescription s_wavWriter = BuildWavWriter();

}  // namespace

const OutputDescription *SonoOutputNoSoundGetDescription() {
    return &s_noSound;
}

const OutputDescription *SonoOutputWavWriterGetDescription() {
    return &s_wavWriter;
}
