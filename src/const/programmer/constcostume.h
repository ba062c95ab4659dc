// Costume sets (bodies and hats), feats and streak classes.
#pragma once
#include <cstdint>

inline constexpr uint32_t COSTUME_BODY_COUNT = 23;
inline constexpr uint32_t COSTUME_HAT_COUNT = 59;
inline constexpr uint32_t COSTUME_BODY_SLOTS = 4;
inline constexpr uint32_t CONST_FEATS = 13;
inline constexpr uint32_t CONST_FEAT_RECORDS = 209;
inline constexpr uint32_t CONST_STREAK_CLASSES = 12;

struct ConstFeat {
    uint32_t words[4];  // index, two numbers, description text id
};

struct ConstFeatRecord {
    uint32_t key;  // the table is sorted by it
    uint32_t words[4];
};

// Body sets count from 1.
uint32_t ConstCostumeGetBodyValue(uint32_t set);
uint32_t ConstCostumeGetBodyKey(uint32_t set, uint32_t slot, uint32_t profession);
// The first body set whose slot 3 value for the profession is the key; 0 when none.
uint32_t ConstCostumeFindBody(uint32_t key, uint32_t profession);
uint32_t ConstCostumeGetHatValue(uint32_t set);
uint32_t ConstCostumeGetHatKey(uint32_t set, uint32_t profession);
uint32_t ConstCostumeFindHat(uint32_t key, uint32_t profession);

const ConstFeat &ConstFeatGet(uint32_t index);
// Start with *cursor 0; null after the last record with the key.
const ConstFeatRecord *ConstFeatEnumerate(uint32_t key, uint32_t *cursor);

// What a streak of a class looks like: the most segments one makes, how
// long a segment takes to fade, its texture (0: a plain one), the colour
// adjustment bytes (hue, saturation, intensity) and the start alpha.
struct ConstStreakRecord {
    uint32_t segmentCount;
    float fadeSeconds;
    uint32_t textureFileId;
    uint8_t color[3];
    uint8_t startAlpha;
};
const ConstStreakRecord &ConstStreakGet(uint32_t streakClass);
// Hue angle, saturation and intensity of the colour bytes.
void ConstStreakColorToAdjust(const uint8_t color[3], float *hueAngle, float *saturation, float *intensity);

uint32_t ConstStreakGetClass(uint32_t index);
void ConstStreakGetValues(uint32_t index, uint32_t *first, uint32_t *second);
