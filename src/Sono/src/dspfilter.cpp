/*
 * Implements five filter units: a parametric EQ, a high-pass and three low-passes. Each setter
 * stores a target value only; the unit's read callback notices the change at a later block, copies
 * the target to the working value and has the matching Make function recompute the coefficients.
 * The sample loops all go through RunFilter, which keeps per-channel history in the unit's record.
 * Create follows the same path once: record, defaults through the setter, then the first
 * coefficients. The exported functions at the end hand out the descriptions that tie these
 * callbacks together.
 */
#include "Sono/src/dspfilter.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Far above the smallest normal float, about 1.2e-38, yet far too small to hear.
constexpr float kOffset = 1e-20f;

// Each row starts with minimum, maximum and default. A row's position is its parameter index, so
// the order must agree with the setter and getter of the unit.
const DspParameterDesc s_paramEqParams[] = {
    {20.0f, 22000.0f, 8000.0f, "Center freq", "hz", "Frequency center.  20.0 to 22000.0.  Default = 8000.0."},
    {0.2f, 5.0f, 1.0f, "Octave range", "octaves",
     "Octave range around the center frequency to filter.  0.2 to 5.0.  Default = 1.0."},
    {0.05f, 3.0f, 1.0f, "Frequency gain", "", "Frequency Gain.  0.05 to 3.0.  Default = 1.0."},
};

const DspParameterDesc s_highpassParams[] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Highpass cutoff frequency in hz.   10.0 to 22000.0.  Default = 5000.0."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Highpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

const DspParameterDesc s_lowpassSimpleParams[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
};

const DspParameterDesc s_itLowpassParams[] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
    {1.0f, 127.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value. 0.0 to 127.0.  Default = 1.0"},
};

