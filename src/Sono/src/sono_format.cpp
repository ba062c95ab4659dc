/*
 * Converts between sample counts and byte counts by a table indexed with the format number. Frame
 * formats pass the count through, block formats go by block size and the rest by bits per sample.
 * Products are formed in 64 bits and cut to 32 when stored.
 */
#include "Sono/src/sono_format.h"

namespace {

struct FormatRecord {
    int32_t bits;
    uint32_t samplesPerBlock;  // block-coded formats; 0 otherwise
    uint32_t bytesPerBlock;
};

// Rows follow the order of SonoSampleFormat; a new format needs a row here and a higher limit in
// the range checks.
const FormatRecord s_formats[] = {
    {0, 0, 0},  {8, 0, 0},  {16, 0, 0},  {24, 0, 0}, {32, 0, 0}, {32, 0, 0},
    {0, 14, 8}, {0, 64, 36}, {0, 28, 16}, {0, 0, 0},  {0, 0, 0},
};

}  // namespace

SonoResult SonoFormatBits(int32_t format, int32_t *outBits) {
    if (format < 0 || format > SONO_FORMAT_FRAMES2)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (outBits)
        *outBits = s_formats[format].bits;
    return SONO_RESULT_OK;
}

SonoResult SonoBytesFromSamples(uint32_t samples, uint32_t *outBytes, int32_t channels, int32_t format) {
    if (!outBytes || channels < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    if (format < 0 || format > SONO_FORMAT_FRAMES2)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    const FormatRecord &f = s_formats[format];
    uint64_t bytes = 0;
    if (format == SONO_FORMAT_FRAMES1 || format == SONO_FORMAT_FRAMES2) {
        bytes = samples;
    } else if (f.samplesPerBlock) {
        // Rounds up to whole blocks for each channel: 15 samples of format 6 take (15 + 13) / 14 =
        // 2 blocks, 16 bytes in mono.
        bytes = (static_cast<uint64_t>(samples) + f.samplesPerBlock - 1) / f.samplesPerBlock * f.bytesPerBlock *
                static_cast<uint64_t>(channels);
    } else {
        bytes = static_cast<uint64_t>(samples) * static_cast<uint64_t>(f.bits) / 8 * static_cast<uint64_t>(channels);
    }
    *outBytes = static_cast<uint32_t>(bytes);
    return SONO_RESULT_OK;
}

SonoResult SonoSamplesFromBytes(uint32_t bytes, uint32_t *outSamples, int32_t channels, int32_t format) {
    // Channels divide here, so 0 is refused, while SonoBytesFromSamples accepts it.
    if (!outSamples || channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    if (format < 0 || format > SONO_FORMAT_FRAMES2)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    const FormatRecord &f = s_formats[format];
    // Stays 0 for format 0, which has neither blocks nor bits to divide by.
    uint64_t samples = 0;
    if (format == SONO_FORMAT_FRAMES1 || format == SONO_FORMAT_FRAMES2) {
        samples = bytes;
    } else if (f.samplesPerBlock) {
        samples = static_cast<uint64_t>(bytes) * f.samplesPerBlock / f.bytesPerBlock / static_cast<uint64_t>(channels);
    } else if (f.bits) {
        samples = static_cast<uint64_t>(bytes) * 8 / static_cast<uint64_t>(f.bits) / static_cast<uint64_t>(channels);
    }
    *outSamples = static_cast<uint32_t>(samples);
    return SONO_RESULT_OK;
}
