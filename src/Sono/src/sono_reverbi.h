#pragma once
// Environmental reverb property sets: the record with its defaults and
// limits, the per-channel send record, and the arithmetic that blends the
// properties of reverbs placed in the world by the listener's position.

#include <cstdint>

#include "Sono/src/sono_common.h"

inline constexpr int32_t SONO_REVERB_INSTANCES = 4;
inline constexpr SonoResult SONO_RESULT_REVERB_INSTANCE = 69;

// 31 words; every set clamps into the ranges of SonoReverbPropertiesClamp.
struct SonoReverbProperties {
    int32_t instance;         // 0..3
    int32_t environment;      // -1 (off) .. 25
    float environmentSize;    // 1..100
    float environmentDiffusion;  // 0..1
    int32_t room;             // mB, -10000..0
    int32_t roomHF;           // -10000..0
    int32_t roomLF;           // -10000..0
    float decayTime;          // s, 0.1..20
    float decayHFRatio;       // 0.1..2
    float decayLFRatio;       // 0.1..2
    int32_t reflections;      // -10000..1000
    float reflectionsDelay;   // s, 0..0.3
    float reflectionsPan[3];  // not clamped
    int32_t reverb;           // -10000..2000
    float reverbDelay;        // s, 0..0.1
    float reverbPan[3];
    float echoTime;           // s, 0.075..0.25
    float echoDepth;          // 0..1
    float modulationTime;     // s, 0.04..4
    float modulationDepth;    // 0..1
    float airAbsorptionHF;    // -100..0
    float hfReference;        // Hz, 1000..20000
    float lfReference;        // Hz, 20..1000
    float roomRolloffFactor;  // 0..10
    float diffusion;          // %, 0..100
    float density;            // %, 0..100
    uint32_t flags;
};
static_assert(sizeof(SonoReverbProperties) == 124, "31 words");

// Send levels and ratios (words 0..16) and a flags word that also holds the
// instance bit of the send (0x8, 0x10, 0x20, 0x40 for instances 0..3).
struct SonoReverbChannelProperties {
    float values[17];
    uint32_t flags;
};
static_assert(sizeof(SonoReverbChannelProperties) == 72, "18 words");

extern const SonoReverbProperties SONO_REVERB_DEFAULT_PROPERTIES;
extern const SonoReverbChannelProperties SONO_REVERB_DEFAULT_CHANNEL_PROPERTIES;

// Clamps every ranged field; 69 for an instance outside 0..3 (the record is then left as it was).
SonoResult SonoReverbPropertiesClamp(SonoReverbProperties *p);
uint32_t SonoReverbInstanceBit(int32_t instance);

// Presence of a listener at `position` in a reverb sphere: 1 inside the
// minimum distance, 0 beyond the maximum, 10^(-3r) between with weight 1 - r.
struct SonoReverbSphere {
    bool is3d;
    float centre[3];
    float minDistance, maxDistance;
    void GetPresence(const float position[3], float *presence, float *weight) const;
};

// Weighted sum of property sets: levels summed as powers, times linearly,
// reference frequencies as logarithms.
struct SonoReverbBlend {
    double room, roomHF, roomLF, reflections, reverb;
    double decayTime, decayHFRatio, reflectionsDelay, reverbDelay, roomRolloffFactor, diffusion, density;
    double hfReference, lfReference;
    double totalWeight;

    void Clear();
    void Add(const SonoReverbProperties &p, float weight);
    void AddRoomOnly(const SonoReverbProperties &p, float weight);
    // Zeroes `out` (instance and environment 0) and writes the blended fields.
    void ToProperties(SonoReverbProperties *out, float scale) const;
};
