/*
 * Shifts pitch with a phase vocoder: overlapping windowed frames are transformed, each bin's true
 * frequency is estimated from its phase advance, the bins are moved by the pitch factor, and the
 * result is transformed back and overlap-added. Read runs ProcessChannel per active channel, which
 * queues samples and calls Frame after every size / overlap of them. Queues and phases are kept
 * per channel, while tables and scratch arrays belong to the unit and are shared by its channels
 * in turn. Set rebuilds the tables and reallocates the channel states when the size or channel
 * count calls for it.
 */
#include "Sono/src/dsppitchshift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Sono/src/dspgraph.h"
#include "Sono/src/sono_memory.h"

namespace {

const DspParameterDesc s_params[] = {
    {0.5f, 2.0f, 1.0f, "Pitch", "x",
     "Pitch value.  0.5 to 2.0.  Default = 1.0. 0.5 = one octave down, 2.0 = one octave up.  1.0 does not change "
     "the pitch."},
    {256.0f, 4096.0f, 1024.0f, "FFT size", "",
     "FFT window size.  256, 512, 1024, 2048, 4096.  Default = 1024.  Increase this to reduce 'smearing'.  This "
     "effect is a warbling sound similar to when an mp3 is encoded at very low bitrates."},
    {1.0f, 32.0f, 4.0f, "Overlap", "",
     "Window overlap.  1 to 32.  Default = 4.  Increase this to reduce 'tremolo' effect.  Increasing it by a factor "
     "of 2 doubles the CPU usage."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as sono's default output polyphony, 1 = mono, 2 = stereo "
     "etc.  See remarks for more.  Default = 0.  It is suggested to leave at 0!"},
};

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

SonoDspPitchShift *Rec(DspState *state) {
    return state ? static_cast<SonoDspPitchShift *>(state->pluginData) : nullptr;
}

// The shared curve takes cycles, so radians are divided by 2 pi; the sine is the same curve a
// quarter cycle back.
float Cos(float radians) {
    return DspEffectLfo(radians * (1.0f / kTwoPi));
}

float Sin(float radians) {
    return DspEffectLfo(radians * (1.0f / kTwoPi) - 0.25f);
}

// The rising half of a 1024-point Hann window.
struct HannHalf {
    float v[513];
    HannHalf() {
        for (int i = 0; i < 513; ++i)
            v[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / 1024.0));
    }
};

// Built on the first call and shared by every unit and window size afterwards.
const HannHalf &Hann() {
    static const HannHalf s_hann;
    return s_hann;
}

void BuildTables(SonoDspPitchShift *p) {
    const float *t = Hann().v;
    const int n = p->size;
    // The window is applied twice, before the forward transform and after the inverse one, and the
    // transforms do not scale, so each pass carries the square root of the correction. Size 1024
    // with overlap 4 gives 1/32 per pass and 1/1024 in total.
    const float scale = 1.0f / std::sqrt(float(n) * float(p->overlap) * 0.25f);
    for (int i = 0; i < n; ++i) {
        // The falling half mirrors the rising one; a position between two
        // entries is interpolated between them.
        float u = float(i) * 1024.0f / float(n);
        // With size 4096, i = 3 gives u = 0.75, three quarters of the way from entry 0 to entry 1.
        // With size 256, i = 192 gives u = 768, which folds back to entry 256.
        if (u > 512.0f)
            u = 1024.0f - u;
        const int k = int(u);
        float w = t[k];
        if (float(k) != u && k < 512)
            w += (t[k + 1] - t[k]) * (u - float(k));
        p->window[i] = w * scale;
    }
    for (int k = 0; k < n / 2; ++k) {
        const float cycles = float(k) / float(n);
        p->twiddleCos[k] = DspEffectLfo(cycles);
        p->twiddleSin[k] = DspEffectLfo(cycles - 0.25f);
    }
}

