/*
 * Implements a peak compressor, a peak normalizer and a soft-clipping distortion as sets of
 * callbacks over a per-unit record. Create allocates the record and applies the defaults, the set
 * callbacks store parameters and derive coefficients from them, and the read callbacks use these
 * on interleaved frames. The compressor and the normalizer carry their peak memory in the record
 * from block to block, while the distortion keeps no signal history and shapes each sample by
 * itself. A read that DspEffectPassIdle settles returns before touching that memory.
 */
#include "Sono/src/dspdynamics.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "Sono/src/dspkernel.h"

namespace {

// An entry's position is the parameter index used by CompressorSet and CompressorGet, so the order
// must change in all three together. The numbers are minimum, maximum and default.
const DspParameterDesc s_compressorParams[] = {
    {-60.0f, 0.0f, 0.0f, "Threshold", "dB", "Compressor threshold [-60dB, 0dB]  Default = 0dB."},
    {10.0f, 200.0f, 50.0f, "Attack", "ms", "Compressor attack time. [10ms,200ms]  Default = 50ms."},
    {20.0f, 1000.0f, 50.0f, "Release", "ms", "Compressor release time. [10ms,1000ms]  Default = 50ms."},
    {0.0f, 30.0f, 0.0f, "Make up gain", "dB", "Compressor make up gain [0dB, 30dB]  Default = 0dB."},
};

const DspParameterDesc s_normalizeParams[] = {
    {0.0f, 20000.0f, 5000.0f, "Fade in time", "seconds",
     "Time to ramp the silence to full in ms.  0.0 to 20000.0. Default = 5000.0."},
    {0.0f, 1.0f, 0.1f, "Lowest volume", "",
     "Lower volume range threshold to ignore.  0.0 to 1.0.  Default = 0.1.  Raise higher to stop amplification of "
     "very quiet signals."},
    {0.0f, 100000.0f, 20.0f, "Maximum amp", "x",
     "Maximum amplification allowed.  1.0 to 100000.0.  Default = 20.0.  1.0 = no amplifaction, higher values allow "
     "more boost."},
};

const DspParameterDesc s_distortionParams[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion value.  0.0 to 1.0.  Default = 0.5."},
};

// The set and get callbacks use the result without a null check, so they need a record that create
// has already allocated.
template <class T> T *Rec(DspState *state) {
    return DspEffectRecord<T>(state);
}

// The compressor and the normaliser scale a frame's processed channels by
// one gain, found from their peak.
inline void ScaleFrame(const float *in, float *out, int channels, uint32_t mask, float g) {
    // Channels that are not taken are still copied, since out may be a different buffer from in.
    for (int j = 0; j < channels; ++j)
        out[j] = DspEffectTakes(mask, j) ? in[j] * g : in[j];
}

// ---- compressor ----

SonoResult CompressorCreate(DspState *state) {
    auto *c = static_cast<SonoDspCompressor *>(DspEffectAllocRecord(state, sizeof(SonoDspCompressor)));
    if (!c)
        return SONO_RESULT_OUT_OF_MEMORY;
    SonoResult r = DspEffectApplyDefaults(state);
    if (r != SONO_RESULT_OK)
        return r;
    std::memset(c->peak, 0, sizeof(c->peak));
    // An envelope of 1 means a level right at the threshold, so the unit starts without gain
    // reduction.
    c->envelope = 1.0f;
    return SONO_RESULT_OK;
}

SonoResult CompressorSet(DspState *state, int index, float value) {
    auto *c = Rec<SonoDspCompressor>(state);
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    const float rate = float(f.rate);
    // A held peak loses 10 / rate per frame: at 48000 Hz one of 1.0 takes 4800 frames, or 100 ms,
    // to reach zero.
    c->fall = 10.0f / rate;
    switch (index) {
    case 0:
        c->thresholdDb = value;
        // Decibels to a linear factor: -20 dB gives 0.1. The result is above zero, which
        // CompressorRead needs to divide by it.
        c->threshold = std::pow(10.0f, value * 0.05f);
        break;
    case 1:
        c->attackMs = value;
        // One-pole smoothing factor; value must not be zero. 50 ms at 48000 Hz gives exp(-1 /
        // 2400), so the distance to the target shrinks to 1/e in 2400 frames.
        c->attackCoef = std::exp(-1000.0f / (value * rate));
        break;
    case 2:
        c->releaseMs = value;
        c->releaseCoef = std::exp(-1000.0f / (value * rate));
        break;
    case 3:
        c->gainDb = value;
        c->gain = std::pow(10.0f, value * 0.05f);
        break;
    default:
        break;
    }
    return SONO_RESULT_OK;
}

SonoResult CompressorGet(DspState *state, int index, float *value, char *text) {
    auto *c = Rec<SonoDspCompressor>(state);
    // Reports the values as they were set, in parameter order, not the linear factors derived from
    // them.
    const float values[] = {c->thresholdDb, c->attackMs, c->releaseMs, c->gainDb};
    return DspEffectAnswer(values, int(std::size(values)), index, value, text);
}

SonoResult CompressorRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *c = Rec<SonoDspCompressor>(state);
    if (!in || !c)
        return SONO_RESULT_OK;
    const uint32_t mask = DspEffectActiveMask(state, channels);
    if (DspEffectPassIdle(mask, in, out, length, channels))
        return SONO_RESULT_OK;
    // The peak array has DSP_EFFECT_MAX_CHANNELS entries, so channels past it take no part in the
    // level.
    const int active = channels < DSP_EFFECT_MAX_CHANNELS ? channels : DSP_EFFECT_MAX_CHANNELS;
    const float invThreshold = 1.0f / c->threshold;
    float env = c->envelope;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t base = size_t(i) * size_t(channels);
        float level = 0.0f;
        for (int j = 0; j < active; ++j) {
            // A masked channel neither raises the common level nor updates its own peak.
            if (!(mask & (1u << j)))
                continue;
            const float s = std::fabs(in[base + size_t(j)]);
            const float fallen = c->peak[j] - c->fall;
            // Rises at once and falls linearly. As s is never negative, the peak cannot sink below
            // zero however long the silence.
            c->peak[j] = s > fallen ? s : fallen;
            if (c->peak[j] > level)
                level = c->peak[j];
        }
        // From here the level is in units of the threshold: a peak of 1.0 over a threshold of 0.5
        // gives 2.
        level *= invThreshold;
        // The choice depends on the level being over the threshold, not on whether the envelope is
        // rising. An envelope that drops towards a level still above 1 therefore moves at the
        // attack speed.
        const float coef = level > 1.0f ? c->attackCoef : c->releaseCoef;
        env = level + coef * (env - level);
        // Dividing by the envelope brings a steady loud signal down to the threshold: with peak
        // 1.0 and threshold 0.5 the envelope settles at 2 and the output at 0.5, times the make-up
        // gain.
        const float g = env <= 1.0f ? c->gain : c->gain / env;
        ScaleFrame(in + base, out + base, channels, mask, g);
    }
    c->envelope = env;
    return SONO_RESULT_OK;
}

