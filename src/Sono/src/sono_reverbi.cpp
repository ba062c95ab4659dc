#include "Sono/src/sono_reverbi.h"

#include <cmath>
#include <cstring>

const SonoReverbProperties SONO_REVERB_DEFAULT_PROPERTIES = {
    0,      -1,    7.5f,  1.0f, -10000, -10000, 0,     1.0f, 1.0f,  1.0f, -2602, 0.007f, {0, 0, 0}, 200, 0.011f,
    {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0.0f, 0x33F,
};

const SonoReverbChannelProperties SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES = {
    {0, 0, 0, 0, 0, 0, 0, 0.25f, 1.5f, 1.0f, 0, 1.0f, 0, 0, 0, 0, 1.0f},
    15,
};

namespace {

template <typename T>
void Clamp(T *v, T lo, T hi) {
    // A value that is not a number takes the low limit.
    if (!(*v >= lo))
        *v = lo;
    else if (*v > hi)
        *v = hi;
}

constexpr double LEVEL_SCALE = 0.002;  // mB to natural-log amplitude terms
constexpr int32_t LEVEL_FLOOR = -10000;

// The weighted power mean, in mB. The scale goes inside the logarithm so that
// overlapping reverbs whose weights add past 1 average rather than shrink
// towards 0 mB, and the result is rounded to nearest (halves away from zero)
// so that a lone set blended at weight 1 keeps its level.
int32_t LevelFromSum(double sum, double scale) {
    if (!(sum > 0) || !(scale > 0))
        return LEVEL_FLOOR;
    double v = std::round(500.0 * std::log(scale * sum));
    return v < LEVEL_FLOOR ? LEVEL_FLOOR : int32_t(v);
}

}  // namespace

SonoResult SonoReverbPropertiesClamp(SonoReverbProperties *p) {
    if (p->instance < 0 || p->instance >= SONO_REVERB_INSTANCES)
        return SONO_RESULT_REVERB_INSTANCE;
    Clamp(&p->environment, -1, 25);
    Clamp(&p->environmentSize, 1.0f, 100.0f);
    Clamp(&p->environmentDiffusion, 0.0f, 1.0f);
    Clamp(&p->room, -10000, 0);
    Clamp(&p->roomHF, -10000, 0);
    Clamp(&p->roomLF, -10000, 0);
    Clamp(&p->decayTime, 0.1f, 20.0f);
    Clamp(&p->decayHFRatio, 0.1f, 2.0f);
    Clamp(&p->decayLFRatio, 0.1f, 2.0f);
    Clamp(&p->reflections, -10000, 1000);
    Clamp(&p->reflectionsDelay, 0.0f, 0.3f);
    Clamp(&p->reverb, -10000, 2000);
    Clamp(&p->reverbDelay, 0.0f, 0.1f);
    Clamp(&p->echoTime, 0.075f, 0.25f);
    Clamp(&p->echoDepth, 0.0f, 1.0f);
    Clamp(&p->modulationTime, 0.04f, 4.0f);
    Clamp(&p->modulationDepth, 0.0f, 1.0f);
    Clamp(&p->airAbsorptionHF, -100.0f, 0.0f);
    Clamp(&p->hfReference, 1000.0f, 20000.0f);
    Clamp(&p->lfReference, 20.0f, 1000.0f);
    Clamp(&p->roomRolloffFactor, 0.0f, 10.0f);
    Clamp(&p->diffusion, 0.0f, 100.0f);
    Clamp(&p->density, 0.0f, 100.0f);
    return SONO_RESULT_OK;
}

uint32_t SonoReverbInstanceBit(int32_t instance) {
    return instance >= 0 && instance < SONO_REVERB_INSTANCES ? 0x8u << instance : 0;
}

void SonoReverbSphere::GetPresence(const float position[3], float *presence, float *weight) const {
    *presence = *weight = 1;
    if (!is3d)
        return;
    float d2 = 0;
    for (int k = 0; k < 3; ++k)
        d2 += (position[k] - centre[k]) * (position[k] - centre[k]);
    float d = std::sqrt(d2);
    if (d <= minDistance || maxDistance == minDistance)
        return;
    if (d >= maxDistance) {
        *presence = *weight = 0;
        return;
    }
    float r = (d - minDistance) / (maxDistance - minDistance);
    *presence = std::pow(10.0f, -3 * r);
    *weight = 1 - r;
}

void SonoReverbBlend::Clear() {
    std::memset(this, 0, sizeof(*this));
}

void SonoReverbBlend::AddRoomOnly(const SonoReverbProperties &p, float w) {
    room += w * std::exp(LEVEL_SCALE * p.room);
}

void SonoReverbBlend::Add(const SonoReverbProperties &p, float w) {
    AddRoomOnly(p, w);
    roomHF += w * std::exp(LEVEL_SCALE * p.roomHF);
    roomLF += w * std::exp(LEVEL_SCALE * p.roomLF);
    reflections += w * std::exp(LEVEL_SCALE * p.reflections);
    reverb += w * std::exp(LEVEL_SCALE * p.reverb);
    decayTime += w * p.decayTime;
    decayHFRatio += w * p.decayHFRatio;
    reflectionsDelay += w * p.reflectionsDelay;
    reverbDelay += w * p.reverbDelay;
    roomRolloffFactor += w * p.roomRolloffFactor;
    diffusion += w * p.diffusion;
    density += w * p.density;
    if (p.hfReference > 0)
        hfReference += w * std::log(p.hfReference);
    if (p.lfReference > 0)
        lfReference += w * std::log(p.lfReference);
}

void SonoReverbBlend::ToProperties(SonoReverbProperties *out, float s) const {
    std::memset(out, 0, sizeof(*out));
    out->room = LevelFromSum(room, s);
    out->roomHF = LevelFromSum(roomHF, s);
    out->roomLF = LevelFromSum(roomLF, s);
    out->reflections = LevelFromSum(reflections, s);
    out->reverb = LevelFromSum(reverb, s);
    out->decayTime = float(s * decayTime);
    out->decayHFRatio = float(s * decayHFRatio);
    out->reflectionsDelay = float(s * reflectionsDelay);
    out->reverbDelay = float(s * reverbDelay);
    out->roomRolloffFactor = float(s * roomRolloffFactor);
    out->diffusion = float(s * diffusion);
    out->density = float(s * density);
    out->hfReference = float(std::exp(s * hfReference));
    out->lfReference = float(std::exp(s * lfReference));
}