// In place on n interleaved complex values: the bit-reversed reordering, then
// log2(n) stages of butterflies.
void Fft(float *buffer, int n, int sign, const float *twiddleCos, const float *twiddleSin) {
    // j counts in bit-reversed order by carrying from the top bit down: for n = 8 it runs 0, 4, 2,
    // 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once; without the test the
    // second visit would undo the first.
    for (int i = 0, j = 0; i < n; ++i) {
        if (i < j) {
            std::swap(buffer[2 * i], buffer[2 * j]);
            std::swap(buffer[2 * i + 1], buffer[2 * j + 1]);
        }
        int bit = n >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (int span = 1; span < n; span <<= 1) {
        const int stride = n / (2 * span);  // twiddle index step at this stage
        for (int k = 0; k < span; ++k) {
            const float ur = twiddleCos[k * stride];
            const float ui = float(sign) * twiddleSin[k * stride];
            for (int i = k; i < n; i += 2 * span) {
                float *a = buffer + 2 * i, *b = buffer + 2 * (i + span);
                // tr and ti are both computed before b is overwritten, since each needs both of
                // its old parts.
                const float tr = b[0] * ur - b[1] * ui;
                const float ti = b[0] * ui + b[1] * ur;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

// Clearing also sets the write index to zero, which ProcessChannel takes as the sign of a fresh
// channel.
void InitChannel(SonoDspPitchChannel *c, const SonoDspPitchShift *p) {
    std::memset(c, 0, sizeof(*c));
    c->window = p->window;
    c->size = p->size;
    c->log2Size = p->log2Size;
}

SonoResult Reset(DspState *state) {
    auto *p = Rec(state);
    if (!p)
        return SONO_RESULT_OK;
    for (int i = 0; i < p->stateCount; ++i)
        InitChannel(&p->states[i], p);
    return SONO_RESULT_OK;
}

void FreeStates(SonoDspPitchShift *p) {
    if (p->states)
        SonoMemFree(p->states, __FILE__, __LINE__, 0);
    // The pointer and count are cleared together, so loops over the states do nothing until Set
    // allocates new ones.
    p->states = nullptr;
    p->stateCount = 0;
}

SonoResult Create(DspState *state) {
    auto *p = static_cast<SonoDspPitchShift *>(DspEffectAllocRecord(state, sizeof(SonoDspPitchShift)));
    if (!p)
        return SONO_RESULT_OUT_OF_MEMORY;
    p->overlap = 4;
    p->pitch = 1.0f;
    p->size = 1024;
    p->log2Size = 10;
    // Set rebuilds the tables only when the size or overlap changes, so those for the initial size
    // must be made here, before the defaults are applied.
    BuildTables(p);
    return DspEffectApplyDefaults(state);
}

SonoResult Release(DspState *state) {
    // The states hang off the record, so they have to be freed while it still exists.
    if (auto *p = Rec(state))
        FreeStates(p);
    return DspEffectFreeRecord(state);
}

SonoResult Set(DspState *state, int index, float value) {
    auto *p = Rec(state);
    const int oldSize = p->size, oldOverlap = p->overlap;
    const float oldPitch = p->pitch;
    switch (index) {
    case 0:
        p->pitch = value == 0.0f ? 1.0f : value;
        break;
    case 1: {
        // Rounds up to a power of two between 256 and 4096: 1000 gives 1024, 1025 gives 2048 and
        // anything above 4096 gives 4096.
        int n = 256;
        if (value > 4096.0f)
            n = 4096;
        else
            while (float(n) < value)
                n <<= 1;
        p->size = n;
        break;
    }
    case 2:
        p->overlap = 4;
        break;
    case 3:
        p->maxChannels = int32_t(value);
        break;
    default:
        break;
    }
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    p->rate = f.rate;
    // A maximum of zero means as many channels as the output has.
    int count = p->maxChannels ? p->maxChannels : f.outputChannels;
    if (count > DSP_EFFECT_MAX_CHANNELS)
        count = DSP_EFFECT_MAX_CHANNELS;
    // Held to the end of the function, so the tables and channel states are rebuilt or replaced
    // under the graph's lock.
    std::lock_guard<std::recursive_mutex> lock(state->instance->graph->graphLock);
    int log2 = 0;
    while ((1 << log2) < p->size)
        ++log2;
    p->log2Size = log2;
    if (p->size != oldSize || p->overlap != oldOverlap) {
        if (!p->states)
            return SONO_RESULT_BAD_HANDLE;
        BuildTables(p);
        Reset(state);
    }
    if (count != p->stateCount || !p->states) {
        FreeStates(p);
        if (count > 0) {
            p->states = static_cast<SonoDspPitchChannel *>(
                SonoMemCalloc(uint32_t(sizeof(SonoDspPitchChannel) * size_t(count)), __FILE__, __LINE__, 0));
            if (!p->states)
                return SONO_RESULT_OUT_OF_MEMORY;
            p->stateCount = count;
            Reset(state);
        }
    }
    // Done after any reallocation so that the flag lands on the current states. It only asks for
    // the clearing, which each channel does itself in its next processed block.
    if (p->pitch != oldPitch)
        for (int i = 0; i < p->stateCount; ++i)
            p->states[i].clearPhases = true;
    return SONO_RESULT_OK;
}

SonoResult Get(DspState *state, int index, float *value, char *text) {
    auto *p = Rec(state);
    if (index == 0) {
        *value = p->pitch;
        DspEffectText(text, "%.02f", *value);
        return SONO_RESULT_OK;
    }
    int v = 0;
    if (index == 1)
        v = p->size;
    else if (index == 2)
        v = p->overlap;
    else if (index == 3)
        v = p->maxChannels;
    else
        return SONO_RESULT_OK;
    *value = float(v);
    if (text)
        std::snprintf(text, 32, "%d", v);
    return SONO_RESULT_OK;
}

void Frame(SonoDspPitchShift *p, SonoDspPitchChannel *c) {
    const int n = c->size, half = n / 2, overlap = p->overlap, step = n / overlap;
    const float binHz = float(p->rate) / float(n);
    // This is the phase bin 1 gains over one hop, and bin k gains k times as much. With overlap 4
    // it is pi / 2.
    const float expected = kTwoPi * float(step) / float(n);
    const float pitch = p->pitch;
    float *work = p->work;

    for (int k = 0; k < n; ++k) {
        work[2 * k] = c->inQueue[k] * c->window[k];
        work[2 * k + 1] = 0.0f;
    }
    Fft(work, n, -1, p->twiddleCos, p->twiddleSin);

    for (int k = 0; k <= half; ++k) {
        const float re = work[2 * k], im = work[2 * k + 1];
        // The factor 2 makes up for the negative frequencies, which are left out of the inverse
        // transform.
        const float magnitude = 2.0f * std::sqrt(re * re + im * im);
        float phase;
        if (im == 0.0f)
            phase = 0.0f;
        else if (re == 0.0f)
            phase = im > 0.0f ? kPi * 0.5f : -kPi * 0.5f;
        else
            phase = std::atan2(im, re);
        float d = phase - c->lastPhase[k] - float(k) * expected;
        c->lastPhase[k] = phase;
        // Brings the deviation into -pi to pi by removing an even number of half turns. For d =
        // 3.5 pi, q is 3, becomes 4 and leaves -0.5 pi; for d = -1.5 pi, q goes from -1 to -2 and
        // leaves 0.5 pi.
        int q = int(d / kPi);
        if (q >= 0)
            q += q & 1;
        else
            q -= q & 1;
        d -= kPi * float(q);
        // The deviation is a fraction of a turn per hop. With overlap 4, a deviation of pi / 2
        // puts the true frequency one whole bin above the centre of bin k.
        p->anaFreq[k] = float(k) * binHz + d * float(overlap) * binHz / kTwoPi;
        p->anaMag[k] = magnitude;
    }

    std::fill(p->synFreq, p->synFreq + n, 0.0f);
    std::fill(p->synMag, p->synMag + n, 0.0f);
    for (int k = 0; k <= half; ++k) {
        // Rounds to the nearest target bin, and those beyond the half spectrum are dropped. At
        // pitch 0.5, bins 1 and 2 both land in bin 1: their magnitudes add up, while the frequency
        // is that of bin 2, written last.
        const int t = int(float(k) * pitch + 0.5f);
        if (t <= half) {
            p->synFreq[t] = p->anaFreq[k] * pitch;
            p->synMag[t] += p->anaMag[k];
        }
    }

    for (int k = 0; k <= half; ++k) {
        // The phase advances by what the shifted frequency covers in one hop, which keeps
        // successive frames in step. In a bin that received nothing the frequency is 0, the two
        // terms cancel and the phase stays put apart from rounding.
        float phase =
            c->sumPhase[k] + (kTwoPi / float(overlap)) * (p->synFreq[k] / binHz - float(k)) + float(k) * expected;
        if (phase > kPi || phase < -kPi)
            phase -= float(int(phase / kTwoPi)) * kTwoPi;
        c->sumPhase[k] = phase;
        work[2 * k] = p->synMag[k] * Cos(phase);
        work[2 * k + 1] = p->synMag[k] * Sin(phase);
    }
    // Clears the bins above the half spectrum, which still hold results of the forward transform.
    // Only the real part of the inverse is used below.
    for (int k = n + 2; k < 2 * n; ++k)
        work[k] = 0.0f;
    Fft(work, n, 1, p->twiddleCos, p->twiddleSin);

    for (int k = 0; k < n; ++k)
        c->accum[k] += c->window[k] * work[2 * k];
    // The first hop of the accumulator has now had its last contribution and is ready to play. The
    // rest moves down, and the freed end is zeroed because the next frame adds to it.
    std::memcpy(c->outQueue, c->accum, sizeof(float) * size_t(step));
    std::memmove(c->accum, c->accum + step, sizeof(float) * size_t(n - step));
    std::memset(c->accum + (n - step), 0, sizeof(float) * size_t(step));
    // The regions overlap, hence memmove. The last n - step input samples stay at the front for
    // the next frame, and new ones are written behind them.
    std::memmove(c->inQueue, c->inQueue + step, sizeof(float) * size_t(n - step));
}

void ProcessChannel(SonoDspPitchShift *p, SonoDspPitchChannel *c, const float *in, float *out, uint32_t length,
                    int stride) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < length; ++i)
        sum += std::fabs(in[size_t(i) * size_t(stride)]);
    // This is the sum over the block, not a mean, so the threshold per sample falls with longer
    // blocks. A quiet block gives silence and leaves the queues and phases as they were.
    if (sum < 0.001f) {
        for (uint32_t i = 0; i < length; ++i)
            out[size_t(i) * size_t(stride)] = 0.0f;
        return;
    }
    const int n = c->size, step = n / p->overlap, latency = n - step;
    // Filling starts behind the part of the queue that stands for past input, which is still zero
    // in a fresh channel.
    if (c->rover == 0)
        c->rover = latency;
    if (c->clearPhases) {
        std::memset(c->lastPhase, 0, sizeof(c->lastPhase));
        std::memset(c->sumPhase, 0, sizeof(c->sumPhase));
        c->clearPhases = false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const size_t at = size_t(i) * size_t(stride);
        // With size 1024 and overlap 4 the write index runs from 768 to 1023 while the output is
        // read from 0 to 255. Input therefore comes out 1024 samples later: one hop until its
        // frame runs, then 768 more through the accumulator.
        c->inQueue[c->rover] = in[at];
        out[at] = c->outQueue[c->rover - latency];
        if (++c->rover >= n) {
            c->rover = latency;
            Frame(p, c);
        }
    }
}

SonoResult Read(DspState *state, float *in, float *out, uint32_t length, int channels, int outChannels) {
    auto *p = Rec(state);
    if (!in || !p)
        return SONO_RESULT_OK;
    const uint32_t mask = DspEffectActiveMask(state, channels);
    // Without a state for each channel, or with no channel active, the block passes through
    // unshifted.
    if (!p->states || p->stateCount < channels || !mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(outChannels));
        return SONO_RESULT_OK;
    }
    // Channels must run one after another, because Frame uses the unit's scratch arrays for each
    // of them.
    for (int j = 0; j < channels; ++j) {
        if (mask & (1u << j))
            ProcessChannel(p, &p->states[j], in + j, out + j, length, channels);
        else
            DspEffectCopyChannel(in, out, length, channels, j);
    }
    return SONO_RESULT_OK;
}

}  // namespace

// Gives access to the transform without a unit, building twiddles for the given size on each call.
// The buffer holds n interleaved complex values, 2n floats.
void SonoDspPitchFft(float *buffer, int n, int sign) {
    std::vector<float> c(size_t(n / 2)), t(size_t(n / 2));
    for (int k = 0; k < n / 2; ++k) {
        c[size_t(k)] = DspEffectLfo(float(k) / float(n));
        t[size_t(k)] = DspEffectLfo(float(k) / float(n) - 0.25f);
    }
    Fft(buffer, n, sign, c.data(), t.data());
}

const DspDescription *SonoDspPitchShiftGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p =
        DspEffectDescribe(&s_d, "Sono Pitch Shifter", 11, s_params, 4, {Create, Release, Reset, Read, Set, Get});
    return s_p;
}
