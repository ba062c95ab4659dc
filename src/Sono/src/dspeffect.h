// Shared pieces of the built-in effect units. Each unit keeps its own record
// in the state's plug-in data word: create allocates it, release frees it,
// and the other callbacks find it there. The unit reads the software format
// from its graph, whose format mirrors the system's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Sono/src/dspunit.h"

// Channels an effect keeps per-channel state for; channels past these pass
// through untouched.
inline constexpr int DSP_EFFECT_MAX_CHANNELS = 16;

struct DspEffectFormat {
    int32_t rate;
    int32_t outputChannels;
    int32_t maxInputChannels;
};

struct DspEffectCallbacks {
    DspCreateCallback create;
    DspReleaseCallback release;
    DspResetCallback reset;
    DspReadCallback read;
    DspSetParamCallback setParameter;
    DspGetParamCallback getParameter;
};

// Clears the description and fills it: name, version, category 0, the
// unit's type, its parameter table and its callbacks. Returns d.
const DspDescription *DspEffectDescribe(DspDescription *d, const char *name, int type, const DspParameterDesc *params,
                                        int count, const DspEffectCallbacks &cb);
// 49 when the unit has no running graph.
SonoResult DspEffectGetFormat(const DspState *state, DspEffectFormat *out);
// Applies every parameter's default in table order through the base's
// set-parameter, which limits the values as any caller's would be.
SonoResult DspEffectApplyDefaults(DspState *state);
// The unit's record, allocated zero-filled into the plug-in data word.
void *DspEffectAllocRecord(DspState *state, size_t bytes);
SonoResult DspEffectFreeRecord(DspState *state);
// Copies samples from in to out; in and out may be the same buffer.
void DspEffectCopy(const float *in, float *out, size_t samples);
// Mask bits of the block's processed channels (at most the first 16).
uint32_t DspEffectActiveMask(const DspState *state, int channels);
// The unit's record in the plug-in data word (null without a state).
template <class T> T *DspEffectRecord(DspState *state) {
    return state ? static_cast<T *>(state->pluginData) : nullptr;
}
// Whether channel j of a block is processed under the active mask.
inline bool DspEffectTakes(uint32_t mask, int j) {
    return j < DSP_EFFECT_MAX_CHANNELS && (mask & (1u << j));
}
// Copies the block through when no channel is processed; true when it did.
inline bool DspEffectPassIdle(uint32_t mask, const float *in, float *out, uint32_t length, int channels) {
    if (mask)
        return false;
    DspEffectCopy(in, out, size_t(length) * size_t(channels));
    return true;
}
// Runs a per-sample shape over an interleaved block: frame() once a frame
// before its samples, then out = sample(j, x, frame's value) for each
// processed channel j; the other channels pass through. Inline so that
// the unit's shape is compiled into the loop.
template <class Frame, class Sample> inline void DspEffectShape(const float *in, float *out, uint32_t length,
                                                                int channels, uint32_t mask, Frame frame,
                                                                Sample sample) {
    for (uint32_t i = 0; i < length; ++i) {
        const auto f = frame();
        const size_t base = size_t(i) * size_t(channels);
        for (int j = 0; j < channels; ++j) {
            const float x = in[base + size_t(j)];
            out[base + size_t(j)] = DspEffectTakes(mask, j) ? sample(j, x, f) : x;
        }
    }
}
// Copies channel j of an interleaved block.
void DspEffectCopyChannel(const float *in, float *out, uint32_t length, int channels, int j);
// printf into the 32-character text of a get-parameter call.
void DspEffectText(char *text, const char *format, double value);
// Answers get-parameter `index` from the unit's `count` values ("%.02f");
// an index out of range leaves value and text as they were.
SonoResult DspEffectAnswer(const float *values, int count, int index, float *value, char *text);
// Float to a 16-bit sample, truncated and limited (not-a-number gives the
// lower limit rather than an undefined conversion).
int16_t DspEffectToPcm16(float value);
// cos(2 pi phase) for a phase in cycles, from a quarter-cycle table of 8192
// steps.
float DspEffectLfo(float phase);
// Keeps an oscillator phase in [0, 1) so that a long run keeps its
// resolution.
float DspEffectWrapPhase(float phase);
