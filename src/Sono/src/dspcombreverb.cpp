/*
 * Turns a stereo input into a reverberated stereo output, one frame at a time, with state that
 * lives in the caller's model. CombReverbInit must run first, since it points the filters at their
 * share of the model's buffers. The setters store scaled user values, and Update derives from them
 * the gains and filter coefficients that CombReverbProcess reads. Processing advances the filters
 * in place, so successive calls continue the same tail.
 */
#include "Sono/src/dspcombreverb.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr float kFixedGain = 0.015f;
constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;
constexpr float kScaleDamp = 0.4f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kFreeze = 0.5f;
constexpr float kInitialWet = 1.0f / kScaleWet;

const int32_t s_combSizes[COMB_REVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t s_allpassSizes[COMB_REVERB_ALLPASSES] = {556, 441, 341, 225};

// A value whose exponent bits are all zero (zero or denormal) counts as 0,
// so a dying tail never slows the arithmetic down.
inline float Flush(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

// The delayed sample leaves before the new one is stored, so input emerges exactly size calls
// later. The feedback path runs through a one-pole low-pass held in store; as damp1 + damp2 is 1,
// damping dulls the highs of each pass without changing the loop gain at DC.
inline float CombStep(CombReverbComb &c, float input) {
    const float out = Flush(c.buffer[c.position]);
    c.store = Flush(out * c.damp2 + c.store * c.damp1);
    c.buffer[c.position] = input + c.store * c.feedback;
    if (++c.position >= c.size)
        c.position = 0;
    return out;
}

inline float AllpassStep(CombReverbAllpass &a, float input) {
    const float b = Flush(a.buffer[a.position]);
    a.buffer[a.position] = input + b * a.feedback;
    if (++a.position >= a.size)
        a.position = 0;
    return b - input;
}

// Must run after a change of wet, width, mode, roomSize or damp, because processing reads only the
// derived values. wet1 + wet2 equals wet at any width: width 1 gives wet and 0, width 0 gives half
// of wet to each.
void Update(CombReverbModel *m) {
    m->wet1 = m->wet * (m->width / 2.0f + 0.5f);
    m->wet2 = m->wet * ((1.0f - m->width) / 2.0f);
    if (m->mode >= kFreeze) {
        // Full feedback without damping recirculates the combs unchanged, while gain 0 shuts out
        // input. roomSize and damp stay untouched, so leaving freeze restores them.
        m->roomSize1 = 1.0f;
        m->damp1 = 0.0f;
        m->gain = 0.0f;
    } else {
        m->roomSize1 = m->roomSize;
        m->damp1 = m->damp;
        m->gain = kFixedGain;
    }
    for (int i = 0; i < COMB_REVERB_COMBS; ++i) {
        for (CombReverbComb *c : {&m->combL[i], &m->combR[i]}) {
            c->feedback = m->roomSize1;
            c->damp1 = m->damp1;
            c->damp2 = 1.0f - m->damp1;
        }
    }
}

float RunSide(CombReverbComb *combs, CombReverbAllpass *allpasses, float x) {
    float sum = 0.0f;
    for (int i = 0; i < COMB_REVERB_COMBS; ++i)
        sum += CombStep(combs[i], x);
    for (int i = 0; i < COMB_REVERB_ALLPASSES; ++i)
        sum = AllpassStep(allpasses[i], sum);
    return sum;
}

}  // namespace

// The filters point into this same record, so a bytewise copy of the model would still use the
// first one's buffers. The left side takes 11024 + 1563 floats, the right side 276 more (12
// filters x 23).
void CombReverbInit(CombReverbModel *m) {
    float *next = m->buffers;
    for (int side = 0; side < 2; ++side) {
        const int32_t spread = side ? COMB_REVERB_STEREO_SPREAD : 0;
        CombReverbComb *combs = side ? m->combR : m->combL;
        CombReverbAllpass *allpasses = side ? m->allpassR : m->allpassL;
        for (int i = 0; i < COMB_REVERB_COMBS; ++i) {
            combs[i] = CombReverbComb{};
            combs[i].buffer = next;
            combs[i].size = s_combSizes[i] + spread;
            next += combs[i].size;
        }
        for (int i = 0; i < COMB_REVERB_ALLPASSES; ++i) {
            allpasses[i] = CombReverbAllpass{};
            allpasses[i].buffer = next;
            allpasses[i].size = s_allpassSizes[i] + spread;
            allpasses[i].feedback = 0.5f;
            next += allpasses[i].size;
        }
    }
    // Set before the first setter because Update reads mode, and a value of 0.5 or more would make
    // the final mute do nothing.
    m->mode = 0.0f;
    CombReverbSetWet(m, kInitialWet);
    CombReverbSetRoomSize(m, 0.5f);
    CombReverbSetDry(m, 0.0f);
    CombReverbSetDamp(m, 0.5f);
    CombReverbSetWidth(m, 1.0f);
    CombReverbSetMode(m, 0.0f);
    CombReverbMute(m);
}

void CombReverbMute(CombReverbModel *m) {
    if (m->mode >= kFreeze)
        return;
    std::memset(m->buffers, 0, sizeof(m->buffers));
}

void CombReverbProcess(CombReverbModel *m, const float *inLeft, const float *inRight, float *outLeft, float *outRight,
                       uint32_t n, int stride, uint32_t mask) {
    const bool left = mask & 1u, right = mask & 2u;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = size_t(i) * size_t(stride);
        // Both inputs are read before either output is written, so an output may share its input's
        // buffer.
        const float l = inLeft[at], r = inRight[at];
        const float x = (l + r) * m->gain;
        // A side left out of the mask keeps its filters where they are and adds 0 to the other
        // side's wet2 share.
        const float L = left ? RunSide(m->combL, m->allpassL, x) : 0.0f;
        const float R = right ? RunSide(m->combR, m->allpassR, x) : 0.0f;
        if (left)
            outLeft[at] = l * m->dry + L * m->wet1 + R * m->wet2;
        if (right)
            outRight[at] = r * m->dry + R * m->wet1 + L * m->wet2;
    }
}

void CombReverbSetRoomSize(CombReverbModel *m, float value) {
    m->roomSize = value * kScaleRoom + kOffsetRoom;
    Update(m);
}
float CombReverbGetRoomSize(const CombReverbModel *m) {
    return (m->roomSize - kOffsetRoom) / kScaleRoom;
}
void CombReverbSetDamp(CombReverbModel *m, float value) {
    m->damp = value * kScaleDamp;
    Update(m);
}
float CombReverbGetDamp(const CombReverbModel *m) {
    return m->damp / kScaleDamp;
}
void CombReverbSetWet(CombReverbModel *m, float value) {
    m->wet = value * kScaleWet;
    Update(m);
}
float CombReverbGetWet(const CombReverbModel *m) {
    return m->wet / kScaleWet;
}
void CombReverbSetDry(CombReverbModel *m, float value) {
    // No derived value depends on dry, so Update is not needed.
    m->dry = value * kScaleDry;
}
float CombReverbGetDry(const CombReverbModel *m) {
    return m->dry / kScaleDry;
}
void CombReverbSetWidth(CombReverbModel *m, float value) {
    m->width = value;
    Update(m);
}
float CombReverbGetWidth(const CombReverbModel *m) {
    return m->width;
}
void CombReverbSetMode(CombReverbModel *m, float value) {
    m->mode = value;
    Update(m);
}
float CombReverbGetMode(const CombReverbModel *m) {
    // Reports the state instead of the stored number: a mode of 0.7 reads back as 1.
    return m->mode >= kFreeze ? 1.0f : 0.0f;
}
