/*
 * Builds the listener's reverb from weighted presets and moves each sound's occlusion toward what
 * the map reports. One field table drives defaults, limits, clamping, loading and blending, so a
 * new environment value needs a struct member and a table row. Presets are loaded into a shared
 * list first; an update then blends the chosen ones and compares the result with the current
 * environment before sending. The per-sound part keeps its progress in the caller's records and
 * asks the map through installed callbacks.
 */
#include "engine/sound/sndenv.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "base/services/profile.h"
#include "engine/sound/sndmain.h"

namespace {

// One value of the environment record: its key (and value index for the
// three-value pans), place and range.
struct EnvField {
    const char16_t *key;
    uint32_t index;
    // Byte offset into SndEnvironment. isInt must match the member's real type, because IntAt and
    // FloatAt reinterpret the bytes found there.
    size_t offset;
    bool isInt;
    float def, min, max;
};

#define ENV_INT(key, member, d, lo, hi) {key, 0, offsetof(SndEnvironment, member), true, d, lo, hi}
#define ENV_FLT(key, member, i, d, lo, hi) {key, i, offsetof(SndEnvironment, member), false, d, lo, hi}
const EnvField s_fields[] = {
    ENV_INT(u"RoomEffect", roomEffect, -1000, -10000, 0),
    ENV_INT(u"RoomEffectHF", roomEffectHF, -100, -10000, 0),
    ENV_INT(u"RoomEffectLF", roomEffectLF, 0, -10000, 0),
    ENV_FLT(u"RoomRolloffFactor", roomRolloffFactor, 0, 0.0f, 0.0f, 10.0f),
    ENV_FLT(u"DecayTime", decayTime, 0, 1.49f, 0.1f, 20.1f),
    ENV_FLT(u"DecayHFRatio", decayHFRatio, 0, 0.83f, 0.1f, 2.0f),
    ENV_FLT(u"DecayLFRatio", decayLFRatio, 0, 1.0f, 0.1f, 2.0f),
    ENV_INT(u"Reflections", reflections, -2602, -10000, 1000),
    ENV_FLT(u"ReflectionsDelay", reflectionsDelay, 0, 0.007f, 0.0f, 0.3f),
    ENV_FLT(u"ReflectionsPan", reflectionsPan[0], 0, 0.0f, -1.0f, 1.0f),
    ENV_FLT(u"ReflectionsPan", reflectionsPan[1], 1, 0.0f, -1.0f, 1.0f),
    ENV_FLT(u"ReflectionsPan", reflectionsPan[2], 2, 0.0f, -1.0f, 1.0f),
    ENV_FLT(u"EchoTime", echoTime, 0, 0.25f, 0.075f, 0.25f),
    ENV_FLT(u"EchoDepth", echoDepth, 0, 0.0f, 0.0f, 1.0f),
    ENV_FLT(u"ModulationTime", modulationTime, 0, 0.25f, 0.04f, 4.0f),
    ENV_FLT(u"ModulationDepth", modulationDepth, 0, 0.0f, 0.0f, 1.0f),
    ENV_INT(u"Reverb", reverb, 200, -10000, 2000),
    ENV_FLT(u"ReverbDelay", reverbDelay, 0, 0.011f, 0.0f, 1.0f),
    ENV_FLT(u"ReverbPan", reverbPan[0], 0, 1.0f, -1.0f, 1.0f),
    ENV_FLT(u"ReverbPan", reverbPan[1], 1, 0.0f, -1.0f, 1.0f),
    ENV_FLT(u"ReverbPan", reverbPan[2], 2, 0.0f, -1.0f, 1.0f),
    ENV_FLT(u"EnvironmentDiffusion", environmentDiffusion, 0, 0.0f, 0.0f, 1.0f),
    ENV_FLT(u"AirAbsorptionHF", airAbsorptionHF, 0, -5.0f, -100.0f, 0.0f),
};
#undef ENV_INT
#undef ENV_FLT

int32_t &IntAt(SndEnvironment *e, const EnvField &f) {
    return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(e) + f.offset);
}
float &FloatAt(SndEnvironment *e, const EnvField &f) {
    return *reinterpret_cast<float *>(reinterpret_cast<char *>(e) + f.offset);
}
int32_t IntOf(const SndEnvironment &e, const EnvField &f) {
    return IntAt(const_cast<SndEnvironment *>(&e), f);
}
float FloatOf(const SndEnvironment &e, const EnvField &f) {
    return FloatAt(const_cast<SndEnvironment *>(&e), f);
}

// Builds a record from one column of the table: 0 takes the defaults, 1 the minimums, any other
// value the maximums.
SndEnvironment Make(int which) {
    SndEnvironment e{};
    for (const EnvField &f : s_fields) {
        float v = which == 0 ? f.def : which == 1 ? f.min : f.max;
        if (f.isInt)
            IntAt(&e, f) = int32_t(v);
        else
            FloatAt(&e, f) = v;
    }
    return e;
}

