// The layer III decoder: turns an mp3 image in memory into 16-bit PCM one
// frame at a time. The stream state is a plain record owned by the caller.
#pragma once
#include <cstdint>

struct SndWaveFormat;

inline constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;
inline constexpr uint32_t MP3_OUTPUT_BYTES = 4608;
// Bit reads fetch four bytes at the byte under the bit position; a granule's
// last symbol may also run a little past its end.
inline constexpr uint32_t MP3_RESERVOIR_SLACK = 32;

struct Mp3GranuleInfo {
    uint16_t part2_3_length;
    uint16_t big_values;
    uint16_t global_gain;
    uint16_t scalefac_compress;
    uint8_t window_switching_flag;
    uint8_t block_type;
    uint8_t mixed_block_flag;
    uint8_t table_select[3];
    uint8_t subblock_gain[3];
    uint8_t region0_count;
    uint8_t region1_count;
    uint8_t preflag;
    uint8_t scalefac_scale;
    uint8_t count1table_select;
};

struct Mp3ScaleFactors {
    uint8_t l[22];
    uint8_t s[3][13];
};

struct Mp3Stream {
    // Synthesis: per channel a ring of the last 16 matrixed vectors.
    alignas(16) float synth[2][16][64];
    alignas(16) float overlap[2][32][18];
    uint32_t synthPos[2];

    const uint8_t *input;
    uint32_t inputBytes;
    uint32_t readPos;
    uint32_t streamPos;

    alignas(16) uint8_t reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_SLACK];
    uint32_t fill;
    int32_t bitPos;

    uint8_t header[4 + 2 + 32 + 4];
    uint32_t headerBitPos;
    uint32_t headerLength;
    uint32_t sideLength;

    alignas(16) uint8_t output[MP3_OUTPUT_BYTES];
    uint32_t writePos;
    uint32_t readOut;

    uint8_t mpeg25;
    uint8_t id;
    uint8_t layer;
    uint8_t protection;
    uint8_t bitrateIndex;
    uint8_t freqIndex;
    uint8_t padding;
    uint8_t mode;
    uint8_t modeExt;

    uint8_t lockSeen;
    uint8_t lockId;
    uint8_t lockMpeg25;
    uint8_t lockFreq;

    uint16_t main_data_begin;
    uint8_t private_bits;
    uint8_t scfsi[2][4];
    Mp3GranuleInfo gi[2][2];

    Mp3ScaleFactors sf[2][2];
    // Right channel of MPEG-2 intensity stereo: the largest value each band's
    // scale factor could hold, and the intensity scale.
    Mp3ScaleFactors isMax;
    uint8_t intensityScale;

    uint32_t bitrate;
    uint32_t sampleRate;
    uint32_t frameLength;
    uint32_t mainDataSize;
    uint32_t channels;
    uint32_t granules;
    uint32_t decodedLines[2];
    uint32_t trailingZeros[2];
    int32_t nextStart;
};

// Builds the global tables once; later calls do nothing.
void Mp3Startup();
void Mp3Shutdown();
// Opens a stream over data (not copied) and finds its first frame; fills the
// PCM format when asked. False when there is no frame.
bool Mp3Open(Mp3Stream *mp, const void *data, uint32_t bytes, SndWaveFormat *format);
// Decodes the next frame to *dstPtr: 1 when bytes were produced, 0 when the
// frame produced none or the stream has ended, -2 when they would not fit in
// *dstBytes (the frame is dropped, nothing is written).
int Mp3Decode(Mp3Stream *mp, uint8_t **dstPtr, uint32_t *dstBytes);
// The bytes one Mp3Decode call produces.
uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample);
// Copies up to count input bytes at position (-1: the read position).
uint32_t Mp3ReadInput(Mp3Stream *mp, void *dst, uint32_t count, int32_t position);