// ---- normalizer ----

SonoResult NormalizeCreate(DspState *state) {
    auto *n = static_cast<SonoDspNormalize *>(DspEffectAllocRecord(state, sizeof(SonoDspNormalize)));
    if (!n)
        return SONO_RESULT_OUT_OF_MEMORY;
    n->peak = 1.0f;
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    // The rate must be in the record before NormalizeSet runs, because the fall is derived from
    // it.
    n->rate = f.rate;
    return DspEffectApplyDefaults(state);
}

SonoResult NormalizeReset(DspState *state) {
    // A peak of 1 stands for a gain of 1, so after a reset the boost has to build up again as the
    // peak falls.
    if (auto *n = Rec<SonoDspNormalize>(state))
        n->peak = 1.0f;
    return SONO_RESULT_OK;
}

SonoResult NormalizeSet(DspState *state, int index, float value) {
    auto *n = Rec<SonoDspNormalize>(state);
    if (index == 0)
        n->fadeMs = value;
    else if (index == 1)
        n->lowest = value;
    else if (index == 2)
        n->maxAmp = value;
    // The peak falls from 1 to 0 over the fade time: 5000 ms at 48000 Hz is 240000 frames, so
    // 1/240000 per frame. With no fade it drops by 1 each frame, which forgets a full-scale peak
    // at once.
    n->fall = n->fadeMs != 0.0f ? 1.0f / (n->fadeMs * float(n->rate) * 0.001f) : 1.0f;
    return SONO_RESULT_OK;
}

SonoResult NormalizeGet(DspState *state, int index, float *value, char *text) {
    auto *n = Rec<SonoDspNormalize>(state);
    const float values[] = {n->fadeMs, n->lowest, n->maxAmp};
    return DspEffectAnswer(values, int(std::size(values)), index, value, text);
}

