/*
 * Runs the SFX reverb engine as an effect unit. Set stores most parameters as pending values; the
 * next Read with an active channel copies those that differ into the current set and runs their
 * setters, which clamp the value and derive the engine's gains, delays and filter coefficients.
 * Setters call one another where a derived value depends on several parameters. Dry level bypasses
 * this and takes effect at once.
 */
#include "Sono/src/dspsfxreverb.h"

#include <cmath>
#include <iterator>
#include <mutex>

#include "Sono/src/dspgraph.h"

namespace {

// The row number is the parameter index in Set and Get, so rows cannot be moved without changing
// both.
const DspParameterDesc s_params[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry Level"},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room"},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room HF"},
    {0.0f, 10.0f, 0.0f, "Room Rolloff", "", "Room Rolloff Factor"},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Decay Time"},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "Decay HF Ratio"},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Reflections"},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "", "Reflections Delay"},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Reverb"},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Reverb Delay"},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Diffusion"},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Density"},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "HF Reference"},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Room LF"},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "LF Reference"},
};
constexpr int PARAM_COUNT = int(std::size(s_params));

constexpr float SQRT_EIGHTH = 0.35355339f;  // sqrt(0.125)
constexpr float QUARTER_PI = 0.7853982f;
constexpr float SQRT2 = 1.4142135f;
constexpr uint32_t RESET_BLOCK = 1024;

SonoDspSfxReverb *Rec(DspState *state) {
    return state ? static_cast<SonoDspSfxReverb *>(state->pluginData) : nullptr;
}

template <typename T>
T Clamp(T v, T lo, T hi) {
    // The negated comparison also sends NaN to the lower limit, where v < lo would let it through.
    return !(v >= lo) ? lo : v > hi ? hi : v;
}

// Takes decibels, so callers scale hundredths of a decibel by 0.01 first: -2000 becomes -20 dB and
// gives 0.1.
float Amplitude(float db) {
    return std::pow(10.0f, db * 0.05f);
}

// One-pole low-pass coefficient whose gain at f is g.
float OnePole(float g, float f, int32_t rate) {
    float x = g < 1 ? g : 1;
    // A gain of 1 makes b zero below, and the division would be 0 / 0. No filtering is needed
    // then, so the coefficient is 0.
    if (x == 1)
        return 0;
    float w = std::cos(2 * 3.14159265f * f / float(rate));
    // Setting the filter's squared gain at f to x * x gives b c² + a c + b = 0. The two roots
    // multiply to 1, and this picks the one below 1, which keeps the filter stable. For g = 0.5 at
    // a quarter of the rate, w is 0, a is 2, b is -0.75 and c is about 0.451. The fmax keeps
    // rounding from putting a negative number under the root.
    float a = 2 * (1 - x * x * w);
    float b = x * x - 1;
    float c = (std::sqrt(std::fmax(a * a - 4 * b * b, 0.0f)) - a) / (2 * b);
    return Clamp(c, 0.0f, 0.99f);
}

// Declared early because SetRoom and SetDecayTime, both above its definition, have to refresh the
// late level.
void SetReverb(SonoDspSfxReverb *r);

// Room and reflections levels add up in hundredths of a decibel: -1000 and -1000 make -20 dB, so
// the target is 0.1 * 0.3536, about 0.035.
void SetReflectionsGain(SonoDspSfxReverb *r) {
    r->engine.reflections.target =
        SQRT_EIGHTH * Amplitude(float(r->current.room + r->current.reflections) * 0.01f);
}

// The room level is part of both the reflections gain and the late reverb gain, so both are
// derived again.
void SetRoom(SonoDspSfxReverb *r) {
    r->current.room = Clamp(r->current.room, -10000, 0);
    SetReflectionsGain(r);
    SetReverb(r);
}

void SetRoomHF(SonoDspSfxReverb *r) {
    r->current.roomHF = Clamp(r->current.roomHF, -10000, 0);
    // The factor 0.005 halves the level in decibels: -1000, which is -10 dB, gives the amplitude
    // of -5 dB, about 0.562.
    float g = std::pow(10.0f, float(r->current.roomHF) * 0.005f * 0.05f);
    r->engine.hf.target = 1 - OnePole(g, r->current.hfReference, r->rate);
}

void SetRolloff(SonoDspSfxReverb *r) {
    r->current.roomRolloffFactor = Clamp(r->current.roomRolloffFactor, 0.0f, 10.0f);
}

