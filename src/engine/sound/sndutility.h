// Type volume ramps and sound categories.
#pragma once
#include <cstdint>

// One per sound type: ducks and restores a whole type over time and carries
// the master volume.
struct SndTypeRamp {
    float master;
    float startValue;
    float target;
    uint32_t startMs;
    uint32_t endMs;
    int32_t attenuation;
    uint32_t active;
};
void SndRampReset(SndTypeRamp *ramp);
void SndRampStart(SndTypeRamp *ramp, float target, uint32_t durationMs, uint32_t now);
void SndRampSetMaster(SndTypeRamp *ramp, float scale);
void SndRampStep(SndTypeRamp *ramp, uint32_t now);

inline constexpr uint32_t SND_CATEGORY_DEFAULT = 0xD2FA8D3F;
inline constexpr uint32_t SND_CATEGORY_MUSIC = 0x300A2B5B;

struct CSndCategory {
    uint32_t id;
    int32_t volume;
    int32_t effects;
    uint32_t playing;
    uint32_t maxSounds;
    uint32_t limit;
    uint32_t minSounds;
    uint32_t soundType;
    uint32_t mode3d;
    uint32_t solo;
    uint32_t mute;
    char name[8];

    uint32_t GetNumPlaying() const { return playing; }
};

// Packs up to seven letters into an id; longer names use their first seven.
uint32_t SndCategoryNameToId(const char16_t *name);
// The category with that id, else the default category (made on demand).
CSndCategory *SndCategoryFind(uint32_t id);
CSndCategory *SndCategoryFindOrCreate(uint32_t id);
void SndCategoryUpdateLimit(CSndCategory *cat, float headroom);
void SndCategoriesUpdateLimits(float headroom);
void SndCategoriesDestroyAll();
void SndCategoriesLoad(const char16_t *path);