std::vector<SndEnvironment> s_presets;
SndMapQuery s_map;
// The test spacing's jitter; a stream of its own so that it works on any
// thread, with or without an event context.
CRandom s_random;
SndEnvironment s_current = Make(0);

}  // namespace

const SndEnvironment &SndEnvDefault() {
    static const SndEnvironment s_default = Make(0);
    return s_default;
}
const SndEnvironment &SndEnvMinimum() {
    static const SndEnvironment s_minimum = Make(1);
    return s_minimum;
}
const SndEnvironment &SndEnvMaximum() {
    static const SndEnvironment s_maximum = Make(2);
    return s_maximum;
}

void SndEnvClamp(SndEnvironment *env) {
    for (const EnvField &f : s_fields) {
        if (f.isInt) {
            int32_t &v = IntAt(env, f);
            v = v < int32_t(f.min) ? int32_t(f.min) : v > int32_t(f.max) ? int32_t(f.max) : v;
        } else {
            float &v = FloatAt(env, f);
            // A NaN from a damaged file falls to the minimum.
            v = !(v >= f.min) ? f.min : v > f.max ? f.max : v;
        }
    }
}

// Appends to the presets already held, so loading twice without SndEnvFreePresets keeps both sets.
// Values are stored as read; the limits are applied later, in SndEnvBlend. A null or unreadable
// path returns false and leaves the list as it was.
bool SndLoadEnvironments(const char16_t *path) {
    if (!path)
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        LogMsg(2, u"Sound: Failed to load eax init file %s", FileNameOrIdString(path).c_str());
        ProfileClose(profile);
        return false;
    }
    std::vector<std::u16string> sections;
    HProfSectionEnum en = ProfileEnumSections(profile);
    while (const char16_t *name = ProfileNextSection(en))
        sections.emplace_back(name);
    ProfileClose(en);
    for (const std::u16string &section : sections) {
        SndEnvironment e = SndEnvDefault();
        for (const EnvField &f : s_fields) {
            if (f.isInt)
                IntAt(&e, f) = ProfileGetInt(profile, section.c_str(), f.key, int32_t(f.def), f.index);
            else
                FloatAt(&e, f) = ProfileGetFloat(profile, section.c_str(), f.key, f.def, f.index);
        }
        s_presets.push_back(e);
    }
    ProfileClose(profile);
    return !s_presets.empty();
}

uint32_t SndEnvPresetCount() {
    return uint32_t(s_presets.size());
}

// The reference points into the vector, so a later load or SndEnvFreePresets can invalidate it.
const SndEnvironment &SndEnvPreset(uint32_t index) {
    ASSERTMSG(index < s_presets.size(), "index < m_count");
    return s_presets[index];
}

void SndEnvFreePresets() {
    std::vector<SndEnvironment>().swap(s_presets);
}

// Adds each preset's weighted distance from the minimum record. With roomEffect -1000 at volume 0
// and -3000 at volume -2000, the weights are 1 and 0.1 and the shares 10/11 and 1/11, so -10000 +
// 8181 + 636 gives -1183. Presets past the fourth are ignored, and a count of 0 yields the
// minimum.
SndEnvironment SndEnvBlend(const uint32_t *presets, const int32_t *volumes, uint32_t count) {
    count = count > 4 ? 4 : count;
    float weights[4];
    float total = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        weights[i] = std::pow(10.0f, float(volumes[i]) / 2000.0f);
        total += weights[i];
    }
    const SndEnvironment &base = SndEnvMinimum();
    SndEnvironment out = base;
    for (uint32_t i = 0; i < count; ++i) {
        const SndEnvironment &p = SndEnvPreset(presets[i]);
        // Very low volumes can underflow all weights to zero; this avoids the division and leaves
        // the minimum.
        float w = total > 0.0f ? weights[i] / total : 0.0f;
        for (const EnvField &f : s_fields) {
            if (f.isInt)
                IntAt(&out, f) += int32_t(w * float(IntOf(p, f) - IntOf(base, f)));
            else
                FloatAt(&out, f) += w * (FloatOf(p, f) - FloatOf(base, f));
        }
    }
    SndEnvClamp(&out);
    return out;
}

const SndEnvironment &SndEnvCurrent() {
    return s_current;
}

void SndEnvReset(CSndDevice *device) {
    s_current = SndEnvDefault();
    s_current.roomEffect = -10000;
    s_current.roomEffectHF = 0;
    device->SetEnvironment(&s_current);
}

