// The comb reverb model: the two front channels are summed and fed to eight
// parallel damped comb filters per side, whose sums pass four all-pass
// filters in series per side; wet, dry and stereo width mix the result
// back. The right side's filters are 23 samples longer than the left's,
// which decorrelates the two outputs. Every buffer lives inside the record:
// the model never allocates.
#pragma once
#include <cstdint>

inline constexpr int COMB_REVERB_COMBS = 8;
inline constexpr int COMB_REVERB_ALLPASSES = 4;
inline constexpr int COMB_REVERB_STEREO_SPREAD = 23;

struct CombReverbComb {
    float feedback;
    float store;
    float damp1;
    float damp2;
    float *buffer;
    int32_t size;
    int32_t position;
};

struct CombReverbAllpass {
    float feedback;
    float *buffer;
    int32_t size;
    int32_t position;
};

// Sample counts of every filter buffer of both sides together.
inline constexpr int COMB_REVERB_BUFFER_FLOATS = 2 * (11024 + 1563) + COMB_REVERB_STEREO_SPREAD * 12;

struct CombReverbModel {
    float gain, roomSize, roomSize1, damp, damp1, wet, wet1, wet2, dry, width, mode;
    CombReverbComb combL[COMB_REVERB_COMBS];
    CombReverbComb combR[COMB_REVERB_COMBS];
    CombReverbAllpass allpassL[COMB_REVERB_ALLPASSES];
    CombReverbAllpass allpassR[COMB_REVERB_ALLPASSES];
    float buffers[COMB_REVERB_BUFFER_FLOATS];
};

// Attaches the buffers, clears the filters and applies the model's own
// defaults (room size 0.5, damping 0.5, wet 1/3, dry 0, width 1, normal mode).
void CombReverbInit(CombReverbModel *m);
// Clears every filter buffer, except in freeze mode, whose tail must ring on.
void CombReverbMute(CombReverbModel *m);
// n frames; each pointer advances by stride floats per frame. Mask bit 0
// runs the left filters and writes outLeft, bit 1 the right ones and
// outRight.
void CombReverbProcess(CombReverbModel *m, const float *inLeft, const float *inRight, float *outLeft, float *outRight,
                       uint32_t n, int stride, uint32_t mask);

// Setters take the user's 0..1 values; each getter gives back what was set.
void CombReverbSetRoomSize(CombReverbModel *m, float value);
float CombReverbGetRoomSize(const CombReverbModel *m);
void CombReverbSetDamp(CombReverbModel *m, float value);
float CombReverbGetDamp(const CombReverbModel *m);
void CombReverbSetWet(CombReverbModel *m, float value);
float CombReverbGetWet(const CombReverbModel *m);
void CombReverbSetDry(CombReverbModel *m, float value);
float CombReverbGetDry(const CombReverbModel *m);
void CombReverbSetWidth(CombReverbModel *m, float value);
float CombReverbGetWidth(const CombReverbModel *m);
// Freeze at 0.5 and above: the tail recirculates for ever and no new input
// enters.
void CombReverbSetMode(CombReverbModel *m, float value);
float CombReverbGetMode(const CombReverbModel *m);