const DspParameterDesc s_lowpassParams[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.   1.0 to output 22000.0.  Default = 5000.0."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

template <class T> T *Rec(DspState *state) {
    return DspEffectRecord<T>(state);
}

// Returns the offset and stores its negative, so successive frames get +1e-20, -1e-20 and so on,
// which averages to zero and adds no steady level. All channels of a frame share one value.
float NextOffset(float *offset) {
    float o = *offset;
    *offset = -o;
    return o;
}

// The direct-form biquad shared by the EQ and the high-pass, its
// coefficients already divided by a0.
struct Biquad {
    float b0, b1, b2, a1, a2;
};

// Works for any record with these six coefficients; a0 must not be zero. Dividing once here saves
// a division per sample.
template <class T> Biquad Normalised(const T &f) {
    const float inv = 1.0f / f.a0;
    return {f.b0 * inv, f.b1 * inv, f.b2 * inv, f.a1 * inv, f.a2 * inv};
}

// Every filter adds a tiny offset, its sign flipped each frame, to its
// input so that the recursion never decays into denormal numbers.
// step(j, x) filters the offset sample x of processed channel j.
template <class Step> inline void RunFilter(float *offset, const float *in, float *out, uint32_t length, int channels,
                                            uint32_t mask, Step step) {
    // The offset is added only on the way into step; channels outside the mask are copied exactly.
    DspEffectShape(
        in, out, length, channels, mask, [offset] { return NextOffset(offset); },
        [&step](int j, float x, float o) { return step(j, x + o); });
}

// History per channel is the last two inputs in h[0] and h[1], then the last two outputs in h[2]
// and h[3], newest first. It has room for 16 channels, and the mask test in the shape loop keeps j
// below that.
void RunBiquad(const Biquad &q, float (*history)[4], float *offset, const float *in, float *out, uint32_t length,
               int channels, uint32_t mask) {
    RunFilter(offset, in, out, length, channels, mask, [&q, history](int j, float xo) {
        float *h = history[j];
        const float y = q.b0 * xo + q.b1 * h[0] + q.b2 * h[1] - q.a1 * h[2] - q.a2 * h[3];
        // The older slot is written first; the other way round, the previous sample would be lost.
        h[1] = h[0];
        h[0] = xo;
        h[3] = h[2];
        h[2] = y;
        return y;
    });
}

// The record of a filter unit, with its offset and the defaults applied.
template <class T> SonoResult FilterCreate(DspState *state, T **made) {
    // The record must exist before the defaults are applied, since the setters write into it. The
    // pointer is handed over even if a default is then refused, so callers check the result first.
    auto *f = static_cast<T *>(DspEffectAllocRecord(state, sizeof(T)));
    if (!f)
        return SONO_RESULT_OUT_OF_MEMORY;
    f->offset = kOffset;
    *made = f;
    return DspEffectApplyDefaults(state);
}

// A reset clears the filter's per-channel state.
template <class T, auto State> SonoResult ClearState(DspState *state) {
    // State names the array member to clear, and sizeof covers all its channels. Coefficients and
    // targets stay, so the filter carries on with the same settings.
    if (auto *f = Rec<T>(state))
        std::memset(&(f->*State), 0, sizeof(f->*State));
    return SONO_RESULT_OK;
}

// A filter shut fully: the block is silence and so is the history.
void Silence(float *out, uint32_t length, void *history, size_t perChannel, int channels) {
    // Clears every output channel, including those outside the mask, but limits the history to the
    // 16 channels it has room for.
    std::memset(out, 0, sizeof(float) * size_t(length) * size_t(channels));
    if (channels > DSP_EFFECT_MAX_CHANNELS)
        channels = DSP_EFFECT_MAX_CHANNELS;
    if (channels > 0)
        std::memset(history, 0, perChannel * size_t(channels));
}

// Gives 0 when there is no usable format. The Make functions test for that: four leave their
// coefficients alone and the simple low-pass turns into a plain copy.
int Rate(DspState *state) {
    DspEffectFormat f{};
    return DspEffectGetFormat(state, &f) == SONO_RESULT_OK ? f.rate : 0;
}

// A resonant low-pass takes a changed cutoff or resonance at its next block.
template <class T> void CutoffResonanceTake(DspState *state, T *lp, void (*make)(T *, int), bool always) {
    // An exact comparison is enough because the working values are plain copies of the targets.
    // Create passes always to force the first calculation.
    if (!always && lp->targetCutoff == lp->cutoff && lp->targetResonance == lp->resonance)
        return;
    lp->cutoff = lp->targetCutoff;
    lp->resonance = lp->targetResonance;
    make(lp, Rate(state));
}

// ---- parametric EQ ----

SonoResult ParamEqCreate(DspState *state) {
    SonoDspParamEq *eq = nullptr;
    if (SonoResult r = FilterCreate(state, &eq); r != SONO_RESULT_OK)
        return r;
    std::memset(eq->history, 0, sizeof(eq->history));
    // The defaults went into target; copying them here means the first block does not see a change
    // and recompute.
    std::memcpy(eq->current, eq->target, sizeof(eq->current));
    SonoDspParamEqMake(eq, Rate(state));
    return SONO_RESULT_OK;
}

SonoResult ParamEqSet(DspState *state, int index, float value) {
    auto *eq = Rec<SonoDspParamEq>(state);
    // Needs a running graph for the rate, so without one both setting and creating fail.
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    if (index == 0) {
        // Keeps the centre 100 Hz below half the rate, where the filter formulas stop being
        // usable. At 22050 Hz the limit is 10925; at 48000 Hz it is 23900, above the table's
        // maximum, so it has no effect.
        const float limit = float(f.rate) * 0.5f - 100.0f;
        eq->target[0] = value > limit ? limit : value;
    } else if (index == 1 || index == 2) {
        eq->target[index] = value;
    }
    return SONO_RESULT_OK;
}

SonoResult ParamEqGet(DspState *state, int index, float *value, char *text) {
    // Reports the target, so a value just set reads back before any block has applied it.
    auto *eq = Rec<SonoDspParamEq>(state);
    return DspEffectAnswer(eq->target, int(std::size(eq->target)), index, value, text);
}

SonoResult ParamEqRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *eq = Rec<SonoDspParamEq>(state);
    if (!in || !eq)
        return SONO_RESULT_OK;
    // With no active channel the method returns before looking at the targets; a change then waits
    // for the next processed block.
    const uint32_t mask = DspEffectActiveMask(state, channels);
    if (DspEffectPassIdle(mask, in, out, length, channels))
        return SONO_RESULT_OK;
    // Compares all three parameters at once. The copy must come before the Make call, which reads
    // current.
    if (std::memcmp(eq->target, eq->current, sizeof(eq->target)) != 0) {
        std::memcpy(eq->current, eq->target, sizeof(eq->current));
        SonoDspParamEqMake(eq, Rate(state));
    }
    // The division by a0 is done once per block, not stored, so the record keeps the raw
    // coefficients.
    RunBiquad(Normalised(*eq), eq->history, &eq->offset, in, out, length, channels, mask);
    return SONO_RESULT_OK;
}