void SetDecayTime(SonoDspSfxReverb *r) {
    r->current.decayTime = Clamp(r->current.decayTime, 0.1f, 10000.0f);
    const float t = r->current.decayTime;
    for (SfxLateLine &l : r->engine.lines) {
        // A line loses 60 dB over the decay time, in proportion to its length: with t = 1 s, a
        // line of 0.05 s gets -3 dB, a gain of about 0.708.
        float a = -60.0f / t * l.seconds;
        l.gain.target = Amplitude(a);
        // The extra loss at the HF reference, on top of a. With a ratio of 0.5 the same line needs
        // -6 dB there, so h is -3 dB. A ratio above 1 makes h exceed 1, which OnePole treats as no
        // damping.
        float h = Amplitude(-60.0f / (r->current.decayHFRatio * t) * l.seconds - a);
        l.dampTarget = 1 - OnePole(h, r->current.hfReference, r->rate);
    }
    // The late level is normalised by the line gains just set, so it has to follow them.
    SetReverb(r);
}

void SetDecayHFRatio(SonoDspSfxReverb *r) {
    r->current.decayHFRatio = Clamp(r->current.decayHFRatio, 0.1f, 2.0f);
    SetDecayTime(r);
}

void SetReflections(SonoDspSfxReverb *r) {
    r->current.reflections = Clamp(r->current.reflections, -10000, 1000);
    SetReflectionsGain(r);
}

void SetReverbDelay(SonoDspSfxReverb *r) {
    r->current.reverbDelay = Clamp(r->current.reverbDelay, 0.0f, 0.1f);
    // The late reverb is timed from the reflections, so the two delays are added. This is why
    // SetReflectionsDelay ends by calling this setter.
    SfxReverbSetReverbDelay(&r->engine, r->current.reverbDelay + r->current.reflectionsDelay, 0.0187f, 1.29f,
                            float(r->rate));
}

void SetReflectionsDelay(SonoDspSfxReverb *r) {
    r->current.reflectionsDelay = Clamp(r->current.reflectionsDelay, 0.0f, 0.3f);
    SfxReverbSetReflectionsDelay(&r->engine, r->current.reflectionsDelay, float(r->rate));
    SetReverbDelay(r);
}

void SetReverb(SonoDspSfxReverb *r) {
    r->current.reverb = Clamp(r->current.reverb, -10000, 2000);
    float level = Amplitude(float(r->current.room + r->current.reverb) * 0.01f);
    float m = 0;
    for (const SfxLateLine &l : r->engine.lines)
        m += l.gain.target * l.gain.target;
    m /= float(SFX_LINES);
    float f = m != 1 ? m / (1 - m) + 1 : 1;
    if (f > 0)
        level /= std::sqrt(f);
    r->engine.reverb.target = SQRT_EIGHTH * level;
}

// Maps 0 to 100 % onto an angle of 0 to π/4. At 100 % the rotation target is 1 and, with three
// stages, the loop scale is 0.7071 cubed, about 0.354. It reads stages, which Create must set
// beforehand.
void SetDiffusion(SonoDspSfxReverb *r) {
    r->current.diffusion = Clamp(r->current.diffusion, 0.0f, 100.0f);
    float x = r->current.diffusion * 0.01f * QUARTER_PI;
    r->engine.rotation.target = std::tan(x);
    r->engine.loopScale.target = std::pow(std::cos(x), float(r->stages));
}

void SetDensity(SonoDspSfxReverb *r) {
    r->current.density = Clamp(r->current.density, 0.0f, 100.0f);
    float d = r->current.density * 0.01f;
    // The cube spreads the delay scale over 0.1 to 1: a density of 50 gives 0.2125, so the base
    // delay is about 0.013 s.
    float s = Clamp(0.9f * d * d * d + 0.1f, 0.1f, 1.0f);
    SfxReverbSetLineDelays(&r->engine, s * 0.061f, 1.32f, 0.0015f, 1.47f, float(r->rate));
    // Line gains depend on the length of the lines, so the decay is worked out again for the new
    // delays.
    SetDecayTime(r);
}

// The reference frequency shapes both the room filter and the damping in the lines.
void SetHFReference(SonoDspSfxReverb *r) {
    r->current.hfReference = Clamp(r->current.hfReference, 20.0f, 20000.0f);
    SetRoomHF(r);
    SetDecayTime(r);
}

