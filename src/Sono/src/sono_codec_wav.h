#pragma once
// RIFF/WAVE files: integer PCM of 8 to 32 bits and 32-bit float, plain or in
// the extensible format, with the loop of a "smpl" chunk and the cue points
// (named by "labl" chunks) turned into sync points of the sound.

#include <cstdint>

#include "Sono/src/sono_codec.h"

// The 40-byte extensible wave format header handed to the sound layer.
struct SonoWaveHeader {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
    uint16_t validBits;
    uint32_t channelMask;
    uint8_t subFormat[16];
};

constexpr int32_t SONO_WAV_LABEL_BYTES = 256;

// One cue point; the codec turns them into sync points once the sound exists.
struct SonoWavCue {
    void *link[4];
    char *name;  // points at text
    uint32_t sampleOffset;
    uint32_t id;
    uint32_t reserved[2];
    char text[SONO_WAV_LABEL_BYTES];
};

class WavCodec : public SonoCodec {
public:
    SonoWaveFormat *formatRecord;
    int64_t dataOffset;  // -1 until a "data" chunk is found
    uint32_t dataLength;
    uint32_t sampleCount;  // of a "fact" chunk
    uint32_t loopStart;
    uint32_t loopEnd;
    uint8_t *sourceBlock;
    uint32_t sourceBlockBytes;
    uint8_t *decodedBlock;
    uint32_t decodedBlockBytes;
    void *acmStream;  // compressed data has no converter here: always null
    SonoWaveHeader pcmHeader;
    int32_t cueCount;
    SonoWavCue *cues;
    uint8_t *fmt;
    uint32_t fmtSize;
};

constexpr int32_t SONO_CODEC_TYPE_WAV = 20;
const SonoCodecDescription *SonoWavCodecGetDescription();

// Walks the chunks of a RIFF form or LIST body of `end` bytes (the 4-byte
// type already read counts) from the file's position, filling the codec's
// fields. End of file counts as success; a malformed chunk (a size that
// cannot hold its fields, a count that does not fit its chunk, lists nested
// too deep) fails with 25 and a log line.
SonoResult SonoRiffWalk(WavCodec *codec, uint32_t end);