// ---- high-pass ----

SonoResult HighpassCreate(DspState *state) {
    SonoDspHighpass *hp = nullptr;
    if (SonoResult r = FilterCreate(state, &hp); r != SONO_RESULT_OK)
        return r;
    // The Make function reads cutoff and q, so they must be filled from the targets first.
    hp->cutoff = hp->targetCutoff;
    hp->q = hp->targetQ;
    SonoDspHighpassMake(hp, Rate(state));
    return SONO_RESULT_OK;
}

SonoResult HighpassSet(DspState *state, int index, float value) {
    auto *hp = Rec<SonoDspHighpass>(state);
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    if (index == 0) {
        // At 22050 Hz this limits the cutoff to 11015, just under half the rate; from 44020 Hz
        // upwards the table's maximum of 22000 is reachable.
        const float limit = float(f.rate) * 0.5f - 10.0f;
        hp->targetCutoff = value > limit ? limit : value;
    } else if (index == 1) {
        hp->targetQ = value;
    }
    return SONO_RESULT_OK;
}

SonoResult HighpassGet(DspState *state, int index, float *value, char *text) {
    auto *hp = Rec<SonoDspHighpass>(state);
    // Order must match the parameter table, as the index selects directly from this array.
    const float values[] = {hp->targetCutoff, hp->targetQ};
    return DspEffectAnswer(values, int(std::size(values)), index, value, text);
}

SonoResult HighpassRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *hp = Rec<SonoDspHighpass>(state);
    if (!in || !hp)
        return SONO_RESULT_OK;
    if (hp->targetCutoff != hp->cutoff || hp->targetQ != hp->q) {
        // Measured before the old cutoff is overwritten. A move from 5000 to 6000 clears the
        // history, while one to 5999 keeps it: after a large step, the samples stored under the
        // old coefficients no longer fit the new ones.
        const bool jump = std::fabs(hp->targetCutoff - hp->cutoff) >= 1000.0f;
        hp->cutoff = hp->targetCutoff;
        hp->q = hp->targetQ;
        SonoDspHighpassMake(hp, Rate(state));
        if (jump)
            std::memset(hp->history, 0, sizeof(hp->history));
    }
    const uint32_t mask = DspEffectActiveMask(state, channels);
    // Unlike the EQ, changes have already been taken by now. A cutoff under 2 Hz would remove next
    // to nothing, so the block is copied.
    if (!mask || hp->cutoff < 2.0f) {
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
        return SONO_RESULT_OK;
    }
    // The top of the parameter range counts as fully shut. Equality holds because the limited
    // value is stored unchanged.
    if (hp->cutoff == 22000.0f) {
        Silence(out, length, hp->history, sizeof(hp->history[0]), channels);
        return SONO_RESULT_OK;
    }
    RunBiquad(Normalised(*hp), hp->history, &hp->offset, in, out, length, channels, mask);
    return SONO_RESULT_OK;
}

// ---- simple low-pass ----

SonoResult LowpassSimpleCreate(DspState *state) {
    SonoDspLowpassSimple *lp = nullptr;
    if (SonoResult r = FilterCreate(state, &lp); r != SONO_RESULT_OK)
        return r;
    lp->cutoff = lp->targetCutoff;
    SonoDspLowpassSimpleMake(lp, Rate(state));
    return SONO_RESULT_OK;
}

