#pragma once
// Outputs that need no device: the real-time no-sound output (the mixer
// thread mixes into a memory ring as if a sound card played it) and the wav
// writer (each update mixes one block and appends it to a wav file).

#include <cstdint>
#include <cstdio>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_pluginfactory.h"

inline constexpr uint32_t SONO_WAV_HEADER_BYTES = 68;
inline constexpr const char *SONO_WAV_DEFAULT_NAME = "sonooutput.wav";

// The system mix the device-less outputs call: samples frames into buffer.
using SonoMixProc = SonoResult (*)(void *mixer, void *buffer, uint32_t samples);

// Real-time no-sound: a ring of blockLength x blockCount frames played at
// rate by the clock.
struct NoSoundOutput {
    uint32_t ringBytes;
    uint8_t *ring;
    int32_t rate;
    uint32_t startMs;  // clock at open
};

SonoResult NoSoundOpen(NoSoundOutput *output, int32_t rate, int32_t channels, int32_t format, uint32_t blockLength,
                       uint32_t blockCount);
SonoResult NoSoundClose(NoSoundOutput *output);
// Samples played since open: rate x elapsed ms / 1000, in 64 bits so that it
// does not wrap after about 89 s at 48 kHz; the caller's 32-bit cursor wraps
// only every 2^32 samples.
SonoResult NoSoundPlayCursor(NoSoundOutput *output, uint32_t *outSamples);
SonoResult NoSoundLockRange(NoSoundOutput *output, uint32_t offset, uint32_t length, void **ptr1, void **ptr2,
                            uint32_t *len1, uint32_t *len2);

struct WavWriterOutput {
    char fileName[256];
    uint8_t *block;
    uint32_t blockLength;  // samples
    uint32_t blockBytes;
    int32_t channels;
    int32_t rate;
    int32_t bits;
    uint32_t dataBytes;
    int32_t format;  // 5 = float
    FILE *file;
    SonoMixProc mix;
    void *mixer;
};

// fileName null: "sonooutput.wav". 42 when the block cannot be allocated,
// 37 for a format without a sample width.
SonoResult WavWriterOpen(WavWriterOutput *output, int32_t rate, int32_t format, int32_t channels,
                         uint32_t blockLength, const char *fileName, SonoMixProc mix, void *mixer);
SonoResult WavWriterClose(WavWriterOutput *output);
// Opens the file ("wb"; 23 on failure) and writes the header.
SonoResult WavWriterStart(WavWriterOutput *output);
// Mixes one block and appends it; a failed mix writes nothing. Always 0.
SonoResult WavWriterUpdate(WavWriterOutput *output);
// Rewrites the header with the final sizes and closes the file.
SonoResult WavWriterStop(WavWriterOutput *output);
// The 68-byte header at the start of the file; 37 without an open file.
SonoResult WavWriterWriteHeader(WavWriterOutput *output);
// The header bytes for the writer's format and data size.
void WavWriterBuildHeader(const WavWriterOutput *output, uint8_t header[SONO_WAV_HEADER_BYTES]);

// The plug-in descriptions: "Sono NoSound Output" (type 2, the mixer thread
// pulls) and "Sono WavWriter Output - Non real-time" (type 5, one block per
// system update; the extra driver data names the file).
const OutputDescription *SonoOutputNoSoundGetDescription();
const OutputDescription *SonoOutputWavWriterGetDescription();