// Builds a second-order low shelf. a is 10^(db / 40), so the gain at the lowest frequencies is a²,
// the full level, while the highest keep a gain of 1: -600 gives about 0.5 at the bottom. a1 and
// a2 are already negated, for a filter that adds its feedback terms.
void SetRoomLF(SonoDspSfxReverb *r) {
    r->roomLF = Clamp(r->roomLF, -10000, 0);
    const float db = float(r->roomLF) * 0.01f;
    const float a = std::exp(db * 0.057564627f);
    const float k = std::tan(3.14159265f * r->lfReference / float(r->rate));
    const float e = k / a;
    const float n = 1 / (e * e + SQRT2 * e + 1);
    SfxReverbEngine &g = r->engine;
    g.b0 = n * (k * k + SQRT2 * k + 1);
    g.b1 = 2 * n * (k * k - 1);
    g.b2 = n * (k * k - SQRT2 * k + 1);
    g.a1 = -2 * n * (e * e - 1);
    g.a2 = -n * (e * e - SQRT2 * e + 1);
    g.shelfGain = db;
}

void SetLFReference(SonoDspSfxReverb *r) {
    r->lfReference = Clamp(r->lfReference, 20.0f, 1000.0f);
    SetRoomLF(r);
}

// Copies a pending value that differs and runs its setter; all of them when `all`.
void ApplyPending(SonoDspSfxReverb *r, bool all) {
    SonoSfxReverbProps &c = r->current;
    const SonoSfxReverbProps &p = r->pending;
    auto step = [&](auto &cur, const auto &pend, void (*setter)(SonoDspSfxReverb *)) {
        if (all || cur != pend) {
            // The value is copied before the setter runs because setters take no argument and
            // clamp the current field in place.
            cur = pend;
            setter(r);
        }
    };
    step(c.room, p.room, SetRoom);
    step(c.roomHF, p.roomHF, SetRoomHF);
    step(c.roomRolloffFactor, p.roomRolloffFactor, SetRolloff);
    step(c.decayTime, p.decayTime, SetDecayTime);
    step(c.decayHFRatio, p.decayHFRatio, SetDecayHFRatio);
    step(c.reflections, p.reflections, SetReflections);
    step(c.reflectionsDelay, p.reflectionsDelay, SetReflectionsDelay);
    step(c.reverb, p.reverb, SetReverb);
    step(c.reverbDelay, p.reverbDelay, SetReverbDelay);
    step(c.diffusion, p.diffusion, SetDiffusion);
    step(c.density, p.density, SetDensity);
    step(c.hfReference, p.hfReference, SetHFReference);
    step(r->roomLF, r->pendingRoomLF, SetRoomLF);
    step(r->lfReference, r->pendingLfReference, SetLFReference);
    r->changed = false;
}

void ResetEngine(SonoDspSfxReverb *r) {
    SfxReverbSetBlockLength(&r->engine, int32_t(RESET_BLOCK));
    SfxReverbClear(&r->engine);
}

SonoResult Release(DspState *state) {
    // The engine lives inside the record, so what it owns has to be freed while the record still
    // exists.
    if (SonoDspSfxReverb *r = Rec(state))
        SfxReverbFree(&r->engine);
    return DspEffectFreeRecord(state);
}

SonoResult Create(DspState *state) {
    DspEffectFormat format{};
    SonoResult result = DspEffectGetFormat(state, &format);
    if (result != SONO_RESULT_OK)
        return result;
    auto *r = static_cast<SonoDspSfxReverb *>(DspEffectAllocRecord(state, sizeof(SonoDspSfxReverb)));
    if (!r)
        return SONO_RESULT_OUT_OF_MEMORY;
    r->lastMask = 0xFFFF;
    r->rate = format.rate;
    r->changed = false;
    r->dryLevel = -100000;
    r->dryGain = 0;
    r->roomLF = r->pendingRoomLF = 0;
    r->lfReference = r->pendingLfReference = 250;
    // Starting values for both sets, so that neither is read uninitialised before the defaults
    // arrive.
    r->current = {-10000, -10000, 0, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0, 0, 5000};
    r->pending = r->current;
    if (SfxReverbInit(&r->engine, float(r->rate)) != 0) {
        // The engine did not initialise, so just the record is freed; failures further down go
        // through Release, which frees the engine too.
        DspEffectFreeRecord(state);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    SfxReverbSetBlockLength(&r->engine, int32_t(state->instance->graph->blockLength));
    r->engine.lineCount = SFX_LINES;
    // The base-2 logarithm of 8, with 0.5 added so that a result slightly under 3 still truncates
    // to 3.
    r->stages = int32_t(std::log(8.0) / std::log(2.0) + 0.5);
    SfxReverbClear(&r->engine);
    result = DspEffectApplyDefaults(state);
    if (result != SONO_RESULT_OK) {
        Release(state);
        return result;
    }
    // Runs all setters, since a default equal to its starting value would otherwise be skipped and
    // its engine targets never derived.
    ApplyPending(r, true);
    return SONO_RESULT_OK;
}

SonoResult Reset(DspState *state) {
    if (SonoDspSfxReverb *r = Rec(state))
        ResetEngine(r);
    return SONO_RESULT_OK;
}

int32_t RoundHalfAway(float v) {
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return int32_t(std::lround(v));
}

SonoResult Set(DspState *state, int index, float value) {
    SonoDspSfxReverb *r = Rec(state);
    // The index is checked before the record, so a bad index is an error even when there is no
    // record.
    if (index < 0 || index >= PARAM_COUNT)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!r)
        return SONO_RESULT_OK;
    std::lock_guard<std::recursive_mutex> lock(state->instance->graph->graphLock);
    SonoSfxReverbProps &p = r->pending;
    switch (index) {
    case 0:
        r->dryLevel = value;
        // Hundredths of a decibel straight to amplitude: 0.0005 is 0.01 / 20, so -2000 gives 0.1.
        r->dryGain = std::pow(10.0f, value * 0.0005f);
        return SONO_RESULT_OK;
    case 1: p.room = RoundHalfAway(value); break;
    case 2: p.roomHF = RoundHalfAway(value); break;
    case 3: p.roomRolloffFactor = value; break;
    case 4: p.decayTime = value; break;
    case 5: p.decayHFRatio = value; break;
    case 6: p.reflections = RoundHalfAway(value); break;
    case 7: p.reflectionsDelay = value; break;
    case 8: p.reverb = RoundHalfAway(value); break;
    case 9: p.reverbDelay = value; break;
    case 10: p.diffusion = value; break;
    case 11: p.density = value; break;
    case 12: p.hfReference = value; break;
    case 13: r->pendingRoomLF = RoundHalfAway(value); break;
    // The range check above leaves index 14 as the one value that can get here.
    default: r->pendingLfReference = value; break;
    }
    r->changed = true;
    return SONO_RESULT_OK;
}