SonoResult LowpassSimpleSet(DspState *state, int index, float value) {
    // No format is needed here, but the record must exist. Other indices are ignored and still
    // return OK.
    if (index == 0)
        Rec<SonoDspLowpassSimple>(state)->targetCutoff = value;
    return SONO_RESULT_OK;
}

SonoResult LowpassSimpleGet(DspState *state, int index, float *value, char *text) {
    // Passes the single field as an array of one, so only index 0 is answered.
    return DspEffectAnswer(&Rec<SonoDspLowpassSimple>(state)->targetCutoff, 1, index, value, text);
}

SonoResult LowpassSimpleRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *lp = Rec<SonoDspLowpassSimple>(state);
    if (!in || !lp)
        return SONO_RESULT_OK;
    if (lp->targetCutoff != lp->cutoff) {
        lp->cutoff = lp->targetCutoff;
        SonoDspLowpassSimpleMake(lp, Rate(state));
    }
    const uint32_t mask = DspEffectActiveMask(state, channels);
    // With a = 1 and b = 0 both stages would just repeat their input, so a copy gives the same
    // result for less work. The stages are not updated meanwhile.
    if (lp->a == 1.0f || !mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
        return SONO_RESULT_OK;
    }
    const float a = lp->a, b = lp->b;
    RunFilter(&lp->offset, in, out, length, channels, mask, [lp, a, b](int j, float xo) {
        float *s = lp->stage[j];
        // Two equal one-pole stages in a row; the second uses the first one's new value. With a =
        // b = 0.5, a constant input of 1 after silence gives 0.25, then 0.5.
        s[0] = a * xo + b * s[0];
        s[1] = b * s[1] + a * s[0];
        return s[1];
    });
    return SONO_RESULT_OK;
}

// ---- resonant two-pole low-pass ----

SonoResult ItLowpassCreate(DspState *state) {
    SonoDspItLowpass *lp = nullptr;
    if (SonoResult r = FilterCreate(state, &lp); r != SONO_RESULT_OK)
        return r;
    CutoffResonanceTake(state, lp, SonoDspItLowpassMake, true);
    return SONO_RESULT_OK;
}

// Both resonant lowpass units take a cutoff and a resonance, applied at their next block.
template <class T> SonoResult CutoffResonanceSet(DspState *state, int index, float value) {
    auto *lp = Rec<T>(state);
    if (index == 0)
        lp->targetCutoff = value;
    else if (index == 1)
        lp->targetResonance = value;
    return SONO_RESULT_OK;
}

template <class T> SonoResult CutoffResonanceGet(DspState *state, int index, float *value, char *text) {
    auto *lp = Rec<T>(state);
    const float values[] = {lp->targetCutoff, lp->targetResonance};
    return DspEffectAnswer(values, int(std::size(values)), index, value, text);
}

SonoResult ItLowpassRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *lp = Rec<SonoDspItLowpass>(state);
    if (!in || !lp)
        return SONO_RESULT_OK;
    // Must come before the shut test below, which looks at the freshly made coefficients.
    CutoffResonanceTake(state, lp, SonoDspItLowpassMake, false);
    const uint32_t mask = DspEffectActiveMask(state, channels);
    if (DspEffectPassIdle(mask, in, out, length, channels))
        return SONO_RESULT_OK;
    // With these exact values the recursion is y = 2 h[0] - h[1], which ignores the input and
    // carries on in a straight line: after 0.4 and 0.5 come 0.6 and 0.7 without end. Output and
    // history are cleared instead.
    if (lp->g == 0.0f && lp->f0 == 2.0f && lp->f1 == -1.0f) {
        Silence(out, length, lp->history, sizeof(lp->history[0]), channels);
        return SONO_RESULT_OK;
    }
    const float g = lp->g, f0 = lp->f0, f1 = lp->f1;
    RunFilter(&lp->offset, in, out, length, channels, mask, [lp, g, f0, f1](int j, float xo) {
        float *h = lp->history[j];
        // Only past outputs are fed back, no past inputs, so two stored values per channel are
        // enough.
        const float y = g * xo + f1 * h[1] + f0 * h[0];
        h[1] = h[0];
        h[0] = y;
        return y;
    });
    return SONO_RESULT_OK;
}

