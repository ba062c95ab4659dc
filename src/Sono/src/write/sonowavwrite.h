#pragma once
// Builders of wav files and ID3 tags for the codec tests, fuzz seeds and the
// packed data's sounds:
// chunks are assembled byte by byte, little-endian, with the pad byte after
// odd-sized ones, so a test can lay out any chunk order and any fault.

#include <cstdint>
#include <string>
#include <vector>

using SonoBytes = std::vector<uint8_t>;

void SonoTestPut16(SonoBytes *out, uint32_t v);
void SonoTestPut32(SonoBytes *out, uint32_t v);
void SonoTestPutText(SonoBytes *out, const char *text, size_t bytes);  // zero-filled to bytes
// A chunk header, its body and a pad byte when the body's size is odd; size
// overrides the written size field (the body is written as it is).
void SonoTestPutChunk(SonoBytes *out, const char *id, const SonoBytes &body, int64_t size = -1);
// "RIFF", the size of what follows (or riffSize), "WAVE", then the chunks.
SonoBytes SonoTestRiffWave(const SonoBytes &chunks, int64_t riffSize = -1);

struct SonoTestFormat {
    uint16_t tag = 1;  // 1 integer, 3 float, 0xFFFE extensible, others compressed
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    bool floatSubFormat = false;  // extensible only
    uint32_t channelMask = 0;     // extensible only
    int32_t blockAlign = -1;      // -1: channels x bytes a sample
    bool shortChunk = false;      // the 16-byte form without the extra size
};
SonoBytes SonoTestFmtBody(const SonoTestFormat &format);

struct SonoTestCue {
    uint32_t id;
    uint32_t sampleOffset;
    std::string label;  // empty: no label
};
SonoBytes SonoTestCueBody(const std::vector<SonoTestCue> &cues);
// A "LIST" body of type "adtl" with one "labl" chunk per named cue.
SonoBytes SonoTestLabelList(const std::vector<SonoTestCue> &cues);
// A "LIST" body of type "INFO" with a name and a software entry (odd sizes).
SonoBytes SonoTestInfoList();
SonoBytes SonoTestSmplBody(uint32_t loopStart, uint32_t loopEnd, uint32_t loops = 1);

// A plain file: fmt, optional extras before the data, the data, extras after.
SonoBytes SonoTestWav(const SonoTestFormat &format, const SonoBytes &data, const SonoBytes &before = {},
                      const SonoBytes &after = {});

// ID3v1 (128 bytes; track 0 writes the 1.0 layout).
SonoBytes SonoTestId3v1(const char *title, const char *artist, const char *album, const char *year,
                        const char *comment, uint8_t track, uint8_t genre);
struct SonoTestId3Frame {
    std::string id;  // 3 characters for version 2, 4 otherwise
    SonoBytes data;
    uint8_t formatFlags = 0;  // the second flag byte (2.3 and 2.4)
};
SonoTestId3Frame SonoTestId3Text(const char *id, uint8_t encoding, const SonoBytes &text);
struct SonoTestId3Tag {
    uint8_t major = 3;
    std::vector<SonoTestId3Frame> frames;
    uint32_t padding = 0;
    bool footer = false;          // 2.4
    bool unsynchronise = false;   // the whole tag (2.3) or each frame (2.4)
    int64_t sizeOverride = -1;    // the header's size field
};
SonoBytes SonoTestId3v2(const SonoTestId3Tag &tag);

// 16-bit little-endian PCM of a ramp that never repeats within 65536 samples.
SonoBytes SonoTestRamp16(uint32_t frames, uint16_t channels);

// Well-formed files of every layout the readers know (wav chunks, cue
// labels, loops, ID3 tags of each version before and after the data), the
// starting points of the fuzz target and the hostile corpus.
std::vector<SonoBytes> SonoTestCodecSeeds();
// Deterministic damage to a seed: flipped and replaced bytes, sizes set to
// edge values, cuts and repeats; the same (seed, n) always gives the same bytes.
SonoBytes SonoTestDamage(const SonoBytes &seed, uint32_t n);

// Where a played copy of a signal starts in a mix and at what gain: the
// start within two frames of `first` and the least-squares gain that fit
// best over samples [64, length) (the level ramp of the start left out).
// left: the left channel of the mix. Returns the largest error of that fit.
double SonoTestFitSignal(const std::vector<int16_t> &left, size_t first, uint32_t length,
                         int16_t (*signal)(uint32_t), size_t *outStart, double *outGain);
