#pragma once
// Environmental reverb property sets: the record with its defaults and
// limits, the per-channel send record, and the arithmetic that blends the
// properties of reverbs placed in the world by the listener's position.

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"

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

class SonoSystem;
struct DspUnit;
struct DspConnection;

// One channel's send into an instance: the record, the channel's connection
// into the reverb unit and its send level.
struct SonoReverbChannelSend {
    SonoReverbChannelProperties properties;
    DspConnection *connection;
    float level;
};

enum : int32_t {
    SONO_REVERB_MODE_NONE = 0,
    SONO_REVERB_MODE_PRESENCE = 1,  // channels send by their presence in the sphere
    SONO_REVERB_MODE_BLEND = 2,     // blended into the ambient reverb
};

// A reverb object: four instances, each with its own SFX reverb unit,
// properties and per-channel sends.
class SonoReverb {
public:
    // Releases what it held (without freeing) and starts over with the defaults.
    SonoResult Init(SonoSystem *system, bool is3d, int32_t mode);
    SonoResult Release(bool freeMemory);
    SonoResult CreateInstanceUnit(int32_t instance);
    SonoResult ReleaseInstanceUnit(int32_t instance);
    SonoResult SetProperties(const SonoReverbProperties *properties);
    // The instance word of *inOut selects.
    SonoResult GetProperties(SonoReverbProperties *inOut) const;
    SonoResult SetChannelProperties(int32_t instance, int32_t channel, const SonoReverbChannelProperties *record,
                                    DspConnection *connection);
    SonoResult GetChannelProperties(int32_t instance, int32_t channel, SonoReverbChannelProperties *outRecord,
                                    DspConnection **outConnection) const;
    SonoResult SetChannelLevel(int32_t instance, int32_t channel, float level);
    SonoResult GetChannelLevel(int32_t instance, int32_t channel, float *out) const;
    // 37 for a negative minimum or a maximum below it.
    SonoResult Set3dAttributes(const float centre[3], float minDistance, float maxDistance);
    SonoResult Get3dAttributes(float outCentre[3], float *outMin, float *outMax) const;
    SonoResult SetActive(bool active);
    SonoResult GetActive(bool *out) const;
    // Stores the flag and applies every instance's properties again.
    SonoResult SetEnabled(bool enabled);

    struct Instance {
        DspUnit *unit;
        SonoReverbChannelSend *sends;  // one per system channel
        SonoReverbProperties properties;
    };

    SonoLink link;  // in the system's list of world reverbs
    Instance instances[SONO_REVERB_INSTANCES];
    SonoSystem *system;
    float presence;  // the last value given to channels
    bool enabled;
    bool active;
    int32_t mode;
    SonoReverbSphere sphere;
    float span;  // maximum - minimum distance

private:
    SonoResult CheckSend(int32_t instance, int32_t channel) const;
    SonoResult AllocateSends(int32_t instance);
    // The main reverb also goes to an output back-end with a reverb of its own.
    SonoResult HardwareReverb(const SonoReverbProperties &p);
};

// A world reverb of the given mode, linked into the system's list; 37 for a
// null out or a mode other than 1 or 2, 42 when memory runs out.
SonoResult SonoSystemCreateReverb3d(SonoSystem *system, int32_t mode, SonoReverb **outReverb);
// A world reverb's properties; a presence reverb gets its unit (fed to the
// group target, with every playing channel's send) once its set is on.
SonoResult SonoSystemSetReverb3dProperties(SonoReverb *reverb, const SonoReverbProperties *properties);
// The main and ambient reverbs (init), and everything at close.
SonoResult SonoSystemInitReverbs(SonoSystem *system);
void SonoSystemReleaseReverbs(SonoSystem *system);