// ---- fourth-order low-pass ----

// One second-order section of the fourth-order low-pass, direct form II.
inline float Section(float *h, const float *c, float v) {
    // The history holds two past values of w, not inputs or outputs. c[0] and c[1] feed back, c[2]
    // and c[3] feed forward; the leading factor is 1 because each section's gain is collected in
    // the record's gain.
    const float w = v - c[0] * h[0] - c[1] * h[1];
    v = w + c[2] * h[0] + c[3] * h[1];
    h[1] = h[0];
    h[0] = w;
    return v;
}

SonoResult LowpassCreate(DspState *state) {
    SonoDspLowpass *lp = nullptr;
    if (SonoResult r = FilterCreate(state, &lp); r != SONO_RESULT_OK)
        return r;
    // Two Butterworth sections: s^2 + 2 cos(3 pi / 8) s + 1 and s^2 + 2 cos(pi / 8) s + 1.
    const float protos[2][6] = {{1, 0, 0, 1, 0.76536685f, 1}, {1, 0, 0, 1, 1.847759f, 1}};
    // The prototypes must be in place before the Make call below. Each row lists the numerator's
    // three coefficients, then the denominator's, lowest power first. A last gain of 1 gives the
    // first calculation something to scale from.
    for (int s = 0; s < 2; ++s) {
        std::memcpy(lp->section[s].proto, protos[s], sizeof(protos[s]));
        lp->section[s].lastGain = 1.0f;
    }
    CutoffResonanceTake(state, lp, SonoDspLowpassMake, true);
    return SONO_RESULT_OK;
}

SonoResult LowpassRead(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *lp = Rec<SonoDspLowpass>(state);
    if (!in || !lp)
        return SONO_RESULT_OK;
    CutoffResonanceTake(state, lp, SonoDspLowpassMake, false);
    const uint32_t mask = DspEffectActiveMask(state, channels);
    if (DspEffectPassIdle(mask, in, out, length, channels))
        return SONO_RESULT_OK;
    const float *c0 = lp->section[0].c, *c1 = lp->section[1].c;
    const float k = lp->gain;
    RunFilter(&lp->offset, in, out, length, channels, mask, [lp, c0, c1, k](int j, float xo) {
        // Indexed by section, then by delay, for this channel.
        float(*h)[2] = lp->history[j];
        // The combined gain of both sections is applied once, ahead of the first; the second takes
        // the first one's output.
        const float v = Section(h[0], c0, xo * k);
        return Section(h[1], c1, v);
    });
    return SONO_RESULT_OK;
}

SonoResult FreeRecord(DspState *state) {
    return DspEffectFreeRecord(state);
}

}  // namespace

void SonoDspParamEqMake(SonoDspParamEq *eq, int rate) {
    if (rate <= 0)
        return;
    const double w = 2.0 * M_PI * double(eq->current[0]) / double(rate);
    // The octave range takes the place of 1 / Q, so a wider range gives a larger alpha. For 8000
    // Hz at a rate of 48000, w is pi / 3 and a range of 1 gives alpha = 0.433.
    const double alpha = std::sin(w) / (2.0 * (1.0 / double(eq->current[1])));
    const double g = eq->current[2];
    // The gain multiplies alpha in the numerator and divides it in the denominator, which makes
    // the response at the centre g squared. With g = 1 the b and a coefficients are equal and the
    // filter is flat. g must not be zero; the table's minimum is 0.05.
    eq->b0 = float(1.0 + alpha * g);
    eq->b1 = float(-2.0 * std::cos(w));
    eq->b2 = float(1.0 - alpha * g);
    eq->a0 = float(1.0 + alpha / g);
    eq->a1 = float(-2.0 * std::cos(w));
    eq->a2 = float(1.0 - alpha / g);
}

