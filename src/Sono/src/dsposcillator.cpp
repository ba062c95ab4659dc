/*
 * Generates a mono waveform block by block from a phase kept in the unit's record. Setting a
 * parameter stores it and derives the phase increment from frequency and output rate; reading a
 * block steps the phase by that increment and stores it back, so the tone continues across blocks.
 * The phase field is shared by all shapes but its range depends on the shape, and the level field
 * is the square's output and the triangle's direction.
 */
#include "Sono/src/dsposcillator.h"

#include <cmath>
#include <cstdio>

namespace {

const DspParameterDesc s_params[] = {
    {0.0f, 5.0f, 0.0f, "Oscillator type", "", "Select a waveform type"},
    {1.0f, 22000.0f, 220.0f, "Frequency", "hz",
     "Playback frequency of tone, for example music note A above middle C is 440.0."},
};

// Indexed by the stored type, so the order must follow the SONO_OSC constants.
const char *const s_typeNames[] = {"sine", "square", "saw up", "saw down", "triangle", "noise"};

SonoDspOscillator *Rec(DspState *state) {
    return state ? static_cast<SonoDspOscillator *>(state->pluginData) : nullptr;
}

SonoResult OscCreate(DspState *state) {
    auto *o = static_cast<SonoDspOscillator *>(DspEffectAllocRecord(state, sizeof(SonoDspOscillator)));
    if (!o)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The noise generator starts from this seed, so each new unit plays the same sequence. The
    // level has to be +1 or -1: at zero the square would be silent and the triangle would stand
    // still.
    o->noise = 1;
    o->level = 1;
    return DspEffectApplyDefaults(state);
}

SonoResult OscRelease(DspState *state) {
    return DspEffectFreeRecord(state);
}

SonoResult OscSet(DspState *state, int index, float value) {
    auto *o = Rec(state);
    if (index == 0)
        o->type = int32_t(value);
    else if (index == 1)
        o->frequency = value;
    o->level = 1;
    DspEffectFormat f{};
    SonoResult r = DspEffectGetFormat(state, &f);
    if (r != SONO_RESULT_OK)
        return r;
    // The increment is in cycles per sample: 220 Hz at 44100 gives about 0.00499. If the format
    // cannot be read, the function has already returned with the new parameter stored and the old
    // increment kept.
    o->increment = o->frequency / float(f.rate);
    return SONO_RESULT_OK;
}

SonoResult OscGet(DspState *state, int index, float *value, char *text) {
    auto *o = Rec(state);
    if (index == 0) {
        *value = float(o->type);
        if (text && o->type >= 0 && o->type <= 5)
            std::snprintf(text, 32, "%s", s_typeNames[o->type]);
    } else if (index == 1) {
        *value = o->frequency;
        DspEffectText(text, "%.02f", *value);
    }
    return SONO_RESULT_OK;
}

SonoResult OscRead(DspState *state, float *in, float *out, uint32_t length, int, int) {
    auto *o = Rec(state);
    // The input only has to be present; its samples are not read.
    if (!in || !o)
        return SONO_RESULT_OK;
    float p = o->phase;
    const float inc = o->increment;
    switch (o->type) {
    case SONO_OSC_SINE:
        // Here the phase is in radians, from 0 to 2 pi. One subtraction per sample is enough as
        // long as a step is shorter than a cycle.
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = std::sin(p);
            p += 6.2831855f * inc;
            if (p >= 6.2831855f)
                p -= 6.2831855f;
        }
        break;
    case SONO_OSC_SQUARE:
        // The level turns twice per cycle, so the phase runs at twice the
        // rate and the tone sounds at the set frequency.
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = float(o->level);
            p += 2.0f * inc;
            if (p >= 1.0f) {
                o->level = -o->level;
                p -= 1.0f;
            }
        }
        break;
    case SONO_OSC_SAW_UP:
    case SONO_OSC_SAW_DOWN:
        // The phase runs from 0 to 1, so the rising saw starts at -1 and the falling one at 1.
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = o->type == SONO_OSC_SAW_UP ? 2.0f * p - 1.0f : 1.0f - 2.0f * p;
            p += inc;
            if (p >= 1.0f)
                p -= 1.0f;
        }
        break;
    case SONO_OSC_TRIANGLE:
        // From -1 to 1 and back is 4 units per cycle; a step past either end
        // reflects off it.
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = p;
            p += 4.0f * float(o->level) * inc;
            if (p > 1.0f) {
                p = 2.0f - p;
                o->level = -1;
            } else if (p < -1.0f) {
                p = -2.0f - p;
                o->level = 1;
            }
        }
        break;
    case SONO_OSC_NOISE:
        for (uint32_t i = 0; i < length; ++i) {
            // The multiplication wraps modulo 2^32 by design. Bits 16 to 30 give 0 to 32767, and
            // scaling by 2^-14 and subtracting 1 maps them to -1 up to about 0.99994.
            o->noise = o->noise * 1103515245u + 12345u;
            out[i] = float((o->noise >> 16) & 0x7FFF) * 0.00006103515625f - 1.0f;
        }
        break;
    default:
        break;
    }
    o->phase = p;
    return SONO_RESULT_OK;
}

}  // namespace

const DspDescription *SonoDspOscillatorGetDescription() {
    static DspDescription s_d;
    static const DspDescription *s_p = [] {
        DspEffectDescribe(&s_d, "Sono Oscillator", 2, s_params, 2,
                          {OscCreate, OscRelease, nullptr, OscRead, OscSet, OscGet});
        // The unit is declared mono because the read callback writes one sample per frame.
        s_d.channels = 1;
        return &s_d;
    }();
    return s_p;
}
