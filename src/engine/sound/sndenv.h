// Room environments (the listener's reverb, blended from the presets the
// playing scripts chose) and the per-sound occlusion and effect sends.
#pragma once
#include <cstdint>

#include "engine/sound/snddevice.h"

// Integers are hundredths of a decibel.
struct SndEnvironment {
    int32_t roomEffect;
    int32_t roomEffectHF;
    int32_t roomEffectLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};

const SndEnvironment &SndEnvDefault();
const SndEnvironment &SndEnvMinimum();
const SndEnvironment &SndEnvMaximum();
void SndEnvClamp(SndEnvironment *env);

// One preset per section of the init file, in file order. True when at least
// one preset exists afterwards.
bool SndLoadEnvironments(const char16_t *path);
uint32_t SndEnvPresetCount();
const SndEnvironment &SndEnvPreset(uint32_t index);
void SndEnvFreePresets();

// Blends up to four presets weighted by 10^(volume / 2000); the weights are
// normalised so that the result stays between the presets.
SndEnvironment SndEnvBlend(const uint32_t *presets, const int32_t *volumes, uint32_t count);

// The environment last sent. Reset: the default with the room effect off,
// sent to the device.
const SndEnvironment &SndEnvCurrent();
void SndEnvReset(CSndDevice *device);
// Blends the presets the playing scripts chose (none: no change) and sends
// the result when it differs from the current one and effects are on.
void SndEnvUpdate(const uint32_t *presets, const int32_t *volumes, uint32_t count, bool effectsOn,
                  CSndDevice *device);

// The per-sound record sent with SetSoundEnvironment.
struct SndSoundEnvRecord {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float kept;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};
const SndSoundEnvRecord &SndSoundEnvDefault();
void SndSoundEnvClamp(SndSoundEnvRecord *rec);

// A sound's occlusion state: the factor it moves toward and when the map is
// asked again (seconds of the manager clock; 0: never asked).
struct SndOcclusion {
    float target;
    float nextTest;
};
inline constexpr SndOcclusion SND_OCCLUSION_INIT = {1.0f, 0.0f};

// The map's answers, through a stand-in until the map exists: whether a map
// is loaded and where a segment first hits it (fraction of its length).
struct SndMapQuery {
    bool (*isLoaded)();
    bool (*segmentHit)(const SndVec3 *from, const SndVec3 *to, uint32_t flags, float *fraction);
};
void SndEnvSetMapQuery(const SndMapQuery *query);

struct SndOcclusionFrame {
    SndVec3 listener;
    bool effectsOn;
    uint32_t quality;
    float nowSeconds;
    float elapsedSeconds;
    int32_t levelAttenuation;  // the environment level ramp
    uint32_t testsMade;        // this frame's tests, counted up here
};
// Fills the record's room sends and occlusion for a sound at position.
void SndEnvUpdateSound(SndSoundEnvRecord *rec, SndOcclusion *occ, const SndVec3 *position, int32_t categoryEffects,
                       SndOcclusionFrame *frame);
