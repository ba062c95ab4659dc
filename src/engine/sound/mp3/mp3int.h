// What the decoder's stages share: the fixed tables, the tables built at
// start-up and the stage functions of one granule.
#pragma once
#include <cstdint>

#include "engine/sound/mp3/mp3api.h"

inline constexpr int MP3_HUFF_SLOTS = 34;
inline constexpr int MP3_HUFF_COUNT1A = 32;
inline constexpr int MP3_HUFF_COUNT1B = 33;
inline constexpr int MP3_HUFF_NODES = 512;
// The granule's value store holds two spare slots per channel: a count1
// quadruple that starts at line 574 is written whole.
inline constexpr int MP3_LINES = 576;
inline constexpr int MP3_VALUE_SLOTS = 578;

inline constexpr uint32_t MP3_CPU_MMX = 1;
inline constexpr uint32_t MP3_CPU_3DNOW = 2;
inline constexpr uint32_t MP3_CPU_SSE = 4;
inline constexpr uint32_t MP3_CPU_AVX = 8;
// Fused multiply-add beside AVX.
inline constexpr uint32_t MP3_CPU_FMA = 16;

// A code of the standard's tables, most significant bit first.
struct Mp3HuffCode {
    uint8_t x;
    uint8_t y;
    uint8_t length;
    uint32_t code;
};
struct Mp3HuffList {
    const Mp3HuffCode *codes;
    uint16_t count;
    uint8_t linbits;
};
struct Mp3HuffNode {
    int16_t child[2];
    int16_t x;
    int16_t y;
};
struct Mp3Bands {
    uint16_t l[23];
    uint16_t s[14];
};

// Generated from the standard's tables (mp3tables.cpp).
extern const Mp3HuffList g_mp3HuffLists[MP3_HUFF_SLOTS];
inline constexpr int MP3_BAND_TABLES = 9;
extern const Mp3Bands g_mp3Bands[MP3_BAND_TABLES];
extern const uint8_t g_mp3LsfPartitions[6][3][4];
extern const float g_mp3SynthD[512];

// Built by Mp3Startup.
extern float g_mp3Pow43[8208];
extern float g_mp3GainA[256];
extern float g_mp3GainB[256];
extern uint16_t g_mp3Reorder[MP3_BAND_TABLES][MP3_LINES];

inline int Mp3BandTable(const Mp3Stream *mp) {
    return (mp->id ? 3 : mp->mpeg25 ? 6 : 0) + mp->freqIndex;
}
inline const Mp3Bands &Mp3BandsOf(const Mp3Stream *mp) {
    return g_mp3Bands[Mp3BandTable(mp)];
}
inline bool Mp3IsShort(const Mp3GranuleInfo &g) {
    return g.window_switching_flag && g.block_type == 2;
}

void Mp3HuffStartup();
void Mp3RequantStartup();
void Mp3SynthStartup();

uint32_t Mp3GetBits(const uint8_t *buf, int32_t *bitPos, int n);
uint32_t Mp3PeekByte(const uint8_t *buf, int32_t bitPos);
// One Huffman symbol of a table slot (count1 slots give the quadruple in y).
void Mp3HuffDecodePair(int slot, const uint8_t *buf, int32_t *bitPos, int *x, int *y);
// Reads the scale factors and values of one granule and channel from the
// reservoir, ending at the channel's part 3 end.
bool Mp3DecodeSpectrum(Mp3Stream *mp, int gr, int ch, int16_t *values);

void Mp3Requantise(Mp3Stream *mp, int gr, int ch, const int16_t *values, float *lines);
void Mp3Stereo(Mp3Stream *mp, int gr, float (*lines)[MP3_LINES], float (*out)[MP3_LINES]);
void Mp3AliasReduce(Mp3Stream *mp, int gr, int ch, float *lines);
void Mp3LsfIntensityFactors(int position, float io, float *kl, float *kr);

uint32_t Mp3GetCpuFeatures();
// Chooses the stage variants for a processor's features (Mp3Startup uses the
// probe's).
void Mp3SelectVariants(uint32_t features);
uint32_t Mp3GetSelectedVariants();
// IMDCT with overlap-add of one channel's granule, then synthesis into pcm
// (stride in samples).
void Mp3Hybrid(Mp3Stream *mp, int gr, int ch, float *lines);
void Mp3Synthesise(Mp3Stream *mp, int ch, const float *lines, int16_t *pcm, int stride);
// The long transform with the window of block type 0, 1 or 3.
void Mp3ImdctLong(float *in, int subband, float *out, float *overlap, int blockType);
void Mp3ImdctShort(float *in, int subband, float *out, float *overlap);
// The windowed sums of one time slot to PCM: each variant's rounding.
using Mp3ConvertProc = void (*)(const float *sums, int16_t *pcm, int stride);
void Mp3ConvertPortable(const float *sums, int16_t *pcm, int stride);
void Mp3ConvertSse(const float *sums, int16_t *pcm, int stride);
void Mp3ConvertTruncate(const float *sums, int16_t *pcm, int stride);
