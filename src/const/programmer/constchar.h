// Professions, conditions, damage types, factions, character kinds, mission
// medals, the appearance choices of character creation and the mapping of
// appearance indexes across chapters, and a few small character rules.
#pragma once
#include <cstdint>

#include "const/constids.h"

inline constexpr uint32_t CHAR_CONDITIONS = 9;
inline constexpr uint32_t CHAR_DAMAGE_TYPES = 14;
inline constexpr uint32_t CHAR_FACTIONS = 4;
inline constexpr uint32_t CHAR_KINDS = 12;
inline constexpr uint32_t CHAR_MISSION_MEDALS = 4;
inline constexpr uint32_t CHAR_MISSION_MEDAL_NONE = 0;
inline constexpr uint32_t CHAR_APPEARANCE_CHAPTERS = 3;
inline constexpr uint32_t CHAR_MERCENARY_SLOTS = 8;

uint32_t ConstCharGetProfessionNameId(uint32_t profession);
uint32_t ConstCharGetProfessionAbbrevId(uint32_t profession);
uint32_t ConstCharGetProfessionChapter(uint32_t profession);
uint32_t ConstCharGetProfessionTextId(uint32_t profession);

uint32_t ConstCharGetConditionNameId(uint32_t condition);
uint32_t ConstCharGetDamageNameId(uint32_t damage);
uint32_t ConstCharGetDamageTextId(uint32_t damage);
uint32_t ConstCharGetFactionNameId(uint32_t faction);
uint32_t ConstCharGetKindNameId(uint32_t kind);
uint32_t ConstCharGetKindSlayingId(uint32_t kind);
uint32_t ConstCharGetMissionMedalNameId(uint32_t missionMedal);

// Choices character creation offers for an appearance part; 0 for parts
// other than 0, 1, 2 and 7.
uint32_t ConstCharGetAppearanceChoiceCount(uint32_t appearance, uint32_t chapter, uint32_t profession, uint32_t sex);
uint32_t ConstCharGetAppearanceRangeBySex(uint32_t profession, uint32_t sex);
uint32_t ConstCharGetAppearanceRangeA(uint32_t profession);
uint32_t ConstCharGetAppearanceRangeB(uint32_t profession);

// Parts 1, 2 and 7: the combined index kept in the appearance word for a
// chapter's choice, and back. The sex matters for part 2 only.
uint32_t ConstCharAppearanceFromChapter(uint32_t appearance, uint32_t index, uint32_t chapter, uint32_t profession,
                                        uint32_t sex);
// False when no chapter's list holds the index (an appearance word the
// tables do not know); then group and index are 0.
bool ConstCharAppearanceToChapter(uint32_t appearance, uint32_t combined, uint32_t profession, uint32_t *group,
                                  uint32_t *index, uint32_t sex);

uint32_t ConstCharGetMercenaryHeroId(uint32_t id);
bool ConstCharIsNonTeamToken(uint32_t token);
uint32_t ConstCharGetWeeklyRotationA();
uint32_t ConstCharGetWeeklyRotationB();
// The same for a given minute of the base time scale.
uint32_t ConstCharGetWeeklyRotationAAt(uint32_t minutes);
uint32_t ConstCharGetWeeklyRotationBAt(uint32_t minutes);