void SonoDspHighpassMake(SonoDspHighpass *hp, int rate) {
    if (rate <= 0)
        return;
    const double w = 2.0 * M_PI * double(hp->cutoff) / double(rate);
    const double alpha = std::sin(w) / (2.0 * double(hp->q));
    const double c = std::cos(w);
    // The b values add up to zero, so a steady level is removed entirely. At 5000 Hz and a rate of
    // 48000, c is about 0.793, giving 0.897, -1.793 and 0.897.
    hp->b0 = float((1.0 + c) / 2.0);
    hp->b1 = float(-(1.0 + c));
    hp->b2 = float((1.0 + c) / 2.0);
    hp->a0 = float(1.0 + alpha);
    hp->a1 = float(-2.0 * c);
    hp->a2 = float(1.0 - alpha);
}

void SonoDspLowpassSimpleMake(SonoDspLowpassSimple *lp, int rate) {
    const float f = lp->cutoff;
    // The maximum cutoff, like a missing rate, means fully open; the read callback looks for
    // exactly this 1.
    if (f >= 22000.0f || rate <= 0) {
        lp->a = 1.0f;
    } else {
        const float r = float(rate);
        // The rate divided by pi, about 15279 at 48000 Hz. Here the one-pole formula below reaches
        // exactly 2/3.
        const float c = r * 0.31830987f;
        // Above that point a straight line leads from 2/3 up to 1 at 22000 Hz, so the two branches
        // meet without a step. If c is 22000 or more this branch cannot be taken, which rules out
        // a division by zero. Below it, 5000 Hz at a rate of 48000 gives a = 0.396.
        if (f > c)
            lp->a = (f - c) / ((22000.0f - c) * 3.0f) + 0.6666667f;
        else
            lp->a = (1.0f / r) / (1.0f / r + 1.0f / (2.0f * float(M_PI) * f));
    }
    // The two add up to 1, so each stage leaves a steady level unchanged.
    lp->b = 1.0f - lp->a;
}

void SonoDspItLowpassMake(SonoDspItLowpass *lp, int rate) {
    if (rate <= 0)
        return;
    const double w = 2.0 * M_PI * double(lp->cutoff) / double(rate);
    // Falls as the resonance rises: about 0.979 at 1 and 0.064 at 127. Less damping gives a
    // stronger peak at the cutoff.
    const double damping = std::pow(10.0, double(lp->resonance) * 0.1875 * -0.05);
    double d = (1.0 - 2.0 * damping) * w;
    if (d > 2.0)
        d = 2.0;
    d = (2.0 * damping - d) / w;
    const double e = (1.0 / w) * (1.0 / w);
    // Before any rounding to the shut values, g + f0 + f1 = 1, so a steady level passes unchanged.
    // A g too small to matter is set to zero.
    double g = 1.0 / (1.0 + d + e);
    if (g < 0.00001)
        g = 0.0;
    double f0 = (d + 2.0 * e) / (1.0 + d + e);
    double f1 = -e / (1.0 + d + e);
    // Near the limit the pair is set to exactly 2 and -1, the values ItLowpassRead tests for along
    // with g = 0. A cutoff of 1 Hz at a rate of 48000 with resonance 1 gives f0 = 1.9997 and f1 =
    // -0.9997, so all three conditions are met.
    if (f0 > 1.999 && f1 < -0.999) {
        f0 = 2.0;
        f1 = -1.0;
    }
    lp->g = float(g);
    lp->f0 = float(f0);
    lp->f1 = float(f1);
}

