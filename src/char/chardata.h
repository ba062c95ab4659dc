// Character rules the client computes from fixed tables: the slots of the
// appearance word, attribute costs, experience per skill point and a price
// ladder. Pure functions, callable from any thread.
#pragma once
#include <cstdint>

#include "const/constids.h"

enum CharAppearanceSlot : uint32_t {
    CHAR_APPEARANCE_FACE,
    CHAR_APPEARANCE_HAIR_COLOR,
    CHAR_APPEARANCE_HAIR_STYLE,
    CHAR_APPEARANCE_PROFESSION,
    CHAR_APPEARANCE_RACE,
    CHAR_APPEARANCE_SIZE,
    CHAR_APPEARANCE_SEX,
    CHAR_APPEARANCE_SKIN_COLOR,
};
inline constexpr uint32_t CHAR_APPEARANCE_RACES = 3;
inline constexpr uint32_t CHAR_ATTRIB_LEVEL_MAX = 12;
// The cost of a level that cannot be bought (-1 as a point count).
inline constexpr uint32_t CHAR_ATTRIB_NO_COST = 0xFFFFFFFF;

uint32_t CharDataAppearanceSlotEncode(uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceSlotDecode(uint32_t slot, uint32_t appearance);
uint32_t CharDataAttribGetRefund(uint32_t level);
uint32_t CharDataAttribGetCost(uint32_t level);
uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills);
void CharDataExperienceGetBracket(uint32_t experience, uint32_t *lower, uint32_t *upper);
uint32_t CharDataPriceByIndex(uint32_t index);

// The character client hands these to the user interface unchanged.
inline uint32_t CharCliAppearanceSlotEncode(uint32_t slot, uint32_t value) {
    return CharDataAppearanceSlotEncode(slot, value);
}
inline uint32_t CharCliAppearanceSlotDecode(uint32_t slot, uint32_t appearance) {
    return CharDataAppearanceSlotDecode(slot, appearance);
}
inline void CharCliExperienceGetBracket(uint32_t experience, uint32_t *lower, uint32_t *upper) {
    CharDataExperienceGetBracket(experience, lower, upper);
}
inline uint32_t CharCliPriceByIndex(uint32_t index) {
    return CharDataPriceByIndex(index);
}
