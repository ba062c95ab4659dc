#pragma once
// Room reverb engine behind the "SFX Reverb" unit: the channels summed to
// mono, damped, pre-delayed, then early reflections (two all-pass diffusers
// and a tapped line) and a late tail (eight feedback delay lines with
// per-line damping and a rotation mixer). Every value that changed since the
// previous block is cross-faded over the next one, so edits do not click.

#include <cstdint>

enum : int32_t {
    SFX_ERROR_DIFFUSERS = 4500,
    SFX_ERROR_PREDELAY = 4501,
    SFX_ERROR_EARLY = 4502,
    SFX_ERROR_LATE = 4503,
};

inline constexpr int SFX_LINES = 8;
inline constexpr int SFX_PREDELAY_TAPS = 9;
inline constexpr int SFX_EARLY_TAPS = 7;
inline constexpr float SFX_DIFFUSER_GAIN = 0.63f;

// A value cross-faded from `previous` to `current` over a block when changed.
struct SfxParam {
    float target, current, previous, last;
    bool changed;
};

// Power-of-two ring read and written with a position counting down.
struct SfxRing {
    float *buffer;
    uint32_t size;
    uint32_t write;
};

struct SfxTap {
    float seconds;
    int32_t samples, previousSamples;
    uint32_t read, oldRead;
    bool changed;
};

struct SfxLateLine {
    SfxRing ring;
    float seconds;
    int32_t samples, previousSamples;
    int32_t tapSamples;  // output tap
    uint32_t read, oldRead, tapRead;
    bool changed;
    SfxParam gain;
    float dampTarget, dampCurrent, dampComplement, dampPrevious, dampLast;
    bool dampChanged;
    float state;  // low-pass
};

struct SfxReverbEngine {
    float *input;  // mono sum of one block
    int32_t blockLength;
    SfxParam hf;
    float s1, s2;
    float b0, b1, b2, a1, a2;
    float shelfGain;  // 0: shelf off
    float q1, q2;
    SfxRing pre;
    SfxTap preTaps[SFX_PREDELAY_TAPS];
    struct Diffuser {
        SfxRing ring;
        float seconds;
        int32_t samples;
    } diffusers[2];
    SfxRing early;
    struct EarlyTap {
        float seconds;
        int32_t samples;
    } earlyTaps[SFX_EARLY_TAPS];
    int32_t lineCount;
    SfxLateLine lines[SFX_LINES];
    SfxParam rotation;   // A
    SfxParam loopScale;  // w
    SfxParam reflections, reverb;
};

// 0, or one of the SFX_ERROR codes when a line cannot be allocated.
int32_t SfxReverbInit(SfxReverbEngine *e, float rate);
void SfxReverbFree(SfxReverbEngine *e);
// True when the work buffer was replaced; a failed allocation keeps the old one.
bool SfxReverbSetBlockLength(SfxReverbEngine *e, int32_t frames);
void SfxReverbClear(SfxReverbEngine *e);
void SfxReverbResetPositions(SfxReverbEngine *e);
void SfxReverbSetReverbDelay(SfxReverbEngine *e, float seconds, float step, float ratio, float rate);
void SfxReverbSetEarlyTaps(SfxReverbEngine *e, float first, float ratio, float rate);
void SfxReverbSetDiffusers(SfxReverbEngine *e, float rate);
void SfxReverbSetLineDelays(SfxReverbEngine *e, float first, float ratio, float tapFirst, float tapRatio, float rate);
void SfxReverbSetReflectionsDelay(SfxReverbEngine *e, float seconds, float rate);
// Interleaved float frames; blocks longer than the work buffer are processed in pieces.
void SfxReverbProcess(SfxReverbEngine *e, const float *in, float *out, int32_t channels, int32_t frames, float rate,
                      float dryGain, uint32_t speakerMask);