SonoResult NormalizeRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *n = Rec<SonoDspNormalize>(state);
    if (!in || !n)
        return SONO_RESULT_OK;
    const uint32_t mask = DspEffectActiveMask(state, channels);
    if (DspEffectPassIdle(mask, in, out, length, channels))
        return SONO_RESULT_OK;
    const int active = channels < DSP_EFFECT_MAX_CHANNELS ? channels : DSP_EFFECT_MAX_CHANNELS;
    float peak = n->peak;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t base = size_t(i) * size_t(channels);
        // The fall and the floor come before the samples are looked at, so a new peak counts in
        // full in its own frame and the peak never ends below the floor. A floor of 0.1 thereby
        // limits the gain to 10.
        peak -= n->fall;
        if (peak < n->lowest)
            peak = n->lowest;
        for (int j = 0; j < active; ++j) {
            if (mask & (1u << j)) {
                const float s = std::fabs(in[base + size_t(j)]);
                if (s > peak)
                    peak = s;
            }
        }
        // A silent input over a zero floor asks for infinite gain: the limit
        // is what it gets.
        const float g = peak > 0.0f && 1.0f / peak < n->maxAmp ? 1.0f / peak : n->maxAmp;
        // The gain is at most 1 / peak, and the peak is no smaller than the samples measured in
        // this frame, so those come out within full scale.
        ScaleFrame(in + base, out + base, channels, mask, g);
    }
    n->peak = peak;
    return SONO_RESULT_OK;
}

// ---- distortion ----

SonoResult DistortionCreate(DspState *state) {
    auto *d = static_cast<SonoDspDistortion *>(DspEffectAllocRecord(state, sizeof(SonoDspDistortion)));
    if (!d)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Decided once per unit: switching the vector paths later does not affect a unit that already
    // exists.
    d->vector = CpuHasSse() && SonoVectorPathsOn();
    return DspEffectApplyDefaults(state);
}

SonoResult DistortionSet(DspState *state, int, float value) {
    // There is a single parameter, so the index is ignored here and in DistortionGet.
    Rec<SonoDspDistortion>(state)->level = value;
    return SONO_RESULT_OK;
}

SonoResult DistortionGet(DspState *state, int, float *value, char *text) {
    *value = Rec<SonoDspDistortion>(state)->level;
    DspEffectText(text, "%.02f", *value);
    return SONO_RESULT_OK;
}

SonoResult DistortionRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *d = Rec<SonoDspDistortion>(state);
    if (!in || !d)
        return SONO_RESULT_OK;
    const uint32_t mask = DspEffectActiveMask(state, channels);
    if (DspEffectPassIdle(mask, in, out, length, channels))
        return SONO_RESULT_OK;
    // Level 0.5 gives k = 2 and level 0 gives k = 0, which leaves the signal as it is. At level 1
    // the formula would divide by zero, so a large fixed k takes over.
    const float k = d->level < 1.0f ? 2.0f * d->level / (1.0f - d->level) : 19994.682f;
    // The channel count is tested first, so a wider block never reaches the shift. For two
    // channels the full mask is 0x3.
    const bool all = channels <= DSP_EFFECT_MAX_CHANNELS && mask == ((1u << channels) - 1u);
    // The vector kernel shapes every sample, so it runs only when every
    // channel is processed: with in and out the same buffer, a masked
    // channel could not be copied back afterwards.
    if (d->vector && all) {
        DistortionKernelSse(in, out, length, channels, k);
        return SONO_RESULT_OK;
    }
    // The curve keeps 0 and full scale in place and lifts what lies between: with k = 2, 0.25
    // becomes 3 x 0.25 / 1.5 = 0.5. It needs no state per channel, hence the dummy 0.
    DspEffectShape(
        in, out, length, channels, mask, [] { return 0; },
        [k](int, float x, int) { return (1.0f + k) * x / (1.0f + k * std::fabs(x)); });
    return SONO_RESULT_OK;
}

SonoResult FreeRecord(DspState *state) {
    return DspEffectFreeRecord(state);
}

// Reset for the distortion, which has no signal history to clear.
SonoResult Nothing(DspState *) {
    return SONO_RESULT_OK;
}

}  // namespace

// The description has static storage and is filled in on the first call, so the returned pointer
// can be kept. The callbacks are listed as create, release, reset, read, set, get.
const DspDescription *SonoDspCompressorGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Compressor", 17, s_compressorParams, int(std::size(s_compressorParams)),
                          {CompressorCreate, FreeRecord, nullptr, CompressorRead, CompressorSet, CompressorGet});
    return s_p;
}

const DspDescription *SonoDspNormalizeGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Normalize", 9, s_normalizeParams, int(std::size(s_normalizeParams)),
                          {NormalizeCreate, FreeRecord, NormalizeReset, NormalizeRead, NormalizeSet, NormalizeGet});
    return s_p;
}

const DspDescription *SonoDspDistortionGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Distortion", 8, s_distortionParams, int(std::size(s_distortionParams)),
                          {DistortionCreate, FreeRecord, Nothing, DistortionRead, DistortionSet, DistortionGet});
    return s_p;
}