SonoResult Get(DspState *state, int index, float *value, char *text) {
    SonoDspSfxReverb *r = Rec(state);
    if (index < 0 || index >= PARAM_COUNT)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!r || !value)
        return SONO_RESULT_OK;
    // Reports the current set, so a newly set value shows up once a Read has applied it, and in
    // its clamped form.
    const SonoSfxReverbProps &c = r->current;
    // Indexed by parameter number; the zeros hold the places of the integer parameters, which the
    // switch below supplies.
    const float floats[] = {r->dryLevel, 0, 0, c.roomRolloffFactor, c.decayTime, c.decayHFRatio, 0,
                            c.reflectionsDelay, 0, c.reverbDelay, c.diffusion, c.density, c.hfReference, 0,
                            r->lfReference};
    int32_t integer = 0;
    bool isInt = true;
    switch (index) {
    case 1: integer = c.room; break;
    case 2: integer = c.roomHF; break;
    case 6: integer = c.reflections; break;
    case 8: integer = c.reverb; break;
    case 13: integer = r->roomLF; break;
    default: isInt = false; break;
    }
    if (isInt) {
        *value = float(integer);
        DspEffectText(text, "%.0f", double(integer));
    } else {
        *value = floats[index];
        DspEffectText(text, "%f", double(*value));
    }
    return SONO_RESULT_OK;
}

SonoResult Read(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    SonoDspSfxReverb *r = Rec(state);
    if (!in || !r || channels <= 0)
        return SONO_RESULT_OK;
    // One bit per channel, capped at 16: two channels give 3.
    const uint32_t m = channels >= 16 ? 0xFFFFu : (1u << channels) - 1u;
    if (!(state->speakerMask & m)) {
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
        // The engine is cleared once, on the first block after the channels go inactive, so an old
        // tail does not return when they come back. After that lastMask has no bit in m and
        // further blocks are just copied.
        if (r->lastMask & m) {
            r->lastMask = state->speakerMask;
            ResetEngine(r);
        }
        return SONO_RESULT_OK;
    }
    r->lastMask = state->speakerMask;
    // Pending changes are applied before processing, so this block already uses them.
    if (r->changed)
        ApplyPending(r, false);
    SfxReverbProcess(&r->engine, in, out, channels, int32_t(length), float(r->rate), r->dryGain, state->speakerMask);
    return SONO_RESULT_OK;
}

}  // namespace

const DspDescription *SonoDspSfxReverbGetDescription() {
    static DspDescription s_d;
    // The callbacks are given by position: create, release, reset, read, set, get.
    static const DspDescription *s_p = DspEffectDescribe(&s_d, "SFX Reverb", SONO_DSP_TYPE_SFXREVERB, s_params,
                                                         PARAM_COUNT, {Create, Release, Reset, Read, Set, Get});
    return s_p;
}
