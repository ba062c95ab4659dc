// The output device over DirectSound: master copies are software buffers,
// plays go through duplicates (hardware copies while the budget lasts), 3-D
// sounds through 3-D buffers and the primary buffer's listener, room reverb
// and per-sound occlusion through EAX property sets.
#pragma once
#include <cstdint>

#include "engine/sound/ds/dsapi.h"
#include "engine/sound/snddevice.h"

CSndDevice *DsDevGetInstance();
// The library the device loads at Init; null (the default here) makes Init fail.
void DsDevSetLibrary(const DsLibrary *library);
// Back to the start state, settings included (tests).
void DsDevReset();

// EAX levels; the names are indexed by level.
inline constexpr int DS_EAX_MAX_LEVEL = 5;
extern const char *const DS_EAX_LEVEL_NAMES[6];
int DsDevGetEaxUseLevel();
// The device report written into crash reports at the first Init ("" until then).
const char *DsDevGetReport();
uint32_t DsDevGetDescSize();

// EAX property sets and the identifiers of their all-parameters property.
extern const DsGuid DS_EAX2_LISTENER;
extern const DsGuid DS_EAX2_BUFFER;
extern const DsGuid DS_EAX3_LISTENER;
extern const DsGuid DS_EAX3_BUFFER;
extern const DsGuid DS_IID_PROPERTYSET;

#pragma pack(push, 4)
struct DsEax2Listener {
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    uint32_t environment;
    float environmentSize;
    float environmentDiffusion;
    float airAbsorptionHF;
    uint32_t flags;
};
struct DsEax3Listener {
    uint32_t environment;
    float environmentSize;
    float environmentDiffusion;
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    uint32_t flags;
};
struct DsEax2Buffer {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    float occlusionRoomRatio;
    int32_t outsideVolumeHF;
    float airAbsorptionFactor;
    uint32_t flags;
};
struct DsEax3Buffer {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    float occlusionRoomRatio;
    float occlusionDirectRatio;
    int32_t exclusion;
    float exclusionLFRatio;
    int32_t outsideVolumeHF;
    float dopplerFactor;
    float rolloffFactor;
    float roomRolloffFactor;
    float airAbsorptionFactor;
    uint32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(DsEax2Listener) == 56);
static_assert(sizeof(DsEax3Listener) == 112);
static_assert(sizeof(DsEax2Buffer) == 52);
static_assert(sizeof(DsEax3Buffer) == 72);