void SndEnvUpdate(const uint32_t *presets, const int32_t *volumes, uint32_t count, bool effectsOn,
                  CSndDevice *device) {
    if (s_presets.empty() || !count)
        return;
    SndEnvironment blended = SndEnvBlend(presets, volumes, count);
    // Comparing bytes works because the members are all four bytes wide, which leaves no padding.
    if (memcmp(&blended, &s_current, sizeof(blended)) == 0)
        return;
    // Stored even with effects off, so repeating the same blend once they are on sends nothing
    // until SndEnvReset or another blend changes the current record.
    s_current = blended;
    if (effectsOn)
        device->SetEnvironment(&s_current);
}

const SndSoundEnvRecord &SndSoundEnvDefault() {
    static const SndSoundEnvRecord s_default = {0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};
    return s_default;
}

void SndSoundEnvClamp(SndSoundEnvRecord *r) {
    auto clampI = [](int32_t &v, int32_t lo, int32_t hi) { v = v < lo ? lo : v > hi ? hi : v; };
    auto clampF = [](float &v, float lo, float hi) { v = !(v >= lo) ? lo : v > hi ? hi : v; };
    clampI(r->direct, -10000, 1000);
    clampI(r->directHF, -10000, 0);
    clampI(r->room, -10000, 1000);
    clampI(r->roomHF, -10000, 0);
    clampF(r->roomRolloffFactor, 0.0f, 10.0f);
    clampI(r->obstruction, -10000, 0);
    clampF(r->obstructionLFRatio, 0.0f, 1.0f);
    clampI(r->occlusion, -10000, 0);
    clampF(r->occlusionLFRatio, 0.0f, 1.0f);
    clampI(r->exclusion, -10000, 0);
    clampF(r->exclusionLFRatio, 0.0f, 1.0f);
}

// Copies the pointers, so the caller's struct need not outlive the call. Null clears them, which
// turns map tests off.
void SndEnvSetMapQuery(const SndMapQuery *query) {
    s_map = query ? *query : SndMapQuery{};
}

// Meant to run once per sound and frame: the step depends on elapsedSeconds, and rec->occlusion
// carries the progress between calls. The caller starts testsMade afresh for each frame.
void SndEnvUpdateSound(SndSoundEnvRecord *rec, SndOcclusion *occ, const SndVec3 *position, int32_t categoryEffects,
                       SndOcclusionFrame *frame) {
    rec->room = rec->roomHF = frame->effectsOn ? categoryEffects : -10000;
    // Recovers the linear factor reached last time: -2000 gives 0.1. A cap from the level ramp is
    // included, so movement resumes from the capped value.
    float current = std::pow(10.0f, float(rec->occlusion) / 2000.0f);
    // Must be read before the test below sets nextTest. It stays true until a first test has run,
    // so an untested sound jumps straight to its target.
    bool first = occ->nextTest == 0.0f;
    if (frame->nowSeconds > occ->nextTest) {
        // Clear unless a test says otherwise. If no test runs, nextTest stays put and the next
        // call tries again.
        occ->target = 1.0f;
        SndVec3 from = {frame->listener.x, frame->listener.y, frame->listener.z - 120.0f};
        float dx = position->x - from.x, dy = position->y - from.y, dz = position->z - from.z;
        float distSq = dx * dx + dy * dy + dz * dz;
        bool mapLoaded = s_map.isLoaded && s_map.isLoaded();
        // 57600 is 240 squared, so nearer sounds go untested. A frame allows three tests, but a
        // sound's first one passes regardless and still counts.
        if (mapLoaded && frame->effectsOn && distSq > 57600.0f && (frame->quality == 3 || frame->quality == 4) &&
            (frame->testsMade < 3 || first) && s_map.segmentHit) {
            float fraction = 1.0f;
            // A hit in the last quarter of the segment does not count as occlusion.
            bool occluded = s_map.segmentHit(&from, position, 28, &fraction) && fraction < 0.75f;
            occ->nextTest = frame->nowSeconds + float(1500 + s_random.GetRange(0, 499)) / 1000.0f;
            ++frame->testsMade;
            if (occluded) {
                // The divisor equals 6000 x 6000 - 240 x 240. At 300 units t is about 0.0025 and
                // the target about 0.4; at 6000 units t is clamped to 1 and the target is 0.2.
                float t = distSq / 35942400.0f;
                t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
                occ->target = 0.4f - 0.2f * t;
            }
        }
    }
    float factor;
    if (first) {
        factor = occ->target;
    } else {
        float step = 0.5f * frame->elapsedSeconds;
        // fmin and fmax stop the step at the target: with 0.1 s elapsed, 0.2 moves to 0.25 on its
        // way to 1.0.
        factor = current < occ->target ? std::fmin(current + step, occ->target) : std::fmax(current - step, occ->target);
    }
    int32_t fromFactor = SndVolumeToAttenuation(factor);
    // More negative is quieter, so the stronger of the two attenuations wins.
    rec->occlusion = frame->levelAttenuation < fromFactor ? frame->levelAttenuation : fromFactor;
    SndSoundEnvClamp(rec);
}