void SonoDspLowpassMake(SonoDspLowpass *lp, int rate) {
    const double q = lp->resonance;
    // A resonance below 1 leaves the old coefficients in place, as does a missing rate.
    if (q < 1.0 || rate <= 0)
        return;
    const double r = rate;
    // The tangent compensates in advance for the frequency warping of the bilinear transform, so
    // the cutoff lands where it was asked for.
    const double W = 2.0 * r * std::tan(M_PI * double(lp->cutoff) / r);
    double k = 1.0;
    for (int s = 0; s < 2; ++s) {
        SonoDspLowpassSection &sec = lp->section[s];
        double a0 = sec.proto[0], a1 = sec.proto[1], a2 = sec.proto[2];
        // The resonance divides the damping term of both sections; 1 leaves the Butterworth shape
        // as it is. Working on local copies keeps the prototypes intact for the next change.
        double b0 = sec.proto[3], b1 = sec.proto[4] / q, b2 = sec.proto[5];
        a2 /= W * W;
        a1 /= W;
        b2 /= W * W;
        b1 /= W;
        // The bilinear transform's leading terms. With the numerator 1, 0, 0 set at creation, ad
        // is 1, so c[2] becomes 2 and c[3] becomes 1.
        const double ad = 4.0 * a2 * r * r + 2.0 * a1 * r + a0;
        const double bd = 4.0 * b2 * r * r + 2.0 * b1 * r + b0;
        const double gain = ad / bd;
        sec.c[0] = float((2.0 * b0 - 8.0 * b2 * r * r) / bd);
        sec.c[1] = float((4.0 * b2 * r * r - 2.0 * b1 * r + b0) / bd);
        sec.c[2] = float((2.0 * a0 - 8.0 * a2 * r * r) / ad);
        sec.c[3] = float((4.0 * a2 * r * r - 2.0 * a1 * r + a0) / ad);
        // Rescaling the section's stored state by the change of its gain
        // softens the jump in level when the coefficients change.
        if (sec.lastGain != 0.0f) {
            const float ratio = float(gain / double(sec.lastGain));
            for (auto &h : lp->history)
                h[s][0] *= ratio;
        }
        sec.lastGain = float(gain);
        k *= gain;
    }
    // The product of both section gains, which LowpassRead applies to the input.
    lp->gain = float(k);
}

const DspDescription *SonoDspParamEqGetDescription() {
    // Both statics live as long as the program: the first call fills the description, and later
    // calls return the same pointer. The braces below follow the callback struct's order of
    // create, release, reset, read, set and get.
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono ParamEQ", 10, s_paramEqParams, int(std::size(s_paramEqParams)),
                          {ParamEqCreate, FreeRecord, ClearState<SonoDspParamEq, &SonoDspParamEq::history>, ParamEqRead,
                           ParamEqSet, ParamEqGet});
    return s_p;
}

const DspDescription *SonoDspHighpassGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Highpass", 5, s_highpassParams, int(std::size(s_highpassParams)),
                          {HighpassCreate, FreeRecord, ClearState<SonoDspHighpass, &SonoDspHighpass::history>,
                           HighpassRead, HighpassSet, HighpassGet});
    return s_p;
}

const DspDescription *SonoDspLowpassSimpleGetDescription() {
    // Its reset clears the two stage values of every channel.
    static DspDescription s_d;
    static const DspDescription *s_p = DspEffectDescribe(
        &s_d, "Sono Lowpass Simple", 19, s_lowpassSimpleParams, int(std::size(s_lowpassSimpleParams)),
        {LowpassSimpleCreate, FreeRecord, ClearState<SonoDspLowpassSimple, &SonoDspLowpassSimple::stage>,
         LowpassSimpleRead, LowpassSimpleSet, LowpassSimpleGet});
    return s_p;
}

const DspDescription *SonoDspItLowpassGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono IT Lowpass", 4, s_itLowpassParams, int(std::size(s_itLowpassParams)),
                          {ItLowpassCreate, FreeRecord, ClearState<SonoDspItLowpass, &SonoDspItLowpass::history>,
                           ItLowpassRead, CutoffResonanceSet<SonoDspItLowpass>,
                           CutoffResonanceGet<SonoDspItLowpass>});
    return s_p;
}

// The reset entry is null here, while the other four filters clear their history on reset. Setter
// and getter are the shared templates, built for this unit's record type.
const DspDescription *SonoDspLowpassGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Lowpass", 3, s_lowpassParams, int(std::size(s_lowpassParams)),
                          {LowpassCreate, FreeRecord, nullptr, LowpassRead, CutoffResonanceSet<SonoDspLowpass>,
                           CutoffResonanceGet<SonoDspLowpass>});
    return s_p;
}
